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

void SetNetClock(qen::os::Clock* clock) { net_socket_detail::g_clock.store(clock); }

Socket::Socket(int fd) : fd_(fd) {}

Socket::~Socket() { Close(); }

bool Socket::Send(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> lk(send_m_);
  size_t done = 0;
  while (done < bytes.size()) {
    if (fd_ < 0) return false;
    const ssize_t k = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    done += static_cast<size_t>(k);
  }
  return true;
}

void Socket::ShutdownSend() {
  std::lock_guard<std::mutex> lk(send_m_);
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

void Socket::Close() {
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
  if (fd_ >= 0) (void)!::read(fd_, &v, sizeof v);
}

bool ResolveIPv4(const std::string& host, in_addr* out) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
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
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK)) continue;
    char text[INET_ADDRSTRLEN];
    if (!::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text))
      continue;
    if (!out.empty()) out += '|';
    out += text;
  }
  ::freeifaddrs(list);
  return out;
}

}  // namespace vaultrin::net
