// The scripted line.
#include "tests/support/fake_line.h"

#include <algorithm>

// Moves bytes between the test's own fields and the UART, never more than are queued or than room
// allows.
size_t FakeLine::Receive(uint8_t* buffer, size_t max) {
  const size_t n = std::min(max, incoming.size());
  for (size_t i = 0; i < n; ++i) {
    buffer[i] = incoming.front();
    incoming.pop_front();
  }
  return n;
}

size_t FakeLine::Send(const uint8_t* data, size_t count) {
  const size_t n = std::min(count, room);
  sent.append(reinterpret_cast<const char*>(data), n);
  // SIZE_MAX means a peer without limit and is not counted down; with room 5, sending 8 takes 5
  // and leaves 0.
  if (room != SIZE_MAX) room -= n;
  return n;
}
