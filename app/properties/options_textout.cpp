// The text-output template's pages of the object properties dialog: the name and output
// options, the files attached to its mails, the sending route with the SMTP server, and
// the recipients and blind copies. The pages edit the template editor's buffer in place;
// the editor copies it back only when the dialog was confirmed.
#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>

#include "app/commands/commands_hosts.h"
#include "app/commands/pickers.h"
#include "app/commands/progress.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/core/conversions/number_text.h"
#include "app/importexport/mail_template.h"
#include "app/importexport/template_editor.h"
#include "app/importexport/textout_templates.h"
#include "app/core/text_helpers.h"
#include "app/network/mail_session.h"
#include "app/network/mail_store.h"
#include "platform/mailstore/mail_store.h"
#include "app/properties/options_build.h"
#include "app/properties/options_controls.h"
#include "app/properties/options_form.h"
#include "app/properties/properties_text.h"
#include "app/scripts/action_describe.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/tab_strip.h"

namespace qen {

namespace options_textout_detail {

using properties_text::B;
using properties_text::Q;

// Writes a key only when its value changes; a missing flag or option already reads as 0.
void SetKey(std::string& props, const char* key, const std::string& value, bool number) {
  const std::string stored = ParGet(props, key);
  // With number set, writing "0" to a missing key does nothing, so clearing a box that was never
  // stored leaves the text as it was. Without it, "0" counts as ordinary text and is written. An
  // empty value for a missing key is equal already and adds no key.
  if (stored == value || (number && value == "0" && stored.empty())) return;
  ParSet(props, key, value);
}

// The sending choices that need the mail store (its contacts, lists and folders) can be
// chosen only while the store's folders can be reached; otherwise the reason stands in their
// captions and below the folders. A choice stored earlier stays shown; a check box that
// holds one can still be cleared.
QString NoMailStoreReason(const OptionsControls& c) {
  // Starts with a space because it is appended directly to captions; it is empty while the store
  // can be reached.
  return c.mailStoreReady ? QString() : QStringLiteral(" ") + txtGet(1762, 3);
}

// Brings the enabled states and captions into line with mailStoreReady, which CheckMailStore has
// to set first. It can be repeated at will, as each caption is built anew or has its old suffix
// removed.
void ShowMailStoreChoices(OptionsControls& c) {
  const bool ready = c.mailStoreReady;
  c.toMailTypeOpt[1]->setEnabled(ready);
  c.BCCOption[1]->setEnabled(ready);
  c.BCCOption[2]->setEnabled(ready);
  // A box that holds a choice stays enabled without the store. Once the user clears it, its click
  // handler calls this method again and the box is then greyed.
  for (ui::CheckBox* box : {c.toMailCheck[0], c.toMailCheck[2]}) box->setEnabled(ready || box->Value() != 0);
  const QString suffix = NoMailStoreReason(c);
  c.toMailTypeOpt[1]->setText(txtGet(1762, 1) + suffix);
  c.toMailCheck[0]->setText(txtGet(1763, 1) + suffix);
  c.toMailCheck[2]->setText(txtGet(1763, 4) + suffix);
  c.BCCOption[1]->setText(txtGet(1763, 2) + suffix);
  // This caption can hold the name of the chosen list, so it is kept and just the reason at its
  // end is replaced. Without cutting it off first, each check of the folders would add the reason
  // once more.
  QString listCaption = c.BCCOption[2]->text();
  const QString notHere = QStringLiteral(" ") + txtGet(1762, 3);
  if (listCaption.endsWith(notHere)) listCaption.chop(notHere.size());
  c.BCCOption[2]->setText(listCaption + suffix);
}

// Checks the folders as typed and shows what follows.
void CheckMailStore(OptionsControls& c) {
  QString why;
  // Just looks at the folders in the boxes and saves nothing; ApplyMailStoreFolders does the
  // saving. The result must be stored before ShowMailStoreChoices runs, which reads it.
  c.mailStoreReady = mail::MailStoreReadyAt({c.toStoreText[0]->text(), c.toStoreText[1]->text()}, &why);
  c.toStoreLab[3]->setCaption(c.mailStoreReady ? txtGet(1769, 4) : FillPlaceholder(txtGet(1769, 3), why));
  ShowMailStoreChoices(c);
}

}  // namespace options_textout_detail

using options_build::Make;
using options_build::Heading;
using options_build::PageFrame;
using options_textout_detail::SetKey;

// Creates the controls of all three pages for each kind of template; InitTextOut later picks what
// is shown and adds the two mail tabs where they apply. The handlers write directly into the
// edited template, so there is no step that gathers the values at the end.
void OptionsForm::BuildTextOutPages() {
  OptionsControls& c = *c_;
  c.toPropFrame = PageFrame(this, "toPropFrame");
  c.toMailFrame = PageFrame(this, "toMailFrame");
  c.toMailAdvFrame = PageFrame(this, "toMailAdvFrame");
  // The handlers below hold copies of this lambda and of flag, because both are local and the
  // handlers outlive this method. The template is fetched anew at each change, and nothing is
  // written during loading.
  auto texts = [this](const char* key, const QString& value, bool number) {
    if (initInProgress_) return;
    SetKey(EditedTextTemplate().props, key, properties_text::B(value), number);
  };
  // A value of 1 is stored as "1" and anything else as "0"; as a number, a "0" for a missing key
  // is not written at all.
  auto flag = [texts](const char* key, ui::CheckBox* box) { texts(key, QString::number(box->Value() == 1 ? 1 : 0), true); };

  QWidget* p = c.toPropFrame;
  c.toLab[0] = Make<ui::Label>(p, QStringLiteral("toLab(0)"), 120, 165, 1800, 255);
  c.toNamText = Make<ui::TextBox>(p, QStringLiteral("toNamText"), 1980, 120, 4440, 315);
  c.toNamText->onChange = [this] {
    // The name is a member of the template and not one of its property keys, so it bypasses
    // SetKey.
    if (!initInProgress_) EditedTextTemplate().name = properties_text::B(c_->toNamText->text());
  };
  Heading(p, QStringLiteral("toSepPic"), 555, txtGet(1759, 3));
  c.FileExtLab = Make<ui::Label>(p, QStringLiteral("FileExtLab"), 120, 1005, 1800, 255);
  c.ExtText = Make<ui::ComboBox>(p, QStringLiteral("ExtText"), 1980, 960, 1500, 315);
  c.ExtText->setEditable(true);
  for (const char* ext : {"html", "txt", "ini"}) c.ExtText->AddItem(QString::fromLatin1(ext));
  // This signal comes both for typed text and for an entry picked from the list, so one connection
  // covers the two ways of choosing an extension.
  connect(c.ExtText, &QComboBox::editTextChanged, this, [this, texts] { texts("ext", c_->ExtText->currentText(), false); });
  c.ReturnCheck = Make<ui::CheckBox>(p, QStringLiteral("ReturnCheck"), 120, 1440, 3300, 285);
  c.BRText = Make<ui::TextBox>(p, QStringLiteral("BRText"), 3480, 1425, 2940, 315);
  c.ReturnCheck->onClick = [this, flag] {
    // Follows the box during loading too; just the write in flag is held back then. The text
    // itself stays stored while its box is greyed.
    c_->BRText->setEnabled(c_->ReturnCheck->Value() == 1);
    flag("brreturn", c_->ReturnCheck);
  };
  c.BRText->onChange = [this, texts] { texts("brtext", c_->BRText->text(), false); };
  c.HTMLRepCheck = Make<ui::CheckBox>(p, QStringLiteral("HTMLRepCheck"), 120, 1800, 6300, 285);
  c.HTMLRepCheck->onClick = [this, flag] { flag("htmlrep", c_->HTMLRepCheck); };
  c.NoOpenCheck = Make<ui::CheckBox>(p, QStringLiteral("NoOpenCheck"), 120, 2160, 6300, 285);
  c.NoOpenCheck->onClick = [this, flag] { flag("noopen", c_->NoOpenCheck); };
  c.WordCreateCheck = Make<ui::CheckBox>(p, QStringLiteral("WordCreateCheck"), 120, 2520, 6300, 285);
  c.WordCreateCheck->onClick = [this, flag] { flag("wordcreate", c_->WordCreateCheck); };
  // Mail templates show no file options: their attachments follow the name.
  c.toMailPic = Make<QWidget>(p, QStringLiteral("toMailPic"), 0, 960, 6540, 1500);
  // The panel holding these labels starts at the same height as the extension row, 960, so the two
  // must not be visible together; InitTextOut shows one or the other by the template's kind.
  c.toLab[1] = Make<ui::Label>(c.toMailPic, QStringLiteral("toLab(1)"), 120, 0, 6300, 255);
  c.toLab[2] = Make<ui::Label>(c.toMailPic, QStringLiteral("toLab(2)"), 120, 330, 4440, 735);
  c.toLab[2]->setWordWrap(true);
  c.toLab[2]->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  c.toMailAttButt = Make<ui::CommandButton>(c.toMailPic, QStringLiteral("toMailAttButt"), 4740, 300, 1680, 375);
  c.toMailAttButt->setAutoDefault(false);
  c.toMailAttButt->onClick = [this] {
    std::string& props = EditedTextTemplate().props;
    const std::string edited = EditFileList(ParGet(props, "fileset"));
    SetKey(props, "fileset", edited, false);
    // Read from the property again, so the caption describes what is stored now.
    c_->toLab[2]->setCaption(properties_text::Q(DescribeActionParam(160, ParGet(props, "fileset"))));
  };

  p = c.toMailFrame;
  for (int i = 0; i < 3; ++i) {
    c.toMailTypeOpt[i] = Make<ui::OptionButton>(p, QStringLiteral("toMailTypeOpt(%1)").arg(i), 120, 120 + i * 330, 6300, 285);
    c.toMailTypeOpt[i]->onClick = [this, i, texts] {
      // The button that loses the selection can report a click as well; without this test it could
      // store its own index over the new one.
      if (!c_->toMailTypeOpt[i]->Value()) return;
      // The mail store route sends by SMTP too when a server is named.
      c_->toMailSepPic1->setVisible(i == 1 || i == 2);
      // The button's index is the stored value, so the order of the buttons must not change.
      // InitTextOut selects a button by the number MailRouteOf returns and expects the same order.
      texts("mail_send_via", QString::number(i), true);
    };
  }
  // The SMTP group: its heading and the server's settings below it, shown and hidden as one.
  c.toMailSepPic1 = Make<QWidget>(p, QStringLiteral("toMailSepPic(1)"), 0, 1170, 6540, 3300);
  Heading(c.toMailSepPic1, QStringLiteral("toMailSepHead(1)"), 0, txtGet(1765));
  // Static, so the handlers can use it after this method has ended. InitTextOut has its own list
  // of these keys, which must keep the same order, as position i stands for box i in both.
  static constexpr const char* kSmtpKeys[4] = {"smtp_server", "smtp_login", "smtp_password", "smtp_from"};
  for (int i = 0; i < 4; ++i) {
    // The first three rows lie at 420, 825 and 1230. The fourth takes step 4, 420 + 4 * 405 =
    // 2040, which leaves the row at 1635 free for the two check boxes.
    const int top = 420 + (i == 3 ? 4 : i) * 405;
    c.toMailLab[i] = Make<ui::Label>(c.toMailSepPic1, QStringLiteral("toMailLab(%1)").arg(i + 1), 120, top + 30, 1800, 255);
    c.toSMTP_Text[i] = Make<ui::TextBox>(c.toMailSepPic1, QStringLiteral("toSMTP_Text(%1)").arg(i), 1980, top, 4440, 315);
    c.toSMTP_Text[i]->onChange = [this, i, texts] { texts(kSmtpKeys[i], c_->toSMTP_Text[i]->text(), false); };
  }
  // The password shows as marks unless the user asks to see it; it is never logged.
  c.toSMTP_Text[2]->setEchoMode(QLineEdit::Password);
  c.toSMTPACheck = Make<ui::CheckBox>(c.toMailSepPic1, QStringLiteral("toSMTPACheck"), 1980, 1635, 3300, 285);
  c.toSMTPACheck->onClick = [this, flag] { flag("smtp_need_login", c_->toSMTPACheck); };
  c.toSMTPShowCheck = Make<ui::CheckBox>(c.toMailSepPic1, QStringLiteral("toSMTPShowCheck"), 5400, 1635, 1020, 285);
  // Changes just how the password is displayed and writes no key. InitTextOut clears the box again
  // on loading.
  c.toSMTPShowCheck->onClick = [this] {
    c_->toSMTP_Text[2]->setEchoMode(c_->toSMTPShowCheck->Value() == 1 ? QLineEdit::Normal : QLineEdit::Password);
  };
  c.toSMTPTest = Make<ui::CommandButton>(c.toMailSepPic1, QStringLiteral("toSMTPTest"), 1980, 2520, 2400, 375);
  c.toSMTPTest->setAutoDefault(false);
  c.toSMTPTest->onClick = [this] { SmtpTestClick(); };
  c.PleaseWaitFrame = Make<ui::Frame>(c.toMailSepPic1, QStringLiteral("PleaseWaitFrame"), 1980, 2955, 4440, 495);
  c.PleaseWaitLab = Make<ui::Label>(c.PleaseWaitFrame, QStringLiteral("PleaseWaitLab"), 120, 120, 4200, 255);
  c.PleaseWaitFrame->hide();

  p = c.toMailAdvFrame;
  Heading(p, QStringLiteral("toMailSepPic(0)"), 60, txtGet(1763));
  c.toMailCheck[0] = Make<ui::CheckBox>(p, QStringLiteral("toMailCheck(0)"), 120, 375, 6300, 285);
  // The flag is written first and the choices are refreshed after it, so that a box cleared
  // without a reachable store is greyed at once.
  c.toMailCheck[0]->onClick = [this, flag] {
    flag("mail_recipient_list", c_->toMailCheck[0]);
    options_textout_detail::ShowMailStoreChoices(*c_);
  };
  for (int i = 0; i < 3; ++i) {
    c.BCCOption[i] = Make<ui::OptionButton>(p, QStringLiteral("BCCOption(%1)").arg(i), 120, 1035 + i * 300, 6300, 285);
    c.BCCOption[i]->onClick = [this, i] {
      // Just the button that is now selected acts; BCCOptionClick then does both the storing and
      // the display.
      if (c_->BCCOption[i]->Value()) BCCOptionClick(i);
    };
  }
  Heading(p, QStringLiteral("toMailSepPic(2)"), 735, txtGet(1766));
  c.toMailBCCText = Make<ui::TextBox>(p, QStringLiteral("toMailBCCText"), 420, 1950, 6000, 315);
  c.toMailBCCText->onChange = [this, texts] { texts("mail_bcc", c_->toMailBCCText->text(), false); };
  Heading(p, QStringLiteral("toMailSepPic(3)"), 2370, txtGet(1766, 1));
  c.toMailCheck[2] = Make<ui::CheckBox>(p, QStringLiteral("toMailCheck(2)"), 120, 2685, 6300, 285);
  c.toMailCheck[2]->onClick = [this, flag] {
    flag("mail_save_outlook", c_->toMailCheck[2]);
    options_textout_detail::ShowMailStoreChoices(*c_);
  };
  c.toStoreLab[0] = Make<ui::Label>(p, QStringLiteral("toStoreLab(0)"), 120, 3060, 6300, 255);
  for (int i = 0; i < 2; ++i) {
    c.toStoreLab[i + 1] = Make<ui::Label>(p, QStringLiteral("toStoreLab(%1)").arg(i + 1), 120, 3375 + i * 360, 2400, 255);
    c.toStoreText[i] = Make<ui::TextBox>(p, QStringLiteral("toStoreText(%1)").arg(i), 2580, 3345 + i * 360, 3840, 315);
    c.toStoreText[i]->onChange = [this] {
      // The folders are checked again at each change of either box. During loading this is held
      // back, and InitTextOut makes one check after both boxes are filled.
      if (!initInProgress_) options_textout_detail::CheckMailStore(*c_);
    };
  }
  // The default folder shows in grey while the box is empty; it is a hint and not part of the
  // box's text.
  c.toStoreText[0]->setPlaceholderText(platform::mailstore::DefaultMaildir());
  c.toStoreText[1]->setPlaceholderText(platform::mailstore::DefaultContacts());
  c.toStoreLab[3] = Make<ui::Label>(p, QStringLiteral("toStoreLab(3)"), 120, 4065, 6300, 480);
  c.toStoreLab[3]->setWordWrap(true);
  c.toStoreLab[3]->setAlignment(Qt::AlignTop | Qt::AlignLeft);

  // Captions.
  c.toLab[0]->setCaption(txtGet(1759, 2));
  c.FileExtLab->setCaption(txtGet(1754, 1));
  c.ReturnCheck->setText(txtGet(1754, 2));
  c.HTMLRepCheck->setText(txtGet(1754, 3));
  c.NoOpenCheck->setText(txtGet(1754, 4));
  c.WordCreateCheck->setText(txtGet(1756, 1));
  c.toLab[1]->setCaption(txtGet(1770, 1));
  c.toMailAttButt->setCaption(txtGet(1770, 2));
  for (int i = 0; i < 3; ++i) c.toMailTypeOpt[i]->setText(txtGet(1762, i));
  // Text 4 of this group belongs to the login check box, so the labels take texts 1, 2, 3 and then
  // 5.
  for (int i = 0; i < 4; ++i) c.toMailLab[i]->setCaption(txtGet(1765, i == 3 ? 5 : i + 1));
  c.toSMTPACheck->setText(txtGet(1765, 4));
  c.toSMTPShowCheck->setText(txtGet(1765, 7));
  c.toSMTPTest->setCaption(txtGet(1765, 6));
  c.toMailCheck[0]->setText(txtGet(1763, 1));
  c.toMailCheck[2]->setText(txtGet(1763, 4));
  // The texts do not follow the order of the buttons: button 0 takes text 3 and button 1 text 2.
  // Button 2 gets its caption in BCCOptionClick, because it can include a list's name.
  c.BCCOption[0]->setText(txtGet(1763, 3));
  c.BCCOption[1]->setText(txtGet(1763, 2));
  // Stops before label 3, which shows the result of the check and is filled by CheckMailStore.
  for (int i = 0; i < 3; ++i) c.toStoreLab[i]->setCaption(txtGet(1769, i));
  c.toMailBCCText->setToolTip(txtGet(1764, 2));
}

// Shows the edited template in the controls. Filling them can fire the handlers, which skip their
// writes just while initInProgress_ is set; this method does not set it, so the caller must.
void OptionsForm::InitTextOut() {
  OptionsControls& c = *c_;
  FormTextTemplate& t = EditedTextTemplate();
  std::string& props = t.props;
  const int16_t kind = TemplateKind(t);
  // Kinds 0 and 1 show the line break and HTML options, 0 to 3 the extension and the no-open box,
  // 4 the Word box, and 7 and 8 the attachments. Kinds 5 and 6 show none of these.
  c.HTMLRepCheck->setVisible(kind == 0 || kind == 1);
  c.ReturnCheck->setVisible(kind == 0 || kind == 1);
  c.BRText->setVisible(kind == 0 || kind == 1);
  c.FileExtLab->setVisible(kind >= 0 && kind <= 3);
  c.ExtText->setVisible(kind >= 0 && kind <= 3);
  c.NoOpenCheck->setVisible(kind >= 0 && kind <= 3);
  c.WordCreateCheck->setVisible(kind == 4);
  const bool mail = kind == 7 || kind == 8;
  c.toMailPic->setVisible(mail);
  c.ExtText->setEditText(properties_text::Q(ParGet(props, "ext")));
  // A number other than 0 counts as on, so a stored "2" shows as checked and stays "2" until the
  // user clicks the box.
  c.ReturnCheck->setValue(ccTextToNumber(ParGet(props, "brreturn")) != 0 ? 1 : 0);
  c.HTMLRepCheck->setValue(ccTextToNumber(ParGet(props, "htmlrep")) != 0 ? 1 : 0);
  c.NoOpenCheck->setValue(ccTextToNumber(ParGet(props, "noopen")) != 0 ? 1 : 0);
  c.WordCreateCheck->setValue(ccTextToNumber(ParGet(props, "wordcreate")) != 0 ? 1 : 0);
  // Set directly, since the state must also be right when setValue changed nothing and no click
  // followed.
  c.BRText->setEnabled(c.ReturnCheck->Value() == 1);
  c.BRText->setText(properties_text::Q(ParGet(props, "brtext")));
  if (mail) {
    // These two tabs exist just for the mail kinds, and for other kinds their controls are left
    // unfilled. ApplyMailStoreFolders tests the kind for that reason.
    c.MainTab->AddTab(QStringLiteral("to_mail"), txtGet(1761));
    c.MainTab->AddTab(QStringLiteral("to_maila"), txtGet(1761, 1));
    c.toSMTPACheck->setValue(ccTextToNumber(ParGet(props, "smtp_need_login")) != 0 ? 1 : 0);
    static constexpr const char* kSmtpKeys[4] = {"smtp_server", "smtp_login", "smtp_password", "smtp_from"};
    for (int i = 0; i < 4; ++i) c.toSMTP_Text[i]->setText(properties_text::Q(ParGet(props, kSmtpKeys[i])));
    c.toSMTPShowCheck->setValue(0);
    // A stored choice outside the options selects none and stays stored.
    const int via = mail::MailRouteOf(props);
    // Exclusiveness is lifted so that each button can be cleared, including one left selected; Qt
    // would otherwise keep one of them on.
    for (ui::OptionButton* o : c.toMailTypeOpt) o->setAutoExclusive(false), o->setChecked(false), o->setAutoExclusive(true);
    if (via >= 0 && via < 3) c.toMailTypeOpt[via]->setValue(true);
    // Needed apart from the buttons' handlers: with a route outside 0 to 2 no button is selected,
    // and the SMTP group still has to be hidden.
    c.toMailSepPic1->setVisible(via == 1 || via == 2);
    c.toMailCheck[0]->setValue(ccTextToNumber(ParGet(props, "mail_recipient_list")) != 0 ? 1 : 0);
    const int bcc = static_cast<int>(ccTextToNumber(ParGet(props, "mail_bcc_list")));
    for (ui::OptionButton* o : c.BCCOption) o->setAutoExclusive(false), o->setChecked(false), o->setAutoExclusive(true);
    if (bcc >= 0 && bcc < 3) c.BCCOption[bcc]->setValue(true);
    // Called directly so that the caption and the text box are right for each stored value. An
    // index of -1 greys the address box and stores nothing.
    BCCOptionClick(bcc >= 0 && bcc < 3 ? bcc : -1);
    c.toMailCheck[2]->setValue(mail::MailSavesCopiesOf(props) ? 1 : 0);
    c.toMailBCCText->setText(properties_text::Q(ParGet(props, "mail_bcc")));
    const mail::MailStoreFolders store = mail::MailStoreSetting();
    // The folders come from a setting that does not depend on this template, so a change to them
    // is not tied to its properties.
    c.toStoreText[0]->setText(store.maildir);
    c.toStoreText[1]->setText(store.contacts);
    // Must follow the check boxes and BCCOptionClick. It reads whether the boxes are checked, and
    // it corrects the reason in the list button's caption, which BCCOptionClick built before the
    // folders had been checked.
    options_textout_detail::CheckMailStore(c);
  }
  // Older attachment settings become a file set; a template without them is left alone.
  if (ParGet(props, "fileset").empty() &&
      (!ParGet(props, "mail_add_files").empty() || ccTextToNumber(ParGet(props, "mail_add_rec_att")) != 0))
    AddMailFiles(props);
  c.toNamText->setText(properties_text::Q(t.name));
  // Comes after the older attachment settings have been turned into a file set, so the caption
  // describes the new one.
  c.toLab[2]->setCaption(properties_text::Q(DescribeActionParam(160, ParGet(props, "fileset"))));
}

void OptionsForm::BCCOptionClick(int index) {
  OptionsControls& c = *c_;
  std::string& props = EditedTextTemplate().props;
  // Just a user's click asks for a list; during loading the stored one is shown without a
  // question.
  if (index == 2 && !initInProgress_) {
    // The list comes from the folders as typed on the page.
    ApplyMailStoreFolders();
    const std::string list = mail::OutlookDistList(txtGetBytes(1768, 1));
    // Stored before the test for empty, so coming back without a list also removes the name chosen
    // earlier.
    SetKey(props, "mail_bcc_distr_list", list, false);
    if (list.empty()) {
      // Falls back to typed addresses. Storing that choice is left to button 0's own handler, and
      // the return keeps index 2 from being written after it.
      c.BCCOption[0]->setValue(true);
      return;
    }
  }
  if (index >= 0 && !initInProgress_) SetKey(props, "mail_bcc_list", std::to_string(index), true);
  // Typed addresses belong to the first choice, so the box is greyed for the others; its text
  // stays stored.
  c.toMailBCCText->setEnabled(index == 0);
  // With choice 2 and a list named Team the caption ends in ": Team"; with another choice, or
  // without a list, it ends in "...".
  const std::string list = ParGet(props, "mail_bcc_distr_list");
  c.BCCOption[2]->setText(txtGet(1763, 5) +
                          (list.empty() || index != 2 ? QStringLiteral("...") : QStringLiteral(": ") + properties_text::Q(list)) +
                          options_textout_detail::NoMailStoreReason(c));
}

void OptionsForm::ApplyMailStoreFolders() {
  OptionsControls& c = *c_;
  const int16_t kind = TemplateKind(EditedTextTemplate());
  // For other kinds InitTextOut leaves the folder boxes unfilled, and going on would take their
  // empty text for the user's wish and replace the stored folders. The null test covers a dialog
  // whose text-output pages were not built.
  if (c.toStoreText[0] == nullptr || (kind != 7 && kind != 8)) return;
  const mail::MailStoreFolders typed{c.toStoreText[0]->text().trimmed(), c.toStoreText[1]->text().trimmed()};
  const mail::MailStoreFolders stored = mail::MailStoreSetting();
  // Compares the trimmed texts with the setting, so nothing is saved when the user changed nothing
  // or just added spaces at the ends.
  if (typed.maildir == stored.maildir && typed.contacts == stored.contacts) return;
  QString why;
  // A failure is shown with its reason but not passed on, so the caller continues either way.
  if (!mail::SetMailStoreSetting(typed, &why)) ShowMessageBox(why, kMbWarning);
}

void OptionsForm::SmtpTestClick() {
  OptionsControls& c = *c_;
  // The test only connects with the settings as they stand now; no mail is sent. The
  // current record (or none) fills in the references the settings may hold.
  SetProgress(std::string("50"), txtGetBytes(1767, 2), true);
  c.PleaseWaitLab->setCaption(txtGet(1767, 2));
  c.PleaseWaitFrame->show();
  c.PleaseWaitFrame->raise();
  // Greys the whole dialog while the test runs, so that the settings cannot be edited or a second
  // test started from it.
  setEnabled(false);
  // The dialog could be destroyed while the mail code or a message box handles events. This
  // pointer turns null then, which the end of the method tests.
  QPointer<OptionsForm> self(this);
  const Engine& e = Eng();
  const DbRecord record = e.RecordNow.id > 0 ? e.RecordNow : DbRecord();
  // A copy, so whatever SendMail does to the text does not reach the template being edited.
  std::string props = EditedTextTemplate().props;
  const bool connected = SendMail(props, record, nullptr, true);
  if (connected) {
    ShowMessageBox(txtGet(1767), kMbInformation);
    // Called after a successful connection, and just if the hook is set.
    if (MailHosts().end) MailHosts().end();
  } else {
    ShowMessageBox(txtGet(1767, 1), kMbInformation);
  }
  // Comes before the test below because it does not touch the dialog and has to run even when the
  // dialog is gone.
  SetProgress(std::string("200"), std::string(), false);
  // From here on the controls are used again; c refers to data reached through the form, so it
  // must not be touched once the form has been destroyed.
  if (self.isNull()) return;
  setEnabled(true);
  c.PleaseWaitFrame->hide();
}

bool RunTextTemplateDialog() {
  QPointer<OptionsForm> dialog = new OptionsForm(platform::dialogs::DialogParent());
  ActTextTrigger(dialog.data(), QStringLiteral("10"));
  // If the dialog was destroyed while it was open, its answer is lost and counts as not confirmed.
  if (dialog.isNull()) return false;
  // Read before the delete, since the answer is kept in the dialog itself.
  const bool confirmed = !dialog->Cancelled();
  delete dialog.data();
  return confirmed;
}

}  // namespace qen
