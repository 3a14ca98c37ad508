// The local text screen's cells and hardware cursor.
#include "platform/screen.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/cp437.h"

namespace screen {

namespace {
int rowCount = 25;
std::vector<Cell> cells(25 * kColumns);
Cursor cursor;
uint64_t version = 1;

bool Inside(int row, int col) { return row >= 1 && row <= rowCount && col >= 1 && col <= kColumns; }
Cell& CellAt(int row, int col) { return cells[(row - 1) * kColumns + (col - 1)]; }
}  // namespace

void Init(int rows) {
  rowCount = rows < 1 ? 25 : rows;
  cells.assign(static_cast<size_t>(rowCount) * kColumns, Cell{});
  cursor = Cursor{};
  ++version;
}

int Rows() { return rowCount; }

Cell Get(int row, int col) { return Inside(row, col) ? CellAt(row, col) : Cell{}; }

void Put(int row, int col, Cell cell) {
  if (!Inside(row, col)) return;
  Cell& target = CellAt(row, col);
  if (target.ch != cell.ch || target.attr != cell.attr) {
    target = cell;
    ++version;
  }
}

void PutText(int row, int col, std::string_view chars, uint8_t attr) {
  if (!Inside(row, col)) return;
  const size_t first = static_cast<size_t>(row - 1) * kColumns + static_cast<size_t>(col - 1);
  const size_t count = std::min(chars.size(), cells.size() - first);
  bool changed = false;
  for (size_t i = 0; i < count; ++i) {
    Cell& target = cells[first + i];
    const auto ch = static_cast<uint8_t>(chars[i]);
    if (target.ch != ch || target.attr != attr) {
      target = Cell{ch, attr};
      changed = true;
    }
  }
  if (changed) ++version;
}

void ScrollUp(int top, int bottom, int left, int right, uint8_t attr) {
  if (top < 1) top = 1;
  if (bottom > rowCount) bottom = rowCount;
  if (left < 1) left = 1;
  if (right > kColumns) right = kColumns;
  if (top > bottom || left > right) return;
  const size_t width = static_cast<size_t>(right - left + 1);
  if (width == kColumns) {  // whole rows: one block moves up a row
    Cell* to = &CellAt(top, 1);
    std::copy(to + kColumns, to + static_cast<size_t>(bottom - top + 1) * kColumns, to);
  } else {
    for (int row = top; row < bottom; ++row) {
      Cell* to = &CellAt(row, left);
      const Cell* from = &CellAt(row + 1, left);
      std::copy(from, from + width, to);
    }
  }
  static std::array<Cell, kColumns> blank;  // a blank row, kept for the last attribute
  if (blank[0].ch != ' ' || blank[0].attr != attr) blank.fill(Cell{' ', attr});
  std::copy_n(blank.begin(), width, &CellAt(bottom, left));
  ++version;
}

Cursor GetCursor() { return cursor; }

void SetCursor(Cursor value) {
  if (value.row != cursor.row || value.col != cursor.col || value.visible != cursor.visible) ++version;
  cursor = value;
}

uint64_t Version() { return version; }

std::string DumpText() {
  std::string out;
  for (int row = 1; row <= rowCount; ++row) {
    std::string line;
    for (int col = 1; col <= kColumns; ++col) line += cp437::ToUtf8(CellAt(row, col).ch);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace screen
