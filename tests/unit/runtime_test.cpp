// The exit chain and the run-time error report.
#include "platform/runtime.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/screen.h"
#include "tests/support/halt.h"

namespace {

// Exit procedures take no arguments and return nothing, so the order in which they ran and the
// links they must restore are kept in these variables, shared by the tests.
std::string ran;
runtime::ExitProcedure savedA = nullptr;
runtime::ExitProcedure savedB = nullptr;

// Putting the saved link back is what lets the chain go on to the procedure linked in earlier;
// without it ExitA would stay at the head.
void ExitA() {
  runtime::ExitProc = savedA;
  ran += 'A';
}
void ExitB() {
  runtime::ExitProc = savedB;
  ran += 'B';
}
// The link is restored before the error is raised, so when the error enters the chain again it
// starts at the next procedure and not at this one.
void ExitFailing() {
  runtime::ExitProc = savedB;
  ran += 'F';
  runtime::RunError(5, "test.ExitFailing");
}
void ExitRelinking() {
  runtime::ExitProc = ExitRelinking;  // a faulty procedure that links itself in again
  ran += 'R';
}

void LinkIn(runtime::ExitProcedure& saved, runtime::ExitProcedure proc) {
  saved = runtime::ExitProc;
  runtime::ExitProc = proc;
}

// Relies on the halt that throws, installed by the fixture. A result of -1 means that the body
// returned without halting, which keeps it apart from a halt with code 0.
int HaltCode(void (*body)()) {
  try {
    body();
  } catch (const HaltCalled& halt) {
    return halt.code;
  }
  return -1;
}

class Runtime : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime::Reset();
    InstallThrowingHalt();
    screen::Init(25);
    ran.clear();
  }
};

TEST_F(Runtime, ExitChainRunsLastInFirstOut) {
  LinkIn(savedA, ExitA);
  LinkIn(savedB, ExitB);
  EXPECT_EQ(HaltCode([] { runtime::Halt(0); }), 0);
  EXPECT_EQ(ran, "BA");
  EXPECT_EQ(runtime::ExitProc, nullptr);
}

// The failing procedure turns exit code 0 into 5, and ExitA still runs after it, once. In the
// second half a procedure that links itself in again must run a single time, or the halt would
// never end.
TEST_F(Runtime, ErrorInsideAnExitProcedureFinishesTheChainOnce) {
  LinkIn(savedA, ExitA);
  LinkIn(savedB, ExitFailing);
  testing::internal::CaptureStderr();
  EXPECT_EQ(HaltCode([] { runtime::Halt(0); }), 5);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(ran, "FA");

  ran.clear();
  runtime::ExitProc = ExitRelinking;
  EXPECT_EQ(HaltCode([] { runtime::Halt(1); }), 1);
  EXPECT_EQ(ran, "R");
  runtime::ExitProc = nullptr;
}

TEST_F(Runtime, RunErrorReportsOnConsoleAndStandardError) {
  LinkIn(savedA, ExitA);
  testing::internal::CaptureStderr();
  EXPECT_EQ(HaltCode([] { runtime::RunError(100, "session.ReadNodeConfig"); }), 100);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Runtime error 100 at session.ReadNodeConfig.\n");
  EXPECT_NE(screen::DumpText().find("Runtime error 100 at session.ReadNodeConfig."),
            std::string::npos);
  EXPECT_EQ(ran, "A");

  // When standard error is the caller's own line, a report there would reach the caller, so the
  // same kind of error must now leave it empty.
  runtime::SetStderrIsCallerLine(true);
  testing::internal::CaptureStderr();
  EXPECT_EQ(HaltCode([] { runtime::RunError(2, "lister.ReadConfig"); }), 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

void WriteRestored() {
  ssize_t ignored = write(STDERR_FILENO, "restored\n", 9);
  (void)ignored;
}

// A platform step is its module's teardown: registered twice it runs once, and a reset of the
// run-time state keeps it.
TEST(RuntimeDeathTest, RealExitRunsTheChainAndThePlatformStepsWithTheErrorCode) {
  // Uses no fixture because the process really has to end, which the death test does in a child.
  // savedB is cleared so that ExitFailing is the last link. The closing $ in the pattern shows
  // that "restored" comes after the error report and is not repeated.
  EXPECT_EXIT(
      {
        runtime::AtPlatformExit(WriteRestored);
        runtime::AtPlatformExit(WriteRestored);
        runtime::Reset();
        savedB = nullptr;
        runtime::ExitProc = ExitFailing;
        runtime::Halt(0);
      },
      testing::ExitedWithCode(5), "Runtime error 5 at test.ExitFailing.\nrestored\n$");
}

}  // namespace
