// StorePacket: the unit that travels between a sharing store and its clients, and the
// gatherer that cuts a received byte stream into packets. Little-endian layout:
//
//   offset 0   1 byte    type
//   offset 1   4 bytes   payload length L (unsigned)
//   offset 5   L bytes   payload
//
// There is no other framing, checksum or version field; peers of every version rely on
// this layout, so it never changes. A peer controls L, so the gatherer refuses a length
// above kMaxPayload and grows its buffer only as bytes actually arrive.
#ifndef VAULTRIN_NET_PACKET_H
#define VAULTRIN_NET_PACKET_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vaultrin::net {

// Packet types.
inline constexpr uint8_t kPacketNone = 0;
inline constexpr uint8_t kPacketReply = 1;
inline constexpr uint8_t kPacketVersionCheck = 2;
inline constexpr uint8_t kPacketUserData = 3;
inline constexpr uint8_t kPacketRead = 4;
inline constexpr uint8_t kPacketPassword = 5;
inline constexpr uint8_t kPacketLayout = 6;
inline constexpr uint8_t kPacketType = 7;
inline constexpr uint8_t kPacketAccessLevel = 8;
inline constexpr uint8_t kPacketFileOperation = 9;
inline constexpr uint8_t kPacketQuery = 16;
inline constexpr uint8_t kPacketSort = 17;

// Sub-types of a reply (the first payload byte).
inline constexpr uint8_t kReplyIgnored = 2;
inline constexpr uint8_t kReplyVersion = 3;
inline constexpr uint8_t kReplyData = 4;    // read, query and sort answers
inline constexpr uint8_t kReplyLayout = 6;  // a LayoutSlot
inline constexpr uint8_t kReplyValue = 7;   // one u32: type word, upload handle, element id

inline constexpr size_t kHeaderSize = 5;
inline constexpr size_t kReceiveSize = 1024;  // bytes taken per receive and per send piece
inline constexpr size_t kPasswordSize = 16;
inline constexpr std::string_view kVersionText = "Ver:00.4";

// Largest stored file a client may upload (the attachment limit), and the largest payload
// a receiver accepts: a whole upload in one chunk plus the file-operation words, with room
// for the query and sort packets.
inline constexpr uint32_t kMaxUploadSize = 64u << 20;
inline constexpr uint32_t kMaxPayload = kMaxUploadSize + 4096;
// What a server takes before the password has passed (the version check and password).
inline constexpr uint32_t kMaxLoginPayload = 256;
// What a server takes after the password until the program has admitted the connection
// (given it an access level): the program's own login message, with room to spare.
inline constexpr uint32_t kMaxPendingPayload = 4096;

// The mask of the share password (packet 5). Every peer that ever connected to a share
// computes the same 16 bytes, so this value never changes.
inline constexpr std::array<uint8_t, kPasswordSize> kPasswordMask = {
    0xa3, 0x5e, 0x17, 0xc9, 0x62, 0x0d, 0xf4, 0x8b, 0x3c, 0x91, 0x4a, 0xe6, 0x2f, 0x78, 0xd5, 0x06};

// The password's first 16 bytes XORed with the mask; the bytes after the password are 0.
std::array<uint8_t, kPasswordSize> MaskPassword(std::string_view password);

// The whole packet: header and payload.
std::vector<uint8_t> EncodePacket(uint8_t type, const uint8_t* payload, size_t n);
std::vector<uint8_t> EncodePacket(uint8_t type, const std::vector<uint8_t>& payload);
// A reply: sub-type byte, then the data.
std::vector<uint8_t> EncodeReply(uint8_t sub_type, const uint8_t* data, size_t n);
std::vector<uint8_t> EncodeValueReply(uint32_t value);
// Type t with a 4-byte element id.
std::vector<uint8_t> EncodeIdRequest(uint8_t type, uint32_t id);

void AppendU32(std::vector<uint8_t>* out, uint32_t v);

// Cuts a byte stream into packets (the gatherer of one connection). Not thread-safe: one
// connection's bytes arrive on one thread.
class PacketGatherer {
 public:
  // What the receiver does with one complete packet: return false to stop (the connection
  // is being closed; bytes after this packet are not looked at).
  class Sink {
   public:
    virtual ~Sink() = default;
    virtual bool OnPacket(uint8_t type, const uint8_t* payload, size_t n) = 0;
  };

  // Feeds received bytes. Complete packets go to the sink in order. False when a header
  // announces more than max_payload bytes (the stream cannot be resynchronised: close the
  // connection) or when the sink asked to stop.
  bool Feed(const uint8_t* data, size_t n, Sink* sink);

  void set_max_payload(uint32_t n) { max_payload_ = n; }
  // Bytes of the packet being gathered, and the length it needs (5 until the header is
  // complete, then L + 5).
  size_t gathered() const { return packet_.size(); }
  size_t expected() const { return expected_; }
  void Reset();

 private:
  std::vector<uint8_t> packet_;
  size_t expected_ = kHeaderSize;
  uint32_t max_payload_ = kMaxPayload;
};

}  // namespace vaultrin::net

#endif
