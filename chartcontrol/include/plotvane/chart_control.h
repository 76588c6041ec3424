// Xq_ChartCtl: the chart control, a chart feed (chart_feed.h) with a window of its own and
// the chart options dialog. User-interface thread only.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <utility>

#include "plotvane/chart_feed.h"

namespace qen::plotvane {

class Xq_ChartCtl : public QWidget, public ChartFeed {
 public:
  explicit Xq_ChartCtl(QWidget* parent = nullptr);
  ~Xq_ChartCtl() override;

  // Opens the chart options dialog on the property string; Modal 0 shows it modeless,
  // which returns at once and changes nothing. CharsetI below 0 keeps the dialog's own.
  void ShowSetup(int16_t Modal, bool bShowType = true, bool bShowDrawAxis = true, int16_t CharsetI = -1);
  // What the options dialog asks before it saves the settings to a file (chart_dialogs.h).
  void SetFileWriteCheck(std::function<bool(const QString& path)> check) { fileWriteCheck_ = std::move(check); }
  void WkqShowInfo();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<bool(const QString& path)> fileWriteCheck_;
};

}  // namespace qen::plotvane
