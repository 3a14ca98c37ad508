// The door session's single state instance and its start-up. SessionInfo holds all of the
// session layer's mutable state; Reset() puts it back as the program starts it. Start-up covers
// the command line, SYSTEM, the host's node configuration and drop record, the capture file, the
// caller's port, the terminal mode, the local window and status bar, and the clocks. FatalExit
// is the one way start-up gives up.
#pragma once

#include <cstdint>
#include <string>

#include "device/port.h"
#include "platform/counted_string.h"
#include "platform/dos.h"
#include "session/records.h"

// What GetKey's time checks (time used up, the two-minute warning, the idle limit, the status
// bar's clock) depend on, all of it: the same values give the same outcome.
struct TimeCheck {
  bool taken = false;  // false: none taken yet
  uint32_t now = 0;
  int32_t timeLeft = 0;
  uint32_t sessionStartTick = 0;
  uint32_t lastKeyTick = 0;
  uint32_t statusTick = 0;
  bool warningGiven = false;
  bool operator==(const TimeCheck&) const = default;
};

struct SessionInfo {
  // Start-up.
  uint8_t NodeNumber = 0;
  CountedString BbsDir{80};
  NodeConfigRecord NodeConfig;
  DoorDropRecord DropRecord;
  dos::TextFile CaptureFile;
  PortRecord* CallerPort = nullptr;
  uint16_t PortError = 0;
  CountedString TerminalMode{3};
  uint8_t ScreenRows = 25;
  uint8_t CursorX = 1;
  uint8_t CursorY = 1;
  uint32_t SessionStartTick = 0;
  uint32_t LastKeyTick = 0;
  uint32_t StatusTick = 0;
  bool WarningGiven = false;
  TimeCheck QuietTimeCheck;  // what GetKey's time checks last found nothing to do at

  // Output path.
  CountedString LastBackground{1};
  uint8_t VisibleCount = 0;

  // Local ANSI interpreter.
  uint8_t AnsiState = 0;
  CountedString AnsiParams{10};
  uint8_t SavedCursorX = 0;
  uint8_t SavedCursorY = 0;

  // Input.
  bool ArrowUp = false;
  bool ArrowDown = false;
  bool ArrowLeft = false;
  bool ArrowRight = false;
  bool KeyHome = false;
  bool KeyEnd = false;
  bool InputInterrupted = false;
  bool LastKeyLocal = false;
  bool ChatActive = false;

  void Reset() { *this = SessionInfo{}; }
};

extern SessionInfo Session;

void StartSession();
[[noreturn]] void FatalExit(const CountedString& message);
void OpenCallerPort();

// The capture file TQCAP<node>.CAP in CaptureDir: appended to when it exists, else created.
void OpenCaptureFile();

bool FileExists(const CountedString& path);
CountedString IntToText(int32_t value);
int32_t TextToInt(const CountedString& text);
CountedString UpperCase(const CountedString& text);
// The same for a text of any length (the flag list), in place.
void UpperCaseInPlace(std::string& text);
