// The main of the GoogleTest binaries. Every test starts on every layer's state as the program
// starts it (so no test depends on what ran before it: the suite passes in any order), and must
// end every process it started: the process is a child subreaper, and after each test whatever
// still runs below it fails that test, is named, and is then killed so the next test starts
// clean.
#include <gtest/gtest.h>

#include "tests/support/fresh_state.h"
#include "tests/support/leftovers.h"

namespace {

class FreshState : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { ResetEveryLayer(); }
};

class NoProcessLeftBehind : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override {
    const std::vector<pid_t> left = leftovers::LivingDescendants();
    if (left.empty()) return;
    ADD_FAILURE() << "the test left processes running:\n" << leftovers::Describe(left);
    leftovers::EndAll(left);
  }
};

}  // namespace

int main(int argc, char** argv) {
  leftovers::BecomeSubreaper();
  testing::InitGoogleTest(&argc, argv);
  testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
  listeners.Append(new FreshState);
  listeners.Append(new NoProcessLeftBehind);
  return RUN_ALL_TESTS();
}
