// The description an archive carries inside it: its FILE_ID.DIZ, or else its DESC.SDI, read
// with libarchive (zip, lha/lzh, rar, 7z, cab, tar with any compression, and the other formats
// libarchive reads). Only a file whose name says archive (its extension) or says nothing (no
// extension: its first bytes decide) is opened; an archive that cannot be read is a problem to
// report, unless its name only allows it to be one (a program that may be self-extracting, a
// file that is only compressed).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace archivedesc {

struct Found {
  std::optional<std::string> description;  // the description file's bytes (at most 64 KB)
  std::string problem;                     // why an archive by its name cannot be read, or empty
};

// Whether make-list opens a file of this name to look for its description.
bool MayBeArchive(std::string_view name);
Found ArchiveDescription(const std::string& path);

}  // namespace archivedesc
