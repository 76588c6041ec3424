/*
 * Turns a layout template's property string into a modal dialog and back. EditTemplateProperties()
 * runs the whole sequence: the constructor fills the widgets from the string, the user edits them,
 * and after OK Name() and Props() read them back. Props() starts from a copy of the string
 * received, so keys that have no widget here survive. Lengths go through UnitTwips() in both
 * directions, so the measuring unit has to stay the same while the dialog is open.
 */
#include "app/layouteditor/editor_texts.h"
#include "app/layouteditor/template_properties.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"
#include "app/mainwindow/main_form.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"

namespace qen::layouteditor {


// Plain pointers that own nothing: the widgets become children of the dialog through its layouts,
// and Qt deletes them with it.
struct TemplatePropertiesDialog::Controls {
  QLineEdit* name = nullptr;
  QDoubleSpinBox* width = nullptr;
  QDoubleSpinBox* margin[4] = {};
  QCheckBox* byDefault = nullptr;
  QCheckBox* system = nullptr;
  QCheckBox* title = nullptr;
  QCheckBox* onePerPage = nullptr;
  QComboBox* columns = nullptr;
  QComboBox* order = nullptr;
  QCheckBox* sortOn = nullptr;
  QCheckBox* groupOn = nullptr;
  // Each item carries its field's id as item data; that id, not the position in the list, is what
  // group_by stores.
  QComboBox* groupField = nullptr;
};

TemplatePropertiesDialog::TemplatePropertiesDialog(const std::string& name, const std::string& props, int32_t formId,
                                                   QWidget* parent, int32_t templateId)
    : QDialog(parent), c_(std::make_unique<Controls>()), props_(props) {
  setObjectName(QStringLiteral("TemplatePropertiesDialog"));
  setWindowTitle(FillPlaceholder(T(3750, 1), platform::codepage::Q(name)) +
                 platform::codepage::Q(ObjectIdSuffix(templateId)));
  auto* root = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  root->addLayout(form);
  // Despite its name, this holds whichever unit the settings choose, the same one UnitTwips()
  // converts to.
  const QString cm = QStringLiteral(" (") + GetUnitName() + QStringLiteral(")");
  c_->name = new QLineEdit(platform::codepage::Q(name));
  c_->name->setObjectName(QStringLiteral("RSText"));
  form->addRow(T(3765, 0), c_->name);
  const auto length = [&](const char* key, const QString& objectName) {
    auto* box = new QDoubleSpinBox;
    box->setObjectName(objectName);
    box->setDecimals(2);
    // The box clamps and rounds what it is given, and shownValue is read back after that, so even
    // a stored length beyond 200 units counts as untouched until the user changes it.
    box->setRange(0, 200);
    box->setValue(ccTextToNumber(ParGet(props, key)) / UnitTwips());
    // The box shows hundredths of a centimetre, coarser than twips: a length the user did not
    // touch keeps its stored twips instead of the box's rounded value.
    box->setProperty("shownValue", box->value());
    return box;
  };
  c_->width = length("width", QStringLiteral("RSWidth"));
  form->addRow(T(3765, 15) + cm, c_->width);
  auto* margins = new QGroupBox(T(3765, 1) + cm);
  auto* ml = new QFormLayout(margins);
  for (int i = 0; i < 4; ++i) {
    // The temporary key string lives until the end of this statement, long enough for the lookup
    // inside length().
    c_->margin[i] = length(("margin" + std::to_string(i)).c_str(), QStringLiteral("marText%1").arg(i));
    ml->addRow(T(3765, 2 + i), c_->margin[i]);
  }
  root->addWidget(margins);
  const Engine& e = Eng();
  std::string formName;
  int formIndex = -1;
  // The form table is used from index 1. An unknown formId leaves the name empty and formIndex at
  // -1, and then the grouping list stays empty.
  for (int f = 1; f <= std::min<int>(e.HeadData.formCount, kMaxForms); ++f)
    if (e.FormTable[static_cast<size_t>(f)].id == formId) formName = e.FormTable[static_cast<size_t>(f)].name, formIndex = f;
  // Adds the box to the main layout at once, so the order of the calls is the order on screen. A
  // stored value other than "1" shows as unchecked.
  const auto check = [&](const QString& text, const char* key, const QString& objectName) {
    auto* box = new QCheckBox(text);
    box->setObjectName(objectName);
    box->setChecked(ParGet(props, key) == "1");
    root->addWidget(box);
    return box;
  };
  c_->byDefault = check(FillPlaceholder(T(3765, 6), platform::codepage::Q(formName)), "use_by_default",
                        QStringLiteral("RSDefCheck"));
  c_->system = check(T(3765, 7), "is_system", QStringLiteral("RSSysCheck"));
  c_->title = check(T(3765, 8), "title_as_front", QStringLiteral("TitleCheck"));
  c_->onePerPage = check(T(3765, 9), "one_rec_per_page", QStringLiteral("OneRecPageCheck"));
  auto* cols = new QFormLayout;
  root->addLayout(cols);
  c_->columns = new QComboBox;
  c_->columns->setObjectName(QStringLiteral("RSColCombo"));
  for (int i = 1; i <= 8; ++i) c_->columns->addItem(QString::number(i));
  // col_n holds the list position, one less than the number of columns: "2" selects the entry 3,
  // and a stored 12 is clamped to 7, the entry 8.
  c_->columns->setCurrentIndex(std::clamp(ParGetNum(props, "col_n"), 0, 7));
  cols->addRow(T(3765, 10), c_->columns);
  c_->order = new QComboBox;
  c_->order->setObjectName(QStringLiteral("ColOpt"));
  c_->order->addItems({T(3765, 11), T(3765, 12)});
  c_->order->setCurrentIndex(std::clamp(ParGetNum(props, "col_order"), 0, 1));
  cols->addRow(QString(), c_->order);
  c_->sortOn = check(T(3765, 13), "sort_on", QStringLiteral("RSSortCheck"));
  c_->groupOn = new QCheckBox(T(3765, 14));
  c_->groupOn->setObjectName(QStringLiteral("RSGroupCheck"));
  // group_by does two jobs: 0 means no grouping, and a positive value is the id of the field to
  // group by.
  c_->groupOn->setChecked(ParGetNum(props, "group_by") > 0);
  c_->groupField = new QComboBox;
  c_->groupField->setObjectName(QStringLiteral("prnGroupCombo"));
  if (formIndex > 0) {
    const UserForm& f = e.FormTable[static_cast<size_t>(formIndex)];
    // Bounded by both the count and the vector's size, as the two can differ.
    for (int i = 0; i < std::min<int>(f.elementCount, static_cast<int>(f.elements.size())); ++i) {
      const FormElement& el = f.elements[static_cast<size_t>(i)];
      if (el.kind == kElText || el.kind == kElCombo || el.kind == kElCheck)
        c_->groupField->addItem(platform::codepage::Q(el.name), el.id);
    }
  }
  // An id that is not in the list gives -1 and falls back to the first entry. With an empty list
  // the combo's index remains -1, which Props() tests for.
  const int at = c_->groupField->findData(ParGetNum(props, "group_by"));
  c_->groupField->setCurrentIndex(at >= 0 ? at : 0);
  auto* group = new QFormLayout;
  group->addRow(c_->groupOn, c_->groupField);
  root->addLayout(group);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setText(T(110, 0));
  buttons->button(QDialogButtonBox::Cancel)->setText(T(110, 1));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  root->addWidget(buttons);
}

// Defined here because unique_ptr needs the complete Controls type to delete it, and the header
// only declares that type.
TemplatePropertiesDialog::~TemplatePropertiesDialog() = default;

std::string TemplatePropertiesDialog::Name() const { return platform::codepage::B(c_->name->text()); }

// Works on a copy and leaves props_ as it was, so it can be called repeatedly and reflects the
// widgets at that moment.
std::string TemplatePropertiesDialog::Props() const {
  std::string p = props_;
  const auto setLength = [&p](const std::string& key, const QDoubleSpinBox* box) {
    // Both numbers come from the same box, so exact comparison works. At 567 twips to the
    // centimetre, a stored 1000 shows as 1.76; writing that back would give 998, so an unchanged
    // box leaves its key alone.
    if (box->value() == box->property("shownValue").toDouble()) return;
    // Rounds to the nearest twip instead of cutting off: 3.5 cm is 1984.5 twips and is stored as
    // 1985.
    ParSet(p, key, std::to_string(static_cast<int32_t>(std::lround(box->value() * UnitTwips()))));
  };
  setLength("width", c_->width);
  for (int i = 0; i < 4; ++i) setLength("margin" + std::to_string(i), c_->margin[i]);
  ParSet(p, "use_by_default", c_->byDefault->isChecked() ? "1" : "0");
  ParSet(p, "is_system", c_->system->isChecked() ? "1" : "0");
  ParSet(p, "title_as_front", c_->title->isChecked() ? "1" : "0");
  ParSet(p, "one_rec_per_page", c_->onePerPage->isChecked() ? "1" : "0");
  ParSet(p, "col_n", std::to_string(c_->columns->currentIndex()));
  ParSet(p, "col_order", std::to_string(c_->order->currentIndex()));
  ParSet(p, "sort_on", c_->sortOn->isChecked() ? "1" : "0");
  // Grouping needs both the tick and a chosen field; without either, 0 is stored, which the
  // constructor reads as off.
  const bool group = c_->groupOn->isChecked() && c_->groupField->currentIndex() >= 0;
  ParSet(p, "group_by", group ? std::to_string(c_->groupField->currentData().toInt()) : "0");
  return p;
}

// The dialog keeps its own copy of the properties, so the caller's strings can be overwritten
// while it still exists, and that happens only after OK.
bool EditTemplateProperties(std::string& name, std::string& props, int32_t formId, int32_t templateId) {
  TemplatePropertiesDialog dialog(name, props, formId, MainForm::Instance(), templateId);
  if (platform::dialogs::RunModal(dialog) != QDialog::Accepted) return false;
  name = dialog.Name();
  props = dialog.Props();
  return true;
}

}  // namespace qen::layouteditor
