// The spy socket's messages: what the door encodes a viewer decodes to the same screen; keys
// both ways; malformed input is recognised.
#include "platform/linux/spy_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using key_decode::PcKey;

// A frame of default cells, sized to rows times columns so that Set can index it directly.
render::Frame Screen(int rows) {
  render::Frame frame;
  frame.rows = rows;
  frame.cells.assign(static_cast<size_t>(rows) * screen::kColumns, screen::Cell{});
  return frame;
}

void Set(render::Frame& frame, int row, int col, uint8_t ch, uint8_t attr) {
  // Rows and columns count from 1 while the cells lie row by row from 0. With 80 columns, row 25,
  // column 80 is 24 * 80 + 79 = 1999, the last cell of a 25-row screen. There is no range check.
  frame.cells[(row - 1) * screen::kColumns + (col - 1)] = screen::Cell{ch, attr};
}

bool SameScreen(const render::Frame& a, const render::Frame& b) {
  if (a.rows != b.rows || a.cells.size() != b.cells.size()) return false;
  for (size_t i = 0; i < a.cells.size(); ++i)
    if (a.cells[i].ch != b.cells[i].ch || a.cells[i].attr != b.cells[i].attr) return false;
  return a.cursor.row == b.cursor.row && a.cursor.col == b.cursor.col &&
         a.cursor.visible == b.cursor.visible;
}

TEST(SpyProtocol, ViewerRebuildsTheDoorsScreenFromUpdates) {
  render::Frame door = Screen(25);
  Set(door, 1, 1, 0xC9, 0x1E);
  Set(door, 25, 80, 'Z', 0x8C);
  door.cursor = {5, 7, false};
  std::string stream = spy_protocol::EncodeHello(25) +
                       spy_protocol::EncodeUpdate(render::Frame{}, door);

  render::Frame later = door;
  Set(later, 10, 3, 'x', 0x07);
  Set(later, 10, 4, 'y', 0x0F);
  later.cursor = {10, 5, true};
  std::string update = spy_protocol::EncodeUpdate(door, later);
  EXPECT_EQ(update, std::string("\x02\x07\x00\x0A\x03\x02x\x07y\x0F"
                                "\x03\x03\x00\x0A\x05\x01",
                                16));
  EXPECT_EQ(spy_protocol::EncodeUpdate(later, later), "");
  stream += update;

  // Delivered in pieces, as a socket may.
  render::Frame viewer;
  std::string pending;
  for (size_t at = 0; at < stream.size(); at += 7) {
    pending += stream.substr(at, 7);
    spy_protocol::DoorInput got = spy_protocol::ApplyDoorOutput(pending, viewer);
    ASSERT_FALSE(got.garbage) << "at " << at;
    pending.erase(0, got.consumed);
  }
  EXPECT_TRUE(pending.empty());
  EXPECT_TRUE(SameScreen(viewer, later));
}

TEST(SpyProtocol, WholeTallScreenFitsItsMessages) {
  render::Frame door = Screen(60);
  for (int row = 1; row <= 60; ++row)
    for (int col = 1; col <= 80; ++col)
      Set(door, row, col, static_cast<uint8_t>(row + col), static_cast<uint8_t>(col));
  render::Frame viewer;
  std::string stream = spy_protocol::EncodeHello(60) +
                       spy_protocol::EncodeUpdate(render::Frame{}, door);
  spy_protocol::DoorInput got = spy_protocol::ApplyDoorOutput(stream, viewer);
  EXPECT_FALSE(got.garbage);
  EXPECT_EQ(got.consumed, stream.size());
  EXPECT_TRUE(SameScreen(viewer, door));
}

TEST(SpyProtocol, MalformedDoorOutputIsRecognised) {
  const std::string hello = spy_protocol::EncodeHello(25);
  struct Row {
    const char* name;
    std::string bytes;
    bool garbage;
  };
  const Row rows[] = {
      {"cells before hello", std::string("\x02\x05\x00\x01\x01\x01\x41\x07", 8), true},
      {"wrong version", std::string("\x01\x03\x00\x02\x50\x19", 6), true},
      {"run past column 80", hello + std::string("\x02\x05\x00\x01\x50\x02\x41\x07", 8), true},
      {"row past the screen", hello + std::string("\x02\x05\x00\x1A\x01\x01\x41\x07", 8), true},
      {"run shorter than its count", hello + std::string("\x02\x05\x00\x01\x01\x02\x41\x07", 8),
       true},
      {"cursor off the screen", hello + std::string("\x03\x03\x00\x00\x01\x01", 6), true},
      {"unknown type skipped", hello + std::string("\x7F\x02\x00\xAA\xBB", 5), false},
  };
  for (const Row& r : rows) {
    render::Frame viewer;
    EXPECT_EQ(spy_protocol::ApplyDoorOutput(r.bytes, viewer).garbage, r.garbage) << r.name;
  }
}

TEST(SpyProtocol, KeysFromViewerAndWhatIsRefused) {
  std::string stream = spy_protocol::EncodeKey({true, 0x3B}) + spy_protocol::EncodeKey({false, 13});
  stream += spy_protocol::EncodeKey({true, 0x49}).substr(0, 4);  // half a message so far
  spy_protocol::ViewerInput got = spy_protocol::DecodeViewerInput(stream);
  EXPECT_EQ(got.keys, (std::vector<PcKey>{{true, 0x3B}, {false, 13}}));
  EXPECT_EQ(got.consumed, 10u);
  EXPECT_FALSE(got.garbage);
  EXPECT_FALSE(got.hangUp);

  // A hang-up among the keys: the keys are kept, and the hang-up is seen.
  got = spy_protocol::DecodeViewerInput(spy_protocol::EncodeKey({false, 'a'}) +
                                        spy_protocol::EncodeHangUp() +
                                        spy_protocol::EncodeKey({true, 0x23}));
  EXPECT_EQ(got.keys, (std::vector<PcKey>{{false, 'a'}, {true, 0x23}}));
  EXPECT_TRUE(got.hangUp);
  EXPECT_EQ(got.consumed, 13u);
  EXPECT_FALSE(got.garbage);

  const std::string refused[] = {
      std::string("\x10\x03\x00\x00\x41\x42", 6),  // wrong length
      std::string("\x10\x02\x00\x01\x00", 5),      // extended with scan code 0
      std::string("\x10\x02\x00\x02\x41", 5),      // unknown kind
      std::string("\x01\x03\x00", 3),              // a door's message
      std::string("\x11\x01\x00\x00", 4),          // a hang-up with a payload
      std::string("\xFF\xFF\xFF", 3),
  };
  for (const std::string& bytes : refused)
    EXPECT_TRUE(
        spy_protocol::DecodeViewerInput(spy_protocol::EncodeKey({false, 'a'}) + bytes).garbage)
        << bytes.size();
}

}  // namespace
