// User functions: their own windows, the picker and the parameter page.
#include "app/commands/tests/commands_test_support.h"
#include "app/commands/user_functions.h"
#include "app/core/language_texts.h"
#include "app/engine/object_lists.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

class UserFunctionsTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    OpenUserFunctionMarks().clear();
    Eng().nextUserFunctionId = 1;
    for (const char* name : {"price", "nights", "tax"}) {
      AddUserFunction();
      Eng().UserFunctionTable[static_cast<size_t>(Eng().userFunctionCount - 1)].name = name;
    }
  }
};

TEST_F(UserFunctionsTest, OwnWindowsAndTheirOutcome) {
  std::vector<std::string> marksSeen;
  CHosts().runUserFunctionWindow = [&](int32_t id, std::string& body) {
    marksSeen.push_back(OpenUserFunctionMarks());
    if (id == 1) {
      // Opening the same function from inside its own window is refused.
      script_.Add(Answer::Press(1));
      EditUserFunction(1);
      EditUserFunction(3);
    }
    body = "body of " + std::to_string(id);
    return std::string(id == 2 ? "del" : "");
  };
  EditUserFunction(1);
  EXPECT_EQ(marksSeen, (std::vector<std::string>{"*1*", "*1**3*"}));
  EXPECT_EQ(script_.Log().back().text.toStdString(), txtGetBytes(2202, 4));
  EXPECT_EQ(OpenUserFunctionMarks(), "");
  EXPECT_EQ(Eng().UserFunctionTable[0].body, "body of 1");
  EXPECT_EQ(Eng().UserFunctionTable[2].body, "body of 3");
  EditUserFunction(2);  // "del": exactly that one goes, the order stays
  EXPECT_EQ(Eng().userFunctionCount, 2);
  EXPECT_EQ(Eng().UserFunctionTable[1].name, "tax");
  script_.Add(Answer::Press(1));
  EditUserFunction(99);
  EXPECT_EQ(script_.Log().back().text.toStdString(), txtGetBytes(2202, 0));
}

TEST_F(UserFunctionsTest, PickerGivesTheIdOrTheCurrentOne) {
  script_.Add(PressButton("CancelButt"));
  EXPECT_EQ(PickUserFunction(2, ""), 2);
  Eng().userFunctionCount = 0;
  script_.Add(Answer::Press(1));
  EXPECT_EQ(PickUserFunction(2, ""), -1);
}

TEST_F(UserFunctionsTest, ParameterPage) {
  UserFunctionEntry& f = Eng().UserFunctionTable[0];
  ParSet(f.props, "parn", "7");  // damaged: more than the page has rows
  ParSet(f.props, "parname0", "a");
  const UserFunctionPage read = UserFunctionPageOf(f);
  EXPECT_EQ(read.rows[0].name, "a");
  UserFunctionPage page;
  page.name = "Price";
  page.retval = 1;
  page.rows[0] = {"  Nights ", " how many "};
  page.rows[1] = {"   ", "ignored"};
  page.rows[2] = {"Guests", "adults"};
  int shown = 0;
  CHosts().userFunctionPageDialog = [&](UserFunctionPage& p) {
    ++shown;
    EXPECT_EQ(p.name, "price");
    p = page;
    return shown == 1;
  };
  EditUserFunctionParams(0);
  EXPECT_EQ(f.name, "Price");
  EXPECT_EQ(ParGet(f.props, "parn"), "2");
  EXPECT_EQ(ParGet(f.props, "parname0"), "nights");
  EXPECT_EQ(ParGet(f.props, "pardesc0"), "how many");
  EXPECT_EQ(ParGet(f.props, "parname1"), "guests");
  EXPECT_EQ(ParGet(f.props, "retval"), "1");
  const std::string before = f.props;
  f.name = "price";
  EditUserFunctionParams(0);  // cancelled: nothing changes, not even the name
  EXPECT_EQ(f.props, before);
  EXPECT_EQ(f.name, "price");
  EditUserFunctionParams(5);  // no such entry
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

TEST_F(UserFunctionsTest, TheScriptDesignerOpensOnlyWithSomethingToShow) {
  QWidget main;
  main.setGeometry(100, 100, 800, 600);
  CHosts().mainWindow = [&main] { return &main; };
  QDialog designer;
  designer.resize(400, 300);
  int32_t nodes = 0;
  int barReloads = 0;
  CHosts().initScriptDesigner = [&](int32_t& count) -> QDialog* {
    count = nodes;
    return &designer;
  };
  CHosts().loadUserButtonBar = [&] { ++barReloads; };
  // Nothing in the tree: the question, and "No" opens nothing.
  script_.Add(Answer::Press(7));
  OpenScriptDesigner();
  EXPECT_EQ(script_.Log().back().text, txtGet(2350, 1));
  EXPECT_EQ(script_.Log().back().style, 35);
  EXPECT_EQ(barReloads, 0);
  // Something to show: centred over the main window, modal; the bar is reloaded after.
  nodes = 4;
  QPoint at;
  script_.Add(Answer::Modal(1, [&at](QDialog& d) { at = d.frameGeometry().topLeft(); }));
  OpenScriptDesigner();
  EXPECT_EQ(barReloads, 1);
  EXPECT_EQ(at.x(), main.frameGeometry().x() + (main.frameGeometry().width() - designer.frameGeometry().width()) / 2);
  // The script window already on screen: a note, nothing else.
  CHosts().scriptWindowShown = [] { return true; };
  script_.Add(Answer::Press(1));
  OpenScriptDesigner();
  EXPECT_EQ(script_.Log().back().text, txtGet(611, 2));
  EXPECT_EQ(barReloads, 1);
}

}  // namespace
}  // namespace qen::test
