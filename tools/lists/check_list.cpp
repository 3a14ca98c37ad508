// Checking a file list against what the door shows of it.
#include "tools/lists/check_list.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>

#include "lister/dateheader.h"
#include "lister/list_format.h"
#include "platform/byte_words.h"
#include "tools/common/options.h"

namespace checklist {

namespace lf = listformat;

namespace {

// Reads a file list line by line through the lister's own format functions and reports where the
// door would show a line differently from how it was written. Check, for bytes in memory, and
// CheckFile, for an open file, take the same path: find the end of the content in the last block,
// feed a LineSplitter, and pass its lines to Checker::Line. The splitter must be finished before
// Checker::Finish, since it may still hand over a last line without a line end. Checker carries
// the state between lines: the current entry, the last date and the summary. Findings leave
// through a callback, which Check collects and RunCheckList prints at once.
constexpr char kEsc = 0x1B;
constexpr char kDel = 0x7F;
constexpr size_t kNameEnd = lf::kNameWidth;  // 0-based: where a date may start at the earliest

// A start past the end gives empty quotes, where substr alone would throw. Bytes below a space
// become '?', so a quoted ESC does not reach the terminal that shows the report.
std::string Quoted(std::string_view t, size_t at, size_t length) {
  std::string piece(at < t.size() ? t.substr(at, length) : "");
  for (char& c : piece)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  return "\"" + piece + "\"";
}

// Whether the text holds a byte below a space or a DEL, eight bytes at a time.
bool AnyControl(std::string_view t) {
  // Whole words come first, then the bytes left over: for 20 bytes the words start at 0 and 8, and
  // bytes 16 to 19 are tested one by one.
  size_t i = 0;
  for (; i + 8 <= t.size(); i += 8) {
    const uint64_t word = byte_words::Load(t.data() + i);
    if (byte_words::AnyBelow(word, 0x20) || byte_words::AnyEqual(word, kDel)) return true;
  }
  for (; i < t.size(); ++i)
    if (static_cast<unsigned char>(t[i]) < 0x20 || t[i] == kDel) return true;
  return false;
}

// How the list's bytes end: a write that did not finish leaves NUL bytes or half a line.
struct Tail {
  long nulBytes = 0;          // at the very end of the file
  bool endsInLineEnd = true;  // the last byte before them is an LF (or the list is empty)
};

// "AB", LF, NUL, NUL gives two NUL bytes and a proper line end; "AB", NUL gives one and none. NUL
// bytes are counted within the given block, not beyond it.
Tail TailOf(std::string_view lastBlock) {
  Tail tail;
  size_t end = lastBlock.size();
  while (end > 0 && lastBlock[end - 1] == '\0') --end, ++tail.nulBytes;
  tail.endsInLineEnd = lastBlock.empty() || (end > 0 && lastBlock[end - 1] == lf::kLineFeed);
  return tail;
}

// Takes the lines of one list in order, then one call of Finish. Numbers, dates and counts carry
// on from line to line, so another list needs a new Checker.
class Checker {
 public:
  Checker(Today today, std::function<void(Finding)> report)
      : today_(today), report_(std::move(report)) {}

  void Line(const lf::ListLine& line) {
    // Set before the tests below, because Error and Warning stamp their findings with number_.
    number_ = ++summary_.lines;
    // A last line without a line end sets neither flag, so it cannot turn a list into a "mixed"
    // one.
    if (line.ended) (line.crlf ? crlf_ : lf_) = true;
    // The line is classified in its prepared form, but control bytes are looked for in the raw
    // text, where a TAB has not yet become spaces.
    const std::string_view shown = Prepared(line.text);
    if (line.loneCr)
      Error("a CR without an LF: the door ends no line there and joins this line with the next");
    if (line.nul) Error("a NUL byte: the door cuts the line there and loses the rest");
    if (AnyControl(line.text)) ControlBytes(line.text);
    if (lf::IsHeadLine(shown)) {
      // Must come before entryLine_ changes: the closing entry's finding points at its own first
      // line.
      CloseEntry();
      entryLine_ = number_;
      startEntry_ = number_ == 1;
    }
    // The head line counts too: a file line with two continuations is an entry of 3 lines.
    ++entryLines_;
    const lf::LineForm form = startEntry_ ? lf::StartLineForm(shown) : lf::EntryLineForm(shown);
    switch (lf::ClassOf(shown)) {
      case lf::LineClass::FileLine: FileLine(shown, line.columns); break;
      case lf::LineClass::Heading: Heading(shown, line.columns, form); break;
      case lf::LineClass::Continuation: Continuation(shown, line.columns, form); break;
    }
  }

  Summary Finish(const Tail& tail) {
    // The last entry has no head line after it to close it, so its length is checked here.
    CloseEntry();
    // Changes the line number of the findings below, not summary_.lines, which stays 0.
    if (number_ == 0) number_ = 1;  // a list of no lines: what it holds is its line 1
    if (tail.nulBytes > 0)
      Error("the list ends in " + std::to_string(tail.nulBytes) +
            " NUL bytes: a write that did not finish (an entry torn off)");
    else if (!tail.endsInLineEnd)
      Error(
          "the list ends in the middle of a line, without its line end: a write that did not "
          "finish "
          "(an entry torn off); the next entry written joins this line");
    // Both flags set means mixed line ends. "none" is an empty list or a single line without an
    // end.
    summary_.lineEnds = !crlf_ && !lf_ ? "none" : crlf_ && lf_ ? "mixed" : crlf_ ? "CR LF" : "LF";
    return summary_;
  }

 private:
  void Error(std::string what) { Report({number_, true, std::move(what)}); }
  void Warning(std::string what) { Report({number_, false, std::move(what)}); }
  // Counts the finding before it is moved to the callback, so the summary agrees with what was
  // reported.
  void Report(Finding finding) {
    ++(finding.error ? summary_.errors : summary_.warnings);
    report_(std::move(finding));
  }

  // The line as the door stores it: fitted to the screen, a TAB as eight spaces.
  std::string_view Prepared(std::string_view text) {
    if (!lf::NeedsPreparing(text)) return text.substr(0, lf::kLineWidth);
    // This view points into prepared_, which the next line that needs preparing overwrites, so it
    // must not be kept beyond the current line.
    return std::string_view(prepared_.get(),
                            lf::PrepareLine(text, lf::kScreenWidth, prepared_.get()));
  }

  // Goes to Report directly because number_ may already be the next entry's head line. Before the
  // first line entryLines_ is 0, and closing then changes nothing.
  void CloseEntry() {
    if (entryLines_ > summary_.mostEntryLines) summary_.mostEntryLines = entryLines_;
    if (entryLines_ > lf::kEntryLines)
      Report({entryLine_, true,
              "an entry of " + std::to_string(entryLines_) + " lines: the door holds " +
                  std::to_string(lf::kEntryLines) +
                  " lines of an entry and shows the rest above its file line, under the entry "
                  "listed before it"});
    entryLines_ = 0;
  }

  void ControlBytes(std::string_view t) {
    for (size_t i = 0; i < t.size(); ++i) {
      // Where char is signed, bytes from 0x80 up are negative and would pass the test for control
      // bytes below a space; the cast prevents that.
      const auto c = static_cast<unsigned char>(t[i]);
      // Columns count raw bytes from 1, before TABs are widened: a byte at index 12 is column 13.
      const std::string column = "column " + std::to_string(i + 1);
      if (c == static_cast<unsigned char>(kEsc)) {
        Error("an ESC byte at " + column +
              ": the caller's terminal takes what follows as a command");
      } else if (c == '\t') {
        // Ahead of the description column of a head line a TAB pushes the fixed columns aside,
        // hence an error. In the description or in a continuation line it is a warning.
        if (lf::IsHeadLine(t) && i < lf::kDescriptionColumn - 1)
          Error("a TAB at " + column +
                ": the door shows it as 8 spaces, which moves the size and date columns");
        else Warning("a TAB at " + column + ": the door shows it as 8 spaces");
      } else if (c < 0x20) {
        Warning("control byte " + std::to_string(c) + " at " + column + ": the door shows a space");
      } else if (c == static_cast<unsigned char>(kDel)) {
        Warning("a DEL byte at " + column + ": most terminals show nothing");
      }
    }
  }

  // A line of exactly `most` columns passes. `shown` goes before the number: 60, 45 and "only "
  // give "60 columns: the door shows only 45, the rest is cut".
  void Width(int64_t columns, long most, const std::string& shown) {
    if (columns > most)
      Warning(std::to_string(columns) + " columns: the door shows " + shown + std::to_string(most) +
              ", the rest is cut");
  }

  // A head line that is not a file line (columns 22-23 not blank): a heading.
  void Heading(std::string_view t, int64_t columns, lf::LineForm form) {
    ++summary_.headings;
    // FirstDateColumn gives 0 for no date, so the column doubles as the condition. A date in a
    // heading suggests a misaligned file line, and that error replaces the width warning.
    if (size_t column = lf::FirstDateColumn(t, kNameEnd))
      Error("a file line out of its columns (a date at column " + std::to_string(column) +
            ", columns 22-23 not blank): the door shows it " +
            (form == lf::LineForm::Moved ? "as a heading, " : "") + "without its date header");
    else if (form == lf::LineForm::Moved)
      Width(columns, lf::kDescriptionWidth, "a heading from column 34, only ");
    else Width(columns, lf::kLineWidth, "only ");
  }

  void FileLine(std::string_view t, int64_t columns) {
    Width(columns, lf::kLineWidth, "only ");
    ++summary_.entries;
    // kMarkColumn counts from 1 and the index from 0: column 13 is t[12], which exists once the
    // line has 13 bytes.
    if (t.size() >= lf::kMarkColumn && t[lf::kMarkColumn - 1] != ' ')
      Error("the name runs into column 13 (names have 12 columns): the flag mark overwrites " +
            Quoted(t, lf::kMarkColumn - 1, 1));
    // An entry without a date in its place returns before Dated, so it changes neither the order
    // check nor the oldest and newest dates.
    if (!lf::DateHeaderDue(t)) {
      if (size_t column = lf::FirstDateColumn(t, kNameEnd))
        Error("the date stands at column " + std::to_string(column) +
              ", not 24: the door does not see it and shows the entry under the date header before "
              "it");
      else
        Warning("no date at column 24: the door shows this entry under the date header before it");
      return;
    }
    const std::optional<lf::ListDate> date = lf::LineDate(t);
    // A date header is due here, yet the text does not read as a date; the entry is counted but
    // gives no age.
    if (!date) {
      Error("the date at column 24 is " + Quoted(t, lf::kDateColumn - 1, lf::kDateWidth) +
            ", not MM-DD-YY: the caller sees a wrong date header");
      return;
    }
    Dated(t.substr(lf::kDateColumn - 1, lf::kDateWidth), *date);
  }

  // Works on ages in days, where a larger age is older and a negative one lies in the future.
  // lastDate_ starts empty, so the first date gets its age worked out.
  void Dated(std::string_view text, const lf::ListDate& date) {
    if (text != lastDate_) {  // lists hold runs of one date; its age is counted once
      lastDate_.assign(text);
      lastDateAge_ = EntryAgeOn(today_.year, today_.month, today_.day, date.month, date.day,
                                date.twoDigitYear);
    }
    const int32_t age = lastDateAge_;
    if (age < 0)
      Warning("dated " + std::to_string(-age) + " days in the future: the door shows \"" +
              std::to_string(age) + " days old\"");
    // In a list sorted oldest first, ages may stay equal or fall. With 30, 10, 20, 9 the third
    // line is reported, as 20 is more than 10; the fourth is not, since it is compared with 20.
    if (hasDate_ && age > lastAge_)
      Warning("dated " + lastDate_ +
              ", before the entry above it: the list is not oldest first, so the newest "
              "files do not come first");
    // hasDate_ must still hold its old value in these two tests. The ages start at 0, so a first
    // age of 5 would fail 5 <= 0 and leave the newest date empty.
    if (!hasDate_ || age > oldestAge_) oldestAge_ = age, summary_.oldest = lastDate_;
    if (!hasDate_ || age <= newestAge_) newestAge_ = age, summary_.newest = lastDate_;
    hasDate_ = true;
    lastAge_ = age;
  }

  // A file line with blanks before it, which the door reads as a continuation of the entry
  // above: from its first blank to the description column, a file line in its columns, or a
  // NAME.EXT with a date after it. A line from the description column on is a description.
  static size_t ShiftOfFileLine(std::string_view t) {
    // Gives the number of blanks before the file line, or 0 when the line is no shifted file line.
    const size_t shift = t.find_first_not_of(' ');
    if (shift == std::string_view::npos || shift >= lf::kDescriptionColumn - 1) return 0;
    const std::string_view rest = t.substr(shift);
    // Without its blanks, the rest is tested as if it began in column 1.
    if (lf::ClassOf(rest) == lf::LineClass::FileLine && lf::LineDate(rest)) return shift;
    // A name alone is not enough: "  SETUP.EXE starts it" is ordinary description text, so a date
    // must follow as well.
    const bool named = lf::IsDosNameWithExtension(rest.substr(0, rest.find(' ')));
    return named && lf::FirstDateColumn(rest, kNameEnd) != 0 ? shift : 0;
  }

  void Continuation(std::string_view t, int64_t columns, lf::LineForm form) {
    ++summary_.continuations;
    // An empty line counts as a continuation and as a line of its entry, but has nothing to check.
    if (t.empty()) return;
    if (size_t shift = ShiftOfFileLine(t)) {
      Error("a file line shifted " + std::to_string(shift) + (shift == 1 ? " column" : " columns") +
            " right: the door reads it as a continuation of the entry above, and this entry "
            "disappears");
      return;
    }
    // Returns before the width check, because this warning already says that the line is cut.
    if (form == lf::LineForm::Moved) {
      Warning(
          "a continuation line indented less than 10 columns with text in columns 22-23: the door "
          "shows it moved to column 34 and cut to 45 columns");
      return;
    }
    Width(columns, lf::kLineWidth, "only ");
  }

  Today today_;
  std::function<void(Finding)> report_;
  // Allocated once and used again for the lines that need preparing. It must hold whatever
  // PrepareLine writes, hence kPrepareRoom.
  std::unique_ptr<char[]> prepared_ = std::make_unique<char[]>(lf::kPrepareRoom);
  long number_ = 0;
  long entryLine_ = 1;  // the first line of the entry being read
  long entryLines_ = 0;
  bool startEntry_ =
      true;  // the lines before the second head line: the door writes them last, as they stand
  bool crlf_ = false, lf_ = false;
  bool hasDate_ = false;
  // These ages mean something once hasDate_ is set; until then the zeros are not ages.
  int32_t lastAge_ = 0, oldestAge_ = 0, newestAge_ = 0;
  std::string lastDate_;
  int32_t lastDateAge_ = 0;
  Summary summary_;
};

// The local calendar day, so ages change at local midnight. tm_year counts from 1900 and tm_mon
// from 0.
Today Now() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday};
}

constexpr const char* kUsage =
    "usage: vorlix-host check-list LIST\n"
    "Reads LIST as the door reads it and reports every line a caller would see wrong.\n"
    "Exit 0: nothing a caller sees wrong; 1: errors found; 2: LIST could not be read.\n";

// The bytes of an open list from `at` on, all of them.
bool ReadAt(int fd, int64_t at, char* into, size_t count) {
  while (count > 0) {
    const ssize_t n = pread(fd, into, count, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    into += n, count -= static_cast<size_t>(n), at += n;
  }
  return true;
}

// Checks the regular file open on fd, `length` bytes long, in pieces; "" or what failed.
std::string CheckFile(int fd, int64_t length, Checker& checker, Summary& summary) {
  // The last block is read first, since the splitter must know where the content ends before it
  // gets its first byte. pread leaves the file position alone, so the order of reads is free.
  const int64_t blockStart = lf::BlockHoldingEnd(length);
  char last[lf::kBlockSize];
  const auto lastSize = static_cast<size_t>(length - blockStart);
  if (!ReadAt(fd, blockStart, last, lastSize)) return "cannot read";
  const std::string_view lastBlock(last, lastSize);
  lf::LineSplitter splitter(blockStart + static_cast<int64_t>(lf::ContentEnd(lastBlock, length)));
  auto line = [&](const lf::ListLine& l) { checker.Line(l); };
  // A list of 600000 bytes is read as 262144, 262144 and 75712 bytes.
  constexpr size_t kPiece = 256 * 1024;
  const std::unique_ptr<char[]> piece = std::make_unique<char[]>(kPiece);
  for (int64_t at = 0; at < length;) {
    const auto n = static_cast<size_t>(length - at < static_cast<int64_t>(kPiece) ? length - at
                                                                                  : kPiece);
    if (!ReadAt(fd, at, piece.get(), n)) return "cannot read";
    splitter.Feed(std::string_view(piece.get(), n), line);
    at += static_cast<int64_t>(n);
  }
  splitter.Finish(line);
  // Filled in on success alone. After a failed read the caller's summary is unchanged, though
  // findings may already have been reported.
  summary = checker.Finish(TailOf(lastBlock));
  return "";
}

}  // namespace

Result Check(std::string_view bytes, Today today) {
  Result result;
  // The callback holds a reference to result, so the findings arrive in it while the lines are
  // fed, in the order of the lines.
  Checker checker(today, [&](Finding f) { result.findings.push_back(std::move(f)); });
  const auto length = static_cast<int64_t>(bytes.size());
  const std::string_view lastBlock = bytes.substr(static_cast<size_t>(lf::BlockHoldingEnd(length)));
  lf::LineSplitter splitter(lf::BlockHoldingEnd(length) +
                            static_cast<int64_t>(lf::ContentEnd(lastBlock, length)));
  auto line = [&](const lf::ListLine& l) { checker.Line(l); };
  splitter.Feed(bytes, line);
  splitter.Finish(line);
  result.summary = checker.Finish(TailOf(lastBlock));
  return result;
}

std::string FindingLine(const std::string& path, const Finding& f) {
  return path + ":" + std::to_string(f.line) + ": " + (f.error ? "error: " : "warning: ") + f.what +
         "\n";
}

std::string SummaryLine(const std::string& path, const Summary& s) {
  // Lines divided by head lines, with 0.0 when there are none to divide by: 10 lines with 3
  // entries and 1 heading give 2.50.
  char average[32];
  std::snprintf(average, sizeof average, "%.2f",
                s.entries + s.headings == 0
                    ? 0.0
                    : static_cast<double>(s.lines) / static_cast<double>(s.entries + s.headings));
  return path + ": " + std::to_string(s.lines) + " lines: " + std::to_string(s.entries) +
         " entries, " + std::to_string(s.headings) + " headings, " +
         std::to_string(s.continuations) + " continuation lines; " +
         (s.entries ? "dates " + s.oldest + " to " + s.newest : std::string("no dates")) + "; " +
         average + " lines per entry (most " + std::to_string(s.mostEntryLines) + "); line ends " +
         s.lineEnds + "; " + std::to_string(s.errors) + " errors, " + std::to_string(s.warnings) +
         " warnings\n";
}

std::string Report(const std::string& path, const Result& result) {
  std::string text;
  for (const Finding& f : result.findings) text += FindingLine(path, f);
  return text + SummaryLine(path, result.summary);
}

int RunCheckList(int argc, char** argv) {
  if (std::optional<int> done = HelpOnly("check-list", kUsage, argc, argv)) return *done;
  // optind is getopt's index of the first argument that is not an option; exactly one must remain.
  if (argc - optind != 1) return Refuse("check-list", "expected one argument, the list");
  const std::string path = argv[optind];
  auto fail = [&](const std::string& what) {
    std::fprintf(stderr, "vorlix-host check-list: %s: %s (expected a file list)\n", path.c_str(),
                 what.c_str());
    return 2;
  };
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, which the test
  // for a regular file then refuses.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(std::string("cannot open: ") + std::strerror(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return fail("not a regular file");
  }
  // Findings are printed as they are found, so a list with many of them takes no more memory.
  Checker checker(Now(),
                  [&](const Finding& f) { std::fputs(FindingLine(path, f).c_str(), stdout); });
  Summary summary;
  // A list that grows while it is read (a host's upload) is checked as it was when opened.
  const std::string error = CheckFile(fd, st.st_size, checker, summary);
  // close may change errno, so the value is kept for the message.
  const int saved = errno;
  close(fd);
  if (!error.empty()) return fail(error + ": " + std::strerror(saved));
  std::fputs(SummaryLine(path, summary).c_str(), stdout);
  // Warnings alone still give exit code 0.
  return summary.errors == 0 ? 0 : 1;
}

}  // namespace checklist
