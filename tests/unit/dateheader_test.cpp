// Date headers: when one is due, the day count against a calendar, the two-digit century, and
// the three forms as the caller receives them.
#include "lister/dateheader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "lister/state.h"
#include "platform/bios.h"
#include "session/session.h"
#include "tests/support/caller_terminal.h"
#include "tests/support/session_fakes.h"

using session_fakes::Caller;
namespace chr = std::chrono;

namespace {

// Feeds file lines to ShowDateHeader and compares three results: the text the fake caller was
// sent, the key left in the string passed as last, and the page line count. The day the code sees
// comes from this variable, which Today hands to the BIOS layer, so a test moves through time by
// assigning to it. EntryAge and ParseNewSince are also called directly. ResetSession drops Today
// as the date source, so a test that calls it and depends on the day must install Today again.
bios::Date today{2026, 12, 22, 2};
bios::Date Today() { return today; }

// A file line with its date at columns 24 to 31.
CountedString FileLine(const std::string& date) {
  // The text before the date is 23 characters long, 22 and the added blank, so the date starts at
  // column 24 counted from 1.
  return CountedString("NEWFILE.ZIP   123456  " + std::string(" ") + date + "  A new file");
}

class DateHeader : public ::testing::Test {
 protected:
  void SetUp() override {
    session_fakes::ResetSession();
    Lister.Reset();
    today = {2026, 12, 22, 2};
    bios::SetDateSource(Today);
  }
  void TearDown() override { bios::Reset(); }
};

std::string Dashes(int n) { return std::string(n, '-'); }

TEST_F(DateHeader, FormsAndAges) {
  const struct {
    const char* name;
    bios::Date today;
    const char* date;
    std::string line;
  } cases[] = {
      {"today", {2026, 12, 22}, "12-22-26", "[-[ Today ]" + Dashes(48) + "[Date: 12-22-26]-]"},
      {"yesterday across a year end",
       {2027, 1, 1},
       "12-31-26",
       "[-[ Yesterday ]" + Dashes(44) + "[Date: 12-31-26]-]"},
      {"28 Feb to 1 Mar of a leap year",
       {2028, 3, 1},
       "02-28-28",
       "[-[   2 days old ]" + Dashes(41) + "[Date: 02-28-28]-]"},
      {"28 Feb to 1 Mar of another year",
       {2027, 3, 1},
       "02-28-27",
       "[-[ Yesterday ]" + Dashes(44) + "[Date: 02-28-27]-]"},
      {"three days ahead",
       {2026, 12, 22},
       "12-25-26",
       "[-[  -3 days old ]" + Dashes(41) + "[Date: 12-25-26]-]"},
      {"two days old in 2026",
       {2026, 12, 22},
       "12-20-26",
       "[-[   2 days old ]" + Dashes(41) + "[Date: 12-20-26]-]"},
      {"new year's day 2026",
       {2026, 12, 22},
       "01-01-26",
       "[-[ 355 days old ]" + Dashes(41) + "[Date: 01-01-26]-]"},
      {"the last century",
       {2026, 12, 22},
       "12-22-99",
       "[-[9862 days old ]" + Dashes(41) + "[Date: 12-22-99]-]"},
      {"five digits take more room",
       {2026, 12, 22},
       "12-22-47",
       "[-[28855 days old ]" + Dashes(41) + "[Date: 12-22-47]-]"},
  };
  for (const auto& c : cases) {
    session_fakes::ResetSession();  // the BIOS too: the real date again
    bios::SetDateSource(Today);
    today = c.today;
    Lister.pageLines = 4;
    CountedString last(255);
    ShowDateHeader(FileLine(c.date), last);
    EXPECT_EQ(Caller().sent, c.line + "\r\n") << c.name;
    // The key is the date without its separators: 12-22-26 leaves 122226.
    EXPECT_EQ(last.Str(), std::string(c.date).substr(0, 2) + std::string(c.date).substr(3, 2) +
                              std::string(c.date).substr(6, 2))
        << c.name;
    EXPECT_EQ(Lister.pageLines, 5) << c.name;
  }
}

// With the caller's last new-files scan two days back, today's and yesterday's headers (and a
// date ahead of today) carry the marker in their dashes' place, as wide as before; the scan's
// own day and older ones do not.
TEST_F(DateHeader, NewSinceTheLastCall) {
  Lister.newSince = ParseNewSince("12-20-26");
  ASSERT_TRUE(Lister.newSince);
  // The marker is 29 characters long, so Today keeps 48 - 29 = 19 dashes after it and the line
  // stays 77 wide.
  const std::string marker = "-[ new since your last call ]";
  const struct {
    const char* date;
    std::string line;
  } cases[] = {
      {"12-22-26", "[-[ Today ]" + marker + Dashes(48 - 29) + "[Date: 12-22-26]-]"},
      {"12-21-26", "[-[ Yesterday ]" + marker + Dashes(44 - 29) + "[Date: 12-21-26]-]"},
      {"12-25-26", "[-[  -3 days old ]" + marker + Dashes(41 - 29) + "[Date: 12-25-26]-]"},
      {"12-20-26", "[-[   2 days old ]" + Dashes(41) + "[Date: 12-20-26]-]"},
      {"11-30-26", "[-[  22 days old ]" + Dashes(41) + "[Date: 11-30-26]-]"},
  };
  for (const auto& c : cases) {
    // The session is not reset between these rows, so the text sent for the row before has to be
    // dropped here.
    Caller().sent.clear();
    CountedString last(255);
    ShowDateHeader(FileLine(c.date), last);
    EXPECT_EQ(Caller().sent, c.line + "\r\n") << c.date;
    EXPECT_EQ(c.line.size(), 77u) << c.date;
  }
  // In turn: no text, wrong separators, a one-digit month, month 13, day 0, a letter among the
  // digits, and a four-digit year.
  for (const char* bad :
       {"", "12/20/26", "1-20-26", "13-20-26", "12-00-26", "12-2x-26", "12-20-2026"})
    EXPECT_FALSE(ParseNewSince(bad)) << bad;
  EXPECT_TRUE(ParseNewSince("01-01-00"));
}

TEST_F(DateHeader, WhenNoHeaderIsDue) {
  const struct {
    const char* name;
    CountedString line;
    const char* last;
    bool quit;
  } cases[] = {
      {"same date as the last header", FileLine("12-20-26"), "122026", false},
      {"a blank date", FileLine("        "), "", false},
      {"a short line", "SHORT.ZIP  12", "", false},
      {"column 24 not a digit", FileLine("X2-20-26"), "", false},
      {"the caller quit", FileLine("12-20-26"), "", true},
  };
  for (const auto& c : cases) {
    session_fakes::ResetSession();
    Lister.quitRequested = c.quit;
    Lister.pageLines = 4;
    CountedString last(255, c.last);
    ShowDateHeader(c.line, last);
    EXPECT_EQ(Caller().sent, "") << c.name;
    // A skipped line must leave the key alone, because the next line is compared with the last
    // header really shown.
    EXPECT_EQ(last.Str(), c.last) << c.name;
    EXPECT_EQ(Lister.pageLines, 4) << c.name;
  }
}

// The second call finds the key 122026 left by the first and sends nothing, so the two calls add
// one line between them. Once the key is cleared, the same date counts as new and the page count
// goes from 4 to 5.
TEST_F(DateHeader, AnEmptiedKeyForcesTheHeaderAgain) {
  CountedString last(255);
  ShowDateHeader(FileLine("12-20-26"), last);
  ShowDateHeader(FileLine("12-20-26"), last);
  EXPECT_EQ(Lister.pageLines, 4);
  last.Clear();
  ShowDateHeader(FileLine("12-20-26"), last);
  EXPECT_EQ(Lister.pageLines, 5);
}

// Every date of a century against the calendar, seen from days around the turn of a year, of
// February in a leap year and of the century.
TEST_F(DateHeader, AgesAgreeWithTheCalendar) {
  const chr::year_month_day todays[] = {chr::year{2026} / 12 / 22, chr::year{2024} / 2 / 29,
                                        chr::year{2000} / 3 / 1, chr::year{2031} / 1 / 1};
  for (const auto& t : todays) {
    today = {static_cast<uint16_t>(static_cast<int>(t.year())),
             static_cast<uint8_t>(static_cast<unsigned>(t.month())),
             static_cast<uint8_t>(static_cast<unsigned>(t.day())), 0};
    const chr::sys_days now{t};
    const int first = static_cast<int>(t.year()) - 80;
    // The century starts 80 years before the current year, so from 2026 it runs from 1946 to 2045.
    // Each two-digit year occurs once in it, which is why EntryAge can be given year % 100 and
    // still have one right answer.
    for (chr::sys_days d = chr::sys_days{chr::year{first} / 1 / 1};
         d < chr::sys_days{chr::year{first + 100} / 1 / 1}; d += chr::days{1}) {
      const chr::year_month_day ymd{d};
      const int year = static_cast<int>(ymd.year());
      const int32_t age = EntryAge(static_cast<int32_t>(static_cast<unsigned>(ymd.month())),
                                   static_cast<int32_t>(static_cast<unsigned>(ymd.day())),
                                   year % 100);
      // Past dates give positive ages and dates ahead negative ones. ASSERT stops at the first
      // wrong day, where EXPECT could report tens of thousands.
      ASSERT_EQ(age, (now - d).count()) << year << "-" << static_cast<unsigned>(ymd.month()) << "-"
                                        << static_cast<unsigned>(ymd.day()) << " seen on "
                                        << today.year << "-" << +today.month << "-" << +today.day;
    }
  }
}

// The @X codes use the PC's colour numbers, where 4 is red and 1 is blue; ANSI has these two the
// other way round. So @X04 is expected as 1 and @X01 as 4, while green 2 and magenta 5 are the
// same in both.
TEST_F(DateHeader, ColoursOfThePieces) {
  // Red labels, green values, blue dashes, magenta brackets (ANSI colours 1, 2, 4, 5).
  Config.colours[labelColour] = "@X04";
  Config.colours[valueColour] = "@X02";
  Config.colours[dashColour] = "@X01";
  Config.colours[bracketColour] = "@X05";
  CountedString last(255);
  ShowDateHeader(FileLine("12-19-26"), last);
  CallerTerminal screen;
  screen.Feed(Caller().sent);
  EXPECT_EQ(screen.Row(1), "[-[   3 days old ]" + Dashes(41) + "[Date: 12-19-26]-]");
  // Columns count from 1 and sit on the pieces' edges: the 41 dashes fill 19 to 59, the second
  // bracket opens at 60, its label starts at 61 and the date at 67.
  const struct {
    int column;
    int colour;
  } cells[] = {{1, 5},  {2, 4},  {3, 5},  {7, 2},  {9, 1},  {18, 5}, {19, 4},
               {60, 5}, {61, 1}, {67, 2}, {75, 5}, {76, 4}, {77, 5}};
  for (const auto& cell : cells)
    EXPECT_EQ(screen.Foreground(1, cell.column), cell.colour) << cell.column;
}

}  // namespace
