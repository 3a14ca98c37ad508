// Descriptions inside archives, through libarchive.
#include "tools/lists/archive_desc.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace archivedesc {

namespace {

constexpr size_t kMostBytes = 64 * 1024;

// What a file's name says of it.
enum class Named { NotArchive, MaybeArchive, Archive };

// The extensions that say archive: Archive when a file of that name must be one, MaybeArchive
// when it may as well be a plain program or a compressed file.
constexpr struct {
  std::string_view extension;
  Named named;
} kArchiveExtensions[] = {
    {"7Z", Named::Archive},        {"CAB", Named::Archive},     {"CPIO", Named::Archive},
    {"ISO", Named::Archive},       {"JAR", Named::Archive},     {"LHA", Named::Archive},
    {"LZH", Named::Archive},       {"RAR", Named::Archive},     {"TAR", Named::Archive},
    {"TAZ", Named::Archive},       {"TB2", Named::Archive},     {"TBZ", Named::Archive},
    {"TBZ2", Named::Archive},      {"TGZ", Named::Archive},     {"TLZ", Named::Archive},
    {"TXZ", Named::Archive},       {"TZS", Named::Archive},     {"TZST", Named::Archive},
    {"XAR", Named::Archive},       {"ZIP", Named::Archive},     {"BZ2", Named::MaybeArchive},
    {"EXE", Named::MaybeArchive},  {"GZ", Named::MaybeArchive}, {"LZ", Named::MaybeArchive},
    {"LZMA", Named::MaybeArchive}, {"XZ", Named::MaybeArchive}, {"Z", Named::MaybeArchive},
    {"ZST", Named::MaybeArchive},
};

// A name without an extension may be anything: its first bytes decide.
Named NamedAs(std::string_view name) {
  if (size_t slash = name.rfind('/'); slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return Named::MaybeArchive;
  const std::string_view extension = name.substr(dot + 1);
  for (const auto& row : kArchiveExtensions)
    if (row.extension.size() == extension.size() &&
        strncasecmp(row.extension.data(), extension.data(), extension.size()) == 0)
      return row.named;
  return Named::NotArchive;
}

// The kind of description an entry's name is: 2 FILE_ID.DIZ, 1 DESC.SDI, 0 neither.
int DescriptionKind(const char* pathname) {
  if (pathname == nullptr) return 0;
  std::string_view name(pathname);
  if (size_t slash = name.find_last_of("/\\"); slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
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

std::string Problem(archive* a) {
  const char* text = archive_error_string(a);
  return std::string("not an archive that can be read (") +
         (text != nullptr ? text : "no reason given") + ")";
}

// The description of the archive open as `a`; `problem` set when it cannot be read to its end.
Found ReadDescription(archive* a) {
  Found found;
  archive_entry* entry = nullptr;
  int status;
  bool any = false;
  while ((status = archive_read_next_header(a, &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
    any = true;
    const int kind = DescriptionKind(archive_entry_pathname(entry));
    if (kind == 2 || (kind == 1 && !found.description)) {
      std::optional<std::string> text = ReadEntry(a);
      if (!text) return {found.description, Problem(a)};
      found.description = text;
      if (kind == 2) return found;
    }
  }
  if (status != ARCHIVE_EOF) found.problem = Problem(a);
  else if (!any && archive_format(a) == ARCHIVE_FORMAT_EMPTY)
    found.problem = "an empty file, not an archive";
  return found;
}

}  // namespace

bool MayBeArchive(std::string_view name) { return NamedAs(name) != Named::NotArchive; }

Found ArchiveDescription(const std::string& path) {
  const Named named = NamedAs(path);
  if (named == Named::NotArchive) return {};
  // Opened without blocking and checked again, so a FIFO put in the file's place cannot hang us.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return {std::nullopt, named == Named::Archive
                              ? std::string("cannot be opened: ") + std::strerror(errno)
                              : ""};
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return {};
  }
  std::unique_ptr<archive, Closer> a(archive_read_new());
  archive_read_support_filter_all(a.get());
  archive_read_support_format_all(a.get());
  Found found = archive_read_open_fd(a.get(), fd, 16384) == ARCHIVE_OK
                    ? ReadDescription(a.get())
                    : Found{std::nullopt, Problem(a.get())};
  a.reset();
  close(fd);
  if (named != Named::Archive) found.problem.clear();
  return found;
}

}  // namespace archivedesc
