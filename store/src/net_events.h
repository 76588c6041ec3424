// The StoreNetEvent queue: how the library tells the program what happened on the
// network. Network threads post; the program's thread fetches by serial number. Posting
// calls the program's registered callback on the posting thread (a network thread, or the
// program's own thread for a few exports), which must only hand the serial on to the UI
// thread and return; it must not call back into the library.
//
// Thread-safe.
#ifndef VAULTRIN_NET_EVENTS_H
#define VAULTRIN_NET_EVENTS_H

#include <cstdint>
#include <deque>
#include <mutex>
#include <string_view>
#include <vector>

namespace vaultrin::net {

// Event codes.
inline constexpr uint32_t kEventShareStarted = 100;
inline constexpr uint32_t kEventClientConnected = 101;
inline constexpr uint32_t kEventClientClosed = 102;
inline constexpr uint32_t kEventShareEnded = 104;
inline constexpr uint32_t kEventWrongPassword = 105;
inline constexpr uint32_t kEventPasswordOk = 106;
inline constexpr uint32_t kEventConnected = 200;
inline constexpr uint32_t kEventDisconnected = 202;
inline constexpr uint32_t kEventAccessLevel = 204;
inline constexpr uint32_t kEventData = 300;
inline constexpr uint32_t kEventLayoutRequest = 301;
inline constexpr uint32_t kEventReadRequest = 302;
inline constexpr uint32_t kEventTypeRequest = 303;
inline constexpr uint32_t kEventUploadCreated = 401;
inline constexpr uint32_t kEventUploadReplaced = 402;
inline constexpr uint32_t kEventElementDeleted = 403;

struct StoreNetEvent {
  uint32_t serial = 0;
  uint32_t code = 0;
  uint32_t client = 0;
  std::vector<uint8_t> data;
};

using EventCallback = void (*)(int32_t serial, int32_t length, void* context);

class NetEventQueue {
 public:
  // QueueNetEvent: appends with the next serial, then notifies the callback (outside the
  // queue's mutex, so a callback that fetches at once does not deadlock).
  void Post(uint32_t code, uint32_t client, const uint8_t* data, size_t n);
  void Post(uint32_t code, uint32_t client, std::string_view text);
  // Removes and returns the event with this serial; false when there is none.
  bool Take(uint32_t serial, StoreNetEvent* out);
  // Removes and returns every queued event, oldest first.
  std::vector<StoreNetEvent> TakeAll();
  void SetCallback(EventCallback cb, void* context);
  size_t size();

 private:
  std::mutex m_;
  std::deque<StoreNetEvent> events_;
  uint32_t next_serial_ = 0;
  EventCallback cb_ = nullptr;
  void* context_ = nullptr;
};

NetEventQueue& Events();

}  // namespace vaultrin::net

#endif
