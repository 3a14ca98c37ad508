// Any bytes as a file list, read the door's way (backwards in blocks) and the list tools' way
// (forwards in pieces of any size): the same lines in the same order; check-list's reading of
// them stays inside its tables and counts every line.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "lister/list_format.h"
#include "lister/reader.h"
#include "tools/lists/check_list.h"

namespace {

class BytesSource : public BlockSource {
 public:
  explicit BytesSource(std::string_view bytes) : bytes_(bytes) {}
  int64_t Length() override { return static_cast<int64_t>(bytes_.size()); }
  void ReadRecord(int32_t record, uint8_t* into) override {
    const size_t from = static_cast<size_t>(record) * kBlockSize;
    for (size_t i = from; i < bytes_.size() && i < from + kBlockSize; ++i)
      into[i - from] = static_cast<uint8_t>(bytes_[i]);
  }

 private:
  std::string_view bytes_;
};

void Require(bool condition) {
  if (!condition) std::abort();
}

// The lines the reverse reader delivers, in file order.
std::vector<std::string> Backwards(std::string_view bytes) {
  BytesSource source(bytes);
  auto s = std::make_unique<ListerState>();
  std::vector<std::vector<std::string>> entries;
  while (NextBlock(*s, source) == BlockStep::Read) {
    while (s->bufferPos > 0) {
      if (NextLine(*s) == LineStep::Complete && StoreLine(*s) == StoreStep::EntryComplete) {
        entries.emplace_back();
        for (int i = s->entryLineCount; i >= 1; --i)
          entries.back().push_back(s->entryLines[i].Str());
        s->entryLineCount = 1;
      }
      Reposition(*s);
    }
  }
  std::vector<std::string> lines;
  for (int i = s->startLineCount; i >= 1; --i) lines.push_back(s->entryLines[i].Str());
  for (auto e = entries.rbegin(); e != entries.rend(); ++e)
    lines.insert(lines.end(), e->begin(), e->end());
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0];  // the size of the pieces the tools read
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto length = static_cast<int64_t>(bytes.size());
  const int64_t blockStart = listformat::BlockHoldingEnd(length);
  listformat::LineSplitter splitter(blockStart +
                                    static_cast<int64_t>(listformat::ContentEnd(
                                        bytes.substr(static_cast<size_t>(blockStart)), length)));
  std::vector<std::string> forwards;
  auto keep = [&](const listformat::ListLine& line) {
    Require(line.text.size() <= static_cast<size_t>(listformat::kStoredLength));
    forwards.push_back(listformat::StoredLine(line.text));
  };
  for (size_t at = 0; at < bytes.size(); at += piece) splitter.Feed(bytes.substr(at, piece), keep);
  splitter.Finish(keep);
  Require(forwards == Backwards(bytes));

  const checklist::Result checked = checklist::Check(bytes, {2026, 12, 22});
  Require(checked.summary.lines == static_cast<long>(forwards.size()));
  for (const checklist::Finding& f : checked.findings)
    Require(f.line >= 1 && f.line <= checked.summary.lines + 1);
  return 0;
}
