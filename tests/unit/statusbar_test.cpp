// The status bar's fields in their columns, the sysop chat (colours, tabs, wrap, Ctrl-X,
// EXIT) and the pause prompt.
#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/screen.h"
#include "session/input.h"
#include "session/output.h"
#include "session/session.h"
#include "session/statusbar.h"
#include "tests/support/session_fakes.h"

using session_fakes::Caller;
using session_fakes::RowText;

namespace {

// These keys come from the local keyboard, the sysop's side. session_fakes::Type stands for the
// caller's side, and the chat tells the two apart. The cast keeps codes above 127 from turning
// negative.
void PushKeys(std::string_view keys) {
  for (char k : keys) console::PushKey(static_cast<uint8_t>(k));
}

std::string Trimmed(std::string row) {
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

class StatusBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_fakes::ResetSession();
    DoorDropRecord& drop = Session.DropRecord;
    drop.SetUserName("Joe Caller");
    drop.SetUserInfo("Somewhere, Earth");
    drop.SetAccessProfile("ab");
    drop.SetSecurityLevel(20);
    drop.SetUploadCount(3);
    drop.SetDownloadCount(12);
    drop.SetUploadTotal(1234.5);
    drop.SetDownloadTotal(99.4);
    // 3719 seconds. The bar shows whole minutes, so the 59 odd seconds are dropped and it reads
    // 61.
    drop.SetTimeLeft(61 * 60 + 59);
    drop.SetFlagS(true);
    drop.SetFlagF(true);
    drop.SetStatusBarOn(true);
    Session.TerminalMode = "ASC";
    // Foreground 0x0F over background 0x01 makes the attribute 0x1F that the tests look for.
    Session.NodeConfig.SetBarForeground(0x0F);
    Session.NodeConfig.SetBarBackground(0x01);
    Session.NodeConfig.SetPagedForeground(0x0C);
  }
};

TEST_F(StatusBarTest, AllDrawsEveryFieldInItsColumn) {
  DrawStatusBar(StatusPart::Fill);
  DrawStatusBar(StatusPart::All);
  // Texts are padded with blanks to their field's width, so the rest of a longer old value is
  // overwritten. The totals are rounded, 1234.5 to 1235 and 99.4 to 99, with the file count in
  // brackets. The access profile "ab" is shown in capitals, and a flag that is set has a capital
  // letter, here S and F.
  const struct {
    int column, row;
    const char* text;
  } fields[] = {
      {1, 1, "Joe Caller                  "},
      {1, 2, "Somewhere, Earth            "},
      {30, 1, "SecLvl:[20 ]"},
      {30, 2, "CnfAxs:[AB ]"},
      {43, 1, "Left: 61   "},
      {43, 2, "UL:1235(3)       "},
      {61, 1, "Flags:[aScqF-]"},
      {62, 2, "DL:99(12)        "},
  };
  for (const auto& f : fields) {
    const std::string text = f.text;
    // The table's columns count from 1 and substr counts from 0.
    EXPECT_EQ(RowText(f.row).substr(f.column - 1, text.size()), text) << text;
    EXPECT_EQ(session_fakes::AttrAt(f.row, f.column), 0x1F) << text;
  }
  EXPECT_EQ(RowText(1).substr(75, 5), "655kb");
}

TEST_F(StatusBarTest, PartsDrawOnlyTheirFields) {
  DrawStatusBar(StatusPart::Flags);
  // Sixty blanks come before the flags, which start in column 61. Nothing else on row 1 was drawn,
  // because this part leaves the other fields alone.
  EXPECT_EQ(Trimmed(RowText(1)), std::string(60, ' ') + "Flags:[aScqF-]");

  Session.DropRecord.SetUserName("");
  DrawStatusBar(StatusPart::Clock);
  EXPECT_EQ(RowText(1).substr(42, 5), "     ") << "no time field without a caller's name";
  EXPECT_EQ(RowText(1).substr(75, 5), "655kb");

  DrawStatusBar(StatusPart::Clear);
  EXPECT_EQ(Trimmed(RowText(1)), "");
  // The last cell of the second row has attribute 0, so Clear removes the bar's colour as well as
  // its text.
  EXPECT_EQ(session_fakes::AttrAt(2, 80), 0);
}

TEST_F(StatusBarTest, PagedNameBlinksInItsOwnColour) {
  Session.DropRecord.SetSysopPaged(true);
  DrawStatusBar(StatusPart::All);
  // 0x9C is the blink bit 0x80, background 1 as 0x10 and the paged foreground 0x0C. The second row
  // keeps the plain 0x1F.
  EXPECT_EQ(session_fakes::AttrAt(1, 1), 0x9C);
  EXPECT_EQ(session_fakes::AttrAt(2, 1), 0x1F);
}

TEST_F(StatusBarTest, TheClockFollowsTimeLeftOncePerSecond) {
  // At about 18.2 timer ticks a second, 1235 ticks are some 67 seconds. Taken from 3719 seconds,
  // that leaves a little over 60 minutes.
  session_fakes::AdvanceTicks(19 * 60 + 19 * 5);  // more than a minute
  // No key is waiting. The call is made for its side effect, which is to bring the time left and
  // the bar up to date.
  GetKey();
  EXPECT_EQ(RowText(1).substr(42, 11), "Left: 60   ");
  EXPECT_EQ(Session.StatusTick, session_fakes::Ticks());
}

// A text longer than the width loses its end in both functions, so "abcdef" at width 3 gives "abc"
// even from PadLeft.
TEST(StatusBarPad, PadRightAndPadLeft) {
  const struct {
    const char* text;
    uint8_t width;
    const char* right;
    const char* left;
  } cases[] = {
      {"abc", 5, "abc  ", "  abc"},
      {"abcdef", 3, "abc", "abc"},
      {"", 2, "  ", "  "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PadRight(c.text, c.width), c.right) << c.text;
    EXPECT_EQ(PadLeft(c.text, c.width), c.left) << c.text;
  }
  // A width above 50 is held to 50, in both directions.
  EXPECT_EQ(PadRight("x", 60).Length(), 50);
  EXPECT_EQ(PadLeft("x", 60).Length(), 50);
}

class ChatTest : public StatusBarTest {
 protected:
  // The base SetUp has to run first, because it resets the session and turns the bar on. The chat
  // tests then turn the bar off and mark the sysop as paged, which the chat is expected to clear.
  void SetUp() override {
    StatusBarTest::SetUp();
    Session.DropRecord.SetStatusBarOn(false);
    Session.DropRecord.SetSysopPaged(true);
    Session.TerminalMode = "ANS";
    Session.ChatActive = true;
  }
  // The rows the chat typed into, after the greeting.
  static int TypingRow() { return 3; }
};

TEST_F(ChatTest, ExitInLowerCaseEndsTheChat) {
  PushKeys("exit\r");
  SysopChat();
  EXPECT_FALSE(Session.ChatActive);
  EXPECT_TRUE(Session.DropRecord.ChatHappened());
  EXPECT_FALSE(Session.DropRecord.SysopPaged());
  const std::string& sent = Caller().sent;
  const std::string greeting = "\r\n\nThis is Sysop, How can I help you?\r\n";
  const std::string ending = "exit\r\n\r\n\n\x1b[37mEnding Chat.\r\n";
  EXPECT_EQ(sent.substr(0, greeting.size()), greeting);
  // Stops the test if the output is too short, since the subtraction in the next check is unsigned
  // and would wrap.
  ASSERT_GE(sent.size(), ending.size());
  EXPECT_EQ(sent.substr(sent.size() - ending.size()), ending);
}

TEST_F(ChatTest, TabsGoToTheNextStopOfEight) {
  // After five characters the tab fills three blanks, which puts the bar in column 9. Eight
  // characters already end on a stop, so that tab moves a full eight and the bar lands in column
  // 17.
  PushKeys("abcde\t|\rabcdefgh\t|\rexit\r");
  SysopChat();
  EXPECT_EQ(Trimmed(RowText(TypingRow())), "abcde   |");
  EXPECT_EQ(Trimmed(RowText(TypingRow() + 1)), "abcdefgh        |");
}

TEST_F(ChatTest, AWordPastColumn80MovesToTheNextLine) {
  // 74 letters, a blank and "abcde" make 80 characters, which triggers the wrap. The whole word
  // moves down, and the "f" typed next joins it there.
  PushKeys(std::string(74, 'w') + " abcde" + "f\rexit\r");
  SysopChat();
  EXPECT_EQ(Trimmed(RowText(TypingRow())), std::string(74, 'w'));
  EXPECT_EQ(Trimmed(RowText(TypingRow() + 1)), "abcdef");
}

TEST_F(ChatTest, EightyCharactersWithoutABlankStartANewLineBuffer) {
  // With no blank to break at, nothing can be carried over. The full row stays as it is and the
  // buffer starts empty, so "exit" is matched without an Enter before it.
  PushKeys(std::string(80, 'z') + "exit\r");
  SysopChat();
  EXPECT_EQ(RowText(TypingRow()), std::string(80, 'z'));
  EXPECT_EQ(Trimmed(RowText(TypingRow() + 1)), "exit");
  EXPECT_FALSE(Session.ChatActive) << "the new buffer held just exit";
}

// Backspace comes as BS from DOS callers and as DEL from terminals of today.
TEST_F(ChatTest, CtrlXAndBackspaceEraseTheLine) {
  for (char backspace : {'\b', '\x7f'}) {
    Session.ChatActive = true;
    PushKeys(
        "hello\x18"
        "exiq" +
        std::string(1, backspace) + "t\r");
    SysopChat();
    EXPECT_FALSE(Session.ChatActive) << int(backspace);
  }
}

TEST_F(ChatTest, TheTypingSideSwitchesTheColour) {
  PushKeys("s");
  // The hook runs when the chat finds no key waiting, which fixes the order: the sysop's "s", then
  // the caller's "c", then the sysop's Enter and "exit". Queued all at once, the two sides would
  // have no set order.
  session_fakes::OnIdle([] {
    if (session_fakes::IdleCount() == 1) session_fakes::Type("c");
    if (session_fakes::IdleCount() == 2) PushKeys("\rexit\r");
  });
  SysopChat();
  const std::string& sent = Caller().sent;
  EXPECT_NE(sent.find("\x1b[0m\x1b[32ms"), std::string::npos) << "the sysop types in green";
  EXPECT_NE(sent.find("\x1b[35mc"), std::string::npos) << "the caller in magenta";
  EXPECT_NE(sent.find("\x1b[32m\r\n"), std::string::npos) << "back to green when the sysop types";
}

TEST_F(ChatTest, LocalEscapeEndsTheChat) {
  PushKeys("x\x1b");
  SysopChat();
  EXPECT_FALSE(Session.ChatActive);
  EXPECT_NE(Caller().sent.find("\r\n\nEnding Chat.\r\n"), std::string::npos);
}

TEST_F(ChatTest, ChatNeverReachesTheIdleLimit) {
  session_fakes::OnIdle([] {
    // 1080 ticks are roughly a minute, so ten idle rounds pass ten minutes. The keys pushed on the
    // tenth round let SysopChat return.
    session_fakes::AdvanceTicks(18 * 60);
    if (session_fakes::IdleCount() == 10) PushKeys("exit\r");
  });
  SysopChat();  // ten minutes without a key
  EXPECT_FALSE(Session.ChatActive);
}

TEST(WrapChatLine, Cases) {
  // No fixture is used here, and WrapChatLine writes its erasures to the caller, so the session
  // has to be reset by hand.
  session_fakes::ResetSession();
  CountedString short79(std::string(73, 'w') + " abcde");
  EXPECT_FALSE(WrapChatLine(short79)) << "79 characters stay";
  EXPECT_EQ(short79.Length(), 79);

  // 74 + 1 + 5 = 80 characters. The last word stays in the buffer as the start of the new line,
  // and the result is true.
  CountedString full(std::string(74, 'w') + " abcde");
  EXPECT_TRUE(WrapChatLine(full));
  EXPECT_EQ(full, "abcde");
  // The fifth letter isn't echoed yet when the wrap happens, so five characters are erased and not
  // six. Each erasure takes 7 bytes, 35 in all.
  EXPECT_EQ(Caller().sent.size(), 5u * 7) << "the blank and four echoed characters erased";

  // The blank is the 80th character, so no word is left to carry. The buffer is emptied and the
  // result is false, as for a line with no blank at all.
  CountedString blankLast(std::string(79, 'a') + " ");
  EXPECT_FALSE(WrapChatLine(blankLast));
  EXPECT_TRUE(blankLast.Empty());
  CountedString noBlank(std::string(80, 'a'));
  EXPECT_FALSE(WrapChatLine(noBlank));
  EXPECT_TRUE(noBlank.Empty());
}

TEST_F(StatusBarTest, PausePromptWaitsForEnterOrSpaceAndErasesItself) {
  for (const char* keys : {"x ", "q\r"}) {
    SetUp();
    Session.TerminalMode = "ANS";
    Session.DropRecord.SetStatusBarOn(false);
    PushKeys(keys);
    SendCodes(
        "ab@X0D\x01"
        "cd");
    EXPECT_TRUE(console::KeyPressed() == false) << keys;
    EXPECT_EQ(Trimmed(RowText(1)), "abcd") << keys;
    const std::string& sent = Caller().sent;
    EXPECT_EQ(sent.substr(0, 13), "ab\x1b[0m\x1b[1;35m")
        << "the code before the pause goes before the prompt";
    EXPECT_NE(sent.find("Pause"), std::string::npos);
    size_t erased = 0;
    for (size_t p = sent.find("\b \b \b \b"); p != std::string::npos;
         p = sent.find("\b \b \b \b", p + 7))
      ++erased;
    EXPECT_EQ(erased, 27u) << keys;
  }
}

}  // namespace
