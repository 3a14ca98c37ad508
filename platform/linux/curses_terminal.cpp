// ncursesw on the sysop's terminal.
#include "platform/linux/curses_terminal.h"

#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <curses.h>
#include <term.h>

namespace curses_terminal {

namespace {
SCREEN* screen = nullptr;
FILE* outFile = nullptr;
FILE* inFile = nullptr;
int terminalFd = -1;
bool colours = false;
bool sixteen = false;
int cursorShown = -1;

// What a fatal signal needs to put the terminal back without ncurses: the modes from before,
// and the terminal's own strings that reset attributes, show the cursor, leave the alternate
// screen.
volatile sig_atomic_t armed = 0;
struct termios savedModes;
char leave[256];
size_t leaveLength = 0;

volatile sig_atomic_t resized = 0;
void OnResize(int) { resized = 1; }

void AppendCapability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return;
  size_t length = std::strlen(value);
  if (leaveLength + length > sizeof leave) return;
  std::memcpy(leave + leaveLength, value, length);
  leaveLength += length;
}

// ncursesw draws Unicode only under a UTF-8 character type; a terminal of today speaks it.
void UseUtf8CharacterType() {
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

int PairNumber(int fg, int bg) { return 1 + fg * 8 + bg; }

void Release() {
  if (screen != nullptr) delscreen(screen);
  if (outFile != nullptr) fclose(outFile);
  if (inFile != nullptr) fclose(inFile);
  screen = nullptr;
  outFile = inFile = nullptr;
}
}  // namespace

std::string Open(int outputFd, int inputFd) {
  if (tcgetattr(outputFd, &savedModes) != 0) return std::strerror(errno);
  UseUtf8CharacterType();
  struct sigaction action = {};
  action.sa_handler = OnResize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, nullptr);

  outFile = fdopen(dup(outputFd), "w");
  inFile = fdopen(dup(inputFd), "r");
  if (outFile != nullptr && inFile != nullptr) screen = newterm(nullptr, outFile, inFile);
  const char* type = std::getenv("TERM");
  std::string named = std::string("(TERM=") + (type ? type : "") + ")";
  if (screen == nullptr) {
    Release();
    return "no usable terminal type " + named;
  }
  set_term(screen);
  char* placeCursor = tigetstr("cup");
  if (placeCursor == nullptr || placeCursor == reinterpret_cast<char*>(-1)) {
    endwin();
    Release();
    tcsetattr(outputFd, TCSANOW, &savedModes);
    return "the terminal cannot place the cursor " + named;
  }
  terminalFd = outputFd;
  raw();
  noecho();
  nonl();
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  typeahead(-1);  // never stop drawing to look at the keyboard
  leaveok(stdscr, FALSE);
  colours = has_colors();
  sixteen = false;
  if (colours) {
    start_color();
    sixteen = COLORS >= 16 && COLOR_PAIRS > PairNumber(15, 7);
    for (int fg = 0; fg < (sixteen ? 16 : 8); ++fg)
      for (int bg = 0; bg < 8; ++bg)
        init_pair(static_cast<short>(PairNumber(fg, bg)), static_cast<short>(fg), static_cast<short>(bg));
  }
  leaveLength = 0;
  for (const char* capability : {"sgr0", "cnorm", "rmcup"}) AppendCapability(capability);
  armed = 1;
  cursorShown = -1;
  erase();
  return {};
}

bool SixteenColours() { return sixteen; }

void Put(int row, int col, const Glyph* glyphs, int count) {
  if (screen == nullptr) return;
  std::vector<cchar_t> cells(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const Glyph& g = glyphs[i];
    attr_t attrs = (g.bold ? A_BOLD : 0) | (g.blink ? A_BLINK : 0);
    short pair = 0;
    if (colours) {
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
  if (screen == nullptr) return;
  int shown = visible ? 1 : 0;
  if (shown != cursorShown) {
    curs_set(shown);
    cursorShown = shown;
  }
  move(row - 1, col - 1);
}

void Refresh() {
  if (screen != nullptr) refresh();
}

bool ResizePending() { return resized != 0; }

bool TakeResize() {
  if (!resized || screen == nullptr) return false;
  resized = 0;
  struct winsize size;
  if (ioctl(terminalFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resizeterm(size.ws_row, size.ws_col);
  erase();
  clearok(curscr, TRUE);
  return true;
}

void Close(bool terminalGone) {
  if (screen == nullptr) return;
  armed = 0;
  if (!terminalGone) {
    curs_set(1);
    endwin();
  }
  Release();
  if (!terminalGone) tcsetattr(terminalFd, TCSANOW, &savedModes);
  terminalFd = -1;
}

void RestoreOnSignal() {
  if (!armed) return;
  armed = 0;
  ssize_t ignored = write(terminalFd, leave, leaveLength);
  (void)ignored;
  tcsetattr(terminalFd, TCSANOW, &savedModes);
}

}  // namespace curses_terminal
