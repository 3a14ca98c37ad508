// ncursesw on the sysop's terminal.
#include "platform/linux/curses_terminal.h"

#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <curses.h>
#include <term.h>

#include "platform/linux/signals.h"

namespace curses_terminal {

namespace {
// The terminal as ncurses drives it, touched by the program only; Close() puts it back.
struct Driven {
  SCREEN* screen = nullptr;
  FILE* outFile = nullptr;
  FILE* inFile = nullptr;
  bool colours = false;
  bool sixteen = false;
  int cursorShown = -1;
};
Driven driven;

// What a fatal signal needs to put the terminal back without ncurses: the descriptor, the
// modes from before, and the terminal's own strings that reset attributes, show the cursor,
// leave the alternate screen. The program writes them while `armed` is clear and sets it after
// them; it clears `armed` before it changes them again. A handler reads nothing while it is
// clear, so nothing here ever needs a reset that could race one.
struct ForSignals {
  std::atomic<bool> armed{false};
  int terminalFd = -1;
  struct termios savedModes = {};
  char leave[256] = {};
  size_t leaveLength = 0;
  volatile sig_atomic_t resized = 0;  // written by the SIGWINCH handler
};
static_assert(std::atomic<bool>::is_always_lock_free, "a handler reads the flag");
ForSignals forSignals;

void OnResize(int) {
  forSignals.resized = 1;
  signals::Wake();  // the idle point redraws at once
}

void AppendCapability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return;
  size_t length = std::strlen(value);
  if (forSignals.leaveLength + length > sizeof forSignals.leave) return;
  std::memcpy(forSignals.leave + forSignals.leaveLength, value, length);
  forSignals.leaveLength += length;
}

// ncursesw draws Unicode only under a UTF-8 character type; a terminal of today speaks it.
void UseUtf8CharacterType() {
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

int PairNumber(int fg, int bg) { return 1 + fg * 8 + bg; }

void Release() {
  if (driven.screen != nullptr) delscreen(driven.screen);
  if (driven.outFile != nullptr) fclose(driven.outFile);
  if (driven.inFile != nullptr) fclose(driven.inFile);
  driven.screen = nullptr;
  driven.outFile = driven.inFile = nullptr;
}
}  // namespace

std::string Open(int outputFd, int inputFd) {
  if (tcgetattr(outputFd, &forSignals.savedModes) != 0) return std::strerror(errno);
  UseUtf8CharacterType();
  struct sigaction action = {};
  action.sa_handler = OnResize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, nullptr);

  driven.outFile = fdopen(dup(outputFd), "w");
  driven.inFile = fdopen(dup(inputFd), "r");
  if (driven.outFile != nullptr && driven.inFile != nullptr)
    driven.screen = newterm(nullptr, driven.outFile, driven.inFile);
  const char* type = std::getenv("TERM");
  std::string named = std::string("(TERM=") + (type ? type : "") + ")";
  if (driven.screen == nullptr) {
    Release();
    return "no usable terminal type " + named;
  }
  set_term(driven.screen);
  char* placeCursor = tigetstr("cup");
  if (placeCursor == nullptr || placeCursor == reinterpret_cast<char*>(-1)) {
    endwin();
    Release();
    tcsetattr(outputFd, TCSANOW, &forSignals.savedModes);
    return "the terminal cannot place the cursor " + named;
  }
  forSignals.terminalFd = outputFd;
  raw();
  noecho();
  nonl();
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  typeahead(-1);  // never stop drawing to look at the keyboard
  leaveok(stdscr, FALSE);
  driven.colours = has_colors();
  driven.sixteen = false;
  if (driven.colours) {
    start_color();
    driven.sixteen = COLORS >= 16 && COLOR_PAIRS > PairNumber(15, 7);
    for (int fg = 0; fg < (driven.sixteen ? 16 : 8); ++fg)
      for (int bg = 0; bg < 8; ++bg)
        init_pair(static_cast<short>(PairNumber(fg, bg)), static_cast<short>(fg),
                  static_cast<short>(bg));
  }
  forSignals.leaveLength = 0;
  for (const char* capability : {"sgr0", "cnorm", "rmcup"}) AppendCapability(capability);
  forSignals.armed.store(true);  // after everything it reads
  driven.cursorShown = -1;
  erase();
  return {};
}

bool SixteenColours() { return driven.sixteen; }

void Put(int row, int col, const Glyph* glyphs, int count) {
  if (driven.screen == nullptr) return;
  std::vector<cchar_t> cells(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const Glyph& g = glyphs[i];
    attr_t attrs = (g.bold ? A_BOLD : 0) | (g.blink ? A_BLINK : 0);
    short pair = 0;
    if (driven.colours) {
      pair = static_cast<short>(PairNumber(g.fg, g.bg));
    } else if (g.bg != 0) {
      attrs |= A_REVERSE;
    }
    wchar_t text[2] = {static_cast<wchar_t>(g.ch), L'\0'};
    setcchar(&cells[static_cast<size_t>(i)], text, attrs, pair, nullptr);
  }
  mvadd_wchnstr(row - 1, col - 1, cells.data(), count);
}

void PlaceCursor(int row, int col, bool visible) {
  if (driven.screen == nullptr) return;
  int shown = visible ? 1 : 0;
  if (shown != driven.cursorShown) {
    curs_set(shown);
    driven.cursorShown = shown;
  }
  move(row - 1, col - 1);
}

void Refresh() {
  if (driven.screen != nullptr) refresh();
}

bool ResizePending() { return forSignals.resized != 0; }

bool TakeResize() {
  if (!forSignals.resized || driven.screen == nullptr) return false;
  forSignals.resized = 0;
  struct winsize size;
  if (ioctl(forSignals.terminalFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resizeterm(size.ws_row, size.ws_col);
  erase();
  clearok(curscr, TRUE);
  return true;
}

void Close(bool terminalGone) {
  if (driven.screen == nullptr) return;
  forSignals.armed.store(false);  // before anything it reads changes
  if (!terminalGone) {
    curs_set(1);
    endwin();
  }
  Release();
  if (!terminalGone) tcsetattr(forSignals.terminalFd, TCSANOW, &forSignals.savedModes);
  forSignals.terminalFd = -1;
}

void RestoreOnSignal() {
  if (!forSignals.armed.exchange(false)) return;
  ssize_t ignored = write(forSignals.terminalFd, forSignals.leave, forSignals.leaveLength);
  (void)ignored;
  tcsetattr(forSignals.terminalFd, TCSANOW, &forSignals.savedModes);
}

}  // namespace curses_terminal
