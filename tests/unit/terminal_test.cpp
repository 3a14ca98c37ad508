// The lister's key reader (local extended keys, the caller's arrows, waiting through the idle
// point) and its cursor moves as the caller receives them.
#include "lister/terminal.h"

#include <gtest/gtest.h>

#include "lister/state.h"
#include "platform/console.h"
#include "session/session.h"
#include "tests/support/caller_terminal.h"
#include "tests/support/session_fakes.h"

using session_fakes::Caller;

namespace {

// Queues keys on the local console, from the caller or from an idle callback, and checks the key
// and arrow that ReadPromptKey returns. The cursor functions are checked twice, as the raw escape
// sequences the caller receives and as the row reached on a simulated terminal. Session fakes and
// lister state are shared globals, so SetUp resets both before a test starts.
class TerminalOps : public ::testing::Test {
 protected:
  void SetUp() override {
    session_fakes::ResetSession();
    Lister.Reset();
  }
};

TEST_F(TerminalOps, ReadPromptKeyFromBothSides) {
  const struct {
    const char* name;
    int localScan;      // a local extended key, or -1
    int localKey;       // an ordinary local key, or -1
    const char* typed;  // what the caller typed
    uint8_t key;
    Arrow arrow;
  } cases[] = {
      {"local F5", 0x3F, -1, "", '?', Arrow::kNone},
      {"local PgDn", 0x51, -1, "", 'Q', Arrow::kNone},
      {"local Delete", 0x53, -1, "", 'S', Arrow::kNone},
      {"local Up", 0x48, -1, "", 'H', Arrow::kUp},
      {"local Down", 0x50, -1, "", 'P', Arrow::kDown},
      {"local Left", 0x4B, -1, "", 'K', Arrow::kLeft},
      {"local Right", 0x4D, -1, "", 'M', Arrow::kRight},
      {"lower-case second byte", 'h', -1, "", 'H', Arrow::kUp},
      {"ordinary local key", -1, 'q', "", 'q', Arrow::kNone},
      {"local key before the caller's", -1, 'a', "b", 'a', Arrow::kNone},
      {"local NUL is Ctrl-@, 0 and scan code 3", -1, 0, "x", 3, Arrow::kNone},
      {"caller's Up", -1, -1, "\x1b[A", 27, Arrow::kUp},
      {"caller's Left", -1, -1, "\x1b[D", 27, Arrow::kLeft},
      {"caller's plain key", -1, -1, "x", 'x', Arrow::kNone},
  };
  for (const auto& c : cases) {
    session_fakes::ResetSession();
    if (c.localScan >= 0) console::PushExtendedKey(static_cast<uint8_t>(c.localScan));
    if (c.localKey >= 0) console::PushKey(static_cast<uint8_t>(c.localKey));
    session_fakes::Type(c.typed);
    const PromptKey typed = ReadPromptKey();
    EXPECT_EQ(typed.key, c.key) << c.name;
    EXPECT_EQ(typed.arrow, c.arrow) << c.name;
  }
}

TEST_F(TerminalOps, ReadPromptKeyWaitsThroughTheIdlePoint) {
  session_fakes::OnIdle([] {
    session_fakes::AdvanceTicks(1);
    // The key arrives during the third idle pass, so a count of 3 shows the reader returned
    // without idling again.
    if (session_fakes::IdleCount() == 3) session_fakes::Type("k");
  });
  EXPECT_EQ(ReadPromptKey().key, 'k');
  EXPECT_EQ(session_fakes::IdleCount(), 3);
}

TEST_F(TerminalOps, LocalKeysKeepTheIdleLimitAway) {
  // Four minutes at the local keyboard with a key every minute: the run goes on.
  for (int minute = 1; minute <= 4; ++minute) {
    session_fakes::AdvanceTicks(1092);
    console::PushKey('x');
    EXPECT_EQ(ReadPromptKey().key, 'x');
    EXPECT_EQ(Session.LastKeyTick, session_fakes::Ticks()) << minute;
  }
  // A fifth gap, ended by the caller this time: 5 * 1092 = 5460 ticks since the start, but 1092
  // since the last local key.
  session_fakes::AdvanceTicks(1092);
  session_fakes::Type("y");
  EXPECT_EQ(ReadPromptKey().key, 'y');
}

TEST_F(TerminalOps, CursorMovesAsSent) {
  const struct {
    void (*move)(int16_t);
    int16_t n;
    const char* sent;
  } cases[] = {
      {CursorLeft, 78, "\x1b[78D"},
      {CursorRight, 1, "\x1b[1C"},
      {CursorUp, 7, "\x1b[7A"},
      {CursorDown, 24, "\x1b[24B"},
      {CursorDown, 25, "\x1b[25B"},  // no second move of 0, which a terminal takes as 1
      {CursorDown, 26, "\x1b[25B\x1b[1B"},
      {CursorDown, 30, "\x1b[25B\x1b[5B"},
      {CursorDown, 50, "\x1b[25B\x1b[25B"},
      {CursorDown, 60, "\x1b[25B\x1b[35B"},
      {CursorUp, 0, ""},
  };
  for (const auto& c : cases) {
    // The sent bytes accumulate, so they are cleared to compare one move alone.
    Caller().sent.clear();
    c.move(c.n);
    EXPECT_EQ(Caller().sent, c.sent) << c.n;
  }
}

TEST_F(TerminalOps, CursorDownLandsNRowsLowerOnTheCallersScreen) {
  for (int16_t n : {1, 25, 26, 30, 50}) {
    Caller().sent.clear();
    CursorDown(n);
    // With 60 rows the longest move, from row 1 to row 51, is not stopped at the bottom edge.
    CallerTerminal screen(60, 80);
    screen.Feed(Caller().sent);
    EXPECT_EQ(screen.CursorRow(), 1 + n) << n;
  }
}

}  // namespace
