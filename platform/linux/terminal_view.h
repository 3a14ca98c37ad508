// The sysop's terminal: shows the local screen (changed cells only, code page 437 as Unicode,
// 16 colours and blink, cursor) and turns the sysop's keys into PC keys. VORLIX_CONSOLE picks
// where (auto, tty, none); VORLIX_SCREEN_DUMP writes the final screen as text at exit.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/key_decode.h"
#include "platform/linux/render.h"

namespace terminal_view {

// Chooses the view from the environment; a terminal view joins the idle loop and is put
// back at exit and on fatal signals. Also starts the screen dump and the spy socket.
void StartFromEnvironment();

enum class Console { Auto, Tty, None, Unknown };
Console ParseConsole(std::string_view setting);  // empty: Auto

// Whether the local screen goes to the sysop's terminal: `tty` always, `auto` when there is a
// terminal and it is not the caller's line, `none` never.
bool ShowOnTerminal(Console console, bool haveTerminal, bool terminalIsCallerLine);

// A terminal driven through ncurses, for the door's view and the spy's viewer; one at a time.
class Terminal {
 public:
  // Opens the terminal device at `path`; returns an empty string, or what went wrong.
  std::string Open(const char* path);
  bool IsOpen() const { return outputFd_ >= 0; }
  // Draws the cells that changed since the last frame, then places the cursor.
  void Show(const render::Frame& frame);
  bool NeedsRedraw() const;  // the window changed size
  int InputFd() const { return inputFd_; }
  // Reads what the keyboard sent (without waiting) and returns the keys complete so far; a
  // lone ESC counts as the Esc key once nothing followed it for a moment.
  std::vector<key_decode::PcKey> TakeKeys();
  // When the start of a key sequence read so far counts as keys of its own (a lone ESC as Esc);
  // time_point::max() when nothing waits.
  std::chrono::steady_clock::time_point PendingKeysDue() const;
  bool Gone() const { return gone_; }  // the terminal hung up
  void Close();                        // the terminal back as it was

 private:
  int outputFd_ = -1;
  int inputFd_ = -1;
  bool gone_ = false;
  render::Frame drawn_;
  std::string pending_;
  std::chrono::steady_clock::time_point pendingSince_;
};

}  // namespace terminal_view
