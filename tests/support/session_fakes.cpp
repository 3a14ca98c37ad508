// The session fakes: driver slots that talk to a FakeCaller, the scripted clock and idle hook.
#include "tests/support/session_fakes.h"

#include <stdlib.h>

#include <filesystem>

#include "device/state.h"
#include "platform/bios.h"
#include "platform/console.h"
#include "platform/idle.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "session/session.h"
#include "tests/support/halt.h"

namespace session_fakes {

namespace {
// Keeps one fake caller, a tick count and an idle script as shared state, and plugs functions
// working on them into the driver table, the tick source and the idle hook. Bytes given to Type
// wait in the incoming queue until ReadChar takes them, and bytes the session writes collect in
// sent. The tick count stands still unless a test or the idle script moves it. ResetSession
// installs all of this, so it comes before any use of the port.
FakeCaller caller;
uint32_t now = 0;
int idleCount = 0;
std::function<void()> idleScript;

uint32_t TickSource() { return now; }

void IdleHook() {
  ++idleCount;
  if (idleScript) idleScript();
}

void WriteChar(PortRecord*, uint8_t ch) {
  ++caller.portOperations;
  caller.sent += static_cast<char>(ch);
}

bool CharReady(PortRecord*) {
  ++caller.portOperations;
  return !caller.incoming.empty();
}

void ReadChar(PortRecord*, uint8_t& ch) {
  ++caller.portOperations;
  // An empty queue yields 0, the same as a typed zero byte; only CharReady tells the two apart.
  ch = 0;
  if (!caller.incoming.empty()) {
    ch = caller.incoming.front();
    caller.incoming.pop_front();
  }
}

uint8_t ModemStatusShadow(PortRecord*) {
  ++caller.portOperations;
  // The two values differ only in bit 0x80, which carries the carrier here; 0x30 is set in both.
  return caller.carrier ? 0xB0 : 0x30;
}

void BufferStatus(PortRecord*, uint16_t& inFree, uint16_t& outFree, uint16_t& inUsed,
                  uint16_t& outUsed) {
  ++caller.portOperations;
  ++caller.roomChecks;
  inFree = 1000;
  outFree = caller.outFree;
  inUsed = 0;
  // Free and used room add up to 1000: outFree 200 reports 800 bytes waiting. An outFree above
  // 1000 would wrap to a huge used count.
  outUsed = static_cast<uint16_t>(1000 - caller.outFree);
}

void ClosePort(PortRecord*& port) {
  ++caller.portOperations;
  ++caller.closes;
  // The pointer comes by reference, so the holder's own copy turns null while the record stays in
  // caller.
  port = nullptr;
}
}  // namespace

FakeCaller& Caller() { return caller; }

void Type(std::string_view bytes) {
  for (char c : bytes) caller.incoming.push_back(static_cast<uint8_t>(c));
}

uint32_t Ticks() { return now; }
void SetTicks(uint32_t tick) { now = tick; }
void AdvanceTicks(uint32_t ticks) { now = (now + ticks) % bios::kTicksPerDay; }

void OnIdle(std::function<void()> script) { idleScript = std::move(script); }
int IdleCount() { return idleCount; }

std::string RowText(int row) {
  std::string out;
  for (int col = 1; col <= screen::kColumns; ++col)
    out += static_cast<char>(screen::Get(row, col).ch);
  return out;
}

uint8_t AttrAt(int row, int col) { return screen::Get(row, col).attr; }

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vorlix-session-XXXXXX").string();
  // mkdtemp fills in the X's in place. On failure path_ stays empty, which keeps the destructor
  // from removing anything.
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

void ResetSession(uint32_t startTick) {
  runtime::Reset();
  InstallThrowingHalt();
  bios::Reset();
  now = startTick;
  bios::SetTickSource(TickSource);
  idleCount = 0;
  // A loop that idles until a timeout ends only because each pass moves the clock; a script set
  // with OnIdle replaces this and has to advance the ticks itself.
  idleScript = [] { AdvanceTicks(1); };
  idle::Reset();
  idle::SetIdleHook(IdleHook);

  caller = FakeCaller{};
  Device.Reset();
  // The default table goes in first, since it would otherwise overwrite the fake slots assigned
  // below.
  InstallDefaultDriver();
  Driver.WriteChar = WriteChar;
  Driver.CharReady = CharReady;
  Driver.ReadChar = ReadChar;
  Driver.ModemStatusShadow = ModemStatusShadow;
  Driver.BufferStatus = BufferStatus;
  Driver.ClosePort = ClosePort;

  Session.Reset();
  Session.TerminalMode = "ANS";
  Session.NodeNumber = 1;
  Session.ScreenRows = 25;
  Session.CallerPort = &caller.record;
  Session.DropRecord.SetTimeLeft(3600);
  Session.SessionStartTick = Session.LastKeyTick = Session.StatusTick = startTick;

  screen::Init(25);
  console::Reset();
}

}  // namespace session_fakes
