// The upgrade of older databases on fixtures written by our own writer of the older record
// layout: a database of the current head and forms whose records are old elements and
// whose file head carries an older format version, opened the way the program opens it.
#include <gtest/gtest.h>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/engine/attachments.h"
#include "app/engine/field_changes.h"
#include "app/engine/queries.h"
#include "app/engine/tests/operations_fixture.h"
#include "app/importexport/upgrade_format6.h"
#include "app/scripts/action_text.h"
#include "app/scripts/script_text.h"
#include "app/engine/engine_utils.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using platform::dialogs::ScriptedAnswers;

// A one-byte prefix that starts an old structured value and is followed by "*key:value" parts. It
// is a std::string so that kBs + "*d:5" concatenates, which two literals could not do.
const std::string kBs = "\x08";

// One old record element as the older versions wrote it.
std::vector<uint8_t> OldRecord(int32_t type, int32_t id, int32_t form, int32_t folder,
                               const std::vector<std::pair<int32_t, std::string>>& fields, int16_t claim = -1) {
  // The write order is the old layout itself: type, the optional second word, id, form, folder, a
  // zero, a 16-bit field count, then an id and a string per field. A claim of zero or more goes
  // into the count while the fields are written unchanged, so the header can disagree with the
  // body; -1 means the true count.
  Bytes b;
  b.I32(type);
  if (type >= kOldRecordTypeWord2) b.Str("ignored");
  b.I32(id).I32(form).I32(folder).I32(0).I16(claim >= 0 ? claim : static_cast<int16_t>(fields.size()));
  for (const auto& [f, v] : fields) b.I32(f).Str(v);
  return b.data();
}

// Builds a form with old-style properties, plants raw old records in a current database, then
// lowers the file's version so that the next open triggers the upgrade. Busy texts raised on the
// way collect in progress_.
class UpgradeTest : public OperationsTest {
 protected:
  void SetUp() override {
    ui::test::app();
    OperationsTest::SetUp();
    RegisterUpgradeHosts();
    // The hook captures this, so TearDown has to clear it before the fixture is destroyed;
    // otherwise a later busy text would write through a dangling pointer.
    BusyTextHook() = [this](const std::string& text) { progress_.push_back(text); };
    Engine& e = Eng();
    UserForm& f = e.FormTable[1];
    f.elements.clear();
    f.elementCount = 0;
    // Restarting the counter gives the new elements the ids 1 to 5 in list order. The tests use
    // these as field ids: 1 Date, 2 Time, 3 Plain, 4 Link, 5 Other.
    f.nextElementId = 1;
    const std::vector<std::pair<int16_t, std::string>> els = {
        {kElText, "Date"}, {kElText, "Time"}, {kElText, "Plain"}, {kElButton, "Link"}, {kElText, "Other"}};
    for (size_t k = 0; k < els.size(); ++k) {
      e.neInitFormElement(0, static_cast<int>(k), els[k].first);
      f.elements[k].name = els[k].second;
    }
    f.elementCount = 5;
    // The property decides how the upgrade reads a text field: ttype 3 makes element 1 a date and
    // ttype 4 makes element 2 a time. Plain gets no ttype, so the same old date value stays
    // untouched there.
    ParSet(f.elements[0].props, "ttype", "3");
    ParSet(f.elements[1].props, "ttype", "4");
    ParSet(f.elements[3].props, "doing", "3");
    // Old rule keys, checked under their new names after the upgrade: rule_edit becomes edit_rule,
    // block_edit shows up as edit_i 1, and rule_visible leads to visible_i 2.
    ParSet(f.elements[4].props, "rule_edit", "x");
    ParSet(f.elements[4].props, "block_edit", "1");
    ParSet(f.elements[2].props, "rule_visible", "v");
    form_ = f.id;
  }
  void TearDown() override {
    BusyTextHook() = nullptr;
    Hosts().convertDatabaseToFormat6 = nullptr;
    OperationsTest::TearDown();
  }
  // A record element of the old layout, filed in the folder.
  int32_t AddOld(int32_t folder, const std::vector<std::pair<int32_t, std::string>>& fields, int16_t claim = -1) {
    // The record is first created the current way to obtain a valid id; then its stored bytes are
    // replaced with the old layout under that same id.
    DbRecord r = NewRecordElement(form_);
    const int32_t id = r.id;
    EXPECT_TRUE(UpdateRaw(id, OldRecord(kOldRecordTypeWord2, id, form_, folder, fields, claim)));
    // The folder is read afresh on each call, so repeated calls append and recordIds keeps the
    // order of creation.
    RootRecord f = Folder(folder);
    f.recordIds.push_back(id);
    EXPECT_TRUE(Eng().neWriteRoot(folder, f));
    return id;
  }
  // Makes the file one of an older format and opens it as the program does.
  void ReopenAsOldFile(ScriptedAnswers& script) {
    Engine& e = Eng();
    // Head, forms and folders must reach the file first, because the tables in memory are dropped
    // below and the reopen sees just what was saved.
    ASSERT_TRUE(e.neSaveHead());
    ASSERT_TRUE(e.neSaveAllFR());
    int32_t a = 0, b = 0, c = 0, version = 0;
    // All four values are read so that the other three go back unchanged; the version alone drops
    // to 116, below the current 118.
    ffReadHeadBytes(&a, &b, &c, &version);
    version = 116;
    ffWriteHeadBytes(&a, &b, &c, &version);
    e.CloseStoreFile();
    e.ResetTables();
    // The answer is queued before the load because the question is asked while neLoadDB runs.
    script.Add(Answer::Press(6));  // upgrade now?
    e.neLoadDB(path_, false);
    ASSERT_FALSE(e.NoDatabaseOpen);
  }
  int32_t form_ = 0;
  std::vector<std::string> progress_;
};

TEST_F(UpgradeTest, OldValuesMoveIntoTheirCurrentForms) {
  Engine& e = Eng();
  const int32_t folder = MakeFolder(kTopFolderId, "Old");
  RootRecord f = Folder(folder);
  // The two folders differ in one old access key: access0 here, access1 on the other. The checks
  // below expect "!g2" to be 0 for this one and 1 for the other.
  ParSet(f.props, "access0", "1");
  ASSERT_TRUE(e.neWriteRoot(folder, f));
  const int32_t other = MakeFolder(kTopFolderId, "Other");
  f = Folder(other);
  ParSet(f.props, "access1", "1");
  ASSERT_TRUE(e.neWriteRoot(other, f));
  const int32_t file = MakeStoredFile(std::string(4996, 'z'));  // layout size 5000 with the type word
  const std::string date = kBs + "*d:5*m:11*y:2003";
  const std::string time = kBs + "*h:0*m:30*s:0";
  // The well-formed record: its values convert by element type, except field 9, which has no
  // element on the form and is dropped.
  const int32_t r1 = AddOld(folder, {{-20, kBs + "*recid:77*realid:1*name:Bob"},
                                     {-10, kBs + "*comment:secret note*addedfrom:/home/a.txt*fileid:" + std::to_string(file) +
                                               "*modified:2004-01-02 10:00:00"},
                                     {1, date},
                                     {2, time},
                                     {3, date},
                                     {4, kBs + "*recid:12*realid:3*name:Ann"},
                                     {9, "on no element"}});
  // Values that cannot be converted, each for its own reason: a missing file, a link without a
  // name, text that is no date, and a time outside the clock. Field 5 is valid and shows that the
  // bad neighbours do not stop it.
  const int32_t r2 = AddOld(folder, {{-10, kBs + "*comment:c*addedfrom:/x*fileid:99999"},
                                     {4, kBs + "*recid:12*realid:3"},
                                     {1, "not a date"},
                                     {2, "37:99"},
                                     {5, kBs + "*comment:c*addedfrom:/y.png*fileid:" + std::to_string(file)}});
  // A field id beyond the readable range: the record is written without fields and named.
  const int32_t r3 = AddOld(other, {{1, "x"}, {2000000, "y"}});
  ScriptedAnswers script;
  ReopenAsOldFile(script);

  const DbRecord a = Record(r1);
  EXPECT_EQ(GetRecordField(a, -20), "77");
  const std::string att = GetRecordField(a, -10);
  EXPECT_EQ(ParGet(att, "filen"), "1");
  EXPECT_EQ(ParGet(att, "file0id"), std::to_string(file));
  EXPECT_EQ(ParGet(att, "file0addedfrom"), "/home/a.txt");
  EXPECT_EQ(ParGet(att, "file0modified"), "2004-01-02 10:00:00");
  // The old value carries no size, so this figure has to come from the stored file.
  EXPECT_EQ(ParGet(att, "file0size"), "5000");
  EXPECT_EQ(att.find("secret"), std::string::npos);
  EXPECT_EQ(GetRecordField(a, 1), "2003-11-05");
  EXPECT_EQ(GetRecordField(a, 2), "00:30:00");
  EXPECT_EQ(GetRecordField(a, 3), date);  // a plain text keeps its value
  EXPECT_EQ(GetRecordField(a, 4), "12");
  EXPECT_EQ(FindFieldIndex(a, 9), -1);
  EXPECT_EQ(ParGet(GetRecordField(a, kAccessFieldId), "!o"), "1");

  const DbRecord b = Record(r2);
  EXPECT_EQ(FindFieldIndex(b, -10), -1);  // its file does not exist
  EXPECT_EQ(FindFieldIndex(b, 4), -1);    // a link without "*name:"
  EXPECT_EQ(FindFieldIndex(b, 1), -1);
  EXPECT_EQ(FindFieldIndex(b, 2), -1);
  EXPECT_EQ(ParGet(GetRecordField(b, 5), "file_id"), std::to_string(file));
  EXPECT_EQ(ParGet(GetRecordField(b, 5), "file_addedfrom"), "/y.png");

  const DbRecord c = Record(r3);
  EXPECT_EQ(c.FieldCount(), 1);  // only the owner
  // Losing single values does not make a record unconverted: r2 lost four and is not listed.
  EXPECT_EQ(UnconvertedRecords(), std::vector<int32_t>{r3});
  ASSERT_FALSE(script.Log().empty());
  const std::string closing = script.Log().back().text.toStdString();
  EXPECT_NE(closing.find("could not be converted: " + std::to_string(r3)), std::string::npos) << closing;
  EXPECT_NE(closing.find("-prev_ver"), std::string::npos);

  EXPECT_EQ(ParGet(Folder(folder).props, "!c"), "1");
  EXPECT_EQ(ParGet(Folder(folder).props, "!g2"), "0");
  EXPECT_EQ(ParGet(Folder(other).props, "!g2"), "1");
  const UserForm& form = e.FormTable[1];
  EXPECT_EQ(ParGet(form.elements[4].props, "edit_rule"), "x");
  EXPECT_EQ(ParGet(form.elements[4].props, "edit_i"), "1");
  EXPECT_EQ(ParGet(form.elements[2].props, "visible_i"), "2");

  // The file is of the current format now: a second open converts nothing.
  int32_t x = 0, y = 0, z = 0, version = 0;
  ffReadHeadBytes(&x, &y, &z, &version);
  EXPECT_EQ(version, 118);
  e.CloseStoreFile();
  e.ResetTables();
  progress_.clear();
  ScriptedAnswers again;
  e.neLoadDB(path_, false);
  EXPECT_FALSE(e.NoDatabaseOpen);
  // An empty log proves that neither the upgrade question nor a closing message appeared.
  EXPECT_EQ(again.Log().size(), 0u);
  EXPECT_EQ(GetRecordField(Record(r1), 1), "2003-11-05");
}

TEST_F(UpgradeTest, ProgressIsShownEveryFiftyRecords) {
  const int32_t folder = MakeFolder(kTopFolderId, "Many");
  for (int i = 0; i < 120; ++i) AddOld(folder, {{3, "v" + std::to_string(i)}});
  ScriptedAnswers script;
  // The texts come at record 2 and then every 50 records: 2, 52, 102. The next would be 152, past
  // the 120 records. Comparing the whole list also rules out extra texts.
  ReopenAsOldFile(script);
  // The scripts go first: the database's one user button.
  EXPECT_EQ(progress_, (std::vector<std::string>{"Converting script: " + txtGetBytes(1799, 1) + "::0 - Show Message. Please wait...",
                                                "Converting: Many 2/120. Please wait...", "Converting: Many 52/120. Please wait...",
                                                "Converting: Many 102/120. Please wait..."}));
  // The last record lies beyond the final text at 102, so this shows that conversion runs on to
  // the end.
  RootRecord f = Folder(folder);
  EXPECT_EQ(GetRecordField(Record(f.recordIds[119]), 3), "v119");
}

// Each stored script of an old file is converted under a busy text that names its place,
// before the records.
TEST_F(UpgradeTest, EachScriptIsConvertedUnderABusyTextNamingItsPlace) {
  Engine& e = Eng();
  DatabaseHead& h = e.HeadData;
  QueryDef query;
  query.name = "Arrivals";
  query.formId = form_;
  query.ruleSetId = AddRuleSet(form_);
  query.id = h.nextQueryId++;
  ParSet(query.props, "actionss",
         BuildActionString("script", {BuildScriptText(1, {ScriptLine{kLineAction, BuildActionString("beep", {}), ""}})}));
  // The head stores a copy, and ReopenAsOldFile saves it to the file. The local query outlives the
  // table reset, so its id can still be used in the expected text.
  h.queries[static_cast<size_t>(h.queryCount++)] = query;
  const int32_t folder = MakeFolder(kTopFolderId, "Old");
  AddOld(folder, {{3, "v"}});
  ScriptedAnswers script;
  ReopenAsOldFile(script);
  ASSERT_FALSE(progress_.empty());
  EXPECT_EQ(progress_.front(),
            "Converting script: " + txtGetBytes(1799, 0) + "::Arrivals::" + std::to_string(query.id) + ". Please wait...");
}

TEST_F(UpgradeTest, OldValueReadersTable) {
  struct DateCase {
    std::string value;
    int16_t y, d, m;
  };
  // Expected values are in the order year, day, month, like the reader's output parameters. A bare
  // number counts days: "1" gives 31 December 1899, while "0" means no date.
  const DateCase dates[] = {
      {kBs + "*d:5*m:11*y:2003", 2003, 5, 11}, {"1", 1899, 31, 12}, {"2024-02-29", 2024, 29, 2},
      {"nonsense", 0, 0, 0},                    {"0", 0, 0, 0},
  };
  for (const DateCase& c : dates) {
    // Starting from 9 proves that a failed read sets the outputs to zero instead of leaving them
    // alone.
    int16_t y = 9, d = 9, m = 9;
    ParseLegacyDateValue(c.value, y, d, m);
    EXPECT_EQ(std::vector<int16_t>({y, d, m}), std::vector<int16_t>({c.y, c.d, c.m})) << c.value;
  }
  EXPECT_EQ(GetLegacyRecordLinkId(""), -1);
  EXPECT_EQ(GetLegacyRecordLinkId(kBs + "*recid:41*realid:2*name:x"), 41);
  // The "*name:" marker is required: without it the link gives -1, as an empty value does.
  EXPECT_EQ(GetLegacyRecordLinkId(kBs + "*recid:41*realid:2"), -1);
  // The result has four parts even when "*modified:" is absent; the last is then empty.
  EXPECT_EQ(SplitLegacyAttachmentValue(kBs + "*comment:c*addedfrom:p*fileid:7"),
            (std::vector<std::string>{"c", "p", "7", ""}));
  EXPECT_EQ(GetLegacyAttachmentFileId(kBs + "*comment:c*addedfrom:p*fileid:7*modified:t"), 7);
  EXPECT_EQ(GetLegacyAttachmentFileId("no markers"), 0);
}

}  // namespace
}  // namespace qen::test
