// The scan prompt's line, its command table with the arrow keys, the jumps and the colour toggle.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lister/promptparts.h"
#include "tests/support/file_text.h"

namespace {

// Joins the pieces in the order PromptPieces returns them, so a test on the result checks the
// whole line and not where one piece ends and the next begins.
std::string PlainLine(const ListerConfig& config, int32_t percent, int16_t mode,
                      int32_t conference) {
  std::string line;
  for (const CountedString& piece : PromptPieces(config, percent, mode, conference))
    line += piece.Str();
  return line;
}

// With no colour set the line must hold visible text alone. The fixed part takes 53 columns and
// the usual tail 24, which makes 77. The percentage takes two columns, so 5 gets a leading space
// and 100 shows as 10. The conference number is filled up with zeros to three digits.
TEST(PromptLine, Is77ColumnsWithoutColours) {
  ListerConfig config;
  const struct {
    int32_t percent;
    int16_t mode;
    int32_t conference;
    const char* tail;
  } cases[] = {
      {42, 1, 7, "-Pos[42%]-Mode[SC][007]]"},
      {5, 2, 5, "-Pos[ 5%]-Mode[ID][005]]"},
      {100, 3, 42, "-Pos[10%]-Mode[LN][042]]"},
      {0, 1, 1234, "-Pos[ 0%]-Mode[SC][1234]]"},
  };
  for (const auto& c : cases) {
    std::string line = PlainLine(config, c.percent, c.mode, c.conference);
    EXPECT_EQ(line,
              "[-More[Y/N/Q]-NS-[S]-[F]lag-[T]ag-Jump-[\x1F/\x1E]-Mode-[M]" + std::string(c.tail));
    if (c.conference < 1000) {
      EXPECT_EQ(line.size(), 77u);
    }
  }
}

// The indices 0 and 6 tie this test to the order of the pieces. A piece added before the
// percentage moves it and needs a new index here.
TEST(PromptLine, ColourCodesStandBeforeTheirPieces) {
  ListerConfig config;
  config.colours[bracketColour] = "@X0B";
  config.colours[statusColour] = "@X0E";
  auto pieces = PromptPieces(config, 42, 1, 7);
  EXPECT_EQ(pieces[0].Str().substr(0, 5), "@X0B[");
  // The status colour covers only the number; the bracket colour has to come back before the
  // closing bracket.
  EXPECT_NE(pieces[6].Str().find("@X0E42%@X0B]"), std::string::npos);
}

// An arrow flag decides the command whatever byte comes with it: 27 with down is JumpOlder, but 27
// with no flag is Other. H and K are the bytes of the PC scan codes for Up and Left, 48h and 4Bh.
TEST(PromptCommands, KeysAndArrowsFindTheirCommands) {
  const struct {
    uint8_t key;
    bool up, down, left, right;
    PromptCommand command;
  } rows[] = {
      {'n', false, false, false, false, PromptCommand::Quit},
      {'Q', false, false, false, false, PromptCommand::Quit},
      {'+', false, false, false, false, PromptCommand::JumpOlder},
      {27, false, true, false, false, PromptCommand::JumpOlder},
      {'-', false, false, false, false, PromptCommand::JumpNewer},
      {'H', true, false, false, false, PromptCommand::JumpNewer},
      {'/', false, false, false, false, PromptCommand::PreviousConference},
      {'K', false, false, true, false, PromptCommand::PreviousConference},
      {'*', false, false, false, false, PromptCommand::NextConference},
      {27, false, false, false, true, PromptCommand::NextConference},
      {'s', false, false, false, false, PromptCommand::Nonstop},
      {'x', false, false, false, false, PromptCommand::ColourToggle},
      {'f', false, false, false, false, PromptCommand::FlagByName},
      {'y', false, false, false, false, PromptCommand::Continue},
      {'1', false, false, false, false, PromptCommand::JoinConference},
      {'9', false, false, false, false, PromptCommand::JoinConference},
      {'0', false, false, false, false, PromptCommand::Other},
      {'?', false, false, false, false, PromptCommand::Help},
      {'m', false, false, false, false, PromptCommand::NextMode},
      {'t', false, false, false, false, PromptCommand::Tag},
      {13, false, false, false, false, PromptCommand::Other},
      {27, false, false, false, false, PromptCommand::Other},
      {' ', false, false, false, false, PromptCommand::Other},
  };
  for (const auto& r : rows) {
    // CommandKey first folds the byte and the four flags into one key, and FindCommand then looks
    // up that key.
    EXPECT_EQ(FindCommand(CommandKey(r.key, r.up, r.down, r.left, r.right)), r.command)
        << "key " << int(r.key);
  }
  EXPECT_TRUE(ShowsPromptAgain(PromptCommand::FlagByName));
  EXPECT_TRUE(ShowsPromptAgain(PromptCommand::NextMode));
  EXPECT_TRUE(ShowsPromptAgain(PromptCommand::Tag));
  EXPECT_FALSE(ShowsPromptAgain(PromptCommand::Continue));
}

// The prompt matches a key against the rows in order; with each key in one row only, the order
// can be the help page's.
TEST(PromptCommands, EachKeyIsInOneRowOnly) {
  // The counter is an int because a uint8_t would wrap to 0 after 255 and the loop would not end.
  for (int key = 0; key < 256; ++key) {
    int rows = 0;
    for (const ScanCommand& row : kScanCommands) rows += key >= row.first && key <= row.last;
    // A key may also lie in no row.
    EXPECT_LE(rows, 1) << "key " << key;
  }
}

// The man page's list of the prompt's keys is the command table's, row by row.
TEST(PromptCommands, TheManPageListsTheTable) {
  const std::string page = FileText(std::string(VORLIX_SOURCE_DIR) + "/docs/vorlix.1");
  const size_t start = page.find(".SH SCAN PROMPT KEYS\n");
  ASSERT_NE(start, std::string::npos);
  const size_t end = page.find("\n.SH ", start + 1);
  // The extra 1 keeps the newline that ends the last entry, which the expected text has too.
  const std::string section = page.substr(start, end - start + 1);
  std::string expected;
  for (const ScanCommand& row : kScanCommands)
    expected += ".TP\n.B " + std::string(row.manKeys) + "\n" + row.manText + "\n";
  // Text between the heading and the first .TP is not compared; from there on, order and wording
  // must match exactly.
  EXPECT_EQ(section.substr(section.find(".TP\n")), expected);
}

TEST(PromptJumps, StayInsideTheList) {
  EXPECT_EQ(OlderPosition(3, 10), 4);
  EXPECT_EQ(OlderPosition(10, 10), 10);
  EXPECT_EQ(OlderPosition(11, 10), 10);  // at the end-of-list prompt
  EXPECT_EQ(NewerPosition(20, 24), 14);  // 5 + 1
  EXPECT_EQ(NewerPosition(20, 25), 13);  // 5 + 2
  // The step is 6 as for 24 above, and 3 - 6 is held at 0.
  EXPECT_EQ(NewerPosition(3, 24), 0);
}

// The first toggle empties the codes in the config itself, so the same config and state must go
// into both calls for the second to restore them.
TEST(PromptColours, XTwiceBringsTheCodesBack) {
  ListerConfig config;
  auto state = std::make_unique<ListerState>();
  config.colours[nameColour] = "@X0F";
  config.colours[tagBarColour] = "@X71";
  ToggleColours(config, *state);
  EXPECT_FALSE(state->coloursOn);
  EXPECT_TRUE(config.colours[nameColour].Empty());
  EXPECT_TRUE(config.colours[tagBarColour].Empty());
  ToggleColours(config, *state);
  EXPECT_TRUE(state->coloursOn);
  EXPECT_EQ(config.colours[nameColour], "@X0F");
  EXPECT_EQ(config.colours[tagBarColour], "@X71");
}

}  // namespace
