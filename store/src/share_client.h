// ShareClient: the client role. ffnConnect connects to a share and starts ClientThread,
// which sends the password, gathers the server's packets and posts the packets that are
// not replies as events. Remote requests (element reads, layout slots, types, queries,
// sorts, file operations) are made from the program's thread one at a time and wait for
// their reply (WaitServerReply): 10 seconds, then the "TIMEOUT" question; Yes waits three
// more periods before asking again, No fails the request. A request also fails at once
// when the connection ends.
//
// While a request waits, the requesting thread reads the socket itself (the receive lock
// keeps the client thread out meanwhile), so its answer reaches it without a hand-over
// between threads, which would cost a round trip a second wake-up. Packets that arrive
// then are handled as the client thread handles them.
//
// A client serves nothing: request packets that a server sends are ignored, so a share
// can never read or change the client's own store.
#ifndef VAULTRIN_SHARE_CLIENT_H
#define VAULTRIN_SHARE_CLIENT_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net_packet.h"
#include "net_socket.h"
#include "store_file.h"

namespace vaultrin::net {

class ShareClient : public PacketGatherer::Sink {
 public:
  static constexpr std::chrono::seconds kReplyWait{10};
  static constexpr int kSilentWaitsAfterYes = 3;
  // How often a read whose byte sum is wrong is asked for again (unless cancelled).
  static constexpr int kChecksumRetries = 3;
  static constexpr std::chrono::seconds kConnectTime{10};
  static constexpr std::chrono::seconds kDisconnectGrace{5};
  static constexpr size_t kUploadChunk = 10'000;
  static constexpr uint32_t kMaxReplyPayload = 1u << 30;

  ~ShareClient() override;

  bool Connect(const std::string& host, const std::string& password, uint16_t port_value, std::string* error);
  // ffnDisConnect: shuts down the sending side; the thread ends when the server closes
  // (or after a grace period). False when not connected.
  bool Disconnect();
  bool connected() const { return connected_.load(); }
  void Join();

  bool SendUserData(const uint8_t* p, size_t n);

  // Remote requests. Each returns false on any failure (not connected, send failed, no
  // answer, empty answer). Once the connection is being closed (Disconnect) a request fails
  // at once: the server closes its side when it sees ours end, so it would answer nothing.
  bool Request(uint8_t type, const std::vector<uint8_t>& payload, uint8_t reply_sub_type, std::vector<uint8_t>* answer);
  // flnReadEl: the element's stored (scrambled) bytes, byte sum checked.
  bool ReadElement(uint32_t id, std::vector<uint8_t>* stored);
  bool ReadLayout(uint32_t id, LayoutSlot* slot);
  bool ReadType(uint32_t id, int32_t* type);
  // ffnFileOperation; see vaultrin.h.
  int32_t FileOperation(int32_t op, const std::string& path, int32_t id);

  bool OnPacket(uint8_t type, const uint8_t* payload, size_t n) override;

  // Why the last request got no usable answer from the serving copy because of the
  // connection (closing, ended, not sent, no answer in time, damaged on the way); empty
  // when it was answered, even with an empty answer (the serving copy had nothing to give).
  std::string transfer_failure();
  // A connection was made since the program started, whether or not it still stands.
  bool was_connected() const { return was_connected_.load(); }

 private:
  bool Fail(const std::string& why);
  void Run();
  bool WaitServerReply(std::vector<uint8_t>* answer);
  // The waiting request's side of the receiving: waits at most the slice for bytes and
  // feeds them to the gatherer. A closed or broken stream fails the waiting request and
  // makes the client thread end the connection.
  void ReceiveForRequest(std::chrono::milliseconds slice);
  void EndUpload();

  std::atomic<bool> connected_{false};
  std::atomic<bool> was_connected_{false};
  std::atomic<bool> disconnect_{false};
  std::thread thread_;
  std::shared_ptr<Socket> socket_;
  std::unique_ptr<WakePipe> wake_;
  std::array<uint8_t, kPasswordSize> password_{};
  // Who reads the socket and feeds the gatherer: the client thread, or a request that
  // waits for its answer. Also guards closing the socket against a request's read.
  std::mutex recv_m_;
  PacketGatherer gatherer_;
  std::vector<uint8_t> request_buf_;
  // Set by a request that found the stream closed or broken: the client thread ends.
  std::atomic<bool> stream_ended_{false};

  std::mutex request_m_;  // one request at a time
  // The reply area, filled by the thread for the request that waits.
  std::mutex reply_m_;
  int waiting_sub_type_ = -1;  // -1: no request waits; replies then are dropped
  // Requests given up on before their reply came. The server answers every request, in
  // order, so the next this many answers belong to them and are dropped; otherwise a late
  // answer would be taken for the next request's.
  int abandoned_ = 0;
  bool replied_ = false;
  bool gone_ = false;
  std::vector<uint8_t> reply_;
  std::string failure_;  // see transfer_failure

  // The current upload.
  std::string upload_path_;
  std::FILE* upload_file_ = nullptr;
  uint32_t upload_size_ = 0;
  int32_t upload_handle_ = 0;
  uint32_t upload_index_ = 0;
};

ShareClient& Client();

// While connected as a client, element reads go to the server: *plain gets element id's
// bytes, unscrambled, and *ok tells the outcome. Returns false (nothing done) when not
// connected, so the caller reads locally. The element cache is not used. The caller
// holds no database lock meanwhile (the client thread only fills the reply area); it
// takes the lock afterwards to fill the element buffer.
bool ReadThroughShare(uint32_t id, bool* ok, std::vector<uint8_t>* plain);

// Why the last element read failed on the way to or from the serving copy, not in a file:
// the connection closing or ended, no answer in time, bytes damaged on the way. Empty
// after a read that succeeded, that the serving copy answered empty (the element is
// missing or damaged in its file), or that did not go to a serving copy while connected.
std::string LastReadTransferFailure();

}  // namespace vaultrin::net

#endif
