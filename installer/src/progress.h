// Progress reporting to the caller's callback, with cancellation through a cancel word
// that the callback may set.
#pragma once

#include <cstdint>

namespace pakstow {

// Percentage 0 at start, 0..100 while running, 200 when finished.
using ProgressCallback = void (*)(int32_t percent, int32_t* cancel);

class ProgressListener {
 public:
  explicit ProgressListener(ProgressCallback callback);
  virtual ~ProgressListener() = default;

  virtual void ReportStart();
  // Calls back only when the whole-number percentage changes, but always checks cancel.
  virtual void ReportProgress(uint32_t done, uint32_t total);
  virtual void ReportFinish();
  // Throws stop_exception when the callback asked to stop.
  void CheckCancel() const;

  int32_t last_percentage() const { return last_; }

 private:
  ProgressCallback callback_;
  int32_t last_ = 0;
  int32_t cancel_ = 0;
};

// Whole-number percentage without overflow for any 32-bit done and total.
int32_t Percentage(uint32_t done, uint32_t total);

}  // namespace pakstow
