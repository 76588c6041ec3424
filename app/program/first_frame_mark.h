// For the start-up bench: when QEN_FIRST_FRAME_OUT names a file, the program writes into it
// the moment its main window's first frame was painted (the monotonic clock, in nanoseconds)
// and its peak resident memory then (kB), and ends through `end`. The program and the bare
// Qt yardstick take the same mark, so both are timed from exec to the same point.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>

namespace qen {

class FirstFrameMark : public QObject {
 public:
  // Watches the window `window` names (it may not exist yet: made before the window, so
  // that no paint goes by unseen) when the variable is set; does nothing otherwise.
  FirstFrameMark(std::function<QWidget*()> window, std::function<void()> end)
      : window_(std::move(window)), end_(std::move(end)), out_(qgetenv("QEN_FIRST_FRAME_OUT")) {
    if (!out_.isEmpty()) qApp->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_ && watched->isWidgetType() &&
        window_() != nullptr && static_cast<QWidget*>(watched)->window() == window_()) {
      seen_ = true;
      // After this paint the same pass flushes the frame; the mark is taken once it is done.
      QTimer::singleShot(0, this, [this] { Mark(); });
    }
    return false;
  }

 private:
  void Mark() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long hwm = 0;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
      char line[256];
      while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::string(line).rfind("VmHWM:", 0) == 0) hwm = std::atol(line + 6);
      std::fclose(status);
    }
    if (std::FILE* f = std::fopen(out_.constData(), "w")) {
      std::fprintf(f, "%lld %ld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, hwm);
      std::fclose(f);
    }
    end_();
  }

  std::function<QWidget*()> window_;
  std::function<void()> end_;
  QByteArray out_;
  bool seen_ = false;
};

}  // namespace qen
