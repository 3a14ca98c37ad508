// Whole-text copies of CountedString: one block move each, since the reader copies every line.
#include "platform/counted_string.h"

#include <cstring>

void CountedString::Assign(std::string_view text) {
  length_ = static_cast<uint8_t>(text.size() < capacity_ ? text.size() : capacity_);
  if (length_ > 0) std::memmove(data_, text.data(), length_);
}

void CountedString::Append(std::string_view text) {
  const size_t room = static_cast<size_t>(capacity_ - length_);
  const size_t count = text.size() < room ? text.size() : room;
  if (count > 0) std::memmove(data_ + length_, text.data(), count);
  length_ = static_cast<uint8_t>(length_ + count);
}
