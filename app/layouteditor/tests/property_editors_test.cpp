// The smaller editors of the property panel driven through their controls: the measuring
// unit and grid from the program settings, the display format, the table settings, the
// background picture, the in-place text editor; and what the default questions hand to
// the options dialog, the table dialog and the chart wizard.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>

#include <string>
#include <vector>

#include "app/commands/commands_hosts.h"
#include "app/commands/launchers.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/layout/layout_tables.h"
#include "app/layouteditor/tests/editor_fixture.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/form_controls.h"

namespace qen::test {
namespace {

class PropertyEditorsTest : public EditorTest {
 protected:
  template <class W>
  W* Find(const char* name) {
    W* w = window_->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // A summary area of the fruit form with one element of each value kind and a text.
  int ValueTemplate() {
    const int t = CreateTemplateForForm(kFruitForm, "Values");
    LayoutArea& a = AreaOf(t, kSlotRecords);
    a.height = 3000;
    Add(a, kLayoutText, 100, 100, 2000, 300, {{"text", "Label"}});
    Add(a, kLayoutData, 100, 500, 2000, 300, {{"field", std::to_string(kFruitName)}});
    Add(a, kLayoutData, 100, 900, 2000, 300, {{"field", std::to_string(kFruitAmount)}});
    LayoutElement& f = Add(a, kLayoutFormula, 100, 1300, 2000, 300, {});
    SetFormula(f, "1+2");
    Add(a, kLayoutSpecial, 100, 1700, 2000, 300, {{kSpecialKindKey, "1"}});
    Add(a, kLayoutData, 100, 2100, 2000, 600, {{"field", std::to_string(kFruitPhoto)}});
    return t;
  }
  // Whether the property page holding the control is the one its page shows (the tab itself
  // may be another one).
  bool PageShown(const char* control) {
    QWidget* page = Find<QWidget>(control)->parentWidget();
    auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
    return stack != nullptr && stack->currentWidget() == page;
  }
  void Select(int index) {
    M().SelectElements({index});
    window_->Changed();
  }
};

TEST_F(PropertyEditorsTest, TheUnitAndTheGridComeFromTheProgramSettings) {
  struct Case {
    int16_t inches;
    bool gridShown;
    double step;
    double expectedGrid;
    double shownX;  // an element at x 1440 in the unit
    QString unit;
  };
  for (const Case& c : std::vector<Case>{{0, false, 283.5, 0, 1440.0 / 567, txtGet(1661, 0)},
                                         {0, true, 283.5, 283.5, 1440.0 / 567, txtGet(1661, 0)},
                                         {1, true, 360, 360, 1.0, txtGet(1661, 1)},
                                         // A step under a pixel, as a fresh settings file has.
                                         {1, true, 0.25, layouteditor::kDefaultGridStep, 1.0, txtGet(1661, 1)}}) {
    Settings().MeasureInInches = c.inches;
    Settings().LayoutGridShown = c.gridShown;
    Settings().LayoutGridStep = c.step;
    const int t = ValueTemplate();
    LayoutArea& a = AreaOf(t, kSlotRecords);
    a.elements[0].x = 1440;
    Open(a.id);
    EXPECT_DOUBLE_EQ(M().gridStep, c.expectedGrid) << c.inches << " " << c.step;
    EXPECT_EQ(Find<QLabel>("CorPic")->text(), c.unit);
    Select(0);
    EXPECT_NEAR(Find<QDoubleSpinBox>("taGeometry0")->value(), c.shownX, 0.005) << c.inches;
    // A margin typed in the unit is stored in twips.
    Find<QDoubleSpinBox>("taMarText0")->setValue(0.5);
    EXPECT_EQ(ParGet(El(0).props, "margin0"), c.inches ? "720" : "284");
  }
  // The grid command switches the setting and the editor's grid together.
  Settings().LayoutGridShown = true;
  Settings().LayoutGridStep = 200;
  window_->ApplyEditorSettings();
  QTest::keyClick(window_.get(), Qt::Key_G, Qt::ControlModifier);
  EXPECT_FALSE(Settings().LayoutGridShown);
  EXPECT_EQ(M().gridStep, 0);
  QTest::keyClick(window_.get(), Qt::Key_G, Qt::ControlModifier);
  EXPECT_TRUE(Settings().LayoutGridShown);
  EXPECT_EQ(M().gridStep, 200);
}

TEST_F(PropertyEditorsTest, TheDisplayFormatFollowsTheKindOfTheValue) {
  const int t = ValueTemplate();
  // A field taken from a form that is no longer there.
  Add(AreaOf(t, kSlotRecords), kLayoutData, 2200, 100, 2000, 300,
      {{"field", std::to_string(kFruitAmount)}, {"rec_source", "1"}, {"rec_source_form", "9999"}});
  Open(AreaOf(t, kSlotRecords).id);
  std::vector<int16_t> kinds;
  std::optional<std::string> answer = std::string("0.00");
  layouteditor::Questions().displayFormat = [&](const std::string& format, int16_t kind) -> std::optional<std::string> {
    kinds.push_back(kind);
    EXPECT_EQ(format, "") << kind;
    return answer;
  };
  struct Case {
    int element;
    bool shown;
    int16_t kind;
  };
  // A text field, a number field, a formula and a special; a plain text and a picture
  // field have no format; a field without its form is formatted as a text.
  for (const Case& c : std::vector<Case>{
           {1, true, 1}, {2, true, 2}, {3, true, 2}, {4, true, 1}, {0, false, 0}, {5, false, 0}, {6, true, 1}}) {
    Select(c.element);
    QWidget* row = Find<QLineEdit>("taFormatText")->parentWidget();
    EXPECT_EQ(row->isVisibleTo(window_.get()), c.shown) << c.element;
    if (!c.shown) continue;
    kinds.clear();
    QTest::mouseClick(Find<QPushButton>("taFormatButt"), Qt::LeftButton);
    EXPECT_EQ(kinds, std::vector<int16_t>{c.kind}) << c.element;
    EXPECT_EQ(ParGet(El(c.element).props, "txtformat"), "0.00") << c.element;
    EXPECT_EQ(Find<QLineEdit>("taFormatText")->text(), "0.00");
    ParSet(El(c.element).props, "txtformat", "");
  }
  // A cancelled format page leaves the format; typing in the box stores it.
  answer.reset();
  Select(2);
  QTest::mouseClick(Find<QPushButton>("taFormatButt"), Qt::LeftButton);
  EXPECT_EQ(ParGet(El(2).props, "txtformat"), "");
  QTest::keyClicks(Find<QLineEdit>("taFormatText"), "#,##0");
  EXPECT_EQ(ParGet(El(2).props, "txtformat"), "#,##0");
}

TEST_F(PropertyEditorsTest, TheDefaultQuestionsGoToTheOptionsPageAndTheTableDialog) {
  CHosts() = CommandsHosts{};
  std::vector<std::pair<int16_t, int16_t>> pages;
  std::string pageAnswer = "0.0";
  CHosts().optionsPage = [&](int16_t mode, std::string& text, int16_t kind) {
    pages.emplace_back(mode, kind);
    if (pageAnswer.empty()) return std::string("1");
    text = pageAnswer;
    return std::string("0");
  };
  int sheets = 0;
  bool confirmSheet = true;
  CHosts().tableSheetDialog = [&](std::string& sheet, const std::string&, const std::string&, const std::string&) {
    ++sheets;
    if (confirmSheet) ParSet(sheet, "ts_cols", "3");
    return confirmSheet;
  };
  const layouteditor::EditorQuestions q = layouteditor::DefaultQuestions();
  EXPECT_EQ(q.displayFormat("#", 2), std::optional<std::string>("0.0"));
  EXPECT_EQ(pages, (std::vector<std::pair<int16_t, int16_t>>{{5, 2}}));
  pageAnswer.clear();
  EXPECT_EQ(q.displayFormat("#", 3), std::nullopt);
  std::string props, expected;
  ParSet(props, "field", "4");
  expected = props;
  ParSet(expected, "ts_cols", "3");
  EXPECT_EQ(q.tableSettings(props), std::optional<std::string>(expected));
  confirmSheet = false;
  EXPECT_EQ(q.tableSettings(props), std::nullopt);
  EXPECT_EQ(sheets, 2);
  CHosts() = CommandsHosts{};
}

TEST_F(PropertyEditorsTest, TableSettingsAndTheBackgroundPictureWriteTheElementsKeys) {
  constexpr int32_t kOrders = 14;
  AddField(kOrders, kElRelatedGrid, "Orders", {});
  const int t = ValueTemplate();
  Add(AreaOf(t, kSlotRecords), kLayoutData, 2500, 100, 4000, 1500, {{"field", std::to_string(kOrders)}});
  Open(AreaOf(t, kSlotRecords).id);
  std::vector<std::string> seen;
  layouteditor::Questions().tableSettings = [&](const std::string& props) -> std::optional<std::string> {
    seen.push_back(ParGet(props, "field"));
    std::string edited = props;
    ParSet(edited, "ts_cols", "2");
    return edited;
  };
  // The table button stands only on related-records fields; the font and colour pages say
  // where they do not apply, and the note on a table offers its settings.
  struct Case {
    int element;
    bool table;
    bool fontPage;
    bool colourPage;
  };
  for (const Case& c : std::vector<Case>{{0, false, true, true}, {5, false, false, true}, {6, true, false, false}}) {
    Select(c.element);
    EXPECT_EQ(Find<QPushButton>("MRConfig")->isVisibleTo(window_.get()), c.table) << c.element;
    EXPECT_EQ(PageShown("taFontButt"), c.fontPage) << c.element;
    EXPECT_EQ(PageShown("taColPic"), c.colourPage) << c.element;
    EXPECT_EQ(PageShown("NoTextButt1") && !Find<QPushButton>("NoTextButt1")->isHidden(), c.table) << c.element;
    EXPECT_EQ(Find<QPushButton>("NoTextButt1")->text(), txtGet(1451, 0));  // "Table columns..."
    // A page that does not apply says why: for a table, where its settings are instead.
    const std::pair<const char*, bool> notes[] = {{"NoTextLab0", c.colourPage}, {"NoTextLab1", c.fontPage}};
    for (const auto& [note, applies] : notes)
      if (!applies) {
        EXPECT_EQ(Find<QLabel>(note)->text(), txtGet(1654, c.table ? 1 : 0)) << c.element << note;
      }
  }
  Find<QTabWidget>("ElPropList")->setCurrentIndex(3);
  QApplication::processEvents();
  window_->grab().save(ui::test::outputFolder() + "/AreaForm_table_font_page.png");
  Find<QPushButton>("MRConfig")->click();
  EXPECT_EQ(ParGet(El(6).props, "ts_cols"), "2");
  ParSet(El(6).props, "ts_cols", "");
  Find<QPushButton>("NoTextButt1")->click();
  EXPECT_EQ(ParGet(El(6).props, "ts_cols"), "2");
  EXPECT_EQ(seen, (std::vector<std::string>{std::to_string(kOrders), std::to_string(kOrders)}));

  // Background picture: chosen, repeated at a scale, removed.
  Select(0);
  EXPECT_FALSE(Find<QCheckBox>("taPicCheck")->isEnabled());
  QTest::mouseClick(Find<QPushButton>("taPicButt"), Qt::LeftButton);
  EXPECT_EQ(ParGet(El(0).props, "pic"), "logo");
  ASSERT_TRUE(Find<QCheckBox>("taPicCheck")->isEnabled());
  EXPECT_FALSE(Find<QSpinBox>("taPicXSl")->isEnabled());
  ParSet(El(0).props, "picscx", "40");
  Find<QCheckBox>("taPicCheck")->click();
  EXPECT_EQ(ParGet(El(0).props, "picsize"), "1");
  EXPECT_EQ(ParGet(El(0).props, "picscx"), "100");  // starts afresh
  ASSERT_TRUE(Find<QSpinBox>("taPicXSl")->isEnabled());
  Find<QSpinBox>("taPicXSl")->setValue(150);
  Find<QSpinBox>("taPicYSl")->setValue(50);
  EXPECT_EQ(ParGet(El(0).props, "picscx"), "150");
  EXPECT_EQ(ParGet(El(0).props, "picscy"), "50");
  QTest::mouseClick(Find<QPushButton>("taPicXButt"), Qt::LeftButton);
  EXPECT_EQ(ParGet(El(0).props, "pic"), "");
  EXPECT_FALSE(Find<QCheckBox>("taPicCheck")->isEnabled());
}

// "No background" takes away a colour of the element's own only: a system colour, no
// colour and black leave nothing to take. Once taken, the button greys.
TEST_F(PropertyEditorsTest, NoBackgroundIsOfferedOnlyForAColourOfTheElementsOwn) {
  const int t = ValueTemplate();
  Open(AreaOf(t, kSlotRecords).id);
  auto* none = Find<QPushButton>("taBkXButt");
  struct Case {
    std::string bkcol;
    bool offered;
  };
  const Case cases[] = {
      {"", false},     {std::to_string(kNoBackground), false}, {"-2147483643", false},
      {"0", false},    {"1", true},                            {"16777215", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bkcol);
    ParSet(El(0).props, "bkcol", c.bkcol);
    Select(0);
    EXPECT_EQ(none->isEnabled(), c.offered);
  }
  none->click();
  EXPECT_EQ(ParGet(El(0).props, "bkcol"), std::to_string(kNoBackground));
  EXPECT_FALSE(none->isEnabled());
}

// With no element selected no page of one stays on screen: not the contents of the element
// selected last, greyed; selecting one brings its pages back.
TEST_F(PropertyEditorsTest, NothingSelectedShowsNoElementsPage) {
  const int t = ValueTemplate();
  Open(AreaOf(t, kSlotRecords).id);
  auto* pages = Find<QTabWidget>("ElPropList");
  Select(0);
  EXPECT_TRUE(pages->isVisibleTo(window_.get()));
  EXPECT_TRUE(Find<QWidget>("taTextText")->isVisibleTo(window_.get()));
  M().SelectElements({});
  window_->Changed();
  EXPECT_FALSE(pages->isVisibleTo(window_.get()));
  EXPECT_FALSE(Find<QWidget>("taTextText")->isVisibleTo(window_.get()));
  EXPECT_FALSE(Find<QWidget>("ArPropLab")->isVisibleTo(window_.get()));
  EXPECT_TRUE(ui::test::saveGallery(*window_, QStringLiteral("AreaForm"), QStringLiteral("nothing_selected")));
  Select(1);
  EXPECT_TRUE(pages->isVisibleTo(window_.get()));
}

// The border sides are offered where a border is drawn: not for a figure, which draws its
// own outline.
TEST_F(PropertyEditorsTest, BorderSidesAreOfferedExceptForFigures) {
  const int t = ValueTemplate();
  Add(AreaOf(t, kSlotRecords), kLayoutFigure, 2500, 100, 1000, 1000, {{"fig_i", "1"}});
  Open(AreaOf(t, kSlotRecords).id);
  for (const auto& [index, offered] : {std::pair{0, true}, std::pair{6, false}, std::pair{1, true}}) {
    Select(index);
    Find<QTabWidget>("ElPropList")->setCurrentIndex(2);  // the colours and borders
    for (int i = 0; i < 4; ++i) {
      const QString name = QStringLiteral("BorderPartPic%1").arg(i);
      EXPECT_EQ(Find<QCheckBox>(name.toLatin1().constData())->isVisibleTo(window_.get()), offered) << index << " " << i;
    }
  }
}

// A polygon or star stored with fewer than three corners draws nothing; selecting it on
// the canvas gives it the three corners that the panel shows, and the canvas draws them.
TEST_F(PropertyEditorsTest, APolygonWithTooFewCornersGetsThreeWhenSelected) {
  const int t = CreateTemplateForForm(kFruitForm, "Figures");
  LayoutArea& a = AreaOf(t, kSlotRecords);
  a.height = 3000;
  Add(a, kLayoutFigure, 100, 100, 1000, 1000, {{"fig_i", "3"}, {"fig_vertex", ""}, {"bkcol", "255"}});
  Add(a, kLayoutFigure, 1500, 100, 1000, 1000, {{"fig_i", "4"}, {"fig_vertex", "2"}, {"fig_star", "5"}, {"bkcol", "255"}});
  Add(a, kLayoutFigure, 3000, 100, 1000, 1000, {{"fig_i", "3"}, {"fig_vertex", "6"}, {"bkcol", "255"}});
  Open(a.id);
  for (const auto& [index, corners] : {std::pair{0, "3"}, std::pair{1, "3"}, std::pair{2, "6"}}) {
    QTest::mouseClick(C(), Qt::LeftButton, Qt::NoModifier, At(El(index).x + 500, El(index).y + 500));
    ASSERT_EQ(M().selected, index);
    EXPECT_EQ(ParGet(El(index).props, "fig_vertex"), corners) << index;
    EXPECT_EQ(Find<QSpinBox>("VertexSlider")->value(), std::stoi(corners)) << index;
  }
  // The triangle is on the canvas now: its middle is painted in its colour.
  QCoreApplication::processEvents();
  const QImage shot = C()->grab().toImage();
  EXPECT_EQ(shot.pixelColor(At(600, 700)), QColor(255, 0, 0));
  ui::test::saveGallery(*window_, QStringLiteral("AreaForm"), QStringLiteral("figure_corners"));
}

TEST_F(PropertyEditorsTest, TheTextIsTypedWhereItStandsAndEscapeOnlyLeavesTheBox) {
  const int t = ValueTemplate();
  Open(AreaOf(t, kSlotRecords).id);
  Select(0);
  EXPECT_EQ(window_->InPlaceEditor(), nullptr);
  QTest::keyClick(window_.get(), Qt::Key_F2);
  QWidget* box = window_->InPlaceEditor();
  ASSERT_NE(box, nullptr);
  // Over the element on the canvas, with the input focus.
  EXPECT_TRUE(box->geometry().contains(At(1100, 250)));
  EXPECT_TRUE(box->hasFocus());
  QTest::keyClicks(box, " one");
  QTest::keyClick(box, Qt::Key_Return);
  QTest::keyClicks(box, "two");
  EXPECT_EQ(ParGet(El(0).props, "text"), "Label one\r\ntwo");
  window_->grab().save(ui::test::outputFolder() + "/AreaForm_inplace.png");
  // Escape leaves the box; the editor window stays open.
  QTest::keyClick(box, Qt::Key_Escape);
  EXPECT_EQ(window_->InPlaceEditor(), nullptr);
  EXPECT_TRUE(window_->isVisible());
  // Another element selected hides it too.
  QTest::keyClick(window_.get(), Qt::Key_F2);
  ASSERT_NE(window_->InPlaceEditor(), nullptr);
  Select(1);
  EXPECT_EQ(window_->InPlaceEditor(), nullptr);
}

TEST_F(PropertyEditorsTest, TheLineTurnsAtEachClickAndTheVariableTakesATextFormula) {
  const int t = ValueTemplate();
  LayoutArea& a = AreaOf(t, kSlotRecords);
  Add(a, kLayoutFigure, 3000, 100, 2000, 1000, {{"fig_i", "2"}});
  Add(a, kLayoutSpecial, 3000, 1500, 2000, 300, {{kSpecialKindKey, "14"}, {"specvar", "a"}});
  Open(a.id);
  Select(6);
  auto* line = Find<QPushButton>("LinePosButt");
  QString caption = line->text();
  for (const char* expected : {"1", "2", "3", "0", "1"}) {
    QTest::mouseClick(line, Qt::LeftButton);
    EXPECT_EQ(ParGet(El(6).props, "fig_line_pos"), expected);
    EXPECT_NE(line->text(), caption) << expected;  // the caption names the new position
    caption = line->text();
  }
  Select(7);
  auto* button = Find<QPushButton>("taVarButt");
  EXPECT_TRUE(button->isVisibleTo(window_.get()));
  std::vector<std::string> asked;
  std::optional<std::string> answer = std::string("[Name] & \"!\"");
  layouteditor::Questions().textFormula = [&](const std::string& text, int32_t) {
    asked.push_back(text);
    return answer;
  };
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(ParGet(El(7).props, "specvar"), "[Name] & \"!\"");
  EXPECT_EQ(Find<QLineEdit>("taVarText")->text().toStdString(), "[Name] & \"!\"");
  answer.reset();  // cancelled: unchanged
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(ParGet(El(7).props, "specvar"), "[Name] & \"!\"");
  EXPECT_EQ(asked, (std::vector<std::string>{"a", "[Name] & \"!\""}));
  // Other specials have no variable.
  Select(4);
  EXPECT_FALSE(button->isVisibleTo(window_.get()));
  // The editor the program opens offers the fields of the template's form.
  layouteditor::Questions().textFormula = layouteditor::DefaultQuestions().textFormula;
  CHosts() = CommandsHosts{};
  std::vector<int32_t> forms;
  CHosts().textFormulaEditor = [&](std::string& text, int32_t formId, const std::string&) {
    forms.push_back(formId);
    text = "[Amount]";
    return true;
  };
  Select(7);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(forms, (std::vector<int32_t>{kFruitForm}));
  EXPECT_EQ(ParGet(El(7).props, "specvar"), "[Amount]");
  CHosts() = CommandsHosts{};
}

// A special value offers what its kind prints: an input text its label in the print window
// and the text it prints, an edition value its key, a variable value its variable; the
// others nothing. What is typed goes into the element.
TEST_F(PropertyEditorsTest, ASpecialValueOffersWhatItsKindPrints) {
  const int t = ValueTemplate();
  Open(AreaOf(t, kSlotRecords).id);
  Select(4);
  auto* kind = Find<QComboBox>("taSpecialCombo");
  auto* name = Find<QLineEdit>("taSpecName");
  auto* nameLabel = Find<QLabel>("taLabel3b");
  auto* text = Find<QPlainTextEdit>("taSpecialText");
  auto* variable = Find<QLineEdit>("taVarText");
  ASSERT_TRUE(kind && name && nameLabel && text && variable);
  struct Case {
    int special;
    bool name, text, variable;
    QString label;
  };
  for (const Case& c : std::vector<Case>{{0, true, true, false, txtGet(1613, 0)},
                                         {8, true, false, false, txtGet(1613, 2)},
                                         {14, false, false, true, QString()},
                                         {5, false, false, false, QString()}}) {
    kind->setCurrentIndex(c.special);
    emit kind->activated(c.special);
    EXPECT_EQ(ParGet(El(4).props, kSpecialKindKey), std::to_string(c.special));
    EXPECT_EQ(name->isVisibleTo(window_.get()), c.name) << c.special;
    EXPECT_EQ(nameLabel->isVisibleTo(window_.get()), c.name) << c.special;
    EXPECT_EQ(text->isVisibleTo(window_.get()), c.text) << c.special;
    EXPECT_EQ(variable->isVisibleTo(window_.get()), c.variable) << c.special;
    if (c.name) {
      EXPECT_EQ(nameLabel->text(), c.label) << c.special;
    }
  }
  // An input text: the label the print window shows and the text printed until then.
  kind->setCurrentIndex(0);
  emit kind->activated(0);
  name->clear();
  QTest::keyClicks(name, "Printed for");
  text->setPlainText("the shop");
  EXPECT_EQ(ParGet(El(4).props, "specname"), "Printed for");
  EXPECT_EQ(ParGet(El(4).props, "spectext"), "the shop");
  window_->grab().save(ui::test::outputFolder() + "/AreaForm_input_text.png");
  // Shown again as stored.
  Select(0);
  Select(4);
  EXPECT_EQ(name->text(), "Printed for");
  EXPECT_EQ(text->toPlainText(), "the shop");
}

// Growing follows what the element draws: a text grows both ways, a table across and
// always down to its rows (a table of its designed height prints its further rows over
// what follows it), a picture field not at all.
// Colours and borders do not apply to tables: the Colours page says so and offers the
// table's own settings. Those belong to one table: with two tables selected the page says
// so without a button that could not open them.
TEST_F(PropertyEditorsTest, TheTableSettingsAreOfferedForOneTableOnly) {
  constexpr int32_t kOrders = 14;
  AddField(kOrders, kElRelatedGrid, "Orders", {});
  const int t = CreateTemplateForForm(kFruitForm, "Tables");
  LayoutArea& a = AreaOf(t, kSlotRecords);
  a.height = 3000;
  Add(a, kLayoutData, 300, 300, 3000, 900, {{"field", std::to_string(kOrders)}});
  Add(a, kLayoutData, 300, 1500, 3000, 900, {{"field", std::to_string(kOrders)}});
  Open(a.id);
  auto* pages = Find<QTabWidget>("ElPropList");
  auto* note = Find<QLabel>("NoTextLab0");
  auto* button = Find<QPushButton>("NoTextButt0");
  struct Case {
    const char* what;
    std::vector<QPoint> clicks;  // empty: the rubber band over both
    bool offered;
  };
  const Case cases[] = {
      {"two tables", {}, false},
      {"one table", {At(1000, 600), At(1000, 600)}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.clicks.empty()) Drag(At(100, 100), At(3600, 2600));
    for (QPoint at : c.clicks) QTest::mouseClick(C(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(M().HasMulti(), c.clicks.empty());
    QTest::mouseClick(pages->tabBar(), Qt::LeftButton, Qt::NoModifier, pages->tabBar()->tabRect(2).center());
    ASSERT_EQ(pages->currentIndex(), 2);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(button->isVisible(), c.offered);
  }
}

TEST_F(PropertyEditorsTest, ATableAlwaysGrowsDownToItsRowsAndPicturesDoNotGrow) {
  constexpr int32_t kOrders = 14;
  AddField(kOrders, kElRelatedGrid, "Orders", {});
  const int t = ValueTemplate();
  LayoutArea& a = AreaOf(t, kSlotRecords);
  Add(a, kLayoutData, 2500, 100, 4000, 1500, {{"field", std::to_string(kOrders)}});
  ParSet(a.elements[5].props, "varx", "1");  // the picture field, stored growing
  Open(a.id);
  auto* across = Find<QCheckBox>("VarXCheck");
  auto* down = Find<QCheckBox>("VarYCheck");
  struct Case {
    int element;
    bool acrossEnabled, downEnabled, downChecked;
    std::string storedAcross, storedDown;
  };
  for (const Case& c : std::vector<Case>{{0, true, true, false, "", ""},
                                         {6, true, false, true, "", "1"},
                                         {5, false, false, false, "", ""}}) {
    Select(c.element);
    EXPECT_EQ(across->isEnabled(), c.acrossEnabled) << c.element;
    EXPECT_EQ(down->isEnabled(), c.downEnabled) << c.element;
    EXPECT_EQ(down->isChecked(), c.downChecked) << c.element;
    EXPECT_EQ(across->isChecked(), c.storedAcross == "1") << c.element;
    EXPECT_EQ(ParGet(El(c.element).props, "varx"), c.storedAcross) << c.element;
    EXPECT_EQ(ParGet(El(c.element).props, "vary"), c.storedDown) << c.element;
  }
  // A text keeps what the user sets.
  Select(0);
  down->setChecked(true);
  Select(6);
  Select(0);
  EXPECT_TRUE(down->isChecked());
  EXPECT_EQ(ParGet(El(0).props, "vary"), "1");
}

// The wizard window as the wizards subsystem makes it: it finishes or is cancelled.
class ChartWizard : public WizardWindowBase {
 public:
  ChartWizard() {
    auto* c = new ui::CommandButton("Cancel", this);
    c->setObjectName("CancelButt");
  }
  void OkClick() override {
    SetCancelMark("0");
    Finish(true);
  }

 protected:
  void Init() override { SetCancelMark("0"); }
};

TEST_F(PropertyEditorsTest, TheChartWizardGetsTheFormAndSettingsAndHandsItsChoiceBack) {
  CHosts() = CommandsHosts{};
  CHosts().createWizardWindow = [] { return std::make_unique<ChartWizard>(); };
  const layouteditor::EditorQuestions q = layouteditor::DefaultQuestions();
  platform::dialogs::ScriptedAnswers script;
  struct Case {
    int16_t kind;
    std::string current;
    bool finish;
    std::optional<std::string> expected;
  };
  for (const Case& c : std::vector<Case>{{12, "", true, std::string("type=pie")},
                                         {11, "type=bar;series=2", true, std::string("type=pie")},
                                         {11, "type=bar", false, std::nullopt}}) {
    QString given, form, startProps;
    // Finished with OK, or cancelled.
    script.Add(platform::dialogs::Answer::Modal(c.finish ? 1 : 0, [&](QDialog& d) {
      auto& w = dynamic_cast<WizardWindowBase&>(d);
      given = w.WizPicTag;
      form = QString::fromStdString(WizardChartFormId());
      startProps = QString::fromStdString(WizardChartProps());
      WizardChartProps() = "type=pie";
    }));
    EXPECT_EQ(q.chartWizard(c.kind, kFruitForm, c.current), c.expected) << c.kind << " " << c.finish;
    EXPECT_EQ(form.toStdString(), std::to_string(kFruitForm));
    EXPECT_EQ(startProps.toStdString(), c.current);
    EXPECT_EQ(given.toStdString(), std::to_string(kFruitForm));
  }
  EXPECT_EQ(script.Remaining(), 0);
  CHosts() = CommandsHosts{};
}

}  // namespace
}  // namespace qen::test
