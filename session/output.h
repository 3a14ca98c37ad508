// Everything the caller sees leaves through here, mirrored on the local screen: plain output
// (through the local ANSI interpreter) and coded output (colour codes, "@" tokens, the pause
// byte), both ending in SendRemote, which paces the port and feeds the capture file.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"

void SendRemote(const CountedString& text);
void SendText(const CountedString& text);
void SendLine(const CountedString& text);
void SendCodes(const CountedString& text);
void SendCodesLine(const CountedString& text);
void SendDirect(const CountedString& text);
void EraseChars(uint8_t count);
void HideCursor();
void ShowCursor();
void PlaceCursor(uint8_t col, uint8_t row);
