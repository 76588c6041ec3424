/*
 * Builds the sort dialog in code and translates between a sort text and four rows, each a field
 * list with a "Z-A" box. ShowSortDialog creates the form, Init parses the text into the rows, the
 * modal run follows, and SortButt_Click packs the chosen rows back into SortText. The outcome
 * travels in the cancel button's "Tag" property: Init sets "1", confirming sets "0", and
 * ShowSortDialog reads it after the run. Init must come before the run, because it fills the lists
 * and the form id that the confirmed text is built from.
 */
#include "app/sheets/sort_form.h"

#include <QCloseEvent>
#include <QPointer>

#include "app/engine/engine_hosts.h"
#include "app/engine/queries.h"
#include "app/sheets/sheet_dialog_support.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/units.h"

namespace qen {

// Non-owning pointers: each control is created with the dialog as its parent, and Qt deletes it
// with the dialog.
struct SortForm::Controls {
  ui::Label* SortFieldLab[kLevels]{};
  ui::ComboBox* SortFieldCombo[kLevels]{};
  ui::CheckBox* SortOrderCheck[kLevels]{};
  ui::CommandButton* HelpButt = nullptr;
  ui::CommandButton* SortButt = nullptr;
  ui::CommandButton* CancelButt = nullptr;
};

SortForm::SortForm(QWidget* parent) : QDialog(parent), c_(std::make_unique<Controls>()) {
  setObjectName(QStringLiteral("SortForm"));
  setWindowTitle(Caption(1310, 0));
  setFixedSize(ui::twipsRect(0, 0, 6345, 2775).size());
  for (int i = 0; i < kLevels; ++i) {
    const int top = 240 + 480 * i;
    const QString index = QStringLiteral("(%1)").arg(i);
    auto* label = new ui::Label(Caption(1311, i == 0 ? 0 : 1), this);
    label->setObjectName(QStringLiteral("SortFieldLab") + index);
    label->setGeometry(ui::twipsRect(240, top, 1455, 255));
    auto* combo = new ui::ComboBox(this);
    combo->setObjectName(QStringLiteral("SortFieldCombo") + index);
    // One column: every level's list starts beside its label, as wide as the first.
    combo->setGeometry(ui::twipsRect(1680, top, 3855, 315));
    auto* check = new ui::CheckBox(QStringLiteral("Z-A"), this);
    check->setObjectName(QStringLiteral("SortOrderCheck") + index);
    check->setGeometry(ui::twipsRect(5640, top, 615, 255));
    c_->SortFieldLab[i] = label;
    c_->SortFieldCombo[i] = combo;
    c_->SortOrderCheck[i] = check;
  }
  auto button = [this](const char* name, const QString& caption, QRect where) {
    auto* b = new ui::CommandButton(caption, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(where);
    // Without this a focused button of a QDialog would take over the Enter key; SortButt stays the
    // default.
    b->setAutoDefault(false);
    return b;
  };
  c_->HelpButt = button("HelpButt", Caption(5, 0), ui::twipsRect(2040, 2280, 1335, 375));
  c_->SortButt = button("SortButt", Caption(1310, 1), ui::twipsRect(3480, 2280, 1335, 375));
  c_->CancelButt = button("CancelButt", Caption(4, 0), ui::twipsRect(4920, 2280, 1335, 375));
  c_->SortButt->setDefault(true);
  c_->HelpButt->onClick = [this] { HelpButt_Click(); };
  c_->SortButt->onClick = [this] { SortButt_Click(); };
  c_->CancelButt->onClick = [this] { CancelButt_Click(); };
  c_->CancelButt->setProperty("Tag", QStringLiteral("1"));
}

// Defined here because unique_ptr needs the complete Controls type to delete it.
SortForm::~SortForm() = default;

QString SortForm::CancelTag() const { return c_->CancelButt->property("Tag").toString(); }

void SortForm::Init(const std::string& sortText, int32_t formId) {
  SortSpec sort = neParseSortSpec(sortText);
  SortText = sortText;
  if (formId != -1) sort.formId = formId;
  formId_ = sort.formId;
  // Only four levels: keys beyond them are not shown, and a confirmed choice drops them.
  const int shown = std::min<int>(sort.keyCount, kLevels);
  for (int i = 0; i < kLevels; ++i) {
    ui::ComboBox& combo = *c_->SortFieldCombo[i];
    combo.setListIndex(-1);
    FillFieldCombo(combo, sort.formId, true, false, i < shown ? sort.fields[static_cast<size_t>(i)] : -1, false);
    c_->SortOrderCheck[i]->setValue(i < shown && sort.descending[static_cast<size_t>(i)] ? 1 : 0);
    // Later levels can be set back to no field; the first level gets no blank entry.
    if (i > 0) combo.AddItem(QString(), 0);
  }
  c_->CancelButt->setProperty("Tag", QStringLiteral("1"));
}

// Packs the chosen levels without gaps: with only levels 0 and 2 set, their fields become keys 0
// and 1, each keeping its own direction. keyCount serves as the write index.
void SortForm::SortButt_Click() {
  SortSpec sort;
  sort.formId = formId_;
  for (int i = 0; i < kLevels; ++i) {
    const ui::ComboBox& combo = *c_->SortFieldCombo[i];
    if (combo.ListIndex() < 0) continue;
    const int32_t field = combo.ItemData(combo.ListIndex());
    if (field == 0) continue;
    sort.fields[static_cast<size_t>(sort.keyCount)] = field;
    sort.descending[static_cast<size_t>(sort.keyCount)] = c_->SortOrderCheck[i]->Value() == 1;
    ++sort.keyCount;
  }
  SortText = neFormatSortSpec(sort);
  c_->CancelButt->setProperty("Tag", QStringLiteral("0"));
  done(QDialog::Accepted);
}

void SortForm::CancelButt_Click() { done(QDialog::Rejected); }

void SortForm::HelpButt_Click() {
  if (Hosts().showHelpTopic) Hosts().showHelpTopic("sorting.htm");
}

// Escape reaches a QDialog through reject(), so it takes the same path as the button.
// CancelButt_Click calls done() and not reject(), which would recurse.
void SortForm::reject() { CancelButt_Click(); }

void SortForm::closeEvent(QCloseEvent* event) {
  // The close box only hides the dialog; the cancel marker stays.
  event->ignore();
  CancelButt_Click();
}

// For an empty text and form 7 the dialog starts from "7", and a cancel returns that "7", not the
// empty text.
std::string ShowSortDialog(const std::string& sortText, int32_t formId, bool& cancelled) {
  const std::string text = sortText.empty() ? std::to_string(formId) : sortText;
  SortForm form;
  form.Init(text, formId);
  platform::dialogs::RunModal(form);
  cancelled = form.CancelTag() == QLatin1String("1");
  return cancelled ? text : form.SortText;
}

}  // namespace qen
