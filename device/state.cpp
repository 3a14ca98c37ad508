// The device layer's state, and the program's names for its shared parts.
#include "device/state.h"

DeviceState Device;

uint16_t& PortStatus = Device.portStatus;
PortDriver& Driver = Device.driver;
PortRecord* (&OpenPorts)[kOpenPortEntries + 1] = Device.openPorts;
uint8_t& ComAddressMode = Device.comAddressMode;

namespace uart {
PortAddress (&PortTable)[kComPorts] = Device.portTable;
bool (&EntryPointInUse)[kEntryPoints + 1] = Device.entryPointInUse;
}  // namespace uart
