// The sysop's keys as PC keys: the bytes a terminal sends (xterm, tmux, the Linux console,
// rxvt) decoded into ordinary keys and extended keys (0 then a PC scan code). Function keys
// with Shift, Ctrl or Alt, Alt-letters (ESC prefix or the meta bit), cursor and editing keys;
// UTF-8 text becomes code page 437 where the page has the character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace key_decode {

struct PcKey {
  bool extended = false;  // true: 0 followed by `code` as the scan code
  uint8_t code = 0;
  bool operator==(const PcKey&) const = default;
};

struct Decoded {
  std::vector<PcKey> keys;
  size_t consumed = 0;  // bytes used; the rest is an unfinished sequence waiting for more
};

// Decodes `bytes`. Without `final`, an unfinished sequence at the end is left unconsumed;
// with it (no more bytes came in time), a lone ESC is the Esc key and the rest decodes plainly.
Decoded Decode(std::string_view bytes, bool final);

}  // namespace key_decode
