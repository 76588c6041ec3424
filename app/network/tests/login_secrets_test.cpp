// What the login keeps secret: a copy of the database file logs no one in over the share,
// a serving copy that is not the real one gets no answer it could crack cheaply and no
// connection, and a password of an older form is turned into the login form by the next
// right login. Serving copies in their own processes (net_peer), fake ones in a thread of
// this test, all on 127.0.0.1.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <sstream>
#include <thread>

#include "commands/commands_window_hosts.h"
#include "commands/engine_commands.h"
#include "core/language_texts.h"
#include "core/settings.h"
#include "engine/engine.h"
#include "engine/engine_hosts.h"
#include "engine/password_hash.h"
#include "layout/layout_tables.h"
#include "network/tests/engine_without_database.h"
#include "network/tests/network_test_support.h"
#include "network/tests/share_test_peers.h"
#include "platform/dialogs/dialogs.h"
#include "scripts/action_text.h"
#include "sheets/sheet_defaults.h"

namespace qen::net {
namespace {

using test::GuardedPeer;
using test::kS;
using test::StrangerCopy;
using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;
namespace pk = vaultrin::net;

std::string Base64(const std::string& bytes) { return QByteArray::fromStdString(bytes).toBase64().toStdString(); }
std::string Unbase64(const std::string& text) { return QByteArray::fromBase64(QByteArray::fromStdString(text)).toStdString(); }

class LoginSecretsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::StartEngineWithoutDatabase();
    NetModule::Instance().netInit();
  }
  void TearDown() override {
    if (Eng().NetMode == 2) NetModule::Instance().netDisconnect();
    Hosts() = EngineHosts{};
  }
  QString Path() const { return dir_.filePath(QStringLiteral("shared.qen")); }
  std::unique_ptr<GuardedPeer> Share(const QStringList& extra = {}) {
    return std::make_unique<GuardedPeer>(Path(), extra);
  }
  // The password texts of the file's users, read from it as anyone holding a copy can.
  std::map<std::string, std::string> StoredPasswords() {
    Engine& e = Eng();
    e.OpenStoreFile(Path().toStdString());
    std::map<std::string, std::string> texts;
    if (e.neLoadHead())
      for (int32_t u = 0; u < e.userCount && u < static_cast<int32_t>(e.Users.size()); ++u)
        texts[e.Users[static_cast<size_t>(u)].name] = e.Users[static_cast<size_t>(u)].password;
    e.CloseStoreFile();
    e.ResetTables();
    return texts;
  }
  // A login over a new connection from an address of its own (so that no wait of the
  // guard comes between the tries): the serving copy's reply.
  std::string TryFrom(int32_t port, const std::string& name,
                      const std::function<std::string(const std::string& salt, int rounds, const std::string& challenge)>&
                          answer) {
    StrangerCopy s(port, 0x7F000200u + static_cast<uint32_t>(++addresses_));
    if (!s.PassShare() || !s.Greeting(milliseconds(10000))) return "no greeting";
    if (!s.Message("CINFsalt" + kS + name)) return "not sent";
    const auto salt = s.Await("CCREsalt", milliseconds(10000));
    if (!salt) return "no salt";
    const std::vector<std::string> f = SplitFields(salt->substr(4));
    if (f.size() < 4) return "short salt";
    const std::string challenge = s.challenge();
    const auto reply = s.Answer(name, answer(Unbase64(f[3]), std::stoi(f[2]), challenge), milliseconds(10000));
    return reply ? *reply : std::string("no answer");
  }
  QTemporaryDir dir_;
  int addresses_ = 0;
  platform::dialogs::ScriptedAnswers answers_;
};

// Whoever holds a copy of the file has every user's stored password text. Every way those
// bytes could stand for a login fails: as the key an earlier login proved, as the copy's
// client key (with any of them as the stored key), as the salted key the keys come from,
// and as the password itself where the share takes passwords in clear. The passwords
// themselves log in, so the tries are made right.
TEST_F(LoginSecretsTest, ACopyOfTheFileLogsNoOneIn) {
  Share()->Ask("quit");  // makes the database, whose users have passwords
  const std::map<std::string, std::string> stored = StoredPasswords();
  ASSERT_EQ(stored.count("User 1"), 1u);
  for (const QStringList& args : {QStringList{}, QStringList{"--clear-login"}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    auto peer = Share(args);
    ASSERT_GT(peer->port, 0);
    for (const auto& [name, password] : {std::pair<std::string, std::string>{"User 1", "pw1"}, {"User 2", "pw2"}}) {
      SCOPED_TRACE(name);
      const std::string text = stored.at(name);
      ASSERT_TRUE(IsPasswordHash(text)) << "the file keeps no password in clear";
      // The 32-byte keys the text holds, whatever its form.
      std::vector<std::string> keys;
      const QList<QByteArray> fields = QByteArray::fromStdString(text.substr(kPasswordHashMarker.size())).split('$');
      for (qsizetype i = 2; i < fields.size(); ++i) keys.push_back(QByteArray::fromBase64(fields[i]).toStdString());
      ASSERT_FALSE(keys.empty());
      struct Try {
        std::string what;
        std::function<std::string(const std::string&, int, const std::string&)> answer;
      };
      std::vector<Try> tries;
      for (size_t k = 0; k < keys.size(); ++k) {
        const std::string key = keys[k];
        const std::string at = " (key " + std::to_string(k) + ")";
        tries.push_back({"as the key of the earlier login" + at, [=](const std::string&, int, const std::string& challenge) {
                           const std::string proof = KeyedHash(key, "login\n" + Unbase64(challenge.substr(4)) + "\n" + name);
                           return "cr1 " + Base64(proof);
                         }});
        tries.push_back({"as the salted key" + at, [=](const std::string& salt, int rounds, const std::string& challenge) {
                           LoginClientKeys derived;
                           derived.clientKey = KeyedHash(key, "Client Key");
                           derived.storedKey = PlainHash(derived.clientKey);
                           const std::string nonce = RandomBytes(24);
                           const std::string signed_ =
                               LoginAuthMessage(name, salt, rounds, Unbase64(challenge.substr(4)), nonce);
                           return std::string(kLoginAnswerTag) + Base64(nonce) + " " +
                                  Base64(LoginClientProof(derived, signed_));
                         }});
        for (const std::string& storedKey : keys)
          tries.push_back({"as the client key" + at, [=](const std::string& salt, int rounds, const std::string& challenge) {
                             const std::string nonce = RandomBytes(24);
                             const std::string signed_ =
                                 LoginAuthMessage(name, salt, rounds, Unbase64(challenge.substr(4)), nonce);
                             return std::string(kLoginAnswerTag) + Base64(nonce) + " " +
                                    Base64(LoginClientProof(LoginClientKeys{key, storedKey, {}}, signed_));
                           }});
      }
      for (const Try& t : tries) {
        const std::string reply = TryFrom(peer->port, name, t.answer);
        EXPECT_EQ(reply.rfind("CCRElogin_info", 0), 0u) << t.what << ": " << reply;
      }
      {
        StrangerCopy s(peer->port, 0x7F000200u + static_cast<uint32_t>(++addresses_));
        ASSERT_TRUE(s.PassShare());
        const auto clear = s.LoginInClear(name, text, milliseconds(10000));
        ASSERT_TRUE(clear);
        EXPECT_EQ(clear->rfind("CCRElogin_info", 0), 0u) << "the stored text as the password: " << *clear;
      }
      StrangerCopy owner(peer->port, 0x7F000200u + static_cast<uint32_t>(++addresses_));
      ASSERT_TRUE(owner.PassShare());
      const auto in = owner.Login(name, password, milliseconds(10000));
      ASSERT_TRUE(in);
      EXPECT_EQ(in->rfind("CCREwelcome", 0), 0u) << *in;
    }
  }
}

// A serving copy that is not the real one: it names the rounds of the key derivation and
// may welcome any answer. The connecting copy derives nothing for fewer rounds than its
// own or more than its bound, sends nothing, and says why; it ends a connection whose
// welcome lacks the serving copy's proof. Each case is driven through the program's own
// connect, against a fake serving copy in a thread.
class FakeServingCopy {
 public:
  struct Script {
    std::string rounds;     // in the salt reply
    std::string tag;        // of the challenge
    std::string welcomeProof;  // the last field of the welcome ("" none)
  };
  explicit FakeServingCopy(Script script) : script_(std::move(script)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeServingCopy() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
  }
  int port = 0;
  std::atomic<bool> answered{false};  // a login with an answer came

 private:
  void Send(int fd, uint8_t type, const std::string& payload) {
    std::string b(1, static_cast<char>(type));
    const uint32_t n = static_cast<uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i) b += static_cast<char>(n >> (8 * i) & 255);
    b += payload;
    (void)::send(fd, b.data(), b.size(), MSG_NOSIGNAL);
  }
  void Serve() {
    const auto end = SteadyClock::now() + std::chrono::seconds(60);
    pollfd l{listener_, POLLIN, 0};
    while (!stop_ && SteadyClock::now() < end && ::poll(&l, 1, 100) <= 0) {
    }
    if (stop_ || SteadyClock::now() >= end) return;
    const int fd = ::accept(listener_, nullptr, nullptr);
    std::string buf;
    while (!stop_ && SteadyClock::now() < end) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char chunk[4096];
      const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
      if (got <= 0) break;
      buf.append(chunk, static_cast<size_t>(got));
      while (buf.size() >= 5) {
        uint32_t n = 0;
        for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(static_cast<uint8_t>(buf[1 + i])) << (8 * i);
        if (buf.size() < 5 + n) break;
        const uint8_t type = static_cast<uint8_t>(buf[0]);
        const std::string payload = buf.substr(5, n);
        buf.erase(0, 5 + n);
        if (type == pk::kPacketPassword) Send(fd, pk::kPacketAccessLevel, "lev0");
        if (type != pk::kPacketUserData) continue;
        const std::vector<std::string> f = SplitFields(payload.substr(4));
        if (payload.rfind("CINFbasic", 0) == 0)
          Send(fd, pk::kPacketUserData,
               "CCRElogin_info" + kS + kS + kS + kS + script_.tag + Base64(RandomBytes(32)));
        else if (payload.rfind("CINFsalt", 0) == 0)
          Send(fd, pk::kPacketUserData,
               "CCREsalt" + kS + (f.size() > 1 ? f[1] : std::string()) + kS + script_.rounds + kS + Base64(RandomBytes(16)));
        else if (payload.rfind("CINFlogin", 0) == 0) {
          answered = f.size() > 3 && !f[3].empty();
          Send(fd, pk::kPacketUserData,
               "CCREwelcome" + kS + "1" + kS + "7" + kS + "0" + kS + kS + "answers" +
                   (script_.welcomeProof.empty() ? std::string() : kS + script_.welcomeProof));
        }
      }
    }
    ::close(fd);
  }
  Script script_;
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(LoginSecretsTest, AServingCopyThatIsNotTheRealOneGetsNoCheapAnswerAndNoConnection) {
  struct Case {
    const char* what;
    FakeServingCopy::Script script;
    bool answers;          // the copy sends an answer
    const char* message;   // part of what it says
  } cases[] = {
      {"one round", {"1", "cr2 ", ""}, false, "asked for 1 rounds"},
      {"one round fewer than the program's own", {"19999", "cr2 ", ""}, false, "takes 20000 to 200000"},
      {"ten million rounds", {"10000000", "cr2 ", ""}, false, "asked for 10000000 rounds"},
      {"one round more than the bound", {"200001", "cr2 ", ""}, false, "takes 20000 to 200000"},
      {"an earlier version's challenge", {"20000", "cr1 ", ""}, false, "earlier version"},
      {"a welcome without the serving copy's proof", {"20000", "cr2 ", ""}, true, "did not prove"},
      {"a welcome with a proof of nothing", {"20000", "cr2 ", "sv2 " + Base64(RandomBytes(32))}, true, "did not prove"},
  };
  NetModule& net = NetModule::Instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The end of the last case's connection is dispatched first, as it is between two
    // tries of a person.
    WaitUntil([] { return false; }, 0.5);
    FakeServingCopy fake(c.script);
    ASSERT_GT(fake.port, 0);
    net.NetHost.clear();
    net.NetPort = fake.port;
    platform::dialogs::ScriptedAnswers answers;
    answers.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
    const auto start = SteadyClock::now();
    EXPECT_FALSE(net.netConnect("User 1", "pw1"));
    const auto took = SteadyClock::now() - start;
    EXPECT_EQ(Eng().NetMode, 0);
    EXPECT_EQ(fake.answered.load(), c.answers);
    ASSERT_FALSE(answers.Log().empty());
    EXPECT_TRUE(answers.Log().back().text.contains(QString::fromUtf8(c.message))) << answers.Log().back().text.toStdString();
    // Refused before any key is derived for the rounds asked: well below what ten million
    // rounds take (tens of seconds).
    EXPECT_LT(took, std::chrono::seconds(8));
  }
}

// A user's password kept in the form older builds wrote (the salted key itself, which is
// enough to log in with) is turned into the login form by the user's next right login over
// the share; a wrong one leaves it. The file then opens and the user logs in as before.
TEST_F(LoginSecretsTest, AnOlderFormIsTurnedIntoTheLoginFormByTheNextRightLogin) {
  {
    auto peer = Share({"--older-password", "User 1", "pw1"});
    ASSERT_GT(peer->port, 0);
    StrangerCopy guess(peer->port);
    ASSERT_TRUE(guess.PassShare());
    const auto wrong = guess.Login("User 1", "not pw1", milliseconds(10000));
    ASSERT_TRUE(wrong && wrong->rfind("CCRElogin_info", 0) == 0);
    peer->Ask("quit");
  }
  const std::string older = StoredPasswords().at("User 1");
  ASSERT_TRUE(IsPasswordHash(older));
  EXPECT_FALSE(IsLoginFormHash(older)) << "a wrong login changes nothing";
  {
    auto peer = Share();
    ASSERT_GT(peer->port, 0);
    StrangerCopy user(peer->port);
    ASSERT_TRUE(user.PassShare());
    const auto in = user.Login("User 1", "PW1", milliseconds(10000));
    ASSERT_TRUE(in && in->rfind("CCREwelcome", 0) == 0) << (in ? *in : std::string("no answer"));
    peer->Ask("quit");
  }
  const std::map<std::string, std::string> now = StoredPasswords();
  EXPECT_TRUE(IsLoginFormHash(now.at("User 1")));
  EXPECT_TRUE(VerifyUserPassword(now.at("User 1"), "pw1"));
  EXPECT_FALSE(VerifyUserPassword(now.at("User 1"), "pw2"));
  EXPECT_EQ(older.substr(0, older.rfind('$')), now.at("User 1").substr(0, older.rfind('$')))
      << "the same work factor and salt: the serving copy never saw the password";
  auto peer = Share();
  ASSERT_GT(peer->port, 0);
  StrangerCopy again(peer->port);
  ASSERT_TRUE(again.PassShare());
  const auto in = again.Login("User 1", "pw1", milliseconds(10000));
  ASSERT_TRUE(in);
  EXPECT_EQ(in->rfind("CCREwelcome", 0), 0u) << *in;
}

namespace names {

// The salt the serving copy gives for the name (as the copy's code page spells it).
std::string SaltOf(int32_t port, uint32_t from, const std::string& name) {
  StrangerCopy s(port, from);
  if (!s.PassShare() || !s.Message("CINFsalt" + kS + name)) return "not asked";
  const auto reply = s.Await("CCREsalt", milliseconds(10000));
  if (!reply) return "no reply";
  const std::vector<std::string> f = SplitFields(reply->substr(4));
  return f.size() > 3 ? f[2] + "$" + f[3] : *reply;
}

}  // namespace names

// What the serving copy's "work" command counts: logins checked, rounds of key derivation,
// logins slowed before their check and their waits in ms.
struct Work {
  int64_t checked = -1, rounds = -1, slowed = -1, waitedMs = -1;
};
Work WorkOf(GuardedPeer& peer) {
  Work w;
  std::istringstream in(peer.Ask("work"));
  std::string head;
  in >> head >> w.checked >> w.rounds >> w.slowed >> w.waitedMs;
  return w;
}

// Counted, not timed: a login costs the serving copy the same work for every name, its
// replies are alike but for the name and the fresh challenge, and its connection goes on: a user's name with a password
// in the login form, one whose password is the plain text of an oldest file, and names of
// no user, each in more than one letter case. An answer to the challenge costs no key
// derivation (the keys of plain passwords are made when the share starts, not at the first
// try of the name); a password sent in clear costs one derivation of the rounds the salt
// names, whatever the name.
TEST_F(LoginSecretsTest, EveryNameCostsTheServingCopyTheSameWork) {
  auto peer = Share({"--hide-list", "--clear-login", "--plain-password", "User 1", "plain-pw"});
  ASSERT_GT(peer->port, 0);
  const std::vector<std::string> tried = {"User 1", "USER 1", "User 2", "user 2", "M\xfcller", "M\xdcLLER", "Nobody"};
  std::map<std::string, std::vector<std::string>> shapes;
  for (const std::string& name : tried) {
    SCOPED_TRACE(name);
    StrangerCopy s(peer->port, 0x7F000700u + static_cast<uint32_t>(++addresses_));
    ASSERT_TRUE(s.PassShare());
    ASSERT_TRUE(s.Greeting(milliseconds(10000)));
    const Work before = WorkOf(*peer);
    ASSERT_TRUE(s.Message("CINFsalt" + kS + name));
    const auto salt = s.Await("CCREsalt", milliseconds(10000));
    ASSERT_TRUE(salt);
    const auto refusal = s.Guess(name, milliseconds(10000));
    ASSERT_TRUE(refusal && refusal->rfind("CCRElogin_info", 0) == 0);
    const Work answered = WorkOf(*peer);
    EXPECT_EQ(answered.checked - before.checked, 1);
    EXPECT_EQ(answered.rounds - before.rounds, 0) << "an answer to the challenge cost key derivations";
    // The same shapes: the salt reply's fields but the name, the refusal's but the challenge
    // (whose length is the same for all).
    std::vector<std::string> f = SplitFields(salt->substr(4)), r = SplitFields(refusal->substr(4));
    ASSERT_EQ(f.size(), 4u);
    ASSERT_EQ(r.size(), 5u);
    shapes[name] = {f[0], f[2], std::to_string(f[3].size()), r[0], r[1], r[2], r[3], std::to_string(r[4].size())};
    // And the connection goes on alike: it answers the next greeting.
    EXPECT_TRUE(s.Greeting(milliseconds(10000)));

    StrangerCopy clear(peer->port, 0x7F000700u + static_cast<uint32_t>(++addresses_));
    ASSERT_TRUE(clear.PassShare());
    const auto wrong = clear.LoginInClear(name, "not it", milliseconds(20000));
    ASSERT_TRUE(wrong && wrong->rfind("CCRElogin_info", 0) == 0);
    const Work checked = WorkOf(*peer);
    EXPECT_EQ(checked.checked - answered.checked, 1);
    EXPECT_EQ(checked.rounds - answered.rounds, kLoginKeyIterations) << "a password in clear cost other work";
    EXPECT_EQ(checked.slowed, 0);
  }
  for (const auto& [name, shape] : shapes) EXPECT_EQ(shape, shapes.begin()->second) << name;
}

// Wrong passwords over the share slow further tries of that name from that address, also
// from an address its user logged in from before (as the README says): three cost nothing,
// then each waits before its password is looked at, 0.5 s, then twice as long each time,
// counted by the serving copy. The right password from that address is then checked after
// its wait and let in; a known address is never refused unchecked.
TEST_F(LoginSecretsTest, WrongPasswordsOverTheShareSlowFurtherTriesEvenFromAKnownAddress) {
  auto peer = Share({"--hide-list"});
  ASSERT_GT(peer->port, 0);
  const uint32_t home = 0x7F000800u;
  {
    StrangerCopy s(peer->port, home);
    ASSERT_TRUE(s.PassShare());
    const auto welcome = s.Login("User 1", "pw1", milliseconds(10000));
    ASSERT_TRUE(welcome && welcome->rfind("CCREwelcome", 0) == 0);
  }
  WaitUntil([&] { return peer->Ask("clients") == "CLIENTS 0"; }, 5);
  std::vector<int64_t> waits, slowed;
  auto tryFromHome = [&](const std::string& password) {
    StrangerCopy s(peer->port, home);
    const Work before = WorkOf(*peer);
    std::optional<std::string> reply;
    if (s.PassShare()) reply = s.Login("user 1", password, milliseconds(10000));
    const Work after = WorkOf(*peer);
    slowed.push_back(after.slowed - before.slowed);
    waits.push_back(after.waitedMs - before.waitedMs);
    return reply ? *reply : std::string("no reply");
  };
  for (int k = 0; k < 5; ++k) EXPECT_EQ(tryFromHome("wrong " + std::to_string(k)).rfind("CCRElogin_info", 0), 0u);
  EXPECT_EQ(tryFromHome("PW1").rfind("CCREwelcome", 0), 0u);
  // Each wait runs from the wrong try before it, so it is its step less the moments the
  // next connection took to get there: at most the step, and growing from step to step.
  EXPECT_EQ(slowed, (std::vector<int64_t>{0, 0, 0, 1, 1, 1}));
  const int64_t steps[] = {0, 0, 0, 500, 1000, 2000};
  ASSERT_EQ(waits.size(), 6u);
  for (size_t k = 0; k < 6; ++k) {
    EXPECT_LE(waits[k], steps[k]) << k;
    if (steps[k] > 0) {
      EXPECT_GT(waits[k], 0) << k;
    }
  }
  EXPECT_GT(waits[5], waits[3]);
}

// With the user list hidden, the salt answer tells no names: every spelling of a name that
// would log in as one user gets one salt, for a user's name and for any other; and the salt
// of a name of no user stays the same from share to share, through a change of any user's
// password, as users' salts do.
TEST_F(LoginSecretsTest, SaltsFoldCaseAlikeAndStayPutWhenPasswordsChange) {
  std::map<std::string, std::string> first;
  const std::vector<std::string> spellings[] = {
      {"User 1", "USER 1", "user 1"}, {"M\xfcller", "M\xdcLLER", "m\xfcLLer"}, {"J\xfcrgen", "J\xdcRGEN"}};
  for (const char* password : {"first-pw", "second-pw"}) {
    SCOPED_TRACE(password);
    auto peer = Share({"--hide-list", "--set-password", "User 2", password});
    ASSERT_GT(peer->port, 0);
    for (const std::vector<std::string>& names : spellings) {
      SCOPED_TRACE(names[0]);
      const std::string salt = names::SaltOf(peer->port, 0x7F000300u + static_cast<uint32_t>(++addresses_), names[0]);
      ASSERT_NE(salt.find('$'), std::string::npos) << salt;
      EXPECT_EQ(salt.substr(0, salt.find('$')), std::to_string(kLoginKeyIterations));
      for (const std::string& other : names)
        EXPECT_EQ(names::SaltOf(peer->port, 0x7F000300u + static_cast<uint32_t>(++addresses_), other), salt) << other;
      if (first.count(names[0]) != 0) {
        EXPECT_EQ(first[names[0]], salt) << "the salt moved with another user's new password";
      }
      first[names[0]] = salt;
    }
    peer->Ask("quit");
  }
}

// With the user list hidden, after wrong logins of other names from one address, a try of
// a user's name is answered as late as a try of a name of no user. Measured over many
// tries, each from an address of its own, alternating the two kinds: the two spreads of
// answer times must lie together (the fault they catch parted them by hundreds of
// milliseconds).
TEST_F(LoginSecretsTest, WrongLoginsOfOtherNamesSlowAUsersNameAsAnyOther) {
  auto peer = Share({"--hide-list"});
  ASSERT_GT(peer->port, 0);
  std::vector<double> user, other;
  const auto deadline = SteadyClock::now() + std::chrono::seconds(90);
  for (int k = 0; k < 16 && SteadyClock::now() < deadline; ++k) {
    StrangerCopy s(peer->port, 0x7F000400u + static_cast<uint32_t>(++addresses_));
    ASSERT_TRUE(s.PassShare());
    for (int j = 0; j < 4; ++j) {
      const auto wrong = s.Guess("Nobody " + std::to_string(k) + "-" + std::to_string(j), milliseconds(10000));
      ASSERT_TRUE(wrong && wrong->rfind("CCRElogin_info", 0) == 0);
    }
    const std::string name = k % 2 == 0 ? std::string("User 1") : "Somebody " + std::to_string(k);
    ASSERT_TRUE(s.Greeting(milliseconds(10000)));
    const auto start = SteadyClock::now();
    const auto answer = s.Guess(name, milliseconds(10000));
    const double ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
    ASSERT_TRUE(answer) << name;
    (k % 2 == 0 ? user : other).push_back(ms);
  }
  ASSERT_GE(user.size(), 4u);
  ASSERT_GE(other.size(), 4u);
  auto quantile = [](std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
  };
  for (double q : {0.25, 0.5, 0.75}) {
    SCOPED_TRACE(q);
    EXPECT_LT(std::abs(quantile(user, q) - quantile(other, q)), 150.0)
        << "a user's name: " << quantile(user, q) << " ms, another: " << quantile(other, q) << " ms";
  }
}

// A name tried wrongly from many new addresses is then refused unchecked ("busy") for a
// while, and its connection closed: the same for a user's name as for any other.
TEST_F(LoginSecretsTest, ABusyNameIsRefusedAndClosedAlikeForEveryName) {
  auto peer = Share({"--hide-list"});
  ASSERT_GT(peer->port, 0);
  std::map<std::string, int> closed;
  for (const std::string name : {"User 1", "Nobody at all"}) {
    SCOPED_TRACE(name);
    // More wrong tries than a name gets before its pace is slowed, one per new address.
    for (int k = 0; k <= LoginGuard::kFreeNameFailures; ++k) {
      StrangerCopy s(peer->port, 0x7F000500u + static_cast<uint32_t>(++addresses_));
      ASSERT_TRUE(s.PassShare());
      ASSERT_TRUE(s.Guess(name, milliseconds(10000)));
    }
    // Then many at once, from new addresses: those past the bound are refused at once and
    // their connections closed.
    std::vector<std::unique_ptr<StrangerCopy>> burst;
    for (int k = 0; k < 16; ++k) {
      burst.push_back(std::make_unique<StrangerCopy>(peer->port, 0x7F000500u + static_cast<uint32_t>(++addresses_)));
      ASSERT_TRUE(burst.back()->PassShare());
      ASSERT_TRUE(burst.back()->Greeting(milliseconds(10000)));
    }
    for (auto& s : burst) {
      std::string nonce(24, 'n'), noise(32, 'x');
      ASSERT_TRUE(s->Message("CINFlogin" + kS + name + kS + kS + std::string(kLoginAnswerTag) + Base64(nonce) + " " +
                             Base64(noise)));
    }
    // Each connection watched at once: its refusal, and whether the connection ends right
    // after it (a refusal unchecked) rather than at the login deadline.
    std::atomic<int> closedAtOnce{0}, refused{0};
    std::vector<std::thread> watchers;
    for (auto& s : burst)
      watchers.emplace_back([&, c = s.get()] {
        const auto reply = c->Await("CCRE", milliseconds(9000));
        if (reply && reply->rfind("CCRElogin_info", 0) == 0) ++refused;
        if (reply && c->ClosedWithin(milliseconds(500))) ++closedAtOnce;
      });
    for (auto& t : watchers) t.join();
    EXPECT_EQ(refused.load(), 16);
    closed[name] = closedAtOnce.load();
  }
  EXPECT_GE(closed["User 1"], 1);
  EXPECT_GE(closed["Nobody at all"], 1);
  EXPECT_LE(std::abs(closed["User 1"] - closed["Nobody at all"]), 3)
      << closed["User 1"] << " closed for a user's name, " << closed["Nobody at all"] << " for another";
}

}  // namespace
}  // namespace qen::net
