// The program's string type: a length byte followed by at most 255 8-bit characters (code page
// 437). Every string has a capacity (1..255) fixed when it is made; assigning or appending a
// longer text cuts it silently at the capacity. Positions are 1-based, as the door's logic
// counts them; Byte() returns the character as an unsigned value. Only the first Length()
// characters are held: nothing past them is cleared or copied, and reading there is a fault
// (checked in debug builds).
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class CountedString {
 public:
  static constexpr uint8_t kMaxCapacity = 255;

  CountedString() = default;
  explicit CountedString(uint8_t capacity) : capacity_(capacity) {}
  CountedString(const char* text) {
    Assign(std::string_view(text));
  }                                                       // NOLINT: implicit on purpose
  CountedString(std::string_view text) { Assign(text); }  // NOLINT
  CountedString(const std::string& text) { Assign(std::string_view(text)); }  // NOLINT
  CountedString(uint8_t capacity, std::string_view text) : capacity_(capacity) { Assign(text); }

  // Copying a whole string keeps the copy's capacity; assigning keeps the target's capacity.
  CountedString(const CountedString& other) : capacity_(other.capacity_), length_(other.length_) {
    std::memcpy(data_, other.data_, length_);
  }
  CountedString& operator=(const CountedString& other) {
    if (this != &other) Assign(other.View());
    return *this;
  }
  CountedString& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }
  CountedString& operator=(const char* text) { return *this = std::string_view(text); }

  uint8_t Length() const { return length_; }
  uint8_t Capacity() const { return capacity_; }
  bool Empty() const { return length_ == 0; }

  // Character at 1-based position i (1..Length()).
  char At(int i) const {
    assert(i >= 1 && i <= length_);
    return data_[i - 1];
  }
  uint8_t Byte(int i) const { return static_cast<uint8_t>(At(i)); }
  void Set(int i, char c) {
    assert(i >= 1 && i <= length_);
    data_[i - 1] = c;
  }

  std::string_view View() const { return std::string_view(data_, length_); }
  std::string Str() const { return std::string(View()); }

  void Assign(std::string_view text);
  // Inline, since the line forms are joined from pieces: one block move, which the compiler
  // makes plain moves where the piece's length is known; a short piece of unknown length moves
  // without a call.
  void Append(std::string_view text) {
    const size_t room = static_cast<size_t>(capacity_ - length_);
    const size_t count = text.size() < room ? text.size() : room;
    MoveBytes(data_ + length_, text.data(), count);
    length_ = static_cast<uint8_t>(length_ + count);
  }
  void Append(char c) {
    if (length_ < capacity_) data_[length_++] = c;
  }
  void Prepend(char c) {
    if (length_ >= capacity_) {
      if (capacity_ == 0) return;
      --length_;  // the last character falls off
    }
    for (int i = length_; i > 0; --i) data_[i] = data_[i - 1];
    data_[0] = c;
    ++length_;
  }
  void Truncate(uint8_t length) {
    if (length < length_) length_ = length;
  }
  void Clear() { length_ = 0; }

  // Characters from 1-based position `from`, at most `count` of them.
  CountedString Copy(int from, int count) const {
    CountedString out;
    if (from < 1) from = 1;
    if (from <= length_ && count > 0)
      out.Assign(View().substr(static_cast<size_t>(from - 1), static_cast<size_t>(count)));
    return out;
  }
  // 1-based position of the first occurrence of `what`, 0 when absent.
  int Pos(std::string_view what) const {
    auto p = View().find(what);
    return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
  }

  CountedString& operator+=(std::string_view text) {
    Append(text);
    return *this;
  }
  CountedString& operator+=(const CountedString& text) {
    Append(text.View());
    return *this;
  }
  CountedString& operator+=(char c) {
    Append(c);
    return *this;
  }

  friend bool operator==(const CountedString& a, const CountedString& b) {
    return a.View() == b.View();
  }
  friend bool operator==(const CountedString& a, std::string_view b) { return a.View() == b; }
  friend bool operator==(const CountedString& a, const char* b) {
    return a.View() == std::string_view(b);
  }

 private:
  // A block move (the source may overlap the target). One of 16 bytes or fewer is two loads of
  // the widest word it holds, from its start and its end, then the two stores.
  static void MoveBytes(char* to, const char* from, size_t count) {
    if (count > 16) {
      std::memmove(to, from, count);
    } else if (count >= 8) {
      MoveEnds<uint64_t>(to, from, count);
    } else if (count >= 4) {
      MoveEnds<uint32_t>(to, from, count);
    } else if (count >= 2) {
      MoveEnds<uint16_t>(to, from, count);
    } else if (count == 1) {
      *to = *from;
    }
  }
  template <typename Word>
  static void MoveEnds(char* to, const char* from, size_t count) {
    Word first, last;
    std::memcpy(&first, from, sizeof first);
    std::memcpy(&last, from + count - sizeof last, sizeof last);
    std::memcpy(to, &first, sizeof first);
    std::memcpy(to + count - sizeof last, &last, sizeof last);
  }

  uint8_t capacity_ = kMaxCapacity;
  uint8_t length_ = 0;
  char data_[kMaxCapacity];  // the first length_ are the text
};

// Concatenation yields a string of capacity 255, cut there.
inline CountedString operator+(const CountedString& a, std::string_view b) {
  CountedString out(a.View());
  out.Append(b);
  return out;
}
inline CountedString operator+(const CountedString& a, const CountedString& b) {
  return a + b.View();
}
inline CountedString operator+(const CountedString& a, const char* b) {
  return a + std::string_view(b);
}
inline CountedString operator+(const CountedString& a, char b) {
  CountedString out(a.View());
  out.Append(b);
  return out;
}
inline CountedString operator+(std::string_view a, const CountedString& b) {
  CountedString out(a);
  out.Append(b.View());
  return out;
}
inline CountedString operator+(const char* a, const CountedString& b) {
  return std::string_view(a) + b;
}
