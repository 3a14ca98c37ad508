// The reverse reader against an independent forward model of what a list holds, over many
// generated lists, plus small fixtures for the cases a sysop's lists really have.
#include "lister/reader.h"

#include <gtest/gtest.h>

#include "lister/list_format.h"

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace std::string_literals;

namespace {

class MemorySource : public BlockSource {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  int64_t Length() override { return static_cast<int64_t>(bytes_.size()); }
  void ReadRecord(int32_t record, uint8_t* into) override {
    size_t from = static_cast<size_t>(record) * kBlockSize;
    for (size_t i = from; i < bytes_.size() && i < from + kBlockSize; ++i)
      into[i - from] = static_cast<uint8_t>(bytes_[i]);
    ++reads;
  }
  void Append(const std::string& more) { bytes_ += more; }
  int reads = 0;

 private:
  std::string bytes_;
};

using Lines = std::vector<std::string>;

struct Delivered {
  std::vector<Lines> entries;  // newest first, each in file order
  Lines left;                  // the lines left at the start of the file, in file order
  int resyncEnds = 0;
  bool operator==(const Delivered&) const = default;
};

// Drives the reader's steps in the scan loop's order. `jumpAfter` entries in, the driver makes
// a jump towards older entries to `jumpTo` blocks, as the prompt would.
Delivered ReadBackwards(const std::string& bytes, int jumpAfter = -1, int32_t jumpTo = 0) {
  MemorySource source(bytes);
  auto s = std::make_unique<ListerState>();
  Delivered out;
  while (NextBlock(*s, source) == BlockStep::Read) {
    while (s->bufferPos > 0) {
      if (NextLine(*s) == LineStep::Complete) {
        StoreStep step = StoreLine(*s);
        if (step == StoreStep::ResyncEnded) ++out.resyncEnds;
        if (step == StoreStep::EntryComplete) {
          Lines entry;
          for (int i = s->entryLineCount; i >= 1; --i) entry.push_back(s->entryLines[i].Str());
          out.entries.push_back(entry);
          s->entryLineCount = 1;
          if (static_cast<int>(out.entries.size()) == jumpAfter) {
            s->blocksRead = jumpTo;
            s->jumpBackRequested = true;
          }
        }
      }
      Reposition(*s);
    }
  }
  for (int i = s->startLineCount; i >= 1; --i) out.left.push_back(s->entryLines[i].Str());
  return out;
}

std::string Prepared(std::string text) {
  if (text.size() > 120) text.resize(120);
  CountedString line(120, text);
  PrepareLine(line, 80);
  return line.Str();
}

// The forward model: the file read from its start. The final line end goes; a NUL cuts a line
// (one standing at a 1000-byte boundary is only dropped); CR bytes go; each line keeps its first
// 120 characters and is prepared for the screen. Entries are found from the end.
Delivered ForwardModel(const std::string& b) {
  size_t n = b.size();
  size_t end = n;
  size_t lastBlockStart = n % kBlockSize != 0 ? n - n % kBlockSize
                                              : (n >= kBlockSize ? n - kBlockSize : 0);
  if (n % kBlockSize != 0) {
    while (end > lastBlockStart && b[end - 1] == '\0') --end;
  }
  while (end > lastBlockStart && b[end - 1] == '\n') --end;
  while (end > lastBlockStart && b[end - 1] == '\r') --end;

  Lines lines;
  if (end > 0) {
    std::string text;
    bool cut = false;
    for (size_t i = 0; i <= end; ++i) {
      if (i == end || b[i] == '\n') {
        lines.push_back(Prepared(text));
        text.clear();
        cut = false;
        continue;
      }
      if (b[i] == '\0' && i % kBlockSize != 0) cut = true;
      if (cut || b[i] == '\0' || b[i] == '\r') continue;
      text.push_back(b[i]);
    }
  }
  Delivered out;
  Lines collected;
  for (size_t i = lines.size(); i-- > 1;) {
    collected.insert(collected.begin(), lines[i]);
    bool head = !lines[i].empty() && lines[i][0] != ' ';
    if (collected.size() == 100 || head) {
      out.entries.push_back(collected);
      collected.clear();
    }
  }
  if (!lines.empty()) {
    out.left.push_back(lines[0]);
    out.left.insert(out.left.end(), collected.begin(), collected.end());
  }
  return out;
}

std::string GeneratedList(std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto junk = [&](int length) {
    std::string s;
    for (int i = 0; i < length; ++i) {
      int k = pick(40);
      s.push_back(k == 0   ? '\t'
                  : k == 1 ? '\0'
                  : k == 2 ? '\x0C'
                  : k == 3 ? '\x1B'
                  : k == 4 ? '\r'
                           : static_cast<char>('a' + pick(26)));
    }
    return s;
  };
  std::string list;
  bool crlf = pick(2) == 0;
  int entries = pick(25);
  for (int e = 0; e < entries; ++e) {
    std::string end = pick(8) == 0 ? std::string(1, '\n') : crlf ? "\r\n" : "\n";
    int kind = pick(10);
    if (kind == 0) {
      list += "------ heading " + junk(pick(30)) + end;
    } else {
      list += "FILE" + std::to_string(e) + ".ZIP     12345 12-20-26  " + junk(pick(60)) + end;
    }
    int continuations = pick(6) == 0 ? pick(151) : pick(4);
    for (int c = 0; c < continuations; ++c) {
      int form = pick(12);
      std::string line = form == 0   ? ""
                         : form == 1 ? std::string(pick(1500), 'x')
                         : form == 2 ? "\t" + junk(20)
                                     : "  | " + junk(pick(140));
      list += line + end;
    }
  }
  int tail = pick(6);
  if (tail == 0 && !list.empty()) list.pop_back();    // no final line end
  if (tail == 1) list += crlf ? "\r\n\r\n" : "\n\n";  // trailing empty lines
  if (tail == 2) list += std::string(pick(3), '\0');  // NUL bytes at the end
  if (tail == 3 && list.size() > 10)
    list.resize(list.size() / kBlockSize * kBlockSize +
                (list.size() < kBlockSize ? list.size() : 0));  // a multiple of 1000
  if (pick(5) == 0) list = "\n" + list;                         // an empty first line
  return list;
}

TEST(ReverseReader, MatchesTheForwardModelOnGeneratedLists) {
  std::mt19937 rng(20261222);
  for (int run = 0; run < 1500; ++run) {
    std::string list = GeneratedList(rng);
    Delivered got = ReadBackwards(list);
    Delivered want = ForwardModel(list);
    ASSERT_EQ(got.entries, want.entries) << "list " << run << " of " << list.size() << " bytes";
    ASSERT_EQ(got.left, want.left) << "list " << run << " of " << list.size() << " bytes";
  }
}

// The lines the reverse reader delivers, in file order.
Lines InFileOrder(const Delivered& d) {
  Lines lines = d.left;
  for (auto entry = d.entries.rbegin(); entry != d.entries.rend(); ++entry)
    lines.insert(lines.end(), entry->begin(), entry->end());
  return lines;
}

// The list tools' forward reading: the list fed in pieces of random sizes.
Lines SplitForwards(const std::string& bytes, std::mt19937& rng) {
  const auto length = static_cast<int64_t>(bytes.size());
  const auto blockStart = static_cast<size_t>(listformat::BlockHoldingEnd(length));
  listformat::LineSplitter splitter(static_cast<int64_t>(blockStart) +
                                    static_cast<int64_t>(listformat::ContentEnd(
                                        std::string_view(bytes).substr(blockStart), length)));
  Lines lines;
  auto keep = [&](const listformat::ListLine& line) {
    lines.push_back(listformat::StoredLine(line.text));
  };
  for (size_t at = 0; at < bytes.size();) {
    const size_t n = 1 + rng() % 3000;
    splitter.Feed(std::string_view(bytes).substr(at, n), keep);
    at += n;
  }
  splitter.Finish(keep);
  return lines;
}

TEST(ReverseReader, TheToolsForwardReadingGivesTheSameLines) {
  std::mt19937 rng(20270103);
  for (int run = 0; run < 1500; ++run) {
    std::string list = GeneratedList(rng);
    ASSERT_EQ(SplitForwards(list, rng), InFileOrder(ReadBackwards(list)))
        << "list " << run << " of " << list.size() << " bytes";
  }
}

std::string Padded(const std::string& text, size_t length) {
  return text + std::string(length - text.size(), '-');
}

struct Fixture {
  const char* name;
  std::string bytes;
  std::vector<Lines> entries;
  Lines left;
};

TEST(ReverseReader, NamedFixtures) {
  std::string block = Padded("A", 998) + "\r\n";  // exactly one block
  std::string across = Padded("B", 1500);
  const Fixture fixtures[] = {
      {"empty list", "", {}, {}},
      {"shorter than a block", "A\r\n c\r\nB\r\n", {{"B"}}, {"A", " c"}},
      {"exact multiple of 1000",
       block + block,
       {{Prepared(Padded("A", 998))}},
       {Prepared(Padded("A", 998))}},
      {"line across a boundary",
       "A\r\n" + std::string(985, 'x') + "\r\n" + across + "\r\n",
       {{Prepared(across)}, {Prepared(std::string(985, 'x'))}},
       {"A"}},
      {"line starts at a boundary",
       Padded("A", 998) + "\r\nNEXT\r\n",
       {{"NEXT"}},
       {Prepared(Padded("A", 998))}},
      {"LF alone", "A\n c\nB\n", {{"B"}}, {"A", " c"}},
      {"no final line end", "A\r\nB", {{"B"}}, {"A"}},
      {"ends CR LF CR LF", "A\r\nB\r\n\r\n", {{"B", ""}}, {"A"}},
      {"TAB, form feed, ESC", "A\r\nB\tx\x0Cy\x1B[1m\r\n", {{"B        x y\x1B[1m"}}, {"A"}},
      {"NUL cuts a line", "A\r\nBC\0DE\r\n"s, {{"BC"}}, {"A"}},
      {"a colour code takes no room",
       "A\r\n" + std::string(70, 'x') + "@X0F" + std::string(20, 'y') + "\r\n",
       {{std::string(70, 'x') + "@X0F" + std::string(9, 'y')}},
       {"A"}},
  };
  for (const Fixture& f : fixtures) {
    Delivered got = ReadBackwards(f.bytes);
    EXPECT_EQ(got.entries, f.entries) << f.name;
    EXPECT_EQ(got.left, f.left) << f.name;
  }
}

TEST(ReverseReader, EntryOf150ContinuationLinesComesInTwoParts) {
  std::string list = "FIRST\r\nHEAD\r\n";
  for (int i = 0; i < 150; ++i) list += " c" + std::to_string(i) + "\r\n";
  Delivered got = ReadBackwards(list);
  ASSERT_EQ(got.entries.size(), 2u);
  EXPECT_EQ(got.entries[0].size(), 100u);
  EXPECT_EQ(got.entries[0].front(), " c50");
  EXPECT_EQ(got.entries[1].size(), 51u);
  EXPECT_EQ(got.entries[1].front(), "HEAD");
}

TEST(ReverseReader, AfterAJumpTheFirstHeadLineMetIsNotShown) {
  // Thirty lines of 100 bytes: ten to a block, block boundaries between lines.
  std::string list;
  for (int i = 0; i < 30; ++i) list += Padded("L" + std::to_string(i), 98) + "\r\n";
  // After the first entry (line 29), jump to two blocks from the end: record 1, lines 10..19.
  Delivered got = ReadBackwards(list, 1, 2);
  EXPECT_EQ(got.resyncEnds, 1);  // line 19 ends the resynchronisation unseen
  ASSERT_GE(got.entries.size(), 2u);
  EXPECT_EQ(got.entries[1], Lines{Prepared(Padded("L18", 98))});
  EXPECT_EQ(got.left, Lines{Prepared(Padded("L0", 98))});
}

TEST(ReverseReader, ANulPieceNeverJoinsALaterLine) {
  // Block 0 starts with the LF that ends ZED; the piece cut off by the NUL after P must not be
  // taken up by the first line step of the block before.
  std::string list = "F1\r\n " + std::string(989, 'x') + "\r\nZED\r" + "\nP\0Q\r\nLAST\r\n"s;
  ASSERT_EQ(list.size() % kBlockSize, 12u);
  Delivered got = ReadBackwards(list);
  EXPECT_EQ(got.entries, (std::vector<Lines>{{"LAST"}, {"P"}, {"ZED"}}));
  EXPECT_EQ(got.left, (Lines{"F1", Prepared(" " + std::string(989, 'x'))}));
}

TEST(ReverseReader, AJumpToTheNewestEntriesStartsCleanly) {
  auto s = std::make_unique<ListerState>();
  s->resyncPending = true;  // a jump towards older entries that has not met a head line yet
  s->blocksRead = 0;
  s->jumpRequested = true;
  EXPECT_TRUE(Reposition(*s));
  EXPECT_FALSE(s->resyncPending);
  s->blocksRead = 4;
  s->jumpRequested = true;
  EXPECT_TRUE(Reposition(*s));
  EXPECT_TRUE(s->resyncPending);
  EXPECT_FALSE(Reposition(*s));
}

TEST(ReverseReader, ReadsOnlyTheBlocksItNeeds) {
  MemorySource source(std::string(1'000'000, 'x') + "\nLAST\n");
  auto s = std::make_unique<ListerState>();
  ASSERT_EQ(NextBlock(*s, source), BlockStep::Read);
  ASSERT_EQ(NextLine(*s), LineStep::Complete);
  EXPECT_EQ(s->currentLine, "LAST");
  EXPECT_EQ(source.reads, 1);
}

// A list that another program appends to while the reader is in the middle of it.
class GrowingSource : public MemorySource {
 public:
  GrowingSource(std::string bytes, std::string appended)
      : MemorySource(std::move(bytes)), appended_(std::move(appended)) {}
  int64_t Length() override {
    if (reads == 2 && !appended_.empty()) Append(std::exchange(appended_, ""));
    return MemorySource::Length();
  }

 private:
  std::string appended_;
};

TEST(ReverseReader, LinesAppendedDuringAPassWaitForTheNext) {
  std::string list;
  for (int n = 0; n < 200; ++n)
    list += "FILE" + std::to_string(n) + ".ZIP     12345 12-20-26  entry\r\n";
  std::string appended;
  for (int n = 200; n < 260; ++n)
    appended += "FILE" + std::to_string(n) + ".ZIP     12345 12-21-26  new\r\n";
  GrowingSource source(list, appended);
  auto s = std::make_unique<ListerState>();
  Delivered out;
  while (NextBlock(*s, source) == BlockStep::Read) {
    while (s->bufferPos > 0) {
      if (NextLine(*s) == LineStep::Complete && StoreLine(*s) == StoreStep::EntryComplete) {
        out.entries.push_back({s->entryLines[1].Str()});
        s->entryLineCount = 1;
      }
      Reposition(*s);
    }
  }
  for (int i = s->startLineCount; i >= 1; --i) out.left.push_back(s->entryLines[i].Str());
  EXPECT_GT(source.Length(), static_cast<int64_t>(list.size()));
  EXPECT_EQ(out, ForwardModel(list));
}

TEST(PrepareLine, FitsTheLineToTheScreen) {
  const struct {
    std::string in, out;
  } cases[] = {
      {std::string(100, 'a'), std::string(79, 'a')},
      {"@X1Fname", "@X1Fname"},
      {std::string(77, 'a') + "\tb", std::string(77, 'a') + std::string(8, ' ')},
      {"a\x01\x1A\x1B\xFE", "a  \x1B\xFE"},
      {"@X" + std::string(100, 'a'), "@X" + std::string(81, 'a')},
  };
  for (const auto& c : cases) {
    CountedString line(120, c.in);
    PrepareLine(line, 80);
    EXPECT_EQ(line.Str(), c.out) << c.in;
  }
}

TEST(ProgressPercent, RoundsHalfToEven) {
  EXPECT_EQ(ProgressPercent(0, 10), 0);
  EXPECT_EQ(ProgressPercent(1, 7), 12);  // 12.5
  EXPECT_EQ(ProgressPercent(3, 7), 38);  // 37.5
  EXPECT_EQ(ProgressPercent(1, 1), 50);
  EXPECT_EQ(ProgressPercent(2, 1), 100);
  EXPECT_EQ(ProgressPercent(1, 2), 33);
}

}  // namespace

// A source that reads ahead `ahead` blocks ending at the one asked for, and counts how often the
// reader asks its length; the list can be cut shorter from outside.
class ReadAheadSource : public MemorySource {
 public:
  ReadAheadSource(std::string bytes, int32_t ahead)
      : MemorySource(std::move(bytes)), ahead_(ahead) {}
  int64_t Length() override {
    ++lengths;
    return cutTo >= 0 ? cutTo : MemorySource::Length();
  }
  bool ReadAhead(int32_t record) override { return record >= first_ && record < end_; }
  void ReadRecord(int32_t record, uint8_t* into) override {
    if (!ReadAhead(record)) {
      first_ = record - ahead_ + 1;
      end_ = record + 1;
    }
    MemorySource::ReadRecord(record, into);
  }
  int lengths = 0;
  int64_t cutTo = -1;

 private:
  int32_t ahead_;
  int32_t first_ = 0;
  int32_t end_ = 0;
};

// The length is asked at the pass's start and once per read-ahead, not per block; a list cut
// shorter during the pass shows at the first block past what was read ahead.
TEST(ReverseReader, TheLengthIsAskedOncePerReadAhead) {
  ReadAheadSource source(std::string(300 * kBlockSize, 'x'), 64);
  auto s = std::make_unique<ListerState>();
  int blocks = 0;
  while (NextBlock(*s, source) == BlockStep::Read) {
    s->bufferPos = 0;  // the lines do not matter here
    if (++blocks == 10) source.cutTo = 100 * kBlockSize;
    if (blocks <= 64) {
      EXPECT_EQ(s->listLength, 300 * kBlockSize) << "block " << blocks;
    }
  }
  EXPECT_EQ(s->listLength, 100 * kBlockSize);  // seen at block 65, the first past the read-ahead
  EXPECT_EQ(blocks, 65 + 36);                  // then the cut list's records 35 .. 0
  EXPECT_LE(source.lengths, 5);
}
