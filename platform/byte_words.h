// Eight bytes of a text tested at once: whether any of them is a given byte, or below a given
// value (up to 128), and which of them comes first. Scans skip whole words this way and look at
// single bytes only in the word that holds what they seek.
#pragma once

#include <bit>
#include <cstddef>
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
// Marks (the high bit of a byte) for the bytes below `value`: the first such byte of the word is
// always marked and no byte before it is; bytes after it may be marked when they are not.
constexpr uint64_t BelowMarks(uint64_t word, uint8_t value) {
  return (word - kOnes * value) & ~word & kHighs;
}
constexpr uint64_t EqualMarks(uint64_t word, uint8_t byte) {
  return BelowMarks(word ^ (kOnes * byte), 1);
}
constexpr bool AnyBelow(uint64_t word, uint8_t value) { return BelowMarks(word, value) != 0; }
constexpr bool AnyEqual(uint64_t word, uint8_t byte) { return EqualMarks(word, byte) != 0; }
// The index 0..7 in the text of the first marked byte of a word loaded there (marks not 0).
static_assert(std::endian::native == std::endian::little,
              "the first byte in the text is the word's lowest");
constexpr size_t FirstMarked(uint64_t marks) {
  return static_cast<size_t>(std::countr_zero(marks)) / 8;
}

}  // namespace byte_words
