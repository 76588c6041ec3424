// The network transfers scripts use, against servers on this computer: FTP uploads and
// deletes, web pages fetched over HTTP only, and a fetch that gives up at its limit.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "app/network/ftp_transfer.h"
#include "app/scripts/text_formula.h"
#include "app/scripts/web_transfer.h"

namespace qen::test {
namespace {

// Starts a Python server (code prints "ready <port>" once it listens) serving dir; the port,
// or "" with a failure recorded. The modules come with the project's dependencies.
std::string StartPythonServer(QProcess& server, const QString& code, const QString& dir) {
  const QString python = QFile::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
  server.start(python, {QStringLiteral("-c"), code, dir});
  if (!server.waitForStarted(5000)) {
    ADD_FAILURE() << "python3 did not start (scripts/install-deps.sh installs it)";
    return {};
  }
  QByteArray line;
  for (int i = 0; i < 100 && !line.contains('\n'); ++i) {
    server.waitForReadyRead(100);
    line += server.readAllStandardOutput();
    if (server.state() != QProcess::Running) break;
  }
  const QList<QByteArray> words = line.trimmed().split(' ');
  if (!line.startsWith("ready") || words.size() != 2) {
    ADD_FAILURE() << "the server did not start: " << line.toStdString() << server.readAllStandardError().toStdString();
    return {};
  }
  return words.at(1).toStdString();
}

TEST(WebTransfers, FtpUploadAndDeleteAgainstLocalServer) {
  QTemporaryDir root, source;
  QProcess server;
  const QString code = QStringLiteral(
      "import sys\n"
      "from pyftpdlib.authorizers import DummyAuthorizer\n"
      "from pyftpdlib.handlers import FTPHandler\n"
      "from pyftpdlib.servers import FTPServer\n"
      "a=DummyAuthorizer(); a.add_user('u','p:w',sys.argv[1],perm='elradfmw')\n"
      "h=FTPHandler; h.authorizer=a\n"
      "s=FTPServer(('127.0.0.1',0),h)\n"
      "print('ready',s.address[1],flush=True)\n"
      "s.serve_forever()\n");
  const std::string port = StartPythonServer(server, code, root.path());
  ASSERT_FALSE(port.empty());
  const std::string a = source.filePath("a.txt").toStdString(), b = source.filePath("b.txt").toStdString();
  std::ofstream(a) << "A";
  std::ofstream(b) << "B";
  const std::string host = "127.0.0.1:" + port;
  EXPECT_EQ(FtpUploadFiles(host, "u", "p:w", {a, source.filePath("missing").toStdString(), b}), 1);
  EXPECT_TRUE(QFile::exists(root.filePath("a.txt")));
  EXPECT_EQ(FtpUploadFiles(host, "u", "wrong", {b}), 0);
  EXPECT_TRUE(FtpDeleteFile(host, "u", "p:w", "a.txt"));
  EXPECT_FALSE(QFile::exists(root.filePath("a.txt")));
  server.kill();
  server.waitForFinished(3000);
}

// A server that takes the connection and never answers: the waiting fetch gives up at its
// limit, having let the caller run meanwhile, and says it timed out.
TEST(WebTransfers, AWaitingFetchGivesUpAtItsLimit) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/slow";
  int waits = 0;
  bool timedOut = false;
  std::string why;
  QElapsedTimer clock;
  clock.start();
  // A limit long enough for the caller to get several turns on a loaded machine; the
  // transfer itself would wait far longer than the bound below if nothing abandoned it.
  constexpr int kLimitMs = 1000;
  const auto page = FetchWebPageWhileWaiting(url, kLimitMs, [&](int) { ++waits; }, &why, &timedOut);
  const qint64 took = clock.elapsed();
  ::close(listener);
  EXPECT_FALSE(page.has_value());
  EXPECT_TRUE(timedOut);
  EXPECT_FALSE(why.empty());
  EXPECT_GE(took, kLimitMs);
  EXPECT_LT(took, kLimitMs + 14000) << "the abandoned transfer held the caller";
  EXPECT_GE(waits, 3) << "the caller did not get to run while it waited";
  // A refused address ends at once, without a timeout.
  timedOut = true;
  EXPECT_FALSE(FetchWebPageWhileWaiting("ftp://127.0.0.1/x", 300, {}, &why, &timedOut).has_value());
  EXPECT_FALSE(timedOut);
}

TEST(WebTransfers, FetchAcceptsOnlyHttp) {
  QTemporaryDir root;
  std::ofstream(root.filePath("page.html").toStdString()) << "<b>Hello</b> page";
  QProcess server;
  const QString code = QStringLiteral(
      "import http.server,functools,sys\n"
      "h=functools.partial(http.server.SimpleHTTPRequestHandler,directory=sys.argv[1])\n"
      "s=http.server.HTTPServer(('127.0.0.1',0),h)\n"
      "print('ready',s.server_address[1],flush=True)\n"
      "s.serve_forever()\n");
  const std::string port = StartPythonServer(server, code, root.path());
  ASSERT_FALSE(port.empty());
  const auto page = FetchWebPage("http://127.0.0.1:" + port + "/page.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(*page, "<b>Hello</b> page");
  EXPECT_EQ(ApplyTextFormat(*page, "text NOTAGS"), "Hello page");
  EXPECT_FALSE(FetchWebPage("file://" + root.filePath("page.html").toStdString()).has_value());
  EXPECT_FALSE(FetchWebPage("http://127.0.0.1:" + port + "/missing").has_value());
  server.kill();
  server.waitForFinished(3000);
}

}  // namespace
}  // namespace qen::test
