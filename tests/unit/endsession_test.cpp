// The drop record written back for the host: every byte as held, the time left stored, the
// capture closed, the port drained and closed; an I/O error never leaves a broken drop file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/dos.h"
#include "session/endsession.h"
#include "session/session.h"
#include "tests/support/halt.h"
#include "tests/support/session_fakes.h"

using session_fakes::Caller;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class EndSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_fakes::ResetSession();
    dir_ = temp_.Path();
    Session.NodeConfig.SetDropFileDir(dir_);
    Session.NodeNumber = 9;
    for (size_t i = 0; i < DoorDropRecord::kSize; ++i)
      Session.DropRecord.bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    Session.DropRecord.SetTimeLeft(1000);
    Session.DropRecord.SetCaptureOn(false);
    Session.DropRecord.SetLocalMode(false);
    std::remove(DropPath().c_str());
  }
  void TearDown() override {
    if (Session.CaptureFile.fd >= 0) dos::Close(Session.CaptureFile);
  }
  std::string DropPath() const { return dir_ + "/TQDOOR.9"; }

  session_fakes::TempDir temp_;
  std::string dir_;
};

TEST_F(EndSessionTest, WritesEveryByteWithTheTimeLeftAndClosesThePort) {
  session_fakes::AdvanceTicks(182 * 6);  // a minute used
  DoorDropRecord expected = Session.DropRecord;
  expected.SetTimeLeft(940);
  EndSession();
  const std::string written = ReadAll(DropPath());
  ASSERT_EQ(written.size(), DoorDropRecord::kSize);
  EXPECT_EQ(written, std::string(expected.bytes.begin(), expected.bytes.end()));
  EXPECT_EQ(Caller().closes, 1);
  EXPECT_EQ(Session.CallerPort, nullptr);
}

TEST_F(EndSessionTest, LocalModeMakesNoPortOperation) {
  Session.DropRecord.SetLocalMode(true);
  EndSession();
  EXPECT_EQ(ReadAll(DropPath()).size(), DoorDropRecord::kSize);
  EXPECT_EQ(Caller().portOperations, 0);
}

TEST_F(EndSessionTest, CaptureIsClosedWithItsContentsKept) {
  const std::string capture = dir_ + "/endsession_test.cap";
  {
    std::ofstream earlier(capture, std::ios::binary);
    earlier << "earlier session\r\n";
  }
  ASSERT_EQ(dos::Append(Session.CaptureFile, capture), 0);
  Session.DropRecord.SetCaptureOn(true);
  ASSERT_EQ(dos::WriteText(Session.CaptureFile, "this one"), 0);
  EndSession();
  EXPECT_LT(Session.CaptureFile.fd, 0);
  EXPECT_EQ(ReadAll(capture), "earlier session\r\nthis one");
}

// A write that fails half-way (here: the file size limit) ends with the run-time error, and
// the host still finds the drop file it wrote, whole.
TEST_F(EndSessionTest, AFailedWriteLeavesTheOldDropFileWhole) {
  const std::string old(DoorDropRecord::kSize, 'h');
  {
    std::ofstream out(DropPath(), std::ios::binary);
    out << old;
  }
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 100;
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  int code = -1;
  try {
    EndSession();
  } catch (const HaltCalled& halt) {
    code = halt.code;
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_NE(code, -1) << "the error ends the program";
  EXPECT_NE(code, 0);
  EXPECT_EQ(ReadAll(DropPath()), old);
}

}  // namespace
