// Strings written straight into text video memory with one attribute, without moving the
// cursor; the snow wait on a CGA.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"

void InitScreenWriter();
void WriteScreenString(const CountedString& s, uint8_t row, uint8_t col, uint8_t attr);
