// The two files the door writes for the host, the flag file and the drop record, when writing
// is hard: a file-size limit (the run ends with the disk-full error, the host's file as it was,
// no temporary file left), either file a symbolic link, a directory that takes no new file
// (the door runs as another user there).
#include <gtest/gtest.h>
#include <unistd.h>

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
    if (entry.path().filename().string()[0] == '.')
      names.push_back(entry.path().filename().string());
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
    EXPECT_NE(door.Stderr().find(std::string("Runtime error 101 at ") + row.place + "."),
              std::string::npos)
        << door.Stderr();
    EXPECT_EQ(bbs.ReadFile(row.file), before);
    EXPECT_EQ(Leftovers(bbs), std::vector<std::string>{});
  }
}

// A symbolic link as FILEFLAG.1 or TQDOOR.1: written through to the door's user's own file
// (kept a link, also when nothing is left flagged), refused with the access-denied error at
// start otherwise, nothing created or changed where it points.
TEST(HostWrites, HostFileLinkIsWrittenThroughOnlyToTheDoorsOwnFile) {
  struct Row {
    const char* what;
    const char* link;  // in BBS/
    bool targetExists;
    std::string initial;  // what the file the link points to holds at the start (flag file)
    uid_t targetOwner;    // root only: another user's file
    const char* keys;     // typed at the prompt before Q
    int exitCode;
    std::string final;  // ... and at the end (flag file)
    const char* logged;
  };
  const bool root = geteuid() == 0;
  const std::string old = FlagRecords({"OLD1.ZIP"});
  const Row rows[] = {
      {"own file", "FILEFLAG.1", true, old, geteuid(), "FNEW.ZIP\r", 0,
       FlagRecords({"OLD1.ZIP", "NEW.ZIP"}), ""},
      {"own file, nothing flagged", "FILEFLAG.1", true, "", geteuid(), "", 0, "", ""},
      {"dangling", "FILEFLAG.1", false, "", geteuid(), "", 5, "",
       "a symbolic link to nothing; not written through"},
      {"another user's file", "FILEFLAG.1", true, old, 65534, "", 5, old,
       "a file of user 65534; not written through"},
      {"drop record, another user's file", "TQDOOR.1", true, "", 65534, "", 5, "",
       "a file of user 65534; not written through"},
  };
  for (const Row& row : rows) {
    if (!root && row.targetOwner != geteuid()) continue;
    SCOPED_TRACE(row.what);
    BbsFixture bbs;
    bbs.Write();
    const std::string link = std::string("BBS/") + row.link;
    const std::string target = bbs.Path("ELSEWHERE/TARGET");
    const std::string initial = link == "BBS/TQDOOR.1" ? bbs.ReadFile(link) : row.initial;
    const std::string final = link == "BBS/TQDOOR.1" ? initial : row.final;
    fs::create_directories(bbs.Path("ELSEWHERE"));
    fs::remove(bbs.Path(link));
    if (row.targetExists) {
      bbs.WriteFile("ELSEWHERE/TARGET", initial);
      if (root) {
        ASSERT_EQ(chown(target.c_str(), row.targetOwner, row.targetOwner), 0);
      }
    }
    fs::create_symlink(target, bbs.Path(link));
    DoorProcess door(OptionsFor(bbs));
    if (row.exitCode == 0) {
      ASSERT_TRUE(door.WaitForText("More")) << door.Stderr();
      door.Send(row.keys);
      door.Send("Q");
      ASSERT_TRUE(door.WaitForText("Press a key")) << door.Screen().Text();
      door.Send(" ");
    }
    EXPECT_EQ(door.Wait(), row.exitCode) << door.Stderr();
    EXPECT_TRUE(fs::is_symlink(bbs.Path(link)));
    EXPECT_EQ(fs::exists(target), row.targetExists) << "nothing is created through a dangling link";
    if (row.targetExists) {
      EXPECT_EQ(bbs.ReadFile("ELSEWHERE/TARGET"), final);
    }
    EXPECT_NE(door.Stderr().find(row.logged), std::string::npos) << door.Stderr();
    if (row.exitCode != 0) {
      const std::string place = link == "BBS/TQDOOR.1" ? "session.ReadDropRecord"
                                                       : "flagfile.LoadFlagFile";
      EXPECT_NE(door.Stderr().find("Runtime error 5 at " + place + "."), std::string::npos)
          << door.Stderr();
    }
  }
}

// The door as a user who may write the host's files but not the BBS directory: the flag file
// and the drop record are rewritten in place, and the log says so.
TEST(HostWrites, DirectoryThatTakesNoNewFileGetsItsFilesRewrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the door as another user";
  struct Row {
    const char* what;
    const char* keys;  // empty: the caller hangs up
    const char* file;
  };
  const Row rows[] = {
      {"flag file", "FNEW.ZIP\rQ", "FILEFLAG.1"},
      {"drop record", "", "TQDOOR.1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    BbsFixture bbs;
    bbs.Write();
    bbs.WriteFile("BBS/FILEFLAG.1", FlagRecords({"OLD1.ZIP", "OLD2.ZIP", "OLD3.ZIP"}));
    for (const auto& entry : fs::recursive_directory_iterator(bbs.Root()))
      ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(bbs.Root().c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(bbs.Path("BBS").c_str(), 0555), 0);
    DoorOptions options = OptionsFor(bbs);
    options.wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    DoorProcess door(options);
    ASSERT_TRUE(door.WaitForText("More")) << door.Stderr();
    if (*row.keys != 0) {
      door.Send(row.keys);
      ASSERT_TRUE(door.WaitForText("Press a key")) << door.Screen().Text();
      door.Send(" ");
    } else {
      door.HangUp();
    }
    EXPECT_EQ(door.Wait(), 0) << door.Stderr();
    EXPECT_NE(door.Stderr().find(bbs.Path(std::string("BBS/") + row.file) +
                                 ": the directory takes no new file; rewriting the file in place"),
              std::string::npos)
        << door.Stderr();
    if (*row.keys != 0) {
      EXPECT_EQ(bbs.ReadFile("BBS/FILEFLAG.1"),
                FlagRecords({"OLD1.ZIP", "OLD2.ZIP", "OLD3.ZIP", "NEW.ZIP"}));
    } else {
      const std::string drop = bbs.ReadFile("BBS/TQDOOR.1");
      ASSERT_EQ(drop.size(), 1453u);
      EXPECT_NE(drop[740], 0) << "CarrierLost";
    }
    EXPECT_EQ(Leftovers(bbs), std::vector<std::string>{});
    chmod(bbs.Path("BBS").c_str(), 0755);
  }
}

}  // namespace
