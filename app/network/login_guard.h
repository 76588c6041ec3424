// Wrong logins of connecting copies, counted across their connections. After a few wrong
// passwords for one user name from one address, every further try of that name from that
// address waits before its password is even looked at, and the wait doubles with each
// wrong try (up to a bound). A new connection starts no new count. Other names and other
// addresses are not slowed, so a proper user is not kept out by someone guessing another
// user's password from the same network. A quiet key is forgotten after a while.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>

namespace qen::net {

class LoginGuard {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kFreeFailures = 3;
  static constexpr std::chrono::milliseconds kFirstDelay{500};
  static constexpr std::chrono::milliseconds kMaxDelay{30000};
  static constexpr std::chrono::minutes kForget{15};
  static constexpr size_t kMaxKeys = 4096;

  // How long a try of the name from the address must wait from now.
  std::chrono::milliseconds WaitFor(const std::string& address, const std::string& name, Clock::time_point now) const;
  // The same wait for a try that is going to be made: the time after it is reserved, so
  // that tries over many connections at once come one after another, not all together.
  std::chrono::milliseconds Take(const std::string& address, const std::string& name, Clock::time_point now);
  void Failed(const std::string& address, const std::string& name, Clock::time_point now);
  void Succeeded(const std::string& address, const std::string& name);
  int Failures(const std::string& address, const std::string& name) const;

 private:
  struct Entry {
    int failures = 0;
    Clock::time_point last{};
    Clock::time_point next{};
  };
  static std::string Key(const std::string& address, const std::string& name);
  static std::chrono::milliseconds Step(int failures);
  std::map<std::string, Entry> entries_;
};

}  // namespace qen::net
