// The dialog start protocol, the generic input dialog and the shared text helpers.
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTextBrowser>
#include <QPlainTextEdit>
#include <QUrl>

#include "app/commands/dialog_protocol.h"
#include "app/commands/engine_commands.h"
#include "app/commands/help_texts.h"
#include "app/commands/help_window.h"
#include "app/commands/input_form.h"
#include "app/commands/tests/commands_test_support.h"
#include "app/core/language_texts.h"
#include "platform/ui/form_controls.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using ui::DialogDriver;

class InputDialogsTest : public CommandsTest {};

// Fills Text1 (or MText) and clicks OK, as a user does.
Answer Type(const QString& text) {
  return Answer::Modal(1, [text](QDialog& d) {
    if (!DialogDriver::setField(d, "Text1", text)) DialogDriver::setField(d, "MText", text);
    EXPECT_TRUE(DialogDriver::clickButton(d, "OkButt"));
  });
}

TEST_F(InputDialogsTest, AskTextAnswersAndCancels) {
  struct Case {
    const char* what;
    Answer answer;
    std::string result;
    std::string cancel;
  };
  std::vector<Case> cases;
  cases.push_back({"typed and OK", Type("Flat 12"), "Flat 12", ""});
  cases.push_back({"Cancel button", Answer::Modal(2, [](QDialog& d) { DialogDriver::clickButton(d, "CancelButt"); }),
                   "start", "1"});
  cases.push_back({"typed, then the close box", Answer::Modal(2, [](QDialog& d) {
                     DialogDriver::setField(d, "Text1", "lost");
                     d.close();
                   }),
                   "start", "1"});
  cases.push_back({"Esc", Answer::Modal(2, [](QDialog& d) { d.reject(); }), "start", "1"});
  cases.push_back({"Enter in the text box", Answer::Modal(1, [](QDialog& d) {
                     auto* box = d.findChild<ui::TextBox*>("Text1");
                     box->setText("by Enter");
                     QTest::keyClick(box, Qt::Key_Return);
                   }),
                   "by Enter", ""});
  cases.push_back({"a scripted cancel without a button", Answer::Cancel(), "start", "1"});
  for (Case& c : cases) {
    Dialogs().gInputCancel = "stale";
    script_.Add(c.answer);
    EXPECT_EQ(AskText("Which room?", "start"), c.result) << c.what;
    EXPECT_EQ(Dialogs().gInputCancel, c.cancel) << c.what;
    EXPECT_EQ(OpenInputDialogs(), 0) << c.what;
  }
}

TEST_F(InputDialogsTest, PresetAnswersComeFirstAndAScopeTakesThemBack) {
  {
    PresetAnswerScope preset("copy - clone", 2);
    Dialogs().gInputCancel = "1";
    EXPECT_EQ(AskText("Name?", "x"), "copy - clone");
    EXPECT_EQ(Dialogs().gInputCancel, "");
    EXPECT_EQ(AskText("Name?", "x"), "copy - clone");
    script_.Add(Type("asked"));
    EXPECT_EQ(AskText("Name?", "x"), "asked");
  }
  // A preset that an action never used is gone once its scope ends, even on an early exit.
  try {
    PresetAnswerScope preset("secret answer");
    throw std::runtime_error("the action failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(Dialogs().gPresetInputCount, 0);
  script_.Add(Type("typed"));
  EXPECT_EQ(AskText("Password?", "", true), std::optional<std::string>("typed"));
}

TEST_F(InputDialogsTest, ModesShowTheirControls) {
  // Password: masked; a filter longer than one character: the browse button; multi-line:
  // the browsed path lands in the hidden one-line box and the answer is the long text.
  script_.Add(Answer::Modal(1, [](QDialog& d) {
    auto& form = static_cast<InputForm&>(d);
    EXPECT_EQ(form.Text1->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(form.BrowseButt->isHidden());
    EXPECT_TRUE(form.MText->isHidden());
    form.Text1->setText("pw");
    form.OkButt->click();
  }));
  EXPECT_EQ(AskText("Password", "", true, "x"), "pw");
  script_.Add(PressButton("CancelButt"));
  EXPECT_EQ(AskText("Password", "", true), std::nullopt);

  script_.Add(Answer::Modal(1, [](QDialog& d) {
    auto& form = static_cast<InputForm&>(d);
    EXPECT_FALSE(form.BrowseButt->isHidden());
    EXPECT_EQ(TagOf(form.BrowseButt), "Text|*.txt");
    EXPECT_TRUE(form.Text1->isHidden());
    EXPECT_EQ(form.MText->toPlainText(), "line 1\nline 2");
    form.BrowseButt->click();
    EXPECT_EQ(form.Text1->text(), "/tmp/notes.txt");
    form.MText->setPlainText("new\nlines");
    form.OkButt->click();
  }));
  script_.Add(Answer::Files({"/tmp/notes.txt"}));
  EXPECT_EQ(AskText("Notes", "line 1\r\nline 2", false, "Text|*.txt", true), "new\r\nlines");
}

TEST_F(InputDialogsTest, ChoicesConfirmAtOnceAndCancelGivesMinusOne) {
  script_.Add(Answer::Modal(1, [](QDialog& d) {
    auto& form = static_cast<InputForm&>(d);
    EXPECT_TRUE(form.TValOpt[0]->Value());  // the initial choice does not close the dialog
    EXPECT_TRUE(form.TValOpt[2]->isHidden());
    form.TValOpt[1]->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
  }));
  EXPECT_EQ(AskChoice2("Keep?", "Yes", "No"), 1);
  script_.Add(Answer::Modal(2, [](QDialog& d) {
    auto& form = static_cast<InputForm&>(d);
    EXPECT_FALSE(form.TValOpt[2]->isHidden());
    // The third option gets 360 twips more; the buttons follow the bottom edge.
    EXPECT_EQ(ClientTwips(&form).height(), 1680 + 360);
    EXPECT_NEAR(TwipsGeometry(form.OkButt).y(), 1680 + 360 - 375 - 100, 14);
    d.close();
  }));
  EXPECT_EQ(AskChoice3("Which?", "a", "b", "c"), -1);
  EXPECT_EQ(Dialogs().gInputCancel, "1");
}

TEST_F(InputDialogsTest, NestedInputDialogsCascade) {
  QPoint outer, inner;
  script_.Add(Answer::Modal(1, [&](QDialog& d) {
    outer = d.pos();
    script_.Add(Answer::Modal(1, [&](QDialog& d2) {
      inner = d2.pos();
      DialogDriver::clickButton(d2, "OkButt");
    }));
    AskText("inner", "");
    DialogDriver::clickButton(d, "OkButt");
  }));
  AskText("outer", "");
  // 400 twips are 26.7 pixels: each edge lands on its own pixel.
  EXPECT_NEAR((inner - outer).x() * 15, 400, 15);
  EXPECT_NEAR((inner - outer).y() * 15, 400, 15);
}

TEST_F(InputDialogsTest, VariableNamesJoinTheGlobalList) {
  std::string names = "price";
  CHosts().globalVarNames = [&names] { return &names; };
  struct Case {
    QString typed;
    bool tick;
    std::string list;
  };
  const std::vector<Case> cases = {
      {"  MyVar ", true, "price\r\nmyvar"},  // trimmed and lower-cased in the list
      {"CaNcEl", true, "price\r\nmyvar"},
      {"PRICE", true, "price\r\nmyvar"},     // already there
      {"other", false, "price\r\nmyvar"},    // box not ticked
  };
  for (const Case& c : cases) {
    script_.Add(Answer::Modal(1, [&c](QDialog& d) {
      auto& form = static_cast<InputForm&>(d);
      EXPECT_FALSE(form.VarButt->isHidden());
      EXPECT_EQ(form.Label1->Caption(), txtGet(2150, 1));
      form.Text1->setText(c.typed);
      form.GlobVarCheck->setValue(c.tick ? 1 : 0);
      form.OkButt->click();
    }));
    // The answer keeps what was typed.
    EXPECT_EQ(AskTextWithVars("start", ""), c.typed.toStdString());
    EXPECT_EQ(names, c.list) << c.typed.toStdString();
  }
}

// Asked for a variable name, the global-variable box reads as an option of the name: it
// stands under the name's field, lined up with it, clear of the prompt and the buttons.
TEST_F(InputDialogsTest, TheGlobalVariableBoxStandsUnderTheNameField) {
  script_.Add(Answer::Modal(2, [](QDialog& d) {
    auto& form = static_cast<InputForm&>(d);
    const QRect box = form.GlobVarCheck->geometry();
    const QRect field = form.Text1->geometry();
    ASSERT_FALSE(form.GlobVarCheck->isHidden());
    EXPECT_GE(box.top(), field.bottom()) << "the box floats above the field";
    EXPECT_EQ(box.left(), field.left());
    EXPECT_GE(box.width(), form.GlobVarCheck->sizeHint().width()) << "the caption is cut";
    EXPECT_TRUE(form.rect().contains(box));
    EXPECT_FALSE(box.intersects(form.Label1->geometry()));
    for (QWidget* b : {static_cast<QWidget*>(form.VarButt), static_cast<QWidget*>(form.OkButt),
                       static_cast<QWidget*>(form.CancelButt)}) {
      SCOPED_TRACE(b->objectName().toStdString());
      EXPECT_GT(b->geometry().top(), box.bottom());
      EXPECT_TRUE(form.rect().contains(b->geometry()));
      EXPECT_EQ(b->geometry().top(), form.OkButt->geometry().top()) << "the buttons share a row";
    }
    form.CancelButt->click();
  }));
  EXPECT_EQ(AskTextWithVars("room_price", ""), "room_price");
}

TEST_F(InputDialogsTest, ShowFormModalRefusesADialogOnScreenWithoutSettingItUp) {
  InputForm form;
  int setups = 0;
  form.actText()->onChange = [&setups] { ++setups; };
  form.show();
  script_.Add(Answer::Press(1));
  EXPECT_FALSE(ShowFormModal(&form, 7));
  EXPECT_EQ(setups, 0);
  ASSERT_EQ(script_.Log().size(), 1u);
  EXPECT_EQ(script_.Log()[0].text, "12 Options form already showed.");
  form.hide();
  script_.Add(Answer::Modal(2));
  EXPECT_TRUE(ShowFormModal(&form, 7));
  EXPECT_EQ(setups, 1);
  EXPECT_EQ(form.Mode(), "7");
}

TEST_F(InputDialogsTest, ADialogDeletedWhileItRunsIsNotTouchedAfterwards) {
  auto* form = new InputForm;
  script_.Add(Answer::Modal(1, [](QDialog& d) { delete &d; }));
  QPointer<ProtocolDialog> guard(form);
  EXPECT_EQ(ActTextTrigger(guard, "text"), QDialog::Rejected);
  EXPECT_TRUE(guard.isNull());
}

// The protocol's start control carries the mode and the start token; the user never sees
// it, whatever the dialog built over the protocol shows.
class BareProtocolDialog : public ProtocolDialog {
 public:
  BareProtocolDialog() {
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OkButt"));
    ok->setGeometry(120, 60, 80, 26);
    connect(ok, &QPushButton::clicked, this, [this] { OkClick(); });
    resize(220, 100);
  }
  void OkClick() override { Finish(true); }
  int inits = 0;

 protected:
  void Init() override { ++inits; }
};

TEST_F(InputDialogsTest, TheStartControlStaysHiddenFromTheUser) {
  BareProtocolDialog form;
  script_.Add(Answer::Modal(1, [](QDialog& d) {
    // An abstract base: it has no window of its own to look at, so no gallery picture.
    EXPECT_FALSE(static_cast<ProtocolDialog&>(d).actText()->isVisible());
  }));
  ActTextTrigger(&form, QStringLiteral("1"));
  EXPECT_EQ(form.inits, 1);
  EXPECT_EQ(form.Mode(), "1");
  EXPECT_FALSE(form.actText()->isVisible());
}

TEST(PlaceDialogTest, BesideTheFormulaEditorOrCentred) {
  const QSize screen(19200, 14400);
  struct Case {
    const char* what;
    bool editor;
    QRect editorRect;
    QSize window;
    QPoint at;
  };
  const std::vector<Case> cases = {
      {"no editor: centred", false, {}, {4000, 3000}, {7600, 5700}},
      {"right of the editor", true, {1000, 1000, 6000, 8000}, {4000, 3000}, {7000, 1000}},
      {"editor at the right edge: flush right", true, {14000, 1000, 5000, 8000}, {4000, 3000}, {15200, 1000}},
      {"too tall below the top: bottoms aligned", true, {1000, 9000, 6000, 5000}, {4000, 6000}, {7000, 8000}},
      {"taller than the editor's bottom: above the screen", true, {1000, 1000, 6000, 3000}, {4000, 15000}, {7000, -11000}},
  };
  for (const Case& c : cases) EXPECT_EQ(PlaceDialogPosition(c.editor, c.editorRect, c.window, screen), c.at) << c.what;
}

TEST(HelpTextsTest, FontTexts) {
  ui::test::app();
  const FontSpec narrow{QStringLiteral("Arial Narrow"), 10, true, false};
  EXPECT_EQ(FontSpecToText(narrow), "True\rFalse\rArial Narrow\r10");
  for (const FontSpec& f : {narrow, FontSpec{QStringLiteral("Times"), 72, false, true}})
    EXPECT_EQ(FontSpecFromText(FontSpecToText(f)), f);
  const FontSpec twoParts = FontSpecFromText("True\rTrue");
  EXPECT_TRUE(twoParts.bold && twoParts.italic);

  const std::string bold = txtGetBytes(210, 1), italic = txtGetBytes(210, 2);
  EXPECT_EQ(FontSpecCaption({QStringLiteral("Eighteen_chars_xxx"), 9, true, true}, 1),
            "Eighteen_chars_xxx, 9 " + bold + " " + italic);
  EXPECT_EQ(FontSpecCaption({QStringLiteral("Nineteen_chars_xxxx"), 9, false, false}, 0),
            txtGetBytes(210, 0) + " Nineteen_chars_x... , 9");
}

TEST(HelpTextsTest, ListsAndCharacterCodes) {
  EXPECT_EQ(ListItemIndex("one;Two;three", "two"), 1);
  EXPECT_EQ(ListItemIndex("one; two", "two"), -1);  // blanks count
  EXPECT_EQ(ListItemIndex("", ""), -1);
  EXPECT_EQ(CharCodesText(""), "");
  EXPECT_EQ(CharCodesText("abc"), "97:98:99");
  EXPECT_EQ(CharCodesText("\x80"), "128");  // the euro sign of the single-byte page
  EXPECT_EQ(CharCodesToText("97:98:99"), "abc");
}

// Help shows in the program's own window, with no web browser needed: the page of the
// help folder, a link to another page followed inside the window; a page that is not there
// is said.
TEST_F(InputDialogsTest, HelpShowsAPageOfTheHelpFolderInItsOwnWindowOrSaysItIsMissing) {
  std::vector<QString> opened;
  CHosts().openDocument = [&opened](const QString& path) {
    opened.push_back(path);
    return true;
  };
  CHosts().showHelpPage = [](const QString& path) { ShowHelpWindow(path); };  // as the program registers it
  const QString folder = QString::fromStdString(HelpFolder());
  QDir().mkpath(folder);
  const QString pages[] = {folder + "journeytest_a.htm", folder + "journeytest_b.htm"};
  {
    QFile a(pages[0]), b(pages[1]);
    ASSERT_TRUE(a.open(QIODevice::WriteOnly) && b.open(QIODevice::WriteOnly));
    a.write("<html><head><title>Scripts</title></head><body><h1>Scripts</h1><p>A script runs actions in "
            "turn.</p><p><a href=\"journeytest_b.htm\">Timers</a></p></body></html>");
    b.write("<html><head><title>Timers</title></head><body><h1>Timers</h1><p>A timer runs a script.</p></body></html>");
  }
  ShowHelpTopic("journeytest_a.htm");
  ShowHelpTopic("../../etc/journeytest_a.htm");  // only the page name counts
  HelpWindow* window = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* h = dynamic_cast<HelpWindow*>(w); h != nullptr && h->isVisible()) window = h;
  ASSERT_NE(window, nullptr) << "no help window shows";
  EXPECT_TRUE(opened.empty()) << "help went to the desktop";
  EXPECT_EQ(window->Browser()->source().toLocalFile(), pages[0]);
  EXPECT_TRUE(window->Browser()->toPlainText().contains("A script runs actions"));
  EXPECT_EQ(window->windowTitle(), "Scripts");
  ui::test::saveGallery(*window, "HelpWindow");
  emit window->Browser()->anchorClicked(QUrl("journeytest_b.htm"));
  EXPECT_EQ(window->Browser()->source().toLocalFile(), pages[1]);
  EXPECT_TRUE(window->Browser()->toPlainText().contains("A timer runs a script."));
  script_.Add(Answer::Press(1));
  ShowHelpTopic("no_such_page.htm");
  EXPECT_TRUE(script_.Log().back().text.contains("no_such_page.htm"));
  window->close();
  for (const QString& page : pages) QFile::remove(page);
}

// Receives the addresses a test's own handler is given, as a desktop's browser would.
class LinkCatcher : public QObject {
  Q_OBJECT
 public:
  QStringList opened;
 public slots:
  void open(const QUrl& url) { opened << url.toString(); }
};

// Home page and feedback: a program takes the address, or a plain message names it; with
// no program for it the call never ends in silence.
TEST_F(InputDialogsTest, ALinkNoProgramCanOpenIsNamedInAMessage) {
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", QByteArray("/nonexistent"));  // no desktop opener to be found
  script_.Add(Answer::Press(1));
  EXPECT_FALSE(OpenLinkOrSay("mailto:feedback@quenmain.example"));
  ASSERT_FALSE(script_.Log().empty());
  EXPECT_TRUE(script_.Log().back().text.contains("feedback@quenmain.example"));
  EXPECT_FALSE(script_.Log().back().text.contains("mailto:"));

  LinkCatcher catcher;
  QDesktopServices::setUrlHandler("https", &catcher, "open");
  const size_t shown = script_.Log().size();
  EXPECT_TRUE(OpenLinkOrSay("https://quenmain.example/"));
  QDesktopServices::unsetUrlHandler("https");
  EXPECT_EQ(catcher.opened, QStringList{"https://quenmain.example/"});
  EXPECT_EQ(script_.Log().size(), shown);  // no message when a program took it
  qputenv("PATH", path);
}

TEST_F(InputDialogsTest, Pictures) {
  {
    InputForm form;
    form.Label1->setCaption("Name of the new room:");
    form.SetInputMode("text");
    form.Text1->show();
    form.Text1->setText("Garden suite");
    saveGallery(form, "InputForm");
  }
  {
    InputForm form;
    form.Label1->setCaption("Import the rooms as:");
    form.SetInputMode("3val");
    form.TValOpt[0]->setText("New records");
    form.TValOpt[1]->setText("Changes to existing records");
    form.TValOpt[2]->setText("Both");
    form.resize(form.width(), form.height() + 24);
    saveGallery(form, "InputForm", "3val");
  }
  {
    InputForm form;
    form.Label1->setCaption(txtGet(2150, 1));
    form.SetInputMode("text");
    form.Text1->show();
    form.Text1->setText("room_price");
    form.ShowVariableBox();
    saveGallery(form, "InputForm", "variable");
  }
}

}  // namespace
}  // namespace qen::test

#include "input_dialogs_test.moc"
