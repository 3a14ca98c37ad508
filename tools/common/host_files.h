// Writing and reading the host's files from plain values: the binary records, the conference
// configuration CONFCFG.<n>, a conference's CONFDATA.<node>, an ACP info file, a commented
// VORLIX.CFG, and the names of a FILEFLAG.<node>. The demo BBS and the launcher write a host's
// files through these, so each format is spelled in one place.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "session/records.h"

// Writes the bytes, creating the directories above; throws std::runtime_error naming the path.
void WriteHostFile(const std::filesystem::path& path, std::string_view bytes);

template <size_t N>
void WriteHostRecord(const std::filesystem::path& path, const ByteRecord<N>& record) {
  WriteHostFile(path, std::string_view(reinterpret_cast<const char*>(record.bytes.data()), N));
}

struct ConfCfgLine {
  int number;
  std::string name;  // one word: blanks become '_'
  std::string dir;   // the conference's DOS directory, ending in '\'
};
std::string ConfCfgText(const std::vector<ConfCfgLine>& conferences);

struct FileAreaLine {
  int number;  // 1..9: the host writes the number in column 19
  std::string dir;
  std::string topic;
};
std::string ConfDataText(std::string_view name, const std::vector<FileAreaLine>& areas);

std::string AcpInfoText(std::string_view comment, const std::vector<int>& conferences);

// The 14 colours of VORLIX.CFG in their order: a short key, what each colours, a default code.
struct ColourRole {
  const char* key;
  const char* meaning;
  const char* code;
};
const std::array<ColourRole, 14>& ListerColourRoles();
std::array<std::string, 14> DefaultListerColours();

// A VORLIX.CFG with a comment for each value: the title and the 14 colour codes, each with what
// it colours as its remark.
std::string ListerConfigText(std::string_view title, const std::array<std::string, 14>& colours);

// The names in a FILEFLAG.<node> in file order; empty when there is no such file.
std::vector<std::string> ReadFlagFileNames(const std::filesystem::path& path);
