#include "db_lock.h"

#include "messages.h"
#include "platform/os/clock.h"

namespace vaultrin {

void DbLock::AddRef() {
  std::lock_guard<std::mutex> lk(m_);
  if (refs_++ == 0) held_ = false;  // created free
}

void DbLock::DropRef() {
  std::lock_guard<std::mutex> lk(m_);
  if (refs_ > 0 && --refs_ == 0) {
    held_ = false;
    cv_.notify_all();  // waiters go on: there is no lock any more
  }
}

bool DbLock::exists() {
  std::lock_guard<std::mutex> lk(m_);
  return refs_ > 0;
}

bool DbLock::Take() {
  std::unique_lock<std::mutex> lk(m_);
  for (;;) {
    if (refs_ == 0) return true;
    qen::os::Clock* clock = clock_ ? clock_ : qen::os::SystemClock();
    const auto start = clock->Now();
    // Short slices so that a replaced clock is read often; the condition variable still
    // wakes the waiter as soon as the lock is released.
    while (held_ && refs_ > 0 && clock->Now() - start < wait_)
      cv_.wait_for(lk, std::chrono::milliseconds(20));
    if (refs_ == 0) return true;
    if (!held_) {
      held_ = true;
      return true;
    }
    lk.unlock();
    int32_t answer = ShowBox(kBoxYesNo + kIconQuestion, kLockQuestion, "TIMEOUT");
    lk.lock();
    if (answer != kAnswerYes) return false;
  }
}

bool DbLock::TryTake() {
  std::lock_guard<std::mutex> lk(m_);
  if (refs_ == 0) return true;
  if (held_) return false;
  held_ = true;
  return true;
}

void DbLock::Release() {
  std::lock_guard<std::mutex> lk(m_);
  if (refs_ == 0) return;
  held_ = false;
  cv_.notify_one();
}

void DbLock::SetWait(std::chrono::milliseconds wait) {
  std::lock_guard<std::mutex> lk(m_);
  wait_ = wait;
}

void DbLock::SetClock(qen::os::Clock* clock) {
  std::lock_guard<std::mutex> lk(m_);
  clock_ = clock;
}

}  // namespace vaultrin
