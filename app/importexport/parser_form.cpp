/*
 * Shows one parser definition, a text of keys and values, in a modal window and turns the user's
 * edits into changes of that text. Build makes and wires the controls, ApplyTexts names them, and
 * Init then loads a definition; the handlers write changed keys into ParserProps, the state they
 * share. Field rows are not edited in place: a command changes ParserProps and FillFieldList
 * rebuilds the list from it. The test text feeds ParseText and, through its pop-up menu, supplies
 * keywords, boundaries and new fields. RegisterParserEditor creates the window, calls Init, runs
 * it and returns the definition with the cancel mark.
 */
#include "app/importexport/parser_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include "app/commands/action_editor.h"
#include "app/commands/element_picker.h"
#include "app/commands/help_texts.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"
#include "app/importexport/parser_engine.h"
#include "app/scripts/action_describe.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/control_array.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/menus.h"
#include "platform/ui/window_hooks.h"

namespace qen {

namespace parser_form_detail {

using platform::codepage::Q;
using platform::codepage::B;
QString T(int id, int sub) { return txtGet(id, sub); }

// Reads a key as a whole number, halves rounded away from zero: 2.5 gives 3 and -2.5 gives -3. A
// value outside the 32-bit range gives 0.
int32_t Num(const std::string& parser, const std::string& key) {
  const double v = ccTextToNumber(ParGet(parser, key));
  // Written as a negated range test so that a NaN, which fails every comparison, also ends as 0.
  // What passes still fits an int32_t after the rounding below.
  if (!(v > -2147483648.0 && v < 2147483647.0)) return 0;
  return static_cast<int32_t>(v < 0 ? v - 0.5 : v + 0.5);
}

// The multi-line boxes hold line breaks as one character; the definition as CR LF.
std::string ToCrLf(const QString& text) {
  std::string out = B(text);
  std::string crlf;
  crlf.reserve(out.size());
  for (char ch : out) {
    // A CR already there is dropped and each LF writes its own pair, so "a\nb" and "a\r\nb" both
    // become "a\r\nb" and a second conversion changes nothing.
    if (ch == '\n') crlf += "\r\n";
    else if (ch != '\r') crlf += ch;
  }
  return crlf;
}

// Looks up the form element that field i writes to. Null when the definition names an unknown form
// or the form has no such element, so callers check before they use the name.
const FormElement* TargetElement(const std::string& parser, int i) {
  const UserForm* form = FindUserForm(Num(parser, "form_id"));
  if (form == nullptr) return nullptr;
  return FindFormElement(*form, Num(parser, "field_id" + std::to_string(i)));
}

}  // namespace parser_form_detail

// The widget pointers here do not own: Qt deletes the widgets with the form they are laid out in.
// The menus are owned by this struct and go when the form drops it.
struct ParserFormControls {
  QTabBar* MainTab = nullptr;
  QStackedWidget* pages = nullptr;
  ui::TextBox* NameText = nullptr;
  ui::ComboBox* BehCombo = nullptr;
  ui::CheckBox* SepCheck = nullptr;
  ui::TextBox* SepText = nullptr;
  ui::Label* mainLab[3] = {};
  QPlainTextEdit* kwText[2] = {};
  // Pairs of labels for the two keyword boxes: 0 and 2 are the bold heads, 1 and 3 the wrapped
  // explanations below them.
  ui::Label* kwHead[4] = {};
  ui::ListBox* fieldsList = nullptr;
  ui::Label* fieldsLab = nullptr;
  ui::CommandButton* fieldAdd = nullptr;
  ui::CommandButton* fieldDel = nullptr;
  ui::CommandButton* fieldEdit = nullptr;
  // Box 0 writes the key no_records, box 1 the key act_use.
  ui::CheckBox* actCheck[2] = {};
  ui::Label* actLab = nullptr;
  ui::CommandButton* ActButt = nullptr;
  ui::Label* incomeHead = nullptr;
  ui::Label* incomeLab = nullptr;
  QPlainTextEdit* IncomeText = nullptr;
  ui::CommandButton* TestButt = nullptr;
  ui::CommandButton* OkButt = nullptr;
  ui::CommandButton* CancelButt = nullptr;
  ui::CommandButton* HelpButt = nullptr;
  ui::CommandButton* DelParser = nullptr;
  std::unique_ptr<ui::Menu> mnuPopup;
  // Each array holds entries 0 to 2, and the entry's index is what mnuFieldB_Click and mnuKw_Click
  // receive.
  std::unique_ptr<ui::MenuArray> mnuFieldB;
  std::unique_ptr<ui::MenuArray> mnuKw;
  ui::MenuEntry* mnuClip = nullptr;
};

// The blank is put before every break first, so a line that is followed by a break carries one and
// the last line does not: "a\r\n\r\nb" is split into "a ", " " and "b" and comes out as "a \r\nb".
std::string NormalizeKeywordList(const std::string& text) {
  std::string withBlanks = text;
  ReplaceText(withBlanks, "\r\n", " \r\n", false);
  std::string out;
  size_t at = 0;
  for (;;) {
    const size_t br = withBlanks.find("\r\n", at);
    const std::string line = withBlanks.substr(at, br == std::string::npos ? std::string::npos : br - at);
    // Trimming decides only whether the line stays; the line is added untrimmed. The first line
    // kept gets no break before it, even when empty lines preceded it.
    if (!TrimBlanks(line).empty()) out += (out.empty() ? "" : "\r\n") + line;
    // Tested after the line is handled, so the piece behind the last break, or a text without any
    // break, is not lost.
    if (br == std::string::npos) break;
    at = br + 2;
  }
  return out;
}

// Example: in "Name: Bob\r\nCity: Rome" with "Bob" selected (s 6, l 3), the left side is "Name: ",
// which has no break and keeps its blank. The right side is "\r\nCity: Ro", cut at its break to
// "\r\n", and comes out as "[BR]".
void SelectionBoundaries(const std::string& text, int s, int l, std::string& left, std::string& right) {
  const int n = static_cast<int>(text.size());
  // Start and length are forced into the text, so n - s - l below cannot become negative.
  s = std::clamp(s, 0, n);
  l = std::clamp(l, 0, n - s);
  left = SafeRight(SafeLeft(text, s), 10);
  right = SafeLeft(SafeRight(text, n - s - l), 10);
  // Both searches find the first break within the ten characters. On the left, a second break
  // therefore stays in the boundary: "a\r\nb\r\nc" becomes "[BR]b[BR]c".
  const size_t lb = left.find("\r\n");
  if (lb != std::string::npos) left = "\r\n" + TrimBlanks(left.substr(lb + 2));
  const size_t rb = right.find("\r\n");
  if (rb != std::string::npos) right = TrimBlanks(right.substr(0, rb)) + "\r\n";
  ReplaceText(left, "\r\n", "[BR]", false);
  ReplaceText(right, "\r\n", "[BR]", false);
}

std::string ParserFieldRowText(const std::string& p, int i) {
  using namespace parser_form_detail;
  const std::string idx = std::to_string(i);
  std::string row = txtGetBytes(2075, 0) + ParGet(p, "field_bl" + idx) + txtGetBytes(2075, 1) + ParGet(p, "field_br" + idx) + "'";
  std::string target;
  if (Num(p, "no_records") == 0) {
    const int32_t form = Num(p, "form_id");
    const int32_t field = Num(p, "field_id" + idx);
    if (Eng().neFormHasElement(form, field)) {
      const FormElement* el = TargetElement(p, i);
      target = txtGetBytes(2075, 2) + " [" + (el != nullptr ? el->name : std::string()) + "]";
    }
  }
  const std::string var = ParGet(p, "field_var" + idx);
  if (!TrimBlanks(var).empty()) {
    if (!target.empty()) target += txtGetBytes(2075, 3);
    target += txtGetBytes(2075, 4) + "[$" + var + "]";
  }
  if (target.empty()) target = " to ???";
  return row + target;
}

// One wizard is shared by all windows of the process. It is returned by reference so that it can
// be assigned; callers test it first, because calling an empty std::function throws.
std::function<bool(std::string& parser, int index)>& ParserForm::FieldWizard() {
  static std::function<bool(std::string& parser, int index)> wizard;
  return wizard;
}

// Build has to run before ApplyTexts, which uses the widgets without checking them. The window
// shows no definition until Init is called.
ParserForm::ParserForm(QWidget* parent) : QDialog(parent), c_(std::make_unique<ParserFormControls>()) {
  setObjectName(QStringLiteral("ParserForm"));
  Build();
  ApplyTexts();
}

// Defined here, where ParserFormControls is a complete type, as the unique_ptr in the class needs
// it to delete the struct.
ParserForm::~ParserForm() = default;

// The pages are added in the order of the tabs (main 0, keyw 1, fields 2, actions 3). The tab
// index is passed straight to the page stack and SelectTab is called with these numbers, so a new
// tab has to be inserted in both places alike.
void ParserForm::Build() {
  ParserFormControls& c = *c_;
  auto* outer = new QVBoxLayout(this);
  c.MainTab = new QTabBar(this);
  c.MainTab->setObjectName(QStringLiteral("MainTab"));
  // The tabs start without a caption, which ApplyTexts supplies; the word in the tab data stays
  // the same in every language.
  for (const char* key : {"main", "keyw", "fields", "actions"}) c.MainTab->setTabData(c.MainTab->addTab(QString()), QString(key));
  c.pages = new QStackedWidget(this);
  outer->addWidget(c.MainTab);
  outer->addWidget(c.pages, 3);

  // Returns the plain QWidget pointer, hence the casts back to the type just created at each use.
  auto named = [](QWidget* w, const QString& name) {
    w->setObjectName(name);
    return w;
  };
  // main
  auto* main = new QWidget;
  auto* ml = new QVBoxLayout(main);
  c.mainLab[0] = static_cast<ui::Label*>(named(new ui::Label, "mainLab(0)"));
  c.NameText = static_cast<ui::TextBox*>(named(new ui::TextBox, "NameText"));
  c.mainLab[1] = static_cast<ui::Label*>(named(new ui::Label, "mainLab(1)"));
  c.BehCombo = static_cast<ui::ComboBox*>(named(new ui::ComboBox, "BehCombo"));
  c.SepCheck = static_cast<ui::CheckBox*>(named(new ui::CheckBox, "SepCheck"));
  c.SepText = static_cast<ui::TextBox*>(named(new ui::TextBox, "SepText"));
  c.mainLab[2] = static_cast<ui::Label*>(named(new ui::Label, "mainLab(2)"));
  c.mainLab[2]->setWordWrap(true);
  // The list type is spelled out because the pointers have different types and none could be
  // deduced.
  for (QWidget* w : std::initializer_list<QWidget*>{c.mainLab[0], c.NameText, c.mainLab[1], c.BehCombo, c.SepCheck, c.SepText, c.mainLab[2]})
    ml->addWidget(w);
  ml->addStretch();
  c.pages->addWidget(main);
  // keyw
  auto* keyw = new QWidget;
  auto* kl = new QVBoxLayout(keyw);
  // The second round fills heads 2 and 3 and box 1.
  for (int i = 0; i < 2; ++i) {
    c.kwHead[2 * i] = static_cast<ui::Label*>(named(new ui::Label, QStringLiteral("kwHead(%1)").arg(2 * i)));
    c.kwHead[2 * i]->setStyleSheet(QStringLiteral("font-weight: bold"));
    c.kwHead[2 * i + 1] = static_cast<ui::Label*>(named(new ui::Label, QStringLiteral("kwHead(%1)").arg(2 * i + 1)));
    c.kwHead[2 * i + 1]->setWordWrap(true);
    c.kwText[i] = static_cast<QPlainTextEdit*>(named(new QPlainTextEdit, QStringLiteral("kwText(%1)").arg(i)));
    kl->addWidget(c.kwHead[2 * i]);
    kl->addWidget(c.kwHead[2 * i + 1]);
    kl->addWidget(c.kwText[i]);
  }
  c.pages->addWidget(keyw);
  // fields
  auto* fields = new QWidget;
  auto* fl = new QVBoxLayout(fields);
  c.fieldsLab = static_cast<ui::Label*>(named(new ui::Label, "fieldsLab"));
  c.fieldsList = static_cast<ui::ListBox*>(named(new ui::ListBox, "fieldsList"));
  c.fieldsList->setWordWrap(true);
  auto* fb = new QHBoxLayout;
  c.fieldAdd = static_cast<ui::CommandButton*>(named(new ui::CommandButton, "fieldAdd"));
  c.fieldDel = static_cast<ui::CommandButton*>(named(new ui::CommandButton, "fieldDel"));
  c.fieldEdit = static_cast<ui::CommandButton*>(named(new ui::CommandButton, "fieldEdit"));
  fb->addWidget(c.fieldAdd);
  fb->addWidget(c.fieldEdit);
  fb->addWidget(c.fieldDel);
  fb->addStretch();
  fl->addWidget(c.fieldsLab);
  fl->addWidget(c.fieldsList);
  fl->addLayout(fb);
  c.pages->addWidget(fields);
  // actions
  auto* actions = new QWidget;
  auto* al = new QVBoxLayout(actions);
  for (int i = 0; i < 2; ++i) {
    c.actCheck[i] = static_cast<ui::CheckBox*>(named(new ui::CheckBox, QStringLiteral("actCheck(%1)").arg(i)));
    al->addWidget(c.actCheck[i]);
  }
  auto* ar = new QHBoxLayout;
  c.actLab = static_cast<ui::Label*>(named(new ui::Label, "actLab"));
  c.actLab->setWordWrap(true);
  c.actLab->setFrameShape(QFrame::StyledPanel);
  c.ActButt = static_cast<ui::CommandButton*>(named(new ui::CommandButton, "ActButt"));
  ar->addWidget(c.actLab, 1);
  ar->addWidget(c.ActButt);
  al->addLayout(ar);
  al->addStretch();
  c.pages->addWidget(actions);
  // test text and the button row
  c.incomeHead = static_cast<ui::Label*>(named(new ui::Label, "incomeHead"));
  c.incomeHead->setStyleSheet(QStringLiteral("font-weight: bold"));
  c.incomeLab = static_cast<ui::Label*>(named(new ui::Label, "incomeLab"));
  c.IncomeText = static_cast<QPlainTextEdit*>(named(new QPlainTextEdit, "IncomeText"));
  // The test text offers the window's own pop-up, never the toolkit's edit menu.
  c.IncomeText->setContextMenuPolicy(Qt::CustomContextMenu);
  (new ui::ElementHooks(this))->Hook(c.IncomeText, 600);
  outer->addWidget(c.incomeHead);
  outer->addWidget(c.incomeLab);
  outer->addWidget(c.IncomeText, 2);
  auto* buttons = new QHBoxLayout;
  c.TestButt = static_cast<ui::CommandButton*>(named(new ui::CommandButton, "TestButt"));
  c.DelParser = static_cast<ui::CommandButton*>(named(new ui::CommandButton, "DelParser"));
  c.OkButt = static_cast<ui::CommandButton*>(named(new ui::CommandButton, "OkButt"));
  c.CancelButt = static_cast<ui::CommandButton*>(named(new ui::CommandButton, "CancelButt"));
  c.HelpButt = static_cast<ui::CommandButton*>(named(new ui::CommandButton, "HelpButt"));
  buttons->addWidget(c.TestButt);
  buttons->addWidget(c.DelParser);
  buttons->addStretch();
  buttons->addWidget(c.OkButt);
  buttons->addWidget(c.CancelButt);
  buttons->addWidget(c.HelpButt);
  outer->addLayout(buttons);

  c.mnuPopup = std::make_unique<ui::Menu>(QString(), this);
  c.mnuPopup->qmenu()->setObjectName(QStringLiteral("mnuPopup"));
  c.mnuFieldB = std::make_unique<ui::MenuArray>(c.mnuPopup.get(), QString());
  // Entry 0 comes with the array and Load adds 1 and 2; the naming loop below uses all three.
  c.mnuFieldB->Load(1);
  c.mnuFieldB->Load(2);
  c.mnuPopup->addEntry(QStringLiteral("-"));
  c.mnuKw = std::make_unique<ui::MenuArray>(c.mnuPopup.get(), QString());
  c.mnuKw->Load(1);
  c.mnuKw->Load(2);
  c.mnuPopup->addEntry(QStringLiteral("-"));
  c.mnuClip = c.mnuPopup->addEntry(QString());
  for (int i = 0; i < 3; ++i) {
    c.mnuFieldB->item(i)->action()->setObjectName(QStringLiteral("mnuFieldB(%1)").arg(i));
    c.mnuKw->item(i)->action()->setObjectName(QStringLiteral("mnuKw(%1)").arg(i));
  }
  c.mnuClip->action()->setObjectName(QStringLiteral("mnuClip"));
  // The entries only name themselves; the command runs once the popup has closed.
  c.mnuFieldB->onClick = [this](int i) { c_->mnuPopup->Tag = QStringLiteral("fieldb%1").arg(i); };
  c.mnuKw->onClick = [this](int i) { c_->mnuPopup->Tag = QStringLiteral("kw%1").arg(i); };

  // Wiring: every change writes its key into the working copy at once.
  connect(c.MainTab, &QTabBar::currentChanged, this, [this](int i) { c_->pages->setCurrentIndex(i); });
  c.NameText->onChange = [this] { Write("name", parser_form_detail::B(c_->NameText->Text())); };
  c.SepText->onChange = [this] { Write("sep_text", parser_form_detail::B(c_->SepText->Text())); };
  c.BehCombo->onClick = [this] { Behaviour_Click(); };
  c.SepCheck->onClick = [this] { SepCheck_Click(); };
  for (int i = 0; i < 2; ++i) {
    QPlainTextEdit* box = c.kwText[i];
    // The key is copied into the handler, since this variable ends with the loop round while the
    // handler lives on.
    const std::string key = i == 0 ? "kw_good" : "kw_bad";
    connect(box, &QPlainTextEdit::textChanged, this, [this, box, key] { Write(key, parser_form_detail::ToCrLf(box->toPlainText()) + " "); });
  }
  connect(c.IncomeText, &QPlainTextEdit::textChanged, this,
          [this] { Write("text", parser_form_detail::ToCrLf(c_->IncomeText->toPlainText())); });
  connect(c.IncomeText, &QPlainTextEdit::customContextMenuRequested, this, [this](const QPoint& p) { ShowTestMenu(p); });
  // The rows name a target element only when no_records is 0, so this box changes their text and
  // the list is built again.
  c.actCheck[0]->onClick = [this] {
    Write("no_records", c_->actCheck[0]->Value() == 1 ? "1" : "0");
    FillFieldList();
  };
  c.actCheck[1]->onClick = [this] { Write("act_use", c_->actCheck[1]->Value() == 1 ? "1" : "0"); };
  c.actLab->onClick = [this] { ActButt_Click(); };
  c.ActButt->onClick = [this] { ActButt_Click(); };
  c.fieldsList->onClick = [this] { SelectionChanged(); };
  // A double click reaches the list even when the Edit button is disabled, so the button's state
  // is asked here.
  connect(c.fieldsList, &QListWidget::itemDoubleClicked, this, [this] {
    if (c_->fieldEdit->isEnabled()) fieldEdit_Click();
  });
  c.fieldAdd->onClick = [this] { fieldAdd_Click(); };
  c.fieldEdit->onClick = [this] { fieldEdit_Click(); };
  c.fieldDel->onClick = [this] { fieldDel_Click(); };
  c.TestButt->onClick = [this] { TestButt_Click(); };
  c.OkButt->onClick = [this] { OkButt_Click(); };
  c.CancelButt->onClick = [this] { CancelButt_Click(); };
  c.HelpButt->onClick = [] { ShowHelpTopic("parser.htm"); };
  c.DelParser->onClick = [this] { DelParser_Click(); };
  resize(620, 640);
}

// Sets the captions in the program's language. Entries 0 and 1 of the field group are left out:
// they contain the name of the selected field's target, and SelectionChanged writes them.
void ParserForm::ApplyTexts() {
  using parser_form_detail::T;
  ParserFormControls& c = *c_;
  for (int i = 0; i < 4; ++i) c.MainTab->setTabText(i, T(2051, i));
  c.mainLab[0]->setCaption(T(2054, 0));
  c.mainLab[1]->setCaption(T(2054, 1));
  c.mainLab[2]->setCaption(T(2055, 0));
  c.SepCheck->setText(T(2054, 2));
  // The order of these two rows has a meaning: Behaviour_Click stores row 0 as new_rec "0" and row
  // 1 as "1".
  c.BehCombo->Clear();
  c.BehCombo->AddItem(T(2063, 0));
  c.BehCombo->AddItem(T(2063, 1));
  for (int i = 0; i < 4; ++i) c.kwHead[i]->setCaption(T(2056, i));
  c.fieldsLab->setCaption(T(2059, 0));
  c.fieldAdd->setCaption(T(2060, 0));
  c.fieldDel->setCaption(T(2060, 1));
  c.fieldEdit->setCaption(T(2060, 2));
  c.actCheck[0]->setText(T(2080, 0));
  c.actCheck[1]->setText(T(2080, 1));
  c.ActButt->setCaption(T(1350, 2));
  c.incomeHead->setCaption(T(2052, 0));
  c.incomeLab->setCaption(T(2055, 1));
  c.TestButt->setCaption(T(2052, 1));
  c.OkButt->setCaption(T(3, 0));
  c.CancelButt->setCaption(T(4, 0));
  c.HelpButt->setCaption(T(5, 0));
  c.DelParser->setCaption(T(2067, 1));
  c.mnuFieldB->item(2)->setCaption(T(2057, 4));
  c.mnuKw->item(0)->setCaption(T(2057, 0));
  c.mnuKw->item(1)->setCaption(T(2057, 1));
  c.mnuKw->item(2)->setCaption(T(2054, 3));
  c.mnuClip->setCaption(T(2057, 5));
}

void ParserForm::Write(const std::string& key, const std::string& value) { ParSet(ParserProps, key, value); }

// Loads a definition into the controls. ParserProps is set first, because everything after it
// reads from there and the handlers wired in Build write back into it while the boxes are being
// filled.
void ParserForm::Init(const std::string& definition, const std::string& incoming, bool deleteAllowed) {
  using namespace parser_form_detail;
  ParserFormControls& c = *c_;
  Engine& e = Eng();
  CancelMark.clear();
  ParserProps = definition;
  const int32_t index = e.FindFormIndex(Num(ParserProps, "form_id"));
  // The slot counts from 1 and 0 means no form: index 3 becomes slot 4, and an unknown form leaves
  // the name in the title empty.
  formSlot_ = index >= 0 ? index + 1 : 0;
  setWindowTitle(Q(FillPlaceholder(txtGetBytes(2050, 0), formSlot_ > 0 ? e.FormTable[static_cast<size_t>(formSlot_)].name : std::string())));
  c.NameText->setTextValue(Q(ParGet(ParserProps, "name")));
  c.SepText->setTextValue(Q(ParGet(ParserProps, "sep_text")));
  c.SepCheck->setValue(Num(ParserProps, "sep") == 1 ? 1 : 0);
  // Filling a box counts as a change of it: the keyword lists get their trailing blank.
  for (int i = 0; i < 2; ++i) {
    const std::string key = i == 0 ? "kw_good" : "kw_bad";
    const QString text = Q(ParGet(ParserProps, key));
    // Setting the same text again need not signal a change, so in that case the key is written by
    // hand. Otherwise the box's own handler does it, and both ways end with CR LF breaks and the
    // blank.
    if (c.kwText[i]->toPlainText() == text) Write(key, ToCrLf(text) + " ");
    else c.kwText[i]->setPlainText(text);
  }
  incomingEmpty_ = incoming.empty();
  // The entry for disallowed keywords is offered only when the window was opened without an
  // incoming text.
  c.mnuKw->item(1)->setVisible(incomingEmpty_);
  c.BehCombo->setListIndex(Num(ParserProps, "new_rec") == 1 ? 1 : 0);
  // An incoming text replaces the one stored in the definition; an empty one leaves the stored
  // text in place.
  if (!incoming.empty()) Write("text", incoming);
  {
    const std::string text = ParGet(ParserProps, "text");
    c.IncomeText->setPlainText(Q(text));
    // Filling the box made its handler store the text as the box gives it, with converted breaks.
    // This puts the original bytes back, so opening the window alone does not change the key.
    Write("text", text);
  }
  c.actLab->setCaption(Q(DescribeAction(ParGet(ParserProps, "act_value"), false)));
  c.actCheck[0]->setValue(Num(ParserProps, "no_records") == 1 ? 1 : 0);
  c.actCheck[1]->setValue(Num(ParserProps, "act_use") == 1 ? 1 : 0);
  // Gives the key a plain "0" or "1" even when the definition had none.
  Write("act_use", c.actCheck[1]->Value() == 1 ? "1" : "0");
  c.DelParser->setVisible(deleteAllowed);
  FillFieldList();
  // Sets the enabled states and, through SepCheck_Click, stores "sep" from the check box. That is
  // why the box had to be filled further up.
  Behaviour_Click();
  SelectTab(0);
  c.pages->setCurrentIndex(0);
}

// No selected row counts as row 0. The separator belongs to row 1 alone, so the check box follows
// the row, and SepCheck_Click is called because the separator text depends on both controls.
void ParserForm::Behaviour_Click() {
  ParserFormControls& c = *c_;
  const int index = std::max(0, c.BehCombo->ListIndex());
  Write("new_rec", index == 1 ? "1" : "0");
  c.SepCheck->setEnabled(index == 1);
  SepCheck_Click();
}

// The tick is stored even while the box is disabled, so it survives a change of behaviour and
// back. The text and the pop-up entry for the separator need both: a ticked and an enabled box.
void ParserForm::SepCheck_Click() {
  ParserFormControls& c = *c_;
  const bool ticked = c.SepCheck->Value() == 1;
  Write("sep", ticked ? "1" : "0");
  c.SepText->setEnabled(ticked && c.SepCheck->isEnabled());
  c.mnuKw->item(2)->setEnabled(c.SepText->isEnabled());
}

// Rebuilds the list from the definition. The selected row is read before Clear, which would lose
// it.
void ParserForm::FillFieldList() {
  using namespace parser_form_detail;
  ParserFormControls& c = *c_;
  const int keep = c.fieldsList->ListIndex();
  c.fieldsList->Clear();
  const int n = Num(ParserProps, "field_n");
  // The count comes from the definition's text, so the number of rows built is capped whatever it
  // says.
  for (int i = 0; i < n && i < 10000; ++i) {
    // The boundaries show as stored, [BR] and all; each row is three lines high.
    c.fieldsList->AddItem(Q(ParserFieldRowText(ParserProps, i)));
    c.fieldsList->item(i)->setSizeHint(QSize(0, 3 * c.fieldsList->fontMetrics().height() + 4));
  }
  // Deleting the last of five rows keeps index 4 and selects row 3; with nothing selected before,
  // row 0 is taken. The test on n matters, as a clamp with an upper bound of -1 is undefined.
  if (n > 0) c.fieldsList->setListIndex(std::clamp(keep, 0, n - 1));
  // Called directly, because an empty list selects nothing and the buttons would keep their old
  // state.
  SelectionChanged();
}

// Matches the Edit and Delete buttons and the two boundary entries of the pop-up to the selected
// field. Without a target element the placeholder in the captions is filled with an empty name.
void ParserForm::SelectionChanged() {
  using namespace parser_form_detail;
  ParserFormControls& c = *c_;
  const bool any = Num(ParserProps, "field_n") > 0;
  std::string name;
  if (any) {
    const FormElement* el = TargetElement(ParserProps, std::max(0, c.fieldsList->ListIndex()));
    if (el != nullptr) name = el->name;
  }
  for (int i = 0; i < 2; ++i) {
    c.mnuFieldB->item(i)->setVisible(any);
    c.mnuFieldB->item(i)->setCaption(Q(FillPlaceholder(txtGetBytes(2057, 2 + i), name)));
  }
  c.fieldEdit->setEnabled(any);
  c.fieldDel->setEnabled(any);
}

// The page is set as well, since the tab bar signals only a real change of its index.
void ParserForm::SelectTab(int index) {
  c_->MainTab->setCurrentIndex(index);
  c_->pages->setCurrentIndex(index);
}

int ParserForm::CurrentTab() const { return c_->MainTab->currentIndex(); }

// Runs the test text through the working copy as it stands, unsaved edits included. The log
// appears only when ParseText returns true.
void ParserForm::TestButt_Click() {
  if (ParseText(parser_form_detail::ToCrLf(c_->IncomeText->toPlainText()), Eng().RecordNow, ParserProps, true))
    ShowMessageBox(ParserTestLog(), kMbInformation);
}

// Accepts the definition after three checks: an allowed keyword, at least one field, and a test
// text that ParseText takes. A failed check leaves the window open, and the first two also show
// the tab concerned. Delete and Yes in the close question end here too.
void ParserForm::OkButt_Click() {
  using namespace parser_form_detail;
  ParserFormControls& c = *c_;
  if (TrimBlanks(ParGet(ParserProps, "kw_good")).empty()) {
    ShowMessageBox(txtGet(2055, 3), kMbWarning);
    SelectTab(1);
    c.kwText[0]->setFocus();
    return;
  }
  if (c.fieldsList->ListCount() == 0) {
    ShowMessageBox(txtGet(2061, 1), kMbWarning);
    SelectTab(2);
    return;
  }
  if (!ParseText(ToCrLf(c.IncomeText->toPlainText()), Eng().RecordNow, ParserProps, true)) {
    ShowMessageBox(txtGetBytes(2055, 2) + ParserTestLog(), kMbInformation);
    return;
  }
  // Needed when the close box led here, as closeEvent has already set the mark to "1".
  CancelMark.clear();
  accept();
}

void ParserForm::CancelButt_Click() {
  CancelMark = "1";
  reject();
}

// The wish to delete travels as a key of the definition itself, so the window has to end as
// accepted: any other ending is returned as cancelled.
void ParserForm::DelParser_Click() {
  if (ShowMessageBox(txtGet(2067, 2), kMbYesNoCancel + kMbWarning) != kIdYes) return;
  Write("delete", "1");
  OkButt_Click();
}

// The event is ignored and the answer decides: 6 (Yes) goes through the checks of OK, 7 (No)
// rejects, anything else keeps the window open. The mark is set beforehand and stays "1" until OK
// clears it.
void ParserForm::closeEvent(QCloseEvent* event) {
  CancelMark = "1";
  event->ignore();
  const int answer = ShowMessageBox(txtGet(2067, 0), kMbYesNoCancel + kMbQuestion);
  if (answer == 6) OkButt_Click();
  else if (answer == 7) reject();
}

void ParserForm::ActButt_Click() {
  std::string filter;
  // The filter is there to fill the parameter; its value is not read afterwards.
  const std::string action = EditAction(ParGet(ParserProps, "act_value"), parser_form_detail::Num(ParserProps, "form_id"), filter,
                                        "parser" + ParserProps);
  Write("act_value", action);
  c_->actLab->setCaption(parser_form_detail::Q(DescribeAction(action, false)));
}

// Appends a field without a target element that spans the whole text, then hands it to the wizard
// if there is one. The list is filled before as well, so the new row is visible while the wizard
// runs.
void ParserForm::fieldAdd_Click() {
  using parser_form_detail::Num;
  AddParserField(ParserProps, 0, "[BEGIN]", "[END]");
  FillFieldList();
  const int n = Num(ParserProps, "field_n");
  // A field the wizard does not finish is dropped by lowering the count. With two fields before,
  // the count is 3, the wizard gets index 2, and a refusal sets the count back to 2.
  if (FieldWizard() && !FieldWizard()(ParserProps, n - 1)) ParSet(ParserProps, "field_n", std::to_string(n - 1));
  FillFieldList();
  c_->fieldsList->setListIndex(Num(ParserProps, "field_n") - 1);
}

// With a wizard the whole field is edited; without one, only its target element is picked, where
// -1 means that nothing was chosen. The list is rebuilt only after a change.
void ParserForm::fieldEdit_Click() {
  using parser_form_detail::Num;
  if (Num(ParserProps, "field_n") <= 0) return;
  const int row = std::max(0, c_->fieldsList->ListIndex());
  bool done = false;
  if (FieldWizard()) {
    done = FieldWizard()(ParserProps, row);
  } else {
    const std::string key = "field_id" + std::to_string(row);
    const int32_t id = PickFormElement(Num(ParserProps, "form_id"), Num(ParserProps, key), txtGetBytes(2061, 0), std::string(),
                                       std::string(), -1);
    if (id != -1) {
      ParSet(ParserProps, key, std::to_string(id));
      done = true;
    }
  }
  if (!done) return;
  FillFieldList();
  c_->fieldsList->setListIndex(row);
}

void ParserForm::fieldDel_Click() {
  if (parser_form_detail::Num(ParserProps, "field_n") <= 0) {
    QApplication::beep();
    return;
  }
  // Without a selected row the first field is deleted. The refill then selects the nearest row
  // that is left.
  DeleteParserField(ParserProps, std::max(0, c_->fieldsList->ListIndex()));
  FillFieldList();
}

// Returns the marked part of the test text with CR LF breaks, or with [BR] unless keepBreaks is
// set. When nothing is left it shows the message itself, so callers just return on an empty
// result.
std::string ParserForm::GetTestSelection(bool trim, bool keepBreaks) {
  using namespace parser_form_detail;
  const QTextCursor cursor = c_->IncomeText->textCursor();
  const QString all = c_->IncomeText->toPlainText();
  const int s = cursor.selectionStart();
  // Cut from the QString before the conversion, because the cursor counts characters of the box
  // and not bytes with CR LF.
  std::string sel = ToCrLf(all.mid(s, cursor.selectionEnd() - s));
  if (trim) sel = TrimBlanks(sel);
  if (!keepBreaks) ReplaceText(sel, "\r\n", "[BR]", false);
  if (sel.empty()) {
    ShowMessageBox(txtGet(2058, 0), kMbInformation);
    return {};
  }
  return sel;
}

// Entries 0 and 1 store the selection as the left or right boundary of the selected field. Entry 2
// makes a new field for a picked element, with boundaries taken from the text around the
// selection.
void ParserForm::mnuFieldB_Click(int index) {
  using namespace parser_form_detail;
  std::string sel = GetTestSelection(false, true);
  if (sel.empty()) return;
  if (index < 2) {
    const int row = std::max(0, c_->fieldsList->ListIndex());
    SelectTab(2);
    ReplaceText(sel, "\r\n", "[BR]", false);
    Write((index == 0 ? "field_bl" : "field_br") + std::to_string(row), sel);
    FillFieldList();
    c_->fieldsList->setListIndex(row);
    return;
  }
  SelectTab(2);
  const int32_t id = PickFormElement(Num(ParserProps, "form_id"), -1, txtGetBytes(2061, 0), std::string(), std::string(), -1);
  // Nothing has been added to the definition yet, so leaving here changes nothing.
  if (id == -1) return;
  const QTextCursor cursor = c_->IncomeText->textCursor();
  const QString all = c_->IncomeText->toPlainText();
  const std::string text = ToCrLf(all);
  // The cursor counts a break as one character, the converted text as two bytes. In "ab\ncd" with
  // "cd" marked the cursor starts at 3, while the offset in the CR LF text is 4, so start and
  // length are measured on converted pieces.
  const int s = static_cast<int>(ToCrLf(all.left(cursor.selectionStart())).size());
  const int l = static_cast<int>(ToCrLf(all.mid(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart())).size());
  std::string left, right;
  SelectionBoundaries(text, s, l, left, right);
  AddParserField(ParserProps, id, left, right);
  FillFieldList();
  const int n = Num(ParserProps, "field_n");
  if (FieldWizard() && !FieldWizard()(ParserProps, n - 1)) ParSet(ParserProps, "field_n", std::to_string(n - 1));
  FillFieldList();
}

void ParserForm::mnuKw_Click(int index) {
  using namespace parser_form_detail;
  const std::string sel = GetTestSelection(true, false);
  if (sel.empty()) return;
  if (index == 2) {
    c_->SepText->setTextValue(Q(sel));
    return;
  }
  SelectTab(1);
  QPlainTextEdit* box = c_->kwText[index];
  const std::string listed = ToCrLf(box->toPlainText());
  // Both sides are framed with breaks so that a part of a longer keyword is no match: "art" is not
  // found in "party". Lower case on both sides makes "Art" and "art" equal.
  if (LowerText("\r\n" + TrimBlanks(listed) + "\r\n").find(LowerText("\r\n" + sel + "\r\n")) != std::string::npos) {
    ShowMessageBox(txtGet(2058, 1), kMbInformation);
    return;
  }
  // For an empty box the joined text starts with a break, and the empty first line is removed by
  // the normalizing. Setting the text runs the box's handler, which stores the key.
  box->setPlainText(Q(NormalizeKeywordList(listed + "\r\n" + sel)));
  QTextCursor cursor = box->textCursor();
  cursor.setPosition(std::max(0, static_cast<int>(box->toPlainText().size()) - 1));
  box->setTextCursor(cursor);
}

// Splits the word set by the chosen entry into group and index: "fieldb1" calls
// mnuFieldB_Click(1), "kw2" calls mnuKw_Click(2). Any other word does nothing.
void ParserForm::ShowTestMenu(const QPoint& at) {
  const QPoint global = c_->IncomeText->mapToGlobal(at);
  const QString word = ui::popupMenu(*c_->mnuPopup, &global);
  if (word.startsWith(QLatin1String("fieldb"))) mnuFieldB_Click(word.mid(6).toInt());
  else if (word.startsWith(QLatin1String("kw"))) mnuKw_Click(word.mid(2).toInt());
}

void RegisterParserEditor() {
  ParserEditorHook() = [](const std::string& parser, const std::string& test, bool deleteAllowed) {
    // The pointer turns null if the window is destroyed while it runs, for example together with
    // its parent. The answer is then a cancelled one without a definition.
    QPointer<ParserForm> form = new ParserForm(QApplication::activeWindow());
    form->Init(parser, test, deleteAllowed);
    platform::dialogs::RunModal(*form);
    ParserEditorAnswer answer;
    if (form) {
      // Copied even after a cancel, so the caller has to look at the mark before it uses the
      // definition.
      answer.parser = form->ParserProps;
      // A window closed without its own buttons counts as cancelled.
      answer.cancelMark = form->result() == QDialog::Accepted ? form->CancelMark : std::string("1");
      delete form;
    } else {
      answer.cancelMark = "1";
    }
    return answer;
  };
}

}  // namespace qen
