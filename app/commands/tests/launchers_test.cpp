// The wizard start with its checks and placement, the tip of the day, and the editor
// launchers.
#include "app/commands/launchers.h"
#include "app/engine/queries.h"
#include "app/commands/tests/commands_test_support.h"
#include "app/core/language_texts.h"
#include "app/core/settings.h"
#include "platform/ui/form_controls.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

// The wizard window as the wizards subsystem would make it: it records what it was given.
class TestWizard : public WizardWindowBase {
 public:
  TestWizard() { resize(300, 200); auto* c = new ui::CommandButton("Cancel", this); c->setObjectName("CancelButt"); }
  void OkClick() override {
    SetCancelMark("0");
    Finish(true);
  }
  int setups = 0;

 protected:
  void Init() override {
    ++setups;
    SetCancelMark("0");
  }
};

class LaunchersTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    ResetWizardPosition();
    CHosts().createWizardWindow = [this] {
      ++made_;
      return std::make_unique<TestWizard>();
    };
  }
  void TearDown() override {
    ResetWizardPosition();
    CommandsTest::TearDown();
  }
  void ReaderLoggedIn() {
    Engine& e = Eng();
    e.Groups.clear();
    e.Groups.push_back(DbGroup{"", 20, 2, "Clerks", ""});
    e.Users.clear();
    e.Users.push_back(DbUser{1, "", 20, 30, "clerk", "", "", false});
    e.groupCount = e.userCount = 1;
    e.CurrentUserIndex = 0;
  }
  int made_ = 0;
};

TEST_F(LaunchersTest, WizardChecks) {
  Engine& e = Eng();
  e.HeadData.formCount = 30;
  script_.Add(Answer::Modal(1));
  EXPECT_TRUE(ShowWizard(4, "", ""));
  e.HeadData.formCount = 31;
  script_.Add(Answer::Press(1));
  EXPECT_FALSE(ShowWizard(4, "", ""));
  EXPECT_EQ(script_.Log().back().text.toStdString(), txtGetBytes(810, 0) + " 32" + txtGetBytes(810, 1));
  e.HeadData.formCount = 1;

  // Kind 5 never opens the wizard window: it is the new-database hook's answer.
  bool hook = true;
  CHosts().editionCommand = [&hook](const std::string& c, const std::string&) { return c == "newdb" && hook; };
  EXPECT_TRUE(ShowWizard(5, "", ""));
  hook = false;
  EXPECT_FALSE(ShowWizard(5, "", ""));
  e.NetMode = 1;
  script_.Add(Answer::Press(1));
  EXPECT_FALSE(ShowWizard(5, "", ""));
  EXPECT_EQ(script_.Log().back().text.toStdString(), txtGetBytes(1850, 2));
  script_.Add(Answer::Press(1));
  EXPECT_FALSE(ShowWizard(8, "", ""));
  e.NetMode = 0;

  // Without full rights: share, new form, import of a whole database are refused; the
  // kinds without checks run.
  ReaderLoggedIn();
  for (int16_t kind : {9, 4, 14}) {
    script_.Add(Answer::Press(1));
    EXPECT_FALSE(ShowWizard(kind, "", "")) << kind;
  }
  for (int16_t kind : {0, 6, 7, 10, 11, 12, 13, 15}) {
    script_.Add(Answer::Modal(1));
    EXPECT_TRUE(ShowWizard(kind, "", "")) << kind;
  }
  e.CurrentUserIndex = -1;
  script_.Add(Answer::Modal(2, [](QDialog& d) { d.reject(); }));
  EXPECT_FALSE(ShowWizard(7, "", ""));
}

TEST_F(LaunchersTest, WizardInputsAndPlacement) {
  QPoint first, second, inner;
  QString mode;
  int16_t number = 0;
  script_.Add(Answer::Modal(1, [&](QDialog& d) {
    auto& w = static_cast<TestWizard&>(d);
    first = w.pos();
    mode = w.Mode();
    number = w.WizardArgNumber;
    EXPECT_EQ(w.WizardArgText, "7");
    EXPECT_EQ(w.WizPicTag, "7");
    EXPECT_EQ(w.Tag, "7");
    EXPECT_EQ(w.setups, 1);
  }));
  ShowWizard(13, "7", "7");
  EXPECT_EQ(mode, " 13");
  EXPECT_EQ(number, 7);
  script_.Add(Answer::Modal(1, [&](QDialog& d) {
    second = d.pos();
    d.show();  // running: a wizard from inside it gets its own window
    script_.Add(Answer::Modal(1, [&](QDialog& d2) {
      inner = d2.pos();
      EXPECT_NE(&d, &d2);
    }));
    ShowWizard(10, "", "");
    d.hide();
  }));
  ShowWizard(3, "", "");
  EXPECT_EQ(first, second);
  EXPECT_NEAR((inner - second).x() * 15, 400, 15);
  EXPECT_NEAR((inner - second).y() * 15, 400, 15);
  EXPECT_EQ(made_, 2);
}

TEST_F(LaunchersTest, TipOfTheDayAdvancesOncePerRun) {
  // The options file goes into a private data folder.
  QTemporaryDir home;
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
  ResetUserDataFolder();
  QWidget main;
  CHosts().mainWindow = [&main] { return &main; };
  std::vector<int32_t> shown;
  CHosts().showTipWindow = [&shown](int32_t i) { shown.push_back(i); };
  TipsTable().Tips.assign(10, QStringLiteral("tip"));
  Settings().NextTipIndex = 9;
  Settings().ShowTipsAtStart = 1;
  ResetTipShownThisRun();
  ShowTipOfTheDay(false);  // the main window is not shown yet
  EXPECT_TRUE(shown.empty());
  main.show();
  ShowTipOfTheDay(true);
  ShowTipOfTheDay(true);
  ShowTipOfTheDay(false);
  EXPECT_EQ(shown, (std::vector<int32_t>{9, 0}));
  EXPECT_EQ(Settings().NextTipIndex, 0);
  EXPECT_EQ(Settings().TipDay, QDate::currentDate().day());
  EXPECT_TRUE(QFileInfo::exists(GetOptionsIniPath()));
  ResetTipShownThisRun();
  qunsetenv("XDG_DATA_HOME");
  ResetUserDataFolder();
}

TEST_F(LaunchersTest, TextOutputEditorEndsWhenTheWizardMakesNothing) {
  int runs = 0, wizards = 0;
  CHosts().textOutEditorRun = [&runs](int16_t, int16_t, bool) {
    ++runs;
    return 0;
  };
  CHosts().createWizardWindow = [&wizards] {
    ++wizards;
    return std::make_unique<TestWizard>();
  };
  // The wizard gets "1" (the opener opens the editor afterwards) and leaves the form free.
  QString formText, lockText;
  script_.Add(Answer::Press(platform::dialogs::kYes)).Add(Answer::Modal(1, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardWindowBase&>(d);
    formText = w.WizPicTag;
    lockText = w.Tag;
  }));
  ShowTextOutEditor(0, -1);
  EXPECT_EQ(formText, "1");
  EXPECT_EQ(lockText, "");
  EXPECT_EQ(wizards, 1);
  EXPECT_EQ(runs, 2);

  // A template left after the editor: it ends there; none left: the offer comes again.
  int templates = 1;
  std::vector<bool> calls;
  CHosts().textOutEditorRun = [&](int16_t, int16_t, bool show) {
    calls.push_back(show);
    if (show) templates = 0;  // the user deleted the last one
    return templates;
  };
  script_.Add(Answer::Press(platform::dialogs::kNo));
  ShowTextOutEditor(0, -1);
  EXPECT_EQ(calls, (std::vector<bool>{false, true, false}));
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

TEST_F(LaunchersTest, IntroAndNetworkWindowsGoToTheirSubsystems) {
  std::vector<std::pair<int, bool>> intro;
  int network = 0;
  ShowIntroWindow(2, false);  // nobody to show it: nothing happens
  EXPECT_EQ(IntroMode(), 2);
  CHosts().showIntroWindow = [&](int16_t mode, bool modeless) { intro.emplace_back(mode, modeless); };
  CHosts().showNetworkWindow = [&] { ++network; };
  ShowIntroWindow(5, true);
  ShowIntroWindow(2, false);
  ShowNetworkWindow();
  EXPECT_EQ(intro, (std::vector<std::pair<int, bool>>{{5, true}, {2, false}}));
  EXPECT_EQ(IntroMode(), 2);
  EXPECT_EQ(network, 1);
}

TEST_F(LaunchersTest, APlainRuleGoesToTheRuleWizardANestedSetToTheRuleSetEditor) {
  // The rule wizard (kind 10) changes the rule it was handed.
  auto wizard = [](int result) {
    return Answer::Modal(result, [result](QDialog& d) {
      EXPECT_EQ(static_cast<WizardWindowBase&>(d).Mode(), " 10");
      EXPECT_EQ(RuleWizard().formIndex, 0);
      EXPECT_EQ(RuleWizard().flag, 1);
      RuleWizard().rule.operand = "changed";
      if (result == 1) static_cast<TestWizard&>(d).OkClick();
      else ui::DialogDriver::clickButton(d, "CancelButt");
    });
  };
  Rule plain;
  plain.fieldId = 5;
  plain.op = 2;
  plain.operand = "Bonn";
  script_.Add(wizard(1));
  EXPECT_EQ(EditRule(plain, 0, 1).operand, "changed");
  EXPECT_TRUE(RuleWizard().edited);
  script_.Add(wizard(2));
  EditRule(plain, 0, 1);
  EXPECT_FALSE(RuleWizard().edited);

  // A nested rule set never opens the wizard; the rule-set page edits the set, which is
  // written back into the rule.
  RuleSet inner;
  inner.formId = Eng().FormTable[1].id;
  inner.ruleCount = 1;
  inner.rules = {plain};
  Rule nested;
  nested.op = kNestedRuleSetOperator;
  nested.operand = RuleSetToText(inner);
  int pages = 0;
  std::string confirmed = "0";
  CHosts().optionsPage = [&](int16_t mode, std::string& text, int16_t) {
    ++pages;
    EXPECT_EQ(mode, 7);
    RuleSet set;
    EXPECT_TRUE(RuleSetFromText(set, text, false));
    set.rules[0].operand = "Kiel";
    text = RuleSetToText(set);
    return confirmed;
  };
  const int wizardsBefore = made_;
  Rule edited = EditRule(nested, 0, 0);
  EXPECT_TRUE(RuleWizard().edited);
  RuleSet back;
  ASSERT_TRUE(RuleSetFromText(back, edited.operand, true));
  EXPECT_EQ(back.rules[0].operand, "Kiel");
  confirmed = "1";
  edited = EditRule(nested, 0, 0);
  EXPECT_FALSE(RuleWizard().edited);
  ASSERT_TRUE(RuleSetFromText(back, edited.operand, true));
  EXPECT_EQ(back.rules[0].operand, "Bonn");
  EXPECT_EQ(pages, 2);
  EXPECT_EQ(made_, wizardsBefore);
}

}  // namespace
}  // namespace qen::test
