// The man pages as a reader sees them: groff renders each without a warning, and every word on
// the rendered page is a word the source holds. A lost escape shows as a word the source does
// not have: letters eaten after a backslash, or two arguments of an alternating-font macro
// (.IB and the like) run together where no separator was meant.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Where two arguments of an alternating-font macro meet letter to letter: no rendered word can
// hold it, so such a join shows as a word the source does not have.
constexpr char kRunTogether = '\x01';

std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// The typographic forms groff may choose, as the plain characters a reader types.
std::string Plain(std::string text) {
  for (auto [from, to] : {std::pair{"\u2010", "-"},
                          {"\u2212", "-"},
                          {"\u2018", "'"},
                          {"\u2019", "'"},
                          {"\u201C", "\""},
                          {"\u201D", "\""}})
    text = Replace(text, from, to);
  return text;
}

// The escapes these pages use, as they print; any other backslash stays, so a word behind an
// unknown escape matches nothing that renders.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char next = text[i + 1];
    if (next == 'f' && i + 2 < text.size()) {  // a font change prints nothing
      i += 2;
    } else if (next == 'e') {
      out += '\\';
      ++i;
    } else if (next == '-') {
      out += '-';
      ++i;
    } else if (next == '&') {
      ++i;
    } else if (next == '[' && text.compare(i + 2, 1, "u") == 0 &&
               text.find(']', i) != std::string::npos) {
      size_t end = text.find(']', i);
      char32_t code = static_cast<char32_t>(
          std::stoul(text.substr(i + 3, end - i - 3), nullptr, 16));
      // Only the few glyphs the pages name: three-byte UTF-8.
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
      i = end;
    } else {
      out += '\\';
    }
  }
  return out;
}

// A macro line's arguments, with groff's double quotes.
std::vector<std::string> Arguments(const std::string& rest) {
  std::vector<std::string> args;
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && rest[i] == ' ') ++i;
    if (i == rest.size()) break;
    std::string arg;
    if (rest[i] == '"') {
      for (++i; i < rest.size() && rest[i] != '"'; ++i) arg += rest[i];
      ++i;
    } else {
      for (; i < rest.size() && rest[i] != ' '; ++i) arg += rest[i];
    }
    args.push_back(arg);
  }
  return args;
}

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// The text of a source line as it prints, before filling.
std::string SourceText(const std::string& line) {
  if (line.empty() || line[0] != '.') return Unescape(line);
  const std::string name = line.substr(1, line.find(' ') == std::string::npos ? std::string::npos
                                                                              : line.find(' ') - 1);
  const std::vector<std::string> args = Arguments(
      line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1));
  static const std::set<std::string> kAlternating = {"BR", "RB", "IR", "RI", "BI", "IB"};
  std::string text;
  for (const std::string& raw : args) {
    std::string arg = Unescape(raw);
    if (!text.empty()) {
      if (!kAlternating.count(name)) {
        text += ' ';
      } else if (IsWordChar(text.back()) && !arg.empty() && IsWordChar(arg.front())) {
        text += kRunTogether;
      }
    }
    text += arg;
  }
  return text;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

TEST(ManPages, RenderWithoutWarningsAndWithTheSourcesWords) {
  std::vector<std::string> pages;  // every docs/NAME.SECTION
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(VORLIX_SOURCE_DIR) + "/docs"))
    if (std::regex_match(entry.path().filename().string(), std::regex(R"(.*\.[1-8])")))
      pages.push_back(entry.path());
  ASSERT_GE(pages.size(), 2u);
  for (const std::string& path : pages) {
    const std::string page = std::filesystem::path(path).filename();
    // One long line per paragraph: nothing hyphenated, nothing but spaces between words.
    const std::string groff = "groff -man -Tutf8 -ww -rLL=3000n -P-cbou " + path;
    EXPECT_EQ(Shell(groff + " 2>&1 >/dev/null"), "") << page << ": groff warns";

    std::set<std::string> sourceWords;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
      for (const std::string& word : Words(Plain(SourceText(line)))) sourceWords.insert(word);

    std::vector<std::string> lines;
    std::istringstream rendered(Plain(Shell(groff + " 2>/dev/null")));
    for (std::string line; std::getline(rendered, line);)
      if (line.find_first_not_of(' ') != std::string::npos) lines.push_back(line);
    ASSERT_GT(lines.size(), 2u) << page;
    // The first and last lines are the page's header and footer, made of the .TH line.
    for (size_t i = 1; i + 1 < lines.size(); ++i)
      for (const std::string& word : Words(lines[i]))
        EXPECT_TRUE(sourceWords.count(word))
            << page << ": \"" << word << "\" is not in the source, in:\n"
            << lines[i];
  }
}
