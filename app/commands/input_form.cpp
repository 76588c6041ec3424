/*
 * Asks the user for a line of text, several lines, a variable name or one of two or three options,
 * all with a single dialog class. An Ask function creates the form, lets SetInputMode hide the
 * optional controls, shows those it needs, runs the dialog and deletes it. The typed answer
 * travels in the form's Tag, while a cancel is told apart by "1" in Dialogs().gInputCancel, which
 * callers must read before the next question changes it. Positions are in twips and turned into
 * pixels for the screen.
 */
#include "app/commands/input_form.h"

#include <QApplication>
#include <QEvent>
#include <QPlainTextEdit>
#include <QScopedValueRollback>

#include "app/commands/commands_hosts.h"
#include "app/commands/dialog_state.h"
#include "app/core/language_texts.h"
#include "app/core/text_helpers.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/units.h"

namespace qen {

namespace input_form_detail {

constexpr int kClientWidth = 5865;
constexpr int kClientHeight = 1680;

using platform::codepage::Q;
using platform::codepage::B;

ui::CommandButton* Button(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                          int height) {
  auto* b = new ui::CommandButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoDefault(false);
  SetTwipsGeometry(b, left, top, width, height);
  return b;
}

}  // namespace input_form_detail

InputForm::InputForm(QWidget* parent) : ProtocolDialog(parent) {
  using namespace input_form_detail;
  setObjectName(QStringLiteral("InputForm"));
  setWindowTitle(QStringLiteral("Quenmain"));
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  resize(ui::twipsToPixelsX(kClientWidth), ui::twipsToPixelsY(kClientHeight));

  Label1 = new ui::Label(QString(), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  SetTwipsGeometry(Label1, 120, 100, 5745, 435);
  Text1 = new ui::TextBox(this);
  Text1->setObjectName(QStringLiteral("Text1"));
  SetTwipsGeometry(Text1, 120, 720, 5655, 285);
  MText = new QPlainTextEdit(this);
  MText->setObjectName(QStringLiteral("MText"));
  MText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  SetTwipsGeometry(MText, 120, 360, 5655, 735);
  GlobVarCheck = new ui::CheckBox(txtGet(2272, 1), this);
  GlobVarCheck->setObjectName(QStringLiteral("GlobVarCheck"));
  SetTwipsGeometry(GlobVarCheck, 2520, 480, 3255, 255);
  TValFrame = new QWidget(this);
  TValFrame->setObjectName(QStringLiteral("TValFrame"));
  SetTwipsGeometry(TValFrame, 120, 590, 5175, 1095);
  for (int i = 0; i < 3; ++i) {
    TValOpt[i] = new ui::OptionButton(QString(), TValFrame);
    TValOpt[i]->setObjectName(QStringLiteral("TValOpt(%1)").arg(i));
    SetTwipsGeometry(TValOpt[i], 240, i * 360, 4935, 255);
    // Choosing an option answers the question at once, with no need for OK. The settingUp_ test
    // keeps the preselection made in SetInputMode from closing the dialog before the user has seen
    // it.
    TValOpt[i]->onClick = [this] {
      if (!settingUp_) OkClick();
    };
  }
  VarButt = Button(this, "VarButt", txtGet(2151, 3), 120, 1200, 2295, 375);
  BrowseButt = Button(this, "BrowseButt", txtGet(597, 0), 120, 1200, 1335, 375);
  FieldButt = Button(this, "FieldButt", txtGet(597, 1), 120, 1200, 2295, 375);
  OkButt = Button(this, "OkButt", txtGet(3), 3240, 1200, 1215, 375);
  CancelButt = Button(this, "CancelButt", txtGet(4), 4560, 1200, 1215, 375);
  VarButt->hide();
  FieldButt->hide();

  OkButt->onClick = [this] { OkClick(); };
  CancelButt->onClick = [this] { CancelClick(); };
  BrowseButt->onClick = [this] { BrowseClick(); };
  VarButt->onClick = [this] {
    if (CHosts().popupVars) CHosts().popupVars(Text1);
  };
  connect(Text1, &QLineEdit::returnPressed, this, [this] { OkClick(); });

  // The count is raised before the position is worked out, so the first dialog already stands 400
  // twips off the centre and a nested one 800. The destructor lowers it again, which makes it
  // depend on each form being deleted.
  Dialogs().gOpenInputDialogs += 1;
  // Each input dialog stands 400 twips further right and down than the one it opened from.
  const QSize screen = ScreenTwips();
  const int n = Dialogs().gOpenInputDialogs;
  move(ui::twipsToPixelsX((screen.width() - kClientWidth) / 2 + n * 400),
       ui::twipsToPixelsY((screen.height() - kClientHeight) / 2 + n * 400));
}

InputForm::~InputForm() { Dialogs().gOpenInputDialogs -= 1; }

int OpenInputDialogs() { return Dialogs().gOpenInputDialogs; }

// Resets the form to a bare state, then shows the option frame for "tval" (two options) or "3val"
// (three). For "text" no input field is left showing: the caller must show Text1 or MText
// afterwards, because a control shown earlier would be hidden again here.
void InputForm::SetInputMode(const QString& kind) {
  QScopedValueRollback<bool> guard(settingUp_, true);
  TValFrame->hide();
  MText->hide();
  BrowseButt->hide();
  Text1->hide();
  Text1->setEchoMode(QLineEdit::Normal);
  TValOpt[2]->hide();
  FieldButt->hide();
  GlobVarCheck->hide();
  if (kind == QLatin1String("tval") || kind == QLatin1String("3val")) {
    TValFrame->show();
    TValFrame->raise();
    if (kind == QLatin1String("3val")) TValOpt[2]->show();
    // The first option is preselected, so ChosenOption has a valid answer from the start.
    TValOpt[0]->setValue(true);
  }
  OkButt->raise();
  CancelButt->raise();
}

void InputForm::ShowVariableBox() {
  // The box belongs to the name typed above it: it stands under the field, where it reads
  // as an option of that name, and the buttons move down by a line to make room.
  const QRect field = TwipsGeometry(Text1);
  SetTwipsGeometry(GlobVarCheck, field.x(), field.y() + field.height() + 105, field.width(), 255);
  GlobVarCheck->show();
  GlobVarCheck->setValue(0);
  VarButt->show();
  // With the field at 720 and 285 high, the box runs from 1110 to 1365. At the normal height the
  // buttons would start at 1205 and cover it; 360 twips more put them at 1565.
  resize(ui::twipsToPixelsX(input_form_detail::kClientWidth),
         ui::twipsToPixelsY(input_form_detail::kClientHeight + 360));
  // Qt holds back the resize event of a hidden widget until it is shown, so the buttons are placed
  // here directly.
  ArrangeButtons();
}

void InputForm::Init() {
  // Set up by the callers through SetInputMode and the controls; the start token only
  // resets the cancel mark and lays the buttons out.
  SetCancelMark(QStringLiteral("0"));
  ArrangeButtons();
}

int InputForm::ChosenOption() const {
  for (int i = 0; i < 3; ++i)
    if (TValOpt[i]->Value()) return i;
  return 0;
}

void InputForm::OkClick() {
  // isVisibleTo asks whether the box was shown within the form, whatever the state of the form
  // itself. The name is added only when the box is ticked, and a name already listed changes
  // nothing.
  if (GlobVarCheck->isVisibleTo(this) && GlobVarCheck->Value() == 1) {
    std::string* names = CHosts().globalVarNames ? CHosts().globalVarNames() : nullptr;
    if (names != nullptr) AddGlobalVarName(*names, input_form_detail::B(Text1->text()));
  }
  Dialogs().gInputCancel.clear();
  SetCancelMark(QStringLiteral("0"));
  if (MText->isVisibleTo(this)) {
    // Stored texts end their lines with CR LF; the text box keeps bare line feeds.
    Tag = MText->toPlainText();
    Tag.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  } else {
    Tag = Text1->text();
  }
  // Tag has to be filled before this, since RunAndRead takes the answer from it once the dialog
  // has ended.
  Finish(true);
}

void InputForm::CancelClick() {
  Dialogs().gInputCancel = "1";
  ProtocolDialog::CancelClick();
}

void InputForm::BrowseClick() {
  // The button's tag holds the file filter that AskText put there. A cancelled file dialog leaves
  // the typed text as it was, and of several files only the first is used.
  const auto chosen = platform::dialogs::OpenFile(QString(), TagOf(BrowseButt), QString(), false);
  if (chosen && !chosen->isEmpty()) Text1->setText(chosen->first());
}

void InputForm::ArrangeButtons() {
  const int height = ClientTwips(this).height();
  // Keeps the buttons 100 twips above the lower edge: a client height of 1680 and a button height
  // of 375 give a top of 1205. Left edges and sizes stay unchanged.
  const int top = height - TwipsGeometry(OkButt).height() - 100;
  for (QWidget* b : {static_cast<QWidget*>(OkButt), static_cast<QWidget*>(BrowseButt), static_cast<QWidget*>(CancelButt),
                     static_cast<QWidget*>(VarButt)}) {
    const QRect r = TwipsGeometry(b);
    SetTwipsGeometry(b, r.x(), top, r.width(), r.height());
  }
}

void InputForm::Activated() {
  // Removes a cancel mark left by an earlier question, which AskChoice would otherwise take for a
  // cancel of this one.
  Dialogs().gInputCancel.clear();
  if (Text1->isVisible()) {
    SafeSetFocus(Text1);
    Text1->selectAll();
  } else if (MText->isVisible()) {
    SafeSetFocus(MText);
    MText->selectAll();
  }
  ArrangeButtons();
}

void InputForm::changeEvent(QEvent* event) {
  // Qt sends this event both when the window gains and when it loses activation; only the gain may
  // move the focus and select the text.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) Activated();
  ProtocolDialog::changeEvent(event);
}

void InputForm::showEvent(QShowEvent* event) {
  ProtocolDialog::showEvent(event);
  ArrangeButtons();
}

void InputForm::resizeEvent(QResizeEvent* event) {
  ProtocolDialog::resizeEvent(event);
  ArrangeButtons();
}

// Adds a name in lower case to the CR LF list and tells whether the list changed. Empty names, the
// word "cancel" and names already there are refused. Entries are compared whole and as stored, so
// "ab" does not block "a". Adding "C" to a list of "a" and "b" appends CR LF and "c"; the first
// name of an empty list gets no separator.
bool AddGlobalVarName(std::string& names, const std::string& typed) {
  const std::string name = LowerText(TrimBlanks(typed));
  if (name.empty() || name == "cancel") return false;
  size_t start = 0;
  while (start <= names.size()) {
    size_t end = names.find("\r\n", start);
    if (end == std::string::npos) end = names.size();
    if (names.compare(start, end - start, name) == 0 && !names.empty()) return false;
    start = end + 2;
  }
  if (!names.empty()) names += "\r\n";
  names += name;
  return true;
}

namespace input_form_detail {

// Shows the dialog, reads its Tag, and deletes it (never while it still runs).
QString RunAndRead(InputForm* form) {
  // The form can be destroyed while its dialog runs, for instance with its parent. The guard then
  // turns null, the answer is empty and the delete does nothing. Otherwise this function owns the
  // form and reads Tag before deleting it.
  QPointer<ProtocolDialog> guard(form);
  ActTextTrigger(guard, QStringLiteral("text"));
  QString answer = guard ? form->Tag : QString();
  delete guard.data();
  return answer;
}

}  // namespace input_form_detail

std::string AskText(const std::string& prompt, const std::string& defaultText) {
  return AskText(prompt, defaultText, false, std::string(), false);
}

std::string AskText(const std::string& prompt, const std::string& defaultText, bool password,
                    const std::string& fileFilter, bool multiLine) {
  using namespace input_form_detail;
  DialogState& d = Dialogs();
  // Preset answers replace the dialog: with a count of 2, the next two calls return the same
  // preset text, and each counts as not cancelled.
  if (d.gPresetInputCount >= 1) {
    d.gInputCancel.clear();
    d.gPresetInputCount -= 1;
    return d.gPresetInputText;
  }
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    // No window system (the command-line tools): the platform's plain prompt, which
    // answers from a script or as cancelled.
    const auto entry = platform::dialogs::Prompt(QString(), Q(prompt), Q(defaultText));
    d.gInputCancel = entry ? "" : "1";
    return entry ? B(*entry) : defaultText;
  }
  auto* form = new InputForm(platform::dialogs::DialogParent());
  form->Label1->setCaption(Q(prompt));
  form->SetInputMode(QStringLiteral("text"));
  // A filter of a single character counts as none, so the browse button stays hidden.
  if (fileFilter.size() > 1) {
    SetTag(form->BrowseButt, Q(fileFilter));
    form->BrowseButt->show();
  }
  if (multiLine) {
    form->MText->show();
    form->MText->setPlainText(Q(defaultText));
    form->Text1->hide();
  } else {
    form->Text1->show();
    form->Text1->setText(Q(defaultText));
    if (password) form->Text1->setEchoMode(QLineEdit::Password);
  }
  // Tag starts out as the default text; OkClick replaces it with what the field holds.
  form->Tag = Q(defaultText);
  return B(RunAndRead(form));
}

std::string AskTextWithVars(const std::string& text, const std::string& prompt) {
  using namespace input_form_detail;
  auto* form = new InputForm(platform::dialogs::DialogParent());
  form->Label1->setCaption(prompt.empty() ? txtGet(2150, 1) : Q(prompt));
  form->SetInputMode(QStringLiteral("text"));
  form->ShowVariableBox();
  form->Tag = Q(text);
  form->Text1->setText(Q(text));
  form->Text1->show();
  form->MText->hide();
  // The browse button shares its left edge and row with the variables button, so only one of them
  // may show.
  form->BrowseButt->hide();
  return B(RunAndRead(form));
}

namespace input_form_detail {

// Returns the position of the chosen option from 0, or -1 after a cancel or when the form was
// destroyed meanwhile. It takes two or three captions, as the form has just three option buttons.
int16_t AskChoice(const std::string& prompt, const std::vector<std::string>& captions) {
  auto* form = new InputForm(platform::dialogs::DialogParent());
  form->Label1->setCaption(Q(prompt));
  form->SetInputMode(captions.size() == 3 ? QStringLiteral("3val") : QStringLiteral("tval"));
  for (size_t i = 0; i < captions.size(); ++i) form->TValOpt[i]->setText(Q(captions[i]));
  // The third option ends at 590 + 720 + 255 = 1565 twips. The extra 360 move the tops of the
  // buttons from 1205 to 1565, just below it.
  if (captions.size() == 3) form->resize(form->width(), form->height() + ui::twipsToPixelsY(360));
  form->ArrangeButtons();
  QPointer<ProtocolDialog> guard(form);
  ActTextTrigger(guard, QStringLiteral("choice"));
  int16_t result = -1;
  if (guard && Dialogs().gInputCancel != "1") result = static_cast<int16_t>(form->ChosenOption());
  delete guard.data();
  return result;
}

}  // namespace input_form_detail

int16_t AskChoice2(const std::string& prompt, const std::string& caption1, const std::string& caption2) {
  return input_form_detail::AskChoice(prompt, {caption1, caption2});
}

int16_t AskChoice3(const std::string& prompt, const std::string& caption1, const std::string& caption2,
                   const std::string& caption3) {
  return input_form_detail::AskChoice(prompt, {caption1, caption2, caption3});
}

}  // namespace qen
