/*
 * Drives the CodeForm window through its buttons, menus, key events and public methods, then
 * checks what it shows, returns and saves. Each test gets a fresh fixture: a MemoryHost seeded
 * with forms, fields, queries and records, and a RecordingServices object that supplies the lists
 * and logs the writes. A typical test calls Prepare, shows the window, types a formula and acts on
 * it, then reads the text, the value and the logs. Answers to dialogs are queued in
 * ScriptedAnswers and popups are handled by a DialogDriver callback. Both must be in place before
 * the click or call that opens the dialog or menu.
 */
#include "app/formula/formula_form.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include "app/core/language_texts.h"
#include "app/formula/compiled_formula.h"
#include "controls/formulaedit/text_formula_edit.h"
#include "memory_host.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::formula_test {
namespace formula_form_test {

using platform::dialogs::Answer;
using platform::dialogs::Kind;
using platform::dialogs::ScriptedAnswers;

// Services that record what the window asks of the database.
class RecordingServices : public FormulaEditorServices {
 public:
  // Keyed by the form's index, not its id. Any other index, such as the -1 that stands for no
  // form, gives an empty list, and the field menu is then expected to be empty.
  std::vector<std::pair<int32_t, std::string>> ValueFields(int formIndex) override {
    if (formIndex == 0) return {{12, "Price"}, {20, "Nights"}};
    if (formIndex == 1) return {{40, "Age"}};
    return {};
  }
  // Takes a form id where ValueFields takes an index: 5 leads to the two Booking fields, any other
  // id to the single Guest field.
  std::vector<std::pair<int32_t, std::string>> PickableFields(int32_t formId, const std::string& filter) override {
    lastFilter = filter;
    return formId == 5 ? ValueFields(0) : ValueFields(1);
  }
  std::vector<std::string> VariableNames() override { return variables; }
  std::vector<int32_t> SelectedRecordIds() override { return selected; }
  std::vector<int32_t> AllVisibleRecordIds() override { return all; }
  // Logs the call without touching the host, so a test can tell a formula written to a form
  // element from one written to a record.
  void SetElementFormula(int32_t formId, int32_t elementId, const std::string& value) override {
    elementFormulas.push_back({formId, elementId, value});
  }
  void SetFieldAndSave(int32_t recordId, int32_t fieldId, const std::string& value) override {
    // The write is logged before the hook runs, so during the hook saved.size() already counts the
    // current record.
    saved.push_back({recordId, fieldId, value});
    if (onSave) onSave();
  }
  // Optional hook that runs in the middle of a recalculation, where a test can look at the
  // window's passing state.
  std::function<void()> onSave;
  // Shared by both logs: id is a form id in elementFormulas and a record id in saved.
  struct Write {
    int32_t id, field;
    std::string value;
  };
  std::vector<std::string> variables;
  std::vector<int32_t> selected, all;
  std::vector<Write> elementFormulas, saved;
  std::string lastFilter;
};

// Form 5 "Booking" (index 0) with Price 12 and Nights 20; form 6 "Guest" (index 1) with Age 40.
// Records 101 to 103 are bookings, 201 a guest.
class CodeFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::test::app();
    LoadFormulaData();
    host.formNames = {{5, "Booking"}, {6, "Guest"}};
    // The key is a pair of form id and element id, and the text is the name a formula writes in
    // brackets, so [Price] belongs to form 5 alone.
    host.elements = {{{5, 12}, "Price"}, {{5, 20}, "Nights"}, {{6, 40}, "Age"}};
    host.folders[3] = {"Rooms", {}};
    host.queryNames[9] = "Busy rooms";
    host.queryNames[10] = "Free rooms";
    // The second number is the record's form id. It is what lets the tests expect 201, with form
    // 6, to be passed over when a Booking formula is applied.
    for (int32_t id : {101, 102, 103}) host.records[id] = {3, 5, {}, {}};
    host.records[201] = {3, 6, {}, {}};
    form.SetServices(&services);
  }
  // Replaces the whole text and leaves the caret at its end. Setting text and caret from code is
  // followed by a real key press in the inner editor, after which the tests expect the call
  // display to match the caret.
  void Type(const QString& text) {
    form.CodeText()->setText(text);
    form.CodeText()->setSelStart(static_cast<int>(text.size()));
    QTest::keyClick(form.CodeText()->richText(), Qt::Key_End);
  }
  // Looks a button up by its object name. The result is null if no such child exists, so a wrong
  // name crashes at the first use instead of failing a check.
  QPushButton* Button(const char* name) { return form.findChild<QPushButton*>(QString::fromLatin1(name)); }
  QListWidget* ArgList() { return form.findChild<QListWidget*>(QStringLiteral("ArgList")); }
  std::string Text() { return form.CodeText()->Text().toStdString(); }
  // Lists the object names of a menu's actions in order, with "-" added to a disabled one: a
  // greyed relatedcount reads "relatedcount-". Hidden actions are left out unless visibleOnly is
  // false.
  static QStringList Entries(QMenu* menu, bool visibleOnly = true) {
    QStringList names;
    for (QAction* a : menu->actions())
      if (!visibleOnly || a->isVisible()) names << a->objectName() + (a->isEnabled() ? "" : "-");
    return names;
  }
  // Chooses a row of the next list picker.
  static Answer ChooseRow(int row) {
    // The row is captured by value because the lambda runs later, when the dialog opens, long
    // after this call has returned.
    return Answer::Modal(QDialog::Accepted, [row](QDialog& d) {
      d.findChild<QListWidget*>(QStringLiteral("PickList"))->setCurrentRow(row);
    });
  }
  // Leaves the window shown, with pending layout and paint events handled first so that the
  // picture is complete. A failed save ends this helper but not the test that called it.
  void Grab(const QString& name) {
    form.show();
    QApplication::processEvents();
    ASSERT_TRUE(form.grab().save(ui::test::outputFolder() + "/" + name + ".png"));
  }
  // The application and the function table come before the window, which builds its
  // menus from the table.
  bool ready_ = (ui::test::app(), LoadFormulaData(), true);
  MemoryHost host;
  RecordingServices services;
  // Declared last so that it is destroyed first, before the services object whose address SetUp
  // gives it.
  CodeForm form;
};

TEST_F(CodeFormTest, EachModeShowsItsButtonsAndSpecialFunctions) {
  struct Case {
    int mode;
    // Whether OkButt and SpecButt are expected to be visible; RealOkButt is expected in all six
    // modes.
    bool save, special;
    QString caption;
    QStringList functions;
  };
  const Case cases[] = {
      {0, true, false, "", {}},
      {1, false, true, txtGet(1632, 0), {"printcount", "printtotal", "groupcount", "grouptotal"}},
      {2, true, false, "", {}},
      {3, false, true, txtGet(1358, 1), {"ask", "listcount", "listtotal"}},
      {4, false, false, "", {}},
      {5, false, true, txtGet(1773, 1), {"textoutcount", "textouttotal"}},
  };
  // The special menu is refilled on each opening, so openings follow one another here.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    form.Prepare("1", 12, 0, c.mode);
    // isVisibleTo tells whether the button would show if the form did, so it works while the
    // window itself is still hidden.
    EXPECT_EQ(Button("OkButt")->isVisibleTo(&form), c.save);
    EXPECT_TRUE(Button("RealOkButt")->isVisibleTo(&form));
    EXPECT_EQ(Button("SpecButt")->isVisibleTo(&form), c.special);
    // The caption fits its button: whole in a smaller size, or cut with the whole as tooltip.
    QPushButton* special = Button("SpecButt");
    EXPECT_TRUE(special->text() == c.caption || special->toolTip() == c.caption) << special->text().toStdString();
    // The drawn text must leave at least 8 pixels of the button's width free, measured in the font
    // the button ended up with.
    EXPECT_LE(QFontMetrics(special->font()).horizontalAdvance(special->text()), special->width() - 8) << c.mode;
    if (c.mode == 5) Grab("CodeForm_text_output");
    QStringList names = Entries(form.Menu("mnuPrn2"));
    // Dropping the marks makes the comparison about which functions are listed, whether or not
    // they are enabled.
    for (QString& n : names) n.remove('-');
    EXPECT_EQ(names, c.functions);
  }
}

TEST_F(CodeFormTest, OpeningFillsTheTextAndTheMenus) {
  // Three stored forms of zero: bare, padded with blanks, and wrapped as a formula value with an
  // empty option part. Each must open as an empty editor, not as the text "0".
  for (const char* zero : {"0", "  0 ", "\x08*math: 0*opt:"}) {
    form.Prepare(zero, -1, 0, 0);
    EXPECT_EQ(Text(), "") << zero;
  }
  form.Prepare(MakeFormulaValue("[Price]*2", CompiledFormula{}), -1, 0, 0);
  EXPECT_EQ(Text(), "[Price]*2");

  // Fields of the form, and whether the form-bound functions may be chosen.
  EXPECT_EQ(Entries(form.Menu("mnuE2")), QStringList({"", ""}));
  // Field entries have no object name, so the two empty strings above mean two enabled entries; a
  // disabled one would read "-". The label therefore has to be read from the action itself.
  EXPECT_EQ(form.Menu("mnuE2")->actions().at(0)->text(), "Price");
  EXPECT_TRUE(Button("EButt")->isEnabled());
  EXPECT_TRUE(Entries(form.Menu("mnuFunc2")).contains("relatedcount"));
  // With form index -1 there are no fields to offer and relatedcount is greyed, while foldercount
  // stays enabled because it does not depend on a form.
  form.Prepare("", -1, -1, 0);
  EXPECT_TRUE(form.Menu("mnuE2")->isEmpty());
  EXPECT_FALSE(Button("EButt")->isEnabled());
  EXPECT_TRUE(Entries(form.Menu("mnuFunc2")).contains("relatedcount-"));
  EXPECT_TRUE(Entries(form.Menu("mnuFunc2")).contains("foldercount"));
}

TEST_F(CodeFormTest, FunctionMenusFollowTheTableGroups) {
  // The first button offers arithmetic (group 3), the second dates (group 1), the third
  // data (group 2), whose first function the menu never offers.
  const QStringList maths = Entries(form.Menu("mnuFunc0"));
  EXPECT_EQ(maths.first(), "sin");
  EXPECT_FALSE(maths.contains("ask"));  // group 5: the special menu only
  EXPECT_EQ(Entries(form.Menu("mnuFunc1")), QStringList({"datepart", "today", "date", "datediff", "dateadd"}));
  // Passing false brings in hidden actions as well, which makes the first data function visible to
  // the test although the menu does not show it.
  const QStringList data = Entries(form.Menu("mnuFunc2"), false);
  EXPECT_TRUE(data.first().startsWith("f")) << data.first().toStdString();
  EXPECT_FALSE(Entries(form.Menu("mnuFunc2")).contains(data.first()));
  EXPECT_FALSE(Entries(form.Menu("mnuFunc2")).contains("printcount"));  // group 4
}

TEST_F(CodeFormTest, OkCancelAndCloseBoxAnswerTheOpener) {
  struct Case {
    const char* name;
    std::function<void(CodeForm&)> act;
    bool cancelled;
    std::string result;
  };
  // The expected result is the source text of the returned value. A formula with a field comes
  // back as typed, whereas the constant 5-2 is worked out and comes back as "3". Leaving by Cancel
  // or the close box discards the typed [Nights] and returns the opening [Price].
  const Case cases[] = {
      {"ok with field",
       [](CodeForm& f) {
         f.CodeText()->setText("[Price]*2");
         f.findChild<QPushButton*>("RealOkButt")->click();
       },
       false, "[Price]*2"},
      {"ok with a constant difference", [](CodeForm& f) {
         f.CodeText()->setText("5-2");
         f.findChild<QPushButton*>("RealOkButt")->click();
       },
       false, "3"},
      {"cancel", [](CodeForm& f) {
         f.CodeText()->setText("[Nights]");
         f.findChild<QPushButton*>("CancelButt")->click();
       },
       true, "[Price]"},
      {"close box", [](CodeForm& f) {
         f.CodeText()->setText("[Nights]");
         f.close();
       },
       true, "[Price]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CompiledFormula compiled;
    const std::string start = MakeFormulaValue("[Price]", compiled);
    ScriptedAnswers script;
    // Edit runs the window as a modal dialog, so the action is queued beforehand and runs while
    // the window is open. The scripted outcome is Accepted in all four cases, so Cancelled() has
    // to come from what the action did to the form.
    script.Add(Answer::Modal(QDialog::Accepted, [&](QDialog&) { c.act(form); }));
    const std::string result = form.Edit(start, 12, 0, kFormulaRecordValue);
    EXPECT_EQ(form.Cancelled(), c.cancelled);
    EXPECT_EQ(FormulaValueSource(result), c.result);
    // The one logged dialog is the editor window itself; a message box would make it two.
    EXPECT_EQ(script.Log().size(), 1u);  // no message on the way
  }
  // Left over from the second case, the last one that pressed OK: cancelling and closing do not
  // convert anything. It holds the formula before evaluation, "5-2", although the value became
  // "3".
  EXPECT_EQ(form.ConvertedCode, "5-2");
}

// Field names and typed text are bytes of the database's code page: a Cyrillic name in a
// 1251 database and the euro sign in a 1252 one are shown as they are and accepted.
TEST_F(CodeFormTest, TextsGoThroughTheDatabaseCodePage) {
  struct Case {
    int page;
    std::string name;  // bytes of the page
    QString shown;
  } cases[] = {
      {1251, "\xD6\xE5\xED\xE0", QString::fromUtf8("\xD0\xA6\xD0\xB5\xD0\xBD\xD0\xB0")},  // Цена
      {1252, "Preis\x80", QString::fromUtf8("Preis\xE2\x82\xAC")},                             // Preis€
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    platform::codepage::SetCurrentCodePage(c.page);
    // Adds a third Booking field for this pass, under the name in the page's raw bytes; it is
    // erased at the end of the loop so the next page starts with the usual fields.
    host.elements[{5, 30}] = c.name;
    const std::string start = MakeFormulaValue("[" + c.name + "]", CompiledFormula{});
    form.Prepare(start, 12, 0, kFormulaRecordValue);
    EXPECT_EQ(form.CodeText()->Text(), "[" + c.shown + "]");
    ScriptedAnswers script;
    script.Add(Answer::Modal(QDialog::Accepted, [&](QDialog&) {
      form.CodeText()->setText("[" + c.shown + "]*2");
      form.findChild<QPushButton*>("RealOkButt")->click();
    }));
    const std::string result = form.Edit(start, 12, 0, kFormulaRecordValue);
    EXPECT_FALSE(form.Cancelled());
    // The way back encodes again: in page 1252 the byte 80 is shown as the euro sign, and typing
    // that sign must yield the byte 80 in the stored formula.
    EXPECT_EQ(FormulaValueSource(result), "[" + c.name + "]*2");
    EXPECT_EQ(script.Log().size(), 1u);  // nothing refused
    host.elements.erase({5, 30});
  }
  // The current page is not part of the fixture and outlasts this test, so it is put back for the
  // tests that follow.
  platform::codepage::SetCurrentCodePage(1252);
}

TEST_F(CodeFormTest, RefusedFormulasKeepTheWindowOpen) {
  struct Case {
    const char* text;
    int style;
    QString message;
  };
  const Case cases[] = {
      {"[Rooms]+1", 64, txtGet(1150, 0)},  // a field the form does not have
      {"1+*2", 48, ""},                     // the compiler refuses it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The starting value "1" is what Value() must still return after the refusal.
    form.Prepare("1", 12, 0, kFormulaRecordValue);
    form.show();
    Type(c.text);
    ScriptedAnswers script;
    script.Add(Answer::Press(platform::dialogs::kOk));
    Button("RealOkButt")->click();
    ASSERT_EQ(script.Log().size(), 1u);
    EXPECT_EQ(script.Log()[0].kind, Kind::MessageBox);
    EXPECT_EQ(script.Log()[0].style, c.style);
    // An empty message means the wording of the compiler's error is not pinned down; the style and
    // the single message box are still checked.
    if (!c.message.isEmpty()) {
      EXPECT_TRUE(script.Log()[0].text.startsWith(c.message)) << script.Log()[0].text.toStdString();
    }
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Value(), "1");
    form.hide();
  }
}

TEST_F(CodeFormTest, DesignerModeAsksWhetherToRecalculateEveryRecord) {
  // The guest record sits between two bookings, so the test also shows that skipping it does not
  // end the run: 101 and 102 are both saved.
  services.all = {101, 201, 102};
  struct Case {
    int answer;
    bool closes;
    size_t saved;
  };
  // Cancel keeps the window open with the old value, No accepts the formula without touching
  // records, and Yes accepts it and saves the two matching records.
  for (const Case c : {Case{platform::dialogs::kCancel, false, 0}, Case{platform::dialogs::kNo, true, 0},
                       Case{platform::dialogs::kYes, true, 2}}) {
    SCOPED_TRACE(c.answer);
    // The log belongs to the fixture and would otherwise carry writes over from the previous
    // answer.
    services.saved.clear();
    form.Prepare("1", 12, 0, kFormulaDesignerElement);
    form.show();
    Type("[Nights]*3");
    ScriptedAnswers script;
    script.Add(Answer::Press(c.answer));
    Button("RealOkButt")->click();
    ASSERT_EQ(script.Log().size(), 1u);
    EXPECT_EQ(script.Log()[0].text, txtGet(1141, 0));
    EXPECT_EQ(script.Log()[0].style, 35);
    EXPECT_EQ(form.isVisible(), !c.closes);
    ASSERT_EQ(services.saved.size(), c.saved);
    for (const auto& w : services.saved) {  // the guest record 201 is skipped
      EXPECT_NE(w.id, 201);
      EXPECT_EQ(w.field, 12);
      EXPECT_EQ(FormulaValueSource(w.value), "[Nights]*3");
    }
    // The value changes only together with the closing of the window, so after Cancel it is still
    // "1" even though the text box holds the new formula.
    EXPECT_EQ(FormulaValueSource(form.Value()), c.closes ? "[Nights]*3" : "1");
    form.hide();
  }
}

TEST_F(CodeFormTest, SaveMenuScopes) {
  // One selected record is a booking and one a guest, so a scope that works from the selection
  // should end with 103 alone.
  services.selected = {103, 201};
  services.all = {101, 102, 103, 201};
  struct Case {
    int32_t target;
    int scope;
    std::vector<int32_t> saved;
    size_t elementFormulas;
  };
  // Scope 0 writes the formula to the form element and saves no record. Scopes 1 and 2 both come
  // down to 103 here, and scope 3 goes through all four visible records and saves the three
  // bookings. With target -1 the same menu choices write nothing.
  const Case cases[] = {
      {-1, 1, {}, 0}, {-1, 0, {}, 0},  // no target field: nothing happens
      {12, 0, {}, 1}, {12, 1, {103}, 0}, {12, 2, {103}, 0}, {12, 3, {101, 102, 103}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scope);
    services.saved.clear();
    services.elementFormulas.clear();
    form.Prepare("1", c.target, 0, kFormulaRecordValue);
    form.show();
    Type("[Price]+1");
    // Save checks the formula, then offers the scopes beside the button.
    bool chosen = false;
    ui::DialogDriver::onNextPopup([&](QMenu& menu) {
      chosen = true;
      EXPECT_EQ(menu.objectName(), "mnuSave2");
      EXPECT_EQ(Entries(&menu).size(), 4);
      // The entry is found by its caption, and the index of the caption in text 1140 is the scope
      // number itself.
      ui::DialogDriver::chooseEntry(menu, txtGet(1140, c.scope));
    });
    Button("OkButt")->click();
    // The click can return before the menu has been handled, so the test waits for the flag and
    // then lets the chosen entry's action run before it reads the logs.
    ASSERT_TRUE(ui::test::waitUntil([&] { return chosen; }));
    QApplication::processEvents();
    std::vector<int32_t> ids;
    for (const auto& w : services.saved) ids.push_back(w.id);
    EXPECT_EQ(ids, c.saved);
    if (c.elementFormulas) {
      EXPECT_EQ(services.elementFormulas[0].id, 5);
      EXPECT_EQ(services.elementFormulas[0].field, 12);
    }
    // Saving, unlike OK, keeps the window open, and it must be usable again with the progress
    // overlay gone.
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.isEnabled());
    EXPECT_FALSE(form.findChild<QWidget*>("UpdatingPic")->isVisible());
    form.hide();
  }
  // Problems met while handling popups are collected by the driver, so they have to be asked for
  // here to fail the test.
  EXPECT_TRUE(ui::DialogDriver::takeFailures().isEmpty());
}

TEST_F(CodeFormTest, RecalculationShowsItsProgressEveryFiftyRecords) {
  // Sixty bookings, enough to pass one step of fifty but not to reach a second one.
  for (int32_t id = 1000; id < 1060; ++id) {
    host.records[id] = {3, 5, {}, {}};
    services.all.push_back(id);
  }
  form.Prepare("1", 12, 0, kFormulaRecordValue);
  form.show();
  Type("[Price]*2");
  auto* overlay = form.findChild<QWidget*>("UpdatingPic");
  auto* count = form.findChild<QLabel*>("UpdatingLab1");
  std::vector<std::string> counts;
  // Stays true only if the window was disabled and the overlay visible at each single save, not
  // just at the start or the end.
  bool disabledThroughout = true;
  services.onSave = [&] {
    disabledThroughout = disabledThroughout && !form.isEnabled() && overlay->isVisible();
    // Keeps a label text only when it differs from the previous one, which reduces sixty readings
    // to the changes.
    if (counts.empty() || counts.back() != count->text().toStdString()) counts.push_back(count->text().toStdString());
    // Taken after the label is expected to have moved on to 51, so the picture shows a run well
    // under way.
    if (services.saved.size() == 55) {
      ASSERT_TRUE(form.grab().save(ui::test::outputFolder() + "/formula_editor_recalculating.png"));
    }
  };
  // Calls the recalculation directly with scope 3, the one that covers every visible record,
  // without going through the save menu.
  form.ApplyFormulaToRecords(3);
  EXPECT_EQ(services.saved.size(), 60u);
  EXPECT_TRUE(disabledThroughout);
  // The label goes from 0 to 1 and then to 51, fifty records further; the next step would be 101,
  // beyond the sixty records.
  EXPECT_EQ(counts, (std::vector<std::string>{"0", "1", "51"}));
  EXPECT_FALSE(overlay->isVisible());
  EXPECT_TRUE(form.isEnabled());

  // A second opening while the window shows is refused with a message.
  ScriptedAnswers script;
  script.Add(Answer::Press(platform::dialogs::kOk));
  EXPECT_EQ(form.Edit("7", 12, 0, 0), "7");
  ASSERT_EQ(script.Log().size(), 1u);
  EXPECT_TRUE(script.Log()[0].text.contains(form.windowTitle()));
  EXPECT_EQ(script.Log()[0].style, 48);
  // Neither the recalculation nor the refused opening changes the form's own value: it is still
  // the "1" given to Prepare, not "7" or the typed formula.
  EXPECT_EQ(FormulaValueSource(form.Value()), "1");
  form.hide();
}

TEST_F(CodeFormTest, DesignerModeSaveOffersOnlyEveryRecord) {
  form.Prepare("1", 12, 0, kFormulaDesignerElement);
  form.show();
  Type("2");
  // Doubles as the signal that the popup came, since it is filled from within the callback.
  QStringList shown;
  ui::DialogDriver::onNextPopup([&](QMenu& menu) {
    for (QAction* a : menu.actions())
      if (a->isVisible()) shown << a->text();
    ui::DialogDriver::dismiss(menu);
  });
  Button("OkButt")->click();
  ASSERT_TRUE(ui::test::waitUntil([&] { return !shown.isEmpty(); }));
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0], txtGet(1140, 3));
  form.hide();
}

TEST_F(CodeFormTest, ConvertWithoutTheWindow) {
  const std::string start = MakeFormulaValue("[Price]", CompiledFormula{});
  // A field the form lacks: the error text, the value as it was, nothing shown.
  {
    // No answers are queued: the script is there for its log, which must stay empty to prove that
    // the error is reported through ConvertResult and not in a dialog.
    ScriptedAnswers script;
    form.Prepare(MakeFormulaValue("[Rooms]*2", CompiledFormula{}), -1, 0, 3);
    const std::string before = form.Value();
    form.ConvertCode("wkq_import");
    EXPECT_EQ(form.ConvertResult, form.ConvertError());
    EXPECT_FALSE(form.ConvertResult.empty());
    EXPECT_EQ(form.Value(), before);
    EXPECT_TRUE(script.Log().empty());
  }
  EXPECT_EQ(FormulaValueSource(form.Convert(MakeFormulaValue("[Nights]-1", CompiledFormula{}), 0, 3, "x")),
            "[Nights]-1");
  // A successful conversion clears the error text that the failed one above left behind.
  EXPECT_EQ(form.ConvertResult, "");
  // The compiled code refers to the field by its id: Nights is element 20, so [Nights] becomes
  // f(20).
  EXPECT_EQ(form.ConvertedCode, "f(20)-1");
  EXPECT_FALSE(form.isVisible());
}

TEST_F(CodeFormTest, InsertingACallOpensThePickersOfItsRequiredArguments) {
  form.Prepare("", -1, 0, 0);
  form.show();
  {
    // foldertotal(folder, |form|, |field|, |choice|): every picker answered.
    ScriptedAnswers script;
    // The answers follow the order of the arguments: folder 3 as typed text, row 0 for Booking,
    // row 1 for Nights, the second field after Price, and row 2 for average.
    script.Add(Answer::Text("3")).Add(ChooseRow(0)).Add(ChooseRow(1)).Add(ChooseRow(2));
    form.InsertFunctionCall(-32679);
    EXPECT_EQ(Text(), "foldertotal(3,|Booking|,|Nights|,|average|)");
    // Counts "foldertotal(" as 11 letters and the bracket, so the caret ends at the start of the
    // first argument even when all the arguments are filled in.
    EXPECT_EQ(form.CodeText()->SelStart(), 12);
    EXPECT_EQ(script.Unanswered(), 0);
  }
  {
    // A cancelled first picker leaves the rest unasked and the caret after "(".
    Type("");
    ScriptedAnswers script;
    script.Add(Answer::Cancel());
    form.InsertFunctionCall(-32679);
    // The commas of the four arguments are written even when nothing was picked, so the call keeps
    // its shape for typing by hand.
    EXPECT_EQ(Text(), "foldertotal(,,,)");
    EXPECT_EQ(form.CodeText()->SelStart(), 12);
    EXPECT_EQ(script.Log().size(), 1u);
  }
  {
    // A form picker cancelled in the middle leaves the argument empty.
    Type("");
    ScriptedAnswers script;
    script.Add(Answer::Text("3")).Add(Answer::Modal(QDialog::Rejected));
    form.InsertFunctionCall(-32679);
    EXPECT_EQ(Text(), "foldertotal(3,,,)");
  }
  Type("1+");
  form.InsertFunctionCall(-32692);
  EXPECT_EQ(Text(), "1+today()");
  // Position 8 lies between the brackets: "1+" takes 2 characters and "today(" another 6. No
  // picker is scripted, as none is expected for this call.
  EXPECT_EQ(form.CodeText()->SelStart(), 8);
  form.hide();
}

TEST_F(CodeFormTest, AFunctionMenuEntryInsertsItsCall) {
  form.Prepare("", -1, 0, 0);
  form.show();
  // The date menu has no square root: choosing it there finds nothing and inserts nothing.
  std::optional<bool> foundInDateMenu;
  ui::DialogDriver::onNextPopup([&](QMenu& menu) {
    // The optional keeps three outcomes apart: no popup yet, entry missing, entry found. Waiting
    // on has_value() therefore cannot mistake a popup that never came for a missing entry.
    foundInDateMenu = ui::DialogDriver::chooseEntry(menu, "Square root");
    ui::DialogDriver::dismiss(menu);
  });
  Button("F1Butt")->click();
  ASSERT_TRUE(ui::test::waitUntil([&] { return foundInDateMenu.has_value(); }));
  EXPECT_FALSE(*foundInDateMenu);
  QApplication::processEvents();
  EXPECT_EQ(Text(), "");
  ui::DialogDriver::onNextPopup([](QMenu& menu) { EXPECT_TRUE(ui::DialogDriver::chooseEntry(menu, "Square root")); });
  Button("F0Butt")->click();
  // The call is inserted after the menu entry is triggered, which may be after the click returns,
  // so the test waits for the text itself.
  EXPECT_TRUE(ui::test::waitUntil([&] { return Text() == "sqrt()"; }));
  EXPECT_EQ(Text(), "sqrt()");
  EXPECT_EQ(form.CodeText()->SelStart(), 5);
  form.hide();
}

TEST_F(CodeFormTest, CallDisplayFollowsTheCaret) {
  form.Prepare("", -1, 0, 0);
  form.show();
  Type("1+querytotal(|Busy rooms|, |Booking|, [Price], |sum|)");
  // The query argument covers positions 13 to 24, after the 13 characters of "1+querytotal(". The
  // key press moves the caret from 16 to 17, still inside it, and makes the form look at the caret
  // again.
  form.CodeText()->setSelStart(16);  // inside the query argument
  QTest::keyClick(form.CodeText()->richText(), Qt::Key_Right);
  QApplication::processEvents();
  EXPECT_EQ(form.Call().functionName, "querytotal");
  EXPECT_EQ(form.CurrentArgumentKind(), 10);
  EXPECT_EQ(form.findChild<QLabel*>("FuncHeader")->text(), "QUERYTOTAL");
  EXPECT_EQ(Button("InsMisc")->text(), txtGet(1136, 5) + " (Ins)");
  EXPECT_TRUE(Button("InsMisc")->isVisible());
  // While the caret is in an argument that has its own picker, the general insert buttons are
  // locked and InsMisc takes their place.
  for (const char* b : {"EButt", "F0Butt", "F1Butt", "F2Butt", "SpecButt"}) EXPECT_FALSE(Button(b)->isEnabled()) << b;
  ASSERT_EQ(ArgList()->count(), 4);
  EXPECT_EQ(ArgList()->currentRow(), 0);
  // Row labels count from 1 although the rows count from 0, so row 3 is labelled A4.
  EXPECT_TRUE(ArgList()->item(3)->text().startsWith("[A4]="));
  Grab("formula_editor_query_argument");

  // The Insert key opens the query picker; the chosen query replaces the argument.
  {
    ScriptedAnswers script;
    script.Add(ChooseRow(1));
    QTest::keyClick(form.CodeText()->richText(), Qt::Key_Insert);
    ASSERT_EQ(script.Log().size(), 1u);
    EXPECT_EQ(Text(), "1+querytotal(|Free rooms|, |Booking|, [Price], |sum|)");
  }

  // Out of every call: the hint, and the list as it was.
  form.CodeText()->setSelStart(0);
  QTest::keyClick(form.CodeText()->richText(), Qt::Key_Home);
  EXPECT_EQ(form.Call().functionCode, kNoCall);
  EXPECT_EQ(form.findChild<QPlainTextEdit*>("TipText")->toPlainText(), txtGet(1148, 1));
  EXPECT_EQ(ArgList()->count(), 4);
  EXPECT_FALSE(Button("InsMisc")->isVisible());
  EXPECT_TRUE(Button("EButt")->isEnabled());

  // Arguments beyond the eleven kinds a function declares have no kind.
  Type("querytotal(|Busy rooms|,1,2,3,4,5,6,7,8,9,10,11,12");
  // Arguments count from 0: the query is 0 and each number that follows is its own index, which
  // puts the caret in argument 12. The call is recognised although its bracket is not closed yet.
  EXPECT_EQ(form.Call().currentArgument, 12);
  EXPECT_EQ(form.CurrentArgumentKind(), 0);
  EXPECT_FALSE(Button("InsMisc")->isVisible());

  // A name the table lacks.
  Type("nosuch(1");
  EXPECT_EQ(form.findChild<QLabel*>("FuncHeader")->text().toStdString(), (txtGet(1148, 0) + "nosuch").toStdString());
  form.hide();
}

TEST_F(CodeFormTest, DoubleClickedArgumentOpensItsPicker) {
  form.Prepare("", -1, 0, 0);
  form.show();
  Type("foldertotal(3, |Booking|, |Price|, |sum|)");
  form.CodeText()->setSelStart(13);
  QTest::keyClick(form.CodeText()->richText(), Qt::Key_Right);
  ASSERT_EQ(ArgList()->count(), 4);
  {
    ScriptedAnswers script;
    script.Add(Answer::Modal(QDialog::Accepted, [](QDialog& d) {
      auto* list = d.findChild<QListWidget*>(QStringLiteral("PickList"));
      // Two fields means the list was narrowed to the form named in the second argument: Booking
      // has Price and Nights, while Guest has one field.
      EXPECT_EQ(list->count(), 2);
      EXPECT_EQ(list->currentRow(), 0);  // the field the argument names
      list->setCurrentRow(1);
      d.show();
      ASSERT_TRUE(d.grab().save(ui::test::outputFolder() + "/formula_editor_field_picker.png"));
    }));
    // Emits the list's signal directly, so no mouse position is needed. Row 2 is the third
    // argument, the field.
    emit ArgList()->itemDoubleClicked(ArgList()->item(2));
    // The picked name takes the place of the argument's whole text, blanks included.
    EXPECT_EQ(Text(), "foldertotal(3, |Booking|,|Nights|, |sum|)");
  }
  {
    // Cancelled: the argument comes back as it was.
    ScriptedAnswers script;
    script.Add(Answer::Modal(QDialog::Rejected));
    emit ArgList()->itemDoubleClicked(ArgList()->item(3));
    EXPECT_EQ(script.Log().size(), 1u);
    EXPECT_EQ(Text(), "foldertotal(3, |Booking|,|Nights|, |sum|)");
  }
  // A single click selects the argument's text.
  ArgList()->setCurrentRow(1);
  // The selection runs from one comma to the next, so it includes the blank before the first bar.
  EXPECT_EQ(form.CodeText()->SelText(), " |Booking|");
  form.hide();
}

TEST_F(CodeFormTest, FieldAndVariableMenusInsertReferences) {
  services.variables = {"Total", "Rate"};
  form.Prepare("", -1, 0, 0);
  form.show();
  Type("1+");
  ui::DialogDriver::onNextPopup([](QMenu& menu) { ui::DialogDriver::chooseEntry(menu, "Nights"); });
  Button("EButt")->click();
  EXPECT_TRUE(ui::test::waitUntil([&] { return Text() == "1+[Nights]"; }));
  EXPECT_EQ(Text(), "1+[Nights]");
  // With the caret moved to the front, the variable must land before the existing text, which
  // shows that insertion follows the caret and does not append. A variable gets a "$" inside its
  // brackets, a field does not.
  form.CodeText()->setSelStart(0);
  ui::DialogDriver::onNextPopup([](QMenu& menu) { ui::DialogDriver::chooseEntry(menu, "Rate"); });
  Button("VButt")->click();
  EXPECT_TRUE(ui::test::waitUntil([&] { return Text() == "[$Rate]1+[Nights]"; }));
  EXPECT_EQ(Text(), "[$Rate]1+[Nights]");
  EXPECT_TRUE(ui::DialogDriver::takeFailures().isEmpty());
  form.hide();
}

TEST_F(CodeFormTest, LayoutFollowsTheWindowSize) {
  form.Prepare(MakeFormulaValue("foldertotal(3, |Booking|, [Price], |sum|)", CompiledFormula{}), 12, 0, 1);
  form.resize(700, 480);
  form.show();
  // Position 20 is inside the Booking argument, so the picture is taken with the call display
  // filled in.
  form.CodeText()->setSelStart(20);
  QTest::keyClick(form.CodeText()->richText(), Qt::Key_Right);
  Grab("formula_editor_layout_mode");
  auto* code = form.CodeText();
  // QRect::right() is the last pixel inside the rectangle, one less than x plus width, hence the +
  // 1. The right margin is 7 pixels, so at width 700 the edge falls at 693.
  EXPECT_EQ(code->geometry().right() + 1, 700 - 7);
  EXPECT_EQ(Button("CancelButt")->geometry().right() + 1, 700 - 7);
  EXPECT_EQ(Button("CancelButt")->y(), code->geometry().bottom() + 1 + 8);
  // Expects the two buttons side by side with a gap of 7 pixels, taking RealOkButt to be as wide
  // as CancelButt.
  EXPECT_EQ(Button("RealOkButt")->x(), Button("CancelButt")->x() - Button("CancelButt")->width() - 7);
  EXPECT_EQ(Button("HelpButt")->x(), code->x());

  // Shrunk below its controls the text box keeps its least size and the buttons sit under it.
  form.resize(60, 60);
  // Lets the resize reach the form and its layout before the geometry is read.
  QApplication::processEvents();
  EXPECT_GE(code->width(), 7);
  EXPECT_GE(code->height(), 7);
  // The same 8 pixel gap as at full size: the button row follows the text box's actual bottom
  // edge, not the window's, so the two cannot overlap.
  EXPECT_EQ(Button("CancelButt")->y(), code->geometry().bottom() + 1 + 8);
  form.resize(640, 440);
  form.hide();
}

}  // namespace formula_form_test
}  // namespace qen::formula_test
