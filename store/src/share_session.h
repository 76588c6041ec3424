// ServerSession: what a sharing store does with the packets of one client connection,
// apart from the socket: login, remote reads, uploads, deletions, queries and sorts.
// The server thread feeds it received bytes; tests and the fuzz target feed it directly.
//
// Before the client's password has passed, only the version check and the password
// packet are acted on; a wrong password ends the connection. Until the program admits the
// connection (the first access level above 0), its packets stay as small as a login. Uploads, deletions, queries
// and sorts, like reads, need bit 0 of the access level that the program grants with
// ffnSetAccessLevel. Element ids 1 to 3 (the database's own head elements) are never
// replaced or deleted for a client.
//
// Handlers that touch the store take the database lock (it may ask the program's message
// callback the "TIMEOUT" question, on this session's thread). One session is used by one
// thread at a time; access_level may be set from another thread.
#ifndef VAULTRIN_SHARE_SESSION_H
#define VAULTRIN_SHARE_SESSION_H

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "net_packet.h"

namespace vaultrin::net {

// Upload places of a share, shared by its clients. A place is taken by an announcement
// and given back when its upload completes, fails or its client leaves.
class UploadTable {
 public:
  static constexpr int kPlaces = 128;
  static constexpr int kPlacesPerClient = 8;
  // Bytes held by all unfinished uploads together.
  static constexpr uint64_t kMaxHeldBytes = uint64_t{256} << 20;

  // Upload handle (-place - 100), or 0 when refused.
  int32_t Announce(uint32_t client, uint32_t size, uint32_t target);
  enum class Chunk { kMore, kComplete, kRefused };
  // kComplete hands out the file bytes and the target, and frees the place.
  Chunk Add(uint32_t client, int32_t handle, const uint8_t* p, size_t n, std::vector<uint8_t>* file,
            uint32_t* target);
  void DropClient(uint32_t client);
  int open();

 private:
  struct Place {
    bool used = false;
    uint32_t client = 0;
    uint32_t size = 0;
    uint32_t target = 0;
    std::vector<uint8_t> bytes;
  };
  std::mutex m_;
  std::array<Place, kPlaces> places_;
  uint64_t held_ = 0;
};

class ServerSession : public PacketGatherer::Sink {
 public:
  using SendFn = std::function<bool(const std::vector<uint8_t>&)>;

  // masked_password: the server's own masked password, compared with packet 5.
  ServerSession(uint32_t client_id, const std::array<uint8_t, kPasswordSize>& masked_password, UploadTable* uploads,
                SendFn send);
  ~ServerSession() override;

  // Received bytes; false when the connection must be closed (wrong password, oversized
  // packet).
  bool Receive(const uint8_t* data, size_t n);

  uint32_t id() const { return id_; }
  bool authenticated() const { return authenticated_; }
  std::atomic<int32_t> access_level{0};
  // The program logged the connection in; from then on it is one of the clients and not a
  // pending connection. Set from the program's thread; never taken back.
  bool admitted() const { return admitted_.load() || access_level.load() != 0; }
  void Admit() { admitted_ = true; }

  bool OnPacket(uint8_t type, const uint8_t* payload, size_t n) override;

 private:
  bool may_use_store() const { return authenticated_ && (access_level.load() & 1) != 0; }
  void Reply(uint8_t sub_type, const uint8_t* data = nullptr, size_t n = 0);
  void HandleRead(const uint8_t* payload, size_t n);
  void HandleLayout(const uint8_t* payload, size_t n);
  void HandleType(const uint8_t* payload, size_t n);
  void HandleFileOperation(const uint8_t* payload, size_t n);
  void HandleQuery(const uint8_t* payload, size_t n);
  void HandleSort(const uint8_t* payload, size_t n);
  uint32_t StoreUpload(uint32_t target, const std::vector<uint8_t>& file);

  uint32_t id_;
  std::array<uint8_t, kPasswordSize> password_;
  UploadTable* uploads_;
  SendFn send_;
  PacketGatherer gatherer_;
  bool authenticated_ = false;
  std::atomic<bool> admitted_{false};
  bool large_packets_ = false;  // the packet bound has been raised after admission
  bool closing_ = false;
  std::vector<uint8_t> scratch_;
  std::vector<uint8_t> plain_;  // the start of an element read, for the quick read check
};

// The program's rights test (ffnSetRightsCheck); thread-safe.
using RightsCheck = void (*)(int32_t client, int32_t need, const int32_t* ids, int32_t count, uint8_t* allowed,
                             void* context);
void SetRightsCheck(RightsCheck check, void* context);
// The quicker read check (ffnSetReadCheck); thread-safe.
using ReadCheck = int32_t (*)(int32_t client, int32_t id, const uint8_t* plain, int32_t have, int32_t length,
                              uint32_t changes, void* context);
void SetReadCheck(ReadCheck check, void* context);
// Bytes of an element the read check is given at most: a record's fixed part and its
// table of fields fit in them.
inline constexpr size_t kReadCheckBytes = 4096;
// Bytes served for a read of the element in place of the stored ones (nullptr: the stored
// ones); thread-safe.
void SetServedElement(uint32_t id, std::shared_ptr<const std::vector<uint8_t>> bytes);
std::shared_ptr<const std::vector<uint8_t>> ServedElement(uint32_t id);
// For each id, whether the client may use it so (need 1 read, 2 replace, 3 delete).
std::vector<uint8_t> ClientMay(uint32_t client, int32_t need, const std::vector<int32_t>& ids);

// Element ids a client may never replace or delete.
inline bool ProtectedElement(uint32_t id) { return id <= 3; }

}  // namespace vaultrin::net

#endif
