// The tests' double click: the events a widget gets are those of a hand, and a click after
// it finds no button still held (a held button made later pop-up menus stay shut, in some
// orders of the tests only).
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QWidget>

#include <vector>

#include "platform/ui/tests/ui_test_support.h"

namespace qen::ui {
namespace {

// Notes each mouse event it gets: its type and the buttons held with it.
class MouseLog : public QWidget {
 public:
  struct Seen {
    QEvent::Type type;
    Qt::MouseButtons held;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;

 protected:
  void mousePressEvent(QMouseEvent* e) override { seen.push_back({e->type(), e->buttons()}); }
  void mouseReleaseEvent(QMouseEvent* e) override { seen.push_back({e->type(), e->buttons()}); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { seen.push_back({e->type(), e->buttons()}); }
};

TEST(DoubleClickTest, GivesAHandsEventsAndLeavesNoButtonHeld) {
  test::app();
  MouseLog widget;
  widget.resize(60, 40);
  test::doubleClick(&widget, QPoint(10, 10));
  using S = MouseLog::Seen;
  EXPECT_EQ(widget.seen, (std::vector<S>{{QEvent::MouseButtonPress, Qt::LeftButton},
                                         {QEvent::MouseButtonRelease, Qt::NoButton},
                                         {QEvent::MouseButtonDblClick, Qt::LeftButton},
                                         {QEvent::MouseButtonRelease, Qt::NoButton}}));
  // The click that follows holds its own button only.
  widget.seen.clear();
  QTest::mouseClick(&widget, Qt::RightButton, {}, QPoint(10, 10));
  ASSERT_FALSE(widget.seen.empty());
  EXPECT_EQ(widget.seen.front(), (S{QEvent::MouseButtonPress, Qt::RightButton}));
}

}  // namespace
}  // namespace qen::ui
