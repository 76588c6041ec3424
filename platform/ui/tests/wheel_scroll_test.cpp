// The wheel's step rule and its filter over a canvas.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

#include "platform/ui/tests/ui_test_support.h"
#include "platform/ui/wheel_scroll.h"

namespace qen::ui {
namespace {

TEST(WheelScrollTest, StepsAndTheBarsRange) {
  struct Case {
    int distance, steps;
  };
  // At three steps per 120 units, with the sign turned round, 59 comes to 1.475 and gives -1, 60
  // comes to 1.5 and gives -2, while -240 gives 5 and not the 6 of plain proportion.
  for (const Case& k : {Case{120, -3}, Case{-120, 3}, Case{-240, 5}, Case{59, -1}, Case{60, -2}, Case{0, 0}})
    EXPECT_EQ(WheelScrollSteps(k.distance), k.steps) << k.distance;

  test::app();
  QWidget canvas;
  QScrollBar bar(Qt::Vertical);
  bar.setRange(0, 10);
  bar.setValue(5);
  InstallWheelScroll(canvas, bar);
  auto wheel = [&](int distance) {
    QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, distance), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&canvas, &event);
  };
  wheel(120);
  EXPECT_EQ(bar.value(), 2);
  wheel(120);
  EXPECT_EQ(bar.value(), 0) << "held at the minimum";
  // The second turn asked for 2 - 3 = -1 and was held at 0, so five steps end at 5 and not 4.
  wheel(-240);
  EXPECT_EQ(bar.value(), 5);
}

}  // namespace
}  // namespace qen::ui
