// Start-up of the door session: command line, SYSTEM, the host's records, capture file, the
// caller's port, terminal mode, window and status bar; the fatal exit; small conversions.
#include "session/session.h"

#include <string>

#include "platform/bios.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/idle.h"
#include "platform/runtime.h"
#include "session/input.h"
#include "session/statusbar.h"

SessionInfo Session;

namespace {

constexpr char kCredits[] = "VORLIX 3.3 reverse file lister by DuVaKo/bRENKs";
constexpr uint16_t kPortBufferSize = 1000;

// A message for the host's log: code page 437 shown as UTF-8, line ends kept.
std::string LogText(const CountedString& text) {
  std::string out;
  for (int i = 1; i <= text.Length(); ++i) {
    uint8_t ch = text.Byte(i);
    if (ch < 0x80) out += static_cast<char>(ch);
    else out += cp437::ToUtf8(ch);
  }
  return out;
}

// The whole message as one log entry, without the console's line-end bytes.
void LogFatal(const CountedString& message) {
  std::string text = LogText(message);
  std::string clean;
  for (char c : text)
    if (c != '\r') clean += c;
  runtime::LogMessage(clean);
}

CountedString NodeText() { return IntToText(Session.NodeNumber); }

void ReadNodeNumber() {
  if (runtime::ParamCount() == 0) FatalExit("\xFE USAGE: DOOR <NODE>           ");
  int32_t node = TextToInt(CountedString(80, runtime::ParamStr(1)));
  if (node < 1 || node > 255) FatalExit("\xFE Invalid Node Number!");
  Session.NodeNumber = static_cast<uint8_t>(node);
}

void ReadBbsDir() {
  Session.BbsDir.Assign(runtime::GetEnv("SYSTEM"));
  if (Session.BbsDir.Empty())
    FatalExit(
        "\xFE You Must have enviroment SYSTEM set to point to your bbs path!\r\n"
        "\xFE Example: SET SYSTEM=C:\\BBS\\");
  if (Session.BbsDir.At(Session.BbsDir.Length()) != '\\') Session.BbsDir += '\\';
}

void RequireFile(const CountedString& path) {
  if (!FileExists(path)) FatalExit("\xFE File Not Found: " + UpperCase(path));
}

// One whole record from a binary file the door only reads.
void ReadRecord(const CountedString& path, void* record, uint16_t size, const char* place) {
  dos::RecordFile file;
  dos::Check(dos::Reset(file, path.View(), size, true), place);
  dos::Check(dos::Read(file, record), place);
  dos::Check(dos::Close(file), place);
}

void ReadNodeConfig() {
  CountedString path = Session.BbsDir + "CONFIG." + NodeText();
  RequireFile(path);
  Session.NodeConfig = NodeConfigRecord{};
  dos::FileMode = dos::kModeShared;
  ReadRecord(path, Session.NodeConfig.bytes.data(), NodeConfigRecord::kSize,
             "session.ReadNodeConfig");
  dos::FileMode = dos::kModeReadWrite;
}

void ReadDropRecord() {
  CountedString path = Session.NodeConfig.DropFileDir() + "\\TQDOOR." + NodeText();
  RequireFile(path);
  // The record is written back at the end: a link it may not be written through is refused
  // now, before the caller spends the session.
  dos::Check(dos::CheckLinkForWrite(path.View()), "session.ReadDropRecord");
  ReadRecord(path, Session.DropRecord.bytes.data(), DoorDropRecord::kSize,
             "session.ReadDropRecord");
}

// A configured base address or vector that does not fit its register keeps the default.
uint16_t ConfiguredValue(const CountedString& text, int32_t limit) {
  int32_t value = TextToInt(text);
  return value >= 0 && value <= limit ? static_cast<uint16_t>(value) : 0;
}

void SetUpCallerPort() {
  Session.CallerPort = nullptr;
  const uint8_t com = Session.NodeConfig.ComPort();
  if (com < 1 || com > 8)
    FatalExit("\xFE Invalid COM port in node configuration: " + IntToText(com));
  Driver.SetPortAddress(
      static_cast<uint8_t>(com - 1), ConfiguredValue(Session.NodeConfig.PortBaseText(), 0xFFFF),
      Session.NodeConfig.PortIrq(),
      static_cast<uint8_t>(ConfiguredValue(Session.NodeConfig.PortVectorText(), 0xFF)));
  OpenCallerPort();
}

void PlaceWindowAndBar() {
  Session.CursorX = static_cast<uint8_t>(console::WhereX());
  Session.CursorY = static_cast<uint8_t>(console::WhereY());
  Session.ScreenRows = static_cast<uint8_t>(console::WindowBottom());
  SetOutputWindow();
  Session.StatusTick = Session.LastKeyTick = bios::PumpAndReadTicks();
  Session.WarningGiven = false;
  if (Session.DropRecord.StatusBarOn()) {
    DrawStatusBar(StatusPart::Fill);
    DrawStatusBar(StatusPart::All);
    console::GotoXY(Session.CursorX, Session.CursorY - 2);
  } else {
    console::GotoXY(Session.CursorX, Session.CursorY - 1);
    console::WriteLn();
  }
}

}  // namespace

void StartSession() {
  Session.SessionStartTick = bios::PumpAndReadTicks();
  ReadNodeNumber();
  ReadBbsDir();
  ReadNodeConfig();
  ReadDropRecord();
  if (Session.DropRecord.CaptureOn()) OpenCaptureFile();
  if (!Session.DropRecord.LocalMode()) SetUpCallerPort();
  Session.TerminalMode = Session.DropRecord.GraphicsMode() == "ANS" ? "ANS" : "ASC";
  PlaceWindowAndBar();
  // Every wait from here on (a key, room for output, a drain) ends the session when GetKey
  // would: the caller gone, the time used up, the idle limit reached.
  idle::SetWatch(WatchSession);
  idle::SetTimekeeper(TicksUntilTimeChecks);
}

void FatalExit(const CountedString& message) {
  console::ClrScr();
  console::Write(kCredits);
  console::WriteLn();
  console::Write(std::string(32, ' '));
  console::WriteLn();
  console::Write(message.View());
  console::WriteLn();
  LogFatal(message);
  runtime::Halt(0);
}

void OpenCallerPort() {
  if (Session.DropRecord.LocalMode()) return;
  const auto index = static_cast<uint8_t>(Session.NodeConfig.ComPort() - 1);
  Driver.OpenPort(Session.CallerPort, index, kPortBufferSize, kPortBufferSize);
  Session.PortError = PortStatus;
  if (Session.PortError != 0) {
    CountedString message = "\xFE Failed to open port: " + IntToText(Session.PortError);
    console::Write(message.View());
    console::WriteLn();
    LogFatal(message);
    runtime::Halt(0);
  }
  Session.CallerPort->abortFunc = CallerGone;  // no drain outlasts the caller
  Driver.SetLine(Session.CallerPort, Session.DropRecord.PortSpeed(), 0, 8, 1);
  ClearPortOptions(Session.CallerPort, kOptRestoreOnClose | kOptDropLinesOnClose);
  SetDtr(Session.CallerPort, true);
  SetRts(Session.CallerPort, true);
}

void OpenCaptureFile() {
  CountedString path = Session.NodeConfig.CaptureDir() + "\\TQCAP" + NodeText() + ".CAP";
  if (FileExists(path))
    dos::Check(dos::Append(Session.CaptureFile, path.View()), "session.OpenCaptureFile");
  else dos::Check(dos::Create(Session.CaptureFile, path.View()), "session.OpenCaptureFile");
}

bool FileExists(const CountedString& path) { return dos::FileExists(path.View()); }

CountedString IntToText(int32_t value) { return CountedString(std::to_string(value)); }

int32_t TextToInt(const CountedString& text) {
  std::string_view s = text.View();
  if (s.empty()) return 0;
  if (s[0] == '$') {
    // Up to 32 bits of hexadecimal, taken as the bit pattern.
    if (s.size() < 2 || s.size() > 9) return 0;
    uint32_t value = 0;
    for (char c : s.substr(1)) {
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                         : -1;
      if (digit < 0) return 0;
      value = value << 4 | static_cast<uint32_t>(digit);
    }
    return static_cast<int32_t>(value);
  }
  size_t i = 0;
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    i = 1;
  }
  if (i == s.size()) return 0;
  int64_t value = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    value = value * 10 + (s[i] - '0');
    if (value > int64_t{INT32_MAX} + 1) return 0;
  }
  value = negative ? -value : value;
  return value >= INT32_MIN && value <= INT32_MAX ? static_cast<int32_t>(value) : 0;
}

namespace {
char UpperCaseChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

CountedString UpperCase(const CountedString& text) {
  CountedString out = text;
  for (int i = 1; i <= out.Length(); ++i) out.Set(i, UpperCaseChar(out.At(i)));
  return out;
}

void UpperCaseInPlace(std::string& text) {
  for (char& c : text) c = UpperCaseChar(c);
}
