// The parse engine and the parser commands against a table of texts, including texts that
// do not match, over a real database with a form of three text fields and a picture.
#include <gtest/gtest.h>

#include "app/core/hosts.h"
#include "app/core/language_texts.h"
#include "app/core/text_helpers.h"
#include "app/core/property_string.h"
#include "app/engine/field_changes.h"
#include "app/engine/queries.h"
#include "app/engine/tests/operations_fixture.h"
#include "app/importexport/parser_engine.h"
#include "app/commands/list_picker.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/tree_view.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using platform::dialogs::ScriptedAnswers;

// Drives ParseText, the parser field list, StripHtmlTags and the parser table commands, and checks
// the values, logs and counts they leave behind. SetUp builds a form with three text fields and a
// picture, plus one record whose third field already holds a value. A test then composes a parser
// as a property string with Parser and Field, and mostly parses into a copy of that record. The
// test log, the log host and the editor hook outlive a single test, so SetUp clears the first, and
// the tests that install the other two take them out again.
class ParserTest : public OperationsTest {
 protected:
  void SetUp() override {
    ui::test::app();
    OperationsTest::SetUp();
    Engine& e = Eng();
    // The same form is slot 1 in FormTable but number 0 in the neInitFormElement calls below;
    // mixing the two up would set up one form and name the fields of another.
    UserForm& f = e.FormTable[1];
    f.elements.clear();
    f.elementCount = 0;
    const char* names[] = {"Name", "City", "Note"};
    for (int k = 0; k < 3; ++k) {
      e.neInitFormElement(0, k, kElText);
      f.elements[static_cast<size_t>(k)].name = names[k];
      // Parser entries and record values refer to a field by its id, not its position, so the ids
      // are kept for the tests.
      ids_[k] = f.elements[static_cast<size_t>(k)].id;
    }
    e.neInitFormElement(0, 3, kElPicture);
    f.elements[3].name = "Photo";
    picture_ = f.elements[3].id;
    f.elementCount = 4;
    formId_ = f.id;
    folder_ = MakeFolder(kTopFolderId, "Inbox");
    // Needs the finished form, because the value is stored under the id of the third field. "kept
    // note" lets a test tell an untouched field from an emptied one.
    record_ = Record(MakeRecord(folder_, {{ids_[2], "kept note"}}));
    e.neLoadRoot(folder_, e.RootNow, false, true);
    ParserTestLog().clear();
  }
  // Sets just the form and the name "P" before the caller's keys. Without field entries, keywords
  // or a separator added by the test, the definition has none.
  std::string Parser(std::initializer_list<std::pair<const char*, std::string>> keys) const {
    std::string p;
    ParSet(p, "form_id", std::to_string(formId_));
    ParSet(p, "name", "P");
    for (const auto& [k, v] : keys) ParSet(p, k, v);
    return p;
  }
  static void Field(std::string& p, int32_t id, const std::string& l, const std::string& r, const std::string& var = {}) {
    AddParserField(p, id, l, r);
    // AddParserField has already raised field_n, so the entry just added sits at field_n - 1:
    // after the first call the variable goes to field_var0.
    if (!var.empty()) ParSet(p, "field_var" + std::to_string(ParGetNum(p, "field_n") - 1), var);
  }
  int32_t ids_[3]{};
  int32_t picture_ = 0;
  int32_t formId_ = 0;
  int32_t folder_ = 0;
  DbRecord record_;
};

TEST_F(ParserTest, BoundariesTakeTheTextBetweenThemOrEmptyTheField) {
  struct Case {
    const char* what;
    std::string left, right, text, expected;
  };
  // [N=2] with a single "x=" gives nothing, while [N=3] on the same text gives "1": after the miss
  // the count starts again at the top of the text.
  const Case cases[] = {
      {"plain boundaries", "Name: ", "\r\n", "Name: Anna\r\nCity: Oslo", "Anna"},
      {"[BR] in a boundary", "[br]City: ", "[END]", "Name: Anna\r\nCity: Oslo", "Oslo"},
      {"begin to end", "[BEGIN]", "[END]", "whole text", "whole text"},
      {"second occurrence", "[N=2]x=", ";", "x=1;x=2;", "2"},
      {"second occurrence missing", "[N=2]x=", ";", "x=1;", ""},
      {"third of one cycles back to the first", "[N=3]x=", ";", "x=1;", "1"},
      {"empty right boundary gives nothing", "x=", "", "x=1;", ""},
      {"left not found", "Zip: ", "\r\n", "Name: Anna\r\n", ""},
      {"right not found", "Name: ", "#", "Name: Anna", ""},
  };
  for (const Case& c : cases) {
    DbRecord r = record_;
    // Starting from "old" makes an expected empty string prove that the field was cleared, not
    // merely skipped.
    StoreFieldValue(r, ids_[0], "old");
    std::string p = Parser({{"kw_good", ""}});
    Field(p, ids_[0], c.left, c.right);
    // A boundary that is not found still counts as a successful parse; only the field's value
    // shows the miss.
    EXPECT_TRUE(ParseText(c.text, r, p, false)) << c.what;
    EXPECT_EQ(GetRecordField(r, ids_[0]), c.expected) << c.what;
    EXPECT_EQ(GetRecordField(r, ids_[2]), "kept note") << c.what;  // no entry, untouched
  }
}

TEST_F(ParserTest, KeywordsFormAndSeparatorDecideWhetherTheTextIsTaken) {
  // Real line breaks separate keywords, while [BR] is part of one. "SPAM[BR]" therefore bans only
  // SPAM directly followed by a line break, which is why "Order SPAM without break" passes below.
  std::string p = Parser({{"kw_good", "Order \r\n   \r\n"}, {"kw_bad", "SPAM[BR]"}});
  Field(p, ids_[0], "Order ", "[END]");
  DbRecord r = record_;
  EXPECT_TRUE(ParseText("Order 17", r, p, false));  // the blank keyword line counts for nothing
  EXPECT_EQ(GetRecordField(r, ids_[0]), "17");
  EXPECT_FALSE(ParseText("order 17", r, p, true));  // letter case counts
  // The keyword was given as "Order " but is reported without its trailing blank.
  EXPECT_EQ(ParserTestLog(), "Test Result:\r\nKeyword 'Order' was not found");
  EXPECT_FALSE(ParseText("Order SPAM\r\n", r, p, true));
  // The previous failure is gone from the log: a test run starts it afresh with the header line.
  EXPECT_EQ(ParserTestLog(), "Test Result:\r\nDisabled keyword 'SPAM\r\n' was found");
  EXPECT_TRUE(ParseText("Order SPAM without break", r, p, false));

  // A record of another form, or a missing form for new records: refused, no log line.
  DbRecord other = r;
  other.formId = formId_ + 50;
  EXPECT_FALSE(ParseText("Order 1", other, p, true));
  EXPECT_EQ(ParserTestLog(), "Test Result:");
  std::string missing = p;
  ParSet(missing, "new_rec", "1");
  ParSet(missing, "form_id", std::to_string(formId_ + 50));
  EXPECT_FALSE(ParseText("Order 1", r, missing, false));
  // With no_records the form does not matter: only variables are set.
  ParSet(missing, "no_records", "1");
  // Form id and new_rec are unchanged from the refused call above, so no_records alone turns the
  // result round.
  EXPECT_TRUE(ParseText("Order 1", r, missing, false));
}

TEST_F(ParserTest, SplitTextsMakeOneRecordPerPartAndTheFirstPartStartsWithABlank) {
  // The definition does not set new_rec; the separator found in the text is enough to create
  // records.
  std::string p = Parser({{"sep", "1"}, {"sep_text", "--"}});
  Field(p, ids_[0], "[BEGIN]", "[END]");
  RootRecord before = Folder(folder_);
  DbRecord r = record_;
  ASSERT_TRUE(ParseText("--a--b", r, p, false));
  RootRecord after = Folder(folder_);
  ASSERT_EQ(after.recordIds.size(), before.recordIds.size() + 3);
  std::vector<std::string> values;
  // Relies on new records being appended to the folder's id list, so those past the old count are
  // the new ones in the order of the parts. "--a--b" splits into an empty part, "a" and "b", and
  // the empty one is stored as a single blank.
  for (size_t i = before.recordIds.size(); i < after.recordIds.size(); ++i)
    values.push_back(GetRecordField(Record(after.recordIds[i]), ids_[0]));
  EXPECT_EQ(values, (std::vector<std::string>{" ", "a", "b"}));
  EXPECT_EQ(GetRecordField(r, ids_[0]), "");  // the given record is not filled

  // Without the separator in the text the text is parsed whole into the given record.
  ASSERT_TRUE(ParseText("no parts", r, p, false));
  EXPECT_EQ(GetRecordField(r, ids_[0]), "no parts");
  EXPECT_EQ(Folder(folder_).recordIds.size(), after.recordIds.size());
}

TEST_F(ParserTest, RepeatedFieldsJoinAndAMissedSecondEntryEmptiesTheField) {
  std::string p = Parser({});
  Field(p, ids_[0], "a=", ";");
  Field(p, ids_[0], "b=", ";");
  DbRecord r = record_;
  ParseText("a=1;b=2;", r, p, false);
  EXPECT_EQ(GetRecordField(r, ids_[0]), "12");
  // The record still holds "12" from the run before. Now "a=" yields "1", but the miss on "b="
  // discards that as well, so the later entry decides and neither the old nor the partial value
  // survives.
  ParseText("a=1;", r, p, false);
  EXPECT_EQ(GetRecordField(r, ids_[0]), "");
}

TEST_F(ParserTest, TestRunsReportWithoutChangingTheRecordAndCapTheirLog) {
  std::string p = Parser({});
  // An entry with both a variable and a field reports twice, the variable first.
  Field(p, ids_[0], "[BEGIN]", "[END]", "whole");
  Field(p, ids_[1], "City: ", "!");
  Field(p, picture_, "[BEGIN]", "[END]");  // a picture field is neither written nor reported
  DbRecord r = record_;
  const std::string longText(100, 'x');
  // The whole text is 105 characters long, so its value is cut after 80 and marked with "..."; the
  // missing "City: " is reported as Empty, and the run still succeeds.
  ASSERT_TRUE(ParseText(longText + "\r\nend", r, p, true));
  EXPECT_EQ(ParserTestLog(), "Test Result:\r\n Var [$whole] -> " + std::string(80, 'x') + "...\r\n Field [Name] -> " +
                                 std::string(80, 'x') + "...\r\n Field [City] -> Empty");
  EXPECT_EQ(GetRecordField(r, ids_[0]), "");
  EXPECT_FALSE(r.changed);

  std::string many = Parser({{"sep", "1"}, {"sep_text", ";"}});
  Field(many, ids_[0], "[BEGIN]", "[END]");
  std::string text;
  for (int i = 0; i < 15; ++i) text += "v" + std::to_string(i) + ";";
  ASSERT_TRUE(ParseText(text, r, many, true));
  const std::string log = ParserTestLog();
  // Starts at one because n line breaks separate n + 1 lines; the search resumes two characters
  // on, past the break just found.
  size_t lines = 1;
  for (size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", at + 2)) ++lines;
  // The closing "..." is itself one of the 22 lines, so the cap limits the whole log and not the
  // lines of each part.
  EXPECT_EQ(lines, 22u);
  EXPECT_EQ(log.substr(log.size() - 5), "\r\n...");
}

TEST_F(ParserTest, NonTestRunsLeaveTheTestLogAloneAndLogEmptiedFields) {
  std::string p = Parser({{"kw_good", "never"}});
  DbRecord r = record_;
  // Seeded with the bare header, so that even a single "not found" line added by the hundred
  // refused runs would show.
  ParserTestLog() = "Test Result:";
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(ParseText("text", r, p, false));
  EXPECT_EQ(ParserTestLog(), "Test Result:");

  // A text that misses a field's boundaries empties it: each emptied value is logged,
  // without bringing a window up, and a field that was empty already says nothing.
  struct Lines : LogHost {
    QStringList lines;
    void AddLine(const QString& text, const QString& kind) override { lines << kind + ": " + text; }
    // Reporting a hidden window gives the parser a reason to call Show, which would add a "shown"
    // line and break the count of one below.
    bool IsShown() const override { return false; }
    void Show() override { lines << "shown"; }
  } log;
  // The host is a local object, so it must be unregistered before the test ends; the steps in
  // between use nothing that returns early.
  SetLogHost(&log);
  std::string q = Parser({});
  Field(q, ids_[0], "Name: ", "\r\n");
  Field(q, ids_[2], "Note: ", "\r\n");
  StoreFieldValue(r, ids_[0], "Anna");
  // Overwrites "kept note", so that this field is already empty when its boundaries are missed.
  StoreFieldValue(r, ids_[2], "");
  EXPECT_TRUE(ParseText("nothing to see", r, q, false));
  SetLogHost(nullptr);
  EXPECT_EQ(GetRecordField(r, ids_[0]), "");
  EXPECT_EQ(GetRecordField(r, ids_[2]), "");
  ASSERT_EQ(log.lines.size(), 1) << log.lines.join("|").toStdString();
  EXPECT_TRUE(log.lines[0].startsWith("info: Parser \"P\" emptied field " + QString::number(ids_[0]) + " of record "));
}

TEST_F(ParserTest, FieldListOperationsKeepTheirKeysInOrder) {
  std::string p;
  AddParserField(p, 5, "a", "b");
  AddParserField(p, 6, "c", "d");
  AddParserField(p, 7, "e", "f");
  // Rows 6 and 7 move down to slots 0 and 1 with their boundaries, and only field_n marks the end
  // of the list. Readers must stop at the count, because slot 2 still holds its old keys.
  DeleteParserField(p, 0);
  EXPECT_EQ(ParGet(p, "field_n"), "2");
  EXPECT_EQ(ParGet(p, "field_id0"), "6");
  EXPECT_EQ(ParGet(p, "field_bl1"), "e");
  EXPECT_EQ(ParGet(p, "field_id2"), "7");  // stale keys stay beyond the count
  DeleteParserField(p, 9);                  // out of range: nothing
  EXPECT_EQ(ParGet(p, "field_n"), "2");
}

TEST_F(ParserTest, StripHtmlTagsTable) {
  // A tag is removed without leaving a blank in its place, so "a<br>b" keeps its letters together;
  // a text without tags comes back with no blanks added at its ends.
  const std::pair<const char*, const char*> cases[] = {
      {"<b>word</b>", " word "},
      {"no tags", "no tags"},
      {"keep>lost", " keep"},
      {"a<br>b", " ab "},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(StripHtmlTags(in), out) << in;
}

TEST_F(ParserTest, ParseTextIntoRecordAsksMakesAParserAndTriesAgain) {
  Engine& e = Eng();
  DatabaseHead& h = e.HeadData;
  DbRecord r = record_;
  // No parser takes it; No leaves the table unchanged.
  {
    ScriptedAnswers script;
    // In these scripts 7 presses No and 6 presses Yes.
    script.Add(Answer::Press(7));
    EXPECT_FALSE(ParseTextIntoRecord("Name: Bo\r\n", r));
    EXPECT_EQ(h.parserCount, 0);
  }
  // Yes, and a cancelled editor: no parser is left behind.
  int edits = 0;
  // Stands in for the editor window. The second part of the answer is the cancel mark: "1" means
  // cancelled, an empty string confirmed.
  ParserEditorHook() = [&](const std::string& parser, const std::string& test, bool del) {
    ++edits;
    EXPECT_FALSE(del);
    EXPECT_EQ(test, "Name: Bo\r\n");
    return ParserEditorAnswer{parser, "1"};
  };
  {
    ScriptedAnswers script;
    script.Add(Answer::Press(6));
    EXPECT_FALSE(ParseTextIntoRecord("Name: Bo\r\n", r));
    EXPECT_EQ(h.parserCount, 0);
  }
  // First an edit that still does not take the text (asked again), then one that does.
  const int32_t nameId = ids_[0];
  ParserEditorHook() = [&](const std::string& parser, const std::string&, bool) {
    std::string p = parser;
    ++edits;
    // The counter runs on from the cancelled edit, so 2 is the first call of this hook. The
    // keyword "absent" keeps the text refused and forces a second question; the next call adds the
    // field and clears the keywords.
    if (edits == 2) ParSet(p, "kw_good", "absent");
    else AddParserField(p, nameId, "Name: ", "\r\n"), ParSet(p, "kw_good", "");
    return ParserEditorAnswer{p, ""};
  };
  {
    ScriptedAnswers script;
    script.Add(Answer::Press(6)).Add(Answer::Press(6));
    EXPECT_TRUE(ParseTextIntoRecord("Name: Bo\r\n", r));
    EXPECT_EQ(script.Remaining(), 0);
  }
  EXPECT_EQ(GetRecordField(r, ids_[0]), "Bo");
  EXPECT_EQ(h.parserCount, 2);  // the first new parser stays (it was confirmed)
  // Now a parser takes the text at once: nothing is asked.
  {
    ScriptedAnswers script;
    // The parser requiring "absent" still refuses, and the second one takes "Cy" between "Name: "
    // and the line break.
    EXPECT_TRUE(ParseTextIntoRecord("Name: Cy\r\n", r));
    EXPECT_EQ(script.Log().size(), 0u);
  }
  // The hook refers to local variables of this test, so it must not stay installed after they are
  // gone.
  ParserEditorHook() = nullptr;
}

TEST_F(ParserTest, TheParserTableStopsAt257AndDeletingFindsByIdNotPosition) {
  DatabaseHead& h = Eng().HeadData;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(AddParser(formId_));
  const int32_t third = ParGetNum(h.parsers[2], "id");
  EXPECT_EQ(FindParserIndex(third), 2);
  // Deleting goes through the editor's answer: the definition comes back confirmed, with its
  // "delete" key set, and EditParsers then removes that parser.
  ParserEditorHook() = [](const std::string& parser, const std::string&, bool del) {
    EXPECT_TRUE(del);
    std::string p = parser;
    ParSet(p, "delete", "1");
    return ParserEditorAnswer{p, ""};
  };
  {
    ScriptedAnswers script;
    // The picker is a modal dialog: choose the middle parser by its key.
    const int32_t middle = ParGetNum(h.parsers[1], "id");
    // Rows in the picker are matched by their stored key, "ffff" followed by the parser id, so the
    // choice does not depend on the order shown.
    const QString key = QString("ffff%1").arg(middle);
    script.Add(Answer::Modal(1, [key](QDialog& d) {
      ui::ListView* lv = static_cast<SelectFieldForm&>(d).lv1;
      for (int i = 0; i < lv->topLevelItemCount(); ++i)
        if (lv->topLevelItem(i)->data(0, Qt::UserRole).toString() == key) lv->setCurrentItem(lv->topLevelItem(i));
      ui::DialogDriver::clickButton(d, "OkButt");
    }));
    script.Add(Answer::Press(1));
    EditParsers();
  }
  ParserEditorHook() = nullptr;
  EXPECT_EQ(h.parserCount, 2);
  // The third parser has moved from index 2 to 1 while its id stayed the same, so an index kept
  // across a deletion would point at the wrong parser.
  EXPECT_EQ(FindParserIndex(third), 1);

  while (h.parserCount < kMaxParsers) ASSERT_TRUE(AddParser(formId_));
  // Created after the table is filled, so its log holds only the box raised by the refused
  // AddParser.
  ScriptedAnswers script;
  script.Add(Answer::Press(1));
  EXPECT_FALSE(AddParser(formId_));
  EXPECT_EQ(h.parserCount, kMaxParsers);
  // The box says the table is full, with its size.
  ASSERT_EQ(script.Log().size(), 1u);
  EXPECT_EQ(script.Log()[0].text.toStdString(), FillPlaceholder(txtGetBytes(2065, 3), 257.0));
}

}  // namespace
}  // namespace qen::test
