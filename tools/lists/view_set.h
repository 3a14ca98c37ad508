// A set of pieces of one text (a file read whole, shorter than 4 GiB, that outlives the set),
// in one flat table (open addressing, linear probing): each slot a piece's place in the text
// and a byte of its hash beside it. update-list looks every file of an area up in the names
// of its list: a lookup reads a piece's bytes only where that byte matches, and a slot of
// eight bytes keeps the table of a large list small.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace viewset {

class ViewSet {
 public:
  static constexpr size_t kMostBytes = UINT32_MAX;  // the longest text a set can be of

  explicit ViewSet(std::string_view text = {}, size_t expected = 0) : text_(text) {
    Grow(expected);
  }
  // Adds a piece of the text; false when the set held it already.
  bool Insert(std::string_view piece) {
    if ((size_ + 1) * 3 > tags_.size() * 2) Grow(tags_.size());
    const uint64_t hash = Hash(piece);
    const size_t at = Find(piece, hash);
    if (tags_[at] != kFree) return false;
    tags_[at] = Tag(hash);
    const size_t offset = piece.empty() ? 0 : static_cast<size_t>(piece.data() - text_.data());
    slots_[at] = {static_cast<uint32_t>(offset), static_cast<uint32_t>(piece.size())};
    ++size_;
    return true;
  }
  // Whether the set holds a piece equal to `text` (any text).
  bool Contains(std::string_view text) const { return tags_[Find(text, Hash(text))] != kFree; }
  size_t Size() const { return size_; }

 private:
  struct Slot {
    uint32_t offset, size;
  };
  static constexpr uint8_t kFree = 0;  // the tag of a free slot; a piece's tag is never 0

  static uint8_t Tag(uint64_t hash) {
    const auto tag = static_cast<uint8_t>(hash >> 56);
    return tag == kFree ? 1 : tag;
  }
  std::string_view Piece(Slot slot) const { return {text_.data() + slot.offset, slot.size}; }
  // Eight bytes at a time (the last eight overlapping the word before), each word mixed in by
  // a multiply, then murmur3's finaliser: paths run to tens of bytes, and every file of an
  // area is hashed once or twice.
  static uint64_t Hash(std::string_view text) {
    const char* bytes = text.data();
    const size_t size = text.size();
    uint64_t hash = size * kMul;
    const auto mix = [&hash](uint64_t word) {
      hash = (hash ^ word) * kMul;
      hash ^= hash >> 32;
    };
    size_t at = 0;
    for (; at + 8 <= size; at += 8) mix(Word(bytes + at));
    if (at < size && size >= 8) mix(Word(bytes + size - 8));
    if (size < 8) {
      uint64_t word = 0;
      for (size_t i = 0; i < size; ++i)
        word |= uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
      mix(word);
    }
    hash = (hash ^ (hash >> 33)) * 0xFF51AFD7ED558CCDULL;
    hash = (hash ^ (hash >> 33)) * 0xC4CEB9FE1A85EC53ULL;
    return hash ^ (hash >> 33);
  }
  static constexpr uint64_t kMul = 0x9E3779B97F4A7C15ULL;
  static uint64_t Word(const char* at) {
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
  }
  // The slot of the piece equal to `text`, else the free slot where it would go.
  size_t Find(std::string_view text, uint64_t hash) const {
    const size_t mask = tags_.size() - 1;
    const uint8_t tag = Tag(hash);
    for (size_t i = hash & mask;; i = (i + 1) & mask)
      if (tags_[i] == kFree || (tags_[i] == tag && Piece(slots_[i]) == text)) return i;
  }
  // Room for `count` and half as many again in a power of two, the pieces put in again.
  void Grow(size_t count) {
    size_t capacity = 16;
    while (capacity < count + count / 2 + 1) capacity *= 2;
    std::vector<uint8_t> oldTags(capacity, kFree);
    std::vector<Slot> oldSlots(capacity);
    oldTags.swap(tags_);
    oldSlots.swap(slots_);
    for (size_t i = 0; i < oldTags.size(); ++i) {
      if (oldTags[i] == kFree) continue;
      const std::string_view piece = Piece(oldSlots[i]);
      const uint64_t hash = Hash(piece);
      const size_t at = Find(piece, hash);
      tags_[at] = Tag(hash);
      slots_[at] = oldSlots[i];
    }
  }

  std::string_view text_;
  std::vector<uint8_t> tags_;
  std::vector<Slot> slots_;
  size_t size_ = 0;
};

}  // namespace viewset
