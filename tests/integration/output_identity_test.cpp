// The caller's byte stream and the final local screen of a nonstop scan, status bar on and some
// names flagged, over a plain socket and over telnet, against digests taken from a build known to
// be right. Any change to the output path, the UART driver or the simulated PC that alters one
// byte the caller or the sysop sees fails here. The clock is frozen at a fixed date so the date
// headers and the bar's time left do not depend on the day or the machine's speed. The suite runs
// a 256 KB list; `make identity` runs the same check on 20 MB (too slow under the sanitizers).
// A change meant to alter what the caller sees takes new digests from its own build.
#include <gtest/gtest.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <string_view>

#include "lister/flag_record.h"
#include "tests/support/bbs_fixture.h"
#include "tests/support/door_process.h"

namespace {

using std::chrono::milliseconds;

// 64-bit FNV-1a with the length folded in, as 16 hex digits.
std::string Digest(std::string_view bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  h ^= bytes.size();
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, h);
  return text;
}

// About `bytes` of list, dated back from 2026-06-01 (the frozen day) over about two years, with
// a continuation line after every third entry; names repeat every 10000 entries.
std::string DatedList(size_t bytes) {
  std::string list;
  list.reserve(bytes + 256);
  uint32_t random = 7;
  const int days = 700;
  for (int n = 1; list.size() < bytes; ++n) {
    const int age = static_cast<int>((bytes - list.size()) * days / bytes);
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 5;
    t.tm_mday = 1 - age;
    t.tm_hour = 12;
    timegm(&t);  // normalises the day into month and year
    random = random * 1103515245u + 12345u;
    char line[160];
    std::snprintf(line, sizeof line,
                  "FILE%04d.ZIP %8u  %02d-%02d-%02d  Benchmark entry number %d of the list\r\n",
                  n % 10000, (random >> 8) % 9000000, t.tm_mon + 1, t.tm_mday, t.tm_year % 100, n);
    list += line;
    if (n % 3 == 0) list += "                                 | continued description line\r\n";
  }
  return list;
}

struct Scan {
  std::string wire;
  std::string screen;
};

Scan NonstopScan(const std::string& list, bool telnet) {
  BbsFixture bbs;
  bbs.drop.SetStatusBarOn(true);
  bbs.WriteFile("BBS/CONF1/DIR1.TXT", list);
  bbs.WriteFile("BBS/FILEFLAG.1", flag_record::EncodeAll({"FILE0003.ZIP", "FILE0420.ZIP",
                                                          "FILE7777.ZIP", "FILE9999.ZIP"}));
  bbs.Write();
  DoorOptions options = OptionsFor(bbs);
  options.telnet = telnet;
  options.wrapper = {"faketime", "-f", "2026-06-01 12:00:00"};
  options.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
  DoorProcess door(options);
  EXPECT_TRUE(door.WaitForText("[-More", milliseconds(20000))) << door.Stderr();
  door.Send("S");
  // The end-of-list prompt shows position 100% as "10".
  EXPECT_TRUE(door.WaitForText("Pos[10%]", milliseconds(280000))) << door.Stderr();
  door.Send("Q");
  EXPECT_TRUE(door.WaitForText("Press a key", milliseconds(10000)));
  door.Send(" ");
  EXPECT_EQ(door.Wait(milliseconds(10000)), 0) << door.Stderr();
  return Scan{door.WireBytes(), door.ScreenDump()};
}

struct Expected {
  bool telnet;
  const char* wire;
  const char* screen;
};

void ExpectKnownBytes(size_t listBytes, std::initializer_list<Expected> expected) {
  const std::string list = DatedList(listBytes);
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.telnet ? "telnet" : "plain socket");
    const Scan scan = NonstopScan(list, e.telnet);
    EXPECT_GT(scan.wire.size(), list.size());
    EXPECT_EQ(Digest(scan.wire), e.wire);
    EXPECT_EQ(Digest(scan.screen), e.screen);
  }
}

TEST(OutputIdentity, NonstopScanSendsAndShowsExactlyTheKnownBytes) {
  ExpectKnownBytes(256 << 10, {Expected{false, "a9b9dd2855731e29", "9a10cb4017fcafb3"},
                               Expected{true, "07b52be57b3c58a3", "9a10cb4017fcafb3"}});
}

// Run by `make identity`.
TEST(OutputIdentity, DISABLED_TwentyMegabyteScanSendsAndShowsExactlyTheKnownBytes) {
  ExpectKnownBytes(20 << 20, {Expected{false, "e324b326184af023", "7f46855f9bf79ac7"},
                              Expected{true, "58ea475c7a5e17db", "7f46855f9bf79ac7"}});
}

}  // namespace
