// The scan modes and their page rules: when the scan loop stops at the prompt before an entry
// and after a written line. S is the caller's screen length, P the lines used on the page,
// n the lines of the entry about to be written.
#pragma once

#include <cstdint>

enum ScanMode : int16_t { kScreenByScreen = 1, kFileIdByFileId = 2, kLineByLine = 3 };

struct PageRule {
  const char* name;      // as the prompt shows it
  bool always;           // a prompt at every check
  bool countsEntry;      // before an entry: P + n against S
  int16_t entryMargin;   // before an entry: prompt when P (+ n) > S - margin
  int16_t block0Margin;  // the same for an entry completed in block 0
  int16_t lineMargin;    // after a line: prompt when P > S - margin
};

// File_id by file_id writes a line only while P < S, so its prompt after a line comes once P
// reaches S: an entry longer than a page goes on after the prompt instead of losing its rest.
constexpr PageRule kPageRules[] = {
    {"SC", false, false, 2, 1, 2},  // screen by screen
    {"ID", false, true, 0, 0, 1},   // file_id by file_id
    {"LN", true, false, 0, 0, 0},   // line by line
};

constexpr const PageRule& RuleOf(int16_t mode) {
  return kPageRules[(mode >= 1 && mode <= 3 ? mode : 1) - 1];
}

constexpr bool PromptBeforeEntry(int16_t mode, int32_t pageLines, int32_t screenLength,
                                 int32_t entryLines, bool inBlock0) {
  const PageRule& rule = RuleOf(mode);
  if (rule.always) return true;
  int32_t used = pageLines + (rule.countsEntry ? entryLines : 0);
  return used > screenLength - (inBlock0 ? rule.block0Margin : rule.entryMargin);
}

constexpr bool PromptAfterLine(int16_t mode, int32_t pageLines, int32_t screenLength) {
  const PageRule& rule = RuleOf(mode);
  return rule.always || pageLines > screenLength - rule.lineMargin;
}
