// The statistics page of the database properties dialog: the count of the store's
// elements with its map and report, and the defragmentation with its progress and stop.
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/engine/engine.h"
#include "app/properties/db_props.h"
#include "app/properties/db_props_controls.h"
#include "app/properties/db_statistics.h"
#include "app/properties/properties_text.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/tab_strip.h"

namespace qen {

namespace db_props_stats_detail {

// StatCountClick picks one of the first three colours by the kind of element and BuildStatPage
// repeats them in the legend, so the map and its key cannot drift apart. The fourth is for the
// defragmentation bar.
constexpr QRgb kFirstColour = qRgb(50, 50, 255);
constexpr QRgb kLastColour = qRgb(255, 255, 50);
constexpr QRgb kMiddleColour = qRgb(255, 50, 50);
constexpr QRgb kProgressColour = qRgb(100, 100, 255);

// Set by StatDefragClick for the length of one run. As a QPointer it turns null by itself if the
// dialog is destroyed before the run returns.
QPointer<DBProps> activeDialog;

}  // namespace db_props_stats_detail

void DBProps::BuildStatPage() {
  namespace d = db_props_stats_detail;
  DBPropsControls& c = *c_;
  QWidget* page = c.StatFrame;
  c.StatButt1 = new ui::CommandButton(QString(), page);
  c.StatButt1->setObjectName(QStringLiteral("StatButt1"));
  c.StatButt1->setAutoDefault(false);
  SetTwipsGeometry(c.StatButt1, 0, 0, 1695, 375);
  c.StatButt2 = new ui::CommandButton(QString(), page);
  c.StatButt2->setObjectName(QStringLiteral("StatButt2"));
  c.StatButt2->setAutoDefault(false);
  SetTwipsGeometry(c.StatButt2, 1815, 0, 1695, 375);
  c.StatLab2 = new ui::Label(QString(), page);
  c.StatLab2->setObjectName(QStringLiteral("StatLab2"));
  SetTwipsGeometry(c.StatLab2, 3630, 60, 3900, 255);
  c.StatInfo = new ui::Label(QString(), page);
  c.StatInfo->setObjectName(QStringLiteral("StatInfo"));
  c.StatInfo->setFrameShape(QFrame::Box);
  SetTwipsGeometry(c.StatInfo, 0, 480, 7530, 420);
  // The image takes the size inside the label's frame, so the frame and geometry must be set
  // first. The minimum of 1 by 1 keeps it a valid image to paint on.
  c.statMap = QImage(c.StatInfo->contentsRect().size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  c.statMap.fill(Qt::white);
  // The order is first, last, middle, which must match the legend texts 3, 4 and 5 set below.
  static constexpr QRgb kLegend[3] = {d::kFirstColour, d::kLastColour, d::kMiddleColour};
  for (int i = 0; i < 3; ++i) {
    // A square of the map's colour in front of each legend text.
    auto* swatch = new QFrame(page);
    swatch->setObjectName(QStringLiteral("StatSwatch(%1)").arg(i));
    swatch->setFrameShape(QFrame::Box);
    swatch->setAutoFillBackground(true);
    QPalette colours = swatch->palette();
    colours.setColor(QPalette::Window, QColor(kLegend[i]));
    swatch->setPalette(colours);
    SetTwipsGeometry(swatch, i * 2520, 1020, 210, 210);
    c.StatL[i] = new ui::Label(QString(), page);
    c.StatL[i]->setObjectName(QStringLiteral("StatL(%1)").arg(i));
    SetTwipsGeometry(c.StatL[i], i * 2520 + 300, 1000, 2160, 255);
  }
  c.StatText = new QPlainTextEdit(page);
  c.StatText->setObjectName(QStringLiteral("StatText"));
  c.StatText->setReadOnly(true);
  SetTwipsGeometry(c.StatText, 0, 1380, 7530, 3000);
  c.StatButt1->onClick = [this] { StatCountClick(); };
  c.StatButt2->onClick = [this] { StatDefragClick(); };
  c.StatButt1->setCaption(txtGet(430, 1));
  c.StatButt2->setCaption(txtGet(430, 2));
  for (int i = 0; i < 3; ++i) c.StatL[i]->setCaption(txtGet(430, 3 + i));
  // The tag of this button is the stop flag that DefragStopRequest reads: "0" means go on, "1"
  // means stop.
  SetTag(c.StatButt2, QStringLiteral("0"));
}

DBProps* DBProps::Active() { return db_props_stats_detail::activeDialog.data(); }

// The button's caption doubles as the state: it reads text 434 only between the start and end of
// StatDefragClick, so changing it elsewhere would break this test.
bool DBProps::Defragmenting() const { return c_->StatButt2->Caption() == txtGet(434); }

int32_t DBProps::DefragStopRequest() const { return TagOf(c_->StatButt2) == QLatin1String("1") ? 1 : 0; }

// Paints the columns from fromX to toX over the full height and leaves the rest of the image as it
// was. The label shows a pixmap copy, so it must be set again after each change.
void DBProps::FillMap(int fromX, int toX, QRgb colour) {
  DBPropsControls& c = *c_;
  QPainter painter(&c.statMap);
  painter.fillRect(QRect(QPoint(fromX, 0), QPoint(toX, c.statMap.height())), QColor(colour));
  painter.end();
  c.StatInfo->setPixmap(QPixmap::fromImage(c.statMap));
}

void DBProps::StatCountClick() {
  namespace d = db_props_stats_detail;
  DBPropsControls& c = *c_;
  // Both buttons stay off while counting, because processEvents below would otherwise let a click
  // start a second count or a defragmentation inside this one.
  c.StatButt1->setEnabled(false);
  c.StatButt2->setEnabled(false);
  const int width = c.statMap.width();
  c.statMap.fill(d::kFirstColour);
  c.StatInfo->setPixmap(QPixmap::fromImage(c.statMap));
  c.StatText->clear();
  int drawnTo = 0;
  QPointer<DBProps> self(this);
  const StoreStatistics s = CountStoreElements([&](int32_t id, int32_t lastId, PieceKind kind) {
    // Maps the id to a column. With a width of 500 and lastId 1001, id 100 gives 0.1 and column
    // 50. A lastId of 1 or less counts as complete, which avoids dividing by zero.
    const double fraction = lastId > 1 ? static_cast<double>(id) / (lastId - 1) : 1.0;
    const int x = static_cast<int>(fraction * width + 0.5);
    // Repaints only after more than 20 new columns, or at the right edge. In the same example id
    // 40 gives column 20 and waits, while id 42 gives 21 and paints. The whole stripe takes the
    // colour of the element that triggered it.
    if (x - drawnTo > 20 || (x == width && x > drawnTo)) {
      FillMap(drawnTo, x, kind == PieceKind::kFirst ? d::kFirstColour
                           : kind == PieceKind::kLast ? d::kLastColour
                                                      : d::kMiddleColour);
      drawnTo = x;
    }
    // Events run at ids 10, 260, 510 and so on, which keeps the dialog responsive. They may also
    // destroy it, so self is tested before any member is touched again.
    if (id % 250 == 10) {
      c.StatLab2->setCaption(QStringLiteral("%1%").arg(static_cast<int>(fraction * 100)));
      QCoreApplication::processEvents();
      if (self.isNull()) return false;
    }
    // Another tab or the dialog's end stops the count.
    return c.StatFrame->isVisibleTo(this) && !ended_;
  });
  // The controls belong to the dialog, so nothing below may run once it is gone.
  if (self.isNull()) return;
  c.StatLab2->setCaption(QString());
  c.StatButt1->setEnabled(true);
  c.StatButt2->setEnabled(true);
  if (s.stopped) {
    ShowMessageBox(txtGet(431, 2), kMbWarning);
    c.statMap.fill(Qt::white);
    c.StatInfo->setPixmap(QPixmap::fromImage(c.statMap));
    return;
  }
  c.StatText->setPlainText(properties_text::Q(StatisticsReport(s)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void DBProps::StatDefragClick() {
  namespace d = db_props_stats_detail;
  DBPropsControls& c = *c_;
  // While a run is active the same button means stop. The click arrives through event processing
  // inside the outer call, so it only leaves the flag and returns.
  if (Defragmenting()) {
    SetTag(c.StatButt2, QStringLiteral("1"));
    return;
  }
  Engine& e = Eng();
  if (e.NoDatabaseOpen || !e.storeOpen() || e.HeadData.filePath.empty()) return;
  // The page while the store works: only the stop button and the close box act.
  c.StatButt1->hide();
  c.StatButt2->setCaption(txtGet(434));
  c.MainTab->hide();
  c.OkButt->hide();
  c.HelpButt->hide();
  c.StatText->hide();
  // Cleared before events are processed, so that a stop click made from then on is kept.
  SetTag(c.StatButt2, QStringLiteral("0"));
  d::activeDialog = this;
  QPointer<DBProps> self(this);
  QCoreApplication::processEvents();
  const DefragResult result = DefragmentStore(e.HeadData.filePath);
  if (self.isNull()) return;
  d::activeDialog = nullptr;
  c.StatLab2->setCaption(QString());
  c.statMap.fill(d::kFirstColour);
  c.StatInfo->setPixmap(QPixmap::fromImage(c.statMap));
  const std::string text = DefragResultText(result);
  if (!text.empty()) ShowMessageBox(properties_text::Q(text), kMbWarning);
  c.StatButt1->show();
  // Restoring the caption ends the state that Defragmenting reports, so the next click starts a
  // run again.
  c.StatButt2->setCaption(txtGet(430, 2));
  c.MainTab->show();
  c.OkButt->show();
  c.HelpButt->show();
  c.StatText->show();
  StatCountClick();
}

void DBProps::DefragProgress(int32_t percent, const std::string& label) {
  namespace d = db_props_stats_detail;
  DBPropsControls& c = *c_;
  // Percent is held to 0 to 100 and multiplied before the integer division: 37 of a width of 500
  // gives 185. Beyond the bar the map keeps its earlier picture.
  const int width = c.statMap.width() * std::clamp(percent, 0, 100) / 100;
  FillMap(0, width, d::kProgressColour);
  c.StatLab2->setCaption(properties_text::Q(label));
  QCoreApplication::processEvents();
}

}  // namespace qen
