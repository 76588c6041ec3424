// The chart control: a chart feed with a window of its own.
#include "plotvane/chart_control.h"

#include <QPaintEvent>
#include <QPainter>

#include "platform/dialogs/dialogs.h"

namespace qen::plotvane {

Xq_ChartCtl::Xq_ChartCtl(QWidget* parent) : QWidget(parent) {}

Xq_ChartCtl::~Xq_ChartCtl() = default;

void Xq_ChartCtl::WkqShowInfo() {
  platform::dialogs::MessageBox(QStringLiteral("Plotvane"), QStringLiteral("%1 - %2").arg(serN_).arg(dataN_), 0);
}

void Xq_ChartCtl::paintEvent(QPaintEvent*) {
  // Placeholder pattern of the control's own surface; charts are drawn through Render.
  QPainter p(this);
  for (int i = 0; i <= 240; i += 16) {
    p.setPen(QColor(255, i / 2, i));
    p.drawRect(3 * i, 3 * i, 200, 200);
  }
}

}  // namespace qen::plotvane
