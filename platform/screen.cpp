// The local text screen's cells and hardware cursor.
#include "platform/screen.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <type_traits>
#include <vector>

#include "platform/cp437.h"

namespace screen {

namespace {
// Rows 1..n stored in this order: 0, 1, ..., n - 1.
std::vector<int> RowsInOrder(int n) {
  std::vector<int> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  return order;
}

// The screen's state. Init is its reset; the version goes on growing through it, so a view
// never takes a new screen for one it has drawn.
struct State {
  int rowCount = 25;
  std::vector<Cell> cells = std::vector<Cell>(25 * kColumns);
  // Where each row's cells are stored: scrolling whole rows moves these, not the cells.
  std::vector<int> storedRow = RowsInOrder(25);
  Cursor cursor;
  uint64_t version = 1;
};
State state;

bool Inside(int row, int col) {
  return row >= 1 && row <= state.rowCount && col >= 1 && col <= kColumns;
}
Cell& CellAt(int row, int col) {
  return state.cells[static_cast<size_t>(state.storedRow[static_cast<size_t>(row - 1)]) * kColumns +
                     static_cast<size_t>(col - 1)];
}

// Eight characters of one attribute as the eight cells lie in memory, character first: the
// bytes of both interleaved in one step.
static_assert(sizeof(Cell) == 2 && std::is_trivially_copyable_v<Cell>);
using EightBytes = uint8_t __attribute__((vector_size(8)));
using EightCells = uint8_t __attribute__((vector_size(16)));
EightCells CellsOf(const char* chars, uint8_t attr) {
  EightBytes ch;
  std::memcpy(&ch, chars, sizeof ch);
  const EightBytes attrs = EightBytes{} + attr;
  return __builtin_shufflevector(ch, attrs, 0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
}

// Eight cells stored from `target` on; the bytes that differ from what was there.
EightCells StoreEight(Cell* target, const char* chars, uint8_t attr) {
  const EightCells cells = CellsOf(chars, attr);
  EightCells old;
  std::memcpy(&old, target, sizeof old);
  std::memcpy(static_cast<void*>(target), &cells, sizeof cells);  // Cell is trivially copyable
  return old ^ cells;
}

// The characters stored as cells of one attribute from `target` on, eight at a time, the last
// eight of a run of eight or more stored last (where the run does not end on a multiple of eight
// they overlap the eight before them: the cells stored twice are the same); true when any cell
// was different before. The last eight are read before any store: read after the store of the
// eight they overlap, they would wait for it.
[[gnu::always_inline]] inline bool StoreCells(Cell* target, std::string_view chars, uint8_t attr) {
  const size_t n = chars.size();
  if (n >= 8) {
    EightCells differs;
    std::memcpy(&differs, target + n - 8, sizeof differs);
    const EightCells last = CellsOf(chars.data() + n - 8, attr);
    differs ^= last;
    for (size_t i = 0; i + 8 < n; i += 8) differs |= StoreEight(target + i, chars.data() + i, attr);
    std::memcpy(static_cast<void*>(target + n - 8), &last, sizeof last);
    uint64_t halves[2];  // the differences, tested as two words
    std::memcpy(halves, &differs, sizeof halves);
    return (halves[0] | halves[1]) != 0;
  }
  uint8_t differ = 0;
  for (size_t i = 0; i < n; ++i) {  // a run shorter than eight
    const auto ch = static_cast<uint8_t>(chars[i]);
    differ |= static_cast<uint8_t>((target[i].ch ^ ch) | (target[i].attr ^ attr));
    target[i] = Cell{ch, attr};
  }
  return differ != 0;
}

// A whole row of blanks in `attr` from `target` on, eight cells to a store.
void StoreBlankRow(Cell* target, uint8_t attr) {
  static_assert(kColumns % 8 == 0);
  const EightCells blanks = CellsOf("        ", attr);
#pragma GCC unroll 10
  for (int i = 0; i < kColumns; i += 8)
    std::memcpy(static_cast<void*>(target + i), &blanks, sizeof blanks);
}
}  // namespace

void Init(int rows) {
  state.rowCount = rows < 1 ? 25 : rows;
  state.cells.assign(static_cast<size_t>(state.rowCount) * kColumns, Cell{});
  state.storedRow = RowsInOrder(state.rowCount);
  state.cursor = Cursor{};
  ++state.version;
}

int Rows() { return state.rowCount; }

Cell Get(int row, int col) { return Inside(row, col) ? CellAt(row, col) : Cell{}; }

void Put(int row, int col, Cell cell) {
  if (!Inside(row, col)) return;
  Cell& target = CellAt(row, col);
  if (target.ch != cell.ch || target.attr != cell.attr) {
    target = cell;
    ++state.version;
  }
}

namespace {
// A text that runs on past its row's end, a row's stretch at a time. Out of line: a text within
// one row, nearly every one, then goes on with no registers saved.
[[gnu::noinline]] void PutRows(int row, int col, std::string_view chars, uint8_t attr) {
  bool changed = false;
  for (; row <= state.rowCount && !chars.empty(); ++row, col = 1) {
    const size_t count = std::min(chars.size(), static_cast<size_t>(kColumns - col + 1));
    if (StoreCells(&CellAt(row, col), chars.substr(0, count), attr)) changed = true;
    chars.remove_prefix(count);
  }
  if (changed) ++state.version;
}
}  // namespace

void PutText(int row, int col, std::string_view chars, uint8_t attr) {
  if (!Inside(row, col)) return;
  if (chars.size() > static_cast<size_t>(kColumns - col + 1)) {
    PutRows(row, col, chars, attr);
  } else if (StoreCells(&CellAt(row, col), chars, attr)) {
    ++state.version;
  }
}

void ScrollUp(int top, int bottom, int left, int right, uint8_t attr) {
  if (top < 1) top = 1;
  if (bottom > state.rowCount) bottom = state.rowCount;
  if (left < 1) left = 1;
  if (right > kColumns) right = kColumns;
  if (top > bottom || left > right) return;
  const size_t width = static_cast<size_t>(right - left + 1);
  if (width == kColumns) {  // whole rows: the top row's storage becomes the bottom row's
    const auto first = state.storedRow.begin() + (top - 1);
    const int topStorage = *first;
    std::copy(first + 1, state.storedRow.begin() + bottom, first);
    state.storedRow[static_cast<size_t>(bottom - 1)] = topStorage;
    StoreBlankRow(&CellAt(bottom, 1), attr);
  } else {
    for (int row = top; row < bottom; ++row) {
      Cell* to = &CellAt(row, left);
      const Cell* from = &CellAt(row + 1, left);
      std::copy(from, from + width, to);
    }
    std::fill_n(&CellAt(bottom, left), width, Cell{' ', attr});
  }
  ++state.version;
}

Cursor GetCursor() { return state.cursor; }

void SetCursor(Cursor value) {
  const Cursor& now = state.cursor;
  if (value.row != now.row || value.col != now.col || value.visible != now.visible) ++state.version;
  state.cursor = value;
}

void MoveCursor(int row, int col) {
  Cursor& now = state.cursor;
  if (row == now.row && col == now.col) return;
  now.row = row;
  now.col = col;
  ++state.version;
}

void SetCursorVisible(bool visible) {
  if (visible == state.cursor.visible) return;
  state.cursor.visible = visible;
  ++state.version;
}

uint64_t Version() { return state.version; }

std::string DumpText() {
  std::string out;
  for (int row = 1; row <= state.rowCount; ++row) {
    std::string line;
    for (int col = 1; col <= kColumns; ++col) line += cp437::ToUtf8(CellAt(row, col).ch);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace screen
