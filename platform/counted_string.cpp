// Assigning a whole text: one block move, since the reader copies every line.
#include "platform/counted_string.h"

#include <cstring>

void CountedString::Assign(std::string_view text) {
  length_ = static_cast<uint8_t>(text.size() < capacity_ ? text.size() : capacity_);
  if (length_ > 0) std::memmove(data_, text.data(), length_);
}
