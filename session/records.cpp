// Reals of the host records and the field tables.
#include "session/records.h"

#include <cstring>

template <size_t N>
double ByteRecord<N>::GetReal(uint16_t offset) const {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | bytes[offset + i];
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

template <size_t N>
void ByteRecord<N>::SetReal(uint16_t offset, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; ++i) bytes[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
}

template struct ByteRecord<10000>;
template struct ByteRecord<1453>;

namespace {
constexpr FieldInfo kNodeConfigFields[] = {
    {"ConfCfgDir", 113, FieldKind::String, 61, 1},
    {"DropFileDir", 174, FieldKind::String, 244, 1},
    {"PrivateDir", 418, FieldKind::String, 183, 1},
    {"ProfileInfoDir", 601, FieldKind::String, 122, 1},
    {"CaptureDir", 723, FieldKind::String, 122, 1},
    {"PortIrq", 845, FieldKind::Byte, 1, 1},
    {"PortVectorText", 846, FieldKind::String, 4, 1},
    {"PortBaseText", 850, FieldKind::String, 7, 1},
    {"ComPort", 857, FieldKind::Byte, 1, 1},
    {"BarForeground", 1546, FieldKind::Byte, 1, 1},
    {"BarBackground", 1547, FieldKind::Byte, 1, 1},
    {"PagedForeground", 1548, FieldKind::Byte, 1, 1},
    {"LocalAnsiColourOff", 1553, FieldKind::Bool, 1, 1},
    {"SysopMacros", 2313, FieldKind::String, 66, 20},
};

constexpr FieldInfo kDoorDropFields[] = {
    {"UserName", 0, FieldKind::String, 31, 1},
    {"UserInfo", 31, FieldKind::String, 171, 1},
    {"AccessProfile", 202, FieldKind::String, 4, 1},
    {"CurrentConference", 206, FieldKind::Int32, 4, 1},
    {"ScreenLength", 210, FieldKind::Byte, 1, 1},
    {"SecurityLevel", 214, FieldKind::Byte, 1, 1},
    {"UploadCount", 227, FieldKind::Int32, 4, 1},
    {"DownloadCount", 231, FieldKind::Int32, 4, 1},
    {"UploadTotal", 235, FieldKind::Real, 8, 1},
    {"DownloadTotal", 243, FieldKind::Real, 8, 1},
    {"TimeLeft", 368, FieldKind::Int32, 4, 1},
    {"ChatHappened", 737, FieldKind::Bool, 1, 1},
    {"CarrierLost", 740, FieldKind::Bool, 1, 1},
    {"FlagS", 754, FieldKind::Bool, 1, 1},
    {"FlagC", 755, FieldKind::Bool, 1, 1},
    {"StatusBarOn", 756, FieldKind::Bool, 1, 1},
    {"CaptureOn", 757, FieldKind::Bool, 1, 1},
    {"FlagF", 758, FieldKind::Bool, 1, 1},
    {"SysopPaged", 760, FieldKind::Bool, 1, 1},
    {"GraphicsMode", 761, FieldKind::String, 4, 1},
    {"LocalMode", 765, FieldKind::Bool, 1, 1},
    {"ConferenceDir", 766, FieldKind::String, 61, 1},
    {"DoorParams", 858, FieldKind::String, 256, 1},
    {"PortSpeed", 1114, FieldKind::Int32, 4, 1},
    {"ConferenceListNumber", 1118, FieldKind::Byte, 1, 1},
};
}  // namespace

std::span<const FieldInfo> NodeConfigRecord::Fields() { return kNodeConfigFields; }
std::span<const FieldInfo> DoorDropRecord::Fields() { return kDoorDropFields; }
