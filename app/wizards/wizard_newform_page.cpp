// The new-form pages of the wizard window: a blank form, or a copy of one of the template
// forms kept in the user's template database, under the name the user types. The new form
// is written into the open database at once and shown by the designer when it is open.
//
// The template database is opened as an import source only while the list is filled and
// while the chosen form is imported; in between the open database is the user's own. An
// import that adds no form changes nothing: the name and the "just created" mark go only
// on a form the import added.
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QPlainTextEdit>

#include <algorithm>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/designer/design_model.h"
#include "app/designer/designer_form.h"
#include "app/engine/engine.h"
#include "app/engine/engine_utils.h"
#include "app/importexport/import_database.h"
#include "app/wizards/wizard_form.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/form_controls.h"

namespace qen {

namespace wizard_newform_detail {

constexpr int kKeyRole = Qt::UserRole;
constexpr int kTagRole = Qt::UserRole + 1;

// Enter in a name or field box runs Finish at once, whichever step is shown.
class EnterFinishes : public QObject {
 public:
  explicit EnterFinishes(WizardForm* wizard) : QObject(wizard), wizard_(wizard) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        wizard_->WizardFinish();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  WizardForm* wizard_;
};

QString FromStored(const std::string& text) { return platform::codepage::Current().ToQString(text); }

}  // namespace wizard_newform_detail

// A path of the file system, in its own encoding (never the database's code page).
std::string WizardForm::NewFormTemplatesPath() {
  return (GetUserDataFolder() + QStringLiteral("templates.qen")).toStdString();
}

void WizardForm::BuildNewFormPage() {
  using namespace wizard_newform_detail;
  for (int i = 0; i < 3; ++i) {
    const char* names[3] = {"frFrame0", "frFrame1", "frFrame2"};
    frFrame[static_cast<size_t>(i)] = NewPage(names[i]);
  }
  frLab[0] = new ui::Label(txtGet(1960, 0), frFrame[0]);
  SetTwipsGeometry(frLab[0], 240, 600, 4815, 495);
  frLab[0]->setWordWrap(true);
  for (int i = 0; i < 2; ++i) {
    auto* option = new ui::OptionButton(txtGet(1960, i + 1), frFrame[0]);
    SetTwipsGeometry(option, 480, 1200 + 420 * i, 4575, 315);
    frOpt1[static_cast<size_t>(i)] = option;
  }
  frOpt1[1]->setValue(true);
  frOpt1[0]->onClick = [this] { frName->setText(txtGet(14, 0)); };

  frLab[1] = new ui::Label(txtGet(1961, 0), frFrame[1]);
  SetTwipsGeometry(frLab[1], 240, 480, 2295, 255);
  frList1 = new QListWidget(frFrame[1]);
  frList1->setObjectName(QStringLiteral("frList1"));
  SetTwipsGeometry(frList1, 240, 780, 2295, 2775);
  QObject::connect(frList1, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { NewFormItemClick(item); });
  QObject::connect(frList1, &QListWidget::currentItemChanged, this,
                   [this](QListWidgetItem* item, QListWidgetItem*) { NewFormItemClick(item); });
  frLab[3] = new ui::Label(txtGet(1961, 1), frFrame[1]);
  SetTwipsGeometry(frLab[3], 2760, 480, 2295, 255);
  frFields = new QPlainTextEdit(frFrame[1]);
  frFields->setReadOnly(true);
  frFields->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  SetTwipsGeometry(frFields, 2760, 780, 2295, 2775);

  frLab[2] = new ui::Label(txtGet(1961, 2), frFrame[2]);
  SetTwipsGeometry(frLab[2], 240, 600, 4815, 255);
  frName = new ui::TextBox(frFrame[2]);
  frName->setObjectName(QStringLiteral("frName"));
  SetTwipsGeometry(frName, 240, 960, 4815, 315);

  auto* enter = new EnterFinishes(this);
  frName->installEventFilter(enter);
  frFields->installEventFilter(enter);
}

void WizardForm::NewFormItemClick(QListWidgetItem* item) {
  if (!item) return;
  frName->setText(item->text());
  const QStringList parts = item->data(wizard_newform_detail::kTagRole).toString().split(QStringLiteral("\r\n"));
  QString fields;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) fields += parts[i] + QStringLiteral("\r\n");
  frFields->setPlainText(fields);
}

void WizardForm::PrepareNewForm() {
  using namespace wizard_newform_detail;
  frList1->clear();
  frFields->clear();
  frName->setText(frOpt1[0]->isChecked() ? txtGet(14, 0) : QString());
  const std::string path = NewFormTemplatesPath();
  if (QFileInfo::exists(QString::fromStdString(path)) && wkqImportOpenSource(path)) {
    Engine& e = Eng();
    for (int i = 1; i <= e.HeadData.formCount; ++i) {
      const UserForm& form = e.FormTable[static_cast<size_t>(i)];
      QString tag;
      const size_t count = std::min(form.elements.size(), static_cast<size_t>(std::max<int>(form.elementCount, 0)));
      for (size_t j = 0; j < count; ++j) {
        const FormElement& el = form.elements[j];
        if (!neElementHoldsValue(el, false)) continue;
        tag += FromStored(el.name) + QStringLiteral("\r\n") + QString::number(el.id) + QStringLiteral("\r\n");
      }
      auto* item = new QListWidgetItem(FromStored(form.name), frList1);
      item->setData(kKeyRole, QStringLiteral("form") + QString::number(form.id));
      item->setData(kTagRole, tag);
    }
    wkqImportCloseSource();
  }
  // Without a template form only the blank form is offered.
  const bool any = frList1->count() > 0;
  frOpt1[1]->setEnabled(any);
  if (!any) frOpt1[0]->setValue(true);
  if (any) frList1->setCurrentRow(0);  // fills the name and the field box
  if (frOpt1[0]->isChecked()) frName->setText(txtGet(14, 0));
}

bool WizardForm::FinishNewForm() {
  Engine& e = Eng();
  const std::string name = platform::codepage::B(frName->text());
  int index = -1;
  if (frOpt1[0]->isChecked()) {
    index = designer::CreateNewForm(name);
    if (index < 0) return false;
  } else {
    QListWidgetItem* item = frList1->currentItem();
    if (!item) return false;
    int32_t id = static_cast<int32_t>(item->data(wizard_newform_detail::kKeyRole).toString().mid(4).toInt());
    const int before = e.HeadData.formCount;
    bool matchById = false, noQuestions = false, noRedisplay = false, keepTemplates = false;
    const bool added = wkqImportForm(NewFormTemplatesPath(), id, matchById, noQuestions, noRedisplay, keepTemplates);
    // Only a form the import added is named and marked: a failed or cancelled import
    // leaves the user's own last form as it is.
    if (!added || e.HeadData.formCount != before + 1) {
      ShowMessageBox(txtGet(1961, 3), kMbWarning);
      return false;
    }
    index = e.HeadData.formCount - 1;
    UserForm& form = e.FormTable[static_cast<size_t>(index) + 1];
    ParSet(form.props, "just_created", "1");
    if (!name.empty()) form.name = name;
  }
  if (!e.neSaveAllFR() || !e.neSaveHead()) {
    ShowMessageBox(txtGet(1961, 3), kMbWarning);
    return false;
  }
  // The designer, when it is open, shows the new form.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* designerWindow = qobject_cast<designer::DesignerForm*>(top);
    if (!designerWindow || !designerWindow->isVisible()) continue;
    designerWindow->SetFormsList();
    designerWindow->ShowForm(index);
  }
  return true;
}

void WizardForm::ShowNewFormPage() {
  WizardStepCount = 3;
  frFrame[static_cast<size_t>(std::clamp<int>(WizardStep, 0, 2))]->show();
}

// A blank form has no template to choose.
void WizardForm::NewFormStepMoved(bool forward) {
  if (frOpt1[0]->isChecked() && WizardStep == 1) WizardStep = forward ? 2 : 0;
}

}  // namespace qen
