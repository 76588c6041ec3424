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

#include <QByteArray>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/login_guard.h"
#include "network/net_module.h"
#include "network/net_wait.h"
#include "network/tests/network_test_support.h"
#include "network/tests/share_test_peers.h"
#include "store/src/net_packet.h"

namespace qen::net {
namespace {

using test::GuardedPeer;
using test::kS;
using test::StrangerCopy;
using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;
namespace pk = vaultrin::net;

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
  // The database of the last Start shared again, by a new serving copy.
  std::unique_ptr<GuardedPeer> ShareAgain(const QStringList& extra = {}) {
    return std::make_unique<GuardedPeer>(dir_.filePath(QStringLiteral("db%1.qen").arg(count_)), extra);
  }
  QTemporaryDir dir_;
  int count_ = 0;
};

// A database in which users log in without a password is shared only when the person
// sharing says so, and the users are named; otherwise such a login is refused like any
// wrong one. The names are given only to a computer some user logged in from, and not even
// there when the database hides its list: a stranger who passed the share password learns
// no user name.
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
  const uint32_t home = 0x7F000910u, elsewhere = 0x7F000920u;
  uint32_t strangers = 0x7F000930u;
  // The first, empty login only asks for the greeting and the list.
  auto listsNames = [](const std::string& reply) {
    return reply.find("User 1") != std::string::npos || reply.find("User 2") != std::string::npos;
  };
  auto greeting = [](StrangerCopy& copy) {
    std::optional<std::string> info;
    if (copy.PassShare() && copy.Message("CINFbasic" + kS + kS)) info = copy.Await("CCRE", milliseconds(5000));
    return info ? *info : std::string("no greeting");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString() + " / " + c.name);
    auto peer = Start(c.args);
    ASSERT_GT(peer->port, 0);
    {
      StrangerCopy stranger(peer->port, ++strangers);
      const std::string info = greeting(stranger);
      EXPECT_EQ(info.rfind("CCRElogin_info", 0), 0u) << info;
      EXPECT_FALSE(listsNames(info)) << info;
      const auto answer = stranger.Login(c.name, c.password, milliseconds(5000));
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->rfind("CCREwelcome", 0) == 0, c.welcome) << *answer;
      if (!c.welcome) {
        EXPECT_FALSE(listsNames(*answer)) << *answer;
      }
      EXPECT_EQ(peer->Ask("clients"), c.welcome ? "CLIENTS 1 " + std::string(c.name[5] == '1' ? "1" : "2")
                                                : "CLIENTS 1 -1");
    }
    WaitUntil([&] { return peer->Ask("clients") == "CLIENTS 0"; }, 5);
    // User 1 logs in from its computer: from there the list is given (unless hidden); a
    // wrong password from there is answered with it too; from anywhere else it is not.
    {
      StrangerCopy own(peer->port, home);
      ASSERT_TRUE(own.PassShare());
      const auto welcome = own.Login("User 1", "pw1", milliseconds(5000));
      ASSERT_TRUE(welcome && welcome->rfind("CCREwelcome", 0) == 0);
    }
    WaitUntil([&] { return peer->Ask("clients") == "CLIENTS 0"; }, 5);
    StrangerCopy again(peer->port, home);
    const std::string info = greeting(again);
    EXPECT_EQ(info.find("User 1") != std::string::npos, c.namesListed) << info;
    const auto wrong = again.Login("User 1", "not it", milliseconds(5000));
    ASSERT_TRUE(wrong && wrong->rfind("CCRElogin_info", 0) == 0);
    EXPECT_EQ(wrong->find("User 1") != std::string::npos, c.namesListed) << *wrong;
    StrangerCopy other(peer->port, elsewhere);
    const std::string otherInfo = greeting(other);
    EXPECT_EQ(otherInfo.rfind("CCRElogin_info", 0), 0u) << otherInfo;
    EXPECT_FALSE(listsNames(otherInfo)) << otherInfo;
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
      threads_.emplace_back([this, port, kind, patience] {
        while (!stop_) {
          StrangerCopy c(port);
          if (!c.PassShare(kDefaultSharePassword, milliseconds(2000))) continue;
          if (kind == kGreetings) {
            if (c.Message("CINFbasic" + kS + kS) && c.Await("CCRE", milliseconds(10000))) ++answered_;
            continue;
          }
          while (!stop_) {
            if (!c.Guess("User 1", patience)) break;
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

// The guard's rules, on a clock of its own.
TEST(LoginGuardTest, WaitsStayBelowTheLoginTimeAndCannotBeEscaped) {
  using G = LoginGuard;
  const auto t0 = G::Clock::now();
  // Per address and name: three wrong tries cost nothing, the fourth try waits half a
  // second, and the waits grow, but never as long as a connection may take to log in
  // (10 s), however many tries come at once.
  {
    G g;
    const milliseconds expected[] = {milliseconds(0),    milliseconds(0),    milliseconds(500),  milliseconds(1000),
                                     milliseconds(2000), milliseconds(4000), milliseconds(4000), milliseconds(4000)};
    for (size_t i = 0; i < std::size(expected); ++i) {
      g.Failed("10.0.0.5", "User 1", t0);
      EXPECT_EQ(g.WaitFor("10.0.0.5", "USER 1", t0), expected[i]) << i;
    }
    for (int i = 0; i < 100; ++i) {
      const G::Verdict v = g.Take("10.0.0.5", "User 1", t0);
      EXPECT_FALSE(v.busy);
      EXPECT_LE(v.wait, G::kMaxDelay);
    }
    EXPECT_LT(G::kMaxDelay, std::chrono::seconds(10));
    EXPECT_EQ(g.Take("10.0.0.6", "User 1", t0).wait, milliseconds(0));  // another address
    EXPECT_EQ(g.Take("10.0.0.5", "User 2", t0).wait, milliseconds(0));  // another name
    g.Failed("10.0.0.5", "User 1", t0 + G::kForget + std::chrono::minutes(1));
    EXPECT_EQ(g.Failures("10.0.0.5", "User 1"), 1);  // a quiet while starts the count again
  }
  // A flood of new names from the guessing address does not wash out the count of the
  // name being guessed: a full table forgets the entries with the fewest wrong tries.
  {
    G g;
    for (int i = 0; i < 5; ++i) g.Failed("10.0.0.9", "User 2", t0);
    for (int i = 0; i < 4200; ++i) g.Failed("10.0.0.9", "junk" + std::to_string(i), t0 + std::chrono::microseconds(i));
    EXPECT_LE(g.Entries(), G::kMaxKeys);
    EXPECT_LE(g.NameEntries(), G::kMaxKeys);
    EXPECT_EQ(g.Failures("10.0.0.9", "User 2"), 5);
    EXPECT_EQ(g.NameFailures("User 2"), 5);
    EXPECT_GT(g.Take("10.0.0.9", "User 2", t0 + milliseconds(5)).wait, milliseconds(0));
  }
  // Of entries as often wrong, a full table forgets the one that failed longest ago, and
  // counts the new one.
  {
    G g;
    for (size_t i = 0; i < G::kMaxKeys; ++i)
      g.Failed("10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256), "User 1", t0 + milliseconds(i));
    for (int i = 0; i < 5; ++i) g.Failed("10.9.9.9", "User 2", t0 + std::chrono::seconds(10));
    EXPECT_EQ(g.Failures("10.9.9.9", "User 2"), 5);
    EXPECT_LE(g.Entries(), G::kMaxKeys);
    EXPECT_EQ(g.Failures("10.1.0.0", "User 1"), 0);  // the oldest went
  }
  // Many addresses: after a name's free tries, its tries from new addresses come one after
  // another, and those beyond the bound are not checked at all; an address the user logged
  // in from before goes first and is not held up by them.
  {
    G g;
    g.Succeeded("10.0.0.1", "User 1", t0);
    for (int i = 0; i < G::kFreeNameFailures; ++i) {
      const std::string a = "10.2.0." + std::to_string(i);
      EXPECT_EQ(g.Take(a, "User 1", t0).wait, milliseconds(0)) << i;
      g.Failed(a, "User 1", t0);
    }
    int checked = 0, busy = 0;
    for (int i = 0; i < 1000; ++i) {
      const G::Verdict v = g.Take("10.3." + std::to_string(i / 256) + "." + std::to_string(i % 256), "User 1", t0);
      if (v.busy) {
        ++busy;
        continue;
      }
      ++checked;
      EXPECT_LE(v.wait, G::kMaxDelay);
      g.Failed("10.3." + std::to_string(i / 256) + "." + std::to_string(i % 256), "User 1", t0 + v.wait);
    }
    EXPECT_LE(checked, 10);
    EXPECT_GE(busy, 990);
    const G::Verdict owner = g.Take("10.0.0.1", "User 1", t0);
    EXPECT_FALSE(owner.busy);
    EXPECT_EQ(owner.wait, milliseconds(0));
    EXPECT_EQ(owner.priority, 2);
    EXPECT_GT(g.NameFailures("user 1"), G::kFreeNameFailures);
  }
  // Names fold as user names compare: other letter case, in the code page's letters too,
  // is the same name and buys no more tries.
  {
    G g;
    for (const char* spelling : {"J\xfcrgen", "J\xdcRGEN", "j\xfcRGEN"}) g.Failed("10.0.0.7", spelling, t0);
    EXPECT_EQ(g.Failures("10.0.0.7", "J\xfcrgen"), 3);
    EXPECT_GT(g.Take("10.0.0.7", "J\xdcrgen", t0).wait, milliseconds(0));
  }
}

// The attacks of strangers on the serving copy, each with what the owner sees: "User 1"
// logged in once from this address before (as the owner does daily), and logs in again
// while the attack runs. The owner gets in every time, within a few seconds; the guesses
// stay slow. QEN_FLOOD_SECONDS lengthens each attack.
TEST_F(ShareGuardTest, TheOwnerGetsInWhateverStrangersSend) {
  const char* env = std::getenv("QEN_FLOOD_SECONDS");
  const int seconds = env && std::atoi(env) > 0 ? std::atoi(env) : 4;
  enum Attack { kDrip, kBurst, kFlood, kManyAddresses };
  struct Case {
    const char* name;
    Attack attack;
  } cases[] = {{"a wrong login at a time, without end", kDrip},
               {"64 connections with 5 wrong logins each", kBurst},
               {"4 threads guessing over new connections", kFlood},
               {"guesses from many loopback addresses", kManyAddresses}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto peer = Start();
    ASSERT_GT(peer->port, 0);
    ProperLogin(peer->port, "User 1", "pw1");  // the owner's address is known
    std::atomic<bool> stop{false};
    std::atomic<int> guesses{0};  // wrong logins answered
    std::vector<std::thread> attackers;
    auto guess = [&](uint32_t from, int n) {
      StrangerCopy s(peer->port, from);
      if (!s.PassShare(kDefaultSharePassword, milliseconds(5000))) return false;
      for (int k = 0; k < n && !stop; ++k) {
        const auto a = s.Guess("User 1", milliseconds(10000));
        if (!a || a->rfind("CCRElogin_info", 0) != 0) return false;
        ++guesses;
      }
      return true;
    };
    std::vector<std::unique_ptr<StrangerCopy>> burst;
    switch (c.attack) {
      case kDrip:
        attackers.emplace_back([&] {
          while (!stop) guess(0, 1);
        });
        break;
      case kBurst:
        for (int i = 0; i < 64; ++i) {
          auto b = std::make_unique<StrangerCopy>(peer->port);
          if (!b->PassShare(kDefaultSharePassword, milliseconds(5000))) continue;
          for (int k = 0; k < 5; ++k) b->Message("CINFlogin" + kS + "User 1" + kS + "guess" + std::to_string(k));
          burst.push_back(std::move(b));
        }
        break;
      case kFlood:
        for (int t = 0; t < 4; ++t)
          attackers.emplace_back([&] {
            while (!stop) guess(0, 5);
          });
        break;
      case kManyAddresses:
        for (int t = 0; t < 4; ++t)
          attackers.emplace_back([&, t] {
            for (uint32_t n = 0; !stop; ++n) guess(0x7F010000u + ((n * 4 + static_cast<uint32_t>(t)) % 60000 + 2), 1);
          });
        break;
    }
    const auto attackStart = SteadyClock::now();
    std::this_thread::sleep_for(milliseconds(1000));
    std::vector<milliseconds> owner;
    while (SteadyClock::now() < attackStart + std::chrono::seconds(seconds) || owner.size() < 3)
      owner.push_back(ProperLogin(peer->port, "User 1", "pw1"));
    stop = true;
    for (auto& t : attackers) t.join();
    const double attackSeconds = std::chrono::duration<double>(SteadyClock::now() - attackStart).count();
    for (const milliseconds& m : owner) EXPECT_LT(m, milliseconds(8000));
    if (c.attack != kBurst) {
      // Past the free tries, about one guess per wait: far fewer than the attackers sent.
      // A refusal unchecked reads as a checked one, so the serving copy says how many it
      // looked at (the owner's logins among them).
      const std::string checked = peer->Ask("checked");
      ASSERT_EQ(checked.rfind("CHECKED ", 0), 0u) << checked;
      const long looked = std::stol(checked.substr(8)) - static_cast<long>(owner.size()) - 1;
      EXPECT_LT(looked, 20 + 4 * attackSeconds) << looked << " of " << guesses.load() << " in " << attackSeconds << " s";
    }
  }
}

// Requests of a logged-in copy that name elements which are no records (folders, the
// head, ids never used) or records its user may not see: refused, the refusals name no
// hidden record, and the serving copy shows no box about a damaged record, for its file is
// sound.
TEST_F(ShareGuardTest, RequestsAboutNoRecordOrAHiddenOneRaiseNoAlarm) {
  auto peer = Start();
  ASSERT_GT(peer->port, 0);
  ASSERT_EQ(peer->folderIds.size(), 2u);
  ASSERT_EQ(peer->recordIds.size(), 3u);
  const std::string rooms = std::to_string(peer->folderIds[0]), guests = std::to_string(peer->folderIds[1]);
  const std::string secret = std::to_string(peer->recordIds[0]);
  ASSERT_EQ(peer->Ask("hide " + secret), "OK");
  StrangerCopy copy(peer->port);
  ASSERT_TRUE(copy.PassShare());
  const auto welcome = copy.Login("User 1", "pw1", milliseconds(10000));
  ASSERT_TRUE(welcome && welcome->rfind("CCREwelcome", 0) == 0);
  int reply = 10;
  for (const std::string& ids : {rooms, std::string("1 2 3"), std::string("999999"), secret}) {
    SCOPED_TRACE(ids);
    ASSERT_TRUE(copy.Message("DBCHrec_change_begin" + kS + ids + " -" + std::to_string(++reply)));
    const auto refused = copy.Await("DRES", milliseconds(10000));
    ASSERT_TRUE(refused);
    EXPECT_GT(refused->size(), 12u) << *refused;  // refused, with the id
    EXPECT_EQ(refused->find("SECRET-H"), std::string::npos) << *refused;
  }
  int seq = 0;
  for (const std::string& action : {"clone_recs" + kS + "1" + kS + rooms + kS + rooms,
                                    "clone_recs" + kS + "1" + kS + rooms + kS + secret,
                                    "move_recs" + kS + "1" + kS + rooms + kS + guests + kS + guests}) {
    SCOPED_TRACE(action);
    ASSERT_TRUE(copy.Message("DBAC" + std::to_string(++seq) + kS + action));
    const auto answer = copy.Await("ACTR", milliseconds(10000));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->rfind("ACTR" + std::to_string(seq) + kS + "0" + kS, 0), 0u) << *answer;
    EXPECT_EQ(answer->find("SECRET-H"), std::string::npos) << *answer;
  }
  EXPECT_EQ(peer->Ask("folder " + rooms).rfind("FOLDER " + rooms + " 3 ", 0), 0u);  // nothing copied
  EXPECT_EQ(peer->Ask("locks"), "LOCKS");
  peer->Ask("quit");
  const std::string errors = peer->Errors();
  EXPECT_EQ(errors.find("damaged"), std::string::npos) << errors;
}

// A flood of names that belong to no user does not lift the limit on a real one.
TEST_F(ShareGuardTest, JunkNamesDoNotLiftTheLimit) {
  auto peer = Start();
  ASSERT_GT(peer->port, 0);
  int junk = 0;
  for (int c = 0; c < 840; ++c) {
    StrangerCopy s(peer->port);
    if (!s.PassShare()) continue;
    for (int k = 0; k < 5; ++k) s.Message("CINFlogin" + kS + "junk" + std::to_string(junk++) + kS + "x");
  }
  // Guesses at "User 2" one after another: the fifth on waits, whatever came before.
  const auto start = SteadyClock::now();
  for (int k = 0; k < 6; ++k) {
    StrangerCopy s(peer->port);
    ASSERT_TRUE(s.PassShare());
    const auto a = s.Guess("User 2", milliseconds(10000));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->rfind("CCRElogin_info", 0), 0u) << *a;
  }
  EXPECT_GE(SteadyClock::now() - start, milliseconds(500 + 1000));
  EXPECT_LT(TypicalLogin(peer->port, "User 2", "pw2"), milliseconds(8000));
}

// Store requests of a logged-in copy go by its user's rights: "User 1" may not see the
// record "SECRET-H" and neither reads, sorts nor deletes it; its owner "User 2" reads it.
// (Queries are filtered the same way; the store's own tests show that.)
TEST_F(ShareGuardTest, StoreRequestsGoByTheConnectionsUser) {
  auto peer = Start();
  ASSERT_GT(peer->port, 0);
  ASSERT_EQ(peer->recordIds.size(), 3u);
  ASSERT_EQ(peer->Ask("hide " + std::to_string(peer->recordIds[0])), "OK");
  const uint32_t secret = static_cast<uint32_t>(peer->recordIds[0]);
  const uint32_t plain = static_cast<uint32_t>(peer->recordIds[1]);
  auto u32 = [](uint32_t v) {
    std::string b;
    for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i) & 255);
    return b;
  };
  auto readBack = [&](StrangerCopy& c, uint32_t id) {
    const auto r = c.Request(pk::kPacketRead, u32(id), milliseconds(10000));
    EXPECT_TRUE(r);
    return r ? r->substr(1) : std::string();
  };
  struct Case {
    const char* user;
    const char* password;
    bool sees;
  } cases[] = {{"User 1", "pw1", false}, {"User 2", "pw2", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    StrangerCopy copy(peer->port);
    ASSERT_TRUE(copy.PassShare());
    const auto welcome = copy.Login(c.user, c.password, milliseconds(10000));
    ASSERT_TRUE(welcome && welcome->rfind("CCREwelcome", 0) == 0);
    // The level-1 notice comes before the welcome; reads are served from then on.
    EXPECT_EQ(!readBack(copy, secret).empty(), c.sees);
    EXPECT_FALSE(readBack(copy, plain).empty());
    // An upload never replaces a record, whoever asks.
    const auto replace = copy.Request(pk::kPacketFileOperation, u32(2) + u32(plain) + u32(10), milliseconds(10000));
    ASSERT_TRUE(replace);
    EXPECT_EQ(replace->substr(1), u32(0));
    // A delete of it is refused for the one who may not see it, and it stays.
    if (!c.sees) {
      std::string del = u32(3) + u32(secret) + u32(0);
      const auto r = copy.Request(pk::kPacketFileOperation, del, milliseconds(10000));
      ASSERT_TRUE(r);
      EXPECT_EQ(r->substr(1), u32(0));
      EXPECT_EQ(peer->Ask("record " + std::to_string(secret)).rfind("RECORD " + std::to_string(secret) + " ", 0), 0u);
      // A sort by hidden values is not done.
      std::string sort = u32(5) + "0;0;0" + u32(2) + u32(plain) + u32(secret) + std::string(8, '\0');
      const auto sorted = copy.Request(pk::kPacketSort, sort, milliseconds(10000));
      ASSERT_TRUE(sorted);
      EXPECT_EQ(sorted->size(), 1u);
    }
  }
}

std::string U32(uint32_t v) {
  std::string b;
  for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i) & 255);
  return b;
}

// Every kind of element over the store road, for users of each level: what a logged-in
// copy may read (and learn the type and place of), replace by an upload, and delete. A
// refused request changes nothing; a record deleted over the road leaves its folder's list.
TEST_F(ShareGuardTest, StoreRequestsGoByTheUsersRightsOverEveryElementKind) {
  enum Kind {
    kHead,
    kForms,
    kTopFolder,
    kFolder,
    kHiddenFolder,
    kRecordFile,
    kHiddenRecordFile,
    kPicture,
    kStoredFile,
    kRecord,
    kHiddenRecord,
    kMissing
  };
  struct Case {
    const char* what;
    Kind kind;
    // Allowed at the group levels 1, 2 and 3 ("User 1" sees the hidden ones at level 0).
    bool read[3], replace[3], remove[3];
  } cases[] = {
      {"head", kHead, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}},
      {"forms", kForms, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}},
      {"top folder", kTopFolder, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}},
      {"folder", kFolder, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}},
      {"hidden folder", kHiddenFolder, {0, 0, 1}, {0, 0, 0}, {0, 0, 0}},
      // Stored files go as what names them: a record's attachment or file value as the
      // record, a picture of the head's library as the head; one that nothing names (an
      // upload not yet listed) is read by none but full rights.
      {"attachment of a record", kRecordFile, {1, 1, 1}, {0, 1, 1}, {0, 1, 1}},
      {"file value of the hidden record", kHiddenRecordFile, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}},
      {"picture of the library", kPicture, {1, 1, 1}, {0, 1, 1}, {0, 1, 1}},
      {"stored file named by nothing", kStoredFile, {0, 0, 1}, {0, 1, 1}, {0, 1, 1}},
      {"record", kRecord, {1, 1, 1}, {0, 0, 0}, {0, 0, 1}},
      {"hidden record", kHiddenRecord, {0, 0, 1}, {0, 0, 0}, {0, 0, 1}},
      {"missing id", kMissing, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
  };
  for (int level = 1; level <= 3; ++level) {
    SCOPED_TRACE("group level " + std::to_string(level));
    auto peer = Start();
    ASSERT_GT(peer->port, 0);
    ASSERT_EQ(peer->folderIds.size(), 2u);
    ASSERT_EQ(peer->recordIds.size(), 3u);
    const int32_t rooms = peer->folderIds[0], guests = peer->folderIds[1];
    ASSERT_EQ(peer->Ask("hide " + std::to_string(peer->recordIds[0])), "OK");
    ASSERT_EQ(peer->Ask("hidefolder " + std::to_string(guests)), "OK");
    ASSERT_EQ(peer->Ask("level " + std::to_string(level)), "OK");
    auto newFile = [&](const std::string& command) {
      const std::string file = peer->Ask(command);
      EXPECT_EQ(file.rfind("FILE ", 0), 0u) << command << ": " << file;
      return file.rfind("FILE ", 0) == 0 ? std::stoi(file.substr(5)) : 0;
    };
    const int32_t fileId = newFile("file");
    const int32_t recordFile = newFile("attach " + std::to_string(peer->recordIds[1]));
    const int32_t hiddenFile = newFile("filevalue " + std::to_string(peer->recordIds[0]));
    const int32_t picture = newFile("picture");
    ASSERT_TRUE(fileId > 0 && recordFile > 0 && hiddenFile > 0 && picture > 0);
    auto idOf = [&](Kind k) -> int32_t {
      switch (k) {
        case kHead: return 1;
        case kForms: return 2;
        case kTopFolder: return 3;
        case kFolder: return rooms;
        case kHiddenFolder: return guests;
        case kRecord: return peer->recordIds[1];
        case kHiddenRecord: return peer->recordIds[0];
        case kStoredFile: return fileId;
        case kRecordFile: return recordFile;
        case kHiddenRecordFile: return hiddenFile;
        case kPicture: return picture;
        case kMissing: return 999999;
      }
      return 0;
    };
    StrangerCopy copy(peer->port);
    ASSERT_TRUE(copy.PassShare());
    const auto welcome = copy.Login("User 1", "pw1", milliseconds(10000));
    ASSERT_TRUE(welcome && welcome->rfind("CCREwelcome", 0) == 0) << (welcome ? *welcome : "no answer");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const uint32_t id = static_cast<uint32_t>(idOf(c.kind));
      const std::string before = peer->Ask("element " + std::to_string(id));
      // Reading it, and asking its type and its place in the file: all or nothing.
      for (uint8_t request : {pk::kPacketRead, pk::kPacketType, pk::kPacketLayout}) {
        const auto r = copy.Request(request, U32(id), milliseconds(10000));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->size() > 1, c.read[level - 1]) << "request " << int(request) << ", " << r->size() << " bytes";
      }
      // Replacing it by an upload of ten bytes.
      const auto announced = copy.Request(pk::kPacketFileOperation, U32(2) + U32(id) + U32(10), milliseconds(10000));
      ASSERT_TRUE(announced);
      ASSERT_EQ(announced->size(), 5u);
      EXPECT_EQ(announced->substr(1) != U32(0), c.replace[level - 1]);
      if (announced->substr(1) != U32(0)) {
        const auto stored = copy.Request(pk::kPacketFileOperation, U32(10) + announced->substr(1) + U32(10) + "0123456789",
                                         milliseconds(10000));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->substr(1), U32(id));
        EXPECT_NE(peer->Ask("element " + std::to_string(id)), before);
      } else {
        EXPECT_EQ(peer->Ask("element " + std::to_string(id)), before);
      }
      const std::string kept = peer->Ask("element " + std::to_string(id));
      // Deleting it.
      const auto removed = copy.Request(pk::kPacketFileOperation, U32(3) + U32(id) + U32(0), milliseconds(10000));
      ASSERT_TRUE(removed);
      EXPECT_EQ(removed->substr(1), c.remove[level - 1] ? U32(id) : U32(0));
      if (c.remove[level - 1]) {
        EXPECT_EQ(peer->Ask("element " + std::to_string(id)), "ELEMENT " + std::to_string(id) + " none");
      } else {
        EXPECT_EQ(peer->Ask("element " + std::to_string(id)), kept);
      }
    }
    // Adding a stored file by an upload: only users who may change records, as for a
    // replacement; a refused one is stored nowhere.
    {
      SCOPED_TRACE("new stored file");
      const auto announced = copy.Request(pk::kPacketFileOperation, U32(1) + U32(0) + U32(10), milliseconds(10000));
      ASSERT_TRUE(announced);
      ASSERT_EQ(announced->size(), 5u);
      EXPECT_EQ(announced->substr(1) != U32(0), level >= 2);
      if (announced->substr(1) != U32(0)) {
        const auto stored = copy.Request(pk::kPacketFileOperation, U32(10) + announced->substr(1) + U32(10) + "0123456789",
                                         milliseconds(10000));
        ASSERT_TRUE(stored);
        ASSERT_NE(stored->substr(1), U32(0));
        const uint32_t added = static_cast<uint32_t>(static_cast<uint8_t>((*stored)[1])) |
                               static_cast<uint32_t>(static_cast<uint8_t>((*stored)[2])) << 8 |
                               static_cast<uint32_t>(static_cast<uint8_t>((*stored)[3])) << 16 |
                               static_cast<uint32_t>(static_cast<uint8_t>((*stored)[4])) << 24;
        EXPECT_NE(peer->Ask("element " + std::to_string(added)), "ELEMENT " + std::to_string(added) + " none");
      }
    }
    // The records deleted are gone from their folder's list too; the others stay listed,
    // and the folders keep their names.
    const std::string listed = peer->Ask("folder " + std::to_string(rooms));
    const std::string expected = level == 3 ? "FOLDER " + std::to_string(rooms) + " 1 " + std::to_string(peer->recordIds[2])
                                            : "FOLDER " + std::to_string(rooms) + " 3 ";
    EXPECT_EQ(listed.rfind(expected, 0), 0u) << listed;
    EXPECT_NE(listed.find("\"Rooms\""), std::string::npos) << listed;
    EXPECT_NE(peer->Ask("folder " + std::to_string(guests)).find("\"Guests\""), std::string::npos);
    peer->Ask("quit");
    const std::string errors = peer->Errors();
    EXPECT_EQ(errors.find("damaged"), std::string::npos) << errors;
  }
}

// Reads of records are mostly answered by the share itself, from what the serving copy
// worked out for each user (the kept answers, and the level a record without rights of its
// own has in its folder), without asking the serving copy's window thread. None of it
// outlives a change: after each change below every record reads as the user's rights now
// say, the first read as well as the next, and so does every folder. A user's records
// without rights of their own ask the window thread at most once after a change, and
// reading again asks nothing.
TEST_F(ShareGuardTest, ReadsAnsweredWithoutAQuestionFollowEveryChangeOfRights) {
  auto peer = Start();
  ASSERT_GT(peer->port, 0);
  ASSERT_EQ(peer->recordIds.size(), 3u);
  ASSERT_EQ(peer->folderIds.size(), 2u);
  const std::string r0 = std::to_string(peer->recordIds[0]), rooms = std::to_string(peer->folderIds[0]);
  struct Step {
    const char* what;
    std::string command;  // to the serving copy
    bool one[3], two[3];  // whether "User 1" and "User 2" read each of the three records
    bool folder;          // whether both read the records' folder
  } steps[] = {
      {"as made", "", {1, 1, 1}, {1, 1, 1}, true},
      // The first record: owned by "User 2", hidden from the rest of their group.
      {"a record with rights of its own", "hide " + r0, {0, 1, 1}, {1, 1, 1}, true},
      {"their group's level lowered", "level 1", {0, 1, 1}, {1, 1, 1}, true},
      {"their folder hidden from their group", "hidefolder " + rooms, {0, 0, 0}, {1, 0, 0}, false},
      {"their group given full rights", "level 3", {1, 1, 1}, {1, 1, 1}, true},
      {"and those taken back", "level 2", {0, 0, 0}, {1, 0, 0}, false},
  };
  StrangerCopy one(peer->port), two(peer->port);
  ASSERT_TRUE(one.PassShare() && two.PassShare());
  for (auto [copy, name, password] : {std::tuple{&one, "User 1", "pw1"}, std::tuple{&two, "User 2", "pw2"}}) {
    const auto welcome = copy->Login(name, password, milliseconds(10000));
    ASSERT_TRUE(welcome && welcome->rfind("CCREwelcome", 0) == 0) << name;
  }
  auto questions = [&] {
    const std::string q = peer->Ask("questions");
    return q.rfind("QUESTIONS ", 0) == 0 ? std::stoll(q.substr(10)) : -1;
  };
  auto readsElement = [&](StrangerCopy& copy, int32_t id) {
    const auto r = copy.Request(pk::kPacketRead, U32(static_cast<uint32_t>(id)), milliseconds(10000));
    EXPECT_TRUE(r);
    return r && r->size() > 1;
  };
  auto reads = [&](StrangerCopy& copy, size_t k) { return readsElement(copy, peer->recordIds[k]); };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (!step.command.empty()) {
      ASSERT_EQ(peer->Ask(step.command), "OK");
    }
    // The records without rights of their own first, as a grid shows them.
    const long long before = questions();
    for (size_t k : {1, 2}) {
      EXPECT_EQ(reads(one, k), step.one[k]) << "User 1, record " << k;
      EXPECT_EQ(reads(two, k), step.two[k]) << "User 2, record " << k;
    }
    EXPECT_LE(questions() - before, 2) << "records without rights of their own, read by two users";
    const long long first = questions();
    for (int again = 0; again < 2; ++again)
      for (size_t k : {0, 1, 2}) {
        EXPECT_EQ(reads(one, k), step.one[k]) << "User 1, record " << k << ", read " << again;
        EXPECT_EQ(reads(two, k), step.two[k]) << "User 2, record " << k << ", read " << again;
      }
    EXPECT_LE(questions() - first, 2) << "the record with rights of its own, the first time for each user";
    // The folder itself, and the other one, never hidden.
    for (int again = 0; again < 2; ++again)
      for (StrangerCopy* copy : {&one, &two}) {
        EXPECT_EQ(readsElement(*copy, peer->folderIds[0]), step.folder) << "read " << again;
        EXPECT_TRUE(readsElement(*copy, peer->folderIds[1])) << "read " << again;
      }
  }
}

// A folder notice that names no folder (the head, a record, an id never used) or one the
// user may not change is refused quietly: the sender is told, nothing changes, and the
// serving copy shows nothing as damage, for its file is sound.
TEST_F(ShareGuardTest, FolderNoticesThatNameNoFolderAreRefusedQuietly) {
  auto peer = Start();
  ASSERT_GT(peer->port, 0);
  const int32_t guests = peer->folderIds[1];
  ASSERT_EQ(peer->Ask("hidefolder " + std::to_string(guests)), "OK");
  StrangerCopy copy(peer->port);
  ASSERT_TRUE(copy.PassShare());
  const auto welcome = copy.Login("User 1", "pw1", milliseconds(10000));
  ASSERT_TRUE(welcome && welcome->rfind("CCREwelcome", 0) == 0);
  const std::vector<int32_t> ids = {1, peer->recordIds[0], 999999, guests};
  std::vector<std::string> before;
  for (int32_t id : ids) before.push_back(peer->Ask("element " + std::to_string(id)));
  for (int32_t id : ids) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(copy.Message("DBCHroot_changed" + kS + std::to_string(id) + kS + "New name" + kS + "0" + kS + "x"));
    const auto told = copy.Await("DBCHroot_refused", milliseconds(10000));
    ASSERT_TRUE(told);
    EXPECT_EQ(told->rfind("DBCHroot_refused" + kS + std::to_string(id) + kS, 0), 0u) << *told;
  }
  for (size_t k = 0; k < ids.size(); ++k) EXPECT_EQ(peer->Ask("element " + std::to_string(ids[k])), before[k]);
  peer->Ask("quit");
  const std::string errors = peer->Errors();
  EXPECT_EQ(errors.find("damaged"), std::string::npos) << errors;
}

// The login proves the password without sending it: a login seen on the wire, sent again
// over a new connection, is refused; the password itself is refused unless the share
// allows it.
TEST_F(ShareGuardTest, ACapturedLoginCannotBeReplayed) {
  struct Case {
    QStringList args;
    bool clearWelcome;
  } cases[] = {{{}, false}, {{"--clear-login"}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    auto peer = Start(c.args);
    ASSERT_GT(peer->port, 0);
    std::string captured;
    {
      StrangerCopy first(peer->port);
      ASSERT_TRUE(first.PassShare());
      ASSERT_TRUE(first.Greeting(milliseconds(10000)));
      ASSERT_TRUE(first.Message("CINFsalt" + kS + "User 1"));
      const auto salt = first.Await("CCREsalt", milliseconds(10000));
      ASSERT_TRUE(salt);
      captured = NetModule::LoginAnswer("User 1", "pw1", salt->substr(4), first.challenge());
      EXPECT_EQ(captured.find("pw1"), std::string::npos);
      const auto welcome = first.Answer("User 1", captured, milliseconds(10000));
      ASSERT_TRUE(welcome);
      EXPECT_EQ(welcome->rfind("CCREwelcome", 0), 0u) << *welcome;
    }
    WaitUntil([&] { return peer->Ask("clients") == "CLIENTS 0"; }, 5);
    // The same answer on new connections, with and without asking for a challenge first.
    for (bool greeted : {true, false}) {
      StrangerCopy again(peer->port);
      ASSERT_TRUE(again.PassShare());
      if (greeted) {
        ASSERT_TRUE(again.Greeting(milliseconds(10000)));
      }
      const auto replayed = again.Answer("User 1", captured, milliseconds(10000));
      ASSERT_TRUE(replayed);
      EXPECT_EQ(replayed->rfind("CCRElogin_info", 0), 0u) << *replayed;
    }
    // An answer counts once, on its own connection too.
    {
      StrangerCopy twice(peer->port);
      ASSERT_TRUE(twice.PassShare());
      const auto wrong = twice.Guess("User 1", milliseconds(10000));
      ASSERT_TRUE(wrong && wrong->rfind("CCRElogin_info", 0) == 0);
      const std::string spent = twice.challenge();
      const auto right = twice.Login("User 1", "pw1", milliseconds(10000));
      ASSERT_TRUE(right && right->rfind("CCREwelcome", 0) == 0);
      EXPECT_NE(spent, std::string());
    }
    WaitUntil([&] { return peer->Ask("clients") == "CLIENTS 0"; }, 5);
    StrangerCopy old(peer->port);
    ASSERT_TRUE(old.PassShare());
    const auto clear = old.LoginInClear("User 1", "pw1", milliseconds(10000));
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->rfind("CCREwelcome", 0) == 0, c.clearWelcome) << *clear;
  }
}

// What leaves a real copy while it logs in and works: neither the password of a user nor
// that of the serving copy's own user is in any byte of it (the copy's side of the
// connection, taken through a relay on 127.0.0.1).
TEST_F(ShareGuardTest, NoPasswordCrossesTheWire) {
  const std::string adminPassword = "S3cretAdm1n-of-the-house";
  const std::string userPassword = "Us3r-Password-Seven";
  auto peer = Start({"--set-password", "Administrator", QString::fromStdString(adminPassword), "--set-password",
                     "User 1", QString::fromStdString(userPassword)});
  ASSERT_GT(peer->port, 0);
  for (const auto& [user, password] : {std::pair<std::string, std::string>{"Administrator", adminPassword},
                                       std::pair<std::string, std::string>{"User 1", userPassword}}) {
    SCOPED_TRACE(user);
    // The relay: one connection, each direction forwarded; what the copy sends is kept.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const int relayPort = ntohs(a.sin_port);
    std::string sent;
    std::thread relay([&] {
      pollfd l{listener, POLLIN, 0};
      if (::poll(&l, 1, 60000) <= 0) return;
      const int in = ::accept(listener, nullptr, nullptr);
      StrangerCopy out(peer->port);
      const int outFd = out.fd();
      char buf[65536];
      for (;;) {
        pollfd p[2] = {{in, POLLIN, 0}, {outFd, POLLIN, 0}};
        if (::poll(p, 2, 60000) <= 0) break;
        if (p[0].revents) {
          const ssize_t n = ::recv(in, buf, sizeof buf, 0);
          if (n <= 0) break;
          sent.append(buf, static_cast<size_t>(n));
          if (::send(outFd, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
        }
        if (p[1].revents) {
          const ssize_t n = ::recv(outFd, buf, sizeof buf, 0);
          if (n <= 0) break;
          if (::send(in, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
        }
      }
      ::close(in);
    });
    QProcess client;
    client.setProgram(QStringLiteral(QEN_NET_PEER));
    client.setArguments({"--program-folder", QEN_SOURCE_DIR, "client", QString::number(relayPort),
                         QString::fromStdString(user), QString::fromStdString(password),
                         QString::number(peer->folderIds[0])});
    client.start();
    const bool finished = client.waitForFinished(120000);
    if (!finished) {
      client.kill();
      client.waitForFinished(5000);
    }
    EXPECT_TRUE(finished);
    const std::string output = client.readAllStandardOutput().toStdString();
    relay.join();
    ::close(listener);
    EXPECT_NE(output.find("DONE "), std::string::npos) << output << client.readAllStandardError().toStdString();
    EXPECT_GT(sent.size(), 100u);
    for (const std::string& p : {adminPassword, userPassword}) {
      std::string lower = p;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_EQ(sent.find(p), std::string::npos);
      EXPECT_EQ(sent.find(lower), std::string::npos);
    }
    WaitUntil([&] { return peer->Ask("clients") == "CLIENTS 0"; }, 5);
  }
}

// A stranger learns no user names from refusals: before a right password every refusal
// reads the same, whatever the name (a user's, the serving copy's own user's, a logged-in
// user's, or no user's), and takes about as long. That a user works elsewhere is said
// only to whoever gave the right password.
TEST_F(ShareGuardTest, RefusalsTellNoNames) {
  auto peer = Start({"--hide-list"});
  ASSERT_GT(peer->port, 0);
  StrangerCopy working(peer->port);
  ASSERT_TRUE(working.PassShare());
  const auto in = working.Login("User 2", "pw2", milliseconds(10000));
  ASSERT_TRUE(in && in->rfind("CCREwelcome", 0) == 0);
  // The reply without its challenge (the last field, new each time).
  auto text = [](const std::string& reply) {
    std::vector<std::string> f = SplitFields(reply);
    if (!f.empty()) f.pop_back();
    std::string t;
    for (const std::string& x : f) t += x + "|";
    return t;
  };
  struct Case {
    const char* name;
    const char* password;
  } cases[] = {{"Nobody", "pw1"}, {"User 1", "wrong"}, {"Administrator", "wrong"}, {"User 2", "wrong"}};
  std::string first;
  std::vector<double> medians;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> took;
    // One try per connection, from an address of its own: the guard's waits stay out.
    for (int k = 0; k < 3; ++k) {
      StrangerCopy s(peer->port, 0x7F000100u + static_cast<uint32_t>(medians.size() * 8 + static_cast<size_t>(k) + 2));
      ASSERT_TRUE(s.PassShare());
      ASSERT_TRUE(s.Greeting(milliseconds(10000)));
      ASSERT_TRUE(s.Message("CINFsalt" + kS + c.name));
      const auto salt = s.Await("CCREsalt", milliseconds(10000));
      ASSERT_TRUE(salt);
      const std::string answer = NetModule::LoginAnswer(c.name, c.password, salt->substr(4), s.challenge());
      const auto start = SteadyClock::now();
      const auto refused = s.Answer(c.name, answer, milliseconds(10000));
      took.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count());
      ASSERT_TRUE(refused);
      if (first.empty()) first = text(*refused);
      EXPECT_EQ(text(*refused), first);
      EXPECT_EQ(refused->find("logged in"), std::string::npos) << *refused;
    }
    std::sort(took.begin(), took.end());
    medians.push_back(took[1]);
  }
  EXPECT_LT(*std::max_element(medians.begin(), medians.end()) - *std::min_element(medians.begin(), medians.end()), 50.0);
  // The right password of a user who works elsewhere: now the reason is given.
  StrangerCopy second(peer->port);
  ASSERT_TRUE(second.PassShare());
  const auto busy = second.Login("User 2", "pw2", milliseconds(10000));
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->rfind("CCRElogin_info", 0), 0u);
  EXPECT_NE(busy->find("\"User 2\" is already logged in"), std::string::npos) << *busy;
}

// The owner's usual computer stays known from share to share, and no other user's logins
// push it out: with four threads guessing the owner's name, from one address or from
// thousands, the owner gets in within 10 seconds in at least 9 of 10 tries.
TEST_F(ShareGuardTest, TheOwnersUsualComputerIsKnownInTheNextShare) {
  const uint32_t ownerAddress = 0x7F000005u;  // 127.0.0.5
  {
    auto first = Start();
    ASSERT_GT(first->port, 0);
    StrangerCopy owner(first->port, ownerAddress);
    ASSERT_TRUE(owner.PassShare());
    const auto in = owner.Login("User 1", "pw1", milliseconds(10000));
    ASSERT_TRUE(in && in->rfind("CCREwelcome", 0) == 0);
  }
  enum Attack { kOneAddress, kManyAddresses };
  for (Attack attack : {kOneAddress, kManyAddresses}) {
    SCOPED_TRACE(attack == kOneAddress ? "one address" : "many addresses");
    auto peer = ShareAgain();
    ASSERT_GT(peer->port, 0);
    // Another user logs in from more addresses than were ever remembered in all.
    for (uint32_t n = 0; n < 40; ++n) {
      StrangerCopy other(peer->port, 0x7F020000u + n + 2);
      ASSERT_TRUE(other.PassShare());
      const auto in = other.Login("User 2", "pw2", milliseconds(10000));
      ASSERT_TRUE(in && in->rfind("CCREwelcome", 0) == 0);
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> attackers;
    for (int t = 0; t < 4; ++t)
      attackers.emplace_back([&, t] {
        for (uint32_t n = 0; !stop; ++n) {
          const uint32_t from =
              attack == kOneAddress ? 0x7F030003u : 0x7F010000u + ((n * 4 + static_cast<uint32_t>(t)) % 60000 + 2);
          StrangerCopy s(peer->port, from);
          if (!s.PassShare(kDefaultSharePassword, milliseconds(5000))) continue;
          for (int k = 0; k < 5 && !stop; ++k)
            if (!s.Guess("User 1", milliseconds(10000))) break;
        }
      });
    std::this_thread::sleep_for(milliseconds(1500));
    int inTime = 0;
    std::string missed;
    for (int k = 0; k < 10; ++k) {
      const auto start = SteadyClock::now();
      StrangerCopy owner(peer->port, ownerAddress);
      const bool passed = owner.PassShare(kDefaultSharePassword, milliseconds(10000));
      const auto in = passed ? owner.Login("User 1", "pw1", milliseconds(10000)) : std::nullopt;
      const auto took = std::chrono::duration_cast<milliseconds>(SteadyClock::now() - start);
      if (in && in->rfind("CCREwelcome", 0) == 0 && took < std::chrono::seconds(10)) ++inTime;
      else missed += (passed ? in ? *in : std::string("no answer") : std::string("share refused")) + " after " +
                     std::to_string(took.count()) + " ms; ";
    }
    stop = true;
    for (auto& t : attackers) t.join();
    EXPECT_GE(inTime, 9) << missed;

  }
}

// The addresses a user logged in from are kept per user: another user's logins from any
// number of addresses leave them, and each user keeps the latest of their own.
TEST(LoginGuardTest, KnownAddressesAreKeptPerUser) {
  using G = LoginGuard;
  const auto t0 = G::Clock::now();
  G g;
  g.Succeeded("10.0.0.1", "Administrator", t0);
  for (int i = 0; i < 1030; ++i) g.Succeeded("10.5." + std::to_string(i / 256) + "." + std::to_string(i % 256), "User 2", t0);
  EXPECT_TRUE(g.Known("10.0.0.1", "administrator"));
  EXPECT_EQ(g.KnownAddresses("User 2").size(), G::kKnownPerUser);
  EXPECT_TRUE(g.Known("10.5.4.5", "User 2"));   // the latest
  EXPECT_FALSE(g.Known("10.5.0.0", "User 2"));  // the oldest went
  // What a new share starts with, as the database kept it.
  G again;
  again.SetKnownAddresses("Administrator", g.KnownAddresses("Administrator"));
  EXPECT_TRUE(again.Known("10.0.0.1", "Administrator"));
  for (int i = 0; i < G::kFreeNameFailures + 5; ++i) again.Failed("10.7.0." + std::to_string(i), "Administrator", t0);
  const G::Verdict owner = again.Take("10.0.0.1", "Administrator", t0);
  EXPECT_FALSE(owner.busy);
  EXPECT_EQ(owner.wait, milliseconds(0));
}

}  // namespace
}  // namespace qen::net
