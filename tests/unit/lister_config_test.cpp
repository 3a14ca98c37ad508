// VORLIX.CFG reading rules: comment lines, empty lines after comments, empty values,
// 4-character colour codes, missing values.
#include "lister/config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "lister/state.h"

namespace {
// Reads the lines as a file would give them; returns title and the 14 colours.
std::vector<std::string> Read(const std::vector<std::string>& lines) {
  // The callback returns false once the lines run out, leaving the parser's line untouched. Config
  // is global and keeps its contents between calls, so a short input read after a fuller one also
  // checks that old values are cleared.
  size_t next = 0;
  ParseListerConfig([&](CountedString& line) {
    if (next == lines.size()) return false;
    line.Assign(lines[next++]);
    return true;
  });
  std::vector<std::string> values{Config.titleText.Str()};
  for (const CountedString& c : Config.colours) values.push_back(c.Str());
  return values;
}

// Pads the colours with empty strings before putting the title in front, so a case lists only the
// colours it sets: Values("T", {"@X0B"}) gives "T", "@X0B" and 13 empty strings.
std::vector<std::string> Values(std::string title, std::vector<std::string> colours) {
  colours.resize(kColourCount);
  colours.insert(colours.begin(), std::move(title));
  return colours;
}

// Neighbouring codes differ, so a value stored one place too early or too late fails the
// comparison.
const std::vector<std::string> kCodes = {"@X07", "@X0B", "@X0E", "@X0A", "@X07", "@X0F", "@X0E",
                                         "@X07", "@X09", "@X0F", "@X0B", "@X08", "@X09", "@X70"};
}  // namespace

TEST(ListerConfig, CommentsBeforeEveryValueReadTheSame) {
  std::vector<std::string> plain{"My Files"};
  std::vector<std::string> commented{"; title", "", "My Files"};
  for (const std::string& code : kCodes) {
    plain.push_back(code);
    commented.push_back("; a colour");
    commented.push_back("");
    commented.push_back("");
    commented.push_back(code);
  }
  EXPECT_EQ(Read(plain), Values("My Files", kCodes));
  EXPECT_EQ(Read(commented), Values("My Files", kCodes));
}

TEST(ListerConfig, EmptyLinesAndShortFiles) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> values;
  };
  // An empty line counts as a value unless it follows a comment. In {";c", "", "", "T", "",
  // "@X01"} the first two empty lines are skipped, "T" ends the skipping, and the third becomes
  // the first colour.
  const Case cases[] = {
      {"empty line after a value is an empty value", {"T", "", "@X0B"}, Values("T", {"", "@X0B"})},
      {"empty first line is the title", {"", "@X07"}, Values("", {"@X07"})},
      {"empty line after a comment is skipped", {"T", ";c", "", "@X0B"}, Values("T", {"@X0B"})},
      {"every empty line after a comment is skipped",
       {";c", "", "", "T", "", "@X01"},
       Values("T", {"", "@X01"})},
      {"a colour keeps its first 4 characters", {"T", "@X1Fname colour"}, Values("T", {"@X1F"})},
      {"only 3 value lines", {"T", "@X01", "@X02"}, Values("T", {"@X01", "@X02"})},
      {"empty file", {}, Values("", {})},
      {"only comments", {";a", ";b", ""}, Values("", {})},
      {"a semicolon later in the line is no comment", {"T ;x", " ;y"}, Values("T ;x", {" ;y"})},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.lines), c.values) << c.name;
}

TEST(ListerConfig, LinesAfterTheFifteenthValueAreIgnored) {
  // The title and 14 colours use up the fifteen values, which leaves "@X99" as the sixteenth.
  std::vector<std::string> lines{"T"};
  lines.insert(lines.end(), kCodes.begin(), kCodes.end());
  lines.push_back("@X99");
  EXPECT_EQ(Read(lines), Values("T", kCodes));
}

TEST(ListerConfig, TitleKeeps255Characters) {
  std::string longTitle(300, 't');
  EXPECT_EQ(Read({longTitle})[0], std::string(255, 't'));
}

TEST(ListerState, StringsHaveTheirCapacities) {
  ListerConfig config;
  ListerState state;
  EXPECT_EQ(config.colours[tagBarColour].Capacity(), 4);
  EXPECT_EQ(state.savedColours[0].Capacity(), 4);
  // The index is kEntryLineSlots itself, so entryLines needs at least one element more than that.
  EXPECT_EQ(state.entryLines[kEntryLineSlots].Capacity(), 120);
}

TEST(ListerConfig, ReadFromAFileWithMixedLineEndsAndCtrlZ) {
  // mkstemp writes the final name over the X's, so this must be a writable array.
  char path[] = "/tmp/vorlix-cfg-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Both CR LF and a bare LF end a line here. Ctrl-Z (\x1a) ends the text in mid-line: "@X02"
  // before it still counts, "@X03" after it is not read.
  const std::string text = "T\r\n;c\r\n\r\n@X01 remark\n@X02\x1a@X03\r\n";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  dos::TextFile file;
  ASSERT_EQ(dos::OpenRead(file, path), 0);
  ReadListerConfig(file);
  dos::Close(file);
  unlink(path);
  std::vector<std::string> values{Config.titleText.Str()};
  for (const CountedString& c : Config.colours) values.push_back(c.Str());
  EXPECT_EQ(values, Values("T", {"@X01", "@X02"}));
}
