// The 8259 pair's command port: what it does not model stops a checked build, naming the write;
// what it models goes through.
#include "platform/pc/pic.h"

#include <gtest/gtest.h>

#include "platform/hardware.h"
#include "platform/pc/machine.h"
#include "platform/pc/model_checks.h"

namespace {

TEST(PicCommands, AnUnmodelledCommandStopsACheckedBuild) {
  if constexpr (!pc::kCheckModels) GTEST_SKIP() << "a release build lets the write change nothing";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    uint16_t port;
    uint8_t value;
    const char* message;
  } unmodelled[] = {
      {0x20, 0x11, "8259 model: ICW1"},  // what a BIOS writes to start initialising the first
      {0xA0, 0x19, "8259 model: ICW1"},
      {0x20, 0xC7, "8259 model: OCW2 rotation"},  // the lowest priority to IRQ 7
      {0x20, 0xA0, "8259 model: OCW2 rotation"},  // rotate on a non-specific end of interrupt
      {0x20, 0x0C, "8259 model: OCW3 poll"},
      {0xA0, 0x68, "8259 model: OCW3 special mask"},
  };
  for (const auto& u : unmodelled) {
    SCOPED_TRACE(u.value);
    EXPECT_DEATH(hw::Out(u.port, u.value), u.message);
  }
}

TEST(PicCommands, ModelledCommandsGoThrough) {
  pc::Machine.Reset();
  const struct {
    uint16_t port;
    uint8_t value;
  } modelled[] = {
      {0x20, 0x20}, {0x20, 0x64}, {0xA0, 0x20}, {0x20, 0x0B},
      {0x20, 0x0A}, {0x20, 0x48}, {0x21, 0x11}, {0x20, 0x40},
  };
  for (const auto& m : modelled) hw::Out(m.port, m.value);
  EXPECT_EQ(hw::In(0x21), 0x11);  // the mask written last
  EXPECT_EQ(hw::In(0x20), 0);     // the request register, as the last OCW3 chose
  pc::Machine.Reset();
}

}  // namespace
