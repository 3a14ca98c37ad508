// Replacing, appending and locking file lists.
#include "tools/lists/list_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace listfiles {

namespace {

// Replaces, extends, cuts back, reads and locks files through POSIX descriptors, turning errno
// into the returned text. A replacement is built in a temporary sibling of the target and renamed
// over it, while an append notes the old length first so that a partial write can be undone. The
// lock sits on the list's own inode, which such a rename swaps out, so ListLock compares inodes
// after it gets the lock. The writing functions do not lock by themselves: the caller holds a
// ListLock around them.
std::string Failure(const std::string& path, const char* what) {
  return path + ": " + what + ": " + std::strerror(errno);
}

struct PathParts {
  std::string dir, base;
};

// A bare name gets "." as its directory, and a file directly under the root keeps the slash:
// "/a.lst" gives "/" and "a.lst".
PathParts Split(const std::string& path) {
  const size_t slash = path.rfind('/');
  return {slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash),
          slash == std::string::npos ? path : path.substr(slash + 1)};
}

constexpr std::string_view kTempSuffix = ".XXXXXX";  // mkstemp's six characters

// write may take fewer bytes than asked, so each pass drops what was written and goes on with the
// rest.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::string ReplaceFile(const std::string& path, std::string_view bytes) {
  const PathParts parts = Split(path);
  std::string temp = parts.dir + "/." + parts.base + std::string(kTempSuffix);
  int fd = mkstemp(temp.data());
  if (fd < 0) return Failure(temp, "cannot create a temporary file");
  struct stat old {};
  // mkstemp creates the file with mode 0600, so the old file's permission bits are carried over;
  // with no old file the mode is 0644.
  mode_t mode = stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  // The data is synced before the rename, so that a crash does not leave the list's name on
  // unwritten contents.
  bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
  std::string error = ok ? "" : Failure(temp, "cannot write");
  if (close(fd) != 0 && error.empty()) error = Failure(temp, "cannot write");
  if (error.empty() && rename(temp.c_str(), path.c_str()) != 0)
    error = Failure(path, "cannot replace");
  if (!error.empty()) unlink(temp.c_str());
  return error;
}

std::string AppendFile(const std::string& path, std::string_view bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return Failure(path, "cannot open for appending");
  struct stat before {};
  if (fstat(fd, &before) != 0) {
    std::string error = Failure(path, "cannot append");
    close(fd);
    return error;
  }
  // The message is built before ftruncate runs, because that call can overwrite errno.
  std::string error = WriteAll(fd, bytes) && fsync(fd) == 0 ? "" : Failure(path, "cannot append");
  if (!error.empty() && ftruncate(fd, before.st_size) != 0)
    error += "; and cannot cut it back to its old length: " + std::string(std::strerror(errno));
  if (close(fd) != 0 && error.empty()) error = Failure(path, "cannot append");
  return error;
}

std::string Truncate(const std::string& path, uint64_t length) {
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return Failure(path, "cannot open for writing");
  std::string error = ftruncate(fd, static_cast<off_t>(length)) == 0 && fsync(fd) == 0
                          ? ""
                          : Failure(path, "cannot cut back");
  close(fd);
  return error;
}

std::vector<std::string> RemoveTemporaries(const std::string& path) {
  const PathParts parts = Split(path);
  const std::string prefix = "." + parts.base + ".";
  std::vector<std::string> removed;
  DIR* d = opendir(parts.dir.c_str());
  if (d == nullptr) return removed;
  while (const dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    // The prefix already holds the suffix's dot, hence the minus one: for "a.lst" the prefix
    // ".a.lst." has 7 characters and a match has 13.
    if (name.size() != prefix.size() + kTempSuffix.size() - 1 || !name.starts_with(prefix))
      continue;
    const std::string left = parts.dir + "/" + std::string(name);
    if (unlink(left.c_str()) == 0) removed.push_back(left);
  }
  closedir(d);
  return removed;
}

std::string ReadFile(const std::string& path, std::string& bytes) {
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the S_ISREG check then
  // turns it away.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Failure(path, "cannot open");
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return path + ": not a regular file";
  }
  // Straight into the text; one byte more to see its end, more again when it grew meanwhile.
  constexpr size_t kMore = 65536;
  // A file of 100 bytes gets a buffer of 101: the first read can return 100, the next returns 0
  // and ends the loop without another resize.
  bytes.resize(static_cast<size_t>(st.st_size) + 1);
  size_t got = 0;
  for (;;) {
    if (got == bytes.size()) bytes.resize(got + kMore);
    ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::string error = Failure(path, "cannot read");
      close(fd);
      bytes.clear();
      return error;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  close(fd);
  return "";
}

ListLock::ListLock(const std::string& path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      error_ = Failure(path, "cannot open");
      return;
    }
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        error_ = Failure(path, "cannot lock");
        return;
      }
    }
    struct stat locked {
    }, now{};
    // Waiters may wake with a lock on an inode that a rename has already taken off the path; the
    // same inode and device prove the lock is on the current list.
    if (fstat(fd_, &locked) == 0 && stat(path.c_str(), &now) == 0 && locked.st_ino == now.st_ino &&
        locked.st_dev == now.st_dev)
      return;
    close(fd_);  // replaced while we waited: lock the new one
    fd_ = -1;
  }
  error_ = path + ": replaced again and again while waiting for its lock";
}

ListLock::~ListLock() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace listfiles
