// How a copy logs in to the serving copy: its greeting, the challenge and the answer that
// proves the password (or the password itself where allowed), checked away from the window
// thread with waits for repeated wrong logins; and a connecting copy's answer to the
// challenge.
#include <QByteArray>
#include <QMetaObject>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

#include "core/language_texts.h"
#include "core/messages.h"
#include "core/property_string.h"
#include "core/text_helpers.h"
#include "engine/engine.h"
#include "engine/password_hash.h"
#include "network/net_module.h"
#include "platform/codepage/codepage.h"
#include "store/include/vaultrin.h"

namespace qen::net {

namespace net_login_detail {

std::string LowerAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace net_login_detail

using namespace net_login_detail;

void NetModule::HandleCinf(int32_t client, const std::string& payload) {
  const int16_t i = netFindClient(client);
  if (i < 0) return;
  // A copy logs in once; a second login would leave its first user logged in for good.
  if (ClientTable[i].userIndex >= 0) return;
  const std::vector<std::string> f = SplitFields(payload);
  const std::string name = f.size() > 1 ? f[1] : std::string();
  if (f[0] == "salt") {
    // What the copy needs to derive the keys of the name's password. A name of no user
    // gets a salt of its own that stays the same, as a user's does: the answer tells
    // nothing of which names exist.
    const LoginVerifier k = LoginKeyFor(name);
    netToClient(client, "CCRE",
                std::string("salt") + kSep + name + kSep + std::to_string(k.iterations) + kSep +
                    QByteArray::fromStdString(k.salt).toBase64().toStdString());
    return;
  }
  if (f[0] != "basic" && f[0] != "login") return;
  const std::string password = f.size() > 2 ? f[2] : std::string();
  // The answer to the challenge, in a field that earlier serving copies pass over: the
  // copy's nonce and its proof.
  const std::string answer = f.size() > 3 ? f[3] : std::string();
  if (answer.rfind(kLoginAnswerTag, 0) == 0) {
    const std::string rest = answer.substr(kLoginAnswerTag.size());
    const size_t blank = rest.find(' ');
    const std::string nonce =
        blank == std::string::npos ? std::string() : QByteArray::fromBase64(QByteArray::fromStdString(rest.substr(0, blank))).toStdString();
    const std::string proof = blank == std::string::npos
                                  ? std::string()
                                  : QByteArray::fromBase64(QByteArray::fromStdString(rest.substr(blank + 1))).toStdString();
    netLoginClient(i, name, nonce, LoginTry::kAnswer, proof);
    return;
  }
  // An answer of an earlier version's login (or anything else there) proves nothing here:
  // it is a wrong try like any other.
  if (!answer.empty()) {
    netLoginClient(i, name, std::string(), LoginTry::kAnswer, std::string());
    return;
  }
  const bool attempted = !name.empty() || !password.empty();
  netLoginClient(i, name, password, attempted ? LoginTry::kClear : LoginTry::kGreeting, std::string());
}

LoginVerifier NetModule::LoginKeyFor(const std::string& name) {
  Engine& e = Eng();
  // Names are folded as the comparison of user names folds them: every spelling of a name
  // that would log in as one user gets one stand-in, as it gets that user's salt.
  const std::string folded = LowerText(name);
  const std::string secret = e.LoginStandInSecret();
  LoginVerifier standIn;
  standIn.iterations = kLoginKeyIterations;
  standIn.salt = KeyedHash(secret, "salt\n" + folded).substr(0, 16);
  standIn.storedKey = KeyedHash(secret, "stored key\n" + folded);
  standIn.serverKey = KeyedHash(secret, "server key\n" + folded);
  const int32_t users = std::min<int32_t>(e.userCount, static_cast<int32_t>(e.Users.size()));
  for (int32_t u = 0; u < users; ++u) {
    const DbUser& user = e.Users[static_cast<size_t>(u)];
    if (user.active != 1 || !SameUserName(user.name, name)) continue;
    LoginVerifier k;
    if (LoginVerifierOf(user.password, &k)) return k;
    // A plain password of an older file (or none): its keys are made once, with the salt
    // the name would have anyway.
    const std::string cacheKey = user.name + '\n' + user.password;
    auto it = plainKeys_.find(cacheKey);
    if (it == plainKeys_.end()) {
      // Made when the share starts (PrepareLoginKeys); here only for a password set since.
      if (plainKeys_.size() > 4096) plainKeys_.clear();
      const LoginClientKeys keys = DeriveLoginKeys(user.password, standIn.salt, standIn.iterations);
      it = plainKeys_.emplace(cacheKey, LoginVerifier{standIn.iterations, standIn.salt, keys.storedKey, keys.serverKey}).first;
    }
    return it->second;
  }
  return standIn;
}

void NetModule::PrepareLoginKeys() {
  const Engine& e = Eng();
  const int32_t users = std::min<int32_t>(e.userCount, static_cast<int32_t>(e.Users.size()));
  for (int32_t u = 0; u < users; ++u)
    if (e.Users[static_cast<size_t>(u)].active == 1) LoginKeyFor(e.Users[static_cast<size_t>(u)].name);
}

std::string NetModule::NewChallenge(int16_t clientIndex) {
  if (clientIndex < 0 || clientIndex >= static_cast<int16_t>(ClientTable.size())) return std::string();
  ClientTable[clientIndex].challenge = RandomBytes(32);
  return std::string(kLoginAnswerTag) +
         QByteArray::fromStdString(ClientTable[clientIndex].challenge).toBase64().toStdString();
}

void NetModule::netLoginClient(int16_t clientIndex, const std::string& name, const std::string& password, LoginTry kind,
                               const std::string& proof) {
  if (clientIndex < 0 || clientIndex >= static_cast<int16_t>(ClientTable.size())) return;
  Engine& e = Eng();
  ClientEntry& client = ClientTable[clientIndex];
  const int32_t clientId = client.clientId;
  const bool attempted = kind != LoginTry::kGreeting;
  // Each challenge answers one try: a login seen on the wire fits no later one.
  const std::string challenge = client.challenge;
  client.challenge.clear();
  if (client.loginBusy) {
    // A copy of the program waits for the answer to its login before it sends another;
    // one that does not is guessing, and each such try counts as a wrong login (the one
    // being checked counts as the last).
    LoginRefused(clientId, name, attempted, true);
    return;
  }
  if (!attempted) {
    // The first, empty login only asks for the greeting: nothing to check, nothing to slow.
    LoginRefused(clientId, name, false);
    return;
  }
  struct Candidate {
    int32_t user;
    std::string stored;
  };
  std::vector<Candidate> candidates;
  const int32_t users = std::min<int32_t>(e.userCount, static_cast<int32_t>(e.Users.size()));
  for (int32_t u = 0; u < users; ++u) {
    const DbUser& user = e.Users[static_cast<size_t>(u)];
    if (user.active != 1 || !SameUserName(user.name, name)) continue;
    candidates.push_back({u, user.password});
  }
  const LoginGuard::Verdict verdict = loginGuard_.Take(client.address, name, LoginGuard::Clock::now());
  if (verdict.busy) {
    // The name has had too many wrong passwords from addresses it never logged in from:
    // this try is not looked at. It is refused in the words of a wrong one, and the same
    // befalls any name so tried, a user's or not.
    // Said once in a while, not once per try: a flood must not flood the log as well.
    const auto now = LoginGuard::Clock::now();
    if (now - lastBusyLog_ > std::chrono::seconds(10)) {
      lastBusyLog_ = now;
      LogMessage(QStringLiteral("Too many wrong logins for one name from new addresses; further tries are "
                                "refused unchecked for a while"),
                 QStringLiteral("Error"));
    }
    LoginRefused(clientId, name, true, false, /*counted=*/false);
    // Its connection makes room for others: a flood must not keep the serving copy busy
    // with tries it does not look at.
    if (netFindClient(clientId) >= 0) {
      int32_t result = 0;
      ffnDropClient(&clientId, &result);
      netRemoveClient(clientId);
    }
    return;
  }
  if (kind == LoginTry::kClear && !AllowClearLogin) {
    // Copies that send the password itself are refused unless the person sharing allows
    // them; the refusal reads the same whatever the name.
    LoginRefused(clientId, name, true, false, true, kClearLoginRefused);
    return;
  }
  const auto wait = verdict.wait;
  if (wait.count() > 0) {
    ++SlowedLogins;
    SlowedMs += wait.count();
  }
  const int64_t serial = client.serial;
  if (kind == LoginTry::kAnswer) {
    // The answer is checked here: keyed hashes, as cheap for a name of no user (against
    // its stand-in) as for a user's. The password field carries the copy's nonce.
    auto check = [this, clientId, serial, name, nonce = password, proof, challenge, candidates] {
      if (FindClientSerial(clientId, serial) < 0) return;
      ++CheckedLogins;
      int32_t found = -1;
      const LoginVerifier k = LoginKeyFor(name);
      const std::string signed_ = LoginAuthMessage(name, k.salt, k.iterations, challenge, nonce);
      const bool right = !challenge.empty() && !nonce.empty() && LoginProofFits(k.storedKey, signed_, proof);
      if (right && !candidates.empty()) found = candidates.front().user;
      FinishLogin(clientId, serial, name, true, found, found >= 0 ? LoginServerProof(k.serverKey, signed_) : std::string());
    };
    if (wait.count() > 0) {
      ClientTable[clientIndex].loginBusy = true;
      QTimer::singleShot(wait, this, check);
    } else {
      check();
    }
    return;
  }
  // The password itself (allowed by the person sharing): checked on a worker, after the
  // wait that earlier wrong logins have earned, against the name's verifier: one key
  // derivation for every name, a user's or not, so that the time tells nothing.
  const LoginVerifier k = LoginKeyFor(name);
  const int32_t user = candidates.empty() ? -1 : candidates.front().user;
  client.loginBusy = true;
  const std::shared_ptr<std::atomic<bool>> gone = client.gone;
  // Tries from an address the user logged in from before go first, then tries that have
  // earned no wait: someone guessing passwords keeps the checkers busy, but the owner's
  // login does not queue behind the guesses.
  const int priority = verdict.priority;
  auto check = [this, clientId, serial, name, password, k, user, priority, gone] {
    if (gone->load()) return;  // gone while it waited
    hashPool_->start([this, clientId, serial, name, password, k, user, gone] {
      // A connection closed while its check was queued costs no check.
      if (gone->load()) return;
      ++CheckedLogins;
      const bool right = SameSecret(DeriveLoginKeys(password, k.salt, k.iterations).storedKey, k.storedKey);
      const int32_t found = right ? user : -1;
      QMetaObject::invokeMethod(
          this, [this, clientId, serial, name, found] { FinishLogin(clientId, serial, name, true, found); },
          Qt::QueuedConnection);
    }, priority);
  };
  if (wait.count() > 0) QTimer::singleShot(wait, this, check);
  else check();
}

bool NetModule::SameUserName(const std::string& userName, const std::string& name) {
  return platform::codepage::Current().CompareNoCase(userName, name) == 0 || LowerAscii(userName) == LowerAscii(name);
}

bool NetModule::IsUserName(const std::string& name) const {
  const Engine& e = Eng();
  const int32_t users = std::min<int32_t>(e.userCount, static_cast<int32_t>(e.Users.size()));
  for (int32_t u = 0; u < users; ++u)
    if (e.Users[static_cast<size_t>(u)].active == 1 && SameUserName(e.Users[static_cast<size_t>(u)].name, name)) return true;
  return false;
}

int16_t NetModule::FindClientSerial(int32_t clientId, int64_t serial) const {
  const int16_t i = netFindClient(clientId);
  return i >= 0 && ClientTable[i].serial == serial ? i : -1;
}

void NetModule::FinishLogin(int32_t clientId, int64_t serial, const std::string& name, bool attempted, int32_t found,
                            const std::string& serverProof) {
  const int16_t clientIndex = FindClientSerial(clientId, serial);
  if (clientIndex < 0) return;  // the copy left meanwhile
  Engine& e = Eng();
  ClientTable[clientIndex].loginBusy = false;
  if (found < 0 || found >= static_cast<int32_t>(e.Users.size()) || e.Users[static_cast<size_t>(found)].active != 1 ||
      e.UserGroupLevel(found) <= 0) {
    LoginRefused(clientId, name, attempted);
    return;
  }
  // The password was right. Only now may the answer say that the user works elsewhere
  // (another copy may have logged in as this user while it was checked).
  if (!UserFree(found)) {
    LoginRefused(clientId, name, attempted, false, false,
                 "\"" + e.Users[static_cast<size_t>(found)].name + "\" is already logged in on another copy of the program.");
    return;
  }
  const std::string address = ClientTable[clientIndex].address;
  DbUser& user = e.Users[static_cast<size_t>(found)];
  // The password was proven: a password kept in an older form (whose stored key would
  // itself log in) is turned into the login form now, and the head written at once.
  LoginVerifier verifier;
  if (!user.password.empty() && !IsLoginFormHash(user.password)) {
    user.password =
        LoginVerifierOf(user.password, &verifier) ? LoginFormText(verifier) : MakeUserPasswordHash(user.password);
    if (!e.neSaveHead())
      LogMessage(QStringLiteral("A password kept in an older form could not be written in the new one"),
                 QStringLiteral("Error"));
  }
  const bool newAddress = !loginGuard_.Known(address, user.name);
  loginGuard_.Succeeded(address, user.name, LoginGuard::Clock::now());
  if (newAddress && !address.empty()) {
    // Kept with the database (written with the head, at the latest when the share ends):
    // the user's usual computers stay known in later shares.
    std::string kept;
    for (const std::string& a : loginGuard_.KnownAddresses(user.name)) kept += (kept.empty() ? "" : ",") + a;
    ParSet(user.props, kLoginFromKey, kept);
    loginAddressesChanged_ = true;
  }
  const int32_t level = 1;
  int32_t result = 0;
  ffnSetAccessLevel(&clientId, &level, &result);
  ClientTable[clientIndex].userIndex = static_cast<int16_t>(found);
  e.Users[static_cast<size_t>(found)].loggedIn = true;
  RightsChanged();
  std::vector<int32_t> locks;
  for (const RecordLock& l : e.RecordLocks) locks.push_back(l.recordId);
  netToClient(clientId, "CCRE",
              std::string("welcome") + kSep + std::to_string(found) + kSep + std::to_string(clientId) + kSep +
                  std::to_string(e.CurrentUserIndex) + kSep + IdListJoin(locks) + kSep + "answers" +
                  (serverProof.empty() ? std::string()
                                       : kSep + std::string(kServerProofTag) +
                                             QByteArray::fromStdString(serverProof).toBase64().toStdString()));
  if (hooks.updateClientsList) hooks.updateClientsList();
}

void NetModule::LoginRefused(int32_t clientId, const std::string& name, bool attempted, bool oneMorePending,
                             bool counted, const std::string& reason) {
  const int16_t clientIndex = netFindClient(clientId);
  if (clientIndex < 0) return;
  Engine& e = Eng();
  // A wrong login: after a few the copy's connection is closed, which frees its place.
  if (attempted) {
    if (counted) loginGuard_.Failed(ClientTable[clientIndex].address, name, LoginGuard::Clock::now());
    if (++ClientTable[clientIndex].failedLogins >= kMaxFailedLogins - (oneMorePending ? 1 : 0)) {
      LogMessage(QStringLiteral("Copy %1 gave wrong logins too often and was dropped").arg(clientId),
                 QStringLiteral("Error"));
      netToClient(clientId, "CCRE", std::string("error") + kSep + "Too many failed logins");
      int32_t result = 0;
      ffnDropClient(&clientId, &result);
      netRemoveClient(clientId);
      return;
    }
  }
  // The names only when the database does not hide its list, and only to a computer some
  // user logged in from before: anyone else who passed the share password would learn
  // every user name before proving anything.
  std::string names;
  if (ParGetNum(e.HeadData.props, "login_hide_list") == 0 &&
      loginGuard_.KnownAddress(ClientTable[clientIndex].address)) {
    const int32_t users = std::min<int32_t>(e.userCount, static_cast<int32_t>(e.Users.size()));
    for (int32_t u = 0; u < users; ++u) {
      const DbUser& user = e.Users[static_cast<size_t>(u)];
      if (user.active == 1 && UserFree(u)) names += user.name + "\r\n";
    }
  }
  // Why, in a field of its own that copies which do not know it pass over: before a right
  // password every refusal reads the same, whatever the name.
  const std::string why = !reason.empty() ? reason : attempted ? EngineText(2479) : std::string();
  // A fresh challenge for the next try, in a field earlier copies pass over.
  netToClient(clientId, "CCRE",
              std::string("login_info") + kSep + ParGet(e.HeadData.props, "login_greeting") + kSep + names + kSep + why +
                  kSep + NewChallenge(clientIndex));
}

std::string NetModule::LoginAnswer(const std::string& name, const std::string& password, const std::string& saltReply,
                                   const std::string& challengeField, std::string* serverProof, std::string* refusal) {
  auto refuse = [&](const std::string& why) {
    if (refusal) *refusal = why;
    return std::string();
  };
  const std::vector<std::string> f = SplitFields(saltReply);
  if (challengeField.rfind(kLoginAnswerTag, 0) != 0) return refuse(kEarlierServingCopy);
  const bool rounds = f.size() >= 4 && !f[2].empty() && f[2].size() <= 9 &&
                      std::all_of(f[2].begin(), f[2].end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!rounds || f[0] != "salt") return refuse("The serving copy did not answer the login.");
  // The work factor is the serving copy's to name, and so a fake one's: fewer rounds than
  // this program's own would make the answer cheap to crack, far more would keep this copy
  // busy. Either way nothing is sent.
  const int iterations = FieldNumber(f[2]);
  if (iterations < kLoginKeyIterations || iterations > kMaxLoginKeyIterations)
    return refuse("The serving copy asked for " + f[2] + " rounds of the password's key derivation; this copy takes " +
                  std::to_string(kLoginKeyIterations) + " to " + std::to_string(kMaxLoginKeyIterations) +
                  ". It may not be the copy you meant to reach: nothing about the password was sent.");
  const std::string salt = QByteArray::fromBase64(QByteArray::fromStdString(f[3])).toStdString();
  if (salt.empty() || salt.size() > 64) return refuse("The serving copy did not answer the login.");
  const std::string challenge =
      QByteArray::fromBase64(QByteArray::fromStdString(challengeField.substr(kLoginAnswerTag.size()))).toStdString();
  const std::string nonce = RandomBytes(24);
  const LoginClientKeys keys = DeriveLoginKeys(password, salt, iterations);
  const std::string signed_ = LoginAuthMessage(name, salt, iterations, challenge, nonce);
  if (serverProof) *serverProof = LoginServerProof(keys.serverKey, signed_);
  return std::string(kLoginAnswerTag) + QByteArray::fromStdString(nonce).toBase64().toStdString() + " " +
         QByteArray::fromStdString(LoginClientProof(keys, signed_)).toBase64().toStdString();
}

bool NetModule::ServerProofFits(const std::vector<std::string>& welcome, const std::string& expected) {
  if (expected.empty() || welcome.size() < 7 || welcome[6].rfind(kServerProofTag, 0) != 0) return false;
  const std::string given =
      QByteArray::fromBase64(QByteArray::fromStdString(welcome[6].substr(kServerProofTag.size()))).toStdString();
  return SameSecret(given, expected);
}

}  // namespace qen::net
