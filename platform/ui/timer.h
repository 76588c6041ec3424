// Timer: the program's timer control.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

namespace qen::ui {

// Timer: fires onTimer every Interval ms while Enabled; Interval 0 stops it.
class Timer : public QObject {
  Q_OBJECT

 public:
  explicit Timer(QObject* parent = nullptr);
  int Interval() const { return interval_; }
  void setInterval(int ms);
  bool Enabled() const { return enabled_; }
  void setEnabled(bool on);
  bool isActive() const { return timer_.isActive(); }
  std::function<void()> onTimer;

 private:
  void apply();
  QTimer timer_;
  int interval_ = 0;
  bool enabled_ = true;
};

}  // namespace qen::ui
