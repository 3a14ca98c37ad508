// The direct screen writer: the adapter found once through the video BIOS, then strings stored
// into video memory, cell by cell waiting for a retrace on a CGA, as one run elsewhere.
#include "device/screenwriter.h"

#include "device/state.h"
#include "platform/bios.h"
#include "platform/geometry.h"
#include "platform/hardware.h"

namespace {

enum AdapterClass : uint8_t { kMda = 0, kCga = 1, kEga = 2, kMcga = 3, kVga = 4 };

constexpr uint8_t kMonoMode = 7;
constexpr uint16_t kColourSegment = 0xB800;
constexpr uint16_t kMonoSegment = 0xB000;
constexpr uint16_t kCgaStatus = 0x3DA;
constexpr uint8_t kVerticalRetrace = 0x08;
constexpr uint8_t kDisplayInactive = 0x01;
constexpr uint16_t kBytesPerRow = geometry::kColumns * 2;

uint8_t Low(uint16_t v) { return static_cast<uint8_t>(v & 0xFF); }
uint8_t High(uint16_t v) { return static_cast<uint8_t>(v >> 8); }

AdapterClass DetectAdapter(uint8_t mode) {
  bios::Registers r;
  r.ax = 0x1C00;
  r.cx = 0xFFFF;
  bios::VideoService(r);
  if (Low(r.ax) == 0x1C) return kVga;

  r = bios::Registers{};
  r.ax = 0x1200;
  r.bx = 0x0032;
  bios::VideoService(r);
  if (Low(r.ax) == 0x12) return kMcga;

  r = bios::Registers{};
  r.ax = 0x1200;
  r.bx = 0xFF10;
  r.cx = 0xFFFF;
  bios::VideoService(r);
  const uint8_t bh = High(r.bx);
  if (r.cx != 0xFFFF && bh <= 1 && ((bh == 1) == (mode == kMonoMode))) return kEga;

  return mode == kMonoMode ? kMda : kCga;
}

// Returns at a vertical retrace or at the start of a horizontal one.
void WaitForRetrace() {
  uint8_t status = hw::In(kCgaStatus);
  if (status & kVerticalRetrace) return;
  while (status & kDisplayInactive) {  // a horizontal retrace is already under way
    status = hw::In(kCgaStatus);
    if (status & kVerticalRetrace) return;
  }
  while (!(hw::In(kCgaStatus) & kDisplayInactive)) {}
}

// A CGA's cells, each stored at a retrace. Out of line: a string for any other adapter then
// goes on with no registers saved.
[[gnu::noinline]] void WriteBetweenRetraces(std::string_view s, uint16_t offset, uint8_t attr) {
  for (char c : s) {
    WaitForRetrace();
    hw::WriteVideo(Device.videoSegment, offset,
                   static_cast<uint16_t>(attr << 8 | static_cast<uint8_t>(c)));
    offset = static_cast<uint16_t>(offset + 2);
  }
}

}  // namespace

void InitScreenWriter() {
  bios::Registers r;
  r.ax = 0x0F00;
  bios::VideoService(r);
  const uint8_t mode = Low(r.ax);
  Device.videoSegment = mode == kMonoMode ? kMonoSegment : kColourSegment;
  Device.snowCheck = DetectAdapter(mode) == kCga;
}

void WriteScreenString(std::string_view s, uint8_t row, uint8_t col, uint8_t attr) {
  const auto offset = static_cast<uint16_t>((row - 1) * kBytesPerRow + (col - 1) * 2);
  if (Device.snowCheck) {
    WriteBetweenRetraces(s, offset, attr);
  } else {
    hw::WriteVideoText(Device.videoSegment, offset, s, attr);
  }
}
