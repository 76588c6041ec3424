/*
 * Edits a text with bracketed references in a modal window and inserts variables, fields,
 * formulas, display formats and action tags into it. Init has to run before the window is shown:
 * it picks the variable lists, finds the form whose fields are offered and sets the text and the
 * insertion target. The menus and most buttons end in InsText, which writes to the target widget.
 * OK and Cancel leave their outcome in ResultText, Confirmed and the tag of CancelButt, from which
 * RunTextFormulaEditor decides whether the caller's text changes.
 */
#include "app/scripteditor/tf_form.h"

#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

#include "app/commands/action_editor.h"
#include "app/commands/commands_hosts.h"
#include "app/commands/dialog_protocol.h"
#include "app/commands/dialog_state.h"
#include "app/commands/formula_code.h"
#include "app/commands/help_texts.h"
#include "app/commands/input_form.h"
#include "app/commands/options_wrappers.h"
#include "app/commands/user_functions.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/engine_utils.h"
#include "app/core/conversions/number_text.h"
#include "app/formula/formula_form.h"
#include "app/scripteditor/script_editor_state.h"
#include "app/scripteditor/select_act_form.h"
#include "app/scripts/script_hosts.h"
#include "controls/formulaedit/text_formula_edit.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/units.h"

namespace qen {

using platform::codepage::B;
using platform::codepage::Q;

namespace tf_form_detail {

// The target can be a line edit or a formula edit, and these helpers hide the difference. Another
// widget reads as empty text with the caret at 0, and writing to it does nothing.
QString TargetText(QWidget* w) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* f = qobject_cast<quillet::TextFormulaEdit*>(w)) return f->Text();
  return QString();
}
int TargetCaret(QWidget* w) {
  // With a selection the caret may stand at either end of it, so its start is taken, as SelStart
  // does for the formula edit.
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
  if (auto* f = qobject_cast<quillet::TextFormulaEdit*>(w)) return f->SelStart();
  return 0;
}
void TargetSetText(QWidget* w, const QString& text) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(text);
  else if (auto* f = qobject_cast<quillet::TextFormulaEdit*>(w)) f->setText(text);
}
void TargetSelect(QWidget* w, int start, int length) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) e->setSelection(start, length);
  else if (auto* f = qobject_cast<quillet::TextFormulaEdit*>(w)) {
    f->setSelStart(start);
    f->setSelLength(length);
  }
}
// Replaces the selection (or inserts at the caret).
void TargetInsert(QWidget* w, const QString& text) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) e->insert(text);
  else if (auto* f = qobject_cast<quillet::TextFormulaEdit*>(w)) f->setSelText(text);
}

}  // namespace tf_form_detail

// Strips the brackets, and also the mark after the opening one if the reference contains % or $.
// "[Paid]" gives "Paid" (from 1, length 4) and "[%abc]" gives "abc" (from 2, length 3).
std::string BareReferenceName(const std::string& reference) {
  const bool plain = reference.find('%') == std::string::npos && reference.find('$') == std::string::npos;
  const size_t drop = plain ? 1 : 2;
  // Without this check the unsigned length below would wrap round on a reference that is too
  // short, such as "[".
  if (reference.size() < drop + 1) return std::string();
  return reference.substr(drop, reference.size() - drop - 1);
}

TFForm::TFForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TFForm"));
  resize(ui::twipsToPixelsX(8400), ui::twipsToPixelsY(5400));
  auto button = [this](const char* name, const QString& caption) {
    auto* b = new ui::CommandButton(caption, this);
    b->setObjectName(QString::fromLatin1(name));
    // Keeps a focused button from taking over the Enter key, which belongs to OK as the default
    // button.
    b->setAutoDefault(false);
    return b;
  };
  CommentLab = new ui::Label(QString(), this);
  CommentLab->setObjectName(QStringLiteral("CommentLab"));
  CommentLab->setWordWrap(true);
  SetTwipsGeometry(CommentLab, 120, 120, 8100, 450);
  CodeText = new quillet::TextFormulaEdit(this);
  CodeText->setObjectName(QStringLiteral("CodeText"));
  CodeText->installEventFilter(this);
  // The inner text widget gets the key presses when it has the focus, so the filter on the outer
  // control alone would miss the Insert key.
  if (CodeText->richText() != nullptr) CodeText->richText()->installEventFilter(this);
  Label1 = new ui::Label(txtGet(1130, 3) + QStringLiteral("\n") + txtGet(1130, 4), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  InsVarButt = button("InsVarButt", txtGet(2300, 0));
  InsFieldButt = button("InsFieldButt", txtGet(2300, 1));
  InsMathButt = button("InsMathButt", txtGet(2300, 2));
  FormatButt = button("FormatButt", txtGet(2300, 3));
  InsHTMLAct = button("InsHTMLAct", txtGet(2305, 0));
  OkButt = button("OkButt", txtGet(3));
  CancelButt = button("CancelButt", txtGet(4));
  HelpButt = button("HelpButt", txtGet(5));
  OkButt->setDefault(true);
  // The menus are created further down. That works because the handler reads the member only when
  // the button is clicked.
  InsVarButt->onClick = [this] { mnuInsVar->exec(InsVarButt->mapToGlobal(QPoint(InsVarButt->width(), 0))); };
  InsFieldButt->onClick = [this] { mnuInsField->exec(InsFieldButt->mapToGlobal(QPoint(InsFieldButt->width(), 0))); };
  InsMathButt->onClick = [this] { InsMath(); };
  FormatButt->onClick = [this] { SetFormat(); };
  InsHTMLAct->onClick = [this] { InsHTMLAct_Click(); };
  OkButt->onClick = [this] { OkClick(); };
  CancelButt->onClick = [this] { CancelClick(); };
  HelpButt->onClick = [] { ShowHelpTopic("text_formulas.htm"); };
  auto menu = [this](const char* name, const QString& caption) {
    auto* m = new QMenu(caption, this);
    m->setObjectName(QString::fromLatin1(name));
    return m;
  };
  mnuInsField = menu("mnuInsField", txtGet(2295, 1));
  mnuInsVar = menu("mnuInsVar", txtGet(2295, 0));
  mnuInsVarD = menu("mnuInsVarD", txtGet(2270, 0));
  mnuInsVarL = menu("mnuInsVarL", txtGet(2270, 1));
  mnuInsVarG = menu("mnuInsVarG", txtGet(2270, 2));
  mnuInsVarS = menu("mnuInsVarS", txtGet(2270, 3));
  for (QMenu* m : {mnuInsVarD, mnuInsVarL, mnuInsVarG, mnuInsVarS}) mnuInsVar->addMenu(m);
  std::vector<std::string> system;
  // The first character of a system name is cut for the menu, and the menu's handler puts "_" in
  // front again: "_abc" is shown as "abc" and inserted as a reference to "_abc". Init does not
  // refill this menu, so it is filled once here.
  for (const VarEntry& e : SysVarTable()) system.push_back(e.Name.size() > 1 ? e.Name.substr(1) : e.Name);
  FillMenu(mnuInsVarS, system, true);
  Layout();
}

TFForm::~TFForm() = default;

bool TFForm::Cancelled() const { return TagOf(CancelButt) == QLatin1String("1"); }

void TFForm::FillMenu(QMenu* menu, const std::vector<std::string>& names, bool system) {
  menu->clear();
  int k = 0;
  for (const std::string& name : names) {
    QAction* a = menu->addAction(Q(name));
    a->setObjectName(menu->objectName() + QStringLiteral("2(%1)").arg(k++));
    // The name is captured by value because the list it comes from may be a local of the caller,
    // long gone when the action fires. Fields are put in brackets directly, while variables go
    // through MakeVarReference.
    connect(a, &QAction::triggered, this, [this, name, system, menu] {
      if (menu == mnuInsField) InsText("[" + name + "]");
      else InsVar(system ? "_" + name : name);
    });
  }
  menu->setEnabled(!names.empty() || system);
}

void TFForm::Init(const std::string& text, int32_t formId, const std::string& comment) {
  // The first source that applies wins: the visible chooser, then the script's lists if they hold
  // any name, then the options folder if it is shown, and last the global variables of the
  // database. The form works on its own copy of the lists.
  if (SharedSelectActFormShown()) {
    EditorVarLists = ActionVarNameLists();
  } else {
    const VarNameLists& script = EditorVarNameLists();
    if (script.Global.Count() + script.Local.Count() + script.Parameters.Count() > 0) {
      EditorVarLists = script;
    } else if (CHosts().optionsFolderShown && CHosts().optionsFolderShown()) {
      EditorVarLists = OptionsVarNameLists();
    } else {
      ClearVarNameLists(EditorVarLists);
      LoadGlobalVarNames(EditorVarLists.Global);
    }
  }
  setWindowTitle(txtGet(2290, 0));
  CommentLab->setCaption(Q(comment));
  CommentLab->setVisible(!comment.empty());
  const Engine& e = Eng();
  // The index counts from 0 and -1 means no form, while FormTable keeps its first form in slot 1.
  // Index 0 therefore reads slot 1, and each access to the table adds 1.
  EditorFormIndex = formId > 0 ? e.FindFormIndex(formId) : -1;
  CodeText->setText(Q(text));
  ResultText = Q(text);
  // Clears the mark of an earlier Cancel, which would otherwise make a reused form count as
  // cancelled.
  SetTag(CancelButt, QString());
  InsertTarget = CodeText;
  SingleReferenceMode = false;
  FillMenu(mnuInsVarD, EditorVarLists.Parameters.Names, false);
  FillMenu(mnuInsVarG, EditorVarLists.Global.Names, false);
  FillMenu(mnuInsVarL, EditorVarLists.Local.Names, false);
  InsFieldButt->setEnabled(EditorFormIndex >= 0);
  std::vector<std::string> fields;
  if (EditorFormIndex >= 0) {
    const UserForm& form = e.FormTable[static_cast<size_t>(EditorFormIndex) + 1];  // slot 0 is no form
    // The smaller of the two numbers is used, so a count larger than the vector cannot lead past
    // its end.
    const int n = std::min<int>(form.elementCount, static_cast<int>(form.elements.size()));
    for (int i = 0; i < n; ++i) {
      const FormElement& el = form.elements[static_cast<size_t>(i)];
      if (neElementHoldsValue(el, false)) fields.push_back(el.name);
    }
  }
  FillMenu(mnuInsField, fields, false);
  mnuInsField->setEnabled(!fields.empty());
  Layout();
}

void TFForm::Layout() {
  const QSize client = ClientTwips(this);
  // Asks isHidden and not isVisible, because Init lays the form out before it is shown and every
  // child is invisible then. A comment moves the top from 120 to 620 twips.
  const int top = !CommentLab->isHidden() ? 120 + 450 + 50 : 120;
  const int buttonsLeft = client.width() - 2400;
  const int boxWidth = std::max(buttonsLeft - 120 - 120, 0);
  const int okHeight = 375;
  // The limit of 0 keeps the box from getting a negative size in a very small window.
  const int boxHeight = std::max(client.height() - top - okHeight - 16 * ui::kTwipsPerPixelY - 600, 0);
  SetTwipsGeometry(CodeText, 120, top, boxWidth, boxHeight);
  int y = top;
  for (ui::CommandButton* b : {InsVarButt, InsFieldButt, InsMathButt, FormatButt, InsHTMLAct}) {
    SetTwipsGeometry(b, buttonsLeft, y, 2280, okHeight);
    y += okHeight + 60;
  }
  SetTwipsGeometry(Label1, 120, top + boxHeight + 60, boxWidth, 520);
  const int row = client.height() - okHeight - 120;
  SetTwipsGeometry(CancelButt, client.width() - 1780 - 105, row, 1780, okHeight);
  // The two buttons are placed from the right edge: OK runs from width - 3770 to width - 1990 and
  // Cancel starts at width - 1885, which leaves 105 twips between them and again behind Cancel.
  SetTwipsGeometry(OkButt, client.width() - 2 * 1780 - 210, row, 1780, okHeight);
  SetTwipsGeometry(HelpButt, 120, row, 1500, okHeight);
}

void TFForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Layout();
}

// Sends later insertions to another widget. Init sets the target back to CodeText and switches the
// single reference mode off.
void TFForm::SetTextOutObj(QWidget* target, bool singleReference) {
  InsertTarget = target;
  SingleReferenceMode = singleReference;
}

void TFForm::InsVar(const std::string& name) { InsText(MakeVarReference(name)); }

void TFForm::InsText(const std::string& reference) {
  using namespace tf_form_detail;
  if (InsertTarget == nullptr) return;
  // In this mode the target holds one name and nothing else, so its whole text is replaced:
  // "[Paid]" is written as "Paid".
  if (SingleReferenceMode) {
    TargetSetText(InsertTarget, Q(BareReferenceName(reference)));
    return;
  }
  TargetInsert(InsertTarget, Q(reference));
  SafeSetFocus(InsertTarget);
}

void TFForm::SetFormat() {
  using namespace tf_form_detail;
  if (InsertTarget == nullptr) return;
  const std::string text = B(TargetText(InsertTarget));
  const FormatSpot spot = FindFormatSpot(text, TargetCaret(InsertTarget));
  if (!spot.found) {
    SafeSetFocus(InsertTarget);
    return;
  }
  // The last position belongs to the reference, hence the + 1: from 7 to 12 selects the six
  // characters of "[Paid]". The selection shows which reference is being formatted while the
  // format dialog is open.
  TargetSelect(InsertTarget, spot.first, spot.last - spot.first + 1);
  // The old format runs from formatStart up to but not including the last character, so 12 and 15
  // give three characters. A negative start means that the reference has no format yet.
  const std::string current =
      spot.formatStart >= 0 ? text.substr(static_cast<size_t>(spot.formatStart), static_cast<size_t>(spot.last - spot.formatStart)) : std::string();
  const std::string format = EditDisplayFormat(current, 1);
  TargetSetText(InsertTarget, Q(ApplyFormatAt(text, spot, format)));
  SafeSetFocus(InsertTarget);
}

void TFForm::InsMath() {
  // The target and the mode are kept here and put back after the formula editor returns, so the
  // result goes where the user started even if they were changed meanwhile.
  QWidget* target = InsertTarget;
  const bool single = SingleReferenceMode;
  auto& edit = SHosts().choosers.editFormula;
  const int32_t formId = EditorFormIndex >= 0 ? Eng().FormTable[static_cast<size_t>(EditorFormIndex) + 1].id : -1;
  // Without a registered formula editor the result is empty, just as when the editor hands nothing
  // back, and no text is inserted.
  const std::optional<std::string> formula = edit ? edit(std::string(), formId, true) : std::nullopt;
  InsertTarget = target;
  SingleReferenceMode = single;
  if (formula) InsText("[%" + FormulaCodeText(*formula, EditorFormIndex) + "]");
}

void TFForm::PopupVars() { mnuInsVar->exec(QCursor::pos()); }
void TFForm::PopupFields() { mnuInsField->exec(QCursor::pos()); }

// Builds an opening tag that names one or two user functions, then a caption and "</a>". Two
// functions, the first with the values a and b, give "<!first {a},{b}/second!>". The text is
// inserted only at the very end, so each early return leaves the target untouched.
void TFForm::InsHTMLAct_Click() {
  std::string s = "<!";
  for (int round = 0; round < 2; ++round) {
    const int32_t id = PickUserFunction(0, std::string());
    if (id <= 0) {
      if (round == 0) return;
      break;
    }
    const int32_t index = FindUserFunction(id);
    if (index < 0) return;
    const UserFunctionEntry& f = Eng().UserFunctionTable[static_cast<size_t>(index)];
    s += f.name;
    const int n = static_cast<int>(std::lround(ccTextToNumber(ParGet(f.props, "parn"))));
    if (n > 0) s += " {";
    for (int k = 0; k < n; ++k) {
      const std::string prompt = ParGet(f.props, "parname" + std::to_string(k)) + "(" + ParGet(f.props, "pardesc" + std::to_string(k)) + "):";
      const std::string value = AskText(prompt, std::string());
      // Cancelling any value drops the whole tag, including a first function that was already
      // complete.
      if (Dialogs().gInputCancel == "1") return;
      if (k > 0) s += "},{";
      s += value;
    }
    if (n > 0) s += "}";
    if (round == 0) {
      // Only Yes asks for a second function. No and Cancel both finish the tag with the first one.
      if (ShowMessageBox(txtGet(2305, 1), kMbYesNoCancel | kMbQuestion) != kIdYes) break;
      s += "/";
    }
  }
  InsText(s + "!>" + txtGetBytes(2305, 2) + "</a>");
}

void TFForm::OkClick() {
  Confirmed = true;
  ResultText = CodeText->Text();
  SetTag(CancelButt, QString());
  // The outcome is recorded even if the window is not shown, and only a visible one has a modal
  // run to end. This lets RunTextFormulaEditor call the method after the window has closed.
  if (isVisible()) done(QDialog::Accepted);
}

void TFForm::CancelClick() {
  SetTag(CancelButt, QStringLiteral("1"));
  if (isVisible()) done(QDialog::Rejected);
}

void TFForm::closeEvent(QCloseEvent* event) {
  // The event is refused so that the close box takes the same way out as the Cancel button, with
  // the cancel mark set.
  event->ignore();
  CancelClick();
}

bool TFForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == CodeText || (CodeText->richText() && watched == CodeText->richText()))) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Only the plain key opens a menu. Ctrl+Insert and Shift+Insert go on to the text control.
    if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier) {
      InsertTarget = CodeText;
      if (InsFieldButt->isEnabled()) PopupFields();
      else PopupVars();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

int TFForm::RunModal() {
  // The form may be deleted while the modal loop runs. The guarded pointer then turns null and the
  // run counts as rejected.
  QPointer<TFForm> alive(this);
  const int result = platform::dialogs::RunModal(*this);
  return alive ? result : QDialog::Rejected;
}

TFForm& SharedTFForm() {
  // The pointer clears itself when the form is destroyed, so the next call makes a new one instead
  // of handing out a dead object.
  static QPointer<TFForm> form;
  if (!form) form = new TFForm();
  return *form;
}

// Uses a new form for each call, not the shared one. The caller's text is replaced only after a
// confirmed edit and otherwise stays as it was.
bool RunTextFormulaEditor(std::string& text, int32_t formId, const std::string& comment) {
  auto* form = new TFForm();
  form->Init(text, formId, comment);
  // Init leaves Confirmed alone, so it is set here before the window runs.
  form->Confirmed = false;
  const int result = form->RunModal();
  // A modal show that no button ended counts as confirmed only when it accepted.
  if (!form->Confirmed && result == QDialog::Accepted && !form->Cancelled()) form->OkClick();
  const bool confirmed = form->Confirmed && !form->Cancelled();
  if (confirmed) text = B(form->ResultText);
  delete form;
  return confirmed;
}

}  // namespace qen
