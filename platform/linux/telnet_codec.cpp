// The telnet state machine: one flat switch on the state for the byte stream, one table for
// the option rules.
#include "platform/linux/telnet_codec.h"

namespace telnet {

namespace {

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
constexpr uint8_t kNul = 0;

enum class Reply : uint8_t { kNone, kAccept, kRefuse };

struct Transition {
  OptionState next;
  Reply reply;
};

// The Q method for one side of an option, by what the peer asked and the state we are in.
// A request to enable an option we do not support is refused and leaves it at kNo.
constexpr Transition kEnableAsked[4] = {
    /* kNo      */ {OptionState::kYes, Reply::kAccept},
    /* kYes     */ {OptionState::kYes, Reply::kNone},
    /* kWantNo  */ {OptionState::kNo, Reply::kNone},  // our disable answered by enable
    /* kWantYes */ {OptionState::kYes, Reply::kNone},
};
constexpr Transition kDisableAsked[4] = {
    /* kNo      */ {OptionState::kNo, Reply::kNone},
    /* kYes     */ {OptionState::kNo, Reply::kRefuse},
    /* kWantNo  */ {OptionState::kNo, Reply::kNone},
    /* kWantYes */ {OptionState::kNo, Reply::kNone},
};

constexpr bool SupportedLocally(uint8_t option) {
  return option == kBinary || option == kEcho || option == kSuppressGoAhead;
}
constexpr bool SupportedRemotely(uint8_t option) {
  return option == kBinary || option == kSuppressGoAhead;
}

void Put(std::vector<uint8_t>& out, uint8_t verb, uint8_t option) {
  out.push_back(kIac);
  out.push_back(verb);
  out.push_back(option);
}

}  // namespace

void Codec::Start(std::vector<uint8_t>& replies) {
  for (uint8_t option : {kEcho, kSuppressGoAhead, kBinary}) {
    local_[option] = OptionState::kWantYes;
    Put(replies, kWill, option);
  }
  for (uint8_t option : {kBinary, kSuppressGoAhead}) {
    remote_[option] = OptionState::kWantYes;
    Put(replies, kDo, option);
  }
}

void Codec::Resume() {
  for (uint8_t option : {kEcho, kSuppressGoAhead, kBinary}) local_[option] = OptionState::kYes;
  for (uint8_t option : {kBinary, kSuppressGoAhead}) remote_[option] = OptionState::kYes;
}

void Codec::Decode(const uint8_t* in, size_t count, std::vector<uint8_t>& data,
                   std::vector<uint8_t>& replies) {
  for (size_t i = 0; i < count; ++i) Step(in[i], data, replies);
}

void Codec::Step(uint8_t byte, std::vector<uint8_t>& data, std::vector<uint8_t>& replies) {
  switch (state_) {
    case State::kAfterCr:
      state_ = State::kData;
      if (byte == kNul || byte == kLf) return;
      [[fallthrough]];
    case State::kData:
      if (byte == kIac) {
        state_ = State::kIac;
      } else {
        data.push_back(byte);
        if (byte == kCr) state_ = State::kAfterCr;
      }
      return;
    case State::kIac:
      AfterIac(byte);
      if (byte == kIac) data.push_back(kIac);
      return;
    case State::kWill:
    case State::kWont:
    case State::kDo:
    case State::kDont: {
      static constexpr uint8_t kVerbs[] = {kWill, kWont, kDo, kDont};
      uint8_t verb = kVerbs[static_cast<int>(state_) - static_cast<int>(State::kWill)];
      state_ = State::kData;
      Negotiate(verb, byte, replies);
      return;
    }
    case State::kSb:
      if (byte == kIac) {
        state_ = State::kSbIac;
      } else if (++subnegotiationLength_ > kSubnegotiationCap) {
        state_ = State::kData;
      }
      return;
    case State::kSbIac:
      if (byte == kSe) {
        state_ = State::kData;
      } else if (byte == kIac) {
        state_ = ++subnegotiationLength_ > kSubnegotiationCap ? State::kData : State::kSb;
      } else {
        AfterIac(byte);  // a command inside a subnegotiation ends it
      }
      return;
  }
}

// The byte after IAC (outside a subnegotiation's data).
void Codec::AfterIac(uint8_t byte) {
  switch (byte) {
    case kWill: state_ = State::kWill; break;
    case kWont: state_ = State::kWont; break;
    case kDo: state_ = State::kDo; break;
    case kDont: state_ = State::kDont; break;
    case kSb:
      state_ = State::kSb;
      subnegotiationLength_ = 0;
      break;
    default: state_ = State::kData; break;  // IAC IAC (the caller adds the data byte), NOP, GA...
  }
}

void Codec::Negotiate(uint8_t verb, uint8_t option, std::vector<uint8_t>& replies) {
  bool remoteSide = verb == kWill || verb == kWont;
  bool enable = verb == kWill || verb == kDo;
  OptionState& state = remoteSide ? remote_[option] : local_[option];
  bool supported = remoteSide ? SupportedRemotely(option) : SupportedLocally(option);

  Transition t = (enable ? kEnableAsked : kDisableAsked)[static_cast<int>(state)];
  if (enable && state == OptionState::kNo && !supported) t = {OptionState::kNo, Reply::kRefuse};
  state = t.next;
  if (t.reply == Reply::kAccept) Put(replies, remoteSide ? kDo : kWill, option);
  if (t.reply == Reply::kRefuse) Put(replies, remoteSide ? kDont : kWont, option);
}

bool Codec::Escaped(uint8_t ch) const {
  return ch == kIac || (ch == kCr && local_[kBinary] != OptionState::kYes);
}

size_t Codec::Encode(uint8_t ch, uint8_t* out) const {
  out[0] = ch;
  if (Escaped(ch)) {
    out[1] = ch == kIac ? uint8_t{kIac} : kNul;
    return 2;
  }
  return 1;
}

size_t Codec::AsItIs(const uint8_t* data, size_t count) const {
  size_t n = 0;
  while (n < count && !Escaped(data[n])) ++n;
  return n;
}

}  // namespace telnet
