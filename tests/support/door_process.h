// Runs the real door as a host would: arguments, environment, working directory, and (unless
// local) a caller on a socket pair passed as fd 3 with VORLIX_COM1=fd:3. The caller's bytes are
// collected and shown through a CallerTerminal; standard error, the exit code and the screen
// dump (VORLIX_SCREEN_DUMP) are kept for the test to read.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/bbs_fixture.h"
#include "tests/support/caller_terminal.h"

struct DoorOptions {
  std::string program;               // default: the door binary (VORLIX_BIN)
  std::vector<std::string> args;     // after the program name
  std::vector<std::string> env;      // NAME=VALUE; PATH is passed when env has none
  std::string workDir;               // default: the current directory
  bool caller = true;                // a caller on a socket pair as COM1
  std::string callerLine = "fd:3";   // VORLIX_COM1 value for the caller's fd 3
  bool telnet = false;               // the caller speaks telnet: callerLine "telnet:3", the
                                     // caller's bytes are encoded and the door's decoded
  int callerSide = -1;               // with caller: an open caller side of another kind of
                                     // line (a pty pair's far end); no socket pair is made
  bool utf8 = false;                 // VORLIX_CHARSET=utf8; the caller's terminal reads UTF-8
  int com = 1;                       // the COM port the caller's line is bound to
  int callerBuffer = 0;              // bytes the socket pair holds each way (0: the default)
  std::vector<std::string> wrapper;  // e.g. {"faketime", "-f", "@2026-12-22 23:59:00"}
  bool emulate = true;               // the caller's bytes go through its terminal emulator
                                     // (off: only CallerBytes, for a caller that only reads)
  size_t keepTail = 0;  // non-zero, on a plain line: CallerBytes keeps only about the last this
                        // many bytes (a long scan's caller that must not stall
                        // the door while its store grows); 0 keeps them all
};

// The door as a host starts it for a fixture BBS: the node as argument, the host's
// environment, the door's directory to work in, a caller on COM1.
DoorOptions OptionsFor(const BbsFixture& bbs);

class DoorProcess {
 public:
  using Clock = std::chrono::steady_clock;

  explicit DoorProcess(DoorOptions options);
  ~DoorProcess();  // kills the door if it still runs
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  // The caller types.
  void Send(std::string_view bytes);
  // Waits until the door has read all the caller sent on its socket pair.
  bool WaitUntilTaken(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
  // The caller hangs up (closes its end of the line).
  void HangUp();
  // The caller stays connected but reads nothing more: the door's output backs up.
  void StopReading() { reading_ = false; }
  // After StopReading: waits until the caller's side holds at least `bytes` unread, so the
  // door's output has backed up behind them.
  bool WaitForUnread(int bytes,
                     std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
  // Waits until the caller's screen satisfies the condition (checked as bytes arrive).
  bool WaitFor(const std::function<bool(const CallerTerminal&)>& condition,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
  bool WaitForText(std::string_view text,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
  // Waits until the door's standard error holds `text`.
  bool WaitForStderr(std::string_view text,
                     std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
  // Waits for the door to end; -1 when it did not end in time (it is then killed), 128+N when
  // a signal N ended it.
  int Wait(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
  void Signal(int signal);
  bool Running();

  const CallerTerminal& Screen() const { return terminal_; }
  // What reached the caller, as data (telnet commands taken out on a telnet line). With
  // keepTail, only its end: CallerBytesDropped() bytes before it were let go.
  const std::string& CallerBytes() const { return received_; }
  size_t CallerBytesDropped() const { return dropped_; }
  size_t CallerByteCount() const { return dropped_ + received_.size(); }
  // What came over the line, telnet commands included.
  const std::string& WireBytes() const { return telnet_ ? wire_ : received_; }
  std::string Stderr();
  std::string ScreenDump() const;  // the local screen at exit
  pid_t Pid() const { return pid_; }
  int CallerFd() const { return callerFd_; }  // the caller's end, for a caller that reads itself

 private:
  // Waits up to `wait` for the caller's line, the door's standard error or its end, then reads one
  // buffer from each that has bytes, so a wait checks its condition as they come (a door
  // that keeps writing cannot hold a wait in one long read); true when it read any.
  bool Pump(std::chrono::milliseconds wait);
  // Reads all that is there now.
  void Drain();
  void Receive(std::string_view bytes);

  // The caller's telnet decoder: where it stands in a command.
  enum class Telnet { Data, Iac, Option, Sub, SubIac, Cr };
  bool telnet_ = false;
  bool emulate_ = true;
  size_t keepTail_ = 0;
  size_t dropped_ = 0;
  Telnet telnetState_ = Telnet::Data;
  pid_t pid_ = -1;
  int pidFd_ = -1;  // readable once the door ended, so a wait wakes at its end
  int callerFd_ = -1;
  int stderrFd_ = -1;
  int exitCode_ = -1;
  bool exited_ = false;
  bool reading_ = true;
  std::string stderr_;
  std::string received_;
  std::string wire_;
  std::string dumpPath_;
  CallerTerminal terminal_;
};

// Runs the door to its end without a caller conversation; for start-up cases.
struct DoorResult {
  int exitCode;
  std::string stderrText;
  std::string screenDump;
  std::string callerBytes;
};
DoorResult RunDoor(DoorOptions options,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
