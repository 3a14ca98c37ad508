// The file list's format: preparing a stored line, dates, the end of the content, and the
// forward line splitter's byte steps.
#include "lister/list_format.h"

#include <cstring>

namespace listformat {

size_t PrepareLine(std::string_view line, int width, char* out) {
  size_t length = 0;
  int column = 1;
  for (size_t i = 0; i < line.size() && column < width; ++i) {
    auto c = static_cast<uint8_t>(line[i]);
    if (i + 1 < line.size() && IsColourCode(line[i], line[i + 1])) column -= 4;
    if (c == '\t') {
      for (int k = 0; k < 7; ++k) out[length++] = ' ';
      c = ' ';
      column += 7;
    } else if (c < kFirstKeptByte) {
      c = ' ';
    }
    out[length++] = static_cast<char>(c);
    ++column;
  }
  return length < static_cast<size_t>(kStoredLength) ? length : kStoredLength;
}

std::string StoredLine(std::string_view line) {
  line = line.substr(0, kStoredLength);
  if (!NeedsPreparing(line)) return std::string(line.substr(0, kLineWidth));
  char out[kPrepareRoom];
  return std::string(out, PrepareLine(line, kScreenWidth, out));
}

std::optional<ListDate> DateAt(std::string_view text, size_t at) {
  if (at + kDateWidth > text.size()) return std::nullopt;
  for (size_t i : {0, 1, 3, 4, 6, 7})
    if (!IsDigit(text[at + i])) return std::nullopt;
  if (text[at + 2] != '-' || text[at + 5] != '-') return std::nullopt;
  const ListDate date{DateFieldValue(text[at], text[at + 1]),
                      DateFieldValue(text[at + 3], text[at + 4]),
                      DateFieldValue(text[at + 6], text[at + 7])};
  if (date.month < 1 || date.month > 12) return std::nullopt;
  if (date.day < 1 || date.day > MonthLength(date.month, date.twoDigitYear)) return std::nullopt;
  return date;
}

size_t FirstDateColumn(std::string_view text, size_t from) {
  for (size_t at = from; at + kDateWidth <= text.size(); ++at)
    if (DateAt(text, at)) return at + 1;
  return 0;
}

int64_t BlockHoldingEnd(int64_t length) {
  const int64_t tail = length % kBlockSize;
  return tail != 0 ? length - tail : (length >= kBlockSize ? length - kBlockSize : 0);
}

size_t ContentEnd(std::string_view block, int64_t length) {
  size_t end = block.size();
  if (length % kBlockSize != 0)  // the tail block: the rest of the door's buffer is NUL
    while (end > 0 && block[end - 1] == '\0') --end;
  while (end > 0 && block[end - 1] == kLineFeed) --end;
  while (end > 0 && block[end - 1] == kReturn) --end;
  return end;
}

void LineSplitter::Reset() {
  length_ = 0;
  cut_ = false;
  colourLead_ = false;
  line_ = ListLine{};
}

void LineSplitter::AddPlain(std::string_view run) {
  if (crPending_) line_.loneCr = true;
  crPending_ = false;
  if (cut_) return;
  if (colourLead_ && (run[0] == 'X' || run[0] == 'x')) line_.columns -= 4;
  colourLead_ = false;
  line_.columns += static_cast<int64_t>(run.size());
  const size_t room = kStoredLength - length_;
  const size_t n = run.size() < room ? run.size() : room;
  std::memcpy(text_ + length_, run.data(), n);
  length_ += n;
}

void LineSplitter::Add(char c) {
  if (c == kReturn) {
    crPending_ = true;
    return;
  }
  if (c == '\0') {
    if (crPending_) line_.loneCr = true;
    crPending_ = false;
    // A NUL at a record's first byte ends the record's scan; the record before continues the
    // line as if the NUL were not there. Anywhere else the rest of the line is lost.
    if (offset_ % kBlockSize == 0) return;
    line_.nul = true;
    cut_ = true;
    return;
  }
  if (crPending_) line_.loneCr = true;
  crPending_ = false;
  if (cut_) return;
  if (colourLead_ && (c == 'X' || c == 'x')) line_.columns -= 4;
  colourLead_ = c == kColourLead;
  line_.columns += c == '\t' ? 8 : 1;
  if (length_ < static_cast<size_t>(kStoredLength)) text_[length_++] = c;
}

}  // namespace listformat
