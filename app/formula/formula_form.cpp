/*
 * Lets the user edit a formula in its display form and turns it into a stored value that holds
 * both the display text and the compiled code. A change in the text box or a move of the caret
 * sends the text through the converter, whose analysis of the call at the caret drives the call
 * display, the argument list and the choice of insert buttons. OK and the save menu convert the
 * display text to code and compile it before a value is stored. Edit and Convert both start with
 * Prepare; the working state lives in members shared by the handlers, so one session runs at a
 * time. Dialogs and data access go through a replaceable services object.
 */
#include "app/formula/formula_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/formula/compiled_formula.h"
#include "app/formula/compiler.h"
#include "app/core/conversions/number_text.h"
#include "app/formula/formula_host.h"
#include "app/formula/function_table.h"
#include "controls/formulaedit/text_formula_edit.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/text_fit.h"
#include "platform/ui/keys.h"

namespace qen {

namespace formula_form {

constexpr char kMathMark[] = "\x08*math:";
constexpr char kOptMark[] = "*opt:";
// A function code becomes an index into the function table by subtracting kFirstCode: -32701 is
// entry 0 and -32500 is entry 201.
constexpr int kFirstCode = -32701;
constexpr int kLastCode = -32500;

// The text box reports line breaks as CR LF and counts each as one position; the text
// conversion works on one character per position.
std::string FromBox(const QString& text) {
  // With a line break reduced to one character, an index into the byte text equals a caret
  // position in the box. Leaving CR LF in place would shift selections and insertions by one for
  // every line above them.
  QString t = text;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return platform::codepage::B(t);
}

// The reverse of FromBox; it expects bare LF breaks, since a CR LF in the input would gain a
// second CR.
QString ToBox(const std::string& text) {
  QString t = platform::codepage::Current().ToQString(text);
  t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return t;
}

// Texts of the database are bytes in its code page.
using platform::codepage::Q;
using platform::codepage::B;

// A text made up of blanks, tabs and line breaks alone gives an empty string.
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A list to choose one entry from; its OK and Cancel buttons end it.
class ListPickDialog : public QDialog {
 public:
  ListPickDialog(const QString& title, const std::vector<std::string>& items, const std::string& current,
                 QWidget* parent)
      : QDialog(parent) {
    setWindowTitle(title);
    setObjectName(QStringLiteral("ListPickDialog"));
    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("PickList"));
    for (const auto& item : items) {
      list->addItem(Q(item));
      // The row is selected while the list is being filled; if several items match, the last one
      // stays selected. Without a match or a current text this loop selects nothing.
      if (!current.empty() && ListHasItem(current, item) == 0) list->setCurrentRow(list->count() - 1);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(txtGet(3, 0));
    buttons->button(QDialogButtonBox::Cancel)->setText(txtGet(4, 0));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    auto* box = new QVBoxLayout(this);
    box->addWidget(list);
    box->addWidget(buttons);
    resize(260, 300);
  }
  QListWidget* list = nullptr;
};

// Runs the list as a modal dialog and returns the chosen text in the database's code page. No
// value means the dialog was cancelled or accepted with no row selected, so callers can tell this
// from an empty item.
std::optional<std::string> PickOne(const QString& title, const std::vector<std::string>& items,
                                   const std::string& current) {
  ListPickDialog dialog(title, items, current, QApplication::activeWindow());
  if (platform::dialogs::RunModal(dialog) != QDialog::Accepted) return std::nullopt;
  const QListWidgetItem* item = dialog.list->currentItem();
  if (!item) return std::nullopt;
  return B(item->text());
}

// No value means the prompt was cancelled; an answer is turned into a number and its fraction is
// dropped by the cast.
std::optional<int32_t> AskNumber(const QString& label, int32_t current) {
  const auto answer = platform::dialogs::Prompt(txtGet(1130, 1), label, QString::number(current));
  if (!answer) return std::nullopt;
  return static_cast<int32_t>(ccTextToNumber(*answer));
}

// Names picked for an argument are written between bars; the folder and record pickers insert bare
// numbers instead.
std::string Bars(const std::string& text) { return "|" + text + "|"; }

}  // namespace formula_form


// ---- Formula values -----------------------------------------------------------------

std::string MakeFormulaValue(const std::string& source, const CompiledFormula& compiled) {
  // The display text comes first so that FormulaValueSource can cut it out again between the two
  // marks; the compiled part follows the second mark.
  return std::string(formula_form::kMathMark) + source + formula_form::kOptMark + ccCodeToText(compiled);
}

// The reverse of MakeFormulaValue. A value without the first mark is taken as source text as it
// stands, and a missing second mark means that the source runs to the end.
std::string FormulaValueSource(const std::string& value) {
  const size_t mark = value.find(formula_form::kMathMark);
  if (mark == std::string::npos) return value;
  // sizeof counts the terminating zero of the mark, hence the minus one.
  const size_t start = mark + sizeof(formula_form::kMathMark) - 1;
  const size_t opt = value.find(formula_form::kOptMark, start);
  return opt == std::string::npos ? value.substr(start) : value.substr(start, opt - start);
}

// ---- Default services ---------------------------------------------------------------

std::vector<std::pair<int32_t, std::string>> FormulaEditorServices::ValueFields(int) { return {}; }

// This default ignores the filter and offers the same fields as ValueFields, after translating the
// form id to the form's index.
std::vector<std::pair<int32_t, std::string>> FormulaEditorServices::PickableFields(int32_t formId,
                                                                                   const std::string&) {
  return ValueFields(GetFormulaHost().FormIndexOf(formId));
}

std::vector<std::string> FormulaEditorServices::VariableNames() { return {}; }

std::optional<std::string> FormulaEditorServices::PickForm(int32_t currentFormId) {
  FormulaHost& host = GetFormulaHost();
  std::vector<std::string> names;
  for (int i = 0; i < host.FormCount(); ++i) names.push_back(host.FormName(host.FormIdAt(i)));
  return formula_form::PickOne(txtGet(1136, 0), names, host.FormName(currentFormId));
}

// The current element is known by id but the list shows names, so its name is looked up while the
// names are gathered. An id that is not among the fields leaves the list without a preselected
// entry.
std::optional<std::string> FormulaEditorServices::PickFormElement(int32_t formId, int32_t currentElementId,
                                                                  const std::string& filter) {
  std::vector<std::string> names;
  std::string current;
  for (const auto& [id, name] : PickableFields(formId, filter)) {
    names.push_back(name);
    if (id == currentElementId) current = name;
  }
  return formula_form::PickOne(txtGet(1136, 1), names, current);
}

std::optional<int32_t> FormulaEditorServices::PickFolder(int32_t currentFolderId) {
  return formula_form::AskNumber(txtGet(1136, 2), currentFolderId);
}

std::optional<int32_t> FormulaEditorServices::PickRecord(int32_t currentRecordId) {
  return formula_form::AskNumber(txtGet(1136, 3), currentRecordId);
}

std::optional<std::string> FormulaEditorServices::PickFromList(const std::vector<std::string>& items,
                                                               const std::string& current, const QString& title) {
  return formula_form::PickOne(title, items, current);
}

// As with form elements, the id is matched to a name for the preselection and the answer is a
// name, not an id.
std::optional<std::string> FormulaEditorServices::PickQuery(int32_t currentQueryId) {
  std::vector<std::string> names;
  std::string current;
  for (const auto& [id, name] : GetFormulaHost().Queries()) {
    names.push_back(name);
    if (id == currentQueryId) current = name;
  }
  return formula_form::PickOne(txtGet(1136, 5), names, current);
}

// With known variable names the user picks from a list; with none, a prompt accepts a typed name.
std::optional<std::string> FormulaEditorServices::PickVariable() {
  const std::vector<std::string> names = VariableNames();
  if (!names.empty()) return formula_form::PickOne(txtGet(1136, 6), names, {});
  const auto answer = platform::dialogs::Prompt(txtGet(1130, 1), txtGet(1136, 6), QString());
  if (!answer) return std::nullopt;
  return formula_form::B(*answer);
}

// The defaults below report no records and store nothing, so applying a formula through them
// changes no data.
std::vector<int32_t> FormulaEditorServices::SelectedRecordIds() { return {}; }
std::vector<int32_t> FormulaEditorServices::AllVisibleRecordIds() { return {}; }
void FormulaEditorServices::SetElementFormula(int32_t, int32_t, const std::string&) {}
void FormulaEditorServices::SetFieldAndSave(int32_t, int32_t, const std::string&) {}

// ---- The window ---------------------------------------------------------------------

CodeForm::CodeForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CodeForm"));
  BuildControls();
  BuildMenus();
  // Resizing leads to Relayout, which moves nearly all the controls, so they have to exist before
  // this.
  resize(640, 440);
}

CodeForm::~CodeForm() = default;

// The object is held by plain pointer and must stay alive while the window uses it. Passing null
// goes back to the built-in defaults, so services_ can be used without a test.
void CodeForm::SetServices(FormulaEditorServices* services) {
  services_ = services ? services : &defaultServices_;
}

QMenu* CodeForm::Menu(const QString& name) const { return findChild<QMenu*>(name); }

std::string CodeForm::BoxText() const { return formula_form::FromBox(codeText_->Text()); }

// Creates the controls at starting positions and connects their signals; Relayout later stretches
// them to the window. The menus named in the handlers are created afterwards by BuildMenus, which
// is fine because the handlers read those members when they run.
void CodeForm::BuildControls() {
  setWindowTitle(txtGet(1130, 1));
  auto button = [this](QWidget* parent, const char* name, const QString& caption, int x, int y, int w, int h) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(x, y, w, h);
    // In a dialog, push buttons are otherwise auto-default, and the Enter key could trigger one of
    // them.
    b->setAutoDefault(false);
    return b;
  };

  // The panel of insert buttons on the left.
  panelPic_ = new QWidget(this);
  panelPic_->setObjectName(QStringLiteral("PanelPic"));
  panelPic_->setAutoFillBackground(true);
  QPalette panelColours = panelPic_->palette();
  panelColours.setColor(QPalette::Window, QColor(214, 224, 240));
  panelPic_->setPalette(panelColours);
  panelPic_->setGeometry(0, 0, 132, 440);
  label1_ = new QLabel(txtGet(1130, 3) + QStringLiteral("\n") + txtGet(1130, 4), panelPic_);
  label1_->setObjectName(QStringLiteral("Label1"));
  label1_->setWordWrap(true);
  label1_->setGeometry(8, 8, 116, 40);
  f0Butt_ = button(panelPic_, "F0Butt", txtGet(1135, 1), 8, 52, 116, 25);
  f1Butt_ = button(panelPic_, "F1Butt", txtGet(1135, 2), 8, 81, 116, 25);
  f2Butt_ = button(panelPic_, "F2Butt", txtGet(1135, 3), 8, 110, 116, 25);
  eButt_ = button(panelPic_, "EButt", txtGet(1135, 4), 8, 139, 116, 25);
  vButt_ = button(panelPic_, "VButt", txtGet(1135, 5), 8, 168, 116, 25);
  specButt_ = button(panelPic_, "SpecButt", QString(), 8, 197, 116, 25);
  insMisc_ = button(panelPic_, "InsMisc", QString(), 8, 236, 116, 25);
  // Stays hidden until ShowCallInfo finds an argument that has its own picker.
  insMisc_->hide();

  // The call display above the text box.
  funcFrame_ = new QWidget(this);
  funcFrame_->setObjectName(QStringLiteral("FuncFrame"));
  funcFrame_->setGeometry(140, 6, 492, 150);
  funcHeader_ = new QLabel(funcFrame_);
  funcHeader_->setObjectName(QStringLiteral("FuncHeader"));
  funcHeader_->setGeometry(0, 0, 492, 20);
  funcHeader_->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; border-bottom: 1px solid #6a7fa8; }"));
  label2_ = new QLabel(txtGet(1147, 0), funcFrame_);
  label2_->setObjectName(QStringLiteral("Label2"));
  label2_->setGeometry(0, 24, 200, 16);
  tipText_ = new QPlainTextEdit(funcFrame_);
  tipText_->setObjectName(QStringLiteral("TipText"));
  tipText_->setReadOnly(true);
  tipText_->setGeometry(0, 42, 200, 104);
  label3_ = new QLabel(txtGet(1147, 1), funcFrame_);
  label3_->setObjectName(QStringLiteral("Label3"));
  label3_->setGeometry(208, 24, 200, 16);
  argList_ = new QListWidget(funcFrame_);
  argList_->setObjectName(QStringLiteral("ArgList"));
  argList_->setGeometry(208, 42, 277, 104);

  codeText_ = new quillet::TextFormulaEdit(this);
  codeText_->setObjectName(QStringLiteral("CodeText"));
  codeText_->setGeometry(140, 164, 492, 230);

  helpButt_ = button(this, "HelpButt", txtGet(5, 0), 140, 402, 90, 25);
  okButt_ = button(this, "OkButt", txtGet(1130, 2), 344, 402, 90, 25);
  realOkButt_ = button(this, "RealOkButt", txtGet(3, 0), 441, 402, 90, 25);
  cancelButt_ = button(this, "CancelButt", txtGet(4, 0), 538, 402, 90, 25);

  // The overlay shown while records are recalculated.
  updatingPic_ = new QWidget(this);
  updatingPic_->setObjectName(QStringLiteral("UpdatingPic"));
  updatingPic_->setAutoFillBackground(true);
  // The window is disabled while the overlay shows; its texts must still read plainly.
  QPalette overlayColours = updatingPic_->palette();
  overlayColours.setColor(QPalette::Disabled, QPalette::WindowText, overlayColours.color(QPalette::Active, QPalette::WindowText));
  updatingPic_->setPalette(overlayColours);
  // Label 0 carries the fixed caption and label 1 the running count of records.
  for (int i = 0; i < 2; ++i) {
    updatingLab_[static_cast<size_t>(i)] = new QLabel(updatingPic_);
    updatingLab_[static_cast<size_t>(i)]->setObjectName(QStringLiteral("UpdatingLab%1").arg(i));
    updatingLab_[static_cast<size_t>(i)]->setAlignment(Qt::AlignCenter);
    updatingLab_[static_cast<size_t>(i)]->resize(100, 20);
  }
  updatingLab_[0]->setText(txtGet(1132, 0));
  updatingPic_->hide();

  popupTimer_ = new QTimer(this);
  popupTimer_->setObjectName(QStringLiteral("PopupTimer"));
  popupTimer_->setInterval(10);
  // A menu choice is carried out from this timer, a moment after the menu's own signal, because
  // inserting a call may open further dialogs.
  connect(popupTimer_, &QTimer::timeout, this, [this] {
    popupTimer_->stop();  // started again by the next menu choice
    if (pendingFunction_.empty()) return;
    const auto code = static_cast<int16_t>(ccTextToNumber(pendingFunction_));
    // Emptied before the insertion, which can run dialogs and with them other events; a tick in
    // that time must not insert the same function twice.
    pendingFunction_.clear();
    InsertFunctionCall(code);
  });

  // Typing, key releases and mouse clicks can all move the caret into another call or argument, so
  // each of them repeats the analysis.
  connect(codeText_, &quillet::TextFormulaEdit::Change, this, [this] { Analyse(); });
  connect(codeText_, &quillet::TextFormulaEdit::KeyPress, this, [this](int&) { Analyse(); });
  connect(codeText_, &quillet::TextFormulaEdit::MouseUp, this, [this](int&, int&, float&, float&) { Analyse(); });
  connect(codeText_, &quillet::TextFormulaEdit::KeyUp, this, [this](int& key, int& shift) {
    Analyse();
    // Insert without a modifier does the same as the picker button, whose caption names this key.
    if (key == ui::kVkInsert && shift == 0) EditCurrentArgument(false);
  });
  connect(argList_, &QListWidget::currentRowChanged, this, [this](int row) { ArgListClicked(row); });
  connect(argList_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    // Selecting the row first makes its argument the current one, which is what
    // EditCurrentArgument works on.
    ArgListClicked(argList_->row(item));
    EditCurrentArgument(false);
  });
  connect(insMisc_, &QPushButton::clicked, this, [this] { EditCurrentArgument(false); });
  connect(f0Butt_, &QPushButton::clicked, this, [this] { PopupBeside(mnuFunc0_, f0Butt_); });
  connect(f1Butt_, &QPushButton::clicked, this, [this] { PopupBeside(mnuFunc1_, f1Butt_); });
  connect(f2Butt_, &QPushButton::clicked, this, [this] { PopupBeside(mnuFunc2_, f2Butt_); });
  connect(eButt_, &QPushButton::clicked, this, [this] { PopupBeside(mnuE2_, eButt_); });
  connect(specButt_, &QPushButton::clicked, this, [this] { mnuPrn2_->popup(QCursor::pos()); });
  connect(vButt_, &QPushButton::clicked, this, [this] { InsertVariable(); });
  connect(realOkButt_, &QPushButton::clicked, this, [this] { OkClicked(); });
  connect(okButt_, &QPushButton::clicked, this, [this] { SaveClicked(); });
  connect(cancelButt_, &QPushButton::clicked, this, [this] { reject(); });
  // The program's help shows the page, or says why it cannot.
  connect(helpButt_, &QPushButton::clicked, this, [] { GetFormulaHost().ShowHelpTopic("fe.htm"); });
}

// Fills the menus that stay the same for the life of the window. The field menu and the
// mode-dependent function menu are filled by Prepare, and the variable menu each time it is
// opened.
void CodeForm::BuildMenus() {
  auto menu = [this](const char* name) {
    auto* m = new QMenu(this);
    m->setObjectName(QString::fromLatin1(name));
    return m;
  };
  mnuFunc0_ = menu("mnuFunc0");
  mnuFunc1_ = menu("mnuFunc1");
  mnuFunc2_ = menu("mnuFunc2");
  mnuE2_ = menu("mnuE2");
  mnuPrn2_ = menu("mnuPrn2");
  mnuSave2_ = menu("mnuSave2");
  mnuVars_ = menu("mnuVars");

  // Function menus: the table as it is when the window is made, in code order. The data
  // menu leaves out its first function.
  const std::array<std::pair<QMenu*, int>, 3> groups{{{mnuFunc0_, 3}, {mnuFunc1_, 1}, {mnuFunc2_, 2}}};
  for (const auto& [target, group] : groups) {
    bool first = true;
    for (int code = formula_form::kFirstCode; code <= formula_form::kLastCode; ++code) {
      const FormulaFunctionEntry& entry = FormulaFunctionTable()[static_cast<size_t>(code - formula_form::kFirstCode)];
      if (entry.name.empty() || entry.menuGroup != group) continue;
      QAction* action = target->addAction(formula_form::Q(entry.caption));
      // The function code travels with the action and is read back when the action is triggered,
      // so the caption plays no part in finding the function.
      action->setData(code);
      action->setObjectName(formula_form::Q(entry.name));
      if (first && group == 2) action->setVisible(false);
      first = false;
    }
  }
  for (QMenu* m : {mnuFunc0_, mnuFunc1_, mnuFunc2_, mnuPrn2_}) {
    connect(m, &QMenu::triggered, this, [this](QAction* action) {
      // The choice is kept as text, and an empty text means that nothing is pending. Starting the
      // timer hands the work to its handler.
      pendingFunction_ = std::to_string(action->data().toInt());
      popupTimer_->start();
    });
  }
  connect(mnuE2_, &QMenu::triggered, this, [this](QAction* action) {
    const int32_t id = action->data().toInt();
    // The name is asked for again by id, so the inserted reference does not depend on the menu's
    // text; that text serves only when the host returns an empty name.
    const std::string name = GetFormulaHost().ElementName(GetFormulaHost().FormIdAt(formIndex_), id);
    InsertCodeText("[" + (name.empty() ? formula_form::B(action->text()) : name) + "]");
  });
  // The dollar sign sets a variable reference apart from a field reference, which has the plain
  // form [name].
  connect(mnuVars_, &QMenu::triggered, this,
          [this](QAction* action) { InsertCodeText("[$" + formula_form::B(action->text()) + "]"); });
  // The entry's number is the scope given to ApplyFormulaToRecords: 0 changes the form element, 3
  // the visible records, 1 and 2 the selected records.
  for (int k = 0; k < 4; ++k) {
    QAction* action = mnuSave2_->addAction(txtGet(1140, k));
    action->setData(k);
  }
  connect(mnuSave2_, &QMenu::triggered, this, [this](QAction* action) { ApplyFormulaToRecords(action->data().toInt()); });
}

// Resets the window for a new value. The members are set before the text, because filling the box
// can run Analyse, which reads formIndex_. A negative formIndex stands for no form and switches
// off what needs one.
void CodeForm::Prepare(const std::string& value, int32_t targetFieldId, int formIndex, int mode) {
  value_ = value;
  TargetFieldId = targetFieldId;
  formIndex_ = formIndex;
  mode_ = mode;
  cancelled_ = false;

  const std::string source = FormulaValueSource(value);
  // A formula that is just "0" is shown as an empty box, so the user can type without deleting it
  // first.
  codeText_->setText(formula_form::Trimmed(source) == "0" ? QString() : formula_form::ToBox(source));
  converter_.formIndex = formIndex;

  mnuE2_->clear();
  if (formIndex >= 0) {
    for (const auto& [id, name] : services_->ValueFields(formIndex)) mnuE2_->addAction(formula_form::Q(name))->setData(id);
  }
  eButt_->setEnabled(formIndex >= 0);

  for (QMenu* m : {mnuFunc0_, mnuFunc1_, mnuFunc2_}) {
    for (QAction* action : m->actions()) {
      const FormulaFunctionEntry* entry = FunctionEntryOfToken(action->data().toInt());
      // An action whose code has no table entry stays enabled; a function that needs a form is
      // enabled only when there is one.
      action->setEnabled(!entry || !entry->needsForm || formIndex >= 0);
    }
  }

  // Three modes have functions of their own, shown under the special button; in the other modes
  // group stays 0 and the button is hidden with an empty menu.
  int group = 0;
  QString caption;
  if (mode == kFormulaLayoutElement) group = 4, caption = txtGet(1632, 0);
  if (mode == kFormulaActionParameter) group = 5, caption = txtGet(1358, 1);
  if (mode == kFormulaTextOutput) group = 6, caption = txtGet(1773, 1);
  specButt_->setVisible(group != 0);
  ui::SetFittedText(specButt_, caption);
  mnuPrn2_->clear();
  if (group != 0) {
    for (int code = formula_form::kFirstCode; code <= formula_form::kLastCode; ++code) {
      const FormulaFunctionEntry& entry = FormulaFunctionTable()[static_cast<size_t>(code - formula_form::kFirstCode)];
      if (entry.name.empty() || entry.menuGroup != group) continue;
      QAction* action = mnuPrn2_->addAction(formula_form::Q(entry.caption));
      action->setData(code);
      action->setObjectName(formula_form::Q(entry.name));
    }
  }
  // Applying to stored records makes sense for these two modes alone; elsewhere the value just
  // goes back to the caller.
  okButt_->setVisible(mode == kFormulaRecordValue || mode == kFormulaDesignerElement);
  realOkButt_->setVisible(true);
  Analyse();
}

std::string CodeForm::Edit(const std::string& value, int32_t targetFieldId, int formIndex, int mode) {
  // A second call while the window is open would overwrite the running session's members, so it
  // gives a warning and returns the value unchanged.
  if (isVisible()) {
    QString text = txtGet(585, 0);
    text.replace(text.indexOf(QStringLiteral("[*]")), 3, windowTitle());
    ShowMessageBox(text, kMbWarning);
    return value;
  }
  Prepare(value, targetFieldId, formIndex, mode);
  // The outcome needs no test: value_ still holds the value from Prepare unless OK stored a new
  // one.
  platform::dialogs::RunModal(*this);
  CompiledFormula compiled;
  const std::string source = FormulaValueSource(value_);
  // The source is display text here. One with a field reference such as [name] stops at the
  // compiler's character check, since "[" is not an allowed character, and compiled then stays as
  // constructed.
  ccCompile(source, compiled);
  value_ = ccConstText(compiled, value_);
  return value_;
}

// Converts a value without showing the window. When the conversion fails, value_ keeps the input
// and ConvertResult says why; an empty ConvertResult means success.
std::string CodeForm::Convert(const std::string& value, int formIndex, int mode, const std::string& modeWord) {
  Prepare(value, -1, formIndex, mode);
  ConvertCode(modeWord);
  CompiledFormula compiled;
  ccCompile(FormulaValueSource(value_), compiled);
  value_ = ccConstText(compiled, value_);
  return value_;
}

void CodeForm::ConvertCode(const std::string& modeWord) {
  ConvertResult.clear();
  SyncFromBox();
  // The converter's message handler is set aside and an empty one put in its place, so a failed
  // conversion shows no box; the handler is put back right after the call.
  auto shown = std::move(converter_.showMessage);
  converter_.showMessage = [](const std::string&, int) {};
  workingCode_ = converter_.DisplayToCode(modeWord);
  converter_.showMessage = std::move(shown);
  // A lone "@" is the converter's sign for failure. ConvertedCode is not updated in that case.
  if (workingCode_ == "@") {
    ConvertResult = converter_.convertError.empty() ? std::string("@") : converter_.convertError;
    return;
  }
  CompiledFormula compiled;
  const CompileResult result = ccCompile(workingCode_, compiled);
  // Kept even if the compilation failed, so ConvertedCode can hold code that ConvertResult reports
  // as faulty.
  ConvertedCode = workingCode_;
  if (result.code == kCompileGood) {
    // The box text is stored, not the working code, so that the formula can be shown again in the
    // form the user typed.
    value_ = MakeFormulaValue(BoxText(), compiled);
  } else {
    ConvertResult = result.message.empty() ? std::string("?") : result.message;
  }
}

// The converter works on its own copy of the text and caret, so this has to run before a
// conversion or analysis; otherwise it would judge an older text.
void CodeForm::SyncFromBox() {
  converter_.text = BoxText();
  converter_.caret = codeText_->SelStart();
  converter_.formIndex = formIndex_;
}

void CodeForm::Analyse() {
  SyncFromBox();
  // The box counts the caret from 0 and the converter from 1. The analysis is left in
  // converter_.call, where the handlers below read it.
  converter_.AnalyseCallAtCaret(converter_.caret + 1, false);
  ShowCallInfo();
}

void CodeForm::ShowCallInfo() {
  // Filling the list and choosing its row emit the row signal, which would otherwise reach
  // ArgListClicked, move the user's selection and start another analysis from inside this one.
  busy_ = true;
  const CallAnalysis& call = converter_.call;
  const FormulaFunctionEntry* entry = nullptr;
  if (call.functionCode == kCallUnknownFunction) {
    funcHeader_->setText(txtGet(1148, 0) + formula_form::Q(call.functionName));
    tipText_->setPlainText(QString());
  } else if (call.functionCode == kNoCall) {
    funcHeader_->setText(QString());
    tipText_->setPlainText(txtGet(1148, 1));
  } else {
    entry = FunctionEntryOfToken(call.functionCode);
    funcHeader_->setText(formula_form::Q(call.functionName).toUpper());
    argList_->clear();
    tipText_->setPlainText(entry ? formula_form::Q(entry->tipText) : QString());
    for (int k = 0; k < call.argumentCount && k < static_cast<int>(call.argumentTexts.size()); ++k) {
      const auto [description, ok] = converter_.DescribeArgument(k);
      (void)ok;
      // An argument without a description is listed by its own text.
      const std::string shown = description.empty() ? call.argumentTexts[static_cast<size_t>(k)] : description;
      argList_->addItem(QStringLiteral("[A%1]=").arg(k + 1) + formula_form::Q(shown));
    }
    if (call.currentArgument >= 0 && call.currentArgument < argList_->count())
      argList_->setCurrentRow(call.currentArgument);
    else
      argList_->setCurrentRow(-1);
  }
  busy_ = false;

  // Arguments beyond the kinds the table declares have no kind of their own.
  int kind = 0;
  if (entry && call.currentArgument >= 0 && call.currentArgument < static_cast<int>(entry->argKinds.size()))
    kind = entry->argKinds[static_cast<size_t>(call.currentArgument)];
  // Kinds 5 to 11 have a picker, and the caption index is the kind minus 5: kind 5 takes text 0
  // and kind 11 text 6. The same kinds are the cases of EditCurrentArgument.
  if (kind >= 5 && kind <= 11) {
    insMisc_->setText(txtGet(1136, kind - 5) + QStringLiteral(" (Ins)"));
    insMisc_->show();
    currentKind_ = kind;
    // Such an argument is filled by its picker, so the field and function buttons are switched off
    // while the caret is in it; the variable button keeps its state.
    for (QPushButton* b : {eButt_, f0Butt_, f1Butt_, f2Butt_, specButt_}) b->setEnabled(false);
  } else {
    insMisc_->hide();
    currentKind_ = 0;
    for (QPushButton* b : {f0Butt_, f1Butt_, f2Butt_, specButt_}) b->setEnabled(true);
    eButt_->setEnabled(formIndex_ >= 0);
  }
}

void CodeForm::ArgListClicked(int row) {
  // Drops signals caused by the filling of the list, and the row -1 that means no selection.
  if (busy_ || row < 0) return;
  const CallAnalysis& call = converter_.call;
  if (row >= static_cast<int>(call.argumentStarts.size())) return;
  // Argument starts are counted from 1, selection positions from 0.
  codeText_->setSelStart(call.argumentStarts[static_cast<size_t>(row)] - 1);
  codeText_->setSelLength(call.argumentLengths[static_cast<size_t>(row)]);
  Analyse();
}

// Opens the picker for the current argument's kind and writes the answer into the text. It returns
// true when something was chosen, which InsertFunctionCall uses to decide whether to go on asking.
bool CodeForm::EditCurrentArgument(bool quiet) {
  const CallAnalysis& call = converter_.call;
  const int k = call.currentArgument;
  const FormulaFunctionEntry* entry = FunctionEntryOfToken(call.functionCode);
  const int16_t number = static_cast<int16_t>(call.functionCode - formula_form::kFirstCode);
  // A cancelled picker puts the remembered text back, so a case must call SelectCurrentArgument
  // before it ends here; otherwise an older argument's text would be written.
  auto finish = [this](const std::optional<std::string>& text) {
    ReplaceCurrentArgument(text ? *text : rememberedArgument_);
    return text.has_value();
  };
  switch (currentKind_) {
    case 5: {
      const std::string before = SelectCurrentArgument();
      // The present value is worked out first, so that the picker can open with the current form
      // selected.
      const int32_t formId = static_cast<int32_t>(ccTextToNumber(converter_.ArgumentValueText(call.argumentStarts[static_cast<size_t>(k)], true)));
      (void)before;
      const auto name = services_->PickForm(formId);
      return finish(name ? std::optional<std::string>(formula_form::Bars(*name)) : std::nullopt);
    }
    case 6: {
      const int32_t start = call.argumentStarts[static_cast<size_t>(k)];
      const int32_t elementId = static_cast<int32_t>(ccTextToNumber(converter_.ArgumentValueText(start, true)));
      const std::string previous = k > 0 ? call.argumentTexts[static_cast<size_t>(k - 1)] : std::string();
      // An element belongs to a form, and the form may be given by the argument before it. With no
      // form found, the text is left as it is and nothing is asked.
      const int32_t formId = converter_.ResolveArgForm(call.functionCode, k, previous, false);
      if (formId == 0) return false;
      SelectCurrentArgument();
      // Table entry 26, and entry 25 for its first argument, hand a filter to the service; the
      // other calls pass an empty one.
      const bool grids = number == 26 || (number == 25 && k == 0);
      const auto name = services_->PickFormElement(formId, elementId, grids ? "mr" : "");
      return finish(name ? std::optional<std::string>(formula_form::Bars(*name)) : std::nullopt);
    }
    case 7: {
      const std::string text = SelectCurrentArgument();
      const auto id = services_->PickFolder(static_cast<int32_t>(ccTextToNumber(text)));
      return finish(id ? std::optional<std::string>(std::to_string(*id)) : std::nullopt);
    }
    case 8: {
      const std::string text = SelectCurrentArgument();
      const auto id = services_->PickRecord(static_cast<int32_t>(ccTextToNumber(text)));
      return finish(id ? std::optional<std::string>(std::to_string(*id)) : std::nullopt);
    }
    case 9: {
      const std::string text = SelectCurrentArgument();
      std::vector<std::string> choices;
      if (entry) {
        size_t from = 0;
        // Splits the list at semicolons. The test includes the end position, so "a;b" gives two
        // choices and "a;" gives "a" and an empty one.
        while (from <= entry->choiceList.size()) {
          const size_t to = entry->choiceList.find(';', from);
          choices.push_back(entry->choiceList.substr(from, to == std::string::npos ? std::string::npos : to - from));
          if (to == std::string::npos) break;
          from = to + 1;
        }
      }
      const auto choice = services_->PickFromList(choices, FormulaTextConverter::StripBars(text), txtGet(1136, 4));
      return finish(choice ? std::optional<std::string>(formula_form::Bars(*choice)) : std::nullopt);
    }
    case 10: {
      const int32_t queryId = static_cast<int32_t>(ccTextToNumber(converter_.ArgumentValueText(call.argumentStarts[static_cast<size_t>(k)], true)));
      SelectCurrentArgument();
      const auto name = services_->PickQuery(queryId);
      return finish(name ? std::optional<std::string>(formula_form::Bars(*name)) : std::nullopt);
    }
    case 11: {
      SelectCurrentArgument();
      const auto name = services_->PickVariable();
      return finish(name ? std::optional<std::string>(formula_form::Bars(*name)) : std::nullopt);
    }
    default:
      // An argument without a picker is no obstacle during an automatic insertion, so true is
      // returned and the next argument follows. On a user's request the field menu opens instead,
      // if there is a form.
      if (quiet) return true;
      if (formIndex_ >= 0) PopupBeside(mnuE2_, eButt_);
      return false;
  }
}

// Selects the current argument in the box, remembers its text for a cancelled picker and returns
// it. With no current argument the first one is taken; a call without arguments gives an empty
// text.
std::string CodeForm::SelectCurrentArgument() {
  const CallAnalysis& call = converter_.call;
  const auto k = static_cast<size_t>(std::max<int>(0, call.currentArgument));
  if (k >= call.argumentStarts.size()) return rememberedArgument_ = std::string();
  const int32_t start = call.argumentStarts[k];
  const int32_t length = call.argumentLengths[k];
  codeText_->setSelStart(start - 1);
  codeText_->setSelLength(length);
  // Handling events here lets the selection be drawn before a picker opens. Start and length were
  // copied beforehand, because an event can run Analyse and renew the analysis that call refers
  // to.
  QApplication::processEvents();
  const std::string text = BoxText();
  rememberedArgument_ = start - 1 < static_cast<int32_t>(text.size()) && start >= 1
                            ? text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(length))
                            : std::string();
  return rememberedArgument_;
}

// Writes replacement over the current argument and leaves the caret behind it. In "F(12,3)" the
// first argument starts at 3 with length 2, so s is 2, and "7" gives "F(7,3)" with the caret at 3.
void CodeForm::ReplaceCurrentArgument(const std::string& replacement) {
  const CallAnalysis& call = converter_.call;
  const auto k = static_cast<size_t>(std::max<int>(0, call.currentArgument));
  // Positions are 1-based in the analysis: the argument's first character is text[s - 1].
  const int32_t s = k < call.argumentStarts.size() ? call.argumentStarts[k] - 1 : 0;
  const int32_t n = k < call.argumentLengths.size() ? call.argumentLengths[k] : 0;
  std::string text = BoxText();
  // An argument with a length is replaced and an empty one is filled at its position; if the
  // recorded range no longer fits the text, the replacement goes to the end.
  if (n > 0 && s >= 0 && s + n <= static_cast<int32_t>(text.size()))
    text = text.substr(0, static_cast<size_t>(s)) + replacement + text.substr(static_cast<size_t>(s + n));
  else if (n == 0 && s >= 0 && s <= static_cast<int32_t>(text.size()))
    text = text.substr(0, static_cast<size_t>(s)) + replacement + text.substr(static_cast<size_t>(s));
  else
    text += replacement;
  codeText_->setText(formula_form::ToBox(text));
  codeText_->setFocus();
  codeText_->setSelStart(std::max(0, s + static_cast<int32_t>(replacement.size())));
  Analyse();
}

// Inserts at the caret and places the caret behind the new text. With "1+2" and the caret at 2,
// inserting "[a]" gives "1+[a]2" with the caret at 5. A selection is not replaced: the text goes
// in where it starts.
void CodeForm::InsertCodeText(const std::string& insert) {
  const std::string text = BoxText();
  // The clamp keeps both substr calls within the text, whatever position the box reports.
  const auto caret = static_cast<size_t>(std::clamp(codeText_->SelStart(), 0, static_cast<int>(text.size())));
  codeText_->setText(formula_form::ToBox(text.substr(0, caret) + insert + text.substr(caret)));
  codeText_->setFocus();
  codeText_->setSelStart(static_cast<int>(caret + insert.size()));
  Analyse();
}

// Inserts "name()" and then goes through the required arguments, offering a picker where the
// argument's kind has one. A code without a table entry does nothing.
void CodeForm::InsertFunctionCall(int16_t code) {
  const FormulaFunctionEntry* entry = FunctionEntryOfToken(code);
  if (!entry) return;
  InsertCodeText(entry->name + "()");
  // One step back puts the caret between the brackets, so the analysis that follows sees the new
  // call and its first argument.
  codeText_->setSelStart(codeText_->SelStart() - 1);
  Analyse();
  const int afterBracket = codeText_->SelStart();
  bool cancelled = false;
  for (int i = 0; i < entry->minArgs; ++i) {
    // After a cancel no more pickers open, but the commas are still written: a function with three
    // required arguments cancelled at the first one is left as "F(,,)".
    if (!cancelled && !EditCurrentArgument(true)) cancelled = true;
    Analyse();
    if (i != entry->minArgs - 1) InsertCodeText(",");
  }
  // Returns the caret to just after the opening bracket, ready for the first argument.
  codeText_->setSelStart(afterBracket);
  Analyse();
}

void CodeForm::InsertVariable() {
  mnuVars_->clear();
  for (const std::string& name : services_->VariableNames()) mnuVars_->addAction(formula_form::Q(name));
  // Without names there is no menu to show, so the service asks for one and the reference is
  // inserted at once. Otherwise the menu's handler does it.
  if (mnuVars_->isEmpty()) {
    const auto name = services_->PickVariable();
    if (name) InsertCodeText("[$" + *name + "]");
    return;
  }
  mnuVars_->popup(mapToGlobal(QPoint(0, 0)));
}

void CodeForm::PopupBeside(QMenu* menu, QWidget* button) {
  menu->popup(button->mapToGlobal(QPoint(button->width(), 0)));
}

// Converts and compiles the box text for the save menu. The converted text stays in workingCode_,
// where ApplyFormulaToRecords picks it up once a menu entry is chosen. On failure the focus goes
// back to the text and the window stays open.
bool CodeForm::ConvertAndCompile(CompiledFormula& compiled) {
  SyncFromBox();
  converter_.showMessage = nullptr;
  workingCode_ = converter_.DisplayToCode("");
  if (workingCode_ == "@") {
    codeText_->setFocus();
    return false;
  }
  const CompileResult result = ccCompile(workingCode_, compiled);
  if (result.code != kCompileGood) {
    ShowMessageBox(formula_form::Q(result.message), kMbWarning);
    codeText_->setFocus();
    return false;
  }
  return true;
}

// The window closes only at the end of this method; a failed conversion, a compile error or a
// cancelled question returns earlier and leaves value_ unchanged.
void CodeForm::OkClicked() {
  CompiledFormula compiled;
  SyncFromBox();
  converter_.showMessage = nullptr;
  workingCode_ = converter_.DisplayToCode("");
  if (workingCode_ == "@") {
    codeText_->setFocus();
    return;
  }
  const CompileResult result = ccCompile(workingCode_, compiled);
  ConvertedCode = workingCode_;
  if (result.code != kCompileGood) {
    ShowMessageBox(formula_form::Q(result.message), kMbWarning);
    codeText_->setFocus();
    return;
  }
  if (mode_ == kFormulaDesignerElement) {
    // In the designer the user decides whether visible records take the formula too: Yes applies
    // it before closing, No only hands the value back, and Cancel returns to editing.
    const int answer = ShowMessageBox(txtGet(1141, 0), kMbYesNoCancel + kMbQuestion);
    if (answer == platform::dialogs::kCancel) return;
    if (answer == platform::dialogs::kYes) ApplyFormulaToRecords(3);
  }
  value_ = MakeFormulaValue(BoxText(), compiled);
  cancelled_ = false;
  done(QDialog::Accepted);
}

// The formula must compile before the menu opens, since the menu's handler compiles workingCode_
// again without looking at the result.
void CodeForm::SaveClicked() {
  CompiledFormula compiled;
  if (!ConvertAndCompile(compiled)) return;
  const QList<QAction*> entries = mnuSave2_->actions();
  // In the designer just the entry for the visible records is offered; elsewhere all four are.
  for (int k = 0; k < 3; ++k) entries[k]->setVisible(mode_ != kFormulaDesignerElement);
  entries[3]->setVisible(true);
  PopupBeside(mnuSave2_, okButt_);
}

void CodeForm::ApplyFormulaToRecords(int scope) {
  // The loop below handles events while it runs, so a second request could arrive in the middle of
  // it.
  if (recalculating_) return;
  CompiledFormula compiled;
  ccCompile(workingCode_, compiled);
  const std::string value = MakeFormulaValue(BoxText(), compiled);
  // Tested before the overlay appears and the window is disabled, so this way out has nothing to
  // undo.
  if (TargetFieldId == -1) return;

  recalculating_ = true;
  updatingLab_[1]->setText(QStringLiteral("0"));
  updatingPic_->show();
  updatingPic_->raise();
  // Blocks input to the window during the run; the events handled below are then left to repaint
  // the count.
  setEnabled(false);
  FormulaHost& host = GetFormulaHost();
  const int32_t formId = host.FormIdAt(formIndex_);
  if (scope == 0) {
    services_->SetElementFormula(formId, TargetFieldId, value);
  } else {
    const std::vector<int32_t> ids = scope == 3 ? services_->AllVisibleRecordIds() : services_->SelectedRecordIds();
    int count = 0;
    for (const int32_t id : ids) {
      // The given records may belong to several forms, and the target field exists for this form,
      // so the others are skipped and not counted.
      if (host.LoadRecord(id).formId != formId) continue;
      services_->SetFieldAndSave(id, TargetFieldId, value);
      ++count;
      // True for the records 1, 51, 101 and so on: the count shows at once and is then renewed
      // every 50 records, which keeps the repainting cheap.
      if (count % 50 == 1) {
        updatingLab_[1]->setText(QString::number(count));
        QApplication::processEvents();
      }
    }
  }
  updatingPic_->hide();
  setEnabled(true);
  recalculating_ = false;
}

void CodeForm::reject() {
  cancelled_ = true;
  QDialog::reject();
}

void CodeForm::closeEvent(QCloseEvent* event) {
  // Closing by the window frame is turned into a cancel, so cancelled_ is set and the modal loop
  // ends in the same way as with the Cancel button.
  event->ignore();
  reject();
}

void CodeForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Each time the window is shown, typing goes straight to the formula text.
  codeText_->setFocus();
}

void CodeForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Relayout();
}

// Places the controls for the current window size. The overlay covers the whole window, and its
// two labels meet at half the height.
void CodeForm::Relayout() {
  const int w = width();
  const int h = height();
  panelPic_->setGeometry(0, 0, panelPic_->width(), h);
  updatingPic_->setGeometry(0, 0, w, h);
  updatingLab_[0]->setGeometry(0, h / 2 - updatingLab_[0]->height(), w, updatingLab_[0]->height());
  updatingLab_[1]->setGeometry(0, updatingLab_[0]->y() + updatingLab_[0]->height(), w, updatingLab_[1]->height());
  // The lower bound of 0 keeps a very narrow window from asking for a negative width.
  funcFrame_->resize(std::max(0, w - funcFrame_->x() - 7), funcFrame_->height());
  funcHeader_->resize(funcFrame_->width(), funcHeader_->height());
  argList_->resize(std::max(0, funcFrame_->width() - argList_->x() - 7), argList_->height());
  // 100 twips, the least the text box keeps, is 7 pixels at 15 twips a pixel.
  constexpr int kLeast = 7;
  const int codeWidth = std::max(kLeast, std::max(0, w - codeText_->x() - 7));
  // Room is kept for the button row with 8 pixels above and below it. In a window of 640 by 440
  // the text box is 493 wide and 235 high, and the row starts at 407.
  const int codeHeight = std::max(kLeast, std::max(0, h - codeText_->y() - okButt_->height() - 16));
  codeText_->resize(codeWidth, codeHeight);
  const int row = codeText_->y() + codeText_->height() + 8;
  // The buttons are placed from the right edge leftwards, each from the one before it; at a width
  // of 640 they stand at 543, 446 and 349. A hidden save button leaves its place empty.
  cancelButt_->move(w - cancelButt_->width() - 7, row);
  realOkButt_->move(cancelButt_->x() - cancelButt_->width() - 7, row);
  okButt_->move(realOkButt_->x() - okButt_->width() - 7, row);
  helpButt_->move(codeText_->x(), row);
  ShowCallInfo();
}

}  // namespace qen
