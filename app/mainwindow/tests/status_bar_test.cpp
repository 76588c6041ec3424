#include "app/core/status_bar.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>
#include <QScreen>

#include "app/core/colour_units.h"
#include "app/core/control_helpers.h"
#include "app/core/language_texts.h"
#include "app/mainwindow/status_bar_host.h"
#include "platform/ui/colour.h"
#include "platform/ui/image_list.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::status_bar_test {

constexpr double kPx = 15;

// The main window's three pictures the status bar uses, with text drawn unsmoothed so
// that colours can be compared exactly.
class StatusBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Texts().LoadBytes("01730  Help is near\r\n", false));
    back.Move(0, 0, 50 * kPx, 50 * kPx);
    back.setBackColor(ui::rgb(200, 210, 220));
    back.Cls();
    sheet.Move(0, 0, 50 * kPx, 30 * kPx);
    sheet.setBackColor(ui::rgb(240, 240, 240));
    sheet.Cls();
    status.Move(0, 0, 300 * kPx, 22 * kPx);
    QFont f = status.font();
    f.setStyleStrategy(QFont::NoAntialias);
    status.setFont(f);
    QPixmap lamp(16, 16), help(16, 16);
    lamp.fill(Qt::yellow);
    help.fill(Qt::green);
    icons.add("lamp", lamp);
    icons.add("help", help);
    SetMenuIcons(&icons);
    SetStatusBarHost(&host);
    StatusBar() = StatusBarState{};
  }
  void TearDown() override {
    SetStatusBarHost(nullptr);
    SetMenuIcons(nullptr);
  }
  int32_t at(int x, int y) const { return status.Point(x * kPx, y * kPx); }
  // Pixels of one colour in the text area right of the icon.
  int count(int32_t colour, int fromX = 20, int toX = 200) const {
    int n = 0;
    for (int y = 4; y < 21; ++y)
      for (int x = fromX; x < toX; ++x) n += at(x, y) == colour;
    return n;
  }
  const int32_t skin = ShiftColor(ui::rgb(200, 210, 220), 5);
  QApplication& app = ui::test::app();
  ui::PictureBox back, sheet, status;
  ui::ImageList icons;
  MainStatusBar host{&status, &back, &sheet};
};

TEST_F(StatusBarTest, AHintShowsWithTheLampAndFadesIntoTheButtonBarColour) {
  StartStatusHint("Saved");
  EXPECT_EQ(status.image().width(), QGuiApplication::primaryScreen()->geometry().width());
  EXPECT_EQ(at(100, 10), skin);          // the background is the skin colour
  EXPECT_EQ(at(5, 6), ui::rgb(255, 255, 0));  // lamp
  EXPECT_GT(count(0), 0);                // the hint in black

  // Ticks 100 … 5 leave the text alone; at countdown 4 it is redrawn darkened by 204.
  for (int i = 0; i < 96; ++i) UpdateStatusPanels(false);
  EXPECT_EQ(StatusBar().StatusCountdown, 4);
  status.setBackColor(skin);
  status.Cls();  // a clean bar, so that only this tick's drawing shows
  UpdateStatusPanels(false);
  EXPECT_EQ(count(ShiftColor(ui::rgb(240, 240, 240), -204)), count(ShiftColor(ui::rgb(240, 240, 240), -204), 0, 300));
  EXPECT_GT(count(ShiftColor(ui::rgb(240, 240, 240), -204)), 0);
  for (int i = 0; i < 2; ++i) UpdateStatusPanels(false);
  EXPECT_EQ(StatusBar().StatusCountdown, 1);
  status.Cls();
  UpdateStatusPanels(false);  // drawn at countdown 1 (darkened by 51), then the bar is cleared
  EXPECT_TRUE(StatusBar().StatusText.isEmpty());
  EXPECT_EQ(StatusBar().IdleTicks, 0);
  EXPECT_EQ(count(0), 0);
  EXPECT_EQ(count(ShiftColor(ui::rgb(240, 240, 240), -51)), 0);
  EXPECT_EQ(at(5, 6), skin);
}

TEST_F(StatusBarTest, ANewHintReplacesAFadingOneAndStartsAgain) {
  StartStatusHint("First");
  for (int i = 0; i < 97; ++i) UpdateStatusPanels(false);
  EXPECT_EQ(StatusBar().StatusCountdown, 3);
  StartStatusHint("Second");
  EXPECT_EQ(StatusBar().StatusText, "Second");
  EXPECT_EQ(StatusBar().StatusCountdown, 100);
  UpdateStatusPanels(false);
  EXPECT_EQ(StatusBar().StatusCountdown, 99);
}

TEST_F(StatusBarTest, TheHelpHintComesAfterTenQuietTicks) {
  UpdateStatusBar();
  for (int i = 0; i < 9; ++i) {
    UpdateStatusPanels(false);
    UpdateStatusBar();  // a full redraw in the first nine quiet ticks: background only
    EXPECT_EQ(count(0, 0, 300), 0) << i;
  }
  EXPECT_EQ(StatusBar().IdleTicks, 9);
  UpdateStatusPanels(false);
  EXPECT_EQ(StatusBar().IdleTicks, 10);
  EXPECT_EQ(at(5, 6), ui::rgb(0, 255, 0));
  EXPECT_GT(count(0, 20, 20 + static_cast<int>(status.TextWidth("Help is near") / kPx)), 0);
  // Today's date ends 5 pixels before the right edge of the bar.
  const QString today = QLocale().toString(QDate::currentDate(), QLocale::LongFormat);
  const int width = status.image().width();
  const int dateLeft = width - static_cast<int>(status.TextWidth(today) / kPx) - 5;
  EXPECT_GT(count(0, dateLeft, width - 5), 0);
  EXPECT_EQ(count(0, width - 5, width - 1), 0);
  // Further ticks stay at 11 and draw nothing new; a full redraw shows the hint again.
  UpdateStatusPanels(false);
  UpdateStatusPanels(false);
  EXPECT_EQ(StatusBar().IdleTicks, 11);
  UpdateStatusBar();
  EXPECT_EQ(at(5, 6), ui::rgb(0, 255, 0));
}

TEST_F(StatusBarTest, NoHostNoDrawing) {
  SetStatusBarHost(nullptr);
  status.setBackColor(ui::rgb(1, 2, 3));
  status.Cls();
  StartStatusHint("x");
  UpdateStatusPanels(true);
  EXPECT_EQ(at(5, 6), ui::rgb(1, 2, 3));
}

}  // namespace qen::status_bar_test
