/*
 * Sends bytes over a TCP socket in one of two ways and holds the small helpers around it. A plain
 * Socket blocks until everything is sent; a queued one sends what fits now and keeps the rest for
 * Flush, which is due while wants_write is true. All of this runs under send_m_, so packets from
 * different threads do not mix. WakePipe wraps an eventfd that another thread can signal.
 */
#include "net_socket.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <cstring>

#include "platform/os/clock.h"

namespace vaultrin::net {

namespace net_socket_detail {
std::atomic<qen::os::Clock*> g_clock{nullptr};
}  // namespace net_socket_detail

qen::os::Clock* NetClock() {
  qen::os::Clock* c = net_socket_detail::g_clock.load();
  return c ? c : qen::os::SystemClock();
}

// Only the pointer is kept, so the clock must outlive its use here; null brings back the system
// clock.
void SetNetClock(qen::os::Clock* clock) { net_socket_detail::g_clock.store(clock); }

Socket::Socket(int fd, bool queued) : fd_(fd), queued_(queued) {}

Socket::~Socket() { Close(); }

// Sends without waiting; *sent tells how much the socket took. False on a failed socket.
bool Socket::SendNowLocked(const uint8_t* data, size_t n, size_t* sent) {
  *sent = 0;
  while (*sent < n) {
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE, which
    // ends the process by default.
    const ssize_t k = ::send(fd_, data + *sent, n - *sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (k < 0 && errno == EINTR) continue;
    // A full socket buffer counts as success, so the caller must compare *sent with n to find what
    // is left.
    if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (k <= 0) return false;
    *sent += static_cast<size_t>(k);
  }
  return true;
}

bool Socket::Send(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> lk(send_m_);
  if (!queued_) {
    size_t done = 0;
    while (done < bytes.size()) {
      if (fd_ < 0) return false;
      const ssize_t k = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (k < 0 && errno == EINTR) continue;
      // A send timeout, such as the one TuneSocket sets, also ends here. Part of the packet may
      // already be out, so the stream cannot be continued after false.
      if (k <= 0) return false;
      done += static_cast<size_t>(k);
    }
    return true;
  }
  if (fd_ < 0 || overflowed_ || failed_) return false;
  size_t sent = 0;
  // Sending directly is allowed only when nothing is waiting; otherwise these bytes would overtake
  // older ones. The kMaxQueued limit is tested only against an existing backlog, so the remainder
  // of a first packet is queued whatever its size.
  if (head_ == queue_.size()) {
    queue_.clear();
    head_ = 0;
    if (!SendNowLocked(bytes.data(), bytes.size(), &sent)) {
      failed_ = true;
      return false;
    }
    if (sent == bytes.size()) return true;
  } else if (queue_.size() - head_ + bytes.size() > kMaxQueued) {
    // Nothing of this packet is queued, so the backlog still ends on a whole packet. The flag is
    // never cleared: later Sends fail, while Flush can still drain what is there.
    overflowed_ = true;
    return false;
  }
  queue_.insert(queue_.end(), bytes.begin() + static_cast<ptrdiff_t>(sent), bytes.end());
  return true;
}

bool Socket::Flush() {
  std::lock_guard<std::mutex> lk(send_m_);
  if (fd_ < 0 || failed_) return false;
  size_t sent = 0;
  if (!SendNowLocked(queue_.data() + head_, queue_.size() - head_, &sent)) {
    failed_ = true;
    return false;
  }
  head_ += sent;
  if (head_ == queue_.size()) {
    queue_.clear();
    head_ = 0;
  } else if (head_ > queue_.size() / 2) {
    // Sent bytes are erased only when they make up more than half the queue, so fewer bytes move
    // than are dropped: at head_ 600 of 1000, 400 move; at 400, nothing does yet.
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<ptrdiff_t>(head_));
    head_ = 0;
  }
  return true;
}

bool Socket::wants_write() {
  std::lock_guard<std::mutex> lk(send_m_);
  return head_ < queue_.size();
}

bool Socket::overflowed() {
  std::lock_guard<std::mutex> lk(send_m_);
  // Also true after a failed send, not just after an overflow.
  return overflowed_ || failed_;
}

void Socket::ShutdownSend() {
  std::lock_guard<std::mutex> lk(send_m_);
  // Ends the sending direction only; data from the peer can still be received. Bytes left in the
  // queue are not flushed first.
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

void Socket::Close() {
  // The lock keeps a descriptor from being closed in the middle of a send. Setting fd_ to -1 makes
  // a second Close, such as the destructor's, do nothing.
  std::lock_guard<std::mutex> lk(send_m_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void TuneSocket(int fd) {
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  timeval tv{};
  tv.tv_sec = 30;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Non-blocking, so Drain returns at once when no wake is pending.
WakePipe::WakePipe() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakePipe::~WakePipe() {
  if (fd_ >= 0) ::close(fd_);
}

void WakePipe::Wake() {
  const uint64_t one = 1;
  if (fd_ >= 0) (void)!::write(fd_, &one, sizeof one);
}

void WakePipe::Drain() {
  uint64_t v;
  // One read resets the counter to 0, so several Wake calls before it merge into one.
  if (fd_ >= 0) (void)!::read(fd_, &v, sizeof v);
}

bool ResolveIPv4(const std::string& host, in_addr* out) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  // The hints limit results to IPv4, which makes the cast to sockaddr_in valid; the first result
  // is used.
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &res) == 0 && res != nullptr) {
    *out = reinterpret_cast<const sockaddr_in*>(res->ai_addr)->sin_addr;
    ::freeaddrinfo(res);
    return true;
  }
  if (res) ::freeaddrinfo(res);
  return ::inet_pton(AF_INET, host.c_str(), out) == 1;
}

std::string LocalAddressList() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return "Unknown";
  std::string out;
  for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    // An interface can be listed without an address, so the null test must come before the family
    // is read.
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK)) continue;
    char text[INET_ADDRSTRLEN];
    if (!::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text))
      continue;
    // The separator goes only between entries. If no interface qualifies the result is empty,
    // whereas a failed query gives "Unknown".
    if (!out.empty()) out += '|';
    out += text;
  }
  ::freeifaddrs(list);
  return out;
}

}  // namespace vaultrin::net
