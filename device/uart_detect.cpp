// Finding and classifying the UART, the port tables with the COM3/COM4 address mode, and the
// UART state saved at open and written back at close.
#include "device/uart.h"
#include "device/uart_internal.h"
#include "platform/bios.h"

namespace uart {

namespace {
// Each COM port where its card usually sits, on the vector the BIOS gives its IRQ.
constexpr PortAddress Default(int com) {
  const com_ports::Usual usual = com_ports::kUsual[com];
  return {usual.base, usual.irq, pic8259::UsualVector(usual.irq)};
}

// COM3 and COM4 on a PS/2-class machine and on a standard one.
constexpr PortAddress kPs2Set[2] = {{0x3220, 3, 0x0B}, {0x3228, 3, 0x0B}};
// COM numbers count from 0 here, so 2 and 3 are COM3 and COM4.
constexpr PortAddress kStandardSet[2] = {Default(2), Default(3)};

constexpr uint8_t kScratchTest = 0xF0;

// Only reads, so it can be tried on an unknown address. A base where every read gives 0xFF fails,
// because bits that must be 0 are set.
bool RegisterCheck(uint16_t base) {
  return (In(base, kIer) & ~kIerCauses) == 0 && (In(base, kIir) & kIirReserved) == 0 &&
         (In(base, kMcr) & kMcrReserved) == 0;
}

// The value found is written back whether or not the register took the 0.
bool InterruptEnableTest(uint16_t base) {
  const uint8_t found = In(base, kIer);
  Out(base, kIer, 0);
  const bool cleared = In(base, kIer) == 0;
  Out(base, kIer, found);
  return cleared;
}

// The vector of the first port-table entry at this base; the port's own when none is.
uint8_t VectorFor(const PortRecord* port) {
  for (const PortAddress& entry : PortTable)
    if (entry.base == port->base) return entry.vector;
  return port->vector;
}

// The trigger is the highest step not above the level: 8 to 13 give 8, 14 and up give 14, below 4
// gives 1. FCR takes its other bits only with the enable bit set, hence the first write.
void SetFifo(uint16_t base, bool on, uint16_t level) {
  Out(base, kFcr, kFcrEnable);
  if (!on) {
    Out(base, kFcr, 0);
    return;
  }
  const uint8_t trigger = level < 4    ? kFcrTrigger1
                          : level < 8  ? kFcrTrigger4
                          : level < 14 ? kFcrTrigger8
                                       : kFcrTrigger14;
  Out(base, kFcr, kFcrEnable | trigger);
}
}  // namespace

// The order matters: IER is written only at a base whose registers already read like a UART's.
bool UartAnswers(uint16_t base) { return RegisterCheck(base) && InterruptEnableTest(base); }

void ResetPortTable() {
  for (int i = 0; i < kComPorts; ++i) PortTable[i] = Default(i);
  ComAddressMode = 2;
}

// Runs at each open, so in modes 0 to 2 the entry for COM3 or COM4 is rewritten every time. Other
// ports return at once.
void ApplyComAddressMode(uint8_t comIndex) {
  if (comIndex != 2 && comIndex != 3) return;
  const int which = comIndex - 2;
  switch (ComAddressMode) {
    case 0: PortTable[comIndex] = kPs2Set[which]; break;
    case 1: PortTable[comIndex] = kStandardSet[which]; break;
    case 2: PortTable[comIndex] = IsPs2Class() ? kPs2Set[which] : kStandardSet[which]; break;
    default: break;
  }
}

void SaveState(PortRecord* port, UartSavedState& state) {
  const uint16_t base = port->base;
  state.ier = In(base, kIer);
  state.mcr = In(base, kMcr);
  state.lcr = In(base, kLcr);
  {
    hw::InterruptGuard guard;
    // The other LCR bits are kept, so the line format stays the same while the divisor is read.
    Out(base, kLcr, state.lcr | kLcrDlab);
    state.divisorLow = In(base, kDll);
    state.divisorHigh = In(base, kDlm);
    Out(base, kLcr, state.lcr);
  }
  // Classification leaves a FIFO on or off as it found it, so IIR still shows the original state
  // here. On other types fifoState is not set, and WriteBackState makes the same type check before
  // using it.
  if (ClassifyUart(base, false) == kUart16550A) state.fifoState = In(base, kIir);
  state.oldVector = hw::GetVector(VectorFor(port));
}

void WriteBackState(PortRecord* port, const UartSavedState& state) {
  const uint16_t base = port->base;
  Out(base, kIer, state.ier);
  Out(base, kMcr, state.mcr);
  {
    hw::InterruptGuard guard;
    Out(base, kLcr, state.lcr | kLcrDlab);
    Out(base, kDll, state.divisorLow);
    Out(base, kDlm, state.divisorHigh);
    Out(base, kLcr, state.lcr);
  }
  // IIR tells whether the FIFOs were on but not their trigger level, so a FIFO that was on comes
  // back with a trigger of 8.
  if (ClassifyUart(base, false) == kUart16550A)
    SetFifo(base, (state.fifoState & kIirFifosOn) == kIirFifosOn, 8);
  // Every table entry with this base gets the old vector; the port's own vector is used only when
  // none matches, as after its entry was changed.
  bool installed = false;
  for (const PortAddress& entry : PortTable)
    if (entry.base == base) {
      hw::SetVector(entry.vector, state.oldVector);
      installed = true;
    }
  if (!installed) hw::SetVector(port->vector, state.oldVector);
}

}  // namespace uart

using namespace uart;

const char* UartTypeName(UartType type) {
  static constexpr const char* kNames[] = {"No UART", "8250B", "8250A/16450", "16550", "16550A"};
  return type <= kUart16550A ? kNames[type] : kNames[kNoUart];
}

const char* ParityName(uint8_t parity) {
  static constexpr const char* kNames[] = {"None", "Odd", "Even", "Mark", "Space"};
  return parity <= 4 ? kNames[parity] : kNames[0];
}

// Not a passive test even with check off: it writes the scratch register and FCR, and puts scratch
// back once it has proved to hold a value.
UartType ClassifyUart(uint16_t base, bool check) {
  if (check && !UartAnswers(base)) return kNoUart;
  const uint8_t scratch = In(base, kScratch);
  Out(base, kScratch, kScratchTest);
  // The 8250B has no scratch register, so the test value does not come back.
  if (In(base, kScratch) != kScratchTest) return kUart8250B;
  Out(base, kScratch, scratch);
  const uint8_t before = In(base, kIir);
  // FCR is written and IIR read at the same address; a chip with FIFOs shows them in the top two
  // IIR bits.
  Out(base, kFcr, kFcrEnable | kFcrTrigger14);
  const uint8_t after = In(base, kIir);
  if ((before & kIirFifosOn) != kIirFifosOn) {  // a FIFO that was off is left off
    Out(base, kFcr, kFcrEnable);
    Out(base, kFcr, 0);
  }
  // An IIR of 0xC1 gives 3, 0x81 gives 2 and 0x01 gives 0.
  switch (after >> 6) {
    case 3: return kUart16550A;
    case 2: return kUart16550;
    default:  // 01 is no FIFO the driver can use
      return kUart16450;
  }
}

bool IsPs2Class() {
  // The ROM's model byte. Values above 0xFC belong to the early PC models, which are ruled out
  // before the BIOS call.
  if (bios::ReadRom(0xF000, 0xFFFE) > 0xFC) return false;
  bios::Registers regs;
  regs.ax = 0xC000;
  bios::SystemService(regs);
  // The service returns the address of a configuration table in ES:BX, or sets carry where it is
  // not supported.
  if (regs.carry || (regs.es == 0 && regs.bx == 0)) return false;
  // The table opens with a two-byte length, so the model is at offset 2 and the submodel at 3.
  const uint8_t model = bios::ReadRom(regs.es, static_cast<uint16_t>(regs.bx + 2));
  const uint8_t submodel = bios::ReadRom(regs.es, static_cast<uint16_t>(regs.bx + 3));
  if (submodel & 0x80) return false;
  // Model 0xF8 passes whatever its submodel below 0x80; model 0xFC passes with submodel 4 but not
  // with 3.
  return model < 0xFC || (model == 0xFC && submodel > 3);
}
