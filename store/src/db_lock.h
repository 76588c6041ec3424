// DbLock: the database lock that serialises the program's calls against the library's
// network threads. It exists only while at least one reference is held (ffSyncOn adds
// one, ffSyncOff drops one); without it taking and releasing do nothing. It is not owned
// by a thread: a begin call takes it and the matching end call releases it.
//
// Taking waits for the lock; after each wait period (30 seconds unless changed) the
// program is asked whether to wait again. Answering No cancels the call: Take returns
// false and the caller must not touch the store.
#ifndef VAULTRIN_DB_LOCK_H
#define VAULTRIN_DB_LOCK_H

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qen::os {
class Clock;
}

namespace vaultrin {

class DbLock {
 public:
  static constexpr std::chrono::milliseconds kDefaultWait{30'000};

  void AddRef();
  void DropRef();
  bool exists();

  bool Take();
  // Takes the lock only when that needs no wait; false when it is held.
  bool TryTake();
  void Release();

  void SetWait(std::chrono::milliseconds wait);
  void SetClock(qen::os::Clock* clock);

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int refs_ = 0;
  bool held_ = false;
  std::chrono::milliseconds wait_ = kDefaultWait;
  qen::os::Clock* clock_ = nullptr;
};

inline constexpr const char* kLockQuestion =
    "Database is blocked. Waiting for it to become free may help. Wait again?";

}  // namespace vaultrin

#endif
