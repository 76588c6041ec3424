/*
 * Drives the controls as a window would, from code and with simulated mouse and keys, and checks
 * the values they hold and the handlers they run. Handlers are lambdas that count or record into
 * locals of the test, so a check reads those locals after the action. Tests that make widgets call
 * test::app() first, since Qt widgets need a QApplication. DialogDriver holds actions armed ahead
 * for dialogs and menus; they and its failure list outlive a single test, so the tests here use up
 * or clear what they arm.
 */
#include "platform/ui/controls.h"

#include <gtest/gtest.h>
#include <algorithm>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "platform/ui/action_button.h"
#include "platform/ui/control_array.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/keys.h"
#include "platform/ui/text_fit.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::ui {
namespace {

TEST(Controls, ChangesFromCodeRunTheHandlerAsTheUsersDo) {
  test::app();
  int calls = 0;
  // One counter serves all the controls below, so it goes back to 0 before each new control.
  auto count = [&] { ++calls; };

  ComboBox combo;
  combo.onClick = count;
  combo.AddItem("a", 10);
  combo.AddItem("b", 20);
  EXPECT_EQ(calls, 0) << "adding items selects nothing";
  EXPECT_EQ(combo.ListIndex(), -1);
  combo.setListIndex(1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(combo.ItemData(combo.ListIndex()), 20);
  combo.setListIndex(1);
  EXPECT_EQ(calls, 1) << "no change, no click";

  calls = 0;
  ListBox list;
  list.onClick = count;
  list.AddItem("x", 7);
  list.AddItem("y", 8);
  EXPECT_EQ(calls, 0);
  list.setListIndex(1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(list.ItemData(1), 8);
  EXPECT_EQ(list.List(0), "x");

  calls = 0;
  CheckBox check("Save");
  check.onClick = count;
  // From 0, the three calls give 1, 1 and 0: the middle one changes nothing, so two clicks are
  // counted.
  check.setValue(1);
  check.setValue(1);
  check.setValue(0);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(check.Value(), 0);
  check.setValue(2);
  EXPECT_EQ(check.Value(), 2);

  calls = 0;
  // The container is declared before its buttons so that it is destroyed after them; the other way
  // round it would delete children that live on the stack.
  QWidget box;
  OptionButton a("A", &box), b("B", &box);
  a.onClick = count;
  b.onClick = count;
  // Two calls, not three: choosing a turns b off, and b's handler does not run for being turned
  // off.
  b.setValue(true);
  a.setValue(true);
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(b.Value()) << "options of one container exclude each other";

  calls = 0;
  TextBox text;
  text.onChange = count;
  text.setTextValue("12");
  text.setTextValue("12");
  EXPECT_EQ(calls, 1);
  // The start goes first, because the length is counted from it: from position 1, one character of
  // "12" is "2".
  text.setSelStart(1);
  text.setSelLength(1);
  EXPECT_EQ(text.selectedText(), "2");

  calls = 0;
  TabStrip tabs;
  tabs.onClick = count;
  tabs.AddTab("t1", "One");
  tabs.AddTab("t2", "Two");
  // The first tab became current when it was added, yet without a click; moving from 0 to 1 below
  // is the first change that counts.
  EXPECT_EQ(calls, 0);
  tabs.setSelectedIndex(1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(tabs.TabKey(tabs.SelectedIndex()), "t2");

  calls = 0;
  RichText rich;
  rich.onChange = count;
  rich.setTextValue("hello world");
  // Only a lower bound is checked: QTextEdit may signal textChanged more than once for one
  // replacement of the text.
  EXPECT_GE(calls, 1);
  // Setting the start drops any selection and places the cursor; the length then selects from
  // there, here positions 6 to 11.
  rich.setSelStart(6);
  rich.setSelLength(5);
  EXPECT_EQ(rich.SelText(), "world");
}

TEST(Controls, LabelsTakeThePointerAndButtonsClickFromCode) {
  test::app();
  Label label("Refresh");
  label.resize(80, 20);
  int clicks = 0;
  std::vector<std::tuple<int, int, double, double>> downs;
  label.onClick = [&] { ++clicks; };
  label.onMouseDown = [&](int b, int s, double x, double y) { downs.emplace_back(b, s, x, y); };
  label.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
  QTest::mouseClick(&label, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 5));
  EXPECT_EQ(clicks, 1);
  // Positions arrive at 15 units a pixel, so the click at (10, 5) is reported as (150, 75); the
  // left button and the Shift key each come as 1.
  EXPECT_EQ(downs, (std::vector<std::tuple<int, int, double, double>>{{1, 1, 150.0, 75.0}}));

  CommandButton button("OK");
  int pressed = 0;
  button.onClick = [&] { ++pressed; };
  // Setting the value to true acts as a press; setting it back to false runs nothing, so the count
  // stays at 1.
  button.setValue(true);
  button.setValue(false);
  EXPECT_EQ(pressed, 1);
}

TEST(Controls, TimerRunsOnlyWithAnIntervalWhileEnabled) {
  test::app();
  Timer t;
  EXPECT_FALSE(t.isActive());
  t.setInterval(10);
  EXPECT_TRUE(t.isActive());
  t.setEnabled(false);
  EXPECT_FALSE(t.isActive());
  // Enabled again, the timer still has its interval of 10; it is the 0 that stops it. It stays
  // enabled, so the later interval of 1 starts it with no further call.
  t.setEnabled(true);
  t.setInterval(0);
  EXPECT_FALSE(t.isActive());
  int ticks = 0;
  t.onTimer = [&] { ++ticks; };
  t.setInterval(1);
  // A second tick shows that the timer repeats and does not stop after one shot.
  EXPECT_TRUE(test::waitUntil([&] { return ticks >= 2; }));
}

TEST(TreeView, KeyedNodesAndAQuietSelectionFromCode) {
  test::app();
  TreeView tree;
  tree.resize(200, 200);
  std::vector<QString> clicks;
  tree.onNodeClick = [&](const QString& key) { clicks.push_back(key); };
  ASSERT_TRUE(tree.AddNode("", "root3", "Top"));
  ASSERT_TRUE(tree.AddNode("root3", "root7", "Letters"));
  ASSERT_TRUE(tree.AddNode("root7", "subr7", ""));
  // A key is unique in the whole tree, and a parent must exist before its children: both calls are
  // refused and add no node.
  EXPECT_FALSE(tree.AddNode("root3", "root7", "again"));
  EXPECT_FALSE(tree.AddNode("nope", "root9", "orphan"));
  tree.expandAll();
  tree.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));

  // Unlike the combo and list boxes above, the tree stays silent when code selects a node; only
  // the mouse click further down reaches onNodeClick.
  tree.setSelectedKey("root7");
  EXPECT_EQ(tree.SelectedKey(), "root7");
  EXPECT_TRUE(clicks.empty());

  const QRect r = tree.visualItemRect(tree.Node("root3"));
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
  EXPECT_EQ(clicks, std::vector<QString>{"root3"});
  // HitTest takes 15 units a pixel, so the pixel position is scaled up before it is asked.
  EXPECT_EQ(tree.HitTest(r.center().x() * 15.0, r.center().y() * 15.0), "root3");

  tree.setDropHighlightKey("root7");
  EXPECT_EQ(tree.DropHighlightKey(), "root7");
  // Removing a node takes its child subr7 along and clears a drop highlight that pointed to it,
  // which leaves root3 alone.
  tree.RemoveNode("root7");
  EXPECT_FALSE(tree.Exists("root7"));
  EXPECT_FALSE(tree.Exists("subr7"));
  EXPECT_EQ(tree.DropHighlightKey(), "");
  EXPECT_EQ(tree.NodeCount(), 1);
}

// A node's text is edited in place only with label editing on. The handler sees finished
// edits only (not colours or texts set from code), and its refusal puts the old text
// back. Keys let go reach onKeyUp as virtual keys.
TEST(TreeView, InPlaceEditsReachTheHandlerThatMayRefuseThem) {
  test::app();
  TreeView tree;
  tree.resize(200, 200);
  ASSERT_TRUE(tree.AddNode("", "root3", "Top"));
  std::vector<std::pair<QString, QString>> edits;
  // The handler reads this by reference, so changing it later turns the same handler from
  // accepting to refusing.
  bool accept = true;
  tree.onAfterLabelEdit = [&](const QString& key, const QString& text) {
    edits.emplace_back(key, text);
    return accept;
  };
  std::vector<int> keys;
  tree.onKeyUp = [&](int vk, int) { keys.push_back(vk); };
  tree.show();
  // Qt gives keyboard focus only within the active window, and typeInto finds the editor through
  // the focus widget.
  tree.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&tree));
  tree.setSelectedKey("root3");
  tree.setFocus();
  // Opens the editor with F2, replaces its text and commits with Return. It returns false when no
  // line edit inside the tree took the focus, which is how the test sees that editing is off.
  const auto typeInto = [&](const QString& text) {
    QTest::keyClick(&tree, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (editor == nullptr || !tree.isAncestorOf(editor)) return false;
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the edit is committed on a queued call
    return true;
  };
  EXPECT_FALSE(typeInto("Nothing")) << "no editor without label editing";

  tree.setLabelEdit(true);
  ASSERT_TRUE(tree.AddNode("root3", "root7", "Letters"));
  tree.setDropHighlightKey("root3");
  tree.setNodeText("root7", "Mail");
  EXPECT_TRUE(edits.empty());
  ASSERT_TRUE(typeInto("Start"));
  EXPECT_EQ(tree.Node("root3")->text(0), "Start");
  accept = false;
  ASSERT_TRUE(typeInto("Refused"));
  // The handler was asked about the refused text too, so edits holds both entries although the
  // node still reads "Start".
  EXPECT_EQ(tree.Node("root3")->text(0), "Start");
  EXPECT_EQ(edits, (std::vector<std::pair<QString, QString>>{{"root3", "Start"}, {"root3", "Refused"}}));
  // Virtual key codes of the function keys follow one another, so this is F2, the key typeInto
  // sends. Only its presence is checked, not how often it came.
  EXPECT_TRUE(std::count(keys.begin(), keys.end(), kVkF1 + 1) > 0);
}

TEST(ListView, ColumnsSubItemsAndKeys) {
  test::app();
  ListView list;
  list.AddColumn("Name", 1500);
  list.AddColumn("Size", 900);
  // Column widths are given at 15 units a pixel: 1500 / 15 = 100.
  EXPECT_EQ(list.columnWidth(0), 100);
  ASSERT_TRUE(list.AddItem("k1", "a.txt"));
  list.SetSubItem("k1", 1, "12");
  EXPECT_EQ(list.SubItem("k1", 1), "12");
  EXPECT_FALSE(list.AddItem("k1", "dup"));
  std::vector<QString> clicks;
  list.onItemClick = [&](const QString& k) { clicks.push_back(k); };
  list.setSelectedKey("k1");
  EXPECT_EQ(list.SelectedKey(), "k1");
  EXPECT_TRUE(clicks.empty());
  list.RemoveItem("k1");
  // Zero also shows that the refused duplicate left no second row behind.
  EXPECT_EQ(list.ItemCount(), 0);
}

TEST(HtmlView, LinksGoToTheWindowAndScriptsNeverRun) {
  test::app();
  // The handler goes together with the space before it, the upper-case script goes with its
  // content, and the self-closed one takes only itself.
  EXPECT_EQ(HtmlView::withoutScripts("<p onclick=\"x()\">a</p><SCRIPT type='t'>alert(1)</SCRIPT>b<script/>"),
            "<p>a</p>b");
  QTemporaryDir dir;
  const QString page = dir.filePath("page.html");
  {
    // The file lives in a block of its own so that it is flushed and closed before Navigate reads
    // the page.
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html><body><script>document.write('bad')</script><a href=\"wkqact:7\">Go</a></body></html>");
  }
  HtmlView view;
  int completes = 0;
  view.onDocumentComplete = [&] { ++completes; };
  QString link;
  view.onLinkClicked = [&](const QString& href) { link = href; };
  ASSERT_TRUE(view.Navigate(page));
  // Navigate runs onDocumentComplete before it returns, so there is nothing to wait for.
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(view.toPlainText().trimmed(), "Go");
  EXPECT_FALSE(view.Navigate(dir.filePath("missing.html")));
  // The location is set only once the file is open and within the size limit, so a failed call
  // leaves the previous page in place.
  EXPECT_EQ(view.LocationURL(), page);

  view.resize(300, 100);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  // The cursor rectangle at the document's start lies at the left edge of "Go"; 4 pixels further
  // right is inside the link. It is in viewport coordinates, so the click goes to the viewport.
  const QPoint at = view.cursorRect(QTextCursor(view.document())).center() + QPoint(4, 0);
  QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_EQ(link, "wkqact:7");
  EXPECT_EQ(view.LocationURL(), page) << "a link click does not navigate";
}

// Scripts and handlers are taken out of a page in one pass: what a comment or a raw section
// hides stays hidden, quotes are heeded, and pages built to make the taking out go over
// them again and again (openings that never close, by the hundred thousand) are done in
// one look at each character.
TEST(HtmlView, ScriptsAreTakenOutInOnePassWhateverThePageHides) {
  // Each pair is a page and what must be left of it. A ">" inside quotes does not end a tag.
  // "scripts" is no script, as a name character follows the word. In "one < two, <b>" the first
  // "<" opens a tag that runs to the ">" after b and is copied unchanged. A tag that never closes
  // goes out whole, its handler included, while a script that never closes takes the rest with it.
  // "on" alone, or onclick outside a tag, is no handler.
  const std::pair<QString, QString> cases[] = {
      {"<p title=\"a>b\" onclick='x()' ONMOUSEOVER = y>t</p>", "<p title=\"a>b\">t</p>"},
      {"a<!-- <script>x</script> onclick=\"y\" -->b", "a<!-- <script>x</script> onclick=\"y\" -->b"},
      {"a<![CDATA[<script>]]>b<script>c</script>d", "a<![CDATA[<script>]]>bd"},
      {"<scripts>kept</scripts><script\n type=x>gone</SCRIPT >end", "<scripts>kept</scripts>end"},
      {"one < two, <b>three</b>", "one < two, <b>three</b>"},
      {"<p onclick=\"never closed>text", "<p onclick=\"never closed>text"},
      {"before<script>never closed", "before"},
      {"<!-- never closed <script>", "<!-- never closed <script>"},
      {"say onclick=1 <i on>x</i>", "say onclick=1 <i on>x</i>"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(HtmlView::withoutScripts(in), out) << in.toStdString();

  const int n = 200000;
  // The first opening finds no closing tag and ends the pass at once, so the other 199,999 are not
  // searched.
  EXPECT_EQ(HtmlView::withoutScripts("<b>" + QString("<script>").repeated(n)), "<b>");
  // The quotes pair up across repeats: the value opened in one onx ends at the quote of the next,
  // so two repeats make one handler. With n even the last pair closes just before the ">"; an odd
  // n would leave a quote open and the whole tag unchanged.
  EXPECT_EQ(HtmlView::withoutScripts("<p" + QString(" onx=\"").repeated(n) + ">"), "<p>");
  const QString quotes = "<p" + QString(" title='").repeated(n);
  // No ">" ever comes, so the text is no tag and goes out as it was.
  EXPECT_EQ(HtmlView::withoutScripts(quotes), quotes);
  const QString comments = QString("<!--<!--").repeated(n);
  // The first comment is never closed and takes everything to the end, inner openings included.
  EXPECT_EQ(HtmlView::withoutScripts(comments), comments);
  const QString handlers = QString("<a onclick=x>").repeated(n);
  // An unquoted value stops at the ">", which stays to close the tag.
  EXPECT_EQ(HtmlView::withoutScripts(handlers), QString("<a>").repeated(n));
}

TEST(ControlArray, LoadsThroughTheFactoryAndUnloads) {
  test::app();
  QWidget parent;
  std::vector<int> made;
  ControlArray<TextBox> boxes([&](int i) {
    made.push_back(i);
    auto* b = new TextBox(&parent);
    b->setObjectName(QString("txt%1").arg(i));
    return b;
  });
  boxes.Load(0);
  boxes.Load(5);
  // Loading an index already loaded returns the control it has and does not run the factory again,
  // so made lists 5 once.
  EXPECT_EQ(boxes.Load(5), boxes(5));
  EXPECT_EQ(made, (std::vector<int>{0, 5}));
  // UBound is the highest loaded index, not a count: with 0 and 5 loaded it is 5, and the indexes
  // between them give null.
  EXPECT_EQ(boxes.UBound(), 5);
  EXPECT_EQ(boxes(3), nullptr);
  boxes.Unload(5);
  EXPECT_EQ(boxes.Count(), 1);
  // The control is gone from its parent as soon as Unload returns; a deletion left to the event
  // loop would still be found here.
  EXPECT_EQ(parent.findChild<TextBox*>("txt5"), nullptr);
}

TEST(ActionButton, ClickArrowMenuAndPressedLook) {
  test::app();
  ActionButton button;
  button.resize(120, 28);
  button.setCaption("Run");
  button.setDropDown(true);
  button.AddMenuEntry("First");
  button.AddMenuEntry("Second");
  int clicks = 0;
  std::vector<int> entries;
  button.onClick = [&] { ++clicks; };
  button.onMenuEntry = [&](int e) { entries.push_back(e); };
  button.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
  QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(20, 14));
  EXPECT_EQ(clicks, 1);
  // The choice is armed before the click, since the menu opens while that click is being handled.
  DialogDriver::onNextPopup([](QMenu& m) { DialogDriver::chooseEntry(m, "Second"); });
  // The arrow sits at the right edge: x = 115 of 120 opens the menu and is no click of the button,
  // while x = 20 above was one.
  QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(120 - 5, 14));
  EXPECT_EQ(clicks, 1);
  // Entries are numbered from 1 in the order they were added.
  EXPECT_EQ(entries, std::vector<int>{2});
  EXPECT_TRUE(DialogDriver::takeFailures().isEmpty());

  // The pressed look is darker at the top edge than the raised one.
  const QImage raised = button.grab().toImage();
  button.setPressed(true);
  const QImage sunken = button.grab().toImage();
  EXPECT_GT(qGray(raised.pixel(10, 0)), qGray(sunken.pixel(10, 0)));
  // Row 27 is the last of the 28: there the pressed look is the lighter one, the reverse of the
  // top edge.
  EXPECT_LT(qGray(raised.pixel(10, 27)), qGray(sunken.pixel(10, 27)));
}

// A small dialog as the windows build them: a named field and OK / Cancel.
class NameDialog : public QDialog {
 public:
  NameDialog() {
    auto* layout = new QVBoxLayout(this);
    auto* name = new QLineEdit(this);
    // The driver and name() find the field by this object name, so it must match the text they
    // pass.
    name->setObjectName("txtName");
    layout->addWidget(name);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // Without these two connections a click on OK or Cancel would not end exec().
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  }
  // Works after the dialog has closed too, because the field lives as long as the dialog object.
  QString name() const { return findChild<QLineEdit*>("txtName")->text(); }
};

TEST(DialogDriver, ActsOnModalDialogsInTheOrderTheyOpen) {
  test::app();
  NameDialog first;
  // Armed before exec(), which returns only when the dialog has closed.
  DialogDriver::onNextDialog([](QDialog& d) {
    EXPECT_TRUE(DialogDriver::setField(d, "txtName", "Ann"));
    // A missing field is told by the return value alone; it adds nothing to the failures checked
    // at the end.
    EXPECT_FALSE(DialogDriver::setField(d, "txtMissing", "x"));
    // A dialog opened from inside this one is driven by the next armed action.
    DialogDriver::onNextDialog([](QDialog& inner) {
      DialogDriver::setField(inner, "txtName", "inner");
      DialogDriver::clickButton(inner, "Cancel");
    });
    NameDialog nested;
    EXPECT_EQ(nested.exec(), QDialog::Rejected);
    EXPECT_EQ(nested.name(), "inner");
    // Both dialogs have a field of this name; filling the inner one must leave the outer one
    // alone.
    EXPECT_EQ(DialogDriver::field(d, "txtName").toString(), "Ann");
    // This comes last because it accepts the outer dialog and so lets first.exec() return.
    EXPECT_TRUE(DialogDriver::clickButton(d, "OK"));
  });
  EXPECT_EQ(first.exec(), QDialog::Accepted);
  EXPECT_EQ(first.name(), "Ann");
  EXPECT_TRUE(DialogDriver::takeFailures().isEmpty());
}

TEST(DialogDriver, AnArmedActionWithNoDialogIsReported) {
  test::app();
  // Clears reports left by earlier tests, so that the one awaited below can only come from this
  // action.
  DialogDriver::takeFailures();
  bool ran = false;
  DialogDriver::onNextDialog([&](QDialog&) { ran = true; }, 20);
  EXPECT_TRUE(test::waitUntil([] { return !DialogDriver::takeFailures().isEmpty(); }));
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace qen::ui

extern "C" const char* qen_ui_finish_test_checks();

namespace qen::ui {
namespace {

// The end of a test: an action armed for a dialog that never opened is a failure of that
// test (the check every test program runs answers it), and it is gone afterwards, so a
// dialog of a later test is not answered by it.
TEST(DialogDriver, AnActionLeftArmedAtTheEndOfATestFailsItAndDoesNotCarryOver) {
  test::app();
  bool ran = false;
  DialogDriver::onNextDialog([&](QDialog&) { ran = true; });
  DialogDriver::onNextPopup([&](QMenu&) { ran = true; });
  EXPECT_EQ(DialogDriver::armedCount(), 2);
  // Dialog and menu actions are reported alike, one failure each. The call also disarms them, so a
  // second call finds nothing.
  const QStringList failures = DialogDriver::finishTest();
  ASSERT_EQ(failures.size(), 2) << failures.join('\n').toStdString();
  EXPECT_TRUE(failures[0].contains("never used")) << failures[0].toStdString();
  EXPECT_EQ(DialogDriver::armedCount(), 0);
  EXPECT_TRUE(DialogDriver::finishTest().isEmpty());

  // What the next test would do: its own dialog gets its own answer, not the old one.
  NameDialog later;
  DialogDriver::onNextDialog([](QDialog& d) { DialogDriver::clickButton(d, "Cancel"); });
  EXPECT_EQ(later.exec(), QDialog::Rejected);
  EXPECT_FALSE(ran);

  // The hook the test programs call reports the same, as text.
  DialogDriver::onNextDialog([&](QDialog&) { ran = true; });
  // The first call reports and clears, so the next returns an empty text. The result is copied
  // into a string before that next call is made.
  EXPECT_NE(std::string(qen_ui_finish_test_checks()).find("never used"), std::string::npos);
  EXPECT_STREQ(qen_ui_finish_test_checks(), "");
}

}  // namespace
}  // namespace qen::ui

namespace text_fit_test {

TEST(TextFit, CaptionsShrinkThenCutAndAShortTextGetsTheFullSizeBack) {
  qen::ui::test::app();
  QWidget window;
  QLabel label(&window);
  label.setGeometry(0, 0, 100, 20);
  // Taken before any fitting, as the size that a short text must get back.
  const double points = label.font().pointSizeF();
  // Measures with the font the label has at the time of the call, so a shrunken caption is judged
  // at its smaller size.
  const auto fits = [&] { return QFontMetrics(label.font()).horizontalAdvance(label.text()) <= 100; };

  qen::ui::SetFittedText(&label, QStringLiteral("Short"));
  EXPECT_EQ(label.text(), QStringLiteral("Short"));
  EXPECT_EQ(label.font().pointSizeF(), points);

  const QString longer = QStringLiteral("Red, Green, Blue, Alpha");
  qen::ui::SetFittedText(&label, longer);
  EXPECT_TRUE(fits());
  // Whether shrinking alone is enough depends on the font in use; the size must have dropped only
  // if the text was kept whole.
  if (label.text() == longer) {
    EXPECT_LT(label.font().pointSizeF(), points);
  }

  // Sixty wide letters do not fit in 100 pixels even at the smallest size, so the text is cut and
  // the tooltip holds it in full.
  const QString far = QString(60, QLatin1Char('W'));
  qen::ui::SetFittedText(&label, far);
  EXPECT_TRUE(fits());
  EXPECT_NE(label.text(), far);
  EXPECT_EQ(label.toolTip(), far);
  EXPECT_GE(label.font().pointSizeF(), qen::ui::kSmallestCaptionPoints);

  // The label is now shrunken and cut; a text that fits must bring back the first size and clear
  // the tooltip.
  qen::ui::SetFittedText(&label, QStringLiteral("Short"));
  EXPECT_EQ(label.font().pointSizeF(), points);
  EXPECT_TRUE(label.toolTip().isEmpty());

  QPushButton button(&window);
  button.setGeometry(0, 30, 80, 25);
  qen::ui::SetFittedText(&button, QStringLiteral("Text output functions"));
  // Either outcome will do, as long as the full caption can be read on the button or in its
  // tooltip.
  EXPECT_TRUE(button.text() == QStringLiteral("Text output functions") ||
              button.toolTip() == QStringLiteral("Text output functions"));
  EXPECT_LE(QFontMetrics(button.font()).horizontalAdvance(button.text()), 80);
}

}  // namespace text_fit_test

namespace qen::ui {
namespace {

// A caption too wide for its button is drawn smaller, not cut: the size chosen makes it fit,
// a caption that fits keeps the font's size, and no caption goes below 6 points.
TEST(CommandButton, ACaptionWiderThanTheButtonIsDrawnSmallerNotCut) {
  test::app();
  QFont font = QApplication::font();
  // A fixed size makes the 10.0 expected below independent of the system's font setting.
  font.setPointSizeF(10);
  const QString caption = QStringLiteral("New rule");
  const int full = QFontMetrics(font).horizontalAdvance(caption);
  EXPECT_EQ(FittingPointSize(font, caption, full + 4), 10.0);
  const double smaller = FittingPointSize(font, caption, full * 8 / 10);
  EXPECT_LT(smaller, 10.0);
  QFont fitted = font;
  fitted.setPointSizeF(smaller);
  EXPECT_LE(QFontMetrics(fitted).horizontalAdvance(caption), full * 8 / 10);
  // The "&" marks the shortcut letter and is not drawn, so the room that "Paste" needs is enough
  // for the full size.
  EXPECT_EQ(FittingPointSize(font, QStringLiteral("&Paste"), QFontMetrics(font).horizontalAdvance("Paste")), 10.0);
  // Three pixels are too few at any size, so the lower limit is returned although the caption does
  // not fit.
  EXPECT_EQ(FittingPointSize(font, caption, 3), 6.0);
}

}  // namespace
}  // namespace qen::ui
