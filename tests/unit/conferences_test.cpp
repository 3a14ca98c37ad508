// Which conferences a caller may step to, their directories from CONFCFG, and the searches
// that must end when the host's files leave nothing to find.
#include "lister/conferences.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "session/session.h"
#include "tests/support/halt.h"

namespace fs = std::filesystem;

namespace {

// Runs the conference steps and joins against small host files in a temporary directory that
// stands in for drive K. SetUp points the shared Session at that directory, writes a CONFCFG and
// starts at conference 1; a test then adds the access file it needs, calls a step or join, and
// reads the outcome back from Session.DropRecord. Because Session outlives each test, SetUp has to
// set these fields again every time.
class Conferences : public ::testing::Test {
 protected:
  void SetUp() override {
    // Turns a halt into a HaltCalled exception, which the last test catches to read the exit code.
    InstallThrowingHalt();
    char pattern[] = "/tmp/vorlix-conf-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    setenv("VORLIX_DRIVE_K", dir_.c_str(), 1);
    Session.NodeConfig.SetProfileInfoDir("K:\\ACP");
    Session.NodeConfig.SetConfCfgDir("K:\\");
    Session.DropRecord.SetAccessProfile("NEW");
    Session.DropRecord.SetConferenceListNumber(1);
    Session.DropRecord.SetCurrentConference(1);
    Session.DropRecord.SetConferenceDir("K:\\C1\\");
    fs::create_directories(dir_ + "/ACP");
    // Conference 4 is left out on purpose: the joins with "J 4" need a number that is not there.
    Write(
        "CONFCFG.1",
        "; number dir\r\n1 1 x K:\\C1\\\r\n2 2 x K:\\C2\\\r\n3 3 x K:\\C3\\\r\n5 5 x K:\\C5\\\r\n");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ + "/" + name) << text;
  }
  void Acp(const std::string& text) { Write("ACP/NEW.NFO", text); }
  int32_t Current() { return Session.DropRecord.CurrentConference(); }

  std::string dir_;
};

TEST_F(Conferences, StepsOverUnlistedConferencesAndWraps) {
  // Lower case counts as a conference line, but OTHER 3 does not. From 2 the next step therefore
  // skips 3 and 4 to reach 5, and from 5 it wraps to 1.
  Acp("CONFERENCE 1\r\nconference 2\r\nOTHER 3\r\nCONFERENCE 5\r\n");
  const struct {
    int32_t from;
    bool next;
    int32_t to;
    const char* dir;
  } rows[] = {
      {2, true, 5, "K:\\C5\\"},
      {5, true, 1, "K:\\C1\\"},
      {1, false, 5, "K:\\C5\\"},
      {5, false, 2, "K:\\C2\\"},
  };
  for (const auto& r : rows) {
    Session.DropRecord.SetCurrentConference(r.from);
    EXPECT_TRUE(r.next ? NextConference() : PreviousConference()) << r.from;
    EXPECT_EQ(Current(), r.to) << r.from;
    EXPECT_EQ(Session.DropRecord.ConferenceDir(), r.dir) << r.from;
  }
}

TEST_F(Conferences, TheLastConferenceLineIsTheWrapBound) {
  Acp("CONFERENCE 1\r\nCONFERENCE 3\r\nCONFERENCE 2\r\n");
  EXPECT_EQ(LastListedConference(), 2);
  EXPECT_TRUE(ConferenceListed(3));
  EXPECT_FALSE(ConferenceListed(4));
  // Conference 3 is listed, yet the step from 2 wraps to 1, since the last line makes 2 the bound.
  Session.DropRecord.SetCurrentConference(2);
  ASSERT_TRUE(NextConference());
  EXPECT_EQ(Current(), 1);
  Session.DropRecord.SetCurrentConference(3);
  ASSERT_TRUE(PreviousConference());
  EXPECT_EQ(Current(), 2);
}

TEST_F(Conferences, NumbersMatchAsWritten) {
  Acp("CONFERENCE 05\r\nCONFERENCE 7\r\n");
  EXPECT_FALSE(ConferenceListed(5));
  EXPECT_TRUE(ConferenceListed(7));
}

TEST_F(Conferences, AConferenceMissingFromConfcfgGivesConferenceOne) {
  // The join succeeds with no access file written, the same absence that halts ConferenceListed.
  ASSERT_TRUE(JoinConference("J 4"));
  EXPECT_EQ(Current(), 1);
  EXPECT_EQ(Session.DropRecord.ConferenceDir(), "K:\\C1\\");
}

TEST_F(Conferences, SearchesEndWhenNothingCanBeFound) {
  // Replaces the whole table from SetUp, so the fallback to conference 1 fails too.
  Write("CONFCFG.1", "2 2 x K:\\C2\\\r\n");
  Session.DropRecord.SetCurrentConference(2);
  EXPECT_FALSE(JoinConference("J 4"));  // neither 4 nor 1 is there
  EXPECT_EQ(Current(), 2);
  // Still the directory from SetUp: a failed join changes neither the number nor the directory.
  EXPECT_EQ(Session.DropRecord.ConferenceDir(), "K:\\C1\\");

  fs::remove(dir_ + "/CONFCFG.1");
  EXPECT_FALSE(JoinConference("J 2"));  // no CONFCFG at all

  Acp("CONFERENCE 7\r\nCONFERENCE 0\r\n");  // nothing reachable between 1 and the bound 0
  EXPECT_FALSE(NextConference());
  EXPECT_FALSE(PreviousConference());
  EXPECT_EQ(Current(), 2);
}

TEST_F(Conferences, AnEmptyLineEndsConfcfg) {
  Write("CONFCFG.1", "1 1 x K:\\C1\\\r\n\r\n5 5 x K:\\C5\\\r\n");
  ASSERT_TRUE(JoinConference("J 5"));
  // The line for 5 lies after the empty one and is not seen, so the join falls back to 1.
  EXPECT_EQ(Current(), 1);
}

TEST_F(Conferences, AMissingAcpInfoFileEndsWithCodeTwo) {
  try {
    ConferenceListed(1);
    FAIL() << "no halt";
  } catch (const HaltCalled& halt) {
    EXPECT_EQ(halt.code, 2);
  }
}

}  // namespace
