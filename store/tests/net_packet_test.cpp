// Packets on the wire: encoding, the gatherer over split and merged receives, lengths a
// peer must not be able to use against the receiver, and the constants peers depend on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net_packet.h"

namespace net_packet_test {

using namespace vaultrin::net;

struct Got {
  uint8_t type;
  std::vector<uint8_t> payload;
  bool operator==(const Got&) const = default;
};

class Recorder : public PacketGatherer::Sink {
 public:
  bool OnPacket(uint8_t type, const uint8_t* payload, size_t n) override {
    got.push_back({type, std::vector<uint8_t>(payload, payload + n)});
    return stop_after == 0 || got.size() < stop_after;
  }
  std::vector<Got> got;
  size_t stop_after = 0;
};

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(NetPacket, VersionReplyIsTheFourteenBytesEveryPeerExpects) {
  const auto reply = EncodeReply(kReplyVersion, reinterpret_cast<const uint8_t*>(kVersionText.data()),
                                 kVersionText.size());
  const std::vector<uint8_t> want = {0x01, 0x09, 0x00, 0x00, 0x00, 0x03, 'V', 'e', 'r', ':', '0', '0', '.', '4'};
  EXPECT_EQ(reply, want);
}

TEST(NetPacket, HeaderLayoutAndEmptyPayload) {
  EXPECT_EQ(EncodePacket(3, nullptr, 0), (std::vector<uint8_t>{3, 0, 0, 0, 0}));
  EXPECT_EQ(EncodeIdRequest(kPacketRead, 0x12345678), (std::vector<uint8_t>{4, 4, 0, 0, 0, 0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(EncodeValueReply(0xffffff9c),  // handle -100
            (std::vector<uint8_t>{1, 5, 0, 0, 0, 7, 0x9c, 0xff, 0xff, 0xff}));
  EXPECT_EQ(EncodeReply(kReplyData, nullptr, 0), (std::vector<uint8_t>{1, 1, 0, 0, 0, 4}));
}

// The mask is shared by every copy of the program that ever connected: pinned here.
TEST(NetPacket, PasswordMaskIsPinned) {
  const std::array<uint8_t, 16> pinned = {0xa3, 0x5e, 0x17, 0xc9, 0x62, 0x0d, 0xf4, 0x8b,
                                          0x3c, 0x91, 0x4a, 0xe6, 0x2f, 0x78, 0xd5, 0x06};
  EXPECT_EQ(kPasswordMask, pinned);
  EXPECT_EQ(MaskPassword(""), (std::array<uint8_t, 16>{}));
  const auto abc = MaskPassword("abc");
  EXPECT_EQ(abc[0], 'a' ^ 0xa3);
  EXPECT_EQ(abc[2], 'c' ^ 0x17);
  EXPECT_EQ(abc[3], 0);
  EXPECT_EQ(abc[15], 0);
  // Longer passwords are compared on their first 16 bytes.
  EXPECT_EQ(MaskPassword("0123456789abcdefXYZ"), MaskPassword("0123456789abcdef"));
  EXPECT_NE(MaskPassword("0123456789abcdeX"), MaskPassword("0123456789abcdef"));
}

// The same stream cut into receives of every size gives the same packets in order.
TEST(NetPacket, GathererCutsAnyReceivePatternIntoTheSamePackets) {
  const std::vector<uint8_t> big(3000, 0x5a);
  const auto stream = Cat({EncodeIdRequest(kPacketRead, 7), EncodePacket(0, nullptr, 0), EncodePacket(3, big),
                           EncodeReply(kReplyVersion, reinterpret_cast<const uint8_t*>("Ver:00.4"), 8),
                           EncodePacket(kPacketSort, nullptr, 0)});
  const std::vector<Got> want = {{4, {7, 0, 0, 0}},
                                 {0, {}},
                                 {3, big},
                                 {1, {3, 'V', 'e', 'r', ':', '0', '0', '.', '4'}},
                                 {17, {}}};
  for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{9}, size_t{1024}, stream.size()}) {
    SCOPED_TRACE(piece);
    PacketGatherer g;
    Recorder r;
    for (size_t at = 0; at < stream.size(); at += piece)
      ASSERT_TRUE(g.Feed(stream.data() + at, std::min(piece, stream.size() - at), &r));
    EXPECT_EQ(r.got, want);
    EXPECT_EQ(g.gathered(), 0u);
  }
}

TEST(NetPacket, ReadRequestSplitOverThreeReceivesIsDispatchedOnce) {
  const auto req = EncodeIdRequest(kPacketRead, 42);
  PacketGatherer g;
  Recorder r;
  ASSERT_TRUE(g.Feed(req.data(), 2, &r));
  EXPECT_EQ(g.expected(), kHeaderSize);
  ASSERT_TRUE(g.Feed(req.data() + 2, 4, &r));
  EXPECT_EQ(g.expected(), 9u);
  EXPECT_TRUE(r.got.empty());
  ASSERT_TRUE(g.Feed(req.data() + 6, 3, &r));
  ASSERT_EQ(r.got.size(), 1u);
  EXPECT_EQ(r.got[0], (Got{4, {42, 0, 0, 0}}));
}

// A peer-chosen length above the cap ends the stream at once, before any memory is taken
// for it; a length at the cap is gathered as bytes come.
TEST(NetPacket, LengthsAboveTheCapAreRefused) {
  struct Case {
    uint32_t len;
    bool accepted;
  } cases[] = {{kMaxPayload, true}, {kMaxPayload + 1, false}, {0xffffffffu, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.len);
    std::vector<uint8_t> header = {3};
    AppendU32(&header, c.len);
    PacketGatherer g;
    Recorder r;
    EXPECT_EQ(g.Feed(header.data(), header.size(), &r), c.accepted);
    EXPECT_TRUE(r.got.empty());
    EXPECT_LE(g.gathered(), kHeaderSize);
  }
  PacketGatherer small;
  small.set_max_payload(4);
  Recorder r;
  const auto ok = EncodeIdRequest(kPacketRead, 1);
  const auto too_long = EncodePacket(3, std::vector<uint8_t>(5, 1));
  const auto stream = Cat({ok, too_long, ok});
  EXPECT_FALSE(small.Feed(stream.data(), stream.size(), &r));
  EXPECT_EQ(r.got.size(), 1u);  // nothing after the bad header is dispatched
}

TEST(NetPacket, SinkCanStopTheStreamBetweenPackets) {
  const auto one = EncodeIdRequest(kPacketPassword, 1);
  const auto stream = Cat({one, one, one});
  PacketGatherer g;
  Recorder r;
  r.stop_after = 2;
  EXPECT_FALSE(g.Feed(stream.data(), stream.size(), &r));
  EXPECT_EQ(r.got.size(), 2u);
}

}  // namespace net_packet_test
