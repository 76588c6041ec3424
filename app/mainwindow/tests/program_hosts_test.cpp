// The upward calls that the program registers for the main window: each table keeps no
// entry empty that the main window serves, and the entries reach the real window.
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include "app/commands/commands_hosts.h"
#include "app/core/property_string.h"
#include "app/commands/list_picker.h"
#include "app/engine/engine.h"
#include "app/importexport/textout_templates.h"
#include "app/engine/queries.h"
#include "app/engine/engine_hosts.h"
#include "app/layout/print_job.h"
#include "app/mainwindow/html_views.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "app/network/net_module.h"
#include "app/network/spell_check.h"
#include "app/runforms/form_host.h"
#include "app/runforms/runform_hosts.h"
#include "app/scripts/action_runner.h"
#include "app/scripts/action_text.h"
#include "app/scripts/param_values.h"
#include "app/scripts/script_hosts.h"
#include "app/sheets/sheet_grid.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/tree_view.h"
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
  const LayoutHosts& l = LHosts();
  const CommandsHosts& c = CHosts();
  const MainWindowHosts& w = WindowHosts();
  const EngineHosts& e = Hosts();
  const net::NetUiHooks& n = net::NetModule::Instance().hooks;
  return {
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
      QEN_ENTRY("SHosts", s, askDate), QEN_ENTRY("SHosts", s, askTextInPicker), QEN_ENTRY("SHosts", s, pickFolder),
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
      QEN_ENTRY("SheetHostTable", t, pickColumns),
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
      QEN_ENTRY("NetUiHooks", n, setStatusText), QEN_ENTRY("NetUiHooks", n, setCaption),
      QEN_ENTRY("NetUiHooks", n, enableMenus), QEN_ENTRY("NetUiHooks", n, applyEditRights),
      QEN_ENTRY("NetUiHooks", n, refreshRecordRows), QEN_ENTRY("NetUiHooks", n, refreshFolderNode),
      QEN_ENTRY("NetUiHooks", n, actionDone), QEN_ENTRY("NetUiHooks", n, showRecord),
      QEN_ENTRY("NetUiHooks", n, commitMainEdits), QEN_ENTRY("NetUiHooks", n, saveAndCloseDatabase),
      QEN_ENTRY("NetUiHooks", n, progressShowing),
  };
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
  for (int i = 0; i < 50 && !window_->PendingLinkName.isEmpty(); ++i) QTest::qWait(20);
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
    if (!dictionary) GTEST_SKIP() << "no English dictionary installed";
    FAIL() << "the element's box was not checked";
  }
  spelling.askUser = nullptr;
  spelling.Reset();
  EXPECT_EQ(asked, QStringList({"Teh"}));
  EXPECT_EQ(cityBox->text(), QStringLiteral("The old city"));
  window_->CommitFormEdits();
  EXPECT_EQ(FieldValueText(Eng().RecordNow, 2, false, false, std::string()), "The old city");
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
  EXPECT_EQ(ChooseActionParamValue(95, "1:Line", std::string(), std::to_string(form.id) + "*78"), "1:Line")
      << "no such template: nothing is asked";
  TextOutStyles() = saved;
}

}  // namespace program_hosts_test_detail
}  // namespace qen::test
