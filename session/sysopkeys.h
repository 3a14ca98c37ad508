// The sysop's local function and cursor keys, as GetKey meets them: a 0 from the keyboard
// followed by the PC scan code.
#pragma once

#include <cstdint>

// Carries out the key with this scan code; unknown codes are ignored.
void LocalFunctionKey(uint8_t scan);
