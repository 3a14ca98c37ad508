// Descriptions inside archives, through libarchive.
#include "tools/lists/archive_desc.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

namespace archivedesc {

namespace {

constexpr size_t kMostBytes = 64 * 1024;

// The kind of description an entry's name is: 2 FILE_ID.DIZ, 1 DESC.SDI, 0 neither.
int DescriptionKind(const char* pathname) {
  if (pathname == nullptr) return 0;
  std::string_view name(pathname);
  if (size_t slash = name.find_last_of("/\\"); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (name.size() == 11 && strncasecmp(name.data(), "FILE_ID.DIZ", 11) == 0) return 2;
  if (name.size() == 8 && strncasecmp(name.data(), "DESC.SDI", 8) == 0) return 1;
  return 0;
}

std::optional<std::string> ReadEntry(archive* a) {
  std::string text;
  char chunk[4096];
  while (text.size() < kMostBytes) {
    la_ssize_t got = archive_read_data(a, chunk, std::min(sizeof chunk, kMostBytes - text.size()));
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    text.append(chunk, static_cast<size_t>(got));
  }
  return text;
}

struct Closer {
  void operator()(archive* a) const { archive_read_free(a); }
};

}  // namespace

std::optional<std::string> ArchiveDescription(const std::string& path) {
  // Opened without blocking and checked again, so a FIFO put in the file's place cannot hang us.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return std::nullopt;
  }
  std::unique_ptr<archive, Closer> a(archive_read_new());
  archive_read_support_filter_all(a.get());
  archive_read_support_format_all(a.get());
  if (archive_read_open_fd(a.get(), fd, 16384) != ARCHIVE_OK) {
    close(fd);
    return std::nullopt;
  }
  std::optional<std::string> found;
  archive_entry* entry = nullptr;
  int status;
  while ((status = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
    int kind = DescriptionKind(archive_entry_pathname(entry));
    if (kind == 2 || (kind == 1 && !found)) {
      if (std::optional<std::string> text = ReadEntry(a.get())) {
        found = text;
        if (kind == 2) break;
      }
    }
  }
  a.reset();
  close(fd);
  return found;
}

}  // namespace archivedesc
