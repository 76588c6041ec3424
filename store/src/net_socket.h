// Socket helpers of the share: one connected TCP socket with its own send lock, the wake
// pipe of a network thread, port conversion and the address list.
//
// Ports: the port value that ffnShare and ffnConnect take is placed into the socket
// address as it is, without conversion to network byte order, so the TCP port in use is
// that value with its two bytes swapped. Every copy of the program does the same, so
// they agree; TcpPort and PortValue convert between the two.
#ifndef VAULTRIN_NET_SOCKET_H
#define VAULTRIN_NET_SOCKET_H

#include <netinet/in.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace qen::os {
class Clock;
}

namespace vaultrin::net {

// The monotonic clock of the network waits and time-outs; tests replace it.
qen::os::Clock* NetClock();
void SetNetClock(qen::os::Clock* clock);  // nullptr: the system clock

inline uint16_t TcpPort(uint16_t value) { return static_cast<uint16_t>(value >> 8 | value << 8); }
inline uint16_t PortValue(uint16_t tcp_port) { return TcpPort(tcp_port); }

// A connected socket. Sends from several threads are serialised (flnSend: one packet at
// a time per socket, never interleaved); a send that stalls longer than the send time-out
// fails. Close may race with Send from another thread: the descriptor is closed under
// the send lock, so it is never used after it was given back.
//
// A queued socket (the server's side of a client) never blocks its sender: what the
// peer does not take at once waits in a queue that the serving thread sends on when the
// socket can take more (Flush). A peer that lets the queue grow past the bound (it does
// not read its answers) is overflowed: nothing more is sent and its connection is closed.
class Socket {
 public:
  // Queued bytes allowed beyond one packet: a packet is always taken into an empty queue.
  static constexpr size_t kMaxQueued = size_t{4} << 20;

  explicit Socket(int fd, bool queued = false);
  ~Socket();
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  bool Send(const std::vector<uint8_t>& bytes);
  // Queued socket: sends what the peer takes now; false when the connection failed.
  bool Flush();
  bool wants_write();
  bool overflowed();
  void ShutdownSend();
  void Close();
  int fd() const { return fd_; }  // the receiving thread's view; -1 when closed

 private:
  bool SendNowLocked(const uint8_t* data, size_t n, size_t* sent);
  std::mutex send_m_;
  int fd_;
  bool queued_;
  bool overflowed_ = false;
  bool failed_ = false;
  std::vector<uint8_t> queue_;
  size_t head_ = 0;  // bytes of queue_ already sent
};

// TCP_NODELAY (request and reply are small packets) and the send time-out.
void TuneSocket(int fd);

// An eventfd that wakes a thread blocked in poll.
class WakePipe {
 public:
  WakePipe();
  ~WakePipe();
  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void Wake();
  void Drain();

 private:
  int fd_;
};

// IPv4 address of host: a name that resolves to IPv4, or a dotted address.
bool ResolveIPv4(const std::string& host, in_addr* out);

// This computer's IPv4 addresses (loopback left out) joined with "|"; "Unknown" when the
// interfaces cannot be listed.
std::string LocalAddressList();

}  // namespace vaultrin::net

#endif
