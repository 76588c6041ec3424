// The template editor and mass replace: the template list and its codes, areas by kind,
// typing into an area, sorting, cloning at the limit, previews that never send, and
// replacements that change only the spelling that was asked about.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTreeWidget>

#include "app/commands/commands_hosts.h"
#include "app/commands/list_picker.h"
#include "app/core/settings.h"
#include "app/importexport/template_editor.h"
#include "app/importexport/tests/textout_fixture.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/tree_view.h"
#include "controls/formulaedit/text_formula_edit.h"

#include <QTest>
#include <QTextEdit>

namespace qen::test {
namespace {

using platform::dialogs::Answer;

// Answers one modal SelectFieldForm by selecting the rows whose user data in column 0 equals one
// of the keys, then pressing OkButt. The keys and the picture name are captured by value because
// the handler runs only when the dialog opens, after this function has returned. A key that
// matches no row is skipped without a failure, so a misspelt key shows up only in the later
// checks.
Answer ChooseKeys(std::vector<QString> keys, QString picture = QString()) {
  return Answer::Modal(1, [keys, picture](QDialog& d) {
    if (!picture.isEmpty()) {
      EXPECT_TRUE(qen::ui::test::saveGallery(d, "SelectFieldForm", picture));
    }
    // The cast is unchecked: this answer must be queued exactly where a SelectFieldForm opens.
    ui::ListView* lv = static_cast<SelectFieldForm&>(d).lv1;
    // Rows that the dialog selected beforehand would otherwise be accepted along with the keys.
    lv->clearSelection();
    for (const QString& key : keys) {
      for (int i = 0; i < lv->topLevelItemCount(); ++i) {
        if (lv->topLevelItem(i)->data(0, Qt::UserRole).toString() == key) {
          // Select adds the row to the selection instead of replacing it, so several keys end up
          // selected together.
          lv->setCurrentItem(lv->topLevelItem(i), 0, QItemSelectionModel::Select);
        }
      }
    }
    qen::ui::DialogDriver::clickButton(d, "OkButt");
  });
}

// Answers a modal text prompt by filling Text1 and pressing OkButt. It serves the name prompt of a
// clone as well as the find and replacement prompts of mass replace.
Answer TypeInto(const QString& text) {
  return Answer::Modal(1, [text](QDialog& d) {
    qen::ui::DialogDriver::setField(d, "Text1", text);
    qen::ui::DialogDriver::clickButton(d, "OkButt");
  });
}

// Gives each test one form with an empty template list and a queue of dialog answers. Answers are
// used in the order they were added, so a test must queue them before the call that opens the
// dialogs.
class TemplateEditorTest : public TextOutTest {
 protected:
  void SetUp() override {
    TextOutTest::SetUp();
    ASSERT_TRUE(LoadTextOutStyles());
    Engine& e = Eng();
    // FormTable is used from index 1 here, while the editor's calls count forms from 0: form 0 in
    // Init or AddFormTextTemplate is FormTable[1].
    e.FormTable[1].id = 1;
    e.HeadData.formCount = 1;
    UserForm& f = e.FormTable[1];
    f.textTemplates.clear();
    f.textTemplateCount = 0;
    // The first template added gets id 1, which the clone test relies on when it expects id 2.
    f.nextTextTemplateId = 1;
  }
  // Appends a template through the production function and returns it for filling. Use the
  // reference before the next Add, or fetch it again afterwards, because growing the list may move
  // its elements.
  static FormTextTemplate& Add(int16_t kind, const std::string& name) {
    AddFormTextTemplate(0, kind);
    UserForm& f = Eng().FormTable[1];
    // The index comes from the count, not from the size of the container, which may hold more
    // entries than are in use.
    FormTextTemplate& t = f.textTemplates[static_cast<size_t>(f.textTemplateCount - 1)];
    t.name = name;
    return t;
  }
  platform::dialogs::ScriptedAnswers script_;
  void TearDown() override {
    // A leftover answer means that a dialog the test expected never opened.
    EXPECT_EQ(script_.Remaining(), 0);
    TextOutTest::TearDown();
  }
};

TEST_F(TemplateEditorTest, TheListShowsEveryTemplateAndTheAreasOfItsKind) {
  Add(kTextOutMailForAll, "Letter").areas[3] = "Dear [Name],";
  Add(kTextOutHtml, "Page");
  // Taken after both Add calls, so it refers to the live entry that the editor changes.
  FormTextTemplate& letter = Eng().FormTable[1].textTemplates[0];
  TextOutForm form;
  form.Init(-1, -1);
  // Two templates plus one closing entry, whose label is the text checked below.
  ASSERT_EQ(form.combo()->count(), 3);
  EXPECT_EQ(form.combo()->itemText(0), "Items::Letter");
  EXPECT_EQ(form.combo()->itemData(1).toInt(), 1);
  EXPECT_EQ(form.combo()->itemText(2), txtGet(1751, 5));
  EXPECT_EQ(form.CurTemplateIndex, 0);
  auto* areas = form.findChild<QTreeWidget*>("ArList");
  ASSERT_EQ(areas->topLevelItemCount(), 6);
  form.ArList_Click(3);
  EXPECT_EQ(form.EditorText(), "Dear [Name],");
  // Typing changes the template at once.
  auto* edit = form.findChild<quillet::TextFormulaEdit*>("ArEditText");
  // Typed keys go in at the caret, so it must stand at the end for " ok" to be appended.
  edit->richText()->moveCursor(QTextCursor::End);
  QTest::keyClicks(edit->richText(), " ok");
  EXPECT_EQ(letter.areas[3], "Dear [Name], ok");
  EXPECT_TRUE(qen::ui::test::saveGallery(form, "TextOutForm"));
  // A kind the style tables do not know shows no areas and keeps its texts.
  letter.areaCount = 42;
  // Selecting the entry again makes the editor read the changed area count. Emptying the area list
  // must not write anything back into area 3.
  form.SelectEntry(0);
  EXPECT_EQ(areas->topLevelItemCount(), 0);
  EXPECT_EQ(letter.areas[3], "Dear [Name], ok");
}

// The format button edits the format of the reference the caret stands in: one without a
// format gets one, one with a format has it replaced; outside a reference nothing changes.
TEST_F(TemplateEditorTest, TheFormatButtonSetsTheFormatOfTheReferenceAtTheCaret) {
  Add(kTextOutText, "List").areas[1] = "Sum [Amount] of [Name^text^UCASE]";
  const FormTextTemplate& list = Eng().FormTable[1].textTemplates[0];
  std::vector<std::string> asked;
  // The hook stands in for the options page: it records the format it is handed and returns the
  // new one through the same parameter.
  CHosts().optionsPage = [&asked](int16_t mode, std::string& text, int16_t) {
    EXPECT_EQ(mode, 5);
    asked.push_back(text);
    text = "main 0.00";
    return std::string();
  };
  TextOutForm form;
  form.Init(0, 0);
  form.ArList_Click(1);
  auto* edit = form.findChild<quillet::TextFormulaEdit*>("ArEditText");
  auto* button = form.findChild<QPushButton*>("FormatButt");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), txtGet(2300, 3));
  // Offset 7 lies between "m" and "o", since the bracket of "Sum [Amount]" is at offset 4.
  edit->setSelStart(7);  // inside [Amount]
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(list.areas[1], "Sum [Amount^main 0.00] of [Name^text^UCASE]");
  // The first edit made the text ten characters longer, so the caret position is measured from the
  // new text up to "Na".
  edit->setSelStart(static_cast<int>(std::string("Sum [Amount^main 0.00] of [Na").size()));
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(list.areas[1], "Sum [Amount^main 0.00] of [Name^main 0.00]");
  // The page receives everything after the first "^", so "text^UCASE" is handed over and replaced
  // as a whole.
  EXPECT_EQ(asked, (std::vector<std::string>{"", "text^UCASE"}));
  edit->setSelStart(2);  // in "Sum", no reference
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(asked.size(), 2u);
  // The hook refers to the local list of recorded formats and must not outlive this test.
  CHosts().optionsPage = nullptr;
}

TEST_F(TemplateEditorTest, SortingComparesByCharacterCodeAndThenByPositionText) {
  for (int i = 0; i < 11; ++i) Add(kTextOutText, i == 2 || i == 10 ? "same" : "z" + std::to_string(i));
  Eng().FormTable[1].textTemplates[0].name = "b";
  Eng().FormTable[1].textTemplates[1].name = "B";
  // Sorting moves the entries, so the two templates with equal names are told apart by ids read
  // beforehand.
  const int32_t id2 = Eng().FormTable[1].textTemplates[2].id, id10 = Eng().FormTable[1].textTemplates[10].id;
  TextOutForm form;
  form.Init(0, 0);
  form.SortTemplates(0);
  const auto& t = Eng().FormTable[1].textTemplates;
  EXPECT_EQ(t[0].name, "B");
  EXPECT_EQ(t[1].name, "b");
  // Equal names are ordered by their old positions compared as text: "10" comes before "2", so the
  // template from position 10 goes first.
  EXPECT_EQ(t[2].id, id10);
  EXPECT_EQ(t[3].id, id2);
}

TEST_F(TemplateEditorTest, ClonesTakeANewIdAndStopAtTheListLimit) {
  Add(kTextOutHtml, "Page").areas[1] = "row";
  TextOutForm form;
  form.Init(0, 0);
  script_.Add(TypeInto("Copy"));
  form.Clone();
  const UserForm& f = Eng().FormTable[1];
  ASSERT_EQ(f.textTemplateCount, 2);
  EXPECT_EQ(f.textTemplates[1].name, "Copy");
  EXPECT_EQ(f.textTemplates[1].areas[1], "row");
  EXPECT_EQ(f.textTemplates[1].id, 2);
  EXPECT_EQ(form.CurTemplateIndex, 1);
  Eng().FormTable[1].textTemplateCount = 699;
  // The container must really hold the entries that the raised count claims, since the editor may
  // index them.
  Eng().FormTable[1].textTemplates.resize(700);
  // Only a message box answer is queued, so the refusal has to come before any question for a
  // name.
  script_.Add(Answer::Press(platform::dialogs::kOk));
  form.Clone();
  EXPECT_EQ(Eng().FormTable[1].textTemplateCount, 699);
  EXPECT_TRUE(script_.Log().back().text.contains("700"));
}

// Deleting through the delete button: the template after the deleted one is shown in its
// place; deleting the last of the list shows the first.
TEST_F(TemplateEditorTest, DeletingShowsTheNextTemplateInThePlaceOfTheDeletedOne) {
  struct Case {
    int16_t deleted;
    std::string shown;
    int16_t index;
  };
  // With three templates, deleting index 1 moves "Third" into index 1, while deleting index 2
  // leaves nothing behind it and goes back to index 0.
  for (const Case& c : {Case{1, "Items::Third", 1}, Case{2, "Items::First", 0}}) {
    SCOPED_TRACE(c.deleted);
    UserForm& f = Eng().FormTable[1];
    f.textTemplates.clear();
    f.textTemplateCount = 0;
    Add(kTextOutText, "First");
    Add(kTextOutText, "Second");
    Add(kTextOutText, "Third").areas[0] = "third text";
    TextOutForm form;
    form.Init(0, c.deleted);
    script_.Add(Answer::Press(platform::dialogs::kYes));
    QTest::mouseClick(form.findChild<QPushButton*>("toButt(2)"), Qt::LeftButton);
    ASSERT_EQ(f.textTemplateCount, 2);
    EXPECT_EQ(form.combo()->currentText().toStdString(), c.shown);
    EXPECT_EQ(form.CurTemplateIndex, c.index);
    // Only "Third" has an area text. The index stays 1 in this case, so the check proves that the
    // editor is reloaded even though the index has not changed.
    if (c.index == 1) {
      EXPECT_EQ(form.EditorText(), "third text");
    }
  }
}

TEST_F(TemplateEditorTest, PreviewOfAMailTemplateSendsNothing) {
  int starts = 0;
  // Counts attempts to start a mail and reports success, so a preview that did send would be
  // noticed.
  MailHosts().start = [&starts](int, const std::string&, const std::string&, const std::string&, bool, bool, std::string&) {
    ++starts;
    return true;
  };
  FormTextTemplate& t = Add(kTextOutMailPerRecord, "Mail");
  t.areas[0] = "[Name]@x.org";
  t.areas[2] = "Hi";
  ASSERT_EQ(Eng().FormTable[1].textTemplateCount, 1);
  TextOutForm form;
  form.Init(0, 0);
  script_.Add(Answer::Press(platform::dialogs::kOk));
  const std::vector<ComposedMail> mails = form.Preview();
  EXPECT_EQ(starts, 0);
  // One mail is composed for each of the five records of the fixture.
  ASSERT_EQ(mails.size(), 5u);
  EXPECT_EQ(mails[0].recipients, "Test Text@x.org");
  EXPECT_TRUE(script_.Log().back().text.contains("Subject: Hi"));
}

// The preview writes into the scratch folder, here one beyond ASCII, under the template's
// extension, a database text ("t\xebxt"): the files are named as the file system spells
// that extension, for one file and for a file per record alike.
TEST_F(TemplateEditorTest, PreviewNamesItsFilesWithTheExtensionAsTheFileSystemSpellsIt) {
  // Declared before the restore object, and therefore destroyed after it: the temp folder inside
  // is removed first.
  QTemporaryDir base;
  const QString scratch = base.filePath(QStringLiteral("Vorschau \u00fc\u20ac"));
  ASSERT_TRUE(QDir().mkpath(scratch));
  const QByteArray oldTmp = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(scratch));
  // Drops the folder in use so that the next request creates one under the new TMPDIR, which the
  // assertion further down confirms.
  RemoveTempFolder();
  // The destructor also runs when a failed ASSERT leaves the test early, so later tests do not
  // inherit the changed TMPDIR. The folder is removed while TMPDIR still points to the scratch
  // path.
  struct Restore {
    QByteArray tmp;
    ~Restore() {
      RemoveTempFolder();
      if (tmp.isEmpty()) qunsetenv("TMPDIR");
      else qputenv("TMPDIR", tmp);
    }
  } restore{oldTmp};
  ASSERT_TRUE(GetTempFolder().startsWith(scratch));
  const QString ext = QStringLiteral("t\u00ebxt");
  const struct {
    int16_t kind;
    // For a file per record, the first and last of the five records stand for the whole series.
    QStringList files;
  } cases[] = {
      {kTextOutText, {QStringLiteral("preview.") + ext}},
      {kTextOutTextPerRecord, {QStringLiteral("rec1.") + ext, QStringLiteral("rec5.") + ext}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    Eng().FormTable[1].textTemplateCount = 0;
    Eng().FormTable[1].textTemplates.clear();
    FormTextTemplate& t = Add(c.kind, "Page");
    t.areas[0] = "[Name]";
    // The escape ends at "x" because that is not a hex digit. An extension going on with a to f or
    // a digit would need a split literal.
    ParSet(t.props, "ext", "t\xebxt");
    TextOutForm form;
    form.Init(0, 0);
    QTest::mouseClick(form.findChild<QPushButton*>("PreviewButt"), Qt::LeftButton);
    for (const QString& name : c.files)
      EXPECT_TRUE(QFile::exists(GetTempFolder() + name)) << name.toStdString() << " in "
                                                         << QDir(GetTempFolder()).entryList().join(", ").toStdString();
  }
}

TEST_F(TemplateEditorTest, MassReplaceChangesOnlyTheSpellingItAskedAbout) {
  Add(kTextOutText, "ABC abc");
  ParSet(Add(kTextOutText, "other").props, "smtp_password", "secret abc");
  TextOutForm form;
  form.Init(0, 0);
  // Mass replace asks in a fixed order: templates, part, find text, replacement, then a question
  // for each match. The key "ffff0" selects template 0 and "ffff1" template 1.
  script_.Add(ChooseKeys({"ffff0"}, "MassReplace_templates"));
  script_.Add(ChooseKeys({"Name"}, "MassReplace_part"));
  script_.Add(TypeInto("abc"));
  script_.Add(TypeInto("X"));
  script_.Add(Answer::Press(platform::dialogs::kYes));
  form.MassReplace();
  EXPECT_EQ(Eng().FormTable[1].textTemplates[0].name, "ABC X");
  // A stored password is changed but never shown in the question.
  script_.Add(ChooseKeys({"ffff1"}));
  script_.Add(ChooseKeys({"smtp_password"}));
  script_.Add(TypeInto("abc"));
  script_.Add(TypeInto("xyz"));
  script_.Add(Answer::Press(platform::dialogs::kYes));
  form.MassReplace();
  EXPECT_EQ(ParGet(Eng().FormTable[1].textTemplates[1].props, "smtp_password"), "secret xyz");
  // The Yes/No question is the last dialog of this run, so the end of the log is the text to
  // inspect.
  EXPECT_FALSE(script_.Log().back().text.contains("secret"));
  // No exact match: no question, and the run ends with its message.
  script_.Add(ChooseKeys({"ffff0", "ffff1"}));
  script_.Add(ChooseKeys({"Name"}));
  // "OTHER" would match the name "other" only if case were ignored.
  script_.Add(TypeInto("OTHER"));
  script_.Add(TypeInto("y"));
  script_.Add(Answer::Press(platform::dialogs::kOk));
  form.MassReplace();
  EXPECT_EQ(script_.Log().back().text, txtGet(1777, 7));
  // Every occurrence is replaced, at word ends as well as inside words, and the capital X stays as
  // it is.
  EXPECT_EQ(ReplaceExact("aXa xa", "a", "b"), "bXb xb");
}

// The button's question names the text found and its replacement and ends as a question,
// with the text it would change under it; asked once per area text that holds the find
// text, each changed on Yes and kept on No.
TEST_F(TemplateEditorTest, MassReplaceAsksOnceForEachTextThatHoldsTheFindText) {
  FormTextTemplate& t = Add(kTextOutText, "Guests");
  t.areas[0] = "Dear guest,";
  t.areas[2] = "no match";
  t.areas[4] = "Goodbye, guest";
  TextOutForm form;
  form.Init(0, 0);
  script_.Add(ChooseKeys({"ffff0"}));
  // The part "Text" covers all area texts of the template, so areas 0 and 4 match and area 2 is
  // passed over.
  script_.Add(ChooseKeys({"Text"}));
  script_.Add(TypeInto("guest"));
  script_.Add(TypeInto("visitor"));
  // The answers follow the order of the areas: Yes goes to area 0 and No to area 4.
  script_.Add(Answer::Press(platform::dialogs::kYes));
  script_.Add(Answer::Press(platform::dialogs::kNo));
  QTest::mouseClick(form.findChild<QPushButton*>("ReplaceButt"), Qt::LeftButton);
  EXPECT_EQ(script_.Remaining(), 0);
  std::vector<std::string> asked;
  // The log also holds the selection and input dialogs, so only message boxes are compared.
  for (const platform::dialogs::Shown& box : script_.Log())
    if (box.kind == platform::dialogs::Kind::MessageBox) asked.push_back(box.text.toStdString());
  EXPECT_EQ(asked, (std::vector<std::string>{"Replace \"guest\" by \"visitor\"?\r\nDear guest,",
                                             "Replace \"guest\" by \"visitor\"?\r\nGoodbye, guest"}));
  const FormTextTemplate& changed = Eng().FormTable[1].textTemplates[0];
  EXPECT_EQ(changed.areas[0], "Dear visitor,");
  EXPECT_EQ(changed.areas[2], "no match");
  EXPECT_EQ(changed.areas[4], "Goodbye, guest");
}

}  // namespace
}  // namespace qen::test
