// The upward calls that the program registers for the main window: each table keeps no
// entry empty that the main window serves, and the entries reach the real window.
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QRegularExpression>
#include <QTest>

#include "app/commands/commands_hosts.h"
#include "app/core/id_lists.h"
#include "app/core/property_string.h"
#include "app/commands/input_form.h"
#include "app/commands/list_picker.h"
#include "app/scripts/variables.h"
#include "app/engine/engine.h"
#include "app/engine/engine_utils.h"
#include "app/importexport/textout_templates.h"
#include "app/engine/queries.h"
#include "app/engine/engine_hosts.h"
#include "app/layout/print_job.h"
#include "app/layout/printer_form.h"
#include "app/layout/printer_setup.h"
#include "app/mainwindow/html_views.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "app/network/net_module.h"
#include "app/network/spell_check.h"
#include "app/commands/record_windows.h"
#include "app/runforms/form_host.h"
#include "app/runforms/part_tabs.h"
#include "app/runforms/record_form.h"
#include "app/runforms/runform_hosts.h"
#include "app/scripts/action_runner.h"
#include "app/scripts/action_text.h"
#include "app/scripts/param_values.h"
#include "app/scripts/script_hosts.h"
#include "app/sheets/sheet_grid.h"
#include "platform/codepage/codepage.h"
#include "platform/sound/sound.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/tree_view.h"
#include "platform/ui/tests/ui_test_support.h"
#include "platform/ui/timer.h"

namespace qen::test {
namespace program_hosts_test_detail {

struct Entry {
  const char* table;
  const char* name;
  bool filled;
};

#define QEN_ENTRY(table, object, member) Entry{table, #member, static_cast<bool>(object.member)}

std::vector<Entry> ServedEntries() {
  const ScriptHosts& s = SHosts();
  const runforms::RunFormHosts& f = runforms::FormHosts();
  const SheetHosts& t = SheetHostTable();
  const QueryHosts& q = QHosts();
  const LayoutHosts& l = LHosts();
  const CommandsHosts& c = CHosts();
  const MainWindowHosts& w = WindowHosts();
  const EngineHosts& e = Hosts();
  const net::NetUiHooks& n = net::NetModule::Instance().hooks;
  std::vector<Entry> entries = {
      QEN_ENTRY("SHosts", s, mainWindow), QEN_ENTRY("SHosts", s, currentWindowIsMain), QEN_ENTRY("SHosts", s, setRecord),
      QEN_ENTRY("SHosts", s, setRoot), QEN_ENTRY("SHosts", s, rootShowsNoRecord), QEN_ENTRY("SHosts", s, navRecords),
      QEN_ENTRY("SHosts", s, formPart), QEN_ENTRY("SHosts", s, setFormPart), QEN_ENTRY("SHosts", s, selectedRecordIds),
      QEN_ENTRY("SHosts", s, resultListIds), QEN_ENTRY("SHosts", s, resultListRowCount),
      QEN_ENTRY("SHosts", s, clearResultList), QEN_ENTRY("SHosts", s, selectAllRecords),
      QEN_ENTRY("SHosts", s, cloneSelectedRecords), QEN_ENTRY("SHosts", s, deleteSelectedRecords),
      QEN_ENTRY("SHosts", s, recycleCurrentFolder), QEN_ENTRY("SHosts", s, renameCurrentFolder),
      QEN_ENTRY("SHosts", s, sortRecordNows), QEN_ENTRY("SHosts", s, historyEntry), QEN_ENTRY("SHosts", s, historyPosition),
      QEN_ENTRY("SHosts", s, setHistoryPosition), QEN_ENTRY("SHosts", s, exitProgram), QEN_ENTRY("SHosts", s, beep),
      QEN_ENTRY("SHosts", s, toggleTopMost), QEN_ENTRY("SHosts", s, showHelpTopic),
      QEN_ENTRY("SHosts", s, showElementValue), QEN_ENTRY("SHosts", s, openElementEditor),
      QEN_ENTRY("SHosts", s, deleteImagePicture), QEN_ENTRY("SHosts", s, storeImageFile),
      QEN_ENTRY("SHosts", s, applyEditRights), QEN_ENTRY("SHosts", s, setRelation), QEN_ENTRY("SHosts", s, relatedIds),
      QEN_ENTRY("SHosts", s, askDate), QEN_ENTRY("SHosts", s, askTextInPicker), QEN_ENTRY("SHosts", s, askTextLines),
      QEN_ENTRY("SHosts", s, askText), QEN_ENTRY("SHosts", s, pickFolder),
      QEN_ENTRY("SHosts", s, pickRecord), QEN_ENTRY("SHosts", s, pickRecordText), QEN_ENTRY("SHosts", s, pickRecordFromList),
      QEN_ENTRY("SHosts", s, pickQuery), QEN_ENTRY("SHosts", s, openRecordWindow), QEN_ENTRY("SHosts", s, showFindDialog),
      QEN_ENTRY("SHosts", s, showWizard), QEN_ENTRY("SHosts", s, showLayoutEditor),
      QEN_ENTRY("SHosts", s, openPrinterDialog), QEN_ENTRY("SHosts", s, openResultWindow),
      QEN_ENTRY("SHosts", s, showQueryDialog), QEN_ENTRY("SHosts", s, spellCheckElement),
      QEN_ENTRY("SHosts", s, choosers.pickTextOutStyle), QEN_ENTRY("SHosts", s, choosers.textOutStyleName),
      QEN_ENTRY("CHosts", c, textOutStyleValues),
      QEN_ENTRY("RunFormHosts", f, runElementOnChange), QEN_ENTRY("RunFormHosts", f, runElementOnEvent),
      QEN_ENTRY("RunFormHosts", f, runActionString), QEN_ENTRY("RunFormHosts", f, runActionWithVariables),
      QEN_ENTRY("RunFormHosts", f, showRecordInMainWindow), QEN_ENTRY("RunFormHosts", f, showFolder),
      QEN_ENTRY("RunFormHosts", f, openRecordWindow), QEN_ENTRY("RunFormHosts", f, pickRecords),
      QEN_ENTRY("RunFormHosts", f, askText), QEN_ENTRY("RunFormHosts", f, pickFolder), QEN_ENTRY("RunFormHosts", f, askDate),
      QEN_ENTRY("RunFormHosts", f, editFormula),
      QEN_ENTRY("SheetHostTable", t, picture), QEN_ENTRY("SheetHostTable", t, showRecord),
      QEN_ENTRY("SheetHostTable", t, pickFolder), QEN_ENTRY("SheetHostTable", t, openRecordWindow),
      QEN_ENTRY("SheetHostTable", t, openReportList), QEN_ENTRY("SheetHostTable", t, reportListChanged),
      QEN_ENTRY("SheetHostTable", t, pickColor), QEN_ENTRY("SheetHostTable", t, pickForm),
      QEN_ENTRY("SheetHostTable", t, pickFolderOrVar), QEN_ENTRY("SheetHostTable", t, showWizard),
      QEN_ENTRY("SheetHostTable", t, pickColumns), QEN_ENTRY("SheetHostTable", t, queryMenuChanged),
      QEN_ENTRY("QHosts", q, showQueryResults), QEN_ENTRY("QHosts", q, showFirstRecord),
      QEN_ENTRY("QHosts", q, printRecordDialog), QEN_ENTRY("QHosts", q, showWizard),
      QEN_ENTRY("QHosts", q, currentFolder), QEN_ENTRY("CHosts", c, setReport),
      QEN_ENTRY("LHosts", l, selectedGridRecords), QEN_ENTRY("LHosts", l, resultListRecords),
      QEN_ENTRY("LHosts", l, resultListSelectedCount), QEN_ENTRY("LHosts", l, queryResultsInSecondList),
      QEN_ENTRY("LHosts", l, currentFolderRecords), QEN_ENTRY("LHosts", l, askYesNo), QEN_ENTRY("LHosts", l, showHelp),
      QEN_ENTRY("LHosts", l, printerDialogToProps), QEN_ENTRY("LHosts", l, showLayoutEditor),
      QEN_ENTRY("CHosts", c, mainWindow), QEN_ENTRY("CHosts", c, setRoot), QEN_ENTRY("CHosts", c, layOut),
      QEN_ENTRY("CHosts", c, applyGridSheet), QEN_ENTRY("CHosts", c, fillGridRows), QEN_ENTRY("CHosts", c, columnTitle),
      QEN_ENTRY("CHosts", c, ensureColumnDefaults), QEN_ENTRY("CHosts", c, removeMissingColumns),
      QEN_ENTRY("CHosts", c, sortDialog), QEN_ENTRY("CHosts", c, currentFormIndex), QEN_ENTRY("CHosts", c, printWindow),
      QEN_ENTRY("CHosts", c, setQueryMenu), QEN_ENTRY("CHosts", c, queryResultRows),
      QEN_ENTRY("CHosts", c, resetElementControls), QEN_ENTRY("CHosts", c, onlyOneRecSelected),
      QEN_ENTRY("CHosts", c, setTableSheetMenu), QEN_ENTRY("CHosts", c, tableSheetDialog),
      QEN_ENTRY("CHosts", c, createRecordWindow), QEN_ENTRY("CHosts", c, clearUserBar2),
      QEN_ENTRY("CHosts", c, loadUserButtonBar), QEN_ENTRY("SHosts", s, showUserButtonsEditor),
      QEN_ENTRY("QHosts", QHosts(), setQueryButtonBar),
      QEN_ENTRY("WindowHosts", w, showSortDialog), QEN_ENTRY("WindowHosts", w, showFind),
      QEN_ENTRY("WindowHosts", w, pickFolder), QEN_ENTRY("WindowHosts", w, runActionFor),
      QEN_ENTRY("WindowHosts", w, runUserFunction), QEN_ENTRY("WindowHosts", w, expandTextFormula),
      QEN_ENTRY("WindowHosts", w, printCommand), QEN_ENTRY("WindowHosts", w, printQueryResults),
      QEN_ENTRY("Hosts", e, formWindowRecordId), QEN_ENTRY("Hosts", e, formWindowFormIndex),
      QEN_ENTRY("Hosts", e, showElementValue), QEN_ENTRY("Hosts", e, updateGridsForRecord),
      QEN_ENTRY("Hosts", e, refreshRecordRows),
      QEN_ENTRY("NetUiHooks", n, setStatusText), QEN_ENTRY("NetUiHooks", n, setCaption),
      QEN_ENTRY("NetUiHooks", n, enableMenus), QEN_ENTRY("NetUiHooks", n, applyEditRights),
      QEN_ENTRY("NetUiHooks", n, refreshRecordRows), QEN_ENTRY("NetUiHooks", n, refreshFolderNode),
      QEN_ENTRY("NetUiHooks", n, actionDone), QEN_ENTRY("NetUiHooks", n, showRecord),
      QEN_ENTRY("NetUiHooks", n, commitMainEdits), QEN_ENTRY("NetUiHooks", n, saveAndCloseDatabase),
      QEN_ENTRY("NetUiHooks", n, progressShowing),
  };
  // A build without sound output leaves the entry empty on purpose: the action logs instead.
  if (platform::sound::SoundOutputAvailable()) entries.push_back(QEN_ENTRY("SHosts", s, playSound));
  entries.push_back(QEN_ENTRY("SHosts", s, runPickList));
  entries.push_back(QEN_ENTRY("SHosts", s, popupMenu));
  entries.push_back(QEN_ENTRY("SHosts", s, reapplyElement));
  entries.push_back(QEN_ENTRY("SHosts", s, gridSelectedIds));
  for (const Entry& entry : {
           QEN_ENTRY("Hosts", e, updateAdminMenus), QEN_ENTRY("Hosts", e, prepareWorkMode),
           QEN_ENTRY("Hosts", e, showRecordBar), QEN_ENTRY("Hosts", e, askFormulaText),
           QEN_ENTRY("Hosts", e, formulaErrorShown), QEN_ENTRY("Hosts", e, setFormulaError),
           QEN_ENTRY("Hosts", e, processAllScripts), QEN_ENTRY("Hosts", e, ensureFileTypeIcon),
           QEN_ENTRY("CHosts", c, applyFolderTreeFont),
           QEN_ENTRY("CHosts", c, resetFormulaError), QEN_ENTRY("CHosts", c, flushFieldChanges),
           QEN_ENTRY("CHosts", c, updateGridsForRecord), QEN_ENTRY("CHosts", c, globalVarNames),
           QEN_ENTRY("CHosts", c, popupVars), QEN_ENTRY("CHosts", c, queryDialog),
           QEN_ENTRY("CHosts", c, textOutEditor), QEN_ENTRY("CHosts", c, describeLayoutElement),
           QEN_ENTRY("RunFormHosts", f, presetInput), QEN_ENTRY("RunFormHosts", f, editListItems),
           QEN_ENTRY("RunFormHosts", f, pickPictureSize), QEN_ENTRY("RunFormHosts", f, clearFormulaError),
           QEN_ENTRY("RunFormHosts", f, askFieldText),
           QEN_ENTRY("SHosts", s, choosers.pickFolderOrVar), QEN_ENTRY("SHosts", s, choosers.pickRecord),
           QEN_ENTRY("SHosts", s, choosers.pickForm), QEN_ENTRY("SHosts", s, choosers.pickQuery),
           QEN_ENTRY("SHosts", s, choosers.pickTextTemplate),
           QEN_ENTRY("SHosts", s, choosers.pickElement), QEN_ENTRY("SHosts", s, choosers.editFormula),
           QEN_ENTRY("SHosts", s, choosers.editTextFormula), QEN_ENTRY("SHosts", s, choosers.pickFromList),
           QEN_ENTRY("SHosts", s, choosers.askTextWithVars), QEN_ENTRY("SHosts", s, choosers.askTextWithBrowse),
           QEN_ENTRY("SHosts", s, choosers.editRecordInputOptions),
           QEN_ENTRY("SHosts", s, choosers.pickSortOrder), QEN_ENTRY("SHosts", s, choosers.pickLayoutTemplate),
           QEN_ENTRY("SHosts", s, choosers.pickUserFunction), QEN_ENTRY("SHosts", s, choosers.editFileList),
           QEN_ENTRY("SHosts", s, choosers.editRuleSet), QEN_ENTRY("SHosts", s, choosers.pickCodedItem),
       }) {
    entries.push_back(entry);
  }
  return entries;
}

std::string Act(const std::string& name, const std::vector<std::string>& params = {}) {
  return BuildActionString(name, params);
}

TEST_F(MainWindowTest, StartUpLeavesNoEntryTheMainWindowServesEmpty) {
  StartWithSample();
  for (const Entry& entry : ServedEntries()) {
    EXPECT_TRUE(entry.filled) << entry.table << "." << entry.name << " is not registered";
  }
}

// Actions run by the scripts reach the window through the registered entries: a part
// switch, a field set by an element's on-change action (shown in the form at once), a
// user function behind a link of the folder page, and the print scope of the folder.
TEST_F(MainWindowTest, ActionsAndPrintingReachTheWindowThroughTheHosts) {
  StartWithSample();
  runforms::FormHost& area = *c().FormArea;
  void* main = SHosts().mainWindow();
  ASSERT_EQ(main, static_cast<void*>(&area));
  DbRecord record = Eng().RecordNow;
  RunActionString(Act("tabnext"), record, main);
  EXPECT_EQ(window_->FormFormPart, 1);
  EXPECT_EQ(area.FormFormPart(), 1);
  RunActionString(Act("tabnext"), record, main);
  EXPECT_EQ(window_->FormFormPart, 0) << "the last part wraps to the first";

  // City's on-change action sets Nights (field 5) of the same record.
  UserForm& guest = Eng().FormTable[static_cast<size_t>(window_->FormFormI) + 1];
  FormElement& city = guest.elements[1];
  ASSERT_EQ(city.id, 2);
  ParSet(city.props, "onchange_use", "1");
  ParSet(city.props, "onchange", Act("textformula", {"5 " + std::to_string(guest.id), "99"}));
  auto* cityBox = dynamic_cast<QLineEdit*>(area.ElementControl(2));
  ASSERT_NE(cityBox, nullptr);
  cityBox->setText("Bergen");
  window_->frSetFormPart(1);  // a command of the window commits the typed text first
  EXPECT_EQ(FieldValueText(Eng().RecordNow, 5, false, false, std::string()), "99");
  auto* nights = dynamic_cast<QLineEdit*>(area.ElementControl(5));
  ASSERT_NE(nights, nullptr);
  EXPECT_EQ(nights->text(), "99") << "the form shows what the action stored";

  // A link of the folder page runs the user function of that name with its parameters.
  Engine& e = Eng();
  UserFunctionEntry f;
  f.name = "Mark";
  f.id = 41;
  f.body = Act("tabnext");
  e.UserFunctionTable = {f};
  e.userFunctionCount = 1;
  window_->QueueActionLink(QStringLiteral("Mark {1}"), false);
  window_->PendingLinkName = QStringLiteral("Mark");
  ASSERT_EQ(window_->FormFormPart, 1);
  EXPECT_EQ(window_->RootHTMLTimer_Timer(), 1);
  EXPECT_EQ(window_->FormFormPart, 0) << "the function's action ran for the main window";

  // The print scope "shown folder" is the grid's records; "selected" the selected rows.
  EXPECT_EQ(LHosts().currentFolderRecords().size(), Eng().RootNow.recordIds.size());
  c().MainGrid->selectRange(0, 2);
  EXPECT_EQ(LHosts().selectedGridRecords().size(), 3u);
}

// "var_user" asks in the program's text input dialog; with the option "pas" the entry is
// hidden as it is typed, and what was typed is stored all the same. A cancel keeps the
// default text.
TEST_F(MainWindowTest, VarUserHidesAPasswordAsItIsTyped) {
  StartWithSample();
  DbRecord record = Eng().RecordNow;
  void* main = SHosts().mainWindow();
  VarStore vars;
  bool stop = false;
  struct Case {
    const char* option;
    QLineEdit::EchoMode echo;
  };
  for (const Case& c : {Case{"pas", QLineEdit::Password}, Case{"", QLineEdit::Normal}}) {
    SCOPED_TRACE(c.option);
    QLineEdit::EchoMode shown = QLineEdit::NoEcho;
    QString label;
    answers_.Add(platform::dialogs::Answer::Modal(1, [&](QDialog& d) {
      auto& f = dynamic_cast<InputForm&>(d);
      shown = f.Text1->echoMode();
      label = f.Label1->Caption();
      f.Text1->clear();
      QTest::keyClicks(f.Text1, QStringLiteral("s3cret"));
      if (std::string(c.option) == "pas") {
        EXPECT_TRUE(ui::test::saveGallery(f, "InputForm", "Password"));
      }
      f.OkButt->click();
    }));
    RunActionStringFor(Act("var_user", {"pw", "Password?", "", c.option}), record, main, vars, stop);
    EXPECT_EQ(shown, c.echo);
    EXPECT_EQ(label, QStringLiteral("Password?"));
    EXPECT_EQ(GetVarValue(vars, "pw", false, false, true), "s3cret");
  }
  answers_.Add(platform::dialogs::Answer::Modal(2, [](QDialog& d) { dynamic_cast<InputForm&>(d).CancelButt->click(); }));
  RunActionStringFor(Act("var_user", {"pw", "Password?", "guest", "pas"}), record, main, vars, stop);
  EXPECT_EQ(GetVarValue(vars, "pw", false, false, true), "guest") << "a cancel keeps the default text";
}

// The questions of "addroot" and "edittoar" are the program's input dialog: a folder's
// name on one line, a text template's area in a box of several lines that keeps the
// area's line breaks; a cancel creates no folder and leaves the area as it was.
TEST_F(MainWindowTest, ScriptQuestionsUseTheProgramsInputDialog) {
  StartWithSample();
  Engine& e = Eng();
  DbRecord record = e.RecordNow;
  void* main = SHosts().mainWindow();
  VarStore vars;
  bool stop = false;
  answers_.Add(platform::dialogs::Answer::Modal(1, [](QDialog& d) {
    auto& f = dynamic_cast<InputForm&>(d);
    EXPECT_TRUE(f.Text1->isVisibleTo(&f));
    f.Text1->clear();
    QTest::keyClicks(f.Text1, QStringLiteral("Regulars"));
    f.OkButt->click();
  }));
  const int32_t made = std::stoi(RunActionStringFor(Act("addroot", {"", "", ""}), record, main, vars, stop));
  ASSERT_GT(made, 0);
  RootRecord folder;
  e.neReadRoot(made, folder);
  EXPECT_EQ(folder.name, "Regulars");
  answers_.Add(platform::dialogs::Answer::Modal(1, [](QDialog& d) { dynamic_cast<InputForm&>(d).CancelButt->click(); }));
  EXPECT_EQ(RunActionStringFor(Act("addroot", {"", "", ""}), record, main, vars, stop), "0");

  FormTextTemplate t;
  t.id = 5;
  t.areas[2] = "Dear guest,\r\nwelcome.";
  e.FormTable[1].textTemplates = {t};
  e.FormTable[1].textTemplateCount = 1;
  const std::string ref = std::to_string(e.FormTable[1].id) + "*5";
  QString offered;
  answers_.Add(platform::dialogs::Answer::Modal(1, [&](QDialog& d) {
    auto& f = dynamic_cast<InputForm&>(d);
    EXPECT_TRUE(f.MText->isVisibleTo(&f)) << "the area is edited on one line";
    offered = f.MText->toPlainText();
    f.MText->moveCursor(QTextCursor::End);
    QTest::keyClick(f.MText, Qt::Key_Return);
    QTest::keyClicks(f.MText, QStringLiteral("See you."));
    EXPECT_TRUE(ui::test::saveGallery(f, "InputForm", "TemplateArea"));
    f.OkButt->click();
  }));
  RunActionStringFor(Act("edittoar", {ref, "2", "Greeting"}), record, main, vars, stop);
  EXPECT_EQ(offered, QStringLiteral("Dear guest,\nwelcome."));
  EXPECT_EQ(e.FormTable[1].textTemplates[0].areas[2], "Dear guest,\r\nwelcome.\r\nSee you.");
  answers_.Add(platform::dialogs::Answer::Modal(1, [](QDialog& d) { dynamic_cast<InputForm&>(d).CancelButt->click(); }));
  RunActionStringFor(Act("edittoar", {ref, "2", "Greeting"}), record, main, vars, stop);
  EXPECT_EQ(e.FormTable[1].textTemplates[0].areas[2], "Dear guest,\r\nwelcome.\r\nSee you.");
}

// "var_list" offers its choices in the program's list picker (the caption's two lines
// become the picker's caption and label) or, with the "pop" option, in a pop-up menu; the
// chosen line's value lands in the variable, and a choice not made leaves it empty. The
// choices are texts of the database, letters beyond ASCII shown as they are meant.
TEST_F(MainWindowTest, VarListChoosesInThePickerOrAPopUp) {
  StartWithSample();
  DbRecord record = Eng().RecordNow;
  void* main = SHosts().mainWindow();
  VarStore vars;
  bool stop = false;
  const std::string choices =
      "a->Apple\r\nb->Banana->ignored\r\ncherry\r\nm->" + platform::codepage::B(QStringLiteral("Müsli"));
  auto chosen = [&](const std::string& options, const std::string& caption = "Fruit\r\nPick one") {
    SetVarValue(vars, "fruit", "old", false);
    RunActionStringFor(Act("var_list", {"fruit", caption, choices, options}), record, main, vars, stop);
    return GetVarValue(vars, "fruit", false, false, true);
  };

  QString title, label;
  QStringList shown;
  answers_.Add(platform::dialogs::Answer::Modal(1, [&](QDialog& d) {
    auto& f = static_cast<SelectFieldForm&>(d);
    title = f.windowTitle();
    label = f.Label1->Caption();
    for (int i = 0; i < f.lv1->topLevelItemCount(); ++i) {
      shown << f.lv1->topLevelItem(i)->text(0);
      if (shown.back() == QLatin1String("Banana")) f.lv1->setCurrentItem(f.lv1->topLevelItem(i));
    }
    f.OkButt->click();
  }));
  EXPECT_EQ(chosen(""), "b");
  EXPECT_EQ(title, QStringLiteral("Fruit"));
  EXPECT_EQ(label, QStringLiteral("Pick one"));
  shown.sort();
  EXPECT_EQ(shown, QStringList({"Apple", "Banana", QStringLiteral("Müsli"), "cherry"}));
  answers_.Add(platform::dialogs::Answer::Modal(2, [](QDialog& d) { static_cast<SelectFieldForm&>(d).CancelButt->click(); }));
  EXPECT_EQ(chosen(""), "") << "a cancelled picker chooses nothing";

  // The pop-up: the third entry chosen, then one dismissed.
  QStringList entries;
  auto pickInPopUp = [&entries](int index) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, index, &entries] {
      auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (popup == nullptr) return;
      entries.clear();
      for (QAction* a : popup->actions()) entries << a->text();
      if (index >= 0) popup->actions().at(index)->trigger();
      popup->close();
      poll->deleteLater();
    });
    poll->start(10);
  };
  pickInPopUp(2);
  EXPECT_EQ(chosen("pop", "Fruit"), "cherry");
  EXPECT_EQ(entries, QStringList({"Apple", "Banana", "cherry", QStringLiteral("Müsli")}));
  pickInPopUp(-1);
  EXPECT_EQ(chosen("pop", "Fruit"), "");
}

// Field-element actions reach the form's controls: an edited list of a combo box is put on
// the box at once, and "var_mmr" with "sel" gathers the selected rows of a related-records
// grid on the window.
TEST_F(MainWindowTest, ElementActionsReachTheFormsControls) {
  StartWithSample();
  runforms::FormHost& area = *c().FormArea;
  void* main = SHosts().mainWindow();
  Engine& e = Eng();
  const size_t formSlot = static_cast<size_t>(window_->FormFormI) + 1;
  UserForm& guest = e.FormTable[formSlot];

  // The shown form's combo box, on its part.
  int32_t roomType = 0;
  std::string comboName;
  for (const FormElement& el : guest.elements) {
    if (el.kind != kElCombo) continue;
    roomType = el.id;
    comboName = el.name;
    window_->frSetFormPart(el.sheetId > 0 ? el.sheetId - 1 : 0);
    break;
  }
  ASSERT_GT(roomType, 0) << guest.name;
  auto* combo = dynamic_cast<ui::ComboBox*>(area.ElementControl(roomType));
  ASSERT_NE(combo, nullptr);
  answers_.Add(platform::dialogs::Answer::Modal(1, [](QDialog& d) {
    auto& f = static_cast<SelectFieldForm&>(d);
    f.ListText->setPlainText(QStringLiteral("Attic\nCellar\nTower"));
    f.OkButt->click();
  }));
  DbRecord record = e.RecordNow;
  RunActionString(Act("special", {"change_field_list", comboName}), record, main);
  QStringList items;
  for (int i = 0; i < combo->ListCount(); ++i) items << combo->List(i);
  EXPECT_TRUE(items.contains(QStringLiteral("Tower"))) << items.join(',').toStdString();
  EXPECT_TRUE(items.contains(QStringLiteral("Attic"))) << items.join(',').toStdString();

  // A related-records grid of guests on the guest form, two of them linked, one selected.
  FormElement grid;
  grid.id = guest.nextElementId++;
  grid.kind = kElRelatedGrid;
  grid.name = "Companions";
  grid.left = 300;
  grid.top = 4200;
  grid.width = 5000;
  grid.height = 1500;
  ParSet(grid.props, "link_id", "0");
  ParSet(grid.props, "rel_rectype", std::to_string(guest.id));
  guest.elements.push_back(grid);
  guest.elementCount = static_cast<int16_t>(guest.elements.size());
  area.frSet(window_->FormFormI);
  area.ShowRecord(&e.RecordNow);
  auto* rows = qobject_cast<ui::RecordGrid*>(area.ElementControl(grid.id));
  ASSERT_NE(rows, nullptr);
  int control = -1;
  for (int i = 0; i < area.KindControlCount(kElRelatedGrid); ++i)
    if (area.KindControl(kElRelatedGrid, i) == rows) control = i;
  ASSERT_GE(control, 0);
  std::vector<int32_t> others;
  for (int32_t id : e.RootNow.recordIds)
    if (id != e.RecordNow.id && others.size() < 2) others.push_back(id);
  ASSERT_EQ(others.size(), 2u);
  ASSERT_TRUE(area.AddRelatedRecords(control, others));
  ASSERT_EQ(rows->rowCount(), 2);
  rows->selectRange(1, 1);
  const int32_t selected = rows->rowRecordId(1);
  const std::string reference = std::to_string(grid.id) + " " + std::to_string(guest.id);
  VarStore vars;
  bool stop = false;
  record = e.RecordNow;
  RunActionStringFor(Act("var_mmr", {"picked", reference, "sel", ""}), record, main, vars, stop);
  EXPECT_EQ(GetVarValue(vars, "picked", false, false, true), std::to_string(selected));
  RunActionStringFor(Act("var_mmr", {"all", reference, "all", ""}), record, main, vars, stop);
  EXPECT_EQ(IdListOrEmpty(GetVarValue(vars, "all", false, false, true)).size(), 2u);
}

// The idle window wakes only for timers with work: none without a handler, and the link
// poll only while a clicked link waits.
TEST_F(MainWindowTest, IdleTimersRunOnlyWithWork) {
  StartWithSample();
  EXPECT_EQ(c().animTimer->isActive(), window_->AnimTimerHasWork());
  EXPECT_EQ(c().TimersTimer->isActive(), Eng().timerCount > 0);
  EXPECT_FALSE(c().vzTimer->isActive());
  EXPECT_FALSE(c().PopupClickTimer->isActive());
  EXPECT_FALSE(c().RootHTMLTimer->isActive());
  const QString page = TransformActionLinks(QStringLiteral("<!Nothing {1}!>"));
  const QRegularExpressionMatch href = QRegularExpression(QStringLiteral("href=\"([^\"]*)\"")).match(page);
  ASSERT_TRUE(href.hasMatch()) << page.toStdString();
  window_->QueueActionLink(href.captured(1), false);
  EXPECT_TRUE(c().RootHTMLTimer->isActive());
  EXPECT_TRUE(ui::test::waitUntil([&] { return window_->PendingLinkName.isEmpty(); }));
  EXPECT_TRUE(window_->PendingLinkName.isEmpty()) << "the poll ran the waiting link";
  EXPECT_FALSE(c().RootHTMLTimer->isActive());
}

// A record changed by another copy: the network side stores the new record and asks the
// window to refresh it. The grid row shows the new value, and the shown record, changed
// the same way, is shown again with it.
TEST_F(MainWindowTest, ChangeNoticeShowsTheNewValueInTheGrid) {
  StartWithSample();
  Engine& e = Eng();
  ui::RecordGrid& grid = *c().MainGrid;
  const int nameColumn = grid.columnByKey("1");
  ASSERT_GE(nameColumn, 0);
  ASSERT_GE(grid.rowCount(), 2);
  grid.fillVisibleRowsNow();
  const net::NetUiHooks& hooks = net::NetModule::Instance().hooks;
  auto changeStored = [&e](int32_t id, const std::string& value) {
    DbRecord record;
    e.neLoadYqRec(id, record, false);
    bool set = false;
    for (size_t k = 0; k < record.fieldIds.size(); ++k) {
      if (record.fieldIds[k] == 1) {
        record.values[k] = value;
        set = true;
      }
    }
    EXPECT_TRUE(set) << "record " << id << " stores field 1";
    EXPECT_TRUE(e.neWriteRecord(record));
    e.neCacheRecord(record, false);
    return record;
  };

  const int other = grid.findRecordRow(e.RecordNow.id) == 0 ? 1 : 0;
  const int32_t otherId = grid.rowRecordId(other);
  ASSERT_NE(otherId, e.RecordNow.id);
  changeStored(otherId, "Changed elsewhere");
  ASSERT_NE(grid.cell(other, nameColumn).toString(), QStringLiteral("Changed elsewhere"));
  hooks.refreshRecordRows(otherId);
  EXPECT_EQ(grid.cell(other, nameColumn).toString(), QStringLiteral("Changed elsewhere"));

  // The shown record: the notice replaces it and the window shows it again.
  const int32_t shownId = e.RecordNow.id;
  const int shownRow = grid.findRecordRow(shownId);
  ASSERT_GE(shownRow, 0);
  e.RecordNow = changeStored(shownId, "Shown and changed");
  hooks.showRecord(shownId);
  hooks.refreshRecordRows(shownId);
  EXPECT_EQ(grid.cell(shownRow, nameColumn).toString(), QStringLiteral("Shown and changed"));
  EXPECT_EQ(FieldValueText(e.RecordNow, 1, false, false, std::string()), "Shown and changed");
  EXPECT_EQ(window_->FormRecordID, shownId);
}

// The scripts' spelling action on an element of the shown record checks the main
// window's box of that element; the correction reaches the record.
TEST_F(MainWindowTest, SpellingActionCorrectsTheShownElement) {
  StartWithSample();
  net::SpellService& spelling = net::SpellService::Instance();
  spelling.Reset();
  spelling.language = QStringLiteral("en_US");
  spelling.dictionaryPath = dir_.filePath("spell_check_dictionary.txt");
  QStringList asked;
  spelling.askUser = [&asked](const QString& word, const QString&) {
    asked << word;
    return asked.size() == 1 ? QStringLiteral("replace\r\nThe") : QStringLiteral("cancel\r\n");
  };
  runforms::FormHost& area = *c().FormArea;
  const UserForm& guest = Eng().FormTable[static_cast<size_t>(window_->FormFormI) + 1];
  auto* cityBox = dynamic_cast<QLineEdit*>(area.ElementControl(2));
  ASSERT_NE(cityBox, nullptr);
  cityBox->setText("Teh old city");
  DbRecord record = Eng().RecordNow;
  RunActionString(Act("spellcheck", {"2 " + std::to_string(guest.id)}), record, SHosts().mainWindow());
  if (asked.isEmpty()) {
    // Nothing was asked: either the box went unchecked or there is no dictionary.
    net::CheckSpellText(QStringLiteral("Teh"));
    const bool dictionary = !asked.isEmpty();
    spelling.askUser = nullptr;
    spelling.Reset();
    if (!dictionary) FAIL() << "no English dictionary: scripts/install-deps.sh installs hunspell-en-us";
    FAIL() << "the element's box was not checked";
  }
  spelling.askUser = nullptr;
  spelling.Reset();
  EXPECT_EQ(asked, QStringList({"Teh"}));
  EXPECT_EQ(cityBox->text(), QStringLiteral("The old city"));
  window_->CommitFormEdits();
  EXPECT_EQ(FieldValueText(Eng().RecordNow, 2, false, false, std::string()), "The old city");
}

// Leaving a multi-line text that has spell checking on checks the user's own box: each word
// asked about is selected there, so of a word typed twice the user sees which one is meant,
// and the corrections land in the box and the record.
TEST_F(MainWindowTest, LeavingASpellCheckedMultiLineTextSelectsEachAskedWordInTheBox) {
  ASSERT_NE(ShowSampleOnScreen(), 0u);
  runforms::FormHost& area = *c().FormArea;
  UserForm& form = Eng().FormTable[static_cast<size_t>(window_->FormFormI) + 1];
  int32_t memoId = -1;
  int32_t sheetId = 0;
  for (FormElement& el : form.elements) {
    if (el.kind != kElMultiLine) continue;
    memoId = el.id;
    sheetId = el.sheetId;
    ParSet(el.props, "tspellcheck", "1");
    break;
  }
  ASSERT_GE(memoId, 0) << "the sample's form has no multi-line text";
  int part = 0;
  while (part < form.sheetCount && form.sheets[static_cast<size_t>(part)].id != sheetId) ++part;
  ASSERT_LT(part, form.sheetCount);
  // The part that holds the text, chosen on its tab.
  const int formI = window_->FormFormI;
  QTest::mouseClick(c().FormsSwitch, Qt::LeftButton, {},
                    QPoint(runforms::FormTabLeft(formI, part) + runforms::FormTabWidth(formI, part) / 2, 12));
  QApplication::processEvents();
  ASSERT_EQ(window_->FormFormPart, part);
  int32_t otherId = -1;
  for (const FormElement& el : form.elements) {
    QWidget* box = area.ElementControl(el.id);
    if (el.kind == kElText && el.sheetId == sheetId && dynamic_cast<QLineEdit*>(box) && box->isVisible()) {
      otherId = el.id;
      break;
    }
  }
  ASSERT_GE(otherId, 0);
  auto* memo = qobject_cast<QPlainTextEdit*>(area.ElementControl(memoId));
  auto* other = dynamic_cast<QLineEdit*>(area.ElementControl(otherId));
  ASSERT_NE(memo, nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(memo->isVisible());

  net::SpellService& spelling = net::SpellService::Instance();
  spelling.Reset();
  spelling.language = QStringLiteral("en_US");
  spelling.dictionaryPath = dir_.filePath("spell_check_dictionary.txt");
  // Each question as "word: selected text in the box at its start".
  std::vector<std::string> asked;
  spelling.askUser = [&](const QString& word, const QString&) {
    const QTextCursor cursor = memo->textCursor();
    asked.push_back(QStringLiteral("%1: \"%2\" at %3")
                        .arg(word, cursor.selectedText())
                        .arg(cursor.selectionStart())
                        .toStdString());
    if (asked.size() == 2) {
      EXPECT_TRUE(window_->grab().save(ui::test::outputFolder() + "/MainForm_spell_memo.png"));
    }
    return asked.size() <= 2 ? QStringLiteral("replace\r\nthe") : QStringLiteral("cancel\r\n");
  };

  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  memo->setFocus();
  QApplication::processEvents();
  memo->selectAll();
  QTest::keyClicks(memo, "teh cat teh");
  ASSERT_EQ(memo->toPlainText(), QStringLiteral("teh cat teh"));
  other->setFocus();
  QApplication::processEvents();
  spelling.askUser = nullptr;
  spelling.Reset();

  EXPECT_EQ(asked, (std::vector<std::string>{"teh: \"teh\" at 0", "teh: \"teh\" at 8"}));
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("the cat the"));
  window_->CommitFormEdits();
  EXPECT_EQ(FieldValueText(Eng().RecordNow, memoId, false, false, std::string()), "the cat the");
}

// The action editor's style value of a text-output template: the list holds the value
// names of the template's output kind, and the chosen index comes back with its name.
TEST_F(MainWindowTest, TextOutStyleValueListsTheTemplatesKind) {
  StartWithSample();
  TextOutStyleTables saved = TextOutStyles();
  TextOutStyles().kinds.assign(4, TextOutKindEntry{});
  TextOutStyles().kinds[2] = TextOutKindEntry{"Text file", 3, -1, {"Head", "Line", "Foot", "Unused"}};
  UserForm& form = Eng().FormTable[static_cast<size_t>(window_->FormFormI) + 1];
  FormTextTemplate t;
  t.id = 77;
  SetTemplateKind(t, kTextOutText);
  form.textTemplates.push_back(t);
  form.textTemplateCount = static_cast<int16_t>(form.textTemplates.size());
  const std::string reference = std::to_string(form.id) + "*77";

  QStringList offered;
  using platform::dialogs::Answer;
  answers_.Add(Answer::Modal(1, [&offered](QDialog& d) {
    auto& picker = static_cast<SelectFieldForm&>(d);
    for (int i = 0; i < picker.lv1->ItemCount(); ++i) offered << picker.lv1->topLevelItem(i)->text(0);
    EXPECT_EQ(picker.lv1->SelectedKey(), QStringLiteral("ffff1")) << "the current value is offered first";
    picker.lv1->setSelectedKey(QStringLiteral("ffff2"));
    picker.OkButt->click();
  }));
  EXPECT_EQ(ChooseActionParamValue(95, "1:Line", std::string(), reference), "2:Foot");
  EXPECT_EQ(offered, QStringList({"Head", "Line", "Foot"})) << "only the kind's value count";
  answers_.Add(Answer::Modal(1, [](QDialog& d) { d.reject(); }));
  EXPECT_EQ(ChooseActionParamValue(95, "1:Line", std::string(), reference), "1:Line") << "a cancel keeps the value";
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  EXPECT_EQ(ChooseActionParamValue(95, "1:Line", std::string(), std::to_string(form.id) + "*78"), "1:Line")
      << "no such template: no list, the value stays";
  ASSERT_FALSE(answers_.Log().empty());
  EXPECT_EQ(answers_.Log().back().text, txtGet(1772, 2)) << "and the user is told why";
  TextOutStyles() = saved;
}

}  // namespace program_hosts_test_detail
}  // namespace qen::test

namespace qen::test {
namespace {

// The printer dialog asked for from a modal window (the print window) belongs to that
// window: owned by the main window, it raised the main window over the one that asked.
TEST_F(MainWindowTest, ThePrinterDialogBelongsToTheModalWindowThatAskedForIt) {
  StartWithSample();
  ASSERT_TRUE(LHosts().printerDialogToProps);
  QDialog asking(window_.get());
  asking.setObjectName("Asking");
  QWidget* owner = nullptr;
  answers_.Add(platform::dialogs::Answer::Modal(QDialog::Rejected, [&owner](QDialog& d) { owner = d.parentWidget(); }));
  QTimer::singleShot(0, &asking, [&asking] {
    std::string props;
    LHosts().printerDialogToProps(props);
    asking.reject();
  });
  asking.exec();
  EXPECT_EQ(owner, &asking);
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace program_hosts_test_detail {

const LayoutTemplate* LayoutTemplateById(int32_t id) {
  for (const LayoutTemplate& t : Eng().LayoutTemplates)
    if (t.id == id) return &t;
  return nullptr;
}

// File > Print, the printer button, three copies in the printer dialog, OK: the template
// shown keeps three copies for its printing; a cancelled dialog keeps what it had.
TEST_F(MainWindowTest, CopiesChosenInThePrinterDialogAreKeptForThePrinting) {
  ShowSampleOnScreen();
  ASSERT_FALSE(HasFatalFailure());
  struct Seen {
    int copiesOffered = -1;
    std::string keptAfterOk, keptAfterCancel;
  } seen;
  auto chooseCopies = [&seen](int copies, bool ok) {
    const int button = ok ? QDialog::Accepted : QDialog::Rejected;
    return platform::dialogs::Answer::Modal(button, [&seen, copies, ok](QDialog& d) {
      ASSERT_STREQ(d.metaObject()->className(), "QPrintDialog");
      // On the screen as the user meets it: showing fills the dialog from the printer.
      d.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
      // The copies are among the dialog's options, which open below it.
      QPushButton* options = nullptr;
      for (QPushButton* b : d.findChildren<QPushButton*>())
        if (b->text().remove(QLatin1Char('&')).startsWith(QStringLiteral("Options"))) options = b;
      ASSERT_NE(options, nullptr);
      QTest::mouseClick(options, Qt::LeftButton);
      auto* box = d.findChild<QSpinBox*>(QStringLiteral("copies"));
      ASSERT_NE(box, nullptr);
      ASSERT_TRUE(box->isVisible());
      if (seen.copiesOffered < 0) seen.copiesOffered = box->value();
      box->selectAll();
      QTest::keyClicks(box, QString::number(copies));
      if (!ok) {
        d.reject();
        return;
      }
      EXPECT_TRUE(ui::test::saveGallery(d, QStringLiteral("PrinterForm"), QStringLiteral("printer_dialog_copies")));
      d.accept();
    });
  };
  answers_.Add(platform::dialogs::Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto* form = dynamic_cast<PrinterForm*>(&d);
    ASSERT_NE(form, nullptr) << d.metaObject()->className();
    const int32_t shown = form->SelectedTemplateId;
    ASSERT_NE(LayoutTemplateById(shown), nullptr);
    answers_.Add(chooseCopies(3, true));
    form->PrinterButt->click();
    seen.keptAfterOk = ParGet(LayoutTemplateById(shown)->props, "prn_copies");
    answers_.Add(chooseCopies(5, false));
    form->PrinterButt->click();
    seen.keptAfterCancel = ParGet(LayoutTemplateById(shown)->props, "prn_copies");
  }));
  c().entry(QStringLiteral("mnuPrint"))->action()->trigger();
  EXPECT_EQ(seen.copiesOffered, 1) << "each start of the print window begins with one copy";
  EXPECT_EQ(seen.keptAfterOk, "3");
  EXPECT_EQ(seen.keptAfterCancel, "3");
  // The dialog set up the program's printer; later tests start from a fresh one.
  SetPdfOutput(QString());
}

}  // namespace program_hosts_test_detail
}  // namespace qen::test

namespace qen::test {
namespace program_hosts_test_detail {

// The "topmost" action puts the main window above all others and takes it back; closing
// the database takes it back whatever the database's scripts left.
TEST_F(MainWindowTest, AWindowOnTopIsTakenBackWhenItsDatabaseCloses) {
  StartWithSample();
  window_->show();
  DbRecord record = Eng().RecordNow;
  void* main = SHosts().mainWindow();
  RunActionString(Act("topmost"), record, main);
  EXPECT_TRUE(window_->windowFlags() & Qt::WindowStaysOnTopHint);
  RunActionString(Act("topmost"), record, main);
  EXPECT_FALSE(window_->windowFlags() & Qt::WindowStaysOnTopHint);
  RunActionString(Act("topmost"), record, main);
  ASSERT_TRUE(window_->windowFlags() & Qt::WindowStaysOnTopHint);
  ASSERT_TRUE(window_->CloseDatabase());
  EXPECT_FALSE(window_->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(window_->isVisible());
}

}  // namespace program_hosts_test_detail
}  // namespace qen::test

namespace qen::test {
namespace program_hosts_test_detail {

// Buttons of a form shown in a record window step through that window's own records and
// parts: the record label follows, and the part tabs show the part the button chose just
// as a click on that tab does.
TEST_F(MainWindowTest, FormButtonsStepThroughTheRecordWindowTheyStandIn) {
  StartWithSample();
  window_->show();
  Engine& e = Eng();
  const int formIndex = e.FindFormIndex(e.RecordNow.formId);
  ASSERT_GE(formIndex, 0);
  UserForm& form = e.FormTable[static_cast<size_t>(formIndex) + 1];
  ASSERT_GE(form.sheetCount, 2);
  struct Case {
    const char* action;
    int position;  // of the record shown after the click, counted from 0
    int part;
  };
  const Case cases[] = {
      {"nextrec", 1, 0}, {"lastrec", 2, 0}, {"nextrec", 2, 0},  // beyond the end: a beep, it stays
      {"prevrec", 1, 0}, {"firstrec", 0, 0}, {"tabnext", 0, 1}, {"tabnext", 0, 0}, {"tabprev", 0, 1},
  };
  std::map<std::string, int32_t> buttons;
  for (const Case& c : cases) {
    if (buttons.count(c.action)) continue;
    const int index = static_cast<int>(form.elements.size());
    e.neInitFormElement(formIndex, index, kElActionButton);
    form.elementCount = static_cast<int16_t>(form.elements.size());
    FormElement& el = form.elements.back();
    el.name = c.action;
    el.left = 6000;
    el.top = 300 + 400 * static_cast<int32_t>(buttons.size());
    el.width = 1200;
    el.height = 350;
    el.sheetId = 0;
    ParSet(el.props, "action", Act(c.action));
    buttons[c.action] = el.id;
  }
  const std::vector<int32_t>& shown = e.RootNow.recordIds;
  ASSERT_GE(shown.size(), 3u);
  const std::vector<int32_t> ids(shown.begin(), shown.begin() + 3);

  answers_.Add(platform::dialogs::Answer::Modal(QDialog::Accepted, [&](QDialog& d) {
    auto& w = dynamic_cast<runforms::RecordForm&>(d);
    ui::PictureBox& tabs = w.PartTabs();
    const auto tabCentre = [&w](int part) {
      const int index = w.Host().FormFormIndex();
      return QPoint(runforms::FormTabLeft(index, part) + runforms::FormTabWidth(index, part) / 2, 12);
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.action);
      QWidget* button = w.Host().ElementControl(buttons[c.action]);
      ASSERT_NE(button, nullptr);
      QTest::mouseClick(button, Qt::LeftButton);
      QApplication::processEvents();
      EXPECT_EQ(w.RecordPos(), c.position);
      EXPECT_TRUE(w.windowTitle().endsWith(
          platform::codepage::Q(RecordTitleById(ids[static_cast<size_t>(c.position)]))))
          << w.windowTitle().toStdString();
      EXPECT_EQ(w.Host().FormFormPart(), c.part);
      const QImage drawn = tabs.grab().toImage();
      // The same part chosen on the tabs, from the other part.
      QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabCentre(1 - c.part));
      QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabCentre(c.part));
      ASSERT_EQ(w.Host().FormFormPart(), c.part);
      EXPECT_EQ(drawn, tabs.grab().toImage()) << "the tabs show the part the button chose";
    }
    d.accept();
  }));
  OpenRecordWindow(c().FormArea, e.RecordNow, ids, ids.front());
}

}  // namespace program_hosts_test_detail
}  // namespace qen::test

namespace qen::test {
namespace program_hosts_test_detail {

// A button whose action edits the list of a box named as it is written: the box's items
// change, also when a label beside it, placed before it, bears the same name, and also when
// the name is written in brackets or in other letter case as formulas write it.
TEST_F(MainWindowTest, AButtonEditsTheListOfTheBoxItNames) {
  StartWithSample();
  window_->show();
  Engine& e = Eng();
  runforms::FormHost& area = *c().FormArea;
  const int formIndex = window_->FormFormI;
  UserForm& form = e.FormTable[static_cast<size_t>(formIndex) + 1];
  const FormElement* box = nullptr;
  for (const FormElement& el : ElementsInUse(form))
    if (el.kind == kElCombo) box = &el;
  ASSERT_NE(box, nullptr) << form.name;
  const int32_t comboId = box->id;
  const std::string comboName = box->name;
  const int32_t sheet = box->sheetId;
  const int32_t top = box->top;
  const int32_t right = box->left + box->width;
  // The caption beside the box: a label named as the box, first in the element list.
  FormElement label = *box;
  label.kind = kElLabel;
  label.id = form.nextElementId++;
  label.left = 60;
  label.width = 900;
  label.props.clear();
  form.elements.insert(form.elements.begin(), label);
  form.elementCount = static_cast<int16_t>(ElementsInUse(form).size() + 1);

  struct Case {
    std::string written;
    const char* items;
  };
  const Case cases[] = {
      {comboName, "Attic\nCellar"},
      {"[" + comboName + "]", "Tower\nVault"},
      {UpperText(comboName), "Loft\nGarden"},
  };
  std::vector<int32_t> buttons;
  for (const Case& k : cases) {
    const int index = static_cast<int>(form.elements.size());
    e.neInitFormElement(formIndex, index, kElActionButton);
    FormElement& button = form.elements.back();
    button.name = "Rooms " + std::to_string(buttons.size());
    button.left = right + 100;
    button.top = top + 400 * static_cast<int32_t>(buttons.size());
    button.width = 1200;
    button.height = 350;
    button.sheetId = sheet;
    ParSet(button.props, "action", Act("special", {"change_field_list", k.written}));
    buttons.push_back(button.id);
  }
  form.elementCount = static_cast<int16_t>(form.elements.size());
  area.frSet(formIndex);
  window_->frSetRecord(e.RecordNow.id);
  window_->frSetFormPart(sheet > 0 ? sheet - 1 : 0);
  QApplication::processEvents();

  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& k = cases[i];
    SCOPED_TRACE(k.written);
    QString offered;
    answers_.Add(platform::dialogs::Answer::Modal(1, [&](QDialog& d) {
      auto& f = static_cast<SelectFieldForm&>(d);
      offered = f.ListText->toPlainText();
      f.ListText->setPlainText(QString::fromLatin1(k.items));
      f.OkButt->click();
    }));
    QWidget* button = area.ElementControl(buttons[i]);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(answers_.Unanswered(), 0) << "the list editor did not open";
    if (i > 0) {
      EXPECT_EQ(offered, QString::fromLatin1(cases[i - 1].items)) << "the box's own items are offered";
    }
    auto* combo = dynamic_cast<ui::ComboBox*>(area.ElementControl(comboId));
    ASSERT_NE(combo, nullptr);
    QStringList shown;
    for (int j = 0; j < combo->ListCount(); ++j) shown << combo->List(j);
    for (const QString& item : QString::fromLatin1(k.items).split('\n'))
      EXPECT_TRUE(shown.contains(item)) << shown.join(',').toStdString();
    EXPECT_EQ(ParGet(form.elements.front().props, "liststr"), std::string()) << "the label has no list";
  }
  ASSERT_TRUE(ui::test::saveGallery(*window_, QStringLiteral("MainForm"), QStringLiteral("listEditedByButton")));
}

}  // namespace program_hosts_test_detail
}  // namespace qen::test
