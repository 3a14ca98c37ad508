// The sysop's side of the session: the two-line status bar, the sysop chat and the pause
// prompt.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"

enum class StatusPart { All, Clock, Fill, Flags, Clear };

void DrawStatusBar(StatusPart part);
void PutStatusText(uint8_t column, uint8_t row, const CountedString& text, uint8_t foreground,
                   uint8_t background);
CountedString PadRight(const CountedString& text, uint8_t width);
CountedString PadLeft(const CountedString& text, uint8_t width);
void SetOutputWindow();
void SysopChat();
bool WrapChatLine(CountedString& line);
void PausePrompt();
