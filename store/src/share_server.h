// ShareServer: the sharing role. ffnShare starts ServerThread on a listening socket; the
// thread accepts clients, feeds each connection's bytes to its ServerSession and posts
// the connection events. ffnDisShare asks it to stop: it shuts down the sending side of
// every client, gives them a short while to close, closes the rest, posts 104 and ends.
//
// Exports call Start/RequestStop/SendTo/SetAccessLevel from the program's thread; the
// connection list is guarded, so they may run while the thread serves.
#ifndef VAULTRIN_SHARE_SERVER_H
#define VAULTRIN_SHARE_SERVER_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net_socket.h"
#include "share_session.h"

namespace vaultrin::net {

class ShareServer {
 public:
  // Logged-in clients; a connection beyond them is closed at once.
  static constexpr size_t kMaxClients = 64;
  // Connections the program has not logged in yet (see ServerSession::admitted), kept
  // apart from the clients: when one more arrives, the oldest of them is closed, so that a
  // flood of connections that never log in cannot keep a client out. The one closed comes
  // from the address that holds the most of them: a flood from a few addresses, or from
  // many, cannot push out the connection of someone logging in from their own.
  static constexpr size_t kMaxPending = 64;
  static constexpr size_t kMaxPendingPerAddress = 16;
  // A connection that the program has not logged in by then is closed; nothing it sends
  // before extends the time.
  static constexpr std::chrono::seconds kLoginTime{10};
  // A connection the program dropped gets this long to take its last answer.
  static constexpr std::chrono::seconds kDropGrace{2};
  // After a stop request, clients get this long to close their side.
  static constexpr std::chrono::seconds kStopGrace{5};

  ~ShareServer();  // stops and joins a running thread

  // ffnShare: false when already sharing or the socket cannot listen. bind_address empty
  // = all interfaces.
  bool Start(const std::string& password, uint16_t port_value, const std::string& bind_address, std::string* error);
  // ffnDisShare: false when not sharing.
  bool RequestStop();
  bool sharing() const { return sharing_.load(); }
  // The port value (see net_socket.h) of the listening socket, 0 when not sharing.
  uint16_t port_value() const { return port_value_.load(); }

  bool SendTo(uint32_t client, const std::vector<uint8_t>& packet);
  bool SetAccessLevel(uint32_t client, int32_t level);
  // Closes a client's connection once what is queued for it has gone out (at most
  // kDropGrace later); false for an unknown client.
  bool Drop(uint32_t client);
  // Waits for a stopped thread to end (tests, and before a restart).
  void Join();

 private:
  struct Conn {
    std::shared_ptr<Socket> socket;
    std::unique_ptr<ServerSession> session;
    std::chrono::steady_clock::time_point accepted;
    uint32_t address = 0;  // the peer's IPv4 address
    bool closed = false;
    std::atomic<bool> drop{false};
    std::chrono::steady_clock::time_point drop_deadline{};
  };
  void Run(int listen_fd);
  // Accepts one connection; the connection to close to keep within the bounds, if any.
  std::shared_ptr<Conn> Accept(int listen_fd);
  void CloseConn(size_t i);
  std::shared_ptr<Conn> Find(uint32_t client);

  std::atomic<bool> sharing_{false};
  std::atomic<bool> stop_{false};
  std::atomic<uint16_t> port_value_{0};
  std::array<uint8_t, kPasswordSize> password_{};
  std::thread thread_;
  std::unique_ptr<WakePipe> wake_;
  UploadTable uploads_;
  std::mutex conns_m_;
  std::vector<std::shared_ptr<Conn>> conns_;
  uint32_t last_id_ = 0;
};

ShareServer& Server();

}  // namespace vaultrin::net

#endif
