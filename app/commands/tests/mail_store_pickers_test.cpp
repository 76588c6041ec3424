// Choosing from the user's mail store in the list picker: a folder, contacts, a distribution
// list, and a list's expansion. The store is made by outside tools (Python's mailbox and
// python3-vobject): a Maildir with an inbox sub-folder and an archive tree, an address book
// with three contacts and the lists "Team" (a contact, an address and the list "Inner"),
// "Inner" (a contact and "Team" again) and "Loop" (itself).
#include <QTemporaryDir>

#include "app/commands/list_picker.h"
#include "app/commands/tests/commands_test_support.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/network/mail_session.h"
#include "app/network/mail_store.h"
#include "platform/mailstore/mail_store.h"
#include "platform/mailstore/tests/store_fixture.h"
#include "platform/ui/tree_view.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

// The picker's rows as shown: "key|text".
QStringList Rows(QDialog& d) {
  ui::ListView* lv = static_cast<SelectFieldForm&>(d).lv1;
  QStringList rows;
  for (int i = 0; i < lv->topLevelItemCount(); ++i)
    rows << lv->topLevelItem(i)->data(0, Qt::UserRole).toString() + "|" + lv->topLevelItem(i)->text(0);
  return rows;
}

// Looks at the picker (its title, rows and chosen row), takes a picture when named, selects
// the rows with these texts and presses the button.
struct Seen {
  QString title;
  QStringList rows;
  QString current;
};
Answer Pick(Seen* seen, QStringList texts, const char* button = "OkButt", QString picture = {}) {
  return Answer::Modal(1, [=](QDialog& d) {
    ui::ListView* lv = static_cast<SelectFieldForm&>(d).lv1;
    if (seen != nullptr) {
      seen->title = d.windowTitle();
      seen->rows = Rows(d);
      seen->current = lv->currentItem() != nullptr ? lv->currentItem()->data(0, Qt::UserRole).toString() : QString();
    }
    if (!picture.isEmpty()) saveGallery(d, "SelectFieldForm", picture);
    lv->clearSelection();
    for (const QString& t : texts)
      for (int i = 0; i < lv->topLevelItemCount(); ++i)
        if (lv->topLevelItem(i)->text(0) == t) lv->setCurrentItem(lv->topLevelItem(i), 0, QItemSelectionModel::Select);
    ui::DialogDriver::clickButton(d, button);
  });
}

class MailStorePickersTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    ASSERT_TRUE(store_.Make()) << store_.error.toStdString();
    qputenv("XDG_DATA_HOME", QFile::encodeName(data_.path()));
    ResetUserDataFolder();
    ASSERT_TRUE(mail::SetMailStoreSetting({store_.Maildir(), store_.Contacts()}));
  }
  void TearDown() override {
    mail::MailStoreRelease();
    qunsetenv("XDG_DATA_HOME");
    ResetUserDataFolder();
    CommandsTest::TearDown();
  }
  testing::StoreFixture store_;
  QTemporaryDir data_;
};

TEST_F(MailStorePickersTest, TheFolderPickerListsTheTreeDepthFirstAndGivesTheChosenFolder) {
  Seen seen;
  script_.Add(Pick(&seen, {"\\\\Mail\\Inbox\\Bookings"}, "OkButt", "mailfolders"));
  const std::string chosen = mail::OutlookInputFolder("\\\\Mail\\Archive\r\nmail:.Archive");
  EXPECT_EQ(chosen, "\\\\Mail\\Inbox\\Bookings\r\nmail:.INBOX.Bookings");
  EXPECT_EQ(seen.title, "Select Folder");
  // Each folder directly followed by every folder below it; the stores first.
  EXPECT_EQ(seen.rows, QStringList({"ffffmail:|\\\\Mail", "ffffmail:INBOX|\\\\Mail\\Inbox",
                                    "ffffmail:.INBOX.Bookings|\\\\Mail\\Inbox\\Bookings",
                                    "ffffmail:.Archive|\\\\Mail\\Archive", "ffffmail:.Archive.2026|\\\\Mail\\Archive\\2026",
                                    "ffffcontacts:|\\\\Contacts", "ffffcontacts:family|\\\\Contacts\\family",
                                    "ffffcontacts:work|\\\\Contacts\\work"}));
  EXPECT_EQ(seen.current, "ffffmail:.Archive");  // the folder passed in is the one marked

  // The choice found again names the folder, in a later connection too.
  mail::MailStoreRelease();
  const auto folder = mail::MailStoreFolderOfChoice(chosen);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->Path(), store_.Maildir() + "/.INBOX.Bookings");
  EXPECT_EQ(mail::MailStoreFolderOfChoice("\\\\Mail\\Inbox"), nullptr);  // no CR LF: no folder

  // An address-book folder linked back to one above it is listed once more, not without end.
  ASSERT_TRUE(QFile::link(store_.Contacts() + "/work", store_.Contacts() + "/work/again"));
  script_.Add(Pick(&seen, {}, "CancelButt"));
  mail::OutlookInputFolder("");
  EXPECT_EQ(seen.rows.mid(7), QStringList({"ffffcontacts:work|\\\\Contacts\\work",
                                           "ffffcontacts:work/again|\\\\Contacts\\work\\again"}));

  // A cancel gives back what was passed in, whatever it was.
  for (const std::string& current : {std::string("\\\\Mail\\Archive\r\nmail:.Archive"), std::string("typed by hand"),
                                    std::string()}) {
    script_.Add(Pick(nullptr, {"\\\\Contacts"}, "CancelButt"));
    EXPECT_EQ(mail::OutlookInputFolder(current), current);
  }
}

TEST_F(MailStorePickersTest, AStoreThatIsNotThereIsNamedAndNothingIsChosen) {
  const QString missing = data_.filePath("NoMaildir");
  ASSERT_TRUE(mail::SetMailStoreSetting({missing, store_.Contacts()}));
  QString why;
  EXPECT_FALSE(mail::MailStoreReady(&why));
  EXPECT_TRUE(why.contains(missing)) << why.toStdString();
  struct Call {
    const char* what;
    std::function<std::string()> run;
  };
  const std::vector<Call> calls = {
      {"folder", [] { return mail::OutlookInputFolder("\\\\Mail\\Inbox\r\nmail:INBOX"); }},
      {"contacts", [] { return mail::OutlookContacts("Recipients"); }},
      {"lists", [] { return mail::OutlookDistList("List"); }},
      {"expansion", [] { return mail::OutlookGetDistListContacts("Team"); }},
  };
  for (const Call& c : calls) {
    platform::dialogs::ScriptedAnswers boxes;
    boxes.Add(Answer::Press(platform::dialogs::kOk));
    EXPECT_EQ(c.run(), "") << c.what;
    ASSERT_EQ(boxes.Log().size(), 1u) << c.what;
    EXPECT_EQ(boxes.Log()[0].text, "Could not connect to Outlook:\r\n\r\nThe mail folder " + missing + " does not exist")
        << c.what;
    EXPECT_EQ(boxes.Log()[0].style, 0) << c.what;
  }
  // The address book missing is named likewise.
  ASSERT_TRUE(mail::SetMailStoreSetting({store_.Maildir(), data_.filePath("nobook")}));
  EXPECT_FALSE(mail::MailStoreReady(&why));
  EXPECT_TRUE(why.contains("nobook")) << why.toStdString();
}

TEST_F(MailStorePickersTest, ContactsAreChosenAsNameAndAddressJoinedBySemicolons) {
  Seen seen;
  script_.Add(Pick(&seen, {"Anna Berg", "Carla Dorn with a name long enough to be folded over two lines by the writer"},
                   "OkButt", "contacts"));
  EXPECT_EQ(mail::OutlookContacts("Choose the recipients"),
            "Anna Berg<anna@example.org>; Carla Dorn with a name long enough to be folded over two lines by the "
            "writer<carla@example.com>");
  EXPECT_FALSE(mail::OutlookContactsCancel());
  EXPECT_EQ(seen.title, "Choose the recipients");
  // Only contacts are offered, keyed by their place among the address book's cards.
  EXPECT_EQ(seen.rows, QStringList({"ffff1|Anna Berg", "ffff2|Bernd Cordes",
                                    "ffff3|Carla Dorn with a name long enough to be folded over two lines by the writer"}));

  script_.Add(Pick(nullptr, {"Bernd Cordes"}, "CancelButt"));
  EXPECT_EQ(mail::OutlookContacts("Choose"), "");
  EXPECT_TRUE(mail::OutlookContactsCancel());
}

TEST_F(MailStorePickersTest, DistributionListsAreChosenAndExpandedThroughNestedListsWithoutLooping) {
  Seen seen;
  script_.Add(Pick(&seen, {"Team"}, "OkButt", "distlists"));
  EXPECT_EQ(mail::OutlookDistList("The list"), "Team");
  EXPECT_EQ(seen.rows, QStringList({"ffff0|Inner", "ffff1|Loop", "ffff2|Team"}));
  script_.Add(Pick(nullptr, {"Inner"}, "CancelButt"));
  EXPECT_EQ(mail::OutlookDistList("The list"), "");

  const struct {
    const char* list;
    std::string addresses;
  } cases[] = {
      // A contact, an address, and the nested list whose way back to Team ends there.
      {"Team", "anna@example.org;guest@example.com;bernd@example.org"},
      {"Inner", "bernd@example.org;anna@example.org;guest@example.com"},
      {"team", "anna@example.org;guest@example.com;bernd@example.org"},
      {"Loop", ""},
  };
  for (const auto& c : cases) {
    platform::dialogs::ScriptedAnswers boxes;
    EXPECT_EQ(mail::OutlookGetDistListContacts(c.list), c.addresses) << c.list;
    EXPECT_TRUE(boxes.Log().empty()) << c.list;
  }
  platform::dialogs::ScriptedAnswers boxes;
  boxes.Add(Answer::Press(platform::dialogs::kOk));
  EXPECT_EQ(mail::OutlookGetDistListContacts("Board"), "");
  ASSERT_EQ(boxes.Log().size(), 1u);
  EXPECT_EQ(boxes.Log()[0].text, "The distribution list \"Board\" is not in the address book.");
  EXPECT_EQ(boxes.Log()[0].style, 48);
}

TEST_F(MailStorePickersTest, AnAddressBookWithoutContactsOrListsSaysSo) {
  QTemporaryDir empty;
  QDir(empty.path()).mkpath("book");
  QFile card(empty.filePath("book/only.vcf"));
  ASSERT_TRUE(card.open(QIODevice::WriteOnly));
  card.write("BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:group\r\nFN:Nobody here\r\nUID:urn:uuid:x\r\nEND:VCARD\r\n");
  card.close();
  ASSERT_TRUE(mail::SetMailStoreSetting({store_.Maildir(), empty.filePath("book")}));
  platform::dialogs::ScriptedAnswers boxes;
  boxes.Add(Answer::Press(platform::dialogs::kOk));
  EXPECT_EQ(mail::OutlookContacts("Recipients"), "");
  EXPECT_TRUE(mail::OutlookContactsCancel());
  ASSERT_EQ(boxes.Log().size(), 1u);
  EXPECT_EQ(boxes.Log()[0].text, "The address book holds no contacts.");
  EXPECT_EQ(boxes.Log()[0].style, 48);
  // A list without members with addresses leaves the blind copies with no one: no session.
  std::string props;
  ParSet(props, "mail_bcc_list", "2");
  ParSet(props, "mail_bcc_distr_list", "Nobody here");
  EXPECT_FALSE(mail::MailPrepare(props));

  ASSERT_TRUE(mail::SetMailStoreSetting({store_.Maildir(), empty.filePath("book/none")}));
  QDir(empty.path()).mkpath("book/none");
  boxes.Add(Answer::Press(platform::dialogs::kOk));
  EXPECT_EQ(mail::OutlookDistList("List"), "");
  ASSERT_EQ(boxes.Log().size(), 2u);
  EXPECT_EQ(boxes.Log()[1].text, "The address book holds no distribution lists.");
}

TEST_F(MailStorePickersTest, PreparingASessionTakesRecipientsAndBlindCopiesFromTheAddressBook) {
  std::string props;
  ParSet(props, "mail_recipient_list", "1");
  ParSet(props, "mail_bcc_list", "2");
  ParSet(props, "mail_bcc_distr_list", "Team");
  ParSet(props, "mail_s_bcc", "stale@example.org");
  Seen seen;
  script_.Add(Pick(&seen, {"Bernd Cordes", "Anna Berg"}));
  ASSERT_TRUE(mail::MailPrepare(props));
  EXPECT_EQ(seen.title, "Choose the recipients of the mails");
  EXPECT_EQ(ParGet(props, "mail_s_recipients"), "Anna Berg<anna@example.org>; Bernd Cordes<bernd@example.org>");
  EXPECT_EQ(ParGet(props, "mail_s_bcc"), "anna@example.org;guest@example.com;bernd@example.org");

  // Blind copies chosen from the contacts; a cancel there ends the preparation.
  ParSet(props, "mail_recipient_list", "0");
  ParSet(props, "mail_bcc_list", "1");
  script_.Add(Pick(&seen, {"Bernd Cordes"}));
  ASSERT_TRUE(mail::MailPrepare(props));
  EXPECT_EQ(seen.title, "Choose the blind-copy recipients of the mails");
  EXPECT_EQ(ParGet(props, "mail_s_recipients"), "");
  EXPECT_EQ(ParGet(props, "mail_s_bcc"), "Bernd Cordes<bernd@example.org>");
  script_.Add(Pick(nullptr, {}, "CancelButt"));
  EXPECT_FALSE(mail::MailPrepare(props));
  EXPECT_EQ(ParGet(props, "mail_s_bcc"), "");
}

}  // namespace
}  // namespace qen::test
