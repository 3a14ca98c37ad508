// Text video memory at segments 0xB800 (colour) and 0xB000 (monochrome), both the local screen.
#include "platform/video.h"

namespace hw {

namespace {
// The row and column of a cell of text video memory; false outside its segments. The row may
// lie past the screen's last, where the screen ignores what is stored.
bool Locate(uint16_t segment, uint16_t offset, int& row, int& col) {
  if (segment != 0xB800 && segment != 0xB000) return false;
  int cell = offset / 2;
  row = cell / screen::kColumns + 1;
  col = cell % screen::kColumns + 1;
  return true;
}
}  // namespace

void WriteVideo(uint16_t segment, uint16_t offset, uint16_t cell) {
  int row, col;
  if (Locate(segment, offset, row, col))
    screen::Put(row, col, {static_cast<uint8_t>(cell & 0xFF), static_cast<uint8_t>(cell >> 8)});
}

// Text whose offsets wrap round past the segment's end, cell by cell (WriteVideoText's rare case).
void WriteWrappingText(uint16_t segment, uint16_t offset, std::string_view chars, uint8_t attr) {
  for (char c : chars) {
    WriteVideo(segment, offset, static_cast<uint16_t>(attr << 8 | static_cast<uint8_t>(c)));
    offset = static_cast<uint16_t>(offset + 2);
  }
}

uint16_t ReadVideo(uint16_t segment, uint16_t offset) {
  int row, col;
  if (!Locate(segment, offset, row, col) || row > screen::Rows()) return 0xFFFF;
  screen::Cell c = screen::Get(row, col);
  return static_cast<uint16_t>(c.attr << 8 | c.ch);
}

}  // namespace hw
