// FTP against a pyftpdlib server on 127.0.0.1 started by the test.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <fstream>

#include "engine/engine_hosts.h"
#include "network/ftp_transfer.h"
#include "network/net_wait.h"
#include "platform/os/clock.h"
#include "network/tests/network_test_support.h"

namespace qen {
namespace {

TEST(FtpAddressTest, SplitsHostAndDirectory) {
  // FtpSeparateHostDir takes the scheme in either case, reads backslashes as slashes and ends a
  // named directory with a slash. "server" and "server/" differ: the first names no directory, the
  // second gives "/". A port stays with the host.
  struct Case { const char* address; const char* host; const char* dir; } cases[] = {
      {"ftp://server/pub/files", "server", "pub/files/"},
      {"server", "server", ""},
      {"FTP:\\\\server\\pub", "server", "pub/"},
      {"server/", "server", "/"},
      {"127.0.0.1:2121/up", "127.0.0.1:2121", "up/"},
  };
  for (const auto& c : cases) {
    // The call cuts its argument down to the host, so it gets a copy.
    std::string a = c.address;
    EXPECT_EQ(FtpSeparateHostDir(a), c.dir) << c.address;
    EXPECT_EQ(a, c.host) << c.address;
  }
}

// Runs a pyftpdlib server over the folder root in a child process for as long as the object lives.
// port stays empty when the server did not come up, which a test has to check before it connects.
class FtpServer {
 public:
  explicit FtpServer(const QString& root) {
    // Port 0 lets the system pick a free one, so parallel runs do not collide; the script prints
    // it, for instance as "ready 40123". The flush is needed because output to a pipe would
    // otherwise sit in a buffer while serve_forever runs.
    const QString code = QStringLiteral(
        "import sys\n"
        "from pyftpdlib.authorizers import DummyAuthorizer\n"
        "from pyftpdlib.handlers import FTPHandler\n"
        "from pyftpdlib.servers import FTPServer\n"
        "import logging; logging.disable(logging.CRITICAL)\n"
        "a=DummyAuthorizer(); a.add_user('u','secret',sys.argv[1],perm='elradfmw')\n"
        "h=FTPHandler; h.authorizer=a\n"
        "s=FTPServer(('127.0.0.1',0),h)\n"
        "print('ready',s.address[1],flush=True)\n"
        "s.serve_forever()\n");
    const QString python = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    proc_.start(python, {"-c", code, root});
    if (!proc_.waitForStarted(5000)) return;
    QByteArray line;
    // Waits at most 300 times 100 ms, 30 seconds, and gathers the line in pieces. The state is
    // looked at after the read, so what a process wrote before it ended is still taken in.
    for (int i = 0; i < 300 && !line.contains('\n'); ++i) {
      proc_.waitForReadyRead(100);
      line += proc_.readAllStandardOutput();
      if (proc_.state() != QProcess::Running) break;
    }
    const QList<QByteArray> words = line.trimmed().split(' ');
    if (words.size() == 2 && words[0] == "ready") port = words[1].toStdString();
  }
  ~FtpServer() {
    // serve_forever does not return by itself, so the process is killed; the wait lets it end
    // before proc_ is destroyed.
    proc_.kill();
    proc_.waitForFinished(3000);
  }
  std::string port;

 private:
  QProcess proc_;
};

TEST(FtpTest, UploadStopsAtTheFirstFailureAndDeletesOnlyMatchesInTheRightFolder) {
  net::test::EnsureApp();
  net::test::LogCatcher log;
  QTemporaryDir root, source;
  QDir(root.path()).mkpath("up");
  FtpServer server(root.path());
  ASSERT_FALSE(server.port.empty()) << "no FTP server: scripts/install-deps.sh installs python3-pyftpdlib";
  const std::string host = "127.0.0.1:" + server.port;
  auto local = [&](const char* name) {
    const std::string p = source.filePath(name).toStdString();
    std::ofstream(p) << name;
    return p;
  };
  const std::string a = local("a.txt"), b = local("b.txt"), c = local("c.dat"), d = local("keep.doc");

  EXPECT_EQ(FtpUploadFiles(host + "/up", "u", "secret", {}), 0);
  // The result counts the files uploaded before the first failure: a goes up, the missing file
  // fails and b is not tried, which leaves 1.
  EXPECT_EQ(FtpUploadFiles(host + "/up", "u", "secret", {a, source.filePath("missing").toStdString(), b}), 1);
  EXPECT_TRUE(QFile::exists(root.filePath("up/a.txt")));
  EXPECT_FALSE(QFile::exists(root.filePath("up/b.txt")));
  EXPECT_EQ(FtpUploadFiles("ftp://" + host + "/up/", "u", "secret", {b, c, d}), 3);
  EXPECT_EQ(FtpUploadFiles(host, "u", "wrong", {a}), 0);
  EXPECT_EQ(FtpUploadFiles(host, "u", "secret", {a}), 1);  // the login folder
  // The password never reaches the log.
  for (const QString& line : log.lines) EXPECT_FALSE(line.contains("secret")) << line.toStdString();

  // A directory that cannot be entered: nothing is deleted anywhere.
  EXPECT_FALSE(FtpDeleteFile(host + "/nowhere", "u", "secret", "*"));
  // The login folder holds this a.txt from the last upload. Had the failed directory change been
  // passed over, "*" would have matched it there.
  EXPECT_TRUE(QFile::exists(root.filePath("a.txt")));
  EXPECT_TRUE(log.Has("FTP CD error: "));
  // Only the matching names of the named folder go.
  EXPECT_TRUE(FtpDeleteFile(host + "/up", "u", "secret", "*.txt|c.dat"));
  EXPECT_FALSE(QFile::exists(root.filePath("up/a.txt")));
  EXPECT_FALSE(QFile::exists(root.filePath("up/b.txt")));
  EXPECT_FALSE(QFile::exists(root.filePath("up/c.dat")));
  // The pattern "*.txt|c.dat" holds two alternatives and keep.doc fits neither; the a.txt in the
  // login folder fits the first but lies outside up.
  EXPECT_TRUE(QFile::exists(root.filePath("up/keep.doc")));
  EXPECT_TRUE(QFile::exists(root.filePath("a.txt")));
  // An empty folder: nothing to delete, no failure.
  QDir(root.path()).mkpath("empty");
  EXPECT_TRUE(FtpDeleteFile(host + "/empty", "u", "secret", "*"));
}

// The progress display follows an upload file by file and a deletion step by step, and is
// ended afterwards, a failed run included.
TEST(FtpTest, TheProgressDisplayFollowsEachFileAndEnds) {
  net::test::EnsureApp();
  net::test::LogCatcher log;
  QTemporaryDir root, source;
  QDir(root.path()).mkpath("up");
  FtpServer server(root.path());
  ASSERT_FALSE(server.port.empty()) << "the FTP test server (python3-pyftpdlib) did not start";
  const std::string host = "127.0.0.1:" + server.port;
  std::vector<std::pair<int32_t, std::string>> shown;
  const auto saved = Hosts().setProgress;
  // Records each call in order. The lambda refers to the local shown, which is why the hook saved
  // above is put back at the end.
  Hosts().setProgress = [&shown](int32_t value, const std::string& text) { shown.emplace_back(value, text); };
  std::vector<std::string> files;
  for (const char* name : {"a.txt", "b.txt"}) {
    files.push_back(source.filePath(name).toStdString());
    std::ofstream(files.back()) << name;
  }
  EXPECT_EQ(FtpUploadFiles(host + "/up", "u", "secret", files), 2);
  using Step = std::pair<int32_t, std::string>;
  EXPECT_EQ(shown, (std::vector<Step>{{5, "Connecting to FTP"},
                                      {10, "Uploading up/a.txt..."},
                                      {54, "Uploading up/b.txt..."},
                                      {200, ""}}));
  shown.clear();
  EXPECT_EQ(FtpUploadFiles(host, "u", "wrong", {files[0]}), 0);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), (Step{200, ""}));
  shown.clear();
  EXPECT_TRUE(FtpDeleteFile(host + "/up", "u", "secret", "b.txt"));
  // At least four, so that the closing step is a different entry from the three read by index.
  ASSERT_GE(shown.size(), 4u);
  EXPECT_EQ(shown[0], (Step{5, "Connecting to FTP"}));
  EXPECT_EQ(shown[1], (Step{20, "Changing Dir up/..."}));
  EXPECT_EQ(shown[2].second, "Deleting b.txt...");
  EXPECT_GE(shown[2].first, 50);
  EXPECT_LT(shown[2].first, 90);
  EXPECT_EQ(shown.back(), (Step{200, ""}));
  Hosts().setProgress = saved;
}

// A server that never answers is given ten seconds to connect; one that greets and then
// falls silent is given the operation's own time. Each wait that runs out says so in the
// log, and a connection that never came is named as such.
TEST(FtpTest, AServerThatDoesNotAnswerRunsOutOfTimeAndSaysSo) {
  net::test::EnsureApp();
  struct Case {
    const char* what;
    bool greets;
    QStringList upload, remove;
  } cases[] = {
      {"silent", false,
       {"Error: FTP timeout: 10 sec", "Error: FTP Connection Failed"},
       {"Error: FTP timeout: 10 sec", "Error: FTP Connection Failed"}},
      {"greets, then silent", true, {"Error: FTP timeout: 60 sec"}, {"Error: FTP timeout: 60 sec"}},
  };
  QTemporaryDir source;
  const std::string file = source.filePath("a.txt").toStdString();
  std::ofstream(file) << "a";
  for (const Case& c : cases) {
    QTcpServer server;
    // The listening port takes the TCP connection in both cases, so the silent server fails for
    // want of a greeting, not for want of a connection.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    std::vector<QTcpSocket*> held;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
      // Runs only while the call under test handles events on this thread. The sockets are
      // children of server and stay open until it goes at the end of the case.
      while (QTcpSocket* s = server.nextPendingConnection()) {
        held.push_back(s);
        if (c.greets) s->write("220 ready\r\n");
      }
    });
    const std::string host = "127.0.0.1:" + std::to_string(server.serverPort());
    os::ManualClock clock(std::chrono::milliseconds(250));
    net::SetNetClock(&clock);
    const auto errors = [](const net::test::LogCatcher& log) {
      QStringList lines;
      for (const QString& l : log.lines)
        if (l.startsWith("Error: ")) lines << l;
      return lines.join('\n').toStdString();
    };
    {
      net::test::LogCatcher log;
      // Two files are passed, yet the expected error lines appear once: after the timeout the
      // second file is not tried.
      EXPECT_EQ(FtpUploadFiles(host + "/up", "u", "secret", {file, file}), 0) << c.what;
      EXPECT_EQ(errors(log), c.upload.join('\n').toStdString()) << c.what;
    }
    {
      net::test::LogCatcher log;
      EXPECT_FALSE(FtpDeleteFile(host + "/up", "u", "secret", "*")) << c.what;
      EXPECT_EQ(errors(log), c.remove.join('\n').toStdString()) << c.what;
    }
    // clock lives only for this pass of the loop, so the network code must not keep its address.
    net::SetNetClock(nullptr);
  }
}

}  // namespace
}  // namespace qen
