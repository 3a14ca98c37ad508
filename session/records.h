// The host's two binary records, byte for byte as the host wrote them: the node configuration
// CONFIG.<node> (10000 bytes) and the door drop record TQDOOR.<node> (1453 bytes). Typed
// accessors read and write the named fields at their offsets (booleans: any non-zero byte is
// true; integers little-endian; reals IEEE 754 doubles); every other byte is kept as read.
// The field tables let tools show and set the fields by name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/counted_string.h"

enum class FieldKind { String, Byte, Bool, Int32, Real };

// One named field: `room` is the bytes up to the next field used (strings), `count` > 1 for
// arrays of strings laid out `room` bytes apart.
struct FieldInfo {
  const char* name;
  uint16_t offset;
  FieldKind kind;
  uint16_t room;
  uint8_t count;
};

template <size_t N>
struct ByteRecord {
  static constexpr size_t kSize = N;
  std::array<uint8_t, N> bytes{};

  // A string whose length byte stands at `offset`, at most `room` - 1 (and 255) characters.
  CountedString GetString(uint16_t offset, uint16_t room) const {
    uint8_t cap = static_cast<uint8_t>(room - 1 > 255 ? 255 : room - 1);
    uint8_t len = bytes[offset] < cap ? bytes[offset] : cap;
    CountedString out(cap);
    for (uint8_t i = 0; i < len; ++i) out.Append(static_cast<char>(bytes[offset + 1 + i]));
    return out;
  }
  void SetString(uint16_t offset, uint16_t room, const CountedString& value) {
    uint8_t cap = static_cast<uint8_t>(room - 1 > 255 ? 255 : room - 1);
    uint8_t len = value.Length() < cap ? value.Length() : cap;
    bytes[offset] = len;
    for (uint8_t i = 0; i < len; ++i) bytes[offset + 1 + i] = value.Byte(i + 1);
  }
  uint8_t GetByte(uint16_t offset) const { return bytes[offset]; }
  void SetByte(uint16_t offset, uint8_t value) { bytes[offset] = value; }
  bool GetBool(uint16_t offset) const { return bytes[offset] != 0; }
  void SetBool(uint16_t offset, bool value) { bytes[offset] = value ? 1 : 0; }
  int32_t GetInt32(uint16_t offset) const {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | bytes[offset + i];
    return static_cast<int32_t>(v);
  }
  void SetInt32(uint16_t offset, int32_t value) {
    auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  double GetReal(uint16_t offset) const;
  void SetReal(uint16_t offset, double value);
};

struct NodeConfigRecord : ByteRecord<10000> {
  CountedString ConfCfgDir() const { return GetString(113, 61); }
  CountedString DropFileDir() const { return GetString(174, 244); }
  CountedString PrivateDir() const { return GetString(418, 183); }
  CountedString ProfileInfoDir() const { return GetString(601, 122); }
  CountedString CaptureDir() const { return GetString(723, 122); }
  uint8_t PortIrq() const { return GetByte(845); }
  CountedString PortVectorText() const { return GetString(846, 4); }
  CountedString PortBaseText() const { return GetString(850, 7); }
  uint8_t ComPort() const { return GetByte(857); }
  uint8_t BarForeground() const { return GetByte(1546); }
  uint8_t BarBackground() const { return GetByte(1547); }
  uint8_t PagedForeground() const { return GetByte(1548); }
  bool LocalAnsiColourOff() const { return GetBool(1553); }
  CountedString SysopMacros(int k) const { return GetString(static_cast<uint16_t>(2313 + 66 * k), 66); }

  void SetConfCfgDir(const CountedString& v) { SetString(113, 61, v); }
  void SetDropFileDir(const CountedString& v) { SetString(174, 244, v); }
  void SetPrivateDir(const CountedString& v) { SetString(418, 183, v); }
  void SetProfileInfoDir(const CountedString& v) { SetString(601, 122, v); }
  void SetCaptureDir(const CountedString& v) { SetString(723, 122, v); }
  void SetPortIrq(uint8_t v) { SetByte(845, v); }
  void SetPortVectorText(const CountedString& v) { SetString(846, 4, v); }
  void SetPortBaseText(const CountedString& v) { SetString(850, 7, v); }
  void SetComPort(uint8_t v) { SetByte(857, v); }
  void SetBarForeground(uint8_t v) { SetByte(1546, v); }
  void SetBarBackground(uint8_t v) { SetByte(1547, v); }
  void SetPagedForeground(uint8_t v) { SetByte(1548, v); }
  void SetLocalAnsiColourOff(bool v) { SetBool(1553, v); }
  void SetSysopMacros(int k, const CountedString& v) { SetString(static_cast<uint16_t>(2313 + 66 * k), 66, v); }

  static std::span<const FieldInfo> Fields();
};

struct DoorDropRecord : ByteRecord<1453> {
  CountedString UserName() const { return GetString(0, 31); }
  CountedString UserInfo() const { return GetString(31, 171); }
  CountedString AccessProfile() const { return GetString(202, 4); }
  int32_t CurrentConference() const { return GetInt32(206); }
  void SetCurrentConference(int32_t v) { SetInt32(206, v); }
  uint8_t ScreenLength() const { return GetByte(210); }
  uint8_t SecurityLevel() const { return GetByte(214); }
  int32_t UploadCount() const { return GetInt32(227); }
  int32_t DownloadCount() const { return GetInt32(231); }
  double UploadTotal() const { return GetReal(235); }
  double DownloadTotal() const { return GetReal(243); }
  int32_t TimeLeft() const { return GetInt32(368); }
  void SetTimeLeft(int32_t v) { SetInt32(368, v); }
  bool ChatHappened() const { return GetBool(737); }
  void SetChatHappened(bool v) { SetBool(737, v); }
  bool CarrierLost() const { return GetBool(740); }
  void SetCarrierLost(bool v) { SetBool(740, v); }
  bool FlagS() const { return GetBool(754); }
  void SetFlagS(bool v) { SetBool(754, v); }
  bool FlagC() const { return GetBool(755); }
  void SetFlagC(bool v) { SetBool(755, v); }
  bool StatusBarOn() const { return GetBool(756); }
  void SetStatusBarOn(bool v) { SetBool(756, v); }
  bool CaptureOn() const { return GetBool(757); }
  void SetCaptureOn(bool v) { SetBool(757, v); }
  bool FlagF() const { return GetBool(758); }
  void SetFlagF(bool v) { SetBool(758, v); }
  bool SysopPaged() const { return GetBool(760); }
  void SetSysopPaged(bool v) { SetBool(760, v); }
  CountedString GraphicsMode() const { return GetString(761, 4); }
  bool LocalMode() const { return GetBool(765); }
  CountedString ConferenceDir() const { return GetString(766, 61); }
  void SetConferenceDir(const CountedString& v) { SetString(766, 61, v); }
  CountedString DoorParams() const { return GetString(858, 256); }
  int32_t PortSpeed() const { return GetInt32(1114); }
  uint8_t ConferenceListNumber() const { return GetByte(1118); }

  void SetUserName(const CountedString& v) { SetString(0, 31, v); }
  void SetUserInfo(const CountedString& v) { SetString(31, 171, v); }
  void SetAccessProfile(const CountedString& v) { SetString(202, 4, v); }
  void SetScreenLength(uint8_t v) { SetByte(210, v); }
  void SetSecurityLevel(uint8_t v) { SetByte(214, v); }
  void SetUploadCount(int32_t v) { SetInt32(227, v); }
  void SetDownloadCount(int32_t v) { SetInt32(231, v); }
  void SetUploadTotal(double v) { SetReal(235, v); }
  void SetDownloadTotal(double v) { SetReal(243, v); }
  void SetGraphicsMode(const CountedString& v) { SetString(761, 4, v); }
  void SetLocalMode(bool v) { SetBool(765, v); }
  void SetDoorParams(const CountedString& v) { SetString(858, 256, v); }
  void SetPortSpeed(int32_t v) { SetInt32(1114, v); }
  void SetConferenceListNumber(uint8_t v) { SetByte(1118, v); }

  static std::span<const FieldInfo> Fields();
};
