// The developer panel: the access code typed on the button bar, the keep marks.
#include <QTest>

#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "platform/ui/controls.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/record_grid.h"

namespace qen::test {
namespace developer_panel_test_detail {

TEST_F(MainWindowTest, TheAccessCodeTogglesThePanelAndItsMarksAreStored) {
  StartWithSample();
  auto type = [&](const QString& text) {
    bool completed = false;
    for (const QChar ch : text) completed = window_->ubPic_KeyPress(ch) || completed;
    return completed;
  };
  EXPECT_FALSE(type("qquimbe")) << "a repeated first letter breaks the code";
  EXPECT_FALSE(window_->DeveloperMode);
  EXPECT_FALSE(type("Quimbe")) << "capitals do not match";
  EXPECT_TRUE(type("quimbe"));
  EXPECT_TRUE(window_->DeveloperMode);
  EXPECT_TRUE(c().DebugFrame->isVisible());
  EXPECT_EQ(c().DebugLab[0]->text(), QStringLiteral("RecordNow ID=%1").arg(Eng().RecordNow.id));
  EXPECT_EQ(c().DebugLab[1]->text(), QStringLiteral("RootNow ID=%1").arg(Eng().RootNow.id));
  window_->show();
  QApplication::processEvents();
  EXPECT_TRUE(c().DebugFrame->grab().save(ui::test::outputFolder() + "/MainForm_developer_panel.png"));
  // Typed on the real bar too.
  c().ubPic[0]->setFocus();
  QTest::keyClicks(c().ubPic[0], "quimbe");
  EXPECT_FALSE(window_->DeveloperMode);
  ASSERT_TRUE(type("quimbe"));

  // The marks: ticking writes "1", unticking "0", each saved at once.
  const int32_t record = Eng().RecordNow.id;
  const int32_t folder = Eng().RootNow.id;
  c().DebugCheck[0]->click();
  c().DebugCheck[1]->click();
  DbRecord stored;
  Eng().neLoadYqRec(record, stored, true);
  EXPECT_EQ(ParGet(GetRecordField(stored, -117), "debug_save_in_empty"), "1");
  RootRecord f;
  Eng().neReadRoot(folder, f);
  EXPECT_EQ(ParGet(f.props, "debug_save_in_empty"), "1");
  c().DebugCheck[1]->click();
  Eng().neReadRoot(folder, f);
  EXPECT_EQ(ParGet(f.props, "debug_save_in_empty"), "0");
  // Showing another record shows its mark without storing anything.
  c().MainGrid->setCurrentRow(c().MainGrid->currentRow() + 1);
  EXPECT_EQ(c().DebugCheck[0]->Value(), 0);
  Eng().neLoadYqRec(record, stored, true);
  EXPECT_EQ(ParGet(GetRecordField(stored, -117), "debug_save_in_empty"), "1");

  // A left drag moves the panel; another button does not.
  const QPoint before = c().DebugFrame->pos();
  window_->DebugDragLab_MouseDown(0, 0);
  window_->DebugDragLab_MouseMove(2, 300, 150);
  EXPECT_EQ(c().DebugFrame->pos(), before);
  window_->DebugDragLab_MouseMove(1, 300, 150);
  EXPECT_EQ(c().DebugFrame->pos(), before + QPoint(20, 10));
  c().DebugCloseButt->click();
  EXPECT_FALSE(window_->DeveloperMode);
}

// The panel dragged over the record grid hides the rows under it: its labels stand on a
// ground of its own, not on the grid's lines and texts.
TEST_F(MainWindowTest, ThePanelHasAGroundOfItsOwnOverTheGrid) {
  StartWithSample();
  window_->resize(1000, 700);
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  for (const QChar ch : QStringLiteral("quimbe")) window_->ubPic_KeyPress(ch);
  ASSERT_TRUE(window_->DeveloperMode);
  ui::RecordGrid& grid = *c().MainGrid;
  ASSERT_TRUE(grid.isVisible());
  QWidget& panel = *c().DebugFrame;
  const QPoint over = grid.viewport()->mapTo(panel.parentWidget(), QPoint(10, 4)) - panel.pos();
  window_->DebugDragLab_MouseDown(0, 0);
  window_->DebugDragLab_MouseMove(1, over.x() * 15, over.y() * 15);
  QApplication::processEvents();
  // A spot of the panel with nothing of its own on it: below the second label.
  const QPoint spot = panel.mapTo(window_.get(), QPoint(60, panel.height() - 12));
  panel.hide();
  const QColor under = window_->grab().toImage().pixelColor(spot);
  panel.show();
  const QImage shot = window_->grab().toImage();
  // The panel drawn alone, on the window's ground.
  const QColor ground = panel.grab().toImage().pixelColor(panel.mapFrom(window_.get(), spot));
  ASSERT_NE(under, ground) << "the grid under the panel looks like the panel's ground";
  EXPECT_EQ(shot.pixelColor(spot), ground) << "the grid shows through the panel";
  EXPECT_TRUE(shot.save(ui::test::outputFolder() + "/MainForm_developer_panel_over_grid.png"));
  window_->SetDeveloperMode(false);
}

}  // namespace developer_panel_test_detail
}  // namespace qen::test
