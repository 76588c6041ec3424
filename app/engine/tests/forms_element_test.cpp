// Element 2: round trips of forms with every element kind, older layouts, the database
// password and damaged counts.
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/database_dump.h"
#include "app/engine/password_hash.h"
#include "app/engine/tests/database_samples.h"
#include "app/engine/tests/format_writer.h"
#include "platform/dialogs/dialogs.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using platform::dialogs::ScriptedAnswers;

// Checks the engine's loading and saving of forms from two sides: LoadFixture feeds it bytes built
// by the format writer, while Reload and the round-trip test let it read back what it wrote
// itself. In both, the head is loaded before the forms, because the form count and the version
// that shape the forms element come from it. ResetTables stands between storing and loading so
// that results come from the store and not from tables still in memory. Password questions are
// answered from a ScriptedAnswers object, which must exist and hold its answers before the load
// that asks.
class FormsElementTest : public EngineTest {
 protected:
  // Creates the head before the forms because the two new elements are expected to get the fixed
  // ids in that order. That needs a store without these elements, so a test that loads several
  // fixtures calls SetUp again in between. A false result does not tell which of the two loads
  // failed.
  bool LoadFixture(const HeadFixture& head, const FormsFixture& forms, bool quiet = true) {
    EXPECT_EQ(CreateRaw(HeadBytes(head).data()), kHeadElementId);
    EXPECT_EQ(CreateRaw(FormsBytes(forms).data()), kFormsElementId);
    Eng().ResetTables();
    if (!Eng().neLoadHead()) return false;
    return Eng().neLoadAllFR(quiet);
  }
  // An older file holding one form and its password as typed, with the head's and the
  // forms' sums of it.
  static void OlderFileWithPassword(const std::string& password, HeadFixture& head, FormsFixture& forms) {
    head.hasPassword = true;
    // The head and the forms hold different sums of the same password, chosen by the second
    // argument: 0 here and 1 for the forms.
    head.passwordChecksum = TextChecksum(password, 0);
    forms.forms = {FormFixture{}};
    forms.checksum = TextChecksum(password, 1);
    forms.password = password;
  }
  // Saves head and forms, forgets them, loads them again.
  bool Reload() {
    Engine& e = Eng();
    // Both elements are saved before the tables are reset; after a failed save the tables stay
    // filled and nothing is loaded.
    if (!e.neSaveHead() || !e.neSaveAllFR()) return false;
    e.ResetTables();
    return e.neLoadHead() && e.neLoadAllFR(true);
  }
};

TEST_F(FormsElementTest, FormWithEveryElementKindRoundTrips) {
  MakeHeadAndFormsElements();
  Engine& e = Eng();
  FillHead(e);
  FillForms(e);
  ASSERT_TRUE(e.neSaveHead());
  ASSERT_TRUE(e.neSaveAllFR());
  const std::string forms = DumpForms(e);
  // Kept from the first save, to compare with the bytes of a second save made from the loaded
  // tables. That also catches differences the text dump would not show.
  const std::vector<uint8_t> bytes = ReadRaw(kFormsElementId);
  e.ResetTables();
  ASSERT_TRUE(e.neLoadHead());
  ASSERT_TRUE(e.neLoadAllFR(true));
  EXPECT_EQ(DumpForms(e), forms);
  ASSERT_TRUE(e.neSaveAllFR());
  EXPECT_EQ(ReadRaw(kFormsElementId), bytes);

  // Forms are counted from 1 in FormTable, while elements within a form are counted from 0.
  const UserForm& f = e.FormTable[1];
  ASSERT_EQ(f.elementCount, 13);
  // FillForms is expected to place one element of each kind at the index equal to its kind, so a
  // lost or swapped element shows here.
  for (int16_t kind = 0; kind <= 12; ++kind) EXPECT_EQ(f.elements[kind].kind, kind);
  EXPECT_EQ(f.reportFont.name, "Arial Black");
  EXPECT_EQ(f.formulaTexts[1], "\x08*math:2*opt:");
  EXPECT_EQ(f.textTemplates[0].areas[4], "area 4");
  EXPECT_EQ(e.HeadData.parsers[0], Props("parser", "mail"));
  EXPECT_TRUE(e.formsKeptFlag);
  EXPECT_EQ(e.formsKeptB, -4);
}

TEST_F(FormsElementTest, EveryFormatVersionReadsToTheEndOfItsElement) {
  for (int32_t version = kOldestHeadTypeWord; version <= kHeadTypeWord; ++version) {
    // Each pass needs a fresh store, since LoadFixture expects the head and forms ids to be handed
    // out anew.
    SetUp();
    HeadFixture head;
    head.version = version;
    head.formCount = 2;
    FormsFixture forms;
    forms.version = version;
    FormFixture f;
    for (int16_t kind = 0; kind <= 6; ++kind) {
      OldElement el;
      el.kind = kind;
      el.id = kind + 1;
      f.elements.push_back(el);
    }
    // The second form differs in its id and in having a column key, so it can be told from the
    // first.
    FormFixture g = f;
    g.id = 2;
    g.oldColumnKeys = {"main"};
    forms.forms = {f, g};
    forms.storedFormCount = 2;
    ASSERT_TRUE(LoadFixture(head, forms)) << std::hex << version;
    const Engine& e = Eng();
    // The second form is checked more closely because one field too many or too few in the first
    // would shift everything behind it.
    EXPECT_EQ(e.FormTable[2].id, 2);
    EXPECT_EQ(e.FormTable[2].elementCount, 7);
    EXPECT_EQ(e.FormTable[2].elements[6].kind, 6);
    EXPECT_EQ(e.FormTable[1].sheetCount, 1);
    // Files before 0x10000009 store no table sheets: the 4 are the two built-in ones and one for
    // each of the two forms. Later files give the 2 that the writer stores by default.
    EXPECT_EQ(e.HeadData.sheetCount, version < 0x10000009 ? 4 : 2);
    TearDown();
  }
}

TEST_F(FormsElementTest, HeadFormCountWinsOverTheStoredOne) {
  HeadFixture head;
  head.formCount = 1;
  FormsFixture forms;
  // Five forms are announced but one is written, so a reader that followed this count would run
  // past the stored form.
  forms.storedFormCount = 5;
  forms.forms = {FormFixture{}};
  ASSERT_TRUE(LoadFixture(head, forms));
  EXPECT_EQ(Eng().HeadData.formCount, 1);
  EXPECT_EQ(Eng().FormTable[1].id, 1);
}

TEST_F(FormsElementTest, OldElementGroupsBecomePropertyKeys) {
  HeadFixture head;
  head.version = 0x10000002;
  head.queries = {OldQuery{}};
  FormsFixture forms;
  forms.version = 0x10000002;
  FormFixture f;
  f.pictureMode = 1;
  f.oldColumnKeys = {"main", "atta", "rlnk", "frel12"};
  // Values stand in the order kind, id, name, props, tailText, tailA, tailB. The second element of
  // kind 2 is listed last on purpose, to show that the file's grouping decides the order after
  // loading.
  f.elements = {
      {0, 1, "pic", "", "", 2, 9}, {1, 2, "label", "", "a tip", 0, 0}, {2, 3, "text", "", "", 1, 0},
      {3, 4, "button", "", "", 3, 0}, {4, 5, "combo", "", "A\r\nB", 1, 0}, {5, 6, "check", "", "", 1, 2},
      {6, 7, "memo", "", "", 500, 0}, {2, 8, "text2", "", "", 0, 0},
  };
  forms.forms = {f};
  ASSERT_TRUE(LoadFixture(head, forms));
  Engine& e = Eng();
  const UserForm& form = e.FormTable[1];
  ASSERT_EQ(form.elementCount, 8);
  // Grouped by kind in the file: 0, 1, 2, 2, 3, 4, 5, 6.
  EXPECT_EQ(form.elements[0].kind, 0);
  // The same tail field lands under a different key for each kind: tailA becomes "imsize" for kind
  // 0, "ttype" for kind 2, "doing" for kind 3 and "tlimit" for kind 6.
  EXPECT_EQ(ParGet(form.elements[0].props, "imsize"), "2");
  EXPECT_EQ(ParGet(form.elements[1].props, "tip"), "a tip");
  EXPECT_EQ(ParGet(form.elements[2].props, "ttype"), "1");
  // Last in the fixture with id 8, but fourth after loading, because the writer puts it right
  // behind the other element of kind 2.
  EXPECT_EQ(form.elements[3].name, "text2");
  EXPECT_EQ(ParGet(form.elements[4].props, "doing"), "3");
  EXPECT_EQ(ParGet(form.elements[5].props, "liststr"), "A\r\nB");
  EXPECT_EQ(ParGet(form.elements[5].props, "canedit"), "1");
  EXPECT_EQ(ParGet(form.elements[6].props, "boxalign"), "1");
  EXPECT_EQ(ParGet(form.elements[6].props, "fstyle"), "2");
  EXPECT_EQ(ParGet(form.elements[7].props, "tlimit"), "500");
  for (int i = 0; i < 8; ++i) EXPECT_EQ(form.elements[i].sheetId, 0);
  // The frame of the background picture is added to old forms' size.
  EXPECT_EQ(form.width, 6000 + 5 * e.TwipsPerPixelX);
  EXPECT_EQ(form.height, 4500 + 5 * e.TwipsPerPixelY);
  // No sheets in such files: one "Sheet A" is made with the next sheet id 5.
  ASSERT_EQ(form.sheetCount, 1);
  EXPECT_EQ(form.sheets[0].name, "Sheet A");
  EXPECT_EQ(form.sheets[0].id, 5);
  EXPECT_EQ(form.nextSheetId, 6);
  EXPECT_EQ(form.textTemplateCount, 0);
  // Old table columns became a table sheet of the form, behind the two built-in ones.
  const DatabaseHead& h = e.HeadData;
  ASSERT_EQ(h.sheetCount, 3);
  EXPECT_EQ(ParGet(h.sheets[0], "ts_name"), "Simple List");
  EXPECT_EQ(ParGet(h.sheets[1], "ts_id"), "1002");
  EXPECT_EQ(ParGet(h.sheets[2], "ts_name"), "Table");
  EXPECT_EQ(ParGet(h.sheets[2], "ts_id"), "2001");
  EXPECT_EQ(ParGet(h.sheets[2], "ts_col_n"), "4");
  // Named columns turn into fixed negative ids, "main" into -2, "atta" into -41 and "rlnk" into
  // -51, while "frel12" keeps the number in its name and becomes 12.
  EXPECT_EQ(ParGet(h.sheets[2], "ts_col_id0"), "-2");
  EXPECT_EQ(ParGet(h.sheets[2], "ts_col_id1"), "-41");
  EXPECT_EQ(ParGet(h.sheets[2], "ts_col_id2"), "-51");
  EXPECT_EQ(ParGet(h.sheets[2], "ts_col_id3"), "12");
  // Widths are keyed by column id and not by position: "frel12" was the fourth key, so the writer
  // gave it 1000 + 3.
  EXPECT_EQ(ParGet(h.sheets[2], "ts_col_width12"), "1003");
  EXPECT_EQ(ParGet(h.props, "net_backup"), "1");
  // Queries of such files add a record when they run.
  EXPECT_EQ(ParGet(h.queries[0].props, "action"), "0");
  EXPECT_EQ(ParGet(h.queries[0].props, "actionss"), "\x08" "ACTaddrec\x08\x08\x08\x08");
  EXPECT_EQ(h.parserCount, 0);
  EXPECT_EQ(h.nextParserId, 1);
}

TEST_F(FormsElementTest, FormsOfHeadVersionFourHaveNoTextTemplatesAndNoProperties) {
  HeadFixture head;
  head.version = 0x10000004;
  FormsFixture forms;
  forms.version = 0x10000004;
  FormFixture f;
  OldElement grid;
  grid.kind = 9;
  // The pieces are split so that the digits 8 and 1 do not become part of the \x07 escape before
  // them. Form id 4, sort id 8 and the za value 1 together should yield the sort key "4;8z".
  grid.props = Props("ts_form_id", "4") + "\x07" "ts_sort_id\x07" "8\x07" "ts_sort_za\x07" "1";
  f.elements = {grid};
  forms.forms = {f};
  ASSERT_TRUE(LoadFixture(head, forms));
  const UserForm& form = Eng().FormTable[1];
  EXPECT_EQ(form.textTemplateCount, 0);
  EXPECT_EQ(form.nextTextTemplateId, 1);
  EXPECT_EQ(form.props, "");
  EXPECT_EQ(form.sheetCount, 1);
  // A related-records grid gets its sort key from its older keys.
  EXPECT_EQ(ParGet(form.elements[0].props, "ts_sort"), "4;8z");
}

TEST_F(FormsElementTest, RelatedRecordGridsOfOlderFilesGetTableSheetKeys) {
  HeadFixture head;
  // Below 0x10000009, so the grid still uses rel_ keys that loading has to translate.
  head.version = 0x10000008;
  FormsFixture forms;
  forms.version = 0x10000008;
  FormFixture f;
  OldElement grid;
  grid.kind = 9;
  for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
           {"rel_rectype", "4"}, {"rel_sort", "7"}, {"rel_fn", "2"}, {"rel_hide_header", "1"}, {"rel_f0", "5"},
           {"rel_f1", "-9"}, {"rel_fw5", "1200"}, {"rel_fw-3", "300"}}) {
    ParSet(grid.props, k, v);
  }
  f.elements = {grid};
  forms.forms = {f};
  ASSERT_TRUE(LoadFixture(head, forms));
  const std::string& p = Eng().FormTable[1].elements[0].props;
  EXPECT_EQ(ParGet(p, "ts_form_id"), "4");
  EXPECT_EQ(ParGet(p, "ts_type"), "1");
  EXPECT_EQ(ParGet(p, "ts_name"), EngineText(12, 2));
  EXPECT_EQ(ParGet(p, "ts_sort_id"), "7");
  EXPECT_EQ(ParGet(p, "ts_col_n"), "2");
  // The meaning is turned round: the old key hid the header with 1, the new one shows none with 0.
  EXPECT_EQ(ParGet(p, "ts_header"), "0");
  EXPECT_EQ(ParGet(p, "ts_col_id0"), "5");
  // Column ids are translated, here from -9 to -3, whereas the width keys already used the new id:
  // "rel_fw-3" becomes "ts_col_width-3" with its number unchanged.
  EXPECT_EQ(ParGet(p, "ts_col_id1"), "-3");
  EXPECT_EQ(ParGet(p, "ts_col_width5"), "1200");
  EXPECT_EQ(ParGet(p, "ts_col_width-3"), "300");
}

TEST_F(FormsElementTest, DatabasePasswordIsStoredAsAHashAndAskedOnce) {
  MakeHeadAndFormsElements();
  Engine& e = Eng();
  FillForms(e);
  // Text in the form of a stored hash is refused as a password. IsPasswordHash gets nothing but
  // the stored string, so such a password could not be told from a real hash.
  ASSERT_FALSE(e.SetDatabasePassword("$qpw1$1$AAAA$BBBB"));
  ASSERT_TRUE(e.SetDatabasePassword("Open Sesame"));
  ASSERT_TRUE(e.neSaveHead());
  ASSERT_TRUE(e.neSaveAllFR());
  const std::vector<uint8_t> head = ReadRaw(kHeadElementId);
  const std::vector<uint8_t> forms = ReadRaw(kFormsElementId);
  EXPECT_FALSE(Contains(forms, "Open Sesame"));
  EXPECT_FALSE(Contains(head, "Open Sesame"));
  EXPECT_TRUE(Contains(forms, std::string(kPasswordHashMarker)));
  // Neither checksum field gives the plain password's character sums away.
  const int32_t sum0 = TextChecksum("Open Sesame", 0);
  const int32_t sum1 = TextChecksum("Open Sesame", 1);
  // Looks for the four bytes of the number as they lie in memory, at any offset, so the test need
  // not know where the checksum field is.
  auto holdsInt = [](const std::vector<uint8_t>& b, int32_t v) {
    return Contains(b, std::string(reinterpret_cast<const char*>(&v), 4));
  };
  EXPECT_FALSE(holdsInt(head, sum0));
  EXPECT_FALSE(holdsInt(forms, sum1));

  struct Case {
    const char* entry;
    bool opens;
  };
  // The second entry differs from the password in letter case alone, and the third is an empty
  // answer; both must be refused.
  for (const Case c : {Case{"Open Sesame", true}, Case{"open sesame", false}, Case{"", false}}) {
    // A refused entry closes the store, so the case after it has to open the file again; after the
    // accepted one it is still open.
    if (!e.StoreOpen) {
      e.OpenStoreFile(path_);
    }
    e.ResetTables();
    // Made anew for each case so that its log holds the dialogs of this load alone.
    ScriptedAnswers script;
    script.Add(Answer::Text(c.entry));
    // A wrong entry brings up a message after the question, and that needs a button press of its
    // own.
    if (!c.opens) script.Add(Answer::Press(1));
    ASSERT_TRUE(e.neLoadHead());
    EXPECT_EQ(e.neLoadAllFR(true), c.opens) << c.entry;
    int prompts = 0;
    for (const auto& shown : script.Log()) prompts += shown.kind == platform::dialogs::Kind::Prompt;
    // One question even for a wrong entry: the load gives up without asking again.
    EXPECT_EQ(prompts, 1) << c.entry;
    if (c.opens) {
      EXPECT_TRUE(e.StoreOpen);
      EXPECT_EQ(DumpForms(e).find("Open Sesame"), std::string::npos);
    } else {
      EXPECT_FALSE(e.StoreOpen) << "a wrong password closes the database";
      EXPECT_EQ(script.Log().back().style, 16);
      EXPECT_EQ(script.Log().back().text.toStdString(), EngineText(730));
    }
  }
}

TEST_F(FormsElementTest, PlainPasswordOfAnOlderFileOpensAndIsHashedWhenWritten) {
  HeadFixture head;
  FormsFixture forms;
  OlderFileWithPassword("plain pw", head, forms);
  ScriptedAnswers script;
  // Queued before LoadFixture, because the question comes up while the forms are loading.
  script.Add(Answer::Text("plain pw"));
  ASSERT_TRUE(LoadFixture(head, forms));
  Engine& e = Eng();
  // Set by the load when it meets an unhashed password; the load after saving must leave it false.
  EXPECT_TRUE(e.PlainPasswordsFound);
  // The dump names the state of the password but not its text, so both the marker's presence and
  // the password's absence are checked.
  EXPECT_NE(DumpForms(e).find("<plain, not shown>"), std::string::npos);
  EXPECT_EQ(DumpForms(e).find("plain pw"), std::string::npos);

  // The password is known this session: writing asks nothing.
  ASSERT_TRUE(e.neSaveHead());
  ASSERT_TRUE(e.neSaveAllFR());
  // Still the one question from the first load, so neither save has asked for the password.
  EXPECT_EQ(script.Log().size(), 1u);
  EXPECT_FALSE(Contains(ReadRaw(kFormsElementId), "plain pw"));
  EXPECT_FALSE(Contains(ReadRaw(kHeadElementId), "plain pw"));

  e.ResetTables();
  // Resetting the tables makes the next load ask again, this time checking the entry against the
  // hash.
  script.Add(Answer::Text("plain pw"));
  ASSERT_TRUE(e.neLoadHead());
  ASSERT_TRUE(e.neLoadAllFR(true));
  EXPECT_TRUE(IsPasswordHash(e.HeadData.storedPassword));
  // With a hash stored, the checksum field holds a fixed value instead of a sum of the password.
  EXPECT_EQ(e.HeadData.passwordChecksum, kHashedPasswordChecksum);
  EXPECT_FALSE(e.PlainPasswordsFound);
}

TEST_F(FormsElementTest, WrongChecksumOfAnOlderFileFailsAtTheQuestion) {
  HeadFixture head;
  FormsFixture forms;
  OlderFileWithPassword("right", head, forms);
  ScriptedAnswers script;
  script.Add(Answer::Text("wrong")).Add(Answer::Press(1));
  // Cleared first so that the true value expected below can only come from the failed load.
  Eng().NoDatabaseOpen = false;
  EXPECT_FALSE(LoadFixture(head, forms, false));
  EXPECT_FALSE(Eng().StoreOpen);
  EXPECT_TRUE(Eng().NoDatabaseOpen) << "the no-database view is shown";
  EXPECT_EQ(script.Log().back().text.toStdString(), EngineText(730));
}

// An entry made of the same letters as an older file's plain password passes the head's
// plain sum but is still the wrong password, and is told so in words.
TEST_F(FormsElementTest, AnAnagramOfAnOlderFilesPasswordIsToldWrong) {
  HeadFixture head;
  FormsFixture forms;
  OlderFileWithPassword("right", head, forms);
  // Guards the premise of the test: if swapping two letters changed this sum, the entry would be
  // refused for a different reason than the one meant here.
  ASSERT_EQ(TextChecksum("rihgt", 0), head.passwordChecksum);
  ScriptedAnswers script;
  script.Add(Answer::Text("rihgt")).Add(Answer::Press(1));
  EXPECT_FALSE(LoadFixture(head, forms));
  EXPECT_FALSE(Eng().StoreOpen);
  EXPECT_EQ(script.Log().back().style, 16);
  EXPECT_EQ(script.Log().back().text.toStdString(), EngineText(730));
}

TEST_F(FormsElementTest, VeryLongPasswordsWork) {
  MakeHeadAndFormsElements();
  Engine& e = Eng();
  FillForms(e);
  const std::string longPassword(5000, 'x');
  ASSERT_TRUE(e.SetDatabasePassword(longPassword));
  {
    // The inner block ends this script before the second one is created further down, so the two
    // never exist together.
    ScriptedAnswers again;
    again.Add(Answer::Text(QString::fromStdString(longPassword)));
    ASSERT_TRUE(Reload());
  }
  // The stored value is a salted-looking string no test can predict, so the password is verified
  // against it rather than compared.
  EXPECT_TRUE(VerifyPassword(e.HeadData.storedPassword, longPassword));

  // An older file with such a password, its checksums computed the same way.
  SetUp();
  HeadFixture head;
  FormsFixture forms;
  OlderFileWithPassword(longPassword, head, forms);
  ScriptedAnswers script;
  script.Add(Answer::Text(QString::fromStdString(longPassword)));
  EXPECT_TRUE(LoadFixture(head, forms));
}

TEST_F(FormsElementTest, DamagedCountsFailTheLoad) {
  struct Case {
    const char* what;
    // Goes into the head, because the head's form count is the one the load follows.
    int32_t headFormCount;
    FormFixture form;
    std::optional<int16_t> tableSheetClaim;
  };
  FormFixture manyElements;
  manyElements.elementClaim = 30000;
  FormFixture negativeElements;
  negativeElements.elementClaim = -3;
  FormFixture manySheets;
  manySheets.sheetClaim = 32000;
  // The counts are wrong in different ways: far too large, negative, or small enough to look
  // plausible but beyond what is stored, such as 5 table sheets where 2 were written.
  const std::vector<Case> cases = {
      {"form count 33 with one form stored", 33, FormFixture{}, std::nullopt},
      {"element count 30000", 1, manyElements, std::nullopt},
      {"element count -3", 1, negativeElements, std::nullopt},
      {"sheet count 32000", 1, manySheets, std::nullopt},
      {"table sheet count 300", 1, FormFixture{}, int16_t{300}},
      {"table sheet count 5 of 2", 1, FormFixture{}, int16_t{5}},
  };
  for (const Case& c : cases) {
    SetUp();
    HeadFixture head;
    head.formCount = c.headFormCount;
    FormsFixture forms;
    forms.forms = {c.form};
    forms.tableSheetClaim = c.tableSheetClaim;
    // Holds no answers; it is there to log the message that the failed load shows.
    ScriptedAnswers script;
    EXPECT_FALSE(LoadFixture(head, forms)) << c.what;
    // Must stop the test here, since back() on an empty log is undefined.
    ASSERT_FALSE(script.Log().empty()) << c.what;
    EXPECT_EQ(script.Log().back().text, "ERROR: Database Forms is damaged.") << c.what;
    TearDown();
  }
}

}  // namespace
}  // namespace qen::test
