// Writing a file list while doors may be reading it: a new list goes to a temporary file in the
// same directory and is renamed over the old one (a door that has the old list open keeps
// reading it whole); new entries are appended with one write at the end, so nothing a door
// has read moves, and an append that fails is cut back to the file's old length. Updates of one
// list are serialised with an exclusive lock on the list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace listfiles {

// Each returns an empty text on success, otherwise what failed, naming the path.
std::string ReplaceFile(const std::string& path, std::string_view bytes);
std::string AppendFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path, std::string& bytes);
std::string Truncate(const std::string& path, uint64_t length);
// Removes the temporary files that replacing writes of `path` left when they were killed
// (the form ReplaceFile gives them); the paths removed.
std::vector<std::string> RemoveTemporaries(const std::string& path);

// Holds an exclusive lock on the file at `path` as it is now (taken again when the file was
// replaced while waiting for the lock); released at destruction.
class ListLock {
 public:
  explicit ListLock(const std::string& path);
  ~ListLock();
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;
  const std::string& Error() const { return error_; }

 private:
  int fd_ = -1;
  std::string error_;
};

}  // namespace listfiles
