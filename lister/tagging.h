// Tagging files with a moving highlight, on the screen or on the tag line.
#pragma once

#include <cstdint>

void TagFiles(int16_t& pageLines);
void ClearTagSlots();
