// The editor window driven with the mouse and keys on the fruit list template: dragging,
// resizing and selecting on the canvas, new elements of every kind, the property pages,
// template commands and properties, closing (the stored head read back by the dump tool),
// a failed save, and the edited template printed to PDF with its positions checked.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "app/commands/commands_hosts.h"
#include "app/commands/commands_window_hosts.h"
#include "app/commands/launchers.h"
#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/layout/draw_target.h"
#include "app/layout/print_document.h"
#include "app/layout/render_state.h"
#include "app/layouteditor/layouteditor_hosts.h"
#include "app/layouteditor/tests/editor_fixture.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/dialog_driver.h"
#include "plotvane/chart_control.h"
#include "plotvane/chart_props.h"

namespace qen::test {
namespace {

class AreaFormTest : public EditorTest {
 protected:
  void Picture(const QString& state = QString()) {
    window_->repaint();
    QApplication::processEvents();
    const QString name = QStringLiteral("AreaForm") + (state.isEmpty() ? QString() : QStringLiteral("_") + state);
    window_->grab().save(ui::test::outputFolder() + "/" + name + ".png");
  }
  template <class W>
  W* Find(const char* name) {
    W* w = window_->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // The index of the records area element showing the field.
  int FieldElement(int32_t field) {
    for (int i = 0; i < ElementsInUse(M().area); ++i)
      if (El(i).kind == kLayoutData && ParGetNum(El(i).props, "field") == field) return i;
    return -1;
  }
  std::string StoredElementLine(const QString& dump, int32_t areaId, int32_t elementId) {
    // The area's block, then the element's line in it.
    const int at = dump.indexOf(QRegularExpression(QStringLiteral("\\bid: %1\\n").arg(areaId)));
    const QRegularExpression line(QStringLiteral("element \\d+: id %1 kind \\d+ at (-?\\d+),(-?\\d+) size (\\d+)x(\\d+)")
                                      .arg(elementId));
    const QRegularExpressionMatch m = line.match(dump, std::max(at, 0));
    if (!m.hasMatch()) return "missing";
    return (m.captured(1) + "," + m.captured(2) + " " + m.captured(3) + "x" + m.captured(4)).toStdString();
  }
};

TEST_F(AreaFormTest, DraggingAndResizingOnTheCanvasEditsTheStoredTemplate) {
  AddFruit("Apple", "3.5", "GroupAlpha");
  const int t = OpenSample();
  Picture();
  window_->SetGrid(100);
  const int name = FieldElement(kFruitName);
  ASSERT_GE(name, 0);
  const LayoutElement before = El(name);
  // Grab the element 50 twips in and drop it 1234 right and 567 down: snapped to the grid.
  const QPoint grab = At(before.x + 60, before.y + 60);
  Drag(grab, grab + QPoint(1234 / 15, 567 / 15));
  EXPECT_EQ(M().selected, name);
  EXPECT_EQ(El(name).x, RoundEven(layouteditor::SnapToGrid(before.x + 1230, 100)));
  EXPECT_EQ(El(name).y, RoundEven(layouteditor::SnapToGrid(before.y + 555, 100)));
  EXPECT_EQ(El(name).width, before.width);
  Picture("selected");
  // The bottom-right handle makes it 600 wider and 300 higher.
  const LayoutElement moved = El(name);
  const QPoint handle = C()->HandleCentre(3);
  Drag(handle, handle + QPoint(40, 20));
  EXPECT_EQ(El(name).width, RoundEven(layouteditor::SnapToGrid(moved.width + 600, 100)));
  EXPECT_EQ(El(name).height, RoundEven(layouteditor::SnapToGrid(moved.height + 300, 100)));
  EXPECT_EQ(El(name).x, moved.x);
  const LayoutElement resized = El(name);

  // A press and release without movement changes nothing, on the element and on a handle.
  const QPoint still = C()->HandleCentre(7);
  QTest::mouseClick(C(), Qt::LeftButton, Qt::NoModifier, still);
  QTest::mouseClick(C(), Qt::LeftButton, Qt::NoModifier, At(resized.x + 100, resized.y + 100));
  EXPECT_EQ(El(name).x, resized.x);
  EXPECT_EQ(El(name).y, resized.y);
  EXPECT_EQ(El(name).width, resized.width);

  // Closing writes the area back and saves the head: the file holds the new geometry.
  const int32_t areaId = M().area.id;
  window_->close();
  QApplication::processEvents();
  EXPECT_TRUE(messages_.empty());
  const QString dump = DumpHead();
  EXPECT_EQ(StoredElementLine(dump, areaId, resized.id),
            std::to_string(resized.x) + "," + std::to_string(resized.y) + " " + std::to_string(resized.width) + "x" +
                std::to_string(resized.height));
  (void)t;
}

TEST_F(AreaFormTest, AThinLineKeepsItsSizeWhenItsHandleIsReleasedInPlace) {
  const int t = CreateTemplateForForm(kFruitForm, "Lines");
  LayoutArea& area = AreaOf(t, kSlotRecords);
  area.height = 2000;
  Add(area, kLayoutFigure, 500, 800, 3000, 0, {{"fig_i", "2"}, {"linew", "1"}});
  Open(area.id);
  QTest::mouseClick(C(), Qt::LeftButton, Qt::NoModifier, At(1000, 800));
  ASSERT_EQ(M().selected, 0);
  for (int h = 0; h < 8; ++h) QTest::mouseClick(C(), Qt::LeftButton, Qt::NoModifier, C()->HandleCentre(h));
  EXPECT_EQ(El(0).x, 500);
  EXPECT_EQ(El(0).y, 800);
  EXPECT_EQ(El(0).width, 3000);
  EXPECT_EQ(El(0).height, 0);
}

// The page-width and area-height markers set the template's width and the area's height;
// dragged past the page's left or the area's top they stop at the least page and area.
TEST_F(AreaFormTest, TheSizeMarkersSetWidthAndHeightDownToTheirLeast) {
  const int t = CreateTemplateForForm(kFruitForm, "Markers");
  LayoutArea& area = AreaOf(t, kSlotRecords);
  area.height = 3000;
  Open(area.id);
  window_->SetGrid(0);
  const int32_t width = M().TemplateWidth();
  // 134 pixels to the right: 2010 twips, give or take the pixel the marker stands on.
  Drag(C()->WidthMarker(), C()->WidthMarker() + QPoint(134, 0));
  EXPECT_NEAR(ParGetNum(TemplateProps(t), "width"), width + 134 * 15, 15);
  Drag(C()->WidthMarker(), QPoint(1, C()->WidthMarker().y()));
  EXPECT_EQ(ParGetNum(TemplateProps(t), "width"), 150);
  Drag(C()->HeightMarker(), QPoint(C()->HeightMarker().x(), 1));
  EXPECT_EQ(M().area.height, 300);
}

// A marker changes the size by exactly the distance it is dragged, wherever on the marker
// it was taken and whatever the grid: the grid places elements, not the page's edges.
TEST_F(AreaFormTest, TheSizeMarkersChangeTheSizeByTheDraggedDistance) {
  const int t = CreateTemplateForForm(kFruitForm, "Markers");
  LayoutArea& area = AreaOf(t, kSlotRecords);
  area.height = 3000;
  Open(area.id);
  struct Case {
    const char* what;
    double grid;
    QPoint grab;  // where on the marker it is taken, from its centre
  };
  const Case cases[] = {
      {"centre, no grid", 0, {0, 0}},
      {"off centre, no grid", 0, {3, 3}},
      {"off centre, grid", 100, {-2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window_->SetGrid(c.grid);
    const int32_t width = M().TemplateWidth(), height = M().area.height;
    const QPoint w = C()->WidthMarker() + QPoint(c.grab.x(), 0);
    Drag(w, w + QPoint(133, 0));
    EXPECT_EQ(ParGetNum(TemplateProps(t), "width"), width + 133 * 15);
    const QPoint h = C()->HeightMarker() + QPoint(0, c.grab.y());
    Drag(h, h + QPoint(0, 41));
    EXPECT_EQ(M().area.height, height + 41 * 15);
  }
}

// What is drawn is taken in by the page and the area: the second group line lying below the
// drawing comes up to its bottom, the page widens to the widest element of any area, and an
// element dropped below the area's bottom makes the area taller and the view goes down to
// the new bottom, where the element went.
TEST_F(AreaFormTest, TheDrawingGrowsThePageAndTheAreaAndPullsTheSecondGroupLineUp) {
  const int t = CreateTemplateForForm(kFruitForm, "Growing");
  std::string& props = TemplateProps(t);
  ParSet(props, "width", "6000");
  ParSet(props, "group_by", std::to_string(kFruitGroup));
  ParSet(props, "group_line0", "450");
  ParSet(props, "group_line1", "2500");
  LayoutArea& header = AreaOf(t, kSlotPageHeader);
  header.height = 600;
  Add(header, kLayoutText, 1000, 100, 6500, 300, {{"text", "A heading wider than the page"}});
  LayoutArea& area = AreaOf(t, kSlotRecords);
  area.height = 3000;
  Add(area, kLayoutText, 500, 600, 1000, 300, {{"text", "Apple"}});
  Open(area.id);
  EXPECT_EQ(ParGet(props, "group_line1"), "900") << "the second group line stays below the drawing";
  EXPECT_EQ(M().TemplateWidth(), 7500) << "the page is narrower than the page header's heading";
  EXPECT_EQ(M().area.height, 3000);

  QScrollBar* bar = window_->VerticalBar();
  const int top = bar->value();
  window_->SetGrid(0);
  const QPoint grab = At(600, 700);
  Drag(grab, grab + QPoint(0, 200));  // 3000 twips down: the element ends at 3900
  ASSERT_EQ(El(0).y, 3600);
  EXPECT_EQ(M().area.height, 3900);
  EXPECT_GT(bar->maximum(), top);
  EXPECT_EQ(bar->value(), bar->maximum()) << "the view stayed where the element left";
  Picture("grown");
}

// A template wider than the editor's greatest width comes back to it when it is edited, and
// the edited area's elements past the new right edge move in; the stored file holds both.
TEST_F(AreaFormTest, ATooWideTemplateIsBroughtBackToTheGreatestWidth) {
  const int t = CreateTemplateForForm(kFruitForm, "Wide");
  ParSet(Eng().LayoutTemplates[static_cast<size_t>(t)].props, "width", "36000");
  LayoutArea& area = AreaOf(t, kSlotRecords);
  area.height = 2000;
  const int n = ElementsInUse(area);
  Add(area, kLayoutText, 500, 300, 1000, 300, {{"text", "left"}});
  const int32_t rightId = Add(area, kLayoutText, 34000, 300, 1500, 300, {{"text", "right"}}).id;
  const int32_t edgeId = Add(area, kLayoutText, 29000, 900, 1000, 300, {{"text", "edge"}}).id;
  const int32_t areaId = area.id;
  Open(areaId);
  EXPECT_EQ(M().TemplateWidth(), 30000);
  EXPECT_EQ(El(n).x, 500);
  EXPECT_EQ(El(n + 1).x, 28500);
  EXPECT_EQ(El(n + 2).x, 29000) << "an element inside the width stays";
  window_->close();
  QApplication::processEvents();
  const QString dump = DumpHead();
  EXPECT_TRUE(dump.contains(QStringLiteral("width\\x0730000"))) << "the stored width";
  EXPECT_FALSE(dump.contains(QStringLiteral("width\\x0736000")));
  EXPECT_EQ(StoredElementLine(dump, areaId, rightId), "28500,300 1500x300");
  EXPECT_EQ(StoredElementLine(dump, areaId, edgeId), "29000,900 1000x300");
}

TEST_F(AreaFormTest, TheRubberBandSelectsSeveralAndTheFrameMovesThem) {
  const int t = CreateTemplateForForm(kFruitForm, "Boxes");
  LayoutArea& area = AreaOf(t, kSlotRecords);
  area.height = 3000;
  Add(area, kLayoutText, 300, 300, 1000, 300, {{"text", "one"}});
  Add(area, kLayoutText, 300, 900, 1500, 300, {{"text", "two"}});
  Add(area, kLayoutText, 4000, 2000, 1000, 300, {{"text", "three"}});
  Open(area.id);
  window_->SetGrid(100);
  Drag(At(150, 150), At(2500, 1300));
  EXPECT_EQ(M().SelectedIndexes(), (std::vector<int>{0, 1}));
  EXPECT_TRUE(Find<QTabWidget>("ElPropList")->currentWidget()->objectName() == "MultiElFrame");
  Picture("several");
  // The frame dragged 250 right and 95 down moves both by the snapped distance.
  Drag(At(800, 700), At(1050, 795));
  EXPECT_EQ(El(0).x, 600);
  EXPECT_EQ(El(1).x, 600);
  EXPECT_EQ(El(0).y, 400);
  EXPECT_EQ(El(2).x, 4000);
  // Alignment buttons: right edges.
  window_->RunCommand("ax2");
  EXPECT_EQ(El(0).x + El(0).width, El(1).x + El(1).width);
  // A press on an element outside the frame selects it alone.
  QTest::mouseClick(C(), Qt::LeftButton, Qt::NoModifier, At(4500, 2100));
  EXPECT_FALSE(M().HasMulti());
  EXPECT_EQ(M().selected, 2);
  // A press on an element inside the frame ends the multi-selection and selects nothing;
  // dragged from there, nothing moves. A further press selects that element.
  Drag(At(150, 150), At(2500, 1300));
  ASSERT_TRUE(M().HasMulti());
  const LayoutElement first = El(0), second = El(1);
  Drag(At(first.x + 200, first.y + 100), At(first.x + 1200, first.y + 600));
  EXPECT_FALSE(M().HasMulti());
  EXPECT_EQ(M().selected, -1);
  EXPECT_EQ(El(0).x, first.x);
  EXPECT_EQ(El(0).y, first.y);
  EXPECT_EQ(El(1).x, second.x);
  Picture("press_in_several");
  QTest::mouseClick(C(), Qt::LeftButton, Qt::NoModifier, At(first.x + 200, first.y + 100));
  EXPECT_EQ(M().selected, 0);
}

// With several elements selected, their alignment page comes first, and the pages of how
// they look stay open: a colour, the background taken away, a background picture and the
// text's justification set there reach every selected element. What places or fills one
// element (its contents, position and margins) stays closed.
TEST_F(AreaFormTest, SeveralSelectedTakeTheirColoursAndFontTogether) {
  const int t = CreateTemplateForForm(kFruitForm, "Boxes");
  LayoutArea& area = AreaOf(t, kSlotRecords);
  area.height = 3000;
  Add(area, kLayoutText, 300, 300, 1000, 300, {{"text", "one"}});
  Add(area, kLayoutData, 300, 900, 1500, 300, {{"field", std::to_string(kFruitName)}});
  Add(area, kLayoutFigure, 2000, 300, 800, 800, {{"fig_i", "1"}});
  Add(area, kLayoutText, 4000, 2000, 1000, 300, {{"text", "outside"}});
  const std::string outside = area.elements[3].props;
  Open(area.id);
  Drag(At(150, 150), At(3000, 1300));
  ASSERT_EQ(M().SelectedIndexes(), (std::vector<int>{0, 1, 2}));
  auto* pages = Find<QTabWidget>("ElPropList");
  EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("MultiElFrame"));
  QStringList open;
  for (int i = 0; i < pages->count(); ++i)
    if (pages->isTabEnabled(i)) open << pages->tabText(i);
  EXPECT_EQ(open.join(QStringLiteral(", ")).toStdString(),
            QStringList({txtGet(3756, 2), txtGet(3756, 3), txtGet(3756, 5)}).join(QStringLiteral(", ")).toStdString());
  const auto page = [&](int tab) {
    QTest::mouseClick(pages->tabBar(), Qt::LeftButton, Qt::NoModifier, pages->tabBar()->tabRect(tab).center());
    QApplication::processEvents();
    ASSERT_EQ(pages->currentIndex(), tab);
  };
  page(2);
  struct Case {
    const char* button;
    const char* key;
    std::string value;
  };
  const Case cases[] = {
      {"taColPic", "col", "255"},
      {"taColBkPic", "bkcol", "255"},
      {"taBkXButt", "bkcol", std::to_string(kNoBackground)},
      {"taPicButt", "pic", "logo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    auto* button = Find<QPushButton>(c.button);
    ASSERT_TRUE(button->isVisible() && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    for (int i : {0, 1, 2}) EXPECT_EQ(ParGet(El(i).props, c.key), c.value) << "element " << i;
    EXPECT_EQ(pages->currentIndex(), 2) << "the page was left";
    EXPECT_TRUE(M().HasMulti());
  }
  Picture("several_colours");
  page(3);
  auto* justify = Find<QComboBox>("taAlignCombo");
  ASSERT_TRUE(justify->isVisible());
  justify->showPopup();
  QApplication::processEvents();
  QTest::keyClick(justify->view(), Qt::Key_Down);
  QTest::keyClick(justify->view(), Qt::Key_Down);
  QTest::keyClick(justify->view(), Qt::Key_Return);
  QApplication::processEvents();
  for (int i : {0, 1, 2}) EXPECT_EQ(ParGet(El(i).props, "talign"), "2") << "element " << i;
  EXPECT_EQ(El(3).props, outside) << "an element not selected was changed";
  EXPECT_EQ(M().SelectedIndexes(), (std::vector<int>{0, 1, 2}));
}

// A right press opens the edit menu. Inside the frame of several elements the menu is the
// frame's and they stay selected; on empty canvas outside it the selection ends first, and
// on an element outside it that element alone is selected.
TEST_F(AreaFormTest, ARightPressKeepsSeveralSelectedOnlyInsideTheirFrame) {
  const int t = CreateTemplateForForm(kFruitForm, "Boxes");
  LayoutArea& area = AreaOf(t, kSlotRecords);
  area.height = 3000;
  Add(area, kLayoutText, 300, 300, 1000, 300, {{"text", "one"}});
  Add(area, kLayoutText, 1800, 900, 1000, 300, {{"text", "two"}});
  Add(area, kLayoutText, 4000, 2000, 1000, 300, {{"text", "three"}});
  Open(area.id);
  struct Case {
    const char* where;
    QPoint at;
    bool several;
    int selected;
  };
  const Case cases[] = {
      {"frame ground", At(1500, 700), true, 0},
      {"empty canvas", At(3500, 2600), false, -1},
      {"element outside", At(4500, 2100), false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    Drag(At(150, 150), At(3000, 1300));
    ASSERT_EQ(M().SelectedIndexes(), (std::vector<int>{0, 1}));
    QWidget* popped = nullptr;
    QTimer::singleShot(0, [&popped] {
      popped = QApplication::activePopupWidget();
      if (popped != nullptr) popped->close();
    });
    QTest::mouseClick(C(), Qt::RightButton, Qt::NoModifier, c.at);
    QApplication::processEvents();
    ASSERT_NE(popped, nullptr);
    EXPECT_EQ(popped->objectName(), QStringLiteral("mnuEdit"));
    EXPECT_EQ(M().HasMulti(), c.several);
    EXPECT_EQ(M().selected, c.selected);
    EXPECT_EQ(Find<QTabWidget>("ElPropList")->currentWidget()->objectName() == "MultiElFrame", c.several);
  }
}

TEST_F(AreaFormTest, NewElementsOfEveryKindAfterTheirQuestions) {
  const int t = OpenSample();
  window_->OpenSlot(kSlotSummary);
  ASSERT_EQ(M().slot, kSlotSummary);
  const int before = ElementsInUse(M().area);
  texts_ = {std::string("Total weight")};
  // A field off the records area reads a fixed record.
  sourceKinds_ = {1};
  layouteditor::RecordSourceAnswer fixed;
  fixed.formId = kFruitForm;
  fixed.recordId = 7;
  sources_ = {fixed};
  fields_ = {kFruitAmount};
  numbers_ = {0, 3};  // the special "input text", then the polygon figure
  struct Case { int16_t kind; const char* key; std::string value; };
  for (const Case& c : std::vector<Case>{
           {kLayoutText, "text", "Total weight"},
           {kLayoutData, "field", std::to_string(kFruitAmount)},
           {kLayoutFormula, nullptr, ""},
           {kLayoutSpecial, "specname", "Variable Text"},
           {kLayoutImage, "static_image", "logo"},
           {kLayoutFigure, "fig_i", "3"},
           {kLayoutChart, nullptr, ""},
       }) {
    const int i = window_->AddElement(c.kind);
    ASSERT_GE(i, 0) << c.kind;
    EXPECT_EQ(El(i).kind, c.kind);
    EXPECT_EQ(M().selected, i);
    if (c.key) {
      EXPECT_EQ(ParGet(El(i).props, c.key), c.value) << c.kind;
    }
  }
  EXPECT_EQ(ElementsInUse(M().area), before + 7);
  EXPECT_EQ(wizardKinds_, std::vector<int16_t>{12});
  EXPECT_NE(El(before + 2).formula.find("1+1"), std::string::npos);
  EXPECT_FALSE(El(before + 6).formula.empty());
  Picture("new_elements");
  // Cancelled questions add nothing; a chart is refused on the records area.
  texts_ = {std::nullopt};
  EXPECT_EQ(window_->AddElement(kLayoutText), -1);
  EXPECT_EQ(window_->AddElement(kLayoutData), -1);
  window_->OpenSlot(kSlotRecords);
  const int records = ElementsInUse(M().area);
  EXPECT_EQ(window_->AddElement(kLayoutChart), -1);
  EXPECT_EQ(ElementsInUse(M().area), records);
  EXPECT_EQ(messages_.size(), 1u);
  // The summary kept its new elements when another area was opened.
  EXPECT_EQ(ElementsInUse(*TemplateArea(Eng().LayoutTemplates[static_cast<size_t>(t)], kSlotSummary)), before + 7);
}

TEST_F(AreaFormTest, ANewChartTakesTheWizardsChoicesAndNamesItsSeriesAfterFields) {
  // As a form read from a file, the fruit form keeps a spare element slot (id 0, no name):
  // a series with no field chosen must not take its empty name.
  Eng().FormTable[1].elements.emplace_back();
  OpenSample();
  window_->OpenSlot(kSlotSummary);
  // A pie labels its sectors with their categories; its legend, hidden at first, is set to
  // list them with their shares. Other charts keep the defaults' labels and legend.
  struct Case { std::string type; std::string legend; std::string labels; std::string labelText; std::string legendShown; };
  const QString defaults = plotvane::DefaultChartProperties();
  const std::string defaultLabel = plotvane::PicParGet(defaults, "labd_custom").toStdString();
  const std::string defaultLegend = plotvane::PicParGet(defaults, "leg").toStdString();
  for (const Case& c : std::vector<Case>{{"pie", "DataName, ValYPercS", "1", "DataName", "0"},
                                         {"bar", "SerName", "", defaultLabel, defaultLegend}}) {
    std::string chosen;
    ParSet(chosen, "chart_type", c.type);
    ParSet(chosen, "chart_arg", std::to_string(kFruitGroup));
    ParSet(chosen, "chart_val0", std::to_string(kFruitAmount));
    ParSet(chosen, "chart_val1", "9999");  // a field the form no longer has
    chartProps_ = chosen;
    const int i = window_->AddElement(kLayoutChart);
    ASSERT_GE(i, 0) << c.type;
    const QString settings = platform::codepage::Q(El(i).formula);
    EXPECT_EQ(plotvane::PicParGet(settings, "type"), QString::fromStdString(c.type));
    EXPECT_EQ(plotvane::PicParGet(settings, "leg_custom"), QString::fromStdString(c.legend));
    EXPECT_EQ(plotvane::PicParGet(settings, "labd").toStdString(), c.labels.empty() ? plotvane::PicParGet(plotvane::DefaultChartProperties(), "labd").toStdString() : c.labels);
    EXPECT_EQ(plotvane::PicParGet(settings, "labd_custom").toStdString(), c.labelText) << c.type;
    EXPECT_EQ(plotvane::PicParGet(settings, "leg").toStdString(), c.legendShown) << c.type;
    EXPECT_EQ(plotvane::PicParGet(settings, "ser0_text"), "Amount");
    // A field the form no longer has, and the series not used: "(no field)", as the wizard lists them.
    for (const char* unused : {"ser1_text", "ser2_text", "ser3_text"})
      EXPECT_EQ(plotvane::PicParGet(settings, unused), txtGet(1875, 3)) << unused;
    EXPECT_EQ(ParGet(El(i).props, "chart_val0"), std::to_string(kFruitAmount));
    EXPECT_EQ(ParGet(El(i).props, "chart_arg"), std::to_string(kFruitGroup));
    EXPECT_EQ(El(i).width, 6000);
    EXPECT_EQ(El(i).height, 4000);
  }
  // The chart settings go through the chart control's dialog; the data through the wizard.
  window_->RunCommand("copy");
  const std::string before = El(M().selected).formula;
  Find<QPushButton>("ChartButt0")->click();
  EXPECT_EQ(El(M().selected).formula, before + "x");
  std::string data;
  ParSet(data, "chart_val0", std::to_string(kFruitName));
  chartProps_ = data;
  Find<QPushButton>("ChartButt1")->click();
  EXPECT_EQ(ParGet(El(M().selected).props, "chart_val0"), std::to_string(kFruitName));
  EXPECT_EQ(plotvane::PicParGet(platform::codepage::Q(El(M().selected).formula), "ser0_text"), "Name")
      << "the series keeps the caption of the field it no longer shows";
  EXPECT_EQ(wizardKinds_, (std::vector<int16_t>{12, 12, 11}));
  // A cancelled wizard adds nothing.
  chartProps_ = std::nullopt;
  EXPECT_EQ(window_->AddElement(kLayoutChart), -1);
}

TEST_F(AreaFormTest, ThePropertyPagesWriteTheSelectedElementsKeys) {
  OpenSample();
  window_->OpenSlot(kSlotTitle);
  const int i = 0;  // the title text
  QTest::mouseClick(C(), Qt::LeftButton, Qt::NoModifier, At(El(i).x + 200, El(i).y + 100));
  ASSERT_EQ(M().selected, i);
  auto* text = Find<QPlainTextEdit>("taTextText");
  EXPECT_EQ(text->toPlainText(), "Fruit list");
  text->setPlainText("Fruit\nof the season");
  EXPECT_EQ(ParGet(El(i).props, "text"), "Fruit\r\nof the season");
  Find<QCheckBox>("VarXCheck")->setChecked(true);
  EXPECT_EQ(ParGet(El(i).props, "varx"), "1");
  // Its width follows the widest line now.
  EXPECT_LT(El(i).width, 6000);
  EXPECT_GT(El(i).width, 300);
  Find<QDoubleSpinBox>("taMarText0")->setValue(1.0);
  EXPECT_EQ(ParGet(El(i).props, "margin0"), "567");
  Find<QCheckBox>("BorderPartPic2")->setChecked(false);
  EXPECT_EQ(ParGet(El(i).props, "border_skip_part2"), "1");
  auto* top = Find<QDoubleSpinBox>("taGeometry1");
  top->setValue(2.0);
  emit top->editingFinished();
  EXPECT_EQ(El(i).y, 1134);
  // The left edge follows the special below it; a loop back is refused with a message.
  const int32_t other = El(1).id;
  fields_ = {other};
  Find<QCheckBox>("ElAlignXCheck")->setChecked(true);
  EXPECT_EQ(ParGet(El(i).props, "alignx"), std::to_string(other));
  const int32_t self = El(i).id;
  M().SelectElements({1});
  window_->ShowElementProperties();
  fields_ = {self};
  Find<QCheckBox>("ElAlignXCheck")->setChecked(true);
  EXPECT_EQ(ParGet(El(1).props, "alignx"), "");
  EXPECT_EQ(messages_.size(), 1u);
  Picture("properties");
  // A special showing a variable offers the variable's name.
  window_->OpenSlot(kSlotPageHeader);
  M().SelectElements({1});
  window_->ShowElementProperties();
  auto* specialKind = Find<QComboBox>("taSpecialCombo");
  auto* variable = Find<QLineEdit>("taVarText");
  EXPECT_FALSE(variable->isVisibleTo(window_.get()));
  specialKind->setCurrentIndex(14);
  emit specialKind->activated(14);
  EXPECT_EQ(ParGet(El(1).props, kSpecialKindKey), "14");
  EXPECT_TRUE(variable->isVisibleTo(window_.get()));
  QTest::keyClicks(variable, "season");
  EXPECT_EQ(ParGet(El(1).props, "specvar"), "season");
}

TEST_F(AreaFormTest, ClipboardAndDeletionFromTheKeyboard) {
  OpenSample();
  window_->OpenSlot(kSlotTitle);
  const int n = ElementsInUse(M().area);
  QTest::mouseClick(C(), Qt::LeftButton, Qt::NoModifier, At(El(0).x + 200, El(0).y + 100));
  QTest::keyClick(window_.get(), Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(window_.get(), Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(ElementsInUse(M().area), n + 1);
  EXPECT_EQ(El(n).x, El(0).x + 300);
  EXPECT_EQ(M().selected, n);
  // Arrow keys move by a pixel without a grid.
  QTest::keyClick(window_.get(), Qt::Key_Right);
  EXPECT_EQ(El(n).x, El(0).x + 315);
  QTest::keyClick(window_.get(), Qt::Key_Delete);
  EXPECT_EQ(ElementsInUse(M().area), n);
  QTest::keyClick(window_.get(), Qt::Key_Delete);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "No one element Selected");
  // Pasted into the records area of the same form.
  window_->OpenSlot(kSlotRecords);
  const int r = ElementsInUse(M().area);
  QTest::keyClick(window_.get(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(ElementsInUse(M().area), r + 1);
}

// The position page's two buttons move the element picked on the canvas to the top or
// the bottom of the stacking order; the others keep their order.
TEST_F(AreaFormTest, ThePositionPageBringsTheElementToTheFrontOrSendsItBack) {
  const struct {
    const char* button;
    int from;
    std::vector<std::string> order;
  } cases[] = {{"arPosUp", 0, {"two", "three", "one"}}, {"arPosDown", 2, {"three", "one", "two"}}};
  for (const auto& c : cases) {
    const int t = CreateTemplateForForm(kFruitForm, c.button);
    LayoutArea& area = AreaOf(t, kSlotRecords);
    area.height = 3000;
    Add(area, kLayoutText, 300, 300, 1000, 300, {{"text", "one"}});
    Add(area, kLayoutText, 300, 900, 1000, 300, {{"text", "two"}});
    Add(area, kLayoutText, 300, 1500, 1000, 300, {{"text", "three"}});
    Open(area.id);
    QTest::mouseClick(C(), Qt::LeftButton, Qt::NoModifier, At(El(c.from).x + 200, El(c.from).y + 100));
    ASSERT_EQ(M().selected, c.from) << c.button;
    auto* pages = Find<QTabWidget>("ElPropList");
    QPushButton* button = Find<QPushButton>(c.button);
    ASSERT_NE(button, nullptr);
    pages->setCurrentIndex(pages->indexOf(button->parentWidget()));
    ASSERT_TRUE(button->isVisible()) << c.button;
    Picture(QStringLiteral("order_%1").arg(QLatin1String(c.button)));
    QTest::mouseClick(button, Qt::LeftButton);
    std::vector<std::string> order;
    for (int i = 0; i < ElementsInUse(M().area); ++i) order.push_back(ParGet(El(i).props, "text"));
    EXPECT_EQ(order, c.order) << c.button;
  }
}

TEST_F(AreaFormTest, TemplateCommandsAndProperties) {
  const int t = OpenSample();
  texts_ = {std::string("Fruit list - clone")};
  window_->RunCommand("clone");
  EXPECT_EQ(TemplatesInUse(), t + 2);
  EXPECT_EQ(M().templateIndex, t + 1);
  int templateNodes = 0;
  for (QTreeWidgetItemIterator it(window_->TemplateList()); *it; ++it)
    templateNodes += (*it)->data(0, Qt::UserRole).toString().startsWith(QStringLiteral("temp"));
  EXPECT_EQ(templateNodes, TemplatesInUse());
  EXPECT_EQ(window_->TemplateList()->currentItem()->text(0), "Fruit list - clone");
  properties_ = [](std::string& name, std::string& props) {
    name = "Renamed";
    ParSet(props, "use_by_default", "1");
    ParSet(props, "margin0", "1134");
  };
  ParSet(TemplateProps(t), "use_by_default", "1");
  window_->RunCommand("props");
  const LayoutTemplate& clone = Eng().LayoutTemplates[static_cast<size_t>(t + 1)];
  EXPECT_EQ(clone.name, "Renamed");
  EXPECT_EQ(ParGet(clone.props, "margin0"), "1134");
  EXPECT_EQ(ParGet(TemplateProps(t), "use_by_default"), "0");  // one default per form
  Picture("templates");
  window_->RunCommand("delete");
  EXPECT_EQ(TemplatesInUse(), t + 1);
  EXPECT_EQ(M().templateIndex, 0);
  window_->RunCommand("delete");
  EXPECT_EQ(TemplatesInUse(), t + 1);  // the only one stays
  EXPECT_EQ(messages_.size(), 1u);
}

// The template bar as the user clicks it: a clone and a delete are in the file at once,
// before the editor closes; a new template whose wizard was cancelled still opens the last
// template of the table.
TEST_F(AreaFormTest, TheTemplateBarStoresClonesAndDeletesAndNewOpensTheLastTemplate) {
  const int first = OpenSample();
  const int last = CreateTemplateForForm(kFruitForm, "Plain");
  const auto click = [this](const char* key) {
    auto* bar = Find<QToolBar>("RSBar");
    QAction* action = window_->findChild<QAction*>(QStringLiteral("tmp_") + QLatin1String(key));
    ASSERT_NE(action, nullptr) << key;
    QTest::mouseClick(bar->widgetForAction(action), Qt::LeftButton);
    QApplication::processEvents();
  };
  ASSERT_EQ(M().templateIndex, first);
  click("new");
  EXPECT_EQ(M().templateIndex, last) << "the wizard added nothing: the last template is opened";

  Open(Eng().LayoutTemplates[static_cast<size_t>(first)].areaIds[0]);
  texts_ = {std::string("Fruit copy")};
  click("clone");
  ASSERT_EQ(M().templateIndex, last + 1);
  EXPECT_TRUE(DumpHead().contains(QStringLiteral("Fruit copy"))) << "the clone is stored";
  click("delete");
  EXPECT_EQ(TemplatesInUse(), last + 1);
  EXPECT_FALSE(DumpHead().contains(QStringLiteral("Fruit copy"))) << "the deletion is stored";
  EXPECT_TRUE(messages_.empty());
}

TEST_F(AreaFormTest, SwitchingGroupingOnLaysTheRecordsAreaOut) {
  const int t = CreateTemplateForForm(kFruitForm, "Plain");
  Add(AreaOf(t, kSlotRecords), kLayoutData, 100, 200, 2000, 300, {{"field", std::to_string(kFruitName)}});
  Open(AreaOf(t, kSlotRecords).id);
  properties_ = [](std::string&, std::string& props) { ParSet(props, "group_by", std::to_string(kFruitGroup)); };
  fields_ = {kFruitAmount};
  window_->RunCommand("props");
  EXPECT_EQ(ElementsInUse(M().area), 4);
  EXPECT_EQ(El(0).y, 750);
  EXPECT_EQ(ParGet(TemplateProps(t), "group_line0"), "450");
  // The group's value is as wide as the field's name it shows here, not its first 1000 twips.
  DrawTarget measure(nullptr, C(), kScreenTpp, kScreenTpp, false);
  measure.setFont(LayoutFont(ParGet(El(1).props, "font")));
  EXPECT_EQ(ParGet(El(1).props, "field"), std::to_string(kFruitGroup));
  EXPECT_NEAR(El(1).width, measure.textWidth(QStringLiteral("Group")), 2 * kScreenTpp);
  Picture("grouping");
}

TEST_F(AreaFormTest, AFailedSaveKeepsTheEditorOpen) {
  OpenSample();
  // The store refuses every write once it is closed.
  Eng().CloseStoreFile();
  window_->close();
  QApplication::processEvents();
  EXPECT_TRUE(window_->isVisible());
  ASSERT_EQ(messages_.size(), 1u);
  Eng().OpenStoreFile(path_);
  window_->close();
  QApplication::processEvents();
  EXPECT_FALSE(window_->isVisible());
}

TEST_F(AreaFormTest, ScrollingMovesTheViewAndTheWheelScrolls) {
  const int t = CreateTemplateForForm(kFruitForm, "Tall");
  LayoutArea& area = AreaOf(t, kSlotRecords);
  area.height = 30000;
  for (int i = 0; i < 60; ++i) Add(area, kLayoutText, 100, i * 500, 3000, 300, {{"text", "Row " + std::to_string(i)}});
  Open(area.id);
  QScrollBar* bar = window_->VerticalBar();
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(20);
  EXPECT_EQ(M().viewTop, 3000);
  // Row 6 (y 3000) is at the canvas top now.
  QTest::mouseClick(C(), Qt::LeftButton, Qt::NoModifier, C()->ToPixels(200, 100));
  EXPECT_EQ(M().selected, 6);
  QWheelEvent wheel(QPointF(100, 100), C()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(C(), &wheel);
  EXPECT_EQ(bar->value(), 23);
  Picture("scrolled");
}

TEST_F(AreaFormTest, GroupLinesMoveWithinTheirLimits) {
  const int t = OpenSample();
  const std::string line1 = ParGet(TemplateProps(t), "group_line1");
  const int y0 = C()->GroupLineY(0);
  ASSERT_GE(y0, 0);
  const QPoint at(C()->ToPixels(3000, 0).x(), y0);
  // Down by 10 pixels (150 twips); then up above the lowest place, which is refused.
  const int before = ParGetNum(TemplateProps(t), "group_line0");
  Drag(at, at + QPoint(0, 10));
  EXPECT_EQ(ParGetNum(TemplateProps(t), "group_line0"), before + 150);
  Drag(at + QPoint(0, 10), C()->ToPixels(3000, 60));
  EXPECT_EQ(ParGetNum(TemplateProps(t), "group_line0"), before + 150);
  // Past the footer line: refused.
  const QPoint footer(at.x(), C()->GroupLineY(1));
  Drag(at + QPoint(0, 10), footer + QPoint(0, 5));
  EXPECT_EQ(ParGetNum(TemplateProps(t), "group_line0"), before + 150);
  EXPECT_EQ(ParGet(TemplateProps(t), "group_line1"), line1);
}

TEST_F(AreaFormTest, AFixedRecordSourceAsksItsRecordAndField) {
  UserForm& other = Eng().FormTable[2];
  other.id = 5;
  other.name = "Prices";
  Eng().HeadData.formCount = 2;
  OpenSample();
  const int name = FieldElement(kFruitName);
  QTest::mouseClick(C(), Qt::LeftButton, Qt::NoModifier, At(El(name).x + 100, El(name).y + 100));
  ASSERT_EQ(M().selected, name);
  auto* combo = Find<QComboBox>("taRecCombo");
  // A cancelled question leaves the element as it was; then a record of form 5 and its field 3.
  sources_ = {std::nullopt};
  combo->setCurrentIndex(1);
  emit combo->activated(1);
  EXPECT_EQ(ParGet(El(name).props, "rec_source"), "");
  EXPECT_EQ(combo->currentIndex(), 0);
  layouteditor::RecordSourceAnswer fixed;
  fixed.formId = 5;
  fixed.recordId = 42;
  sources_ = {fixed};
  fields_ = {3};
  emit combo->activated(1);
  EXPECT_EQ(ParGet(El(name).props, "rec_source"), "1");
  EXPECT_EQ(ParGet(El(name).props, "rec_source_id"), "42");
  EXPECT_EQ(ParGet(El(name).props, "rec_source_form"), "5");
  EXPECT_EQ(ParGet(El(name).props, "field"), "3");
}

TEST_F(AreaFormTest, AShareClientIsToldItsLayoutChangesAreNotStored) {
  OpenSample();
  Eng().NetMode = 2;
  window_->close();
  QApplication::processEvents();
  Eng().NetMode = 0;
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("network"), std::string::npos);
}

TEST_F(AreaFormTest, EditPrintLayoutsOpensTheEditorAndClosingStoresTheEdits) {
  const int t = CreateListTemplate(kFruitForm, "Fruit list", kFruitGroup, kFruitAmount);
  CHosts() = CommandsHosts{};
  RegisterCommandsWindowHosts();
  RegisterLayoutEditorWindowHosts();
  ASSERT_TRUE(CHosts().layoutEditor);
  platform::dialogs::ScriptedAnswers script;
  int32_t movedId = 0;
  script.Add(platform::dialogs::Answer::Modal(0, [&](QDialog& dialog) {
    auto& editor = static_cast<layouteditor::AreaForm&>(dialog);
    EXPECT_EQ(editor.Model().templateIndex, t);
    EXPECT_EQ(editor.Model().slot, kSlotRecords);
    layouteditor::EditorModel& m = editor.Model();
    m.SelectElements({0});
    movedId = m.area.elements[0].id;
    EXPECT_TRUE(m.DropSelected(2000, 100));
    QTest::keyClick(&dialog, Qt::Key_Escape);  // leaves the editor as its close box does
  }));
  ShowLayoutEditor(-1);  // Design > Edit print layouts with no form shown
  EXPECT_EQ(script.Remaining(), 0);
  CHosts() = CommandsHosts{};
  const LayoutArea* records = TemplateArea(Eng().LayoutTemplates[static_cast<size_t>(t)], kSlotRecords);
  ASSERT_NE(records, nullptr);
  EXPECT_EQ(StoredElementLine(DumpHead(), records->id, movedId).substr(0, 8), "2000,100");
}

// Switching grouping on asks for the field to total with the picker's own caption and
// prompt; Escape on the canvas leaves the editor open.
TEST_F(AreaFormTest, GroupingNamesItsTotalQuestionAndEscapeOnTheCanvasKeepsTheEditor) {
  const int t = CreateTemplateForForm(kFruitForm, "Plain");
  Add(AreaOf(t, kSlotRecords), kLayoutData, 100, 200, 2000, 300, {{"field", std::to_string(kFruitName)}});
  Open(AreaOf(t, kSlotRecords).id);
  CHosts() = CommandsHosts{};
  RegisterCommandsWindowHosts();
  layouteditor::Questions().groupTotalField = layouteditor::DefaultQuestions().groupTotalField;
  platform::dialogs::ScriptedAnswers script;
  QString title, prompt;
  script.Add(platform::dialogs::Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    title = d.windowTitle();
    if (auto* label = d.findChild<QLabel*>(QStringLiteral("Label1"))) prompt = label->text();
    EXPECT_TRUE(ui::test::saveGallery(d, "SelectFieldForm", "group_total"));
    ui::DialogDriver::clickButton(d, QStringLiteral("CancelButt"));
  }));
  properties_ = [](std::string&, std::string& props) { ParSet(props, "group_by", std::to_string(kFruitGroup)); };
  window_->RunCommand("props");
  CHosts() = CommandsHosts{};
  EXPECT_EQ(script.Remaining(), 0);
  EXPECT_EQ(title, txtGet(1558, 0));
  EXPECT_EQ(prompt, txtGet(1558, 1));
  EXPECT_FALSE(title.isEmpty());
  EXPECT_EQ(ElementsInUse(M().area), 2) << "a cancelled question adds no total";
  C()->setFocus();
  QTest::keyClick(C(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_TRUE(window_->isVisible()) << "Escape on the canvas closed the editor";
}

// "Absolute position on the page" asks where, x then y in the user's unit; a cancel
// switches it off again.
TEST_F(AreaFormTest, AbsolutePositionAsksForXAndY) {
  OpenSample();
  M().SelectElements({0});
  window_->ShowElementProperties();
  std::vector<std::string> prompts;
  layouteditor::Questions().text = [&](const std::string& prompt, const std::string& start) -> std::optional<std::string> {
    prompts.push_back(prompt);
    EXPECT_EQ(start, "0");
    if (texts_.empty()) return start;
    std::optional<std::string> t = texts_.front();
    texts_.pop_front();
    return t;
  };
  auto* box = Find<QCheckBox>("ElFixPosCheck");
  texts_ = {std::string("2"), std::string("3.5")};
  box->click();
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(prompts[0], txtGetBytes(1667, 0) + " (cm):");
  EXPECT_EQ(prompts[1], txtGetBytes(1667, 1) + " (cm):");
  EXPECT_EQ(ParGet(El(0).props, "absolutepos"), "1");
  EXPECT_EQ(ParGet(El(0).props, "absoluteposx"), "1134");
  EXPECT_EQ(ParGet(El(0).props, "absoluteposy"), "1985");
  EXPECT_FALSE(Find<QCheckBox>("ElAlignXCheck")->isEnabled());
  box->click();  // off
  EXPECT_TRUE(Find<QCheckBox>("ElAlignXCheck")->isEnabled());
  texts_ = {std::string("1"), std::nullopt};
  box->click();
  EXPECT_FALSE(box->isChecked()) << "a cancelled question leaves the position as it was";
  EXPECT_EQ(ParGet(El(0).props, "absolutepos"), "");
}

class EditedPrintTest : public AreaFormTest {
 protected:
  void SetUp() override {
    AreaFormTest::SetUp();
    pdftotext_ = Tool("pdftotext");
  }
  // The template printed to a PDF of the test's folder, read back by pdftotext with the
  // option given ("-bbox" for word boxes, "-layout" for lines); empty when it failed.
  QString PrintAndRead(const char* templateName, const char* file, const QString& option) {
    const QString pdf = QString::fromStdString(Path(file));
    std::string error;
    if (!PrintTemplateToPdf(templateName, kTopFolderId, pdf, error)) {
      ADD_FAILURE() << error;
      return QString();
    }
    QProcess p;
    p.start(pdftotext_, {option, pdf, "-"});
    if (!p.waitForFinished(30000)) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
  }
  QString pdftotext_;
};

TEST_F(EditedPrintTest, TheEditedTemplatePrintsWhereTheEditorPutItsElements) {
  AddFruit("Apple", "3.5", "GroupAlpha");
  AddFruit("Banana", "2", "GroupAlpha");
  OpenSample();
  window_->OpenSlot(kSlotTitle);
  // Two new texts at the same place; the second moved to 4 cm, 1 cm on the title page.
  texts_ = {std::string("Season"), std::string("Harvest")};
  ASSERT_GE(window_->AddElement(kLayoutText), 0);
  const int i = window_->AddElement(kLayoutText);
  ASSERT_GE(i, 0);
  const QPoint grab = At(El(i).x + 50, El(i).y + 50);
  window_->SetGrid(567);
  Drag(grab, grab + QPoint((2268 - 100) / 15, (567 - El(i).y) / 15));
  EXPECT_EQ(El(i).x, 2268);
  EXPECT_EQ(El(i).y, 567);
  window_->close();
  QApplication::processEvents();
  ASSERT_FALSE(window_->isVisible());

  const QString html = PrintAndRead("Fruit list", "edited.pdf", QStringLiteral("-bbox"));
  const auto wordBox = [&](const QString& word) {
    const QRegularExpression re(QStringLiteral("xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\"[^>]*>%1<").arg(word));
    const QRegularExpressionMatch m = re.match(html);
    return m.hasMatch() ? QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QPointF(-1, -1);
  };
  const QPointF harvest = wordBox("Harvest");
  const QPointF title = wordBox("Season");
  ASSERT_GE(harvest.x(), 0) << html.left(2000).toStdString();
  ASSERT_GE(title.x(), 0);
  // Points: 2168 twips (from x 100 to 2268) are 108.4 pt, 567 twips 28.35 pt.
  EXPECT_NEAR(harvest.x() - title.x(), 108.4, 1);
  EXPECT_NEAR(harvest.y() - title.y(), 28.35, 1);
  EXPECT_TRUE(html.contains(">Apple<"));
  EXPECT_TRUE(html.contains(">Banana<"));
}

// A pie chart added to the summary prints each category's name beside its sector, names
// outside ASCII as typed; its legend starts hidden and, once turned on, lists the
// categories with their shares.
TEST_F(EditedPrintTest, ANewPieChartPrintsItsCategoriesNamesAndALegendWhenTurnedOn) {
  // Room types: two of them differ only in a letter beyond ASCII.
  AddFruit("Apple", "3", "Suite royale");
  AddFruit("Banana", "1", "Chambre priv\xE9" "e");
  AddFruit("Cherry", "2", "Chalet M\xFCller");
  AddFruit("Damson", "4", "Chalet M\xF6ller");
  const int t = CreateTemplateForForm(kFruitForm, "Room types");
  Open(AreaOf(t, kSlotSummary).id);
  std::string chosen;
  ParSet(chosen, "chart_type", "pie");
  ParSet(chosen, "chart_arg", std::to_string(kFruitGroup));
  ParSet(chosen, "chart_val0", std::to_string(kFruitAmount));
  chartProps_ = chosen;
  const int i = window_->AddElement(kLayoutChart);
  ASSERT_GE(i, 0);
  El(i).width = 9000;
  El(i).height = 5000;
  Picture("pie_chart");
  window_->close();
  QApplication::processEvents();
  const QString text = PrintAndRead("Room types", "pie.pdf", QStringLiteral("-raw"));
  QFile::remove(ui::test::outputFolder() + QStringLiteral("/AreaForm_pie_chart.pdf"));
  QFile::copy(QString::fromStdString(Path("pie.pdf")), ui::test::outputFolder() + QStringLiteral("/AreaForm_pie_chart.pdf"));
  ASSERT_FALSE(text.isEmpty());
  // Each sector's label is its category's name; with the legend on, it lists every
  // category with its share of the amounts (3 + 1 + 2 + 4).
  struct Sector { const char* name; const char* share; };
  const Sector sectors[] = {Sector{"Suite royale", "30.00"}, Sector{"Chambre priv\u00E9e", "10.00"},
                            Sector{"Chalet M\u00FCller", "20.00"}, Sector{"Chalet M\u00F6ller", "40.00"}};
  auto check = [&](const QString& printed, bool legend) {
    const QStringList lines = printed.split(QLatin1Char('\n'));
    for (const Sector& s : sectors) {
      const QString name = QString::fromUtf8(s.name);
      EXPECT_TRUE(lines.contains(name)) << s.name << " is no label of its own in:\n" << printed.toStdString();
      EXPECT_EQ(lines.contains(name + QStringLiteral(", ") + QLatin1String(s.share)), legend)
          << s.name << (legend ? " not in the legend:\n" : " in a legend not turned on:\n") << printed.toStdString();
    }
    // Never the sectors' running numbers.
    for (const char* number : {"0.00", "1.00", "2.00", "3.00"})
      EXPECT_FALSE(lines.contains(QLatin1String(number))) << number << " in:\n" << printed.toStdString();
  };
  check(text, false);
  // The legend turned on in the chart's settings.
  const std::optional<int> area = FindAreaIndex(AreaOf(t, kSlotSummary).id);
  ASSERT_TRUE(area.has_value());
  LayoutElement& chart = Eng().LayoutAreas[static_cast<size_t>(*area)].elements[static_cast<size_t>(i)];
  QString settings = platform::codepage::Q(chart.formula);
  plotvane::PicParSet(settings, QStringLiteral("leg"), QStringLiteral("1"));
  chart.formula = platform::codepage::B(settings);
  check(PrintAndRead("Room types", "pie_legend.pdf", QStringLiteral("-raw")), true);
}

// A chart's settings are a text of the database, in its letters: a series named after a
// field with letters beyond ASCII is stored in them, and a chart whose settings a database
// brings along in them prints its captions as they read.
TEST_F(EditedPrintTest, AChartsSeriesCaptionsStayInTheDatabasesLetters) {
  AddFruit("Apple", "3", "North");
  AddFruit("Banana", "1", "South");
  for (FormElement& el : Eng().FormTable[1].elements)
    if (el.id == kFruitAmount) el.name = "Gew\xFC" "rze";  // in the database's letters
  const int t = CreateTemplateForForm(kFruitForm, "Spices");
  Open(AreaOf(t, kSlotSummary).id);
  std::string chosen;
  ParSet(chosen, "chart_type", "bar");
  ParSet(chosen, "chart_arg", std::to_string(kFruitGroup));
  ParSet(chosen, "chart_val0", std::to_string(kFruitAmount));
  chartProps_ = chosen;
  const int i = window_->AddElement(kLayoutChart);
  ASSERT_GE(i, 0);
  El(i).width = 9000;
  El(i).height = 5000;
  const std::string stored = El(i).formula;
  EXPECT_NE(stored.find("Gew\xFC" "rze"), std::string::npos) << "not in the database's letters: " << stored;
  window_->close();
  QApplication::processEvents();
  // The legend on, as a database may bring it: the caption written in its letters.
  const std::optional<int> area = FindAreaIndex(AreaOf(t, kSlotSummary).id);
  ASSERT_TRUE(area.has_value());
  LayoutElement& chart = Eng().LayoutAreas[static_cast<size_t>(*area)].elements[static_cast<size_t>(i)];
  QString settings = platform::codepage::Q(chart.formula);
  plotvane::PicParSet(settings, QStringLiteral("leg"), QStringLiteral("1"));
  plotvane::PicParSet(settings, QStringLiteral("leg_custom"), QStringLiteral("SerName"));
  plotvane::PicParSet(settings, QStringLiteral("ser0_text"), QStringLiteral("K\u00FCmmel s\u00FC\u00DF"));
  chart.formula = platform::codepage::B(settings);
  ASSERT_NE(chart.formula.find("K\xFC" "mmel s\xFC\xDF"), std::string::npos);
  const QString text = PrintAndRead("Spices", "spices.pdf", QStringLiteral("-raw"));
  EXPECT_TRUE(text.contains(QStringLiteral("K\u00FCmmel s\u00FC\u00DF"))) << text.toStdString();
}

// Grouping switched on in the editor: the group heading it makes prints each group's value
// whole on one line, however long ("Single" not cut, "Presidential suite" not wrapped).
TEST_F(EditedPrintTest, TheGroupHeadingTheEditorMakesWidensToItsText) {
  AddFruit("Apple", "3.5", "Single");
  AddFruit("Banana", "2", "Presidential suite");
  const int t = CreateTemplateForForm(kFruitForm, "Rooms");
  Add(AreaOf(t, kSlotRecords), kLayoutData, 100, 200, 2000, 300, {{"field", std::to_string(kFruitName)}});
  Open(AreaOf(t, kSlotRecords).id);
  properties_ = [](std::string&, std::string& props) { ParSet(props, "group_by", std::to_string(kFruitGroup)); };
  fields_ = {std::nullopt};
  window_->RunCommand("props");
  Picture("group_heading");
  window_->close();
  QApplication::processEvents();
  const QStringList lines = PrintAndRead("Rooms", "grouped.pdf", QStringLiteral("-layout")).split(QLatin1Char('\n'));
  const auto lineWith = [&](const QString& text) {
    for (const QString& l : lines)
      if (l.trimmed() == text) return true;
    return false;
  };
  EXPECT_TRUE(lineWith(QStringLiteral("Single"))) << lines.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(lineWith(QStringLiteral("Presidential suite"))) << lines.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(lineWith(QStringLiteral("Apple")));
}

}  // namespace
}  // namespace qen::test
