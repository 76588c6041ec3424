/*
 * Encodes packets into single byte vectors and cuts a received stream back into packets. Feed
 * first gathers the five header bytes, then raises its target to header plus payload, and gives
 * the packet to the sink once the target is reached. Progress is kept in packet_ and expected_
 * between calls, so a packet may arrive in any number of pieces.
 */
#include "net_packet.h"

#include <algorithm>

#include "store_file.h"

namespace vaultrin::net {

std::array<uint8_t, kPasswordSize> MaskPassword(std::string_view password) {
  std::array<uint8_t, kPasswordSize> out{};
  const size_t n = std::min(password.size(), kPasswordSize);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(static_cast<uint8_t>(password[i]) ^ kPasswordMask[i]);
  return out;
}

void AppendU32(std::vector<uint8_t>* out, uint32_t v) {
  uint8_t b[4];
  StoreU32(b, v);
  out->insert(out->end(), b, b + 4);
}

std::vector<uint8_t> EncodePacket(uint8_t type, const uint8_t* payload, size_t n) {
  std::vector<uint8_t> out;
  out.reserve(kHeaderSize + n);
  out.push_back(type);
  AppendU32(&out, static_cast<uint32_t>(n));
  if (n) out.insert(out.end(), payload, payload + n);
  return out;
}

std::vector<uint8_t> EncodePacket(uint8_t type, const std::vector<uint8_t>& payload) {
  return EncodePacket(type, payload.data(), payload.size());
}

std::vector<uint8_t> EncodeReply(uint8_t sub_type, const uint8_t* data, size_t n) {
  std::vector<uint8_t> out;
  out.reserve(kHeaderSize + 1 + n);
  out.push_back(kPacketReply);
  // The length counts the sub-type byte: a value reply carries 4 data bytes, announces 5 and is 10
  // bytes long in all.
  AppendU32(&out, static_cast<uint32_t>(n + 1));
  out.push_back(sub_type);
  if (n) out.insert(out.end(), data, data + n);
  return out;
}

std::vector<uint8_t> EncodeValueReply(uint32_t value) {
  uint8_t b[4];
  StoreU32(b, value);
  return EncodeReply(kReplyValue, b, 4);
}

std::vector<uint8_t> EncodeIdRequest(uint8_t type, uint32_t id) {
  uint8_t b[4];
  StoreU32(b, id);
  return EncodePacket(type, b, 4);
}

void PacketGatherer::Reset() {
  packet_.clear();
  expected_ = kHeaderSize;
}

bool PacketGatherer::Feed(const uint8_t* data, size_t n, Sink* sink) {
  while (n > 0) {
    // Never reaches past the current packet, so bytes of the next one stay in data for another
    // round. packet_ is shorter than expected_ here, so each round takes at least one byte.
    const size_t take = std::min(n, expected_ - packet_.size());
    packet_.insert(packet_.end(), data, data + take);
    data += take;
    n -= take;
    if (packet_.size() == kHeaderSize && expected_ == kHeaderSize) {
      const uint32_t len = LoadU32(packet_.data() + 1);
      if (len > max_payload_) {
        Reset();
        return false;
      }
      // With a payload of 3 the target goes from 5 to 8. With an empty payload it stays 5, and the
      // test below delivers the packet at once.
      expected_ = kHeaderSize + len;
    }
    if (packet_.size() == expected_) {
      // The packet is moved out first, so a sink that feeds or resets does no harm.
      std::vector<uint8_t> packet;
      packet.swap(packet_);
      Reset();
      const bool go_on = sink->OnPacket(packet[0], packet.data() + kHeaderSize, packet.size() - kHeaderSize);
      if (!go_on) return false;
    }
  }
  return true;
}

}  // namespace vaultrin::net
