// The main menu's commands: each entry reaches the subsystem that does its work, with the
// refusals of a shared database; the table-sheet menu follows the sheets.
#include "app/core/property_string.h"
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
    w.showNetworkWindow = [this] { calls_.push_back("log"); };
    w.openScriptDesigner = [this] { calls_.push_back("scripts"); };
    w.editParsers = [this] { calls_.push_back("parsers"); };
    w.showTimersDialog = [this] { calls_.push_back("timers"); };
    w.showOptions = [this](int mode) { calls_.push_back("options" + std::to_string(mode)); };
    w.importLegacyDatabase = [this] { calls_.push_back("first-version"); };
    w.printCommand = [this] { calls_.push_back("print"); };
    w.printQueryResults = [this] { calls_.push_back("print results"); };
    w.netStop = [this] { calls_.push_back("stop sharing"); };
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
    s.openResultWindow = [this](int32_t, const std::string& kind, const std::string&, bool) {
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
      {"mnuDesigner", 1, "buttons", "buttons"},
      {"mnuDesigner", 2, "scripts", "scripts"},
      {"mnuDesigner", 6, "parsers", "parsers"},
      {"mnuDesigner", 7, "timers", "timers"},
      {"mnuPref", -1, "options0", "options0"},
      {"mnuImAccess", -1, "import shown", ""},
      {"mnuImWKQ", -1, "first-version", ""},
      {"mnuExAccess", -1, "export shown", "export shown"},
      {"mnuPrint", -1, "print", "print"},
      {"mnuRepM", 1, "result rep", "result rep"},
      {"mnuRepM", 2, "print results", "print results"},
      {"mnuRepM", 4, "reports", "reports"},
      {"mnuFile2", 6, "", ""},  // save as: no command
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.name << "(" << k.index << ")");
    EXPECT_EQ(Run(k.name, k.index), k.local);
  }
  Eng().NetMode = 1;
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "shared: " << k.name << "(" << k.index << ")");
    if (std::string(k.shared).empty() && !std::string(k.local).empty()) answers_.Add(Answer::Press(platform::dialogs::kOk));
    EXPECT_EQ(Run(k.name, k.index), k.shared);
  }
  // While shared, the share entry leaves network mode instead of starting the wizard.
  EXPECT_EQ(Run("mnuFile2", 5), "stop sharing");
  Eng().NetMode = 0;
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

}  // namespace menu_commands_test_detail
}  // namespace qen::test
