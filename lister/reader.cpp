// The reverse reader's steps.
#include "lister/reader.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

#include "lister/list_format.h"
#include "platform/byte_words.h"

namespace {

constexpr uint8_t kLF = listformat::kLineFeed;
constexpr uint8_t kCR = listformat::kReturn;
constexpr uint8_t kEsc = listformat::kFirstKeptByte;
constexpr int kStoredLineWidth = listformat::kScreenWidth;

// The lines left at the start of the file, once record 0 has been scanned: the pending piece is
// the file's first line; a file that begins with an LF has an empty first line.
void FinishStart(ListerState& s) {
  CountedString& slot = s.entryLines[s.entryLineCount];
  if (s.resyncPending) {
    s.startLineCount = 0;
  } else if (s.lastBlockInFile && s.piecePending) {
    PrepareLine(slot, kStoredLineWidth);
    s.startLineCount = s.entryLineCount;
  } else if (s.lastBlockInFile && s.lineEndAtBlockStart) {
    slot.Clear();
    s.startLineCount = s.entryLineCount;
  } else {
    s.startLineCount = s.entryLineCount - 1;
  }
  s.piecePending = false;
}

// The highest position from `pos` down that holds an LF or a NUL, 0 when there is none; eight
// bytes are tested at a time while none of them is one.
int32_t LastLineBreak(const uint8_t* buffer, int32_t pos) {
  while (pos >= 8) {
    const uint64_t word = byte_words::Load(buffer + pos - 7);
    if (byte_words::AnyEqual(word, 0) || byte_words::AnyEqual(word, kLF)) break;
    pos -= 8;
  }
  while (pos > 0 && buffer[pos] != kLF && buffer[pos] != 0) --pos;
  return pos;
}

// Whether a byte is one that a stored line loses or changes: a control byte below ESC (CR, TAB,
// LF and NUL among them) or the "@" of a colour code.
bool IsSpecial(uint8_t c) { return c < kEsc || c == listformat::kColourLead; }

struct LineStart {
  int32_t breakPos;  // as LastLineBreak gives it
  bool plain;        // no special byte lies between it and the scan's first position
};

// LastLineBreak, telling on the way whether the line's bytes are plain: in a plain line the one
// special byte met is the LF or NUL before it, so a single scan finds both.
LineStart FindLineStart(const uint8_t* buffer, int32_t pos) {
  while (pos >= 8) {
    const uint64_t word = byte_words::Load(buffer + pos - 7);
    if (byte_words::AnyBelow(word, kEsc) || byte_words::AnyEqual(word, listformat::kColourLead))
      break;
    pos -= 8;
  }
  for (; pos > 0; --pos) {
    if (buffer[pos] == kLF || buffer[pos] == 0) return {pos, true};
    if (IsSpecial(buffer[pos])) return {LastLineBreak(buffer, pos), false};
  }
  return {0, true};
}

// The segment, its CR bytes left out, put in front of the line (the result cut at the line's
// capacity): a stretch between two CR bytes moves at once. Out of line, since a line joined
// across a block boundary or holding a CR is the rare one.
[[gnu::noinline]] void PutInFront(CountedString& line, std::string_view segment) {
  std::array<char, kBlockSize + CountedString::kMaxCapacity> joined;
  size_t length = 0;
  for (size_t at = 0; at < segment.size();) {
    size_t cr = segment.find(static_cast<char>(kCR), at);
    if (cr == std::string_view::npos) cr = segment.size();
    std::memcpy(joined.data() + length, segment.data() + at, cr - at);
    length += cr - at;
    at = cr + 1;
  }
  std::memcpy(joined.data() + length, line.View().data(), line.Length());
  line.Assign(std::string_view(joined.data(), length + line.Length()));
}

}  // namespace

bool IsHeadLine(const CountedString& line) { return listformat::IsHeadLine(line.View()); }

int32_t ProgressPercent(int32_t blocksRead, int32_t fileSize) {
  double ratio = static_cast<double>(blocksRead) / (static_cast<double>(fileSize) + 1.0);
  return static_cast<int32_t>(std::nearbyint(ratio * 100.0));
}

BlockStep NextBlock(ListerState& s, BlockSource& source) {
  if (s.jumpRequested || s.jumpBackRequested) Reposition(s);
  // A pass reads the list as it was at its newest block: lines appended since (a host's upload,
  // an update from cron) wait for the next pass instead of shifting every block under the reader.
  // A list cut shorter or rewritten shows when the reader next goes past what was read ahead.
  if (s.blocksRead == 0 ||
      !source.ReadAhead(static_cast<int32_t>(s.listLength / kBlockSize) - s.blocksRead)) {
    const int64_t now = source.Length();
    if (s.blocksRead == 0 || now < s.listLength) s.listLength = now;
  }
  const int64_t length = s.listLength;
  auto fileSize = static_cast<int32_t>(length / kBlockSize);
  if (fileSize < s.blocksRead || s.quitRequested) {
    if (!s.startPassed) FinishStart(s);
    s.startPassed = true;
    return BlockStep::StartPassed;
  }
  s.startPassed = false;
  s.blockBuffer.fill(0);
  int32_t record = fileSize - s.blocksRead;
  s.progressPercent = ProgressPercent(s.blocksRead, fileSize);
  source.ReadRecord(record, &s.blockBuffer[1]);
  s.bufferPos = kBlockSize;

  bool tailEmpty = length % kBlockSize == 0;
  if (s.blocksRead == 0) {
    while (s.bufferPos > 0 && s.blockBuffer[s.bufferPos] == 0) --s.bufferPos;
  }
  bool holdsLastByte = (s.blocksRead == 0 && !tailEmpty) || (s.blocksRead == 1 && tailEmpty);
  if (holdsLastByte) {
    while (s.bufferPos > 0 && s.blockBuffer[s.bufferPos] == kLF) --s.bufferPos;
    while (s.bufferPos > 0 && s.blockBuffer[s.bufferPos] == kCR) --s.bufferPos;
  }
  if (s.resyncPending) s.piecePending = false;
  ++s.blocksRead;
  s.firstLineStep = true;
  s.lineEndAtBlockStart = false;
  s.lastBlockInFile = record == 0;
  return BlockStep::Read;
}

LineStep NextLine(ListerState& s) {
  s.currentLine.Clear();
  // A piece continues only into the first line step of the block before; a piece cut off by a
  // NUL inside the block is lost with the characters after the NUL.
  if (s.piecePending && s.firstLineStep) s.currentLine = s.entryLines[s.entryLineCount];
  s.piecePending = false;
  s.firstLineStep = false;

  // The line's characters in this block run from after the LF or NUL (or the block's start) up
  // to bufferPos; they go in front of what currentLine holds, CR bytes left out. The CR of a
  // CR LF line end is passed over before the scan, so that a plain line shows as plain.
  int32_t end = s.bufferPos;
  if (s.blockBuffer[end] == kCR) --end;
  const LineStart start = FindLineStart(s.blockBuffer.data(), end);
  s.bufferPos = start.breakPos;
  const char* first = reinterpret_cast<const char*>(&s.blockBuffer[s.bufferPos + 1]);
  std::string_view segment(first, static_cast<size_t>(end - s.bufferPos));
  s.currentLinePlain = start.plain && s.currentLine.Empty();
  if (s.currentLinePlain ||
      (s.currentLine.Empty() && segment.find(static_cast<char>(kCR)) == std::string_view::npos)) {
    s.currentLine.Assign(segment);
  } else {
    PutInFront(s.currentLine, segment);
  }
  if (s.bufferPos > 0 && s.blockBuffer[s.bufferPos] == kLF) {
    s.lineEndAtBlockStart = s.bufferPos == 1;
    --s.bufferPos;
    return LineStep::Complete;
  }
  s.entryLines[s.entryLineCount] = s.currentLine;
  s.piecePending = true;
  if (s.bufferPos > 0) --s.bufferPos;
  return LineStep::Piece;
}

StoreStep StoreLine(ListerState& s) {
  if (s.resyncPending) {
    if (!IsHeadLine(s.currentLine)) return StoreStep::Collecting;
    s.resyncPending = false;
    s.entryLineCount = 1;
    return StoreStep::ResyncEnded;
  }
  CountedString& slot = s.entryLines[s.entryLineCount];
  if (s.currentLinePlain) {  // PrepareLine would only cut it to the width
    slot.Assign(s.currentLine.View().substr(0, kStoredLineWidth - 1));
  } else {
    slot = s.currentLine;
    PrepareLine(slot, kStoredLineWidth);
  }
  if (s.entryLineCount == kEntryLineSlots || IsHeadLine(slot)) return StoreStep::EntryComplete;
  ++s.entryLineCount;
  return StoreStep::Collecting;
}

bool Reposition(ListerState& s) {
  if (s.jumpBackRequested) {
    s.bufferPos = 0;
    s.resyncPending = true;
    s.jumpBackRequested = false;
  } else if (s.jumpRequested) {
    s.bufferPos = 0;
    s.jumpRequested = false;
    // A jump to the very end of the list (or to a new list) starts cleanly at its last line.
    s.resyncPending = s.blocksRead != 0;
  } else {
    return false;
  }
  s.piecePending = false;
  return true;
}

void PrepareLine(CountedString& line, int width) {
  // A line without colour codes and control bytes only loses what passes the width.
  int plain = line.Length() < width - 1 ? line.Length() : (width > 0 ? width - 1 : 0);
  if (!listformat::NeedsPreparing(line.View().substr(0, static_cast<size_t>(plain)))) {
    line.Truncate(static_cast<uint8_t>(plain));
    return;
  }
  std::array<char, listformat::kPrepareRoom> out;
  line = std::string_view(out.data(), listformat::PrepareLine(line.View(), width, out.data()));
}
