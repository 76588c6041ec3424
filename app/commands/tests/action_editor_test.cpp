// The action picker over the catalogue and the action editor's two routes.
#include "app/commands/action_editor.h"
#include "app/commands/engine_commands.h"
#include "app/commands/list_picker.h"
#include "app/commands/tests/commands_test_support.h"
#include "app/core/language_texts.h"
#include "app/scripts/action_catalog.h"
#include "app/scripts/action_text.h"
#include "app/scripts/script_text.h"
#include "app/scripts/variables.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/tree_view.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

// Reads the keys the picker stores under Qt::UserRole in column 0, in list order, so the tests
// compare action names and not captions. The cast is unchecked: the dialog has to be a
// SelectFieldForm.
std::vector<QString> Listed(QDialog& d) {
  auto& f = static_cast<SelectFieldForm&>(d);
  std::vector<QString> keys;
  for (int i = 0; i < f.lv1->topLevelItemCount(); ++i) keys.push_back(f.lv1->topLevelItem(i)->data(0, Qt::UserRole).toString());
  return keys;
}

ActionCatalogEntry Entry(const char* caption, const char* name, int16_t params, bool hidden) {
  ActionCatalogEntry e;
  e.Caption = caption;
  e.Name = name;
  e.ParamCount = params;
  e.Hidden = hidden;
  return e;
}

// Replaces the global action catalogue with five known entries, one of them hidden, and restores
// the saved table before the base class tears down.
class ActionEditorTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    saved_ = ActionCatalog();
    ActionCatalog().entries = {Entry("COM  Add a record", "addrec", 0, false), Entry("VAR  Set a text variable", "var_str", 2, false),
                               Entry("FOR  For each record", "for_each", 1, false), Entry("REC  Old action", "oldone", 0, true),
                               Entry("FLD  Set a field", "setfield", 2, false)};
    // Has to agree with the number of entries above.
    ActionCatalog().count = 5;
    ++ActionCatalog().generation;
    // The hooks read the flags when they are called, so a test can open or close either window
    // halfway by setting scriptShown_ or actionShown_. They capture this; CommandsTest::TearDown
    // replaces the hosts before the fixture is gone.
    CHosts().scriptWindowShown = [this] { return scriptShown_; };
    CHosts().actionWindowShown = [this] { return actionShown_; };
  }
  void TearDown() override {
    ActionCatalog() = saved_;
    ++ActionCatalog().generation;
    CommandsTest::TearDown();
  }
  ActionCatalogTable saved_;
  bool scriptShown_ = false;
  bool actionShown_ = false;
};

// Each case cancels the picker, so PickAction has to return the current action, while the filter
// it settled on is still written back. With no filter given, the current action decides: none
// gives "no_var", VAR_STR is found regardless of case and gives "only_var", for_each gives "for".
// A given filter is kept, even an unknown one, which matches no catalogue action. The "script"
// entry is listed while the script window is closed, and the hidden "oldone" appears in no case.
TEST_F(ActionEditorTest, PickerFilters) {
  struct Case {
    std::string current, filter;
    bool script;
    std::string filterAfter;
    std::vector<QString> keys;
    int captionSub;
  };
  const std::vector<Case> cases = {
      {"", "", false, "no_var", {"script", "addrec", "setfield"}, 0},
      {"VAR_STR", "", false, "only_var", {"script", "var_str"}, 3},
      {"for_each", "", false, "for", {"script", "for_each"}, 0},
      {"", "for", true, "for", {"for_each"}, 0},
      {"", "only_onsomerec", true, "only_onsomerec", {"addrec", "var_str", "setfield"}, 0},
      {"", "nonsense", false, "nonsense", {"script"}, 0},
  };
  const QSize before = ListPicker().size();
  for (const Case& c : cases) {
    scriptShown_ = c.script;
    std::string filter = c.filter;
    script_.Add(Answer::Modal(2, [&c](QDialog& d) {
      EXPECT_EQ(Listed(d), c.keys) << c.current << "/" << c.filter;
      EXPECT_EQ(d.windowTitle(), txtGet(504, c.captionSub));
      static_cast<SelectFieldForm&>(d).CancelButt->click();
    }));
    EXPECT_EQ(PickAction(c.current, filter), c.current);
    EXPECT_EQ(filter, c.filterAfter);
    // The picker is reached through ListPicker() in every round, so a size changed by one case
    // would carry over to the next.
    EXPECT_EQ(ListPicker().size(), before);
  }
}

TEST_F(ActionEditorTest, OutsideTheScriptWindowAnActionIsEditedAsAScript) {
  std::vector<std::string> opened;
  // Logs the text and the extra argument joined by "#" and leaves the output text alone, so
  // EditAction returns the script it passed in. The "1" it answers comes out again through
  // ActionEditCancel().
  CHosts().runScriptWindow = [&opened](const std::string& text, std::string&, const std::string& extra, std::string&) {
    opened.push_back(text + "#" + extra);
    return std::string("1");
  };
  std::string filter;
  const std::string plain = MakeSimpleActionText("addrec");
  const std::string wrapped = EditAction(plain, -1, filter, "parserabc");
  const ActionRecord parts = ParseActionString(wrapped);
  EXPECT_EQ(parts.Name, "script");
  EXPECT_EQ(parts.Params[0], BuildScriptText(1, {ScriptLine{kLineAction, plain, ""}}));
  EXPECT_EQ(ActionEditCancel(), "1");
  // The last argument "parserabc" reaches the script window as "abc". Further down "x parser",
  // which does not start with "parser", arrives as an empty extra.
  EXPECT_EQ(opened.back(), wrapped + "#abc");
  // A new action: a script without lines. A script is never wrapped again.
  EXPECT_EQ(ParseActionString(EditAction("", -1, filter, "")).Params[0], BuildScriptText(0, {}));
  EXPECT_EQ(EditAction(wrapped, -1, filter, "x parser"), wrapped);
  EXPECT_EQ(opened.back(), wrapped + "#");
  // This window writes its output text, and that replaces the wrapped script as the result.
  CHosts().runScriptWindow = [](const std::string&, std::string&, const std::string&, std::string& edited) {
    edited = "edited";
    return std::string();
  };
  EXPECT_EQ(EditAction(plain, -1, filter, ""), "edited");
}

TEST_F(ActionEditorTest, InsideTheScriptWindowTheActionWindowEditsALine) {
  scriptShown_ = true;
  int windows = 0;
  std::string seen;
  // Counts its openings and leaves the edited text as it came in, so a result that differs from
  // the input was changed by EditAction itself.
  CHosts().runActionWindow = [&](int32_t formId, std::string&, std::string& edited) {
    ++windows;
    seen = edited;
    EXPECT_EQ(formId, 7);
    return std::string("0");
  };
  // An empty line: the picker; an action without parameters needs no window.
  std::string filter;
  script_.Add(Answer::Modal(1, [](QDialog& d) {
    auto& f = static_cast<SelectFieldForm&>(d);
    // Item 0 is addrec here, because the picker has no "script" entry while the script window is
    // shown.
    f.lv1->setCurrentItem(f.lv1->topLevelItem(0));
    f.OkButt->click();
  }));
  EXPECT_EQ(EditAction("", 7, filter, ""), MakeSimpleActionText("addrec"));
  EXPECT_EQ(ActionEditCancel(), "");
  EXPECT_EQ(windows, 0);
  // Nothing chosen.
  script_.Add(Answer::Modal(2, [](QDialog& d) { d.reject(); }));
  EXPECT_EQ(EditAction("", 7, filter, ""), "");
  EXPECT_EQ(ActionEditCancel(), "1");

  // A variable action takes a preset answer as its variable, and the count goes to 0.
  Dialogs().gPresetInputCount = 3;
  Dialogs().gPresetInputText = "price";
  // A cancel mark from before must not stop the preset answer from being used. All three presets
  // are given up after this one use: the count goes from 3 to 0, not to 2.
  Dialogs().gInputCancel = "1";
  const std::string var = MakeSimpleActionText("var_str");
  const std::string result = EditAction(var, 7, filter, "");
  EXPECT_EQ(ParseActionString(result).Params[0], "price");
  EXPECT_EQ(Dialogs().gPresetInputCount, 0);
  EXPECT_EQ(windows, 1);
  // Asked for the variable and cancelled: the text as it stood, no window.
  script_.Add(PressButton("CancelButt"));
  EXPECT_EQ(EditAction(var, 7, filter, ""), var);
  EXPECT_EQ(ActionEditCancel(), "1");
  EXPECT_EQ(windows, 1);

  // While the action window is open no second edit starts.
  actionShown_ = true;
  // Answers the message box whose text is checked below.
  script_.Add(Answer::Press(1));
  EXPECT_EQ(EditAction(var, 7, filter, ""), var);
  EXPECT_EQ(script_.Log().back().text.toStdString(), txtGetBytes(612));
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

TEST_F(ActionEditorTest, TheActionWindowOffersTheGlobalVariablesOrTheScriptsOwn) {
  scriptShown_ = true;
  // The names are stored as lines separated by CR LF and have to arrive as two separate entries.
  Eng().HeadData.variables = "total\r\nrate";
  std::vector<std::string> offered;
  // The lists are read while the window is open, since that is when they have to be right. Local
  // names get a prefix so that one vector shows which list each name came from.
  CHosts().runActionWindow = [&](int32_t, std::string&, std::string& edited) {
    offered = ActionVarNameLists().Global.Names;
    for (const std::string& n : ActionVarNameLists().Local.Names) offered.push_back("local:" + n);
    edited = MakeSimpleActionText("setfield");
    return std::string("0");
  };
  std::string filter;
  const std::string line = MakeSimpleActionText("setfield");
  // Left over as if from an earlier script; EditAction has to clear it, or "local:stale" would be
  // offered too.
  ActionVarNameLists().Local.Names = {"stale"};
  EXPECT_EQ(EditAction(line, 7, filter, ""), line);
  EXPECT_EQ(offered, (std::vector<std::string>{"total", "rate"}));

  // The script window hands its own names over; they are offered as they are.
  VarNameLists own;
  // Without "rate" here, the result shows that the names handed over replace those from HeadData
  // instead of being added to them.
  own.Global.Names = {"total"};
  own.Local.Names = {"i", "sum"};
  EXPECT_EQ(EditActionWithVarLists(line, own, 7, filter), line);
  EXPECT_EQ(offered, (std::vector<std::string>{"total", "local:i", "local:sum"}));
  EXPECT_EQ(ActionEditCancel(), "0");
}

}  // namespace
}  // namespace qen::test
