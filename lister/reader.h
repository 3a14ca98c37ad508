// The reverse reader: a file list read from its end in 1000-byte blocks, its lines assembled
// backwards into entries (a head line with the continuation lines after it), newest first.
// The reader is a set of steps that the scan loop calls in its own order; the bytes come from a
// BlockSource, so the same steps run on the open file list or on bytes held by a test.
#pragma once

#include <cstdint>

#include "lister/state.h"
#include "platform/counted_string.h"

class BlockSource {
 public:
  virtual ~BlockSource() = default;
  // The file's length in bytes, taken again at the start of a pass and before every block that
  // is not in the read-ahead.
  virtual int64_t Length() = 0;
  // Whether record `record` of the file as its length was last taken is in what the source
  // read ahead, so that reading it asks the file nothing (a source without read-ahead: never).
  virtual bool ReadAhead(int32_t record) {
    (void)record;
    return false;
  }
  // Copies record `record` (1000 bytes from record × 1000, fewer at the end of the file) to
  // `into`, which holds NUL bytes beforehand.
  virtual void ReadRecord(int32_t record, uint8_t* into) = 0;
};

// The open file list (Lister.listFile) as a block source.
BlockSource& ListFileSource();

enum class BlockStep { Read, StartPassed };
enum class LineStep { Complete, Piece };
enum class StoreStep { Collecting, EntryComplete, ResyncEnded };

// Reads the next block from the end into blockBuffer, or reports that the start of the file
// has been passed (or quitRequested is set). When the start has been passed, startLineCount
// says how many slots hold the lines left at the start of the file.
BlockStep NextBlock(ListerState& s, BlockSource& source);
// Assembles the next line backwards from blockBuffer into currentLine; call while bufferPos > 0.
LineStep NextLine(ListerState& s);
// Puts the complete line in currentLine into entryLines. On EntryComplete the entry is slots
// entryLineCount down to 1; the caller writes it and then sets entryLineCount to 1.
StoreStep StoreLine(ListerState& s);
// Acts on the scan prompt's jump requests; true when one was acted on.
bool Reposition(ListerState& s);

// A stored line made safe and fitted to the screen: colour codes take no room, TAB becomes
// eight spaces, other control bytes a space; cut to 120 characters.
void PrepareLine(CountedString& line, int width);
// blocksRead ÷ (fileSize + 1) × 100, rounded to the nearest whole number, a half to even.
int32_t ProgressPercent(int32_t blocksRead, int32_t fileSize);
// A line that starts an entry: not empty and not beginning with a space.
bool IsHeadLine(const CountedString& line);
