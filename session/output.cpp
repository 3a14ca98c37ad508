// The output path: SendRemote to the caller and the capture file, plain output through the
// local ANSI interpreter, coded output into video memory at the session cursor.
#include "session/output.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>

#include "device/port.h"
#include "device/screenwriter.h"
#include "device/uart.h"
#include "platform/byte_words.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/geometry.h"
#include "session/ansi.h"
#include "session/session.h"
#include "session/statusbar.h"

namespace {

// Background digit 0..7 of a colour code: the sequence sent to the caller. The console
// background becomes the digit itself.
constexpr std::string_view kBackgroundSequences[8] = {
    "\x1b[0m",       "\x1b[0;34;44m", "\x1b[0;34;42m", "\x1b[0;34;46m",
    "\x1b[0;34;41m", "\x1b[0;34;45m", "\x1b[0;34;43m", "\x1b[0;34;47m",
};

struct ForegroundCode {
  char code;
  std::string_view sequence;
  uint8_t colour;  // console text colour
};

constexpr ForegroundCode kForegroundCodes[16] = {
    {'0', "\x1b[30m", 0},    {'1', "\x1b[34m", 1},    {'2', "\x1b[32m", 2},
    {'3', "\x1b[36m", 3},    {'4', "\x1b[31m", 4},    {'5', "\x1b[35m", 5},
    {'6', "\x1b[33m", 6},    {'7', "\x1b[37m", 7},    {'8', "\x1b[1;30m", 8},
    {'9', "\x1b[1;34m", 9},  {'A', "\x1b[1;32m", 10}, {'B', "\x1b[1;36m", 11},
    {'C', "\x1b[1;31m", 12}, {'D', "\x1b[1;35m", 13}, {'E', "\x1b[1;33m", 14},
    {'F', "\x1b[0;1m", 15},
};

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kPauseByte = 1;

// The caller's port, or null in local mode (and before the port is open).
PortRecord* CallerLine() { return Session.DropRecord.LocalMode() ? nullptr : Session.CallerPort; }

constexpr bool CodesInDigitOrder() {
  for (int i = 0; i < 16; ++i)
    if (kForegroundCodes[i].code != "0123456789ABCDEF"[i]) return false;
  return true;
}
static_assert(CodesInDigitOrder());

// The colour sequences hold no backspace.
constexpr bool SequencesPlain() {
  for (std::string_view s : kBackgroundSequences)
    if (s.find('\b') != s.npos) return false;
  for (const ForegroundCode& code : kForegroundCodes)
    if (code.sequence.find('\b') != code.sequence.npos) return false;
  return true;
}
static_assert(SequencesPlain());

// What a colour code with a foreground sends: the foreground's sequence, after the background's
// when both go as one text. It ends at the end of the block, so a copy of the whole block puts
// it just before what follows it.
struct CodeSequence {
  static constexpr size_t kBlock = 20;
  char text[kBlock];
  uint8_t length;
  std::string_view View() const { return std::string_view(text + kBlock - length, length); }
};

// Row 0: the foreground's sequence alone; row 1 + b: background b's and the foreground's.
constexpr std::array<std::array<CodeSequence, 16>, 9> CodeSequences() {
  std::array<std::array<CodeSequence, 16>, 9> sequences{};
  for (size_t row = 0; row < 9; ++row) {
    for (size_t f = 0; f < 16; ++f) {
      CodeSequence& out = sequences[row][f];
      const std::string_view background = row == 0 ? std::string_view()
                                                   : kBackgroundSequences[row - 1];
      const std::string_view foreground = kForegroundCodes[f].sequence;
      out.length = static_cast<uint8_t>(background.size() + foreground.size());
      size_t k = CodeSequence::kBlock - out.length;
      for (char c : background) out.text[k++] = c;
      for (char c : foreground) out.text[k++] = c;
    }
  }
  return sequences;
}
constexpr auto kCodeSequences = CodeSequences();

// The table's row for a code character ("0".."9", "A".."F"; the rows are in that order).
const ForegroundCode* FindForeground(char f) {
  if (f >= '0' && f <= '9') return &kForegroundCodes[f - '0'];
  if (f >= 'A' && f <= 'F') return &kForegroundCodes[f - 'A' + 10];
  return nullptr;
}

// A run of characters for the caller, each as its own WriteChar of the driver table; with the
// UART driver's own WriteChar there, the run is queued in one move, to the same effect.
[[gnu::always_inline]] inline void QueueRun(PortRecord* port, const uint8_t* from, size_t count) {
  if (Driver.WriteChar == &WriteChar) [[likely]]
    return WriteChars(port, from, count);
  for (size_t k = 0; k < count; ++k) Driver.WriteChar(port, from[k]);
}

// The room the output ring has, asked of the driver where the room known is 0; when the ring is
// full, after waiting for it to drain.
void MakeRoom(PortRecord* port, uint16_t& room) {
  if (room != 0) return;
  room = OutputFree(port);
  if (room == 0) DrainOutput(port, 100);
}

// The caller's port paced for a text without backspaces. `room` is the room the output ring is
// known to have. Only these writes take room (one character each) and the driver only gives it
// back, so OutputFree is asked only where room is 0, and it says 0 exactly where asking it
// before every character would. Pieces sent one after the other with no input read between
// them share one `room`. Inlined in both its callers: it is the whole of the hot one.
[[gnu::always_inline]] inline void PacePlain(PortRecord* port, std::string_view text,
                                             uint16_t& room) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* const end = p + text.size();
  while (p != end) {
    MakeRoom(port, room);
    if (room == 0) {
      Driver.WriteChar(port, *p++);
    } else {  // as many as the room takes
      const size_t run = std::min<size_t>(room, static_cast<size_t>(end - p));
      QueueRun(port, p, run);
      room = static_cast<uint16_t>(room - run);
      p += run;
    }
  }
}

// The index of the first backspace in `text` from `from` on, or its size; eight bytes at a time
// while eight are left.
size_t NextBackspace(std::string_view text, size_t from) {
  for (; from + 8 <= text.size(); from += 8) {
    if (const uint64_t marks = byte_words::EqualMarks(byte_words::Load(text.data() + from),
                                                      kBackspace))
      return from + byte_words::FirstMarked(marks);
  }
  while (from < text.size() && static_cast<uint8_t>(text[from]) != kBackspace) ++from;
  return from;
}

// Where output goes, read once for texts sent one after the other with no input read between
// them: sending (a drain's wait included) changes neither the caller's port nor whether the
// capture file is written, and `room` is the room the output ring is known to have (PacePlain).
struct Sink {
  PortRecord* port = CallerLine();
  bool capture = Session.DropRecord.CaptureOn();
  uint16_t room = 0;
};

void Capture(const Sink& sink, std::string_view text) {
  if (sink.capture) dos::Check(dos::WriteText(Session.CaptureFile, text), "output.SendRemote");
}

// The caller's port paced and the capture file fed, for SendRemote and everything above it; a
// backspace goes as backspace, blank, backspace.
void SendRemoteBytes(std::string_view text, Sink& sink) {
  uint16_t& room = sink.room;
  if (PortRecord* port = sink.port) {
    for (size_t i = 0; i < text.size();) {
      const size_t backspace = NextBackspace(text, i);
      PacePlain(port, text.substr(i, backspace - i), room);
      if (backspace == text.size()) break;
      MakeRoom(port, room);
      Driver.WriteChar(port, kBackspace);
      Driver.WriteChar(port, ' ');
      Driver.WriteChar(port, kBackspace);
      room = room > 3 ? static_cast<uint16_t>(room - 3) : 0;
      i = backspace + 1;
    }
  }
  Capture(sink, text);
}

// SendRemoteBytes for a text known to hold no backspace.
[[gnu::always_inline]] inline void SendPlainBytes(std::string_view text, Sink& sink) {
  if (sink.port != nullptr) PacePlain(sink.port, text, sink.room);
  Capture(sink, text);
}

// What is known of the bytes below 14 (backspace, CR and LF are) that a text holds.
enum class Controls : uint8_t {
  kAny,          // nothing known
  kNoBackspace,  // some may be there, no backspace
  kNone,
};

// What a byte seen adds to what is known of a text's bytes below 14.
Controls Seen(Controls known, uint8_t c) {
  if (c >= 14) return known;
  return c == kBackspace ? Controls::kAny : std::min(known, Controls::kNoBackspace);
}

void SendDirectBytes(std::string_view text, Sink& sink, Controls controls,
                     const CodeSequence* held = nullptr);

// The background last sent, one character, without a block move for it.
void SetLastBackground(char b) {
  Session.LastBackground.Clear();
  Session.LastBackground += b;
}

// `ansi`: the terminal mode is ANS. With no capture file written, the code's last sequence is
// held (`held`) instead of sent, to go ahead of the piece after it as one text: nothing that
// shows lies between (the console colour shows nowhere until text is stored).
void ApplyColourCode(char b, char f, bool ansi, Sink& sink, const CodeSequence*& held) {
  if (!ansi) return;
  const bool background = Session.LastBackground != std::string_view(&b, 1) && b >= '0' && b <= '7';
  const ForegroundCode* code = FindForeground(f);
  // With no capture file written, a code's two sequences go as one text (the console colour set
  // between them shows nowhere until text is stored); with one, each goes on its own, so a
  // failing capture write stops the caller's bytes where it always did.
  const bool joined = background && code != nullptr && !sink.capture;
  if (background) {
    SetLastBackground(b);
    if (!joined) SendPlainBytes(kBackgroundSequences[b - '0'], sink);
    console::TextBackground(static_cast<uint8_t>(b - '0'));
  }
  if (code != nullptr) {
    console::TextColor(code->colour);
    const CodeSequence& sequence =
        kCodeSequences[joined ? b - '0' + 1 : 0][code - kForegroundCodes];
    if (sink.capture) {
      SendPlainBytes(sequence.View(), sink);
    } else {
      held = &sequence;
    }
    if (code->colour >= 10) SetLastBackground(' ');
  }
}

// A held sequence sent on its own: rare, and out of line so that SendCodes' usual path stays small.
[[gnu::noinline]] void SendSequence(const CodeSequence& sequence, Sink& sink) {
  SendPlainBytes(sequence.View(), sink);
}

void SendVisible(std::string_view text, Sink& sink, Controls controls = Controls::kAny,
                 const CodeSequence* held = nullptr) {
  SendDirectBytes(text, sink, controls, held);
  Session.VisibleCount = static_cast<uint8_t>(Session.VisibleCount + text.size());
}

// An "@" token from index i: up to and including the first "@" or blank, upper-cased,
// parameters (":A", ":B") cut off. Returns the index after it.
size_t SendToken(std::string_view text, size_t i, Sink& sink) {
  CountedString raw("@");
  size_t j = i + 1;
  while (j < text.size()) {
    char c = text[j++];
    raw += c;
    if (c == '@' || c == ' ') break;
  }
  CountedString token = UpperCase(raw);
  if (token.Pos(":A") != 0 || token.Pos(":B") != 0) {
    token.Truncate(static_cast<uint8_t>(token.Pos(":") - 1));
    token += '@';
  }
  if (token == "@CLS@") {
    console::ClrScr();
    // A BBS terminal homes the cursor on a clear; most others clear in place, so the home
    // move goes with it and the page starts at the top on every terminal.
    SendRemoteBytes("\x1b[2J\x1b[H", sink);
    Session.CursorX = 1;
    Session.CursorY = geometry::FirstWindowRow(Session.DropRecord.StatusBarOn());
  } else {
    SendVisible(token.View(), sink);
  }
  return j;
}

// The cursor past the last column goes to the next row; past the last row, the window scrolls.
void WrapAndScroll() {
  if (Session.CursorX > geometry::kColumns) {
    Session.CursorX = 1;
    ++Session.CursorY;
  }
  if (Session.CursorY > Session.ScreenRows) {
    console::ScrollWindowUp();
    Session.CursorY = Session.ScreenRows;
    Session.CursorX = 1;
  }
}

// One character (a text of one) at the session cursor.
void PutDirect(std::string_view one) {
  switch (static_cast<uint8_t>(one[0])) {
    case 10: break;
    case 13:
      Session.CursorX = 1;
      ++Session.CursorY;
      break;
    case kBackspace:
      if (Session.CursorX > 1) --Session.CursorX;
      WriteScreenString(" ", Session.CursorY, Session.CursorX, console::TextAttr());
      break;
    default:
      WriteScreenString(one, Session.CursorY, Session.CursorX, console::TextAttr());
      ++Session.CursorX;
  }
  WrapAndScroll();
}

// How many ordinary characters from index i fill cells of the cursor's row one after the
// other, with no wrap or scroll until after the last of them; with `noControls` (the text holds
// no byte below 14), as many as the row has room for.
size_t RowRun(std::string_view text, size_t i, bool noControls) {
  if (Session.CursorY > Session.ScreenRows || Session.CursorX > geometry::kColumns) return 0;
  const size_t end = i + std::min(static_cast<size_t>(81 - Session.CursorX), text.size() - i);
  if (noControls) return end - i;
  size_t j = i;
  // Eight at a time up to the first byte below 14 (LF, CR and backspace are); a run of eight or
  // more ends with its last eight, which overlap bytes already found to be none.
  while (j < end && end - i >= 8) {
    const size_t at = std::min(j, end - 8);
    if (const uint64_t marks = byte_words::BelowMarks(byte_words::Load(text.data() + at), 14)) {
      j = at + byte_words::FirstMarked(marks);
      break;
    }
    j = at + 8;
  }
  for (; j < end; ++j) {
    const auto c = static_cast<uint8_t>(text[j]);
    if (c < 14 && (c == 10 || c == 13 || c == kBackspace)) break;
  }
  return j - i;
}

// A run from RowRun stored at once: the cells and the cursor as PutDirect leaves them.
void PutRow(std::string_view run) {
  WriteScreenString(run, Session.CursorY, Session.CursorX, console::TextAttr());
  Session.CursorX = static_cast<uint8_t>(Session.CursorX + run.size());
  WrapAndScroll();
}

// `held`: a colour code's sequence that goes ahead of the text, as one text where the text holds
// no backspace (the pacing is that of the two sent one after the other, the room being shared).
void SendDirectBytes(std::string_view text, Sink& sink, Controls controls,
                     const CodeSequence* held) {
  if (held != nullptr &&
      (controls == Controls::kAny || text.size() > CountedString::kMaxCapacity)) {
    SendPlainBytes(held->View(), sink);
    held = nullptr;
  }
  if (controls == Controls::kAny) {
    SendRemoteBytes(text, sink);
  } else if (held != nullptr) {
    char joined[CodeSequence::kBlock + CountedString::kMaxCapacity];
    std::memcpy(joined, held->text, CodeSequence::kBlock);
    std::memcpy(joined + CodeSequence::kBlock, text.data(), text.size());
    SendPlainBytes(std::string_view(joined + CodeSequence::kBlock - held->length,
                                    held->length + text.size()),
                   sink);
  } else {
    SendPlainBytes(text, sink);
  }
  size_t i = 0;
  while (i < text.size()) {
    const size_t run = RowRun(text, i, controls == Controls::kNone);
    if (run > 1) {
      PutRow(text.substr(i, run));
      i += run;
    } else {
      PutDirect(text.substr(i++, 1));
    }
  }
}

}  // namespace

void SendRemote(const CountedString& text) {
  Sink sink;
  SendRemoteBytes(text.View(), sink);
}

void SendText(const CountedString& text) {
  Sink sink;
  SendRemoteBytes(text.View(), sink);
  for (int i = 1; i <= text.Length(); ++i) AnsiPutChar(text.Byte(i));
  Session.CursorX = static_cast<uint8_t>(console::WhereX());
  Session.CursorY = static_cast<uint8_t>(console::WhereY() +
                                         geometry::BarRows(Session.DropRecord.StatusBarOn()));
}

void SendLine(const CountedString& text) { SendText(text + "\r\n"); }

namespace {

bool NotCode(char c) { return c != '@' && static_cast<uint8_t>(c) != kPauseByte; }

// The index of the next "@" or pause byte of `all` from j on, or its end; eight bytes at a time
// while eight are left, stopping at every byte below 14 (the pause byte is one) to see which it
// is. `controls` takes in what the bytes below 14 before the index are.
size_t NextCode(std::string_view all, size_t j, Controls& controls) {
  const size_t n = all.size();
  while (j + 8 <= n) {
    const uint64_t word = byte_words::Load(all.data() + j);
    const uint64_t marks = byte_words::EqualMarks(word, '@') | byte_words::BelowMarks(word, 14);
    if (marks == 0) {
      j += 8;
      continue;
    }
    j += byte_words::FirstMarked(marks);
    if (!NotCode(all[j])) return j;
    controls = Seen(controls, static_cast<uint8_t>(all[j]));
    ++j;
  }
  for (; j < n && NotCode(all[j]); ++j) controls = Seen(controls, static_cast<uint8_t>(all[j]));
  return j;
}

}  // namespace

void SendCodes(const CountedString& text) {
  HideCursor();
  Session.VisibleCount = 0;
  const std::string_view all = text.View();
  const size_t n = all.size();
  size_t i = 0;
  // From one piece to the next until the pause, which reads keys (a sysop key may switch the
  // terminal mode or the capture file), read afresh after it.
  Sink sink;
  bool ansi = Session.TerminalMode == "ANS";
  // A colour code's sequence not yet sent: it goes ahead of the next text piece, or on its own
  // before anything else that piece's place in the text does.
  const CodeSequence* held = nullptr;
  auto sendHeld = [&] {
    if (held != nullptr) SendSequence(*std::exchange(held, nullptr), sink);
  };
  while (i < n) {
    const auto c = static_cast<uint8_t>(all[i]);
    if (c == '@' && i + 1 < n) {
      if (all[i + 1] == 'X' || all[i + 1] == 'x') {
        if (i + 3 >= n) {  // a code cut off by the end of the text shows as it is
          SendVisible(all.substr(i), sink, Controls::kAny, std::exchange(held, nullptr));
          break;
        }
        sendHeld();
        ApplyColourCode(all[i + 2], all[i + 3], ansi, sink, held);
        i += 4;
      } else {
        sendHeld();
        i = SendToken(all, i, sink);
      }
    } else if (c == kPauseByte) {
      sendHeld();
      ShowCursor();
      PausePrompt();
      HideCursor();
      sink = Sink{};
      ansi = Session.TerminalMode == "ANS";
      ++i;
    } else {
      const size_t start = i;
      Controls controls = Seen(Controls::kNone, c);
      i = NextCode(all, i + 1, controls);
      SendVisible(all.substr(start, i - start), sink, controls, std::exchange(held, nullptr));
    }
  }
  sendHeld();
  PlaceCursor(Session.CursorX, Session.CursorY);
  ShowCursor();
}

void SendCodesLine(const CountedString& text) { SendCodes(text + "\r\n"); }

void SendDirect(const CountedString& text) {
  Sink sink;
  SendDirectBytes(text.View(), sink, Controls::kAny);
}

void EraseChars(uint8_t count) {
  for (int i = 0; i < count; ++i) {
    console::Write("\b \b");
    SendRemote("\b \b");
  }
  Session.CursorX = static_cast<uint8_t>(console::WhereX());
}

void HideCursor() { console::HideCursor(); }
void ShowCursor() { console::ShowCursor(); }
// On the PC the console's cursor is the hardware cursor: the console's own position follows,
// so console output after coded output goes on where the coded output ended.
void PlaceCursor(uint8_t col, uint8_t row) { console::PlaceCursorAndFollow(col, row); }
