// The port operations of the driver table, against a scripted driver (no UART).
#include "device/port.h"
#include "device/state.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/idle.h"
#include "platform/runtime.h"
#include "tests/support/fake_clock.h"

namespace {

// Exercises the port layer through the global driver table: a test swaps in its own functions
// where needed, calls the layer, then checks PortStatus, the port record and the two vectors here.
// Those globals outlive a test, so the fixture resets them around each one. Waits end without real
// time passing, because the fake clock moves on when the code idles.
std::vector<int> closedOrder;
std::vector<uint16_t> reported;

// The index is noted before the record is freed, as FreeAndClear leaves the pointer null.
void RecordingClose(PortRecord*& port) {
  closedOrder.push_back(port->tableIndex);
  FreeAndClear(port);
}

void RecordingReport(PortRecord*, uint16_t code) {
  reported.push_back(code);
  PortStatus = code;
}

// Both lines arrive together and the whole shadow is rebuilt: DTR off with RTS on gives 0x08 |
// 0x02 = 0x0A.
void StoreModemControl(PortRecord* port, bool dtr, bool rts) {
  PortStatus = kPortOk;
  port->mcrShadow = static_cast<uint8_t>(0x08 | (dtr ? 0x01 : 0) | (rts ? 0x02 : 0));
}

class PortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Device.Reset();
    InstallDefaultDriver();
    Driver.ReportPortError = RecordingReport;
    closedOrder.clear();
    reported.clear();
  }
  void TearDown() override {
    runtime::Reset();
    fake_clock::Reset();
    Driver.ReportPortError = nullptr;
  }
};

TEST_F(PortTest, DefaultStubReportsNotSupportedAndLeavesThePointer) {
  Driver.ReportPortError = nullptr;
  PortRecord record;
  PortRecord* port = &record;
  Driver.OpenPort(port, 0, 100, 100);
  EXPECT_EQ(PortStatus, kPortNotSupported);
  EXPECT_EQ(port, &record);
  // Back to OK, so that the status checked below can only come from the two calls that follow.
  PortStatus = kPortOk;
  EXPECT_FALSE(Driver.CharReady(port));
  EXPECT_EQ(Driver.ReadLineStatus(port), 0);
  EXPECT_EQ(PortStatus, kPortNotSupported);
  EXPECT_EQ(Driver.ReportPortError, nullptr);
}

TEST_F(PortTest, CloseAllPortsClosesInTableOrderAndRestoresTheExitChain) {
  // ExitProc is null when the driver is installed, so null is also what the chain must hold after
  // the ports are closed.
  runtime::ExitProc = nullptr;
  InstallDefaultDriver();
  EXPECT_EQ(runtime::ExitProc, CloseAllPorts);
  // Filled out of order and with gaps; the closing order must still follow the table: 1, 2, 7.
  for (int entry : {2, 1, 7}) {
    ASSERT_TRUE(AllocChecked(OpenPorts[entry]));
    OpenPorts[entry]->tableIndex = static_cast<uint8_t>(entry);
    OpenPorts[entry]->closeProc = RecordingClose;
  }
  runtime::ExitProcedure exitProc = runtime::ExitProc;
  runtime::ExitProc = nullptr;
  exitProc();
  EXPECT_EQ(closedOrder, (std::vector<int>{1, 2, 7}));
  for (PortRecord* entry : OpenPorts) EXPECT_EQ(entry, nullptr);
  EXPECT_EQ(runtime::ExitProc, nullptr);
  EXPECT_EQ(HeapBytesInUse(), 0u);
}

TEST_F(PortTest, ClearPortOptionsNeverClearsTheSecondControllerBit) {
  PortRecord port;
  port.options = kOptOpenDefault | kOptSecondPic;
  ClearPortOptions(&port, 0xFFFF);
  EXPECT_EQ(port.options, kOptSecondPic);
  port.options = kOptOpenDefault;
  ClearPortOptions(&port, 0x30);
  EXPECT_EQ(port.options, 0x47);
}

// The driver takes both lines in one call, so changing one must pass on the other's state: 0x0B
// without DTR is 0x0A, then without RTS 0x08.
TEST_F(PortTest, DtrAndRtsChangeOneLineAndKeepTheOther) {
  Driver.SetModemControl = StoreModemControl;
  PortRecord port;
  port.mcrShadow = 0x0B;
  SetDtr(&port, false);
  EXPECT_EQ(port.mcrShadow, 0x0A);
  SetRts(&port, false);
  EXPECT_EQ(port.mcrShadow, 0x08);
  SetDtr(&port, true);
  EXPECT_EQ(port.mcrShadow, 0x09);
}

TEST_F(PortTest, ModemStatusReturnsTheShadowThenKeepsOnlyTheMask) {
  Driver.ModemStatusShadow = [](PortRecord* port) { return port->msrShadow; };
  PortRecord port;
  port.msrShadow = 0x89;
  // The caller gets the unmasked 0x89, while the shadow keeps 0x89 & 0xF0 = 0x80.
  EXPECT_EQ(ModemStatus(&port, 0xF0), 0x89);
  EXPECT_EQ(port.msrShadow, 0x80);
  EXPECT_TRUE(CarrierDetect(&port));
  port.msrShadow = 0x08;
  EXPECT_FALSE(CarrierDetect(&port));
  EXPECT_EQ(port.msrShadow, 0x08);
}

TEST_F(PortTest, DrainOutputOnAnEmptyBufferReturnsAtOnce) {
  fake_clock::Set(100);
  idle::SetIdleHook([] { FAIL() << "waited on an empty buffer"; });
  PortRecord port;
  // A stale status, to show that OK is set even when there is nothing to wait for.
  PortStatus = 1234;
  DrainOutput(&port, 0);
  EXPECT_EQ(PortStatus, kPortOk);
  EXPECT_TRUE(reported.empty());
}

// The start is the last tick before the clock wraps to 0, so the timeout must be noticed across
// the wrap.
TEST_F(PortTest, DrainOutputTimesOutOnTheNextTickWithZeroTicks) {
  fake_clock::Set(1573039);
  fake_clock::AdvanceOnIdle();
  PortRecord port;
  port.outCount = 3;
  DrainOutput(&port, 0);
  EXPECT_EQ(PortStatus, 12923);
  EXPECT_EQ(fake_clock::Now(), 0u);
  EXPECT_EQ(reported, (std::vector<uint16_t>{12923}));
  EXPECT_EQ(port.outCount, 3);
}

TEST_F(PortTest, DrainOutputStopsWhenTheAbortFunctionSaysSo) {
  fake_clock::Set(0);
  fake_clock::AdvanceOnIdle();
  PortRecord port;
  port.outCount = 1;
  // Stops the wait at tick 3, long before the limit of 100, so the code differs from the
  // timeout's.
  port.abortFunc = [] { return fake_clock::Now() >= 3; };
  DrainOutput(&port, 100);
  EXPECT_EQ(PortStatus, 12926);
  EXPECT_EQ(fake_clock::Now(), 3u);
}

TEST_F(PortTest, AllocationsCountAgainstTheHeapBudget) {
  const uint32_t before = HeapBytesInUse();
  uint8_t* block = nullptr;
  ASSERT_TRUE(AllocChecked(block, 1000));
  EXPECT_EQ(HeapBytesInUse(), before + 1000);
  // Room for ten more bytes, so a request for 11 is refused by one.
  SetHeapLimit(HeapBytesInUse() + 10);
  uint8_t* refused = nullptr;
  EXPECT_FALSE(AllocChecked(refused, 11));
  EXPECT_EQ(refused, nullptr);
  SetHeapLimit(kHeapBudget);
  FreeAndClear(block, 1000);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(HeapBytesInUse(), before);
  FreeAndClear(block, 1000);  // a nil pointer is left alone
  EXPECT_EQ(HeapBytesInUse(), before);
}

// As signed 16-bit numbers 65521 would be -15 and the range would be empty.
TEST(InRange, IsInclusiveAndUnsigned) {
  EXPECT_TRUE(InRange(10, 10, 65521));
  EXPECT_TRUE(InRange(65521, 10, 65521));
  EXPECT_FALSE(InRange(9, 10, 65521));
  EXPECT_FALSE(InRange(65522, 10, 65521));
  EXPECT_FALSE(InRange(0xFFFF, 10, 65521));
}

}  // namespace
