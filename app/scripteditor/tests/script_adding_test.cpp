// Adding lines through the dialog of each line kind, the user functions seen from the
// editor, and the stored scripts edited in place.
#include <QAction>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QTableWidget>
#include <QTreeWidget>

#include "app/commands/action_editor.h"
#include "app/commands/input_form.h"
#include "app/commands/list_picker.h"
#include "app/core/language_texts.h"
#include "app/engine/button_bar_text.h"
#include "app/engine/object_lists.h"
#include "app/engine/record_operations.h"
#include "app/scripteditor/script_form.h"
#include "app/scripteditor/select_act_form.h"
#include "app/scripteditor/timer_form.h"
#include "app/scripteditor/tests/scripteditor_fixture.h"
#include "app/scripts/script_wide.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/tree_view.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using ScriptAddingTest = ScriptEditorTest;

// The returned answer runs later, when a dialog opens, so the text is captured by value. The
// static_cast is unchecked: queue this only where the next dialog is an InputForm, as for the
// jump, label and timer names below.
Answer TypeLine(const QString& text) {
  return Answer::Modal(QDialog::Accepted, [text](QDialog& d) {
    auto& form = static_cast<InputForm&>(d);
    form.Text1->setText(text);
    form.OkButt->click();
  });
}

// Answers are used in the order they were queued, so each one is added just before the step that
// opens its dialog. Swapping two of them would hand a dialog to a lambda that casts it to another
// form.
TEST_F(ScriptAddingTest, EveryLineKindIsAskedForAndInsertedAfterTheCurrentLine) {
  ScriptForm& shared = SharedScriptForm();
  // Init comes before RunModal, because the queued lambda finds its window already loaded: a
  // script action with an empty parameter gives zero lines.
  shared.Init(BuildActionString("script", {""}), std::string(), 0, std::string());
  // The window runs modally, as its openers show it; the steps below act inside.
  answers_.Add(Answer::Modal(QDialog::Rejected, [this](QDialog& dialog) {
  // A dynamic_cast to a reference throws when another dialog arrives, so a wrong order of answers
  // shows up here instead of running on with the wrong form.
  auto& form = dynamic_cast<ScriptForm&>(dialog);
  ASSERT_EQ(form.EditedLineCount, 0);
  EXPECT_TRUE(form.EmptyScriptPic->isVisibleTo(&form));
  EXPECT_FALSE(form.DelLineButt->isEnabled());

  // An action: the list of actions, then the chooser with the result variable typed in
  // capitals and a trailing blank.
  answers_.Add(Answer::Modal(QDialog::Accepted, [](QDialog& d) {
    auto& f = static_cast<SelectFieldForm&>(d);
    for (int i = 0; i < f.lv1->topLevelItemCount(); ++i)
      if (f.lv1->topLevelItem(i)->data(0, Qt::UserRole).toString() == "show") f.lv1->setCurrentItem(f.lv1->topLevelItem(i));
    f.OkButt->click();
  }));
  answers_.Add(Answer::Modal(QDialog::Rejected, [](QDialog& d) {
    auto& chooser = dynamic_cast<SelectActForm&>(d);
    EXPECT_EQ(chooser.WorkAction.Name, "show");
    // The parameter is written straight into WorkAction, while the result variable goes through
    // its text box. The box is needed because the change from "Answer " to "answer" is made on
    // what was typed there.
    chooser.WorkAction.Params[0] = "hello";
    chooser.VarText->setText("Answer ");
    chooser.OkButt->click();
  }));
  // This single click opens both dialogs, first the list of actions and then the chooser, so both
  // answers have to be queued by now.
  form.ActionButt->click();
  ASSERT_EQ(form.EditedLineCount, 1);
  EXPECT_EQ(ParseActionString(form.EditedLines[0].Text).Params[0], "hello");
  EXPECT_EQ(ParGet(form.EditedLines[0].Props, "varname"), "answer");
  EXPECT_FALSE(form.EmptyScriptPic->isVisibleTo(&form));

  // A comment of two lines and a label typed with blanks around it.
  answers_.Add(Answer::Modal(QDialog::Accepted, [](QDialog& d) {
    auto& f = static_cast<InputForm&>(d);
    f.MText->setPlainText("first\nsecond");
    f.OkButt->click();
  }));
  // The plain line feed of the text box is stored as a carriage return and line feed, so
  // "first\nsecond" becomes "first\r\nsecond" and still counts as one script line.
  form.AddLineButt[2]->click();
  answers_.Add(TypeLine("  top  "));
  // A menu choice takes two steps in these tests: trigger the item, then call ProcessAddChoice.
  // The answer for the name has to be queued before both.
  form.mnuAddGoTo2[1]->trigger();
  form.ProcessAddChoice();
  // A jump whose name is left empty adds nothing.
  answers_.Add(TypeLine("   "));
  form.mnuAddGoTo2[0]->trigger();
  form.ProcessAddChoice();
  // Three lines are the action, the comment and the label. The blank jump used up its answer
  // without adding a line, so the answers that follow still meet the right dialogs.
  ASSERT_EQ(form.EditedLineCount, 3);
  EXPECT_EQ(form.EditedLines[1].Tip, kLineComment);
  EXPECT_EQ(form.EditedLines[1].Text, "first\r\nsecond");
  EXPECT_EQ(form.EditedLines[2].Tip, kLineLabel);
  EXPECT_EQ(form.EditedLines[2].Text, "top");
  // With line 0 current the next line goes to index 1.
  form.SelectScriptLine(0);
  answers_.Add(TypeLine("top"));
  form.mnuAddGoTo2[0]->trigger();
  form.ProcessAddChoice();
  EXPECT_EQ(form.EditedLines[1].Tip, kLineGoto);
  EXPECT_EQ(form.sLineNow(), 1);
  // Editing a jump and clearing the answer keeps the old label name.
  answers_.Add(TypeLine(""));
  form.EditCurrentLine();
  EXPECT_EQ(form.EditedLines[1].Text, "top");
  // Lines without content tell so when edited.
  form.mnuAddIf2[3]->trigger();
  // Item 3 of this menu adds an end-if, which has no text to edit. It becomes current, so
  // EditCurrentLine shows the message box that the queued OK closes.
  form.ProcessAddChoice();
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  form.EditCurrentLine();
  EXPECT_EQ(BoxTexts().back(), txtGet(1781, 3));
  ui::test::saveGallery(form, "ScriptForm", "lines");
  form.CancelClick();
  }));
  shared.RunModal();
  // The result "1" stands for leaving by cancel; the OK button leaves an empty result instead. The
  // script holds an end-if without an if at this point, and cancel still lets the window close.
  EXPECT_EQ(shared.EditorResult(), "1");
}

TEST_F(ScriptAddingTest, TheEditedFunctionIsFoundByItsIdAfterTheTableChanged) {
  AddUserFunction();
  AddUserFunction();
  Engine& e = Eng();
  e.UserFunctionTable[0].name = "first";
  e.UserFunctionTable[1].name = "calc";
  ParSet(e.UserFunctionTable[1].props, "parn", "2");
  ParSet(e.UserFunctionTable[1].props, "parname0", "a");
  ParSet(e.UserFunctionTable[1].props, "parname1", "b");
  // The id is copied before the table changes. An index or a reference to the entry would not
  // survive the erase below, which moves calc from index 1 to index 0.
  const int32_t calc = e.UserFunctionTable[1].id;
  ScriptForm form;
  form.Init(std::string(), std::string(), calc, std::string());
  // The title is put together from the name and the "parname" properties, as many as "parn" says:
  // with 2 it reads "calc ([$a], [$b])".
  EXPECT_EQ(form.windowTitle(), "calc ([$a], [$b])");
  EXPECT_EQ(form.ScriptUFTree->topLevelItem(0)->child(1)->data(0, Qt::UserRole).toString(), "ufun1");
  // Another window deletes the first function: this window still edits calc.
  e.UserFunctionTable.erase(e.UserFunctionTable.begin());
  // The count is kept apart from the vector, so erasing an entry does not change it. Both have to
  // be changed together.
  --e.userFunctionCount;
  EXPECT_EQ(form.EditedFunctionIndex(), 0);
  answers_.Add(Answer::Press(platform::dialogs::kYes));
  form.DeleteEditedFunction();
  EXPECT_EQ(form.EditorResult(), "del");
  EXPECT_NE(answers_.Log().back().text.indexOf("calc"), -1) << "the question names the function this window edits";
}

// Both timers carry the same name on purpose. A store that looked its target up by name could
// write into the wrong one, and the last check would catch it.
TEST_F(ScriptAddingTest, TheDesignerStoresTheEditedScriptOnlyUnderItsOwnKey) {
  const int32_t a = AddTimer();
  const int32_t b = AddTimer();
  Engine& e = Eng();
  const std::string one = BuildActionString("script", {BuildScriptText(1, {Line(kLineComment, "one")})});
  const std::string two = BuildActionString("script", {BuildScriptText(1, {Line(kLineComment, "two")})});
  e.TimerTable[static_cast<size_t>(FindTimerSlot(a))].name = "same";
  e.TimerTable[static_cast<size_t>(FindTimerSlot(a))].action = one;
  e.TimerTable[static_cast<size_t>(FindTimerSlot(b))].name = "same";
  e.TimerTable[static_cast<size_t>(FindTimerSlot(b))].action = two;
  int32_t nodes = 0;
  // The designer is returned as a dialog and is not run modally here, so the test works on it
  // directly. The call also fills the number of nodes in the browse tree.
  QDialog* dialog = CHosts().initScriptDesigner(nodes);
  ASSERT_NE(dialog, nullptr);
  EXPECT_GE(nodes, 3);
  auto& form = static_cast<ScriptForm&>(*dialog);
  EXPECT_TRUE(form.DesignerMode);
  // Find the two timer scripts and edit the first one.
  std::vector<QTreeWidgetItem*> scripts;
  QTreeWidgetItemIterator it(form.BrowseTree);
  while (*it) {
    // Top-level items are the groups, so only items with a parent are collected as scripts.
    if ((*it)->parent() != nullptr) scripts.push_back(*it);
    ++it;
  }
  ASSERT_GE(scripts.size(), 2u);
  QTreeWidgetItem* first = nullptr;
  // The two labels are equal, so each script is opened and told apart by its content. The loop may
  // end on another script, which is why the found one is selected and opened again before it is
  // edited.
  for (QTreeWidgetItem* s : scripts) {
    form.BrowseTree->setCurrentItem(s);
    form.BrowseTreeClick();
    if (form.EditedLineCount == 1 && form.EditedLines[0].Text == "one") first = s;
  }
  ASSERT_NE(first, nullptr);
  form.BrowseTree->setCurrentItem(first);
  form.BrowseTreeClick();
  // Writing to EditedLines changes the data only; DrawScriptLine brings the shown row up to date
  // with it.
  form.EditedLines[0].Text = "edited";
  form.DrawScriptLine(0);
  // An unbalanced script is refused and stays in the editor; once sound it is stored.
  form.EditedLines.push_back(Line(kLineEndIf));
  // EditedLineCount does not follow the vector, so it is set by hand with each push or pop. An
  // end-if with nothing to close makes the script unbalanced.
  form.EditedLineCount = 2;
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  form.CancelClick();
  EXPECT_EQ(form.EditorResult(), "");
  form.EditedLines.pop_back();
  form.EditedLineCount = 1;
  form.CancelClick();
  // In the designer, leaving through CancelClick stores the edit, although the result is the same
  // "1" that a cancelled editor of a single script gives.
  EXPECT_EQ(form.EditorResult(), "1");
  std::vector<ScriptLine> stored;
  ASSERT_TRUE(ParseScriptText(ParseActionString(e.TimerTable[static_cast<size_t>(FindTimerSlot(a))].action).Params[0], stored));
  EXPECT_EQ(stored[0].Text, "edited");
  EXPECT_EQ(e.TimerTable[static_cast<size_t>(FindTimerSlot(b))].action, two) << "the timer of the same name keeps its script";
}

// The script of a button on a folder's own bar is one of the stored scripts: the designer
// lists it under the folder buttons, opens it, and leaving it stores the edit in the bar.
TEST_F(ScriptAddingTest, TheDesignerEditsTheScriptOfAFoldersButton) {
  Engine& e = Eng();
  std::string name = "Guests";
  const int32_t folderId = CreateFolder(kTopFolderId, -1, 0, name);
  ASSERT_GT(folderId, 0);
  RootRecord folder;
  // The bar lives as text inside the folder's properties, so the record is loaded, its
  // "root_toolbar" property replaced and the whole record saved before the designer builds its
  // tree.
  e.neLoadRoot(folderId, folder, false, true);
  UserButtonBar bar;
  bar.count = 1;
  bar.buttons[0].caption = "Welcome";
  bar.buttons[0].action = BuildActionString("script", {BuildScriptText(1, {Line(kLineComment, "hello")})});
  ParSet(folder.props, "root_toolbar", SerializeButtonBar(bar));
  ParSet(folder.props, "root_toolbar_show", "1");
  ASSERT_TRUE(e.neSaveRoot(folderId, folder));

  int32_t nodes = 0;
  QDialog* dialog = CHosts().initScriptDesigner(nodes);
  ASSERT_NE(dialog, nullptr);
  auto& form = static_cast<ScriptForm&>(*dialog);
  QTreeWidgetItem* node = nullptr;
  QTreeWidgetItemIterator it(form.BrowseTree);
  // The label is made of the folder name, the button's index and its caption, here "Guests: 0 -
  // Welcome". The parent's text is compared as well, so that an equal label in another group does
  // not match.
  for (; *it; ++it)
    if ((*it)->parent() != nullptr && (*it)->parent()->text(0) == txtGet(1799, 6) &&
        (*it)->text(0) == QStringLiteral("Guests: 0 - Welcome"))
      node = *it;
  ASSERT_NE(node, nullptr) << "the folder's button is not in the browse tree";
  form.BrowseTree->setCurrentItem(node);
  form.BrowseTreeClick();
  ASSERT_EQ(form.EditedLineCount, 1);
  EXPECT_EQ(form.EditedLines[0].Text, "hello");
  EXPECT_TRUE(form.windowTitle().endsWith(QStringLiteral("Guests: 0 - Welcome")));
  ui::test::saveGallery(form, QStringLiteral("ScriptForm"), QStringLiteral("folder_button"));
  form.EditedLines[0].Text = "edited";
  form.DrawScriptLine(0);
  form.CancelClick();
  EXPECT_EQ(form.EditorResult(), "1");
  // The record is loaded afresh, because the local folder still holds the bar as it was before the
  // edit. The caption check at the end shows that storing one action keeps the rest of the button.
  RootRecord back;
  e.neLoadRoot(folderId, back, false, true);
  const UserButtonBar stored = ParseButtonBar(ParGet(back.props, "root_toolbar"));
  ASSERT_EQ(stored.count, 1);
  std::vector<ScriptLine> lines;
  ASSERT_TRUE(ParseScriptText(ParseActionString(stored.buttons[0].action).Params[0], lines));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Text, "edited");
  EXPECT_EQ(stored.buttons[0].caption, "Welcome");
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

TEST_F(ScriptAddingTest, NewTimersAreNamedAndGivenAnActionAndDeletionKeepsTheOrder) {
  answers_.Add(Answer::Modal(QDialog::Rejected, [this](QDialog& dialog) {
    auto& form = dynamic_cast<TimerForm&>(dialog);
    EXPECT_FALSE(form.tPic->isVisibleTo(&form)) << "no timer: no settings";
    EXPECT_FALSE(form.tButt[1]->isEnabled());
    // A cleared name adds nothing.
    answers_.Add(Answer::Modal(QDialog::Accepted, [](QDialog& d) {
      auto& input = static_cast<InputForm&>(d);
      // The suggested name counts on from the table: with no timers yet it is "Timer 1".
      EXPECT_EQ(input.Text1->text(), "Timer 1");
      input.Text1->setText("");
      input.OkButt->click();
    }));
    form.NewTimer();
    EXPECT_EQ(Eng().timerCount, 0);
    // Three timers, each named and given a one-line script in the script window.
    for (const char* name : {"a", "b", "c"}) {
      // NewTimer opens the name dialog first and the script window second, so each round queues
      // its two answers in that order.
      answers_.Add(TypeLine(QString::fromLatin1(name)));
      answers_.Add(Answer::Modal(QDialog::Rejected, [](QDialog& d) {
        auto& editor = dynamic_cast<ScriptForm&>(d);
        editor.EditedLines = {Line(kLineComment, "runs")};
        editor.EditedLineCount = 1;
        editor.OkButt->click();
      }));
      form.NewTimer();
    }
    ASSERT_EQ(Eng().timerCount, 3);
    // This reference points into the table and is good only while no timer is added or removed.
    // All uses of it come before DeleteTimer.
    const TimerEntry& made = Eng().TimerTable[2];
    EXPECT_EQ(made.name, "c");
    EXPECT_TRUE(made.enabled);
    EXPECT_EQ(ParGet(made.props, "per"), "1");
    EXPECT_EQ(ParGet(made.props, "per_week"), "1111100");
    EXPECT_EQ(ParseActionString(made.action).Name, "script");
    EXPECT_EQ(form.tNameText->Text(), "c") << "the new timer is the current one";
    // Cancelling the action editor keeps the timer's action.
    const std::string kept = made.action;
    answers_.Add(Answer::Modal(QDialog::Rejected, [](QDialog& d) { dynamic_cast<ScriptForm&>(d).CancelButt->click(); }));
    form.ActButt->click();
    EXPECT_EQ(Eng().TimerTable[2].action, kept);
    // Deleting the second keeps the order of the others and selects the first.
    form.tList->setCurrentItem(form.tList->topLevelItem(1));
    // Selecting the item alone is not relied on; tList_Click is what makes timer 1 the current
    // one, and DeleteTimer works on the current timer.
    form.tList_Click();
    answers_.Add(Answer::Press(platform::dialogs::kYes));
    form.DeleteTimer();
    ASSERT_EQ(Eng().timerCount, 2);
    EXPECT_EQ(Eng().TimerTable[0].name, "a");
    EXPECT_EQ(Eng().TimerTable[1].name, "c");
    EXPECT_EQ(form.CurrentTimerIndex, 0);
  }));
  ShowTimersDialog();
}

// No line has a breakpoint, so both stops come from step mode alone. The script has two lines and
// must therefore stop exactly twice, at index 0 and index 1.
TEST_F(ScriptAddingTest, StartingStepByStepFromTheDesignerStopsOnEveryLineAndReturnsToTheScript) {
  const int32_t id = AddTimer();
  Engine& e = Eng();
  e.TimerTable[static_cast<size_t>(FindTimerSlot(id))].name = "steps";
  e.TimerTable[static_cast<size_t>(FindTimerSlot(id))].action = BuildActionString(
      "script", {BuildScriptText(2, {Line(kLineAction, Act("var_strn", {"x", "1"})), Line(kLineAction, Act("var_strn", {"y", "2"}))})});
  int32_t nodes = 0;
  auto& form = static_cast<ScriptForm&>(*CHosts().initScriptDesigner(nodes));
  QTreeWidgetItemIterator it(form.BrowseTree);
  while (*it) {
    if ((*it)->text(0) == "steps") form.BrowseTree->setCurrentItem(*it);
    ++it;
  }
  form.BrowseTreeClick();
  ASSERT_EQ(form.EditedLineCount, 2);
  // The window stays open while the script runs; each stop is answered as a user would.
  std::vector<int32_t> stops;
  // DebugMenuClick(1) does not return until the script has ended, so nothing after it could answer
  // a stop. The timer fires from the event loop that runs meanwhile and presses the button.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    // Ticks also arrive between stops and after a stop was already answered. Without both
    // conditions one stop could be recorded twice, or the action triggered while no line is
    // waiting.
    if (form.DebuggerMode && !form.DebugWaitOver) {
      stops.push_back(form.LastMarkedLine);
      form.DebugBar->findChild<QAction*>(QStringLiteral("debug2"))->trigger();
    }
  });
  answer.start(1);
  form.DebugMenuClick(1);
  answer.stop();
  EXPECT_EQ(stops, (std::vector<int32_t>{0, 1}));
  EXPECT_FALSE(ScriptRun().ScriptStepMode);
  EXPECT_FALSE(form.RunningFromEditor);
  EXPECT_TRUE(form.DesignerMode) << "the window is the script editor again";
  EXPECT_EQ(form.EditedLineCount, 2);
}

}  // namespace
}  // namespace qen::test
