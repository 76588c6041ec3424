#include "network/login_guard.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace qen::net {

namespace {
// The key of all names from one address that match no user.
constexpr char kUnknownName[] = "\x01";
}  // namespace

std::string LoginGuard::Lower(const std::string& name) {
  std::string s = name;
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string LoginGuard::Key(const std::string& address, const std::string& name) {
  return address + '\n' + Lower(name);
}

std::chrono::milliseconds LoginGuard::Step(int failures, int free) {
  if (failures <= free) return {};
  const int doublings = std::min(failures - free - 1, 16);
  return std::min<std::chrono::milliseconds>(kFirstDelay * (1 << doublings), kMaxDelay);
}

// The entry under the key, started again when it has been quiet too long; nullptr when
// there is none.
LoginGuard::Entry* LoginGuard::Fresh(std::map<std::string, Entry>& table, const std::string& key,
                                     Clock::time_point now) {
  const auto it = table.find(key);
  if (it == table.end()) return nullptr;
  if (now - it->second.last > kForget) it->second = Entry{};
  return &it->second;
}

// Makes room for one more address entry: the quiet ones go, and then the eighth that failed
// longest ago (a few at a time, so that a stream of new entries does not sort the table
// for each), but never the count of an address its user logged in from.
void LoginGuard::Trim(Clock::time_point now) {
  if (pairs_.size() < kMaxKeys) return;
  std::erase_if(pairs_, [&](const auto& kv) { return now - kv.second.last > kForget; });
  if (pairs_.size() < kMaxKeys) return;
  std::vector<std::map<std::string, Entry>::iterator> old;
  old.reserve(pairs_.size());
  for (auto it = pairs_.begin(); it != pairs_.end(); ++it) {
    const size_t cut = it->first.find('\n');
    if (cut == std::string::npos || !Known(it->first.substr(0, cut), it->first.substr(cut + 1))) old.push_back(it);
  }
  if (!old.empty()) {
    const size_t drop = std::min(old.size(), std::max<size_t>(1, kMaxKeys / 8));
    std::nth_element(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(drop - 1), old.end(),
                     [](const auto& a, const auto& b) { return a->second.last < b->second.last; });
    for (size_t i = 0; i < drop; ++i) pairs_.erase(old[i]);
  }
  if (pairs_.size() >= kMaxKeys) pairs_.erase(pairs_.begin());  // all known: the bound still holds
}

LoginGuard::Verdict LoginGuard::Take(const std::string& address, const std::string& name, bool user,
                                     Clock::time_point now) {
  Verdict v;
  const std::string key = user ? Key(address, name) : Key(address, kUnknownName);
  const bool known = user && Known(address, name);
  Entry* pair = Fresh(pairs_, key, now);
  Clock::time_point slot = now;
  if (pair && pair->failures > kFreeFailures)
    slot = std::min(std::max(pair->next, now), now + kMaxDelay);  // never past the bound
  Entry* forName = user && !known ? Fresh(names_, Lower(name), now) : nullptr;
  if (forName && forName->failures > kFreeNameFailures) {
    const Clock::time_point nameSlot = std::max(forName->next, now);
    // The name's tries are taken one after another; one that would wait past the bound
    // is not taken at all, so that more tries at once buy no more guesses.
    if (nameSlot > now + kMaxDelay) {
      v.busy = true;
      return v;
    }
    slot = std::max(slot, nameSlot);
    forName->next = slot + Step(forName->failures, kFreeNameFailures);
  }
  if (pair && pair->failures > kFreeFailures) pair->next = slot + Step(pair->failures, kFreeFailures);
  v.wait = std::chrono::ceil<std::chrono::milliseconds>(slot - now);
  v.priority = known ? 2 : v.wait.count() > 0 ? 0 : 1;
  return v;
}

std::chrono::milliseconds LoginGuard::WaitFor(const std::string& address, const std::string& name,
                                              Clock::time_point now) const {
  const auto it = pairs_.find(Key(address, name));
  if (it == pairs_.end() || now - it->second.last > kForget || it->second.next <= now) return {};
  return std::chrono::ceil<std::chrono::milliseconds>(it->second.next - now);
}

void LoginGuard::Failed(const std::string& address, const std::string& name, bool user, Clock::time_point now) {
  auto count = [&](std::map<std::string, Entry>& table, const std::string& key, int free) {
    Entry* e = Fresh(table, key, now);
    if (!e) {
      if (&table == &pairs_) Trim(now);
      e = &table[key];
    }
    ++e->failures;
    e->last = now;
    if (e->failures > free) e->next = std::max(e->next, now + Step(e->failures, free));
  };
  count(pairs_, user ? Key(address, name) : Key(address, kUnknownName), kFreeFailures);
  // Only names of users: there are no more of them than the database has users.
  if (user) count(names_, Lower(name), kFreeNameFailures);
}

void LoginGuard::Succeeded(const std::string& address, const std::string& name, Clock::time_point /*now*/) {
  pairs_.erase(Key(address, name));
  std::vector<std::string>& list = known_[Lower(name)];
  std::erase(list, address);
  list.push_back(address);
  if (list.size() > kKnownPerUser) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(kKnownPerUser));
}

std::vector<std::string> LoginGuard::KnownAddresses(const std::string& name) const {
  const auto it = known_.find(Lower(name));
  return it == known_.end() ? std::vector<std::string>{} : it->second;
}

void LoginGuard::SetKnownAddresses(const std::string& name, const std::vector<std::string>& addresses) {
  std::vector<std::string> list;
  for (const std::string& a : addresses)
    if (!a.empty() && std::find(list.begin(), list.end(), a) == list.end()) list.push_back(a);
  if (list.size() > kKnownPerUser) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(kKnownPerUser));
  if (list.empty()) known_.erase(Lower(name));
  else known_[Lower(name)] = std::move(list);
}

int LoginGuard::Failures(const std::string& address, const std::string& name) const {
  const auto it = pairs_.find(Key(address, name));
  return it == pairs_.end() ? 0 : it->second.failures;
}

int LoginGuard::NameFailures(const std::string& name) const {
  const auto it = names_.find(Lower(name));
  return it == names_.end() ? 0 : it->second.failures;
}

bool LoginGuard::Known(const std::string& address, const std::string& name) const {
  const auto it = known_.find(Lower(name));
  return it != known_.end() && std::find(it->second.begin(), it->second.end(), address) != it->second.end();
}

}  // namespace qen::net
