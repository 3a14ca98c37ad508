// The telnet protocol as a door needs it, as a pure state machine: bytes from the wire in, the
// door's data bytes and the replies for the caller out. Options follow the Q method: we agree
// to ECHO, SGA and BINARY on our side and to BINARY and SGA on the caller's side, and refuse
// every other option once per request, so negotiation never loops. Subnegotiations are skipped
// up to a size cap, IAC IAC is one 0xFF data byte, and the caller's Enter (CR NUL or CR LF)
// arrives as one CR. On output IAC is doubled and, unless our side sends BINARY, CR goes as CR NUL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace telnet {

enum Command : uint8_t {
  kSe = 240,
  kNop = 241,
  kSb = 250,
  kWill = 251,
  kWont = 252,
  kDo = 253,
  kDont = 254,
  kIac = 255,
};

enum Option : uint8_t {
  kBinary = 0,
  kEcho = 1,
  kSuppressGoAhead = 3,
};

enum class OptionState : uint8_t { kNo, kYes, kWantNo, kWantYes };

// Bytes a subnegotiation may hold before it is given up and the bytes after it count as data
// again (a client that never sends IAC SE must not leave the door deaf).
constexpr size_t kSubnegotiationCap = 1024;

// Wire bytes for one output byte at most.
constexpr size_t kMaxEncoded = 2;

class Codec {
 public:
  // Our opening offers: WILL ECHO, WILL SGA, WILL BINARY, DO BINARY, DO SGA.
  void Start(std::vector<uint8_t>& replies);
  // Takes over a line on which an earlier codec's offers were agreed (the door's, for the
  // launcher after it): BINARY and SGA both ways and our ECHO stand, with nothing sent.
  void Resume();
  void Decode(const uint8_t* in, size_t count, std::vector<uint8_t>& data,
              std::vector<uint8_t>& replies);
  // The wire form of one byte of the door's output; returns how many bytes it wrote to `out`.
  size_t Encode(uint8_t ch, uint8_t* out) const;
  // How many of the bytes from `data` on Encode writes as they are: those before the first it
  // escapes.
  size_t AsItIs(const uint8_t* data, size_t count) const;

  OptionState Local(uint8_t option) const { return local_[option]; }    // what we do
  OptionState Remote(uint8_t option) const { return remote_[option]; }  // what the caller does

 private:
  // Whether Encode escapes the byte: IAC always, CR while we do not send BINARY.
  bool Escaped(uint8_t ch) const;
  enum class State : uint8_t { kData, kAfterCr, kIac, kWill, kWont, kDo, kDont, kSb, kSbIac };

  void Step(uint8_t byte, std::vector<uint8_t>& data, std::vector<uint8_t>& replies);
  void AfterIac(uint8_t byte);
  void Negotiate(uint8_t verb, uint8_t option, std::vector<uint8_t>& replies);

  State state_ = State::kData;
  size_t subnegotiationLength_ = 0;
  OptionState local_[256] = {};
  OptionState remote_[256] = {};
};

}  // namespace telnet
