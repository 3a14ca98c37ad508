// The host's file formats, written from values.
#include "tools/common/host_files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "lister/flag_record.h"

namespace fs = std::filesystem;

// Builds the host's text files from plain values, writes them and the binary records to disk, and
// reads flagged names back. The functions ending in Text return strings with CR LF line ends and
// touch no file; WriteHostFile does the writing. The table in ListerColourRoles sets the order of
// the 14 colours, and both the defaults and the remarks in VORLIX.CFG are taken from it by index.
void WriteHostFile(const fs::path& path, std::string_view bytes) {
  std::error_code error;
  // The error is not looked at here: without the directory the file cannot be opened, and the
  // check at the end throws.
  fs::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails only then, as on a full disk, still shows in
  // the stream's state.
  out.close();
  if (!out) throw std::runtime_error(path.string() + ": cannot write: " + std::strerror(errno));
}

std::string ConfCfgText(const std::vector<ConfCfgLine>& conferences) {
  std::string text = "; number  name  directory\r\n";
  for (const ConfCfgLine& c : conferences) {
    std::string name = c.name.empty() ? "Conference" : c.name;
    for (char& ch : name)
      if (ch == ' ' || ch == '\t') ch = '_';
    text += "CONF " + std::to_string(c.number) + " " + name + " " + c.dir + "\r\n";
  }
  return text;
}

std::string ConfDataText(std::string_view name, const std::vector<FileAreaLine>& areas) {
  std::string text = "; conference data for " + std::string(name) + "\r\n";
  // The keyword and its padding fill 18 columns, which puts the number in column 19. The topic
  // comes last and may hold blanks.
  for (const FileAreaLine& a : areas)
    text += "CONF_FILEPATH     " + std::to_string(a.number) + " " + a.dir + " " + a.topic + "\r\n";
  return text;
}

std::string AcpInfoText(std::string_view comment, const std::vector<int>& conferences) {
  std::string text = "; " + std::string(comment) + "\r\n";
  for (int c : conferences) text += "CONFERENCE " + std::to_string(c) + "\r\n";
  return text;
}

const std::array<ColourRole, 14>& ListerColourRoles() {
  // VORLIX.CFG gives its values without keys, so a row's position is what ties a code to its use;
  // keep the order when editing.
  static const std::array<ColourRole, 14> roles = {{
      {"continuation", "continuation lines of an entry", "@X07"},
      {"name", "file name column", "@X0E"},
      {"size", "file size column", "@X03"},
      {"date", "file date column", "@X0A"},
      {"description", "description column", "@X07"},
      {"label", "labels in the prompts and headers", "@X0B"},
      {"value", "keys and values in the prompts", "@X0F"},
      {"date_header", "before and after a date header", "@X01"},
      {"title_frame", "title bar frame", "@X09"},
      {"title_text", "title bar text", "@X0E"},
      {"status", "status values: position, mode, conference", "@X0E"},
      {"dash", "dashes of the frames", "@X01"},
      {"bracket", "brackets of the frames", "@X09"},
      {"tag_bar", "the tagging highlight", "@X1F"},
  }};
  return roles;
}

std::array<std::string, 14> DefaultListerColours() {
  std::array<std::string, 14> colours;
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = ListerColourRoles()[i].code;
  return colours;
}

std::string ListerConfigText(std::string_view title, const std::array<std::string, 14>& colours) {
  std::string text =
      "; VORLIX.CFG: how the lister looks.\r\n"
      "; Lines beginning with ';' are comments. The values come in a fixed order, one per\r\n"
      "; line: first the title, then 14 colour codes. A colour code is @X followed by a\r\n"
      "; background digit (0-7) and a foreground digit (0-9, A-F): 0 black, 1 blue,\r\n"
      "; 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 grey, 8-F their bright forms.\r\n"
      "; Only the first four characters of a colour line count; the rest is a remark.\r\n"
      ";\r\n"
      "; The title, shown in the middle of the title bar (72 columns, may hold @X codes):\r\n";
  text += std::string(title) + "\r\n";
  text += "; The colours, in this order:\r\n";
  // A code such as @X0E fills the four characters that count, which keeps the remark out of the
  // value; a shorter code would let blanks in.
  for (size_t i = 0; i < colours.size(); ++i)
    text += colours[i] + "  " + ListerColourRoles()[i].meaning + "\r\n";
  return text;
}

std::vector<std::string> ReadFlagFileNames(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file leaves the stream failed, so the iterators meet at once and the text is empty.
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> names;
  for (std::string& name : flag_record::Names(file))
    if (!name.empty()) names.push_back(std::move(name));
  return names;
}
