// The mouse wheel over the design surface scrolls a form taller than the window.
#include <QScrollBar>
#include <QWheelEvent>

#include "app/designer/tests/designer_fixture.h"

namespace qen::test {
namespace {

TEST_F(DesignerTest, TheWheelOverTheSurfaceMovesTheVerticalBarThreeStepsANotch) {
  Form().height = 40000;
  window_->resize(900, 500);
  window_->ShowForm(0);
  QCoreApplication::processEvents();
  auto* bar = window_->Host()->findChild<QScrollBar*>(QStringLiteral("VScroll1"));
  ASSERT_NE(bar, nullptr);
  ASSERT_GT(bar->maximum(), 10);
  const int start = bar->minimum() + 5;
  bar->setValue(start);
  QWidget* canvas = window_->Host()->Viewport();
  const QPointF at(canvas->width() / 2.0, canvas->height() / 2.0);
  // Turned towards the user: down the form; away from the user: back up.
  QWheelEvent down(at, canvas->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                   false);
  QCoreApplication::sendEvent(canvas, &down);
  EXPECT_EQ(bar->value(), start + 3);
  QWheelEvent up(at, canvas->mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                 false);
  QCoreApplication::sendEvent(canvas, &up);
  EXPECT_EQ(bar->value(), start - 2);
}

}  // namespace
}  // namespace qen::test
