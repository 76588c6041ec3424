// Mail from templates: mails composed per record and for all records, file tags turned
// into attachments, file sets, and previews that never send.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/importexport/tests/textout_fixture.h"
#include "network/failed_mails.h"
#include "network/mail.h"
#include "network/smtp_client.h"
#include "network/tests/smtp_test_server.h"

namespace qen::test {
namespace {

class MailTemplateTest : public TextOutTest {
 protected:
  void SetUp() override {
    TextOutTest::SetUp();
    MailHosts().start = [this](int route, const std::string& server, const std::string&, const std::string&, bool, bool,
                               std::string&) {
      starts_.push_back(std::to_string(route) + "@" + server);
      return true;
    };
    MailHosts().send = [this](const ComposedMail& m, std::string&) {
      sent_.push_back(m);
      return true;
    };
    MailHosts().end = [this] { ++ends_; };
  }
  std::vector<std::string> starts_;
  std::vector<ComposedMail> sent_;
  int ends_ = 0;
};

TEST_F(MailTemplateTest, OneMailPerRecordWithItsOwnSettingsAndAttachments) {
  const std::string pic1 = StoredPicture("one", "C:\\a\\same.txt");
  const std::string pic2 = StoredPicture("two", "/b/same.txt");
  std::vector<DbRecord> recs = {Rec({{kFName, "ann"}, {kFPicture, pic1}}), Rec({{kFName, "bo"}, {kFPicture, pic2}}),
                                Rec({{kFName, "cy"}})};
  FormTextTemplate t = Template(kTextOutMailPerRecord, {"[Name]@x.org", "cc", "Hi [Name]", "see [Picture] below"});
  ParSet(t.props, "mail_send_via", "2");
  ParSet(t.props, "smtp_server", "mail.[Name].org");
  ParSet(t.props, "smtp_from", "me+[Name]@x.org");
  ParSet(t.props, "mail_bcc", "b-[Name]@x.org");
  const TextOutResult r = RunFormTextTemplate("", recs, t, nullptr, false);
  EXPECT_EQ(r.mailsSent, 3);
  EXPECT_EQ(starts_, std::vector<std::string>{"2@mail.ann.org"});
  EXPECT_EQ(ends_, 1);
  ASSERT_EQ(sent_.size(), 3u);
  EXPECT_EQ(sent_[1].recipients, "bo@x.org");
  EXPECT_EQ(sent_[1].subject, "Hi bo");
  EXPECT_EQ(sent_[1].from, "me+bo@x.org");
  EXPECT_EQ(sent_[1].bcc, "b-bo@x.org");
  EXPECT_EQ(sent_[0].body, "see  below");
  // Two files added under the same name stay two files, each named as it was added.
  ASSERT_EQ(sent_[0].attachments.size(), 1u);
  ASSERT_EQ(sent_[1].attachments.size(), 1u);
  EXPECT_NE(sent_[0].attachments[0], sent_[1].attachments[0]);
  EXPECT_EQ(QFileInfo(QString::fromStdString(sent_[1].attachments[0])).fileName(), "att_same.txt");
  EXPECT_EQ(ReadFile(sent_[0].attachments[0]), "one");
  EXPECT_EQ(ReadFile(sent_[1].attachments[0]), "two");
  EXPECT_TRUE(sent_[2].attachments.empty());
}

TEST_F(MailTemplateTest, OneMailForAllRecordsJoinsBodiesAndPreviewSendsNothing) {
  std::vector<DbRecord> recs = {Rec({{kFName, "ann"}}), Rec({{kFName, "bo"}}), Rec({{kFName, "cy"}})};
  FormTextTemplate t = Template(kTextOutMailForAll, {"[Name]@x.org", "", "List", "Head;", "[Name];", "Foot"});
  TextOutResult r = RunFormTextTemplate("", recs, t, nullptr, false);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].body, "Head;ann;bo;cy;Foot");
  EXPECT_EQ(sent_[0].recipients, "ann@x.org");
  // The editor's preview runs in check mode: the mail is composed and shown, never sent.
  sent_.clear();
  starts_.clear();
  r = RunFormTextTemplate("", recs, t, nullptr, true);
  EXPECT_TRUE(sent_.empty());
  EXPECT_TRUE(starts_.empty());
  EXPECT_EQ(r.mailsSent, 0);
  ASSERT_EQ(r.mails.size(), 1u);
  EXPECT_EQ(r.mails[0].body, "Head;Test Text;Test Text;Test Text;Foot");
}

TEST_F(MailTemplateTest, NoMailLayerMeansNoSession) {
  MailHosts() = TextOutMailHosts{};
  FormTextTemplate t = Template(kTextOutMailPerRecord, {"a@x.org", "", "s", "b"});
  const TextOutResult r = RunFormTextTemplate("", {Rec({})}, t, nullptr, false);
  EXPECT_EQ(r.mailsSent, 0);
  EXPECT_TRUE(r.mails.empty());
}

TEST_F(MailTemplateTest, OlderAttachmentKeysBecomeAFileSetAndRulesCollectFiles) {
  const std::string& sep = FileSetSeparator();
  std::string props;
  ParSet(props, "mail_add_files", "C:\\a.pdf\r\nbad > line");
  ParSet(props, "mail_add_rec_att", "1");
  platform::dialogs::ScriptedAnswers script;
  script.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  AddMailFiles(props);
  EXPECT_EQ(ParGet(props, "fileset"), "-" + sep + "file" + sep + "C:\\a.pdf" + sep + "*\r\n-" + sep + "current_rec" + sep + sep + "*");
  ASSERT_EQ(script.Log().size(), 1u);
  EXPECT_TRUE(script.Log()[0].text.contains("bad"));
  // A file rule lists the folder through the mask.
  const std::string docs = out_ + "docs/";
  QDir().mkpath(QString::fromStdString(docs));
  for (const char* n : {"r2024.pdf", "r2023.pdf", "x2024.txt"}) {
    QFile f(QString::fromStdString(docs + n));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  std::vector<std::string> paths;
  CollectAttachmentFiles("-" + sep + "file" + sep + docs + "*.pdf" + sep + "*2024*\r\nno separator here", Rec({}), paths,
                         nullptr);
  EXPECT_EQ(paths, std::vector<std::string>{docs + "r2024.pdf"});
}

TEST_F(MailTemplateTest, MailsReachAnSmtpServerWithTheirAttachments) {
  QTemporaryDir dir;
  mail::FailedMailList::Instance().SetStorePath(dir.filePath("failed.json"));
  mail::MapiModule::Instance().SetHelloName("client.test");
  RegisterMailHosts();
  mail::test::SmtpTestServer server;
  std::vector<DbRecord> recs = {Rec({{kFName, "ann"}, {kFPicture, StoredPicture("PDFBYTES", "C:\\d\\offer.pdf")}}),
                                Rec({{kFName, "bo"}})};
  FormTextTemplate t = Template(kTextOutMailPerRecord, {"[Name]@example.org", "", "Offer for [Name]", "Dear [Name], [Picture]"});
  ParSet(t.props, "mail_send_via", "2");
  ParSet(t.props, "smtp_server", server.Address());
  ParSet(t.props, "smtp_from", "office@example.org");
  const TextOutResult r = RunFormTextTemplate("", recs, t, nullptr, false);
  mail::MapiModule::Instance().mapiQuit();
  EXPECT_EQ(r.mailsSent, 2);
  ASSERT_EQ(server.mails.size(), 2u);
  EXPECT_NE(server.mails[0].find("Subject: Offer for ann"), std::string::npos);
  EXPECT_NE(server.mails[0].find("att_offer.pdf"), std::string::npos);
  EXPECT_NE(server.mails[1].find("To: bo@example.org"), std::string::npos);
  EXPECT_EQ(server.mails[1].find("att_"), std::string::npos);
  EXPECT_EQ(mail::FailedMailCount(), 0);
  // The preview of the same template reaches no server.
  const size_t connections = static_cast<size_t>(server.connections);
  RunFormTextTemplate("", recs, t, nullptr, true);
  EXPECT_EQ(static_cast<size_t>(server.connections), connections);
  MailHosts() = TextOutMailHosts{};
}

}  // namespace
}  // namespace qen::test
