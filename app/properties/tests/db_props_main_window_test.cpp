// The properties dialog opened from the main window's menu: what it leaves behind in the
// main window once it is closed.
#include "app/mainwindow/button_bar_data.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "app/properties/db_props.h"
#include "app/properties/db_props_controls.h"
#include "app/properties/options_controls.h"
#include "app/properties/options_form.h"
#include "app/properties/properties_hosts.h"
#include "app/properties/tests/heading_check.h"
#include "app/properties/tests/options_test_support.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/picture_box.h"
#include "app/sheets/sheet_grid.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "platform/ui/record_grid.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

class DBPropsMainWindowTest : public MainWindowTest {};

TEST_F(DBPropsMainWindowTest, OkAndTheCloseBoxLayTheMainWindowOutAgain) {
  StartWithSample();
  RegisterPropertiesWindowHosts();
  window_->show();
  QCoreApplication::processEvents();
  const QRect status = c().MainStatus->geometry();
  ASSERT_GT(status.top(), 0);
  struct Case {
    int entry;  // of File > the database's entries
    bool ok;    // OK, else the close box
  };
  for (const Case& k : {Case{0, true}, Case{1, true}, Case{1, false}}) {
    // Something has put the status bar out of place.
    c().MainStatus->move(0, 0);
    answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
      auto& dialog = dynamic_cast<DBProps&>(d);
      if (k.ok) dialog.OkClick();
      else dialog.close();
    }));
    window_->MenuCommand("mnuDBOpt", k.entry);
    EXPECT_EQ(c().MainStatus->geometry(), status) << k.entry << k.ok;
  }
}

// A query's own bar (the query dialog's button-bar button) is edited as bar 2 in the
// button-bar page, which edits the bar in place and has no cancel: OK and the close box
// both hand the edited bar back. A user without full rights gets the bar as it was.
TEST_F(DBPropsMainWindowTest, AQuerysOwnBarIsEditedInTheButtonBarPage) {
  StartWithSample();
  RegisterPropertiesWindowHosts();
  ASSERT_TRUE(SheetHostTable().editButtonBar);
  UserButtonBar bar;
  bar.count = 1;
  bar.buttons[0].caption = "Rooms";
  const std::string text = SerializeButtonBar(bar);
  for (const bool ok : {true, false}) {
    answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
      auto& dialog = dynamic_cast<DBProps&>(d);
      EXPECT_EQ(dialog.controls().ubbCapText->text(), QStringLiteral("Rooms"));
      dialog.controls().ubbCapText->setText(QStringLiteral("Free rooms"));
      if (ok) dialog.OkClick();
      else dialog.close();
    }));
    const UserButtonBar back = ParseButtonBar(SheetHostTable().editButtonBar(text));
    ASSERT_EQ(back.count, 1) << ok;
    EXPECT_EQ(back.buttons[0].caption, "Free rooms") << ok;
  }
  LogInAsNewUser(5, 1, "Readers", 55, "reader");
  answers_.Add(Answer::Press(platform::dialogs::kOk));  // the rights message
  EXPECT_EQ(ParseButtonBar(SheetHostTable().editButtonBar(text)).buttons[0].caption, "Rooms");
}

// Record > Access levels... on two selected records: the access page is titled for the
// selected records, its group section is headed, and OK gives both records the keys set.
TEST_F(DBPropsMainWindowTest, TheSelectedRecordsAccessPageIsTitledForThem) {
  StartWithSample();
  RegisterPropertiesWindowHosts();
  window_->show();
  QCoreApplication::processEvents();
  Engine& e = Eng();
  ui::RecordGrid& grid = *c().MainGrid;
  const int32_t a = grid.rowRecordId(1), b = grid.rowRecordId(2);
  grid.selectRange(1, 2);
  bool opened = false;
  answers_.Add(PressOptionsButton("OkButt", [&](OptionsForm& form) {
    opened = true;
    EXPECT_EQ(form.windowTitle(), txtGet(2535, 1));
    form.controls().NoParentAccessCheck->click();
    ExpectHeading(form, QStringLiteral("aSepPic"), txtGet(2510));
    ui::test::saveGallery(form, "OptionsForm", "record_access");
  }));
  c().array("mnuRecOp")->item(6)->click();
  ASSERT_TRUE(opened) << "Record > Access levels... opened no access page";
  for (const int32_t id : {a, b}) {
    DbRecord record;
    e.neLoadYqRec(id, record, false);
    EXPECT_EQ(ParGet(GetRecordField(record, kAccessFieldId), "!c"), "1") << id;
  }
}

// Folder > Access rights... on a folder whose owner key is there but empty (as an older
// edit may leave it): the page names user 1 as owner, and OK stores that owner.
TEST_F(DBPropsMainWindowTest, AFolderWithoutAnOwnerIsOwnedByTheFirstUser) {
  StartWithSample();
  RegisterPropertiesWindowHosts();
  window_->show();
  QCoreApplication::processEvents();
  Engine& e = Eng();
  ParSet(e.RootNow.props, "!o", "");
  ASSERT_TRUE(e.neSaveRoot(e.RootNow.id, e.RootNow));
  QString owner;
  answers_.Add(PressOptionsButton("OkButt", [&owner](OptionsForm& form) {
    owner = form.controls().aInfoLab[0]->Caption();
  }));
  c().array("mnuRootAct")->item(7)->click();
  const int16_t first = e.neUserIndexById(1);
  ASSERT_GE(first, 0);
  EXPECT_EQ(owner, QString::fromStdString(e.Users[static_cast<size_t>(first)].name));
  RootRecord stored;
  e.neLoadRoot(e.RootNow.id, stored, false, true);
  EXPECT_EQ(ParGet(stored.props, "!o"), "1");
}

}  // namespace
}  // namespace qen::test
