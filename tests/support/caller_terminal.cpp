// libvterm fed with code page 437 turned into UTF-8; ESC sequences and line controls pass.
#include "tests/support/caller_terminal.h"

#include <vterm.h>

#include "platform/cp437.h"

namespace {
// Control bytes a BBS terminal acts on; the other bytes below 0x20 show as their glyphs.
bool IsControl(unsigned char c) {
  // ESC must pass as it is, or the sequence after it would show as text. A byte such as 1 is not
  // in the set and is drawn as its glyph.
  return c == 27 || c == 13 || c == 10 || c == 8 || c == 7 || c == 9 || c == 12;
}
}  // namespace

CallerTerminal::CallerTerminal(int rows, int cols) : rows_(rows), cols_(cols) {
  vt_ = vterm_new(rows, cols);
  // Feed gives libvterm UTF-8 in both modes, so this stays on even for a code page 437 caller.
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

// The screen belongs to the VTerm and goes with it, so screen_ is not freed on its own.
CallerTerminal::~CallerTerminal() { vterm_free(vt_); }

void CallerTerminal::Feed(std::string_view bytes) {
  if (utf8_) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    return;
  }
  std::string utf8;
  // Only a size hint: a box-drawing glyph takes three bytes in UTF-8, and the string then grows.
  utf8.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    // 0x7F is left out because code page 437 has a glyph there. Byte 0xC4 takes the last branch
    // and becomes U+2500, three bytes.
    if (c >= 0x20 && c < 0x7F) {
      utf8 += ch;
    } else if (c < 0x20 && IsControl(c)) {
      utf8 += ch;
    } else {
      cp437::AppendUtf8(utf8, cp437::ToUnicode(c));
    }
  }
  vterm_input_write(vt_, utf8.data(), utf8.size());
}

std::string CallerTerminal::Row(int r) const {
  std::string line;
  for (int c = 0; c < cols_; ++c) {
    VTermScreenCell cell{};
    // Rows count from 1 here and from 0 in libvterm, so Row(1) reads its row 0.
    vterm_screen_get_cell(screen_, VTermPos{r - 1, c}, &cell);
    // A cell nothing was written to holds 0; as a blank it keeps later columns in place and can be
    // trimmed at the end.
    char32_t u = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
    cp437::AppendUtf8(line, u);
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::vector<std::string> CallerTerminal::Rows() const {
  std::vector<std::string> rows;
  for (int r = 1; r <= rows_; ++r) rows.push_back(Row(r));
  return rows;
}

std::string CallerTerminal::Text() const {
  std::string text;
  for (int r = 1; r <= rows_; ++r) {
    text += Row(r);
    text += '\n';
  }
  return text;
}

int CallerTerminal::CursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int CallerTerminal::CursorCol() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

int CallerTerminal::Foreground(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&cell.fg)) return cell.fg.indexed.idx;
  // A direct RGB colour has no index, so it gives -1 as the default colour does.
  return -1;
}

bool CallerTerminal::Bold(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  return cell.attrs.bold != 0;
}
