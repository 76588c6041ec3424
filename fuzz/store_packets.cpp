// Fuzz target: arbitrary bytes as the stream a share receives from a client, and as the
// stream a client receives from a server, without sockets. The first byte picks whether
// the client has logged in and been granted reads, and how the stream is cut into
// receives; the rest is the stream. Every handler runs against a small open store; none
// may crash, touch memory outside its buffers, or take memory the bytes did not bring.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "net_events.h"
#include "net_packet.h"
#include "share_client.h"
#include "share_session.h"
#include "vaultrin.h"

namespace store_packets_fuzz {

int32_t Quiet(int32_t style, const char*, const char*) { return (style & 0xF) == 4 ? 7 : 1; }

const std::string& Dir() {
  static const std::string dir = [] {
    std::string t = "/tmp/qen_fuzz_packetsXXXXXX";
    if (::mkdtemp(t.data()) == nullptr) std::abort();
    return t;
  }();
  return dir;
}

// A store with the three head elements, a stored file and a record-like element.
bool MakeStore() {
  const std::string path = Dir() + "/p.qen";
  if (!ffCreate(path.c_str())) return false;
  const uint8_t file[] = {0x01, 0x00, 0x00, 0x50, 'f', 'i', 'l', 'e'};
  const uint8_t record[] = {0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 1, 0, 5, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'};
  for (int i = 0; i < 3; ++i) {
    const int32_t n = 1;
    int32_t id = 0;
    if (!ffCreateElBegin()) return false;
    ffOutArr(file, &n);
    if (!ffCreateElEnd(&id)) return false;
  }
  for (const auto& [bytes, n] : {std::pair<const uint8_t*, int32_t>{file, sizeof file}, {record, sizeof record}}) {
    int32_t id = 0;
    if (!ffCreateElBegin()) return false;
    ffOutArr(bytes, &n);
    if (!ffCreateElEnd(&id)) return false;
  }
  return true;
}

}  // namespace store_packets_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vaultrin::net;
  using namespace store_packets_fuzz;
  if (size < 1) return 0;
  ffSetMessageCallback(&Quiet);
  if (!MakeStore()) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  // Receives of 1 ... 1,024 bytes, as a socket hands them over.
  const size_t piece = mode & 0x20 ? 1 + (mode >> 6) * 3 : kReceiveSize;

  {
    UploadTable uploads;
    size_t sent = 0;
    ServerSession session(1, MaskPassword(""), &uploads, [&sent](const std::vector<uint8_t>& b) {
      sent += b.size();
      return true;
    });
    if (mode & 1) {
      const auto login = EncodePacket(kPacketPassword, MaskPassword("").data(), kPasswordSize);
      session.Receive(login.data(), login.size());
      session.access_level = (mode & 2) ? 1 : 0;
    }
    for (size_t at = 0; at < size; at += piece)
      if (!session.Receive(data + at, std::min(piece, size - at))) break;
  }
  Events().TakeAll();

  // The same bytes arriving at a client: replies nobody waits for, texts, requests it
  // must ignore.
  {
    ShareClient client;
    PacketGatherer gatherer;
    for (size_t at = 0; at < size; at += piece)
      if (!gatherer.Feed(data + at, std::min(piece, size - at), &client)) break;
  }
  Events().TakeAll();
  ffClose();
  return 0;
}
