// The lister's key reader (arrow keys from both sides as four flags) and its ANSI cursor moves.
#pragma once

#include <cstdint>

uint8_t ReadPromptKey();
void CursorLeft(int16_t n);
void CursorRight(int16_t n);
void CursorUp(int16_t n);
void CursorDown(int16_t n);
