// Text fields and multi-line texts of a form at run time: what date, time and number fields
// show with and without the focus, what they take when typed, what the record keeps, and
// when a change is committed. Every test runs in a locale of its own, whatever the machine's.
#include <QApplication>
#include <QClipboard>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTest>

#include <optional>
#include <vector>

#include "app/core/date_time_texts.h"
#include "app/runforms/tests/form_fixture.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::test {
namespace {

using runforms::FormHost;

const QLocale kAmerican(QLocale::English, QLocale::UnitedStates);  // short form "M/d/yy"
const QLocale kGerman(QLocale::German, QLocale::Germany);          // short form "dd.MM.yy"

class TextFieldsTest : public FormFixture {
 protected:
  void SetUp() override {
    FormFixture::SetUp();
    UseLocale(kAmerican);
  }
  void TearDown() override {
    UseLocale(before_);
    FormFixture::TearDown();
  }
  static void UseLocale(const QLocale& locale) {
    QLocale::setDefault(locale);
    SetDateOrder(DateOrderOfLocale(locale));
  }

  // The fixture form on a shown window, with the record of a person born on `born`; the
  // field kTotal is a time field holding `clock`.
  void Open(const std::string& born, const std::string& clock = std::string()) {
    for (FormElement& el : Eng().FormTable[1].elements)
      if (el.id == kTotal) ParSet(el.props, "ttype", "4");
    const int32_t id = MakePerson("Anna", born, "34", "Kiel", true, "Chess");
    record_ = Record(id);
    SetFieldValue(record_, kTotal, clock, true);
    host_ = std::make_unique<FormHost>(false);
    host_->resize(640, 440);
    host_->show();
    host_->activateWindow();
    QApplication::setActiveWindow(host_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(host_.get()));
    host_->ShowRecord(&record_);
  }
  ui::TextBox* Field(int32_t id) {
    auto* w = dynamic_cast<ui::TextBox*>(host_->ElementControl(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
  }
  static void Focus(QWidget* w) {
    w->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(w->hasFocus());
  }
  // Over what the field holds, key by key, as the keyboard types.
  static void TypeOver(QWidget* w, const QString& text) {
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Delete);
    QTest::keyClicks(w, text);
  }
  // The focus goes to the notes, as a click there would take it.
  void Leave() { Focus(host_->ElementControl(kMemo)); }

  QLocale before_ = QLocale();
  DbRecord record_;
  std::unique_ptr<FormHost> host_;
};

// Without the focus a date shows in the locale's short form; with the focus in that form
// with the year in full, so that a date of another century keeps it when it is edited.
TEST_F(TextFieldsTest, ADateIsEditedInTheShortDateFormWithItsYearInFull) {
  struct Case {
    const char* what;
    QLocale locale;
    std::string stored;
    QString shown, focused;
  };
  const Case cases[] = {
      {"American", kAmerican, "1990-04-12", "4/12/90", "4/12/1990"},
      {"German", kGerman, "1990-04-12", "12.04.90", "12.04.1990"},
      {"last century", kAmerican, "1925-01-05", "1/5/25", "1/5/1925"},
      {"empty", kAmerican, "", "", ""},
      {"not a date", kAmerican, "sometime", "sometime", "sometime"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseLocale(c.locale);
    Open(c.stored);
    ui::TextBox* date = Field(kDate);
    EXPECT_EQ(date->text(), c.shown);
    Focus(date);
    EXPECT_EQ(date->text(), c.focused);
    EXPECT_EQ(date->selectedText(), c.focused);
    Leave();
    EXPECT_EQ(date->text(), c.shown);
    EXPECT_EQ(GetRecordField(record_, kDate), c.stored);
  }

  // One more year typed at the end of the offered date stays in the same century.
  UseLocale(kAmerican);
  Open("1925-01-05");
  ui::TextBox* date = Field(kDate);
  Focus(date);
  SaveGallery(*host_, "FormHost_date_focused");
  QTest::keyClick(date, Qt::Key_End);
  QTest::keyClick(date, Qt::Key_Backspace);
  QTest::keyClicks(date, "6");
  EXPECT_EQ(GetRecordField(record_, kDate), "1926-01-05");
  Leave();
  EXPECT_EQ(date->text(), "1/5/26");
  SaveGallery(*host_, "FormHost_date_left");
}

// What a date field takes when typed: the short form first, with the year in full or in two
// digits, then the stored form and the other numeric orders; a refused entry empties the
// field in the record and stays, red, until the focus leaves.
TEST_F(TextFieldsTest, ATypedDateIsReadInTheShortFormFirstAndStoredInTheFixedForm) {
  struct Case {
    QLocale locale;
    QString typed;
    std::string stored;
    QString left;  // shown once the focus has gone
  };
  const Case cases[] = {
      {kAmerican, "4/13/1990", "1990-04-13", "4/13/90"},
      {kAmerican, "4/13/90", "1990-04-13", "4/13/90"},
      {kAmerican, "03/04/2026", "2026-03-04", "3/4/26"},  // the short form says month first
      {kAmerican, "1/2/29", "2029-01-02", "1/2/29"},
      {kAmerican, "1/2/30", "1930-01-02", "1/2/30"},
      {kAmerican, "2026-03-04", "2026-03-04", "3/4/26"},
      {kAmerican, " 13/4/2026 ", "2026-04-13", "4/13/26"},  // no month 13: day first
      {kGerman, "13.04.1990", "1990-04-13", "13.04.90"},
      {kGerman, "1.2.2026", "2026-02-01", "01.02.26"},
      {kGerman, "3/4/2026", "", ""},  // not the short form and read two ways: refused
      {kAmerican, "2/30/2026", "", ""},
      {kAmerican, "12:30", "", ""},
      {kAmerican, "4/13/1990 12:30", "", ""},
      {kAmerican, "hello", "", ""},
      {kAmerican, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    UseLocale(c.locale);
    Open("1990-04-12");
    ui::TextBox* date = Field(kDate);
    Focus(date);
    TypeOver(date, c.typed);
    EXPECT_EQ(GetRecordField(record_, kDate), c.stored);
    EXPECT_EQ(date->text(), c.typed);
    const bool refused = c.stored.empty() && !c.typed.trimmed().isEmpty();
    EXPECT_EQ(date->palette().color(QPalette::Text), refused ? QColor(255, 0, 0) : QColor(0, 0, 0));
    Leave();
    EXPECT_EQ(date->text(), c.left);
    EXPECT_EQ(GetRecordField(record_, kDate), c.stored);
  }
}

// A time field takes what has a colon and reads as a time of day, and keeps it as
// "HH:MM:SS"; with the focus it shows the stored text as it is.
TEST_F(TextFieldsTest, ATypedTimeNeedsAColonAndIsStoredWithSeconds) {
  struct Case {
    QString typed;
    std::string stored;
  };
  const Case cases[] = {
      {"12:30", "12:30:00"},
      {"7:05:09", "07:05:09"},
      {"1:30 PM", "13:30:00"},
      {"1:30pm", "13:30:00"},
      {"12:15:00 AM", "00:15:00"},
      {"1230", ""},
      {"25:00", ""},
      {"12:60", ""},
      {"noon", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    Open("1990-04-12", "08:00:00");
    ui::TextBox* clock = Field(kTotal);
    EXPECT_EQ(clock->text(), "08:00:00");
    Focus(clock);
    EXPECT_EQ(clock->text(), "08:00:00");
    TypeOver(clock, c.typed);
    EXPECT_EQ(GetRecordField(record_, kTotal), c.stored);
    EXPECT_EQ(clock->palette().color(QPalette::Text), c.stored.empty() ? QColor(255, 0, 0) : QColor(0, 0, 0));
    Leave();
    EXPECT_EQ(clock->text(), QString::fromStdString(c.stored));
  }
}

// A date chosen in the date dialog is stored, offered for editing like a typed one and
// committed, so that the field's on-change action runs; a cancelled dialog changes nothing.
TEST_F(TextFieldsTest, ADateChosenInTheDialogIsCommittedWithTheOnChangeAction) {
  std::vector<int32_t> changed;
  runforms::FormHosts().runElementOnChange = [&changed](FormHost&, DbRecord&, int32_t el) { changed.push_back(el); };
  std::vector<std::string> asked;
  std::optional<std::string> answer = "2001-02-03";
  runforms::FormHosts().askDate = [&](const std::string& value) {
    asked.push_back(value);
    return answer;
  };
  Open("1990-04-12");
  ui::TextBox* date = Field(kDate);
  Focus(date);
  ui::test::doubleClick(date);
  EXPECT_EQ(asked, std::vector<std::string>({"1990-04-12"}));
  EXPECT_EQ(GetRecordField(record_, kDate), "2001-02-03");
  EXPECT_EQ(date->text(), "2/3/2001");
  EXPECT_EQ(changed, std::vector<int32_t>({kDate}));

  answer.reset();
  ui::test::doubleClick(date);
  EXPECT_EQ(asked.back(), "2001-02-03");
  EXPECT_EQ(GetRecordField(record_, kDate), "2001-02-03");
  EXPECT_EQ(changed, std::vector<int32_t>({kDate}));
  Leave();
  EXPECT_EQ(date->text(), "2/3/01");
}

// Blanks typed into a number or formula field leave it empty, in the record and on the
// screen.
TEST_F(TextFieldsTest, BlanksTypedIntoANumberFieldEmptyIt) {
  for (const char* type : {"5", "2"}) {
    SCOPED_TRACE(type);
    for (FormElement& el : Eng().FormTable[1].elements)
      if (el.id == kNumber) ParSet(el.props, "ttype", type);
    Open("1990-04-12");
    ui::TextBox* number = Field(kNumber);
    Focus(number);
    TypeOver(number, "   ");
    EXPECT_EQ(number->text(), "");
    EXPECT_EQ(GetRecordField(record_, kNumber), "");
  }
}

// A record that is no stored record (id -1) keeps what is typed, but nothing is committed:
// no other window hears of it and no on-change action runs.
TEST_F(TextFieldsTest, NothingIsCommittedForARecordThatIsNotStored) {
  std::vector<int32_t> changed;
  runforms::FormHosts().runElementOnChange = [&changed](FormHost&, DbRecord&, int32_t el) { changed.push_back(el); };
  Open("1990-04-12");
  record_.id = -1;
  host_->ShowRecord(&record_);
  ui::TextBox* date = Field(kDate);
  Focus(date);
  TypeOver(date, "4/13/1990");
  EXPECT_EQ(GetRecordField(record_, kDate), "1990-04-13");
  auto* memo = static_cast<QPlainTextEdit*>(host_->ElementControl(kMemo));
  Focus(memo);
  QTest::keyClicks(memo, "x");
  Focus(date);
  Focus(memo);
  EXPECT_EQ(changed, std::vector<int32_t>());
}

// The spell check of a multi-line text runs once per commit, even when its windows move the
// focus through the text again.
TEST_F(TextFieldsTest, AMultiLineTextIsSpellCheckedOnceWhenItsCheckMovesTheFocus) {
  for (FormElement& el : Eng().FormTable[1].elements)
    if (el.id == kMemo) ParSet(el.props, "tspellcheck", "1");
  std::vector<int32_t> changed;
  runforms::FormHosts().runElementOnChange = [&changed](FormHost&, DbRecord&, int32_t el) { changed.push_back(el); };
  std::vector<QString> checked;
  Open("1990-04-12");
  auto* memo = static_cast<QPlainTextEdit*>(host_->ElementControl(kMemo));
  ui::TextBox* name = Field(kName);
  runforms::FormHosts().checkSpell = [&](QPlainTextEdit* box) {
    const QString text = box->toPlainText();
    checked.push_back(text);
    // As the spell check's own window comes and goes, the focus passes through the text.
    memo->setFocus();
    QApplication::processEvents();
    name->setFocus();
    QApplication::processEvents();
    box->setPlainText(text + "!");
  };
  Focus(memo);
  memo->selectAll();
  QTest::keyClicks(memo, "Teh cat");
  Focus(name);
  EXPECT_EQ(checked, std::vector<QString>({"Teh cat"}));
  EXPECT_EQ(GetRecordField(record_, kMemo), "Teh cat!");
  EXPECT_EQ(changed, std::vector<int32_t>({kMemo}));
}

// A multi-line text with a length limit takes typed and pasted text only up to the limit;
// a text already longer (kept from before the limit was set) loses none of its characters
// to an edit: it may shrink, but what is typed into it is refused.
TEST_F(TextFieldsTest, AMultiLineTextsLimitStopsTypingAndNeverCutsWhatIsThere) {
  for (FormElement& el : Eng().FormTable[1].elements)
    if (el.id == kMemo) ParSet(el.props, "tlimit", "10");
  const std::string longer = "Met Anna in Kiel, twice";  // kept from before the limit
  struct Case {
    const char* what;
    std::string stored;
    bool atStart;
    const char* typed;   // typed key by key
    const char* pasted;  // then pasted
    int deletes;         // then Delete pressed
    std::string kept;
  };
  const Case cases[] = {
      {"typing stops at the limit", "", false, "abcdefghijkl", "", 0, "abcdefghij"},
      {"a paste keeps what fits", "abcde", false, "", "0123456789", 0, "abcde01234"},
      {"a longer text refuses a typed letter", longer, true, "X", "", 0, longer},
      {"a longer text refuses a paste", longer, false, "", "more", 0, longer},
      {"a longer text shrinks", longer, true, "", "", 3, longer.substr(3)},
  };
  Open("1990-04-12");
  auto* memo = static_cast<QPlainTextEdit*>(host_->ElementControl(kMemo));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetFieldValue(record_, kMemo, c.stored, true);
    host_->ShowRecord(&record_);
    Focus(memo);
    QTest::keyClick(memo, c.atStart ? Qt::Key_Home : Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(memo, QString::fromLatin1(c.typed));
    if (*c.pasted) {
      QApplication::clipboard()->setText(QString::fromLatin1(c.pasted));
      QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    }
    for (int k = 0; k < c.deletes; ++k) QTest::keyClick(memo, Qt::Key_Delete);
    EXPECT_EQ(memo->toPlainText().toStdString(), c.kept);
    if (c.stored == longer && c.deletes == 0 && *c.typed) SaveGallery(*host_, "FormHost_memo_over_limit_typed");
    Focus(Field(kName));
    EXPECT_EQ(GetRecordField(record_, kMemo), c.kept);
  }
}

}  // namespace
}  // namespace qen::test
