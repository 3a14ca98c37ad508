// The sysop's terminal bytes as PC keys.
#include "platform/linux/key_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using key_decode::Decode;
using key_decode::PcKey;

// The flag set to true makes the number a PC scan code, as 0x3B for F1. With it false, as Key
// makes it, the number is a character or control code, as 13 for Enter.
PcKey Ext(uint8_t scan) { return PcKey{true, scan}; }
PcKey Key(uint8_t code) { return PcKey{false, code}; }

// Decode gets true here: nothing more will come. It must then use up every byte, those of
// sequences it drops included, or the leftovers would come back as typed text.
TEST(KeyDecode, TerminalSequencesBecomePcKeys) {
  struct Row {
    const char* name;
    std::string bytes;
    std::vector<PcKey> keys;
  };
  // The function key rows check the ends of each run: F1 to F10 are 0x3B to 0x44, with Shift 0x54
  // to 0x5D, with Ctrl 0x5E to 0x67. Some literals are split after \x1b because a hex escape takes
  // in every hex digit that follows, so a, c or f would become part of the number.
  const Row rows[] = {
      {"F1 xterm", "\x1bOP", {Ext(0x3B)}},
      {"F4 xterm", "\x1bOS", {Ext(0x3E)}},
      {"F1 vt220", "\x1b[11~", {Ext(0x3B)}},
      {"F5", "\x1b[15~", {Ext(0x3F)}},
      {"F6", "\x1b[17~", {Ext(0x40)}},
      {"F10", "\x1b[21~", {Ext(0x44)}},
      {"F1 Linux console", "\x1b[[A", {Ext(0x3B)}},
      {"F5 Linux console", "\x1b[[E", {Ext(0x3F)}},
      {"Shift-F1", "\x1b[1;2P", {Ext(0x54)}},
      {"Shift-F10", "\x1b[21;2~", {Ext(0x5D)}},
      {"Ctrl-F1", "\x1b[1;5P", {Ext(0x5E)}},
      {"Ctrl-F10", "\x1b[21;5~", {Ext(0x67)}},
      {"Shift-F2 old xterm", "\x1bO2Q", {Ext(0x55)}},
      {"Ctrl-F5 rxvt", "\x1b[15^", {Ext(0x62)}},
      {"Shift-F6 rxvt", "\x1b[17$", {Ext(0x59)}},
      {"Up", "\x1b[A", {Ext(0x48)}},
      {"Down application mode", "\x1bOB", {Ext(0x50)}},
      {"Right", "\x1b[C", {Ext(0x4D)}},
      {"Left", "\x1b[D", {Ext(0x4B)}},
      {"Home", "\x1b[H", {Ext(0x47)}},
      {"Home tmux", "\x1b[1~", {Ext(0x47)}},
      {"End", "\x1b[F", {Ext(0x4F)}},
      {"End tmux", "\x1b[4~", {Ext(0x4F)}},
      {"PgUp", "\x1b[5~", {Ext(0x49)}},
      {"PgDn", "\x1b[6~", {Ext(0x51)}},
      {"Delete", "\x1b[3~", {Ext(0x53)}},
      {"Ctrl-Left", "\x1b[1;5D", {Ext(0x73)}},
      {"Alt-A",
       "\x1b"
       "a",
       {Ext(0x1E)}},
      {"Alt-Shift-S", "\x1bS", {Ext(0x1F)}},
      {"Alt-C Alt-F Alt-Q Alt-H Alt-X",
       "\x1b"
       "c\x1b"
       "f\x1bq\x1bh\x1bx",
       {Ext(0x2E), Ext(0x21), Ext(0x10), Ext(0x23), Ext(0x2D)}},
      {"Alt-O as ESC O and a letter", "\x1bOx", {}},  // an SS3 key this keyboard lacks: dropped
      {"meta bit on a letter", "\xe1", {Ext(0x1E)}},  // 'a' | 0x80, not UTF-8 by itself
      {"meta A then text", "\xc1x", {Ext(0x1E), Key('x')}},
      {"plain keys", "ab\r\t\x03", {Key('a'), Key('b'), Key(13), Key(9), Key(3)}},
      {"DEL is Backspace", "\x7f\x08", {Key(8), Key(8)}},
      {"UTF-8 to code page 437", "\xc3\xbc\xe2\x96\x91", {Key(0x81), Key(0xB0)}},
      {"UTF-8 outside the page", "\xe2\x82\xac", {}},
      {"two ESCs", "\x1b\x1b[A", {Key(27), Ext(0x48)}},
      {"ESC before a control key", "\x1b\r", {Key(27), Key(13)}},
      {"unknown sequence dropped", "\x1b[99~x", {Key('x')}},
      {"modifier without a PC key", "\x1b[1;7P", {}},
      {"mouse report dropped", "\x1b[<0;10;5Mz", {Key('z')}},
      {"broken sequence gives up at the control byte", "\x1b[12\rA", {Key(13), Key('A')}},
      {"runaway parameters dropped", "\x1b[" + std::string(40, '1') + "~", {}},
  };
  for (const Row& r : rows) {
    key_decode::Decoded got = Decode(r.bytes, true);
    EXPECT_EQ(got.keys, r.keys) << r.name;
    EXPECT_EQ(got.consumed, r.bytes.size()) << r.name;
  }
}

// An incomplete tail can be the start of a longer sequence, so with false Decode leaves it
// unconsumed for the caller to offer again. With true the same bytes are decoded as they stand.
TEST(KeyDecode, UnfinishedSequencesWaitUnlessNothingMoreCame) {
  struct Row {
    std::string bytes;
    std::vector<PcKey> waiting;  // decoded while more may come
    // Bytes used up while waiting. In the second row only the 'x' of five bytes goes, and the four
    // from ESC on stay.
    size_t consumed;
    std::vector<PcKey> final;  // once nothing followed
  };
  // 0xC3 and 0xE1 each start a longer UTF-8 character, so they wait. Alone they lose the top bit:
  // 0xC3 becomes 0x43, 'C', and so Alt-C.
  const Row rows[] = {
      {"\x1b", {}, 0, {Key(27)}},
      {"x\x1b[1;", {Key('x')}, 1, {Key('x'), Key(27), Key('['), Key('1'), Key(';')}},
      {"\x1bO", {}, 0, {Ext(0x18)}},  // Alt-O
      {"\x1b[[", {}, 0, {Key(27), Key('['), Key('[')}},
      {"\xc3", {}, 0, {Ext(0x2E)}},  // half a UTF-8 character: 'C' with the meta bit
      {"\xe1", {}, 0, {Ext(0x1E)}},
  };
  for (const Row& r : rows) {
    key_decode::Decoded waiting = Decode(r.bytes, false);
    EXPECT_EQ(waiting.keys, r.waiting) << r.bytes;
    EXPECT_EQ(waiting.consumed, r.consumed) << r.bytes;
    key_decode::Decoded final = Decode(r.bytes, true);
    EXPECT_EQ(final.keys, r.final) << r.bytes;
    EXPECT_EQ(final.consumed, r.bytes.size()) << r.bytes;
  }
}

TEST(KeyDecode, SequenceSplitAcrossReadsDecodesOnce) {
  std::string stream = "a\x1b[21;2~b";
  // Both ends count: a cut at 0 gives the first call nothing, and a cut at the full size leaves
  // the second nothing.
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    key_decode::Decoded first = Decode(stream.substr(0, cut), false);
    // What the first call left must go in front of the new bytes. Cut at 3, it sees a, ESC and [,
    // consumes 1, and the second call gets ESC and [ again before 21;2~b.
    std::string rest = stream.substr(0, cut).substr(first.consumed) + stream.substr(cut);
    key_decode::Decoded second = Decode(rest, false);
    std::vector<PcKey> keys = first.keys;
    keys.insert(keys.end(), second.keys.begin(), second.keys.end());
    EXPECT_EQ(keys, (std::vector<PcKey>{Key('a'), Ext(0x5D), Key('b')})) << "cut at " << cut;
  }
}

}  // namespace
