// The serving copy against strangers: net_peer in its own process on 127.0.0.1, and raw
// connections that speak the store's packets and the program's messages directly, the way
// a stranger who knows the built-in share password would.
//
// The floods here are short; QEN_FLOOD_SECONDS lengthens the guessing flood.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "network/login_guard.h"
#include "network/net_module.h"
#include "network/net_wait.h"
#include "network/tests/network_test_support.h"
#include "store/src/net_packet.h"

namespace qen::net {
namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;
namespace pk = vaultrin::net;

const std::string kS(1, kSep);

// A connection that speaks the store's packets itself.
class StrangerCopy {
 public:
  explicit StrangerCopy(int32_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The port the serving copy shows is the TCP port it listens on.
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) Close();
  }
  ~StrangerCopy() { Close(); }
  StrangerCopy(const StrangerCopy&) = delete;
  StrangerCopy& operator=(const StrangerCopy&) = delete;

  bool ok() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool SendPacket(uint8_t type, const std::string& payload) {
    std::string b(1, static_cast<char>(type));
    const uint32_t n = static_cast<uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i) b += static_cast<char>(n >> (8 * i) & 255);
    b += payload;
    return SendRaw(b);
  }
  bool SendRaw(const std::string& b) {
    size_t at = 0;
    while (fd_ >= 0 && at < b.size()) {
      const ssize_t n = ::send(fd_, b.data() + at, b.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return fd_ >= 0;
  }
  // The share password, answered with the access level "lev0".
  bool PassShare(const std::string& password = kDefaultSharePassword, milliseconds within = milliseconds(60000)) {
    std::string masked(pk::kPasswordSize, '\0');
    for (size_t i = 0; i < password.size() && i < masked.size(); ++i)
      masked[i] = static_cast<char>(static_cast<uint8_t>(password[i]) ^ pk::kPasswordMask[i]);
    if (!SendPacket(pk::kPacketPassword, masked)) return false;
    const auto p = Next(within);
    return p && p->first == pk::kPacketAccessLevel && p->second == "lev0";
  }
  bool Message(const std::string& text) { return SendPacket(pk::kPacketUserData, text); }
  // The next program message that starts with the head; nothing when the connection ends
  // or the time runs out.
  std::optional<std::string> Await(const std::string& head, milliseconds within) {
    const auto end = SteadyClock::now() + within;
    while (SteadyClock::now() < end) {
      const auto p = Next(std::chrono::duration_cast<milliseconds>(end - SteadyClock::now()));
      if (!p) return std::nullopt;
      if (p->first == pk::kPacketUserData && p->second.rfind(head, 0) == 0) return p->second;
    }
    return std::nullopt;
  }
  // True when the serving copy closes the connection within the time.
  bool ClosedWithin(milliseconds within) {
    const auto end = SteadyClock::now() + within;
    while (SteadyClock::now() < end)
      if (!Next(std::chrono::duration_cast<milliseconds>(end - SteadyClock::now()))) return closed_;
    return closed_;
  }
  // Logs in with the program's message; the answer ("CCRE...") or nothing.
  std::optional<std::string> Login(const std::string& name, const std::string& password, milliseconds within) {
    if (!Message("CINFlogin" + kS + name + kS + password)) return std::nullopt;
    return Await("CCRE", within);
  }

 private:
  std::optional<std::pair<uint8_t, std::string>> Next(milliseconds within) {
    const auto end = SteadyClock::now() + within;
    for (;;) {
      if (buf_.size() >= 5) {
        uint32_t n = 0;
        for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(static_cast<uint8_t>(buf_[1 + i])) << (8 * i);
        if (buf_.size() >= 5 + n) {
          auto p = std::make_pair(static_cast<uint8_t>(buf_[0]), buf_.substr(5, n));
          buf_.erase(0, 5 + n);
          return p;
        }
      }
      if (fd_ < 0 || closed_) return std::nullopt;
      const auto left = std::chrono::duration_cast<milliseconds>(end - SteadyClock::now()).count();
      if (left <= 0) return std::nullopt;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char chunk[65536];
      const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
      if (got <= 0) {
        closed_ = true;
        return std::nullopt;
      }
      buf_.append(chunk, static_cast<size_t>(got));
    }
  }
  int fd_ = -1;
  bool closed_ = false;
  std::string buf_;
};

// The serving copy in its own process.
class GuardedPeer {
 public:
  GuardedPeer(const QString& dbPath, const QStringList& extra) {
    proc_.setProgram(QStringLiteral(QEN_NET_PEER));
    proc_.setArguments(QStringList{"--program-folder", QEN_SOURCE_DIR} + extra + QStringList{"serve", dbPath});
    proc_.start();
    const std::string first = Line();
    if (first.rfind("PORT ", 0) == 0) port = std::stoi(first.substr(5));
    Line();  // folders
    Line();  // records
  }
  ~GuardedPeer() {
    if (proc_.state() == QProcess::Running) proc_.write("quit\n");
    if (!proc_.waitForFinished(5000)) proc_.kill();
  }
  std::string Line() {
    WaitUntil([&] { return proc_.canReadLine() || proc_.state() == QProcess::NotRunning; }, 30);
    return proc_.readLine().trimmed().toStdString();
  }
  std::string Ask(const std::string& command) {
    proc_.write((command + "\n").c_str());
    return Line();
  }
  std::string Errors() {
    proc_.waitForFinished(10000);
    return proc_.readAllStandardError().toStdString();
  }
  int ExitCode() const { return proc_.state() == QProcess::NotRunning ? proc_.exitCode() : -1; }
  // Resident memory of the serving copy, in kB.
  long ResidentKb() const {
    std::ifstream in("/proc/" + std::to_string(proc_.processId()) + "/status");
    std::string key;
    for (std::string line; std::getline(in, line);)
      if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
  }
  int32_t port = 0;

 private:
  QProcess proc_;
};

class ShareGuardTest : public ::testing::Test {
 protected:
  void SetUp() override { test::EnsureApp(); }
  // A proper login over a new connection: how long from connecting to the welcome.
  static milliseconds ProperLogin(int32_t port, const std::string& name, const std::string& password) {
    const auto start = SteadyClock::now();
    StrangerCopy proper(port);
    const bool passed = proper.PassShare();
    // A generous limit: the time taken is what the callers compare.
    const auto answer = passed ? proper.Login(name, password, milliseconds(60000)) : std::nullopt;
    EXPECT_TRUE(answer && answer->rfind("CCREwelcome", 0) == 0) << (answer ? *answer : std::string("no answer"));
    return std::chrono::duration_cast<milliseconds>(SteadyClock::now() - start);
  }
  // The middle of three proper logins in a row: one login held up by a busy machine does
  // not decide, while a serving copy that keeps proper users waiting delays them all.
  static milliseconds TypicalLogin(int32_t port, const std::string& name, const std::string& password) {
    std::vector<milliseconds> took;
    for (int i = 0; i < 3; ++i) took.push_back(ProperLogin(port, name, password));
    std::sort(took.begin(), took.end());
    return took[1];
  }
  std::unique_ptr<GuardedPeer> Start(const QStringList& extra = {}) {
    auto p = std::make_unique<GuardedPeer>(dir_.filePath(QStringLiteral("db%1.qen").arg(++count_)), extra);
    return p;
  }
  QTemporaryDir dir_;
  int count_ = 0;
};

// A database in which users log in without a password is shared only when the person
// sharing says so, and the users are named; otherwise such a login is refused like any
// wrong one, and the names are not given when the database hides its list.
TEST_F(ShareGuardTest, StrangersGetNoLoginWithoutPasswordAndNoUserList) {
  {
    auto refused = Start({"--clear-password", "User 2"});
    EXPECT_EQ(refused->port, 0);
    const std::string why = refused->Errors();
    EXPECT_EQ(refused->ExitCode(), 3);
    EXPECT_NE(why.find("\"User 2\""), std::string::npos) << why;
    EXPECT_EQ(why.find("\"User 1\""), std::string::npos) << why;
  }
  struct Case {
    QStringList args;
    const char* name;
    const char* password;
    bool welcome;
    bool namesListed;
  } cases[] = {
      {{}, "User 2", "", false, true},
      {{}, "user 1", "PW1", true, true},  // names and passwords compare without case
      {{"--hide-list"}, "User 2", "", false, false},
      {{"--clear-password", "User 2", "--share-without-passwords"}, "User 2", "", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString() + " / " + c.name);
    auto peer = Start(c.args);
    ASSERT_GT(peer->port, 0);
    StrangerCopy stranger(peer->port);
    ASSERT_TRUE(stranger.PassShare());
    // The first, empty login only asks for the greeting and the list.
    ASSERT_TRUE(stranger.Message("CINFbasic" + kS + kS));
    const auto info = stranger.Await("CCRE", milliseconds(5000));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->rfind("CCRElogin_info", 0), 0u);
    EXPECT_EQ(info->find("User 1") != std::string::npos, c.namesListed) << *info;
    const auto answer = stranger.Login(c.name, c.password, milliseconds(5000));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->rfind("CCREwelcome", 0) == 0, c.welcome) << *answer;
    if (!c.welcome) {
      EXPECT_EQ(answer->find("User 1") != std::string::npos, c.namesListed) << *answer;
    }
    EXPECT_EQ(peer->Ask("clients"), c.welcome ? "CLIENTS 1 " + std::string(c.name[5] == '1' ? "1" : "2")
                                              : "CLIENTS 1 -1");
  }
}

// 64 connections that passed the share password and then idle, keep alive, or give wrong
// logins: a proper user is still served within a second, and the wrong-login ones are
// closed after their fifth.
TEST_F(ShareGuardTest, PendingConnectionsKeepNoProperUserOut) {
  auto peer = Start();
  ASSERT_GT(peer->port, 0);
  const milliseconds quiet = TypicalLogin(peer->port, "User 1", "pw1");
  std::vector<std::unique_ptr<StrangerCopy>> idle, pinging, guessing;
  for (int i = 0; i < 64; ++i) {
    auto c = std::make_unique<StrangerCopy>(peer->port);
    ASSERT_TRUE(c->ok());
    c->PassShare();  // the oldest may already be gone when the pool is full
    (i % 3 == 0 ? idle : i % 3 == 1 ? pinging : guessing).push_back(std::move(c));
  }
  for (auto& c : pinging) c->Message("PING-1");
  for (auto& c : guessing)
    for (int k = 0; k < 5; ++k) c->Message("CINFlogin" + kS + "Nobody" + kS + "guess" + std::to_string(k));
  for (auto& c : pinging) c->Message("PING-1");

  // Within a second of what a login takes on this machine anyway (a loaded test machine
  // is slow for every login alike).
  EXPECT_LT(TypicalLogin(peer->port, "User 1", "pw1"), quiet + milliseconds(1000));
  for (auto& c : guessing) EXPECT_TRUE(c->ClosedWithin(milliseconds(30000)));
  // Only what the pending pool holds is left (the proper copies have gone).
  const std::string clients = peer->Ask("clients");
  EXPECT_EQ(clients.rfind("CLIENTS ", 0), 0u);
  EXPECT_LE(std::stoi(clients.substr(8)), 17) << clients;
}

// Four threads that keep connecting to the serving copy and asking it things: with wrong
// passwords for "User 1", or with the greeting request, which carries no password and so
// gives the same traffic with nothing for the serving copy to slow down.
class Flood {
 public:
  enum Kind { kGreetings, kGuesses };
  // A guess not answered within `patience` is given up for a new connection, the way
  // someone would try to get around the slowed answers.
  Flood(int32_t port, Kind kind, milliseconds patience = milliseconds(500)) {
    for (int t = 0; t < 4; ++t) {
      threads_.emplace_back([this, port, kind, t, patience] {
        int n = 0;
        while (!stop_) {
          StrangerCopy c(port);
          if (!c.PassShare(kDefaultSharePassword, milliseconds(2000))) continue;
          if (kind == kGreetings) {
            if (c.Message("CINFbasic" + kS + kS) && c.Await("CCRE", milliseconds(10000))) ++answered_;
            continue;
          }
          while (!stop_) {
            if (!c.Login("User 1", "guess" + std::to_string(t) + "-" + std::to_string(n++), patience)) break;
            ++answered_;
          }
        }
      });
    }
  }
  ~Flood() { Stop(); }
  // Ends the flood; how many answers it had.
  int Stop() {
    stop_ = true;
    for (auto& t : threads_)
      if (t.joinable()) t.join();
    return answered_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> answered_{0};
  std::vector<std::thread> threads_;
};

// Four threads guessing a user's password over new connections do not slow another
// user's login, and the guesses are slowed down themselves. What a login takes is measured
// under the same traffic without guesses first, so that the load the flood puts on the
// machine counts on both sides and only what the guessing does to others is compared.
TEST_F(ShareGuardTest, PasswordGuessesDoNotDelayAProperLogin) {
  auto peer = Start();
  ASSERT_GT(peer->port, 0);
  milliseconds busy{0};
  {
    Flood greetings(peer->port, Flood::kGreetings);
    std::this_thread::sleep_for(milliseconds(500));
    busy = TypicalLogin(peer->port, "User 2", "pw2");
    EXPECT_GT(greetings.Stop(), 0) << "the flood without guesses never got an answer";
  }
  const char* env = std::getenv("QEN_FLOOD_SECONDS");
  const int seconds = env && std::atoi(env) > 0 ? std::atoi(env) : 3;
  const auto floodStart = SteadyClock::now();
  // Guesses are given up at the pace of this machine: half a second where a login takes a
  // tenth, longer where the machine is slow, so that the flood does not outrun a slow
  // serving copy by its pace alone.
  Flood guesses(peer->port, Flood::kGuesses, std::max(milliseconds(500), 5 * busy));
  std::this_thread::sleep_for(milliseconds(500));
  const auto floodEnd = floodStart + std::chrono::seconds(seconds);
  std::vector<milliseconds> logins;
  while (SteadyClock::now() < floodEnd || logins.size() < 3) {
    logins.push_back(ProperLogin(peer->port, "User 2", "pw2"));
    std::this_thread::sleep_for(milliseconds(700));
  }
  const int answered = guesses.Stop();
  const double floodSeconds = std::chrono::duration<double>(SteadyClock::now() - floodStart).count();
  std::sort(logins.begin(), logins.end());
  EXPECT_LT(logins[logins.size() / 2], busy + milliseconds(1000));
  // Past the first few, each guess waits longer: far fewer than one answer per thread and
  // tenth of a second.
  EXPECT_LT(answered, 4 * 10 * floodSeconds);
}

// Connections that announce packets of 60 MB before the program's login are closed, and
// the serving copy does not grow by what they send.
TEST_F(ShareGuardTest, PreLoginConnectionsCannotFillTheServersMemory) {
  auto peer = Start();
  ASSERT_GT(peer->port, 0);
  const long before = peer->ResidentKb();
  ASSERT_GT(before, 0);
  std::vector<std::unique_ptr<StrangerCopy>> copies;
  const std::string megabyte(1 << 20, 'x');
  for (int i = 0; i < 32; ++i) {
    auto c = std::make_unique<StrangerCopy>(peer->port);
    ASSERT_TRUE(c->ok());
    ASSERT_TRUE(c->PassShare());
    std::string head(1, static_cast<char>(pk::kPacketUserData));
    const uint32_t n = 60u << 20;
    for (int k = 0; k < 4; ++k) head += static_cast<char>(n >> (8 * k) & 255);
    c->SendRaw(head);
    for (int k = 0; k < 4 && c->SendRaw(megabyte); ++k) {
    }
    copies.push_back(std::move(c));
  }
  for (auto& c : copies) EXPECT_TRUE(c->ClosedWithin(milliseconds(3000)));
  const long after = peer->ResidentKb();
  EXPECT_LT(after - before, 64 * 1024) << before << " kB before, " << after << " kB after";
  StrangerCopy proper(peer->port);
  ASSERT_TRUE(proper.PassShare());
  const auto answer = proper.Login("User 1", "pw1", milliseconds(5000));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->rfind("CCREwelcome", 0), 0u);
}

// A logged-in copy that asks for more records at once than allowed is told so, and takes
// none of them.
TEST_F(ShareGuardTest, TooManyLocksAreRefusedWithAReason) {
  auto peer = Start();
  ASSERT_GT(peer->port, 0);
  StrangerCopy copy(peer->port);
  ASSERT_TRUE(copy.PassShare());
  const auto welcome = copy.Login("User 1", "pw1", milliseconds(5000));
  ASSERT_TRUE(welcome && welcome->rfind("CCREwelcome", 0) == 0);
  for (int count : {kMaxLocksPerRequest + 1, 100000}) {
    std::string ids;
    for (int i = 0; i < count; ++i) ids += std::to_string(1000000 + i) + " ";
    ASSERT_TRUE(copy.Message("DBCHrec_change_begin" + kS + ids + "-7"));
    const auto reply = copy.Await("DRES", milliseconds(10000));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->substr(0, 12), "DRES7       ");
    EXPECT_NE(reply->find("Too many records at once"), std::string::npos) << *reply;
  }
  EXPECT_EQ(peer->Ask("locks"), "LOCKS");
}

// Wrong logins of one name from one address wait longer and longer once past the first
// few; other names and addresses are not slowed; a right login or a quiet while clears.
TEST(LoginGuardTest, WaitsGrowPerAddressAndName) {
  LoginGuard g;
  const auto t0 = LoginGuard::Clock::now();
  const milliseconds expected[] = {milliseconds(0), milliseconds(0), milliseconds(0), milliseconds(500),
                                   milliseconds(1000), milliseconds(2000), milliseconds(4000)};
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(g.WaitFor("10.0.0.5", "user 1", t0), i == 0 ? milliseconds(0) : expected[i - 1]) << i;
    g.Failed("10.0.0.5", "User 1", t0);
    EXPECT_EQ(g.WaitFor("10.0.0.5", "USER 1", t0), expected[i]) << i;
  }
  // Tries made at once come one after another.
  const milliseconds first = g.Take("10.0.0.5", "User 1", t0);
  EXPECT_EQ(first, milliseconds(4000));
  EXPECT_EQ(g.Take("10.0.0.5", "User 1", t0), first + milliseconds(4000));
  EXPECT_EQ(g.Take("10.0.0.6", "User 1", t0), milliseconds(0));
  for (int i = 0; i < 20; ++i) g.Failed("10.0.0.5", "User 1", t0);
  for (int i = 0; i < 10; ++i) EXPECT_LE(g.Take("10.0.0.5", "User 1", t0), LoginGuard::kMaxDelay);
  EXPECT_GE(g.WaitFor("10.0.0.5", "User 1", t0), LoginGuard::kMaxDelay);
  EXPECT_EQ(g.WaitFor("10.0.0.5", "User 1", t0 + 2 * LoginGuard::kMaxDelay + milliseconds(1)), milliseconds(0));
  EXPECT_EQ(g.WaitFor("10.0.0.5", "User 2", t0), milliseconds(0));
  EXPECT_EQ(g.WaitFor("10.0.0.6", "User 1", t0), milliseconds(0));
  // After a quiet while the count starts again.
  g.Failed("10.0.0.5", "User 1", t0 + LoginGuard::kForget + std::chrono::minutes(1));
  EXPECT_EQ(g.Failures("10.0.0.5", "User 1"), 1);
  g.Succeeded("10.0.0.5", "user 1");
  EXPECT_EQ(g.Failures("10.0.0.5", "User 1"), 0);
  // A stream of new names cannot push out a count that runs.
  for (int i = 0; i < 5; ++i) g.Failed("10.0.0.9", "Target", t0);
  for (size_t i = 0; i < LoginGuard::kMaxKeys + 10; ++i) g.Failed("10.0.0.9", "n" + std::to_string(i), t0);
  EXPECT_EQ(g.Failures("10.0.0.9", "Target"), 5);
}

}  // namespace
}  // namespace qen::net
