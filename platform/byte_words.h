// Eight bytes of a text tested at once: whether any of them is a given byte, or below a given
// value (up to 128). Scans skip whole words this way and look at single bytes only in the word
// that holds what they seek.
#pragma once

#include <cstdint>
#include <cstring>

namespace byte_words {

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighs = 0x8080808080808080ULL;

inline uint64_t Load(const void* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}
constexpr bool AnyBelow(uint64_t word, uint8_t value) { return ((word - kOnes * value) & ~word & kHighs) != 0; }
constexpr bool AnyEqual(uint64_t word, uint8_t byte) { return AnyBelow(word ^ (kOnes * byte), 1); }

}  // namespace byte_words
