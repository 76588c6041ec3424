// The serving copy and strangers for the network tests: net_peer in its own process on
// 127.0.0.1 (GuardedPeer), and raw connections that speak the store's packets and the
// program's messages directly, the way a stranger who knows the built-in share password
// would (StrangerCopy).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "network/net_module.h"
#include "network/net_wait.h"
#include "store/src/net_packet.h"

namespace qen::net::test {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;
namespace pk = vaultrin::net;

inline const std::string kS(1, kSep);

// A connection that speaks the store's packets itself.
class StrangerCopy {
 public:
  // from: the loopback address to connect from (127.0.0.1 when 0).
  explicit StrangerCopy(int32_t port, uint32_t from = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (from != 0) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      local.sin_addr.s_addr = htonl(from);
      if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) Close();
    }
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
  int fd() const { return fd_; }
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
  // A store request and its reply packet's payload (sub-type first), or nothing.
  std::optional<std::string> Request(uint8_t type, const std::string& payload, milliseconds within) {
    if (!SendPacket(type, payload)) return std::nullopt;
    const auto end = SteadyClock::now() + within;
    while (SteadyClock::now() < end) {
      const auto p = Next(std::chrono::duration_cast<milliseconds>(end - SteadyClock::now()));
      if (!p) return std::nullopt;
      if (p->first == pk::kPacketReply) return p->second;
    }
    return std::nullopt;
  }
  // Logs in as a copy of the program does: the greeting with its challenge (when none is
  // held), the salt of the name, and the answer; the answer ("CCRE...") or nothing.
  std::optional<std::string> Login(const std::string& name, const std::string& password, milliseconds within) {
    if (challenge_.empty() && !Greeting(within)) return std::nullopt;
    if (!Message("CINFsalt" + kS + name)) return std::nullopt;
    const auto salt = Await("CCREsalt", within);
    if (!salt) return std::nullopt;
    return Answer(name, NetModule::LoginAnswer(name, password, salt->substr(4), challenge_), within);
  }
  // A wrong try as a guesser sends it: an answer that fits no password.
  std::optional<std::string> Guess(const std::string& name, milliseconds within) {
    if (challenge_.empty() && !Greeting(within)) return std::nullopt;
    std::string nonce(24, '\0'), noise(32, '\0');
    for (char& c : nonce) c = static_cast<char>(rng_());
    for (char& c : noise) c = static_cast<char>(rng_());
    return Answer(name,
                  std::string(kLoginAnswerTag) + QByteArray::fromStdString(nonce).toBase64().toStdString() + " " +
                      QByteArray::fromStdString(noise).toBase64().toStdString(),
                  within);
  }
  // The login of a copy of an earlier version, with the password itself.
  std::optional<std::string> LoginInClear(const std::string& name, const std::string& password, milliseconds within) {
    if (!Message("CINFlogin" + kS + name + kS + password)) return std::nullopt;
    return Noted(Await("CCRE", within));
  }
  std::optional<std::string> Greeting(milliseconds within) {
    if (!Message("CINFbasic" + kS + kS)) return std::nullopt;
    return Noted(Await("CCRElogin_info", within));
  }
  std::optional<std::string> Answer(const std::string& name, const std::string& answer, milliseconds within) {
    challenge_.clear();
    if (!Message("CINFlogin" + kS + name + kS + kS + answer)) return std::nullopt;
    return Noted(Await("CCRE", within));
  }
  // The challenge the serving copy gave last.
  const std::string& challenge() const { return challenge_; }

 private:
  std::optional<std::string> Noted(std::optional<std::string> reply) {
    if (reply && reply->rfind("CCRElogin_info", 0) == 0) {
      const std::vector<std::string> f = SplitFields(reply->substr(4));
      challenge_ = f.size() > 4 ? f[4] : std::string();
    }
    return reply;
  }
  std::string challenge_;
  std::mt19937 rng_{std::random_device{}()};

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
    const std::string folders = Line();
    if (folders.rfind("FOLDERS ", 0) == 0) {
      std::istringstream in(folders.substr(8));
      for (int32_t id; in >> id;) folderIds.push_back(id);
    }
    const std::string records = Line();
    if (records.rfind("RECORDS ", 0) == 0) {
      std::istringstream in(records.substr(8));
      for (int32_t id; in >> id;) recordIds.push_back(id);
    }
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
  // The command sent, its answer left unread and nothing of this copy's run meanwhile: what
  // the serving copy sends this copy waits until it next listens.
  void Tell(const std::string& command) {
    proc_.write((command + "\n").c_str());
    proc_.waitForBytesWritten(5000);
  }
  // Whether a line is there to read within the time, without this copy's events running.
  bool WaitForLine(int seconds) {
    SteadyClock::time_point end = SteadyClock::now() + std::chrono::seconds(seconds);
    while (!proc_.canReadLine() && proc_.state() != QProcess::NotRunning && SteadyClock::now() < end)
      proc_.waitForReadyRead(50);
    return proc_.canReadLine();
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
  std::vector<int32_t> folderIds;  // "Rooms" and "Guests"
  std::vector<int32_t> recordIds;  // the three records of "Rooms"

 private:
  QProcess proc_;
};

}  // namespace qen::net::test
