// The script editor window driven through its widgets: editing lines, the check before
// OK, the debugger stop on a running script, and the timers and text-formula editors.
#include <QAction>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QMenu>
#include <QTabBar>
#include <QTableWidget>
#include <QFileInfo>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include "app/commands/action_editor.h"
#include "app/commands/list_picker.h"
#include "app/core/language_texts.h"
#include "app/engine/object_lists.h"
#include "app/scripteditor/script_form.h"
#include "app/scripteditor/select_act_form.h"
#include "app/scripteditor/tf_form.h"
#include "app/scripteditor/timer_form.h"
#include "app/scripteditor/tests/scripteditor_fixture.h"
#include "controls/formulaedit/text_formula_edit.h"
#include "platform/ui/form_controls.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using ScriptFormTest = ScriptEditorTest;

// The line count is written into the script text together with the lines, so it is taken from the
// vector and cannot differ from it.
std::string ScriptAction(const std::vector<ScriptLine>& lines) {
  return BuildActionString("script", {BuildScriptText(static_cast<int32_t>(lines.size()), lines)});
}

// The kinds are read up to EditedLineCount, the count the editor goes by, and not up to the size
// of the vector.
std::vector<int16_t> Tips(const ScriptForm& form) {
  std::vector<int16_t> t;
  for (int32_t i = 0; i < form.EditedLineCount; ++i) t.push_back(form.EditedLines[static_cast<size_t>(i)].Tip);
  return t;
}

// The window is opened through EditAction, so the checks inside the lambda run while that call
// waits. What the window left behind is checked after it returns.
TEST_F(ScriptFormTest, LinesAreAddedMovedCopiedAndDeletedAndAMalformedScriptIsRefused) {
  const std::string original = ScriptAction({Line(kLineAction, Act("show", {"hi"}))});
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& dialog) {
    auto& form = dynamic_cast<ScriptForm&>(dialog);
    // The flag holds only while the window is open; the last check of this test expects it to be
    // false again.
    EXPECT_TRUE(CHosts().scriptWindowShown());
    ASSERT_EQ(form.EditedLineCount, 1);
    EXPECT_FALSE(form.EmptyScriptPic->isVisibleTo(&form));
    // Add an if-less "else" and "end if" after the action, through the add menu's items.
    form.mnuAddIf2[4]->trigger();
    form.ProcessAddChoice();
    form.mnuAddIf2[3]->trigger();
    form.ProcessAddChoice();
    EXPECT_EQ(Tips(form), (std::vector<int16_t>{kLineAction, kLineElse, kLineEndIf}));
    EXPECT_EQ(form.sLineNow(), 2) << "the added line becomes current";
    // Loop end and stop through the jump menu, then move the stop line up with the key.
    form.mnuAddGoTo2[3]->trigger();
    form.ProcessAddChoice();
    form.mnuAddGoTo2[4]->trigger();
    form.ProcessAddChoice();
    // The bracket key moves the current line up by one. The stop line was at index 4 below the
    // loop end; the two change places, and the current line goes along to index 3.
    QTest::keyClick(form.sLineList, Qt::Key_BracketLeft);
    EXPECT_EQ(Tips(form), (std::vector<int16_t>{kLineAction, kLineElse, kLineEndIf, kLineStop, kLineLoopEnd}));
    EXPECT_EQ(form.sLineNow(), 3);
    // The check refuses the script and names its line; OK keeps the window open.
    answers_.Add(Answer::Press(platform::dialogs::kOk));
    // The check stops at the first faulty line. The end-if and the loop end are out of place as
    // well, but the else at index 1 comes first and is the one made current.
    form.OkButt->click();
    EXPECT_EQ(form.sLineNow(), 1) << "the else outside any block is made current";
    EXPECT_EQ(BoxTexts().back(), txtGet(1785, 3));
    // Copy the first two lines and paste them after the last one.
    form.sLineList->clearSelection();
    form.sLineList->selectRow(0);
    // The flags add the second row to the selection. A plain setCurrentCell would replace it, and
    // only one line would be copied.
    form.sLineList->setCurrentCell(1, 2, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The command numbers used in these tests are 1 for copy, 2 for paste and 3 for delete.
    // Copying also enables the paste entry, which is item 2 of the edit menu.
    form.EditCommand(1);
    EXPECT_TRUE(form.mnuEdit2[2]->isEnabled());
    form.SelectScriptLine(4);
    form.EditCommand(2);
    EXPECT_EQ(Tips(form), (std::vector<int16_t>{kLineAction, kLineElse, kLineEndIf, kLineStop, kLineLoopEnd, kLineAction,
                                                kLineElse}));
    // Pasting goes below the current line, so after index 4 the copies land at 5 and 6, and the
    // first of them becomes current.
    EXPECT_EQ(form.sLineNow(), 5);
    // Delete down to the first line with the Delete key; moving it up beeps and stays.
    while (form.EditedLineCount > 1) {
      // The selection is cleared first so that Delete removes just the last line. Going from seven
      // lines down to one this way leaves the first action untouched.
      form.sLineList->clearSelection();
      form.SelectScriptLine(form.EditedLineCount - 1);
      QTest::keyClick(form.sLineList, Qt::Key_Delete);
    }
    form.MoveLine(0);
    EXPECT_EQ(form.EditedLineCount, 1);
    ui::test::saveGallery(form, "ScriptForm");
    // A single action is balanced, so this OK passes the check that refused the earlier one.
    // Leaving by OK gives an empty result, where cancel gives "1".
    form.OkButt->click();
    EXPECT_EQ(form.EditorResult(), QString());
  }));
  std::string filter;
  const std::string edited = EditAction(original, 0, filter, std::string());
  EXPECT_EQ(ParseActionString(edited).Name, "script");
  std::vector<ScriptLine> lines;
  ASSERT_TRUE(ParseScriptText(ParseActionString(edited).Params[0], lines));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Text, Act("show", {"hi"}));
  EXPECT_FALSE(CHosts().scriptWindowShown());
}

// A comment typed with an accent shows as typed in the line list and is kept in the
// database's code page.
TEST_F(ScriptFormTest, ACommentOutsideAsciiShowsAndIsKeptAsTyped) {
  const std::string original = ScriptAction({Line(kLineAction, Act("show", {"hi"}))});
  answers_.Add(Answer::Modal(QDialog::Accepted, [&](QDialog& dialog) {
    auto& form = dynamic_cast<ScriptForm&>(dialog);
    form.SelectScriptLine(0);
    answers_.Add(Answer::Modal(QDialog::Accepted, [](QDialog& d) {
      // The input dialog has a box for several lines and one for a single line. The visible one is
      // taken, so the test does not depend on which of them is used for comments.
      QWidget* box = d.findChild<QWidget*>(QStringLiteral("MText"));
      if (!box || !box->isVisibleTo(&d)) box = d.findChild<QWidget*>(QStringLiteral("Text1"));
      ASSERT_NE(box, nullptr);
      // The box gets the focus before the text is typed into it.
      box->setFocus();
      ui::test::typeText(box, QStringLiteral("Caf\u00E9 test"));
      ui::DialogDriver::clickButton(d, "OkButt");
    }));
    // The text passed in is empty, so the line is asked for through the input dialog, whose answer
    // was queued just above.
    form.AddScriptLine(kLineComment, std::string());
    ASSERT_EQ(form.EditedLineCount, 2);
    // The accented letter is one character on screen and the single byte E9 in the stored line.
    // The blank after the escape also ends it; a following hex digit would be read as part of the
    // same escape.
    EXPECT_EQ(form.EditedLines[1].Text, "Caf\xE9 test");
    EXPECT_TRUE(form.sLineList->item(1, 2)->text().contains(QStringLiteral("Caf\u00E9 test")))
        << form.sLineList->item(1, 2)->text().toStdString();
    ui::test::saveGallery(form, "ScriptForm", "comment");
    form.OkButt->click();
  }));
  std::string filter;
  const std::string edited = EditAction(original, 0, filter, std::string());
  std::vector<ScriptLine> lines;
  ASSERT_TRUE(ParseScriptText(ParseActionString(edited).Params[0], lines));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].Text, "Caf\xE9 test");
}

// A long script: the numbers of the lines and their breakpoint marks stay whole when the
// script grows past line 999 (a number cut short hides which line it is and its mark).
TEST_F(ScriptFormTest, LineNumbersAndBreakpointMarksOfALongScriptShowWhole) {
  // With 999 lines, one more is enough to reach a number of four digits. Index 99 carries the
  // breakpoint, which gives "100B", also four characters wide.
  std::vector<ScriptLine> lines;
  for (int i = 0; i < 999; ++i) lines.push_back(Line(kLineAction, Act("show", {"hi"}), i == 99 ? Prop("break", "1") : std::string()));
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& dialog) {
    auto& form = dynamic_cast<ScriptForm&>(dialog);
    QTableWidget& list = *form.sLineList;
    // The list's own delegate is asked how much room the cell in column 0 needs. The column width
    // is read at each call, so the same helper works again after the column has had to grow.
    auto fits = [&list](int row) {
      QStyleOptionViewItem option;
      option.initFrom(&list);
      option.font = list.font();  // as the list hands its cells to be drawn
      const QSize needed = list.itemDelegate()->sizeHint(option, list.model()->index(row, 0));
      return needed.width() <= list.columnWidth(0);
    };
    EXPECT_EQ(list.item(99, 0)->text(), QStringLiteral("100B"));
    EXPECT_TRUE(fits(99)) << "100B in " << list.columnWidth(0) << " pixels";
    // The user adds a comment at the end: line 1000.
    form.SelectScriptLine(998);
    answers_.Add(Answer::Modal(QDialog::Accepted, [](QDialog& d) {
      QWidget* box = d.findChild<QWidget*>(QStringLiteral("MText"));
      if (!box || !box->isVisibleTo(&d)) box = d.findChild<QWidget*>(QStringLiteral("Text1"));
      ASSERT_NE(box, nullptr);
      box->setFocus();
      ui::test::typeText(box, QStringLiteral("the end"));
      ui::DialogDriver::clickButton(d, "OkButt");
    }));
    // The comment goes below the current line, which is the last one, so it becomes index 999 and
    // shows the number 1000.
    form.AddLineButt[2]->click();
    ASSERT_EQ(form.EditedLineCount, 1000);
    EXPECT_EQ(list.item(999, 0)->text(), QStringLiteral("1000"));
    EXPECT_TRUE(fits(999)) << "1000 in " << list.columnWidth(0) << " pixels";
    ui::test::saveGallery(form, "ScriptForm", "long");
    form.CancelButt->click();
  }));
  std::string filter;
  EditAction(ScriptAction(lines), 0, filter, std::string());
}

// A line longer than the list is shown whole: the list scrolls sideways to its end instead
// of cutting it short, and choosing lines does not scroll the numbers out of view. A short
// script fills the list without a sideways scroll bar.
TEST_F(ScriptFormTest, ALongLineIsShownWholeAndTheListScrollsSidewaysToIt) {
  // The comment is 152 characters long, 70 and 70 plus the words between and after. " END" marks
  // the end of the text, so a saved picture shows whether it was reached.
  const std::string comment = std::string(70, 'a') + " middle " + std::string(70, 'b') + " END";
  const std::vector<ScriptLine> lines = {Line(kLineAction, Act("show", {"hi"})), Line(kLineComment, comment),
                                         Line(kLineAction, Act("show", {std::string(90, 'x') + " END"}))};
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& dialog) {
    auto& form = dynamic_cast<ScriptForm&>(dialog);
    QTableWidget& list = *form.sLineList;
    // The window has to be really on screen before anything is measured, because the scroll range
    // and the column widths depend on the laid-out viewport.
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto needed = [&list](int row) {
      QStyleOptionViewItem option;
      option.initFrom(&list);
      option.font = list.font();  // as the list hands its cells to be drawn
      return list.itemDelegate()->sizeHint(option, list.model()->index(row, 2)).width();
    };
    for (int row : {1, 2}) EXPECT_GE(list.columnWidth(2), needed(row)) << "line " << row + 1 << " is cut short";
    QScrollBar* sideways = list.horizontalScrollBar();
    EXPECT_GT(sideways->maximum(), 0);
    // Opening the window makes a line current. A view that scrolled to show the whole cell would
    // start with the number column out of sight, so the position must still be 0.
    EXPECT_EQ(sideways->value(), 0) << "the current line scrolled the numbers away";
    // The user scrolls to the end of the lines and reads "END" there; clicking a line keeps
    // the view where it is.
    sideways->setValue(sideways->maximum());
    const QRect end = list.visualItemRect(list.item(1, 2));
    // visualItemRect is relative to the viewport, so after scrolling to the end the right edge of
    // the long cell has to lie at the viewport's right edge, with one pixel allowed for rounding.
    EXPECT_LE(end.right(), list.viewport()->width() + 1);
    const QRect first = list.visualItemRect(list.item(0, 2));
    // The click lands in the middle of the viewport at the height of the first row, so it hits the
    // text column even though the view is scrolled to the right.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(list.viewport()->width() / 2, first.center().y()));
    EXPECT_EQ(form.sLineNow(), 0);
    EXPECT_EQ(sideways->value(), sideways->maximum());
    ui::test::saveGallery(form, "ScriptForm", "long_line");
    // Without the long lines the text column fills the list again.
    for (int row : {2, 1}) {
      // The rows are deleted from the higher index down, because removing row 1 first would move
      // the other long line away from index 2.
      form.SelectScriptLine(row);
      form.DelLineButt->click();
    }
    ASSERT_EQ(form.EditedLineCount, 1);
    QCoreApplication::processEvents();  // the list lays itself out again
    EXPECT_EQ(sideways->maximum(), 0);
    // With no long line left, the three columns together take exactly the width of the viewport,
    // so there is neither an empty strip nor anything to scroll.
    EXPECT_EQ(list.columnWidth(0) + list.columnWidth(1) + list.columnWidth(2), list.viewport()->width());
    form.CancelButt->click();
  }));
  std::string filter;
  EditAction(ScriptAction(lines), 0, filter, std::string());
}

// The deletion touches the window's own lines only. Cancel then returns the text passed in, so the
// comparison is on the whole string and not just on the parsed lines.
TEST_F(ScriptFormTest, CancelGivesTheActionBackUnchanged) {
  const std::string original = ScriptAction({Line(kLineComment, "keep"), Line(kLineAction, Act("show", {"hi"}))});
  answers_.Add(Answer::Modal(QDialog::Rejected, [](QDialog& dialog) {
    auto& form = dynamic_cast<ScriptForm&>(dialog);
    form.DeleteScriptLine(0, false);
    form.CancelButt->click();
    EXPECT_EQ(form.EditorResult(), QStringLiteral("1"));
  }));
  std::string filter;
  EXPECT_EQ(EditAction(original, 0, filter, std::string()), original);
}

TEST_F(ScriptFormTest, TheDebuggerStopsARunningScriptAndHandsBackTheAnswers) {
  // The debug switch is set before the script is run, as the breakpoint on the second line is
  // meant to stop it.
  ParSet(Eng().HeadData.props, "script_debug_mode", "1");
  // Each line sets its own variable, so the values at the end tell which lines ran: x, y and w
  // have theirs and z stays empty.
  const std::string script = ScriptAction({Line(kLineAction, Act("var_strn", {"x", "a"})),
                                           Line(kLineAction, Act("var_strn", {"y", "b"}), Prop("break", "1")),
                                           Line(kLineAction, Act("var_strn", {"z", "c"})),
                                           Line(kLineAction, Act("var_strn", {"w", "d"}))});
  // First stop at the breakpoint: the variable set before it is listed; run it and
  // stop at the next line.
  answers_.Add(Answer::Modal(QDialog::Rejected, [](QDialog& dialog) {
    auto& form = dynamic_cast<ScriptForm&>(dialog);
    EXPECT_TRUE(form.DebuggerMode);
    EXPECT_EQ(form.windowTitle(), txtGet(2390, 0));
    EXPECT_EQ(form.EditedLineCount, 4);
    // The stop line is marked by this background in the text column. The mark means the line is
    // about to run, so at this stop x already has its value and y does not.
    EXPECT_EQ(form.sLineList->item(1, 2)->background().color(), QColor(255, 150, 150));
    EXPECT_EQ(form.sLineList->item(1, 0)->text(), "2B");
    ASSERT_GE(form.DebugVarsList->rowCount(), 1);
    EXPECT_EQ(form.DebugVarsList->item(0, 0)->text(), "[$x]");
    EXPECT_EQ(form.DebugVarsList->item(0, 1)->text(), "a");
    ui::test::saveGallery(form, "ScriptForm", "debugger");
    // "debug2" runs the marked line and stops at the next one, although that line has no
    // breakpoint.
    form.DebugBar->findChild<QAction*>(QStringLiteral("debug2"))->trigger();
  }));
  // Second stop on the next line: the mark moved; skip it and stop before the next.
  answers_.Add(Answer::Modal(QDialog::Rejected, [](QDialog& dialog) {
    auto& form = dynamic_cast<ScriptForm&>(dialog);
    // LastMarkedLine counts from 0, so 2 is the third line, the one that sets z.
    EXPECT_EQ(form.LastMarkedLine, 2);
    EXPECT_EQ(form.sLineList->item(2, 2)->background().color(), QColor(255, 150, 150));
    EXPECT_NE(form.sLineList->item(1, 2)->background().color(), QColor(255, 150, 150));
    bool listed = false;
    // The list is searched for name and value together, so the test does not rely on the order in
    // which the variables are shown.
    for (int r = 0; r < form.DebugVarsList->rowCount(); ++r)
      listed = listed || (form.DebugVarsList->item(r, 0)->text() == "[$y]" && form.DebugVarsList->item(r, 1)->text() == "b");
    EXPECT_TRUE(listed) << "the variable set by the line that ran is listed";
    // "debug3" passes over the marked line without running it and stops at the following one,
    // which is why z is never set.
    form.DebugBar->findChild<QAction*>(QStringLiteral("debug3"))->trigger();
  }));
  // Third stop: go on to the end.
  answers_.Add(Answer::Modal(QDialog::Rejected, [](QDialog& dialog) {
    auto& form = dynamic_cast<ScriptForm&>(dialog);
    EXPECT_EQ(form.LastMarkedLine, 3);
    // Going on includes the line the script stopped at: w is set by that fourth line and has its
    // value at the end.
    form.DebugButt->click();
  }));
  VarStore vars;
  bool stop = false;
  DbRecord record;
  record.id = -1;
  // This call does not return before the script has ended. The three stops are answered inside it,
  // so their answers are queued first and the variables read only afterwards.
  RunActionStringFor(script, record, nullptr, vars, stop);
  EXPECT_EQ(GetVarValue(vars, "x", false, false, true), "a");
  EXPECT_EQ(GetVarValue(vars, "y", false, false, true), "b");
  EXPECT_EQ(GetVarValue(vars, "z", false, false, true), "") << "the skipped line did not run";
  EXPECT_EQ(GetVarValue(vars, "w", false, false, true), "d");
}

TEST_F(ScriptFormTest, TheExportedPageIsWrittenAndAnHtmlReaderFindsEveryLine) {
  ScriptForm form;
  // The comment holds a tag, an ampersand, quotes and a line break, the characters that would
  // change the page if they were written as they are.
  form.Init(ScriptAction({Line(kLineIf), Line(kLineComment, "a <b>bold</b> & \"quoted\"\r\nsecond line"),
                          Line(kLineEndIf)}),
            std::string(), 0, std::string());
  QString opened;
  // The hook notes the path and reports success, so no viewer is started. It also lets the test
  // compare the opened path with the returned one.
  CHosts().openDocument = [&opened](const QString& path) {
    opened = path;
    return true;
  };
  const QString path = form.ExportHtml();
  ASSERT_FALSE(path.isEmpty());
  EXPECT_EQ(opened, path);
  EXPECT_TRUE(QFileInfo(path).fileName().startsWith("script"));
  // Python's HTML parser reads the page back: one row per line, the texts as shown.
  const char* reader =
      "import sys, html.parser\n"
      "class R(html.parser.HTMLParser):\n"
      "  def __init__(s):\n"
      "    super().__init__(); s.rows=[]; s.tags=[]\n"
      "  def handle_starttag(s, t, a):\n"
      "    s.tags.append(t)\n"
      "    if t=='tr': s.rows.append('')\n"
      "  def handle_data(s, d):\n"
      "    if s.rows: s.rows[-1]+=d\n"
      "r=R(); r.feed(open(sys.argv[1], encoding='latin-1').read())\n"
      "print(len(r.rows)); print(sorted(set(r.tags)))\n"
      "[print(x.replace('\\r','').strip('\\n').replace('\\n','|')) for x in r.rows]\n";
  // This step needs python3 to be found by name. An independent parser sees the page as a reader
  // would, where a search in the raw text would miss broken markup.
  QProcess python;
  python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(reader), path});
  ASSERT_TRUE(python.waitForFinished(20000));
  const QStringList out = QString::fromUtf8(python.readAllStandardOutput()).split('\n');
  // Five parts are needed: the row count, the set of tags and one entry for each of the three
  // rows.
  ASSERT_GE(out.size(), 5) << python.readAllStandardError().toStdString();
  EXPECT_EQ(out[0].toStdString(), "3");
  EXPECT_EQ(out[1].toStdString(), "['b', 'body', 'br', 'head', 'html', 'p', 'table', 'td', 'title', 'tr']")
      << "no tag of a line's text reaches the page";
  // Entry 3 is the second row. Its number cell and its text run together as "2a", and the tag in
  // the comment comes back as plain text. The "b" in the tag set is therefore the page's own.
  EXPECT_EQ(out[3].toStdString(), "2a <b>bold</b> & \"quoted\"  second line");
  QFile::remove(path);
}

TEST_F(ScriptFormTest, BreakpointsAndTheDebugSwitchOfTheDesigner) {
  ScriptForm form;
  form.Init(ScriptAction({Line(kLineAction, Act("show", {"hi"})), Line(kLineComment, "c")}), std::string(), 0, std::string());
  // The switch starts at "0" so that the next checks can show that setting a breakpoint turns it
  // on.
  ParSet(Eng().HeadData.props, "script_debug_mode", "0");
  form.SelectScriptLine(0);
  form.DebugMenuClick(3);
  EXPECT_EQ(ParGet(form.EditedLines[0].Props, "break"), "1");
  EXPECT_EQ(ParGet(Eng().HeadData.props, "script_debug_mode"), "1");
  EXPECT_EQ(form.sLineList->item(0, 0)->text(), "1B");
  // The second call takes the breakpoint away by writing "0" and not by removing the key. The
  // debug switch stays on, since other lines may still have breakpoints.
  form.DebugMenuClick(3);
  EXPECT_EQ(ParGet(form.EditedLines[0].Props, "break"), "0");
  EXPECT_EQ(ParGet(Eng().HeadData.props, "script_debug_mode"), "1");
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  form.SelectScriptLine(1);
  // A comment line does not take a breakpoint; a message is shown instead, closed by the OK queued
  // above.
  form.DebugMenuClick(3);
  EXPECT_EQ(BoxTexts().back(), txtGet(2392, 0));
  // Command 5 turns the debug switch over; it was "1" after the steps above, so it becomes "0".
  form.DebugMenuClick(5);
  EXPECT_EQ(ParGet(Eng().HeadData.props, "script_debug_mode"), "0");
  // The tree panel: hiding it moves the list to the left edge; twice leaves it shown.
  form.ShowHideTree();
  EXPECT_EQ(form.sLineList->x(), 0);
  form.ShowHideTree();
  EXPECT_EQ(ParGet(Eng().HeadData.props, "def_scripttree_show"), "True");
}

// The tabs over the tree panel show whole beside its close button, in the script
// designer (three tabs) as in the editor of one script, however narrow the panel was made.
TEST_F(ScriptFormTest, TheTreePanelsTabsShowWholeBesideTheCloseButton) {
  for (const char* mode : {"script_designer", ""}) {
    SCOPED_TRACE(mode);
    ScriptForm form;  // at the size it opens at
    // The designer is opened by its mode word in place of an action; the empty mode stands for the
    // editor of one script.
    form.Init(*mode ? std::string(mode) : ScriptAction({Line(kLineComment, "c")}), std::string(), 0, std::string());
    // Asking for a width of 0 gives the narrowest panel the clamp allows, the hardest case for the
    // tabs. It is set before show, so the first layout already uses it.
    form.TreePanelWidth = ClampTreePanelWidth(0, 12000);
    form.show();
    QApplication::processEvents();
    QTabBar* strip = form.TreeStrip;
    ASSERT_GE(strip->count(), 2);
    const QRect last = strip->tabRect(strip->count() - 1);
    // The right edge of a QRect is the last pixel inside it, so the limit is the strip's width
    // less one.
    EXPECT_LE(last.right(), strip->width() - 1) << "the last tab is cut";
    // The captions must have no blanks at their ends, so tabs cannot pass or fail the width check
    // through padding in their text.
    for (int i = 0; i < strip->count(); ++i) EXPECT_EQ(strip->tabText(i), strip->tabText(i).trimmed());
    EXPECT_LE(strip->geometry().right(), form.findChild<QWidget*>(QStringLiteral("TreeCloseButt"))->geometry().left());
    // The row of line buttons below the list still fits beside the wider panel.
    QWidget* lastAdd = form.AddLineButt.back();
    EXPECT_LT(lastAdd->geometry().right(), form.DelLineButt->geometry().left());
    if (*mode) ui::test::saveGallery(form, "ScriptForm", "designer_tabs");
  }
}

TEST_F(ScriptFormTest, TheVariableTreeFollowsTheLines) {
  ASSERT_TRUE(AddGlobalVarName("g"));
  ScriptForm form;
  form.Init(ScriptAction({Line(kLineAction, Act("var_strn", {"x", "1"})), Line(kLineAction, Act("var_strn", {"y", "2"}))}),
            std::string(), 0, std::string());
  // The iterator goes depth first, so each group key is followed directly by the keys of its
  // variables. The expected lists depend on that order.
  auto keys = [&form] {
    QStringList k;
    QTreeWidgetItemIterator it(form.ScriptTree);
    while (*it) {
      k << (*it)->data(0, Qt::UserRole).toString();
      ++it;
    }
    return k;
  };
  EXPECT_EQ(keys(), (QStringList{"defn", "locl", "varl:x", "varl:y", "glob", "varg:g"}));
  form.SelectScriptLine(1);
  // Deleting the line that sets y takes y out of the local group at once. The global g stays,
  // because it comes from the stored names and not from a line.
  form.EditCommand(3);
  EXPECT_EQ(keys(), (QStringList{"defn", "locl", "varl:x", "glob", "varg:g"}));
  ui::test::saveGallery(form, "ScriptForm", "variables");
}

// The changes are checked in the table after the dialog has closed with no OK step. The first
// timer is there only so that the edited one is not at index 0.
TEST_F(ScriptFormTest, TimersEditorWritesEveryKeyAtOnce) {
  AddTimer();
  const int32_t id = AddTimer();
  Eng().TimerTable[1].name = "second";
  answers_.Add(Answer::Modal(QDialog::Rejected, [](QDialog& dialog) {
    auto& form = dynamic_cast<TimerForm&>(dialog);
    EXPECT_TRUE(form.tPic->isVisibleTo(&form));
    // Each period's caption is shown whole, clear of the box beside it.
    for (int k = 0; k < 4; ++k) {
      ui::OptionButton* option = form.tPeriod[static_cast<size_t>(k)];
      // A caption is cut when its size hint is wider than the control, so the two widths are
      // compared instead of looking at pixels.
      EXPECT_LE(option->sizeHint().width(), option->width()) << option->text().toStdString();
    }
    EXPECT_LE(form.tPeriod[1]->geometry().right(), form.tSecsText->geometry().left());
    EXPECT_LE(form.tPeriod[3]->geometry().right(), form.tDayCombo->geometry().left());
    form.tList->setCurrentItem(form.tList->topLevelItem(1));
    form.tList_Click();
    EXPECT_EQ(form.tNameText->Text(), "second");
    // The key goes in after the existing text, and the entry in the list follows right away.
    QTest::keyClicks(form.tNameText, "X");
    EXPECT_EQ(form.tList->topLevelItem(1)->text(0), "secondX");
    // Period 2 uses the weekdays and the time, so the seconds are disabled and the day boxes
    // enabled. The weekday has to be changed while this period is chosen.
    form.tPeriod[2]->click();
    EXPECT_FALSE(form.tSecsText->isEnabled());
    EXPECT_TRUE(form.tWeekCheck[1]->isEnabled());
    EXPECT_TRUE(form.tTimeText->isEnabled());
    // This click turns on the last of the seven places only: "1111100" becomes "1111101".
    form.tWeekCheck[6]->click();
    form.tPeriod[1]->click();
    // The box is emptied first; otherwise the typed 3 would be added to the old number. The value
    // is below the limit and is stored as 5.
    form.tSecsText->setText(QString());
    QTest::keyClicks(form.tSecsText, "3");
    // The combo counts from 0 and the stored day from 1, so index 14 is day 15. Day and time are
    // stored although period 1 does not use them.
    form.tDayCombo->setListIndex(14);
    form.tTimeText->setText("08:30:00");
    form.EnabledCheck->click();
    EXPECT_TRUE(form.DontCheckActiveCheck->isVisibleTo(&form));
    EXPECT_LE(form.DontCheckActiveCheck->sizeHint().width(), form.DontCheckActiveCheck->width());
    form.DontCheckActiveCheck->click();
    ui::test::saveGallery(form, "TimerForm");
  }));
  ShowTimersDialog();
  const TimerEntry& t = Eng().TimerTable[1];
  EXPECT_EQ(t.id, id);
  EXPECT_EQ(t.name, "secondX");
  EXPECT_EQ(ParGet(t.props, "per"), "1");
  EXPECT_EQ(ParGet(t.props, "per_sec"), "5") << "below five seconds is stored as five";
  EXPECT_EQ(ParGet(t.props, "per_week"), "1111101");
  EXPECT_EQ(ParGet(t.props, "per_day"), "15");
  EXPECT_EQ(ParGet(t.props, "per_time"), "08:30:00");
  EXPECT_TRUE(t.enabled) << "a new timer starts disabled; the click enabled it";
  EXPECT_EQ(ParGet(t.props, "dont_check_active"), "1") << "the timer runs also while another window is active";
  struct Sec {
    const char* typed;
    const char* stored;
  };
  // Text that is not a number and values below the limit both give 5, while 7.5 and 60 are kept,
  // so fractions are allowed.
  for (const Sec& s : {Sec{"abc", "5"}, Sec{"0", "5"}, Sec{"7.5", "7.5"}, Sec{"60", "60"}})
    EXPECT_EQ(TimerSecondsText(s.typed), s.stored) << s.typed;
  // A week text that does not have seven places is replaced and not filled up: "111" counts as all
  // off, then place 1 is turned on. Filling up would have given "1110000".
  EXPECT_EQ(TimerWeekText("111", 1, true), "0100000");
}

TEST_F(ScriptFormTest, TheTextFormulaEditorInsertsEachKindOfReference) {
  // The name lists are filled before Init, which builds the insert menus from them.
  EditorVarNameLists().Global.Names = {"total"};
  EditorVarNameLists().Local.Names = {"item"};
  EditorVarNameLists().Parameters.Names = {"p"};
  TFForm form;
  // The form id -1 means there is no form, so there are no fields to offer and the field button is
  // disabled.
  form.Init("A ", -1, "comment");
  EXPECT_FALSE(form.InsFieldButt->isEnabled());
  EXPECT_TRUE(form.CommentLab->isVisibleTo(&form));
  auto trigger = [](QMenu* menu, int index) { menu->actions().at(index)->trigger(); };
  // The caret is put behind "A ". Each insertion moves it on, so the references come out in the
  // order they were chosen.
  form.CodeText->setSelStart(2);
  trigger(form.mnuInsVarG, 0);
  trigger(form.mnuInsVarL, 0);
  trigger(form.mnuInsVarD, 0);
  int userName = -1;
  // The entry is looked up by its text, so the test does not depend on its place in the menu.
  for (int i = 0; i < form.mnuInsVarS->actions().size(); ++i)
    if (form.mnuInsVarS->actions().at(i)->text() == "user name") userName = i;
  ASSERT_GE(userName, 0);
  trigger(form.mnuInsVarS, userName);
  form.InsText("[Field]");
  EXPECT_EQ(form.CodeText->Text(), "A [$total][$item][$p][$_user name][Field]");
  ui::test::saveGallery(form, "TFForm");
  // Single-reference mode replaces a box's whole text by the bare name.
  ui::TextBox box;
  box.setText("old");
  form.SetTextOutObj(&box, true);
  trigger(form.mnuInsVarG, 0);
  EXPECT_EQ(box.Text(), "total");
  form.InsText("[Field]");
  EXPECT_EQ(box.Text(), "Field");
  // The brackets go, and so does the percent sign behind the opening one: "[%1+2]" leaves "1+2" in
  // the box.
  form.InsText("[%1+2]");
  EXPECT_EQ(box.Text(), "1+2");
  // The format spot around the caret.
  struct Spot {
    const char* text;
    int caret;
    const char* format;
    const char* result;
  };
  // In "x [a] y" caret 4 lies between the letter and the closing bracket, so the format goes into
  // that reference. An existing format is replaced, caret 0 before a lone "[a]" changes nothing,
  // and caret 3 just behind it still counts.
  for (const Spot& s : {Spot{"x [a] y", 4, "0.00", "x [a^0.00] y"}, Spot{"[a^old]", 3, "new", "[a^new]"},
                        Spot{"[a]", 0, "f", "[a]"}, Spot{"[a] [b]", 4, "f", "[a] [b^f]"}, Spot{"[a]", 3, "", "[a^]"}}) {
    EXPECT_EQ(ApplyFormatAt(s.text, FindFormatSpot(s.text, s.caret), s.format), s.result) << s.text << " @" << s.caret;
  }
  // With a form the field menu offers the elements that hold a value.
  UserForm& owner = Eng().FormTable[1];
  FormElement field, caption;
  field.id = 41;
  field.kind = kElText;
  field.name = "Title";
  caption.id = 42;
  caption.kind = kElLabel;
  caption.name = "Heading";
  owner.elements = {field, caption};
  owner.elementCount = 2;
  // Init also points the insertions back at CodeText: the box was the target until now, yet the
  // next field lands in the editor's own text.
  form.Init("", owner.id, std::string());
  EXPECT_TRUE(form.InsFieldButt->isEnabled());
  // The owner has two elements, a text field and a label. A label holds no value, so only "Title"
  // is offered.
  ASSERT_EQ(form.mnuInsField->actions().size(), 1);
  form.CodeText->setSelStart(0);
  trigger(form.mnuInsField, 0);
  EXPECT_EQ(form.CodeText->Text(), "[Title]");
  // The dialog: OK hands the text back, Cancel the old text.
  answers_.Add(Answer::Modal(QDialog::Rejected, [](QDialog& dialog) {
    auto& tf = dynamic_cast<TFForm&>(dialog);
    tf.CodeText->setText("new [$x]");
    tf.OkButt->click();
  }));
  std::string text = "old";
  EXPECT_TRUE(RunTextFormulaEditor(text, -1, std::string()));
  EXPECT_EQ(text, "new [$x]");
  answers_.Add(Answer::Modal(QDialog::Rejected, [](QDialog& dialog) {
    auto& tf = dynamic_cast<TFForm&>(dialog);
    tf.CodeText->setText("dropped");
    tf.close();
  }));
  EXPECT_FALSE(RunTextFormulaEditor(text, -1, std::string()));
  // The text is what the first run left, not "old": a closed editor returns false and does not
  // write to the caller's string.
  EXPECT_EQ(text, "new [$x]");
}

// The action list opened from the action window of a script line: a cancelled list leaves
// the action and what was typed into its rows; an action chosen there starts with its rows
// empty.
TEST_F(ScriptFormTest, TheActionListOfTheActionWindowChangesTheActionOnlyWhenOneIsChosen) {
  struct Case {
    const char* picked;  // nullptr: the list is cancelled
    const char* name;
    const char* firstParam;
  };
  const Case cases[] = {{nullptr, "show", "typed here"}, {"writefile", "writefile", ""}};
  for (const Case& k : cases) {
    // Both rounds use the shared window, so Init loads it afresh and nothing of the first round
    // carries over.
    ScriptForm& shared = SharedScriptForm();
    shared.Init(ScriptAction({Line(kLineAction, Act("show", {"hi"}))}), std::string(), 0, std::string());
    std::string line;
    // Three dialogs are nested here: the script window, the action window and the action list.
    // Each lambda queues the next answer before the click or call that opens it. The captured
    // references stay valid because RunModal returns within the same round.
    answers_.Add(Answer::Modal(QDialog::Rejected, [this, &k, &line](QDialog& dialog) {
      auto& form = dynamic_cast<ScriptForm&>(dialog);
      form.SelectScriptLine(0);
      answers_.Add(Answer::Modal(QDialog::Rejected, [this, &k](QDialog& d) {
        auto& chooser = dynamic_cast<SelectActForm&>(d);
        chooser.ParTextM[0]->setText("typed here");
        answers_.Add(Answer::Modal(QDialog::Rejected, [&k](QDialog& p) {
          auto& list = static_cast<SelectFieldForm&>(p);
          if (k.picked == nullptr) {
            list.CancelButt->click();
            return;
          }
          for (int i = 0; i < list.lv1->topLevelItemCount(); ++i)
            if (list.lv1->topLevelItem(i)->data(0, Qt::UserRole).toString() == k.picked)
              list.lv1->setCurrentItem(list.lv1->topLevelItem(i));
          list.OkButt->click();
        }));
        chooser.ShowActList->click();
        // An entry of the combo ends with the action's internal name, so this holds whatever
        // caption stands before it.
        EXPECT_TRUE(chooser.ActionCombo->currentText().endsWith(k.name)) << chooser.ActionCombo->currentText().toStdString();
        if (k.picked == nullptr) ui::test::saveGallery(chooser, "SelectActForm", "list_cancelled");
        chooser.OkButt->click();
      }));
      form.EditCurrentLine();
      // The line is copied out before CancelClick, because cancelling hands back the original
      // script and not this edit.
      line = form.EditedLines[0].Text;
      form.CancelClick();
    }));
    shared.RunModal();
    const ActionRecord action = ParseActionString(line);
    EXPECT_EQ(action.Name, k.name);
    // The typed text survives only the cancelled list. After "writefile" is chosen the first row
    // is empty, so text typed for one action cannot end up as a parameter of another.
    EXPECT_EQ(action.Params[0], k.firstParam) << k.name;
  }
}

TEST_F(ScriptFormTest, TheChooserOffersActionsByFilterAndGrowsWithItsRows) {
  // One case asks whether an entry is offered while a given action is edited under a given filter;
  // "hidden" is the entry's own mark in the catalogue.
  struct Offer {
    const char* entry;
    bool hidden;
    const char* edited;
    const char* filter;
    bool offered;
  };
  // A variable action can only be exchanged for another variable action. The filter lets "var_str"
  // through and holds back "for_int", a loop can become another loop, and a hidden entry is left
  // out even when it is the edited action itself.
  for (const Offer& o : {Offer{"var_str", false, "var_math", "", true}, Offer{"show", false, "var_math", "", false},
                         Offer{"show", false, "show", "", true}, Offer{"var_str", false, "show", "only_onsomerec", true},
                         Offer{"for_int", false, "show", "only_onsomerec", false},
                         Offer{"for_int", false, "for_list", "", true}, Offer{"show", true, "show", "", false}})
    EXPECT_EQ(ChooserOffers(o.entry, o.hidden, o.edited, o.filter), o.offered) << o.entry << "/" << o.edited << "/" << o.filter;
  EXPECT_EQ(ComputeChooserHeight(3, false, 3700, 3000).formHeight, 3700);
  // Two rows beyond three move the bottom part from 3000 to 4500, 750 for each row. The form grows
  // by the same 1500, and the result row adds 500: 3700 + 1500 + 500 = 5700.
  EXPECT_EQ(ComputeChooserHeight(5, false, 3700, 3000).bottomTop, 4500);
  EXPECT_EQ(ComputeChooserHeight(5, true, 3700, 3000).formHeight, 5700);
  // An older variable action is shown in its present form; a cancel keeps the text.
  const std::string old = Act("var_strn", {"a", "b", "c"});
  answers_.Add(Answer::Modal(QDialog::Rejected, [](QDialog& dialog) {
    auto& form = dynamic_cast<SelectActForm&>(dialog);
    EXPECT_EQ(form.WorkAction.Name, "var_str");
    EXPECT_EQ(form.WorkAction.Params[0], "a");
    // The present form has an additional parameter in the middle, so the old second value "b"
    // moves to index 2 and index 1 starts empty.
    EXPECT_EQ(form.WorkAction.Params[1], "");
    EXPECT_EQ(form.WorkAction.Params[2], "b");
    for (int i = 0; i < form.ActionCombo->ListCount(); ++i)
      EXPECT_NE(form.ActionCombo->List(i).toStdString().find("var_"), std::string::npos) << "only variable actions";
    ui::test::saveGallery(form, "SelectActForm", "variable");
    form.CancelButt->click();
  }));
  std::string filter;
  std::string edited = old;
  EXPECT_EQ(RunActionChooser(0, filter, edited), "1");
  // The conversion exists only in the window's working copy. After a cancel the caller still has
  // the older action name and its three parameters.
  EXPECT_EQ(edited, old);
  // Every row type that edits in place: the clear button and the formula box.
  answers_.Add(Answer::Modal(QDialog::Rejected, [](QDialog& dialog) {
    auto& form = dynamic_cast<SelectActForm&>(dialog);
    EXPECT_EQ(form.WorkAction.Name, "show");
    form.parButtX[0]->click();
    EXPECT_EQ(form.WorkAction.Params[0], "");
    form.ParTextM[0]->setText("[$who] said hello");
    // The row for the result variable is shown exactly when the catalogue says that the action
    // returns a value, so the check follows the catalogue and not a fixed expectation for this
    // action.
    EXPECT_TRUE(form.VarPic->isVisibleTo(&form) == (CatalogEntryAt(form.CatalogIndex).ReturnsValue >= 1));
    ui::test::saveGallery(form, "SelectActForm");
    form.OkButt->click();
  }));
  edited = Act("show", {"x"});
  // An empty result means OK. Only then is the edited action written back, with the text that was
  // typed after the clear button had emptied the row.
  EXPECT_EQ(RunActionChooser(0, filter, edited), "");
  EXPECT_EQ(ParseActionString(edited).Params[0], "[$who] said hello");
}

}  // namespace
}  // namespace qen::test
