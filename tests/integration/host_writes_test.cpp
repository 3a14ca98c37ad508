// The two files the door writes for the host, the flag file and the drop record, when writing
// is hard: a file-size limit (the run ends with the disk-full error, the host's file as it was,
// no temporary file left).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/bbs_fixture.h"
#include "tests/support/door_process.h"

namespace fs = std::filesystem;

namespace {

using std::chrono::milliseconds;

std::string FlagRecords(const std::vector<std::string>& names) {
  std::string bytes;
  for (const std::string& name : names) {
    std::string field = name;
    field.resize(12, ' ');
    bytes += static_cast<char>(12) + field;
  }
  return bytes;
}

// Names in the BBS directory that the host did not put there (temporary files of the door).
std::vector<std::string> Leftovers(const BbsFixture& bbs) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(bbs.Path("BBS")))
    if (entry.path().filename().string()[0] == '.') names.push_back(entry.path().filename().string());
  return names;
}

// Flags more names than 500 bytes of records hold, then quits: the flag file is saved.
void FlagManyAndQuit(DoorProcess& door) {
  std::string many;
  for (int i = 0; i < 120; ++i) many += "N" + std::to_string(i) + " ";
  door.Send("F");
  ASSERT_TRUE(door.WaitForText("Enter=none:")) << door.Screen().Text();
  door.Send(many + "\rQ");
}

TEST(HostWrites, WritePastTheFileSizeLimitEndsWithDiskFullAndKeepsTheHostsFile) {
  struct Row {
    const char* file;
    const char* place;
    void (*end)(DoorProcess&);
  };
  const Row rows[] = {
      {"BBS/FILEFLAG.1", "flagfile.SaveFlagFile", FlagManyAndQuit},
      {"BBS/TQDOOR.1", "endsession.EndSession", [](DoorProcess& door) { door.HangUp(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    BbsFixture bbs;
    bbs.Write();
    bbs.WriteFile("BBS/FILEFLAG.1", FlagRecords({"OLD1.ZIP", "OLD2.ZIP"}));
    const std::string before = bbs.ReadFile(row.file);
    DoorOptions options = OptionsFor(bbs);
    options.wrapper = {"prlimit", "--fsize=500:500", "--"};
    DoorProcess door(options);
    ASSERT_TRUE(door.WaitForText("More")) << door.Stderr();
    row.end(door);
    EXPECT_EQ(door.Wait(), 101) << door.Stderr();
    EXPECT_NE(door.Stderr().find(std::string("Runtime error 101 at ") + row.place + "."), std::string::npos)
        << door.Stderr();
    EXPECT_EQ(bbs.ReadFile(row.file), before);
    EXPECT_EQ(Leftovers(bbs), std::vector<std::string>{});
  }
}

}  // namespace
