// The telnet codec: input split across reads, option rules, subnegotiations, Enter, output.
#include "platform/linux/telnet_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using telnet::OptionState;

constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr uint8_t NOP = 241, GA = 249, AYT = 246;
constexpr uint8_t BINARY = 0, ECHO_ = 1, SGA = 3, TTYPE = 24, NAWS = 31;

using Bytes = std::vector<uint8_t>;

// Takes int values so that a braced list can mix command bytes, characters and numbers, each cut
// to one byte.
Bytes Of(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// data is the caller's input with the protocol taken out, and replies is what has to be sent back
// to the client.
struct Decoded {
  Bytes data;
  Bytes replies;
};

// A codec that has sent its offers, fed the chunks one read at a time.
Decoded Feed(telnet::Codec& codec, const std::vector<Bytes>& chunks) {
  Bytes offers;
  // The offers are thrown away, but the call matters: it makes the codec wait for answers, so a
  // later DO ECHO is taken as an answer and not as a new request.
  codec.Start(offers);
  Decoded out;
  // The output is appended over all the chunks, while the codec keeps a half-read command or a
  // pending CR between calls.
  for (const Bytes& chunk : chunks) codec.Decode(chunk.data(), chunk.size(), out.data, out.replies);
  return out;
}

struct Case {
  const char* name;
  std::vector<Bytes> chunks;
  Bytes data;
  Bytes replies;
};

TEST(TelnetCodec, DecodesInputAcrossReads) {
  std::string big(telnet::kSubnegotiationCap, 'z');
  const Case cases[] = {
      {"plain text", {Text("hello")}, Text("hello"), {}},
      {"IAC IAC is one 0xFF", {Of({'a', IAC, IAC, 'b'})}, Of({'a', 0xFF, 'b'}), {}},
      {"IAC IAC split", {Of({'a', IAC}), Of({IAC, 'b'})}, Of({'a', 0xFF, 'b'}), {}},
      {"CR NUL", {Of({'x', 13, 0, 'y'})}, Of({'x', 13, 'y'}), {}},
      {"CR LF", {Of({13, 10})}, Of({13}), {}},
      {"CR at end of a read, NUL in the next", {Of({13}), Of({0, 'q'})}, Of({13, 'q'}), {}},
      {"CR at end of a read, LF in the next", {Of({13}), Of({10})}, Of({13}), {}},
      {"bare CR then a key", {Of({13, 'k'})}, Of({13, 'k'}), {}},
      {"two Enters", {Of({13, 0, 13, 10})}, Of({13, 13}), {}},
      {"LF without CR stays", {Of({10})}, Of({10}), {}},
      {"CR then a command", {Of({13, IAC, NOP, 'a'})}, Of({13, 'a'}), {}},
      {"NOP, GA, AYT ignored", {Of({IAC, NOP, 'a', IAC, GA, IAC, AYT, 'b'})}, Text("ab"), {}},
      {"unknown DO refused", {Of({IAC, DO, TTYPE})}, {}, Of({IAC, WONT, TTYPE})},
      {"unknown WILL refused", {Of({IAC, WILL, NAWS})}, {}, Of({IAC, DONT, NAWS})},
      {"refusal once per request, no loop on the answers",
       {Of({IAC, DO, TTYPE, IAC, DONT, TTYPE, IAC, WONT, NAWS})},
       {},
       Of({IAC, WONT, TTYPE})},
      {"option command split over three reads",
       {Of({'a', IAC}), Of({WILL}), Of({NAWS, 'b'})},
       Text("ab"),
       Of({IAC, DONT, NAWS})},
      {"answers to our offers need no reply",
       {Of({IAC, DO, ECHO_, IAC, DO, SGA, IAC, DO, BINARY, IAC, WILL, BINARY, IAC, WILL, SGA})},
       {},
       {}},
      {"the caller refuses our offers", {Of({IAC, DONT, ECHO_, IAC, WONT, BINARY})}, {}, {}},
      {"subnegotiation skipped", {Of({IAC, SB, TTYPE, 0, 'v', 't', IAC, SE, 'x'})}, Text("x"), {}},
      {"subnegotiation with IAC IAC inside",
       {Of({IAC, SB, NAWS, 0, IAC, IAC, 0, 24, IAC, SE, 'y'})},
       Text("y"),
       {}},
      {"subnegotiation split",
       {Of({IAC, SB}), Of({NAWS, 0, 80, IAC}), Of({SE, 'z'})},
       Text("z"),
       {}},
      {"command inside a subnegotiation ends it",
       {Of({IAC, SB, TTYPE, 1, IAC, WILL, NAWS, 'w'})},
       Text("w"),
       Of({IAC, DONT, NAWS})},
      {"oversized subnegotiation given up at the cap",
       {Of({IAC, SB}), Text(big), Text("zok")},
       Text("ok"),
       {}},
  };
  for (const Case& c : cases) {
    telnet::Codec codec;
    Decoded got = Feed(codec, c.chunks);
    EXPECT_EQ(got.data, c.data) << c.name;
    EXPECT_EQ(got.replies, c.replies) << c.name;
  }
}

TEST(TelnetCodec, StartOffersAndOptionStates) {
  telnet::Codec codec;
  Bytes offers;
  codec.Start(offers);
  EXPECT_EQ(offers, Of({IAC, WILL, ECHO_, IAC, WILL, SGA, IAC, WILL, BINARY, IAC, DO, BINARY, IAC,
                        DO, SGA}));
  EXPECT_EQ(codec.Local(BINARY), OptionState::kWantYes);

  Decoded out;
  Bytes in = Of({IAC, DO, BINARY, IAC, WILL, BINARY, IAC, DONT, ECHO_});
  codec.Decode(in.data(), in.size(), out.data, out.replies);
  EXPECT_TRUE(out.replies.empty());
  EXPECT_EQ(codec.Local(BINARY), OptionState::kYes);
  EXPECT_EQ(codec.Remote(BINARY), OptionState::kYes);
  EXPECT_EQ(codec.Local(ECHO_), OptionState::kNo);

  // Enabled options: turning one off is acknowledged; asking again is agreed to again.
  in = Of({IAC, WONT, BINARY, IAC, WILL, BINARY, IAC, DO, ECHO_});
  codec.Decode(in.data(), in.size(), out.data, out.replies);
  EXPECT_EQ(out.replies, Of({IAC, DONT, BINARY, IAC, DO, BINARY, IAC, WILL, ECHO_}));
  EXPECT_EQ(codec.Remote(BINARY), OptionState::kYes);
  EXPECT_TRUE(out.data.empty());
}

// Both ends run the same codec, so each offers to echo and neither asks the other to. Each refuses
// the other's echo, while BINARY is agreed in both directions.
TEST(TelnetCodec, TwoCodecsSettleTheirOffers) {
  telnet::Codec door, client;
  Bytes toDoor, toClient;
  door.Start(toClient);
  client.Start(toDoor);
  int rounds = 0;
  // Each round delivers what both sides sent in the one before. The first carries the offers and
  // the second the refusals, after which nothing is left to send. The limit of 8 ends the loop if
  // the two sides never settle.
  for (; rounds < 8 && !(toDoor.empty() && toClient.empty()); ++rounds) {
    Bytes nextToDoor, nextToClient, data;
    door.Decode(toDoor.data(), toDoor.size(), data, nextToClient);
    client.Decode(toClient.data(), toClient.size(), data, nextToDoor);
    EXPECT_TRUE(data.empty());
    // The new replies become the next round's input, and the bytes already delivered go away with
    // the old buffers.
    toDoor.swap(nextToDoor);
    toClient.swap(nextToClient);
  }
  EXPECT_LE(rounds, 2);
  EXPECT_EQ(door.Local(BINARY), OptionState::kYes);
  EXPECT_EQ(door.Remote(BINARY), OptionState::kYes);
  EXPECT_EQ(door.Remote(ECHO_), OptionState::kNo) << "the door refuses the client's echo";
}

TEST(TelnetCodec, EncodesOutput) {
  telnet::Codec codec;
  Bytes offers;
  codec.Start(offers);
  // Encode writes into a buffer of kMaxEncoded bytes and returns how many it used, because one
  // character may become two.
  auto encode = [&codec](uint8_t ch) {
    uint8_t out[telnet::kMaxEncoded];
    size_t n = codec.Encode(ch, out);
    return Bytes(out, out + n);
  };
  EXPECT_EQ(encode(0xFF), Of({IAC, IAC}));
  EXPECT_EQ(encode('a'), Of({'a'}));
  EXPECT_EQ(encode(27), Of({27}));
  // Outside BINARY a bare CR isn't allowed in telnet, so a NUL follows it.
  EXPECT_EQ(encode(13), Of({13, 0})) << "CR before our BINARY is agreed";

  Decoded out;
  // The client's DO covers the direction from us to it, which is the one Encode depends on. No
  // WILL is needed for the CR to go out alone.
  Bytes in = Of({IAC, DO, BINARY});
  codec.Decode(in.data(), in.size(), out.data, out.replies);
  EXPECT_EQ(encode(13), Of({13})) << "CR in BINARY";
  EXPECT_EQ(encode(0xFF), Of({IAC, IAC})) << "IAC is doubled in BINARY too";
}

// A codec taking over a line whose options the door's codec agreed: CR goes bare at once, and
// a caller who then turns BINARY off is answered and gets CR NUL again.
TEST(TelnetCodec, ResumeKeepsTheAgreedOptions) {
  telnet::Codec codec;
  codec.Resume();
  uint8_t out[telnet::kMaxEncoded];
  EXPECT_EQ(codec.Encode(13, out), 1u);
  EXPECT_EQ(codec.Remote(BINARY), OptionState::kYes);
  EXPECT_EQ(codec.Local(ECHO_), OptionState::kYes);

  Decoded decoded;
  Bytes in = Of({IAC, DONT, BINARY, 'x'});
  codec.Decode(in.data(), in.size(), decoded.data, decoded.replies);
  EXPECT_EQ(decoded.replies, Of({IAC, WONT, BINARY}));
  EXPECT_EQ(decoded.data, Of({'x'}));
  ASSERT_EQ(codec.Encode(13, out), 2u);
  EXPECT_EQ(out[1], 0);
}

}  // namespace
