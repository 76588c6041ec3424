// The properties dialog opened from the main window's menu: what it leaves behind in the
// main window once it is closed.
#include "app/mainwindow/button_bar_data.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "app/properties/db_props.h"
#include "app/properties/db_props_controls.h"
#include "app/properties/properties_hosts.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/picture_box.h"
#include "app/sheets/sheet_grid.h"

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

}  // namespace
}  // namespace qen::test
