#include "network/login_guard.h"

#include <algorithm>
#include <cctype>

namespace qen::net {

std::string LoginGuard::Key(const std::string& address, const std::string& name) {
  std::string key = address;
  key += '\n';
  for (char c : name) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

std::chrono::milliseconds LoginGuard::WaitFor(const std::string& address, const std::string& name,
                                              Clock::time_point now) const {
  const auto it = entries_.find(Key(address, name));
  if (it == entries_.end() || now - it->second.last > kForget || it->second.next <= now) return {};
  return std::chrono::ceil<std::chrono::milliseconds>(it->second.next - now);
}

std::chrono::milliseconds LoginGuard::Step(int failures) {
  if (failures <= kFreeFailures) return {};
  const int doublings = std::min(failures - kFreeFailures - 1, 16);
  return std::min<std::chrono::milliseconds>(kFirstDelay * (1 << doublings), kMaxDelay);
}

std::chrono::milliseconds LoginGuard::Take(const std::string& address, const std::string& name, Clock::time_point now) {
  const auto it = entries_.find(Key(address, name));
  if (it == entries_.end() || now - it->second.last > kForget || it->second.failures <= kFreeFailures) return {};
  Entry& e = it->second;
  // Never further off than the longest wait, however many tries are queued.
  const auto slot = std::min(std::max(e.next, now), now + kMaxDelay);
  e.next = slot + Step(e.failures);
  return std::chrono::ceil<std::chrono::milliseconds>(slot - now);
}

void LoginGuard::Failed(const std::string& address, const std::string& name, Clock::time_point now) {
  const std::string key = Key(address, name);
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    if (entries_.size() >= kMaxKeys) {
      std::erase_if(entries_, [&](const auto& kv) { return now - kv.second.last > kForget; });
      // Still full: the counts already running are kept rather than pushed out by a
      // stream of new names.
      if (entries_.size() >= kMaxKeys) return;
    }
    it = entries_.emplace(key, Entry{}).first;
  }
  Entry& e = it->second;
  if (now - e.last > kForget) e = Entry{};
  ++e.failures;
  e.last = now;
  if (e.failures > kFreeFailures) e.next = std::max(e.next, now + Step(e.failures));
}

void LoginGuard::Succeeded(const std::string& address, const std::string& name) { entries_.erase(Key(address, name)); }

int LoginGuard::Failures(const std::string& address, const std::string& name) const {
  const auto it = entries_.find(Key(address, name));
  return it == entries_.end() ? 0 : it->second.failures;
}

}  // namespace qen::net
