// Small archives for tests, written with libarchive's writer: zip, 7z, or tar with gzip.
// Each member is a name and its bytes.
#pragma once

#include <string>
#include <utility>
#include <vector>

enum class ArchiveKind { Zip, SevenZip, TarGz };

using ArchiveMembers = std::vector<std::pair<std::string, std::string>>;

// Writes the archive at `path`; false when libarchive refused.
bool WriteArchive(const std::string& path, ArchiveKind kind, const ArchiveMembers& members);
