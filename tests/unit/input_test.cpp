// GetKey and its heartbeat against a fake clock, the local keyboard and a fake caller: the
// caller's ESC sequences, the sysop's keys, time left, the warning, the idle limit, midnight,
// and line input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "lister/terminal.h"
#include "platform/bios.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/idle.h"
#include "platform/screen.h"
#include "session/input.h"
#include "session/output.h"
#include "session/session.h"
#include "session/statusbar.h"
#include "tests/support/halt.h"
#include "tests/support/session_fakes.h"

using session_fakes::Caller;
using session_fakes::Type;

namespace {

// Scan codes as console::PushExtendedKey takes them. They are a separate range from characters:
// 0x50 is Down here but 'P' as a plain key.
constexpr uint8_t kDown = 0x50, kPgUp = 0x49, kPgDn = 0x51, kF10 = 0x44, kShiftF1 = 0x54;
constexpr uint8_t kAltH = 0x23, kAltX = 0x2D, kAltQ = 0x10;
constexpr uint32_t kTicksPerSecond10 = 182;  // ticks in ten seconds

// Runs GetKey and ReadLine against the global session with a clock the tests move themselves. The
// ends of a session are seen in two places: the halt, caught as an exception, and the drop file it
// leaves.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  // A negative fd means that no capture is open. A test that stops early can leave one open, and
  // the handle would otherwise outlive it.
  void TearDown() override {
    if (Session.CaptureFile.fd >= 0) dos::Close(Session.CaptureFile);
  }

  // Tests that loop over rows call this again for each row. Both files are removed, so that a row
  // cannot pass on the drop file or the capture of the row before.
  void Reset(uint32_t startTick = 1000) {
    session_fakes::ResetSession(startTick);
    dir_ = temp_.Path();
    Session.NodeConfig.SetDropFileDir(dir_);
    Session.NodeConfig.SetCaptureDir(dir_);
    Session.NodeNumber = 7;
    std::remove(DropPath().c_str());
    std::remove((dir_ + "/TQCAP7.CAP").c_str());
  }

  std::string DropPath() const { return dir_ + "/TQDOOR.7"; }
  // Reads back the raw bytes of the record, so the checks see what was stored in the file and not
  // the session's copy in memory.
  DoorDropRecord WrittenDrop() const {
    DoorDropRecord drop;
    std::ifstream in(DropPath(), std::ios::binary);
    in.read(reinterpret_cast<char*>(drop.bytes.data()), DoorDropRecord::kSize);
    return drop;
  }
  // GetKey ends the program: the exit code.
  int EndingCode() {
    try {
      GetKey();
    } catch (const HaltCalled& halt) {
      return halt.code;
    }
    // GetKey came back, so the session goes on. -1 cannot be taken for the 0 of an orderly end.
    return -1;
  }
  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
  }
  static bool FlagsClear() {
    return !Session.ArrowUp && !Session.ArrowDown && !Session.ArrowLeft && !Session.ArrowRight &&
           !Session.KeyHome && !Session.KeyEnd;
  }

  session_fakes::TempDir temp_;
  std::string dir_;
};

TEST_F(InputTest, CallerEscapeSequencesSetTheirFlag) {
  const struct {
    const char* bytes;
    bool SessionInfo::*flag;
  } cases[] = {
      {"\x1b[A", &SessionInfo::ArrowUp},
      {"\x1b[B", &SessionInfo::ArrowDown},
      {"\x1b[D", &SessionInfo::ArrowLeft},
      {"\x1b[C", &SessionInfo::ArrowRight},
      {"\x1b[H", &SessionInfo::KeyHome},
      {"\x1b[K", &SessionInfo::KeyEnd},
      {"\x1bxy", nullptr},
      {"\x1b[Z", nullptr},
  };
  for (const auto& c : cases) {
    Reset();
    Type(c.bytes);
    EXPECT_EQ(GetKey(), 27) << c.bytes + 1;
    if (c.flag != nullptr) {
      EXPECT_TRUE(Session.*c.flag) << c.bytes + 1;
      Session.*c.flag = false;
    }
    EXPECT_TRUE(FlagsClear()) << c.bytes + 1;
    EXPECT_TRUE(Caller().incoming.empty()) << "both characters consumed: " << c.bytes + 1;
    EXPECT_FALSE(Session.LastKeyLocal);
    EXPECT_EQ(GetKey(), 0);
    EXPECT_TRUE(FlagsClear()) << "the next call clears the flags: " << c.bytes + 1;
  }
}

TEST_F(InputTest, EscapeWaitEndsAfterOneSecond) {
  Type("\x1b[");
  // The second character never comes, so GetKey has to give up by the clock. At 18.2 ticks a
  // second, one second is 18 or 19 ticks.
  const uint32_t start = session_fakes::Ticks();
  EXPECT_EQ(GetKey(), 27);
  EXPECT_TRUE(FlagsClear());
  const uint32_t waited = session_fakes::Ticks() - start;
  EXPECT_GE(waited, 18u);
  EXPECT_LE(waited, 19u);
}

TEST_F(InputTest, EscapeWaitEndsOnCarrierLossAndTheNextCallEndsTheSession) {
  Type("\x1b");
  // The carrier drops during the first idle call, and the count of one shows that the wait did not
  // run on to its full second. GetKey still hands back the ESC; the loss ends the session one call
  // later.
  session_fakes::OnIdle([] { Caller().carrier = false; });
  EXPECT_EQ(GetKey(), 27);
  EXPECT_EQ(session_fakes::IdleCount(), 1);
  EXPECT_EQ(EndingCode(), 0);
  EXPECT_TRUE(WrittenDrop().CarrierLost());
}

TEST_F(InputTest, LocalKeys) {
  // Moves the clock from 1000 to 1182, so that LastKeyTick tells a key that counted as activity
  // from one that did not.
  session_fakes::AdvanceTicks(kTicksPerSecond10);
  console::PushExtendedKey(kDown);
  EXPECT_EQ(GetKey(), 0);
  EXPECT_TRUE(Session.ArrowDown);
  EXPECT_TRUE(Session.LastKeyLocal);
  EXPECT_EQ(Session.LastKeyTick, 1000u) << "a cursor key is no activity";

  Type("a");
  console::PushKey('b');
  EXPECT_EQ(GetKey(), 'b') << "the local key wins; the caller's is dropped";
  EXPECT_TRUE(Session.LastKeyLocal);
  EXPECT_EQ(Session.LastKeyTick, session_fakes::Ticks());
  EXPECT_TRUE(Caller().incoming.empty());

  console::PushExtendedKey(0x70);  // not a key of the table
  EXPECT_EQ(GetKey(), 0);
  EXPECT_TRUE(FlagsClear());
}

TEST_F(InputTest, PgDnBelowZeroEndsTheSessionInTheSameCall) {
  // PgDn takes 300 seconds: 200 - 300 = -100. The negative value is written to the drop file as it
  // is, not raised to zero.
  Session.DropRecord.SetTimeLeft(200);
  console::PushExtendedKey(kPgDn);
  EXPECT_EQ(EndingCode(), 0);
  EXPECT_EQ(WrittenDrop().TimeLeft(), -100);
}

TEST_F(InputTest, WarningComesOnceAndPgUpRearmsIt) {
  const std::string warning = "\r\nWarning only 2 minutes left!!!\r\n\n";
  // 400 - 300 = 100 seconds is below the two-minute mark. PgUp brings back 400 and clears
  // WarningGiven, so the second PgDn crosses the mark anew.
  Session.DropRecord.SetTimeLeft(400);
  console::PushExtendedKey(kPgDn);
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(Count(Caller().sent, warning), 1);
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(Count(Caller().sent, warning), 1) << "only once";
  console::PushExtendedKey(kPgUp);
  GetKey();
  EXPECT_FALSE(Session.WarningGiven);
  console::PushExtendedKey(kPgDn);
  GetKey();
  EXPECT_EQ(Count(Caller().sent, warning), 2) << "re-armed by the added time";
}

TEST_F(InputTest, IdleLimitEndsTheSessionAfter300Seconds) {
  session_fakes::AdvanceTicks(5442);  // 299 seconds
  EXPECT_EQ(GetKey(), 0);
  session_fakes::AdvanceTicks(18);  // 300 seconds
  EXPECT_EQ(EndingCode(), 0);
  EXPECT_EQ(WrittenDrop().TimeLeft(), 3300);
}

// Output that cannot leave (a caller who stopped reading): every wait for room runs the
// session's watch, so the session still ends when GetKey would end it.
TEST_F(InputTest, OutputWaitsEndTheSessionAsGetKeyWould) {
  const struct {
    const char* name;
    void (*setup)();
    bool carrierLost;
    int32_t leastLeft, mostLeft;  // TimeLeft written back
  } rows[] = {
      {"time used up", [] { Session.DropRecord.SetTimeLeft(20); }, false, -1, 0},
      {"idle limit", [] { Session.LastKeyTick = session_fakes::Ticks() - 5442; }, false, 3598,
       3600},
      {"carrier lost",
       [] {
         session_fakes::OnIdle([] {
           session_fakes::AdvanceTicks(1);
           if (session_fakes::IdleCount() > 150) Caller().carrier = false;
         });
       },
       true, 3590, 3600},
  };
  for (const auto& row : rows) {
    Reset();
    idle::SetWatch(WatchSession);
    Caller().outFree = 0;          // no room on the line
    Caller().record.outCount = 1;  // and what is queued never drains
    row.setup();
    int code = -1;
    try {
      SendText(CountedString(std::string(200, 'x')));
    } catch (const HaltCalled& halt) {
      code = halt.code;
    }
    idle::SetWatch(nullptr);
    EXPECT_EQ(code, 0) << row.name;
    const DoorDropRecord drop = WrittenDrop();
    EXPECT_EQ(drop.CarrierLost(), row.carrierLost) << row.name;
    EXPECT_GE(drop.TimeLeft(), row.leastLeft) << row.name;
    EXPECT_LE(drop.TimeLeft(), row.mostLeft) << row.name;
  }
}

// GetKey skips its time checks while what they depend on stays the same (many calls share a
// tick); a change to any of it within the tick is acted on at the next call.
TEST_F(InputTest, AChangeWithinTheTickIsHeardAtTheNextCall) {
  constexpr uint32_t kHour = 65520;  // ticks in an hour
  const struct {
    const char* name;
    int32_t timeLeft;  // before the change
    void (*change)();
    int code;              // the session ends with it; -1: it goes on
    bool warned, redrawn;  // a warning sent; the status bar's clock redrawn
  } rows[] = {
      {"time left used up", 3600, [] { Session.DropRecord.SetTimeLeft(0); }, 0, false, false},
      {"session started an hour earlier", 3600, [] { Session.SessionStartTick -= kHour; }, 0, false,
       false},
      {"last key 300 seconds ago", 3600, [] { Session.LastKeyTick -= 5460; }, 0, false, false},
      {"clock last drawn a second ago", 3600, [] { Session.StatusTick -= 19; }, -1, false, true},
      {"two minutes left", 3600, [] { Session.DropRecord.SetTimeLeft(100); }, -1, true, false},
      {"warning re-armed", 100, [] { Session.WarningGiven = false; }, -1, true, false},
  };
  const std::string warning = "\r\nWarning only 2 minutes left!!!\r\n\n";
  for (const auto& row : rows) {
    Reset(2 * kHour);
    Session.DropRecord.SetStatusBarOn(true);
    Session.DropRecord.SetUserName("Caller Name");
    Session.DropRecord.SetTimeLeft(row.timeLeft);
    EXPECT_EQ(GetKey(), 0) << row.name;
    EXPECT_EQ(GetKey(), 0) << row.name;  // the same tick, nothing changed
    const int warnings = Count(Caller().sent, warning);
    row.change();
    const uint32_t drawnAt = Session.StatusTick;
    EXPECT_EQ(EndingCode(), row.code) << row.name;
    EXPECT_EQ(Count(Caller().sent, warning) > warnings, row.warned) << row.name;
    EXPECT_EQ(Session.StatusTick != drawnAt, row.redrawn) << row.name;
  }
}

TEST_F(InputTest, ElapsedTimeSurvivesMidnight) {
  Reset(bios::kTicksPerDay - kTicksPerSecond10);  // ten seconds before midnight
  // The count is now lower than at the start, so a plain subtraction would go negative. Taken
  // across the day's end it is 182 + 182 = 364 ticks, or 20 seconds, which leaves 3580 of 3600 and
  // 280 of 300.
  session_fakes::SetTicks(kTicksPerSecond10);     // ten seconds after
  EXPECT_EQ(ElapsedSeconds(Session.SessionStartTick), 20);
  EXPECT_EQ(SecondsLeft(), 3580);
  EXPECT_EQ(IdleSecondsLeft(), 280);
  EXPECT_EQ(GetKey(), 0) << "the session goes on";
}

// What the idle point sleeps until: the ticks the timekeeper names end exactly where GetKey's
// time checks act next (the bar's clock, the warning, the idle limit, the end of the time):
// nothing at the tick before, something at that tick. Each row sets the session `elapsed`
// ticks after its start, its last key `sinceKey` ticks before then.
TEST_F(InputTest, TimekeeperNamesTheTickWhereTheTimeChecksActNext) {
  const struct {
    const char* name;
    uint32_t start;
    int32_t timeLeft;
    bool bar;
    uint32_t elapsed, sinceKey;
    uint32_t expected;  // ticks until the checks act
  } rows[] = {
      {"the bar's clock a second on", 1000, 3600, true, 0, 0, 19},
      {"the bar's clock, a key just typed", 1000, 3600, true, 400, 0, 19},
      {"no bar: the idle limit", 1000, 3600, false, 0, 0, 5460},
      {"no bar: the warning first", 1000, 200, false, 0, 0, 1456},
      {"warned: the end of the time", 1000, 100, false, 0, 0, 1820},
      {"the idle limit reached halfway", 1000, 3600, false, 3000, 3000, 2460},
      {"across midnight", bios::kTicksPerDay - 10, 3600, false, 0, 0, 5460},
      {"the bar's clock across midnight", bios::kTicksPerDay - 10, 3600, true, 5, 0, 14},
  };
  for (const auto& row : rows) {
    Reset(row.start);
    Session.DropRecord.SetTimeLeft(row.timeLeft);
    Session.DropRecord.SetStatusBarOn(row.bar);
    const uint32_t now = (row.start + row.elapsed) % bios::kTicksPerDay;
    session_fakes::SetTicks(now);
    Session.LastKeyTick = (now + bios::kTicksPerDay - row.sinceKey) % bios::kTicksPerDay;
    ASSERT_EQ(GetKey(), 0) << row.name;  // what is due now is done
    const uint32_t ticks = TicksUntilTimeChecks(now);
    EXPECT_EQ(ticks, row.expected) << row.name;
    if (ticks == idle::kNoTicks || ticks == 0) continue;
    const uint32_t statusTick = Session.StatusTick;
    const bool warned = Session.WarningGiven;
    session_fakes::SetTicks((now + ticks - 1) % bios::kTicksPerDay);
    ASSERT_EQ(GetKey(), 0) << row.name;
    if (row.bar) {
      EXPECT_EQ(Session.StatusTick, statusTick)
          << row.name << ": the clock redrawn before its tick";
    }
    EXPECT_EQ(Session.WarningGiven, warned) << row.name << ": warned before its tick";
    session_fakes::SetTicks((now + ticks) % bios::kTicksPerDay);
    int code = -1;
    try {
      GetKey();
    } catch (const HaltCalled& halt) {
      code = halt.code;
    }
    const bool acted = code == 0 || (row.bar && Session.StatusTick != statusTick) ||
                       Session.WarningGiven != warned;
    EXPECT_TRUE(acted) << row.name << ": nothing happened at the tick named";
  }
}

TEST_F(InputTest, ElapsedSecondsAreWholeSecondsOfTicks) {
  const struct {
    uint32_t ticks;
    int32_t seconds;
  } cases[] = {{0, 0},
               {18, 0},
               {19, 1},
               {182, 10},
               {5460, 300},
               {bios::kTicksPerDay - 1, 86430},
               // a count past a day's is taken within the day
               {bios::kTicksPerDay, 0},
               {bios::kTicksPerDay + 182, 10}};
  for (const auto& c : cases) {
    session_fakes::SetTicks(c.ticks);
    EXPECT_EQ(ElapsedSeconds(0), c.seconds) << c.ticks;
  }
  session_fakes::SetTicks(1000 + 18);
  EXPECT_FALSE(StatusBarDue());
  session_fakes::SetTicks(1000 + 19);
  EXPECT_TRUE(StatusBarDue());
}

TEST_F(InputTest, HangUpKeysStoreTheTimeLeft) {
  for (uint8_t key : {kAltH, kAltX}) {
    Reset();
    Session.DropRecord.SetTimeLeft(600);
    // Two PgUps add 300 seconds each, and ten seconds then pass: 600 + 600 - 10 = 1190. The file
    // must hold what is left at the end and not the total with the elapsed time still in it.
    console::PushExtendedKey(kPgUp);
    console::PushExtendedKey(kPgUp);
    // One call handles one key, so both PgUps are taken in before the clock moves.
    GetKey();
    GetKey();
    session_fakes::AdvanceTicks(kTicksPerSecond10);
    console::PushExtendedKey(key);
    EXPECT_EQ(EndingCode(), 0);
    EXPECT_EQ(WrittenDrop().TimeLeft(), 1190);
  }
}

TEST_F(InputTest, ShiftF1EndsReadLineWithTheTextSoFar) {
  Session.NodeConfig.SetSysopMacros(0, "@X0Ehi");  // macro 0
  Type("ab");
  // Shift-F1 is pushed at the first idle call, when the caller's "ab" has been read and ReadLine
  // waits for more. Pushed earlier it would win over the typed characters. The tick keeps the
  // clock moving while it waits.
  session_fakes::OnIdle([] {
    if (session_fakes::IdleCount() == 1) console::PushExtendedKey(kShiftF1);
    session_fakes::AdvanceTicks(1);
  });
  EXPECT_EQ(ReadLine(20), "ab");
  EXPECT_TRUE(Session.InputInterrupted);
  // The macro goes out after the echo, with its colour code turned into ANSI, but its text is not
  // part of the line that ReadLine returns.
  EXPECT_EQ(Caller().sent, "ab\x1b[0m\x1b[1;33mhi");
}

TEST_F(InputTest, ReadLineEditing) {
  const std::string erase = "\b \b \b \b";  // "\b \b" as the caller receives it
  const struct {
    const char* keys;
    uint8_t maxLen;
    const char* line;
    std::string sent;
  } cases[] = {
      {"abcd\r", 3, "abc", "abc\r\n"},
      {"\bab\b\r", 10, "a", "ab" + erase + "\r\n"},
      {"ab\x18"
       "c\r",
       10, "c", "ab" + erase + erase + "c\r\n"},
      {"a\x1b\x01"
       "b\r",
       10, "ab", "ab\r\n"},
      // DEL, what terminals of today send for Backspace, erases as BS does.
      {"\x7f"
       "abx\x7f"
       "c\r",
       10, "abc", "abx" + erase + "c\r\n"},
  };
  for (const auto& c : cases) {
    Reset();
    for (const char* k = c.keys; *k != 0; ++k) console::PushKey(static_cast<uint8_t>(*k));
    EXPECT_EQ(ReadLine(c.maxLen), c.line) << c.keys;
    EXPECT_EQ(Caller().sent, c.sent) << c.keys;
  }
}

// Every loop that polls for a key idles after a pass that brought none; the idle point sleeps
// until something new happens. A pass can end without a key while the next has already come (a
// NUL from the caller reads as no key; a sysop's key that GetKey serves leaves none for the
// loop): that key must be read at once, not after the next deadline (the idle limit, minutes
// away). Each row's keys are all there before the loop starts; no idle pass may find one
// waiting.
TEST_F(InputTest, KeyLoopsNeverSleepOnAKeyThatHasCome) {
  const struct {
    const char* name;
    void (*run)();
    const char* end;  // the keys that end the loop
  } loops[] = {
      {"line input", [] { ReadLine(20); }, "\r"},
      {"pause prompt", [] { PausePrompt(); }, " "},
      {"chat",
       [] {
         Session.ChatActive = true;
         SysopChat();
       },
       "exit\r"},
      {"lister prompt", [] { ReadPromptKey(); }, "x"},
  };
  const struct {
    const char* name;
    void (*before)();  // what comes first, and from which side the ending keys come
    bool local;
  } firsts[] = {
      {"a NUL from the caller", [] { Type(std::string_view("\0", 1)); }, false},
      {"the sysop's PgUp", [] { console::PushExtendedKey(kPgUp); }, true},
  };
  for (const auto& loop : loops) {
    for (const auto& first : firsts) {
      Reset();
      first.before();
      for (const char* k = loop.end; *k != 0; ++k) {
        if (first.local) console::PushKey(static_cast<uint8_t>(*k));
        else Type(std::string_view(k, 1));
      }
      int sleptOnAKey = 0;
      session_fakes::OnIdle([&] {
        if (!Caller().incoming.empty() || console::KeyPressed()) ++sleptOnAKey;
        session_fakes::AdvanceTicks(1);
      });
      loop.run();
      EXPECT_EQ(sleptOnAKey, 0) << loop.name << " after " << first.name;
    }
  }
}

TEST_F(InputTest, F10SwitchesTheBarAndKeepsTheCursorOnTheScreen) {
  Session.DropRecord.SetStatusBarOn(true);
  Session.DropRecord.SetUserName("Caller Name");
  // The bar takes the two top rows, so the window starts at row 3 and its row 4 is screen row 3 +
  // 4 - 1 = 6. The cursor must keep that screen row when the window's top moves, although its row
  // within the window changes.
  console::Window(1, 3, 80, 25);
  console::GotoXY(5, 4);  // screen row 6

  console::PushExtendedKey(kF10);
  GetKey();
  EXPECT_FALSE(Session.DropRecord.StatusBarOn());
  EXPECT_EQ(console::WindowTop(), 1);
  EXPECT_EQ(screen::GetCursor().row, 6);
  EXPECT_EQ(screen::GetCursor().col, 5);
  // With the bar off, its row must be blank, attribute included, or the old bar would stay
  // visible.
  EXPECT_EQ(screen::Get(1, 1).ch, ' ');
  EXPECT_EQ(screen::Get(1, 1).attr, 0);

  console::PushExtendedKey(kF10);
  GetKey();
  EXPECT_TRUE(Session.DropRecord.StatusBarOn());
  EXPECT_EQ(console::WindowTop(), 3);
  EXPECT_EQ(screen::GetCursor().row, 6);
  EXPECT_EQ(session_fakes::RowText(1).substr(0, 11), "Caller Name");
}

TEST_F(InputTest, AltKeysToggleAndRedrawTheFlags) {
  const struct {
    uint8_t scan;
    const char* flags;
  } cases[] = {
      {0x1E, "Flags:[asCqf-]"}, {0x1F, "Flags:[ASCqf-]"},  {0x2E, "Flags:[Ascqf-]"},
      {0x21, "Flags:[AsCqF-]"}, {kAltQ, "Flags:[AsCQf-]"},
  };
  for (const auto& c : cases) {
    Reset();
    Session.DropRecord.SetStatusBarOn(true);
    Session.DropRecord.SetFlagC(true);
    console::PushExtendedKey(c.scan);
    GetKey();
    EXPECT_EQ(session_fakes::RowText(1).substr(60, 14), c.flags) << int(c.scan);
  }
}

TEST_F(InputTest, AltQOpensAndClosesTheCapture) {
  console::PushExtendedKey(kAltQ);
  GetKey();
  // Stops the test here if no capture is on, since nothing after it would mean anything.
  ASSERT_TRUE(Session.DropRecord.CaptureOn());
  SendLine("kept");
  console::PushExtendedKey(kAltQ);
  GetKey();
  EXPECT_FALSE(Session.DropRecord.CaptureOn());
  // The negative handle shows that the second Alt-Q closed the file too, so the text read below is
  // complete and ends with the one line sent in between.
  EXPECT_LT(Session.CaptureFile.fd, 0);
  std::ifstream in(dir_ + "/TQCAP7.CAP", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "kept\r\n");
}

}  // namespace
