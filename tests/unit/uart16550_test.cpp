// The 16550A model and the interrupt controllers of the simulated PC, at register level.
#include "platform/pc/uart16550.h"

#include <gtest/gtest.h>

#include "platform/hardware.h"
#include "platform/idle.h"
#include "platform/line.h"
#include "platform/pc/machine.h"
#include "platform/pc/pic.h"
#include "tests/support/fake_line.h"

namespace {

enum : uint16_t { kRbr = 0, kIer = 1, kIir = 2, kLcr = 3, kMcr = 4, kLsr = 5, kMsr = 6, kScr = 7 };

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override { pc::Machine.Reset(); }
  void TearDown() override { pc::Machine.Reset(); }
  uint8_t Iir() { return static_cast<uint8_t>(uart.Read(kIir) & 0x0F); }
  bool IrqRequested() { return (pic::Requested(false) & 0x10) != 0; }

  FakeLine line;
  pc::Uart16550 uart{line, 4};
};

TEST_F(ModelTest, PowerOnState) {
  EXPECT_EQ(uart.Read(kIer), 0);
  EXPECT_EQ(uart.Read(kIir), 0x01);
  EXPECT_EQ(uart.Read(kLsr), 0x60);
  EXPECT_EQ(uart.Read(kMsr), 0xB0);  // CTS, DSR and DCD from the line, no change bits
  uart.Write(kScr, 0x5A);
  EXPECT_EQ(uart.Read(kScr), 0x5A);
}

TEST_F(ModelTest, DivisorLatchSetsTheLineSpeed) {
  uart.Write(kLcr, 0x83);
  uart.Write(0, 0x30);
  uart.Write(1, 0x00);
  EXPECT_EQ(uart.Read(0), 0x30);
  EXPECT_EQ(line.speed, 0);  // applied when the latch closes
  uart.Write(kLcr, 0x03);
  EXPECT_EQ(line.speed, 2400);
  EXPECT_EQ(uart.Read(kIer), 0);  // offset 1 is IER again
}

TEST_F(ModelTest, InterruptPrioritiesAndWhatClearsThem) {
  uart.Write(kIer, 0x0F);
  uart.Write(kMcr, 0x08);
  line.Type("a");
  uart.InjectLineError(0x04);
  line.carrier = false;
  uart.Pump();
  uart.InjectLineError(0x02);
  EXPECT_EQ(Iir(), 0x06);  // line status first
  EXPECT_EQ(uart.Read(kLsr) & 0x03, 0x03);
  EXPECT_EQ(Iir(), 0x04);  // received data
  EXPECT_EQ(uart.Read(kRbr), 'a');
  EXPECT_EQ(Iir(), 0x02);            // transmitter empty, cleared by reading IIR
  EXPECT_EQ(Iir(), 0x00);            // modem status
  EXPECT_EQ(uart.Read(kMsr), 0x38);  // DCD changed and now off
  EXPECT_EQ(Iir(), 0x01);
}

// What the idle point may sleep through: nothing while the model has nothing to move; the next
// tick while a received byte waits for its time-out or the line holds more than a pump takes at
// the line's pace; at once when the carrier moved since the modem lines were sampled.
TEST_F(ModelTest, ItsDeadlineIsSetOnlyWhileReceivingOrWhenTheCarrierMoved) {
  uart.Pump();
  EXPECT_EQ(uart.NextDeadline(), idle::kNoDeadline) << "a quiet line";
  uart.Write(2, 0xC1);  // FIFO on, trigger 14
  line.Type("ab");
  uart.Pump();
  EXPECT_EQ(uart.NextDeadline(), idle::kNoDeadline) << "the time-out is shown already";
  EXPECT_EQ(uart.Read(kRbr), 'a');
  const idle::Deadline now = idle::Clock::now();
  const idle::Deadline sits = uart.NextDeadline();
  EXPECT_GT(sits, now) << "a byte that waits for its time-out";
  EXPECT_LE(sits, idle::AfterTicks(1));
  EXPECT_EQ(uart.Read(kRbr), 'b');
  EXPECT_EQ(uart.NextDeadline(), idle::kNoDeadline) << "nothing left";

  uart.Write(kLcr, 0x83);  // 300 baud: a pump takes 16 bytes
  uart.Write(0, 0x80);
  uart.Write(1, 0x01);
  uart.Write(kLcr, 0x03);
  line.Type(std::string(40, 'x'));
  uart.Pump();
  EXPECT_LE(uart.NextDeadline(), idle::AfterTicks(1)) << "the line holds more than the pump took";

  line.carrier = false;
  const idle::Deadline dropped = uart.NextDeadline();
  EXPECT_LE(dropped, idle::Clock::now()) << "the carrier dropped since the last sample";
}

TEST_F(ModelTest, IrqIsRaisedOnlyWithOut2AndAnEnabledCause) {
  uart.Write(kIer, 0x01);
  line.Type("a");
  uart.Pump();
  EXPECT_FALSE(IrqRequested());
  uart.Write(kMcr, 0x08);
  EXPECT_TRUE(IrqRequested());
  EXPECT_EQ(uart.Read(kRbr), 'a');
  EXPECT_EQ(Iir(), 0x01);
}

TEST_F(ModelTest, TransmitterBacksUpWhenTheLineRefuses) {
  line.room = 1;
  uart.Write(kRbr, 'a');
  EXPECT_EQ(uart.Read(kLsr) & 0x60, 0x60);
  uart.Write(kRbr, 'b');  // to the shift register, refused there
  EXPECT_EQ(uart.Read(kLsr) & 0x60, 0x20);
  uart.Write(kRbr, 'c');  // waits in the holding register
  EXPECT_EQ(uart.Read(kLsr) & 0x60, 0x00);
  EXPECT_EQ(line.flushes, 2);  // each status read while refused tries one write to the peer
  line.room = 10;
  uart.Pump();
  EXPECT_EQ(line.sent, "abc");
  EXPECT_EQ(uart.Read(kLsr) & 0x60, 0x60);
}

TEST_F(ModelTest, EnablingTheTransmitterInterruptWithAnEmptyHoldingRegisterRaisesIt) {
  uart.Write(kMcr, 0x08);
  uart.Write(kIer, 0x02);
  EXPECT_EQ(Iir(), 0x02);
  EXPECT_EQ(Iir(), 0x01);
  uart.Write(kRbr, 'x');
  EXPECT_EQ(Iir(), 0x02);
}

TEST_F(ModelTest, FifoControl) {
  uart.Write(kIer, 0x01);
  line.Type("0123456789ABCDEFGHIJ");
  uart.Pump();
  EXPECT_EQ(line.incoming.size(), 19u);  // one holding register without the FIFO
  uart.Write(2, 0x81);                   // FIFO on, trigger 8: what was held is cleared
  EXPECT_EQ(uart.Read(kIir) & 0xC0, 0xC0);
  EXPECT_EQ(uart.Read(kLsr) & 0x01, 0);
  line.incoming.clear();
  line.Type("0123456");
  uart.Pump();
  EXPECT_EQ(Iir(), 0x0C);  // fewer than the trigger level: the character time-out
  line.Type("789");
  uart.Pump();
  EXPECT_EQ(Iir(), 0x04);
  std::string got;
  while (uart.Read(kLsr) & 0x01) got += static_cast<char>(uart.Read(kRbr));
  EXPECT_EQ(got, "0123456789");
  uart.Write(2, 0x00);
  EXPECT_EQ(uart.Read(kIir) & 0xC0, 0);
}

TEST_F(ModelTest, ModemControlReachesTheLine) {
  uart.Write(kMcr, 0x0B);
  EXPECT_TRUE(line.dtr && line.rts);
  EXPECT_EQ(uart.Read(kMcr), 0x0B);
  uart.Write(kMcr, 0xE9);
  EXPECT_EQ(uart.Read(kMcr), 0x09);  // the top bits do not exist
  EXPECT_TRUE(line.dtr);
  EXPECT_FALSE(line.rts);
}

TEST_F(ModelTest, RingEndsWithTheTrailingEdgeBit) {
  line.ring = true;
  uart.Pump();
  EXPECT_EQ(uart.Read(kMsr) & 0x4F, 0x40);
  line.ring = false;
  uart.Pump();
  EXPECT_EQ(uart.Read(kMsr) & 0x4F, 0x04);
}

// A model that was sending (latch closed, every cause enabled, OUT2 set) and then had one
// register or modem line changed: the next byte the driver writes to THR, or its next IER write,
// does what the changed registers say, and IIR and the IRQ line show it.
TEST_F(ModelTest, AChangeAfterBytesSentShowsAtTheNextAccess) {
  struct Case {
    const char* name;
    void (*change)(pc::Uart16550&, FakeLine&);
    uint16_t offset;      // the access: THR 'b' or IER 0x0F
    const char* sent;     // what reached the line in all
    bool requested;       // the access raised the IRQ line
    uint8_t iir[2];       // IIR read twice after the access
    uint16_t readOffset;  // then, still in the changed state: this register reads readValue
    uint8_t readValue;
  };
  const Case cases[] = {
      {"nothing", [](pc::Uart16550&, FakeLine&) {}, kRbr, "ab", true, {0x02, 0x01}, kIer, 0x0F},
      {"latch open, THR",
       [](pc::Uart16550& u, FakeLine&) { u.Write(kLcr, 0x83); },
       kRbr,
       "a",
       false,
       {0x01, 0x01},
       kRbr,
       'b'},
      {"latch open, IER",
       [](pc::Uart16550& u, FakeLine&) { u.Write(kLcr, 0x83); },
       kIer,
       "a",
       false,
       {0x01, 0x01},
       kIer,
       0x0F},
      {"latch closed again",
       [](pc::Uart16550& u, FakeLine&) {
         u.Write(kLcr, 0x83);
         u.Write(kLcr, 0x03);
       },
       kRbr,
       "ab",
       true,
       {0x02, 0x01},
       kLcr,
       0x03},
      {"transmitter cause off, THR",
       [](pc::Uart16550& u, FakeLine&) { u.Write(kIer, 0x0D); },
       kRbr,
       "ab",
       false,
       {0x01, 0x01},
       kIer,
       0x0D},
      {"transmitter cause off, IER",
       [](pc::Uart16550& u, FakeLine&) { u.Write(kIer, 0x0D); },
       kIer,
       "a",
       true,
       {0x02, 0x01},
       kIer,
       0x0F},
      {"OUT2 off",
       [](pc::Uart16550& u, FakeLine&) { u.Write(kMcr, 0x00); },
       kRbr,
       "ab",
       false,
       {0x02, 0x01},
       kMcr,
       0x00},
      {"carrier back",
       [](pc::Uart16550& u, FakeLine& l) {
         l.carrier = true;
         u.Pump();
       },
       kRbr,
       "ab",
       false,
       {0x02, 0x00},
       kMsr,
       0xB8},
      {"carrier back, MSR read",
       [](pc::Uart16550& u, FakeLine& l) {
         l.carrier = true;
         u.Pump();
         u.Read(kMsr);
       },
       kRbr,
       "ab",
       true,
       {0x02, 0x01},
       kMsr,
       0xB0},
      {"modem status cause off",
       [](pc::Uart16550& u, FakeLine& l) {
         l.carrier = true;
         u.Pump();
         u.Write(kIer, 0x07);
       },
       kRbr,
       "ab",
       true,
       {0x02, 0x01},
       kIer,
       0x07},
      {"FIFO on",
       [](pc::Uart16550& u, FakeLine&) { u.Write(2, 0x01); },
       kRbr,
       "ab",
       false,
       {0xC2, 0xC1},
       kLcr,
       0x03},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::Machine.Reset();
    FakeLine peer;
    pc::Uart16550 card{peer, 4};
    auto takeRequest = [] {  // true when IRQ 4 was requested; the request is served and ended
      const bool requested = (pic::Requested(false) & 0x10) != 0;
      hw::Out(0x21, static_cast<uint8_t>(hw::In(0x21) & ~0x10));
      while (pic::Acknowledge()) hw::Out(0x20, 0x20);
      return requested;
    };
    // The sending state reached last by reading a modem status change, so that a change of
    // any register after it leaves that state.
    peer.carrier = false;
    card.Pump();
    card.Write(kLcr, 0x03);
    card.Write(kMcr, 0x08);
    card.Write(kIer, 0x0F);
    EXPECT_EQ(card.Read(kMsr), 0x38);
    EXPECT_EQ(card.Read(kIir), 0x02);
    card.Write(kRbr, 'a');
    EXPECT_EQ(card.Read(kIir), 0x02);
    EXPECT_EQ(card.Read(kIir), 0x01);
    c.change(card, peer);
    takeRequest();
    card.Write(c.offset, c.offset == kRbr ? 'b' : 0x0F);
    EXPECT_EQ(takeRequest(), c.requested);
    EXPECT_EQ(peer.sent, c.sent);
    EXPECT_EQ(card.Read(kIir), c.iir[0]);
    EXPECT_EQ(card.Read(kIir), c.iir[1]);
    EXPECT_EQ(card.Read(c.readOffset), c.readValue);
  }
  pc::Machine.Reset();
}

// Two cards jumpered to one IRQ line: the line is up while either holds it, and the controller
// latches a request only when the line itself rises. Each step moves one card's line the way the
// driver does (its transmitter cause identified: down; a byte written: up), with only the
// transmitter's cause enabled and with every cause enabled, as the driver has it while it sends.
TEST(SharedIrqLine, ARequestOnlyWhenTheLineItselfRises) {
  for (const uint8_t ier : {0x02, 0x0F}) {
    SCOPED_TRACE(ier == 0x02 ? "the transmitter cause only" : "every cause");
    pc::Machine.Reset();
    FakeLine lineA, lineB;
    pc::Uart16550 a{lineA, 4}, b{lineB, 4};
    auto takeRequest = [] {  // true when IRQ 4 was requested; the request is served and ended
      const bool requested = (pic::Requested(false) & 0x10) != 0;
      hw::Out(0x21, static_cast<uint8_t>(hw::In(0x21) & ~0x10));
      while (pic::Acknowledge()) hw::Out(0x20, 0x20);
      return requested;
    };
    auto down = [](pc::Uart16550& card) { EXPECT_EQ(card.Read(kIir) & 0x0F, 0x02); };
    auto up = [](pc::Uart16550& card) { card.Write(kRbr, 'x'); };
    for (pc::Uart16550* card : {&a, &b}) {
      card->Write(kMcr, 0x08);
      card->Write(kIer, ier);  // the transmitter's cause at once: both hold the line
    }
    EXPECT_TRUE(takeRequest());

    down(a);
    up(a);
    EXPECT_FALSE(takeRequest());  // b held the line meanwhile
    down(b);
    EXPECT_FALSE(takeRequest());  // a holds it
    down(a);
    up(a);
    EXPECT_TRUE(takeRequest());  // nobody held it between
    down(a);
    up(a);
    down(a);
    up(a);
    EXPECT_TRUE(takeRequest());  // two rises, one request
    down(a);
    up(b);
    EXPECT_TRUE(takeRequest());  // the other card raised the fallen line
    up(a);
    EXPECT_FALSE(takeRequest());  // b holds it
  }
  pc::Machine.Reset();
}

TEST(UnmappedPorts, ReadAllOnes) {
  for (uint16_t offset = 0; offset < 8; ++offset) EXPECT_EQ(hw::In(0x2F8 + offset), 0xFF);
}

// The machine's reset is safe where the program's COM ports are attached: their models leave the
// idle point before they go, every port is unmapped, vectors and controllers are at power-on.
TEST(MachineTest, ResetTakesTheComModelsOffTheIdlePoint) {
  FakeLine line;
  line::Bind(1, &line);
  pc::AttachComPorts();
  hw::Out(0x3F8 + kScr, 0x5A);
  EXPECT_EQ(hw::In(0x3F8 + kScr), 0x5A);
  hw::SetVector(0x0C, [] {});
  hw::Out(0x21, 0x00);
  pc::Machine.Reset();
  line::Bind(1, nullptr);
  idle::Pump();  // a model left registered would be used after it was destroyed here
  EXPECT_EQ(hw::In(0x3F8 + kScr), 0xFF);
  EXPECT_EQ(hw::GetVector(0x0C), nullptr);
  EXPECT_EQ(hw::In(0x21), 0xB8);
}

void CountingHandler();
int handled = 0;
void CountingHandler() { ++handled; }

class PicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::Machine.Reset();
    handled = 0;
    hw::SetVector(0x0C, CountingHandler);
    hw::SetVector(0x73, CountingHandler);
  }
  void TearDown() override { pc::Machine.Reset(); }
};

TEST_F(PicTest, MaskedRequestsWaitAndInServiceBlocksUntilEndOfInterrupt) {
  hw::SetIrqLine(4, true);
  hw::DeliverInterrupts();
  EXPECT_EQ(handled, 0);  // IRQ 4 is masked at power-on
  hw::Out(0x21, static_cast<uint8_t>(hw::In(0x21) & ~0x10));
  hw::DeliverInterrupts();
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(pic::InService(false), 0x10);
  hw::SetIrqLine(4, false);
  hw::SetIrqLine(4, true);
  hw::DeliverInterrupts();
  EXPECT_EQ(handled, 1);  // still in service: not entered again
  hw::Out(0x20, 0x20);
  hw::DeliverInterrupts();
  EXPECT_EQ(handled, 2);
  hw::Out(0x20, 0x20);
  hw::DeliverInterrupts();
  EXPECT_EQ(handled, 2);  // a line held up is no new request
}

TEST_F(PicTest, SecondControllerGoesThroughTheCascade) {
  hw::Out(0xA1, static_cast<uint8_t>(~0x08));  // IRQ 11
  hw::Out(0x21, 0xFF);
  hw::SetIrqLine(11, true);
  hw::DeliverInterrupts();
  EXPECT_EQ(handled, 0);  // the cascade is closed
  hw::Out(0x21, 0xFB);
  hw::DeliverInterrupts();
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(pic::InService(true), 0x08);
  EXPECT_EQ(pic::InService(false), 0x04);
  hw::Out(0xA0, 0x20);
  hw::Out(0x20, 0x20);
  EXPECT_EQ(pic::InService(true), 0);
  EXPECT_EQ(pic::InService(false), 0);
}

// A card jumpered to IRQ 5 whose driver listens at vector 0x0C (a node configuration giving
// only the IRQ): the board routes IRQ 5 there; Reset gives the usual routes back.
TEST_F(PicTest, JumperedCardInterruptsAtTheConfiguredVector) {
  FakeLine line;
  pc::Uart16550 uart{line, 4};
  uart.SetIrq(5);
  pic::RouteIrq(5, 0x0C);
  hw::Out(0x21, static_cast<uint8_t>(hw::In(0x21) & ~0x20));
  uart.Write(kIer, 0x01);
  uart.Write(kMcr, 0x08);
  line.Type("a");
  uart.Pump();
  EXPECT_EQ(pic::Requested(false), 0x20);  // IRQ 5, not 4
  hw::DeliverInterrupts();
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(uart.Read(kRbr), 'a');
  hw::Out(0x20, 0x20);

  pic::Reset();
  hw::Out(0x21, static_cast<uint8_t>(hw::In(0x21) & ~0x20));
  line.Type("b");
  uart.Pump();
  hw::DeliverInterrupts();
  EXPECT_EQ(handled, 1) << "after Reset IRQ 5 goes to its usual vector 0x0D, where nothing listens";
}

TEST_F(PicTest, NothingIsDeliveredWhileInterruptsAreOff) {
  hw::Out(0x21, 0xEF);
  {
    hw::InterruptGuard guard;
    hw::SetIrqLine(4, true);
    hw::DeliverInterrupts();
    EXPECT_EQ(handled, 0);
  }
  EXPECT_TRUE(hw::InterruptsEnabled());
  EXPECT_EQ(handled, 0);  // not as the guard ends: at the next delivery point
  EXPECT_TRUE(hw::DeliverInterrupts());
  EXPECT_EQ(handled, 1);
}

}  // namespace
