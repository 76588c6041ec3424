// The text-output template's pages: what each output kind shows, every key stored exactly
// as loaded when confirmed unchanged, the sending pages, the masked SMTP password and the
// test mail's safeguards.
#include <QAbstractButton>
#include <QTest>
#include <QLineEdit>

#include <QFile>
#include <QTemporaryDir>

#include "app/commands/list_picker.h"
#include "app/core/language_texts.h"
#include "app/core/settings.h"
#include "app/network/mail_store.h"
#include "platform/mailstore/tests/store_fixture.h"
#include "platform/ui/tree_view.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/importexport/mail_template.h"
#include "app/importexport/template_editor.h"
#include "app/importexport/textout_templates.h"
#include "app/properties/options_controls.h"
#include "app/properties/options_form.h"
#include "app/properties/tests/heading_check.h"
#include "app/properties/tests/options_test_support.h"
#include "app/properties/tests/properties_fixture.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/tab_strip.h"

namespace qen::test {
namespace {

std::string Keys(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  std::string text;
  for (const auto& [name, value] : pairs) ParSet(text, name, value);
  return text;
}

class OptionsTextOutTest : public PropertiesTest {
 protected:
  // The user's settings in a folder of the test; the mail store's folders set to ones
  // that are not there, unless a test makes a store.
  void SetUp() override {
    PropertiesTest::SetUp();
    qputenv("XDG_DATA_HOME", QFile::encodeName(data_.path()));
    ResetUserDataFolder();
    ASSERT_TRUE(mail::SetMailStoreSetting({data_.filePath("NoMaildir"), data_.filePath("NoContacts")}));
  }
  void TearDown() override {
    mail::MailStoreRelease();
    qunsetenv("XDG_DATA_HOME");
    ResetUserDataFolder();
    PropertiesTest::TearDown();
  }
  QTemporaryDir data_;
  static FormTextTemplate Template(int16_t kind, const std::string& props) {
    FormTextTemplate t;
    t.name = "Letters";
    t.id = 7;
    SetTemplateKind(t, kind);
    t.props = props;
    return t;
  }
};

TEST_F(OptionsTextOutTest, EachKindShowsItsOptionsAndStoresEveryKeyUnchanged) {
  struct Case {
    int16_t kind;
    std::string props;
    QStringList tabs;
    bool ext, lineBreaks, word, attachments;
  };
  const std::string mail = Keys({{"fileset", ""}, {"mail_send_via", "2"}, {"smtp_server", "mail.example.org"},
                                 {"smtp_login", "frank"}, {"smtp_password", "s3cret"}, {"smtp_from", "[email]"},
                                 {"smtp_need_login", "1"}, {"mail_recipient_list", "1"}, {"mail_bcc_list", "2"},
                                 {"mail_bcc_distr_list", "Board"}, {"mail_bcc", "a@example.org"},
                                 {"mail_save_outlook", "0"}});
  const Case cases[] = {
      {0, Keys({{"ext", "html"}, {"brreturn", "1"}, {"brtext", "<br>"}, {"htmlrep", "1"}, {"noopen", "0"}}),
       {"to_props"}, true, true, false, false},
      {1, Keys({{"ext", "csv"}}), {"to_props"}, true, true, false, false},
      {3, Keys({{"noopen", "1"}}), {"to_props"}, true, false, false, false},
      {4, Keys({{"wordcreate", "1"}}), {"to_props"}, false, false, true, false},
      {5, std::string(), {"to_props"}, false, false, false, false},
      {7, mail, {"to_props", "to_mail", "to_maila"}, false, false, false, true},
      {8, Keys({{"mail_send_via", "9"}, {"mail_bcc_list", "7"}}), {"to_props", "to_mail", "to_maila"}, false, false,
       false, true},
  };
  for (const Case& k : cases) {
    const FormTextTemplate before = Template(k.kind, k.props);
    EditedTextTemplate() = before;
    answers_.Add(PressOptionsButton("OkButt", [&k](OptionsForm& form) {
      OptionsControls& c = form.controls();
      EXPECT_EQ(form.TabKeys(), k.tabs) << k.kind;
      EXPECT_EQ(c.ExtText->isVisibleTo(c.toPropFrame), k.ext) << k.kind;
      EXPECT_EQ(c.NoOpenCheck->isVisibleTo(c.toPropFrame), k.ext) << k.kind;
      EXPECT_EQ(c.ReturnCheck->isVisibleTo(c.toPropFrame), k.lineBreaks) << k.kind;
      EXPECT_EQ(c.WordCreateCheck->isVisibleTo(c.toPropFrame), k.word) << k.kind;
      EXPECT_EQ(c.toMailPic->isVisibleTo(c.toPropFrame), k.attachments) << k.kind;
      EXPECT_EQ(c.BRText->isEnabled(), c.ReturnCheck->Value() == 1) << k.kind;
      EXPECT_EQ(c.toNamText->text(), "Letters");
      // Whatever the kind shows, the output section is headed and nothing lies over its heading.
      ExpectHeading(form, "toSepPic", txtGet(1759, 3));
      if (k.kind == 0) ui::test::saveGallery(form, "OptionsForm", "textout_file");
    }));
    EXPECT_TRUE(RunTextTemplateDialog()) << k.kind;
    EXPECT_EQ(EditedTextTemplate().props, before.props) << k.kind;
    EXPECT_EQ(EditedTextTemplate().name, before.name);
  }
}

TEST_F(OptionsTextOutTest, SendingPagesWriteTheirKeysAndMaskThePassword) {
  EditedTextTemplate() = Template(7, Keys({{"mail_bcc_list", "2"}, {"mail_bcc_distr_list", "Board"}}));
  answers_.Add(PressOptionsButton("OkButt", [](OptionsForm& form) {
    OptionsControls& c = form.controls();
    // A stored distribution list shows its name and asks nothing while filling; it cannot
    // be chosen here, nor can anything else that needs the mail store while it is not set up, and each
    // says why.
    EXPECT_EQ(c.BCCOption[2]->text(), txtGet(1763, 5) + ": Board " + txtGet(1762, 3));
    EXPECT_FALSE(c.toMailBCCText->isEnabled());
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{c.toMailTypeOpt[1], c.toMailCheck[0],
                                                                      c.toMailCheck[2], c.BCCOption[1], c.BCCOption[2]}) {
      EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
      EXPECT_TRUE(b->text().endsWith(txtGet(1762, 3))) << b->objectName().toStdString();
    }
    for (QAbstractButton* b : {c.toMailTypeOpt[0], c.toMailTypeOpt[2], c.BCCOption[0]})
      EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    // Without a stored route the system transport is chosen; no SMTP group.
    c.MainTab->setSelectedIndex(1);
    EXPECT_FALSE(c.toMailSepPic1->isVisibleTo(c.toMailFrame));
    c.toMailTypeOpt[2]->setValue(true);
    EXPECT_TRUE(c.toMailSepPic1->isVisibleTo(c.toMailFrame));
    ExpectHeading(form, "toMailSepHead(1)", txtGet(1765));
    c.toSMTP_Text[0]->setText("smtp.example.org");
    c.toSMTP_Text[2]->setText("pw 1");
    EXPECT_EQ(c.toSMTP_Text[2]->echoMode(), QLineEdit::Password);
    c.toSMTPShowCheck->setValue(1);
    EXPECT_EQ(c.toSMTP_Text[2]->echoMode(), QLineEdit::Normal);
    c.toSMTPShowCheck->setValue(0);
    c.toSMTPACheck->setValue(1);
    ui::test::saveGallery(form, "OptionsForm", "textout_mail");
    c.MainTab->setSelectedIndex(2);
    c.BCCOption[0]->setValue(true);
    EXPECT_TRUE(c.toMailBCCText->isEnabled());
    // Without the list chosen its option asks for one: the caption says so.
    EXPECT_EQ(c.BCCOption[2]->text(), txtGet(1763, 5) + "... " + txtGet(1762, 3));
    c.toMailBCCText->setText("boss@example.org");
    // The recipients, the blind copies and the copies kept each under a heading of their own.
    const std::pair<const char*, QString> headings[] = {
        {"toMailSepPic(0)", txtGet(1763)}, {"toMailSepPic(2)", txtGet(1766)}, {"toMailSepPic(3)", txtGet(1766, 1)}};
    for (const auto& [name, caption] : headings) ExpectHeading(form, name, caption);
    ui::test::saveGallery(form, "OptionsForm", "textout_recipients");
    c.MainTab->setSelectedIndex(0);
    c.toNamText->setText("Mailing");
    ui::test::saveGallery(form, "OptionsForm", "textout");
  }));
  EXPECT_TRUE(RunTextTemplateDialog());
  const std::string& props = EditedTextTemplate().props;
  EXPECT_EQ(ParGet(props, "mail_send_via"), "2");
  EXPECT_EQ(ParGet(props, "smtp_server"), "smtp.example.org");
  EXPECT_EQ(ParGet(props, "smtp_password"), "pw 1");
  EXPECT_EQ(ParGet(props, "smtp_need_login"), "1");
  EXPECT_EQ(ParGet(props, "mail_bcc_list"), "0");
  EXPECT_EQ(ParGet(props, "mail_bcc"), "boss@example.org");
  EXPECT_EQ(EditedTextTemplate().name, "Mailing");
  // The password is neither shown in a box nor written to the log.
  for (const auto& shown : answers_.Log()) EXPECT_FALSE(shown.text.contains("pw 1"));
}

// The server test connects with the settings as typed and sends nothing, with or without
// a current record; the dialog waits meanwhile and is usable again after the answer.
TEST_F(OptionsTextOutTest, ServerTestOnlyConnectsAndSaysWhetherItCould) {
  struct Case {
    const char* server;
    int32_t record;
    int answer;
  };
  const Case cases[] = {{"", -1, 1}, {"smtp.example.org", -1, 0}, {"smtp.example.org", 5, 0}, {"", 5, 1}};
  const TextOutMailHosts kept = MailHosts();
  for (const Case& k : cases) {
    int starts = 0, sends = 0, ends = 0;
    bool waited = false, tested = false;
    OptionsForm* shown = nullptr;
    std::string server;
    MailHosts().start = [&](int, const std::string& name, const std::string&, const std::string&, bool, bool test,
                            std::string& error) {
      ++starts;
      tested = test;
      server = name;
      if (shown != nullptr) {
        waited = !shown->isEnabled() && shown->controls().PleaseWaitFrame->isVisibleTo(shown) &&
                 shown->controls().PleaseWaitLab->Caption() == txtGet(1767, 2);
      }
      if (name.empty()) error = "no server";
      return !name.empty();
    };
    MailHosts().send = [&sends](const ComposedMail&, std::string&) { return ++sends > 0; };
    MailHosts().end = [&ends] { ++ends; };
    Eng().RecordNow = DbRecord();
    Eng().RecordNow.id = k.record;
    EditedTextTemplate() = Template(7, Keys({{"mail_send_via", "2"}, {"smtp_server", k.server}}));
    answers_.Add(PressOptionsButton("CancelButt", [this, &shown](OptionsForm& form) {
      OptionsControls& c = form.controls();
      shown = &form;
      c.MainTab->setSelectedIndex(1);
      answers_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
      QTest::mouseClick(c.toSMTPTest, Qt::LeftButton);
      EXPECT_TRUE(form.isEnabled());
      EXPECT_FALSE(c.PleaseWaitFrame->isVisibleTo(&form));
    }));
    EXPECT_FALSE(RunTextTemplateDialog());
    EXPECT_EQ(starts, 1) << k.server;
    EXPECT_TRUE(tested);
    EXPECT_TRUE(waited) << k.server;
    EXPECT_EQ(server, k.server);
    EXPECT_EQ(sends, 0) << k.server;
    EXPECT_EQ(ends, k.answer == 0 ? 1 : 0) << k.server;
    EXPECT_EQ(BoxTexts().back(), txtGet(1767, k.answer)) << k.server << " " << k.record;
    // No mail goes out: neither the button nor what the test says speaks of one sent.
    for (const QString& said : {BoxTexts().back(), txtGet(1767, 2), txtGet(1765, 6)})
      EXPECT_FALSE(said.contains(QStringLiteral("send"), Qt::CaseInsensitive) ||
                   said.contains(QStringLiteral("sent"), Qt::CaseInsensitive) ||
                   said.contains(QStringLiteral("test mail"), Qt::CaseInsensitive))
          << said.toStdString();
  }
  MailHosts() = kept;
  Eng().RecordNow = DbRecord();
  Eng().RecordNow.id = -1;
}

// Choices stored earlier that need the mail store stay shown while it is not set up; a check box
// that holds one can be cleared, and is then out of reach like the others.
TEST_F(OptionsTextOutTest, StoredMailStoreChoicesCanBeCleared) {
  EditedTextTemplate() = Template(8, Keys({{"mail_send_via", "1"}, {"mail_recipient_list", "1"},
                                           {"mail_save_outlook", "1"}, {"mail_bcc_list", "1"}}));
  answers_.Add(PressOptionsButton("OkButt", [this](OptionsForm& form) {
    OptionsControls& c = form.controls();
    EXPECT_TRUE(c.toMailTypeOpt[1]->isChecked());
    EXPECT_TRUE(c.BCCOption[1]->isChecked());
    for (ui::CheckBox* box : {c.toMailCheck[0], c.toMailCheck[2]}) {
      EXPECT_EQ(box->Value(), 1);
      ASSERT_TRUE(box->isEnabled());
      box->setValue(0);
      EXPECT_FALSE(box->isEnabled());
    }
    c.toMailTypeOpt[2]->setValue(true);
    c.BCCOption[0]->setValue(true);
    c.MainTab->setSelectedIndex(2);
    // The reason is told below the store's folders.
    EXPECT_TRUE(c.toStoreLab[3]->text().contains(data_.filePath("NoMaildir"))) << c.toStoreLab[3]->text().toStdString();
    EXPECT_TRUE(c.BCCOption[1]->text().endsWith(txtGet(1762, 3)));
    ui::test::saveGallery(form, "OptionsForm", "textout_nomailstore");
  }));
  EXPECT_TRUE(RunTextTemplateDialog());
  const std::string& props = EditedTextTemplate().props;
  EXPECT_EQ(ParGet(props, "mail_send_via"), "2");
  EXPECT_EQ(ParGet(props, "mail_recipient_list"), "0");
  EXPECT_EQ(ParGet(props, "mail_save_outlook"), "0");
  EXPECT_EQ(ParGet(props, "mail_bcc_list"), "0");
}

// With the store's folders typed in, its choices can be made: the blind copies from a
// distribution list chosen in the picker, a copy of each sent mail; the folders are kept for
// the user when the dialog is confirmed.
TEST_F(OptionsTextOutTest, TheMailStoreChoicesOpenOnceItsFoldersAreThere) {
  testing::StoreFixture store;
  ASSERT_TRUE(store.Make()) << store.error.toStdString();
  EditedTextTemplate() = Template(8, Keys({{"mail_send_via", "2"}}));
  answers_.Add(PressOptionsButton("OkButt", [&](OptionsForm& form) {
    OptionsControls& c = form.controls();
    c.MainTab->setSelectedIndex(2);
    EXPECT_FALSE(c.BCCOption[2]->isEnabled());
    c.toStoreText[0]->setText(store.Maildir());
    EXPECT_FALSE(c.BCCOption[2]->isEnabled());  // the address book is still missing
    EXPECT_TRUE(c.toStoreLab[3]->text().contains(data_.filePath("NoContacts")));
    c.toStoreText[1]->setText(store.Contacts());
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{c.toMailTypeOpt[1], c.BCCOption[1], c.BCCOption[2],
                                                                      c.toMailCheck[0], c.toMailCheck[2]}) {
      EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
      EXPECT_FALSE(b->text().contains(txtGet(1762, 3))) << b->objectName().toStdString();
    }
    EXPECT_EQ(c.toStoreLab[3]->text(), txtGet(1769, 4));
    // The list is chosen in the picker the choice opens.
    answers_.Add(platform::dialogs::Answer::Modal(1, [](QDialog& d) {
      ui::ListView* lv = static_cast<SelectFieldForm&>(d).lv1;
      QStringList rows;
      for (int i = 0; i < lv->topLevelItemCount(); ++i) rows << lv->topLevelItem(i)->text(0);
      EXPECT_EQ(rows, QStringList({"Inner", "Loop", "Team"}));
      EXPECT_EQ(d.windowTitle(), txtGet(1768, 1));
      lv->setCurrentItem(lv->topLevelItem(0));
      ui::DialogDriver::clickButton(d, "OkButt");
    }));
    QTest::mouseClick(c.BCCOption[2], Qt::LeftButton, {}, QPoint(8, c.BCCOption[2]->height() / 2));
    EXPECT_TRUE(c.BCCOption[2]->isChecked());
    EXPECT_EQ(c.BCCOption[2]->text(), txtGet(1763, 5) + ": Inner");
    QTest::mouseClick(c.toMailCheck[2], Qt::LeftButton, {}, QPoint(8, c.toMailCheck[2]->height() / 2));
    c.MainTab->setSelectedIndex(1);
    c.toMailTypeOpt[1]->setValue(true);
    // The store's mail goes by the SMTP server when one is named.
    EXPECT_TRUE(c.toMailSepPic1->isVisibleTo(c.toMailFrame));
    ui::test::saveGallery(form, "OptionsForm", "textout_mailstore_sending");
    c.MainTab->setSelectedIndex(2);
    ui::test::saveGallery(form, "OptionsForm", "textout_mailstore");
  }));
  EXPECT_TRUE(RunTextTemplateDialog());
  const std::string& props = EditedTextTemplate().props;
  EXPECT_EQ(ParGet(props, "mail_send_via"), "1");
  EXPECT_EQ(ParGet(props, "mail_bcc_list"), "2");
  EXPECT_EQ(ParGet(props, "mail_bcc_distr_list"), "Inner");
  EXPECT_EQ(ParGet(props, "mail_save_outlook"), "1");
  const mail::MailStoreFolders kept = mail::MailStoreSetting();
  EXPECT_EQ(kept.maildir, store.Maildir());
  EXPECT_EQ(kept.contacts, store.Contacts());
  EXPECT_TRUE(mail::MailStoreReady());
}

}  // namespace
}  // namespace qen::test
