/*
 * Edits the text-output templates kept in the forms of the open database: a combo box chooses the
 * template, a list chooses one of its areas, and the editor shows that area's text. CurFormIndex,
 * CurTemplateIndex and CurAreaIndex hold what is shown; Current() turns the first two into the
 * stored template afresh on every call, and typing is written straight into it, with no separate
 * saving step. Actions that change the set, order or names of the templates rebuild the combo box
 * through FillTemplateList, which leads on to ShowSelectedTemplate and ShowSelectedArea. Init must
 * run before the window is of use, as it loads the styles and makes the first selection.
 */
#include "app/importexport/template_editor.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/commands/engine_commands.h"
#include "app/commands/formula_code.h"
#include "app/commands/commands_hosts.h"
#include "app/commands/help_texts.h"
#include "app/commands/launchers.h"
#include "app/commands/options_wrappers.h"
#include "app/commands/pick_lists.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/path_text.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"
#include "app/importexport/textout_run.h"
#include "app/importexport/textout_templates.h"
#include "app/scripts/script_hosts.h"
#include "app/scripts/text_formula.h"
#include "controls/formulaedit/text_formula_edit.h"
#include "platform/codepage/codepage.h"
#include "app/scripts/variables.h"

namespace qen {

namespace template_editor_detail {

using platform::codepage::Q;
using platform::codepage::B;

// The table slot is one above the form index, so form 0 is in slot 1. The index is not checked
// here: rule out a negative one before the call, as -1 would land on slot 0.
UserForm& FormAt(int16_t formIndex) { return Eng().FormTable[static_cast<size_t>(formIndex) + 1]; }

// Null when the kind is outside the style table, which includes a table not loaded yet. Callers
// take null as "no areas to list" or "no restriction", not as an error.
const TextOutKindEntry* KindEntry(int16_t kind) {
  const std::vector<TextOutKindEntry>& kinds = TextOutStyles().kinds;
  if (kind < 0 || static_cast<size_t>(kind) >= kinds.size()) return nullptr;
  return &kinds[static_cast<size_t>(kind)];
}

// Loads only while the table is empty, so calling Init again costs nothing; if a load brought no
// kinds, the next call tries again.
void EnsureStyles() {
  if (TextOutStyles().kinds.empty()) LoadTextOutStyles();
}

// The criterion numbers are the positions of the six choices offered in ShowSelectedTemplate, so
// both places must keep the same order. Values are compared as text: kind 10 sorts before kind 2.
// An unknown criterion gives every template the same empty text.
std::string CriterionText(const FormTextTemplate& t, int criterion) {
  switch (criterion) {
    case 0: return t.name;
    case 1: return std::to_string(TemplateKind(t));
    case 2: return ParGet(t.props, "ext");
    case 3: return ParGet(t.props, "smtp_server");
    case 4: return ParGet(t.props, "smtp_from");
    case 5: return ParGet(t.props, "smtp_login");
    default: return {};
  }
}

}  // namespace template_editor_detail

// Plain pointers to the window's widgets. Qt's parent-child tree owns and deletes the widgets;
// this struct must not.
struct TextOutForm::Controls {
  QLabel* tmpLab = nullptr;
  QComboBox* TmpCombo = nullptr;
  // New, Properties and Delete, in this order. The common base type is needed because New is a
  // tool button with a menu and the others are push buttons.
  QAbstractButton* toButt[3] = {};
  QMenu* newMenu = nullptr;
  QTreeWidget* ArList = nullptr;
  quillet::TextFormulaEdit* ArEditText = nullptr;
  QPushButton* InsVarButt = nullptr;
  QPushButton* InsFieldButt = nullptr;
  QPushButton* InsMathButt = nullptr;
  QPushButton* FormatButt = nullptr;
  QPushButton* ReplaceButt = nullptr;
  QPushButton* PreviewButt = nullptr;
  QPushButton* HelpButt = nullptr;
  QPushButton* OkButt = nullptr;
  // Headings: 0 above the combo box, 1 above the editor, 2 above the area list.
  QLabel* SepPic[3] = {};
};

// Builds and connects the widgets but shows no template; that waits for Init.
TextOutForm::TextOutForm(QWidget* parent) : QDialog(parent), c_(std::make_unique<Controls>()) {
  setObjectName("TextOutForm");
  setWindowTitle(txtGet(1750, 0));
  Controls& c = *c_;
  // Returns the widget with its concrete type, so creating, naming and storing it fit in one
  // expression.
  const auto named = [](auto* w, const QString& name) {
    w->setObjectName(name);
    return w;
  };
  const QString sepStyle = QStringLiteral("font-weight: bold; border-bottom: 1px solid palette(mid);");
  auto* root = new QVBoxLayout(this);
  for (int i = 0; i < 3; ++i) {
    c.SepPic[i] = named(new QLabel(txtGet(1753, i)), QStringLiteral("SepPic(%1)").arg(i));
    c.SepPic[i]->setStyleSheet(sepStyle);
  }
  root->addWidget(c.SepPic[0]);
  auto* top = new QHBoxLayout;
  c.tmpLab = named(new QLabel(txtGet(1751, 0)), "tmpLab");
  c.TmpCombo = named(new QComboBox, "TmpCombo");
  c.TmpCombo->setMinimumWidth(260);
  top->addWidget(c.tmpLab);
  top->addWidget(c.TmpCombo, 1);
  // New runs at a click on the button; its arrow opens the menu of New and Clone.
  auto* newButt = named(new QToolButton, "toButt(0)");
  newButt->setText(txtGet(1751, 1));
  newButt->setToolButtonStyle(Qt::ToolButtonTextOnly);
  newButt->setPopupMode(QToolButton::MenuButtonPopup);
  c.newMenu = named(new QMenu(this), "toButtMenu");
  named(c.newMenu->addAction(txtGet(1751, 1)), "mnuNew");
  named(c.newMenu->addAction(txtGet(1751, 4)), "mnuClone");
  newButt->setMenu(c.newMenu);
  c.toButt[0] = newButt;
  c.toButt[1] = named(new QPushButton(txtGet(1751, 3)), "toButt(1)");
  c.toButt[2] = named(new QPushButton, "toButt(2)");
  c.toButt[2]->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
  c.toButt[2]->setToolTip(txtGet(1751, 2));
  for (QAbstractButton* b : c.toButt) top->addWidget(b);
  root->addLayout(top);
  auto* middle = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(c.SepPic[2]);
  c.ArList = named(new QTreeWidget, "ArList");
  c.ArList->setHeaderHidden(true);
  c.ArList->setRootIsDecorated(false);
  c.ArList->setFixedWidth(180);
  left->addWidget(c.ArList, 1);
  middle->addLayout(left);
  auto* right = new QVBoxLayout;
  right->addWidget(c.SepPic[1]);
  c.ArEditText = named(new quillet::TextFormulaEdit, "ArEditText");
  right->addWidget(c.ArEditText, 1);
  auto* insert = new QHBoxLayout;
  c.InsVarButt = named(new QPushButton(txtGet(2300, 0)), "InsVarButt");
  c.InsFieldButt = named(new QPushButton(txtGet(2300, 1)), "InsFieldButt");
  c.InsMathButt = named(new QPushButton(txtGet(2300, 2)), "InsMathButt");
  c.FormatButt = named(new QPushButton(txtGet(2300, 3)), "FormatButt");
  insert->addWidget(c.InsVarButt);
  insert->addWidget(c.InsFieldButt);
  insert->addWidget(c.InsMathButt);
  insert->addWidget(c.FormatButt);
  insert->addStretch(1);
  right->addLayout(insert);
  middle->addLayout(right, 1);
  root->addLayout(middle, 1);
  auto* bottom = new QHBoxLayout;
  c.ReplaceButt = named(new QPushButton(txtGet(308, 0)), "ReplaceButt");
  c.PreviewButt = named(new QPushButton(txtGet(1750, 2)), "PreviewButt");
  c.HelpButt = named(new QPushButton(txtGet(5, 0)), "HelpButt");
  c.OkButt = named(new QPushButton(txtGet(3, 0)), "OkButt");
  bottom->addWidget(c.ReplaceButt);
  bottom->addStretch(1);
  bottom->addWidget(c.PreviewButt);
  bottom->addWidget(c.HelpButt);
  bottom->addWidget(c.OkButt);
  root->addLayout(bottom);

  // `activated` comes only from a choice by the user, not from setCurrentIndex. The code can
  // therefore clear and refill the box without setting off this handler, and has to call
  // ShowSelectedTemplate itself, as SelectEntry does.
  connect(c.TmpCombo, &QComboBox::activated, this, [this] { ShowSelectedTemplate(); });
  connect(c.ArList, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { ArList_Click(c_->ArList->indexOfTopLevelItem(item)); });
  // Each change goes at once into the stored area. While ShowSelectedArea loads a text, filling_
  // keeps that text from being written back as if the user had typed it. SetFormat leaves the flag
  // off, so its change is not held back.
  connect(c.ArEditText, &quillet::TextFormulaEdit::Change, this, [this] {
    if (filling_) return;
    if (FormTextTemplate* t = Current()) t->areas[static_cast<size_t>(CurAreaIndex)] = EditorText();
  });
  connect(newButt, &QToolButton::clicked, this, [this] { New(); });
  // The actions are found by position, in the order they were added above: 0 is New, 1 is Clone.
  // An entry put before them would shift both connections.
  connect(c.newMenu->actions()[0], &QAction::triggered, this, [this] { New(); });
  connect(c.newMenu->actions()[1], &QAction::triggered, this, [this] { Clone(); });
  connect(c.toButt[1], &QPushButton::clicked, this, [this] { Properties(); });
  connect(c.toButt[2], &QPushButton::clicked, this, [this] { Delete(); });
  connect(c.InsVarButt, &QPushButton::clicked, this, [this] { InsertVariable(); });
  connect(c.InsFieldButt, &QPushButton::clicked, this, [this] { InsertField(); });
  connect(c.InsMathButt, &QPushButton::clicked, this, [this] { InsertFormula(); });
  connect(c.FormatButt, &QPushButton::clicked, this, [this] { SetFormat(); });
  connect(c.ReplaceButt, &QPushButton::clicked, this, [this] { MassReplace(); });
  connect(c.PreviewButt, &QPushButton::clicked, this, [this] { Preview(); });
  connect(c.HelpButt, &QPushButton::clicked, this, [] { ShowHelpTopic("to_editor.htm"); });
  connect(c.OkButt, &QPushButton::clicked, this, [this] {
    hide();
    accept();
  });
  resize(720, 480);
}

// Defined here because the unique_ptr needs the complete Controls type to delete it, and that type
// is defined in this file.
TextOutForm::~TextOutForm() = default;

QComboBox* TextOutForm::combo() const { return c_->TmpCombo; }

std::string TextOutForm::EditorText() const { return template_editor_detail::B(c_->ArEditText->Text()); }

void TextOutForm::SetEditorText(const std::string& text) { c_->ArEditText->setText(template_editor_detail::Q(text)); }

// Null when nothing is chosen or the index is out of range. The form's count decides which
// templates exist; the vector can be longer, as Delete lowers the count without shrinking it. The
// pointer goes into that vector, so do not keep it across a call that adds templates.
FormTextTemplate* TextOutForm::Current() {
  if (CurFormIndex < 0 || CurTemplateIndex < 0) return nullptr;
  UserForm& f = template_editor_detail::FormAt(CurFormIndex);
  if (CurTemplateIndex >= f.textTemplateCount || static_cast<size_t>(CurTemplateIndex) >= f.textTemplates.size()) return nullptr;
  return &f.textTemplates[static_cast<size_t>(CurTemplateIndex)];
}

// Leaves out the closing sort entry, which FillTemplateList adds only when there are two or more
// templates: 3 entries mean 2 templates, while 1 entry is a template itself.
int TextOutForm::TemplateEntryCount() const {
  const int n = c_->TmpCombo->count();
  return n > 1 ? n - 1 : n;
}

// The styles come first because showing a template reads its area names from them. When the wanted
// template is not in the list, the first entry is shown instead; with no templates at all nothing
// is selected.
void TextOutForm::Init(int16_t formIndex, int16_t templateIndex) {
  template_editor_detail::EnsureStyles();
  CurFormIndex = formIndex;
  CurTemplateIndex = templateIndex;
  FillTemplateList();
  if (c_->TmpCombo->count() > 0 && c_->TmpCombo->currentIndex() < 0) SelectEntry(0);
}

void TextOutForm::SelectEntry(int index) {
  c_->TmpCombo->setCurrentIndex(index);
  ShowSelectedTemplate();
}

// Reads CurFormIndex and CurTemplateIndex to find the entry to select again, so callers set them
// first to steer the selection. When that template is not found, the box is left without a
// selection.
void TextOutForm::FillTemplateList() {
  using namespace template_editor_detail;
  QComboBox* box = c_->TmpCombo;
  box->clear();
  int remembered = -1;
  const Engine& e = Eng();
  for (int16_t i = 0; i < e.HeadData.formCount && i < kMaxForms; ++i) {
    const UserForm& f = FormAt(i);
    for (int16_t j = 0; j < f.textTemplateCount && static_cast<size_t>(j) < f.textTemplates.size(); ++j) {
      // The entry's data packs both indexes into one number: with a base of 700, template 5 of
      // form 2 gets 1405, and dividing gives back 2 and 5. The template index must stay below the
      // base or it would run into the next form.
      box->addItem(Q(f.name) + "::" + Q(f.textTemplates[static_cast<size_t>(j)].name), i * kTemplateListCodeBase + j);
      if (i == CurFormIndex && j == CurTemplateIndex) remembered = box->count() - 1;
    }
  }
  // Its data 0 is also the code of the first template of form 0, so this entry has to be
  // recognised by its last position, not by its code.
  if (box->count() > 1) box->addItem(txtGet(1751, 5), 0);
  // Qt selects the first item added to an empty combo box by itself. Resetting to -1 lets callers
  // see that the wanted template was not found.
  box->setCurrentIndex(-1);
  if (remembered >= 0) SelectEntry(remembered);
}

void TextOutForm::ShowSelectedTemplate() {
  using namespace template_editor_detail;
  QComboBox* box = c_->TmpCombo;
  const int index = box->currentIndex();
  if (index < 0) return;
  // The sort entry is a command, not a template. Selecting entry 0 first keeps it from staying
  // selected if the user cancels; that nested call cannot come back here, as 0 is not the last of
  // two or more entries.
  if (box->count() >= 2 && index == box->count() - 1) {
    SelectEntry(0);
    PickList list;
    PickListResize(list, 6, false);
    for (int k = 0; k < 6; ++k) {
      list.keys[static_cast<size_t>(k)] = "ffff" + std::to_string(k);
      list.texts[static_cast<size_t>(k)] = txtGetBytes(1775, k);
      list.icons[static_cast<size_t>(k)] = "dbnext";
    }
    const std::string answer = RunPickList(list, 6, false, "ffff0", txtGetBytes(1776, 0), "");
    // The digits after the four-character prefix are the criterion: "ffff3" gives 3. A shorter
    // answer means nothing was chosen.
    if (answer.size() > 4) SortTemplates(static_cast<int>(ccTextToNumber(answer.substr(4))));
    return;
  }
  const int32_t code = box->itemData(index).toInt();
  CurFormIndex = static_cast<int16_t>(code / kTemplateListCodeBase);
  CurTemplateIndex = static_cast<int16_t>(code - kTemplateListCodeBase * CurFormIndex);
  FormTextTemplate* t = Current();
  if (!t) return;
  CurTemplateKind = TemplateKind(*t);
  c_->ArList->clear();
  // A kind the style tables do not know shows no areas; its texts stay as they are.
  if (const TextOutKindEntry* kind = KindEntry(CurTemplateKind)) {
    // Bounded by the kind's area count, the areas a template can hold and the names available. A
    // row's position is its area index, which ArList_Click relies on.
    for (int a = 0; a < kind->areaCount && a < kTextTemplateAreas && static_cast<size_t>(a) < kind->areaNames.size(); ++a)
      new QTreeWidgetItem(c_->ArList, QStringList{Q(kind->areaNames[static_cast<size_t>(a)])});
  }
  CurAreaIndex = 0;
  ShowSelectedArea();
}

// Loads the current area into the editor and marks its row. For a kind without listed areas there
// is no row to mark, yet the text of area 0 is still shown and can be edited.
void TextOutForm::ShowSelectedArea() {
  FormTextTemplate* t = Current();
  if (!t) return;
  {
    filling_ = true;
    SetEditorText(t->areas[static_cast<size_t>(CurAreaIndex)]);
    filling_ = false;
  }
  if (QTreeWidgetItem* item = c_->ArList->topLevelItem(CurAreaIndex)) c_->ArList->setCurrentItem(item);
}

// The node is -1 for an item that is not at the top level; the check also keeps CurAreaIndex
// within the template's areas, which are indexed with it unchecked.
void TextOutForm::ArList_Click(int node) {
  if (node < 0 || node >= kTextTemplateAreas) return;
  CurAreaIndex = static_cast<int16_t>(node);
  ShowSelectedArea();
}

// Sorts the templates inside each form; none moves to another form. The current indexes are not
// adjusted, so afterwards the same position is selected, whichever template now stands there.
void TextOutForm::SortTemplates(int criterion) {
  using namespace template_editor_detail;
  const Engine& e = Eng();
  for (int16_t i = 0; i < e.HeadData.formCount && i < kMaxForms; ++i) {
    UserForm& f = FormAt(i);
    const size_t n = static_cast<size_t>(std::max<int16_t>(f.textTemplateCount, 0));
    if (n < 2 || f.textTemplates.size() < n) continue;
    // Rows of criterion text and position text, compared by character code: equal texts
    // are ordered by their position texts (position 10 before position 2).
    std::vector<std::pair<std::string, std::string>> rows;
    for (size_t j = 0; j < n; ++j) rows.emplace_back(CriterionText(f.textTemplates[j], criterion), std::to_string(j));
    std::sort(rows.begin(), rows.end());
    std::vector<FormTextTemplate> sorted;
    // Names B, A, A at positions 0, 1, 2 give the order 1, 2, 0. The templates are gathered in a
    // separate vector first, because writing in place would overwrite ones still to be copied.
    for (const auto& r : rows) sorted.push_back(f.textTemplates[std::stoul(r.second)]);
    std::copy(sorted.begin(), sorted.end(), f.textTemplates.begin());
  }
  FillTemplateList();
}

// The wizard is given the form's id, not its index, or 0 when no form is current. After it
// succeeds, the last template of the form in NewTemplateFormIndex is taken as the new one, and the
// indexes are set before the refill so that it gets selected.
void TextOutForm::New() {
  using namespace template_editor_detail;
  if (!ShowWizard(8, std::to_string(CurFormIndex >= 0 ? FormAt(CurFormIndex).id : 0), "")) return;
  CurFormIndex = NewTemplateFormIndex;
  CurTemplateIndex = static_cast<int16_t>(FormAt(CurFormIndex).textTemplateCount - 1);
  FillTemplateList();
}

void TextOutForm::Clone() {
  using namespace template_editor_detail;
  FormTextTemplate* t = Current();
  if (!t) return;
  UserForm& f = FormAt(CurFormIndex);
  // The list code holds 699 templates a form; the clone is refused at that limit, as the
  // wizard refuses a new one.
  if (f.textTemplateCount >= kTemplateListCodeBase - 1) {
    ShowMessageBox(FillPlaceholder(txtGetBytes(1752, 1), "700"), kMbWarning);
    return;
  }
  const std::optional<std::string> name = AskText(txtGetBytes(499, 3), t->name + " - clone", false);
  if (!name || *name == "cancel") return;
  // Copied by value before the add, since a growing vector may move its elements and leave `t`
  // pointing nowhere.
  const FormTextTemplate copy = *t;
  AddFormTextTemplate(CurFormIndex, TemplateKind(copy));
  FormTextTemplate& added = f.textTemplates[static_cast<size_t>(f.textTemplateCount - 1)];
  // The assignment below overwrites the whole template, so the id the new one was given is put
  // aside and restored; otherwise source and clone would share one id.
  const int32_t id = added.id;
  added = copy;
  added.id = id;
  added.name = *name;
  FillTemplateList();
  // The refill has selected the source again, as the current indexes still name it. The clone is
  // the form's last template and is found by its code.
  const int code = CurFormIndex * kTemplateListCodeBase + f.textTemplateCount - 1;
  const int index = c_->TmpCombo->findData(code);
  if (index >= 0) SelectEntry(index);
}

void TextOutForm::Delete() {
  using namespace template_editor_detail;
  if (!Current()) return;
  if (ShowMessageBox(FillPlaceholder(txtGetBytes(1755, 0), B(c_->TmpCombo->currentText())), kMbYesNo + kMbQuestion) != kIdYes) return;
  UserForm& f = FormAt(CurFormIndex);
  // Closes the gap by moving later templates down: with 4 templates and number 1 deleted, 2 moves
  // to 1 and 3 to 2. Only the count then drops to 3; the vector keeps its length and a leftover in
  // the last slot.
  for (int16_t k = CurTemplateIndex; k + 1 < f.textTemplateCount; ++k)
    f.textTemplates[static_cast<size_t>(k)] = f.textTemplates[static_cast<size_t>(k) + 1];
  --f.textTemplateCount;
  FillTemplateList();
  // With no template left in any form there is nothing to edit, so the window closes.
  if (c_->TmpCombo->count() == 0) {
    hide();
    accept();
    return;
  }
  // The template that followed the deleted one takes its place; after the last of a form
  // the list starts again at the top.
  if (c_->TmpCombo->currentIndex() < 0) SelectEntry(0);
}

// The hand-over place between Properties and the properties window: the template is copied in,
// edited there, and copied back only when the window reports success.
FormTextTemplate& EditedTextTemplate() {
  static FormTextTemplate t;
  return t;
}

// Returns the slot itself so that it can be filled from elsewhere; it stays empty until then, and
// Properties tests it before calling. A static inside the function exists from its first use,
// whatever the order of start-up.
std::function<bool()>& EditTemplatePropertiesHost() {
  static std::function<bool()> host;
  return host;
}

void TextOutForm::Properties() {
  FormTextTemplate* t = Current();
  if (!t) return;
  if (!EditTemplatePropertiesHost()) {
    TraceLog(1, QStringLiteral("The template properties window is not part of this program yet"));
    return;
  }
  EditedTextTemplate() = *t;
  // `t` points into the form's template list, so the host must not add or remove templates while
  // it runs.
  if (EditTemplatePropertiesHost()()) *t = EditedTextTemplate();
  FillTemplateList();
}

// Runs the current template over five made-up records, with ids 1 to 5 and the form's id but no
// other data set here. Mails that come out are shown as text in one message and returned; without
// any, no message appears and the result is empty.
std::vector<ComposedMail> TextOutForm::Preview() {
  FormTextTemplate* t = Current();
  if (!t) return {};
  const UserForm& f = template_editor_detail::FormAt(CurFormIndex);
  std::vector<DbRecord> records(5);
  for (int i = 0; i < 5; ++i) {
    records[static_cast<size_t>(i)].id = i + 1;
    records[static_cast<size_t>(i)].formId = f.id;
  }
  VarStore vars;
  // The extension is a text of the template; the file is named in the file system's letters.
  const std::string file = GetTempFolder().toStdString() + "preview." + FileSystemPath(ParGet(t->props, "ext"));
  const TextOutResult result = RunFormTextTemplate(file, records, *t, &vars, true);
  if (!result.mails.empty()) {
    std::string text;
    for (const ComposedMail& m : result.mails) {
      text += "To: " + m.recipients + "\r\nSubject: " + m.subject + "\r\n\r\n" + m.body + "\r\n";
      for (const std::string& a : m.attachments) text += "[" + a + "]\r\n";
      text += "\r\n";
    }
    ShowMessageBox(text, kMbInformation);
  }
  return result.mails;
}

// A kind may confine fields to one area: with fieldArea 1, inserting while area 0 is shown only
// gives a warning. A fieldArea of -1, or a kind not in the style table, allows them everywhere.
void TextOutForm::InsertField() {
  const TextOutKindEntry* kind = template_editor_detail::KindEntry(CurTemplateKind);
  if (kind && kind->fieldArea != -1 && kind->fieldArea != CurAreaIndex) {
    ShowMessageBox(txtGet(1772, 1), kMbWarning);
    return;
  }
  InsertFromMenu(true);
}

void TextOutForm::InsertVariable() { InsertFromMenu(false); }

// The text-formula editor's field or variable menu, inserting into this window's area text.
void TextOutForm::InsertFromMenu(bool fields) {
  // The menu is supplied by a host function; until one is set, both insert buttons do nothing.
  const auto& menu = CHosts().textFormulaMenu;
  if (!menu) return;
  menu(c_->ArEditText, CurFormIndex >= 0 ? template_editor_detail::FormAt(CurFormIndex).id : 0, fields);
}

// Takes the formula from the formula editor when one is installed, otherwise from a plain question
// whose answer is used as code text directly.
void TextOutForm::InsertFormula() {
  const auto& edit = SHosts().choosers.editFormula;
  std::optional<std::string> formula;
  // The editor answers with the stored formula value; the reference holds its code text.
  if (edit) {
    formula = edit("", CurFormIndex >= 0 ? template_editor_detail::FormAt(CurFormIndex).id : 0, true);
    if (formula) formula = FormulaCodeText(*formula, CurFormIndex);
  } else {
    formula = AskText(txtGetBytes(2300, 2), "", false);
  }
  // Replaces the editor's selection, or inserts at the caret: the code a+b becomes [%a+b]. No
  // answer or an empty one changes nothing.
  if (formula && !formula->empty()) c_->ArEditText->setSelText(template_editor_detail::Q("[%" + *formula + "]"));
}

// The format of the reference around the caret, edited in the format dialog; the
// reference is selected while the dialog asks.
void TextOutForm::SetFormat() {
  using namespace template_editor_detail;
  quillet::TextFormulaEdit* edit = c_->ArEditText;
  const std::string text = EditorText();
  // The positions in `spot` belong to this copy of the text, so the same copy must go to
  // ApplyFormatAt. `last` is part of the reference but not of its format: with first 4,
  // formatStart 9 and last 12, nine characters are selected and the format is the three at 9 to
  // 11. A negative formatStart means no format yet.
  const FormatSpot spot = FindFormatSpot(text, edit->SelStart());
  if (spot.found) {
    edit->setSelStart(spot.first);
    edit->setSelLength(spot.last - spot.first + 1);
    const std::string current =
        spot.formatStart >= 0
            ? text.substr(static_cast<size_t>(spot.formatStart), static_cast<size_t>(spot.last - spot.formatStart))
            : std::string();
    SetEditorText(ApplyFormatAt(text, spot, EditDisplayFormat(current, 1)));
  }
  edit->setFocus();
}

// Answers false without asking when `find` is empty or not in the text, so callers may offer every
// text. A secret text is shown as eight asterisks whatever its length.
bool AskReplaceIn(const std::string& text, const std::string& find, const std::string& replacement, bool secret) {
  if (find.empty() || text.find(find) == std::string::npos) return false;
  const std::string shown = secret ? std::string(8, '*') : text;
  // Replace "find" by "replacement"? and the text under it: the piece between the two
  // texts and the one closing the question are two language texts, as no one wording reads
  // right in both places.
  const std::string question =
      txtGetBytes(1777, 4) + find + txtGetBytes(1777, 5) + replacement + txtGetBytes(1777, 6) + "\r\n" + shown;
  return ShowMessageBox(question, kMbYesNo + kMbQuestion) == kIdYes;
}

// Works from left to right and does not search inserted text again, so replacing "a" by "aa" comes
// to an end; "aaa" with "aa" replaced by "b" gives "ba". An empty `find` must be returned early,
// as it would match at the same place forever.
std::string ReplaceExact(const std::string& text, const std::string& find, const std::string& replacement) {
  if (find.empty()) return text;
  std::string out;
  size_t from = 0;
  while (true) {
    const size_t at = text.find(find, from);
    if (at == std::string::npos) break;
    out.append(text, from, at - from);
    out += replacement;
    from = at + find.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

// Asks for the templates, the part to search, the text to find and its replacement, and then
// confirms each text that contains it. Leaving one of the first four questions unanswered ends the
// action with nothing changed.
void TextOutForm::MassReplace() {
  using namespace template_editor_detail;
  QComboBox* box = c_->TmpCombo;
  const int n = TemplateEntryCount();
  PickList list;
  PickListResize(list, n, false);
  for (int i = 0; i < n; ++i) {
    list.keys[static_cast<size_t>(i)] = "ffff" + std::to_string(box->itemData(i).toInt());
    list.texts[static_cast<size_t>(i)] = B(box->itemText(i));
    list.icons[static_cast<size_t>(i)] = "dbnext";
  }
  const std::string chosen = RunPickList(list, n, true, "", txtGetBytes(1777, 0), "");
  if (chosen.empty()) return;
  // "Text" and "Name" are handled separately below. The others are used unchanged as property
  // names for ParGet and ParSet, so altering an entry changes which property is edited.
  static const char* const kParts[] = {"Text", "Name", "mail_bcc_distr_list", "smtp_server",
                                       "smtp_from", "smtp_login", "smtp_password", "smtp_need_login"};
  PickList parts;
  PickListResize(parts, 8, false);
  for (int i = 0; i < 8; ++i) {
    parts.keys[static_cast<size_t>(i)] = kParts[i];
    parts.texts[static_cast<size_t>(i)] = kParts[i];
    parts.icons[static_cast<size_t>(i)] = "dbnext";
  }
  const std::string part = RunPickList(parts, 8, false, "", txtGetBytes(1777, 1), "");
  if (part.empty()) return;
  const std::optional<std::string> find = AskText(txtGetBytes(1777, 2), "", false);
  if (!find || find->empty() || *find == "cancel") return;
  const std::optional<std::string> replacement = AskText(txtGetBytes(1777, 3), "", false);
  if (!replacement || replacement->empty() || *replacement == "cancel") return;
  int count = 0;
  size_t start = 0;
  // The chosen keys come joined by line breaks, the last without one: "ffff1405" and "ffff3" give
  // the codes 1405 and 3, which are split into form and template index as in ShowSelectedTemplate.
  while (start < chosen.size()) {
    size_t end = chosen.find("\r\n", start);
    const std::string key = chosen.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? chosen.size() : end + 2;
    if (key.size() <= 4) continue;
    const int32_t code = static_cast<int32_t>(ccTextToNumber(key.substr(4)));
    const int16_t fi = static_cast<int16_t>(code / kTemplateListCodeBase);
    const int16_t ti = static_cast<int16_t>(code - kTemplateListCodeBase * fi);
    if (fi < 0 || fi >= Eng().HeadData.formCount) continue;
    UserForm& f = FormAt(fi);
    if (ti < 0 || ti >= f.textTemplateCount) continue;
    FormTextTemplate& t = f.textTemplates[static_cast<size_t>(ti)];
    // The question tests the exact spelling, so only that spelling is replaced.
    if (part == "Text") {
      // Every area is offered, including those the template's kind does not list. The count is of
      // texts replaced, not of templates.
      for (std::string& area : t.areas) {
        if (AskReplaceIn(area, *find, *replacement, false)) {
          area = ReplaceExact(area, *find, *replacement);
          ++count;
        }
      }
    } else if (part == "Name") {
      if (AskReplaceIn(t.name, *find, *replacement, false)) {
        t.name = ReplaceExact(t.name, *find, *replacement);
        ++count;
      }
    } else {
      const std::string value = ParGet(t.props, part);
      if (AskReplaceIn(value, *find, *replacement, part == "smtp_password")) {
        ParSet(t.props, part, ReplaceExact(value, *find, *replacement));
        ++count;
      }
    }
  }
  // New names need the combo box rebuilt. Otherwise the shown template is loaded again, starting
  // at its first area: an old text left in the editor would overwrite the replacement at the next
  // keystroke.
  if (part == "Name") FillTemplateList();
  else ShowSelectedTemplate();
  // Also shown when the text was found but every question was answered with No.
  if (count == 0) ShowMessageBox(txtGet(1777, 7), kMbWarning);
}

}  // namespace qen
