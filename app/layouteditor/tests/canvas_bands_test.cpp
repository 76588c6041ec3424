// The canvas around the edited area: the template's other areas as muted bands in page
// order (a click on one opens it with the element under the pointer selected), the hatched
// repeat columns of the records area, and the kept drawing that scrolling only moves.
#include <gtest/gtest.h>

#include <QImage>
#include <QScrollBar>

#include <algorithm>
#include <vector>

#include "app/core/property_string.h"
#include "app/layouteditor/tests/editor_fixture.h"

namespace qen::test {
namespace {

using layouteditor::EditorCanvas;
using layouteditor::kBandHeader;

class CanvasBandsTest : public EditorTest {
 protected:
  QImage Shot() {
    C()->repaint();
    return C()->grab().toImage();
  }
  void Picture(const QString& state) {
    window_->repaint();
    QApplication::processEvents();
    window_->grab().save(ui::test::outputFolder() + "/AreaForm_" + state + ".png");
  }
  // Darkest grey level in the rectangle of the shot.
  static int Darkest(const QImage& image, QRect r) {
    int darkest = 255;
    r &= image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
  }
  static int Count(const QImage& image, QRect r, QRgb colour) {
    int n = 0;
    r &= image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
  }
  // A template of the fruit form with a text in the summary and one in the records area.
  int TwoTextTemplate() {
    const int t = CreateTemplateForForm(kFruitForm, "Bands");
    LayoutArea& summary = AreaOf(t, kSlotSummary);
    summary.height = 1500;
    Add(summary, kLayoutText, 600, 300, 3000, 400, {{"text", "Summary text"}});
    LayoutArea& records = AreaOf(t, kSlotRecords);
    records.height = 1200;
    Add(records, kLayoutText, 600, 300, 3000, 400, {{"text", "Record text"}});
    return t;
  }
  static double TopOf(const std::vector<EditorCanvas::Band>& bands, int slot) {
    for (const EditorCanvas::Band& b : bands)
      if (b.slot == slot) return b.top;
    return 1e9;
  }
};

TEST_F(CanvasBandsTest, TheOtherAreasStandInPageOrderAroundTheEditedOne) {
  const int t = TwoTextTemplate();
  const std::vector<int> page = {kSlotPageHeader, kSlotTitle, kSlotRecordsHeader, kSlotRecords, kSlotSummary,
                                 kSlotPageFooter};
  Open(AreaOf(t, kSlotRecords).id);
  for (int slot : page) {
    window_->OpenSlot(slot);
    const std::vector<EditorCanvas::Band> bands = C()->Bands();
    ASSERT_EQ(bands.size(), 6u) << slot;
    // Top to bottom in page order, without gaps or overlaps; the edited area lies between
    // its header strip and the next band.
    for (size_t b = 0; b < bands.size(); ++b) {
      EXPECT_EQ(bands[b].slot, page[b]) << slot;
      if (b + 1 < bands.size() && bands[b].slot != slot) {
        EXPECT_DOUBLE_EQ(bands[b].top + bands[b].height, bands[b + 1].top) << slot << " band " << b;
      }
    }
    EXPECT_DOUBLE_EQ(TopOf(bands, slot), -kBandHeader) << slot;
    const auto next = std::find(page.begin(), page.end(), slot) + 1;
    if (next != page.end()) {
      EXPECT_DOUBLE_EQ(TopOf(bands, *next), M().area.height) << slot;
    }
    EXPECT_DOUBLE_EQ(C()->BandsAbove(), -bands.front().top) << slot;
    // Opening shows the area's top with its header strip.
    EXPECT_LT(M().viewTop, -kBandHeader + 1) << slot;
    EXPECT_GT(M().viewTop, -kBandHeader - 150) << slot;
    EXPECT_LE(window_->VerticalBar()->minimum() * 150.0, -C()->BandsAbove()) << slot;
  }
}

TEST_F(CanvasBandsTest, OtherAreasAreMutedAndAClickOnOneOpensItWithItsElement) {
  const int t = TwoTextTemplate();
  Open(AreaOf(t, kSlotRecords).id);
  const double summaryTop = TopOf(C()->Bands(), kSlotSummary) + kBandHeader;
  const QImage shot = Shot();
  Picture("bands");
  // The edited area's text is black; the same text in the summary band below is grey.
  const auto textBox = [&](double top) {
    return QRect(At(600, top + 300), At(3600, top + 700));
  };
  EXPECT_LT(Darkest(shot, textBox(0)), 60);
  const int muted = Darkest(shot, textBox(summaryTop));
  EXPECT_GT(muted, 100);
  EXPECT_LT(muted, 200);  // drawn at all
  // A click on the summary's text opens the summary with that text selected.
  QTest::mouseClick(C(), Qt::LeftButton, Qt::NoModifier, At(1000, summaryTop + 450));
  EXPECT_EQ(M().slot, kSlotSummary);
  ASSERT_EQ(M().selected, 0);
  EXPECT_EQ(ParGet(El(0).props, "text"), "Summary text");
  // The records area is a band above now, and a click on empty band space opens it with
  // nothing selected.
  const double recordsTop = TopOf(C()->Bands(), kSlotRecords) + kBandHeader;
  EXPECT_DOUBLE_EQ(recordsTop, -kBandHeader - 1200);  // its 1200 twips high area just above the strip
  window_->VerticalBar()->setValue(window_->VerticalBar()->minimum());
  QTest::mouseClick(C(), Qt::LeftButton, Qt::NoModifier, At(5000, recordsTop + 1000));
  EXPECT_EQ(M().slot, kSlotRecords);
  EXPECT_EQ(M().selected, -1);
}

TEST_F(CanvasBandsTest, EachAreaComesBackScrolledWhereItWasLeft) {
  const int t = TwoTextTemplate();
  AreaOf(t, kSlotRecords).height = 30000;
  AreaOf(t, kSlotSummary).height = 30000;
  Open(AreaOf(t, kSlotRecords).id);
  QScrollBar* bar = window_->VerticalBar();
  const int top = bar->value();
  bar->setValue(40);
  window_->OpenSlot(kSlotSummary);
  EXPECT_EQ(bar->value(), top);  // first visit: its top
  bar->setValue(25);
  window_->OpenSlot(kSlotRecords);
  EXPECT_EQ(bar->value(), 40);
  EXPECT_EQ(M().viewTop, 6000);
  window_->OpenSlot(kSlotSummary);
  EXPECT_EQ(bar->value(), 25);
  // A new copy of the template starts every area at its top.
  texts_ = {std::string("Copy")};
  window_->RunCommand("clone");
  window_->OpenSlot(kSlotRecords);
  EXPECT_EQ(bar->value(), top);
}

TEST_F(CanvasBandsTest, ExtraColumnsOfTheRecordsAreaAreHatchedAndNumbered) {
  const QRgb hatch = qRgb(200, 200, 200);
  struct Case {
    const char* columns;
    int slot;
    bool hatched;
  };
  for (const Case& c : std::vector<Case>{{"", kSlotRecords, false},
                                         {"0", kSlotRecords, false},
                                         {"2", kSlotRecords, true},
                                         {"2", kSlotSummary, false}}) {
    const int t = CreateTemplateForForm(kFruitForm, "Columns");
    LayoutTemplate& tmpl = Eng().LayoutTemplates[static_cast<size_t>(t)];
    ParSet(tmpl.props, "width", "9000");
    ParSet(tmpl.props, "col_n", c.columns);
    AreaOf(t, kSlotRecords).height = 3000;
    AreaOf(t, kSlotSummary).height = 3000;
    Open(AreaOf(t, c.slot).id);
    const QImage shot = Shot();
    // The first column is never hatched; the second and third are when there are three.
    EXPECT_EQ(Count(shot, QRect(At(200, 1000), At(2800, 2500)), hatch), 0) << c.columns << " slot " << c.slot;
    for (double left : {3200.0, 6200.0}) {
      const int n = Count(shot, QRect(At(left, 1000), At(left + 2600, 2500)), hatch);
      if (c.hatched) {
        EXPECT_GT(n, 200) << c.columns << " at " << left;
      } else {
        EXPECT_EQ(n, 0) << c.columns << " slot " << c.slot << " at " << left;
      }
    }
    if (c.hatched) Picture("columns");
  }
}

TEST_F(CanvasBandsTest, ScrollingMovesTheKeptDrawingAndChangesDrawItAgain) {
  const int t = TwoTextTemplate();
  LayoutArea& records = AreaOf(t, kSlotRecords);
  records.height = 70000;  // too high to be kept whole
  for (int i = 0; i < 40; ++i) Add(records, kLayoutText, 100 + (i % 3) * 2000, 800 + i * 450, 1800, 300,
                                   {{"text", "Row " + std::to_string(i)}});
  Open(records.id);
  QScrollBar* bar = window_->VerticalBar();
  Shot();
  int renders = C()->areaRenders;
  // Every step inside the kept drawing shows exactly what a fresh drawing shows.
  for (int v : {0, 1, 5, 12}) {
    bar->setValue(v);
    const QImage moved = Shot();
    EXPECT_EQ(C()->areaRenders, renders) << v;
    C()->Invalidate();
    EXPECT_EQ(Shot(), moved) << "scroll value " << v;
    EXPECT_EQ(C()->areaRenders, renders + 1) << v;
    renders = C()->areaRenders;
  }
  // Far away from the kept drawing, the renderer runs again.
  bar->setValue(bar->maximum());
  Shot();
  EXPECT_EQ(C()->areaRenders, renders + 1);
  const int bandRenders = C()->bandRenders;
  // An edit of the edited area draws it again but leaves the bands as they were; a new
  // template width draws the bands again.
  window_->Changed();
  Shot();
  EXPECT_EQ(C()->bandRenders, bandRenders);
  M().SetTemplateWidth(M().TemplateWidth() + 600);
  window_->Changed();
  bar->setValue(bar->minimum());
  Shot();
  EXPECT_GT(C()->bandRenders, bandRenders);
  // An area of common height is kept whole: scrolling from the top of the page to its
  // bottom never draws again.
  M().SetAreaHeight(9000);
  window_->Changed();
  bar->setValue(bar->minimum());
  Shot();
  renders = C()->areaRenders;
  for (int v = bar->minimum(); v <= bar->maximum(); ++v) {
    bar->setValue(v);
    Shot();
  }
  EXPECT_EQ(C()->areaRenders, renders);
}

}  // namespace
}  // namespace qen::test
