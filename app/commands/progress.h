// The progress display of long operations. SetProgress drives the main window's
// please-wait panel and switches the main window's input off while an operation runs:
// nothing shows for the first half second, the window goes busy after 0.5 s, the panel
// shows after about 1.5 s and is updated at most twice a second; a percent of 100 or more
// ends the operation. Times come from a monotonic clock (tests replace it).
//
// ProgressScope is the way to run an operation: it ends the display on every exit, and
// scopes nest, so an inner operation's end never gives input back while an outer one
// still runs.
#pragma once

#include <string>

namespace qen {

namespace os {
class Clock;
}

struct ProgressState {
  bool ProgressSuppressed = false;
  bool ProgressShown = false;
  bool ProgressBusy = false;
  // Seconds on the progress clock; 0 means "not set".
  double ProgressFirstCall = 0;
  double ProgressStartedAt = 0;
  double ProgressUpdatedAt = 0;
  // Open ProgressScopes.
  int depth = 0;
};

ProgressState& Progress();
// The clock the display reads (the system's steady clock unless a test sets another).
void SetProgressClock(os::Clock* clock);
// Back to idle with nothing running (tests; the program starts that way).
void ResetProgress();

// percent as text: a leading "?" asks for the caption without the percentage. The
// normalised percent is written back into `percent`.
void SetProgress(std::string& percent, const std::string& text, bool immediate);
void SetProgress(const std::string& percent, const std::string& text, bool immediate);
void SetProgress(double& percent, const std::string& text, bool immediate);

// The caption of the panel for a percent and a text (plain: without the percentage).
std::string ProgressCaption(double percent, const std::string& text, bool plain);

class ProgressScope {
 public:
  ProgressScope();
  ~ProgressScope();
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;
  void Report(double percent, const std::string& text, bool immediate = false);
};

}  // namespace qen
