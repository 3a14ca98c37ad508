// The lister's key reader (a key and its arrow, from either side, waiting at the idle point)
// and its ANSI cursor moves.
#pragma once

#include <cstdint>

#include "session/input.h"

PromptKey ReadPromptKey();
void CursorLeft(int16_t n);
void CursorRight(int16_t n);
void CursorUp(int16_t n);
void CursorDown(int16_t n);
