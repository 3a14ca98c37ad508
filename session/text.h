// Text helpers used across the door: words of a text, fitting a text to a width.
#pragma once

#include "platform/counted_string.h"

// The n-th word, words separated by runs of spaces; word 1 starts at position 1 even when that
// is a space.
CountedString WordAt(const CountedString& text, int n);
CountedString FitText(const CountedString& text, int width, bool pad);
CountedString FirstWord(const CountedString& text);
