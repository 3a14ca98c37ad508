// Text video memory at segments 0xB800 (colour) and 0xB000 (monochrome), both the local
// screen: a cell, or a run of cells of one attribute, at segment:offset.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/screen.h"

namespace hw {

// Text video memory: a 16-bit cell (attribute * 256 + character) at segment:offset.
void WriteVideo(uint16_t segment, uint16_t offset, uint16_t cell);
// The characters as cells of one attribute from segment:offset on: one WriteVideo each.
// Inline: a text that stays inside the segment goes to the screen as one run.
void WriteWrappingText(uint16_t segment, uint16_t offset, std::string_view chars, uint8_t attr);
inline void WriteVideoText(uint16_t segment, uint16_t offset, std::string_view chars,
                           uint8_t attr) {
  if (offset + chars.size() * 2 > 0x10000) {
    WriteWrappingText(segment, offset, chars, attr);
  } else if (segment == 0xB800 || segment == 0xB000) {  // rows past the last one the screen ignores
    const int cell = offset / 2;
    screen::PutText(cell / screen::kColumns + 1, cell % screen::kColumns + 1, chars, attr);
  }
}
uint16_t ReadVideo(uint16_t segment, uint16_t offset);

}  // namespace hw
