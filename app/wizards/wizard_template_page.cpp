// The shared start and field pages of the wizard window, and the text-output template
// kind built on them: a new template for a form, either written from a style of the style
// file with the chosen fields, or blank of a chosen output kind for the editor.
//
// A style's area texts hold placeholders that are all replaced in one pass, so a title or
// a field name that itself reads like a placeholder stays as typed. Names go into markup
// escaped, and into XML attribute names reduced to the characters a name may hold.
#include <QApplication>
#include <QListWidget>
#include <QPainter>

#include <set>

#include "app/commands/launchers.h"
#include "app/commands/object_list_controls.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/engine_utils.h"
#include "app/engine/queries.h"
#include "app/importexport/template_editor.h"
#include "app/importexport/textout_templates.h"
#include "app/scripts/text_formula.h"
#include "app/sheets/sheet_dialog_support.h"
#include "app/wizards/wizard_form.h"
#include "app/wizards/wizard_widgets.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/form_controls.h"

namespace qen {

namespace wizard_template_page_detail {

using wizard_widgets::B;
using wizard_widgets::Q;
using wizard_widgets::AddLabel;

// The picture of a start choice: an empty sheet, or a sheet with rows of fields.
class ChoicePicture : public QWidget {
 public:
  explicit ChoicePicture(QWidget* parent) : QWidget(parent) {}
  int choice = 1;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QRect sheet = rect().adjusted(width() / 5, height() / 8, -width() / 5, -height() / 8);
    p.setPen(QColor(150, 150, 160));
    p.setBrush(QColor(250, 250, 245));
    p.drawRect(sheet);
    if (choice == 0) return;
    for (int i = 0; i < 5; ++i) {
      const int y = sheet.top() + 14 + i * 18;
      p.fillRect(QRect(sheet.left() + 8, y, sheet.width() / 3, 8), QColor(60, 110, 180));
      p.fillRect(QRect(sheet.left() + 14 + sheet.width() / 3, y, sheet.width() / 2 - 10, 8), QColor(200, 205, 215));
    }
  }
};

// A name as an XML attribute name: letters, digits, "_", "-" and "." only, never
// beginning with a digit, "-" or "."; unique among the names given before.
std::string AttributeName(const std::string& name, std::set<std::string>& used) {
  std::string out;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '_' || c == '-' || c == '.') out += c;
  }
  if (out.empty() || std::isdigit(static_cast<unsigned char>(out[0])) || out[0] == '-' || out[0] == '.') out = "_" + out;
  std::string unique = out;
  for (int n = 2; used.count(unique) != 0; ++n) unique = out + std::to_string(n);
  used.insert(unique);
  return unique;
}

// Replaces every placeholder of the table, in one pass from left to right, without
// regard to case; replacements are never searched again.
std::string ReplacePlaceholders(const std::string& text, const std::vector<std::pair<std::string, std::string>>& table) {
  std::string out;
  const std::string lower = LowerText(text);
  size_t i = 0;
  while (i < text.size()) {
    bool hit = false;
    if (text[i] == '[') {
      for (const auto& [key, value] : table) {
        if (lower.compare(i, key.size(), key) == 0) {
          out += value;
          i += key.size();
          hit = true;
          break;
        }
      }
    }
    if (!hit) out += text[i++];
  }
  return out;
}

}  // namespace wizard_template_page_detail

// ---------------------------------------------------------------- shared pages

void WizardForm::BuildSharedPages() {
  using namespace wizard_template_page_detail;
  UseWizFrame = NewPage("UseWizFrame");
  for (int i = 0; i < 2; ++i) {
    auto* opt = new ui::OptionButton(QString(), UseWizFrame);
    SetTwipsGeometry(opt, 240, i == 0 ? 360 : 840, 4935, 255);
    opt->onClick = [this] { UseWizOptClick(); };
    // A double click on a choice, or Enter on it, takes it and goes on to the next step.
    wizard_widgets::OnEnterOrDoubleClick(opt, opt, [this] { WizardNext(); });
    UseWizOpt[static_cast<size_t>(i)] = opt;
  }
  auto* picture = new ChoicePicture(UseWizFrame);
  IsWizPic = picture;
  SetTwipsGeometry(picture, 1680, 1440, 1950, 2085);

  FormFieldsFrame = NewPage("FormFieldsFrame");
  FFLab[0] = AddLabel(FormFieldsFrame, QString(), 120, 390, 2100, 255);
  FFCombo = new ui::ComboBox(FormFieldsFrame);
  SetTwipsGeometry(FFCombo, 2280, 360, 2775, 315);
  FFCombo->onClick = [this] { FFComboClick(); };
  FFLab[1] = AddLabel(FormFieldsFrame, txtGet(1952, 0), 120, 840, 5055, 255);
  FFList = new QListWidget(FormFieldsFrame);
  FFList->setSelectionMode(QAbstractItemView::MultiSelection);
  SetTwipsGeometry(FFList, 720, 1200, 4335, 2235);
  for (int i = 0; i < 2; ++i) {
    auto* button = new ui::CommandButton(i == 0 ? QStringLiteral("/\\") : QStringLiteral("\\/"), FormFieldsFrame);
    button->setAutoDefault(false);
    SetTwipsGeometry(button, 120, i == 0 ? 1200 : 2280, 495, 975);
    button->onClick = [this, i] { MoveField(i == 0 ? -1 : 1); };
    // The bare arrows get words in their tips: the verb, the object and the way, joined.
    button->setToolTip(txtGet(100, 2) + txtGet(104, 2) + (i == 0 ? txtGet(102, 0) : txtGet(102, 1)));
    FFButt[static_cast<size_t>(i)] = button;
  }
}

void WizardForm::UseWizOptClick() {
  static_cast<wizard_template_page_detail::ChoicePicture*>(IsWizPic)->choice = UseWizOpt[1]->isChecked() ? 1 : 0;
  IsWizPic->update();
  if (Kind == 8 && !preparing_) WizardShowPage();
}

void WizardForm::FFComboClick() {
  FFList->clear();
  const int32_t formId = FFCombo->ListIndex() < 0 ? 0 : FFCombo->ItemData(FFCombo->ListIndex());
  const UserForm* form = FindUserForm(formId);
  if (form != nullptr) {
    for (const FormElement& el : ElementsInUse(*form)) {
      if (!neElementHoldsValue(el, false)) continue;
      auto* item = new QListWidgetItem(wizard_template_page_detail::Q(el.name), FFList);
      item->setData(Qt::UserRole, el.id);
    }
  }
  if (Kind == 8) FillMailCombo();
}

void WizardForm::MoveField(int step) {
  const int from = FFList->currentRow();
  const int to = from + step;
  if (from < 0 || to < 0 || to >= FFList->count()) {
    QApplication::beep();
    return;
  }
  const bool fromSelected = FFList->item(from)->isSelected(), toSelected = FFList->item(to)->isSelected();
  QListWidgetItem* item = FFList->takeItem(from);
  FFList->insertItem(to, item);
  FFList->item(to)->setSelected(fromSelected);
  FFList->item(from)->setSelected(toSelected);
  FFList->setCurrentRow(to, QItemSelectionModel::NoUpdate);
}

// ---------------------------------------------------------------- the template kind

void WizardForm::BuildTemplatePage() {
  using namespace wizard_template_page_detail;
  newTOFrame = NewPage("newTOFrame");
  newTOLab[0] = AddLabel(newTOFrame, QString(), 240, 420, 4815, 255);
  NewTOCombo = new ui::ComboBox(newTOFrame);
  SetTwipsGeometry(NewTOCombo, 240, 720, 4815, 315);
  NewTOCombo->onClick = [this] { NewTOComboClick(); };
  newTOLab[1] = AddLabel(newTOFrame, txtGet(2012, 1), 240, 1230, 1695, 255);
  newTOText[0] = new ui::TextBox(newTOFrame);
  SetTwipsGeometry(newTOText[0], 2040, 1200, 3015, 315);
  newTOText[0]->setText(QStringLiteral("Simple Template"));
  newTOLab[2] = AddLabel(newTOFrame, QString(), 240, 1710, 1695, 255);
  newTOText[1] = new ui::TextBox(newTOFrame);
  SetTwipsGeometry(newTOText[1], 2040, 1680, 3015, 315);
  newTOText[1]->setText(QStringLiteral("Noname"));
  toNoWizFormsCombo = new ui::ComboBox(newTOFrame);
  SetTwipsGeometry(toNoWizFormsCombo, 2040, 1680, 3015, 315);
  newTOLab[3] = AddLabel(newTOFrame, txtGet(2015, 0), 240, 2190, 1695, 255);
  newToMailCombo = new ui::ComboBox(newTOFrame);
  newToMailCombo->setEditable(true);
  SetTwipsGeometry(newToMailCombo, 2040, 2160, 3015, 315);
}

void WizardForm::PrepareTemplate() {
  if (TextOutStyles().kinds.empty()) LoadTextOutStyles();
  UseWizOpt[0]->setText(txtGet(2011, 0));
  UseWizOpt[1]->setText(txtGet(2011, 1));
  FFLab[1]->setText(txtGet(2010, 0));
  FFLab[0]->setText(txtGet(2014, 0));
  const int32_t wanted = static_cast<int32_t>(ccTextToNumber(WizPicTag.toStdString()));
  FillFormCombo(*FFCombo, wanted, false);
  if (FFCombo->ListIndex() < 0 && FFCombo->ListCount() > 0) FFCombo->setListIndex(0);
  else FFComboClick();
  // A second text of "1": the caller's form is locked.
  FFCombo->setEnabled(Tag != QLatin1String("1"));
}

void WizardForm::FillMailCombo() {
  // The mail address is a field of the form the template is made for.
  newToMailCombo->Clear();
  const int32_t formId = FFCombo->ListIndex() < 0 ? 0 : FFCombo->ItemData(FFCombo->ListIndex());
  if (const UserForm* form = FindUserForm(formId)) {
    for (const FormElement& el : ElementsInUse(*form)) {
      if (!neElementHoldsValue(el, false)) continue;
      newToMailCombo->AddItem(wizard_template_page_detail::Q("[" + std::to_string(el.id) + "# " + el.name + "]"), el.id);
    }
  }
  if (newToMailCombo->ListCount() > 0) newToMailCombo->setListIndex(0);
}

void WizardForm::NewTOComboClick() {
  const bool wizard = UseWizOpt[1]->isChecked();
  if (!wizard) {
    newToMailCombo->hide();
    newTOLab[3]->hide();
    newTOLab[2]->setText(txtGet(2016, 0));
    return;
  }
  const auto& styles = TextOutStyles().styles;
  const int pos = NewTOCombo->ListIndex();
  const int16_t kind = pos >= 0 && pos < static_cast<int>(styles.size()) ? styles[static_cast<size_t>(pos)].kind : 0;
  const bool mail = kind == kTextOutMailPerRecord || kind == kTextOutMailForAll;
  newToMailCombo->setVisible(mail);
  newTOLab[3]->setVisible(mail);
  if (mail) FillMailCombo();
  newTOLab[2]->setText(txtGet(2012, mail ? 3 : 2));
  newTOLab[2]->setVisible(pos != 3);
  newTOText[1]->setVisible(pos != 3);
}

void WizardForm::ShowTemplatePage() {
  const bool wizard = UseWizOpt[1]->isChecked();
  if (WizardStep == 0) UseWizFrame->show();
  newTOText[1]->setVisible(wizard);
  toNoWizFormsCombo->setVisible(!wizard);
  if (WizardStep == 0) {
    NewTOCombo->Clear();
    if (wizard) {
      for (const TextOutStyleEntry& s : TextOutStyles().styles) NewTOCombo->AddItem(wizard_template_page_detail::Q(s.name));
      newTOLab[0]->setText(txtGet(2012, 0));
    } else {
      for (const TextOutKindEntry& k : TextOutStyles().kinds) NewTOCombo->AddItem(wizard_template_page_detail::Q(k.name));
      newTOLab[0]->setText(txtGet(2013, 0));
      const int32_t current = Eng().RecordNow.id > 0 ? Eng().RecordNow.formId : -1;
      FillFormCombo(*toNoWizFormsCombo, current, false);
      if (toNoWizFormsCombo->ListIndex() < 0 && toNoWizFormsCombo->ListCount() > 0) toNoWizFormsCombo->setListIndex(0);
    }
    if (NewTOCombo->ListCount() > 0) {
      if (NewTOCombo->ListIndex() == 0) NewTOComboClick();
      NewTOCombo->setListIndex(0);
    }
  }
  WizardStepCount = wizard ? 3 : 2;
  if (wizard && WizardStep == 1) FormFieldsFrame->show();
  if (WizardStep == WizardStepCount - 1) newTOFrame->show();
}

bool WizardForm::FinishTemplate() {
  using namespace wizard_template_page_detail;
  Engine& e = Eng();
  const bool wizard = UseWizOpt[1]->isChecked();
  ui::ComboBox* formList = wizard ? FFCombo : toNoWizFormsCombo;
  const int32_t formId = formList->ListIndex() < 0 ? 0 : formList->ItemData(formList->ListIndex());
  const int32_t formIndex = e.FindFormIndex(formId);
  if (formIndex < 0) return false;
  UserForm& form = e.FormTable[static_cast<size_t>(formIndex) + 1];
  if (form.textTemplateCount >= 699) {
    ShowMessageBox(FillPlaceholder(txtGet(1752, 1), QStringLiteral("700")), kMbWarning);
    return false;
  }
  if (auto* editor = dynamic_cast<TextOutForm*>(FindShownWindow("TextOutForm")))
    editor->NewTemplateFormIndex = static_cast<int16_t>(formIndex);
  const int pos = NewTOCombo->ListIndex();
  if (!wizard) {
    AddFormTextTemplate(static_cast<int16_t>(formIndex), static_cast<int16_t>(std::max(pos, 0)));
    form.textTemplates[static_cast<size_t>(form.textTemplateCount - 1)].name = B(newTOText[0]->text());
    // A first text of "1" with a free form choice: the editor's opener started the wizard and
    // opens the editor itself. The export page locks its form (second text "1") and passes
    // that form's id, which is 1 for the first form of many databases.
    const bool fromOpener = WizPicTag == QLatin1String("1") && Tag != QLatin1String("1");
    if (FindShownWindow("TextOutForm") == nullptr && !fromOpener) {
      ShowMessageBox(txtGet(1757, 0), kMbInformation);
      ShowTextOutEditor(static_cast<int16_t>(formIndex), static_cast<int16_t>(form.textTemplateCount - 1));
    }
    return true;
  }
  const auto& styles = TextOutStyles().styles;
  if (pos < 0 || pos >= static_cast<int>(styles.size())) return false;
  const TextOutStyleEntry& style = styles[static_cast<size_t>(pos)];
  AddFormTextTemplate(static_cast<int16_t>(formIndex), style.kind);
  FormTextTemplate& t = form.textTemplates[static_cast<size_t>(form.textTemplateCount - 1)];
  t.name = B(newTOText[0]->text());
  const bool html = style.kind == kTextOutHtml || style.kind == kTextOutHtmlPerRecord;
  std::string record = "<RECORD ", tdName, tdValue, tr, comma, doc, clip, mail;
  std::set<std::string> names;
  int fields = 0;
  for (int row = 0; row < FFList->count(); ++row) {
    const QListWidgetItem* item = FFList->item(row);
    if (!item->isSelected()) continue;
    const FormElement* el = FindFormElement(form, item->data(Qt::UserRole).toInt());
    if (el == nullptr) break;
    const std::string& n = el->name;
    const std::string r = HtmlEscapeText("[" + n + "]", el->kind, !html);
    // In markup the name is text, escaped; in plain outputs it stays as typed.
    const std::string shownName = html ? HtmlEscapeText(n, -1, true) : n;
    // The record text's attribute holds the plain reference, whatever the field shows.
    record += AttributeName(n, names) + "=\"[" + n + "^text REPM\"->']\" ";
    tdName += "<td valign=top bgcolor=#F4F4F4><b>" + HtmlEscapeText(n, -1, true) + "</b></td>\r\n";
    tdValue += "<td valign=top>" + r + "</td>\r\n";
    tr += "<tr><td valign=top><b>" + shownName + ":</b></td><td valign=top " + (fields == 0 ? "bgcolor=#F4F4F4" : "") +
          ">" + r + "</td></tr>\r\n";
    comma += (fields == 0 ? "" : ", ") + r;
    doc += "<B>" + shownName + "</b>: " + r + "\r\n";
    clip += n + " = " + r + "\r\n";
    mail += n + ": " + r + "\r\n";
    ++fields;
  }
  record += "/>";
  // Output files are written in UTF-8, and say so.
  const std::string encoding = "encoding=\"UTF-8\"";
  const std::string title = B(newTOText[1]->text());
  const std::string fieldsText = html ? tdValue : style.kind == kTextOutDocument || style.kind == kTextOutDocumentPerRecord
                                                      ? doc
                                                      : (style.kind == kTextOutMailPerRecord || style.kind == kTextOutMailForAll ? mail : comma);
  const std::vector<std::pair<std::string, std::string>> table = {
      {"[title]", title},
      {"[*title*]", title},
      {"[td field name]", tdName},
      {"[td field value]", tdValue},
      {"[tr field name and value]", tr},
      {"[field number]", std::to_string(fields)},
      {"[comma field value]", comma},
      {"[doc field name and value]", doc},
      {"[clip field name and value]", clip},
      {"[mail body]", mail},
      {"[mail address]", B(newToMailCombo->currentText())},
      {"[xml]", record},
      {"[encoding]", encoding},
      {"[*fields*]", fieldsText}};
  bool xml = false;
  const int areas = style.kind >= 0 && style.kind < static_cast<int>(TextOutStyles().kinds.size())
                        ? TextOutStyles().kinds[static_cast<size_t>(style.kind)].areaCount
                        : static_cast<int>(style.areas.size());
  for (int j = 0; j < areas && j < static_cast<int>(style.areas.size()) && j < kTextTemplateAreas; ++j) {
    const std::string& source = style.areas[static_cast<size_t>(j)];
    if (LowerText(source).find("[xml]") != std::string::npos) xml = true;
    t.areas[static_cast<size_t>(j)] = ReplacePlaceholders(source, table);
  }
  if (xml) ParSet(t.props, "ext", "xml");
  return true;
}

void WizardForm::ResetSharedPages() { FFCombo->setEnabled(true); }

// Every run starts from a form's fields.
void WizardForm::SharedPagesPrepared() {
  UseWizOpt[1]->setValue(true);
  UseWizOptClick();
}

// The template made from fields needs at least one of them.
void WizardForm::TemplateStepMoved(bool forward) {
  if (forward && UseWizOpt[1]->isChecked() && WizardStep == 2 && FFList->selectedItems().isEmpty()) {
    WizardStep = 1;
    ShowMessageBox(txtGet(506, 1), kMbInformation);
  }
}

}  // namespace qen
