// Drawing single elements: the frame (band clipping, background, borders, used sizes),
// figures, tables of related records and the design view's marks.
#include <gtest/gtest.h>

#include <QPainter>
#include <QPrinter>

#include <cmath>

#include "app/core/settings.h"
#include "app/layout/area_render.h"
#include "app/layout/draw_target.h"
#include "app/layout/element_drawing.h"
#include "app/layout/tests/layout_fixture.h"
#include "plotvane/chart_control.h"

namespace qen::test {
namespace {

struct Sheet {
  QImage image;
  QPainter painter;
  DrawTarget target;
  Sheet() : image(MakeImage()), painter(&image), target(&painter, &image, 15, 15, false) {}
  static QImage MakeImage() {
    QImage i(400, 300, QImage::Format_RGB32);
    i.setDotsPerMeterX(3780);
    i.setDotsPerMeterY(3780);
    i.fill(Qt::white);
    return i;
  }
  // The colour at a point given in twips.
  QColor At(int x, int y) {
    painter.end();
    const QColor c = image.pixelColor(x / 15, y / 15);
    painter.begin(&image);
    return c;
  }
};

class ElementDrawingTest : public LayoutTest {
 protected:
  LayoutArea area_;
  void SetUp() override {
    LayoutTest::SetUp();
    InitAreaDefaults(area_);
    area_.formId = kFruitForm;
  }
};

TEST_F(ElementDrawingTest, UsedSizesBackgroundsAndBorders) {
  Sheet c;
  Add(area_, kLayoutText, 0, 0, 1000, 600, {{"text", ""}, {"linew", "1"}});
  Add(area_, kLayoutText, 0, 0, 1000, 600, {{"text", ""}});
  Add(area_, kLayoutImage, 0, 0, 1000, 600);
  Add(area_, kLayoutText, 0, 0, 1500, 900, {{"text", ""}, {"bkcol", "0"}, {"linew", "2"}, {"bordercol", "255"},
                                            {"border_skip_part1", "1"}});
  UsedSize u = DrawLayoutElement(c.target, area_, 0, 0, 0, 1000, 600, "", false, true);
  EXPECT_EQ(u.width, 15);
  EXPECT_EQ(u.height, 15);
  u = DrawLayoutElement(c.target, area_, 1, 0, 0, 1000, 600, "", false, true);
  EXPECT_EQ(u.width, 0);
  u = DrawLayoutElement(c.target, area_, 2, 0, 0, 1000, 600, "", false, true);
  EXPECT_EQ(u.width, 1000);
  EXPECT_EQ(u.height, 600);
  // The default background paints nothing; 0 paints black; the right border is skipped.
  DrawLayoutElement(c.target, area_, 1, 300, 300, 1000, 600, "", false, false);
  EXPECT_EQ(c.At(600, 600), QColor(Qt::white));
  DrawLayoutElement(c.target, area_, 3, 1500, 1500, 1500, 900, "", false, false);
  EXPECT_EQ(c.At(2250, 1950), QColor(Qt::black));
  EXPECT_EQ(c.At(2250, 1500), QColor(Qt::red));  // top border
  EXPECT_EQ(c.At(1500, 1950), QColor(Qt::red));  // left border
  EXPECT_NE(c.At(3000, 1950), QColor(Qt::red));  // no right border
}

// A text with a border that grows to its width is printed on the one line it was measured
// on: drawn on paper (2.4 twips a pixel), no word of it wraps to a line that the grown
// element has no room for, whatever fraction of a twip its width ends in.
TEST_F(ElementDrawingTest, TextsGrownToTheirWidthKeepTheirLineOnPaper) {
  QImage page(3000, 600, QImage::Format_RGB32);
  page.setDotsPerMeterX(23622);  // 600 dots an inch
  page.setDotsPerMeterY(23622);
  page.fill(Qt::white);
  QPainter painter(&page);
  DrawTarget paper(&painter, &page, 2.4, 2.4, true);
  RenderState& s = Rs();
  s.PrintPreviewMode = true;
  s.PrinterMeasureTarget = &paper;
  for (const char* text : {"Room 12 paid", "Guest from Graz", "Two nights, breakfast", "Lisbon and Oslo",
                           "Late arrival", "Pet in room", "Invoice to firm", "Early check-out"}) {
    LayoutArea area;
    InitAreaDefaults(area);
    area.formId = kFruitForm;
    Add(area, kLayoutText, 0, 0, 300, 300, {{"text", text}, {"varx", "1"}, {"vary", "1"}, {"linew", "1"}});
    const UsedSize grown = DrawLayoutElement(paper, area, 0, 0, 0, 300, 300, "", false, true);
    const double lineWidth = Rs().TextBlockExtentWidth;
    RenderArea(paper, area, 0, 0, {}, false, false, 0);
    EXPECT_EQ(Rs().TextBlockExtentWidth, lineWidth) << text << " (grown to " << grown.width << ")";
  }
  s.PrintPreviewMode = false;
  s.PrinterMeasureTarget = nullptr;
}

TEST_F(ElementDrawingTest, BackgroundPicturesStretchedOrTiledEvenAtZeroScale) {
  AddLibraryPicture("logo", QColor(0, 0, 255));
  Sheet c;
  Add(area_, kLayoutText, 0, 0, 900, 600, {{"text", ""}, {"pic", "logo"}});
  Add(area_, kLayoutText, 0, 0, 900, 600, {{"text", ""}, {"pic", "logo"}, {"picsize", "1"}, {"picscx", "0"}, {"picscy", "-5"}});
  DrawLayoutElement(c.target, area_, 0, 0, 0, 900, 600, "", false, false);
  EXPECT_EQ(c.At(850, 550), QColor(0, 0, 255));  // stretched over the whole element
  DrawLayoutElement(c.target, area_, 1, 1500, 0, 900, 600, "", false, false);  // tiles that vanish: ends
  Add(area_, kLayoutText, 0, 0, 900, 600, {{"text", ""}, {"pic", "logo"}, {"picsize", "1"}});
  DrawLayoutElement(c.target, area_, 2, 3000, 0, 900, 600, "", false, false);
  EXPECT_EQ(c.At(3000 + 450, 150), QColor(0, 0, 255));  // tiled at the picture's own size
}

TEST_F(ElementDrawingTest, ElementsOutsideThePageBandAreNotPainted) {
  Sheet c;
  Add(area_, kLayoutText, 0, 0, 600, 600, {{"text", ""}, {"bkcol", "0"}});
  Rs().PageBand = PageBandState{true, 1500, 3000, 1500};
  for (int32_t top : {300, 3300}) {  // above the band and below it
    const UsedSize u = DrawLayoutElement(c.target, area_, 0, 300, top, 600, 600, "", false, false);
    EXPECT_EQ(u.width, 0) << top;
    EXPECT_EQ(c.At(600, top + 300), QColor(Qt::white)) << top;
  }
  // Partly inside: the background only inside the band.
  DrawLayoutElement(c.target, area_, 0, 300, 1200, 600, 600, "", false, false);
  EXPECT_EQ(c.At(600, 1350), QColor(Qt::white));
  EXPECT_EQ(c.At(600, 1650), QColor(Qt::black));
}

TEST_F(ElementDrawingTest, FiguresPointsAndShapes) {
  // A star of five tips: ten points, the first an inner point straight below the centre.
  const auto star = FigurePoints(0, 0, 100, 100, 4, 5, 0.4, 0);
  ASSERT_EQ(star.size(), 10u);
  EXPECT_EQ(star[0], std::make_pair(50, 70));
  EXPECT_NEAR(std::hypot(star[1].first - 50, star[1].second - 50), 50, 1.5);  // a tip
  const auto turned = FigurePoints(0, 0, 100, 100, 3, 4, 0, 90);
  ASSERT_EQ(turned.size(), 4u);
  EXPECT_EQ(turned[0], std::make_pair(100, 50));
  EXPECT_TRUE(FigurePoints(0, 0, 100, 100, 3, 0, 0, 0).empty());
  EXPECT_TRUE(FigurePoints(0, 0, 100, 100, 4, 1000000, 0.4, 0).empty());

  Sheet c;
  std::string ellipse;
  ParSet(ellipse, "fig_i", "0");
  ParSet(ellipse, "bkcol", "65280");  // green
  DrawFigure(c.target, 0, 0, 1500, 600, ellipse);
  EXPECT_EQ(c.At(750, 300), QColor(Qt::green));
  EXPECT_EQ(c.At(60, 30), QColor(Qt::white));  // outside the ellipse, inside its box
  std::string line;
  ParSet(line, "fig_i", "2");
  ParSet(line, "fig_line_pos", "2");
  ParSet(line, "bkcol", "65280");
  ParSet(line, "bordercol", "255");
  ParSet(line, "linew", "3");
  DrawFigure(c.target, 0, 3000, 3000, 600, line);
  EXPECT_EQ(c.At(1500, 3000), QColor(Qt::red));
  EXPECT_EQ(c.target.drawWidth, 1);
  std::string huge;
  ParSet(huge, "fig_i", "3");
  ParSet(huge, "fig_vertex", "2147483647");
  DrawFigure(c.target, 0, 0, 1000, 1000, huge);  // draws nothing, ends at once
}

TEST_F(ElementDrawingTest, TablesOfRelatedRecordsLeaveTheElementUnchanged) {
  AddField(20, kElRelatedGrid, "Related", {{"rel_rectype", "1"}});
  LayoutElement& table = Add(area_, kLayoutData, 0, 0, 2030, 400,
                             {{"field", "20"}, {"ts_col_n", "3"}, {"ts_col_id0", "10"}, {"ts_col_id1", "-3"},
                              {"ts_col_id2", "77"}, {"ts_col_width10", "1000"}, {"ts_col_width-3", "1000"},
                              {"ts_col_width77", "2000"}, {"ts_grid", "1"}, {"ts_header", "1"},
                              {"ts_header_colb", "16777215"}, {"ts_col_colb10", "16777215"},
                              {"ts_col_colb-3", "16777215"}, {"ts_col_colb77", "16777215"}});
  const std::string stored = table.props;
  ASSERT_EQ(GetElementDrawClass(area_, 0), 3);
  const std::string sep(1, '\x08');
  const std::string value = "Apple, Pear" + sep + "table_data" + sep + "2" + sep + "3" + sep + "1000" + sep + "Apple" +
                            sep + "Pear" + sep + "1000" + sep + "x" + sep + "y" + sep + "2000" + sep + "p" + sep + "q";
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setResolution(600);
  const QString pdf = QString::fromStdString(Path("table.pdf"));
  printer.setOutputFileName(pdf);
  UsedSize drawn, measured;
  {
    QPainter painter(&printer);
    DrawTarget target(&painter, &printer, 2.4, 2.4, true);
    measured = DrawLayoutElement(target, area_, 0, 500, 500, 2030, 400, value, false, true);
    drawn = DrawLayoutElement(target, area_, 0, 500, 500, 2030, 400, value, false, false);
  }
  EXPECT_EQ(table.props, stored);  // drawing never changes the stored element
  EXPECT_EQ(drawn.width, measured.width);
  EXPECT_EQ(drawn.height, measured.height);
  // Columns scaled to the element: 4000 of widths and three grid lines of 15 twips.
  EXPECT_EQ(drawn.width, RoundEven(4000 * 2030.0 / 4045 + 45));
  EXPECT_GT(drawn.height, 3 * 200);  // header and two rows
  {
    const QString text = RunTool(Tool("pdftotext"), {pdf, "-"}).simplified();
    for (const char* part : {"Name", "N", "Apple", "Pear", "1", "2", "?"}) EXPECT_TRUE(text.contains(part)) << part;
    EXPECT_FALSE(text.contains("x"));  // the row-number column shows numbers, not its texts
  }
  // Without rows and header nothing is laid out.
  ParSet(table.props, "ts_header", "0");
  Sheet c;
  const UsedSize none = DrawLayoutElement(c.target, area_, 0, 0, 0, 2030, 400, "", false, false);
  EXPECT_EQ(none.width, 0);
  EXPECT_EQ(none.height, 0);
}

// The header row heads each column as the grid of the related records does: the column's
// own title, else the field's name, the special field's name, "N" over the row numbers.
TEST_F(ElementDrawingTest, TableHeadersAreTheGridsColumnTitles) {
  AddField(20, kElRelatedGrid, "Related", {{"rel_rectype", "1"}});
  Add(area_, kLayoutData, 0, 0, 4000, 400,
      {{"field", "20"}, {"ts_col_n", "4"}, {"ts_col_id0", "-3"}, {"ts_col_id1", "-2"}, {"ts_col_id2", "10"},
       {"ts_col_id3", "-6"}, {"ts_col_title-6", "Snippet"}, {"ts_col_width-3", "1000"}, {"ts_col_width-2", "1000"},
       {"ts_col_width10", "1000"}, {"ts_col_width-6", "1000"}, {"ts_grid", "1"}, {"ts_header", "1"},
       {"varx", "1"}});
  const struct {
    const char* heading;
    bool shown;
  } cases[] = {{"N", true}, {"Title", true}, {"Name", true}, {"Snippet", true}, {"Found text", false}};
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setResolution(600);
  const QString pdf = QString::fromStdString(Path("headers.pdf"));
  printer.setOutputFileName(pdf);
  {
    QPainter painter(&printer);
    DrawTarget target(&painter, &printer, 2.4, 2.4, true);
    DrawLayoutElement(target, area_, 0, 500, 500, 4000, 400, "", false, false);
  }
  const QString text = RunTool(Tool("pdftotext"), {pdf, "-"}).simplified();
  for (const auto& c : cases) EXPECT_EQ(text.contains(c.heading), c.shown) << c.heading << " in: " << text.toStdString();
}

// The design view tells an element's absolute page position in the unit the user measures in.
TEST_F(ElementDrawingTest, TheAbsolutePositionIsShownInTheUsersUnit) {
  const struct {
    bool inches;
    const char* x;
    const char* y;
    const char* shown;
  } cases[] = {{false, "567", "1134", "ABS POS: 1, 2 cm"}, {true, "1440", "3600", "ABS POS: 1, 2.5 in"}};
  const bool kept = Settings().MeasureInInches;
  for (const auto& c : cases) {
    Settings().MeasureInInches = c.inches;
    area_.elementCount = 0;
    Add(area_, kLayoutText, 100, 100, 3000, 400, {{"text", "Stamp"}, {"absolutepos", "1"}, {"absoluteposx", c.x},
                                                  {"absoluteposy", c.y}});
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(600);
    const QString pdf = QString::fromStdString(Path("abspos.pdf"));
    printer.setOutputFileName(pdf);
    {
      QPainter painter(&printer);
      DrawTarget target(&painter, &printer, 2.4, 2.4, true);
      DrawLayoutElement(target, area_, 0, 500, 500, 3000, 400, "", true, false);
    }
    const QString text = RunTool(Tool("pdftotext"), {pdf, "-"}).simplified();
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.shown))) << c.shown << " in: " << text.toStdString();
  }
  Settings().MeasureInInches = kept;
}

TEST_F(ElementDrawingTest, TheDesignViewShowsCaptionsMarksAndTheSelection) {
  Add(area_, kLayoutText, 100, 100, 2000, 400, {{"text", "Title"}, {"varx", "1"}});
  Add(area_, kLayoutData, 100, 700, 2000, 400, {{"field", "10"}, {"alignx", "999"}});
  Add(area_, kLayoutData, 2500, 100, 1500, 1200, {{"field", "13"}});
  Add(area_, kLayoutSpecial, 100, 1300, 2000, 400, {{kSpecialKindKey, "2"}, {"absolutepos", "1"}, {"absoluteposx", "567"}});
  Add(area_, kLayoutFigure, 4200, 100, 800, 800, {{"fig_i", "4"}, {"fig_vertex", "5"}, {"fig_star", "4"},
                                                   {"bkcol", "16724530"}, {"linew", "1"}});
  Add(area_, kLayoutChart, 100, 2000, 4000, 2000, {{"chart_val0", "11"}}).formula =
      plotvane::DefaultChartProperties().toStdString();
  Rs().EditorSelectedElements.assign(10, false);
  Rs().EditorSelectedElements[0] = true;
  QImage image(400, 300, QImage::Format_RGB32);
  image.setDotsPerMeterX(3780);
  image.setDotsPerMeterY(3780);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    DrawTarget target(&painter, &image, 15, 15, false);
    RenderArea(target, area_, 0, 0, {}, true, false, 0);
  }
  image.save(ui::test::outputFolder() + "/LayoutArea_design.png");
  EXPECT_EQ(image.pixelColor(TwipsToDevice(1000, 15), TwipsToDevice(100, 15)), QColor(255, 0, 0));  // the selection
  Rs().EditorSelectedElements.clear();
}

}  // namespace
}  // namespace qen::test
