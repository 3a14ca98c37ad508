// The caller's lines against socket pairs, pipes and pseudo-terminals: input through the poll,
// batched output and backpressure, carrier loss, telnet and UTF-8 on the wire, raw mode and
// its restoration, the VORLIX_COM<n> values, and the signals.
#include "platform/linux/lines.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/port.h"
#include "device/uart.h"
#include "platform/bios.h"
#include "platform/hardware.h"
#include "platform/idle.h"
#include "platform/line.h"
#include "platform/linux/charset.h"
#include "platform/linux/fd_line.h"
#include "platform/linux/fd_modes.h"
#include "platform/linux/signals.h"
#include "platform/linux/tcp_line.h"
#include "platform/linux/telnet_line.h"
#include "platform/linux/tty_line.h"
#include "platform/pc/machine.h"
#include "platform/pc/uart16550.h"
#include "platform/runtime.h"
#include "tests/support/fake_clock.h"

namespace {

using linux_lines::Binding;
using linux_lines::FdLine;
using Bytes = std::vector<uint8_t>;
constexpr charset::Charset kCp437 = charset::Charset::kCp437;
constexpr charset::Charset kUtf8 = charset::Charset::kUtf8;

// A socket pair: `door` for the line, `caller` for the test.
struct SocketPair {
  // A value of -1 marks an end that is not open. The destructor closes what is left, so a line
  // declared after its pair is gone before its descriptor closes.
  int door = -1;
  int caller = -1;
  SocketPair() {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    door = fds[0];
    caller = fds[1];
  }
  ~SocketPair() {
    if (door >= 0) close(door);
    CloseCaller();
  }
  void CloseCaller() {
    if (caller >= 0) close(caller);
    // Forgetting the number keeps the destructor from closing it a second time, when it could
    // already belong to another descriptor.
    caller = -1;
  }
  void Say(const Bytes& bytes) const {
    ASSERT_EQ(write(caller, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What has reached the caller so far.
  Bytes Heard() const {
    Bytes out;
    uint8_t buffer[65536];
    for (;;) {
      // Without MSG_DONTWAIT the last recv would block on an empty socket. An empty socket and a
      // closed peer both end the loop.
      ssize_t n = recv(caller, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) return out;
      out.insert(out.end(), buffer, buffer + n);
    }
  }
};

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// One pass of the idle point for this line alone: poll, then hand over what is ready.
void PollOnce(FdLine& line, int timeoutMs = 1000) {
  // A line that has lost its carrier adds no descriptor, and poll then just sleeps for the whole
  // timeout. That is why tests that expect a hang-up pass a short one.
  std::vector<pollfd> fds;
  line.AddPollFds(fds);
  poll(fds.data(), fds.size(), timeoutMs);
  line.OnPoll(fds);
}

Bytes Received(FdLine& line) {
  // The array is large enough for one Receive to empty the line's input buffer; the flood test
  // relies on this when it compares the size with kBufferSize.
  uint8_t buffer[1 << 20];
  size_t n = line.Receive(buffer, sizeof buffer);
  return Bytes(buffer, buffer + n);
}

// This is a single Send, so the result can be less than the size of the bytes when the line is
// full.
size_t SendAll(FdLine& line, const Bytes& bytes) { return line.Send(bytes.data(), bytes.size()); }

// Receive only hands out what an earlier poll has read, so it gives 0 at first. The two polls add
// to the same buffer, and the bytes come out together in order.
TEST(FdLine, InputArrivesThroughThePollAndWaitsForTheUart) {
  SocketPair pair;
  FdLine line(pair.door, pair.door, kCp437);
  uint8_t none[4];
  EXPECT_EQ(line.Receive(none, sizeof none), 0u);
  pair.Say(Text("ab"));
  PollOnce(line);
  pair.Say(Text("c"));
  PollOnce(line);
  EXPECT_EQ(Received(line), Text("abc"));
  EXPECT_TRUE(line.Carrier());
}

TEST(FdLine, OutputWaitsForFlushThenLeavesInOneWrite) {
  SocketPair pair;
  FdLine line(pair.door, pair.door, kCp437);
  for (int i = 0; i < 3000; ++i) {
    uint8_t ch = static_cast<uint8_t>('a' + i % 26);
    ASSERT_EQ(line.Send(&ch, 1), 1u);
  }
  // Nothing may leave before the flush: 3000 separate one-byte sends must not become 3000 writes.
  EXPECT_TRUE(pair.Heard().empty());
  EXPECT_TRUE(line.WantsWrite());
  line.Flush();
  EXPECT_FALSE(line.WantsWrite()) << "one write took the whole buffer";
  Bytes heard = pair.Heard();
  ASSERT_EQ(heard.size(), 3000u);
  // The last byte shows the order held to the end: 2999 % 26 is 9, so it is 'j'.
  EXPECT_EQ(heard[2999], 'a' + 2999 % 26);
}

TEST(FdLine, SlowCallerHoldsTheSenderBackAndLosesNothing) {
  SocketPair pair;
  int small = 4096;
  // A small send buffer makes the socket fill after little data, so the line's own buffer has to
  // fill as well.
  setsockopt(pair.door, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  FdLine line(pair.door, pair.door, kCp437);
  Bytes data(400000);
  // i * 7 alone repeats every 256 bytes, and a lost block of that size would go unseen. The i /
  // 251 term shifts the pattern as it goes.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 251);

  size_t sent = line.Send(data.data(), data.size());
  // The count can exceed kBufferSize, since the socket may take some bytes while the line's buffer
  // fills behind them.
  EXPECT_GE(sent, FdLine::kBufferSize);
  EXPECT_LT(sent, data.size()) << "a full buffer takes fewer bytes";
  EXPECT_EQ(line.Send(data.data() + sent, data.size() - sent), 0u);
  // Once the socket has refused bytes the line has to remember it. The unchanged count shows that
  // Flush does not try again by itself.
  const size_t writes = line.Writes();
  line.Flush();
  EXPECT_EQ(line.Writes(), writes)
      << "no write into a full socket before the poll says it has room";

  Bytes heard;
  // Each pass reads first, which makes room in the socket, then lets the poll write, and last
  // refills the line's buffer from where Send stopped. Any other source of room is missing, as
  // nobody else reads this socket.
  while (heard.size() < data.size()) {
    Bytes more = pair.Heard();
    heard.insert(heard.end(), more.begin(), more.end());
    if (line.WantsWrite()) PollOnce(line);  // room again: the poll's POLLOUT writes
    sent += line.Send(data.data() + sent, data.size() - sent);
  }
  EXPECT_EQ(heard, data);
}

// The UART sends a byte at a time through SendByte: straight into the buffer on a plain line,
// through the encoder otherwise. Either way it takes and refuses exactly what Send would, and
// the caller hears the same bytes, a stalled caller included.
// The kinds of descriptor line, each with its own way of putting output on the wire.
struct LineKind {
  const char* name;
  charset::Charset charset;
  bool telnet;
  // Both kinds come back as FdLine, so the tests drive them through the same calls. One descriptor
  // serves for reading and writing.
  std::unique_ptr<FdLine> Make(int fd) const {
    if (telnet) return std::make_unique<linux_lines::TelnetLine>(fd, charset);
    return std::make_unique<FdLine>(fd, fd, charset);
  }
};
const LineKind kLineKinds[] = {
    {"code page 437", kCp437, false},
    {"UTF-8", kUtf8, false},
    {"telnet", kCp437, true},
    {"telnet UTF-8", kUtf8, true},
};

// Three buffers' worth of every byte value, IAC, CR and ESC among them, in no simple order.
Bytes MixedOutput() {
  Bytes data(3 * FdLine::kBufferSize);
  // 13 is odd, so i * 13 reaches all 256 values: byte 1 is 13 (CR), byte 59 is 255 (IAC) and byte
  // 199 is 27 (ESC). i / 997 shifts the pattern, so it does not line up with the buffer size.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + i / 997);
  return data;
}

// Two lines of one kind on sockets that hold little, and what their callers heard.
struct TwoLines {
  // The pairs are declared before the lines so that the lines are destroyed first, while their
  // sockets are still open.
  SocketPair pairs[2];
  std::unique_ptr<FdLine> lines[2];
  Bytes heard[2];
  explicit TwoLines(const LineKind& kind) {
    int small = 4096;
    for (int side = 0; side < 2; ++side) {
      setsockopt(pairs[side].door, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
      lines[side] = kind.Make(pairs[side].door);
    }
  }
  // The callers read what has come; the poll then writes on where output waits.
  void CatchUp() {
    // Reading comes before polling because a full socket reports room only after its peer has
    // taken something.
    for (int side = 0; side < 2; ++side) {
      Bytes more = pairs[side].Heard();
      heard[side].insert(heard[side].end(), more.begin(), more.end());
    }
    for (auto& line : lines)
      if (line->WantsWrite()) PollOnce(*line);
  }
  void Finish() {
    while (lines[0]->WantsWrite() || lines[1]->WantsWrite()) CatchUp();
    // CatchUp reads before it writes, so what the last poll wrote is still in the sockets when the
    // loop ends. This extra pass collects it.
    CatchUp();
  }
};

// Both lines get the same byte at each step, one through Send and one through SendByte, and have
// to give the same answer, refusals included. Both callers stall and read at the same moments, so
// the two buffers can be compared byte for byte.
TEST(FdLine, SendByteTakesWhatSendTakes) {
  const Bytes data = MixedOutput();
  for (const LineKind& kind : kLineKinds) {
    TwoLines two(kind);
    FdLine* bySend = two.lines[0].get();
    FdLine* byByte = two.lines[1].get();
    size_t refused = 0;
    // The index moves on only when the byte was taken. A refused byte is offered again after the
    // callers have read, so neither stream has a gap.
    for (size_t i = 0; i < data.size();) {
      const size_t took = bySend->Send(&data[i], 1);
      ASSERT_EQ(byByte->SendByte(data[i]), took) << kind.name << " at byte " << i;
      if (took == 1) {
        ++i;
        continue;
      }
      ++refused;
      two.CatchUp();
    }
    // Without a refusal the loop would only have tried the easy path, and equal output would prove
    // nothing about a stalled caller.
    EXPECT_GT(refused, 0u) << kind.name << ": the small socket held the sender back";
    two.Finish();
    EXPECT_EQ(two.heard[0], two.heard[1]) << kind.name;
    // Encoding, IAC doubling and the NUL after CR can only add bytes, so the wire never carries
    // fewer than the door sent.
    EXPECT_GE(two.heard[1].size(), data.size()) << kind.name;
  }
}

// Declared ahead of its body, which stands below beside EncodeAll, because the next test needs it.
Bytes WireFor(const LineKind& kind, const Bytes& door);

// The UART's handler hands a line runs of its ring (SendRun) where it can: each line kind puts
// the same bytes on the wire as for the bytes one at a time, through a peer that stalls.
TEST(FdLine, RunsPutOnTheWireWhatSingleBytesPut) {
  const Bytes data = MixedOutput();
  for (const LineKind& kind : kLineKinds) {
    TwoLines two(kind);
    // Each line has its own position, since one may take a run of thousands while the other takes
    // a single byte. The loop goes on until both have sent everything.
    size_t at[2] = {0, 0}, stalls = 0;
    while (at[0] < data.size() || at[1] < data.size()) {
      bool stalled = false;
      if (at[0] < data.size()) {
        // Run lengths vary from 1 to 3000 and are cut to what is left. At position 0 the run is 1
        // byte; at position 1 it is 1 + 7919 % 3000, which is 1920.
        const size_t run = std::min(1 + at[0] * 7919 % 3000, data.size() - at[0]);
        // A run may be taken in part. The position moves by what was taken, so the next run starts
        // at the first refused byte.
        const size_t took = two.lines[0]->SendRun(&data[at[0]], run);
        at[0] += took;
        stalled = took < run;
      }
      if (at[1] < data.size()) {
        const bool took = two.lines[1]->SendByte(data[at[1]]) == 1;
        at[1] += took ? 1 : 0;
        stalled = stalled || !took;
      }
      // The callers read only after a refusal, which keeps the buffers near full and makes runs
      // end partway, where an escaped pair or a glyph of several bytes may not fit.
      if (stalled) {
        ++stalls;
        two.CatchUp();
      }
    }
    EXPECT_GT(stalls, 0u) << kind.name << ": the small socket held the sender back";
    two.Finish();
    EXPECT_EQ(two.heard[0], two.heard[1]) << kind.name;
    // Equal lines could still share a mistake, so the result is also compared with bytes worked
    // out apart from the line classes.
    EXPECT_EQ(two.heard[0], WireFor(kind, data)) << kind.name;
  }
}

TEST(FdLine, FloodedInputIsBoundedAndReadingResumes) {
  SocketPair pair;
  FdLine line(pair.door, pair.door, kCp437);
  Bytes chunk(8192, 'x');
  size_t offered = 0;
  for (int round = 0; round < 64; ++round) {
    // Once the line stops reading, the socket fills up as well, and a blocking send would then
    // hang the test. Only the bytes that went in are counted.
    ssize_t n = send(pair.caller, chunk.data(), chunk.size(), MSG_DONTWAIT);
    if (n > 0) offered += static_cast<size_t>(n);
    line.ReadAvailable();
  }
  // The checks below mean something only if more was offered than the buffer holds.
  ASSERT_GT(offered, FdLine::kBufferSize);
  std::vector<pollfd> fds;
  line.AddPollFds(fds);
  ASSERT_EQ(fds.size(), 1u);
  EXPECT_EQ(fds[0].events & POLLIN, 0) << "a full input buffer stops reading";
  EXPECT_EQ(Received(line).size(), FdLine::kBufferSize);
  // The flood left bytes waiting in the socket. With the buffer emptied by Received, the line has
  // to read again.
  EXPECT_GT(line.ReadAvailable(), 0u);
}

TEST(FdLine, CarrierDropsWhenThePeerGoes) {
  signal(SIGPIPE, SIG_IGN);  // as the door runs: a write to a closed pipe reports EPIPE
  enum class Way { kSocketClosed, kInputPipeClosed, kOutputPipeClosed };
  const std::pair<Way, const char*> ways[] = {
      {Way::kSocketClosed, "socket closed"},
      {Way::kInputPipeClosed, "pipe to the door closed (EOF)"},
      {Way::kOutputPipeClosed, "pipe from the door closed (EPIPE)"},
  };
  for (auto [way, name] : ways) {
    int in[2], out[2];
    if (way == Way::kSocketClosed) {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, in), 0);
      // The line reads in[0] and writes out[1], which here are two descriptors of one socket. The
      // peer also has two, in[1] and out[0], and it is gone only when both are closed.
      out[0] = dup(in[1]);
      out[1] = dup(in[0]);
    } else {
      // Non-blocking pipes keep a read from an empty one or a write to a full one from stalling
      // the test.
      ASSERT_EQ(pipe2(in, O_NONBLOCK), 0);
      ASSERT_EQ(pipe2(out, O_NONBLOCK), 0);
    }
    FdLine line(in[0], out[1], kCp437);
    // For the output pipe the end that goes is the one the peer reads from; in the other cases it
    // is the one it writes to.
    int gone = way == Way::kOutputPipeClosed ? out[0] : in[1];
    close(gone);
    if (way == Way::kSocketClosed) close(out[0]);

    // A closed input shows as end of file on a read, a closed output as an error on a write.
    // Sending, polling and flushing gives the line the chance to meet either.
    SendAll(line, Text("hello"));
    PollOnce(line, 200);
    line.Flush();
    EXPECT_FALSE(line.Carrier()) << name;
    Bytes lots(200000, 'z');
    // Send reports all 200000 bytes as taken. If it refused them, a sender that waits for room
    // would wait forever, as no one will ever read.
    EXPECT_EQ(SendAll(line, lots), lots.size()) << name << ": output to nobody is dropped";
    std::vector<pollfd> fds;
    line.AddPollFds(fds);
    EXPECT_TRUE(fds.empty()) << name << ": a dropped line is not polled";
    for (int fd : {in[0], in[1], out[0], out[1]}) {
      // The ends closed above are skipped, as a second close could hit a descriptor number that is
      // in use again.
      if (fd != gone && !(way == Way::kSocketClosed && fd == out[0])) close(fd);
    }
  }
}

TEST(FdLine, InputAlreadySentBeforeAHangUpIsKept) {
  SocketPair pair;
  FdLine line(pair.door, pair.door, kCp437);
  pair.Say(Text("bye"));
  pair.CloseCaller();
  // The text and the end of file may need separate reads, so a few polls are allowed before the
  // carrier must be down.
  for (int i = 0; i < 3 && line.Carrier(); ++i) PollOnce(line, 100);
  EXPECT_FALSE(line.Carrier());
  EXPECT_EQ(Received(line), Text("bye"));
}

TEST(TelnetLine, NegotiatesDecodesAndEscapes) {
  SocketPair pair;
  linux_lines::TelnetLine line(pair.door, kCp437);
  line.Flush();
  // The offers in telnet's own terms: WILL ECHO, WILL SUPPRESS-GO-AHEAD, WILL BINARY, DO BINARY
  // and DO SUPPRESS-GO-AHEAD.
  EXPECT_EQ(pair.Heard(), Bytes({255, 251, 1, 255, 251, 3, 255, 251, 0, 255, 253, 0, 255, 253, 3}));

  // The client's answers and a refused option, split across writes, then Enter as CR NUL.
  pair.Say({255, 253});
  // The read ends inside a command, after IAC DO. The decoder has to keep that state, or the 1
  // that comes next would pass as a typed byte.
  PollOnce(line);
  pair.Say({1, 255, 253, 0, 255, 251, 0, 255, 253, 24, 'k', 13});
  PollOnce(line);
  pair.Say({0, 255, 255});
  PollOnce(line);
  // The NUL after CR is dropped even though it comes in a later read, and the doubled 255 becomes
  // a single byte.
  EXPECT_EQ(Received(line), Bytes({'k', 13, 255}));
  line.Flush();
  // Only option 24, which the line never offered, gets an answer: WONT. Replying to the client's
  // answers to the line's own offers could set off an endless exchange.
  EXPECT_EQ(pair.Heard(), Bytes({255, 252, 24}));

  SendAll(line, {'a', 255, 13, 10});
  line.Flush();
  EXPECT_EQ(pair.Heard(), Bytes({'a', 255, 255, 13, 10})) << "BINARY agreed: CR as it is";
}

TEST(TelnetLine, Utf8BothWaysAroundTheTelnetLayer) {
  SocketPair pair;
  linux_lines::TelnetLine line(pair.door, kUtf8);
  line.Flush();
  pair.Heard();
  SendAll(line, {27, '[', 'm', 0xC4, 0xFF, 13});
  line.Flush();
  // The charset is applied first: 0xC4 and 0xFF become glyphs of three and two bytes, so no 255 is
  // left to double. The telnet layer then adds NUL after CR, because this client has not agreed to
  // BINARY.
  EXPECT_EQ(pair.Heard(), Bytes({27, '[', 'm', 0xE2, 0x94, 0x80, 0xC2, 0xA0, 13, 0}));
  pair.Say({0xC3, 255, 255});  // a sequence broken by a 0xFF (doubled on the wire)
  pair.Say({0xC3, 0xA9, 13, 0});
  PollOnce(line);
  // Input goes the other way, telnet first. The doubled 255 becomes one 0xFF, which breaks the
  // glyph begun by 0xC3, so both pass as they are. The whole pair 0xC3 0xA9 becomes 0x82.
  EXPECT_EQ(Received(line), Bytes({0xC3, 0xFF, 0x82, 13}));
}

// Output through one encoder state, as a line sends it.
Bytes EncodeAll(charset::Charset cs, const Bytes& bytes) {
  // The state has to outlive each byte: whether 0x1F is a glyph or part of an escape sequence
  // depends on what came before it.
  charset::OutputState state = charset::OutputState::kText;
  Bytes wire;
  for (uint8_t ch : bytes) {
    uint8_t out[charset::kMaxEncoded];
    size_t n = charset::Encode(cs, state, ch, out);
    wire.insert(wire.end(), out, out + n);
  }
  return wire;
}

// What a caller who never answers the offers hears: the offers, then the door's bytes in the
// charset, a telnet line's IAC doubled and CR followed by NUL (BINARY was never agreed).
Bytes WireFor(const LineKind& kind, const Bytes& door) {
  const Bytes encoded = EncodeAll(kind.charset, door);
  if (!kind.telnet) return encoded;
  Bytes wire = {255, 251, 1, 255, 251, 3, 255, 251, 0, 255, 253, 0, 255, 253, 3};
  // Telnet escaping works on the encoded bytes, after the charset. A door's CR LF, for example,
  // goes out as 13, 0, 10.
  for (uint8_t ch : encoded) {
    wire.push_back(ch);
    if (ch == 255 || ch == 13) wire.push_back(ch == 255 ? 255 : 0);
  }
  return wire;
}

TEST(Charset, Utf8GlyphsControlsAndAnsiSequences) {
  struct Row {
    const char* name;
    Bytes door;
    Bytes utf8;
  };
  // These stand for the bytes 0x1F, 0x1E and 0xFE of code page 437. Several rows end in one of the
  // first two to show that the encoder is back in text after a sequence: inside one, the byte
  // would not be drawn.
  const Bytes down = {0xE2, 0x96, 0xBC}, up = {0xE2, 0x96, 0xB2}, square = {0xE2, 0x96, 0xA0};
  auto join = [](std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const Row rows[] = {
      {"ASCII as itself", Text("Jump-[/]"), Text("Jump-[/]")},
      {"glyphs below 0x20, DEL and NUL",
       {0x1F, 0x1E, 0x01, 0x7F, 0x00},
       join({down, up, {0xE2, 0x98, 0xBA}, {0xE2, 0x8C, 0x82}, {' '}})},
      {"controls as controls", {7, 8, 9, 10, 13}, {7, 8, 9, 10, 13}},
      {"an ANSI sequence whole, then text", join({Text("\x1B[0;34;44m"), {0x1F}}),
       join({Text("\x1B[0;34;44m"), down})},
      {"a two-byte escape",
       join({Text("\x1B"
                  "7"),
             {0x1E}}),
       join({Text("\x1B"
                  "7"),
             up})},
      {"a control inside a sequence",
       {27, '[', '1', 13, 'A', 0x1F},
       join({{27, '[', '1', 13, 'A'}, down})},
      {"a sequence broken off by a glyph",
       {27, '[', '7', 0xFE, 0x1E},
       join({{27, '[', '7'}, square, up})},
      {"ESC ESC [", {27, 27, '[', 'K', 0x1F}, join({{27, 27, '[', 'K'}, down})},
      {"code page 437 from 0x80",
       {0xB3, 0xFE, 0x81, 0xFF},
       join({{0xE2, 0x94, 0x82}, square, {0xC3, 0xBC}, {0xC2, 0xA0}})},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(EncodeAll(kUtf8, r.door), r.utf8) << r.name;
    // With code page 437 on the wire every row must come out unchanged, whatever state the encoder
    // is in.
    EXPECT_EQ(EncodeAll(kCp437, r.door), r.door) << r.name << ": code page 437 as it is";
  }
}

TEST(Charset, CallersUtf8TypingArrivesAsCp437) {
  struct Row {
    const char* name;
    // Each inner list is one read from the wire, so a row can split a character between two reads.
    std::vector<Bytes> reads;
    Bytes cp437;
  };
  const Row rows[] = {
      {"ASCII and ESC sequences", {{'a', 27, '[', 'A'}}, {'a', 27, '[', 'A'}},
      {"two-byte glyph", {{0xC3, 0xA4}}, {0x84}},
      {"three-byte glyph split across reads", {{0xE2, 0x94}, {0x80, 'x'}}, {0xC4, 'x'}},
      {"no glyph in code page 437", {{0xE2, 0x82, 0xAC}, {0xF0, 0x9F, 0x98, 0x80}}, {'?', '?'}},
      {"broken sequence passes as it came", {{0xC3, 'a', 0xFF, 0x80}}, {0xC3, 'a', 0xFF, 0x80}},
  };
  for (const Row& r : rows) {
    // One decoder serves all reads of a row. It holds 0xE2 0x94 from the first read until 0x80
    // completes the glyph 0xC4.
    cp437::Utf8Decoder decoder;
    Bytes out;
    for (const Bytes& read : r.reads) decoder.Decode(read.data(), read.size(), out);
    EXPECT_EQ(out, r.cp437) << r.name;
  }
}

TEST(Binding, ParsesEveryFormAndExplainsMistakes) {
  struct Row {
    const char* value;
    bool ok;
    Binding::Kind kind;
    int fd;
    const char* detail;  // path or host:port when ok; a piece of the message when not
  };
  using K = Binding::Kind;
  // An IPv6 host needs brackets, since its own colons would hide where the port starts; they are
  // not kept in the host. Ports 0 and 65536 fall just outside the range, and 99999999999 does not
  // fit an int.
  const Row rows[] = {
      {"stdio", true, K::kStdio, -1, ""},
      {"fd:3", true, K::kFd, 3, ""},
      {"fd:0", true, K::kFd, 0, ""},
      {"telnet:12", true, K::kTelnet, 12, ""},
      {"tty:/dev/ttyS0", true, K::kTty, -1, "/dev/ttyS0"},
      {"tcp:localhost:2323", true, K::kTcp, -1, "localhost:2323"},
      {"tcp:[::1]:23", true, K::kTcp, -1, "::1:23"},
      {"", false, K::kStdio, -1, "is not a line"},
      {"stdio:", false, K::kStdio, -1, "is not a line"},
      {"FD:3", false, K::kStdio, -1, "is not a line"},
      {"fd:", false, K::kFd, -1, "needs a descriptor number"},
      {"fd:-1", false, K::kFd, -1, "needs a descriptor number"},
      {"fd:3x", false, K::kFd, -1, "needs a descriptor number"},
      {"telnet:99999999999", false, K::kTelnet, -1, "needs a descriptor number"},
      {"tty:", false, K::kTty, -1, "needs a device path"},
      {"tcp:localhost", false, K::kTcp, -1, "needs HOST:PORT"},
      {"tcp::23", false, K::kTcp, -1, "needs HOST:PORT"},
      {"tcp:host:0", false, K::kTcp, -1, "needs HOST:PORT"},
      {"tcp:host:65536", false, K::kTcp, -1, "needs HOST:PORT"},
      {"tcp:::1:23", false, K::kTcp, -1, "needs HOST:PORT"},
  };
  for (const Row& r : rows) {
    Binding b;
    std::string error;
    bool ok = linux_lines::ParseBinding(r.value, b, error);
    ASSERT_EQ(ok, r.ok) << r.value << " " << error;
    if (!ok) {
      EXPECT_NE(error.find(r.detail), std::string::npos) << r.value << ": " << error;
      // For a refused value only the message counts; the kind and descriptor in its row are not
      // compared.
      continue;
    }
    EXPECT_EQ(b.kind, r.kind) << r.value;
    EXPECT_EQ(b.fd, r.fd) << r.value;
    std::string detail = b.kind == K::kTty   ? b.path
                         : b.kind == K::kTcp ? b.host + ":" + b.port
                                             : "";
    EXPECT_EQ(detail, r.detail) << r.value;
  }
}

TEST(TtyLine, SpeedsNeverHangTheLineUp) {
  // A rate goes down to the nearest speed termios has: 109 gives B75, and 2000000 stops at
  // B921600. Below 50 the result is 0, which is also the value of B0, the speed that hangs a modem
  // up, so it must not be set on a device.
  const std::pair<int32_t, unsigned> rows[] = {
      {0, 0u},           {49, 0u},          {50, B50},          {109, B75},
      {110, B110},       {2400, B2400},     {19200, B19200},    {38400, B38400},
      {115200, B115200}, {115201, B115200}, {2000000, B921600},
  };
  for (auto [baud, code] : rows) EXPECT_EQ(linux_lines::TermiosSpeed(baud), code) << baud;
}

// The whole serial path on a real socket: driver, 16550A model, line, caller.
class DriverOnALine : public testing::Test {
 protected:
  // The order matters: machine, clock and runtime are reset first, then the drivers go in, and the
  // model is on its I/O ports and in the idle list before OpenPort, so that the driver finds a
  // UART there.
  void SetUp() override {
    pc::Machine.Reset();
    bios::Reset();
    fake_clock::Set(1000);
    bios::PumpAndReadTicks();
    fake_clock::AdvanceOnIdle();
    bios::SetTickHook(idle::PumpAndDeliver);
    runtime::Reset();
    InstallDefaultDriver();
    InstallUartDriver();
    // Cleared here so that the check below sees the result of OpenPort and not an older one.
    PortStatus = kPortOk;
    hw::MapPorts(0x3F8, 8, &model);
    idle::Register(&line);
    idle::Register(&model);
    Driver.OpenPort(port, 0, 4096, 4096);
    ASSERT_EQ(PortStatus, kPortOk);
  }
  // The port is closed while the model still answers at its addresses. The idle list and the port
  // map point at members of this fixture, so both entries must go before the members are
  // destroyed.
  void TearDown() override {
    CloseAllPorts();
    runtime::Reset();
    idle::Unregister(&model);
    idle::Unregister(&line);
    hw::MapPorts(0x3F8, 8, nullptr);
    fake_clock::Reset();
  }

  // The order of these members is needed: the line uses the pair's descriptor and the model refers
  // to the line. They are built in this order and destroyed in reverse.
  SocketPair pair;
  FdLine line{pair.door, pair.door, kCp437};
  pc::Uart16550 model{line, 4};
  PortRecord* port = nullptr;
};

TEST_F(DriverOnALine, OutputLeavesInFewWritesAndInputAndCarrierComeBack) {
  Bytes data(100 * 1024);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i % 251);
  Bytes heard;
  for (uint8_t ch : data) {
    // WriteChar is called only when there is room. The idle pass moves bytes from the driver
    // towards the socket, and reading here keeps the socket from filling, which would leave this
    // loop with no way out.
    while (OutputFree(port) == 0) {
      idle::Idle();
      Bytes more = pair.Heard();
      heard.insert(heard.end(), more.begin(), more.end());
    }
    WriteChar(port, ch);
  }
  for (int i = 0; i < 50 && heard.size() < data.size(); ++i) {
    idle::Idle();
    Bytes more = pair.Heard();
    heard.insert(heard.end(), more.begin(), more.end());
  }
  EXPECT_EQ(heard, data);
  // 100 KB is 102400 bytes, so fewer than 50 writes means more than 2048 bytes in each on average.
  // A write for each byte or each small batch would fail.
  EXPECT_LT(line.Writes(), 50u) << "write() calls for 100 KB";

  pair.Say(Text("dir\r"));
  std::string typed;
  // The text passes through line, model and driver before it can be read, so several idle passes
  // are allowed, with a limit in case it never comes.
  for (int i = 0; i < 20 && typed.size() < 4; ++i) {
    idle::Idle();
    while (CharReady(port)) {
      uint8_t ch = 0;
      ReadChar(port, ch);
      typed += static_cast<char>(ch);
    }
  }
  EXPECT_EQ(typed, "dir\r");
  EXPECT_TRUE(CarrierDetect(port));

  pair.CloseCaller();
  for (int i = 0; i < 5 && CarrierDetect(port); ++i) idle::Idle();
  EXPECT_FALSE(CarrierDetect(port));
}

// A pseudo-terminal pair: the door's side is the slave.
struct Pty {
  int master = -1;
  int slave = -1;
  Pty() { EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0); }
  ~Pty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
};

TEST(TtyLine, PseudoTerminalWithoutModemLinesCarriesUntilItsPeerCloses) {
  Pty pty;
  fcntl(pty.slave, F_SETFL, O_NONBLOCK);
  // The descriptor is put into serial mode before the line is built on it; the raw checks below
  // depend on this call.
  ASSERT_TRUE(fd_modes::MakeSerialLine(pty.slave));
  linux_lines::TtyLine line(pty.slave, kCp437);
  // A pseudo-terminal has no DTR, RTS or carrier signal. Setting them must not count as a failure,
  // and the line must report carrier and clear to send all the same.
  line.SetModemControl(true, true);
  line.SetSpeed(19200);
  EXPECT_TRUE(line.Carrier());
  EXPECT_TRUE(line.ClearToSend());
  EXPECT_FALSE(line.Ring());
  // A poll with no wait and no input: a non-blocking read that finds nothing must not be taken for
  // end of file.
  PollOnce(line, 0);
  EXPECT_TRUE(line.Carrier()) << "nothing to read is not a hang-up";

  ASSERT_EQ(write(pty.master, "k\r", 2), 2);
  PollOnce(line);
  EXPECT_EQ(Received(line), Text("k\r")) << "raw: CR is not turned into LF";
  SendAll(line, Text("ok\n"));
  line.Flush();
  char heard[8] = {};
  pollfd p = {pty.master, POLLIN, 0};
  poll(&p, 1, 1000);
  // The three bytes are o, k and LF; with output processing on, the terminal would send four.
  EXPECT_EQ(read(pty.master, heard, sizeof heard), 3) << "raw: LF is not turned into CR LF";

  close(pty.master);
  // The master is closed by hand to act as the peer leaving, so the destructor must not close it
  // again.
  pty.master = -1;
  for (int i = 0; i < 3 && line.Carrier(); ++i) PollOnce(line, 100);
  EXPECT_FALSE(line.Carrier());
  // Settings are put back while the slave is still open; after the Pty is destroyed its number
  // could belong to something else.
  fd_modes::Restore();
}

TEST(FdModes, RawModeAndFlagsComeBack) {
  Pty pty;
  termios before;
  ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
  int flagsBefore = fcntl(pty.slave, F_GETFL);
  ASSERT_TRUE(fd_modes::SetNonBlocking(pty.slave));
  ASSERT_TRUE(fd_modes::MakeRaw(pty.slave));
  termios raw;
  tcgetattr(pty.slave, &raw);
  // With these bits off, input comes without waiting for a whole line, is not echoed, and Ctrl-C
  // arrives as a byte instead of raising a signal.
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
  EXPECT_EQ(cfgetospeed(&raw), cfgetospeed(&before));
  // One call has to undo both changes, the file flags from SetNonBlocking and the terminal
  // settings from MakeRaw.
  fd_modes::Restore();
  termios after;
  tcgetattr(pty.slave, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(fcntl(pty.slave, F_GETFL), flagsBefore);
  int socket[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, socket), 0);
  EXPECT_FALSE(fd_modes::MakeRaw(socket[0])) << "not a terminal";
  close(socket[0]);
  close(socket[1]);
}

// What a child process of the tests does at start-up: the real halt, the environment given.
void StartWith(const std::vector<std::pair<const char*, std::string>>& env) {
  runtime::SetHaltHandler(nullptr);
  // The variables are set in the death test's child, so they do not carry over to the parent or to
  // other rows.
  for (auto& [name, value] : env) setenv(name, value.c_str(), 1);
  linux_lines::BindFromEnvironment();
}

TEST(BindFromEnvironmentDeathTest, MalformedValuesEndStartUpWithTheReason) {
  struct Row {
    const char* name;
    std::string value;
    const char* message;
  };
  const Row rows[] = {
      {"VORLIX_COM1", "modem", "VORLIX_COM1: 'modem' is not a line"},
      {"VORLIX_COM3", "fd:x", "VORLIX_COM3: 'fd:x' needs a descriptor number"},
      {"VORLIX_COM1", "fd:987", "VORLIX_COM1: descriptor 987 is not open"},
      {"VORLIX_COM2", "tty:/nonexistent/ttyS9", "VORLIX_COM2: cannot open /nonexistent/ttyS9"},
      {"VORLIX_COM1", "tty:/dev/null", "VORLIX_COM1: /dev/null is not a terminal"},
      {"VORLIX_COM1", "tcp:127.0.0.1:1", "VORLIX_COM1: cannot connect to 127.0.0.1:1"},
      {"VORLIX_CHARSET", "latin1", "VORLIX_CHARSET: 'latin1' is not a character set"},
  };
  for (const Row& r : rows) {
    // The child has to exit with 1 inside StartWith; if the call returns, the death test fails.
    // The message is matched as a pattern anywhere in what the child wrote to stderr.
    EXPECT_EXIT(StartWith({{r.name, r.value}}), testing::ExitedWithCode(1), r.message) << r.value;
  }
}

TEST(BindFromEnvironmentDeathTest, TerminalIsRawForTheRunAndRestoredAtExit) {
  Pty pty;
  termios before;
  tcgetattr(pty.slave, &before);
  auto run = [&pty] {
    StartWith({{"VORLIX_COM2", "fd:" + std::to_string(pty.slave)}});
    line::Line* bound = line::Bound(2);
    termios during;
    tcgetattr(pty.slave, &during);
    // Each check in the child ends with its own exit code, so a failure shows which one it was.
    // _Exit skips the exit handlers, and only the Halt below takes the normal way out.
    if (bound == nullptr || (during.c_lflag & ICANON) != 0) std::_Exit(2);
    ASSERT_EQ(write(pty.master, "hi", 2), 2);
    uint8_t buffer[4];
    size_t got = 0;
    // Input reaches the line only through idle passes, and the two bytes may come apart, so the
    // loop collects them behind each other.
    for (int i = 0; i < 20 && got < 2; ++i) {
      idle::Idle();
      got += bound->Receive(buffer + got, sizeof buffer - got);
    }
    if (got != 2 || buffer[0] != 'h') std::_Exit(3);
    runtime::Halt(0);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
  // The parent can see what the child did: terminal settings belong to the terminal itself, and
  // O_NONBLOCK to the open file that both processes share.
  termios after;
  tcgetattr(pty.slave, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(fcntl(pty.slave, F_GETFL) & O_NONBLOCK, 0);
}

// A serial device as the host left it (two stop bits, XON/XOFF both ways, RTS/CTS, hang-up on
// close): 8N1 without flow control for the run; at exit the host's settings come back, but
// without HUPCL, so the door's close does not drop DTR. (A pseudo-terminal keeps these flags.)
TEST(BindFromEnvironmentDeathTest, SerialLineIs8N1WithoutFlowControlAndKeepsDtrAtExit) {
  Pty pty;
  termios host;
  ASSERT_EQ(tcgetattr(pty.slave, &host), 0);
  host.c_cflag |= CSTOPB | CRTSCTS | HUPCL;
  // CLOCAL is cleared here so that finding it set during the run shows that the door set it.
  host.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
  host.c_iflag |= IXON | IXOFF | IXANY;
  ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &host), 0);
  // Read back because a terminal may keep only some of what was asked. The comparisons at the end
  // need what it really holds.
  ASSERT_EQ(tcgetattr(pty.slave, &host), 0);
  ASSERT_NE(host.c_cflag & CRTSCTS, 0u);
  // The child opens the device anew by its path. The parent keeps its own slave descriptor open,
  // so the settings can still be read after the child has gone.
  const std::string path = ttyname(pty.slave);
  auto run = [&] {
    StartWith({{"VORLIX_COM1", "tty:" + path}});
    termios during;
    tcgetattr(pty.slave, &during);
    if ((during.c_cflag & CSIZE) != CS8 || (during.c_cflag & (PARENB | CSTOPB)) != 0) std::_Exit(2);
    if ((during.c_cflag & (CRTSCTS | HUPCL)) != 0 || (during.c_cflag & CLOCAL) == 0) std::_Exit(3);
    if ((during.c_iflag & (IXON | IXOFF | IXANY)) != 0) std::_Exit(4);
    runtime::Halt(0);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
  termios after;
  ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
  EXPECT_EQ(after.c_cflag & HUPCL, 0u) << "the last close must not drop DTR";
  // Apart from HUPCL, every control flag must be as the host had it, two stop bits and RTS/CTS
  // included.
  EXPECT_EQ(after.c_cflag, host.c_cflag & ~static_cast<tcflag_t>(HUPCL));
  EXPECT_EQ(after.c_iflag, host.c_iflag);
  EXPECT_EQ(after.c_lflag, host.c_lflag);
}

// The door's last words, still in the line's buffer when it halts, on an inherited socket and
// on a connection it made itself.
TEST(BindFromEnvironmentDeathTest, OutputStillBufferedAtExitReachesTheCaller) {
  auto speak = [](const std::string& binding) {
    StartWith({{"VORLIX_COM1", binding}});
    Bytes goodbye = Text("Goodbye\r\n");
    // There is no Flush after this Send on purpose: the bytes are still in the line's buffer when
    // Halt begins, and the exit path has to write them.
    line::Bound(1)->Send(goodbye.data(), goodbye.size());
    runtime::Halt(0);
  };
  SocketPair pair;
  EXPECT_EXIT(speak("fd:" + std::to_string(pair.door)), testing::ExitedWithCode(0), "");
  // The child has exited by now, but what it wrote stays in the socket until it is read.
  EXPECT_EQ(pair.Heard(), Text("Goodbye\r\n"));

  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port was left at 0, so the system picks a free one; getsockname below finds out which.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  // The kernel completes a connection to a listening socket before accept is called. The child can
  // therefore connect, speak and exit first, and the accept below still finds the connection with
  // its data.
  ASSERT_EQ(listen(listener, 1), 0);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  EXPECT_EXIT(speak("tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port))),
              testing::ExitedWithCode(0), "");
  int caller = accept(listener, nullptr, nullptr);
  ASSERT_GE(caller, 0);
  char heard[32] = {};
  // MSG_WAITALL reads until 32 bytes or the end of the stream. Getting 9, seven letters with CR
  // and LF, shows that the child's side was closed and nothing followed. The array is zeroed, so
  // the text is terminated.
  EXPECT_EQ(recv(caller, heard, sizeof heard, MSG_WAITALL), 9);
  EXPECT_STREQ(heard, "Goodbye\r\n");
  close(caller);
  close(listener);
}

// The signal closes the send window, and a flush after it (which moves the window) leaves it
// closed: what was buffered before still goes out, nothing sent after it does. Lines that came
// and went before left the handler's table, and lines past what it holds keep their windows
// shut. (A death test: the handlers and their table start fresh in the child and go with it.)
TEST(SignalsDeathTest, HangupAndTerminateDropTheCarrier) {
  for (int sig : {SIGHUP, SIGTERM}) {
    auto run = [sig] {
      SocketPair pair;
      // Each of these lines is destroyed at once. If they kept their places in the handler's
      // table, the line made next might find none, and the signal would not reach it.
      for (int i = 0; i < 64; ++i) FdLine(pair.door, pair.door, kCp437);
      FdLine line(pair.door, pair.door, kCp437);
      std::vector<std::unique_ptr<FdLine>> more;
      for (int i = 0; i < 64; ++i)
        more.push_back(std::make_unique<FdLine>(pair.door, pair.door, kCp437));
      signals::Install(true);
      line.SendByte('a');
      // raise returns only after the handler has run, so the sends that follow are certain to come
      // after the signal.
      raise(sig);
      line.SendByte('x');
      line.Flush();
      // This second try comes after the flush: 'x' tests the window the signal closed, 'y' tests
      // that emptying the buffer did not open it again.
      line.SendByte('y');
      for (auto& other : more) {
        other->SendByte('z');
        // A refused byte leaves nothing to write. A line that still wants to write took the 'z'
        // after the signal.
        if (other->WantsWrite()) std::_Exit(4);
      }
      char heard[8] = {};
      if (recv(pair.caller, heard, sizeof heard, MSG_DONTWAIT) != 1 || heard[0] != 'a')
        std::_Exit(2);
      // The exit code names the failure: 1 for a carrier still up, 3 for output still waiting, 0
      // when both are as they should be.
      std::_Exit(line.Carrier() ? 1 : line.WantsWrite() ? 3 : 0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "") << sig;
  }
}

TEST(SignalsDeathTest, WithoutALineTerminateEndsTheProgram) {
  auto run = [] {
    signals::Install(false);
    raise(SIGTERM);
    // Reached only if the signal did not end the process, and then the exit code makes the test
    // fail.
    std::_Exit(1);
  };
  EXPECT_EXIT(run(), testing::KilledBySignal(SIGTERM), "");
}

TEST(SignalsDeathTest, FatalSignalRestoresTheTerminal) {
  Pty pty;
  auto run = [&pty] {
    signals::Install(true);
    signals::AtFatalSignal(fd_modes::Restore);
    // Raw mode is set in the child on the terminal the parent holds too, so without the restore
    // the parent would find ICANON off at the end.
    fd_modes::MakeRaw(pty.slave);
    raise(SIGQUIT);
  };
  // Restoring the terminal must not swallow the signal: the process still has to die of SIGQUIT,
  // so that whoever started it sees the true cause.
  EXPECT_EXIT(run(), testing::KilledBySignal(SIGQUIT), "");
  termios after;
  tcgetattr(pty.slave, &after);
  EXPECT_NE(after.c_lflag & ICANON, 0u);
}

}  // namespace
