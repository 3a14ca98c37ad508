// Words of a text and fitting a text to a width.
#include "session/text.h"

CountedString WordAt(const CountedString& text, int n) {
  const int length = text.Length();
  if (length == 0 || n < 1) return CountedString();
  // A word is the character at its start and the non-blanks after it.
  auto wordEnd = [&](int start) {
    int end = start + 1;
    while (end <= length && text.At(end) != ' ') ++end;
    return end;  // the next space, or just past the text
  };
  int start = 1;
  for (int k = 2; k <= n; ++k) {
    start = wordEnd(start);
    while (start <= length && text.At(start) == ' ') ++start;
    if (start > length) return CountedString();
  }
  return text.Copy(start, wordEnd(start) - start);
}

CountedString FitText(const CountedString& text, int width, bool pad) {
  CountedString out = text.Copy(1, width);
  if (pad)
    while (out.Length() < width && out.Length() < CountedString::kMaxCapacity) out.Append(' ');
  return out;
}

CountedString FirstWord(const CountedString& text) {
  int end = 1;
  while (end <= text.Length() && text.At(end) != ' ') ++end;
  return text.Copy(1, end - 1);
}
