// The terminal key sequences and the PC scan codes they stand for.
#include "platform/linux/key_decode.h"

#include <array>
#include <cctype>

#include "platform/cp437.h"

namespace key_decode {

namespace {
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kDel = 0x7F;
constexpr size_t kMaxSequence = 32;  // longer escape sequences are noise

// A terminal key sequence: ESC [ <number> <final> or ESC O <final>, with the scan code the PC
// keyboard gives for the key alone and with Shift, Ctrl or Alt (0: the PC has no such key).
struct SequenceKey {
  char final;
  int number;  // the first parameter of a '~' sequence; 1 for the letter finals
  uint8_t plain, shift, ctrl, alt;
};

constexpr SequenceKey kSequenceKeys[] = {
    {'P', 1, 0x3B, 0x54, 0x5E, 0x68},   // F1
    {'Q', 1, 0x3C, 0x55, 0x5F, 0x69},   // F2
    {'R', 1, 0x3D, 0x56, 0x60, 0x6A},   // F3
    {'S', 1, 0x3E, 0x57, 0x61, 0x6B},   // F4
    {'~', 11, 0x3B, 0x54, 0x5E, 0x68},  // F1
    {'~', 12, 0x3C, 0x55, 0x5F, 0x69},  // F2
    {'~', 13, 0x3D, 0x56, 0x60, 0x6A},  // F3
    {'~', 14, 0x3E, 0x57, 0x61, 0x6B},  // F4
    {'~', 15, 0x3F, 0x58, 0x62, 0x6C},  // F5
    {'~', 17, 0x40, 0x59, 0x63, 0x6D},  // F6
    {'~', 18, 0x41, 0x5A, 0x64, 0x6E},  // F7
    {'~', 19, 0x42, 0x5B, 0x65, 0x6F},  // F8
    {'~', 20, 0x43, 0x5C, 0x66, 0x70},  // F9
    {'~', 21, 0x44, 0x5D, 0x67, 0x71},  // F10
    {'~', 23, 0x85, 0x87, 0x89, 0x8B},  // F11
    {'~', 24, 0x86, 0x88, 0x8A, 0x8C},  // F12
    {'A', 1, 0x48, 0x48, 0x8D, 0x98},   // Up
    {'B', 1, 0x50, 0x50, 0x91, 0xA0},   // Down
    {'C', 1, 0x4D, 0x4D, 0x74, 0x9D},   // Right
    {'D', 1, 0x4B, 0x4B, 0x73, 0x9B},   // Left
    {'H', 1, 0x47, 0x47, 0x77, 0x97},   // Home
    {'F', 1, 0x4F, 0x4F, 0x75, 0x9F},   // End
    {'~', 1, 0x47, 0x47, 0x77, 0x97},   // Home
    {'~', 7, 0x47, 0x47, 0x77, 0x97},   // Home
    {'~', 4, 0x4F, 0x4F, 0x75, 0x9F},   // End
    {'~', 8, 0x4F, 0x4F, 0x75, 0x9F},   // End
    {'~', 2, 0x52, 0x52, 0x92, 0xA2},   // Insert
    {'~', 3, 0x53, 0x53, 0x93, 0xA3},   // Delete
    {'~', 5, 0x49, 0x49, 0x84, 0x99},   // PgUp
    {'~', 6, 0x51, 0x51, 0x76, 0xA1},   // PgDn
};

// The Linux console's F1..F5: ESC [ [ A..E.
constexpr uint8_t kConsoleFunctionKeys[] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

// Alt with a letter or digit.
constexpr uint8_t kAltLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
constexpr uint8_t kAltDigits[10] = {0x81, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F, 0x80};

// Modifier parameters as xterm sends them: 1 + (Shift 1, Alt 2, Ctrl 4).
enum class Modifier { Plain, Shift, Alt, Ctrl, Other };

Modifier ModifierFromParameter(int parameter) {
  switch (parameter) {
    case 0:
    case 1: return Modifier::Plain;
    case 2: return Modifier::Shift;
    case 3: return Modifier::Alt;
    case 5: return Modifier::Ctrl;
    default: return Modifier::Other;
  }
}

uint8_t ScanFor(char final, int number, Modifier modifier) {
  for (const SequenceKey& key : kSequenceKeys) {
    if (key.final != final || key.number != number) continue;
    switch (modifier) {
      case Modifier::Plain: return key.plain;
      case Modifier::Shift: return key.shift;
      case Modifier::Ctrl: return key.ctrl;
      case Modifier::Alt: return key.alt;
      case Modifier::Other: return 0;
    }
  }
  return 0;
}

uint8_t AltScan(uint8_t ch) {
  if (std::isalpha(ch)) return kAltLetters[std::tolower(ch) - 'a'];
  if (std::isdigit(ch)) return kAltDigits[ch - '0'];
  return 0;
}

enum class Step { Done, Unfinished, Malformed };

struct Scan {
  Step step;
  size_t length = 0;  // bytes of the whole sequence
  uint8_t scan = 0;   // 0: a sequence this keyboard does not know
};

// ESC [ ... : parameters, then a final byte. `s` starts at the ESC.
Scan ScanCsi(std::string_view s) {
  size_t i = 2;
  if (i < s.size() && s[i] == '[') {  // the Linux console's function keys
    if (i + 1 >= s.size()) return {Step::Unfinished};
    char letter = s[i + 1];
    uint8_t scan = letter >= 'A' && letter <= 'E' ? kConsoleFunctionKeys[letter - 'A'] : 0;
    return {Step::Done, i + 2, scan};
  }
  int numbers[2] = {0, 0};
  int count = 0;
  bool privateMarker = false;
  for (; i < s.size(); ++i) {
    if (i >= kMaxSequence) {  // noise: dropped up to its final byte
      while (i < s.size() && static_cast<uint8_t>(s[i]) >= 0x20 &&
             static_cast<uint8_t>(s[i]) <= 0x3F)
        ++i;
      if (i < s.size() && static_cast<uint8_t>(s[i]) >= 0x40 && static_cast<uint8_t>(s[i]) <= 0x7E)
        ++i;
      return {Step::Malformed, i};
    }
    uint8_t b = static_cast<uint8_t>(s[i]);
    if (b >= '0' && b <= '9') {
      if (count < 2 && numbers[count] <= 9999) numbers[count] = numbers[count] * 10 + (b - '0');
      if (numbers[0] > 9999 || numbers[1] > 9999) privateMarker = true;  // no key has such numbers
    } else if (b == ';') {
      ++count;
    } else if (b >= 0x3C && b <= 0x3F) {
      privateMarker = true;
    } else if (b >= 0x20 && b <= 0x2F && b != '$') {
      privateMarker = true;  // intermediates: no key sequence uses them
    } else if ((b >= 0x40 && b <= 0x7E) || b == '$') {
      if (privateMarker) return {Step::Done, i + 1, 0};
      char final = static_cast<char>(b);
      Modifier modifier = ModifierFromParameter(numbers[1]);
      if (final == '$' || final == '^') {  // rxvt: Shift and Ctrl of a '~' key
        modifier = final == '$' ? Modifier::Shift : Modifier::Ctrl;
        final = '~';
      }
      int number = final == '~' ? numbers[0] : 1;
      if (final != '~' && numbers[0] > 1) modifier = Modifier::Other;
      return {Step::Done, i + 1, ScanFor(final, number, modifier)};
    } else {
      return {Step::Malformed, i};
    }
  }
  return {Step::Unfinished};
}

// ESC O [modifier digit] <final>.
Scan ScanSs3(std::string_view s) {
  size_t i = 2;
  int modifier = 1;
  if (i < s.size() && s[i] >= '1' && s[i] <= '9') modifier = s[i++] - '0';
  if (i >= s.size()) return {Step::Unfinished};
  uint8_t b = static_cast<uint8_t>(s[i]);
  if (b < 0x40 || b > 0x7E) return {Step::Malformed, i};
  return {Step::Done, i + 1, ScanFor(static_cast<char>(b), 1, ModifierFromParameter(modifier))};
}

}  // namespace

namespace {

void Plain(Decoded& out, uint8_t code) { out.keys.push_back(PcKey{false, code}); }
void Extended(Decoded& out, uint8_t scan) {
  if (scan != 0) out.keys.push_back(PcKey{true, scan});
}

// The key at `rest`, which starts with ESC: the bytes it took, 0 when more bytes may complete it.
size_t DecodeEscape(std::string_view rest, bool final, Decoded& out) {
  if (rest.size() == 1) {
    if (!final) return 0;
    Plain(out, kEsc);
    return 1;
  }
  const uint8_t next = static_cast<uint8_t>(rest[1]);
  if (next == '[' || next == 'O') {
    const Scan scan = next == '[' ? ScanCsi(rest) : ScanSs3(rest);
    if (scan.step == Step::Unfinished && !final) return 0;
    if (scan.step == Step::Done) {
      Extended(out, scan.scan);
      return scan.length;
    }
    if (scan.step == Step::Malformed) return scan.length;  // dropped up to the byte that broke it
  }
  if (next == kEsc) {
    Plain(out, kEsc);
    return 1;
  }
  if (const uint8_t alt = AltScan(next); alt != 0) {
    Extended(out, alt);
    return 2;
  }
  Plain(out, kEsc);
  return 1;
}

// The key at `rest`, which starts with a byte from 0x80 up: a UTF-8 character as its code page
// 437 byte, else the meta bit on a letter or digit as Alt; 0 when more bytes may complete it.
size_t DecodeHigh(std::string_view rest, bool final, Decoded& out) {
  const cp437::Utf8Char typed = cp437::ReadUtf8(rest);
  if (typed.unfinished && !final) return 0;
  if (typed.length == 0) {
    Extended(out, AltScan(static_cast<uint8_t>(rest[0]) & 0x7F));
    return 1;
  }
  if (const uint8_t ch = cp437::FromUnicode(typed.code); ch != 0) Plain(out, ch);
  return typed.length;
}

}  // namespace

Decoded Decode(std::string_view bytes, bool final) {
  Decoded out;
  size_t i = 0;
  while (i < bytes.size()) {
    const std::string_view rest = bytes.substr(i);
    const auto b = static_cast<uint8_t>(rest[0]);
    size_t taken = 1;
    if (b == kEsc) {
      taken = DecodeEscape(rest, final, out);
    } else if (b >= 0x80) {
      taken = DecodeHigh(rest, final, out);
    } else {
      Plain(out, b == kDel ? kBackspace : b);
    }
    if (taken == 0) break;
    i += taken;
  }
  out.consumed = i;
  return out;
}

}  // namespace key_decode
