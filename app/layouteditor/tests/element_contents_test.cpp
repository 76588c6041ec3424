// What an element holds, set through the editor's real dialogs: formulas written in the
// formula editor with the fields picked by name, data fields off the records area that read
// a fixed record or the record a variable names, the buttons that show their colour, field
// and formula, and the line spacing and justification of texts. Each edit is printed to a
// PDF and read back with poppler's tools.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextOption>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "app/commands/commands_hosts.h"
#include "app/commands/folder_picker.h"
#include "app/commands/input_form.h"
#include "app/commands/launchers.h"
#include "app/commands/list_picker.h"
#include "app/core/fonts.h"
#include "app/core/property_string.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/queries.h"
#include "app/formula/formula_form.h"
#include "app/layout/print_document.h"
#include "app/layouteditor/tests/editor_fixture.h"
#include "controls/inputdialogs/color_form.h"
#include "controls/formulaedit/text_formula_edit.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/colour.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/tree_view.h"
#include "plotvane/chart_dialogs.h"
#include "plotvane/chart_feed.h"
#include "plotvane/chart_props.h"
#include "plotcore.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using platform::dialogs::ScriptedAnswers;

const QString kPrice = QStringLiteral("Prix été");

// Types the text into the widget key by key, as a keyboard with accents does.
void Type(QWidget* widget, const QString& text) {
  for (const QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, ch.isSpace() ? Qt::Key_Space : Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, ch.isSpace() ? Qt::Key_Space : Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &release);
  }
}

// Chooses the entry with the text in the program's list picker and confirms it.
void ChooseInList(QDialog& d, const QString& text) {
  auto& picker = dynamic_cast<SelectFieldForm&>(d);
  QTreeWidgetItem* found = nullptr;
  for (int i = 0; i < picker.lv1->topLevelItemCount(); ++i)
    if (picker.lv1->topLevelItem(i)->text(0) == text) found = picker.lv1->topLevelItem(i);
  ASSERT_NE(found, nullptr) << text.toStdString();
  picker.lv1->setCurrentItem(found);
  picker.OkButt->click();
}

class ElementContentsTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // The editor asks through the program's own dialogs here; the script answers them.
    layouteditor::Questions() = layouteditor::DefaultQuestions();
    for (FormElement& el : Eng().FormTable[1].elements)
      if (el.id == kFruitAmount) el.name = platform::codepage::B(kPrice);
    apple_ = AddFruit("Apple", "3.5", "G");
    cherry_ = AddFruit("Cherry", "87.25", "G");
    const int t = CreateTemplateForForm(kFruitForm, "Tarifs");
    LayoutArea& records = AreaOf(t, kSlotRecords);
    records.height = 600;
    Add(records, kLayoutData, 100, 100, 2000, 300, {{"field", std::to_string(kFruitName)}});
    AreaOf(t, kSlotSummary).height = 3000;
    records_ = records.id;
    summary_ = AreaOf(t, kSlotSummary).id;
  }

  template <class W>
  W* Find(const char* name) {
    W* w = window_->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void Trigger(const char* action) {
    QAction* a = window_->findChild<QAction*>(QString::fromLatin1(action));
    ASSERT_NE(a, nullptr) << action;
    a->trigger();
  }
  void Picture(const QString& state) {
    window_->repaint();
    QApplication::processEvents();
    EXPECT_TRUE(window_->grab().save(ui::test::outputFolder() + "/AreaForm_" + state + ".png"));
  }
  // The template printed from the top folder; the text pdftotext reads back.
  QString PrintedText(const std::string& file, bool bbox = false) {
    EXPECT_TRUE(window_->Save());
    const QString pdf = QString::fromStdString(Path(file));
    std::string error;
    EXPECT_TRUE(PrintTemplateToPdf("Tarifs", kTopFolderId, pdf, error)) << error;
    QStringList args;
    if (bbox) args << "-bbox";
    return RunTool(Tool("pdftotext"), args << pdf << "-");
  }
  int Last() { return ElementsInUse(M().area) - 1; }
  std::string Source(int index) { return neGetFormulaSource(El(index).formula); }

  ScriptedAnswers script_;
  int32_t apple_ = 0, cherry_ = 0, records_ = 0, summary_ = 0;
};

// The formula editor's answer: the field chosen from its field menu by name, then typed on.
Answer WriteFormula(const QString& typed, const char* galleryState = nullptr) {
  return Answer::Modal(1, [typed, galleryState](QDialog& d) {
    auto& editor = dynamic_cast<CodeForm&>(d);
    // Opened for a layout element: its print functions are offered.
    EXPECT_TRUE(editor.findChild<QPushButton*>("SpecButt")->isVisibleTo(&editor));
    editor.CodeText()->setText(QString());
    editor.findChild<QPushButton*>("EButt")->click();
    QMenu* fields = editor.Menu("mnuE2");
    ASSERT_NE(fields, nullptr);
    EXPECT_TRUE(ui::DialogDriver::chooseEntry(*fields, kPrice));
    QApplication::processEvents();
    QTest::keyClicks(editor.CodeText()->richText(), typed);
    if (galleryState) {
      editor.show();
      QApplication::processEvents();
      EXPECT_TRUE(editor.grab().save(ui::test::outputFolder() + "/CodeForm_" + galleryState + ".png"));
    }
    editor.findChild<QPushButton*>("RealOkButt")->click();
  });
}

TEST_F(ElementContentsTest, AFormulaIsWrittenInTheFormulaEditorWithItsFieldsByName) {
  Open(records_);
  const int before = ElementsInUse(M().area);
  // Cancelled: no element.
  script_.Add(Answer::Modal(0, [](QDialog& d) { d.findChild<QPushButton*>("CancelButt")->click(); }));
  Trigger("add_2");
  EXPECT_EQ(ElementsInUse(M().area), before);

  script_.Add(WriteFormula("*10", "layout_element"));
  Trigger("add_2");
  ASSERT_EQ(ElementsInUse(M().area), before + 1);
  const int f = Last();
  EXPECT_EQ(El(f).kind, kLayoutFormula);
  EXPECT_EQ(Source(f), platform::codepage::B(QStringLiteral("[Prix été]*10")));
  auto* button = Find<QPushButton>("taMathButt");
  EXPECT_EQ(button->text(), QStringLiteral("[Prix été]*10"));
  Picture("formula_button");

  // An existing formula opens in the editor as it stands; a cancel keeps it.
  const std::string stored = El(f).formula;
  QString shown;
  script_.Add(Answer::Modal(0, [&shown](QDialog& d) {
    shown = dynamic_cast<CodeForm&>(d).CodeText()->Text();
    d.findChild<QPushButton*>("CancelButt")->click();
  }));
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(shown, QStringLiteral("[Prix été]*10"));
  EXPECT_EQ(El(f).formula, stored);
  script_.Add(WriteFormula("*100"));
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(Source(f), platform::codepage::B(QStringLiteral("[Prix été]*100")));
  EXPECT_EQ(button->text(), QStringLiteral("[Prix été]*100"));
  EXPECT_EQ(script_.Remaining(), 0);

  // Each record prints its own price times 100.
  const QString text = PrintedText("formula.pdf");
  EXPECT_TRUE(text.contains("350")) << text.toStdString();
  EXPECT_TRUE(text.contains("8725")) << text.toStdString();
}

TEST_F(ElementContentsTest, ADataFieldOffTheRecordsAreaReadsAFixedRecordOrAVariablesRecord) {
  Open(summary_);
  ASSERT_EQ(M().slot, kSlotSummary);
  const int before = ElementsInUse(M().area);
  QString question;
  const auto choose = [&question](int option) {
    return Answer::Modal(1, [&question, option](QDialog& d) {
      auto& form = dynamic_cast<InputForm&>(d);
      question = form.Label1->text();
      EXPECT_EQ(form.TValOpt[0]->text(), txtGet(3758, 1));
      EXPECT_EQ(form.TValOpt[1]->text(), txtGet(3758, 2));
      if (option == 0) form.OkButt->click();
      else form.TValOpt[option]->click();
    });
  };
  const auto pickRecord = [](int32_t id) {
    return Answer::Modal(1, [id](QDialog& d) {
      auto& picker = dynamic_cast<SelectRootForm&>(d);
      // The fruits lie in the top folder, not in the sub-folder the picker opens at.
      picker.RootList_NodeClick(QStringLiteral("root%1").arg(kTopFolderId));
      ASSERT_TRUE(picker.RecordList->setCurrentRow(picker.RecordList->findRecordRow(id)));
      picker.OkButt->click();
    });
  };
  const auto pickField = [] { return Answer::Modal(1, [](QDialog& d) { ChooseInList(d, kPrice); }); };

  // The question cancelled, then the record picker cancelled: nothing is added.
  script_.Add(Answer::Modal(0, [](QDialog& d) { dynamic_cast<InputForm&>(d).CancelButt->click(); }));
  Trigger("add_1");
  script_.Add(choose(0));
  script_.Add(Answer::Modal(0, [](QDialog& d) { dynamic_cast<SelectRootForm&>(d).CancelButt->click(); }));
  Trigger("add_1");
  EXPECT_EQ(ElementsInUse(M().area), before);
  EXPECT_EQ(question, txtGet(3774, 0));

  // A fixed record: Cherry, and its price field.
  script_.Add(choose(0)).Add(pickRecord(cherry_)).Add(pickField());
  Trigger("add_1");
  ASSERT_EQ(ElementsInUse(M().area), before + 1);
  const int fixed = Last();
  const std::map<std::string, std::string> fixedKeys = {{"rec_source", "1"},
                                                         {"rec_source_id", std::to_string(cherry_)},
                                                         {"rec_source_form", std::to_string(kFruitForm)},
                                                         {"rec_source_var", ""},
                                                         {"field", std::to_string(kFruitAmount)}};
  for (const auto& [key, value] : fixedKeys) EXPECT_EQ(ParGet(El(fixed).props, key), value) << key;
  EXPECT_EQ(Find<QComboBox>("taRecCombo")->currentIndex(), 1);
  EXPECT_EQ(Find<QPushButton>("taFieldButt")->text(), kPrice);
  Picture("record_source");

  // A record from a variable: its name, the form of its records (of two), the field.
  UserForm& stays = Eng().FormTable[2];
  stays.id = 2;
  stays.name = platform::codepage::B(QStringLiteral("Séjours"));
  stays.elements.assign(1, FormElement{});
  stays.elements[0].id = 20;
  stays.elements[0].kind = kElText;
  stays.elements[0].name = platform::codepage::B(QStringLiteral("Nuitées"));
  stays.elementCount = 1;
  Eng().HeadData.formCount = 2;
  script_.Add(choose(1));
  script_.Add(Answer::Modal(1, [](QDialog& d) {
    auto& form = dynamic_cast<InputForm&>(d);
    form.Text1->setText(QStringLiteral("séjour_id"));
    form.OkButt->click();
  }));
  script_.Add(Answer::Modal(1, [](QDialog& d) { ChooseInList(d, QStringLiteral("Fruit")); }));
  script_.Add(pickField());
  M().viewTop = 600;  // the new element goes below the first
  Trigger("add_1");
  ASSERT_EQ(ElementsInUse(M().area), before + 2);
  const int variable = Last();
  const std::string variableName = platform::codepage::B(QStringLiteral("séjour_id"));
  const std::map<std::string, std::string> varKeys = {{"rec_source", "2"},
                                                      {"rec_source_id", ""},
                                                      {"rec_source_form", std::to_string(kFruitForm)},
                                                      {"rec_source_var", variableName},
                                                      {"field", std::to_string(kFruitAmount)}};
  for (const auto& [key, value] : varKeys) EXPECT_EQ(ParGet(El(variable).props, key), value) << key;
  EXPECT_EQ(Find<QPushButton>("taFieldButt")->text(), kPrice);

  // The combo changes an element's source the same way; an empty variable undoes it.
  M().SelectElements({fixed});
  window_->Changed();
  auto* combo = Find<QComboBox>("taRecCombo");
  script_.Add(Answer::Modal(1, [](QDialog& d) {
    auto& form = dynamic_cast<InputForm&>(d);
    form.Text1->setText(QString());
    form.OkButt->click();
  }));
  QTest::keyClick(combo, Qt::Key_Down);
  EXPECT_EQ(ParGet(El(fixed).props, "rec_source"), "1");
  EXPECT_EQ(ParGet(El(fixed).props, "rec_source_id"), std::to_string(cherry_));
  EXPECT_EQ(combo->currentIndex(), 1);
  EXPECT_EQ(script_.Remaining(), 0);
  EXPECT_EQ(script_.Unanswered(), 0);

  // Printed, the summary shows Cherry's price and the price of the record the variable
  // names, Apple's (the records area prints only names).
  Hosts().variableValue = [this, variableName](const FormulaVariables*, const std::string& key, bool) {
    return key == variableName ? std::to_string(apple_) : std::string();
  };
  const QString text = PrintedText("sources.pdf");
  Hosts().variableValue = nullptr;
  EXPECT_TRUE(text.contains("87.25")) << text.toStdString();
  EXPECT_TRUE(text.contains("3.5")) << text.toStdString();
  EXPECT_FALSE(text.contains("Incorrect")) << text.toStdString();
}

// The colour of a swatch icon at a point.
QColor IconPixel(QPushButton* button, QPoint at) {
  const QImage image = button->icon().pixmap(QSize(28, 16)).toImage();
  return image.pixelColor(at);
}

TEST_F(ElementContentsTest, TheButtonsShowTheirColourTheFieldAndTheFormula) {
  LayoutArea& records = Eng().LayoutAreas[static_cast<size_t>(*FindAreaIndex(records_))];
  Add(records, kLayoutText, 2500, 100, 2000, 300, {{"text", "Tarif"}, {"bkcol", std::to_string(kNoBackground)}});
  Add(records, kLayoutData, 5000, 100, 2000, 300, {{"field", "99"}});  // a field the form lost
  Open(records_);
  M().SelectElements({1});
  window_->Changed();
  auto* text = Find<QPushButton>("taColPic");
  auto* background = Find<QPushButton>("taColBkPic");
  // Black text on no background: a black box, a white one crossed out.
  EXPECT_EQ(IconPixel(text, {14, 8}), QColor(Qt::black));
  EXPECT_EQ(IconPixel(background, {5, 4}), QColor(Qt::white));
  int crossed = 0;
  const QImage none = background->icon().pixmap(QSize(28, 16)).toImage();
  for (int y = 0; y < none.height(); ++y)
    for (int x = 0; x < none.width(); ++x) {
      const QColor c = none.pixelColor(x, y);
      crossed += c.red() > 150 && c.green() < 80;
    }
  EXPECT_GT(crossed, 20);
  struct Case {
    QPushButton* button;
    const char* key;
    int32_t chosen;
    QColor shown;
  };
  for (const Case& c : std::vector<Case>{{text, "col", ui::rgb(200, 30, 30), QColor(200, 30, 30)},
                                         {background, "bkcol", ui::rgb(40, 90, 220), QColor(40, 90, 220)}}) {
    ui::DialogDriver::onNextDialog([&c](QDialog& d) {
      auto& form = dynamic_cast<QEN_INPUT_NS::ColorForm&>(d);
      form.SetCurCol(c.chosen);
      form.pressOk();
    });
    QTest::mouseClick(c.button, Qt::LeftButton);
    EXPECT_EQ(ParGetNum(El(1).props, c.key), c.chosen) << c.key;
    EXPECT_EQ(IconPixel(c.button, {14, 8}), c.shown) << c.key;
    EXPECT_EQ(IconPixel(c.button, {5, 4}), c.shown) << c.key;
  }
  Find<QTabWidget>("ElPropList")->setCurrentIndex(2);
  Picture("colours");

  // The field button names the field, in the form the element reads; a lost one says so.
  struct FieldCase {
    int element;
    QString caption;
  };
  for (const FieldCase& c : std::vector<FieldCase>{{0, QStringLiteral("Name")}, {2, txtGet(3763, 18)}}) {
    M().SelectElements({c.element});
    window_->Changed();
    EXPECT_EQ(Find<QPushButton>("taFieldButt")->text(), c.caption) << c.element;
  }
  script_.Add(Answer::Modal(1, [](QDialog& d) { ChooseInList(d, kPrice); }));
  QTest::mouseClick(Find<QPushButton>("taFieldButt"), Qt::LeftButton);
  EXPECT_EQ(ParGetNum(El(2).props, "field"), kFruitAmount);
  EXPECT_EQ(Find<QPushButton>("taFieldButt")->text(), kPrice);
  Find<QTabWidget>("ElPropList")->setCurrentIndex(0);
  Picture("field_button");

  // A long formula is cut to the panel with the whole of it as the tip.
  LayoutElement& f = Add(M().area, kLayoutFormula, 100, 300, 2000, 300);
  QString longSource = QStringLiteral("[Prix été]");
  for (int i = 0; i < 30; ++i) longSource += QStringLiteral("+[Prix été]");
  SetFormula(f, platform::codepage::B(longSource));
  M().SelectElements({Last()});
  window_->Changed();
  auto* formula = Find<QPushButton>("taMathButt");
  EXPECT_EQ(formula->toolTip(), longSource);
  EXPECT_TRUE(formula->text().endsWith(QChar(0x2026))) << formula->text().toStdString();
  EXPECT_LE(formula->fontMetrics().horizontalAdvance(formula->text()), Find<QTabWidget>("ElPropList")->width());
}

// The words pdftotext finds, with their boxes (points).
struct Word {
  QString text;
  double x0, y0, x1;
};
std::vector<Word> Words(const QString& bbox) {
  std::vector<Word> words;
  static const QRegularExpression re(
      QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>)re"));
  for (auto it = re.globalMatch(bbox); it.hasNext();) {
    const auto m = it.next();
    words.push_back({m.captured(4), m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble()});
  }
  return words;
}
// The lines of a block of words: top, left edge and right edge of each, top to bottom.
struct Line {
  double top, left, right;
};
std::vector<Line> Lines(const std::vector<Word>& words) {
  std::vector<Line> lines;
  for (const Word& w : words) {
    auto it = std::find_if(lines.begin(), lines.end(), [&w](const Line& l) { return std::fabs(l.top - w.y0) < 1; });
    if (it == lines.end()) lines.push_back({w.y0, w.x0, w.x1});
    else it->left = std::min(it->left, w.x0), it->right = std::max(it->right, w.x1);
  }
  std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.top < b.top; });
  return lines;
}

TEST_F(ElementContentsTest, LineSpacingAndJustificationAreSetStoredAndPrinted) {
  const QString words =
      QStringLiteral("Prix été à la nuitée pour deux personnes avec petit déjeuner compris et taxe de séjour");
  std::string bytes = platform::codepage::B(words);
  LayoutArea& summary = Eng().LayoutAreas[static_cast<size_t>(*FindAreaIndex(summary_))];
  // The same text twice: plain (left, single spacing) beside the one set in the panel.
  summary.height = 5000;
  Add(summary, kLayoutText, 100, 100, 2600, 4800, {{"text", bytes}});
  Add(summary, kLayoutText, 3500, 100, 2600, 4800, {{"text", "x"}});
  Open(summary_);
  M().SelectElements({1});
  window_->Changed();
  auto* box = Find<QPlainTextEdit>("taTextText");
  box->selectAll();
  Type(box, words);
  EXPECT_EQ(ParGet(El(1).props, "text"), bytes);
  EXPECT_TRUE(Find<QLabel>("ArPropLab")->text().contains(QStringLiteral("Prix été")));  // the title follows
  Find<QTabWidget>("ElPropList")->setCurrentIndex(3);
  auto* align = Find<QComboBox>("taAlignCombo");
  // In the order of the stored numbers, justified last.
  QStringList captions;
  for (int i = 0; i < align->count(); ++i) captions << align->itemText(i);
  EXPECT_EQ(captions, QStringList({txtGet(3762, 2), txtGet(3762, 4), txtGet(3762, 3), txtGet(3774, 3)}));
  align->setFocus();
  for (const char* stored : {"1", "2", "3"}) {
    QTest::keyClick(align, Qt::Key_Down);
    EXPECT_EQ(ParGet(El(1).props, "talign"), stored);
  }
  // The text typed where it stands is aligned as it prints.
  struct InPlace {
    int index;
    Qt::Alignment shown;
  };
  const std::vector<InPlace> inPlace = {
      {1, Qt::AlignRight}, {2, Qt::AlignHCenter}, {3, Qt::AlignJustify}, {0, Qt::AlignLeft}};
  for (const InPlace& c : inPlace) {
    align->setCurrentIndex(c.index);
    emit align->activated(c.index);
    QTest::keyClick(window_.get(), Qt::Key_F2);
    auto* inplace = qobject_cast<QPlainTextEdit*>(window_->InPlaceEditor());
    ASSERT_NE(inplace, nullptr);
    EXPECT_EQ(inplace->document()->defaultTextOption().alignment() & Qt::AlignHorizontal_Mask, c.shown) << c.index;
    QTest::keyClick(inplace, Qt::Key_Escape);
  }
  align->setCurrentIndex(3);
  emit align->activated(3);
  auto* spacing = Find<QComboBox>("taLineSpace");
  spacing->lineEdit()->selectAll();
  QTest::keyClicks(spacing->lineEdit(), "2");
  EXPECT_EQ(ParGet(El(1).props, "linespace"), "2");
  Picture("font_page");
  // Selected again, the panel shows what is stored.
  M().SelectElements({0});
  window_->Changed();
  EXPECT_EQ(spacing->currentText(), QStringLiteral("1"));  // a new element's own spacing
  EXPECT_EQ(align->currentIndex(), 0);
  M().SelectElements({1});
  window_->Changed();
  EXPECT_EQ(spacing->currentText(), QStringLiteral("2"));
  EXPECT_EQ(align->currentIndex(), 3);

  const std::vector<Word> printed = Words(PrintedText("spacing.pdf", true));
  std::vector<Word> plain, set;
  double split = 0;
  for (const Word& w : printed)
    if (w.text == QStringLiteral("Prix") && w.x0 > split) split = w.x0;
  const QStringList ours = words.split(QLatin1Char(' '));
  for (const Word& w : printed)
    if (ours.contains(w.text)) (w.x0 < split - 1 ? plain : set).push_back(w);
  const std::vector<Line> a = Lines(plain), b = Lines(set);
  ASSERT_GE(a.size(), 3u) << printed.size();
  ASSERT_EQ(b.size(), a.size());
  // Twice the pitch of the plain text.
  const double pitchA = (a.back().top - a.front().top) / static_cast<double>(a.size() - 1);
  const double pitchB = (b.back().top - b.front().top) / static_cast<double>(b.size() - 1);
  EXPECT_NEAR(pitchB, 2 * pitchA, 1.0);
  // Justified: every line but the last reaches the right edge; left-aligned lines end
  // where their words do.
  double leftRaggedness = 0;
  for (size_t i = 0; i + 1 < b.size(); ++i) {
    EXPECT_NEAR(b[i].right, b.front().right, 1.5) << i;
    EXPECT_NEAR(b[i].left, b.front().left, 0.5) << i;
    leftRaggedness = std::max(leftRaggedness, std::fabs(a[i].right - a.front().right));
  }
  EXPECT_GT(leftRaggedness, 5);
  EXPECT_LT(b.back().right, b.front().right - 5);
}

// The wizard window as the wizards subsystem makes it: finished with OK.
class FinishingWizard : public WizardWindowBase {
 public:
  void OkClick() override {
    SetCancelMark("0");
    Finish(true);
  }

 protected:
  void Init() override { SetCancelMark("0"); }
};

// A chart kept with empty settings (as older files hold them) is drawn with the chart
// control's defaults. Its settings dialog opens on them; left without OK, it must leave the
// element as stored: no defaults written in, nothing else touched. New data from the chart
// wizard and OK in the settings dialog store whole settings.
TEST_F(ElementContentsTest, AChartsSettingsDialogLeftWithoutOkKeepsTheStoredSettings) {
  LayoutArea& summary = Eng().LayoutAreas[static_cast<size_t>(*FindAreaIndex(summary_))];
  Add(summary, kLayoutChart, 510, 405, 6000, 1995,
      {{"chart_arg", std::to_string(kFruitName)}, {"chart_val0", std::to_string(kFruitAmount)}});
  const int chart = ElementsInUse(summary) - 1;
  summary.elements[static_cast<size_t>(chart)].formula.clear();
  const LayoutElement stored = summary.elements[static_cast<size_t>(chart)];
  // Beside it a chart of the same size set to the defaults: the editor draws both alike.
  summary.height = 5400;
  Add(summary, kLayoutChart, 510, 2805, 6000, 1995,
      {{"chart_arg", std::to_string(kFruitName)}, {"chart_val0", std::to_string(kFruitAmount)}})
      .formula = platform::codepage::B(plotvane::DefaultChartProperties());
  Open(summary_);
  C()->repaint();
  const QImage canvas = C()->grab().toImage();
  const QRect emptyBox(At(510, 405), At(6510, 2400)), defaultsBox(At(510, 2805), At(6510, 4800));
  ASSERT_EQ(emptyBox.size(), defaultsBox.size());
  EXPECT_TRUE(canvas.copy(emptyBox) == canvas.copy(defaultsBox))
      << "the chart without settings is not drawn as the defaults draw it";
  QTest::mouseClick(C(), Qt::LeftButton, Qt::NoModifier, At(3000, 1400));
  ASSERT_EQ(M().selected, chart) << "a click on the chart does not select it";
  auto* settings = Find<QPushButton>("ChartButt0");
  ASSERT_TRUE(settings->isVisible());
  Picture("chart_empty_settings");
  struct Case {
    const char* how;
    std::function<void(QDialog&)> leave;
  };
  const Case cases[] = {
      {"Cancel", [](QDialog& d) { d.findChild<QPushButton*>("CancelButt")->click(); }},
      {"the close box", [](QDialog& d) { d.close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    bool shown = false;
    script_.Add(Answer::Modal(0, [&](QDialog& d) {
      shown = dynamic_cast<plotvane::OptForm*>(&d) != nullptr;
      d.show();
      QApplication::processEvents();
      c.leave(d);
    }));
    QTest::mouseClick(settings, Qt::LeftButton);
    EXPECT_TRUE(shown) << "the settings button opened no chart settings";
    EXPECT_EQ(El(chart).formula, stored.formula) << "defaults were written into the element";
    EXPECT_EQ(El(chart).props, stored.props);
    EXPECT_EQ(std::tie(El(chart).x, El(chart).y, El(chart).width, El(chart).height),
              std::tie(stored.x, stored.y, stored.width, stored.height));
  }
  ASSERT_TRUE(window_->Save());
  EXPECT_EQ(Eng().LayoutAreas[static_cast<size_t>(*FindAreaIndex(summary_))].elements[static_cast<size_t>(chart)].formula,
            stored.formula);

  // New data from the chart wizard names the series after its field inside whole settings:
  // the defaults the chart was drawn with, not the captions alone.
  CHosts().createWizardWindow = [] { return std::make_unique<FinishingWizard>(); };
  script_.Add(Answer::Modal(1, [](QDialog&) {
    std::string chosen;
    ParSet(chosen, "chart_arg", std::to_string(kFruitName));
    ParSet(chosen, "chart_val0", std::to_string(kFruitAmount));
    WizardChartProps() = chosen;
  }));
  QTest::mouseClick(Find<QPushButton>("ChartButt1"), Qt::LeftButton);
  // The wizard window is kept for the next wizard of the program run: not this one's.
  CHosts().createWizardWindow = nullptr;
  ResetWizardPosition();
  EXPECT_EQ(script_.Remaining(), 0);
  {
    const QString now = platform::codepage::Q(El(chart).formula);
    QString expected = plotvane::DefaultChartProperties();
    for (int i = 0; i < 4; ++i) {
      const QString key = QStringLiteral("ser%1_text").arg(i);
      plotvane::PicParSet(expected, key, plotvane::PicParGet(now, key));
    }
    EXPECT_EQ(now, expected) << "the settings are not the defaults with the series captions";
    EXPECT_EQ(plotvane::PicParGet(now, QStringLiteral("ser0_text")), kPrice);
  }

  // OK after the legend is ticked on its page stores the settings the dialog shows.
  bool legendOn = false;
  script_.Add(Answer::Modal(1, [&](QDialog& d) {
    d.show();
    QApplication::processEvents();
    auto* tabs = d.findChild<QTabBar*>(QStringLiteral("TabStrip1"));
    ASSERT_NE(tabs, nullptr);
    for (int i = 0; i < tabs->count(); ++i)
      if (tabs->tabText(i).remove(QLatin1Char('&')) == QStringLiteral("Legend"))
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(i).center());
    auto* draw = d.findChild<QCheckBox*>(QStringLiteral("LegCheck(0)"));
    ASSERT_NE(draw, nullptr);
    ASSERT_TRUE(draw->isVisible()) << "the Legend page shows no Draw Legend";
    const bool was = draw->isChecked();
    QTest::mouseClick(draw, Qt::LeftButton, Qt::NoModifier, QPoint(8, draw->height() / 2));
    legendOn = draw->isChecked();
    EXPECT_NE(legendOn, was);
    EXPECT_TRUE(d.grab().save(ui::test::outputFolder() + "/OptForm_empty_settings_legend.png"));
    d.findChild<QPushButton*>("OkButt")->click();
  }));
  QTest::mouseClick(settings, Qt::LeftButton);
  EXPECT_EQ(script_.Remaining(), 0);
  ASSERT_FALSE(El(chart).formula.empty());
  EXPECT_EQ(plotvane::PicParGet(platform::codepage::Q(El(chart).formula), "leg"), legendOn ? "1" : "0");
}

// The text the chart engine draws for the first series, read the way it reads it: the
// series name's bytes in the code page of the legend font's character set.
QString EngineSeriesName() {
  const auto read = [](auto get) {
    std::string out(256, '\0');
    int32_t size = static_cast<int32_t>(out.size());
    if (get(out.data(), &size) != 0) return std::string();
    out.resize(static_cast<size_t>(std::min<int32_t>(size, 255)));
    return out;
  };
  const int16_t series = 0;
  const std::string name = read([&](char* out, int32_t* size) { return XqgSerGetVarN(&series, "Name", out, size); });
  const QString font = QString::fromLatin1(read([](char* out, int32_t* size) { return XqgPicGetVarN("Leg_TFont", out, size); }));
  const int charset = font.section(QStringLiteral("Charset*"), 1).section(QLatin1Char('*'), 0, 0).toInt();
  return platform::codepage::CodePage::Get(platform::codepage::CodePageForCharset(charset)).ToQString(name);
}

// With the Cyrillic character set chosen, a chart whose series is named in Cyrillic letters
// shows that name in the preview of its settings dialog opened from the editor, as the
// printout of the template shows it, not as marks of a Western code page.
TEST_F(ElementContentsTest, AChartsSettingsPreviewDrawsItsTextsInTheCharacterSetThePrintoutUses) {
  const int16_t charsetBefore = Settings().CurrentCharset;
  SetCurrentCharset(204);
  struct Restore {
    int16_t charset;
    ~Restore() { SetCurrentCharset(charset); }
  } restore{charsetBefore};
  const QString name = QStringLiteral("\u0426\u0435\u043D\u0430 \u043B\u0435\u0442\u043E\u043C");
  QString settings = plotvane::DefaultChartProperties();
  plotvane::PicParSet(settings, QStringLiteral("ser0_text"), name);
  LayoutArea& summary = Eng().LayoutAreas[static_cast<size_t>(*FindAreaIndex(summary_))];
  Add(summary, kLayoutChart, 510, 405, 6000, 1995,
      {{"chart_arg", std::to_string(kFruitName)}, {"chart_val0", std::to_string(kFruitAmount)}})
      .formula = platform::codepage::B(settings);
  const int chart = ElementsInUse(summary) - 1;
  Open(summary_);
  QTest::mouseClick(C(), Qt::LeftButton, Qt::NoModifier, At(3000, 1400));
  ASSERT_EQ(M().selected, chart) << "a click on the chart does not select it";
  QString previewed;
  bool shown = false;
  script_.Add(Answer::Modal(0, [&](QDialog& d) {
    shown = dynamic_cast<plotvane::OptForm*>(&d) != nullptr;
    d.show();
    QApplication::processEvents();
    d.repaint();
    previewed = EngineSeriesName();
    EXPECT_TRUE(d.grab().save(ui::test::outputFolder() + "/OptForm_cyrillic_series.png"));
    d.findChild<QPushButton*>("CancelButt")->click();
  }));
  QTest::mouseClick(Find<QPushButton>("ChartButt0"), Qt::LeftButton);
  ASSERT_TRUE(shown) << "the settings button opened no chart settings";
  EXPECT_EQ(script_.Remaining(), 0);
  EXPECT_EQ(previewed, name) << "the preview draws the series name in another code page";

  // The printout draws it so, in its legend.
  const QString printed = PrintedText("cyrillic_chart.pdf");
  EXPECT_TRUE(printed.contains(name)) << printed.toStdString();
  EXPECT_EQ(EngineSeriesName(), previewed) << "the printout and the preview draw the series name differently";
}

}  // namespace
}  // namespace qen::test
