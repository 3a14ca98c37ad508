// The file list's format, stated once for the door and for every list tool: the columns and
// widths of a file line, the line classes (file line, continuation, heading), the forms in which
// the scan shows a line, the entry limit, date validity, and how bytes become the lines the door
// stores. Pure functions; the reverse reader assembles lines backwards by these rules and
// LineSplitter reads them forwards, so a tool sees every line exactly as the door does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/byte_words.h"

namespace listformat {

// Columns (from 1) of a file line.
constexpr int kStemWidth = 8;  // a DOS name: 8.3
constexpr int kExtensionWidth = 3;
constexpr int kNameWidth = kStemWidth + 1 + kExtensionWidth;
constexpr int kMarkColumn = 13;  // replaced by the flag mark when shown
constexpr int kSizeColumn = 14;
constexpr int kSizeWidth = 8;              // columns 14-21
constexpr int kBlankColumns[] = {22, 23};  // both blank (or past the end) in a file line
constexpr int kDateColumn = 24;            // MM-DD-YY in columns 24-31
constexpr int kDateWidth = 8;
constexpr int kDescriptionColumn = 34;
constexpr int kDescriptionWidth = 45;  // columns 34-78, the room of a moved line
// A continuation line whose first ten columns are blank is shown as it stands.
constexpr int kContinuationIndent = 10;

// A stored line: the first 120 bytes of a line, fitted to a screen 80 wide (79 columns kept).
constexpr int kStoredLength = 120;
constexpr int kScreenWidth = 80;
constexpr int kLineWidth = kScreenWidth - 1;
// The most lines the door holds of one entry; a longer one is shown in parts of this many.
constexpr int kEntryLines = 100;

// Bytes of a list: an LF ends a line, a CR is dropped wherever it stands, a NUL cuts a line.
constexpr char kLineFeed = '\n';
constexpr char kReturn = '\r';
constexpr std::string_view kLineEnd = "\r\n";  // what the list tools write
// The door reads a list in records of this many bytes from its end.
constexpr int kBlockSize = 1000;

// What storing a line does to its bytes: a TAB becomes eight spaces, any other byte below ESC
// a space, and "@X" or "@x" (a colour code) takes no columns.
constexpr uint8_t kFirstKeptByte = 0x1B;
constexpr char kColourLead = '@';
constexpr bool IsColourCode(char first, char second) {
  return first == kColourLead && (second == 'X' || second == 'x');
}
// Whether storing changes the text beyond cutting it: a byte below ESC or an "@" in it.
inline bool NeedsPreparing(std::string_view text) {
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    const uint64_t word = byte_words::Load(text.data() + i);
    if (byte_words::AnyBelow(word, kFirstKeptByte) || byte_words::AnyEqual(word, kColourLead))
      return true;
  }
  for (; i < text.size(); ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c < kFirstKeptByte || c == kColourLead) return true;
  }
  return false;
}
// The most a prepared line can take before its cut to kStoredLength: eight per byte.
constexpr size_t kPrepareRoom = 255 * 8;
// The line rebuilt for a screen `width` wide into `out` (kPrepareRoom bytes); its length, at
// most kStoredLength. A plain line keeps its first width - 1 characters.
size_t PrepareLine(std::string_view line, int width, char* out);
// The line as the door stores it: its first kStoredLength bytes, prepared for kScreenWidth.
std::string StoredLine(std::string_view line);

// Whether a word is a DOS name with an extension: NAME.EXT, 1-8 and 1-3 characters.
inline bool IsDosNameWithExtension(std::string_view word) {
  const size_t dot = word.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot > static_cast<size_t>(kStemWidth))
    return false;
  const size_t extension = word.size() - dot - 1;
  return extension >= 1 && extension <= static_cast<size_t>(kExtensionWidth) &&
         word.find_first_of(". ", dot + 1) == std::string_view::npos &&
         word.find(' ') == std::string_view::npos;
}

// Line classes. A head line (not empty, not beginning with a space) starts an entry; the others
// continue the entry above. A head line with columns 22 and 23 blank is a file line.
enum class LineClass { FileLine, Continuation, Heading };

inline bool IsHeadLine(std::string_view line) { return !line.empty() && line[0] != ' '; }
inline bool SizeColumnsBlank(std::string_view line) {
  for (int column : kBlankColumns)
    if (static_cast<size_t>(column) <= line.size() && line[column - 1] != ' ') return false;
  return true;
}
inline bool StartsWithTenBlanks(std::string_view line) {
  const size_t n = line.size() < kContinuationIndent ? line.size() : kContinuationIndent;
  for (size_t i = 0; i < n; ++i)
    if (line[i] != ' ') return false;
  return true;
}
inline LineClass ClassOf(std::string_view line) {
  if (!IsHeadLine(line)) return LineClass::Continuation;
  return SizeColumnsBlank(line) ? LineClass::FileLine : LineClass::Heading;
}

// How the scan shows a stored line of an entry: as it stands in the continuation colour, moved
// to the description column and cut to its 45 columns, or as a file line (its date header,
// column colours and flag mark). The first test that holds decides.
enum class LineForm { AsItStands, Moved, FileLine };
inline LineForm EntryLineForm(std::string_view line) {
  if (StartsWithTenBlanks(line)) return LineForm::AsItStands;
  if (!SizeColumnsBlank(line)) return LineForm::Moved;
  return IsHeadLine(line) ? LineForm::FileLine : LineForm::AsItStands;
}
// The lines left at the start of the file (its first line and the continuations after it).
inline LineForm StartLineForm(std::string_view line) {
  return IsHeadLine(line) ? LineForm::FileLine : LineForm::AsItStands;
}

// Dates. A file line's date header is due when column 24 holds a digit; its key is the
// characters at these columns (MM DD YY, separators left out).
constexpr int kDateKeyColumns[] = {24, 25, 27, 28, 30, 31};
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool DateHeaderDue(std::string_view line) {
  return line.size() >= static_cast<size_t>(kDateColumn) && IsDigit(line[kDateColumn - 1]);
}
// The value of a two-character date field as the door counts it: " 5" is 5, a field that is
// not a number 0.
inline int32_t DateFieldValue(char first, char second) {
  if (first == ' ' && IsDigit(second)) return second - '0';
  if (!IsDigit(first) || !IsDigit(second)) return 0;
  return (first - '0') * 10 + (second - '0');
}
// Days of a month (1..12) in the door's calendar: February has 29 when the year's offset from
// 1900 is a multiple of four (a two-digit year's offset is too).
inline int32_t MonthLength(int32_t month, int32_t yearOffset) {
  constexpr int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && yearOffset % 4 == 0 ? 29 : kDays[month - 1];
}
// The full year of a two-digit year: the one that puts it within 80 years before and 20 years
// after `thisYear`.
inline int32_t FullYear(int32_t twoDigitYear, int32_t thisYear) {
  constexpr int32_t kYearsBefore = 80, kYearsAfter = 20;
  int32_t year = thisYear / 100 * 100 + twoDigitYear;
  if (year >= thisYear + kYearsAfter) year -= 100;
  if (year < thisYear - kYearsBefore) year += 100;
  return year;
}
struct ListDate {
  int32_t month, day, twoDigitYear;
};
// A MM-DD-YY date with a month and day the calendar has, at a 0-based position of the text.
std::optional<ListDate> DateAt(std::string_view text, size_t at);
// The file line's own date, at column 24.
inline std::optional<ListDate> LineDate(std::string_view line) {
  return DateAt(line, kDateColumn - 1);
}
// The 1-based column of the first valid date from the 0-based position on, 0 when none.
size_t FirstDateColumn(std::string_view text, size_t from);

// Where the door's reading of a list of `length` bytes ends: the block that holds the last byte
// starts at BlockHoldingEnd; ContentEnd, given that block's bytes, is how many of them give
// lines (a tail block's NUL bytes, then LF and after them CR bytes, are passed over).
int64_t BlockHoldingEnd(int64_t length);
size_t ContentEnd(std::string_view block, int64_t length);

// One line as the door stores it, with what the bytes held on the way.
struct ListLine {
  std::string_view text;  // CRs out, cut at a NUL, at most kStoredLength bytes (not yet prepared)
  int64_t columns = 0;    // the columns the whole line takes (a colour code none, a TAB eight)
  bool loneCr = false;    // a CR with more of the line after it
  bool nul = false;       // the line was cut at a NUL
  bool crlf = false;      // ended by CR LF
  bool ended = false;     // ended by an LF
};

// A list read from its start in pieces of any size into the lines the door reads from its end.
// Bytes from contentEnd on (ContentEnd of the last block) give no lines.
class LineSplitter {
 public:
  explicit LineSplitter(int64_t contentEnd) : contentEnd_(contentEnd) {}
  // Calls emit(const ListLine&) for each line the piece completes.
  template <typename Emit>
  void Feed(std::string_view piece, Emit&& emit);
  // The content's last line: what follows its last LF (empty when it ends with one).
  template <typename Emit>
  void Finish(Emit&& emit);

 private:
  void Add(char c);
  void AddPlain(std::string_view run);
  void Reset();

  int64_t contentEnd_;
  int64_t offset_ = 0;  // of the next byte fed
  bool cut_ = false;
  bool crPending_ = false;  // a CR was the last byte; what follows decides whether it is lone
  bool colourLead_ = false;
  char text_[kStoredLength] = {};
  size_t length_ = 0;
  ListLine line_;
};

template <typename Emit>
void LineSplitter::Feed(std::string_view piece, Emit&& emit) {
  for (size_t i = 0; i < piece.size() && offset_ < contentEnd_;) {
    const char c = piece[i];
    if (c == kLineFeed) {
      line_.crlf = crPending_;
      line_.ended = true;
      crPending_ = false;
      line_.text = std::string_view(text_, length_);
      emit(static_cast<const ListLine&>(line_));
      Reset();
      ++i, ++offset_;
      continue;
    }
    // A run of plain bytes goes in at once.
    size_t run = 0;
    const size_t most = static_cast<size_t>(contentEnd_ - offset_) < piece.size() - i
                            ? static_cast<size_t>(contentEnd_ - offset_)
                            : piece.size() - i;
    while (run + 8 <= most) {
      const uint64_t word = byte_words::Load(piece.data() + i + run);
      if (byte_words::AnyBelow(word, kFirstKeptByte) || byte_words::AnyEqual(word, kColourLead))
        break;
      run += 8;
    }
    if (run == 0) {
      Add(c);
      ++i, ++offset_;
      continue;
    }
    AddPlain(piece.substr(i, run));
    i += run;
    offset_ += static_cast<int64_t>(run);
  }
}

template <typename Emit>
void LineSplitter::Finish(Emit&& emit) {
  if (contentEnd_ == 0) return;
  line_.text = std::string_view(text_, length_);
  emit(static_cast<const ListLine&>(line_));
  Reset();
}

}  // namespace listformat
