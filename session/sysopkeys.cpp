// The table of the sysop's local keys: chat, status bar, cursor keys, time changes, macros,
// terminal mode, the host's flags, capture and hang-up.
#include "session/sysopkeys.h"

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/geometry.h"
#include "platform/runtime.h"
#include "session/endsession.h"
#include "session/input.h"
#include "session/output.h"
#include "session/session.h"
#include "session/statusbar.h"

namespace {

constexpr int16_t kTimeStepSeconds = 300;
constexpr uint8_t kFirstMacroScan = 0x54;  // Shift-F1; Ctrl-F1..F10 follow Shift-F10

void ToggleChat(uint8_t) {
  Session.InputInterrupted = true;
  Session.ChatActive = !Session.ChatActive;
  SysopChat();
}

// The bar goes off or on; the cursor keeps its place on the screen.
void ToggleStatusBar(uint8_t) {
  const int x = console::WhereX();
  const int y = console::WhereY();
  if (Session.DropRecord.StatusBarOn()) {
    Session.DropRecord.SetStatusBarOn(false);
    console::Window(1, 1, geometry::kColumns, Session.ScreenRows);
    DrawStatusBar(StatusPart::Clear);
    console::GotoXY(x, y + 2);
  } else {
    Session.DropRecord.SetStatusBarOn(true);
    SetOutputWindow();
    DrawStatusBar(StatusPart::Fill);
    DrawStatusBar(StatusPart::All);
    console::GotoXY(x, y - 2);
  }
}

void AddTime(uint8_t) { AdjustTimeLeft(kTimeStepSeconds); }
void TakeTime(uint8_t) { AdjustTimeLeft(-kTimeStepSeconds); }

void SendMacro(uint8_t scan) {
  SendCodes(Session.NodeConfig.SysopMacros(scan - kFirstMacroScan));
  Session.InputInterrupted = true;
}

void ToggleTerminalMode(uint8_t) {
  Session.TerminalMode = Session.TerminalMode == "ANS" ? "ASC" : "ANS";
}
void ToggleFlagS(uint8_t) { Session.DropRecord.SetFlagS(!Session.DropRecord.FlagS()); }
void ToggleFlagC(uint8_t) { Session.DropRecord.SetFlagC(!Session.DropRecord.FlagC()); }
void ToggleFlagF(uint8_t) { Session.DropRecord.SetFlagF(!Session.DropRecord.FlagF()); }

void ToggleCapture(uint8_t) {
  if (Session.DropRecord.CaptureOn()) {
    Session.DropRecord.SetCaptureOn(false);
    dos::Check(dos::Close(Session.CaptureFile), "sysopkeys.ToggleCapture");
  } else {
    Session.DropRecord.SetCaptureOn(true);
    OpenCaptureFile();
  }
}

[[noreturn]] void HangUp(uint8_t) {
  EndSession();
  runtime::Halt(0);
}

// One row per key or range of keys: a cursor flag to set, or an action; `redrawFlags` redraws
// the flag letters on the bar afterwards.
struct LocalKey {
  uint8_t firstScan;
  uint8_t lastScan;
  bool SessionInfo::*flag;
  void (*action)(uint8_t scan);
  bool redrawFlags;
};

constexpr LocalKey kLocalKeys[] = {
    {0x3B, 0x3B, nullptr, ToggleChat, false},                // F1
    {0x44, 0x44, nullptr, ToggleStatusBar, false},           // F10
    {0x48, 0x48, &SessionInfo::ArrowUp, nullptr, false},     // Up
    {0x50, 0x50, &SessionInfo::ArrowDown, nullptr, false},   // Down
    {0x4B, 0x4B, &SessionInfo::ArrowLeft, nullptr, false},   // Left
    {0x4D, 0x4D, &SessionInfo::ArrowRight, nullptr, false},  // Right
    {0x47, 0x47, &SessionInfo::KeyHome, nullptr, false},     // Home
    {0x4F, 0x4F, &SessionInfo::KeyEnd, nullptr, false},      // End
    {0x49, 0x49, nullptr, AddTime, false},                   // PgUp
    {0x51, 0x51, nullptr, TakeTime, false},                  // PgDn
    {0x54, 0x67, nullptr, SendMacro, false},                 // Shift-F1..F10, Ctrl-F1..F10
    {0x1E, 0x1E, nullptr, ToggleTerminalMode, true},         // Alt-A
    {0x1F, 0x1F, nullptr, ToggleFlagS, true},                // Alt-S
    {0x2E, 0x2E, nullptr, ToggleFlagC, true},                // Alt-C
    {0x21, 0x21, nullptr, ToggleFlagF, true},                // Alt-F
    {0x10, 0x10, nullptr, ToggleCapture, true},              // Alt-Q
    {0x23, 0x23, nullptr, HangUp, false},                    // Alt-H
    {0x2D, 0x2D, nullptr, HangUp, false},                    // Alt-X
};

}  // namespace

void LocalFunctionKey(uint8_t scan) {
  for (const LocalKey& key : kLocalKeys) {
    if (scan < key.firstScan || scan > key.lastScan) continue;
    if (key.flag != nullptr) Session.*key.flag = true;
    if (key.action != nullptr) key.action(scan);
    if (key.redrawFlags && Session.DropRecord.StatusBarOn()) DrawStatusBar(StatusPart::Flags);
    return;
  }
}
