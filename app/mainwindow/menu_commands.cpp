// The main menu's commands: each entry checks what it needs (no network mode, full
// rights), then hands the work to the subsystem that does it, and shows again what the
// command changed. The table-sheet menu of the folder menu is kept here too.
#include <QDesktopServices>
#include <QHash>
#include <QUrl>

#include <QScopedValueRollback>

#include <functional>
#include <map>
#include <unordered_map>

#include "app/commands/commands_hosts.h"
#include "app/commands/dialog_state.h"
#include "app/commands/element_picker.h"
#include "app/commands/help_texts.h"
#include "app/commands/input_form.h"
#include "app/commands/launchers.h"
#include "app/commands/pickers.h"
#include "app/commands/user_functions.h"
#include "app/engine/engine_hosts.h"
#include "app/commands/value_dialogs.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/engine/engine.h"
#include "app/engine/object_lists.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/scripts/script_hosts.h"
#include "app/sheets/find_form.h"
#include "app/sheets/sheet_defaults.h"
#include "app/sheets/sheet_records.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/menus.h"
#include "app/core/paths.h"

namespace qen {

namespace menu_commands_detail {

constexpr const char* kFeedbackAddress = "feedback@quenmain.example";

// Engine strings are bytes in the current code page, while menus and boxes want QString.
// ChooseTableSheet goes the other way with FromQString, so a sheet's text must pass through the
// same code page in both directions.
QString Text(const std::string& bytes) { return platform::codepage::Current().ToQString(bytes); }
// Reads one key of a property string as a whole number; the cast cuts off a fraction.
int32_t Num(const std::string& props, const std::string& key) {
  return static_cast<int32_t>(ccTextToNumber(ParGet(props, key)));
}

// The slot of the folder's table sheet in the head's table; -1 when none.
int SheetSlotOfFolder() {
  // A slot is a position in the table and may shift; ts_id is what a folder remembers, so the slot
  // is looked up anew after anything that may change the folder or the table. The scan stops at
  // sheetCount even when the vector is longer, because entries past the count are no longer sheets
  // (ManageTableSheets drops a cancelled sheet by lowering the count).
  const DatabaseHead& h = Eng().HeadData;
  for (int i = 0; i < h.sheetCount && i < static_cast<int>(h.sheets.size()); ++i) {
    if (Num(h.sheets[static_cast<size_t>(i)], "ts_id") == Eng().RootNow.sheetId) return i;
  }
  return -1;
}

// Gives the name that replaces [*] in the sheet questions. It is empty when no record is shown or
// the record's form is not found, and the question then appears with nothing in that place.
std::string ShownFormName() {
  const UserForm* form = Eng().RecordNow.id > 0 ? FindUserForm(Eng().RecordNow.formId) : nullptr;
  return form == nullptr ? std::string() : form->name;
}

}  // namespace menu_commands_detail

// Brings the sheet menu in line with the head's table in three steps: forms without a sheet get
// one, the menu array is grown or cut to the number of sheets, and the entries are filled. The
// order matters, since the first step can raise sheetCount, which the other two go by.
void MainForm::frSetTableSheetMenu() {
  using namespace menu_commands_detail;
  Engine& e = Eng();
  DatabaseHead& h = e.HeadData;
  // Every form gets a sheet of its own.
  for (int f = 0; f < h.formCount && f < kMaxForms; ++f) {
    // FormTable is read one place further on than the form's index: form 0 is at place 1.
    // tsAddFormColumns gets the index itself, not the shifted place.
    const int32_t formId = e.FormTable[static_cast<size_t>(f) + 1].id;
    // A result of 0 counts as "no sheet" as well as a negative one, so a sheet in slot 0 is not
    // taken for a form's own. The pointer and the count are passed afresh on each pass, because
    // the pass before may have added a sheet.
    if (tsFindSheetByForm(h.sheets.data(), h.sheetCount, formId) <= 0) tsAddFormColumns(e, f, -1);
  }
  ui::MenuArray* sheets = c_->array("mnuLV_TS");
  for (int i = sheets->UBound() + 1; i < h.sheetCount; ++i) sheets->Load(i, QString());
  // Entries go from the top down, and entry 0 stays even when there are no sheets. With entries 0
  // to 4 and three sheets, 4 and 3 are unloaded and 0 to 2 remain.
  for (int i = sheets->UBound(); i >= h.sheetCount && i > 0; --i) sheets->Unload(i);
  for (int i = 0; i < h.sheetCount; ++i) {
    std::string& sheet = h.sheets[static_cast<size_t>(i)];
    // Runs before the sheet's text is copied into the entry's Tag below, so that the copy matches
    // the table.
    tsRemoveMissingColumns(e, sheet);
    ui::MenuEntry* entry = sheets->item(i);
    const UserForm* form = FindUserForm(Num(sheet, "ts_form_id"));
    const QString name = Text(ParGet(sheet, "ts_name"));
    // A sheet whose form is found reads "form: sheet"; otherwise the sheet's name stands alone.
    entry->setCaption(form != nullptr ? Text(form->name) + ": " + name : name);
    // Entry and action carry the same indexed name, such as mnuLV_TS(2) for the third sheet.
    entry->setObjectName(QStringLiteral("mnuLV_TS(%1)").arg(i));
    entry->action()->setObjectName(entry->objectName());
    // The Tag is a copy of the whole property string, not a link to the table. ChooseTableSheet
    // reads ts_id and ts_new from this copy, so a change to either in the table must be followed
    // by a new Tag.
    entry->Tag = Text(sheet);
    entry->setVisible(true);
    entry->setChecked(Num(sheet, "ts_id") == e.RootNow.sheetId);
  }
  UpdateMenusForDatabase();
}

// Makes the sheet behind a menu entry the shown folder's sheet and shows the folder again with the
// same record. Nothing happens for an index without an entry or while no folder is shown.
void MainForm::ChooseTableSheet(int index) {
  using namespace menu_commands_detail;
  Engine& e = Eng();
  ui::MenuEntry* entry = c_->array("mnuLV_TS")->item(index);
  if (entry == nullptr || e.RootNow.id <= 0) return;
  const std::string tag = platform::codepage::Current().FromQString(entry->Tag);
  e.RootNow.sheetId = Num(tag, "ts_id");
  // In this mode the choice is also noted in ClientSheetChoices under the folder's id: folder 12
  // with sheet 5 is stored as root_vs12 = 5.
  if (e.NetMode == 2) ParSet(ClientSheetChoices, "root_vs" + std::to_string(e.RootNow.id), std::to_string(e.RootNow.sheetId));
  frSetRoot(e.RootNow.id, e.RecordNow.id, false);
  // A sheet still marked ts_new shows a message and then its settings the first time it is chosen.
  if (ParGet(tag, "ts_new") == "1") {
    ShowMessageBox(txtGet(854), kMbInformation);
    EditFolderTableSheet(false);
    const int slot = SheetSlotOfFolder();
    // EditFolderTableSheet clears ts_new in the table but rebuilds the menu only after a confirmed
    // dialog. Without this new copy, a cancelled dialog would leave the mark in the Tag and the
    // message would come again at the next choice.
    if (slot >= 0) entry->Tag = Text(e.HeadData.sheets[static_cast<size_t>(slot)]);
  }
}

// Edits the sheet of the shown folder: its columns when the argument is true, its settings
// otherwise. The result is true only when the dialog was confirmed; no folder, no sheet or a
// cancel gives false.
bool MainForm::EditFolderTableSheet(bool columns) {
  using namespace menu_commands_detail;
  Engine& e = Eng();
  int slot = SheetSlotOfFolder();
  if (slot < 0 || e.RootNow.id <= 0) return false;
  if (Num(e.HeadData.sheets[static_cast<size_t>(slot)], "ts_type") != 1) {
    // A built-in sheet serves every form: the form's own sheet may be edited instead.
    QString question = txtGet(852);
    question.replace(QStringLiteral("[*]"), Text(ShownFormName()));
    // Cancel ends the command, Yes switches the folder to the form's own sheet and edits that, and
    // No goes on with the built-in sheet itself.
    const int answer = ShowMessageBox(question, kMbYesNoCancel + kMbQuestion);
    if (answer == kIdCancel) return false;
    if (answer == kIdYes) {
      const int own = tsFindSheetByForm(e.HeadData.sheets.data(), e.HeadData.sheetCount, e.RecordNow.formId);
      e.RootNow.sheetId = Num(e.HeadData.sheets[static_cast<size_t>(own)], "ts_id");
      frSetRoot(e.RootNow.id, 0, false);
      // The folder now points to another sheet, so the slot found at the start no longer fits and
      // is looked up again.
      slot = SheetSlotOfFolder();
      if (slot < 0) return false;
    }
  }
  // The reference into the table is taken only here, once the slot is settled.
  std::string& sheet = e.HeadData.sheets[static_cast<size_t>(slot)];
  bool confirmed = false;
  if (columns) {
    sheet = PickTableSheetColumn(sheet);
    // The two dialogs report a cancel through different flags, so each branch reads its own
    // directly after its dialog.
    confirmed = !Dialogs().gInputCtlCancel;
  } else {
    sheet = ShowTableSheetDialog(sheet, "False", "False", "False");
    confirmed = !Dialogs().gSheetDialogCancel;
  }
  // Cleared before the cancel is looked at: a new sheet introduces itself once, even if the user
  // then cancels.
  ParSet(sheet, "ts_new", std::string());
  if (!confirmed) return false;
  // The settings may change what the menu shows, such as the sheet's name; a change of columns
  // leaves the menu as it is.
  if (!columns) frSetTableSheetMenu();
  frSetRoot(e.RootNow.id, e.RecordNow.id, false);
  return true;
}

// Asks whether to add or delete a sheet for the shown record's form, and does it. It needs full
// rights and no network mode, and both are checked before any question appears.
void MainForm::ManageTableSheets() {
  using namespace menu_commands_detail;
  Engine& e = Eng();
  if (!netCheckNotNetworked() || !e.neCurrentUserIsFullRights(true)) return;
  QString add = txtGet(856, 1);
  add.replace(QStringLiteral("[*]"), Text(ShownFormName()));
  // The question answers the option's position: 0 adds, 1 deletes, -1 is a cancel.
  const int16_t choice = AskChoice2(txtGetBytes(856), platform::codepage::Current().FromQString(add), txtGetBytes(856, 2));
  // With no record shown there is no form to go by, and -1 is passed on in its place.
  const int32_t formId = e.RecordNow.id > 0 ? e.RecordNow.formId : -1;
  if (choice == 0) {
    std::string name = AskText(txtGetBytes(857), txtGetBytes(12));
    // This flag is a text, "1" for a cancel, unlike the true/false flags of the other dialogs used
    // here.
    if (Dialogs().gInputCancel == "1") return;
    const int32_t slot = tsAddSheet(e, formId, name);
    if (slot < 0) return;
    std::string& sheet = e.HeadData.sheets[static_cast<size_t>(slot)];
    sheet = PickTableSheetColumn(sheet);
    if (Dialogs().gInputCtlCancel) {
      // Lowering the count is the whole undo: from 4 sheets the add made 5, and the cancel makes
      // it 4 again, with loops up to sheetCount passing over the leftover text. This holds only
      // while the new sheet is the last one counted.
      --e.HeadData.sheetCount;  // the new sheet goes again
      return;
    }
    sheet = ShowTableSheetDialog(sheet, "False", "False", "False");
    // Set before the two calls below, so that the rebuilt menu ticks the new sheet and the folder
    // is shown with it.
    e.RootNow.sheetId = Num(sheet, "ts_id");
    frSetTableSheetMenu();
    frSetRoot(e.RootNow.id, e.RecordNow.id, false);
  } else if (choice == 1) {
    const int32_t picked = PickTableSheet(formId, txtGetBytes(853, 2), txtGetBytes(853, 1), true);
    // The picker's answer is a slot from 0 up. The value -10 brings a message that names the form,
    // and other negative values end the command silently.
    if (picked == -10) {
      QString message = txtGet(853, 3);
      message.replace(QStringLiteral("[*]"), Text(ShownFormName()));
      ShowMessageBox(message, kMbWarning);
    } else if (picked >= 0) {
      DeleteTableSheetAt(picked);
      // The rebuild also gives a new sheet to a form that the deletion left without one.
      frSetTableSheetMenu();
      frSetRoot(e.RootNow.id, e.RecordNow.id, false);
    }
  }
}

// Opens the database properties on a page. True means that the checks were passed, not that the
// user changed something or that a dialog was there to show.
bool MainForm::ShowDatabaseProps(int page) {
  Engine& e = Eng();
  if (!e.neCurrentUserIsFullRights(true) || !netCheckNotNetworked()) return false;
  // A second request while the dialog is up is turned away. The flag is set below for the length
  // of the call and put back however the call ends.
  if (DatabasePropsShown) return false;
  if (WindowHosts().showDatabaseProps) {
    QScopedValueRollback<bool> shown(DatabasePropsShown, true);
    // Pages 2 and 3 pass through and any other number opens page 1, so a page of 7 becomes 1.
    WindowHosts().showDatabaseProps(page == 2 || page == 3 ? page : 1);
  }
  // The caption is set again after the dialog, unless no database is open by then.
  if (!e.NoDatabaseOpen) frSetCaption();
  return true;
}

bool MainForm::SaveAndCloseDatabase() { return CloseDatabase(); }

// Carries out the menu entry with this name, and index tells the entries of an array apart. The
// table of commands is built on each call because its functions refer to this call's index and
// local variables; kept beyond the call, as a static table would be, they would refer to variables
// that are gone.
void MainForm::MenuCommand(const QString& name, int index) {
  Engine& e = Eng();
  MainWindowHosts& hosts = WindowHosts();
  ScriptHosts& scripts = SHosts();
  using namespace menu_commands_detail;
  // Typed edits of the shown record are committed before any command acts.
  if (!e.NoDatabaseOpen) CommitFormEdits();
  // The picture menu only stores its word; the image element acts on it.
  static const std::map<QString, QString> kPictureWords = {
      {"mnuPicChange", "change"}, {"mnuPicScan", "scan"},     {"mnuPicClip", "clip"}, {"mnuPicClipTo", "clip_to"},
      {"mnuPicEdit", "edit"},     {"mnuPicDelete", "del"},    {"mnuPicFullsize", "show"}, {"mnuPicJPG", "jpg"}};
  // These names are settled first and never reach the command table. Their map can be static
  // because it holds plain words and nothing from the call.
  if (const auto word = kPictureWords.find(name); word != kPictureWords.end()) {
    if (c_->menu("mnPic") != nullptr) c_->menu("mnPic")->Tag = word->second;
    return;
  }
  // Each menu name (or indexed menu array) with what it does; the index is the entry's
  // index within its array, -1 for a single entry.
  const std::unordered_map<QString, std::function<void()>> table = {
      {QStringLiteral("mnuQuit"), [&] { close(); }},
      {QStringLiteral("mnuFile2"),
       [&] {
         switch (index) {
           case 0:
             // For New and Open, a command supplied by the host comes first; without one, the
             // window falls back on its own wizard or on OpenDatabase with an empty path.
             if (hosts.newDatabaseCommand) hosts.newDatabaseCommand();
             else ShowWizard(5, std::string(), std::string());
             break;
           case 1:
             if (hosts.openDatabaseCommand) {
               hosts.openDatabaseCommand();
             } else {
               OpenDatabase(std::string());
             }
             break;
           case 2: ShowWizard(6, std::string(), std::string()); break;
           case 3: SaveAndCloseDatabase(); break;
           case 5:
             // One entry switches both ways: with NetMode 0 it opens the network wizard page,
             // otherwise it stops the network and sets the caption again.
             if (e.NetMode == 0) {
               ShowWizard(9, std::string(), std::string());
             } else if (Hosts().netStop) {
               Hosts().netStop();
               frSetCaption();
             }
             break;
           default: break;  // save as: no command
         }
       }},
      {QStringLiteral("mnuImRes"), [&] { if (netCheckNotNetworked()) ShowWizard(14, std::string(), std::string()); }},
      {QStringLiteral("mnuImAccess"),
       [&] {
         if (!netCheckNotNetworked() || !scripts.importFromExternalDb) return;
         // The records came in behind the folder shown: it is read and shown anew.
         if (scripts.importFromExternalDb(std::string(), 0, true) > 0 && !e.NoDatabaseOpen && e.RootNow.id > 0) {
           // Both ids are copied first, because the next line overwrites the folder's. With -1
           // there, frSetRoot is asked for a folder that differs from the current one and not for
           // the one already shown.
           const int32_t folder = e.RootNow.id, record = e.RecordNow.id;
           e.RootNow.id = -1;
           frSetRoot(folder, record, false);
         }
       }},
      {QStringLiteral("mnuImWKQ"),
       [&] {
         if (netCheckNotNetworked() && hosts.importLegacyDatabase) hosts.importLegacyDatabase();
       }},
      {QStringLiteral("mnuExAccess"),
       [&] {
         if (scripts.exportToExternalDb) scripts.exportToExternalDb(std::string(), 0, true);
       }},
      {QStringLiteral("mnuExTo"), [&] { ShowWizard(7, std::string(), std::string()); }},
      {QStringLiteral("mnuPrint"), [&] { if (hosts.printCommand) hosts.printCommand(); }},
      {QStringLiteral("mnuDBOpt"),
       [&] {
         if (index == 0 || index == 1) {
           // The entries count from 0 and the pages from 1: entry 0 opens page 1 and entry 1 opens
           // page 2. Rights and network mode are checked inside the call.
           ShowDatabaseProps(index + 1);
         } else if (index == 2 && CHosts().showNetworkWindow) {
           CHosts().showNetworkWindow();
         }
       }},
      {QStringLiteral("mnuDesigner"),
       [&] {
         switch (index) {
           case 0:
             if (scripts.enterDesignMode) scripts.enterDesignMode();
             break;
           case 1:
             ShowUserButtonsEditor(0);
             break;
           case 2: OpenScriptDesigner(); break;
           case 4:
             // The layout editor needs full rights, and the text template editor below also needs
             // network mode to be off. The other entries of this menu are passed on without a
             // check here.
             if (e.neCurrentUserIsFullRights(true)) ShowLayoutEditor(-1);
             break;
           case 5:
             if (netCheckNotNetworked() && e.neCurrentUserIsFullRights(true)) {
               // The editor opens on the first template of the database, whichever form
               // the window shows.
               ShowTextOutEditor(-1, -1);
             }
             break;
           case 6:
             if (hosts.editParsers) hosts.editParsers();
             break;
           case 7:
             if (hosts.showTimersDialog) hosts.showTimersDialog();
             break;
           default: break;
         }
       }},
      {QStringLiteral("mnuSpecial"),
       [&] {
         if (CHosts().editionCommand) CHosts().editionCommand("specal_option_menu", std::string());
       }},
      {QStringLiteral("mnuPref"), [&] { if (hosts.showOptions) hosts.showOptions(0); }},
      {QStringLiteral("mnuHelp2"),
       [&] {
         switch (index) {
           case 0: ShowHelpTopic(std::string()); break;
           case 1: ShowTipOfTheDay(true); break;
           case 2:
            // The about window where the property windows are present; a plain box otherwise.
            if (CHosts().showIntroWindow) ShowIntroWindow(2, false);
            else ShowMessageBox(ProgramTitle() + " " + BuildNumber(), kMbInformation);
            break;
           case 4: OpenLinkOrSay(MakerHomePage()); break;
           case 5: OpenLinkOrSay(QStringLiteral("mailto:") + QString::fromLatin1(kFeedbackAddress)); break;
           default: break;
         }
       }},
      {QStringLiteral("mnuFind"),
       [&] {
         // Without a shown folder the search is given the top folder instead.
         ShowFindDialog(e.RootNow.id > 0 ? e.RootNow.id : kTopFolderId, QStringLiteral("[skip]"));
       }},
      {QStringLiteral("mnuLV_TS"), [&] { ChooseTableSheet(index); }},
      {QStringLiteral("mnuTS_Conf"),
       [&] {
         if (index == 1) ManageTableSheets();
         // Entry 3 edits the columns and entry 4 the settings, so the comparison itself serves as
         // the argument.
         if (index == 3 || index == 4) EditFolderTableSheet(index == 3);
       }},
      {QStringLiteral("mnuRecent"),
       [&] {
         ui::MenuEntry* entry = c_->array("mnuRecent")->item(index);
         // Hidden entries are ignored. The path comes from the Tag, as UTF-8 and not in the
         // current code page that the sheet tags use.
         if (entry != nullptr && entry->Visible()) OpenDatabase(entry->Tag.toStdString(), true);
       }},
      {QStringLiteral("mnuClearRecent"),
       [&] {
         // The slots are overwritten with a dash, not removed, so the list keeps its length; the
         // menu is then built from it again.
         for (QString& slot : Settings().RecentDatabases) slot = QStringLiteral("-");
         BuildRecentMenu();
       }},
      {QStringLiteral("mnuView2"), [&] { mnuView2_Click(index); }},
      {QStringLiteral("mnuAddFolder"), [&] { AskNewFolder(); }},
      {QStringLiteral("mnuFolderAdd2"), [&] { FolderAddCommand(index); }},
      {QStringLiteral("mnuAddRec2"),
       [&] {
         ui::MenuEntry* entry = c_->array("mnuAddRec2")->item(index);
         // The form is taken from the number in the entry's Tag, not from its position in the
         // menu.
         if (entry != nullptr) AddRecordOfForm(entry->Tag.toInt());
       }},
      {QStringLiteral("mnuRecOp"), [&] { RecordMenuCommand(index); }},
      {QStringLiteral("mnuRootAct"), [&] { FolderMenuCommand(index); }},
      {QStringLiteral("mnuSubRootSort"), [&] { SortSubFolders(index == 1); }},
      {QStringLiteral("mnuAddFiles"), [&] { AttachFilesCommand(); }},
      {QStringLiteral("mnuAtt2"), [&] { OpenAttachment(index); }},
      {QStringLiteral("mnuSort"), [&] { if (hosts.showSortDialog) hosts.showSortDialog(); }},
      {QStringLiteral("mnuAttMan"), [&] { ShowAttachmentManager(); }},
      {QStringLiteral("mnuAddLink"), [&] { AddLinkToRecord(); }},
      {QStringLiteral("mnuRecLinks2"), [&] { OpenLinkedRecord(index); }},
      {QStringLiteral("mnuRecLinkDel"), [&] { DeleteRecordLinks(); }},
      {QStringLiteral("mnuMainField2"), [&] { ChooseMainField(index); }},
      {QStringLiteral("mnuCharSet2"), [&] { mnuCharSet2_Click(index); }},
      {QStringLiteral("mnuLang2"), [&] { mnuLang2_Click(index); }},
      {QStringLiteral("mnuRepM"), [&] { ReportsMenuCommand(index); }},
      {QStringLiteral("mnuRep2"), [&] { RunMenuQuery(index); }},
      {QStringLiteral("mnuQueryOp2"), [&] { if (index == 0) FillFieldOfSelectedRecords(true); }},
  };
  // A name that is not in the table does nothing, though typed edits have been committed by then.
  if (const auto command = table.find(name); command != table.end()) command->second();

}

// Runs the entries of the reports menu. Entries whose subsystem has not filled its function do
// nothing, as do the indexes not listed.
void MainForm::ReportsMenuCommand(int index) {
  ScriptHosts& scripts = SHosts();
  switch (index) {
    case 1:  // the first query-results list shown or hidden
      // The current state is negated, so the same entry shows the list and hides it again.
      frSetReport(!Eng().QueryResultsShown, false);
      break;
    case 2:  // print the records of the query results
      if (WindowHosts().printQueryResults) WindowHosts().printQueryResults();
      break;
    case 4:
      if (scripts.showQueryDialog) scripts.showQueryDialog(-1);
      break;
    default: break;
  }
}

}  // namespace qen
