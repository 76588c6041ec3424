// The script editor's layout rule, its tree commands for variables and user functions,
// and the text-formula editor's link to a user function.
#include <QAction>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "app/commands/input_form.h"
#include "app/commands/list_picker.h"
#include "app/core/language_texts.h"
#include "app/engine/object_lists.h"
#include "app/scripteditor/script_form.h"
#include "app/scripteditor/tests/scripteditor_fixture.h"
#include "app/scripteditor/tf_form.h"
#include "controls/formulaedit/text_formula_edit.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/tree_view.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using EditorCommandsTest = ScriptEditorTest;

// A scripted answer for an input dialog: enters the text and presses OK. The cast is unchecked, so
// the answers must be queued in the order in which the dialogs open.
Answer Type(const QString& text) {
  return Answer::Modal(QDialog::Accepted, [text](QDialog& d) {
    auto& form = static_cast<InputForm&>(d);
    form.Text1->setText(text);
    form.OkButt->click();
  });
}

// A scripted answer for a field list: selects the top row and presses OK. The list needs at least
// one entry.
Answer PickFirst() {
  return Answer::Modal(QDialog::Accepted, [](QDialog& d) {
    auto& f = static_cast<SelectFieldForm&>(d);
    f.lv1->setCurrentItem(f.lv1->topLevelItem(0));
    f.OkButt->click();
  });
}

TEST_F(EditorCommandsTest, TheListAndTheTreePanelShareTheWidth) {
  struct Case {
    int width, height, stripWidth;
    bool panel, debugger;
    int listLeft, listWidth;
    bool separator;
  };
  // Expected values by hand: with the strip shown the list starts at 60 + 2900 + 120 = 3080 and
  // keeps 9000 - 3080 = 5920. Debugger mode reserves the strip even though the panel is off. A
  // client width of 2000 would leave a negative width, so 0 is expected.
  for (const Case& c : {Case{9000, 6000, 2900, true, false, 3080, 5920, true}, Case{9000, 6000, 2900, false, false, 0, 9000, false},
                        Case{9000, 6000, 2900, false, true, 3080, 5920, true}, Case{2000, 6000, 2900, true, false, 3080, 0, true}}) {
    ScriptLayoutInput in;
    in.clientWidth = c.width;
    in.clientHeight = c.height;
    in.stripLeft = 60;
    in.stripWidth = c.stripWidth;
    in.listTop = 800;
    in.cancelHeight = 375;
    in.treePanelShown = c.panel;
    in.debuggerMode = c.debugger;
    const ScriptLayout l = ComputeScriptLayout(in);
    EXPECT_EQ(l.listLeft, c.listLeft) << c.width << c.panel << c.debugger;
    EXPECT_EQ(l.listWidth, c.listWidth) << c.width << c.panel << c.debugger;
    EXPECT_EQ(l.separatorShown, c.separator);
    // 4585 in every case, as neither the width nor the panel may influence the height.
    EXPECT_EQ(l.listHeight, 6000 - 800 - 375 - 240);
  }
  struct Drag {
    int wanted, inner, width;
  };
  // A wish below 2700 gives 2700, even where the inner width is only 3000. A larger wish is cut to
  // the inner width less 1000: 8500 of 9000 gives 8000, 3000 of 3000 gives 2000. With an inner
  // width of 500 the limit would be negative, and 0 is expected.
  for (const Drag& d : {Drag{1000, 9000, 2700}, Drag{5000, 9000, 5000}, Drag{8500, 9000, 8000}, Drag{1000, 3000, 2700},
                        Drag{3000, 3000, 2000}, Drag{3000, 500, 0}})
    EXPECT_EQ(ClampTreePanelWidth(d.wanted, d.inner), d.width) << d.wanted << "/" << d.inner;
}

// Deleting the line that alone sets a variable takes that variable out of the tree, by the
// "Delete line" button as by the Delete command; the others keep their nodes.
TEST_F(EditorCommandsTest, ADeletedLinesVariableLeavesTheTree) {
  // One global variable beside the two local ones, so the test also sees that deleting a line
  // leaves the globals alone. In the node keys "varg:" marks a global and "varl:" a local
  // variable.
  Eng().HeadData.variables = "g";
  auto nodes = [](ScriptForm& form) {
    QStringList keys;
    for (QTreeWidgetItemIterator it(form.ScriptTree); *it; ++it) keys << (*it)->data(0, Qt::UserRole).toString();
    return keys;
  };
  // Each way of deleting gets a new form with the same two lines, so the second pass doesn't
  // depend on the first.
  for (const bool button : {true, false}) {
    SCOPED_TRACE(button ? "Delete line button" : "Delete command");
    ScriptForm form;
    form.Init(BuildActionString("script", {BuildScriptText(2, {Line(kLineAction, Act("var_strn", {"x", "1"})),
                                                              Line(kLineAction, Act("var_strn", {"y", "2"}))})}),
              std::string(), 0, std::string());
    ASSERT_TRUE(nodes(form).contains("varl:y")) << nodes(form).join(QLatin1Char(' ')).toStdString();
    // Remembers the node itself, not its key: a tree that was emptied and filled again would show
    // the same key on a different item.
    QTreeWidgetItem* x = nullptr;
    for (QTreeWidgetItemIterator it(form.ScriptTree); *it; ++it)
      if ((*it)->data(0, Qt::UserRole).toString() == "varl:x") x = *it;
    // Line indexes start at 0, so this is the second line, the only one that sets y.
    form.SelectScriptLine(1);
    if (button) form.DelLineButt->click();
    else form.EditCommand(3);
    ASSERT_EQ(form.EditedLineCount, 1);
    const QStringList after = nodes(form);
    EXPECT_FALSE(after.contains("varl:y")) << after.join(' ').toStdString();
    EXPECT_TRUE(after.contains("varl:x"));
    EXPECT_TRUE(after.contains("varg:g"));
    bool kept = false;
    // Compares addresses only and never follows x, so the check holds even if the node had been
    // deleted.
    for (QTreeWidgetItemIterator it(form.ScriptTree); *it; ++it) kept = kept || *it == x;
    EXPECT_TRUE(kept) << "the node of x stays as it was";
  }
}

TEST_F(EditorCommandsTest, GlobalVariablesAreDeclaredMadeAndDroppedFromTheTree) {
  // The global names are kept as one string, a name per line, separated by CR LF with none after
  // the last.
  Eng().HeadData.variables = "a\r\ntotal\r\nb";
  ScriptForm form;
  form.Init(BuildActionString("script", {BuildScriptText(1, {Line(kLineAction, Act("var_strn", {"loc", "1"}))})}), std::string(),
            0, std::string());
  // Makes the node with this key the current one. If no node has the key, the selection stays
  // where it was, so a wrong key shows up only in the checks that follow.
  auto select = [&form](const QString& key) {
    QTreeWidgetItemIterator it(form.ScriptTree);
    while (*it) {
      if ((*it)->data(0, Qt::UserRole).toString() == key) form.ScriptTree->setCurrentItem(*it);
      ++it;
    }
  };
  // The parameters folder offers nothing; a local variable only "make global".
  select("defn");
  EXPECT_FALSE(form.PrepareTreePopup(form.ScriptTree));
  select("varl:loc");
  EXPECT_TRUE(form.PrepareTreePopup(form.ScriptTree));
  EXPECT_TRUE(form.mnuPGlob->isVisible());
  EXPECT_FALSE(form.mnuPDel->isVisible());
  form.mnuPGlob->trigger();
  // Each menu command in these tests takes two steps, the trigger and then this call, and its
  // effect is checked only after the second.
  form.ProcessPopupCommand();
  // The new global is added at the end, and the names before it keep their order.
  EXPECT_EQ(Eng().HeadData.variables, "a\r\ntotal\r\nb\r\nloc");
  // Dropping "total" (in any case) keeps the others; the last name leaves an empty list.
  select("varg:total");
  ASSERT_TRUE(form.PrepareTreePopup(form.ScriptTree));
  form.mnuPDel->trigger();
  form.ProcessPopupCommand();
  EXPECT_EQ(Eng().HeadData.variables, "a\r\nb\r\nloc");
  Eng().HeadData.variables = "only";
  // The list was replaced behind the form's back, so the tree has to be filled again before
  // "varg:only" can be selected.
  form.SetScriptVars();
  select("varg:only");
  ASSERT_TRUE(form.PrepareTreePopup(form.ScriptTree));
  form.mnuPDel->trigger();
  form.ProcessPopupCommand();
  EXPECT_EQ(Eng().HeadData.variables, "");
  // A new global name through the folder's "new" item.
  select("glob");
  ASSERT_TRUE(form.PrepareTreePopup(form.ScriptTree));
  // Queued before the command runs, because the name dialog opens inside it. The blanks and the
  // capital are there on purpose: " Sum " has to arrive as "sum".
  answers_.Add(Type(" Sum "));
  form.mnuPNew->trigger();
  form.ProcessPopupCommand();
  EXPECT_EQ(Eng().HeadData.variables, "sum");
}

TEST_F(EditorCommandsTest, UserFunctionsAreCreatedInsertedAndDeletedFromTheEditor) {
  // Three functions exist beforehand, so the proposed name must carry the number 4.
  for (int i = 0; i < 3; ++i) AddUserFunction();
  Engine& e = Eng();
  e.UserFunctionTable[0].name = "one";
  e.UserFunctionTable[1].name = "two";
  e.UserFunctionTable[2].name = "three";
  ScriptForm form;
  form.Init(BuildActionString("script", {""}), std::string(), 0, std::string());
  // New: the proposed name counts the functions; the new one opens in its own window.
  answers_.Add(Answer::Modal(QDialog::Accepted, [](QDialog& d) {
    auto& f = static_cast<InputForm&>(d);
    EXPECT_EQ(f.Text1->text(), "My Function 4");
    f.OkButt->click();
  }));
  answers_.Add(Answer::Modal(QDialog::Rejected, [](QDialog& d) {
    auto& editor = dynamic_cast<ScriptForm&>(d);
    // A function id above 0 shows that the window edits a function and not a plain script. The
    // checked cast throws if some other dialog opens in its place.
    EXPECT_GT(editor.EditedFunctionId, 0);
    editor.EditedLines = {Line(kLineComment, "body")};
    // The count is a field of its own beside the lines, so the two are set together.
    editor.EditedLineCount = 1;
    editor.OkButt->click();
  }));
  form.CreateUserFunction();
  ASSERT_EQ(e.userFunctionCount, 4);
  EXPECT_EQ(e.UserFunctionTable[3].name, "My Function 4");
  // The body was stored as a complete "script" action, which shows that OK in the second window
  // reached the function table.
  EXPECT_EQ(ParseActionString(e.UserFunctionTable[3].body).Name, "script");
  EXPECT_EQ(form.ScriptUFTree->topLevelItem(0)->childCount(), 4);
  // Insert a call of the first function.
  answers_.Add(PickFirst());
  form.InsertUserFunctionCall();
  // The script began without lines and creating a function added none, so the only line is the
  // inserted call.
  ASSERT_EQ(form.EditedLineCount, 1);
  const ActionRecord call = ParseActionString(form.EditedLines[0].Text);
  EXPECT_EQ(call.Name, "ufunction");
  // The call refers to the function by id, not by name or position, so it stays valid when the
  // table shifts, as it does in the deletion below.
  EXPECT_EQ(call.Params[0], std::to_string(e.UserFunctionTable[0].id));
  // Delete another function from the tree: asked, then gone at once.
  QTreeWidgetItem* two = form.ScriptUFTree->topLevelItem(0)->child(1);
  form.ScriptUFTree->setCurrentItem(two);
  ASSERT_TRUE(form.PrepareTreePopup(form.ScriptUFTree));
  answers_.Add(Answer::Press(platform::dialogs::kYes));
  form.mnuPDel->trigger();
  form.ProcessPopupCommand();
  ASSERT_EQ(e.userFunctionCount, 3);
  // The last function moved up into the gap, with no empty slot left between.
  EXPECT_EQ(e.UserFunctionTable[1].name, "three");
  EXPECT_EQ(form.ScriptUFTree->topLevelItem(0)->childCount(), 3);
}

// In the script designer (Design > Edit scripts) a user function made with User functions >
// New is listed at once, among the scripts of the database and under the functions' tab.
TEST_F(EditorCommandsTest, TheScriptDesignerListsANewUserFunctionAtOnce) {
  Engine& e = Eng();
  AddUserFunction();
  e.UserFunctionTable[0].name = "Bestand";
  e.UserFunctionTable[0].body = BuildActionString("script", {BuildScriptText(1, {Line(kLineComment, "old")})});
  int32_t nodes = 0;
  // The callback is declared with QDialog*, and the object behind it is the shared ScriptForm. The
  // node count it also returns is not used here.
  auto& designer = static_cast<ScriptForm&>(*CHosts().initScriptDesigner(nodes));
  ASSERT_TRUE(designer.DesignerMode);
  // Looks through all levels of a tree and compares the first column only.
  auto listed = [](QTreeWidget* tree, const QString& name) {
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it)
      if ((*it)->text(0) == name) return true;
    return false;
  };
  // The existing function must be listed before the new one is made; otherwise its presence at the
  // end would prove nothing.
  ASSERT_TRUE(listed(designer.BrowseTree, "Bestand"));
  answers_.Add(Answer::Modal(QDialog::Accepted, [](QDialog& d) {
    auto& f = static_cast<InputForm&>(d);
    // Letters outside ASCII, so the test also covers the way of the name from the dialog into both
    // trees without a changed character.
    f.Text1->setText(QStringLiteral("Gr\u00FC\u00DFe"));
    f.OkButt->click();
  }));
  answers_.Add(Answer::Modal(QDialog::Rejected, [](QDialog& d) {
    auto& editor = dynamic_cast<ScriptForm&>(d);
    editor.EditedLines = {Line(kLineComment, "body")};
    editor.EditedLineCount = 1;
    editor.OkButt->click();
  }));
  // Goes through the menu action, found by its object name, so its connection to the command is
  // tested too.
  designer.findChild<QAction*>(QStringLiteral("mnuUFNew"))->trigger();
  ASSERT_EQ(e.userFunctionCount, 2);
  EXPECT_TRUE(listed(designer.BrowseTree, QStringLiteral("Gr\u00FC\u00DFe"))) << "not among the scripts";
  EXPECT_TRUE(listed(designer.ScriptUFTree, QStringLiteral("Gr\u00FC\u00DFe"))) << "not under the functions";
  EXPECT_TRUE(listed(designer.BrowseTree, "Bestand"));
  // The designer is the shared window and outlives this test, so it is left hidden for the next
  // one.
  designer.hide();
}

TEST_F(EditorCommandsTest, TheLinkToAUserFunctionCarriesItsArguments) {
  AddUserFunction();
  UserFunctionEntry& f = Eng().UserFunctionTable[0];
  f.name = "calc";
  // Two declared parameters mean two input dialogs. The answers therefore run: pick the function,
  // "x", "y", then No to a further function.
  ParSet(f.props, "parn", "2");
  ParSet(f.props, "parname0", "a");
  ParSet(f.props, "pardesc0", "first");
  ParSet(f.props, "parname1", "b");
  TFForm form;
  form.Init("", -1, std::string());
  answers_.Add(PickFirst());
  answers_.Add(Answer::Modal(QDialog::Accepted, [](QDialog& d) {
    auto& input = static_cast<InputForm&>(d);
    input.Text1->setText("x");
    input.OkButt->click();
  }));
  answers_.Add(Type("y"));
  answers_.Add(Answer::Press(platform::dialogs::kNo));
  form.InsHTMLAct_Click();
  // Each argument is put in braces and they are joined by a comma. The link's text comes from the
  // language table, so the test doesn't depend on the language.
  EXPECT_EQ(form.CodeText->Text().toStdString(), "<!calc {x},{y}!>" + txtGetBytes(2305, 2) + "</a>");
  // Yes to a second function, then no choice: the link ends in "/".
  ParSet(f.props, "parn", "0");
  form.CodeText->setText("");
  answers_.Add(PickFirst());
  answers_.Add(Answer::Press(platform::dialogs::kYes));
  answers_.Add(Answer::Modal(QDialog::Rejected, [](QDialog& d) { static_cast<SelectFieldForm&>(d).CancelButt->click(); }));
  form.InsHTMLAct_Click();
  EXPECT_EQ(form.CodeText->Text().toStdString(), "<!calc/!>" + txtGetBytes(2305, 2) + "</a>");
}

}  // namespace
}  // namespace qen::test
