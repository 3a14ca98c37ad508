// The host's two binary records, byte for byte as the host wrote them: the node configuration
// CONFIG.<node> (10000 bytes) and the door drop record TQDOOR.<node> (1453 bytes). Typed
// accessors read and write the named fields at their offsets (booleans: any non-zero byte is
// true; integers little-endian; reals IEEE 754 doubles); every other byte is kept as read.
// Each field's name, offset and size stand once, in the constants below; the accessors and the
// field tables (by which tools show and set the fields by name) are both made from them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/counted_string.h"

// Keeps each host record as a raw byte array and turns chosen places in it into strings, numbers
// and flags on demand. A named accessor passes its FieldInfo constant to ByteRecord, which takes
// the offset and room from it and decodes or encodes the bytes in place. Nothing is cached, so a
// set value is seen by the next get and by whoever writes the array out. The kind is for users of
// the field tables: the accessors do not check it, so the caller must pick the getter or setter
// that fits.
enum class FieldKind { String, Byte, Bool, Int32, Real };

// One named field: `room` is the bytes up to the next field used (strings), `count` > 1 for
// arrays of strings laid out `room` bytes apart.
struct FieldInfo {
  const char* name;
  uint16_t offset;
  // Must agree with the accessor used on the field. Calling GetInt32 on a Byte field would also
  // take in the three bytes after it.
  FieldKind kind;
  // For strings this counts the length byte too, so the text limit is one less; for the other
  // kinds it is the size of the value, 1, 4 or 8. At also uses it as the step between array
  // elements.
  uint16_t room;
  uint8_t count;
};

// The fields of CONFIG.<node>: the one place their offsets stand.
namespace config_field {
inline constexpr FieldInfo kConfCfgDir{"ConfCfgDir", 113, FieldKind::String, 61, 1};
inline constexpr FieldInfo kDropFileDir{"DropFileDir", 174, FieldKind::String, 244, 1};
inline constexpr FieldInfo kPrivateDir{"PrivateDir", 418, FieldKind::String, 183, 1};
inline constexpr FieldInfo kProfileInfoDir{"ProfileInfoDir", 601, FieldKind::String, 122, 1};
inline constexpr FieldInfo kCaptureDir{"CaptureDir", 723, FieldKind::String, 122, 1};
inline constexpr FieldInfo kPortIrq{"PortIrq", 845, FieldKind::Byte, 1, 1};
inline constexpr FieldInfo kPortVectorText{"PortVectorText", 846, FieldKind::String, 4, 1};
inline constexpr FieldInfo kPortBaseText{"PortBaseText", 850, FieldKind::String, 7, 1};
inline constexpr FieldInfo kComPort{"ComPort", 857, FieldKind::Byte, 1, 1};
inline constexpr FieldInfo kBarForeground{"BarForeground", 1546, FieldKind::Byte, 1, 1};
inline constexpr FieldInfo kBarBackground{"BarBackground", 1547, FieldKind::Byte, 1, 1};
inline constexpr FieldInfo kPagedForeground{"PagedForeground", 1548, FieldKind::Byte, 1, 1};
inline constexpr FieldInfo kLocalAnsiColourOff{"LocalAnsiColourOff", 1553, FieldKind::Bool, 1, 1};
inline constexpr FieldInfo kSysopMacros{"SysopMacros", 2313, FieldKind::String, 66, 20};
inline constexpr FieldInfo kAll[] = {
    kConfCfgDir,    kDropFileDir,     kPrivateDir,         kProfileInfoDir, kCaptureDir,
    kPortIrq,       kPortVectorText,  kPortBaseText,       kComPort,        kBarForeground,
    kBarBackground, kPagedForeground, kLocalAnsiColourOff, kSysopMacros,
};
}  // namespace config_field

// The fields of TQDOOR.<node>: the one place their offsets stand.
namespace drop_field {
inline constexpr FieldInfo kUserName{"UserName", 0, FieldKind::String, 31, 1};
inline constexpr FieldInfo kUserInfo{"UserInfo", 31, FieldKind::String, 171, 1};
inline constexpr FieldInfo kAccessProfile{"AccessProfile", 202, FieldKind::String, 4, 1};
inline constexpr FieldInfo kCurrentConference{"CurrentConference", 206, FieldKind::Int32, 4, 1};
inline constexpr FieldInfo kScreenLength{"ScreenLength", 210, FieldKind::Byte, 1, 1};
inline constexpr FieldInfo kSecurityLevel{"SecurityLevel", 214, FieldKind::Byte, 1, 1};
inline constexpr FieldInfo kUploadCount{"UploadCount", 227, FieldKind::Int32, 4, 1};
inline constexpr FieldInfo kDownloadCount{"DownloadCount", 231, FieldKind::Int32, 4, 1};
inline constexpr FieldInfo kUploadTotal{"UploadTotal", 235, FieldKind::Real, 8, 1};
inline constexpr FieldInfo kDownloadTotal{"DownloadTotal", 243, FieldKind::Real, 8, 1};
inline constexpr FieldInfo kTimeLeft{"TimeLeft", 368, FieldKind::Int32, 4, 1};
inline constexpr FieldInfo kChatHappened{"ChatHappened", 737, FieldKind::Bool, 1, 1};
inline constexpr FieldInfo kCarrierLost{"CarrierLost", 740, FieldKind::Bool, 1, 1};
inline constexpr FieldInfo kFlagS{"FlagS", 754, FieldKind::Bool, 1, 1};
inline constexpr FieldInfo kFlagC{"FlagC", 755, FieldKind::Bool, 1, 1};
inline constexpr FieldInfo kStatusBarOn{"StatusBarOn", 756, FieldKind::Bool, 1, 1};
inline constexpr FieldInfo kCaptureOn{"CaptureOn", 757, FieldKind::Bool, 1, 1};
inline constexpr FieldInfo kFlagF{"FlagF", 758, FieldKind::Bool, 1, 1};
inline constexpr FieldInfo kSysopPaged{"SysopPaged", 760, FieldKind::Bool, 1, 1};
inline constexpr FieldInfo kGraphicsMode{"GraphicsMode", 761, FieldKind::String, 4, 1};
inline constexpr FieldInfo kLocalMode{"LocalMode", 765, FieldKind::Bool, 1, 1};
inline constexpr FieldInfo kConferenceDir{"ConferenceDir", 766, FieldKind::String, 61, 1};
inline constexpr FieldInfo kDoorParams{"DoorParams", 858, FieldKind::String, 256, 1};
inline constexpr FieldInfo kPortSpeed{"PortSpeed", 1114, FieldKind::Int32, 4, 1};
inline constexpr FieldInfo kConferenceListNumber{"ConferenceListNumber", 1118, FieldKind::Byte, 1,
                                                 1};
inline constexpr FieldInfo kAll[] = {
    kUserName,
    kUserInfo,
    kAccessProfile,
    kCurrentConference,
    kScreenLength,
    kSecurityLevel,
    kUploadCount,
    kDownloadCount,
    kUploadTotal,
    kDownloadTotal,
    kTimeLeft,
    kChatHappened,
    kCarrierLost,
    kFlagS,
    kFlagC,
    kStatusBarOn,
    kCaptureOn,
    kFlagF,
    kSysopPaged,
    kGraphicsMode,
    kLocalMode,
    kConferenceDir,
    kDoorParams,
    kPortSpeed,
    kConferenceListNumber,
};
}  // namespace drop_field

template <size_t N>
struct ByteRecord {
  static constexpr size_t kSize = N;
  // The exact image of the file: start-up reads the record straight into this array. It begins as
  // zeros, which decode as empty strings, false and 0.
  std::array<uint8_t, N> bytes{};

  // A string whose length byte stands at `offset`, at most `room` - 1 (and 255) characters.
  CountedString GetString(uint16_t offset, uint16_t room) const {
    // One byte of the room is the length, and a length byte cannot exceed 255: room 61 gives 60,
    // room 256 gives 255. The room must be at least 1, since 0 would wrap to a cap of 255.
    uint8_t cap = static_cast<uint8_t>(room - 1 > 255 ? 255 : room - 1);
    // The stored length is limited to the cap, so a damaged length byte cannot pull in the next
    // field. With room 4, a length byte of 200 yields three characters.
    uint8_t len = bytes[offset] < cap ? bytes[offset] : cap;
    CountedString out(cap);
    for (uint8_t i = 0; i < len; ++i) out.Append(static_cast<char>(bytes[offset + 1 + i]));
    return out;
  }
  void SetString(uint16_t offset, uint16_t room, const CountedString& value) {
    // The same limit as in GetString, so whatever is stored here reads back whole.
    uint8_t cap = static_cast<uint8_t>(room - 1 > 255 ? 255 : room - 1);
    // Longer text is cut without notice: "ABCDE" into a room of 4 is stored as 3, "A", "B", "C".
    uint8_t len = value.Length() < cap ? value.Length() : cap;
    bytes[offset] = len;
    // CountedString counts its characters from 1, hence i + 1 on both sides. Bytes after the new
    // text keep their old content; the length byte hides them from GetString.
    for (uint8_t i = 0; i < len; ++i) bytes[offset + 1 + i] = value.Byte(i + 1);
  }
  uint8_t GetByte(uint16_t offset) const { return bytes[offset]; }
  void SetByte(uint16_t offset, uint8_t value) { bytes[offset] = value; }
  bool GetBool(uint16_t offset) const { return bytes[offset] != 0; }
  // Writes 1 for true, so copying a flag through GetBool and SetBool turns a stored 255 into 1.
  void SetBool(uint16_t offset, bool value) { bytes[offset] = value ? 1 : 0; }
  int32_t GetInt32(uint16_t offset) const {
    uint32_t v = 0;
    // Starts at the highest byte so that the lowest ends up in the low bits: the bytes 10 27 00 00
    // (hex) build up to 0x2710, which is 10000.
    for (int i = 3; i >= 0; --i) v = v << 8 | bytes[offset + i];
    // Assembled unsigned and converted last, so that four FF bytes become -1 without shifting a
    // negative number.
    return static_cast<int32_t>(v);
  }
  void SetInt32(uint16_t offset, int32_t value) {
    // The unsigned copy gives the shifts below a plain bit pattern; -2 is stored as FE FF FF FF.
    auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  double GetReal(uint16_t offset) const;
  void SetReal(uint16_t offset, double value);

  // The same through a field of the tables; `k` picks one string of an array field.
  CountedString GetString(const FieldInfo& f, int k = 0) const {
    return GetString(At(f, k), f.room);
  }
  void SetString(const FieldInfo& f, const CountedString& v) { SetString(f.offset, f.room, v); }
  void SetString(const FieldInfo& f, int k, const CountedString& v) {
    SetString(At(f, k), f.room, v);
  }
  uint8_t GetByte(const FieldInfo& f) const { return GetByte(f.offset); }
  void SetByte(const FieldInfo& f, uint8_t v) { SetByte(f.offset, v); }
  bool GetBool(const FieldInfo& f) const { return GetBool(f.offset); }
  void SetBool(const FieldInfo& f, bool v) { SetBool(f.offset, v); }
  int32_t GetInt32(const FieldInfo& f) const { return GetInt32(f.offset); }
  void SetInt32(const FieldInfo& f, int32_t v) { SetInt32(f.offset, v); }
  double GetReal(const FieldInfo& f) const { return GetReal(f.offset); }
  void SetReal(const FieldInfo& f, double v) { SetReal(f.offset, v); }

 private:
  static uint16_t At(const FieldInfo& f, int k) {
    return static_cast<uint16_t>(f.offset + f.room * k);
  }
};

struct NodeConfigRecord : ByteRecord<10000> {
  CountedString ConfCfgDir() const { return GetString(config_field::kConfCfgDir); }
  CountedString DropFileDir() const { return GetString(config_field::kDropFileDir); }
  CountedString PrivateDir() const { return GetString(config_field::kPrivateDir); }
  CountedString ProfileInfoDir() const { return GetString(config_field::kProfileInfoDir); }
  CountedString CaptureDir() const { return GetString(config_field::kCaptureDir); }
  uint8_t PortIrq() const { return GetByte(config_field::kPortIrq); }
  CountedString PortVectorText() const { return GetString(config_field::kPortVectorText); }
  CountedString PortBaseText() const { return GetString(config_field::kPortBaseText); }
  // Counted from 1. Start-up accepts 1 to 8 and subtracts 1 to get the driver's port index.
  uint8_t ComPort() const { return GetByte(config_field::kComPort); }
  uint8_t BarForeground() const { return GetByte(config_field::kBarForeground); }
  uint8_t BarBackground() const { return GetByte(config_field::kBarBackground); }
  uint8_t PagedForeground() const { return GetByte(config_field::kPagedForeground); }
  bool LocalAnsiColourOff() const { return GetBool(config_field::kLocalAnsiColourOff); }
  // `k` runs from 0 to 19.
  CountedString SysopMacros(int k) const { return GetString(config_field::kSysopMacros, k); }

  void SetConfCfgDir(const CountedString& v) { SetString(config_field::kConfCfgDir, v); }
  void SetDropFileDir(const CountedString& v) { SetString(config_field::kDropFileDir, v); }
  void SetPrivateDir(const CountedString& v) { SetString(config_field::kPrivateDir, v); }
  void SetProfileInfoDir(const CountedString& v) { SetString(config_field::kProfileInfoDir, v); }
  void SetCaptureDir(const CountedString& v) { SetString(config_field::kCaptureDir, v); }
  void SetPortIrq(uint8_t v) { SetByte(config_field::kPortIrq, v); }
  void SetPortVectorText(const CountedString& v) { SetString(config_field::kPortVectorText, v); }
  void SetPortBaseText(const CountedString& v) { SetString(config_field::kPortBaseText, v); }
  void SetComPort(uint8_t v) { SetByte(config_field::kComPort, v); }
  void SetBarForeground(uint8_t v) { SetByte(config_field::kBarForeground, v); }
  void SetBarBackground(uint8_t v) { SetByte(config_field::kBarBackground, v); }
  void SetPagedForeground(uint8_t v) { SetByte(config_field::kPagedForeground, v); }
  void SetLocalAnsiColourOff(bool v) { SetBool(config_field::kLocalAnsiColourOff, v); }
  void SetSysopMacros(int k, const CountedString& v) {
    SetString(config_field::kSysopMacros, k, v);
  }

  static std::span<const FieldInfo> Fields();
};

// Also without data of its own. Unlike the configuration, this record is written back at the end
// of the session, so its setters change what the host will find.
struct DoorDropRecord : ByteRecord<1453> {
  CountedString UserName() const { return GetString(drop_field::kUserName); }
  CountedString UserInfo() const { return GetString(drop_field::kUserInfo); }
  CountedString AccessProfile() const { return GetString(drop_field::kAccessProfile); }
  int32_t CurrentConference() const { return GetInt32(drop_field::kCurrentConference); }
  void SetCurrentConference(int32_t v) { SetInt32(drop_field::kCurrentConference, v); }
  uint8_t ScreenLength() const { return GetByte(drop_field::kScreenLength); }
  uint8_t SecurityLevel() const { return GetByte(drop_field::kSecurityLevel); }
  int32_t UploadCount() const { return GetInt32(drop_field::kUploadCount); }
  int32_t DownloadCount() const { return GetInt32(drop_field::kDownloadCount); }
  double UploadTotal() const { return GetReal(drop_field::kUploadTotal); }
  double DownloadTotal() const { return GetReal(drop_field::kDownloadTotal); }
  int32_t TimeLeft() const { return GetInt32(drop_field::kTimeLeft); }
  void SetTimeLeft(int32_t v) { SetInt32(drop_field::kTimeLeft, v); }
  bool ChatHappened() const { return GetBool(drop_field::kChatHappened); }
  void SetChatHappened(bool v) { SetBool(drop_field::kChatHappened, v); }
  bool CarrierLost() const { return GetBool(drop_field::kCarrierLost); }
  void SetCarrierLost(bool v) { SetBool(drop_field::kCarrierLost, v); }
  bool FlagS() const { return GetBool(drop_field::kFlagS); }
  void SetFlagS(bool v) { SetBool(drop_field::kFlagS, v); }
  bool FlagC() const { return GetBool(drop_field::kFlagC); }
  void SetFlagC(bool v) { SetBool(drop_field::kFlagC, v); }
  bool StatusBarOn() const { return GetBool(drop_field::kStatusBarOn); }
  // Changes the stored flag only. The console window and the bar follow when SetOutputWindow and
  // DrawStatusBar are called.
  void SetStatusBarOn(bool v) { SetBool(drop_field::kStatusBarOn, v); }
  bool CaptureOn() const { return GetBool(drop_field::kCaptureOn); }
  void SetCaptureOn(bool v) { SetBool(drop_field::kCaptureOn, v); }
  bool FlagF() const { return GetBool(drop_field::kFlagF); }
  void SetFlagF(bool v) { SetBool(drop_field::kFlagF, v); }
  bool SysopPaged() const { return GetBool(drop_field::kSysopPaged); }
  void SetSysopPaged(bool v) { SetBool(drop_field::kSysopPaged, v); }
  CountedString GraphicsMode() const { return GetString(drop_field::kGraphicsMode); }
  // When true, start-up opens no port and CallerPort stays null.
  bool LocalMode() const { return GetBool(drop_field::kLocalMode); }
  CountedString ConferenceDir() const { return GetString(drop_field::kConferenceDir); }
  void SetConferenceDir(const CountedString& v) { SetString(drop_field::kConferenceDir, v); }
  CountedString DoorParams() const { return GetString(drop_field::kDoorParams); }
  int32_t PortSpeed() const { return GetInt32(drop_field::kPortSpeed); }
  uint8_t ConferenceListNumber() const { return GetByte(drop_field::kConferenceListNumber); }

  void SetUserName(const CountedString& v) { SetString(drop_field::kUserName, v); }
  void SetUserInfo(const CountedString& v) { SetString(drop_field::kUserInfo, v); }
  void SetAccessProfile(const CountedString& v) { SetString(drop_field::kAccessProfile, v); }
  void SetScreenLength(uint8_t v) { SetByte(drop_field::kScreenLength, v); }
  void SetSecurityLevel(uint8_t v) { SetByte(drop_field::kSecurityLevel, v); }
  void SetUploadCount(int32_t v) { SetInt32(drop_field::kUploadCount, v); }
  void SetDownloadCount(int32_t v) { SetInt32(drop_field::kDownloadCount, v); }
  void SetUploadTotal(double v) { SetReal(drop_field::kUploadTotal, v); }
  void SetDownloadTotal(double v) { SetReal(drop_field::kDownloadTotal, v); }
  void SetGraphicsMode(const CountedString& v) { SetString(drop_field::kGraphicsMode, v); }
  void SetLocalMode(bool v) { SetBool(drop_field::kLocalMode, v); }
  void SetDoorParams(const CountedString& v) { SetString(drop_field::kDoorParams, v); }
  void SetPortSpeed(int32_t v) { SetInt32(drop_field::kPortSpeed, v); }
  void SetConferenceListNumber(uint8_t v) { SetByte(drop_field::kConferenceListNumber, v); }

  static std::span<const FieldInfo> Fields();
};
