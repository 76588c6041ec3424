// The mail store over a Maildir and an address book written by outside tools (Python's
// mailbox and email, python3-vobject): folders, mail fields as decoded, contacts and lists,
// moves and attachment removal checked afterwards by Python, and kills during moves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <set>

#include "platform/mailstore/mail_store.h"
#include "platform/mailstore/maildir_files.h"
#include "platform/mailstore/tests/store_fixture.h"
#include "platform/mailstore/vcard.h"

namespace platform::mailstore {
namespace {

using qen::testing::StoreFixture;

// Each test gets its own temporary store written by Python and a session logged on to it, so a
// test may move mails or rewrite files without affecting the next one. fx_ is declared before
// session_, so the session is destroyed first and the folder tree outlives it.
class MailStoreTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs on a store that Python
  // could not write or on a session that did not log on.
  void SetUp() override {
    ASSERT_TRUE(fx_.Make()) << fx_.error.toStdString();
    QString why;
    ASSERT_TRUE(session_.Logon({fx_.Maildir(), fx_.Contacts()}, &why)) << why.toStdString();
  }
  // ADD_FAILURE is used because the fatal macros return void, which a method giving back an Item
  // cannot do. After a miss the first inbox mail is returned just to have a value, so the inbox
  // must not be empty; the fixture puts three mails there.
  Item MailBySubject(const QString& subject) {
    for (Item& i : session_.GetDefaultFolder(kFolderInbox).Items())
      if (i.Subject() == subject) return i;
    ADD_FAILURE() << "no mail " << subject.toStdString();
    return session_.GetDefaultFolder(kFolderInbox).Items().front();
  }
  // Folder paths, depth first.
  void Walk(const Folder& f, QStringList& out) {
    // The parent goes into the list before its children, the order that the expected list of paths
    // relies on.
    out << f.FolderPath();
    for (const Folder& k : f.Folders()) Walk(k, out);
  }
  StoreFixture fx_;
  Session session_;
};

TEST_F(MailStoreTest, FolderTreeIsDepthFirstWithStableIds) {
  QStringList paths;
  for (const Folder& f : session_.Folders()) Walk(f, paths);
  // Maildir++ keeps folders flat on disk, with dots for nesting: .Archive.2026 must come out as
  // 2026 under Archive, and .INBOX.Bookings as a child of Inbox, not of a second folder named
  // INBOX.
  EXPECT_EQ(paths, (QStringList{"\\\\Mail", "\\\\Mail\\Inbox", "\\\\Mail\\Inbox\\Bookings", "\\\\Mail\\Archive",
                                "\\\\Mail\\Archive\\2026", "\\\\Contacts", "\\\\Contacts\\family", "\\\\Contacts\\work"}));
  auto archive = session_.GetFolderFromID(QStringLiteral("mail:.Archive.2026"));
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->FolderPath(), "\\\\Mail\\Archive\\2026");
  ASSERT_EQ(archive->Items().size(), 1u);
  EXPECT_EQ(archive->Items()[0].Subject(), "Alt 2025");
  EXPECT_EQ(session_.GetFolderFromID(QStringLiteral("mail:.Nowhere")), nullptr);
  // Another run finds the same mails under the same ids.
  Session again;
  ASSERT_TRUE(again.Logon({fx_.Maildir(), fx_.Contacts()}, nullptr));
  QStringList first, second;
  for (const Item& i : session_.GetDefaultFolder(kFolderInbox).Items()) first << i.EntryID();
  for (const Item& i : again.GetDefaultFolder(kFolderInbox).Items()) second << i.EntryID();
  // The count guards the comparison below, since two empty lists would be equal as well.
  EXPECT_EQ(first.size(), 3);
  EXPECT_EQ(first, second);
}

TEST_F(MailStoreTest, MailFieldsAreDecodedFromTheirCharsets) {
  const std::vector<Item> inbox = session_.GetDefaultFolder(kFolderInbox).Items();
  ASSERT_EQ(inbox.size(), 3u);
  for (const Item& i : inbox) EXPECT_EQ(i.TypeName(), "MailItem");

  Item booking = MailBySubject(QStringLiteral("Buchung für Zimmer 3"));
  EXPECT_EQ(booking.SenderName(), QStringLiteral("Jörg Müller"));
  EXPECT_EQ(booking.To(), "desk@lodge.example");
  EXPECT_TRUE(booking.Body().contains(QStringLiteral("Grüße aus Köln\nAnreise: 2026-05-01")));
  // The script put this mail into new/ without flags, so it is unread; the request below lies in
  // cur/ with the flag S and counts as read.
  EXPECT_TRUE(booking.UnRead());
  // Without an Importance header the value is 1; the request's "high" gives 2.
  EXPECT_EQ(booking.Importance(), 1);
  EXPECT_EQ(booking.AttachmentCount(), 0);
  // The expected time is that of the mail's Date header. Converting to UTC keeps the check
  // independent of the machine's time zone.
  EXPECT_EQ(booking.CreationTime().toUTC().toString(Qt::ISODate), "2026-05-01T10:00:00Z");
  EXPECT_GT(booking.Size(), 100);

  Item request = MailBySubject(QStringLiteral("Anfrage Ferienwohnung"));
  EXPECT_EQ(request.SenderName(), "Ana Lima");
  EXPECT_TRUE(request.Body().startsWith(QStringLiteral("Olá! Chegada 2026-06-10")));
  EXPECT_FALSE(request.UnRead());
  EXPECT_EQ(request.Importance(), 2);
  EXPECT_EQ(request.ReplyRecipients(), "ana.private@example.net");
  // To and Cc are joined in that order with "; ", and an address without a display name stands
  // alone, without brackets.
  EXPECT_EQ(request.Recipients(), "desk@lodge.example; Office <office@lodge.example>");
  ASSERT_EQ(request.AttachmentCount(), 2);
  EXPECT_EQ(request.AttachmentItem(1)->FileName(), "plan.pdf");
  EXPECT_EQ(request.AttachmentItem(2)->FileName(), QStringLiteral("Übersicht.txt"));
  // Attachments are counted from 1, so with two of them 3 is the first number past the end and
  // gives null.
  EXPECT_EQ(request.AttachmentItem(3), nullptr);
  const QString saved = fx_.home.path() + "/plan.pdf";
  ASSERT_TRUE(request.AttachmentItem(1)->SaveAsFile(saved, nullptr));
  QFile f(saved);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray pdf = f.readAll();
  ASSERT_EQ(pdf.size(), 1024);
  // The script's attachment holds the values 0 to 255 four times, so a changed newline or a cut at
  // a zero byte would show. The cast matters where char is signed: byte 200 would otherwise
  // compare as -56.
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(static_cast<unsigned char>(pdf[i]), i % 256);

  Item news = MailBySubject(QStringLiteral("Newsletter"));
  EXPECT_TRUE(news.Body().contains(QStringLiteral("Spring offers & more")));
  EXPECT_FALSE(news.Body().contains('<'));
}

// A mail of HTML alone is read as text: what a comment hides is no text and no tag, a raw
// section is text; and pages made of openings that never close (by the hundred thousand)
// are read in one pass.
TEST(MailHtmlTest, CommentsAndRawSectionsHideNoTagsAndCostOnePass) {
  // Wraps the HTML in a minimal message and reads it from memory, without a store. The check
  // inside is an EXPECT because an ASSERT would return void from a lambda that returns the body.
  auto bodyOf = [](const std::string& html) {
    const std::string message = "From: a@example.org\r\nSubject: x\r\nMIME-Version: 1.0\r\n"
                                "Content-Type: text/html; charset=us-ascii\r\n\r\n" + html;
    MimeContent content;
    QString why;
    EXPECT_TRUE(ReadMessage(message, content, &why)) << why.toStdString();
    return content.body;
  };
  // The comment ends at "-->", not at the ">" after "hidden", so "still" stays hidden too. The
  // closed paragraph gives the line break, the CDATA section keeps its "<x>" as text, and the
  // processing instruction vanishes.
  EXPECT_EQ(bodyOf("<p>Shown</p><!-- <b>hidden > still</b> -->after<![CDATA[raw <x>]]><?pi a?>end &amp; more"),
            "Shown\r\nafterraw <x>end & more");
  // A comment that is not closed swallows the rest of the mail.
  EXPECT_EQ(bodyOf("one<!-- never closed <p>x</p>"), "one");
  const std::string commentOpenings = std::string(800000, '-');
  EXPECT_EQ(bodyOf("a<!" + commentOpenings), "a");
  std::string many;
  for (int k = 0; k < 100000; ++k) many += "<![CDATA[<!--";
  // The first "<![CDATA[" finds no "]]>", so all that follows is raw text, later openings
  // included. The 14 characters are "b", the 4 of "<!--" and the 9 of the next "<![CDATA[".
  EXPECT_EQ(bodyOf("b" + many).substr(0, 14), "b<!--<![CDATA[");
}

TEST_F(MailStoreTest, MoveRenamesIntoTheTargetKeepingTheMailWhole) {
  const QStringList before = fx_.Listing();
  Item booking = MailBySubject(QStringLiteral("Buchung für Zimmer 3"));
  const QString id = booking.EntryID();
  auto target = session_.GetFolderFromID(QStringLiteral("mail:.Archive"));
  ASSERT_NE(target, nullptr);
  QString why;
  ASSERT_TRUE(booking.Move(*target, &why)) << why.toStdString();
  // The mail started in new/ but must arrive in cur/ under its unique name, with ":2," appended,
  // after which Maildir flags are written.
  EXPECT_TRUE(booking.FilePath().startsWith(fx_.Maildir() + "/.Archive/cur/" + id + ":2,"));
  EXPECT_EQ(session_.GetDefaultFolder(kFolderInbox).Items().size(), 2u);
  ASSERT_EQ(target->Items().size(), 1u);
  EXPECT_EQ(target->Items()[0].EntryID(), id);
  // Lying in cur/ does not make a mail read; without the flag S it stays unread.
  EXPECT_TRUE(target->Items()[0].UnRead());
  // Python sees the same messages, the moved one now in Archive, nothing else changed.
  QStringList expected = before;
  // Folder and unique name together pick out just the moved mail; the 5 replaced characters are
  // "INBOX".
  for (QString& line : expected)
    if (line.startsWith("INBOX|" + id + "|")) line.replace(0, 5, QStringLiteral("Archive"));
  // "Archive" sorts before "INBOX", so the changed line has to take the place it has in Python's
  // sorted output.
  expected.sort();
  EXPECT_EQ(fx_.Listing(), expected);
  // The file moved away: a second move of the same item still finds it where it went.
  ASSERT_TRUE(booking.Move(session_.GetDefaultFolder(kFolderInbox), &why)) << why.toStdString();
  // The listing shows neither flags nor whether a mail lies in new/ or cur/, so it can equal the
  // first one without the mail returning to new/.
  EXPECT_EQ(fx_.Listing(), before);
}

TEST_F(MailStoreTest, RemovingAnAttachmentRewritesOnlyThatPart) {
  const QStringList before = fx_.Listing();
  Item request = MailBySubject(QStringLiteral("Anfrage Ferienwohnung"));
  const QString id = request.EntryID();
  const QString path = request.FilePath();
  QString why;
  ASSERT_TRUE(request.RemoveAttachment(1, &why)) << why.toStdString();
  EXPECT_EQ(request.AttachmentCount(), 1);
  // One attachment is left, so 5 is out of range: the call must fail and change nothing, which the
  // listing at the end confirms.
  EXPECT_FALSE(request.RemoveAttachment(5, &why));
  EXPECT_EQ(request.FilePath(), path);  // same file name, same id, same flags
  // Looked up again through the session, so that these checks do not rest on what request holds
  // after its own change.
  Item reread = MailBySubject(QStringLiteral("Anfrage Ferienwohnung"));
  EXPECT_EQ(reread.EntryID(), id);
  ASSERT_EQ(reread.AttachmentCount(), 1);
  EXPECT_EQ(reread.AttachmentItem(1)->FileName(), QStringLiteral("Übersicht.txt"));
  // A file left in tmp/ would mean that the rewrite did not finish its work or clean up.
  EXPECT_TRUE(QDir(fx_.Maildir() + "/tmp").isEmpty());
  // Python: the same messages; this one has the same subject and body and only its second
  // attachment.
  QStringList expected = before;
  for (QString& line : expected)
    if (line.startsWith("INBOX|" + id + "|")) {
      // The fifth field holds the attachments separated by commas; section(',', 1) drops the
      // first, plan.pdf, and keeps the rest. Subject and body digest are carried over unchanged.
      const QStringList parts = line.split('|');
      line = QStringList{parts[0], parts[1], parts[2], parts[3], parts[4].section(',', 1)}.join('|');
    }
  EXPECT_EQ(fx_.Listing(), expected);
}

TEST_F(MailStoreTest, ContactsListsAndTheirMembers) {
  const Folder contacts = session_.GetDefaultFolder(kFolderContacts);
  QStringList seen;
  for (const Item& i : contacts.Items()) seen << i.TypeName() + ":" + i.FileAs() + ":" + i.Email1Address();
  // The cards lie in family and work, so the default folder must gather its sub-folders. Persons
  // come before lists, Bernd shows the first of his two addresses, and lists have none.
  EXPECT_EQ(seen, (QStringList{"ContactItem:Anna Berg:anna@example.org", "ContactItem:Bernd Cordes:bernd@example.org",
                               "ContactItem:Carla Dorn with a name long enough to be folded over two lines by the "
                               "writer:carla@example.com",
                               "DistListItem:Inner:", "DistListItem:Loop:", "DistListItem:Team:"}));
  // The lower-case "team" must find "Team": the comparison ignores case.
  auto team = contacts.Find(QStringLiteral("[Subject] = \"team\""));
  ASSERT_NE(team, nullptr);
  EXPECT_EQ(team->DLName(), "Team");
  // Inner counts as one member and is not expanded; it names Team in turn, so a careless expansion
  // would go round in circles.
  ASSERT_EQ(team->MemberCount(), 3);
  // Members are stored as references. "urn:uuid:anna" leads to a card in another sub-folder; the
  // guest's mailto: address has no card, so the address serves as the name too.
  const auto member = [&](int i) { return team->GetMember(i).Address + "|" + team->GetMember(i).Name; };
  EXPECT_EQ(member(1), "anna@example.org|Anna Berg");
  EXPECT_EQ(member(2), "guest@example.com|guest@example.com");
  EXPECT_EQ(member(3), "|Inner");  // a list: named, no address
  EXPECT_EQ(contacts.Find(QStringLiteral("[Subject] = \"Nobody\"")), nullptr);
  // Team exists, so null here shows that bare text is not taken as a filter.
  EXPECT_EQ(contacts.Find(QStringLiteral("Team")), nullptr);
  // An address book sub-folder holds its own cards only.
  auto work = session_.GetFolderFromID(QStringLiteral("contacts:work"));
  ASSERT_NE(work, nullptr);
  EXPECT_EQ(work->Items().size(), 4u);
}

TEST(MailStoreLogonTest, AMissingFolderIsNamed) {
  QTemporaryDir home;
  // Only cur is made, without new. The third case below still gets past the mail folder check and
  // fails on the address book, so cur alone is enough there.
  QDir(home.path()).mkpath("Maildir/cur");
  QDir(home.path()).mkpath("plain");
  struct Case {
    QString maildir, contacts, message;
  } cases[] = {
      {home.path() + "/none", home.path(), "The mail folder " + home.path() + "/none does not exist"},
      {home.path() + "/plain", home.path(), "The mail folder " + home.path() + "/plain is not a Maildir (it has no cur and new folders)"},
      {home.path() + "/Maildir", home.path() + "/.contacts", "The address book folder " + home.path() + "/.contacts does not exist"},
  };
  for (const Case& c : cases) {
    Session s;
    QString why;
    EXPECT_FALSE(s.Logon({c.maildir, c.contacts}, &why));
    EXPECT_EQ(why, c.message);
    EXPECT_FALSE(s.LoggedOn());
  }
  // Without settings, the folders under HOME.
  const QByteArray oldHome = qgetenv("HOME");
  qputenv("HOME", home.path().toUtf8());
  EXPECT_EQ(DefaultMaildir(), home.path() + "/Maildir");
  // Made only now because the third case above needs it to be missing.
  QDir(home.path()).mkpath(".contacts");
  Session s;
  EXPECT_TRUE(s.Logon({}, nullptr));
  qputenv("HOME", oldHome);
}

TEST_F(MailStoreTest, DeliveredMessagesAreReadBack) {
  QString why;
  // The fixture has no Sent folder, so this call must create it, with the maildirfolder file that
  // marks a Maildir++ sub-folder.
  auto sent = session_.MailFolder(QStringLiteral("Sent"), true, &why);
  ASSERT_NE(sent, nullptr) << why.toStdString();
  EXPECT_TRUE(QFile::exists(fx_.Maildir() + "/.Sent/maildirfolder"));
  const std::string message = "From: a@example.org\r\nTo: b@example.org\r\nSubject: Copy\r\n\r\nHello\r\n";
  ASSERT_TRUE(sent->AddMessage(message, QStringLiteral("S"), &why)) << why.toStdString();
  const std::vector<Item> items = sent->Items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Subject(), "Copy");
  EXPECT_FALSE(items[0].UnRead());
  EXPECT_TRUE(fx_.Listing().join('\n').contains("Sent|"));
}

// Moves running in a process that is killed at random moments: afterwards every mail is in
// exactly one folder, whole.
TEST_F(MailStoreTest, AKillDuringMovesLosesNoMail) {
  const QStringList before = fx_.Listing();
  // A killed child may leave a mail in either folder, so the folder is cut off and the lines
  // sorted again. A lost mail is then a missing line, a doubled one an extra line, and a damaged
  // one a different digest.
  const auto strip = [](QStringList lines) {
    for (QString& l : lines) l = l.section('|', 1);  // without the folder
    lines.sort();
    return lines;
  };
  // The delay before the kill grows from 2 ms to 20.7 ms (2000 + 11 * 1700 microseconds), so the
  // kills fall at different stages. Each trial starts from the folders as the last one left them.
  for (int trial = 0; trial < 12; ++trial) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Session s;
      // _exit skips the exit handlers and the flushing of output buffers that the child inherited
      // from the test process.
      if (!s.Logon({fx_.Maildir(), fx_.Contacts()}, nullptr)) ::_exit(3);
      const Folder a = s.GetDefaultFolder(kFolderInbox);
      const std::unique_ptr<Folder> b = s.GetFolderFromID(QStringLiteral("mail:.Archive"));
      // Runs until the parent's SIGKILL; the mails go back and forth so that there is work at any
      // moment.
      for (;;) {
        for (Item& i : a.Items()) i.Move(*b, nullptr);
        for (Item& i : b->Items()) i.Move(a, nullptr);
      }
    }
    ::usleep(static_cast<useconds_t>(2000 + trial * 1700));
    ::kill(child, SIGKILL);
    // Waiting for the child makes sure that it is gone and changes no more files while Python
    // reads the tree.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(strip(fx_.Listing()), strip(before)) << "trial " << trial;
  }
}

// ---- The vCard reader on its own

TEST(VCardReaderTest, ReadsWhatWritersWrite) {
  // Each case is one input and the fields of the single card it must give; emails and members are
  // compared as one comma-joined string, so their order counts.
  struct Case {
    const char* name;
    std::string input;
    std::string fn, kind, uid, emails, members;
  } cases[] = {
      {"folded and escaped", "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Smith\\, Jo\r\n hn\\nJr\r\nEMAIL;PREF=1:a@x\r\nEND:VCARD\r\n",
       "Smith, John\nJr", "individual", "", "a@x", ""},
      {"preferred address first", "BEGIN:VCARD\nFN:A\nEMAIL:one@x\nEMAIL;TYPE=INTERNET,PREF:two@x\nEND:VCARD\n", "A",
       "individual", "", "two@x,one@x", ""},
      {"group prefix and case", "begin:vcard\nitem1.Email:g@x\nN:Doe;Jane;;;\nend:vcard\n", "Jane Doe", "individual",
       "", "g@x", ""},
      {"group of members", "BEGIN:VCARD\nKIND:Group\nFN:L\nUID:urn:uuid:1\nMEMBER:mailto:a@x\nMEMBER:urn:uuid:2\nEND:VCARD",
       "L", "group", "urn:uuid:1", "", "mailto:a@x,urn:uuid:2"},
      {"Apple group", "BEGIN:VCARD\nX-ADDRESSBOOKSERVER-KIND:group\nFN:G\nX-ADDRESSBOOKSERVER-MEMBER:urn:uuid:9\nEND:VCARD",
       "G", "group", "", "", "urn:uuid:9"},
      {"2.1 quoted-printable Latin-1",
       "BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:J=F6rg M=\n=FCller\nEND:VCARD\n",
       "J\xC3\xB6rg M\xC3\xBCller", "individual", "", "", ""},
      {"no END line", "BEGIN:VCARD\nFN:Cut\nEMAIL:c@x", "Cut", "individual", "", "c@x", ""},
      {"mailto address", "BEGIN:VCARD\nFN:M\nEMAIL:mailto:m@x\nEND:VCARD", "M", "individual", "", "m@x", ""},
      {"bytes that are not UTF-8", "BEGIN:VCARD\nFN:Caf\xE9\nEND:VCARD", "Caf\xC3\xA9", "individual", "", "", ""},
      {"a card inside a card", "BEGIN:VCARD\nFN:Outer\nAGENT:\nBEGIN:VCARD\nFN:Inner\nEND:VCARD\nEMAIL:o@x\nEND:VCARD",
       "Outer", "individual", "", "o@x", ""},
  };
  const auto join = [](const std::vector<std::string>& v) {
    std::string out;
    for (const std::string& s : v) out += (out.empty() ? "" : ",") + s;
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<VCard> cards = ReadVCards(c.input);
    // Exactly one card is expected even for the nested card and for the input without an END line.
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].fn, c.fn);
    EXPECT_EQ(cards[0].kind, c.kind);
    EXPECT_EQ(cards[0].uid, c.uid);
    EXPECT_EQ(join(cards[0].emails), c.emails);
    EXPECT_EQ(join(cards[0].members), c.members);
  }
}

TEST(VCardReaderTest, DamageIsToldAndPassedOver) {
  std::string problem;
  const std::vector<VCard> cards =
      ReadVCards("garbage\nFN:outside\nBEGIN:VCARD\nno colon here\nFN:Kept\nEND:VCARD\nBEGIN:VCARD\nFN:Two\n", &problem);
  // The line without a colon costs only itself, and the second card counts although it has no END.
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].fn, "Kept");
  EXPECT_EQ(cards[1].fn, "Two");
  // Four things are wrong in this input, but only the first is reported.
  EXPECT_EQ(problem, "line 1 has no value");
  // Needed because the reader writes only into an empty problem string.
  problem.clear();
  // One byte over the limit is refused as a whole, with a problem told and no cards.
  EXPECT_TRUE(ReadVCards(std::string(kMaxVCardFileSize + 1, 'x'), &problem).empty());
  EXPECT_FALSE(problem.empty());
  EXPECT_TRUE(ReadVCards("").empty());
}

}  // namespace
}  // namespace platform::mailstore
