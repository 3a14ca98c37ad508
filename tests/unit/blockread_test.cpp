// Backwards record reads with read-ahead: the bytes are the file's, also after the file grew or
// was rewritten in place; what the read-ahead holds.
#include "platform/blockread.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>

namespace {

// Reads 1000-byte records of a temporary file through blockread and changes the file between
// reads, so bytes kept from an earlier read-ahead must not come back as current ones. WriteAt
// changes the bytes and sets the file's times by hand; Record asks for the length and then reads,
// expecting both to succeed.
class BlockRead : public ::testing::Test {
 protected:
  void SetUp() override {
    blockread::Reset();
    char pattern[] = "/tmp/vorlix-blockread-XXXXXX";
    // mkstemp writes the real name into pattern, so path_ is copied after it.
    file_.fd = mkstemp(pattern);
    ASSERT_GE(file_.fd, 0);
    path_ = pattern;
    file_.recordSize = 1000;
  }
  void TearDown() override {
    close(file_.fd);
    unlink(path_.c_str());
  }
  void WriteAt(off_t at, const std::string& bytes, time_t mtime) {
    ASSERT_EQ(pwrite(file_.fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
    // Two writes in one test may fall in the same clock tick; explicit times make the later one
    // visibly newer.
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(futimens(file_.fd, times), 0);
  }
  std::string Record(int32_t record) {
    std::array<uint8_t, 1000> buffer{};
    int64_t length = 0;
    EXPECT_EQ(blockread::Length(file_, length), 0);
    EXPECT_EQ(blockread::ReadRecord(file_, record, buffer.data()), 0);
    return std::string(buffer.begin(), buffer.end());
  }

  dos::RecordFile file_;
  std::string path_;
};

TEST_F(BlockRead, SeesTheFileAsItIsNow) {
  WriteAt(0, std::string(1000, 'a') + std::string(1000, 'b') + std::string(500, 'c'), 1000);
  EXPECT_EQ(Record(2), std::string(500, 'c') + std::string(500, '\0'));  // the short tail
  EXPECT_EQ(Record(0), std::string(1000, 'a'));                          // from the window
  WriteAt(2500, std::string(500, 'd'), 2000);                            // the file grows
  EXPECT_EQ(Record(2), std::string(500, 'c') + std::string(500, 'd'));
  WriteAt(1000, std::string(1000, 'e'), 3000);  // rewritten in place
  EXPECT_EQ(Record(1), std::string(1000, 'e'));
  EXPECT_EQ(Record(3), std::string(1000, '\0'));  // past the end
}

// What the read-ahead holds of the file as Length last saw it: its records, none past the end,
// none of another descriptor, none once the file has changed.
TEST_F(BlockRead, TheReadAheadHoldsTheRecordsItRead) {
  WriteAt(0, std::string(2500, 'a'), 1000);
  EXPECT_FALSE(blockread::InReadAhead(file_, 2));  // nothing read yet
  Record(2);
  EXPECT_TRUE(blockread::InReadAhead(file_, 2));
  EXPECT_TRUE(blockread::InReadAhead(file_, 0));
  EXPECT_FALSE(blockread::InReadAhead(file_, 3));
  dos::RecordFile other = file_;
  other.fd = file_.fd + 100;
  EXPECT_FALSE(blockread::InReadAhead(other, 0));
  WriteAt(0, "b", 2000);
  int64_t length = 0;
  ASSERT_EQ(blockread::Length(file_, length), 0);
  EXPECT_FALSE(blockread::InReadAhead(file_, 0));
}

TEST_F(BlockRead, AClosedFileIsAnError) {
  dos::RecordFile closed;
  int64_t length = 0;
  EXPECT_NE(blockread::Length(closed, length), 0);
  std::array<uint8_t, 1000> buffer{};
  EXPECT_NE(blockread::ReadRecord(closed, 0, buffer.data()), 0);
}

}  // namespace
