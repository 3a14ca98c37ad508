// DOS path mapping and DOS error numbers.
#include "platform/linux/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace dos_path {

namespace {

// Map settles the starting directory from the drive prefix, then adds one component at a time and
// checks it on disk before the next, because a name corrected for case decides which directory is
// searched after it. ErrorFor and TransferErrorFor work from an errno already obtained. Nothing is
// kept between calls, so results follow the environment and the directories as they are at that
// moment.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// ASCII only, whatever the locale: bytes above 127 must match exactly.
char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

// An empty `dir` is the current directory, so no slash is added: that would make the name
// absolute.
std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out = dir;
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

// The entry of `dir` that equals `name` but for case; the smallest one when there are several,
// so the choice does not depend on the directory's order.
std::optional<std::string> FindIgnoringCase(const std::string& dir, std::string_view name) {
  std::unique_ptr<DIR, int (*)(DIR*)> handle(opendir(dir.empty() ? "." : dir.c_str()), closedir);
  if (!handle) return std::nullopt;
  std::optional<std::string> best;
  while (dirent* entry = readdir(handle.get())) {
    std::string_view candidate(entry->d_name);
    if (candidate == "." || candidate == "..") continue;
    // Byte order puts "DOOR.SYS" before "Door.sys". The winner is copied because the next readdir
    // may overwrite the entry.
    if (SameIgnoringCase(candidate, name) && (!best || candidate < *best))
      best = std::string(candidate);
  }
  return best;
}

// The parts are views into `path`, whose characters must outlive them.
std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && IsSeparator(path[i])) ++i;
    size_t start = i;
    while (i < path.size() && !IsSeparator(path[i])) ++i;
    if (i > start) parts.push_back(path.substr(start, i - start));
  }
  return parts;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string Map(std::string_view dosPath) {
  if (auto nul = dosPath.find('\0'); nul != std::string_view::npos)
    dosPath = dosPath.substr(0, nul);

  std::string out;  // "" for a path relative to the current directory
  bool mapped = false;
  if (dosPath.size() >= 2 && IsLetter(dosPath[0]) && dosPath[1] == ':') {
    std::string variable = "VORLIX_DRIVE_";
    // Clearing bit 0x20 makes an ASCII letter upper case: 'c' (0x63) becomes 'C' (0x43).
    variable += static_cast<char>(dosPath[0] & ~0x20);
    const char* root = std::getenv(variable.c_str());
    if (root != nullptr && *root != '\0') {
      out = root;
      while (out.size() > 1 && out.back() == '/') out.pop_back();
      mapped = true;
    }
    dosPath.remove_prefix(2);
  }
  // Under a mapped drive a leading separator changes nothing: "C:\X" and "C:X" both start at its
  // root.
  if (!mapped && !dosPath.empty() && IsSeparator(dosPath[0])) out = "/";

  bool matching = true;  // false once a component exists nowhere: the rest is new
  struct Step {
    size_t length;
    bool matching;
  };
  std::vector<Step> below;  // under a mapped drive: what ".." goes back to
  for (std::string_view part : Components(dosPath)) {
    if (mapped && part == ".") continue;
    if (mapped && part == "..") {  // as on a DOS drive, ".." at its root stays at the root
      if (!below.empty()) {
        // Components are only ever appended, so cutting to the old length undoes one: "/dos/bbs"
        // returns to "/dos".
        out.resize(below.back().length);
        // After "NEW\.." lookups resume, even if NEW was found nowhere.
        matching = below.back().matching;
        below.pop_back();
      }
      continue;
    }
    if (mapped) below.push_back({out.size(), matching});
    std::string next = Join(out, part);
    if (matching && part != "." && part != "..") {
      struct stat st;
      // lstat does not follow links, so a dangling link still counts as an existing name.
      if (lstat(next.c_str(), &st) != 0) {
        if (errno == ENOENT) {
          if (auto found = FindIgnoringCase(out, part)) {
            next = Join(out, *found);
          } else {
            matching = false;
          }
        } else {
          matching = false;
        }
      }
    }
    out = std::move(next);
  }
  return out;
}

int ErrorFor(int err, const std::string& linuxPath, int otherwise) {
  switch (err) {
    case ENOENT: {
      auto slash = linuxPath.rfind('/');
      // "/x" gives "/", "a/b" gives "a" and a bare "x" gives ".".
      std::string parent = slash == std::string::npos ? "."
                                                      : linuxPath.substr(0, slash == 0 ? 1 : slash);
      struct stat st;
      return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 2 : 3;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
    case EBUSY: return 5;
    case EBADF: return 6;
    case EINVAL: return 12;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return 101;
    default: return otherwise;
  }
}

int TransferErrorFor(int err, int otherwise) {
  // With the empty path, ENOENT is judged by the current directory.
  return err == EBADF ? 5 : ErrorFor(err, std::string(), otherwise);
}

}  // namespace dos_path
