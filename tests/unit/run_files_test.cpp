// The host's files the launcher writes for one call: the two records as the door reads them,
// the conferences the caller's level enters and no others, the lists linked where they are.
#include "tools/launch/run_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "session/records.h"
#include "tests/support/file_text.h"
#include "tests/support/session_fakes.h"

namespace fs = std::filesystem;

namespace {

// A file of the wrong size fails the test but is still decoded: the copy stops at the shorter of
// the two lengths, so a long file can't run past the record, and a short one leaves the remaining
// bytes as the record's constructor set them.
template <typename Record>
Record ReadRecord(const fs::path& path) {
  Record record;
  const std::string bytes = FileText(path);
  EXPECT_EQ(bytes.size(), record.bytes.size()) << path;
  std::copy(bytes.begin(), bytes.begin() + std::min(bytes.size(), record.bytes.size()),
            record.bytes.begin());
  return record;
}

std::string Text(const CountedString& s) { return std::string(s.View()); }

TEST(RunFiles, RecordsAndConferencesForOneCaller) {
  session_fakes::TempDir tmp;
  const std::string run = tmp.Path() + "/node4";
  fs::create_directory(run);
  std::ofstream(tmp.Path() + "/a.txt") << "list a";
  std::ofstream(tmp.Path() + "/b.txt") << "list b";

  BbsDescription d;
  d.title = "The Board \xE2\x80\x94 Caf\xC3\xA9";  // no dash in code page 437: ?
  d.colours.fill("@X07");
  // The third value is the level a conference asks for. Against the level 10 used below, 100 shuts
  // out conference 1, while 0 and 10 let in 2 and 7; 7 also shows that a level equal to the limit
  // is enough. Area 3 in conference 2 follows area 1 directly, so the gap shows whether files are
  // named by area number or by position.
  d.conferences = {{1, "Sysop Corner", 100, {{1, tmp.Path() + "/a.txt", "", 0, 0}}, 0},
                   {2,
                    "Open",
                    0,
                    {{1, tmp.Path() + "/a.txt", "", 0, 0}, {3, tmp.Path() + "/b.txt", "", 0, 0}},
                    0},
                   {7, "Games", 10, {{2, tmp.Path() + "/b.txt", "", 0, 0}}, 0}};
  d.privateArea = AreaDescription{0, tmp.Path() + "/b.txt", "", 0, 0};
  d.privateLevel = 200;

  DropInfo drop;
  drop.realName = "Jos\xC3\xA9 Doe";  // UTF-8 from the host: é is 0x82 in code page 437
  drop.alias = "jd";
  drop.location = "Springfield";
  // Deliberately above both the private level and what a byte holds. It is separate from the level
  // 10 that picks the conferences, so the checks below also show that the files follow the plan
  // and not this number.
  drop.securityLevel = 300;
  drop.minutesLeft = 45;
  drop.ansi = true;
  drop.speed = 38400;
  drop.line = "telnet:3";

  CallPlan plan;
  plan.node = 4;
  plan.conferences = VisibleConferences(d, 10);
  // front() needs at least one visible conference; here it is number 2, which the record's current
  // conference and conference directory must then repeat.
  plan.startConference = plan.conferences.front()->number;
  plan.doorParams = "LIST 3";
  WriteRunFiles(run, d, drop, plan);

  const auto config = ReadRecord<NodeConfigRecord>(run + "/CONFIG.4");
  EXPECT_EQ(config.ComPort(), 1);
  // The stored directory is "C:" with no backslash at its end, so the separator is added here; the
  // conference directory checked further down does carry its own.
  EXPECT_EQ(Text(config.DropFileDir()) + "\\TQDOOR.4", "C:\\TQDOOR.4");
  const auto record = ReadRecord<DoorDropRecord>(DropRecordPath(run, 4));
  EXPECT_EQ(Text(record.UserName()), "Jos\x82 Doe");
  EXPECT_EQ(Text(record.UserInfo()), "jd, Springfield");
  // Cutting 300 down to its low byte would give 44 and rob the caller of access, so the value has
  // to be clamped to 255 instead.
  EXPECT_EQ(record.SecurityLevel(), 255) << "levels above a byte's range stay the highest";
  // The drop information counts minutes and the record seconds: 45 becomes 2700.
  EXPECT_EQ(record.TimeLeft(), 45 * 60);
  EXPECT_EQ(Text(record.GraphicsMode()), "ANS");
  EXPECT_FALSE(record.LocalMode());
  EXPECT_EQ(record.PortSpeed(), 38400);
  EXPECT_EQ(record.CurrentConference(), 2);
  EXPECT_EQ(Text(record.ConferenceDir()), "C:\\CONF2\\");
  EXPECT_EQ(Text(record.DoorParams()), "LIST 3");

  // Level 10 enters 2 and 7, not 1; the access profile and CONFCFG say so.
  const std::string acp = FileText(run + "/ACP/" + Text(record.AccessProfile()) + ".NFO");
  EXPECT_EQ(acp.find("CONFERENCE 1\r\n"), std::string::npos) << acp;
  // Searching for both lines as one string also proves their order and that nothing stands between
  // them.
  EXPECT_NE(acp.find("CONFERENCE 2\r\nCONFERENCE 7\r\n"), std::string::npos) << acp;
  const std::string confcfg = FileText(run + "/CONFCFG.1");
  EXPECT_NE(confcfg.find("CONF 7 Games C:\\CONF7\\\r\n"), std::string::npos) << confcfg;
  EXPECT_EQ(confcfg.find("Sysop"), std::string::npos) << confcfg;
  EXPECT_FALSE(fs::exists(run + "/CONF1"));

  const std::string confdata = FileText(run + "/CONF2/CONFDATA.4");
  EXPECT_NE(confdata.find("CONF_FILEPATH     1 "), std::string::npos) << confdata;
  EXPECT_NE(confdata.find("CONF_FILEPATH     3 "), std::string::npos) << confdata;
  // Reading the link itself, not the file behind it, proves that the list was linked and not
  // copied; DIR2.TXT below is read through its link to show that the target can be reached.
  EXPECT_EQ(fs::read_symlink(run + "/CONF2/DIR3.TXT"), tmp.Path() + "/b.txt");
  EXPECT_EQ(FileText(run + "/CONF7/DIR2.TXT"), "list b");
  EXPECT_FALSE(fs::exists(run + "/PRIVATE")) << "level 10 does not see the private list";
  // The dash is three bytes in UTF-8 but must come out as a single question mark, so conversion
  // goes by character and not by byte.
  EXPECT_NE(FileText(run + "/VORLIX.CFG").find("The Board ? Caf\x82\r\n"), std::string::npos);
}

}  // namespace
