// The reverse reader and PrepareLine over any bytes a file list may hold, with jumps both ways
// taken from the input: no slot beyond the table, no line beyond 120 characters.
#include <cstdlib>
#include <memory>
#include <string>

#include "lister/reader.h"

namespace {

class BytesSource : public BlockSource {
 public:
  BytesSource(const uint8_t* data, size_t size)
      : bytes_(reinterpret_cast<const char*>(data), size) {}
  int64_t Length() override { return static_cast<int64_t>(bytes_.size()); }
  void ReadRecord(int32_t record, uint8_t* into) override {
    size_t from = static_cast<size_t>(record) * kBlockSize;
    for (size_t i = from; i < bytes_.size() && i < from + kBlockSize; ++i)
      into[i - from] = static_cast<uint8_t>(bytes_[i]);
  }

 private:
  std::string bytes_;
};

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t jumps = data[0];
  BytesSource source(data + 1, size - 1);
  auto s = std::make_unique<ListerState>();
  int32_t fileSize = static_cast<int32_t>((size - 1) / kBlockSize);
  int entries = 0;
  int steps = 0;
  while (NextBlock(*s, source) == BlockStep::Read && ++steps < 100000) {
    while (s->bufferPos > 0) {
      if (NextLine(*s) == LineStep::Complete && StoreLine(*s) == StoreStep::EntryComplete) {
        for (int i = s->entryLineCount; i >= 1; --i) Require(s->entryLines[i].Length() <= 120);
        s->entryLineCount = 1;
        if (jumps != 0 && ++entries % 3 == 0) {
          bool back = jumps & 1;
          jumps = static_cast<uint8_t>(jumps >> 1);
          s->blocksRead = back ? (s->blocksRead + 1 < fileSize ? s->blocksRead + 1 : fileSize)
                               : (s->blocksRead > 7 ? s->blocksRead - 7 : 0);
          (back ? s->jumpBackRequested : s->jumpRequested) = true;
        }
      }
      Require(s->entryLineCount >= 1 && s->entryLineCount <= kEntryLineSlots);
      Reposition(*s);
    }
  }
  Require(s->startLineCount >= 0 && s->startLineCount <= kEntryLineSlots);

  CountedString line(120, std::string_view(reinterpret_cast<const char*>(data),
                                           size < 120 ? size : 120));
  PrepareLine(line, 80);
  Require(line.Length() <= 120);
  return 0;
}
