// The UART driver against the 16550A model on a scripted line.
#include "device/uart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "device/port.h"
#include "platform/hardware.h"
#include "platform/pc/pic.h"
#include "tests/support/fake_clock.h"
#include "tests/support/uart_rig.h"

namespace {

// Tests open COM index 0 through the driver and then look at the registers from this base
// directly, so a check sees what the hardware model holds and not just what the port record says.
constexpr uint16_t kCom1 = 0x3F8;

void SentinelHandler() {}

uint8_t Reg(uint16_t base, int offset) { return hw::In(static_cast<uint16_t>(base + offset)); }

// With bit 0x80 set in the line control register, offsets 0 and 1 address the divisor latch. At
// 110 baud the latch reads 4 and 0x17, which gives 4 * 256 + 23 = 1047.
uint16_t Divisor(uint16_t base) {
  const uint8_t lcr = Reg(base, 3);
  hw::Out(base + 3, lcr | 0x80);
  const uint16_t divisor = static_cast<uint16_t>(Reg(base, 1) << 8 | Reg(base, 0));
  // Puts the saved frame back. If bit 0x80 stayed set, later reads of offset 1 would return the
  // divisor's high byte and not the interrupt enable register.
  hw::Out(base + 3, lcr);
  return divisor;
}

// Takes characters from the receive ring until CharReady says no more. It never reads an empty
// ring, so PortStatus afterwards is that of the last character taken, which callers may check.
std::string ReadAll(PortRecord* port) {
  std::string text;
  while (CharReady(port)) {
    uint8_t ch = 0;
    ReadChar(port, ch);
    text += static_cast<char>(ch);
  }
  return text;
}

// COM numbers come in two forms here: the driver takes a zero-based index while the rig counts
// from 1, so Open(0) pairs with rig.Line(1) and rig.Model(1).
class UartTest : public ::testing::Test {
 protected:
  // A failed open is recorded but does not stop the test, and the pointer returned may then be
  // null.
  PortRecord* Open(uint8_t comIndex = 0, uint16_t inSize = 256, uint16_t outSize = 256) {
    PortRecord* port = nullptr;
    Driver.OpenPort(port, comIndex, inSize, outSize);
    EXPECT_EQ(PortStatus, kPortOk);
    return port;
  }
  UartRig rig{1};
};

struct SizeCase {
  uint16_t inSize;
  uint16_t outSize;
  uint16_t status;
};

// The accepted range is 10 to 65521 for both buffers. Either size alone can cause the refusal, so
// the table pairs one bad size with a good one and then tries both limits.
TEST_F(UartTest, OpenChecksBufferSizes) {
  const SizeCase cases[] = {{9, 100, kPortOutOfRange}, {65522, 100, kPortOutOfRange},
                            {100, 9, kPortOutOfRange}, {100, 65522, kPortOutOfRange},
                            {10, 65521, kPortOk},      {65521, 10, kPortOk}};
  for (const SizeCase& c : cases) {
    // Starts from a value that is not null, so the check below proves that a refused open stores
    // null itself. The value is never dereferenced.
    PortRecord* port = reinterpret_cast<PortRecord*>(1);
    Driver.OpenPort(port, 0, c.inSize, c.outSize);
    EXPECT_EQ(PortStatus, c.status) << c.inSize << "/" << c.outSize;
    EXPECT_EQ(port == nullptr, c.status != kPortOk);
    ClosePort(port);
    EXPECT_EQ(HeapBytesInUse(), 0u);
  }
}

TEST_F(UartTest, OpenWithoutUartGives8906AndTakesNothing) {
  PortRecord* port = nullptr;
  Driver.OpenPort(port, 1, 100, 100);  // nothing answers at 0x2F8: every register reads 0xFF
  EXPECT_EQ(PortStatus, kPortNoUart);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(HeapBytesInUse(), 0u);
  EXPECT_EQ(OpenPorts[1], nullptr);
  // The refused COM2 used up no table entry: COM1 still gets the first one, index 1.
  PortRecord* com1 = Open(0);
  EXPECT_EQ(com1->tableIndex, 1);
}

TEST_F(UartTest, OpenOutOfMemoryLeavesNothingAllocated) {
  // Room for the record and one and a half buffers. The whole open needs sizeof(PortRecord) + 200,
  // so it fails 50 bytes short, and whatever was allocated by then has to be given back.
  SetHeapLimit(sizeof(PortRecord) + 100 + 50);
  PortRecord* port = nullptr;
  Driver.OpenPort(port, 0, 100, 100);
  EXPECT_EQ(PortStatus, kPortOutOfMemory);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(HeapBytesInUse(), 0u);
}

// Follows an interrupt's whole path: the vector, the UART's enable register, the OUT2 gate in
// modem control and the interrupt controller's mask. One closed link would keep the handler from
// running.
TEST_F(UartTest, OpenActivatesThePort) {
  hw::SetVector(0x0C, SentinelHandler);
  PortRecord* port = Open(0, 100, 200);
  EXPECT_EQ(port->base, kCom1);
  EXPECT_EQ(port->irq, 4);
  EXPECT_EQ(port->vector, 0x0C);
  EXPECT_EQ(port->options, kOptOpenDefault);
  EXPECT_EQ(port->tableIndex, 1);
  EXPECT_EQ(OpenPorts[1], port);
  EXPECT_EQ(port->savedState.oldVector, SentinelHandler);
  EXPECT_NE(hw::GetVector(0x0C), SentinelHandler);
  // Receive data (0x01), line status (0x04) and modem status (0x08) are on. The transmitter
  // interrupt (0x02) stays off while there is nothing to send.
  EXPECT_EQ(Reg(kCom1, 1), 0x0D);
  EXPECT_EQ(Reg(kCom1, 4) & 0x08, 0x08);
  // A clear bit in the controller's mask lets the request through; bit 4 belongs to IRQ 4.
  EXPECT_EQ(hw::In(0x21) & 0x10, 0);
  EXPECT_TRUE(CarrierDetect(port));
  // The record plus the two buffers of 100 and 200 bytes, with nothing else taken from the heap.
  EXPECT_EQ(HeapBytesInUse(), sizeof(PortRecord) + 300);
}

// Four ports fill the table. Closing the second frees entry 2, and the next open must reuse that
// entry together with its handler, though the port is COM5.
TEST_F(UartTest, FifthOpenGives2900) {
  UartRig five{1, 2, 3, 4, 5};
  std::vector<PortRecord*> ports;
  for (uint8_t com = 0; com < 4; ++com) ports.push_back(Open(com));
  PortRecord* fifth = nullptr;
  Driver.OpenPort(fifth, 4, 100, 100);
  EXPECT_EQ(PortStatus, kPortNoEntry);
  EXPECT_EQ(fifth, nullptr);
  ClosePort(ports[1]);
  Driver.OpenPort(fifth, 4, 100, 100);
  EXPECT_EQ(PortStatus, kPortOk);
  EXPECT_EQ(fifth->tableIndex, 2);
  EXPECT_EQ(fifth->handlerIndex, 2);
}

TEST_F(UartTest, Com3InModeTwoUsesTheStandardSetWhateverSetPortAddressSaid) {
  UartRig com3{3};
  // These values must have no effect: the port below opens at 0x3E8 with IRQ 4 and vector 0x0C.
  SetPortAddress(2, 0x3220, 5, 0x0D);
  PortRecord* port = Open(2);
  EXPECT_EQ(port->base, 0x3E8);
  EXPECT_EQ(port->irq, 4);
  EXPECT_EQ(port->vector, 0x0C);
  EXPECT_FALSE(IsPs2Class());
}

TEST_F(UartTest, SetPortAddressMovesOtherPortsAndKeepsZeroFields) {
  UartRig moved{5};
  // A zero IRQ or vector means keep the present one, so just the base changes here.
  SetPortAddress(0, 0x4220, 0, 0);  // COM1 now at COM5's base, same IRQ and vector
  PortRecord* port = Open(0);
  EXPECT_EQ(port->base, 0x4220);
  EXPECT_EQ(port->irq, 4);
  EXPECT_EQ(port->vector, 0x0C);
  // Index 9 is refused here, and IRQ 16 below it, since a PC has IRQs 0 to 15.
  SetPortAddress(9, 0x3F8, 4, 0x0C);
  EXPECT_EQ(PortStatus, kPortBadArgument);
  SetPortAddress(1, 0x2F8, 16, 0x0B);
  EXPECT_EQ(PortStatus, kPortBadArgument);
}

struct LineCase {
  int32_t baud;
  uint8_t parity, dataBits, stopBits;
  uint16_t status;
  uint16_t divisor;  // as the UART holds it afterwards
  uint8_t lcr;
};

// The rows build on one another: a refused row expects the divisor and frame that the last
// accepted row left, so their order matters. The divisor is 115200 / baud rounded down, as in
// 115200 / 110 = 1047. The frame 0x1E is 7 data bits (0x02), two stop bits (0x04) and even parity
// (0x18).
TEST_F(UartTest, SetLineTable) {
  const LineCase cases[] = {
      {2400, 0, 8, 1, kPortOk, 48, 0x03},  {19200, 2, 7, 2, kPortOk, 6, 0x1E},
      {110, 1, 5, 1, kPortOk, 1047, 0x08}, {115200, 4, 6, 1, kPortOk, 1, 0x39},
      {0, 3, 8, 1, kPortOk, 1, 0x2B},  // frame only: the divisor stays
      {109, 0, 8, 1, 18903, 1, 0x2B},      {115201, 0, 8, 1, 18903, 1, 0x2B},
      {-1, 0, 8, 1, 18903, 1, 0x2B},       {9600, 5, 8, 1, 18904, 1, 0x2B},
      {9600, 0, 9, 1, 18904, 1, 0x2B},     {9600, 0, 8, 3, 18904, 1, 0x2B},
  };
  PortRecord* port = Open();
  for (const LineCase& c : cases) {
    SetLine(port, c.baud, c.parity, c.dataBits, c.stopBits);
    EXPECT_EQ(PortStatus, c.status) << c.baud;
    EXPECT_EQ(Divisor(kCom1), c.divisor) << c.baud;
    EXPECT_EQ(Reg(kCom1, 3), c.lcr) << c.baud;
  }
  // The last accepted rate. Neither the row with baud 0 nor the refused ones after it may change
  // the record.
  EXPECT_EQ(port->baud, 115200);
  EXPECT_EQ(rig.Line(1).speed, 115200);
}

TEST_F(UartTest, GetLineReadsTheHardwareBack) {
  PortRecord* port = Open();
  SetLine(port, 2400, 2, 7, 2);
  // Spoils the record's copy so that the two calls can be told apart: with false GetLine answers
  // from the record and gives 0, with true it works the rate out from the registers and also
  // repairs the record.
  port->baud = 0;
  port->parity = 0;
  int32_t baud = 0;
  uint8_t parity = 0, dataBits = 0, stopBits = 0;
  GetLine(port, baud, parity, dataBits, stopBits, false);
  EXPECT_EQ(baud, 0);
  GetLine(port, baud, parity, dataBits, stopBits, true);
  EXPECT_EQ(baud, 2400);
  EXPECT_EQ(parity, 2);
  EXPECT_STREQ(ParityName(parity), "Even");
  EXPECT_EQ(dataBits, 7);
  EXPECT_EQ(stopBits, 2);
  EXPECT_EQ(port->baud, 2400);
}

TEST_F(UartTest, SendsQueuedCharactersToTheLine) {
  PortRecord* port = Open();
  ASSERT_TRUE(hw::InterruptsEnabled());
  for (char ch : std::string("Hello, caller")) WriteChar(port, static_cast<uint8_t>(ch));
  EXPECT_EQ(PortStatus, kPortOk);
  EXPECT_TRUE(hw::InterruptsEnabled());  // each critical section ended, the one that sent too
  EXPECT_EQ(rig.Line(1).sent, "H");      // the rest waits for the transmitter-empty interrupt
  // Of 13 characters the first went straight to the UART and 12 wait in the ring.
  EXPECT_EQ(port->outCount, 12);
  hw::DeliverInterrupts();  // the program's next wait: one handler entry sends the run
  EXPECT_EQ(rig.Line(1).sent, "Hello, caller");
  EXPECT_EQ(port->outCount, 0);
  EXPECT_TRUE(port->txIdle);
  EXPECT_EQ(Reg(kCom1, 1), 0x0D);  // the transmitter interrupt is off again
  // The driver has to restore the interrupt state it found. Enabling unconditionally at the end of
  // WriteChar would open the caller's critical section too early.
  hw::DisableInterrupts();
  WriteChar(port, '!');  // sent at once, inside a critical section of the caller's own
  EXPECT_FALSE(hw::InterruptsEnabled());
  hw::EnableInterrupts();
  EXPECT_EQ(rig.Line(1).sent, "Hello, caller!");
}

// What a long send leaves after each of the program's waits: the line's bytes, the ring and the
// transmitter as the driver keeps them, the registers that a read does not change, the
// controller's request; at the end the interrupt identification as well.
struct SendTrace {
  std::vector<std::string> steps;
  // Kept apart from the steps because it is the one result meant to differ between the two send
  // paths.
  uint64_t handedOver = 0;
};

// At namespace scope because the counting handler is a lambda without captures. SendWithFlow sets
// both anew on each call.
hw::InterruptHandler driverHandler = nullptr;
int handlerEntries = 0;

// The line: a window, then Send, until the peer stalls after two handler entries' worth; then it
// reads. With `window` false it has none and takes runs through Send (a line with an encoder).
SendTrace SendWithFlow(void (*flow)(PortRecord* port), bool window = true) {
  UartRig rig{1};
  FakeLine& line = rig.Line(1);
  if (window) {
    // The window takes 1500 bytes and Send another 548, together 2048 or two handler entries of
    // 1024. The other branch gives the same total through Send alone, so both lines stall at the
    // same character.
    line.OpenWindow(1500);
    line.room = 548;
  } else {
    line.runsBySend = true;
    line.room = 2048;
  }
  PortRecord* port = nullptr;
  // The send ring must hold what is written in one go: 3073 characters, well below 4000.
  Driver.OpenPort(port, 0, 256, 4000);
  if (flow != nullptr) flow(port);
  // The handler's entries counted: each serves at most its budget of register reads.
  driverHandler = hw::GetVector(port->vector);
  handlerEntries = 0;
  // Installed after the driver's own handler was saved; the other way round the lambda would call
  // itself without end.
  hw::SetVector(port->vector, [] {
    ++handlerEntries;
    driverHandler();
  });
  // One character sent at once, then three handler entries' budgets of them.
  std::string text;
  // Printable characters that repeat after 90. As 1024 is no multiple of 90, a block lost, doubled
  // or moved by a handler's budget changes the text on the line.
  for (int i = 0; i < 1 + 3 * 1024; ++i) text += static_cast<char>(' ' + i % 90);
  WriteChars(port, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  SendTrace trace;
  // Each step is a plain string, so a mismatch prints the whole state with its labels.
  auto snapshot = [&] {
    trace.steps.push_back(
        line.Wire() + " out " + std::to_string(port->outCount) + " idle " +
        std::to_string(port->txIdle) + " thr " + std::to_string(port->thrIntEnabled) + " lsr " +
        std::to_string(port->lsrShadow) + " ier " + std::to_string(Reg(kCom1, 1)) + " mcr " +
        std::to_string(Reg(kCom1, 4)) + " irr " + std::to_string(pic::Requested(false)) +
        " entries " + std::to_string(handlerEntries));
  };
  for (int wait = 0; wait < 6; ++wait) {
    hw::DeliverInterrupts();
    snapshot();
    // Frees the peer after the fourth wait's first snapshot. The steps before it record the stall,
    // the later ones the recovery.
    if (wait == 3) line.room = SIZE_MAX;
    rig.Tick();
    snapshot();
  }
  // Left to the end because reading the interrupt identification can acknowledge a pending
  // transmitter interrupt, and reading line status clears its error bits. Done between waits,
  // either would disturb the run being traced.
  trace.steps.push_back("iir " + std::to_string(Reg(kCom1, 2)) + " lsr " +
                        std::to_string(Reg(kCom1, 5)));
  trace.handedOver = rig.Model(1).BytesTakenInRuns();
  Driver.ClosePort(port);
  return trace;
}

// Without flow control the handler hands the model whole runs; with it, every character goes
// its own way through the registers. Either way the line, the driver and the card end the same
// after every wait, through a window that fills and a peer that stalls, and on a line with no
// window whose Send takes the runs.
TEST(UartRunTest, FlowControlKeepsTheCharacterPathAndTheResultIsTheSame) {
  // The flow control is switched on but never holds the sender here: its presence alone selects
  // the character path.
  const struct {
    const char* name;
    void (*flow)(PortRecord* port);
  } cases[] = {
      {"CTS", [](PortRecord* p) { SetHardwareFlow(p, true, 200, 100, 0x08); }},
      {"XON/XOFF", [](PortRecord* p) { SetSoftwareFlow(p, true, 200, 100, 0x03); }},
  };
  for (const bool window : {true, false}) {
    const SendTrace runs = SendWithFlow(nullptr, window);
    // Proves that the run path was really taken. Otherwise the comparison below could pass by
    // setting the character path against itself.
    EXPECT_GT(runs.handedOver, 1000u);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (window ? ", window" : ", runs through Send"));
      const SendTrace characters = SendWithFlow(c.flow, window);
      EXPECT_EQ(characters.handedOver, 0u);
      // Fatal on a mismatch, since the loop below indexes both vectors by the length of one.
      ASSERT_EQ(characters.steps.size(), runs.steps.size());
      for (size_t i = 0; i < runs.steps.size(); ++i)
        EXPECT_EQ(characters.steps[i], runs.steps[i]) << "step " << i;
    }
  }
}

// The 25 characters are chosen to fill everything exactly: 3 on the line, 2 in the UART, 20 in the
// ring. The 26th must be refused and leave the queue as it was.
TEST_F(UartTest, AStalledPeerHoldsTheTransmitterAndNothingIsLost) {
  PortRecord* port = Open(0, 100, 20);
  FakeLine& line = rig.Line(1);
  line.room = 3;
  const std::string text = "0123456789abcdefghijKLMNO";
  for (char ch : text) {
    WriteChar(port, static_cast<uint8_t>(ch));
    EXPECT_EQ(PortStatus, kPortOk);
    hw::DeliverInterrupts();  // the program waits a moment after each character
  }
  // the line took 3, the UART holds 2, the ring 20
  EXPECT_EQ(line.sent, "012");
  EXPECT_EQ(port->outCount, 20);
  const uint16_t before = port->outCount;
  WriteChar(port, 'Z');
  EXPECT_EQ(PortStatus, 12921);
  EXPECT_EQ(port->outCount, before);
  // One tick with the peer reading again empties the UART and the ring in order. The refused 'Z'
  // must not turn up.
  line.room = SIZE_MAX;
  rig.Tick();
  EXPECT_EQ(line.sent, text);
  EXPECT_EQ(port->outCount, 0);
}

TEST_F(UartTest, AModemChangeDuringAStallLosesNothing) {
  PortRecord* port = Open();
  FakeLine& line = rig.Line(1);
  line.room = 0;
  for (char ch : std::string("stall")) WriteChar(port, static_cast<uint8_t>(ch));
  // The change must reach the driver as a modem status interrupt while the UART is still full,
  // which is why a tick comes before the peer starts to read again.
  line.dsr = false;  // the handler's transmit step now waits for a holding register that stays full
  rig.Tick();
  line.room = SIZE_MAX;
  rig.Tick();
  EXPECT_EQ(line.sent, "stall");
}

TEST_F(UartTest, ReadCharOnAnEmptyBuffer) {
  PortRecord* port = Open();
  // Starts as 0 so that the 0xFF below must come from ReadChar itself.
  uint8_t ch = 0;
  ReadChar(port, ch);
  EXPECT_EQ(ch, 0xFF);
  EXPECT_EQ(PortStatus, kPortBufferEmpty);
}

TEST_F(UartTest, ReceivesWhatTheCallerTypes) {
  PortRecord* port = Open();
  rig.Line(1).Type("dir\r");
  rig.Tick(4);
  EXPECT_EQ(ReadAll(port), "dir\r");
  EXPECT_EQ(PortStatus, kPortOk);
}

struct ErrorCase {
  uint8_t lsrBits;
  uint16_t status;
};

// The error goes with the first character read and is gone by the second; the character itself is
// still delivered. With parity (0x04) and framing (0x08) both set, parity wins and gives 12902.
// Both characters are read in each round, so the next one starts with an empty ring.
TEST_F(UartTest, LineErrorIsReportedOnceWithTheNextCharacter) {
  const ErrorCase cases[] = {{0x04, 12902}, {0x08, 12903}, {0x02, 12901}, {0x0C, 12902}};
  PortRecord* port = Open();
  for (const ErrorCase& c : cases) {
    rig.Model(1).InjectLineError(c.lsrBits);
    rig.Line(1).Type("ab");
    rig.Tick(3);
    uint8_t ch = 0;
    ReadChar(port, ch);
    EXPECT_EQ(ch, 'a');
    EXPECT_EQ(PortStatus, c.status) << int(c.lsrBits);
    ReadChar(port, ch);
    EXPECT_EQ(ch, 'b');
    EXPECT_EQ(PortStatus, kPortOk);
  }
}

// A full ring keeps what it has and drops the newcomers: of 15 characters the first ten stay and
// five are counted. The loss is reported with the next read, once, and that read still returns its
// character.
TEST_F(UartTest, DroppedCharactersAreReportedOnTheOldest) {
  PortRecord* port = Open(0, 10, 10);
  rig.Line(1).Type("0123456789ABCDE");
  rig.Tick(20);
  EXPECT_EQ(port->inCount, 10);
  EXPECT_EQ(port->overflowCount, 5);
  uint8_t ch = 0;
  ReadChar(port, ch);
  EXPECT_EQ(ch, '0');
  EXPECT_EQ(PortStatus, 12921);
  ReadChar(port, ch);
  EXPECT_EQ(ch, '1');
  EXPECT_EQ(PortStatus, kPortOk);
}

// About 69990 characters find the ring full, more than 16 bits can count. The count has to stop at
// 0xFFFF; wrapped, it would show 4454, and a flood of the right length would even look like no
// loss.
TEST_F(UartTest, AFloodNeverWrapsTheDropCount) {
  PortRecord* port = Open(0, 10, 10);
  // The highest rate, so that the flood arrives within the ticks given; the check on the incoming
  // queue confirms it did.
  SetLine(port, 115200, 0, 8, 1);
  rig.Line(1).Type(std::string(70000, 'x'));
  rig.Tick(200);
  EXPECT_TRUE(rig.Line(1).incoming.empty());
  EXPECT_EQ(port->overflowCount, 0xFFFF);
  uint8_t ch = 0;
  ReadChar(port, ch);
  EXPECT_EQ(PortStatus, 12921);
}

TEST_F(UartTest, CarrierDropWhileSendingIsSeen) {
  PortRecord* port = Open();
  FakeLine& line = rig.Line(1);
  line.room = 0;
  for (char ch : std::string("page of text")) WriteChar(port, static_cast<uint8_t>(ch));
  line.carrier = false;
  rig.Tick();
  // Bit 0x80 is the carrier itself and 0x08 says that it changed. The shadow holds on to the
  // change after the register has been read.
  EXPECT_EQ(port->msrShadow & 0x08, 0x08);
  EXPECT_EQ(port->msrShadow & 0x80, 0);
  EXPECT_FALSE(CarrierDetect(port));
  // The call returns the shadow as it was and then keeps just the bits in the mask. With 0xF0 the
  // levels stay and the change bits are consumed, so a carrier drop is seen once.
  EXPECT_EQ(ModemStatus(port, 0xF0) & 0x08, 0x08);
  EXPECT_EQ(port->msrShadow & 0x08, 0);
}

TEST_F(UartTest, CloseAfterClearingOptions30KeepsTheLinesUp) {
  hw::SetVector(0x0C, SentinelHandler);
  PortRecord* port = Open();
  // Option 0x20 makes a close drop DTR and RTS, so it has to be off before the close for a caller
  // to stay connected.
  ClearPortOptions(port, 0x30);
  SetDtr(port, true);
  SetRts(port, true);
  FakeLine& line = rig.Line(1);
  EXPECT_TRUE(line.dtr && line.rts);
  ClosePort(port);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(Reg(kCom1, 4), 0x03);  // DTR and RTS kept, OUT2 off
  EXPECT_TRUE(line.dtr && line.rts);
  EXPECT_EQ(hw::GetVector(0x0C), SentinelHandler);
  EXPECT_EQ(hw::In(0x21) & 0x10, 0x10);
  EXPECT_EQ(OpenPorts[1], nullptr);
  EXPECT_EQ(HeapBytesInUse(), 0u);
}

TEST_F(UartTest, CloseWithDefaultOptionsPutsTheUartBackAndDropsTheLines) {
  // Leaves the UART as an earlier program might. Bit 0x80 goes on before the divisor is written,
  // and writing the frame 0x1B last turns it off again. Divisor 12 is 9600 baud, which the open
  // must find.
  hw::Out(kCom1 + 4, 0x03);
  hw::Out(kCom1 + 3, 0x80);
  hw::Out(kCom1 + 0, 0x0C);
  hw::Out(kCom1 + 1, 0x00);
  hw::Out(kCom1 + 3, 0x1B);
  hw::SetVector(0x0C, SentinelHandler);
  PortRecord* port = Open();
  EXPECT_EQ(port->baud, 9600);
  // Changes rate and frame so that the close has something to put back.
  SetLine(port, 2400, 0, 8, 1);
  ClosePort(port);
  EXPECT_EQ(Divisor(kCom1), 12);
  EXPECT_EQ(Reg(kCom1, 3), 0x1B);
  EXPECT_EQ(Reg(kCom1, 4), 0x00);  // option 0x20 drops DTR, RTS and OUT2
  EXPECT_EQ(Reg(kCom1, 1), 0x00);
  EXPECT_EQ(hw::GetVector(0x0C), SentinelHandler);
}

// CloseAllPorts works from the table and is not given the callers' pointers, so com1 and com2
// point at released records afterwards and must not be used.
TEST_F(UartTest, CloseAllPortsClosesEveryOpenPort) {
  UartRig two{1, 2};
  hw::SetVector(0x0B, SentinelHandler);
  PortRecord* com1 = Open(0);
  PortRecord* com2 = Open(1);
  EXPECT_EQ(com1->tableIndex, 1);
  EXPECT_EQ(com2->tableIndex, 2);
  CloseAllPorts();
  EXPECT_EQ(OpenPorts[1], nullptr);
  EXPECT_EQ(OpenPorts[2], nullptr);
  EXPECT_EQ(HeapBytesInUse(), 0u);
  EXPECT_EQ(hw::GetVector(0x0B), SentinelHandler);
}

TEST_F(UartTest, DrainOutputCases) {
  PortRecord* port = Open();
  FakeLine& line = rig.Line(1);
  DrainOutput(port, 100);  // empty: at once
  EXPECT_EQ(PortStatus, kPortOk);

  line.room = 0;
  for (char ch : std::string("waiting")) WriteChar(port, static_cast<uint8_t>(ch));
  const uint32_t start = fake_clock::Now();
  // The wait ends once more ticks than the limit have passed: a limit of 0 takes one tick, and the
  // limit of 5 in the next test takes six.
  DrainOutput(port, 0);
  EXPECT_EQ(PortStatus, 12923);
  EXPECT_EQ(fake_clock::Now(), start + 1);

  line.room = SIZE_MAX;
  // No tick is given by the test here, so the characters go out while DrainOutput itself waits.
  DrainOutput(port, 100);
  EXPECT_EQ(PortStatus, kPortOk);
  EXPECT_EQ(line.sent, "waiting");
}

TEST_F(UartTest, DrainOutputUnderCtsHoldTimesOut) {
  PortRecord* port = Open();
  FakeLine& line = rig.Line(1);
  SetHardwareFlow(port, true, 100, 50, 0x08);
  line.cts = false;
  // The driver learns of the lowered CTS from the modem status interrupt. Without this tick the
  // first character would still go out at once.
  rig.Tick();
  for (char ch : std::string("held")) WriteChar(port, static_cast<uint8_t>(ch));
  // Bit 1 marks a hold by CTS, bit 2 one by XOFF. While held, even the first character stays in
  // the ring, so outCount is 4 and not 3.
  EXPECT_EQ(port->txBlocked, 1);
  EXPECT_EQ(HardwareFlowState(port), 2);
  const uint32_t start = fake_clock::Now();
  DrainOutput(port, 5);
  EXPECT_EQ(PortStatus, 12923);
  EXPECT_EQ(fake_clock::Now(), start + 6);
  EXPECT_EQ(port->outCount, 4);
  EXPECT_EQ(line.sent, "");
  line.cts = true;
  rig.Tick();
  EXPECT_EQ(line.sent, "held");
}

// Records every register access of the device it wraps.
class AccessLog : public hw::PortDevice {
 public:
  explicit AccessLog(hw::PortDevice* inner) : inner_(inner) {}
  uint8_t Read(uint16_t offset) override {
    // One digit per register read, which works because the offsets run from 0 to 7. Writes are
    // passed on without an entry.
    log += static_cast<char>('0' + offset);
    return inner_->Read(offset);
  }
  void Write(uint16_t offset, uint8_t value) override { inner_->Write(offset, value); }
  std::string log;

 private:
  // Borrowed: the wrapped device has to outlive the log.
  hw::PortDevice* inner_;
};

TEST_F(UartTest, AFullFifoIsDrainedInOneHandlerPass) {
  hw::Out(kCom1 + 2, 0xC1);  // the FIFO was left on, trigger 14
  PortRecord* port = Open();
  EXPECT_EQ(ClassifyUart(kCom1, false), kUart16550A);
  // Mapped after the open and the classification, so their register reads stay out of the log.
  AccessLog log(&rig.Model(1));
  hw::MapPorts(kCom1, 8, &log);
  rig.Line(1).Type("fourteen bytes");
  rig.Tick();
  EXPECT_EQ(ReadAll(port), "fourteen bytes");
  // IIR, then RBR and LSR for each character, then IIR with nothing pending, then the re-arm.
  std::string expected = "2";
  // Each character costs two reads, which makes 31 in all with the three around them. An extra
  // entry or a second pass would show as additional digits.
  for (int i = 0; i < 14; ++i) expected += "05";
  expected += "21";
  EXPECT_EQ(log.log, expected);
  // The log is a local, so the model must be back on these ports before it goes out of scope and
  // the rig is taken down.
  hw::MapPorts(kCom1, 8, &rig.Model(1));
}

// XOFF is 0x13 and XON 0x11. The first half has the peer stop and restart the sender, the second
// has the driver stop and restart the peer by the receive ring's level.
TEST_F(UartTest, SoftwareFlowBothWays) {
  PortRecord* port = Open(0, 40, 40);
  FakeLine& line = rig.Line(1);
  SetSoftwareFlow(port, true, 20, 10, 0x03);
  EXPECT_EQ(SoftwareFlowState(port), 1);
  line.Type("\x13");
  rig.Tick();
  for (char ch : std::string("out")) WriteChar(port, static_cast<uint8_t>(ch));
  EXPECT_EQ(port->txBlocked, 2);
  EXPECT_EQ(SoftwareFlowState(port), 2);
  EXPECT_EQ(line.sent, "");
  line.Type("\x11");
  rig.Tick();
  EXPECT_EQ(line.sent, "out");

  line.Type(std::string(25, 'r'));
  rig.Tick(30);
  EXPECT_TRUE(port->xoffSent);
  EXPECT_EQ(line.sent, "out\x13");
  // Exactly the 25 letters: the XOFF and XON received earlier were acted on and never entered the
  // ring.
  EXPECT_EQ(port->inCount, 25);
  // The reads below stop with nine left, under the low level of 10. By then the XON must have been
  // sent, from within ReadChar, since no tick passes.
  uint8_t ch = 0;
  while (port->inCount >= 10) ReadChar(port, ch);
  EXPECT_FALSE(port->xoffSent);
  EXPECT_EQ(line.sent, "out\x13\x11");
  EXPECT_EQ(SoftwareFlowState(port), 1);
}

// The upper level may not exceed the buffer (41 of 40), nor the lower level the upper (21 over
// 20). A refused call must leave flow control off.
TEST_F(UartTest, SoftwareFlowLevelsAreChecked) {
  PortRecord* port = Open(0, 40, 40);
  SetSoftwareFlow(port, true, 41, 10, 0x01);
  EXPECT_EQ(PortStatus, 18901);
  SetSoftwareFlow(port, true, 20, 21, 0x01);
  EXPECT_EQ(PortStatus, 18901);
  EXPECT_EQ(port->swFlowOptions, 0);
  SetHardwareFlow(port, true, 20, 10, 0);
  EXPECT_EQ(PortStatus, 18904);
  SetHardwareFlow(port, true, 9, 9, 0x01);
  EXPECT_EQ(PortStatus, 18901);
  EXPECT_EQ(HardwareFlowState(port), 0);
}

TEST_F(UartTest, DisablingSoftwareFlowSendsTheOwedXon) {
  PortRecord* port = Open(0, 40, 40);
  FakeLine& line = rig.Line(1);
  SetSoftwareFlow(port, true, 10, 10, 0x01);
  line.Type(std::string(12, 'r'));
  rig.Tick(15);
  EXPECT_TRUE(port->xoffSent);
  // The ring still holds 12 characters, above the lower level, but the peer must be released now:
  // once flow control is off, no later read would send the XON.
  SetSoftwareFlow(port, false, 0, 0, 0);
  EXPECT_EQ(line.sent, "\x13\x11");
  EXPECT_EQ(SoftwareFlowState(port), 0);
}

TEST_F(UartTest, HardwareReceiveFlowDropsAndRaisesRts) {
  PortRecord* port = Open(0, 40, 40);
  FakeLine& line = rig.Line(1);
  // RTS has to be up first, or its drop at the upper level could not be seen.
  SetRts(port, true);
  SetHardwareFlow(port, true, 20, 10, 0x02);
  line.Type(std::string(25, 'r'));
  rig.Tick(30);
  EXPECT_TRUE(port->hwRxStopped);
  EXPECT_FALSE(line.rts);
  EXPECT_EQ(HardwareFlowState(port), 3);
  uint8_t ch = 0;
  while (port->inCount >= 10) ReadChar(port, ch);
  EXPECT_FALSE(port->hwRxStopped);
  EXPECT_TRUE(line.rts);
  line.Type(std::string(25, 'r'));
  rig.Tick(30);
  EXPECT_FALSE(line.rts);
  // Emptying the ring by a flush must raise RTS just as reading does, or the peer would wait for
  // good.
  FlushBuffers(port, true, false);
  EXPECT_TRUE(line.rts);
  EXPECT_EQ(port->inCount, 0);
}

TEST_F(UartTest, PeekChar) {
  PortRecord* port = Open(0, 10, 10);
  rig.Line(1).Type("0123456789");
  rig.Tick(12);
  uint8_t ch = 0;
  for (int i = 0; i < 7; ++i) ReadChar(port, ch);  // the oldest now sits near the end of the ring
  rig.Line(1).Type("abc");
  rig.Tick(4);
  // Positions count from 1 at the oldest character. Three are left at the ring's end, so position
  // 4 is the first that wraps to its start. Past the count and at 0 the character is 0xFF, with
  // different codes.
  struct {
    uint16_t position;
    uint8_t ch;
    uint16_t status;
  } cases[] = {{1, '7', 0}, {3, '9', 0},     {4, 'a', 0},
               {6, 'c', 0}, {7, 0xFF, 2922}, {0, 0xFF, 18904}};
  for (const auto& c : cases) {
    PeekChar(port, ch, c.position);
    EXPECT_EQ(ch, c.ch) << c.position;
    EXPECT_EQ(PortStatus, c.status) << c.position;
  }
  EXPECT_EQ(port->inCount, 6);
}

TEST_F(UartTest, StartTransmitOnAnEmptyRingSendsNothing) {
  PortRecord* port = Open();
  // Taking a character from an empty ring would put a stray byte on the line and turn the unsigned
  // count 0 into 65535.
  StartTransmit(port);
  EXPECT_EQ(rig.Line(1).sent, "");
  EXPECT_EQ(port->outCount, 0);
}

TEST_F(UartTest, FlushBuffersEmptiesBothRings) {
  PortRecord* port = Open();
  // Keeps the output from leaving by itself, so that an empty ring is the work of the flush.
  rig.Line(1).room = 0;
  rig.Line(1).Type("in");
  rig.Tick(3);
  for (char ch : std::string("outgoing")) WriteChar(port, static_cast<uint8_t>(ch));
  FlushBuffers(port, true, true);
  uint16_t inFree = 0, outFree = 0, inUsed = 0, outUsed = 0;
  BufferStatus(port, inFree, outFree, inUsed, outUsed);
  EXPECT_EQ(inUsed, 0);
  EXPECT_EQ(outUsed, 0);
  EXPECT_EQ(inFree, 256);
  EXPECT_EQ(OutputFree(port), 256);
}

TEST_F(UartTest, OpenPortWithLine) {
  PortRecord* port = nullptr;
  OpenPortWithLine(port, 0, 38400, 0, 8, 1, 100, 100, 0x0040);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->options, 0x0040);
  EXPECT_EQ(Divisor(kCom1), 3);
  EXPECT_TRUE(rig.Line(1).dtr && rig.Line(1).rts);
  ClosePort(port);

  hw::SetVector(0x0C, SentinelHandler);
  // 50 baud lies below the lowest rate, 110. The caller gets null and so could not close anything,
  // which is why the vector, the table entry and the memory must all be as before.
  OpenPortWithLine(port, 0, 50, 0, 8, 1, 100, 100, 0x0040);
  EXPECT_EQ(PortStatus, 18903);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(OpenPorts[1], nullptr);
  EXPECT_EQ(HeapBytesInUse(), 0u);
  EXPECT_EQ(hw::GetVector(0x0C), SentinelHandler);
  EXPECT_NE(Open(), nullptr);
}

TEST_F(UartTest, ErrorProcedureSeesReportedCodes) {
  PortRecord* port = Open();
  // Static so that the lambda without captures can reach it, and therefore cleared by hand.
  static std::vector<uint16_t> seen;
  seen.clear();
  port->errorProc = [](void*, uint16_t& code) {
    seen.push_back(code);
    // A change made by the procedure does not reach PortStatus, which still ends as 18903.
    code = 1;
  };
  uint8_t ch = 0;
  ReadChar(port, ch);
  SetLine(port, 1, 0, 8, 1);
  EXPECT_EQ(seen, (std::vector<uint16_t>{12922, 18903}));
  EXPECT_EQ(PortStatus, 18903);
}

TEST_F(UartTest, SendBreakSendsANullAndRestoresTheFrame) {
  PortRecord* port = Open();
  SetLine(port, 9600, 0, 8, 1);
  SendBreak(port);
  // Built by length, since a plain literal would end at the null and compare as empty.
  EXPECT_EQ(rig.Line(1).sent, std::string(1, '\0'));
  EXPECT_EQ(Reg(kCom1, 3), 0x03);
}

// A UART of another kind, register by register: what the probes of detection see.
class ScriptedUart : public hw::PortDevice {
 public:
  uint8_t ierMask = 0x0F;   // bits IER keeps
  uint8_t ierFloor = 0x00;  // bits IER shows whatever was written
  bool scratchHolds = true;
  uint8_t fifoBits = 0x00;  // IIR bits 6-7 once FCR asked for the FIFO
  uint8_t Read(uint16_t offset) override {
    switch (offset) {
      case 1: return static_cast<uint8_t>((ier_ & ierMask) | ierFloor);
      case 2: return static_cast<uint8_t>(0x01 | (fifoOn_ ? fifoBits : 0));
      // Holding register and transmitter both empty, so a wait for the transmitter ends at once.
      case 5: return 0x60;
      case 7: return scratchHolds ? scratch_ : 0x00;
      default: return 0x00;
    }
  }
  void Write(uint16_t offset, uint8_t value) override {
    if (offset == 1) ier_ = value;
    if (offset == 2) fifoOn_ = value & 0x01;
    if (offset == 7) scratch_ = value;
  }

 private:
  uint8_t ier_ = 0;
  uint8_t scratch_ = 0;
  bool fifoOn_ = false;
};

// Each row bends one answer of an otherwise plain UART. Enable bits 4 to 7 must read as zero and
// the rest must clear, or nothing is there; then the scratch register and the two FIFO bits tell
// the kinds apart. FIFO bits 01 count as no FIFO.
TEST_F(UartTest, DetectionAndClassificationTable) {
  struct {
    const char* name;
    ScriptedUart uart;
    UartType type;
  } cases[] = {
      {"IER top bits set",
       [] {
         ScriptedUart u;
         u.ierFloor = 0x30;
         return u;
       }(),
       kNoUart},
      {"IER does not clear",
       [] {
         ScriptedUart u;
         u.ierFloor = 0x01;
         return u;
       }(),
       kNoUart},
      {"no scratch register",
       [] {
         ScriptedUart u;
         u.scratchHolds = false;
         return u;
       }(),
       kUart8250B},
      {"no FIFO", ScriptedUart{}, kUart16450},
      {"FIFO bits 10",
       [] {
         ScriptedUart u;
         u.fifoBits = 0x80;
         return u;
       }(),
       kUart16550},
      {"FIFO bits 11",
       [] {
         ScriptedUart u;
         u.fifoBits = 0xC0;
         return u;
       }(),
       kUart16550A},
      {"FIFO bits 01",
       [] {
         ScriptedUart u;
         u.fifoBits = 0x40;
         return u;
       }(),
       kUart16450},
  };
  for (auto& c : cases) {
    hw::MapPorts(0x2F8, 8, &c.uart);
    EXPECT_EQ(ClassifyUart(0x2F8, true), c.type) << c.name;
    PortRecord* port = nullptr;
    Driver.OpenPort(port, 1, 100, 100);
    EXPECT_EQ(PortStatus, c.type == kNoUart ? kPortNoUart : kPortOk) << c.name;
    if (port != nullptr) {
      EXPECT_EQ(port->isType1Uart, c.type == kUart8250B) << c.name;
    }
    // Closed while the scripted device is still mapped, because closing works on its registers.
    // Where nothing was found, port is null here.
    ClosePort(port);
    hw::MapPorts(0x2F8, 8, nullptr);
  }
  EXPECT_STREQ(UartTypeName(kUart16450), "8250A/16450");
  EXPECT_EQ(ClassifyUart(0x2F8, true), kNoUart);  // nothing there: every register reads 0xFF
}

TEST_F(UartTest, DeactivateAndActivateSwitchTheInterruptPath) {
  PortRecord* port = Open();
  // Masks the controller and lowers OUT2, so the 'x' stays in the UART and never reaches the ring.
  DeactivatePort(port, false);
  EXPECT_EQ(hw::In(0x21) & 0x10, 0x10);
  EXPECT_EQ(Reg(kCom1, 4) & 0x08, 0);
  rig.Line(1).Type("x");
  rig.Tick(2);
  EXPECT_FALSE(CharReady(port));
  ActivatePort(port, true);  // activation clears what the UART held
  rig.Line(1).Type("y");
  rig.Tick(2);
  EXPECT_EQ(ReadAll(port), "y");
}

// What queueing leaves behind, for comparing WriteChars with one WriteChar after another.
struct QueueResult {
  std::string ring;  // the whole ring's bytes
  // Offsets into the ring, not pointers, because the two runs being compared allocate separate
  // buffers.
  long head, tail;
  uint16_t count;
  uint16_t status;
  bool txIdle, thrIntEnabled, interruptsEnabled;
  uint8_t txBlocked;
  std::vector<uint16_t> reported;
  std::string sentAtOnce, sentAfterWait;
  bool operator==(const QueueResult&) const = default;
};

// Lets a failed comparison print both results in readable form. txBlocked goes through int because
// a uint8_t would be printed as a character.
std::ostream& operator<<(std::ostream& os, const QueueResult& r) {
  os << "ring \"" << r.ring << "\" head " << r.head << " tail " << r.tail << " count " << r.count
     << " status " << r.status << " txIdle " << r.txIdle << " thrIntEnabled " << r.thrIntEnabled
     << " interrupts " << r.interruptsEnabled << " txBlocked " << int{r.txBlocked} << " reported "
     << r.reported.size() << " sent at once \"" << r.sentAtOnce << "\" after the wait \""
     << r.sentAfterWait << "\"";
  return os;
}

// Shared with the error procedure in Queue, which cannot capture; Queue empties it before each
// recording.
std::vector<uint16_t> Reported;

struct QueueCase {
  const char* name;
  uint16_t outSize;
  std::string before;  // written one WriteChar at a time first, then the program waits
  size_t lineRoom;     // what the peer takes from then on
  void (*prepare)(PortRecord* port, FakeLine& line, UartRig& rig);
  std::string text;
};

// Both ways start from a fresh rig and the same preparation and differ just in the call that
// queues the text. The result is taken before any further interrupt is delivered, then the line is
// released to see what follows.
QueueResult Queue(const QueueCase& c, bool asRun) {
  UartRig rig{1};
  PortRecord* port = nullptr;
  Driver.OpenPort(port, 0, 64, c.outSize);
  // Gives cells that are never written a known value. Otherwise the two rings could differ by what
  // the heap held before.
  std::fill(port->outBuf, port->outEnd, '.');
  FakeLine& line = rig.Line(1);
  for (char ch : c.before) WriteChar(port, static_cast<uint8_t>(ch));
  hw::DeliverInterrupts();
  line.room = c.lineRoom;
  if (c.prepare != nullptr) c.prepare(port, line, rig);
  // Recording starts after the preparation, so errors raised there are not counted as the text's.
  Reported.clear();
  port->errorProc = [](void*, uint16_t& code) { Reported.push_back(code); };
  const size_t sentBefore = line.sent.size();
  const auto* bytes = reinterpret_cast<const uint8_t*>(c.text.data());
  if (asRun) {
    WriteChars(port, bytes, c.text.size());
  } else {
    for (size_t i = 0; i < c.text.size(); ++i) WriteChar(port, bytes[i]);
  }
  QueueResult r{std::string(reinterpret_cast<char*>(port->outBuf), port->outSize),
                port->outHead - port->outBuf,
                port->outTail - port->outBuf,
                port->outCount,
                PortStatus,
                port->txIdle,
                port->thrIntEnabled,
                hw::InterruptsEnabled(),
                port->txBlocked,
                Reported,
                line.sent.substr(sentBefore),
                ""};
  // One case leaves interrupts off, and without them the rest would never be sent. This comes
  // after the state was recorded, so the comparison still sees them off.
  hw::EnableInterrupts();
  line.room = SIZE_MAX;
  line.cts = true;
  rig.Tick(2);
  r.sentAfterWait = line.sent.substr(sentBefore);
  // Detached first, so that nothing the close reports is added to the list.
  port->errorProc = nullptr;
  Driver.ClosePort(port);
  return r;
}

TEST(UartQueueTest, ARunQueuesAsOneWriteCharAfterAnother) {
  // Two cases turn on the ring's position: 16 characters and then '>' bring it to 17 of 20, so
  // three more end exactly at its end, while ten more put three there and seven at the start. In
  // the overfull case 29 characters meet a ring of 20, so some are lost even with what the UART
  // holds.
  const QueueCase cases[] = {
      {"idle transmitter", 64, "", SIZE_MAX, nullptr, "Hello, caller"},
      {"nothing to queue", 64, "", SIZE_MAX, nullptr, ""},
      {"transmitter running, an error before", 64, "", 0,
       [](PortRecord* p, FakeLine&, UartRig&) {
         WriteChar(p, '>');
         // An old error in PortStatus must be treated alike by both ways of writing.
         PortStatus = kPortBufferFull + kReportedError;
       },
       "queued behind"},
      {"fills the ring to its end", 20, "0123456789abcdef", SIZE_MAX,
       [](PortRecord* p, FakeLine&, UartRig&) { WriteChar(p, '>'); }, "XYZ"},
      {"wraps at the ring's end", 20, "0123456789abcdef", SIZE_MAX,
       [](PortRecord* p, FakeLine&, UartRig&) { WriteChar(p, '>'); }, "ABCDEFGHIJ"},
      {"more than fits: the rest dropped and reported", 20, "", 0, nullptr,
       "0123456789abcdefghijKLMNOPQRS"},
      {"held by CTS", 64, "", SIZE_MAX,
       [](PortRecord* p, FakeLine& line, UartRig& rig) {
         SetHardwareFlow(p, true, 60, 30, 0x08);
         line.cts = false;
         rig.Tick();
       },
       "held"},
      {"held by XOFF", 64, "", SIZE_MAX,
       [](PortRecord* p, FakeLine& line, UartRig& rig) {
         SetSoftwareFlow(p, true, 40, 20, 0x03);
         line.Type("\x13");
         rig.Tick();
       },
       "held too"},
      {"interrupts already off", 64, "", SIZE_MAX,
       [](PortRecord*, FakeLine&, UartRig&) { hw::DisableInterrupts(); }, "quiet"},
      {"unbuffered port", 64, "", 1,
       [](PortRecord* p, FakeLine&, UartRig&) { p->buffered = false; }, "direct"},
  };
  for (const QueueCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The single calls are the reference that the run has to match in each field, the reported
    // errors included.
    const QueueResult one = Queue(c, false);
    const QueueResult run = Queue(c, true);
    EXPECT_EQ(run, one);
  }
}

}  // namespace
