// The spy socket's messages (docs/spy-protocol.md): the door sends its local screen as
// changed cells and the cursor; a viewer sends keys as PC key codes, and may hang up the
// caller. Each message is a type byte, a 16-bit little-endian payload length, and the payload.
// Pure encoding and decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/key_decode.h"
#include "platform/linux/render.h"

namespace spy_protocol {

enum Type : uint8_t {
  kHello = 0x01,   // door: version, columns, rows
  kCells = 0x02,   // door: runs of {row, col, count, count x (char, attribute)}
  kCursor = 0x03,  // door: row, col, visible
  kKey = 0x10,     // viewer: kind (0 ordinary, 1 extended), code
  kHangUp = 0x11,  // viewer: no payload; the caller's carrier drops
};
constexpr uint8_t kVersion = 1;
constexpr size_t kHeaderSize = 3;

std::string EncodeHello(int rows);
// What a viewer that has `sent` needs to show `now`: the changed cells, and the cursor when it
// moved (everything when `sent` is empty). Empty when nothing changed.
std::string EncodeUpdate(const render::Frame& sent, const render::Frame& now);
std::string EncodeKey(const key_decode::PcKey& key);
std::string EncodeHangUp();

// The door reading a viewer: the keys of the complete messages, and whether one of them was a
// hang-up; `garbage` when the viewer sent anything but well-formed key and hang-up messages (it
// is then disconnected).
struct ViewerInput {
  std::vector<key_decode::PcKey> keys;
  bool hangUp = false;
  size_t consumed = 0;
  bool garbage = false;
};
ViewerInput DecodeViewerInput(std::string_view bytes);

// A viewer reading the door: complete messages applied to `frame` (the hello sizes it);
// messages of unknown types are skipped; `garbage` when a message is malformed.
struct DoorInput {
  size_t consumed = 0;
  bool garbage = false;
  bool changed = false;
};
DoorInput ApplyDoorOutput(std::string_view bytes, render::Frame& frame);

}  // namespace spy_protocol
