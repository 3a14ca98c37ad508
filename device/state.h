// The device layer's mutable state in one place, the one instance Device. Reset() puts it back
// as the program starts it; the program's own names for the shared parts (PortStatus, Driver,
// OpenPorts, the UART driver's tables and address mode) refer into it.
#pragma once

#include <cstdint>

#include "device/port.h"
#include "device/uart_internal.h"
#include "platform/bios.h"
#include "platform/runtime.h"

struct DeviceState {
  // The port operations: the status word, the driver table, the open-port table, the exit
  // procedure the table's own one chains to, the heap's use and budget.
  uint16_t portStatus = kPortOk;
  PortDriver driver{};
  PortRecord* openPorts[kOpenPortEntries + 1] = {};
  runtime::ExitProcedure previousExitProc = nullptr;
  uint32_t heapInUse = 0;
  uint32_t heapLimit = kHeapBudget;
  // The UART driver: COM port addresses, the interrupt entry points taken, where COM3/COM4 live.
  uart::PortAddress portTable[uart::kComPorts] = {};
  bool entryPointInUse[uart::kEntryPoints + 1] = {};
  uint8_t comAddressMode = 2;
  // The screen writer's adapter: colour text memory until InitScreenWriter looks.
  uint16_t videoSegment = 0xB800;
  bool snowCheck = false;
  // The clock of the tick timers.
  uint32_t (*tickSource)() = bios::PumpAndReadTicks;

  void Reset() { *this = DeviceState{}; }
};

extern DeviceState Device;
