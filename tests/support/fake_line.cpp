// The scripted line.
#include "tests/support/fake_line.h"

#include <algorithm>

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
  // SIZE_MAX means no limit and is not counted down. With room 5, a send of 8 takes 5 and the next
  // takes 0.
  if (room != SIZE_MAX) room -= n;
  return n;
}

void FakeLine::OpenWindow(size_t size) {
  window.assign(size, '\0');
  // These pointers lead into window's own buffer, so the string must not be resized while it is in
  // use.
  window_.next = reinterpret_cast<uint8_t*>(window.data());
  window_.end.store(window_.next + size);
}

std::string FakeLine::Wire() const {
  const auto* start = reinterpret_cast<const uint8_t*>(window.data());
  // Only the part before window_.next has been filled.
  return window.substr(0, window.empty() ? 0 : static_cast<size_t>(window_.next - start)) + sent;
}
