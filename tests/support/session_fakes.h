// Fakes for tests of the door session: a caller's port behind the driver table (bytes sent,
// bytes typed, carrier), a BIOS clock that moves only when told, an idle hook that runs the
// test's script, and a fresh session in ANSI mode with an hour left.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "device/port.h"

namespace session_fakes {

struct FakeCaller {
  PortRecord record;
  std::string sent;              // every byte WriteChar queued
  std::deque<uint8_t> incoming;  // bytes the caller typed, not yet read
  bool carrier = true;
  uint16_t outFree = 1000;  // what BufferStatus reports as room
  int roomChecks = 0;       // BufferStatus calls
  int closes = 0;           // ClosePort calls
  int portOperations = 0;   // every call that reached the driver
};

FakeCaller& Caller();
void Type(std::string_view bytes);  // the caller types

uint32_t Ticks();
void SetTicks(uint32_t tick);
void AdvanceTicks(uint32_t ticks);  // wraps at midnight
// Each idle pass runs the script (by default: one tick passes).
void OnIdle(std::function<void()> script);
int IdleCount();

// Screen row as text (80 characters) and one cell's attribute.
std::string RowText(int row);
uint8_t AttrAt(int row, int col);

// A directory of its own for one test (tests run in parallel processes), removed by the
// destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A fresh session: remote caller on the fake port, "ANS", TimeLeft 3600, status bar off, all
// clocks at the current fake tick, a clean 80x25 screen and window, an empty keyboard, and Halt
// throwing HaltCalled.
void ResetSession(uint32_t startTick = 1000);

}  // namespace session_fakes
