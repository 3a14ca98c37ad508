// A set of texts held as views into buffers that outlive it, in one flat table (open addressing,
// linear probing): update-list looks every file of an area up in the names of its list, and
// tens of thousands of lookups cost little when no lookup chases a pointer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace viewset {

class ViewSet {
 public:
  explicit ViewSet(size_t expected = 0) { Grow(expected); }
  // Adds the view; false when the set held it already.
  bool Insert(std::string_view text) {
    if ((size_ + 1) * 3 > slots_.size() * 2) Grow(slots_.size());
    if (text.data() == nullptr) text = kEmpty;
    std::string_view& slot = Find(text, Hash(text));
    if (slot.data() != nullptr) return false;
    slot = text;
    ++size_;
    return true;
  }
  bool Contains(std::string_view text) const {
    if (text.data() == nullptr) text = kEmpty;
    return const_cast<ViewSet*>(this)->Find(text, Hash(text)).data() != nullptr;
  }
  size_t Size() const { return size_; }

 private:
  // A slot is free while its view has no data; an empty text is held as a view of kEmpty.
  static constexpr std::string_view kEmpty{""};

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
  std::string_view& Find(std::string_view text, uint64_t hash) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask)
      if (slots_[i].data() == nullptr || slots_[i] == text) return slots_[i];
  }
  // Room for `count` and half as many again in a power of two, the views put in again.
  void Grow(size_t count) {
    size_t capacity = 16;
    while (capacity < count + count / 2 + 1) capacity *= 2;
    std::vector<std::string_view> old(capacity);
    old.swap(slots_);
    for (std::string_view text : old)
      if (text.data() != nullptr) Find(text, Hash(text)) = text;
  }

  std::vector<std::string_view> slots_;
  size_t size_ = 0;
};

}  // namespace viewset
