// The idle point: no sleep while what the caller waits for may already have come.
#include <gtest/gtest.h>

#include <vector>

#include "platform/hardware.h"
#include "platform/idle.h"
#include "platform/pc/machine.h"

namespace {

// Only a pass that goes to sleep asks for deadlines; it is given now, so no pass blocks.
class SleepCounter : public idle::Participant {
 public:
  void Flush() override {}
  void AddPollFds(std::vector<pollfd>&) override {}
  void OnPoll(const std::vector<pollfd>&) override {}
  idle::Deadline NextDeadline() override {
    ++sleeps;
    return idle::Clock::now();
  }
  int sleeps = 0;
};

void EndOfInterrupt() { hw::Out(0x20, 0x20); }

// A rising edge on IRQ 4 (COM1), a request at the controller.
void RequestIrq4() {
  hw::SetIrqLine(4, true);
  hw::SetIrqLine(4, false);
}

// A tick's pump between the waiter's look and its idle pass: the handler runs there.
void HandlerRunsBeforeThePass() {
  RequestIrq4();
  hw::DeliverInterrupts();
}

void Nothing() {}

class IdlePoint : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::Machine.Reset();
    hw::SetVector(0x0C, EndOfInterrupt);
    hw::Out(0x21, static_cast<uint8_t>(hw::In(0x21) & ~0x10));
    idle::Register(&counter_);
    idle::Idle(0);  // the pass the waiter's look follows
    counter_.sleeps = 0;
  }
  void TearDown() override {
    idle::Unregister(&counter_);
    pc::Machine.Reset();
  }
  SleepCounter counter_;
};

TEST_F(IdlePoint, SleepsOnlyWhenNoHandlerRanSinceTheLastPass) {
  struct Case {
    const char* what;
    void (*before)();
    int sleeps;
  };
  const Case cases[] = {
      {"nothing happened", Nothing, 1},
      {"a request waits at the controller", RequestIrq4, 0},
      {"a handler ran after the last pass", HandlerRunsBeforeThePass, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    counter_.sleeps = 0;
    c.before();
    idle::Idle(0);
    EXPECT_EQ(counter_.sleeps, c.sleeps);
    idle::Idle(0);  // the waiter looked again: nothing new, so this pass sleeps
    EXPECT_EQ(counter_.sleeps, c.sleeps + 1);
  }
}

}  // namespace
