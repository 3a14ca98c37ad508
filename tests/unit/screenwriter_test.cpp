// The direct screen writer on the platform's VGA: cells at their offsets in segment 0xB800,
// the attribute with every character, the cursor left alone.
#include "device/screenwriter.h"

#include <gtest/gtest.h>

#include "device/state.h"
#include "platform/hardware.h"
#include "platform/screen.h"

namespace {
class ScreenWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen::Init(25);
    InitScreenWriter();
  }
};
}  // namespace

TEST_F(ScreenWriterTest, CellsAtTheirOffsets) {
  WriteScreenString("AB", 2, 1, 0x1E);
  EXPECT_EQ(hw::ReadVideo(0xB800, 160), 0x1E41);
  EXPECT_EQ(hw::ReadVideo(0xB800, 162), 0x1E42);
  WriteScreenString("Z", 25, 80, 0x70);
  EXPECT_EQ(hw::ReadVideo(0xB800, 3998), 0x705A);
  EXPECT_EQ(screen::Get(25, 80).ch, 'Z');
}

TEST_F(ScreenWriterTest, RunsOnIntoTheNextRowAndLeavesTheCursor) {
  screen::Cursor before = screen::GetCursor();
  WriteScreenString("xyz", 1, 79, 0x07);
  EXPECT_EQ(screen::Get(1, 79).ch, 'x');
  EXPECT_EQ(screen::Get(1, 80).ch, 'y');
  EXPECT_EQ(screen::Get(2, 1).ch, 'z');
  EXPECT_EQ(screen::GetCursor().row, before.row);
  EXPECT_EQ(screen::GetCursor().col, before.col);
}

TEST_F(ScreenWriterTest, EmptyStringWritesNothing) {
  uint64_t version = screen::Version();
  WriteScreenString("", 5, 5, 0x4F);
  EXPECT_EQ(screen::Version(), version);
}

TEST_F(ScreenWriterTest, ACgaGetsTheSameCellsOneAtATime) {
  Device.snowCheck = true;  // each cell waits for a retrace
  WriteScreenString("xyz", 1, 79, 0x1E);
  EXPECT_EQ(hw::ReadVideo(0xB800, 156), 0x1E78);
  EXPECT_EQ(hw::ReadVideo(0xB800, 158), 0x1E79);
  EXPECT_EQ(hw::ReadVideo(0xB800, 160), 0x1E7A);
  Device.snowCheck = false;
}

TEST_F(ScreenWriterTest, VideoOffsetsWrapRoundAtTheSegmentsEnd) {
  hw::WriteVideoText(0xB800, 0xFFFE, "ab", 0x07);  // 'a' past the screen's rows, 'b' at offset 0
  EXPECT_EQ(hw::ReadVideo(0xB800, 0), 0x0762);
  EXPECT_EQ(hw::ReadVideo(0xB800, 2), 0x0720) << "the cell after it is untouched";
}
