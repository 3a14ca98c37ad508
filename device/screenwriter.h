// Strings written straight into text video memory with one attribute, without moving the
// cursor; the snow wait on a CGA.
#pragma once

#include <cstdint>
#include <string_view>

void InitScreenWriter();
void WriteScreenString(std::string_view s, uint8_t row, uint8_t col, uint8_t attr);
