// The output path: colour codes and "@" tokens to the caller and the local screen, the
// capture file, backspaces, pacing, the session cursor and its scrolling.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "session/output.h"
#include "session/session.h"
#include "tests/support/halt.h"
#include "tests/support/session_fakes.h"

using session_fakes::Caller;
using session_fakes::RowText;

namespace {

class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override { session_fakes::ResetSession(); }
  void TearDown() override {
    if (Session.CaptureFile.fd >= 0) dos::Close(Session.CaptureFile);
  }

  // Capture on, into a fresh file.
  void StartCapture() {
    capturePath_ = temp_.Path() + "/capture.cap";
    ASSERT_EQ(dos::Create(Session.CaptureFile, capturePath_), 0);
    Session.DropRecord.SetCaptureOn(true);
  }
  std::string CaptureContents() {
    dos::Close(Session.CaptureFile);
    std::ifstream in(capturePath_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  session_fakes::TempDir temp_;
  std::string capturePath_;
};

struct CodedCase {
  const char* name;
  const char* text;
  const char* mode;
  const char* toCaller;
  const char* shown;  // row 1 of the local screen, trailing blanks removed
};

std::string Trimmed(std::string row) {
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

TEST_F(OutputTest, ColourCodesAndTokensReachBothScreens) {
  const CodedCase cases[] = {
      {"F forgets the background", "@X1F@X1F", "ANS",
       "\x1b[0;34;44m\x1b[0;1m\x1b[0;34;44m\x1b[0;1m", ""},
      {"07 twice sends its background once", "@X07@X07", "ANS", "\x1b[0m\x1b[37m\x1b[37m", ""},
      {"background 4, foreground A", "@X4Aok", "ANS", "\x1b[0;34;41m\x1b[1;32mok", "ok"},
      {"lower-case x is a code", "@x07", "ANS", "\x1b[0m\x1b[37m", ""},
      {"lower-case foreground letter ignored", "@X0a", "ANS", "\x1b[0m", ""},
      {"background 8 and foreground Z ignored", "@X8Zok", "ANS", "ok", "ok"},
      {"plain text drops the codes", "@X0EHello", "ASC", "Hello", "Hello"},
      {"token runs to the blank", "mail me@host now", "ANS", "mail me@HOST now",
       "mail me@HOST now"},
      {"token runs to the next @", "a@b@c", "ANS", "a@B@c", "a@B@c"},
      {"parameters removed", "@name:a20@!", "ANS", "@NAME@!", "@NAME@!"},
      {"@ at the end", "end@", "ANS", "end@", "end@"},
      {"@ alone", "@", "ANS", "@", "@"},
      {"code cut after X", "ab@X", "ANS", "ab@X", "ab@X"},
      {"code cut after background", "@x1", "ANS", "@x1", "@x1"},
      // A code's sequence goes ahead of what follows it, whatever that is.
      {"code before a token", "@X07@HI x", "ANS", "\x1b[0m\x1b[37m@HI x", "@HI x"},
      {"code before a backspace", "@X07ab\bc", "ANS", "\x1b[0m\x1b[37mab\b \bc", "ac"},
      {"code before a cut code", "@X07@X1", "ANS", "\x1b[0m\x1b[37m@X1", "@X1"},
  };
  for (const CodedCase& c : cases) {
    session_fakes::ResetSession();
    Session.TerminalMode = c.mode;
    SendCodes(c.text);
    EXPECT_EQ(Caller().sent, c.toCaller) << c.name;
    EXPECT_EQ(Trimmed(RowText(1)), c.shown) << c.name;
  }
}

TEST_F(OutputTest, ColourCodesColourTheLocalScreen) {
  SendCodes("@X1EHi@X09!");
  EXPECT_EQ(session_fakes::AttrAt(1, 1), 0x1E);
  EXPECT_EQ(session_fakes::AttrAt(1, 3), 0x09);
  EXPECT_EQ(Session.LastBackground, "0");
  SendCodes("@X1A");
  EXPECT_EQ(Session.LastBackground, " ");
  Session.TerminalMode = "ASC";
  SendCodes("@X70x");
  EXPECT_EQ(session_fakes::AttrAt(1, 4), 0x1A) << "plain-text mode keeps the local colours";
}

TEST_F(OutputTest, ClearScreenTokenClearsBothScreens) {
  const struct {
    const char* text;
    const char* mode;
    bool bar;
    uint8_t row;
  } cases[] = {
      {"@CLS@", "ANS", false, 1},
      {"@cls@", "ASC", false, 1},
      {"@CLS:A5@", "ANS", true, 3},
  };
  for (const auto& c : cases) {
    session_fakes::ResetSession();
    Session.TerminalMode = c.mode;
    Session.DropRecord.SetStatusBarOn(c.bar);
    console::Write("old text");
    Session.CursorX = 40;
    Session.CursorY = 10;
    SendCodes(c.text);
    EXPECT_EQ(Caller().sent, "\x1b[2J\x1b[H") << c.text;
    EXPECT_EQ(Trimmed(RowText(1)), "") << c.text;
    EXPECT_EQ(Session.CursorX, 1) << c.text;
    EXPECT_EQ(Session.CursorY, c.row) << c.text;
    EXPECT_EQ(Session.VisibleCount, 0) << c.text;
  }
}

TEST_F(OutputTest, VisibleCountCountsWhatSendDirectWrote) {
  SendCodes("@X07ab@HI cd\r\n");
  EXPECT_EQ(Session.VisibleCount, 2 + 4 + 2 + 2);
}

TEST_F(OutputTest, BackspaceIsDestructiveForTheCallerAndPlainInTheCapture) {
  StartCapture();
  SendText("ab\bc");
  EXPECT_EQ(Caller().sent, "ab\b \bc");
  EXPECT_EQ(CaptureContents(), "ab\bc");
  EXPECT_EQ(Trimmed(RowText(1)), "ac");
}

// With the capture file written, each sequence goes on its own: a failing capture write ends the
// door before the caller gets what follows the sequence.
TEST_F(OutputTest, AFailingCaptureWriteEndsTheDoorAfterTheSequence) {
  const struct {
    const char* text;
    const char* toCaller;
  } cases[] = {
      {"@X07ab", "\x1b[37m"},       // the background is the one last sent
      {"@X17ab", "\x1b[0;34;44m"},  // the background's sequence goes first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    session_fakes::ResetSession();
    StartCapture();
    Session.LastBackground = "0";
    Session.CaptureFile.error = dos::kDiskFull;  // the next write fails
    testing::internal::CaptureStderr();
    EXPECT_THROW(SendCodes(c.text), HaltCalled);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Caller().sent, c.toCaller);
    dos::Close(Session.CaptureFile);
  }
}

TEST_F(OutputTest, LocalModeWritesNothingToThePortButStillCaptures) {
  StartCapture();
  Session.DropRecord.SetLocalMode(true);
  SendCodes("@X1Ehello\b");
  SendLine("line");
  EraseChars(2);
  EXPECT_EQ(Caller().portOperations, 0);
  EXPECT_EQ(CaptureContents(), "\x1b[0;34;44m\x1b[1;33mhello\bline\r\n\b \b\b \b");
}

TEST_F(OutputTest, AFullBufferWaitsBeforeTheCharacterThatFindsNoRoom) {
  SendRemote("a\bb");
  EXPECT_EQ(Caller().sent, "a\b \bb");

  // A ring with room for three that each queued character takes, emptied by a wait. The pieces
  // of a coded line share what is known of the room, so the wait comes at the same character.
  const struct {
    void (*send)(const CountedString&);
    const char* text;
    const char* sentAtWait;  // null: no wait
    uint16_t room = 3;
    const char* mode = "ASC";
  } cases[] = {
      {SendRemote, "abcd", "abc"},
      {SendRemote, "a\bx", "a\b \b"},  // a backspace goes out as three
      {SendRemote, "abc", nullptr},
      {SendCodes, "ab@X07cd", "abc"},
      {SendCodes, "a@X07b@X07c", nullptr},
      {SendCodes, "ab\bc", "ab\b \b"},
      {SendCodes, "abcdefghijklmnopqrstu", "abcdefghijklm", 13},  // in a run of eight at a time
      {SendCodes, "abcdefghijklmnopqrstu", nullptr, 21},
      {SendCodes, "a@X07bc", "a\x1b[", 3,
       "ANS"},  // in a code's sequence sent with the text after it
      {SendCodes, "@X07ab", "\x1b[0m\x1b[37ma", 10, "ANS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    session_fakes::ResetSession();
    Session.TerminalMode = c.mode;
    Driver.WriteChar = [](PortRecord*, uint8_t ch) {
      Caller().sent += static_cast<char>(ch);
      if (Caller().outFree > 0) --Caller().outFree;
    };
    Caller().outFree = c.room;
    Caller().record.outCount = 1000 - c.room;
    std::string sentAtWait;
    session_fakes::OnIdle([&] {
      sentAtWait = Caller().sent;
      Caller().record.outCount = 0;
      Caller().outFree = 1000;
    });
    c.send(c.text);
    EXPECT_EQ(session_fakes::IdleCount(), c.sentAtWait ? 1 : 0);
    EXPECT_EQ(sentAtWait, c.sentAtWait ? c.sentAtWait : "");
  }
}

// A backspace, a CR or another byte below 14 at each place of coded text around a word's
// length, after a code and after another control byte in the same word: the caller gets every
// character as it is but a backspace (backspace, blank, backspace), and the screen shows what
// the characters one at a time would leave there.
TEST_F(OutputTest, CodedTextFindsEveryLineControl) {
  const std::string letters = "abcdefghijklmnopqrs";
  for (size_t length = 1; length <= letters.size(); ++length) {
    for (size_t at = 0; at < length; ++at) {
      for (char control : {'\b', '\r', '\x0c'}) {
        for (const char* before : {"", "@X07", "\x0b"}) {
          SCOPED_TRACE(std::to_string(length) + " with " + std::to_string(+control) + " at " +
                       std::to_string(at) + " after " + before);
          session_fakes::ResetSession();
          Session.TerminalMode = "ASC";
          Session.CursorX = 1;
          Session.CursorY = 2;
          const std::string lead = before == std::string("\x0b") ? before : "";
          std::string text = letters.substr(0, length);
          text[at] = control;
          SendCodes(std::string(before) + text);
          std::string toCaller = lead + text;
          if (control == '\b') toCaller.replace(toCaller.find('\b'), 1, "\b \b");
          EXPECT_EQ(Caller().sent, toCaller);
          const std::string head = lead + text.substr(0, at), tail = text.substr(at + 1);
          std::string row2 = head + control + tail, row3;
          if (control == '\b')
            row2 = (head.empty() ? head : head.substr(0, head.size() - 1)) + tail;
          if (control == '\r') row2 = head, row3 = tail;
          EXPECT_EQ(Trimmed(RowText(2)), row2);
          EXPECT_EQ(Trimmed(RowText(3)), row3);
        }
      }
    }
  }
}

TEST_F(OutputTest, SendTextTakesTheConsoleCursorUnderTheBar) {
  Session.DropRecord.SetStatusBarOn(true);
  console::Window(1, 3, 80, 25);
  SendText("abc\r\nde");
  EXPECT_EQ(Session.CursorX, 3);
  EXPECT_EQ(Session.CursorY, 4);
  EXPECT_EQ(Trimmed(RowText(4)), "de");
}

TEST_F(OutputTest, SendDirectWrapsAndScrollsTheWindow) {
  console::Write("top");
  Session.CursorX = 80;
  Session.CursorY = 25;
  SendDirect("xy");
  EXPECT_EQ(RowText(24)[79], 'x') << "the row scrolled up by one";
  EXPECT_EQ(RowText(25)[0], 'y');
  EXPECT_EQ(Trimmed(RowText(1)), "") << "the first row scrolled away";
  EXPECT_EQ(Session.CursorX, 2);
  EXPECT_EQ(Session.CursorY, 25);

  Session.CursorX = 5;
  Session.CursorY = 3;
  SendDirect("ab\bc\nd\re");
  EXPECT_EQ(RowText(3).substr(4, 4), "acd ") << "a line feed moves nothing locally";
  EXPECT_EQ(RowText(4).substr(0, 1), "e");

  // A run of characters that crosses the last column, then the last row.
  Session.CursorX = 77;
  Session.CursorY = 24;
  SendDirect("abcdefgh");
  EXPECT_EQ(RowText(24).substr(76, 4), "abcd");
  EXPECT_EQ(RowText(25).substr(0, 4), "efgh");
  Session.CursorX = 78;
  SendDirect("123456");
  EXPECT_EQ(RowText(24).substr(0, 4), "efgh") << "the last row scrolled up after its last column";
  EXPECT_EQ(RowText(24).substr(77, 3), "123");
  EXPECT_EQ(Trimmed(RowText(25)), "456");
  EXPECT_EQ(Session.CursorX, 4);
  EXPECT_EQ(Session.CursorY, 25);
}

// Runs around a word's length with a backspace, a CR or another byte below 14 at each place:
// what reaches the screen is what the characters one at a time would leave there.
TEST_F(OutputTest, SendDirectFindsEveryLineControlInARun) {
  const std::string letters = "abcdefghijklmnopqrs";
  for (size_t length = 2; length <= letters.size(); ++length) {
    for (size_t at = 0; at < length; ++at) {
      for (char control : {'\b', '\r', '\x0c'}) {
        SCOPED_TRACE(std::to_string(length) + " with " + std::to_string(+control) + " at " +
                     std::to_string(at));
        session_fakes::ResetSession();
        Session.CursorX = 1;
        Session.CursorY = 2;
        std::string text = letters.substr(0, length);
        text[at] = control;
        SendDirect(text);
        const std::string before = text.substr(0, at), after = text.substr(at + 1);
        std::string row2 = before + control + after, row3;
        if (control == '\b') row2 = (at > 0 ? before.substr(0, at - 1) : before) + after;
        if (control == '\r') row2 = before, row3 = after;
        EXPECT_EQ(Trimmed(RowText(2)), row2);
        EXPECT_EQ(Trimmed(RowText(3)), row3);
      }
    }
  }
}

TEST_F(OutputTest, CodedOutputLeavesTheCursorWhereItEnded) {
  SendCodes("@X07prompt: ");
  EXPECT_EQ(screen::GetCursor().col, 9);
  EXPECT_TRUE(screen::GetCursor().visible);
  SendText("y");
  EXPECT_EQ(Trimmed(RowText(1)), "prompt: y") << "console output goes on after coded output";
}

TEST_F(OutputTest, EraseCharsErasesBothScreens) {
  SendText("hello");
  Caller().sent.clear();
  EraseChars(2);
  EXPECT_EQ(Trimmed(RowText(1)), "hel");
  EXPECT_EQ(Session.CursorX, 4);
  EXPECT_EQ(Caller().sent, "\b \b \b \b\b \b \b \b");
}

}  // namespace
