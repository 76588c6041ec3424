/*
 * Counts wrong passwords in two tables, one per address and name and one per name over all
 * addresses, and turns the counts into waits before a password is looked at. A login calls Take
 * first, sits out the wait in the verdict, has the password checked, and then reports the result
 * through Failed or Succeeded. Take reserves time in the entries, Failed raises both counts, and
 * Succeeded clears the pair's count and remembers the address, which frees later tries from there
 * of the name's pace. The tables carry no lock, so calls on one guard must not overlap between
 * threads.
 */
#include "app/engine/login_guard.h"

#include <algorithm>
#include <vector>

#include "app/core/text_helpers.h"

namespace qen {

std::string LoginGuard::Fold(const std::string& name) { return LowerText(name); }

// Trim cuts the key at its first newline to get address and name back, so an address must not
// contain a newline itself.
std::string LoginGuard::Key(const std::string& address, const std::string& name) {
  return address + '\n' + Fold(name);
}

std::chrono::milliseconds LoginGuard::Step(int failures, int free) {
  if (failures < free) return {};
  // With free = 3, three failures give 500 ms, four give 1 s, five 2 s, and six or more stay at
  // the 4 s of kMaxDelay. Holding the exponent at 16 keeps the shift from overflowing however high
  // the count climbs.
  const int doublings = std::min(failures - free, 16);
  return std::min<std::chrono::milliseconds>(kFirstDelay * (1 << doublings), kMaxDelay);
}

// The entry under the key, started again when it has been quiet too long; nullptr when
// there is none.
LoginGuard::Entry* LoginGuard::Fresh(std::map<std::string, Entry>& table, const std::string& key,
                                     Clock::time_point now) {
  const auto it = table.find(key);
  if (it == table.end()) return nullptr;
  // The entry is emptied in place, not erased, so the returned pointer stays good and counting
  // restarts from zero.
  if (now - it->second.last > kForget) it->second = Entry{};
  return &it->second;
}

// The quiet entries go, and then an eighth of the table: those with the fewest wrong tries,
// the oldest of them first (a few at a time, so that a stream of new entries does not sort
// the table for each), but never the count of an address its user logged in from.
void LoginGuard::Trim(std::map<std::string, Entry>& table, Clock::time_point now) {
  if (table.size() < kMaxKeys) return;
  std::erase_if(table, [&](const auto& kv) { return now - kv.second.last > kForget; });
  if (table.size() < kMaxKeys) return;
  std::vector<std::map<std::string, Entry>::iterator> old;
  old.reserve(table.size());
  for (auto it = table.begin(); it != table.end(); ++it) {
    // Only keys of pairs_ carry an address to look up; in names_ there is no cut, and every entry
    // is a candidate.
    const size_t cut = &table == &pairs_ ? it->first.find('\n') : std::string::npos;
    if (cut == std::string::npos || !Known(it->first.substr(0, cut), it->first.substr(cut + 1))) old.push_back(it);
  }
  if (!old.empty()) {
    const size_t drop = std::min(old.size(), std::max<size_t>(1, kMaxKeys / 8));
    // A partial sort is enough: the entries to drop land in front, in no particular order. With
    // 4096 candidates that is 512 of them. Erasing one map entry leaves the iterators to the
    // others valid.
    std::nth_element(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(drop - 1), old.end(),
                     [](const auto& a, const auto& b) {
                       if (a->second.failures != b->second.failures) return a->second.failures < b->second.failures;
                       return a->second.last < b->second.last;
                     });
    for (size_t i = 0; i < drop; ++i) table.erase(old[i]);
  }
  if (table.size() >= kMaxKeys) table.erase(table.begin());  // all known: the bound still holds
}

LoginGuard::Verdict LoginGuard::Take(const std::string& address, const std::string& name, Clock::time_point now) {
  Verdict v;
  const bool known = Known(address, name);
  Entry* pair = Fresh(pairs_, Key(address, name), now);
  Clock::time_point slot = now;
  // With three failures and next at 0.5 s, two tries at 0.2 s get the slots 0.5 s and 1.0 s, so
  // waits of 300 and 800 ms, since each try moves next on by Step.
  if (pair && pair->failures >= kFreeFailures)
    slot = std::min(std::max(pair->next, now), now + kMaxDelay);  // never past the bound
  Entry* forName = known ? nullptr : Fresh(names_, Fold(name), now);
  if (forName && forName->failures > kFreeNameFailures) {
    const Clock::time_point nameSlot = std::max(forName->next, now);
    // The name's tries are taken one after another; one that would wait past the bound
    // is not taken at all, so that more tries at once buy no more guesses.
    if (nameSlot > now + kMaxDelay) {
      // This return comes before either next is written, so a refused try reserves nothing.
      v.busy = true;
      return v;
    }
    // The later slot wins, and both entries then move on from it.
    slot = std::max(slot, nameSlot);
    forName->next = slot + Step(forName->failures, kFreeNameFailures + 1);
  }
  if (pair && pair->failures >= kFreeFailures) pair->next = slot + Step(pair->failures, kFreeFailures);
  // Rounded up, so that the wait cannot end before the slot begins.
  v.wait = std::chrono::ceil<std::chrono::milliseconds>(slot - now);
  v.priority = known ? 2 : v.wait.count() > 0 ? 0 : 1;
  return v;
}

std::chrono::milliseconds LoginGuard::WaitFor(const std::string& address, const std::string& name,
                                              Clock::time_point now) const {
  // A plain find, because this const look must not reset a quiet entry as Fresh would; such an
  // entry simply means no wait.
  const auto it = pairs_.find(Key(address, name));
  if (it == pairs_.end() || now - it->second.last > kForget || it->second.next <= now) return {};
  return std::chrono::ceil<std::chrono::milliseconds>(it->second.next - now);
}

void LoginGuard::Failed(const std::string& address, const std::string& name, Clock::time_point now) {
  auto count = [&](std::map<std::string, Entry>& table, const std::string& key, int free) {
    Entry* e = Fresh(table, key, now);
    if (!e) {
      // Room is made before the insert, so the new entry cannot be the one thrown out and the
      // pointer to it stays valid.
      Trim(table, now);
      e = &table[key];
    }
    ++e->failures;
    e->last = now;
    // The max keeps a slot that Take has already reserved further ahead from being pulled back.
    if (e->failures >= free) e->next = std::max(e->next, now + Step(e->failures, free));
  };
  count(pairs_, Key(address, name), kFreeFailures);
  count(names_, Fold(name), kFreeNameFailures + 1);
}

void LoginGuard::Succeeded(const std::string& address, const std::string& name, Clock::time_point /*now*/) {
  // Only this pair's count is cleared. The name's count stays, so one good login does not lift the
  // slowed pace for unknown addresses.
  pairs_.erase(Key(address, name));
  std::vector<std::string>& list = known_[Fold(name)];
  // Removing the address before appending it moves a repeated one to the end, which keeps the list
  // free of duplicates and the cut below dropping the oldest.
  std::erase(list, address);
  list.push_back(address);
  if (list.size() > kKnownPerUser) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(kKnownPerUser));
}

std::vector<std::string> LoginGuard::KnownAddresses(const std::string& name) const {
  const auto it = known_.find(Fold(name));
  return it == known_.end() ? std::vector<std::string>{} : it->second;
}

void LoginGuard::SetKnownAddresses(const std::string& name, const std::vector<std::string>& addresses) {
  std::vector<std::string> list;
  for (const std::string& a : addresses)
    if (!a.empty() && std::find(list.begin(), list.end(), a) == list.end()) list.push_back(a);
  if (list.size() > kKnownPerUser) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(kKnownPerUser));
  // A name without addresses gets no entry at all, so an empty list here also wipes what was
  // remembered before.
  if (list.empty()) known_.erase(Fold(name));
  else known_[Fold(name)] = std::move(list);
}

int LoginGuard::Failures(const std::string& address, const std::string& name) const {
  const auto it = pairs_.find(Key(address, name));
  return it == pairs_.end() ? 0 : it->second.failures;
}

int LoginGuard::NameFailures(const std::string& name) const {
  const auto it = names_.find(Fold(name));
  return it == names_.end() ? 0 : it->second.failures;
}

bool LoginGuard::Known(const std::string& address, const std::string& name) const {
  const auto it = known_.find(Fold(name));
  return it != known_.end() && std::find(it->second.begin(), it->second.end(), address) != it->second.end();
}

bool LoginGuard::KnownAddress(const std::string& address) const {
  if (address.empty()) return false;
  for (const auto& [name, addresses] : known_)
    if (std::find(addresses.begin(), addresses.end(), address) != addresses.end()) return true;
  return false;
}

LoginGuard& LocalLoginGuard() {
  static LoginGuard guard;
  return guard;
}

LoginPacing& LocalLoginPacing() {
  // Both functions start out empty, and calling an empty std::function throws, so they must be set
  // or tested before use.
  static LoginPacing pacing;
  return pacing;
}

}  // namespace qen
