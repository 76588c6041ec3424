// The formula text-edit control: references marked as the user types, pasted content,
// selection kept, events and their order.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

#include "controls/formulaedit/reference_spans.h"
#include "controls/formulaedit/text_formula_edit.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::quillet {
namespace {

// One letter per character: 'b' blue reference, 'k' black reference, '.' plain black,
// '?' anything else.
QString marks(const TextFormulaEdit& edit) {
  // A line break counts as one character here, though Text() gives it as two.
  QTextDocument* doc = edit.richText()->document();
  const int n = static_cast<int>(doc->toPlainText().size());
  QString out;
  QTextCursor c(doc);
  for (int i = 0; i < n; ++i) {
    c.setPosition(i);
    // charFormat describes the character before the cursor's position, so the cursor has to end at
    // i + 1 to report on character i.
    c.setPosition(i + 1, QTextCursor::KeepAnchor);
    const QTextCharFormat f = c.charFormat();
    const bool ref = f.property(TextFormulaEdit::kReferenceProperty).toBool();
    // Text without a brush of its own is drawn in the default colour and counts as black.
    const QColor colour = f.foreground().style() == Qt::NoBrush ? QColor(Qt::black) : f.foreground().color();
    // Colour and reference property must agree: blue text without the property gives '?', so a
    // pass that sets just one of them is caught.
    if (ref && colour == QColor(0, 0, 255)) out += u'b';
    else if (ref && colour == QColor(0, 0, 0)) out += u'k';
    else if (!ref && colour == QColor(0, 0, 0)) out += u'.';
    else out += u'?';
  }
  return out;
}

class FormulaEditTest : public ::testing::Test {
 public:
  void SetUp() override {
    ui::test::app();
    edit_.resize(300, 80);
    // A new control starts with a text of its own, which would mix with what the tests type.
    edit_.setText(QString());
  }
  void type(const char* keys) { QTest::keyClicks(edit_.richText(), QString::fromLatin1(keys)); }
  // The application object must exist before the control.
  struct App {
    App() { ui::test::app(); }
  } app_;
  // Declared after app_ because members are built in order of declaration. SetUp runs after the
  // members exist and would be too late to create the application.
  TextFormulaEdit edit_;
};

TEST_F(FormulaEditTest, ReferencesFindsInnermostPairs) {
  // The numbers are the positions of "[", the first "^" (-1 for none) and "]". In "[name^0.00] x
  // [y]" they are 0, 5, 10 and 14, -1, 16.
  struct Case { const char* text; std::vector<std::tuple<int, int, int>> spans; };
  const Case cases[] = {
      {"[a]", {{0, -1, 2}}},
      {"[a[b]c]", {{2, -1, 4}}},
      {"[name^0.00] x [y]", {{0, 5, 10}, {14, -1, 16}}},
      {"[abc", {}},
      {"a]b[", {}},
      {"[a^b^c]", {{0, 2, 6}}},
      {"[]", {{0, -1, 1}}},
  };
  for (const Case& c : cases) {
    std::vector<std::tuple<int, int, int>> got;
    // The spans hold positions and no view of the text, so the temporary string may go as soon as
    // findReferences has returned.
    for (const ReferenceSpan& s : findReferences(QString::fromLatin1(c.text))) got.emplace_back(s.open, s.caret, s.close);
    EXPECT_EQ(got, c.spans) << c.text;
  }
}

// Keystrokes typed into the box and the marks they leave.
TEST_F(FormulaEditTest, MarksFollowTyping) {
  struct Case {
    std::function<void(FormulaEditTest&)> keys;
    const char* text;
    // One letter per document character. The last case has six characters in its text but five
    // marks, because "\r\n" is a single break in the document.
    const char* marks;
    const char* what;
  };
  const Case cases[] = {
      {[](FormulaEditTest& t) { t.type("[a]x"); }, "[a]x", "bbb.", "a character typed after a reference"},
      {[](FormulaEditTest& t) {
         // The caret goes from 4 to 3, and Backspace removes the "d" at 2.
         t.type("[cd]");
         QTest::keyClick(t.edit_.richText(), Qt::Key_Left);
         QTest::keyClick(t.edit_.richText(), Qt::Key_Backspace);
       },
       "[c]", "bbb", "the d deleted inside [cd]"},
      {[](FormulaEditTest& t) { t.type("[a[b]c]"); }, "[a[b]c]", "..bbb..", "only the inner pair"},
      {[](FormulaEditTest& t) { t.type("[name^0.00]"); }, "[name^0.00]", "bbbbbkkkkkk", "format part black"},
      {[](FormulaEditTest& t) { t.type("[abc def"); }, "[abc def", "........", "never closed"},
      {[](FormulaEditTest& t) {
         t.type("[ab]");
         QTest::keyClick(t.edit_.richText(), Qt::Key_Home);
         QTest::keyClick(t.edit_.richText(), Qt::Key_Delete);
       },
       "ab]", "...", "opening bracket deleted"},
      {[](FormulaEditTest& t) {
         // The "[" lands at position 2, ahead of text already there, so the marks must also change
         // to the right of the typed character: affectedRange widens the change [2, 3) to [2, 6).
         t.type("x ab] y");
         QTest::keyClick(t.edit_.richText(), Qt::Key_Home);
         QTest::keyClick(t.edit_.richText(), Qt::Key_Right);
         QTest::keyClick(t.edit_.richText(), Qt::Key_Right);
         t.type("[");
       },
       "x [ab] y", "..bbbb..", "a reference closed by an opening bracket typed before it"},
      {[](FormulaEditTest& t) {
         t.type("[a] [b]");
         QTest::keyClick(t.edit_.richText(), Qt::Key_Home);
         QTest::keyClick(t.edit_.richText(), Qt::Key_Right);
         QTest::keyClick(t.edit_.richText(), Qt::Key_Right);
         QTest::keyClick(t.edit_.richText(), Qt::Key_Delete);
       },
       "[a [b]", "...bbb", "closing bracket deleted: the open one stays black"},
      {[](FormulaEditTest& t) {
         t.type("[a");
         QTest::keyClick(t.edit_.richText(), Qt::Key_Return);
         t.type("b]");
       },
       "[a\r\nb]", "bbbbb", "a reference over a line break"},
  };
  for (const Case& c : cases) {
    edit_.setText(QString());
    c.keys(*this);
    EXPECT_EQ(edit_.Text(), QString::fromLatin1(c.text)) << c.what;
    EXPECT_EQ(marks(edit_), QString::fromLatin1(c.marks)) << c.what;
  }
}

// Whatever the edits, the marks kept up while typing equal those of a fresh pass.
TEST_F(FormulaEditTest, MarksWhileEditingEqualAFreshPass) {
  // Seven characters, matching bounded(7) below, which leaves out the terminating null.
  const char alphabet[] = "[]^ab \n";
  for (quint32 seed = 1; seed <= 40; ++seed) {
    // The seed fixes the sequence of edits, so the number in a failure message is enough to repeat
    // it.
    QRandomGenerator random(seed);
    edit_.setText(QStringLiteral("[x] [y^0] z"));
    for (int step = 0; step < 30; ++step) {
      QTextCursor c = edit_.richText()->textCursor();
      const int length = static_cast<int>(edit_.richText()->toPlainText().size());
      // The bound is exclusive, so length + 1 allows a position at the very end.
      const int at = static_cast<int>(random.bounded(length + 1));
      c.setPosition(at);
      // About one step in three deletes, taking one to three characters but stopping at the end of
      // the text. At the end there is nothing to delete, so the step inserts.
      if (random.bounded(3) == 0 && at < length) {
        c.setPosition(std::min(length, at + static_cast<int>(random.bounded(3)) + 1), QTextCursor::KeepAnchor);
        c.removeSelectedText();
      } else {
        c.insertText(QString(QChar::fromLatin1(alphabet[random.bounded(7)])));
      }
    }
    // Taken before RTHighLight, which marks the text again; read afterwards, the fresh pass would
    // be compared with itself.
    const QString kept = marks(edit_);
    edit_.RTHighLight();
    ASSERT_EQ(kept, marks(edit_)) << "seed " << seed << ": " << edit_.Text().toStdString();
  }
}

TEST_F(FormulaEditTest, PastedContentArrivesAsPlainText) {
  edit_.setText(QStringLiteral("ab"));
  edit_.setSelStart(1);
  auto* rich = new QMimeData;  // the clipboard owns it
  // Three forms of the content are offered at once. The plain text must win, without the bold, the
  // red or the picture.
  rich->setHtml(QStringLiteral("<b style='color:red'>[r]</b><img src='x.png'>"));
  rich->setText(QStringLiteral("[r]"));
  rich->setImageData(QImage(4, 4, QImage::Format_RGB32));
  QApplication::clipboard()->setMimeData(rich);
  // The offscreen platform of the tests keeps a clipboard of its own.
  ASSERT_TRUE(QApplication::clipboard()->mimeData()->hasText());
  edit_.richText()->paste();
  EXPECT_EQ(edit_.Text(), QStringLiteral("a[r]b"));
  EXPECT_EQ(marks(edit_), QStringLiteral(".bbb."));
  EXPECT_EQ(edit_.richText()->document()->toHtml().contains(QStringLiteral("<img")), false);
  auto* picture = new QMimeData;
  picture->setImageData(QImage(4, 4, QImage::Format_RGB32));
  QApplication::clipboard()->setMimeData(picture);
  edit_.richText()->paste();
  // A clipboard holding just a picture inserts nothing.
  EXPECT_EQ(edit_.Text(), QStringLiteral("a[r]b"));
}

TEST_F(FormulaEditTest, SelectionKeptByAPass) {
  edit_.setText(QStringLiteral("say [hello] to [you^x]"));
  // Characters 2 to 10, "y [hello]", so the selection begins in plain text and ends with a
  // reference.
  edit_.setSelStart(2);
  edit_.setSelLength(9);
  edit_.RTHighLight();
  EXPECT_EQ(edit_.SelStart(), 2);
  EXPECT_EQ(edit_.SelLength(), 9);
  EXPECT_EQ(edit_.SelText(), QStringLiteral("y [hello]"));
  edit_.richText()->setFocus();
  // The new character takes the place of a stretch that ended in blue, and must not inherit that
  // colour.
  type("w");  // replaces the selection and is plain text
  EXPECT_EQ(edit_.Text(), QStringLiteral("saw to [you^x]"));
  EXPECT_EQ(marks(edit_), QStringLiteral(".......bbbbkkk"));
  // Positions beyond 32767 work.
  edit_.setText(QString(40000, u'x') + QStringLiteral("[a]"));
  edit_.setSelStart(40001);
  EXPECT_EQ(edit_.SelStart(), 40001);
  EXPECT_EQ(marks(edit_).right(3), QStringLiteral("bbb"));
}

TEST_F(FormulaEditTest, EventsInOrderAndKeysSwallowed) {
  QStringList events;
  // The handler gets the character by reference: 0 swallows the key, and another value is typed
  // instead.
  QObject::connect(&edit_, &TextFormulaEdit::KeyPress, [&](int& ascii) {
    events << QStringLiteral("KeyPress %1").arg(ascii);
    if (ascii == 'q') ascii = 0;
    if (ascii == 'u') ascii = 'U';
  });
  QObject::connect(&edit_, &TextFormulaEdit::Change, [&] { events << QStringLiteral("Change ") + marks(edit_); });
  QObject::connect(&edit_, &TextFormulaEdit::KeyUp, [&](int& code, int& shift) { events << QStringLiteral("KeyUp %1 %2").arg(code).arg(shift); });
  QObject::connect(&edit_, &TextFormulaEdit::propertyChanged, [&](const QString& name) { events << QStringLiteral("Property ") + name; });
  edit_.setText(QStringLiteral("[a"));
  EXPECT_EQ(events, (QStringList{"Change ..", "Property Text"}));
  events.clear();
  QTest::keyClick(edit_.richText(), Qt::Key_End);
  // Drops whatever the End key raised, so the list below holds the events of "]" alone.
  events.clear();
  type("]");
  // The change is marked before Change is raised, and KeyUp comes last.
  EXPECT_EQ(events, (QStringList{"KeyPress 93", "Change bbb", "KeyUp 221 0"}));
  events.clear();
  type("qu");
  // The "q" was swallowed and the "u" replaced by "U".
  EXPECT_EQ(edit_.Text(), QStringLiteral("[a]U"));
  int mouseDowns = 0;
  QObject::connect(&edit_, &TextFormulaEdit::MouseDown, [&](int& button, int&, float& x, float&) {
    ++mouseDowns;
    EXPECT_EQ(button, 1);
    // Mouse positions are reported at 15 units to the pixel, so 10 pixels become 150.
    EXPECT_FLOAT_EQ(x, 10 * 15.0f);
  });
  QTest::mouseClick(edit_.richText()->viewport(), Qt::LeftButton, {}, QPoint(10, 5));
  EXPECT_EQ(mouseDowns, 1);
}

TEST_F(FormulaEditTest, CreationAndEnabled) {
  TextFormulaEdit fresh;
  EXPECT_EQ(fresh.Text(), QStringLiteral("RichTextBox1"));
  // The starting text has twelve characters, none of them marked.
  EXPECT_EQ(marks(fresh), QString(12, u'.'));
  fresh.setEnabled(false);
  EXPECT_FALSE(fresh.Enabled());
  EXPECT_FALSE(fresh.richText()->isEnabled());
  fresh.setEnabled(true);
  fresh.setText(QStringLiteral("Total: [price^0.00] for [nights] nights, [guest name\r\nsecond line [x]"));
  fresh.resize(420, 70);
  fresh.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
  // The inner box leaves 2 pixels free on each side: 420 - 4 = 416 and 70 - 4 = 66.
  EXPECT_EQ(fresh.richText()->geometry(), QRect(2, 2, 416, 66));
  EXPECT_TRUE(fresh.grab().save(ui::test::outputFolder() + QStringLiteral("/controls_formula_edit.png")));
}

}  // namespace
}  // namespace qen::quillet
