// The network transfers scripts use, against servers on this computer: FTP uploads and
// deletes, web pages fetched over HTTP only, a fetch that gives up at its limit, and the
// database's letters reaching the servers as they name things.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "app/engine/engine_hosts.h"
#include "app/network/ftp_transfer.h"
#include "app/scripts/text_formula.h"
#include "app/scripts/tests/scripts_fixture.h"
#include "app/scripts/web_transfer.h"
#include "platform/codepage/codepage.h"

namespace qen::test {
namespace {

// An FTP server on this computer serving the folder of its first argument, user "u" with the
// password "p:w", and user "Müller" with the password "€uro 5" (the server reads its commands
// as UTF-8).
const QString kFtpServer = QStringLiteral(
    "import sys\n"
    "from pyftpdlib.authorizers import DummyAuthorizer\n"
    "from pyftpdlib.handlers import FTPHandler\n"
    "from pyftpdlib.servers import FTPServer\n"
    "a=DummyAuthorizer(); a.add_user('u','p:w',sys.argv[1],perm='elradfmw')\n"
    "a.add_user('M\\u00fcller','\\u20acuro 5',sys.argv[1],perm='elradfmw')\n"
    "h=FTPHandler; h.authorizer=a\n"
    "s=FTPServer(('127.0.0.1',0),h)\n"
    "print('ready',s.address[1],flush=True)\n"
    "s.serve_forever()\n");

TEST(WebTransfers, FtpUploadAndDeleteAgainstLocalServer) {
  QTemporaryDir root, source;
  QProcess server;
  const std::string port = StartPythonServer(server, kFtpServer, root.path());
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

// A web address written with the database's letters goes out percent-encoded as UTF-8; what
// is encoded already stays as it is. The server answers with the path it was asked for.
TEST_F(ScriptsTest, ImportWebSendsTheAddressInTheLettersOfTheWeb) {
  QProcess server;
  const QString code = QStringLiteral(
      "import http.server,sys\n"
      "class H(http.server.BaseHTTPRequestHandler):\n"
      "  def do_GET(self):\n"
      "    b=self.path.encode('latin-1')\n"
      "    self.send_response(200); self.send_header('Content-Length',str(len(b))); self.end_headers()\n"
      "    self.wfile.write(b)\n"
      "  def log_message(self,*a): pass\n"
      "s=http.server.HTTPServer(('127.0.0.1',0),H)\n"
      "print('ready',s.server_address[1],flush=True)\n"
      "s.serve_forever()\n");
  const std::string port = StartPythonServer(server, code, QString());
  ASSERT_FALSE(port.empty());
  Eng().neLoadYqRec(NewRecord(), record_, true);  // the page goes into a record
  std::vector<std::string> asked;
  SHosts().parseTextIntoRecord = [&](const std::string& text, DbRecord&) { asked.push_back(text); };
  const struct {
    std::string path;  // as the script writes it (code page 1252)
    std::string sent;
  } cases[] = {
      {"/M\xfcller.html", "/M%C3%BCller.html"},
      {"/G\xe4ste list.html?q=\xe9t\xe9", "/G%C3%A4ste%20list.html?q=%C3%A9t%C3%A9"},
      {"/ready%20made.html", "/ready%20made.html"},
  };
  for (const auto& c : cases) {
    asked.clear();
    Run(Act("import_web", {"http://127.0.0.1:" + port + c.path, ""}));
    ASSERT_EQ(asked.size(), 1u) << c.path;
    EXPECT_EQ(asked[0], c.sent);
  }
  server.kill();
  server.waitForFinished(3000);
}

// The FTP delete action reaches a folder and files whose names have letters beyond ASCII:
// the server names them in UTF-8, the script in the database's letters.
TEST_F(ScriptsTest, FtpDeleteFindsNamesWithLettersBeyondAscii) {
  QTemporaryDir root;
  ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("Gäste")));
  for (const QString& name : {QStringLiteral("Müller.txt"), QStringLiteral("Meier.txt")}) {
    QFile f(root.filePath(QStringLiteral("Gäste/") + name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  QProcess server;
  const std::string port = StartPythonServer(server, kFtpServer, root.path());
  ASSERT_FALSE(port.empty());
  SHosts().ftpDelete = &FtpDeleteFile;
  Run(Act("ftp_del", {"127.0.0.1:" + port + "/G\xe4ste", "u:p:w", "M\xfc*.txt"}));
  EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("Gäste/Müller.txt"))));
  EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("Gäste/Meier.txt"))));
  server.kill();
  server.waitForFinished(3000);
}

// A login with letters beyond ASCII, written in the database's letters, reaches the server
// in UTF-8 like the names of its folders and files: the upload of a file from a folder named
// beyond ASCII and the delete by pattern both log in. The progress display names the files
// in the database's letters, as it shows every text.
TEST_F(ScriptsTest, FtpLoginsWithLettersBeyondAsciiReachTheServer) {
  QTemporaryDir root, source;
  const QString folder = source.filePath(QStringLiteral("Belege \u00e9t\u00e9"));
  ASSERT_TRUE(QDir().mkpath(folder));
  {
    QFile f(folder + QStringLiteral("/M\u00fcller.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("A");
  }
  QProcess server;
  const std::string port = StartPythonServer(server, kFtpServer, root.path());
  ASSERT_FALSE(port.empty());
  SHosts().ftpUpload = &FtpUploadFiles;
  SHosts().ftpDelete = &FtpDeleteFile;
  std::vector<std::string> shown;
  Hosts().setProgress = [&shown](int32_t, const std::string& text) { shown.push_back(text); };
  const std::string sep = std::string(90, ' ') + ">";
  const std::string fileSet = "-" + sep + "file" + sep + platform::codepage::B(folder) + sep + "*.txt";
  const std::string login = "M\xfcller:\x80uro 5";
  EXPECT_EQ(Run(Act("ftp_up", {"127.0.0.1:" + port, login, fileSet})), "1");
  EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("M\u00fcller.txt"))));
  Run(Act("ftp_del", {"127.0.0.1:" + port, login, "M\xfc*"}));
  EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("M\u00fcller.txt"))));
  for (const char* text : {"Uploading M\xfcller.txt...", "Deleting M\xfcller.txt..."})
    EXPECT_NE(std::find(shown.begin(), shown.end(), std::string(text)), shown.end()) << text;
  server.kill();
  server.waitForFinished(3000);
}

}  // namespace
}  // namespace qen::test
