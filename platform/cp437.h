// Code page 437 to Unicode: the local screen's characters for the sysop's terminal and the
// screen dump, and the caller's output for VORLIX_CHARSET=utf8.
#pragma once

#include <cstdint>
#include <string>

namespace cp437 {

char32_t ToUnicode(uint8_t ch);  // the glyph a PC shows for the byte (0x00-0x1F as symbols)
std::string ToUtf8(uint8_t ch);
void AppendUtf8(std::string& out, char32_t code);  // any code point below 0x10000

}  // namespace cp437
