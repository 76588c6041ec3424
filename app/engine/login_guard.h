// Wrong logins, counted across connections (and at the login dialog, where the "address"
// is the database file), so that guessing a password stays slow without keeping the user
// out. Every name is counted alike, whether or not a user bears it: how a try is treated
// never tells which names exist.
//
// - Per address and name: the first kFreeFailures wrong passwords cost nothing; every
//   further try of that name from that address waits before its password is looked at,
//   0.5 s after the third wrong one, twice as long after each further one, never more than
//   kMaxDelay. Tries made at once come one after another. No wait reaches the time in which
//   a connection must log in, so the right password from that address is always checked.
// - Per name, over all addresses: once the name has had many wrong passwords, its tries
//   from addresses it never logged in from are checked one after another at a slowed pace;
//   a try that would have to wait past the bound is refused at once without a look at its
//   password ("busy"). Many addresses therefore buy no more guesses.
// - An address from which the user logged in before is known: its tries skip the pace of
//   the name and go first, so that the owner is answered promptly whatever others send (its
//   own wrong tries still wait as above). Each user keeps the last few addresses of their
//   own logins (the serving copy keeps them with the database, so they stay known from
//   share to share); no other user's logins push them out.
// Names are folded as user names compare (the code page's case folding). The tables are
// bounded; a full table forgets first the entries with the fewest wrong tries, the oldest
// of those first, and never the count of an address its user logged in from, so that a
// flood of new names cannot wash out the count of a name being guessed. A quiet entry is
// forgotten after a while.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qen {

class LoginGuard {
 public:
  using Clock = std::chrono::steady_clock;
  // Wrong tries of one name from one address that cost no wait.
  static constexpr int kFreeFailures = 3;
  // Wrong tries of one name over all addresses before its pace is slowed.
  static constexpr int kFreeNameFailures = 10;
  static constexpr std::chrono::milliseconds kFirstDelay{500};
  // Below the 10 seconds in which a connection must log in, with room for the check.
  static constexpr std::chrono::milliseconds kMaxDelay{4000};
  static constexpr std::chrono::minutes kForget{15};
  static constexpr size_t kMaxKeys = 4096;
  // Addresses remembered per user: the most recent logins'.
  static constexpr size_t kKnownPerUser = 16;

  struct Verdict {
    bool busy = false;                 // refused without a look at the password
    std::chrono::milliseconds wait{};  // before the password is checked
    int priority = 0;                  // for the checkers: higher goes first
  };

  // A try of the name from the address that is going to be made. The time it reserves is
  // taken.
  Verdict Take(const std::string& address, const std::string& name, Clock::time_point now);
  // How long a try would wait now (nothing reserved).
  std::chrono::milliseconds WaitFor(const std::string& address, const std::string& name, Clock::time_point now) const;
  void Failed(const std::string& address, const std::string& name, Clock::time_point now);
  void Succeeded(const std::string& address, const std::string& name, Clock::time_point now);
  int Failures(const std::string& address, const std::string& name) const;
  int NameFailures(const std::string& name) const;
  bool Known(const std::string& address, const std::string& name) const;
  // Whether any user logged in from the address.
  bool KnownAddress(const std::string& address) const;
  // The addresses the user logged in from, most recent last; and what a new share starts
  // with (as the database kept them).
  std::vector<std::string> KnownAddresses(const std::string& name) const;
  void SetKnownAddresses(const std::string& name, const std::vector<std::string>& addresses);
  size_t Entries() const { return pairs_.size(); }
  size_t NameEntries() const { return names_.size(); }

 private:
  struct Entry {
    int failures = 0;
    Clock::time_point last{};
    Clock::time_point next{};
  };
  static std::string Fold(const std::string& name);
  static std::string Key(const std::string& address, const std::string& name);
  static std::chrono::milliseconds Step(int failures, int free);
  Entry* Fresh(std::map<std::string, Entry>& table, const std::string& key, Clock::time_point now);
  // Makes room in the table for one more entry.
  void Trim(std::map<std::string, Entry>& table, Clock::time_point now);

  std::map<std::string, Entry> pairs_;  // address and folded name
  std::map<std::string, Entry> names_;  // folded names, over all addresses
  // Per folded user name: the addresses it logged in from, oldest first.
  std::map<std::string, std::vector<std::string>> known_;
};

// The logins at this program's own login dialog, counted as a share counts them, with the
// database file standing for the address: wrong passwords slow further tries of the name
// there too, by the same waits before the password is looked at, within one run of the
// program. The wait is never a refusal: the right password is always checked. How time is
// told and how a wait is waited are the program's own unless a test puts others in (the
// default wait keeps the windows painted and takes no input meanwhile).
struct LoginPacing {
  std::function<LoginGuard::Clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> wait;
};
LoginGuard& LocalLoginGuard();
LoginPacing& LocalLoginPacing();

}  // namespace qen
