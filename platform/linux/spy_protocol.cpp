// Encoding and decoding the spy socket's messages.
#include "platform/linux/spy_protocol.h"

#include <algorithm>

namespace spy_protocol {

namespace {
// Turns screen changes and keys into length-prefixed messages, and reads them back from a buffer
// that may end in the middle of one. The encoders share AppendMessage; the two decoders walk the
// buffer message by message and move consumed only past what they accept, so the caller can keep
// the rest and call again with more bytes. Cells and cursor are refused while the frame has no
// rows, which the hello sets.
constexpr size_t kMaxPayload = 0xFFFF;
constexpr int kMaxRows = 255;

void AppendMessage(std::string& out, Type type, const std::string& payload) {
  out += static_cast<char>(type);
  // Low byte first: a payload of 300 bytes is announced as 0x2C 0x01. Two bytes hold no more than
  // kMaxPayload, so callers must stay within it.
  out += static_cast<char>(payload.size() & 0xFF);
  out += static_cast<char>(payload.size() >> 8);
  out += payload;
}

// A plain char may be signed, and 0xFF would then read as -1 in the lengths and range checks.
uint8_t Byte(std::string_view s, size_t at) { return static_cast<uint8_t>(s[at]); }

bool SameCursor(const screen::Cursor& a, const screen::Cursor& b) {
  return a.row == b.row && a.col == b.col && a.visible == b.visible;
}

// Runs are written as they are read, so a false return can leave the earlier runs of the payload
// in the frame.
bool ApplyCells(std::string_view payload, render::Frame& frame) {
  size_t at = 0;
  while (at < payload.size()) {
    if (payload.size() - at < 3) return false;
    int row = Byte(payload, at), col = Byte(payload, at + 1), count = Byte(payload, at + 2);
    at += 3;
    // Rows and columns count from 1. At 80 columns, a run of 2 from column 79 ends at 80 and
    // passes; a run of 3 does not.
    if (row < 1 || row > frame.rows || col < 1 || count < 1 || col + count - 1 > screen::kColumns ||
        payload.size() - at < static_cast<size_t>(count) * 2)
      return false;
    for (int i = 0; i < count; ++i, at += 2)
      frame.cells[(row - 1) * screen::kColumns + (col - 1 + i)] =
          screen::Cell{Byte(payload, at), Byte(payload, at + 1)};
  }
  return true;
}
}  // namespace

std::string EncodeHello(int rows) {
  std::string out;
  AppendMessage(out, kHello,
                std::string{static_cast<char>(kVersion), static_cast<char>(screen::kColumns),
                            static_cast<char>(rows)});
  return out;
}

std::string EncodeUpdate(const render::Frame& sent, const render::Frame& now) {
  std::string out;
  std::string payload;
  for (const render::Run& run : render::ChangedRuns(sent, now)) {
    // A run takes 3 bytes and 2 per cell, 163 for 80 cells. One that would not fit goes into a new
    // message, so no run is split.
    if (payload.size() + 3 + 2 * static_cast<size_t>(run.count) > kMaxPayload) {
      AppendMessage(out, kCells, payload);
      payload.clear();
    }
    payload += static_cast<char>(run.row);
    payload += static_cast<char>(run.col);
    payload += static_cast<char>(run.count);
    for (int i = 0; i < run.count; ++i) {
      screen::Cell cell = now.At(run.row, run.col + i);
      payload += static_cast<char>(cell.ch);
      payload += static_cast<char>(cell.attr);
    }
  }
  if (!payload.empty()) AppendMessage(out, kCells, payload);
  if (sent.cells.empty() || !SameCursor(sent.cursor, now.cursor)) {
    // ApplyDoorOutput rejects a cursor outside the screen, so it is pulled inside here; the inner
    // max keeps the bounds in order when rows is 0.
    int row = std::clamp(now.cursor.row, 1, std::max(now.rows, 1));
    int col = std::clamp(now.cursor.col, 1, screen::kColumns);
    AppendMessage(out, kCursor,
                  std::string{static_cast<char>(row), static_cast<char>(col),
                              static_cast<char>(now.cursor.visible ? 1 : 0)});
  }
  return out;
}

std::string EncodeKey(const key_decode::PcKey& key) {
  std::string out;
  AppendMessage(out, kKey,
                std::string{static_cast<char>(key.extended ? 1 : 0), static_cast<char>(key.code)});
  return out;
}

std::string EncodeHangUp() {
  std::string out;
  AppendMessage(out, kHangUp, {});
  return out;
}

ViewerInput DecodeViewerInput(std::string_view bytes) {
  ViewerInput in;
  while (bytes.size() - in.consumed >= kHeaderSize) {
    std::string_view m = bytes.substr(in.consumed);
    size_t length = Byte(m, 1) | (Byte(m, 2) << 8);
    if (Byte(m, 0) == kHangUp && length == 0) {
      in.hangUp = true;
      in.consumed += kHeaderSize;
      continue;
    }
    // Judged from the header alone, so a wrong type or length is garbage at once and its payload
    // is not waited for.
    if (Byte(m, 0) != kKey || length != 2) {
      in.garbage = true;
      return in;
    }
    if (m.size() < kHeaderSize + length) break;
    uint8_t kind = Byte(m, 3), code = Byte(m, 4);
    // An ordinary key may have code 0, an extended one may not. Keys decoded before the bad
    // message stay in the result.
    if (kind > 1 || (kind == 1 && code == 0)) {
      in.garbage = true;
      return in;
    }
    in.keys.push_back(key_decode::PcKey{kind == 1, code});
    in.consumed += kHeaderSize + length;
  }
  return in;
}

DoorInput ApplyDoorOutput(std::string_view bytes, render::Frame& frame) {
  DoorInput in;
  while (bytes.size() - in.consumed >= kHeaderSize) {
    std::string_view m = bytes.substr(in.consumed);
    size_t length = Byte(m, 1) | (Byte(m, 2) << 8);
    if (m.size() < kHeaderSize + length) break;
    std::string_view payload = m.substr(kHeaderSize, length);
    bool ok = true;
    switch (Byte(m, 0)) {
      case kHello:
        // Bytes after the first three are ignored here, while a cursor message must be exactly
        // three long.
        ok = length >= 3 && Byte(payload, 0) == kVersion && Byte(payload, 1) == screen::kColumns &&
             Byte(payload, 2) >= 1 && Byte(payload, 2) <= kMaxRows;
        if (ok) {
          frame.rows = Byte(payload, 2);
          // One cell for each position, which keeps the index in ApplyCells in bounds; a repeated
          // hello blanks the screen again.
          frame.cells.assign(static_cast<size_t>(frame.rows) * screen::kColumns, screen::Cell{});
        }
        break;
      case kCells: ok = frame.rows > 0 && ApplyCells(payload, frame); break;
      case kCursor:
        ok = frame.rows > 0 && length == 3 && Byte(payload, 0) >= 1 &&
             Byte(payload, 0) <= frame.rows && Byte(payload, 1) >= 1 &&
             Byte(payload, 1) <= screen::kColumns && Byte(payload, 2) <= 1;
        if (ok)
          frame.cursor = screen::Cursor{Byte(payload, 0), Byte(payload, 1), Byte(payload, 2) == 1};
        break;
      default:  // a later door's message: skipped
        break;
    }
    if (!ok) {
      in.garbage = true;
      return in;
    }
    // Set for a skipped message too, so it can be true with the frame as it was.
    in.changed = true;
    in.consumed += kHeaderSize + length;
  }
  return in;
}

}  // namespace spy_protocol
