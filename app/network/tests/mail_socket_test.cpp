// The mail connection's module: nothing loads it (nor Qt Network) before the first connection
// is asked for; that connection then reaches a server and carries data both ways. The
// server here is a plain POSIX socket, so that the test itself does not load Qt Network.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "network/mail_socket.h"
#include "platform/testing/loaded_libraries.h"

namespace {

// Runs the event loop until `done` holds or five seconds pass.
bool WaitFor(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// The bytes waiting on `fd`, once some have come.
std::string ReadSome(int fd) {
  std::string got;
  WaitFor([&] {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) == 1) {
      char buffer[256];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) got.append(buffer, static_cast<size_t>(n));
    }
    return !got.empty();
  });
  return got;
}

TEST(MailSocket, IsLoadedByTheFirstConnectionAndCarriesDataBothWays) {
  int argc = 1;
  char name[] = "mail_socket_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  EXPECT_FALSE(qen::testing::LibraryLoaded("libQt6Network"));
  EXPECT_FALSE(qen::testing::LibraryLoaded(QEN_MAIL_SOCKET_MODULE));

  const int server = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(server, 1), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);

  std::string received;
  std::string closedWhy;
  qen::mail::MailSocket::Events events;
  qen::mail::MailSocket* socket = nullptr;
  events.readyRead = [&] { received += socket->ReadAll(); };
  events.closed = [&](const std::string& why) { closedWhy = why; };
  std::string why;
  qen::mail::MailSocketPtr owned = qen::mail::NewMailSocket(std::move(events), &why);
  ASSERT_TRUE(owned) << why;
  socket = owned.get();
  EXPECT_TRUE(qen::testing::LibraryLoaded("libQt6Network"));
  EXPECT_TRUE(qen::testing::LibraryLoaded(QEN_MAIL_SOCKET_MODULE));

  socket->ConnectToHost("127.0.0.1", ntohs(address.sin_port));
  ASSERT_TRUE(WaitFor([&] { return socket->Connected(); })) << socket->ErrorString();
  const int peer = ::accept(server, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  EXPECT_FALSE(socket->Encrypted());

  const std::string greeting = "220 guest-house.example ESMTP\r\n";
  ASSERT_EQ(::write(peer, greeting.data(), greeting.size()), static_cast<ssize_t>(greeting.size()));
  EXPECT_TRUE(WaitFor([&] { return received == greeting; })) << received;

  const std::string hello = "EHLO front-desk\r\n";
  EXPECT_EQ(socket->Write(hello), static_cast<int64_t>(hello.size()));
  EXPECT_EQ(ReadSome(peer), hello);

  // The server's end of the connection reaches the caller as a close.
  ::close(peer);
  EXPECT_TRUE(WaitFor([&] { return !closedWhy.empty(); }));
  owned.reset();  // freed from the event loop: no event may arrive after this
  QCoreApplication::processEvents();
  ::close(server);
}

}  // namespace
