// The page rules of the three scan modes, as a transition table: one row per case.
#include <gtest/gtest.h>

#include "lister/scanmode.h"

namespace {

// Mode 1 is SC, 2 is ID and 3 is LN; S is the screen length. SC looks only at the lines used: from
// 23 of 24 it prompts, except that before an entry in block 0 it waits for 24. ID adds the entry's
// length: 19 + 5 = 24 still fits, 20 + 5 = 25 prompts first. An empty entry on a full page gives
// 24 + 0, so nothing is asked before it, though the prompt after a line is due.
TEST(PageRules, PromptBeforeAnEntryAndAfterALine) {
  const struct {
    const char* row;
    int16_t mode;
    int32_t pageLines, screenLength, entryLines;
    bool inBlock0, beforeEntry, afterLine;
  } rows[] = {
      {"SC page not full", 1, 22, 24, 5, false, false, false},
      {"SC at S-1 in another block", 1, 23, 24, 1, false, true, true},
      {"SC at S-1 in block 0", 1, 23, 24, 1, true, false, true},
      {"SC at S in block 0", 1, 24, 24, 1, true, true, true},
      {"SC ignores the entry's length", 1, 10, 24, 40, false, false, false},
      {"ID entry fits exactly", 2, 19, 24, 5, false, false, false},
      {"ID entry would pass the end", 2, 20, 24, 5, false, true, false},
      {"ID line at S-1", 2, 23, 24, 1, false, false, false},
      {"ID line at S: the page is full", 2, 24, 24, 1, false, true, true},
      {"ID line past S", 2, 25, 24, 1, false, true, true},
      {"ID empty entry after a jump", 2, 24, 24, 0, false, false, true},
      {"LN always", 3, 4, 24, 1, false, true, true},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(PromptBeforeEntry(r.mode, r.pageLines, r.screenLength, r.entryLines, r.inBlock0),
              r.beforeEntry)
        << r.row;
    EXPECT_EQ(PromptAfterLine(r.mode, r.pageLines, r.screenLength), r.afterLine) << r.row;
  }
}

}  // namespace
