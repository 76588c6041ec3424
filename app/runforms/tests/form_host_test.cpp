// The form host on the fixture database: every element kind drawn and bound, edits stored
// and propagated, access rules and rights, related-records grids, pictures.
#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/status_bar.h"
#include "app/formula/builtin_functions.h"
#include "app/formula/compiler.h"
#include "app/engine/queries.h"
#include "app/formula/function_table.h"
#include "app/runforms/form_widgets.h"
#include "app/runforms/tests/form_fixture.h"
#include "app/sheets/sheet_defaults.h"
#include "app/sheets/sheet_records.h"
#include "app/sheets/sheet_rows.h"
#include "controls/image/glimmet.h"
#include "platform/ui/action_button.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/units.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using platform::dialogs::ScriptedAnswers;
using runforms::FormHost;

class FormHostTest : public FormFixture {
 protected:
  template <typename T>
  static T* Control(FormHost& host, int32_t id) {
    auto* w = dynamic_cast<T*>(host.ElementControl(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
  }
  // The element of the test form with the id; null when it has none.
  static FormElement* FormElementWithId(int32_t id) {
    for (FormElement& el : Eng().FormTable[1].elements)
      if (el.id == id) return &el;
    return nullptr;
  }
  static void Activate(QWidget& w) {
    w.activateWindow();
    QApplication::setActiveWindow(&w);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
  }
  // A point inside a row of a grid, in its viewport.
  static QPoint RowPoint(ui::RecordGrid& grid, int row) {
    for (int c = 0; c < grid.model()->columnCount(); ++c) {
      const QRect cell = grid.visualRect(grid.model()->index(row, c));
      if (cell.width() > 0 && cell.height() > 0) return cell.center();
    }
    ADD_FAILURE() << "row " << row << " is not in view";
    return {};
  }
  static void Commit(QWidget* leave, QWidget* to) {
    leave->setFocus();
    QApplication::processEvents();
    to->setFocus();
    QApplication::processEvents();
  }
};

TEST_F(FormHostTest, EveryElementKindIsDrawnWithItsPropertiesAndValue) {
  const int32_t anna = MakePerson("Anna", "1990-04-12", "34", "Kiel", true, "Chess\r\nTennis");
  const int32_t bert = MakePerson("Bert", "", "", "Hamburg", false, "");
  AddLibraryPicture("logo", QColor(200, 120, 40));
  ParSet(Eng().FormTable[1].elements[15].props, "stim_pic", "logo");
  // Anna's photo, stored through the picture element.
  FormHost host(true);
  host.resize(640, 440);
  DbRecord record = Record(anna);
  host.ShowRecord(&record);
  ASSERT_TRUE(host.StoreImageElFile(kPicture, MakePictureFile("anna.png", QColor(40, 120, 200), {120, 160}, "PNG"), true));
  ASSERT_TRUE(Eng().neSaveYqRec(&host, record, record));

  // One control array per kind; one member per element of the kind, named after the array.
  for (int kind = 0; kind < runforms::kElementKinds; ++kind) EXPECT_GE(host.KindControlCount(kind), 1) << kind;
  EXPECT_EQ(host.KindControl(kElText, 0)->objectName(), "SomeText(0)");
  EXPECT_EQ(host.KindControlCount(kElText), 4);

  auto* name = Control<ui::TextBox>(host, kName);
  EXPECT_EQ(name->text(), "Anna");
  EXPECT_EQ(name->toolTip(), QStringLiteral("The person's name (as \"Müller\")")) << "the tip is a text of the database";
  EXPECT_EQ(name->geometry(), QRect(1700 / 15, 300 / 15, 200, 20));
  EXPECT_EQ(Control<ui::TextBox>(host, kDate)->text().isEmpty(), false);
  EXPECT_EQ(Control<ui::Label>(host, kLabel)->Caption(), "Name:\n");
  EXPECT_EQ(Control<runforms::ButtonElement>(host, kLink)->Caption(), "https://example.org/Anna");
  auto* combo = Control<ui::ComboBox>(host, kCombo);
  EXPECT_EQ(combo->currentText(), "Kiel");
  EXPECT_EQ(combo->ListCount(), 3);
  EXPECT_EQ(Control<ui::CheckBox>(host, kFlag)->Value(), 1);
  EXPECT_TRUE(Control<QPlainTextEdit>(host, kMemo)->toPlainText().startsWith("Met Anna"));
  auto* list = Control<ui::ListBox>(host, kList);
  EXPECT_TRUE(list->Selected(0));
  EXPECT_FALSE(list->Selected(1));
  EXPECT_TRUE(list->Selected(2));
  EXPECT_EQ(Control<ui::ActionButton>(host, kAction)->Caption(), "Greet");
  EXPECT_EQ(Control<ui::TextBox>(host, kActionText)->text(), "");
  EXPECT_FALSE(Control<glimmet::Glimmet>(host, kPicture)->Picture().isNull());
  EXPECT_EQ(Control<glimmet::Glimmet>(host, kPicture)->Picture().size(), QSize(120, 160));
  EXPECT_EQ(Control<glimmet::Glimmet>(host, kStatic)->Picture().size(), QSize(96, 60));
  EXPECT_EQ(Control<glimmet::Glimmet>(host, kStatic)->Picture().pixelColor(2, 2), QColor(200, 120, 40));
  SaveGallery(host, "FormHost_anna");

  // Another record of the same form: no new layout; values follow; a city not in the list
  // is added as the last entry.
  const int layouts = host.layoutCount();
  DbRecord other = Record(bert);
  host.ShowRecord(&other);
  EXPECT_EQ(host.layoutCount(), layouts);
  EXPECT_EQ(name->text(), "Bert");
  EXPECT_EQ(combo->currentText(), "Hamburg");
  EXPECT_EQ(combo->ListCount(), 4);
  EXPECT_EQ(Control<ui::CheckBox>(host, kFlag)->Value(), 0);
  EXPECT_EQ(list->selectedItems().size(), 0);
  EXPECT_TRUE(Control<glimmet::Glimmet>(host, kPicture)->Picture().isNull());
  EXPECT_EQ(Control<runforms::ButtonElement>(host, kLink)->Caption(), "https://example.org/Bert");
  SaveGallery(host, "FormHost_bert");
  // Showing a record never changes it.
  EXPECT_FALSE(other.changed);
  EXPECT_FALSE(Eng().neIsRecordHeldHere(bert));
}

TEST_F(FormHostTest, EditsAreStoredCommittedOnFocusLossAndSurviveAReopen) {
  const int32_t id = MakePerson("Anna", "1990-04-12", "34", "Kiel", true, "Chess");
  FormHost host(false);
  host.resize(640, 440);
  host.show();
  Activate(host);
  DbRecord record = Record(id);
  std::vector<int32_t> changed;
  runforms::FormHosts().runElementOnChange = [&changed](FormHost&, DbRecord&, int32_t el) { changed.push_back(el); };
  host.ShowRecord(&record);

  auto* name = Control<ui::TextBox>(host, kName);
  auto* memo = Control<QPlainTextEdit>(host, kMemo);
  name->setFocus();
  QApplication::processEvents();
  name->selectAll();
  QTest::keyClicks(name, "Annabel");
  // Stored at once, committed (on-change) only when the focus leaves.
  EXPECT_EQ(GetRecordField(record, kName), "Annabel");
  EXPECT_TRUE(changed.empty());
  Commit(name, memo);
  EXPECT_EQ(changed, std::vector<int32_t>({kName}));
  QTest::keyClicks(memo, " More.");
  Commit(memo, name);
  EXPECT_EQ(changed.back(), kMemo);

  // Dates are stored in their fixed form; a refused entry stores nothing and turns red.
  auto* date = Control<ui::TextBox>(host, kDate);
  date->setFocus();
  QApplication::processEvents();
  date->setText("2001-02-03");
  EXPECT_EQ(GetRecordField(record, kDate), "2001-02-03");
  date->setText("31.12.1999");
  EXPECT_EQ(GetRecordField(record, kDate), "1999-12-31");
  date->setText("not a date");
  EXPECT_EQ(GetRecordField(record, kDate), "");
  EXPECT_EQ(date->palette().color(QPalette::Text), QColor(255, 0, 0));
  date->setText("1999-12-31");

  // Choices are stored and propagated at once.
  Control<ui::ComboBox>(host, kCombo)->setListIndex(2);
  Control<ui::CheckBox>(host, kFlag)->setValue(0);
  auto* list = Control<ui::ListBox>(host, kList);
  list->setSelected(1, true);
  EXPECT_EQ(GetRecordField(record, kCombo), "Ulm");
  EXPECT_EQ(GetRecordField(record, kFlag), "");
  EXPECT_GE(FindFieldIndex(record, kFlag), 0);  // kept as an empty stored field
  EXPECT_EQ(GetRecordField(record, kList), "Chess\r\nGo");
  Commit(date, name);
  ASSERT_TRUE(Eng().neSaveYqRec(&host, record, record));

  // Round trip through the store and a fresh host.
  Eng().neRefreshCachedRecord(id);
  DbRecord reread;
  Eng().neLoadYqRec(id, reread, true);
  EXPECT_EQ(GetRecordField(reread, kName), "Annabel");
  EXPECT_EQ(GetRecordField(reread, kMemo), GetRecordField(record, kMemo));
  EXPECT_EQ(GetRecordField(reread, kDate), "1999-12-31");
  FormHost again(false);
  again.ShowRecord(&reread);
  EXPECT_EQ(Control<ui::TextBox>(again, kName)->text(), "Annabel");
  EXPECT_EQ(Control<ui::ComboBox>(again, kCombo)->currentText(), "Ulm");
  EXPECT_EQ(Control<ui::CheckBox>(again, kFlag)->Value(), 0);
  EXPECT_TRUE(Control<ui::ListBox>(again, kList)->Selected(1));
  SaveGallery(again, "FormHost_edited");
}

// A date field that may be edited tells on the status bar how a date is typed when it gets
// the focus; other fields and a locked date field leave the bar alone.
TEST_F(FormHostTest, ADateFieldThatMayBeEditedShowsTheDateHintWhenFocused) {
  ASSERT_TRUE(LoadTips(QStringLiteral(QEN_SOURCE_DIR "/Texts/tips_eng.txt")));
  ASSERT_GT(TipsTable().StatusHints.size(), 2u);
  const QString dateHint = TipsTable().StatusHints[2];
  const int32_t id = MakePerson("Anna", "1990-04-12", "34", "Kiel", true, "Chess");
  struct Case {
    const char* what;
    int level;
    int32_t field;
    bool hint;
  };
  const Case cases[] = {
      {"date, editable", 2, kDate, true},
      {"date, view only", 1, kDate, false},
      {"text", 2, kName, false},
      {"number", 2, kNumber, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    LoginAtLevel(k.level);
    FormHost host(true);
    host.resize(640, 440);
    host.show();
    Activate(host);
    DbRecord record = Record(id);
    host.ShowRecord(&record);
    Control<QPlainTextEdit>(host, kMemo)->setFocus();
    QApplication::processEvents();
    StatusBar() = StatusBarState{};
    auto* field = Control<ui::TextBox>(host, k.field);
    field->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(field->hasFocus());
    EXPECT_EQ(StatusBar().StatusText.toStdString(), k.hint ? dateHint.toStdString() : std::string());
    EXPECT_EQ(StatusBar().StatusCountdown, k.hint ? 100 : 0);
  }
}

TEST_F(FormHostTest, AChangeReachesDependantElementsAndRulesInEveryHostWindow) {
  const int32_t id = MakePerson("Anna", "", "34", "Kiel", true, "");
  // Total is hidden (a group rule listing no group) and depends on Age.
  FormElement& total = Eng().FormTable[1].elements[5];
  ASSERT_EQ(total.id, kTotal);
  ParSet(total.props, "visible_i", "3");  // groups: none listed, so hidden for a user ...
  for (bool mainWindow : {true, false}) {
    FormHost host(mainWindow);
    host.resize(640, 440);
    host.show();
  Activate(host);
    Activate(host);
    DbRecord record = Record(id);
    host.ShowRecord(&record);
    auto* totalBox = Control<ui::TextBox>(host, kTotal);
    auto* age = Control<ui::TextBox>(host, kNumber);
    EXPECT_FALSE(totalBox->isVisible());
    // ... until the rule is changed to "always"; Age says the others follow its changes.
    ParSet(total.props, "visible_i", "0");
    ChangeLinkTable = {{kNumber, {kTotal}}};
    const std::string computed = mainWindow ? "computed in the main window" : "computed in a record window";
    StoreFieldValue(record, kTotal, computed);
    age->setFocus();
    QApplication::processEvents();
    age->setText(mainWindow ? "41" : "42");
    EXPECT_NE(totalBox->text().toStdString(), computed);  // stored, not yet propagated
    Control<ui::TextBox>(host, kName)->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(totalBox->text().toStdString(), computed);
    EXPECT_TRUE(totalBox->isVisible());
    ParSet(total.props, "visible_i", "3");
    ChangeLinkTable.clear();
    Eng().neSaveYqRec(&host, record, record);
  }
}

TEST_F(FormHostTest, AFormulaFieldFollowsTheFieldItReadsAndAGridRowIsRefreshed) {
  const int32_t id = MakePerson("Anna", "", "34", "Kiel", true, "");
  FormElement& total = Eng().FormTable[1].elements[5];
  ASSERT_EQ(total.id, kTotal);
  ParSet(total.props, "ttype", "2");
  ASSERT_TRUE(ccLoadFunctionTableFrom(QString::fromStdString(SourceRoot()), QStringLiteral("eng")).ok);
  RegisterEngineFormulaHost();
  CompiledFormula compiled;
  ASSERT_EQ(ccCompile("f(23)*2", compiled).code, kCompileGood);
  std::vector<std::pair<int32_t, int32_t>> rows;
  Hosts().refreshRecordRows = [&rows](const DbRecord& r, int32_t field) { rows.push_back({r.id, field}); };
  for (bool mainWindow : {true, false}) {
    FormHost host(mainWindow);
    host.resize(640, 440);
    host.show();
    Activate(host);
    DbRecord record = Record(id);
    StoreFieldValue(record, kTotal, neMakeFormulaValue("f(23)*2", compiled));
    host.ShowRecord(&record);
    auto* totalBox = Control<ui::TextBox>(host, kTotal);
    auto* age = Control<ui::TextBox>(host, kNumber);
    const QString before = mainWindow ? "68" : "100";  // the first pass stored age 50
    EXPECT_EQ(totalBox->text(), before);
    EXPECT_TRUE(totalBox->isReadOnly());  // a formula value is never typed over
    age->setFocus();
    QApplication::processEvents();
    rows.clear();
    age->setText(mainWindow ? "50" : "21");
    EXPECT_EQ(totalBox->text(), before);  // stored, not yet propagated
    Control<ui::TextBox>(host, kName)->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(totalBox->text(), mainWindow ? "100" : "42");
    // The main window's grids were asked to refresh the record's row for both fields.
    EXPECT_NE(std::find(rows.begin(), rows.end(), std::make_pair(id, int32_t{kNumber})), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), std::make_pair(id, int32_t{kTotal})), rows.end());
    Eng().neSaveYqRec(&host, record, record);
  }
}

// A formula over a query counts the records the query shows: one for each value of the
// query's distinct field when it has one.
TEST_F(FormHostTest, AFormulaOverAQueryCountsWhatTheQueryShows) {
  const int32_t anna = MakePerson("Anna", "", "34", "Kiel", true, "");
  MakePerson("Bert", "", "40", "Kiel", false, "");
  MakePerson("Carl", "", "51", "Bonn", false, "");
  DatabaseHead& head = Eng().HeadData;
  const int16_t slot = head.queryCount;
  neAddFormQuery(head, slot, Eng().FormTable[1].id);
  ++head.queryCount;
  QueryDef& query = head.queries[static_cast<size_t>(slot)];
  FormElement& total = *FormElementWithId(kTotal);
  ParSet(total.props, "ttype", "2");
  ASSERT_TRUE(ccLoadFunctionTableFrom(QString::fromStdString(SourceRoot()), QStringLiteral("eng")).ok);
  RegisterEngineFormulaHost();
  const std::string source = "querycount(" + std::to_string(query.id) + ")";
  CompiledFormula compiled;
  ASSERT_EQ(ccCompile(source, compiled).code, kCompileGood);
  struct Case {
    std::string distinct;
    QString shown;
  };
  for (const Case& c : std::vector<Case>{{"", "3"}, {std::to_string(kCombo), "2"}}) {
    ParSet(query.props, "distinct", c.distinct);
    FormHost host(true);
    host.resize(640, 440);
    host.show();
    DbRecord record = Record(anna);
    StoreFieldValue(record, kTotal, neMakeFormulaValue(source, compiled));
    host.ShowRecord(&record);
    EXPECT_EQ(Control<ui::TextBox>(host, kTotal)->text(), c.shown) << "distinct " << c.distinct;
  }
}

TEST_F(FormHostTest, RightsAndRulesLockElementsAndARefusedChangeRestoresTheControl) {
  const int32_t id = MakePerson("Anna", "", "34", "Kiel", true, "Chess");
  FormElement& flag = Eng().FormTable[1].elements[8];
  ASSERT_EQ(flag.id, kFlag);
  ParSet(flag.props, "edit_i", "1");
  struct Case {
    int level;
    bool editable;
    int note;  // sub-number of text 92, -1 none
  };
  const Case cases[] = {{0, false, -1}, {1, false, 0}, {2, true, 1}, {3, true, 1}};
  for (const Case& c : cases) {
    LoginAtLevel(c.level);
    FormHost host(true);
    DbRecord record = Record(id);
    host.ShowRecord(&record);
    EXPECT_EQ(!Control<ui::TextBox>(host, kName)->isReadOnly(), c.editable) << c.level;
    EXPECT_EQ(Control<ui::ComboBox>(host, kCombo)->isEnabled(), c.editable) << c.level;
    EXPECT_EQ(!Control<QPlainTextEdit>(host, kMemo)->isReadOnly(), c.editable) << c.level;
    EXPECT_FALSE(Control<ui::CheckBox>(host, kFlag)->isEnabled()) << c.level;  // its own rule: never
    EXPECT_EQ(host.rightsNote().text, c.note < 0 ? std::string() : txtGetBytes(92, c.note)) << c.level;
  }

  // Held by another network user: locked, and a change made anyway is refused and undone.
  LoginAtLevel(3);
  ASSERT_TRUE(Eng().neAddRecordLock(2, id));
  LoginAtLevel(2);
  FormHost host(true);
  DbRecord record = Record(id);
  host.ShowRecord(&record);
  EXPECT_TRUE(Control<ui::TextBox>(host, kName)->isReadOnly());
  std::vector<int32_t> changed;
  runforms::FormHosts().runElementOnChange = [&changed](FormHost&, DbRecord&, int32_t el) { changed.push_back(el); };
  auto* combo = Control<ui::ComboBox>(host, kCombo);
  combo->setEnabled(true);
  ScriptedAnswers script;
  script.Add(Answer::Press(platform::dialogs::kOk));
  combo->setListIndex(2);
  EXPECT_EQ(GetRecordField(record, kCombo), "Kiel");
  EXPECT_EQ(combo->currentText(), "Kiel");
  EXPECT_TRUE(changed.empty());
  EXPECT_EQ(script.Remaining(), 0);
}

TEST_F(FormHostTest, RelatedRecordsGridsAddRemoveAndTransferLinks) {
  const int32_t anna = MakePerson("Anna", "", "", "Kiel", true, "");
  const int32_t bert = MakePerson("Bert", "", "", "Ulm", false, "");
  const int32_t cleo = MakePerson("Cleo", "", "", "Bonn", false, "");
  // A second grid on the form: relation set 3, one way.
  UserForm& form = Eng().FormTable[1];
  FormElement second = form.elements[12];
  ASSERT_EQ(second.id, kGrid);
  second.id = 40;
  second.top = 4700;
  second.left = 4000;
  second.height = 1000;
  second.width = 2600;
  ParSet(second.props, "link_id", "3");
  ParSet(second.props, "rel_oneway", "1");
  form.elements.push_back(second);
  // A button that shows the city of the grid's current row.
  FormElement follower = form.elements[6];
  follower.id = 42;
  follower.top = 4700;
  follower.left = 6800;
  follower.width = 1200;
  ParSet(follower.props, "doing", "4");
  ParSet(follower.props, "rel2_rel", std::to_string(kGrid));
  ParSet(follower.props, "rel2_field", std::to_string(kCombo));
  form.elements.push_back(follower);
  form.elementCount = static_cast<int16_t>(form.elements.size());

  // A third grid of the first grid's own relation set.
  FormElement twin = form.elements[12];
  twin.id = 44;
  twin.top = 5800;
  form.elements.push_back(twin);
  form.elementCount = static_cast<int16_t>(form.elements.size());
  std::vector<int32_t> changed;
  runforms::FormHosts().runElementOnChange = [&changed](FormHost&, DbRecord&, int32_t el) { changed.push_back(el); };

  FormHost host(true);
  host.resize(640, 440);
  DbRecord record = Record(anna);
  host.ShowRecord(&record);
  auto* grid = Control<ui::RecordGrid>(host, kGrid);
  EXPECT_EQ(grid->rowCount(), 0);
  ASSERT_TRUE(host.AddRelatedRecords(0, {bert, cleo}));
  EXPECT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(changed, std::vector<int32_t>({kGrid})) << "the grid's change action follows the new links";
  changed.clear();
  EXPECT_EQ(grid->cell(0, grid->columnByKey(QString::number(kName))).toString(), "Bert");
  auto* city = Control<runforms::ButtonElement>(host, 42);
  grid->setCurrentRow(1);
  EXPECT_EQ(city->Caption(), "Bonn");
  grid->setCurrentRow(0);
  EXPECT_EQ(city->Caption(), "Ulm");
  // Shown again, the button (after its grid in the form) keeps the current row's city: its
  // own field holds nothing to show.
  host.ShowRecord(&record);
  EXPECT_EQ(city->Caption(), "Ulm");
  EXPECT_EQ(GetRecordField(Record(bert), -30), "*" + std::to_string(anna) + "-" + std::to_string(formId_) + "*");
  SaveGallery(host, "FormHost_related");

  // A move into a grid of the same relation set is refused with a word, nothing moved.
  grid->selectRange(1, 1);
  {
    ScriptedAnswers same;
    same.Add(Answer::Press(platform::dialogs::kOk));
    EXPECT_FALSE(host.TransferRelatedRecords(0, 2));
    ASSERT_EQ(same.Log().size(), 1);
    EXPECT_EQ(same.Log().back().text, txtGet(1457, 0));
  }
  EXPECT_EQ(grid->rowCount(), 2);
  EXPECT_TRUE(changed.empty());

  // Moving Cleo to the one-way set: added there first, then removed from set 0; both grids'
  // change actions run.
  grid->selectRange(1, 1);
  ASSERT_TRUE(host.TransferRelatedRecords(0, 1));
  EXPECT_EQ(changed, std::vector<int32_t>({kGrid, 40}));
  EXPECT_EQ(grid->rowCount(), 1);
  EXPECT_EQ(Control<ui::RecordGrid>(host, 40)->rowCount(), 1);
  EXPECT_EQ(GetRecordField(Record(cleo), -30), "");
  EXPECT_EQ(GetRecordField(Record(anna), -33), "*" + std::to_string(cleo) + "-" + std::to_string(formId_) + "*");

  // A refused add (a record being made cannot take part) leaves the links where they were.
  grid->selectRange(0, 0);
  ScriptedAnswers script;
  script.Add(Answer::Press(platform::dialogs::kOk));
  const std::string before = GetRecordField(Record(anna), -30);
  EXPECT_FALSE(host.AddRelatedRecords(0, {kCreatingRecordId}));
  EXPECT_EQ(GetRecordField(Record(anna), -30), before);

  // Removing the selected row through the grid's Delete key.
  grid->setFocus();
  grid->setCurrentRow(0);
  grid->selectRange(0, 0);
  QTest::keyClick(grid, Qt::Key_Delete);
  EXPECT_EQ(grid->rowCount(), 0);
  EXPECT_EQ(GetRecordField(Record(anna), -30), "");
  EXPECT_EQ(GetRecordField(Record(bert), -30), "");
}

// Opening a related record (Enter or a double click on its row) does what the grid's
// double-click setting says: by default the record is shown in the main window, with 2 the
// grid's records open in the record window on the chosen one, with any other value nothing
// happens. A double click where no row is brings the grid's menu.
TEST_F(FormHostTest, ADoubleClickOnARelatedRecordFollowsTheGridsSetting) {
  const int32_t anna = MakePerson("Anna", "", "", "Kiel", true, "");
  const int32_t bert = MakePerson("Bert", "", "", "Ulm", false, "");
  const int32_t cleo = MakePerson("Cleo", "", "", "Bonn", false, "");
  FormElement* gridElement = FormElementWithId(kGrid);
  ASSERT_NE(gridElement, nullptr);
  std::vector<int32_t> shown;
  std::vector<std::pair<std::vector<int32_t>, int32_t>> windows;
  runforms::FormHosts().showRecordInMainWindow = [&](int32_t id) { shown.push_back(id); };
  runforms::FormHosts().openRecordWindow = [&](FormHost*, const std::vector<int32_t>& ids, int32_t at) {
    windows.emplace_back(ids, at);
  };
  const struct {
    const char* use;
    bool main;
    bool window;
  } cases[] = {{"", true, false}, {"0", true, false}, {"2", false, true}, {"5", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.use);
    shown.clear();
    windows.clear();
    ParSet(gridElement->props, "onevent_use3", c.use);
    FormHost host(true);
    host.resize(640, 440);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    DbRecord record = Record(anna);
    host.ShowRecord(&record);
    auto* grid = Control<ui::RecordGrid>(host, kGrid);
    if (grid->rowCount() == 0) {
      // Without a record row Enter brings the grid's menu.
      QString menuName;
      ui::DialogDriver::onNextPopup([&](QMenu& menu) {
        menuName = menu.objectName();
        ui::DialogDriver::dismiss(menu);
      });
      QTest::keyClick(grid, Qt::Key_Return);
      for (int k = 0; k < 100 && menuName.isEmpty(); ++k) QTest::qWait(20);
      EXPECT_EQ(menuName, QStringLiteral("mnuElPopup"));
      EXPECT_TRUE(ui::DialogDriver::takeFailures().isEmpty());
      ASSERT_TRUE(host.AddRelatedRecords(0, {bert, cleo}));
    }
    ASSERT_EQ(grid->rowCount(), 2);
    // Enter on the row last clicked does what a double click on it does.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, RowPoint(*grid, 1));
    ASSERT_EQ(grid->currentRow(), 1);
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(shown, c.main ? std::vector<int32_t>{cleo} : std::vector<int32_t>{});
    ASSERT_EQ(windows.size(), c.window ? 1u : 0u);
    if (c.window) {
      EXPECT_EQ(windows[0].first, std::vector<int32_t>({bert, cleo}));
      EXPECT_EQ(windows[0].second, cleo);
    }
    // A double click below the rows opens no record: the grid's menu comes.
    shown.clear();
    windows.clear();
    QString menuName;
    ui::DialogDriver::onNextPopup([&](QMenu& menu) {
      menuName = menu.objectName();
      ui::DialogDriver::dismiss(menu);
    });
    const QPoint below(grid->viewport()->width() / 2, grid->viewport()->height() - 3);
    ASSERT_FALSE(grid->indexAt(below).isValid()) << "the grid has no room below its rows";
    ui::test::doubleClick(grid->viewport(), below);
    for (int k = 0; k < 100 && menuName.isEmpty(); ++k) QTest::qWait(20);
    EXPECT_EQ(menuName, QStringLiteral("mnuElPopup"));
    EXPECT_TRUE(ui::DialogDriver::takeFailures().isEmpty());
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(windows.empty());
  }
}

// Enter on a grid's record row acts as a double click at the place of the last pointer
// release over any related-records grid: after a release away from the rows, even on the
// grid of another window, the grid's menu comes instead of the record.
TEST_F(FormHostTest, EnterOnARelatedRecordFollowsTheLastReleaseOverAnyGrid) {
  const int32_t anna = MakePerson("Anna", "", "", "Kiel", true, "");
  const int32_t bert = MakePerson("Bert", "", "", "Ulm", false, "");
  const int32_t cleo = MakePerson("Cleo", "", "", "Bonn", false, "");
  std::vector<int32_t> shown;
  runforms::FormHosts().showRecordInMainWindow = [&](int32_t id) { shown.push_back(id); };
  DbRecord record = Record(anna);
  FormHost first(true), second(true);
  for (FormHost* host : {&first, &second}) {
    host->resize(640, 440);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
  }
  first.ShowRecord(&record);
  ASSERT_TRUE(first.AddRelatedRecords(0, {bert, cleo}));
  DbRecord again = Record(anna);
  second.ShowRecord(&again);
  auto* grid = Control<ui::RecordGrid>(first, kGrid);
  auto* other = Control<ui::RecordGrid>(second, kGrid);
  ASSERT_EQ(grid->rowCount(), 2);
  ASSERT_EQ(other->rowCount(), 2);
  const QPoint below(grid->viewport()->width() / 2, grid->viewport()->height() - 3);
  ASSERT_FALSE(grid->indexAt(below).isValid()) << "the grid has no room below its rows";

  // The menu comes (and no record opens) when Enter follows a release away from the rows.
  auto enterBringsMenu = [&](ui::RecordGrid* on) {
    shown.clear();
    QString menuName;
    ui::DialogDriver::onNextPopup([&](QMenu& menu) {
      menuName = menu.objectName();
      ui::DialogDriver::dismiss(menu);
    });
    QTest::keyClick(on, Qt::Key_Return);
    for (int k = 0; k < 50 && menuName.isEmpty(); ++k) QTest::qWait(20);
    EXPECT_TRUE(ui::DialogDriver::takeFailures().isEmpty());
    EXPECT_TRUE(shown.empty());
    return menuName == QStringLiteral("mnuElPopup");
  };

  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, RowPoint(*grid, 1));
  ASSERT_EQ(grid->currentRow(), 1);
  QTest::keyClick(grid, Qt::Key_Return);
  EXPECT_EQ(shown, std::vector<int32_t>{cleo});

  // A release below the rows leaves the current row a record, yet Enter brings the menu.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, below);
  ASSERT_EQ(grid->currentRow(), 1);
  EXPECT_TRUE(enterBringsMenu(grid));

  // The place is shared: a release on the rows of the other window's grid lets Enter open
  // the record here, and a release away from them there brings the menu here.
  QTest::mouseClick(other->viewport(), Qt::LeftButton, {}, RowPoint(*other, 0));
  shown.clear();
  QTest::keyClick(grid, Qt::Key_Return);
  EXPECT_EQ(shown, std::vector<int32_t>{cleo});
  QTest::mouseClick(other->viewport(), Qt::LeftButton, {}, below);
  EXPECT_TRUE(enterBringsMenu(grid));
}

TEST_F(FormHostTest, AGridOfFiveThousandLinksFillsOnlyTheRowsInView) {
  const int32_t anna = MakePerson("Anna", "", "", "Kiel", true, "");
  std::string links = "*";
  for (int k = 0; k < 5000; ++k) {
    // Records written without filing them in a folder: the grid needs only the records.
    DbRecord r = NewRecordElement(formId_);
    StoreFieldValue(r, kName, "P" + std::to_string(k));
    ASSERT_TRUE(Eng().neWriteRecord(r));
    const int32_t id = r.id;
    links += std::to_string(id) + "-" + std::to_string(formId_) + "*";
  }
  DbRecord record = Record(anna);
  StoreFieldValue(record, -30, links);
  FormHost host(true);
  host.resize(640, 440);
  host.ShowRecord(&record);
  auto* grid = Control<ui::RecordGrid>(host, kGrid);
  EXPECT_EQ(grid->rowCount(), 5000);
  EXPECT_TRUE(grid->isRowFilled(0));
  EXPECT_FALSE(grid->isRowFilled(4999));
  EXPECT_EQ(grid->cell(0, grid->columnByKey(QString::number(kName))).toString(), "P0");
}

// The grid shows its links through the element's table sheet: its columns (a formula
// field computed per row), its sort order, its groups with their totals.
TEST_F(FormHostTest, ARelatedGridIsLaidOutSortedAndGroupedByItsTableSheet) {
  ASSERT_TRUE(ccLoadFunctionTableFrom(QString::fromStdString(SourceRoot()), QStringLiteral("eng")).ok);
  RegisterEngineFormulaHost();
  CompiledFormula doubled;
  ASSERT_EQ(ccCompile("f(23)*2", doubled).code, kCompileGood);
  struct Friend {
    const char* name;
    const char* city;
    int age;
    int32_t id = 0;
  };
  std::vector<Friend> friends{{"Bert", "Ulm", 40}, {"Cleo", "Bonn", 20}, {"Dora", "Ulm", 30}, {"Emil", "Kiel", 55}};
  for (Friend& f : friends) {
    f.id = MakePerson(f.name, "", std::to_string(f.age), f.city, false, "");
    DbRecord r = Record(f.id);
    StoreFieldValue(r, kTotal, neMakeFormulaValue("f(23)*2", doubled));
    ASSERT_TRUE(Eng().neWriteRecord(r));
  }
  const int32_t anna = MakePerson("Anna", "", "", "Kiel", true, "");

  FormElement& grid = Eng().FormTable[1].elements[12];
  ASSERT_EQ(grid.id, kGrid);
  std::string sheet;
  std::string name = "Friends";
  tsSetDefaults(sheet, formId_, 0, 1, name);
  const std::vector<int32_t> columns{kName, kCombo, kTotal};
  for (size_t i = 0; i < columns.size(); ++i) {
    ParSet(sheet, "ts_col_id" + std::to_string(i), std::to_string(columns[i]));
    tsSetColumnDefaults(sheet, columns[i]);
  }
  ParSet(sheet, "ts_col_n", "3");
  ParSet(sheet, "ts_sort", std::to_string(formId_) + ";" + std::to_string(kName) + "z");
  ParSet(sheet, "ts_group_id0", std::to_string(kCombo));
  ParSet(sheet, "ts_grcalc0f0", std::to_string(kTotal));
  ParSet(sheet, "ts_grcalc0o0", "0");
  ParSet(sheet, "ts_grcalc0t0", "Total");
  tsCopySheetProps(grid.props, sheet, false);

  FormHost host(true);
  host.resize(640, 440);
  DbRecord record = Record(anna);
  host.ShowRecord(&record);
  ASSERT_TRUE(host.AddRelatedRecords(0, {friends[0].id, friends[1].id, friends[2].id, friends[3].id}));
  auto* g = Control<ui::RecordGrid>(host, kGrid);
  ASSERT_EQ(g->rowCount(), 10);
  tsFillRowRange(*g, 0, g->rowCount() - 1);  // three groups: header, members, footer
  // Names descending: Emil (Kiel), Dora (Ulm), Cleo (Bonn), Bert (Ulm); groups in the
  // order of their first member, members in sort order.
  struct Row {
    ui::RowType type;
    const char* text;  // the name for a record row, the group text otherwise
  };
  const std::vector<Row> expected{{ui::RowType::GroupHeader, "City: Kiel"}, {ui::RowType::Record, "Emil"},
                                  {ui::RowType::GroupFooter, "Total 110"},  {ui::RowType::GroupHeader, "City: Ulm"},
                                  {ui::RowType::Record, "Dora"},            {ui::RowType::Record, "Bert"},
                                  {ui::RowType::GroupFooter, "Total 140"},  {ui::RowType::GroupHeader, "City: Bonn"},
                                  {ui::RowType::Record, "Cleo"},            {ui::RowType::GroupFooter, "Total 40"}};
  const int nameColumn = g->columnByKey(QString::number(kName));
  const int totalColumn = g->columnByKey(QString::number(kTotal));
  ASSERT_GE(nameColumn, 0);
  ASSERT_GE(totalColumn, 0);
  EXPECT_EQ(g->columnCaption(nameColumn), "Name");
  for (size_t p = 0; p < expected.size(); ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(g->rowType(static_cast<int>(p)), expected[p].type);
    if (expected[p].type == ui::RowType::Record) {
      EXPECT_EQ(g->cell(static_cast<int>(p), nameColumn).toString(), expected[p].text);
      const auto f = std::find_if(friends.begin(), friends.end(),
                                  [&](const Friend& x) { return std::string(x.name) == expected[p].text; });
      EXPECT_EQ(g->cell(static_cast<int>(p), totalColumn).toString(), QString::number(f->age * 2));
    } else {
      EXPECT_EQ(g->rowText(static_cast<int>(p)).trimmed(), expected[p].text);
    }
  }
  EXPECT_EQ(g->currentRow(), 1) << "the first record row is current, never a group row";
  EXPECT_FALSE(g->setCurrentRow(3));
  EXPECT_EQ(g->currentRow(), 1);
  SaveGallery(host, "FormHost_related_sheet");

  // A changed age reaches the formula cell of that row when the grids are refilled.
  DbRecord dora = Record(friends[2].id);
  StoreFieldValue(dora, kNumber, "31");
  ASSERT_TRUE(Eng().neWriteRecord(dora));
  host.RefreshRelGrids(record);
  tsFillRowRange(*g, 0, g->rowCount() - 1);
  EXPECT_EQ(g->cell(4, totalColumn).toString(), "62");
  EXPECT_EQ(g->rowText(6).trimmed(), "Total 142");
}

TEST_F(FormHostTest, PicturesAreReplacedInPlaceAndShowTheirNewPixels) {
  const int32_t id = MakePerson("Anna", "", "", "Kiel", true, "");
  FormHost host(true);
  DbRecord record = Record(id);
  host.ShowRecord(&record);
  ASSERT_TRUE(host.StoreImageElFile(kPicture, MakePictureFile("a.png", Qt::red, {64, 48}, "PNG"), true));
  const int32_t fileId = StoredFileIdOf(GetRecordField(record, kPicture));
  ASSERT_GT(fileId, 0);
  ASSERT_TRUE(host.StoreImageElFile(kPicture, MakePictureFile("b.png", Qt::blue, {64, 48}, "PNG"), true));
  EXPECT_EQ(StoredFileIdOf(GetRecordField(record, kPicture)), fileId);
  EXPECT_EQ(Control<glimmet::Glimmet>(host, kPicture)->Picture().pixelColor(1, 1), QColor(Qt::blue));

  // Scaled to the longest side and stored as JPEG, as the element says.
  FormElement& photo = Eng().FormTable[1].elements[14];
  ASSERT_EQ(photo.id, kPicture);
  ParSet(photo.props, "imresize", "2");
  ParSet(photo.props, "imresizeto", "32");
  ParSet(photo.props, "imjpeg", "2");
  ASSERT_TRUE(host.StoreImageElFile(kPicture, MakePictureFile("c.bmp", Qt::green, {128, 96}, "BMP"), true));
  EXPECT_EQ(Control<glimmet::Glimmet>(host, kPicture)->Picture().size(), QSize(32, 24));
  EXPECT_TRUE(ParGet(GetRecordField(record, kPicture), "file_addedfrom").ends_with("cc.jpg"));

  // With no setting the user picks a size; a cancel stores nothing.
  ParSet(photo.props, "imresize", "0");
  ParSet(photo.props, "imjpeg", "1");
  std::optional<std::string> pick = "rrrr50";
  std::string offered;
  runforms::FormHosts().pickPictureSize = [&pick, &offered](const std::vector<std::pair<std::string, std::string>>& list,
                                                            const std::string& preselected) {
    offered = list.front().second + " .. " + list.back().second + " / " + preselected;
    return pick;
  };
  ASSERT_TRUE(host.StoreImageElFile(kPicture, MakePictureFile("d.bmp", Qt::green, {400, 300}, "BMP"), false));
  EXPECT_EQ(offered, "60x45 (15%) .. 400x300 (100%) / rrrr95");  // from above 2,500 pixels
  EXPECT_EQ(Control<glimmet::Glimmet>(host, kPicture)->Picture().size(), QSize(200, 150));
  pick.reset();
  const std::string kept = GetRecordField(record, kPicture);
  EXPECT_FALSE(host.StoreImageElFile(kPicture, MakePictureFile("e.bmp", Qt::red, {400, 300}, "BMP"), false));
  EXPECT_EQ(GetRecordField(record, kPicture), kept);
  ParSet(photo.props, "imresize", "2");

  // A file that is no picture is refused and changes nothing.
  const std::string before = GetRecordField(record, kPicture);
  const std::string text = Path("note.png");
  QFile f(QString::fromStdString(text));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("#!/bin/sh\necho hi\n");
  f.close();
  EXPECT_FALSE(host.StoreImageElFile(kPicture, QString::fromStdString(text), true));
  EXPECT_EQ(GetRecordField(record, kPicture), before);

  // Deleting: the field emptied, the stored file gone.
  ASSERT_TRUE(host.ImageCommand(kPicture, "del"));
  EXPECT_EQ(GetRecordField(record, kPicture), "");
  EXPECT_FALSE(Eng().neIsFileElement(fileId));
}

// A picture chosen for the image element (its menu's Change picture: the open dialog): a
// JPEG scaled down is written again as a JPEG, another picture scaled down and not to be
// converted becomes a bitmap, and the element's settings ask only for what they say: a
// size setting or a JPEG setting that is no known value keeps the picture as it is.
TEST_F(FormHostTest, AChosenPictureKeepsItsFormatAndAsksOnlyWhatTheElementSays) {
  const int32_t id = MakePerson("Anna", "", "", "Kiel", true, "");
  FormHost host(true);
  DbRecord record = Record(id);
  host.ShowRecord(&record);
  FormElement& photo = Eng().FormTable[1].elements[14];
  ASSERT_EQ(photo.id, kPicture);
  bool offered = false;
  runforms::FormHosts().pickPictureSize = [&offered](const std::vector<std::pair<std::string, std::string>>&,
                                                     const std::string&) -> std::optional<std::string> {
    offered = true;
    return std::string("rrrr50");
  };
  struct Case {
    const char* file;
    const char* format;
    const char* imresize;
    const char* imjpeg;
    bool sizesOffered;
    int answer;             // the JPEG question's answer; 0: not asked
    const char* storedAs;   // the end of the stored file's name
    const char* magic;      // its first bytes
    QSize size;
  };
  const Case cases[] = {
      {"photo.jpg", "JPEG", "0", "", true, 0, "/cphoto.jpg", "\xFF\xD8", {200, 150}},
      {"shot.jpg", "JPEG", "1", "0", false, 0, "/shot.jpg", "\xFF\xD8", {400, 300}},
      {"plan.png", "PNG", "", "1", true, 0, "/plan.bmp", "BM", {200, 150}},
      {"map.png", "PNG", "1", "yes", false, 0, "/map.png", "\x89PNG", {400, 300}},
      {"sketch.png", "PNG", "big", "1", false, 0, "/sketch.png", "\x89PNG", {400, 300}},
      {"room.png", "PNG", "1", "", false, platform::dialogs::kYes, "/croom.jpg", "\xFF\xD8", {400, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ParSet(photo.props, "imresize", c.imresize);
    ParSet(photo.props, "imjpeg", c.imjpeg);
    offered = false;
    ScriptedAnswers script;
    script.Add(Answer::Files({MakePictureFile(c.file, Qt::darkCyan, {400, 300}, c.format)}));
    if (c.answer != 0) script.Add(Answer::Press(c.answer));
    ASSERT_TRUE(host.ImageCommand(kPicture, "change"));
    EXPECT_EQ(script.Remaining(), 0);
    EXPECT_EQ(script.Unanswered(), 0) << "a question came that the element does not ask";
    EXPECT_EQ(offered, c.sizesOffered);
    const std::string stored = ParGet(GetRecordField(record, kPicture), "file_addedfrom");
    EXPECT_TRUE(stored.ends_with(c.storedAs)) << stored;
    QFile file(QString::fromStdString(stored));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray magic = QByteArray::fromStdString(c.magic);
    EXPECT_TRUE(file.read(magic.size()) == magic) << "stored in another format";
    EXPECT_EQ(Control<glimmet::Glimmet>(host, kPicture)->Picture().size(), c.size);
  }
  // A chosen file that is no picture is refused with a critical box; the field keeps its
  // picture.
  const std::string before = GetRecordField(record, kPicture);
  const std::string notes = Path("notes.png");
  {
    QFile f(QString::fromStdString(notes));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
  }
  ScriptedAnswers script;
  script.Add(Answer::Files({QString::fromStdString(notes)})).Add(Answer::Press(platform::dialogs::kOk));
  EXPECT_FALSE(host.ImageCommand(kPicture, "change"));
  ASSERT_EQ(script.Log().size(), 2u);
  EXPECT_EQ(script.Log()[1].text, txtGet(1011, 0));
  EXPECT_EQ(script.Log()[1].style & 0x70, kMbCritical);
  EXPECT_EQ(GetRecordField(record, kPicture), before);
}

TEST_F(FormHostTest, ButtonsOpenOnlyLinksAndActionsRunAfterThePendingCommit) {
  const int32_t id = MakePerson("Anna", "", "", "Kiel", true, "");
  FormHost host(true);
  host.resize(640, 440);
  host.show();
  Activate(host);
  DbRecord record = Record(id);
  std::vector<QString> opened;
  std::vector<std::string> events;
  runforms::FormHosts().openLink = [&opened](const QString& link) {
    opened.push_back(link);
    return true;
  };
  runforms::FormHosts().runElementOnChange = [&events](FormHost&, DbRecord&, int32_t el) {
    events.push_back("change " + std::to_string(el));
  };
  runforms::FormHosts().runActionString = [&events](const std::string& action, DbRecord&, FormHost*) {
    events.push_back("action " + action.substr(4));
    return std::string();
  };
  host.ShowRecord(&record);
  auto* link = Control<runforms::ButtonElement>(host, kLink);
  QTest::mouseClick(link, Qt::LeftButton);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "https://example.org/Anna");
  // A value naming a program is never opened.
  StoreFieldValue(record, kLink, "/usr/bin/xterm");
  {
    ScriptedAnswers script;
    script.Add(Answer::Press(platform::dialogs::kOk));
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(script.Remaining(), 0);
  }

  // Typing, then clicking the action button: the commit (on-change) comes first.
  events.clear();
  auto* name = Control<ui::TextBox>(host, kName);
  name->setFocus();
  QApplication::processEvents();
  QTest::keyClicks(name, "x");
  QTest::mouseClick(Control<ui::ActionButton>(host, kAction), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(events, std::vector<std::string>({"change 5", "action greet"}));

  // The action text hands what was typed to the action as its preset answer, empties
  // itself for the next entry and has the keyboard again when the action is done, even
  // when the action moved it elsewhere.
  std::vector<std::vector<std::string>> preset;
  runforms::FormHosts().presetInput = [&preset](const std::vector<std::string>& answers) { preset.push_back(answers); };
  auto* search = Control<ui::TextBox>(host, kActionText);
  QString boxWhileRunning = QStringLiteral("not run");
  runforms::FormHosts().runActionString = [&](const std::string& action, DbRecord&, FormHost*) {
    events.push_back("action " + action.substr(4));
    boxWhileRunning = search->text();
    name->setFocus();
    return std::string();
  };
  events.clear();
  search->setFocus();
  QApplication::processEvents();
  QTest::keyClicks(search, "Kiel");
  QTest::keyClick(search, Qt::Key_Return);
  QApplication::processEvents();
  // The answer is taken back once the action has run: no later question gets it.
  EXPECT_EQ(preset, (std::vector<std::vector<std::string>>{{"Kiel"}, {}}));
  EXPECT_EQ(events.back(), "action find");
  EXPECT_EQ(boxWhileRunning.toStdString(), "");
  EXPECT_EQ(search->text().toStdString(), "");
  EXPECT_TRUE(search->hasFocus());
}

// The action that opens an element's editor: each kind gets its own editor, and a text
// field the prompt of its text type (a password hidden, a number none).
TEST_F(FormHostTest, TheOpenEditorActionOpensTheEditorOfEveryKind) {
  const int32_t id = MakePerson("Anna", "", "", "Kiel", true, "");
  const int32_t friendId = MakePerson("Ben", "", "", "Ulm", false, "");
  FormHost host(true);
  host.resize(640, 440);
  host.show();
  Activate(host);
  DbRecord record = Record(id);
  struct Asked {
    std::string value;
    bool password;
  };
  std::vector<Asked> asked;
  std::optional<std::string> answer;
  runforms::FormHosts().askFieldText = [&](const std::string&, const std::string& value, bool password) {
    asked.push_back({value, password});
    return answer;
  };
  std::vector<int32_t> pick;
  runforms::FormHosts().pickRecords = [&pick](int32_t, int32_t, int32_t, bool, bool, const std::string&) { return pick; };
  std::vector<QString> opened;
  runforms::FormHosts().openLink = [&opened](const QString& link) {
    opened.push_back(link);
    return true;
  };
  host.ShowRecord(&record);
  FormElement* total = FormElementWithId(kTotal);
  ASSERT_NE(total, nullptr);
  StoreFieldValue(record, kTotal, "12:30:00");

  struct Case {
    const char* what;
    const char* type;
    std::optional<std::string> answer;
    bool asks;
    bool password;
    std::string stored;
  };
  const Case cases[] = {
      {"text", "0", "Berta", true, false, "Berta"},
      {"text, cancelled", "0", std::nullopt, true, false, "Berta"},
      {"password", "1", "secret", true, true, "secret"},
      {"time", "4", "08:15", true, false, "08:15:00"},
      {"number: no prompt", "5", "77", false, false, "08:15:00"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ParSet(total->props, "ttype", k.type);
    asked.clear();
    answer = k.answer;
    host.OpenElementEditor(kTotal);
    ASSERT_EQ(asked.size(), k.asks ? 1u : 0u);
    if (k.asks) {
      EXPECT_EQ(asked[0].password, k.password);
    }
    EXPECT_EQ(GetRecordField(record, kTotal), k.stored);
  }
  ParSet(total->props, "ttype", "0");

  // A related-records grid: the records picked are linked.
  pick = {friendId};
  host.OpenElementEditor(kGrid);
  EXPECT_EQ(neGetRelatedIds(record, -1, 0, false), std::vector<int32_t>{friendId});

  // A button's value is asked for with the address as it stands, not followed.
  std::vector<std::pair<std::string, std::string>> prompts;
  runforms::FormHosts().askText = [&prompts](const std::string& prompt, const std::string& value, const std::string&) {
    prompts.emplace_back(prompt, value);
    return std::optional<std::string>("https://example.org/Anna2");
  };
  StoreFieldValue(record, kLink, "https://example.org/Anna");
  host.OpenElementEditor(kLink);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].first, txtGetBytes(590));
  EXPECT_EQ(prompts[0].second, "https://example.org/Anna");
  EXPECT_EQ(GetRecordField(record, kLink), "https://example.org/Anna2");
  EXPECT_TRUE(opened.empty()) << "the address was followed";
  runforms::FormHosts().askText = nullptr;

  // A picture asks for a file.
  {
    ScriptedAnswers script;
    script.Add(Answer::Files({MakePictureFile("open.bmp", Qt::blue, {40, 30}, "BMP")}));
    host.OpenElementEditor(kPicture);
    EXPECT_EQ(script.Remaining(), 0);
  }
  EXPECT_FALSE(GetRecordField(record, kPicture).empty());
}

// A grid whose edit rule forbids changes takes no Insert: the record picker does not even
// open. The open-editor action forces the adding all the same.
TEST_F(FormHostTest, AGridClosedByItsEditRuleOpensNoPickerButTheOpenEditorActionAdds) {
  const int32_t id = MakePerson("Anna", "", "", "Kiel", true, "");
  const int32_t friendId = MakePerson("Ben", "", "", "Ulm", false, "");
  FormElement* gridElement = FormElementWithId(kGrid);
  ASSERT_NE(gridElement, nullptr);
  ParSet(gridElement->props, "edit_i", "1");
  int picked = 0;
  runforms::FormHosts().pickRecords = [&picked, friendId](int32_t, int32_t, int32_t, bool, bool, const std::string&) {
    ++picked;
    return std::vector<int32_t>{friendId};
  };
  FormHost host(true);
  host.resize(640, 440);
  host.show();
  Activate(host);
  DbRecord record = Record(id);
  host.ShowRecord(&record);
  auto* grid = Control<ui::RecordGrid>(host, kGrid);
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Insert);
  EXPECT_EQ(picked, 0) << "no picker for a grid that may not change";
  EXPECT_TRUE(neGetRelatedIds(record, -1, 0, false).empty());

  host.OpenElementEditor(kGrid);
  EXPECT_EQ(picked, 1);
  EXPECT_EQ(neGetRelatedIds(record, -1, 0, false), std::vector<int32_t>{friendId});
  EXPECT_EQ(grid->rowCount(), 1);

  // The rule lifted, the same key opens the picker.
  ParSet(gridElement->props, "edit_i", "0");
  host.ShowRecord(&record);
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Insert);
  EXPECT_EQ(picked, 2);
}

TEST_F(FormHostTest, TheFormBackgroundHasItsColourPictureFrameAndShadow) {
  const int32_t id = MakePerson("Anna", "", "", "Kiel", true, "");
  AddLibraryPicture("paper", QColor(10, 200, 30));
  UserForm& form = Eng().FormTable[1];
  struct Case {
    bool system;
    int layout;
    const char* state;
    QColor inside;  // a pixel inside the frame, away from every element
    QColor corner;  // the top-left pixel
  };
  const QColor button = QApplication::palette().color(QPalette::Button);
  const Case cases[] = {
      {false, 1, "picture", QColor(10, 200, 30), Qt::black},
      {true, 1, "system_colour", button, Qt::black},
      {false, 2, "scaled", QColor(10, 200, 30), QColor(10, 200, 30)},
  };
  form.elements.erase(form.elements.begin());  // the shape would cover the surface
  form.elementCount = static_cast<int16_t>(form.elements.size());
  for (const Case& c : cases) {
    form.backgroundPicture = "paper";
    form.backgroundFlag = c.system;
    form.layoutMode = static_cast<int16_t>(c.layout);
    FormHost host(true);
    host.resize(640, 440);
    DbRecord record = Record(id);
    host.ShowRecord(&record);
    SaveGallery(host, QStringLiteral("FormHost_background_%1").arg(QLatin1String(c.state)));
    const QImage image = host.Surface()->grab().toImage();
    EXPECT_EQ(image.pixelColor(4, 380), c.inside) << c.state;
    EXPECT_EQ(image.pixelColor(0, 0), c.corner) << c.state;
    if (c.layout == 2) continue;
    // The drop shadow: four pixels right of and below the frame, its ends and its outer
    // corner softened by one pixel of the colour behind and one of the lighter shade.
    const int x2 = image.width() - 1 - 4, y2 = image.height() - 1 - 4;
    const QColor bg = host.palette().color(QPalette::Window);
    const auto shade = [&bg](int d) {
      return QColor(std::max(bg.red() - d, 0), std::max(bg.green() - d, 0), std::max(bg.blue() - d, 0));
    };
    const QColor d1 = shade(50), d2 = shade(90);
    const struct {
      int x, y;
      QColor colour;
    } shadow[] = {{x2 + 1, 2, bg},      {x2 + 4, 40, d1},     {x2 + 2, 41, d2},     {x2 + 4, 4, bg},
                  {x2 + 3, 5, d1},      {4, y2 + 4, bg},      {5, y2 + 3, d1},      {40, y2 + 2, d2},
                  {x2 + 4, y2 + 4, bg}, {x2 + 3, y2 + 3, d1}, {x2 + 4, y2 + 3, d1}, {2, y2 + 2, bg}};
    for (const auto& s : shadow) EXPECT_EQ(image.pixelColor(s.x, s.y), s.colour) << c.state << " " << s.x << "," << s.y;
  }
}

// A check box in the form's colour shows what lies beneath it (here the frame shape's
// colour, which differs from the form's), on a plain form as on a system-coloured one; one
// with a colour of its own fills its rectangle with it. The box itself stays white.
TEST_F(FormHostTest, ACheckBoxShowsTheFormBeneathUnlessItHasAColourOfItsOwn) {
  const int32_t id = MakePerson("Anna", "", "", "Kiel", true, "");
  UserForm& form = Eng().FormTable[1];
  FormElement* flag = nullptr;
  for (FormElement& el : form.elements)
    if (el.id == kFlag) flag = &el;
  ASSERT_NE(flag, nullptr);
  const QColor shape(250, 250, 235);  // the frame shape the check box lies on
  struct Case {
    const char* state;
    int32_t back;
    bool systemColourForm;
    QColor behind;  // beside the caption, inside the check box's rectangle
  };
  const Case cases[] = {
      {"check_form_colour", form.backColor, false, shape},
      {"check_system_colour_form", form.backColor, true, shape},
      {"check_own_colour", Rgb(200, 230, 255), false, QColor(200, 230, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    flag->backColor = c.back;
    form.backgroundFlag = c.systemColourForm;
    FormHost host(true);
    host.resize(640, 440);
    DbRecord record = Record(id);
    host.ShowRecord(&record);
    SaveGallery(host, QStringLiteral("FormHost_%1").arg(QLatin1String(c.state)));
    auto* box = Control<ui::CheckBox>(host, kFlag);
    const QImage image = host.Surface()->grab().toImage();
    const QRect r = box->geometry();
    // The right end of the rectangle lies beyond the caption; top and bottom rows beside it.
    for (const QPoint at : {QPoint(r.right() - 1, r.top() + 1), QPoint(r.right() - 1, r.bottom() - 1),
                            QPoint(r.left() + 30, r.top()), QPoint(r.left() + 30, r.bottom())}) {
      EXPECT_EQ(image.pixelColor(at), c.behind) << at.x() << "," << at.y();
    }
    // Near the lower left corner of the box, away from its mark and its edge.
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    EXPECT_EQ(box->grab().toImage().pixelColor(indicator.left() + 2, indicator.bottom() - 2),
              QApplication::palette().color(QPalette::Base))
        << "the box itself";
  }
}

// The flat or three-dimensional look of check boxes and lists: a flat one is edged by a
// single line in the text colour, a three-dimensional one by the sunken frame. The two
// kinds read the key the other way round (a check box's 1 and a list's 0 are 3-D).
TEST_F(FormHostTest, CheckBoxesAndListsTakeTheirFlatOrThreeDimensionalLook) {
  const int32_t id = MakePerson("Anna", "", "", "Kiel", true, "Chess");
  FormElement* flag = FormElementWithId(kFlag);
  FormElement* list = FormElementWithId(kList);
  ASSERT_NE(flag, nullptr);
  ASSERT_NE(list, nullptr);
  struct Case {
    const char* state;
    const char* checkStyle;
    const char* listStyle;
    bool checkFlat;
    bool listFlat;
  };
  const Case cases[] = {
      {"flat", "0", "1", true, true},
      {"3d", "1", "0", false, false},
  };
  const QColor line = QApplication::palette().color(QPalette::WindowText);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    ParSet(flag->props, "fstyle", c.checkStyle);
    ParSet(list->props, "fstyle", c.listStyle);
    FormHost host(true);
    host.resize(640, 440);
    DbRecord record = Record(id);
    host.ShowRecord(&record);
    SaveGallery(host, QStringLiteral("FormHost_look_%1").arg(QLatin1String(c.state)));

    auto* box = Control<ui::CheckBox>(host, kFlag);
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    const QImage boxImage = box->grab().toImage();
    const QPoint boxEdges[] = {QPoint(indicator.left(), indicator.center().y()), QPoint(indicator.center().x(), indicator.top()),
                               QPoint(indicator.right(), indicator.center().y()), QPoint(indicator.center().x(), indicator.bottom())};
    for (const QPoint at : boxEdges) EXPECT_EQ(boxImage.pixelColor(at) == line, c.checkFlat) << "check box edge at " << at.x() << "," << at.y();

    auto* listBox = Control<ui::ListBox>(host, kList);
    const QImage listImage = listBox->grab().toImage();
    const QRect r = listBox->rect();
    const QPoint listEdges[] = {QPoint(0, r.center().y()), QPoint(r.center().x(), 0), QPoint(r.right(), r.center().y()),
                                QPoint(r.center().x(), r.bottom())};
    for (const QPoint at : listEdges) EXPECT_EQ(listImage.pixelColor(at) == line, c.listFlat) << "list edge at " << at.x() << "," << at.y();
  }
}

TEST_F(FormHostTest, TabOrderIsNumberedWithoutGapsAndStrayElementsComeBack) {
  const int32_t id = MakePerson("Anna", "", "", "Kiel", true, "");
  UserForm& form = Eng().FormTable[1];
  // Name 2, Born 0, Age none, Total 0 again, the button 9; everything else none.
  ParSet(form.elements[2].props, "tabo", "2");
  ParSet(form.elements[3].props, "tabo", "0");
  ParSet(form.elements[5].props, "tabo", "0");
  ParSet(form.elements[6].props, "tabo", "9");
  form.elements[7].left = 20000;   // beyond the design width of 9000
  form.elements[9].top = -5000;    // above the form
  FormHost host(true);
  DbRecord record = Record(id);
  host.ShowRecord(&record);
  std::vector<int32_t> numbers;
  for (int i : {2, 3, 4, 5, 6}) numbers.push_back(ParGetNum(form.elements[static_cast<size_t>(i)].props, "tabo"));
  // Born keeps 0; Name, first of the rest in list order, gets 1; then Age 2, Total 3, the button 4.
  EXPECT_EQ(numbers, std::vector<int32_t>({1, 0, 2, 3, 4}));
  EXPECT_EQ(ParGet(form.elements[1].props, "tabo"), "");  // a label takes no part
  EXPECT_EQ(form.elements[7].left, 8900);
  EXPECT_EQ(form.elements[9].top, 100 - form.elements[9].height);
  // The first element in tab order gets the focus when a part is shown in the main window.
  host.show();
  Activate(host);
  host.SetFormPart(0);
  EXPECT_EQ(QApplication::focusWidget(), host.ElementControl(kDate));
}

// A form scaled to its window stretches along the axis that has room for it and keeps its
// designed places along the other, where the bar scrolls; when the window shrinks again the
// bars cover the designed size, not the stretched surface.
TEST_F(FormHostTest, AScaledFormStretchesWhereThereIsRoomAndScrollsWhereThereIsNot) {
  const int32_t id = MakePerson("Anna", "", "", "Kiel", true, "");
  UserForm& form = Eng().FormTable[1];
  form.layoutMode = 2;
  FormElement* name = nullptr;
  for (FormElement& el : form.elements)
    if (el.id == kName) name = &el;
  ASSERT_NE(name, nullptr);
  name->valueB = 1;  // stretches with the window's width
  name->valueC = 0;  // would scale with its height
  FormHost host(true);
  DbRecord record = Record(id);
  const QSize design(ui::twipsToPixelsX(form.width), ui::twipsToPixelsY(form.height));
  QScrollBar* h = nullptr;
  QScrollBar* v = nullptr;
  for (QScrollBar* bar : host.findChildren<QScrollBar*>()) (bar->orientation() == Qt::Horizontal ? h : v) = bar;
  ASSERT_TRUE(h && v);
  QWidget* viewport = host.Surface()->parentWidget();
  const QRect designed = ui::twipsRect(name->left, name->top, name->width, name->height);

  host.resize(design.width() + 300, design.height() + 200);  // room both ways
  host.ShowRecord(&record);
  host.show();
  QApplication::processEvents();
  EXPECT_GT(host.ElementControl(kName)->y(), designed.y());
  EXPECT_FALSE(h->isVisible() || v->isVisible());

  host.resize(design.width() + 300, design.height() - 100);
  QApplication::processEvents();
  SaveGallery(host, QStringLiteral("FormHost_scaled_wide"));
  QWidget* field = host.ElementControl(kName);
  const double available = ui::pixelsToTwipsX(viewport->width()) - 60.0;
  EXPECT_NEAR(field->width(), ui::twipsToPixelsX(name->width + available - form.width), 1.5);
  EXPECT_EQ(field->y(), designed.y());            // no room downwards: as designed
  EXPECT_EQ(field->height(), designed.height());
  EXPECT_FALSE(h->isVisible());
  ASSERT_TRUE(v->isVisible());
  EXPECT_EQ(v->maximum(), design.height() - viewport->height());

  host.resize(design.width() - 100, design.height() - 100);
  QApplication::processEvents();
  ASSERT_TRUE(h->isVisible());
  EXPECT_EQ(h->maximum(), design.width() - viewport->width());
  EXPECT_EQ(host.ElementControl(kName)->geometry(), designed);
}

// A focused button shows a dotted line in its caption's colour along the edge of the area
// inside its border, and nothing else changes: the caption is not underlined. The caption
// stands at the top, one pixel from the side it is aligned to.
TEST_F(FormHostTest, AFocusedButtonShowsOnlyADottedLineInsideItsBorder) {
  const int32_t id = MakePerson("Anna", "", "", "Kiel", true, "");
  UserForm& form = Eng().FormTable[1];
  FormElement* link = nullptr;
  for (FormElement& el : form.elements)
    if (el.id == kLink) link = &el;
  ASSERT_NE(link, nullptr);
  link->foreColor = Rgb(200, 0, 0);
  for (int16_t border : {0, 1, 2}) {
    SCOPED_TRACE(border);
    link->borderStyle = border;
    FormHost host(true);
    host.resize(640, 440);
    DbRecord record = Record(id);
    host.ShowRecord(&record);
    host.show();
    Activate(host);
    auto* button = Control<runforms::ButtonElement>(host, kLink);
    host.ElementControl(kName)->setFocus();
    QApplication::processEvents();
    const QImage plain = button->grab().toImage();
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    button->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(button->hasFocus());
    const QImage focused = button->grab().toImage();
    SaveGallery(*button, QStringLiteral("ButtonElement_focus_border%1").arg(border));
    const QRect inner = button->rect().adjusted(border, border, -border, -border);
    int onLine = 0;
    for (int y = 0; y < plain.height(); ++y) {
      for (int x = 0; x < plain.width(); ++x) {
        if (plain.pixel(x, y) == focused.pixel(x, y)) continue;
        const bool line = (x == inner.left() || x == inner.right() || y == inner.top() || y == inner.bottom()) &&
                          inner.contains(x, y);
        EXPECT_TRUE(line) << x << "," << y;
        if (!line) return;
        EXPECT_EQ(focused.pixelColor(x, y), QColor(200, 0, 0)) << x << "," << y;
        ++onLine;
      }
    }
    EXPECT_GT(onLine, (inner.width() + inner.height()) / 2);  // dotted: a third of the outline
    // The caption starts one pixel inside the border and in its top rows.
    int firstInk = plain.width(), topInk = plain.height();
    for (int y = inner.top(); y <= inner.bottom(); ++y)
      for (int x = inner.left(); x <= inner.right(); ++x)
        if (plain.pixelColor(x, y) == QColor(200, 0, 0) || qRed(plain.pixel(x, y)) > qGreen(plain.pixel(x, y)) + 60) {
          firstInk = std::min(firstInk, x);
          topInk = std::min(topInk, y);
        }
    EXPECT_LE(firstInk - inner.left(), 2);
    EXPECT_LE(topInk - inner.top(), 5);
  }
}

// An action button shows the library icon chosen for it, beside its caption or alone
// when the caption is hidden; without an icon it shows none.
TEST_F(FormHostTest, AnActionButtonShowsItsIcon) {
  const int32_t id = MakePerson("Anna", "", "", "Kiel", true, "");
  {
    QImage icon(16, 16, QImage::Format_RGB32);
    icon.fill(QColor(255, 0, 255));
    QPainter(&icon).fillRect(2, 2, 12, 12, QColor(200, 20, 20));
    ASSERT_TRUE(icon.save(QString::fromStdString(Path("lamp.bmp")), "BMP"));
    ScriptedAnswers quiet;
    Eng().neAddIcon(Path("lamp.bmp"), "<ico>lamp");
  }
  FormElement* action = FormElementWithId(kAction);
  ASSERT_NE(action, nullptr);
  const struct {
    const char* ico;
    const char* hide;
    bool picture;
    const char* state;
  } cases[] = {{"<ico>lamp", "0", true, "icon_caption"}, {"<ico>lamp", "1", true, "icon_alone"}, {"", "0", false, "no_icon"}};
  FormHost host(true);
  host.resize(640, 440);
  DbRecord record = Record(id);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    ParSet(action->props, "ico", c.ico);
    ParSet(action->props, "hide_caption", c.hide);
    host.ReapplyElement(kAction);
    host.ShowRecord(&record);
    auto* button = Control<ui::ActionButton>(host, kAction);
    EXPECT_EQ(!button->Picture().isNull(), c.picture);
    EXPECT_EQ(button->Caption().isEmpty(), std::string(c.hide) == "1");
    SaveGallery(*button, QStringLiteral("ActionButton_%1").arg(QLatin1String(c.state)));
    if (!c.picture) continue;
    // The icon's own pixels stand on the button, its magenta left out.
    const QImage image = button->grab().toImage();
    int red = 0, magenta = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor p = image.pixelColor(x, y);
        if (p == QColor(200, 20, 20)) ++red;
        if (p == QColor(255, 0, 255)) ++magenta;
      }
    EXPECT_GE(red, 100);
    EXPECT_EQ(magenta, 0);
  }
}

TEST_F(FormHostTest, AWindowCommandCommitsPendingEditsOnceBeforeItActs) {
  const int32_t anna = MakePerson("Anna", "", "", "Kiel", true, "");
  const int32_t bert = MakePerson("Bert", "", "", "Ulm", false, "");
  FormHost host(true);
  host.resize(640, 440);
  host.show();
  Activate(host);
  DbRecord record = Record(anna);
  host.ShowRecord(&record);
  std::vector<int32_t> changed;
  runforms::FormHosts().runElementOnChange = [&changed](FormHost&, DbRecord&, int32_t el) { changed.push_back(el); };
  auto* name = Control<ui::TextBox>(host, kName);
  name->setFocus();
  QApplication::processEvents();
  QTest::keyClicks(name, "!");
  host.CommitPendingEdits();
  EXPECT_EQ(changed, std::vector<int32_t>({kName}));
  Control<ui::TextBox>(host, kDate)->setFocus();  // nothing is pending any more
  QApplication::processEvents();
  EXPECT_EQ(changed.size(), 1u);
  // Going to another record commits what is pending on the first one.
  name->setFocus();
  QApplication::processEvents();
  QTest::keyClicks(name, "?");
  DbRecord other = Record(bert);
  host.ShowRecord(&other);
  EXPECT_EQ(changed.size(), 2u);
  EXPECT_EQ(GetRecordField(record, kName).back(), '?');
}

TEST_F(FormHostTest, ARecordWhoseFormIsGoneShowsNoFormAndWritesNothing) {
  const int32_t id = MakePerson("Anna", "", "", "Kiel", true, "");
  FormHost host(true);
  DbRecord record = Record(id);
  record.formId = 4711;
  host.ShowRecord(&record);
  EXPECT_EQ(host.FormFormIndex(), -1);
  EXPECT_FALSE(host.Surface()->isVisible());
  EXPECT_FALSE(record.changed);
}

}  // namespace
}  // namespace qen::test
