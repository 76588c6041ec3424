// Database, backup, program and editor actions; print, report and export actions;
// special commands.
#include <QDir>
#include <QDate>
#include <QFile>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QTime>
#include <QUrl>

#include <filesystem>

#include "app/core/id_lists.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/path_text.h"
#include "app/core/paths.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/core/text_helpers.h"
#include "app/core/text_lookup.h"
#include "app/engine/database_file_bytes.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/engine_utils.h"
#include "app/engine/queries.h"
#include "app/engine/whole_copy.h"
#include "app/scripts/action_families.h"
#include "app/scripts/mail_import_switches.h"
#include "app/scripts/script_hosts.h"
#include "app/scripts/script_wide.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "store/include/vaultrin.h"

namespace qen {

namespace actions_misc_detail {

void CopyProgress(int32_t* cancel, int32_t* percent) {
  *cancel = 0;
  SetProgressDisplay(*percent, txtGetBytes(815, 1));
}

std::string BackupSuffix(const std::string& code) {
  const QDate d = QDate::currentDate();
  const QTime t = QTime::currentTime();
  const std::string date = std::to_string(d.year()) + "-" + std::to_string(d.month()) + "-" + std::to_string(d.day());
  if (code == "ndx") return date;
  if (code == "nxx") return {};
  return date + "_" + std::to_string(t.hour()) + "_" + std::to_string(t.minute());
}

// The refusal of an action that needs the database held alone, told as the network layer
// tells its own refusals: for information.
bool Networked() {
  if (Eng().NetMode == 0) return false;
  ShowMessageBox(txtGetBytes(1850, 2), kMbInformation);
  return true;
}

std::string Backup(ActionCall& c) {
  namespace fs = std::filesystem;
  if (Networked()) return "0";
  const std::string suffix = BackupSuffix(c.Code(2));
  const std::string target = c.FilePath(1);
  const std::string folder = GetFolderPart(target);
  std::error_code ec;
  std::string path;
  if (!c.Raw(1).empty() && !folder.empty() && fs::is_directory(folder, ec)) {
    path = InsertBeforeExtension(target, suffix);
    if (fs::exists(path, ec)) {
      // Overwriting a file is a file action: asked once per computer, then per file
      // unless the action says "alw".
      if (!ScriptRun().ProgramCall && !CheckFilePermission("backup")) return "0";
      if (c.Code(3) != "alw" &&
          ShowMessageBox(FillPathPlaceholder(txtGetBytes(502, 1), path), kMbYesNoCancel + kMbQuestion) != kIdYes)
        return "0";
    }
  } else {
    const std::string proposal = InsertBeforeExtension(
        (QDir::homePath() + "/backup.qen").toStdString(), suffix);
    const QString chosen = ShowSaveFileDialog(QStringLiteral("*.*"), QString(), QString::fromStdString(proposal), false);
    if (chosen == "cancel" || chosen.isEmpty()) return "0";
    path = chosen.toStdString();
  }
  const bool quiet = ScriptRun().ProgramCall;  // the program's own copy reports to its caller
  // Made over the open file itself or its redo log, the copy would replace what the store
  // writes: those files cannot be replaced.
  if (IsInUseByOpenDatabase(path)) {
    if (!quiet) ShowMessageBox(FillPathPlaceholder(txtGetBytes(502, 2), path), kMbCritical);
    return "0";
  }
  const bool existed = fs::exists(path, ec);
  if (existed && !CanOpenFile(QString::fromStdString(path))) {
    if (!quiet) ShowMessageBox(FillPathPlaceholder(txtGetBytes(509, 1), path), kMbWarning);
    return "0";
  }
  // A backup already there is replaced only by a whole copy: one that fails halfway (a
  // full disk) leaves it as it was.
  std::string why;
  const bool made = MakeWholeCopy(path, &CopyProgress, &why);
  SetProgressDisplay(200, std::string());
  if (!made || !fs::exists(path, ec)) {
    // A failed copy is reported as such, never as a made backup: a file that was there
    // could not be replaced, a new one could not be opened for the copy.
    if (!quiet) ShowMessageBox(FillPathPlaceholder(txtGetBytes(existed ? 502 : 509, existed ? 2 : 1), path), kMbCritical);
    return "0";
  }
  if (!quiet) ShowMessageBox(FillPathPlaceholder(txtGetBytes(511, 0), path), kMbInformation);
  // A script tells a made backup from one refused or failed by its answer.
  return "1";
}

}  // namespace actions_misc_detail

bool RunDatabaseAction(ActionCall& c) {
  const std::string& n = c.name;
  const ScriptHosts& h = SHosts();
  if (n == "execute") {
    const std::string target = c.FilePath(1);
    // The arguments are the database's text, split as a command line; each goes to the
    // program as the file system names what it holds.
    const std::string args = c.Expanded(2);
    const QStringList split = QProcess::splitCommand(platform::codepage::Q(args));
    std::vector<std::string> list;
    for (const QString& a : split) list.push_back(QFile::encodeName(a).toStdString());
    // A program handed the open database file reads it from the disk: with its last saved
    // changes, or it is not started.
    std::vector<std::string> named{target};
    named.insert(named.end(), list.begin(), list.end());
    for (const std::string& path : named) {
      std::string why;
      if (WriteBackIfOpenDatabase(path, &why)) continue;
      LogActionError("execute: " + PathAsText(why));
      return true;
    }
    // Documents and links open with the desktop; a program starts with its arguments as
    // a list, never through a shell.
    if (!args.empty() && h.startProgram) {
      h.startProgram(target, list);
    } else if (!args.empty()) {
      QProcess::startDetached(QFile::decodeName(QByteArray::fromStdString(target)), split);
    } else if (h.openDocument) {
      h.openDocument(target);
    } else if (!target.empty() && qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
      LogActionError("execute: no desktop to open \"" + PathAsText(target) + "\" with");
    } else if (!target.empty()) {
      const QUrl url = target.find("://") != std::string::npos ? QUrl(QString::fromStdString(target))
                                                               : QUrl::fromLocalFile(QString::fromStdString(target));
      QDesktopServices::openUrl(url);
    }
  } else if (n == "opendb") {
    Eng().neOpenDatabase(FileSystemPath(c.Raw(1)), false);
  } else if (n == "backup") {
    c.result = actions_misc_detail::Backup(c);
  } else if (n == "editor") {
    if (h.enterDesignMode) h.enterDesignMode();
  } else if (n == "editbar") {
    if (h.showUserButtonsEditor) h.showUserButtonsEditor();
  } else if (n == "editrep") {
    if (h.showLayoutEditor) h.showLayoutEditor(-1);
  } else if (n == "editto") {
    if (h.showTextOutEditor) h.showTextOutEditor();
  } else if (n == "edittoar") {
    Engine& e = Eng();
    const std::string& ref = c.Raw(1);
    if (!e.neIsValidTemplateRef(ref)) return true;
    const int32_t area = ParamNumber(c.Raw(2));
    if (area < 0 || area > 8) {
      LogActionError("edittoar: the area number " + c.Raw(2) + " is not 0 to 8");
      return true;
    }
    const int32_t formIndex = e.neFormIndexOfRef(ref);
    const int16_t templateIndex = e.neTemplateIndexOfRef(ref);
    if (formIndex < 0 || templateIndex < 0) return true;
    UserForm& form = e.FormTable[static_cast<size_t>(formIndex) + 1];
    if (templateIndex >= static_cast<int16_t>(form.textTemplates.size())) return true;
    std::string& text = form.textTemplates[static_cast<size_t>(templateIndex)].areas[static_cast<size_t>(area)];
    // An area holds several lines: it is edited in a box of several lines, and a cancel
    // keeps its text. Without the program's windows, the plain prompt; the prompt and the
    // area's text are the database's, in its code page.
    if (h.askTextLines) {
      text = h.askTextLines(c.Raw(3), text);
    } else if (const auto answer = platform::dialogs::Prompt(QString(), platform::codepage::Q(c.Raw(3)),
                                                              platform::codepage::Q(text))) {
      text = platform::codepage::B(*answer);
    }
  } else {
    return false;
  }
  return true;
}

bool RunPrintAction(ActionCall& c) {
  const std::string& n = c.name;
  const ScriptHosts& h = SHosts();
  Engine& e = Eng();
  if (n == "print") {
    actions::ReleaseWindowRecord(c.record, c.window);
    if (h.openPrinterDialog)
      h.openPrinterDialog(c.vars, c.record, c.Raw(2), ParamNumber(c.Raw(3)), c.Code(1) == "nop" ? 1 : 0, c.Code(1) == "prb");
  } else if (n == "summary") {
    OpenReportWindow(ParamNumber(c.Raw(2)), c.Code(3) == "rep" ? "report" : "summary", c.Raw(1), 0, c.vars);
  } else if (n == "report") {
    int32_t queryId = ParamNumber(c.Raw(1));
    if (c.Raw(1).empty()) queryId = h.pickQuery ? h.pickQuery(0) : 0;
    if (queryId > 0) c.result = std::to_string(RunQuery(queryId, c.record.id, &c.vars, false));
  } else if (n == "reporte") {
    if (h.showQueryDialog) h.showQueryDialog(0);
  } else if (n == "export" || n == "import") {
    const bool show = c.Code(3) != "nop";
    if (n == "import") {
      if (actions_misc_detail::Networked()) return true;
      if (h.importFromExternalDb) c.result = std::to_string(h.importFromExternalDb(c.FilePath(1), ParamNumber(c.Raw(2)), show));
    } else if (h.exportToExternalDb) {
      c.result = std::to_string(h.exportToExternalDb(c.FilePath(1), ParamNumber(c.Raw(2)), show));
    }
  } else if (n == "export_op") {
    ExternalRecordset* rs = h.externalRecordset ? h.externalRecordset() : nullptr;
    if (rs == nullptr) {
      LogActionError("export_op: no external import or export is running");
      return true;
    }
    const std::string code = c.Code(1);
    const int count = rs->fieldCount ? rs->fieldCount() : 0;
    const int32_t field = ParamNumber(c.Expanded(2));
    const bool fieldOk = field >= 0 && field < count;
    if (code == "fst" && rs->moveFirst) rs->moveFirst();
    else if (code == "nxt" && rs->moveNext) rs->moveNext();
    else if (code == "add" && rs->addNew) rs->addNew();
    else if (code == "edt" && rs->edit) rs->edit();
    else if (code == "upd" && rs->update) rs->update();
    else if (code == "get") {
      if (!fieldOk || !rs->getField) {
        LogActionError("export_op: no field " + c.Expanded(2));
        return true;
      }
      c.result = rs->getField(field).value_or(std::string());
    } else if (code == "set") {
      if (!fieldOk || !rs->setField) {
        LogActionError("export_op: no field " + c.Expanded(2));
        return true;
      }
      const int type = rs->fieldType ? rs->fieldType(field) : 10;
      const bool number = type == 3 || type == 5 || type == 6 || type == 7 || type == 19 || type == 21;
      const std::string value = c.Expanded(4);
      rs->setField(field, value, number, ccTextToNumber(value));
    }
  } else if (n == "exportto") {
    actions::ReleaseWindowRecord(c.record, c.window);
    const std::string& ref = c.Raw(1);
    if (e.neIsValidTemplateRef(ref)) {
      const int32_t formIndex = e.neFormIndexOfRef(ref);
      const int16_t templateIndex = e.neTemplateIndexOfRef(ref);
      const UserForm& form = e.FormTable[static_cast<size_t>(formIndex) + 1];
      std::string file = FileSystemPath(c.Raw(3));
      if (!file.empty()) {
        // Writing to a chosen path is a file action of this computer.
        if (!CheckFilePermission("exportto")) return true;
      } else {
        const FormTextTemplate& t = form.textTemplates[static_cast<size_t>(templateIndex)];
        const bool word = ParGetNum(t.props, "kind") == 5 || t.areaCount == 5;
        file = GetTempFolder().toStdString() + "out." + (word ? std::string("doc") : FileSystemPath(ParGet(t.props, "ext")));
      }
      // A folder's records are walked through its list, never all held at once; a chosen
      // set is collected as it stands.
      const int32_t folderId = ScopeFolderId(c.Raw(2));
      if (folderId > 0 && h.runFolderTextTemplate) {
        // The template's scripts may reload the shown folder: the walk keeps a copy of its list
        // (shared, not copied).
        const SharedIdList listed = e.RootNow.recordIds;
        h.runFolderTextTemplate(file, folderId, listed, formIndex, templateIndex, c.vars, ScopeRecordRights());
      } else {
        std::vector<int32_t> ids;
        for (const DbRecord& r : FilterRecordsByForm(form.id, CollectScopeRecords(c.Raw(2), c.vars, c.record)))
          ids.push_back(r.id);
        if (h.runFormTextTemplate) h.runFormTextTemplate(file, ids, formIndex, templateIndex, c.vars);
      }
    } else {
      if (ccTextToNumber(ref) > 0) LogActionError("Custom Export Template with ID=" + ref + " was not found");
      if (h.showWizard) h.showWizard(7);
    }
  } else {
    return false;
  }
  return true;
}

bool RunSpecialAction(ActionCall& c) {
  if (c.name != "special") return false;
  const std::string& command = c.Raw(1);
  const ScriptHosts& h = SHosts();
  Engine& e = Eng();
  if (command == "get_doc_content") {
    if (h.readDocumentText) c.result = h.readDocumentText(c.FilePath(2));
    else LogActionError("Reading document text is not available");
  } else if (command == "clear_query_res_window") {
    if (h.clearResultList) h.clearResultList();
  } else if (command == "vars_to_global") {
    ProcessAllScripts("vars_to_global", std::string());
  } else if (command == "outlook_mail_move_cancel") {
    MailImportState().moveCancelIds += "\r\n" + c.Expanded(2) + "\r\n";
  } else if (command == "outlook_mail_attachments_delete") {
    MailImportState().deleteAttachments = true;
  } else if (command == "outlook_mail_attachments_move_to_record") {
    MailImportState().moveAttachments = true;
  } else if (command == "outlook_mail_attachments_copy_to_record") {
    MailImportState().copyAttachments = true;
  } else if (command == "import_distr_list") {
    c.result.clear();
    if (h.pickDistListAddresses) c.result = h.pickDistListAddresses();
    else LogActionError("Distribution lists of the address book are not available in this program");
  } else if (command == "rel_op_cancel") {
    SetVarValue(GlobalVarStore(), "SYS:rel_op_cancel", "1", true);
  } else if (command == "mapi_resend") {
    if (h.resendMails) h.resendMails();
  } else if (command == "change_field_list") {
    // The box of that name, as formulas find a field: a label of the same name beside it
    // has no list to edit.
    const int32_t id = c.formIndex >= 0 ? neFieldIdByName(e.FormTable[static_cast<size_t>(c.formIndex) + 1], c.Raw(2)) : -1;
    EditElementListItems(c.formIndex, id, c.record, c.window);
  } else if (command == "pause") {
    const double length = ccTextToNumber(c.Raw(2));
    SetProgressDisplay(1, "User Pause");
    for (double i = 0; i <= length; i += 500) {
      SleepWithEvents(500);
      SetProgressDisplay(length > 0 ? 10 + i * 85 / length : 95, "User Pause");
    }
    SetProgressDisplay(200, std::string());
  } else if (command == "txtxt") {
    const int32_t key = RoundToInt32(ccTextToNumber(c.Expanded(3)));
    // Bytes combine with the key's low byte, so any key gives a text of the code page.
    c.result = XorText(c.Expanded(2), static_cast<int16_t>(key & 0xFF));
  } else if (command == "saverec") {
    IdListRemove(e.SkipSaveRecordIds, c.record.id);
    e.neSaveYqRec(c.window, c.record, c.record);
  } else if (Hosts().editionCommand) {
    Hosts().editionCommand(command, "1");
  }
  return true;
}

}  // namespace qen
