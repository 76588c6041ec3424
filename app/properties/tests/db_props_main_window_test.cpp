// The properties dialog opened from the main window's menu: what it leaves behind in the
// main window once it is closed.
#include "app/mainwindow/main_form_controls.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "app/properties/db_props.h"
#include "app/properties/properties_hosts.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/picture_box.h"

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

}  // namespace
}  // namespace qen::test
