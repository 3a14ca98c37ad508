// The description an archive carries inside it: its FILE_ID.DIZ, or else its DESC.SDI, read
// with libarchive (zip, lha/lzh, arj, rar, 7z, tar with any compression, and the other formats
// libarchive reads). Anything that is not an archive, or cannot be read, has none.
#pragma once

#include <optional>
#include <string>

namespace archivedesc {

// The bytes of the description file (at most 64 KB), or nothing.
std::optional<std::string> ArchiveDescription(const std::string& path);

}  // namespace archivedesc
