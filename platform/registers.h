// The registers of the 16550A UART and of the 8259 interrupt controller pair, every register and
// bit by name, and where a PC's COM ports usually sit: the one vocabulary of the UART and PIC
// models of the simulated PC and of the serial driver that programs them.
#pragma once

#include <cstdint>

namespace uart16550 {

// Register offsets from a UART's base address.
enum Register : uint8_t {
  kRbr = 0,
  kThr = 0,
  kDll = 0,  // receive buffer, transmit holding, divisor low (DLAB set)
  kIer = 1,
  kDlm = 1,  // interrupt enable, divisor high (DLAB set)
  kIir = 2,
  kFcr = 2,  // interrupt identification (read), FIFO control (write)
  kLcr = 3,
  kMcr = 4,
  kLsr = 5,
  kMsr = 6,
  kScratch = 7,
};
constexpr uint16_t kRegisterCount = 8;

// IER: which causes may interrupt; the upper nibble reads as zero.
constexpr uint8_t kIerReceived = 0x01;
constexpr uint8_t kIerTransmitterEmpty = 0x02;
constexpr uint8_t kIerLineStatus = 0x04;
constexpr uint8_t kIerModemStatus = 0x08;
constexpr uint8_t kIerCauses = 0x0F;

// IIR: bit 0 clear while a cause is pending; bits 1-3 the cause of highest priority; bits 6-7
// set while the FIFOs are on; bits 4-5 read as zero.
constexpr uint8_t kIirNothingPending = 0x01;
constexpr uint8_t kIirModemStatus = 0x00;
constexpr uint8_t kIirTransmitterEmpty = 0x02;
constexpr uint8_t kIirReceived = 0x04;
constexpr uint8_t kIirLineStatus = 0x06;
constexpr uint8_t kIirCharacterTimeout = 0x0C;  // received data below the trigger, gone quiet
constexpr uint8_t kIirCauseShift = 1;           // (iir >> 1) & 3: 0 modem, 1 transmitter,
constexpr uint8_t kIirCauseMask = 0x03;         // 2 received data, 3 line status
constexpr uint8_t kIirReserved = 0x30;
constexpr uint8_t kIirFifosOn = 0xC0;

// FCR: FIFOs on, clear either FIFO, DMA mode, receive trigger level.
constexpr uint8_t kFcrEnable = 0x01;
constexpr uint8_t kFcrClearReceive = 0x02;
constexpr uint8_t kFcrClearTransmit = 0x04;
constexpr uint8_t kFcrDmaMode = 0x08;
constexpr uint8_t kFcrTrigger1 = 0x00;
constexpr uint8_t kFcrTrigger4 = 0x40;
constexpr uint8_t kFcrTrigger8 = 0x80;
constexpr uint8_t kFcrTrigger14 = 0xC0;
constexpr uint8_t kFcrTriggerShift = 6;
constexpr uint8_t kFcrKept = kFcrEnable | kFcrDmaMode | kFcrTrigger14;  // what the chip retains

// LCR: word length 5..8 as 0..3, stop bits, parity, break, divisor latch access.
constexpr uint8_t kLcrWordLength = 0x03;
constexpr uint8_t kLcrTwoStopBits = 0x04;
constexpr uint8_t kLcrParityShift = 3;
constexpr uint8_t kLcrParityBits = 0x07;  // after the shift: enable, even, stick
constexpr uint8_t kLcrParityEnable = 0x08;
constexpr uint8_t kLcrEvenParity = 0x10;
constexpr uint8_t kLcrStickParity = 0x20;
constexpr uint8_t kLcrBreak = 0x40;
constexpr uint8_t kLcrDlab = 0x80;

// MCR: the modem control outputs; OUT2 gates the interrupt line on a PC; bits 5-7 read as zero.
constexpr uint8_t kMcrDtr = 0x01;
constexpr uint8_t kMcrRts = 0x02;
constexpr uint8_t kMcrOut1 = 0x04;
constexpr uint8_t kMcrOut2 = 0x08;
constexpr uint8_t kMcrLoopback = 0x10;
constexpr uint8_t kMcrWritable = 0x1F;
constexpr uint8_t kMcrReserved = 0xE0;

// LSR: received data, the line errors, the transmitter's state, an error in the receive FIFO.
constexpr uint8_t kLsrDataReady = 0x01;
constexpr uint8_t kLsrOverrun = 0x02;
constexpr uint8_t kLsrParity = 0x04;
constexpr uint8_t kLsrFraming = 0x08;
constexpr uint8_t kLsrBreak = 0x10;
constexpr uint8_t kLsrThrEmpty = 0x20;
constexpr uint8_t kLsrTxEmpty = 0x40;  // holding and shift register both empty
constexpr uint8_t kLsrFifoError = 0x80;
constexpr uint8_t kLsrLineErrors = kLsrOverrun | kLsrParity | kLsrFraming | kLsrBreak;
constexpr uint8_t kLsrCharacterErrors = kLsrParity | kLsrFraming | kLsrBreak;  // travel with a byte

// MSR: changes since the last read in the low nibble, the present input levels in the high one.
constexpr uint8_t kMsrDeltaCts = 0x01;
constexpr uint8_t kMsrDeltaDsr = 0x02;
constexpr uint8_t kMsrTrailingRing = 0x04;  // RI went from on to off
constexpr uint8_t kMsrDeltaDcd = 0x08;
constexpr uint8_t kMsrDeltas = 0x0F;
constexpr uint8_t kMsrCts = 0x10;
constexpr uint8_t kMsrDsr = 0x20;
constexpr uint8_t kMsrRing = 0x40;
constexpr uint8_t kMsrDcd = 0x80;
constexpr uint8_t kMsrLevels = 0xF0;

constexpr uint16_t kFifoSize = 16;
constexpr int32_t kClockDivisorBase = 115200;  // speed = 115200 / divisor

}  // namespace uart16550

namespace pic8259 {

// The two controllers' ports: command (OCW2/OCW3, read IRR or ISR) and mask (OCW1).
constexpr uint16_t kFirstCommand = 0x20;
constexpr uint16_t kFirstMask = 0x21;
constexpr uint16_t kSecondCommand = 0xA0;
constexpr uint16_t kSecondMask = 0xA1;
constexpr uint16_t kSecondBase = 0xA0;   // ports at or above belong to the second controller
constexpr uint16_t kMaskPortBit = 0x01;  // odd port: the mask register

// Command port writes: bit 4 set is ICW1, which starts the initialisation sequence; otherwise
// bits 3-4 tell OCW2 (00) from OCW3 (01).
constexpr uint8_t kIcw1 = 0x10;
constexpr uint8_t kOcwKind = 0x18;
constexpr uint8_t kOcw2 = 0x00;
constexpr uint8_t kOcw3 = 0x08;
// OCW2: end of interrupt, specific to the level in bits 0-2 when bit 6 is set too.
constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr uint8_t kSpecificEndOfInterrupt = 0x60;
constexpr uint8_t kEoiKind = 0xE0;
constexpr uint8_t kLevelBits = 0x07;
constexpr uint8_t kOcw2Rotate = 0x80;  // rotating priority, or setting the lowest one
// OCW3: with bit 1 set, bit 0 chooses the in-service (1) or the request (0) register for reads.
constexpr uint8_t kOcw3ReadRegister = 0x02;
constexpr uint8_t kOcw3ReadInService = 0x01;
constexpr uint8_t kOcw3Poll = 0x04;
constexpr uint8_t kOcw3SetSpecialMask = 0x60;  // special mask mode on (0x40 alone turns it off)

constexpr uint8_t kCascadeIrq = 2;
constexpr uint8_t kCascadeBit = 1 << kCascadeIrq;
constexpr uint8_t kFirstVectorBase = 0x08;   // IRQ 0..7
constexpr uint8_t kSecondVectorBase = 0x70;  // IRQ 8..15
constexpr uint8_t kIrqLines = 16;
constexpr uint8_t kFirstPowerOnMask = 0xB8;  // timer, keyboard, cascade and IRQ 6 open
constexpr uint8_t kSecondPowerOnMask = 0xFF;

// The vector a PC's BIOS gives an IRQ line: 8 + irq, or 0x70 + irq - 8 on the second controller.
constexpr uint8_t UsualVector(int irq) {
  return static_cast<uint8_t>(irq < 8 ? kFirstVectorBase + irq : kSecondVectorBase + irq - 8);
}

}  // namespace pic8259

namespace com_ports {

// COM1..COM8: how many there are, and the base address and IRQ line of each as a PC's serial
// cards usually sit.
constexpr int kCount = 8;
struct Usual {
  uint16_t base;
  uint8_t irq;
};
constexpr Usual kUsual[kCount] = {{0x3F8, 4},  {0x2F8, 3},  {0x3E8, 4},  {0x2E8, 3},
                                  {0x4220, 3}, {0x4228, 3}, {0x5220, 3}, {0x5228, 3}};

}  // namespace com_ports
