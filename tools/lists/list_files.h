// Writing a file list while doors may be reading it: a new list goes to a temporary file in the
// same directory and is renamed over the old one (a door that has the old list open keeps
// reading it whole); new entries are appended with one write at the end, so nothing a door
// has read moves. Updates of one list are serialised with an exclusive lock on the list.
#pragma once

#include <string>
#include <string_view>

namespace listfiles {

// Each returns an empty text on success, otherwise what failed, naming the path.
std::string ReplaceFile(const std::string& path, std::string_view bytes);
std::string AppendFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path, std::string& bytes);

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
