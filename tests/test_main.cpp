// The main of the GoogleTest binaries: every test must end every process it started. The
// process is a child subreaper, and after each test whatever still runs below it fails that
// test, is named, and is then killed so the next test starts clean.
#include <gtest/gtest.h>

#include "tests/support/leftovers.h"

namespace {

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
  testing::UnitTest::GetInstance()->listeners().Append(new NoProcessLeftBehind);
  return RUN_ALL_TESTS();
}
