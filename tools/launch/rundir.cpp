// Making and checking the run directory without following links: each level is opened with
// O_NOFOLLOW and checked through its descriptor, so what is checked is what is used.
#include "tools/launch/rundir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// What may be done with a directory that is already there and open to others: the base may be
// readable by others (a sysop's /run/vorlix of mode 0755) but never writable by them, and is
// never changed; a node's own directory inside it is made private again.
enum class Others { MayRead, MakePrivate };

// Why a directory of these owner and mode bits is refused; empty when it is not.
std::string Refusal(const struct stat& st, Others others, const std::string& shown) {
  if (st.st_uid != geteuid())
    return shown + ": refused as run directory: it is owned by user " + std::to_string(st.st_uid) +
           ", not by user " + std::to_string(geteuid()) + " who runs the door";
  if (others == Others::MayRead && (st.st_mode & 022) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return shown + ": refused as run directory: other users may write to it (mode " + mode + ")";
  }
  return "";
}

// Opens `name` under `at` as a directory of ours, created 0700 when missing; -1 and `problem`
// on refusal.
int OpenPrivateDir(int at, const std::string& name, const std::string& shown, Others others,
                   std::string& problem) {
  if (mkdirat(at, name.c_str(), 0700) != 0 && errno != EEXIST) {
    problem = shown + ": cannot create the run directory: " + std::strerror(errno);
    return -1;
  }
  int fd = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    struct stat st {};
    if (fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
      problem = shown + ": refused as run directory: it is a symbolic link";
    else if (errno == ENOTDIR)
      problem = shown + ": refused as run directory: it is not a directory";
    else problem = shown + ": cannot open the run directory: " + std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    problem = shown + ": cannot read the run directory: " + std::strerror(errno);
    close(fd);
    return -1;
  }
  if (problem = Refusal(st, others, shown); !problem.empty()) {
    close(fd);
    return -1;
  }
  if (others == Others::MakePrivate && (st.st_mode & 077) != 0 && fchmod(fd, 0700) != 0) {
    problem = shown +
              ": cannot make the run directory private (mode 0700): " + std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string BaseProblem(const std::string& base) {
  struct stat st {};
  if (lstat(base.c_str(), &st) != 0) return "";
  if (S_ISLNK(st.st_mode)) return base + ": refused as run directory: it is a symbolic link";
  if (!S_ISDIR(st.st_mode)) return base + ": refused as run directory: it is not a directory";
  return Refusal(st, Others::MayRead, base);
}

std::string RunDirBase(const std::string& configured, std::string& problem) {
  if (!configured.empty()) return configured;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] != '/') {
    problem =
        "no run directory: XDG_RUNTIME_DIR is not set; give run_dir in [bbs] of the BBS "
        "description";
    return "";
  }
  return std::string(runtime) + "/vorlix";
}

std::variant<RunDir, std::string> OpenRunDir(const std::string& base, int node, bool& busy) {
  busy = false;
  std::string problem;
  std::string trimmed = base;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const fs::path basePath(trimmed);
  int parent = open(basePath.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return basePath.parent_path().string() + ": cannot open: " + std::strerror(errno);
  int baseFd = OpenPrivateDir(parent, basePath.filename().string(), base, Others::MayRead, problem);
  close(parent);
  if (baseFd < 0) return problem;

  const std::string name = "node" + std::to_string(node);
  RunDir dir;
  dir.path = (basePath / name).string();
  dir.fd = OpenPrivateDir(baseFd, name, dir.path, Others::MakePrivate, problem);
  close(baseFd);
  if (dir.fd < 0) return problem;
  if (flock(dir.fd, LOCK_EX | LOCK_NB) != 0) {
    close(dir.fd);
    busy = errno == EWOULDBLOCK;
    return dir.path + ": node " + std::to_string(node) +
           (busy ? " is in use by another run" : ": cannot lock: ") +
           (busy ? "" : std::strerror(errno));
  }
  // What an earlier call left: the directory is ours, private and locked, so nobody else can
  // put anything here meanwhile; links are removed, never followed.
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.path, error)) {
    fs::remove_all(entry.path(), error);
    if (error) {
      close(dir.fd);
      return entry.path().string() + ": cannot clear the run directory: " + error.message();
    }
  }
  if (error) {
    close(dir.fd);
    return dir.path + ": cannot read the run directory: " + error.message();
  }
  return dir;
}
