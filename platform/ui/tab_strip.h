// Tab strip and progress bar.
#pragma once

#include <QProgressBar>
#include <QTabBar>
#include <algorithm>
#include <cstdint>
#include <functional>

namespace qen::ui {

// Tab strip of keyed tabs; setting SelectedIndex from code runs onClick.
class TabStrip : public QTabBar {
  Q_OBJECT

 public:
  explicit TabStrip(QWidget* parent = nullptr);
  int AddTab(const QString& key, const QString& caption);
  QString TabKey(int index) const;
  int SelectedIndex() const { return currentIndex(); }
  void setSelectedIndex(int index) { setCurrentIndex(index); }
  std::function<void()> onClick;
};

class ProgressBar : public QProgressBar {
  Q_OBJECT

 public:
  explicit ProgressBar(QWidget* parent = nullptr) : QProgressBar(parent) { setTextVisible(false); }
  void setMin(int v) { setMinimum(v); }
  void setMax(int v) { setMaximum(v); }
  int Value() const { return value(); }
  void setValueClamped(int v) { setValue(std::clamp(v, minimum(), maximum())); }
};

}  // namespace qen::ui
