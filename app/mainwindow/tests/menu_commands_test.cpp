// The main menu's commands: each entry reaches the subsystem that does its work, with the
// refusals of a shared database; the table-sheet menu follows the sheets.
#include <QTemporaryDir>

#include "app/commands/commands_hosts.h"
#include "app/commands/main_window_states.h"
#include "app/core/property_string.h"
#include "app/engine/engine_hosts.h"
#include "app/core/settings.h"
#include "platform/codepage/codepage.h"
#include "app/engine/engine.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "app/scripts/script_hosts.h"
#include "app/sheets/sheet_grid.h"
#include "platform/ui/menus.h"
#include "platform/ui/record_grid.h"

namespace qen::test {
namespace menu_commands_test_detail {

using platform::dialogs::Answer;

class MenuCommandsTest : public MainWindowTest {
 protected:
  void Record() {
    MainWindowHosts& w = WindowHosts();
    w.showDatabaseProps = [this](int page) { calls_.push_back("props" + std::to_string(page)); };
    CHosts().showNetworkWindow = [this] { calls_.push_back("log"); };
    CHosts().initScriptDesigner = [this](int32_t& nodes) -> QDialog* {
      calls_.push_back("scripts");
      nodes = 0;
      return nullptr;
    };
    w.editParsers = [this] { calls_.push_back("parsers"); };
    w.showTimersDialog = [this] { calls_.push_back("timers"); };
    w.showOptions = [this](int mode) { calls_.push_back("options" + std::to_string(mode)); };
    w.importLegacyDatabase = [this] { calls_.push_back("first-version"); };
    w.printCommand = [this] { calls_.push_back("print"); };
    w.printQueryResults = [this] { calls_.push_back("print results"); };
    Hosts().netStop = [this] {
      calls_.push_back("stop sharing");
      return true;
    };
    ScriptHosts& s = SHosts();
    s.importFromExternalDb = [this](const std::string&, int32_t, bool show) {
      calls_.push_back(show ? "import shown" : "import");
      return 0;
    };
    s.exportToExternalDb = [this](const std::string&, int32_t, bool show) {
      calls_.push_back(show ? "export shown" : "export");
      return 0;
    };
    s.enterDesignMode = [this] { calls_.push_back("designer"); };
    s.showUserButtonsEditor = [this] { calls_.push_back("buttons"); };
    s.showQueryDialog = [this](int32_t) { calls_.push_back("reports"); };
    s.openResultWindow = [this](int32_t, const std::string& kind, const std::string&, bool, const VarStore*) {
      calls_.push_back("result " + kind);
      return true;
    };
  }
  std::string Run(const char* name, int index) {
    calls_.clear();
    window_->MenuCommand(QString::fromLatin1(name), index);
    std::string all;
    for (const std::string& c : calls_) all += (all.empty() ? "" : ",") + c;
    return all;
  }
  std::vector<std::string> calls_;
};

TEST_F(MenuCommandsTest, EntriesReachTheirSubsystemsAndASharedDatabaseRefuses) {
  StartWithSample();
  Record();
  struct Case {
    const char* name;
    int index;
    const char* local;   // what runs on a local database
    const char* shared;  // what runs while the database is shared (refusals say 1850/2)
  };
  const Case cases[] = {
      {"mnuDBOpt", 0, "props1", ""},
      {"mnuDBOpt", 1, "props2", ""},
      {"mnuDBOpt", 2, "log", "log"},
      {"mnuDesigner", 0, "designer", "designer"},
      {"mnuDesigner", 1, "props3", "props3"},
      {"mnuDesigner", 2, "scripts", "scripts"},
      {"mnuDesigner", 6, "parsers", "parsers"},
      {"mnuDesigner", 7, "timers", "timers"},
      {"mnuPref", -1, "options0", "options0"},
      {"mnuImAccess", -1, "import shown", ""},
      {"mnuImWKQ", -1, "first-version", ""},
      {"mnuExAccess", -1, "export shown", "export shown"},
      {"mnuPrint", -1, "print", "print"},
      {"mnuRepM", 1, "", ""},  // shows or hides the first results list (query results test)
      {"mnuRepM", 2, "print results", "print results"},
      {"mnuRepM", 4, "reports", "reports"},
      {"mnuFile2", 6, "", ""},  // save as: no command
  };
  // The script designer with no scripts asks whether to open the help (answered No).
  auto asks = [](const Case& k) { return std::string(k.name) == "mnuDesigner" && k.index == 2; };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.name << "(" << k.index << ")");
    if (asks(k)) answers_.Add(Answer::Press(platform::dialogs::kNo));
    EXPECT_EQ(Run(k.name, k.index), k.local);
  }
  Eng().NetMode = 1;
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "shared: " << k.name << "(" << k.index << ")");
    if (std::string(k.shared).empty() && !std::string(k.local).empty()) answers_.Add(Answer::Press(platform::dialogs::kOk));
    if (asks(k)) answers_.Add(Answer::Press(platform::dialogs::kNo));
    EXPECT_EQ(Run(k.name, k.index), k.shared);
  }
  // While shared, the share entry leaves network mode instead of starting the wizard.
  EXPECT_EQ(Run("mnuFile2", 5), "stop sharing");
  Eng().NetMode = 0;
}

// The form designer's entry is hidden while no database is open and from users who may
// not change the forms; whoever may design finds it and it leads into the designer.
TEST_F(MenuCommandsTest, TheDesignerEntryShowsToThoseWhoMayDesignAndLeadsIntoTheDesigner) {
  ASSERT_TRUE(StartUp({}, window_));
  ASSERT_TRUE(Eng().NoDatabaseOpen);
  const QString entry = QStringLiteral("mnuDesigner(0)");
  EXPECT_FALSE(NamedVisible(window_.get(), entry)) << "hidden at a start without a database";
  EXPECT_FALSE(NamedVisible(window_.get(), QStringLiteral("mnuDesigner(8)")));
  window_.reset();

  StartWithSample();
  Record();
  Engine& e = Eng();
  ui::MenuEntry* designer = c().array("mnuDesigner")->item(0);
  // Picked as the user picks it: only a shown, enabled entry of a shown menu can be.
  auto pick = [&]() -> std::string {
    if (!NamedVisible(window_.get(), QStringLiteral("mnuMod")) || !designer->action()->isVisible() ||
        !designer->action()->isEnabled())
      return "unreachable";
    calls_.clear();
    designer->action()->trigger();
    return calls_.empty() ? std::string() : calls_.front();
  };
  EXPECT_EQ(pick(), "designer") << "a database without users: everyone may design";

  ASSERT_GE(e.userCount, 1);
  const struct {
    int16_t level;
    const char* reached;
  } cases[] = {{1, "unreachable"}, {2, "unreachable"}, {3, "designer"}};
  int32_t groupId = 60;
  for (const auto& lc : cases) {
    SCOPED_TRACE(lc.level);
    ++groupId;
    ASSERT_TRUE(LogInFirstUserWithLevel(groupId, lc.level, "d" + std::to_string(groupId)));
    EXPECT_EQ(pick(), lc.reached);
  }
  // Closing the database hides it again, though the last user could design.
  ASSERT_TRUE(window_->CloseDatabase());
  EXPECT_FALSE(NamedVisible(window_.get(), entry));
  e.CurrentUserIndex = -1;
}

TEST_F(MainWindowTest, TableSheetMenuHasOneEntryPerSheetAndSwitchesTheGrid) {
  StartWithSample();
  window_->frSetTableSheetMenu();
  const DatabaseHead& h = Eng().HeadData;
  ui::MenuArray& entries = *c().array("mnuLV_TS");
  ASSERT_EQ(entries.UBound() + 1, h.sheetCount);
  EXPECT_EQ(entries.item(2)->Caption(), "Guest: Guest");
  EXPECT_EQ(entries.item(0)->Caption(), "Simple List") << "a built-in sheet has no form";
  EXPECT_TRUE(entries.item(2)->Checked()) << "the shown folder's sheet";
  const int before = c().MainGrid->columnCount();
  window_->MenuCommand("mnuLV_TS", 0);
  EXPECT_EQ(Eng().RootNow.sheetId, 1001);
  EXPECT_EQ(c().MainGrid->columnCount(), kFirstSheetColumn + 2) << "icon and name only";
  EXPECT_LT(c().MainGrid->columnCount(), before);
  // Columns of a built-in sheet ask first; cancel edits nothing.
  const std::string sheet = h.sheets[0];
  answers_.Add(Answer::Press(platform::dialogs::kCancel));
  EXPECT_FALSE(window_->EditFolderTableSheet(true));
  EXPECT_EQ(h.sheets[0], sheet);
}

TEST(CharsetList, PairsOfLinesWithBadPairsSkipped) {
  QTemporaryDir dir;
  const QString path = dir.filePath("charsets.ini");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("  WESTERN  \n 0 \nCyrillic\n204\n\n186\nGreek\nabc\nTurkish\n162");
  file.close();
  const auto pairs = ReadCharsetList(path);
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[0], (std::pair<QString, QString>{"Western", "0"})) << "first letter kept, the rest lower case";
  EXPECT_EQ(pairs[1].second, "204");
  EXPECT_EQ(pairs[2], (std::pair<QString, QString>{"Turkish", "162"})) << "a last line without a newline counts";
  EXPECT_TRUE(ReadCharsetList(dir.filePath("missing.ini")).empty());
}

TEST_F(MainWindowTest, ChoosingACharsetSwitchesTheCodePageAndTheCheckMark) {
  StartWithSample();
  ui::MenuArray& menu = *c().array("mnuCharSet2");
  ASSERT_GE(menu.UBound(), 2) << "the installation's list";
  int cyrillic = -1;
  for (int i = 0; i <= menu.UBound(); ++i) {
    if (menu.item(i)->Tag == "204") cyrillic = i;
  }
  ASSERT_GE(cyrillic, 0);
  EXPECT_TRUE(menu.item(0)->Checked());
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  window_->MenuCommand("mnuCharSet2", cyrillic);
  EXPECT_EQ(Settings().CurrentCharset, 204);
  EXPECT_EQ(platform::codepage::Current().Number(), 1251);
  EXPECT_TRUE(menu.item(cyrillic)->Checked());
  EXPECT_FALSE(menu.item(0)->Checked());
  EXPECT_GT(Eng().RecordNow.id, 0) << "the folder and record are shown again";
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  window_->MenuCommand("mnuCharSet2", 0);
  EXPECT_EQ(platform::codepage::Current().Number(), 1252);
}

// A second language file appears as a menu entry named by its first line; choosing it
// says that dialogs need a restart, switches the setting and puts the new texts on the
// window; choosing the checked entry again does nothing.
TEST_F(MainWindowTest, ChoosingALanguagePutsItsTextsOnTheWindow) {
  // Text 20/0 is the File menu's caption.
  AddLanguage("deu", "Deutsch", {{"\n00020  File\n", "\n00020  Datei\n"}});
  ASSERT_FALSE(HasFatalFailure());

  StartWithSample();
  ui::MenuArray& menu = *c().array("mnuLang2");
  int deu = -1, eng = -1;
  for (int i = 0; i <= menu.UBound(); ++i) {
    if (menu.item(i)->Tag == "deu") deu = i;
    if (menu.item(i)->Tag == "eng") eng = i;
  }
  ASSERT_GE(deu, 0);
  ASSERT_GE(eng, 0);
  EXPECT_EQ(menu.item(deu)->Caption(), "Deutsch");
  EXPECT_TRUE(menu.item(eng)->Checked());
  EXPECT_FALSE(menu.item(deu)->Checked());

  window_->MenuCommand("mnuLang2", eng);  // already the language: no message, no change
  EXPECT_EQ(Settings().CurrentLanguage, "eng");

  answers_.Add(Answer::Press(platform::dialogs::kOk));
  window_->MenuCommand("mnuLang2", deu);
  EXPECT_EQ(Settings().CurrentLanguage, "deu");
  EXPECT_TRUE(menu.item(deu)->Checked());
  EXPECT_FALSE(menu.item(eng)->Checked());
  EXPECT_EQ(c().menu("mnuFile")->Caption(), "Datei");
  EXPECT_EQ(c().menu("mnuLang")->Caption(), "Language") << "the same word in every language";
  EXPECT_EQ(menu.UBound(), std::max(deu, eng)) << "refilling makes no second entry";

  answers_.Add(Answer::Press(platform::dialogs::kOk));
  window_->MenuCommand("mnuLang2", eng);
  EXPECT_EQ(c().menu("mnuFile")->Caption(), "File");
}

// The language entries are chosen with a click, as the user chooses them: a click on an
// entry never ticks or unticks it by itself, so another language is taken and the
// current one stays chosen without a word.
TEST_F(MainWindowTest, ALanguageClickedInTheMenuIsTaken) {
  AddLanguage("deu", "Deutsch", {{"\n00020  File\n", "\n00020  Datei\n"}});
  ASSERT_FALSE(HasFatalFailure());
  StartWithSample();
  ui::MenuArray& menu = *c().array("mnuLang2");
  const auto entry = [&](const char* tag) {
    for (int i = 0; i <= menu.UBound(); ++i)
      if (menu.item(i)->Tag == tag) return menu.item(i);
    return static_cast<ui::MenuEntry*>(nullptr);
  };
  ASSERT_NE(entry("deu"), nullptr);
  ASSERT_NE(entry("eng"), nullptr);
  struct Case {
    const char* click;
    bool told;  // the restart message comes
    const char* language;
    const char* fileCaption;
  };
  const Case cases[] = {
      {"eng", false, "eng", "File"},   // the checked entry: nothing happens
      {"deu", true, "deu", "Datei"},   // another language is taken
      {"deu", false, "deu", "Datei"},  // and stays chosen when clicked again
      {"eng", true, "eng", "File"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.click);
    const size_t boxes = answers_.Log().size();
    if (k.told) answers_.Add(Answer::Press(platform::dialogs::kOk));
    entry(k.click)->click();
    EXPECT_EQ(answers_.Log().size() - boxes, k.told ? 1u : 0u);
    EXPECT_EQ(Settings().CurrentLanguage, k.language);
    EXPECT_EQ(entry(k.language)->Checked(), true);
    EXPECT_EQ(entry(std::string(k.language) == "eng" ? "deu" : "eng")->Checked(), false);
    EXPECT_EQ(c().menu("mnuFile")->Caption(), k.fileCaption);
  }
}

}  // namespace menu_commands_test_detail
}  // namespace qen::test
