// The export page of the wizard window: the records of a scope, the form among them, one
// of its text-output templates and, for templates that write a file, the output file;
// Finish runs the template and the page stays open for further exports. An existing
// output file is replaced only after the user agreed (in the file dialog or when asked).
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>

#include <functional>

#include "app/commands/launchers.h"
#include "app/commands/object_list_controls.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/importexport/textout_run.h"
#include "app/importexport/textout_templates.h"
#include "app/scripts/action_runner.h"
#include "app/scripts/variables.h"
#include "app/wizards/new_database_wizard.h"
#include "app/wizards/wizard_form.h"
#include "app/wizards/wizard_widgets.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/form_controls.h"

namespace qen {

namespace wizard_export_page_detail {

using wizard_widgets::B;
using wizard_widgets::Q;
using wizard_widgets::AddLabel;

// A character typed into the file box first offers the save dialog; the key then reaches
// the box all the same.
class BrowseOnKey : public QObject {
 public:
  // The text box passed as owner becomes the filter's parent, so Qt deletes the filter together
  // with the box and no other owner is needed.
  BrowseOnKey(QObject* owner, std::function<void()> browse) : QObject(owner), browse_(std::move(browse)) {}

 protected:
  // Keys that carry no text, such as the arrows or Shift alone, are let through without the
  // dialog. Tab and Backtab need their own test because they can carry text yet should just move
  // the focus.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!key->text().isEmpty() && key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) browse_();
    return false;
  }

 private:
  std::function<void()> browse_;
};

// The kinds are named by exclusion, so a newly added kind counts as writing a file until it is
// listed here. ExportExtension uses the answer to show the file row, and FinishExport uses it to
// decide whether to ask before overwriting.
bool WritesFile(int16_t kind) {
  return kind != kTextOutDocument && kind != kTextOutClipboard && kind != kTextOutMailPerRecord &&
         kind != kTextOutMailForAll;
}

}  // namespace wizard_export_page_detail

// The form list, the template list and the file row sit in the inner frame toFrameIn, so that
// ExportComboClick can hide them together when the chosen scope has no form. The scope list stays
// outside it and remains usable.
void WizardForm::BuildExportPage() {
  using namespace wizard_export_page_detail;
  toFrame = NewPage("toFrame");
  toLabel[0] = AddLabel(toFrame, txtGet(2000, 0), 240, 510, 1500, 255);
  for (int i = 0; i < 3; ++i) {
    auto* list = new ui::ComboBox(toFrame);
    toCombo[static_cast<size_t>(i)] = list;
    list->onClick = [this, i] { ExportComboClick(i); };
  }
  SetTwipsGeometry(toCombo[0], 1800, 480, 3255, 315);
  toFrameIn = new QWidget(toFrame);
  SetTwipsGeometry(toFrameIn, 0, 900, 5295, 2800);
  toLabel[1] = AddLabel(toFrameIn, txtGet(2000, 1), 240, 30, 1500, 255);
  toCombo[1]->setParent(toFrameIn);
  SetTwipsGeometry(toCombo[1], 1800, 0, 3255, 315);
  toLabel[2] = AddLabel(toFrameIn, QString(), 1800, 360, 3255, 255);
  toLabel[3] = AddLabel(toFrameIn, txtGet(2000, 2), 240, 750, 1500, 255);
  toCombo[2]->setParent(toFrameIn);
  SetTwipsGeometry(toCombo[2], 1800, 720, 3255, 315);
  toLabel[4] = AddLabel(toFrameIn, txtGet(1755, 2), 1800, 1080, 3255, 480);
  toLabel[5] = AddLabel(toFrameIn, txtGet(2000, 3), 240, 1650, 1500, 255);
  toText = new ui::TextBox(toFrameIn);
  SetTwipsGeometry(toText, 1800, 1620, 2700, 315);
  // The default path is set before onChange is attached, so building the page does not run the
  // handler.
  toText->setText(NewDatabaseWizard::DocumentsFolder() + QStringLiteral("out.txt"));
  // Agreement to overwrite belongs to one exact path, so a change of the text withdraws it.
  toText->onChange = [this] { exportConfirmed_.clear(); };
  toText->installEventFilter(new BrowseOnKey(toText, [this] { ExportButtonClick(2); }));
  for (int i = 0; i < 3; ++i) {
    // The captions of the first two buttons are stored in the opposite order to their indexes:
    // button 0 takes text 1 and button 1 takes text 0. ExportButtonClick goes by the button index.
    auto* button = new ui::CommandButton(i == 2 ? QStringLiteral("...") : txtGet(2001, i == 0 ? 1 : 0), toFrameIn);
    button->setAutoDefault(false);
    button->onClick = [this, i] { ExportButtonClick(i); };
    toButton[static_cast<size_t>(i)] = button;
  }
  SetTwipsGeometry(toButton[2], 4560, 1605, 495, 345);
  SetTwipsGeometry(toButton[0], 1800, 2160, 1575, 375);
  SetTwipsGeometry(toButton[1], 3480, 2160, 1575, 375);
}

void WizardForm::PrepareExport() {
  const bool full = Eng().neCurrentUserIsFullRights(false);
  toButton[0]->setVisible(full);
  toButton[1]->setVisible(full);
  // An empty tag forces ExportComboClick(1) to read the templates again even when the same form is
  // offered, since they may have changed since the last run.
  SetTag(toCombo[2], QString());
  toCombo[0]->Clear();
  FillRecordScopeList(*toCombo[0]);
  // The third scope is preselected. If filling the list already left it chosen, setting the same
  // index cannot be relied on to report a click, so the handler is run by hand first.
  // ExportComboClick uses the same pattern for the two lower lists.
  if (toCombo[0]->ListCount() > 2) {
    if (toCombo[0]->ListIndex() == 2) ExportComboClick(0);
    toCombo[0]->setListIndex(2);
  }
}

// Gives 0 when no form is chosen and -1 for the placeholder entry that stands for a scope without
// forms; otherwise the id stored with the entry.
int32_t WizardForm::ExportFormId() const {
  return toCombo[1]->ListIndex() < 0 ? 0 : toCombo[1]->ItemData(toCombo[1]->ListIndex());
}

// The pointer leads into the engine's form table and stays owned by it, so it must not be kept
// across a call that may edit templates. It is null when the form is unknown or the list shows
// just its placeholder text.
FormTextTemplate* WizardForm::ExportTemplate() {
  Engine& e = Eng();
  const int32_t index = e.FindFormIndex(ExportFormId());
  const int pos = toCombo[2]->ListIndex();
  if (index < 0 || pos < 0 || toCombo[2]->List(pos) == txtGet(1755, 1)) return nullptr;
  // FindFormIndex counts from 0 while the table's forms start at slot 1, hence the added one.
  // Index 0 is slot 1.
  UserForm& form = e.FormTable[static_cast<size_t>(index) + 1];
  // The list position doubles as the template's position, and both the stored count and the real
  // vector size bound it.
  if (pos >= form.textTemplateCount || pos >= static_cast<int>(form.textTemplates.size())) return nullptr;
  return &form.textTemplates[static_cast<size_t>(pos)];
}

// A null string means that no file is written, either for lack of a template or because of its
// kind. The caller tests isNull, so the two cases must not return a merely empty string.
QString WizardForm::ExportExtension() {
  const FormTextTemplate* t = ExportTemplate();
  if (t == nullptr) return QString();
  const int16_t kind = TemplateKind(*t);
  if (!wizard_export_page_detail::WritesFile(kind)) return QString();
  // The documents this program writes are OpenDocument text.
  return kind == kTextOutDocumentPerRecord ? QStringLiteral("odt") : wizard_export_page_detail::Q(ParGet(t->props, "ext"));
}

// The three lists form a chain: the scope (0) fills the forms, the form (1) fills the templates,
// and the template (2) sets the file row and the Finish button. Each level ends by running the
// next, except that a scope without forms stops at level 1.
void WizardForm::ExportComboClick(int index) {
  using namespace wizard_export_page_detail;
  Engine& e = Eng();
  if (index == 0) {
    // Finish stays disabled until level 2 has found a template to run.
    FinButt->setEnabled(false);
    VarStore vars;
    // Scopes are numbered from 1 and list entries from 0, so the preselected entry 2 asks for
    // scope "3".
    ScopeRecords = CollectScopeRecords(std::to_string(toCombo[0]->ListIndex() + 1), vars, e.RecordNow);
    // The forms met among the records, in the order of the forms table as every form list
    // shows them, so the first one offered does not hang on which record came first.
    toCombo[1]->Clear();
    // One flag per slot of the form table, with slot 0 unused. With 3 forms there are 4 flags, and
    // a record whose form index is 0 sets flag 1. A record whose form is not found gives a
    // negative index and is skipped.
    std::vector<bool> met(static_cast<size_t>(std::max<int>(0, e.HeadData.formCount)) + 1, false);
    for (const DbRecord& r : ScopeRecords) {
      const int formIndex = e.FindFormIndex(r.formId);
      if (formIndex >= 0 && static_cast<size_t>(formIndex) + 1 < met.size()) met[static_cast<size_t>(formIndex) + 1] = true;
    }
    for (size_t slot = 1; slot < met.size() && slot < e.FormTable.size(); ++slot)
      if (met[slot]) toCombo[1]->AddItem(Q(e.FormTable[slot].name), e.FormTable[slot].id);
    if (toCombo[1]->ListCount() == 0) toCombo[1]->AddItem(txtGet(2000, 4), -1);
    if (toCombo[1]->ListIndex() == 0) ExportComboClick(1);
    toCombo[1]->setListIndex(0);
  } else if (index == 1) {
    FinButt->setEnabled(false);
    const int32_t formId = ExportFormId();
    if (formId == -1) {
      toLabel[2]->clear();
      ExportRecords.clear();
    } else {
      ExportRecords = FilterRecordsByForm(formId, ScopeRecords);
      toLabel[2]->setText(txtGet(340, 5) + QString::number(ExportRecords.size()));
      // The tag holds the id of the form whose templates are listed. The test for an empty tag is
      // needed because an empty text converts to 0, which would match a form id of 0 and leave the
      // list unfilled.
      if (TagOf(toCombo[2]).toInt() != formId || TagOf(toCombo[2]).isEmpty()) {
        toCombo[2]->Clear();
        const int32_t formIndex = e.FindFormIndex(formId);
        if (formIndex >= 0) {
          const UserForm& form = e.FormTable[static_cast<size_t>(formIndex) + 1];
          for (int i = 0; i < form.textTemplateCount && i < static_cast<int>(form.textTemplates.size()); ++i)
            toCombo[2]->AddItem(Q(form.textTemplates[static_cast<size_t>(i)].name));
        }
        if (toCombo[2]->ListCount() == 0) toCombo[2]->AddItem(txtGet(1755, 1));
        SetTag(toCombo[2], QString::number(formId));
        if (toCombo[2]->ListIndex() == 0) ExportComboClick(2);
        toCombo[2]->setListIndex(0);
      } else {
        // The same form keeps its list and the chosen template, but level 2 still has to run
        // because Finish was disabled above.
        ExportComboClick(2);
      }
    }
    toFrameIn->setVisible(formId != -1);
  } else if (index == 2) {
    const FormTextTemplate* t = ExportTemplate();
    FinButt->setEnabled(t != nullptr);
    toLabel[4]->setVisible(t == nullptr && e.neCurrentUserIsFullRights(false));
    const QString ext = ExportExtension();
    const bool fileRow = t != nullptr && !ext.isNull();
    if (fileRow) {
      const QString path = toText->text();
      // The path follows the template's extension: "Documents/out.txt" with "html" becomes
      // "Documents/out.html", while "OUT.TXT" already fits "txt" and is left alone. A bare file
      // name has an empty folder part and gets no leading slash.
      if (QFileInfo(path).suffix().compare(ext, Qt::CaseInsensitive) != 0) {
        const QString folder = GetFolderPart(path);
        toText->setText(folder + (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
                        FileNameWithoutExt(GetFileNamePart(path)) + QLatin1Char('.') + ext);
      }
      // The tag hands the extension to the browse button, which builds its file filter from it.
      SetTag(toText, ext);
    }
    toText->setVisible(fileRow);
    toLabel[5]->setVisible(fileRow);
    toButton[2]->setVisible(fileRow);
  }
}

void WizardForm::ExportButtonClick(int index) {
  const int32_t formId = ExportFormId();
  const int32_t formIndex = Eng().FindFormIndex(formId);
  if (index == 0) {
    const int remembered = toCombo[2]->ListIndex();
    ShowTextOutEditor(static_cast<int16_t>(formIndex), static_cast<int16_t>(std::max(remembered, 0)));
    // The editor may have added, renamed or removed templates, so the list is refilled. The
    // remembered position is chosen again just when it still exists; otherwise the first entry
    // stays.
    SetTag(toCombo[2], QString());
    ExportComboClick(1);
    if (remembered >= 0 && remembered < toCombo[2]->ListCount()) toCombo[2]->setListIndex(remembered);
  } else if (index == 1) {
    ShowWizard(8, std::to_string(formId), "1");
    SetTag(toCombo[2], QString());
    ExportComboClick(1);
    if (toCombo[2]->ListCount() > 0) toCombo[2]->setListIndex(toCombo[2]->ListCount() - 1);
  } else if (index == 2) {
    const QString ext = TagOf(toText);
    // Both markers take the same extension, so "txt" gives the filter "*.txt| *.txt".
    const QString chosen = ShowSaveFileDialog(QStringLiteral("*.%1| *.%1").arg(ext), QString(),
                                              FileNameWithoutExt(GetFileNamePart(toText->text())), false);
    if (chosen.isEmpty() || chosen == QLatin1String("cancel")) return;
    // The text has to be set before the agreement is recorded, because the box's change handler
    // clears exportConfirmed_.
    toText->setText(chosen);
    // The dialog asked before an existing file was chosen.
    exportConfirmed_ = chosen;
  }
}

// False tells WizardFinish to leave the window open, so it is returned after a successful export
// as well as after a refusal or a failure.
bool WizardForm::FinishExport() {
  using namespace wizard_export_page_detail;
  FormTextTemplate* t = ExportTemplate();
  if (t == nullptr) return false;
  const QString path = toText->text();
  if (WritesFile(TemplateKind(*t)) && QFileInfo(path).isFile() && path != exportConfirmed_) {
    if (ShowMessageBox(FillPlaceholder(txtGet(515), path), kMbYesNo | kMbQuestion) != kIdYes) return false;
  }
  // The run works on a copy, so changes it makes to the template's fields do not reach the form
  // table.
  FormTextTemplate copy = *t;
  const TextOutResult result = RunFormTextTemplate(path.toStdString(), ExportRecords, copy, nullptr, false);
  // The run names its failure with the file as the file system spells it.
  if (!result.ok) ShowMessageBox(QString::fromStdString(result.error), kMbWarning);
  else exportConfirmed_ = path;  // a second export over the file just written asks no more
  return false;  // the page stays open for further exports
}

}  // namespace qen
