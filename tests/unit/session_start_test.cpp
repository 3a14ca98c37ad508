// The fatal exit's screen and the opening of the caller's port through the driver table.
#include "session/session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/port.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "tests/support/halt.h"

namespace {

std::vector<std::string> calls;
PortRecord fakePort;

// The pointer comes in by reference, so setting it here is what makes the session's caller port
// point at fakePort.
void FakeOpen(PortRecord*& port, uint8_t comIndex, uint16_t inSize, uint16_t outSize) {
  calls.push_back("open " + std::to_string(comIndex) + " " + std::to_string(inSize) + " " +
                  std::to_string(outSize));
  port = &fakePort;
  PortStatus = kPortOk;
}
// Leaves an error status behind on purpose: the test expects PortError to stay 0 and the modem
// lines to be set all the same.
void FakeSetLine(PortRecord*, int32_t baud, uint8_t parity, uint8_t dataBits, uint8_t stopBits) {
  calls.push_back("line " + std::to_string(baud) + " " + std::to_string(parity) +
                  std::to_string(dataBits) + std::to_string(stopBits));
  PortStatus = kPortBadBaud;  // not looked at
}
// A capital letter in the log means the line is raised. The shadow register is kept in step, DTR
// as bit 0 and RTS as bit 1, so that code reading it between two calls sees the lines as last set.
void FakeModemControl(PortRecord* port, bool dtr, bool rts) {
  calls.push_back(std::string("modem ") + (dtr ? "D" : "d") + (rts ? "R" : "r"));
  port->mcrShadow = static_cast<uint8_t>((dtr ? 1 : 0) | (rts ? 2 : 0));
}

// Trailing blanks are cut. On a blank row the search finds nothing and returns npos, which plus 1
// wraps to 0, so the result is an empty string.
std::string Row(int row) {
  std::string out;
  for (int col = 1; col <= 80; ++col) out += static_cast<char>(screen::Get(row, col).ch);
  return out.substr(0, out.find_last_not_of(' ') + 1);
}

class SessionStartTest : public ::testing::Test {
 protected:
  // Installing the default driver again removes the fakes that an earlier test put into the shared
  // table; the log and the fake port are cleared for the same reason.
  void SetUp() override {
    runtime::Reset();
    InstallThrowingHalt();
    screen::Init(25);
    console::Reset();
    InstallDefaultDriver();
    Session.Reset();
    calls.clear();
    fakePort = PortRecord{};
  }
  void TearDown() override { runtime::Reset(); }
};

int HaltCode(void (*run)()) {
  try {
    run();
  } catch (const HaltCalled& halt) {
    return halt.code;
  }
  return -1;
}

}  // namespace

TEST_F(SessionStartTest, FatalExitClearsAndShowsCreditsBlankLineAndMessage) {
  console::Write("left over");
  EXPECT_EQ(HaltCode([] { FatalExit("\xFE Invalid Node Number!"); }), 0);
  EXPECT_EQ(Row(1), "VORLIX 3.3 reverse file lister by DuVaKo/bRENKs");
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(Row(3), "\xFE Invalid Node Number!");
  EXPECT_EQ(screen::Get(3, 1).ch, 0xFE);  // the byte itself, not UTF-8
}

// Runs with the default driver, whose open reports that ports are not supported. The message goes
// on the row below the existing text, and the program still halts with code 0.
TEST_F(SessionStartTest, PortThatCannotBeOpenedEndsWithItsStatus) {
  Session.NodeConfig.SetComPort(2);
  console::Write("kept");
  console::WriteLn();
  EXPECT_EQ(HaltCode(OpenCallerPort), 0);
  EXPECT_EQ(Row(1), "kept");  // no clear, no credits
  EXPECT_EQ(Row(2), "\xFE Failed to open port: 8905");
  EXPECT_EQ(Session.PortError, kPortNotSupported);
}

// Port 3 is opened as index 2, since the driver counts from 0. In the log "081" is parity 0, 8
// data bits and 1 stop bit. DTR is raised first and RTS in a second call, and the order of the
// entries matters. The options start from the default so that the cleared close bits, which would
// otherwise restore or drop the lines, are the work of OpenCallerPort.
TEST_F(SessionStartTest, OpenedPortGetsItsLineAndKeepsTheCallerAtClose) {
  Driver.OpenPort = FakeOpen;
  Driver.SetLine = FakeSetLine;
  Driver.SetModemControl = FakeModemControl;
  Session.NodeConfig.SetComPort(3);
  Session.DropRecord.SetPortSpeed(19200);
  fakePort.options = kOptOpenDefault;
  OpenCallerPort();
  EXPECT_EQ(Session.CallerPort, &fakePort);
  EXPECT_EQ(Session.PortError, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"open 2 1000 1000", "line 19200 081", "modem Dr",
                                             "modem DR"}));
  EXPECT_EQ(fakePort.options & (kOptRestoreOnClose | kOptDropLinesOnClose), 0);
  EXPECT_EQ(fakePort.options & kOptRaiseLinesOnOpen, kOptRaiseLinesOnOpen);
}

// Faking the open call is enough: had the port been opened, the log would hold an entry and the
// caller port would no longer be null.
TEST_F(SessionStartTest, LocalModeMakesNoPortOperation) {
  Driver.OpenPort = FakeOpen;
  Session.DropRecord.SetLocalMode(true);
  OpenCallerPort();
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(Session.CallerPort, nullptr);
}
