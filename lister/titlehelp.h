// The framed title bar, the two help pages and the "Press a key" pause.
#pragma once

#include "platform/counted_string.h"

void DrawTitleBar();
CountedString FitVisible(const CountedString& text, int width, bool pad);
void ShowHelp();
void PressAKey();
