// The spelling dialog and the hunspell checker behind the host's questions.
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "controls/inputdialogs/input_control.h"
#include "controls/inputdialogs/placement.h"
#include "controls/inputdialogs/spell_checker.h"
#include "controls/inputdialogs/spell_form.h"
#include "controls/inputdialogs/tests/input_test_support.h"

namespace qen::entrafix {
namespace {

using input_test::whenShown;

const QString kCaptions = QStringLiteral(
    "Not in dictionary:\r\nChange to:\r\nSuggestions:\r\nSkip\r\nSkip All\r\nReplace\r\nReplace All\r\nAdd Word\r\n"
    "Cancel\r\nSpelling");

// Sends the four events of a real double click: press, release, double click, release. In a
// release event the set of buttons still held is already empty, so only the other two types report
// the left button as down.
void doubleClick(QWidget* w, QPoint pos) {
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
  }
}

// The remembered window position is shared by all controls, so SetUp resets it; otherwise the
// place where one test closed its dialog would decide where the next test's dialog opens.
class SpellDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::test::app();
    InputControl::ResetShared();
  }
  void TearDown() override { input_test::expectNoDriverFailures(); }
};

// InputSpell returns only once the dialog has closed, so each case acts from inside the shown
// form. The answer is a keyword, a line break and, for replace, replace_all and add, the text of
// the field; skip, skip_all and cancel carry nothing after the break.
TEST_F(SpellDialogTest, EachWayOfChoosingGivesItsResult) {
  struct Case {
    std::function<void(SpellForm&)> act;
    QString want;
    const char* what;
  };
  // The word is "house" and the list holds hose, horse and housed, so item(1) is "horse". The
  // field starts as "house": typing "s" at its end gives "houses", while Add Word and Enter return
  // it untouched.
  const Case cases[] = {
      {[](SpellForm& f) { f.SpellButt[0]->click(); }, "skip\r\n", "Skip"},
      {[](SpellForm& f) { f.SpellButt[1]->click(); }, "skip_all\r\n", "Skip All"},
      {[](SpellForm& f) { f.RepText->end(false); QTest::keyClicks(f.RepText, "s"); f.SpellButt[2]->click(); }, "replace\r\nhouses", "Replace after typing"},
      {[](SpellForm& f) { QTest::mouseClick(f.SugList->viewport(), Qt::LeftButton, {}, f.SugList->visualItemRect(f.SugList->item(1)).center()); f.SpellButt[3]->click(); },
       "replace_all\r\nhorse", "a suggestion, then Replace All"},
      {[](SpellForm& f) { f.SpellButt[4]->click(); }, "add\r\nhouse", "Add Word takes the text as it stands"},
      {[](SpellForm& f) { f.SpellButt[5]->click(); }, "cancel\r\n", "Cancel"},
      {[](SpellForm& f) { QTest::keyClick(f.RepText, Qt::Key_Return); }, "replace\r\nhouse", "Enter without a change replaces with the word"},
      {[](SpellForm& f) { QTest::mouseClick(f.SugList->viewport(), Qt::LeftButton, {}, f.SugList->visualItemRect(f.SugList->item(0)).center()); f.SugList->setFocus(); QTest::keyClick(f.SugList, Qt::Key_Return); }, "replace\r\nhose", "Enter in the list"},
      {[](SpellForm& f) { doubleClick(f.SugList->viewport(), f.SugList->visualItemRect(f.SugList->item(2)).center()); }, "replace\r\nhoused", "double click in the list"},
      {[](SpellForm& f) { QTest::keyClick(&f, Qt::Key_Escape); }, "cancel\r\n", "Escape"},
      {[](SpellForm& f) { f.close(); }, "cancel\r\n", "close box"},
      {[](SpellForm& f) { f.RepText->setText(QStringLiteral("  spaced  ")); f.SpellButt[2]->click(); }, "replace\r\n  spaced  ", "not trimmed"},
  };
  InputControl control;
  control.InitTexts(QStringLiteral("a\r\nb\r\nc"), QStringLiteral("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng"), kCaptions);
  for (const Case& c : cases) {
    // The action is registered before InputSpell is called, since afterwards nothing here runs
    // until the dialog is gone. The loop variable is a reference into the array, which is what
    // lets the address comparison below recognise the first case.
    whenShown<SpellForm>([&c, &cases](SpellForm& form) {
      // The window as the user first meets it: the word, its suggestions and the buttons.
      if (&c == &cases[0]) {
        const QString path = ui::test::outputFolder() + QStringLiteral("/SpellForm_word_and_suggestions.png");
        EXPECT_TRUE(form.grab().save(path)) << path.toStdString();
      }
      c.act(form);
    });
    EXPECT_EQ(control.InputSpell(QStringLiteral("house"), QStringLiteral("hose\r\nhorse\r\nhoused")), c.want) << c.what;
  }
}

// Replace and Replace All need a text that differs from the word, case included, so "colour"
// counts as a change from "Colour" and even an empty text does. Add Word needs a text that is not
// blank. The two rules are independent: three blanks allow replacing but not adding.
TEST_F(SpellDialogTest, ButtonsFollowTheReplacementText) {
  SpellForm form;
  form.Init(kCaptions);
  form.Fill(QStringLiteral("Colour"), QStringLiteral("Color\r\nColours"));
  struct Case { const char* text; bool replace; bool add; };
  const Case cases[] = {{"Colour", false, true}, {"Color", true, true}, {"colour", true, true}, {"   ", true, false}, {"", true, false}};
  for (const Case& c : cases) {
    form.RepText->setText(QString::fromLatin1(c.text));
    EXPECT_EQ(form.SpellButt[2]->isEnabled(), c.replace) << c.text;
    EXPECT_EQ(form.SpellButt[3]->isEnabled(), c.replace) << c.text;
    EXPECT_EQ(form.SpellButt[4]->isEnabled(), c.add) << c.text;
  }
  // A blank word switches Add Word off straight from Fill, before anyone edits the field.
  form.Fill(QStringLiteral("   "), QString());
  EXPECT_FALSE(form.SpellButt[4]->isEnabled());
}

TEST_F(SpellDialogTest, SuggestionLists) {
  InputControl control;
  control.InitTexts(QStringLiteral("a\r\nb\r\nc"), QStringLiteral("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng"), kCaptions);
  // Without suggestions the list is disabled, and Replace stays off until the text changes. The
  // word opens selected, so typing "teh" overwrites "the" rather than being added to it.
  whenShown<SpellForm>([](SpellForm& form) {
    EXPECT_FALSE(form.SugList->isEnabled());
    EXPECT_FALSE(form.SpellButt[2]->isEnabled());
    EXPECT_TRUE(form.RepText->hasSelectedText());
    QTest::keyClicks(form.RepText, "teh");
    form.SpellButt[2]->click();
  });
  EXPECT_EQ(control.InputSpell(QStringLiteral("the"), QString()), QStringLiteral("replace\r\nteh"));
  // The suggestions end in a line break, and the empty piece after it is kept as a third, empty
  // item: "word", "rod", "".
  whenShown<SpellForm>([](SpellForm& form) {
    EXPECT_EQ(form.SugList->count(), 3);
    EXPECT_EQ(form.SugList->item(2)->text(), QString());
    // The Down arrow released in the replacement field moves on to the list.
    // Activation is asynchronous; the window's own focus widget says where the focus went
    // whether or not the window became active in time.
    form.activateWindow();
    (void)QTest::qWaitForWindowActive(&form, 2000);
    form.RepText->setFocus();
    QTest::keyRelease(form.RepText, Qt::Key_Down);
    EXPECT_EQ(form.focusWidget(), form.SugList);
    EXPECT_EQ(form.RepText->text(), QStringLiteral("wrod"));  // focus alone picks nothing
    // Moving within the list, unlike merely entering it, copies the current suggestion into the
    // replacement field.
    QTest::keyClick(form.SugList, Qt::Key_Down);
    ASSERT_NE(form.SugList->currentItem(), nullptr);
    EXPECT_EQ(form.RepText->text(), form.SugList->currentItem()->text());
    input_test::savePicture(form, QStringLiteral("spelling_dialog"));
    form.SpellButt[0]->click();
  });
  EXPECT_EQ(control.InputSpell(QStringLiteral("wrod"), QStringLiteral("word\r\nrod\r\n")), QStringLiteral("skip\r\n"));
}

// Three openings in a row, each depending on where the one before was closed: centred at first,
// then at the stored place, then centred again because the stored place touched an edge. Their
// order matters.
TEST_F(SpellDialogTest, OpensWhereLastClosedUnlessAtAnEdge) {
  InputControl control;
  control.InitTexts(QStringLiteral("a\r\nb\r\nc"), QStringLiteral("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng"), kCaptions);
  // After the reset the position is 0, 0, which stands for nothing remembered yet.
  EXPECT_EQ(InputControl::rememberedSpellPosition(), QPoint(0, 0));
  QPoint centred;
  whenShown<SpellForm>([&centred](SpellForm& form) {
    centred = windowPositionTwips(form);
    // Sizes and positions are in twips, 1440 to the inch, so the form is centred as a window of
    // roughly 5.2 by 2.3 inches.
    EXPECT_EQ(centred, centredPlacement(QSize(7440, 3360), screenTwips()));
    moveToTwips(form, QPoint(1500, 3000));
    form.SpellButt[0]->click();
  });
  control.InputSpell(QStringLiteral("x"), {});
  EXPECT_EQ(InputControl::rememberedSpellPosition(), QPoint(1500, 3000));
  // A second control shares the remembered position.
  InputControl other;
  other.InitTexts({}, {}, kCaptions);
  whenShown<SpellForm>([](SpellForm& form) {
    EXPECT_EQ(windowPositionTwips(form), QPoint(1500, 3000));
    // Only the left coordinate is at the edge here; 3000 from the top would be fine by itself, yet
    // one coordinate of 0 is enough to bring back the centred placement.
    moveToTwips(form, QPoint(0, 3000));
    form.SpellButt[0]->click();
  });
  other.InputSpell(QStringLiteral("x"), {});
  whenShown<SpellForm>([centred](SpellForm& form) {
    EXPECT_EQ(windowPositionTwips(form), centred);
    form.SpellButt[0]->click();
  });
  control.InputSpell(QStringLiteral("x"), {});
}

// Captions fall back line by line, not all or nothing: a short list replaces the texts it has
// lines for and leaves the rest built in.
TEST_F(SpellDialogTest, MissingCaptionLinesKeepBuiltInTexts) {
  InputControl control;
  // No InitTexts at all: the dialog still works with its built-in captions.
  whenShown<SpellForm>([](SpellForm& form) {
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Spelling"));
    EXPECT_EQ(form.SpellButt[4]->text(), QStringLiteral("Add Word"));
    form.SpellButt[1]->click();
  });
  EXPECT_EQ(control.InputSpell(QStringLiteral("x"), {}), QStringLiteral("skip_all\r\n"));
  // Four lines reach the three labels and the first button, so SpellButt[1] is the first to keep
  // its own text.
  control.InitTexts({}, {}, QStringLiteral("Unknown:\r\nChange:\r\nHints:\r\nSkip it"));
  whenShown<SpellForm>([](SpellForm& form) {
    EXPECT_EQ(form.SpellLab[0]->text(), QStringLiteral("Unknown:"));
    EXPECT_EQ(form.SpellButt[0]->text(), QStringLiteral("Skip it"));
    EXPECT_EQ(form.SpellButt[1]->text(), QStringLiteral("Skip All"));
    form.SpellButt[5]->click();
  });
  EXPECT_EQ(control.InputSpell(QStringLiteral("x"), {}), QStringLiteral("cancel\r\n"));
}

// This needs the default language's dictionary on the machine. The suggestions are searched for
// "house" without regard to its rank, since the order depends on the dictionary.
TEST_F(SpellDialogTest, HunspellFindsWordsAndSuggestions) {
  SpellChecker checker;
  ASSERT_TRUE(checker.ok()) << checker.error().toStdString();
  EXPECT_TRUE(checker.Check(QStringLiteral("house")));
  EXPECT_FALSE(checker.Check(QStringLiteral("hosue")));
  const QStringList suggestions = checker.Suggestions(QStringLiteral("hosue")).split(QStringLiteral("\r\n"));
  EXPECT_TRUE(suggestions.contains(QStringLiteral("house"))) << suggestions.join(u',').toStdString();
  EXPECT_FALSE(checker.Check(QStringLiteral("Quenmainish")));
  // The made-up word is rejected just before this call and accepted just after, so the change can
  // only come from Add.
  checker.Add(QStringLiteral("Quenmainish"));
  EXPECT_TRUE(checker.Check(QStringLiteral("Quenmainish")));
}

TEST_F(SpellDialogTest, NoDictionaryGivesAPlainMessage) {
  SpellChecker checker(QStringLiteral("xx_XX"));
  EXPECT_FALSE(checker.ok());
  EXPECT_EQ(checker.error(), QStringLiteral("No spelling dictionary for xx_XX is installed, so the text cannot be checked."));
  // Without a dictionary every word passes as correct, so a text is not flagged word by word; the
  // caller learns of the problem from ok() and error().
  EXPECT_TRUE(checker.Check(QStringLiteral("anything")));
  EXPECT_EQ(checker.Suggestions(QStringLiteral("anything")), QString());
}

}  // namespace
}  // namespace qen::entrafix
