// The local ANSI interpreter: plain output fed one character at a time, its cursor moves,
// clears and colours carried out on the local console.
#pragma once

#include <cstdint>

void AnsiPutChar(uint8_t ch);
void AnsiFinalChar(uint8_t ch);
uint16_t NextAnsiParam();
void ResetAnsiState();
