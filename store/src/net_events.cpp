/*
 * Queues events under one mutex and hands each out once, singly by serial or all together. Post
 * numbers and stores the event before it calls the callback, so whoever receives the serial can
 * already Take it. Events() supplies the one queue that the exports use.
 */
#include "net_events.h"

#include <algorithm>

namespace vaultrin::net {

void NetEventQueue::Post(uint32_t code, uint32_t client, const uint8_t* data, size_t n) {
  EventCallback cb;
  void* context;
  uint32_t serial;
  {
    std::lock_guard<std::mutex> lk(m_);
    StoreNetEvent e;
    e.serial = serial = next_serial_++;
    e.code = code;
    e.client = client;
    if (n) e.data.assign(data, data + n);
    events_.push_back(std::move(e));
    // Function and context are copied under the lock so that they always match. A Post that has
    // copied the old pair may still call it after SetCallback returns, so the old context must
    // stay valid that long.
    cb = cb_;
    context = context_;
  }
  if (cb) cb(static_cast<int32_t>(serial), static_cast<int32_t>(n), context);
}

void NetEventQueue::Post(uint32_t code, uint32_t client, std::string_view text) {
  Post(code, client, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

bool NetEventQueue::Take(uint32_t serial, StoreNetEvent* out) {
  std::lock_guard<std::mutex> lk(m_);
  // Serials grow in posting order and removal keeps the order, so the queue is sorted.
  auto it = std::lower_bound(events_.begin(), events_.end(), serial,
                             [](const StoreNetEvent& e, uint32_t s) { return e.serial < s; });
  // The search stops at the first serial not below the wanted one: with 3, 5 and 6 queued, asking
  // for 4 lands on 5 and is refused.
  if (it == events_.end() || it->serial != serial) return false;
  *out = std::move(*it);
  events_.erase(it);
  return true;
}

std::vector<StoreNetEvent> NetEventQueue::TakeAll() {
  std::lock_guard<std::mutex> lk(m_);
  std::vector<StoreNetEvent> out(std::make_move_iterator(events_.begin()), std::make_move_iterator(events_.end()));
  events_.clear();
  return out;
}

void NetEventQueue::SetCallback(EventCallback cb, void* context) {
  std::lock_guard<std::mutex> lk(m_);
  cb_ = cb;
  context_ = context;
}

size_t NetEventQueue::size() {
  std::lock_guard<std::mutex> lk(m_);
  return events_.size();
}

NetEventQueue& Events() {
  static NetEventQueue q;
  return q;
}

}  // namespace vaultrin::net
