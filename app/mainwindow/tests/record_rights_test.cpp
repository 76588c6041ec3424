// What a logged-in user sees of a record their rights hide: every road that shows a record
// in the main window (folder, grid row, the "selrec" action, a record link, the record
// window) shows nothing of it to a user without view rights, and all of it to a viewer and
// to an administrator. The menus of full rights follow the login.
#include <QApplication>
#include <QTest>

#include "app/commands/main_window_states.h"
#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/field_changes.h"
#include "app/engine/queries.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "app/runforms/form_host.h"
#include "app/scripts/action_runner.h"
#include "app/scripts/action_text.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/menus.h"
#include "platform/ui/record_grid.h"
#include <QDialog>

namespace qen::test {
namespace {

using platform::dialogs::Answer;

struct RightsCase {
  const char* who;
  int32_t groupId;
  int16_t groupLevel;
  bool sees;
};

// Group 21 may not see the record, group 22 may read it, group 23 has full rights.
const RightsCase kCases[] = {
    {"level 0", 21, 1, false},
    {"level 1", 22, 1, true},
    {"administrator", 23, 3, true},
};

class RecordRightsTest : public MainWindowTest {
 protected:
  // The second record of the shown folder gets rights of its own; the first links to it.
  void PrepareRecords() {
    StartWithSample();
    Engine& e = Eng();
    ui::RecordGrid& grid = *c().MainGrid;
    ASSERT_GE(grid.rowCount(), 2);
    folder_ = e.RootNow.id;
    open_ = grid.rowRecordId(0);
    hidden_ = grid.rowRecordId(1);
    DbRecord record;
    e.neLoadYqRec(hidden_, record, true);
    std::string access;
    ParSet(access, "!c", "1");
    ParSet(access, "!g21", "0");
    ParSet(access, "!g22", "1");
    StoreFieldValue(record, kAccessFieldId, access);
    ASSERT_TRUE(e.neWriteRecord(record));
    DbRecord linking;
    e.neLoadYqRec(open_, linking, true);
    StoreFieldValue(linking, -20, std::to_string(hidden_));
    ASSERT_TRUE(e.neWriteRecord(linking));
    e.neResetState();
    window_->frSetRoot(folder_, open_, false);
    ASSERT_EQ(e.RecordNow.id, open_);
  }

  // The record the main window shows, as the form area has it.
  int32_t Shown() const {
    const DbRecord* record = window_->controls().FormArea->Record();
    return record == nullptr ? -1 : record->id;
  }

  // Whether the refusal box came up since the last Back().
  bool Refused() {
    const auto& log = answers_.Log();
    for (size_t i = mark_; i < log.size(); ++i)
      if (log[i].text == txtGet(258)) return true;
    return false;
  }

  // The administrator's view of the folder again.
  void Back() {
    Eng().CurrentUserIndex = -1;
    window_->frSetRoot(folder_, open_, false);
    mark_ = answers_.Log().size();
  }

  void Picture(const QString& state) {
    window_->show();
    QApplication::processEvents();
    EXPECT_TRUE(window_->grab().save(ui::test::outputFolder() + "/MainForm_" + state + ".png"));
  }

  int32_t folder_ = 0, open_ = 0, hidden_ = 0;
  size_t mark_ = 0;
};

TEST_F(RecordRightsTest, EveryRoadToARecordShowsItOnlyToThoseWhoMaySeeIt) {
  PrepareRecords();
  Engine& e = Eng();
  int32_t userId = 60;
  for (const RightsCase& rc : kCases) {
    SCOPED_TRACE(rc.who);
    LogInAsNewUser(rc.groupId, rc.groupLevel, rc.who, ++userId, rc.who);
    const int32_t user = e.CurrentUserIndex;
    ASSERT_EQ(e.GetRecordAccess(hidden_, false, -1) >= 1, rc.sees);

    // The folder asked to show the record.
    window_->frSetRoot(folder_, hidden_, false);
    EXPECT_EQ(Shown() == hidden_, rc.sees);
    Back();

    // The grid's row of the record.
    e.CurrentUserIndex = user;
    if (!rc.sees) answers_.Add(Answer::Press(platform::dialogs::kOk));
    ui::RecordGrid& grid = *c().MainGrid;
    grid.setCurrentRow(grid.findRecordRow(hidden_));
    QApplication::processEvents();
    EXPECT_EQ(Shown() == hidden_, rc.sees);
    EXPECT_EQ(e.RecordNow.id == hidden_, rc.sees);
    EXPECT_EQ(Refused(), !rc.sees);
    if (rc.groupId == 23) Picture("record_admin");
    if (!rc.sees) {
      Picture("record_refused");
      EXPECT_NE(Shown(), -1) << "the folder is shown again with a record the user may see";
    }
    Back();

    // The "selrec" action of a script.
    e.CurrentUserIndex = user;
    if (!rc.sees) answers_.Add(Answer::Press(platform::dialogs::kOk));
    DbRecord context = e.RecordNow;
    RunActionString(BuildActionString("selrec", {std::to_string(hidden_)}), context,
                    static_cast<runforms::FormHost*>(c().FormArea));
    QApplication::processEvents();
    EXPECT_EQ(Shown() == hidden_, rc.sees);
    EXPECT_EQ(Refused(), !rc.sees);
    Back();

    // The record link of the shown record opens the record window.
    e.CurrentUserIndex = user;
    window_->frSetRecord(open_);
    ASSERT_EQ(Shown(), open_);
    int32_t inWindow = -1;
    if (rc.sees) {
      answers_.Add(Answer::Modal(1, [&inWindow](QDialog& d) {
        const FormHostWindow* active = ActiveFormHost();
        inWindow = active == nullptr ? -1 : active->FormRecordId();
        // Closed as a user closes it, which gives the record free again.
        EXPECT_TRUE(ui::DialogDriver::clickButton(d, "OkButt"));
      }));
    } else {
      answers_.Add(Answer::Press(platform::dialogs::kOk));
    }
    window_->OpenLinkedRecord(0);
    EXPECT_EQ(inWindow == hidden_, rc.sees);
    EXPECT_EQ(Refused(), !rc.sees);
    EXPECT_EQ(e.neGetRecordLockHolder(hidden_), -1);
    Back();
  }
}

// A record of another folder reached through "selrec" takes the folder with it, and an id
// that is no record says so and leaves the folder as it was.
TEST_F(RecordRightsTest, ShowingARecordOfAnotherFolderSwitchesTheFolder) {
  PrepareRecords();
  Engine& e = Eng();
  const int32_t rooms = FolderNamed("Rooms");
  RootRecord folder;
  e.neLoadRoot(rooms, folder, false, true);
  ASSERT_FALSE(folder.recordIds.empty());
  const int32_t room = folder.recordIds.back();
  window_->frSetRecord(room);
  EXPECT_EQ(e.RootNow.id, rooms);
  EXPECT_EQ(Shown(), room);
  EXPECT_EQ(c().MainGrid->rowRecordId(c().MainGrid->currentRow()), room);

  answers_.Add(Answer::Press(platform::dialogs::kOk));
  window_->frSetRecord(rooms);  // a folder's id
  QApplication::processEvents();
  EXPECT_EQ(answers_.Log().back().text, txtGet(555, 2));
  EXPECT_EQ(e.RootNow.id, rooms);
  EXPECT_GT(Shown(), 0);
  // The database head, the forms and the top folder are never shown.
  window_->frSetRecord(3);
  EXPECT_EQ(e.RootNow.id, rooms);
}

// Records leaving the grid (moved to another folder, deleted into the recycle bin) hand the
// record shown to the nearest row the user may see: a hidden row in their place is passed
// over, first towards the top, then downwards, without a refusal.
TEST_F(RecordRightsTest, ARecordLeavingTheGridIsFollowedByTheNearestOneTheUserMaySee) {
  PrepareRecords();
  Engine& e = Eng();
  ui::RecordGrid& grid = *c().MainGrid;
  ASSERT_GE(grid.rowCount(), 6);
  const int32_t third = grid.rowRecordId(2);
  const int32_t fourth = grid.rowRecordId(3);
  // The fifth row is hidden from the editors too.
  DbRecord hidden, fifth;
  e.neLoadYqRec(hidden_, hidden, true);
  e.neLoadYqRec(grid.rowRecordId(4), fifth, true);
  StoreFieldValue(fifth, kAccessFieldId, GetRecordField(hidden, kAccessFieldId));
  ASSERT_TRUE(e.neWriteRecord(fifth));
  const int32_t rooms = FolderNamed("Rooms");
  struct Case {
    const char* how;
    int32_t leaving;   // the record shown and taken away
    int32_t followed;  // the record shown afterwards
  };
  // Rows: open_, hidden_, third, fourth, fifth (hidden), ... Each case starts from the rows
  // the one before left.
  const Case cases[] = {
      {"moved; the hidden fifth row takes its place, the row above is shown", fourth, third},
      {"deleted; the hidden second row takes its place, the row below is shown", open_, third},
  };
  LogInAsNewUser(21, 2, "editors", 70, "editor");
  ASSERT_EQ(e.GetRecordAccess(hidden_, false, -1), 0);
  ASSERT_EQ(e.GetRecordAccess(fifth.id, false, -1), 0);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.how);
    window_->frSetRecord(k.leaving);
    ASSERT_EQ(Shown(), k.leaving);
    mark_ = answers_.Log().size();
    if (k.leaving == fourth) {
      ASSERT_TRUE(window_->MoveSelectedRecordsToFolder(rooms));
    } else {
      QTest::keyClick(&grid, Qt::Key_Delete);
    }
    QApplication::processEvents();
    EXPECT_EQ(grid.findRecordRow(k.leaving), -1);
    EXPECT_FALSE(Refused());
    EXPECT_EQ(e.RecordNow.id, k.followed);
    EXPECT_EQ(Shown(), k.followed);
  }
  e.CurrentUserIndex = -1;
}

// A selection reaching over a record the user may not see (its row hidden) is not cloned, and
// the user hears why rather than nothing.
TEST_F(RecordRightsTest, CloningASelectionOverAHiddenRecordSaysItIsRefused) {
  PrepareRecords();
  Engine& e = Eng();
  ui::RecordGrid& grid = *c().MainGrid;
  LogInAsNewUser(21, 2, "editors", 70, "editor");
  ASSERT_EQ(e.GetRecordAccess(hidden_, false, -1), 0);
  window_->frSetRecord(open_);
  grid.selectRange(0, 2);
  const int rows = grid.rowCount();
  const size_t listed = e.RootNow.recordIds.size();
  mark_ = answers_.Log().size();
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  ui::MenuEntry* clone = c().array("mnuRecOp")->item(1);
  ASSERT_NE(clone, nullptr);
  clone->action()->trigger();
  QApplication::processEvents();
  ASSERT_GT(answers_.Log().size(), mark_) << "nothing was said";
  EXPECT_EQ(answers_.Log()[mark_].text, txtGet(1853, 5));
  EXPECT_EQ(grid.rowCount(), rows);
  RootRecord folder;
  e.neLoadRoot(folder_, folder, false, true);
  EXPECT_EQ(folder.recordIds.size(), listed);
  e.CurrentUserIndex = -1;
}

TEST_F(RecordRightsTest, TheLoginShowsTheDesignMenuOnlyToFullRights) {
  StartWithSample();
  Engine& e = Eng();
  ASSERT_GE(e.userCount, 1);
  const struct {
    int16_t level;
    bool design;
  } cases[] = {{1, false}, {2, false}, {3, true}};
  int32_t groupId = 40;
  for (const auto& lc : cases) {
    SCOPED_TRACE(lc.level);
    ++groupId;
    // The first user without a password logs in without a dialog.
    ASSERT_TRUE(LogInFirstUserWithLevel(groupId, lc.level, "g" + std::to_string(groupId)));
    EXPECT_EQ(NamedVisible(window_.get(), QStringLiteral("mnuMod")), lc.design);
    EXPECT_EQ(NamedVisible(window_.get(), QStringLiteral("mnuTS_Conf(1)")), lc.design);
    EXPECT_EQ(NamedVisible(window_.get(), QStringLiteral("mnuRepM(4)")), lc.design);
  }
  e.CurrentUserIndex = -1;
}

}  // namespace
}  // namespace qen::test
