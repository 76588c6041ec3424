/*
 * Serves store clients over TCP from one thread. Start opens the listening socket and hands it to
 * Run, whose poll loop accepts connections, passes received bytes to each connection's session,
 * flushes queued answers and enforces the time limits. Calls from other threads look a connection
 * up in the guarded list, then queue a packet or set a flag; closing a client's socket is left to
 * the server thread. A stop is likewise a flag plus a wake, after which the loop waits for the
 * clients to leave and Run undoes what Start set up.
 */
#include "share_server.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

#include "messages.h"
#include "net_events.h"
#include "platform/os/clock.h"
#include "store_state.h"

namespace vaultrin::net {

ShareServer::~ShareServer() {
  // A thread that has already ended makes RequestStop return false, yet it must still be joined:
  // destroying a joinable std::thread terminates the program.
  RequestStop();
  Join();
}

bool ShareServer::Start(const std::string& password, uint16_t port_value, const std::string& bind_address,
                        std::string* error) {
  if (sharing_.load()) {
    *error = "The database is shared already.";
    return false;
  }
  Join();  // a stopped thread may still be finishing
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(TcpPort(port_value));
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  if (!bind_address.empty() && ::inet_pton(AF_INET, bind_address.c_str(), &a.sin_addr) != 1) {
    *error = "The address to share on is not an IPv4 address.";
    return false;
  }
  auto wake = std::make_unique<WakePipe>();
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || !wake->ok()) {
    if (fd >= 0) ::close(fd);
    *error = "No network socket could be made.";
    return false;
  }
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  socklen_t alen = sizeof a;
  // getsockname overwrites the address with the one really bound, so the port read from it below
  // is right even when the system picked it. The error text is made before close, which may change
  // errno.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &alen) != 0) {
    *error = Format("The port cannot be used for sharing: %s", std::strerror(errno));
    ::close(fd);
    return false;
  }
  port_value_ = PortValue(ntohs(a.sin_port));
  password_ = MaskPassword(password);
  wake_ = std::move(wake);
  stop_ = false;
  {
    std::lock_guard<std::mutex> lk(conns_m_);
    conns_.clear();
    last_id_ = 0;  // client ids restart at 1
  }
  // Run gives both of these back when it ends. sharing_ is set before the thread starts, so that
  // it cannot overwrite the false that Run stores last.
  State().lock.AddRef();
  State().file.SetServed(true);
  sharing_ = true;
  thread_ = std::thread(&ShareServer::Run, this, fd);
  return true;
}

bool ShareServer::RequestStop() {
  if (!sharing_.load()) return false;
  // Set before the wake, so that the woken loop finds it.
  stop_ = true;
  if (wake_) wake_->Wake();
  return true;
}

void ShareServer::Join() {
  if (thread_.joinable()) thread_.join();
}

std::shared_ptr<ShareServer::Conn> ShareServer::Find(uint32_t client) {
  std::lock_guard<std::mutex> lk(conns_m_);
  // The returned shared_ptr keeps the Conn usable after the lock is released, even if the server
  // thread closes the connection meanwhile.
  for (const auto& c : conns_)
    if (!c->closed && c->session->id() == client) return c;
  return nullptr;
}

bool ShareServer::SendTo(uint32_t client, const std::vector<uint8_t>& packet) {
  if (!sharing_.load()) return false;
  auto c = Find(client);
  const bool sent = c && c->socket->Send(packet);
  if (c && wake_) wake_->Wake();  // the server thread sends what is queued, or closes an overflowed client
  return sent;
}

bool ShareServer::SetAccessLevel(uint32_t client, int32_t level) {
  if (!sharing_.load() || (level != 0 && level != 1)) return false;
  auto c = Find(client);
  if (!c) return false;
  // The level holds before the client hears of it: a client told "lev1" asks at once, and
  // its request must not meet the old level.
  c->session->access_level = level;
  // Admission takes the connection out of the pending count and frees it from kLoginTime. Level 0
  // does not admit, nor does it take an earlier admission back.
  if (level != 0) c->session->Admit();
  return c->socket->Send(EncodePacket(kPacketAccessLevel, reinterpret_cast<const uint8_t*>(level ? "lev1" : "lev0"), 4));
}

bool ShareServer::Drop(uint32_t client) {
  if (!sharing_.load()) return false;
  auto c = Find(client);
  if (!c) return false;
  c->drop = true;
  if (wake_) wake_->Wake();
  return true;
}

std::shared_ptr<ShareServer::Conn> ShareServer::Accept(int listen_fd) {
  sockaddr_in peer{};
  socklen_t plen = sizeof peer;
  const int fd = ::accept4(listen_fd, reinterpret_cast<sockaddr*>(&peer), &plen, SOCK_CLOEXEC);
  if (fd < 0) return nullptr;
  const uint32_t ip = ntohl(peer.sin_addr.s_addr);
  // Held to the end, so the counts, the new id and the choice of whom to evict refer to the same
  // list.
  std::lock_guard<std::mutex> lk(conns_m_);
  size_t logged_in = 0, pending = 0;
  std::map<uint32_t, size_t> per_address;
  for (const auto& c : conns_) {
    if (c->session->admitted()) ++logged_in;
    else {
      ++pending;
      ++per_address[c->address];
    }
  }
  if (logged_in >= kMaxClients) {
    ::close(fd);
    return nullptr;
  }
  TuneSocket(fd);
  auto c = std::make_shared<Conn>();
  c->socket = std::make_shared<Socket>(fd, /*queued=*/true);
  // The session's send callback must not keep the socket alive; once the socket is gone, a send
  // just reports false.
  std::weak_ptr<Socket> weak = c->socket;
  c->session = std::make_unique<ServerSession>(++last_id_, password_, &uploads_, [weak](const std::vector<uint8_t>& b) {
    auto s = weak.lock();
    return s && s->Send(b);
  });
  c->accepted = NetClock()->Now();
  c->address = ip;
  // The address whose oldest pending connection makes room: this one's own when it holds
  // its share, else the one that holds the most (the list is in the order of arrival).
  std::optional<uint32_t> crowded;
  // The counts leave out the newcomer. An address with 16 pending connections loses its oldest to
  // its 17th. With 64 pending in all and two addresses leading with 9 each, the one whose
  // connection comes first in the list gives up that connection.
  if (per_address[ip] >= kMaxPendingPerAddress) {
    crowded = ip;
  } else if (pending >= kMaxPending) {
    size_t most = 0;
    for (const auto& [address, count] : per_address) most = std::max(most, count);
    for (const auto& o : conns_)  // of equally crowded addresses, the one waiting longest
      if (!o->session->admitted() && per_address[o->address] == most) {
        crowded = o->address;
        break;
      }
  }
  // Picked before the newcomer is appended, so it cannot be the newcomer. It is returned, not
  // closed here, because close_conn locks conns_m_, which is held and not recursive.
  std::shared_ptr<Conn> evicted;
  if (crowded) {
    for (const auto& o : conns_)
      if (!o->session->admitted() && o->address == *crowded) {
        evicted = o;
        break;
      }
  }
  conns_.push_back(c);
  // The port as stored in the address, like the port value of the exports.
  Events().Post(kEventClientConnected, last_id_,
                Format("%hu.%hu.%hu.%hu:%u", static_cast<unsigned short>(ip >> 24), static_cast<unsigned short>(ip >> 16 & 255),
                       static_cast<unsigned short>(ip >> 8 & 255), static_cast<unsigned short>(ip & 255),
                       static_cast<unsigned>(PortValue(ntohs(peer.sin_port)))));
  return evicted;
}

void ShareServer::Run(int listen_fd) {
  namespace ch = std::chrono;
  Events().Post(kEventShareStarted, 0, LocalAddressList());
  bool stopping = false;
  qen::os::Clock::TimePoint stop_deadline{};
  // Callers pass a pointer from their own copy of the list, so the erase does not free the Conn.
  // The closed flag makes the current pass skip a connection that its snapshot still holds.
  auto close_conn = [this](const std::shared_ptr<Conn>& c) {
    uint32_t id;
    {
      std::lock_guard<std::mutex> lk(conns_m_);
      c->closed = true;
      for (size_t i = 0; i < conns_.size(); ++i)
        if (conns_[i] == c) {
          conns_.erase(conns_.begin() + static_cast<ptrdiff_t>(i));
          break;
        }
      id = c->session->id();
    }
    c->socket->Close();
    // The session stays while the export side may still hold the connection; the
    // client's upload places go now.
    uploads_.DropClient(id);
    Events().Post(kEventClientClosed, id, "?");
  };
  std::vector<uint8_t> buf(kReceiveSize);
  for (;;) {
    std::vector<std::shared_ptr<Conn>> snapshot;
    {
      std::lock_guard<std::mutex> lk(conns_m_);
      snapshot = conns_;
    }
    std::vector<pollfd> fds;
    fds.push_back({wake_->fd(), POLLIN, 0});
    // poll ignores a negative descriptor, so this slot stays after the listener is closed and
    // client i remains at fds[i + 2].
    fds.push_back({stopping ? -1 : listen_fd, POLLIN, 0});
    for (const auto& c : snapshot)
      fds.push_back({c->socket->fd(), static_cast<short>(POLLIN | (c->socket->wants_write() ? POLLOUT : 0)), 0});
    // The 200 ms limit lets the login, drop and stop deadlines be noticed without traffic. An
    // interrupted wait gives -1; the r > 0 tests then skip the socket work while the deadlines are
    // still checked.
    const int r = ::poll(fds.data(), fds.size(), 200);
    if (r < 0 && errno != EINTR) break;
    if (fds[0].revents) wake_->Drain();
    const auto now = NetClock()->Now();
    if (stop_.load() && !stopping) {
      stopping = true;
      ::close(listen_fd);
      // Keeps the closing steps from closing the same descriptor number twice.
      listen_fd = -1;
      for (const auto& c : snapshot) c->socket->ShutdownSend();
      stop_deadline = now + kStopGrace;
    }
    if (!stopping && r > 0 && (fds[1].revents & POLLIN)) {
      // The new connection is not in this snapshot; it is first polled in the next pass.
      if (auto evicted = Accept(listen_fd)) close_conn(evicted);
    }
    for (size_t i = 0; i < snapshot.size(); ++i) {
      const auto& c = snapshot[i];
      if (c->closed) continue;
      if (r > 0 && (fds[i + 2].revents & POLLOUT) && !c->socket->Flush()) {
        close_conn(c);
        continue;
      }
      if (r > 0 && (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR))) {
        const ssize_t n = ::recv(c->socket->fd(), buf.data(), buf.size(), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Zero bytes mean the peer closed its side; Receive returns false once the session is
        // closing, as after a wrong password.
        if (n <= 0 || !c->session->Receive(buf.data(), static_cast<size_t>(n))) {
          close_conn(c);
          continue;
        }
      }
      // A client that does not read its answers is not waited for.
      if (c->socket->overflowed() || (!c->session->admitted() && now - c->accepted > kLoginTime)) {
        close_conn(c);
        continue;
      }
      if (c->drop.load()) {
        // The default time point means "not set", so the grace runs from the first pass that sees
        // the flag: seen at second 100, the connection goes when its queue is empty, or from
        // second 102 regardless.
        if (c->drop_deadline == decltype(c->drop_deadline){}) c->drop_deadline = now + kDropGrace;
        if (!c->socket->wants_write() || now >= c->drop_deadline) close_conn(c);
      }
    }
    if (stopping) {
      bool empty;
      {
        std::lock_guard<std::mutex> lk(conns_m_);
        empty = conns_.empty();
      }
      if (!empty && now >= stop_deadline) {
        // Copied because close_conn erases from conns_ and takes the lock itself.
        std::vector<std::shared_ptr<Conn>> rest;
        {
          std::lock_guard<std::mutex> lk(conns_m_);
          rest = conns_;
        }
        for (const auto& c : rest) close_conn(c);
        empty = true;
      }
      if (empty) break;
    }
  }
  // Closing steps (also after a failed wait).
  {
    std::vector<std::shared_ptr<Conn>> rest;
    {
      std::lock_guard<std::mutex> lk(conns_m_);
      rest = conns_;
    }
    for (const auto& c : rest) close_conn(c);
  }
  // Still open only when a failed poll ended the loop before any stop was handled.
  if (listen_fd >= 0) ::close(listen_fd);
  Events().Post(kEventShareEnded, 0, "Server closed.");
  port_value_ = 0;
  State().file.SetServed(false);
  State().lock.DropRef();
  // Last, because Start refuses while it is true: a new share cannot mark the file as served
  // before this one has cleared the mark.
  sharing_ = false;
}

ShareServer& Server() {
  // Made after the queue and the store state, so it is destroyed (and its thread joined)
  // before them.
  Events();
  State();
  static ShareServer server;
  return server;
}

}  // namespace vaultrin::net
