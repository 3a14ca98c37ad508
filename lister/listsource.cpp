// The open file list as the reverse reader's block source: the platform's backwards record
// reads with read-ahead; any failure is a run-time error of the reader.
#include "lister/reader.h"
#include "platform/blockread.h"
#include "platform/runtime.h"

namespace {

class OpenListSource : public BlockSource {
 public:
  int64_t Length() override {
    int64_t bytes = 0;
    int error = blockread::Length(Lister.listFile, bytes);
    if (error != 0) runtime::RunError(error, "reader.NextBlock");
    return bytes;
  }
  bool ReadAhead(int32_t record) override {
    return blockread::InReadAhead(Lister.listFile, record);
  }
  void ReadRecord(int32_t record, uint8_t* into) override {
    int error = blockread::ReadRecord(Lister.listFile, record, into);
    if (error != 0) runtime::RunError(error, "reader.NextBlock");
  }
};

}  // namespace

BlockSource& ListFileSource() {
  static OpenListSource source;
  return source;
}
