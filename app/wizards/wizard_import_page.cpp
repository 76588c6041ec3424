// The import page of the wizard window: objects of another database of the program taken
// into the open one, one item button at a time. The page chooses the source, keeps the
// import state of that one source, and fixes the imported records' references when the
// window is left (and before another source is accepted, so that records of the earlier
// source are never left with the ids they had there).
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

#include "app/commands/commands_hosts.h"
#include "app/commands/pick_lists.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/importexport/import_database.h"
#include "app/importexport/import_restore.h"
#include "app/importexport/import_state.h"
#include "app/scripts/action_runner.h"
#include "app/scripts/action_text.h"
#include "app/wizards/wizard_form.h"
#include "app/wizards/wizard_widgets.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/form_controls.h"

namespace qen {

namespace wizard_import_page_detail {

using wizard_widgets::B;
using wizard_widgets::Q;

}  // namespace wizard_import_page_detail

void WizardForm::BuildImportPage() {
  ImportFrame = NewPage("ImportFrame");
  auto* lab0 = new ui::Label(txtGet(1815, 0), ImportFrame);
  SetTwipsGeometry(lab0, 240, 480, 4815, 255);
  ImportDBText = new ui::TextBox(ImportFrame);
  ImportDBText->setReadOnly(true);
  SetTwipsGeometry(ImportDBText, 240, 750, 4200, 315);
  auto* lab1 = new ui::Label(txtGet(1815, 1), ImportFrame);
  SetTwipsGeometry(lab1, 240, 1230, 4815, 255);
  for (int i = 0; i < 9; ++i) {
    auto* button = new ui::CommandButton(i == 0 ? QStringLiteral("...") : txtGet(1816, i - 1), ImportFrame);
    button->setAutoDefault(false);
    if (i == 0) {
      SetTwipsGeometry(button, 4500, 735, 555, 345);
    } else {
      const int column = (i - 1) % 2, row = (i - 1) / 2;
      SetTwipsGeometry(button, 240 + column * 2460, 1530 + row * 480, 2355, 375);
    }
    button->onClick = [this, i] { ImportButtClick(static_cast<int16_t>(i)); };
    ImportButt[static_cast<size_t>(i)] = button;
  }
}

void WizardForm::PrepareImport() {
  ImportDBText->clear();
  ImportButtClick(100);
}

// The source's forms are mapped again before every import, so that an import reaches the
// forms an earlier click of this run created.
void WizardForm::ImportButtClick(int16_t index) {
  using namespace wizard_import_page_detail;
  // A path: the file system's name, not text of the database's code page.
  const std::string source = ImportDBText->text().toStdString();
  bool mapped = true;
  if (!source.empty() && index != 0 && index != 100) mapped = wkqImportMapForms(source);
  // A source that cannot be read any more imports nothing with a stale map.
  if (mapped) {
    if (index == 0) {
      BrowseImportSource();
    } else if (index >= 1 && index <= 7 && !source.empty()) {
      int32_t id = -1;
      bool a = true, b = false, c = false, d = false;
      switch (index) {
        case 1: wkqImportForm(source, id, a, b, c, d); break;
        case 2: wkqImportRecords(source, -1, false, false); break;
        case 3: wkqImportQuery(source); break;
        case 4: {
          bool unbound = false;
          wkqImportLayoutTemplate(source, id, unbound);
          break;
        }
        case 5: wkqImportTimer(source, id); break;
        case 6: wkqImportFormTextTemplate(source); break;
        case 7: wkqImportParser(source, id); break;
        default: break;
      }
    } else if (index == 8 && !source.empty()) {
      ImportFurtherList(source);
    }
  }
  const bool chosen = !ImportDBText->text().isEmpty();
  for (size_t i = 1; i < ImportButt.size(); ++i) ImportButt[i]->setEnabled(chosen);
}

void WizardForm::BrowseImportSource() {
  using namespace wizard_import_page_detail;
  const QString chosen = ShowOpenFileDialog(QString::fromStdString(DatabaseFileFilter()), QString(), false, QString());
  if (chosen.isEmpty() || chosen == QLatin1String("cancel")) return;
  const std::string path = chosen.toStdString();
  if (!wkqImportMapForms(path)) return;
  const int answer = ShowMessageBox(txtGet(527), kMbYesNoCancel | kMbQuestion);
  if (answer != kIdYes && answer != kIdNo) return;
  if (answer == kIdYes) {
    // A backup that was asked for and not made stops the acceptance: the user meant to
    // have one before anything is imported.
    Engine& e = Eng();
    const QString proposal = QFileInfo(QString::fromStdString(e.HeadData.filePath)).absolutePath() + QStringLiteral("/") +
                             QFileInfo(QString::fromStdString(e.HeadData.filePath)).completeBaseName() + QStringLiteral("_backup.qen");
    const QString target = ShowSaveFileDialog(QString::fromStdString(DatabaseFileFilter()), QString(), proposal, false);
    if (target.isEmpty() || target == QLatin1String("cancel")) return;
    // A backup that fails leaves the file that was there untouched: made is a file written
    // since the question, told by its write time to the nanosecond.
    namespace fs = std::filesystem;
    const fs::path file(QFile::encodeName(target).toStdString());
    std::error_code ec;
    const fs::file_time_type before = fs::last_write_time(file, ec);
    const bool existed = !ec;
    ExecuteAction("backup", {target.toStdString(), "nxx", "alw"});
    const fs::file_time_type after = fs::last_write_time(file, ec);
    if (ec || (existed && after == before)) {
      ShowMessageBox(FillPlaceholder(txtGet(1990, 2), target), kMbCritical);
      return;
    }
  }
  // The records of the source accepted before get their references fixed first.
  if (TheImport().records.used) WizardAfterImport();
  BeginImport();
  ImportDBText->setText(chosen);
}

void WizardForm::ImportFurtherList(const std::string& source) {
  PickList list;
  PickListResize(list, 7, false);
  static const char* const kIcons[] = {"button", "act2", "query", "rep", "dbicon", "dbicon", "dbicon"};
  for (int i = 0; i < 7; ++i) {
    list.keys[static_cast<size_t>(i)] = "ffff" + std::to_string(i);
    list.texts[static_cast<size_t>(i)] = txtGetBytes(1826, i);
    list.icons[static_cast<size_t>(i)] = kIcons[i];
  }
  const std::string key = RunPickList(list, 7, false, "ffff-1", txtGetBytes(1825), std::string());
  int32_t id = -1;
  bool direction = true;
  switch (NumberAfterPrefix(key)) {
    case 0: wkqImportToolbar(source, false); break;
    case 1: wkqImportUserFunction(source, id); break;
    case 2: wkqImportAllQueries(source, false); break;
    case 3: wkqImportAllLayouts(source, false); break;
    case 4: wkqImportImExPreset(source, direction); break;
    case 5:
      direction = false;
      wkqImportImExPreset(source, direction);
      break;
    case 6: wkqImportAll(source, true); break;
    default: break;
  }
}

void WizardForm::WizardAfterImport() {
  FixImportedReferences();
  // The form's controls are made anew: the imports reread the forms table.
  if (CHosts().redisplayForm) CHosts().redisplayForm();
}

// Imports done by the item buttons are in the database already: their references are fixed
// however the window is left (this is the kind's Cancel as well).
bool WizardForm::FinishImport() {
  WizardAfterImport();
  return true;
}

}  // namespace qen
