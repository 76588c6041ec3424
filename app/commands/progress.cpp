/*
 * Decides from the time passed when a long operation makes the window busy, shows the panel and
 * updates it. The SetProgress overloads turn their percent into a number and pass it to Run, which
 * keeps its place in the one shared ProgressState and tells the host what to show. An operation
 * has to keep reporting, since nothing moves on between calls. Scopes count their depth in the
 * same state, and the last one to close sends the 100 that ends the display.
 */
#include "app/commands/progress.h"

#include <QCoreApplication>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "app/commands/commands_hosts.h"
#include "app/core/language_texts.h"
#include "app/core/conversions/number_text.h"
#include "platform/os/clock.h"

namespace qen {

namespace progress_detail {

os::Clock* clock = nullptr;

// Seconds on the monotonic clock, offset so that a reading is never 0 or 1 (the values
// the display uses as "not set" and "long ago").
double Now() {
  os::Clock* c = clock != nullptr ? clock : os::SystemClock();
  const auto since = c->Now().time_since_epoch();
  return 1000.0 + std::chrono::duration<double>(since).count();
}

// The display itself belongs to the main window; without one (the headless tools) the
// operation runs and times the same, with nothing shown.
void Show(ProgressView step, double percent = 0, const std::string& caption = std::string()) {
  if (CHosts().progressView) CHosts().progressView(step, percent, caption);
}

void ProcessEvents() {
  // Without an application object, as in a headless tool, there are no events to process.
  if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}

void EndOperation() {
  ProgressState& p = Progress();
  Show(ProgressView::kEnd);
  p.ProgressShown = p.ProgressBusy = false;
  // Back to "not set", so the next operation gets its own half second of delay.
  p.ProgressFirstCall = 0;
}

}  // namespace progress_detail

ProgressState& Progress() {
  static ProgressState state;
  return state;
}

void SetProgressClock(os::Clock* clock) { progress_detail::clock = clock; }

void ResetProgress() { Progress() = ProgressState{}; }

std::string ProgressCaption(double percent, const std::string& text, bool plain) {
  std::string p;
  if (!plain) {
    // The percent is cut, not rounded: 99.9 shows as 99%.
    p = std::to_string(static_cast<int64_t>(std::trunc(percent))) + "% " + txtGetBytes(815, 2) + ". ";
  }
  if (!text.empty()) return text + ". " + p + txtGetBytes(815, 0);
  return p + txtGetBytes(815, 0);
}

namespace progress_detail {

// Traced with calls at these seconds: 1000.0 notes the start, 1000.3 does nothing, 1000.6 makes
// the window busy, 1000.9 is too soon, 1001.2 passes but the panel is not due, and 1001.8 shows
// the panel and its first caption.
void Run(double& percent, bool plain, const std::string& text, bool immediate) {
  ProgressState& p = Progress();
  if (p.ProgressSuppressed) return;
  if (percent < 0) percent = 1;
  if (percent >= 100) {
    // Only the outermost operation ends the display; its scope ends it on every exit.
    if (p.depth > 0) return;
    EndOperation();
    return;
  }
  const double t = Now();
  if (p.ProgressFirstCall == 0) {
    p.ProgressFirstCall = t;
    if (!immediate) return;
  } else if (t - p.ProgressFirstCall < 0.5 && !immediate) {
    return;
  }
  if (!p.ProgressShown) {
    p.ProgressShown = p.ProgressBusy = true;
    p.ProgressStartedAt = p.ProgressUpdatedAt = t;
    Show(ProgressView::kBusy);
    ProcessEvents();
    if (!immediate) return;
  } else if (t - p.ProgressUpdatedAt < 0.5) {
    return;
  }
  p.ProgressUpdatedAt = t;
  // The value 1 means "long ago": the panel is due at once, and the next call is not held back by
  // the half-second limit.
  if (immediate) p.ProgressUpdatedAt = p.ProgressStartedAt = 1;
  if (p.ProgressStartedAt > 0 && t - p.ProgressStartedAt > 1) {
    p.ProgressStartedAt = 0;
    Show(ProgressView::kPanel);
  }
  if (p.ProgressStartedAt == 0) {
    Show(ProgressView::kUpdate, percent, ProgressCaption(percent, text, plain));
    ProcessEvents();
  }
}

}  // namespace progress_detail

void SetProgress(std::string& percent, const std::string& text, bool immediate) {
  const bool plain = !percent.empty() && percent[0] == '?';
  double value = ccTextToNumber(plain ? percent.substr(1) : percent);
  progress_detail::Run(value, plain, text, immediate);
  // A "?" text is left as it was, so the caller can pass it again; otherwise "-5" comes back as
  // "1".
  if (!plain) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    percent = buffer;
  }
}

void SetProgress(const std::string& percent, const std::string& text, bool immediate) {
  std::string copy = percent;
  // The copy is not const, so this calls the overload above and not itself.
  SetProgress(copy, text, immediate);
}

void SetProgress(double& percent, const std::string& text, bool immediate) {
  progress_detail::Run(percent, false, text, immediate);
}

ProgressScope::ProgressScope() { ++Progress().depth; }

ProgressScope::~ProgressScope() {
  ProgressState& p = Progress();
  if (p.depth > 0) --p.depth;
  // The depth has to drop first, because Run ignores a 100 while a scope is open.
  if (p.depth == 0) SetProgress(std::string("100"), std::string(), false);
}

void ProgressScope::Report(double percent, const std::string& text, bool immediate) {
  SetProgress(percent, text, immediate);
}

}  // namespace qen
