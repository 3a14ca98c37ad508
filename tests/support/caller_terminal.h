// The caller's side of a line as a real terminal shows it: the door's bytes go through a
// terminal emulator (libvterm) of 80 x 25, so tests can read the caller's screen row by row and
// column by column. The terminal reads code page 437 (a BBS terminal: glyphs included, the
// controls acted on) or, after ReadUtf8(), UTF-8 as a terminal of today does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

class CallerTerminal {
 public:
  explicit CallerTerminal(int rows = 25, int cols = 80);
  ~CallerTerminal();
  CallerTerminal(const CallerTerminal&) = delete;
  CallerTerminal& operator=(const CallerTerminal&) = delete;

  // Feeds bytes as the door sent them (ANSI sequences in code page 437 or UTF-8 text).
  void Feed(std::string_view bytes);
  void ReadUtf8() { utf8_ = true; }
  // Row r (1-based) as UTF-8, trailing blanks removed.
  std::string Row(int r) const;
  std::vector<std::string> Rows() const;
  std::string Text() const;  // all rows joined with '\n'
  int CursorRow() const;     // 1-based
  int CursorCol() const;
  // Foreground colour index (0..15, bright included) of the cell at (row, col), -1 default.
  int Foreground(int row, int col) const;
  bool Bold(int row, int col) const;

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  int rows_, cols_;
  bool utf8_ = false;
};
