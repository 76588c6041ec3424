// The communication window, driven through its real controls.
#include <gtest/gtest.h>

#include <QDialog>
#include <QHeaderView>

#include <QCloseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "commands/engine_commands.h"
#include "core/language_texts.h"
#include "core/messages.h"
#include "core/settings.h"
#include "engine/engine.h"
#include "engine/engine_hosts.h"
#include "network/failed_mails.h"
#include "mainwindow/net_form.h"
#include "network/net_module.h"
#include "network/smtp_client.h"
#include "network/tests/network_test_support.h"
#include "network/tests/smtp_test_server.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/tab_strip.h"

namespace qen::net {
namespace {

// Builds a NetForm for each test, finds its lists and buttons by object name and checks what they
// show after log lines, mail resends and client updates. The form is also the log host, so
// LogMessage ends up in its table. The failed mail list, the client table and the engine's users
// and groups are shared by the whole process: SetUp points the mail list at a file in the test's
// own folder, and TearDown empties the tables. The resend tests talk to a local SMTP server that
// counts connections and mails.
class NetFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureApp();
    // The program folder and the texts are process-wide, so the first test loads them and the
    // later ones reuse them.
    static bool loaded = false;
    if (!loaded) {
      SetProgramFolder(QStringLiteral(QEN_SOURCE_DIR) + "/");
      txtLoad(GetProgramFolder() + "Texts/main_eng.txt", false);
      loaded = true;
    }
    mail::FailedMailList::Instance().SetStorePath(dir_.filePath("failed.json"));
    form_ = std::make_unique<NetForm>();
    SetLogHost(form_.get());
  }
  void TearDown() override {
    // The log host is a plain pointer to the form, so it is cleared before the form is destroyed;
    // a later log line would otherwise reach a deleted window.
    SetLogHost(nullptr);
    form_.reset();
    NetModule::Instance().ClientTable.clear();
    Eng().Users.clear();
    Eng().Groups.clear();
    Eng().userCount = 0;
    Eng().groupCount = 0;
  }
  QTableWidget* Log() { return form_->findChild<QTableWidget*>("logList"); }
  QTreeWidget* Mails() { return form_->findChild<QTreeWidget*>("MailsList"); }
  QPushButton* Button(const char* name) { return form_->findChild<QPushButton*>(name); }
  // The entry carries no login, so a resend needs no password unless the test sets one. Its error
  // text is what column 5 of the list shows until a new attempt replaces it.
  static mail::FailedMail Failed(const std::string& server, const std::string& to) {
    mail::FailedMail m;
    m.server = server;
    m.mail.sender = "office@example.org";
    m.mail.recipients = to;
    m.mail.subject = "Invoice for " + to;
    m.mail.body = "Dear guest";
    m.errorText = "No connection";
    return m;
  }
  QTemporaryDir dir_;
  std::unique_ptr<NetForm> form_;
};

TEST_F(NetFormTest, LogRowsTrimmedErrorsRedAndCopiedAsText) {
  // Text that is only blanks and line breaks trims to nothing and adds no row.
  form_->AddLine("  \r\n \n ", "GENERAL");
  EXPECT_EQ(Log()->rowCount(), 0);
  form_->AddLine("  \r\nConnecting to SMTP server: L_14\r\n", "GENERAL");
  // This line and the next both have the kind in lower case, but only the one sent through
  // LogMessage is expected to turn red and to read "Error".
  form_->AddLine("passed straight", "error");
  LogMessage(QStringLiteral("Recipient was not accepted: 550 unknown user"), QStringLiteral("error"));
  ASSERT_EQ(Log()->rowCount(), 3);
  EXPECT_EQ(Log()->item(0, 2)->text(), "Connecting to SMTP server: L_14");
  EXPECT_NE(Log()->item(1, 2)->foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(Log()->item(2, 1)->text(), "Error");
  EXPECT_EQ(Log()->item(2, 2)->foreground().color(), QColor(255, 0, 0));
  Log()->selectAll();
  const QString copied = form_->SelectedLogText();
  EXPECT_TRUE(copied.startsWith(">" + Log()->item(0, 0)->text() + " GENERAL Connecting"));
  // Each of the three copied rows ends with its own line break, the last one included.
  EXPECT_EQ(copied.count("\r\n"), 3);
  // The title bar's close only hides it; the next error line shows it again.
  form_->show();
  QCloseEvent close;
  QCoreApplication::sendEvent(form_.get(), &close);
  EXPECT_FALSE(close.isAccepted());
  EXPECT_FALSE(form_->isVisible());
  LogMessage(QStringLiteral("FTP Connection Failed"), QStringLiteral("Error"));
  EXPECT_TRUE(form_->isVisible());
  Log()->clearSelection();
  ASSERT_TRUE(ui::test::saveGallery(*form_, "NetForm"));
}

TEST_F(NetFormTest, FailedMailsResentOverOneConnectionPerServer) {
  mail::FailedMailList& failed = mail::FailedMailList::Instance();
  EXPECT_FALSE(Button("ResendAllButt")->isEnabled());
  mail::test::SmtpTestServer server;
  mail::MapiModule::Instance().SetHelloName("client.test");
  failed.Add(Failed(server.Address(), "anna@example.org"));
  failed.Add(Failed(server.Address(), "ben@example.org"));
  // Port 1 of the local machine stands for a server that cannot be reached, so this mail must
  // survive the resend.
  mail::FailedMail third = Failed("127.0.0.1:1", "carl@example.org");
  failed.Add(third);
  ASSERT_EQ(Mails()->topLevelItemCount(), 3);
  EXPECT_TRUE(Button("ResendAllButt")->isEnabled());
  EXPECT_TRUE(Button("RemoveButt")->isEnabled());
  auto* tabs = form_->findChild<ui::TabStrip*>("TabStrip1");
  tabs->setSelectedIndex(tabs->count() - 1);
  // The mails page is the one shown, whether or not the window itself is up yet.
  QWidget* mailsFrame = form_->findChild<QWidget*>("MailsFrame");
  ASSERT_NE(mailsFrame, nullptr);
  EXPECT_TRUE(mailsFrame->isVisibleTo(form_.get()));
  ASSERT_TRUE(ui::test::saveGallery(*form_, "NetForm", "mails"));

  // The click returns when the resend is over, so the counts below are read without waiting.
  Button("ResendAllButt")->click();
  // The two mails of the reachable server went out over one connection; the third stays.
  EXPECT_EQ(server.connections, 1);
  EXPECT_EQ(server.mails.size(), 2u);
  ASSERT_EQ(failed.Count(), 1);
  EXPECT_EQ(failed.Entries()[0].mail.recipients, "carl@example.org");
  ASSERT_EQ(Mails()->topLevelItemCount(), 1);
  // Remove works on the selected rows, so the row is selected first. With the list empty
  // afterwards, the resend button must be disabled again.
  Mails()->topLevelItem(0)->setSelected(true);
  Button("RemoveButt")->click();
  EXPECT_EQ(failed.Count(), 0);
  EXPECT_FALSE(Button("ResendButt")->isEnabled());
}

// A resend that fails again shows the new error, also after the list is filled anew (a
// later failure) and when the list is read back in the next run.
TEST_F(NetFormTest, AResendThatFailsAgainKeepsItsNewError) {
  mail::FailedMailList& failed = mail::FailedMailList::Instance();
  mail::test::SmtpTestServer server;
  // The server accepts the connection but refuses the recipient, so the new error holds its reply
  // after the program's own wording.
  server.replies["RCPT"] = "550 5.1.1 no such user";
  mail::MapiModule::Instance().SetHelloName("client.test");
  failed.Add(Failed(server.Address(), "anna@example.org"));
  ASSERT_EQ(Mails()->topLevelItemCount(), 1);
  Button("ResendAllButt")->click();
  EXPECT_EQ(server.connections, 1);
  const QString error = "Recipient was not accepted: 550 5.1.1 no such user";
  ASSERT_EQ(Mails()->topLevelItemCount(), 1);
  EXPECT_EQ(Mails()->topLevelItem(0)->text(5), error);
  // Adding a second mail refills the list from the stored entries. Row 0 keeps the new error only
  // if the resend wrote it to the entry and not just to the row.
  failed.Add(Failed("127.0.0.1:1", "ben@example.org"));
  ASSERT_EQ(Mails()->topLevelItemCount(), 2);
  EXPECT_EQ(Mails()->topLevelItem(0)->text(5), error);
  // Setting the same path again makes the list read its file, so the checks below see what was
  // saved, not what was in memory.
  failed.SetStorePath(dir_.filePath("failed.json"));
  ASSERT_EQ(failed.Count(), 2);
  EXPECT_EQ(failed.Entries()[0].errorText, error.toStdString());
}

// Mails kept from an earlier run have no password: the resend asks for it once per login
// of a server, through the program's password box. A cancel tries no login with an empty
// password and keeps the mails as they were; a password given sends them all over one
// connection.
TEST_F(NetFormTest, AResendOfKeptMailsAsksForTheLoginsPasswordOnce) {
  using platform::dialogs::Answer;
  mail::FailedMailList& failed = mail::FailedMailList::Instance();
  mail::MapiModule::Instance().SetHelloName("client.test");
  Hosts().askPassword = [](const std::string& prompt) { return AskText(prompt, std::string(), true); };
  struct Case {
    const char* what;
    Answer answer;
    int connections;
    size_t sent;
  } cases[] = {
      {"cancelled", Answer::Modal(2, [](QDialog& d) { ui::DialogDriver::clickButton(d, "CancelButt"); }), 0, 0},
      {"given", Answer::Modal(1, [](QDialog& d) {
         ui::DialogDriver::setField(d, "Text1", "secret");
         ui::DialogDriver::clickButton(d, "OkButt");
       }),
       1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Walks a copy, because Remove changes the list being walked. The cancelled case leaves its
    // two mails behind, and they would otherwise count in the next case.
    for (const mail::FailedMail& m : std::vector<mail::FailedMail>(failed.Entries())) failed.Remove(m.id);
    mail::test::SmtpTestServer server;
    for (const char* to : {"anna@example.org", "ben@example.org"}) {
      mail::FailedMail m = Failed(server.Address(), to);
      m.login = "office";
      m.loginNeeded = true;
      failed.Add(m);
    }
    // Only one answer is queued, so a second password question for the same login would show up as
    // unanswered and as a second log entry.
    platform::dialogs::ScriptedAnswers answers;
    answers.Add(c.answer);
    Button("ResendAllButt")->click();
    EXPECT_EQ(answers.Log().size(), 1u) << "asked once for the login of both mails";
    EXPECT_EQ(answers.Unanswered(), 0);
    EXPECT_EQ(server.connections, c.connections);
    EXPECT_EQ(server.mails.size(), c.sent);
    // Cancelled leaves 2 - 0 = 2 rows, given leaves 2 - 2 = 0.
    EXPECT_EQ(Mails()->topLevelItemCount(), 2 - static_cast<int>(c.sent));
    if (c.sent == 0) {
      ASSERT_EQ(Mails()->topLevelItemCount(), 2);
      EXPECT_EQ(Mails()->topLevelItem(0)->text(5), "No connection");
    }
  }
  // The hosts are process-wide and TearDown does not reset them, so the hook is taken out here.
  Hosts().askPassword = nullptr;
}

TEST_F(NetFormTest, ConnectedCopiesShowTheirUsers) {
  Engine& e = Eng();
  e.Groups.assign(1, DbGroup{});
  // The id differs from the position 0, so the Reception shown below proves that a user's group is
  // looked up by id.
  e.Groups[0].id = 2;
  e.Groups[0].name = "Reception";
  e.groupCount = 1;
  e.Users.assign(2, DbUser{});
  e.Users[1].name = "User 1";
  e.Users[1].groupId = 2;
  e.userCount = 2;
  ClientEntry stranger;
  stranger.clientId = 4;
  stranger.connectedAt = "2026-12-14 09:00:00";
  ClientEntry user = stranger;
  user.clientId = 5;
  // This is a position in Users, not an id: entry 1 is User 1, and entry 0 stays blank.
  user.userIndex = 1;
  user.messageCount = 12;
  user.lastMessageAt = "2026-12-14 09:05:00";
  NetModule::Instance().ClientTable = {stranger, user};
  // With true the list stays empty although the table holds two clients; the call with false fills
  // it.
  form_->UpdateClientsList(true);
  auto* list = form_->findChild<QTreeWidget*>("CList");
  EXPECT_EQ(list->topLevelItemCount(), 0);
  form_->UpdateClientsList(false);
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(0)->text(0), "???");
  EXPECT_EQ(list->topLevelItem(0)->text(1), "???");
  EXPECT_EQ(list->topLevelItem(1)->text(0), "User 1");
  EXPECT_EQ(list->topLevelItem(1)->text(1), "Reception");
  EXPECT_EQ(list->topLevelItem(1)->text(4), "12");
  auto* tabs = form_->findChild<ui::TabStrip*>("TabStrip1");
  tabs->setSelectedIndex(1);
  EXPECT_EQ(tabs->TabKey(1), "clist");
  ASSERT_TRUE(ui::test::saveGallery(*form_, "NetForm", "clients"));
}

// The window comes up over the program's window at its first showing, and every column of
// the failed mails is at least as wide as its caption.
TEST_F(NetFormTest, FirstShownOverTheProgramWithCaptionsThatFit) {
  QWidget program;
  program.setGeometry(400, 300, 1000, 700);
  program.show();
  QApplication::setActiveWindow(&program);
  form_->Show();
  // Compares the centres of both frames. The horizontal and vertical distances together may reach
  // 2 pixels, which leaves room for rounding when odd sizes are halved.
  const QPoint offset = form_->frameGeometry().center() - program.frameGeometry().center();
  EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
  QTreeWidget* mails = Mails();
  // The loop stops before the last column, whose width is not checked. The header's size hint is
  // the width its caption needs.
  for (int col = 0; col + 1 < mails->columnCount(); ++col)
    EXPECT_GE(mails->columnWidth(col), mails->header()->sectionSizeHint(col)) << col;
  form_->hide();
}

}  // namespace
}  // namespace qen::net
