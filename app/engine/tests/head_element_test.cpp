// Element 1: round trips, the older formats, damaged counts and user passwords.
#include "app/core/property_string.h"
#include "app/engine/database_dump.h"
#include "app/engine/password_hash.h"
#include "app/engine/tests/database_samples.h"
#include "app/engine/tests/format_writer.h"
#include "platform/dialogs/dialogs.h"

namespace qen::test {
namespace {

using platform::dialogs::ScriptedAnswers;

// Drives the engine's head load and save against a store: a test either writes crafted bytes as
// element 1 and loads them, or fills the engine's tables, saves, and reads the result back. The
// engine is shared state, so tables are reset between a save and the load that checks it. Load
// checks compare tables, properties and shown messages; save checks compare raw element bytes.
// Tests that run several cases in one body renew the fixture for each case.
class HeadElementTest : public EngineTest {
 protected:
  // Writes the described head as element 1 and loads it.
  bool LoadHead(const HeadFixture& fixture) {
    // The id is given out by the store, not asked for, so this must be the first element created.
    // A test that also needs the forms element creates it after this call.
    EXPECT_EQ(CreateRaw(HeadBytes(fixture).data()), kHeadElementId);
    // Clears what an earlier step left behind, so that whatever a test finds afterwards was put
    // there by the load.
    Eng().ResetTables();
    return Eng().neLoadHead();
  }
};

TEST_F(HeadElementTest, EveryTableRoundTripsAndASecondWriteIsByteIdentical) {
  MakeHeadAndFormsElements();
  Engine& e = Eng();
  FillHead(e);
  ASSERT_TRUE(e.neSaveHead());
  const std::string written = DumpHead(e);
  const std::vector<uint8_t> firstBytes = ReadRaw(kHeadElementId);

  // Without the reset the second dump could match merely because the tables still held what
  // FillHead put there.
  e.ResetTables();
  ASSERT_TRUE(e.neLoadHead());
  EXPECT_EQ(DumpHead(e), written);
  // HeadVersion takes the type word of the element read. A save writes the current format, so here
  // it equals kHeadTypeWord; a load of an older head leaves the older number.
  EXPECT_EQ(e.HeadVersion, kHeadTypeWord);
  // Nothing is lost between the in-memory tables and the element: a rewrite gives the
  // same bytes.
  ASSERT_TRUE(e.neSaveHead());
  EXPECT_EQ(ReadRaw(kHeadElementId), firstBytes);

  // Spot checks on what the dump shows.
  EXPECT_EQ(e.LayoutAreas[0].elements[1].formula, "\x01\x02");
  EXPECT_EQ(e.RuleSets[0].rules[1].secondText, "second");
  EXPECT_EQ(e.HeadData.buttons[1].menuText, "Menu 1");
  EXPECT_EQ(e.TimerTable[0].lastRun, "2026-01-02 03:04:05");
  EXPECT_FALSE(e.FoldersShown);
  EXPECT_TRUE(e.QueryResultsShown);
}

// The property holds the opposite of the flag: FoldersShown true is written as view_folders
// "False", and ToolbarShown false as view_toolbar "True". Code that touches the property directly
// must turn the value round.
TEST_F(HeadElementTest, ViewFlagsAreStoredNegated) {
  MakeHeadAndFormsElements();
  Engine& e = Eng();
  e.FoldersShown = true;
  e.ToolbarShown = false;
  ASSERT_TRUE(e.neSaveHead());
  EXPECT_EQ(ParGet(e.HeadData.props, "view_folders"), "False");
  EXPECT_EQ(ParGet(e.HeadData.props, "view_toolbar"), "True");
}

TEST_F(HeadElementTest, UserPasswordsAreStoredHashedAndCompareWithoutCase) {
  MakeHeadAndFormsElements();
  Engine& e = Eng();
  FillHead(e);
  ASSERT_TRUE(e.neSaveHead());
  const std::vector<uint8_t> bytes = ReadRaw(kHeadElementId);
  EXPECT_FALSE(Contains(bytes, "Secret7"));
  EXPECT_TRUE(Contains(bytes, std::string(kPasswordHashMarker)));

  e.ResetTables();
  ASSERT_TRUE(e.neLoadHead());
  EXPECT_TRUE(IsPasswordHash(e.Users[1].password));
  EXPECT_TRUE(VerifyUserPassword(e.Users[1].password, "secret7"));
  EXPECT_TRUE(VerifyUserPassword(e.Users[1].password, "SECRET7"));
  EXPECT_FALSE(VerifyUserPassword(e.Users[1].password, "Secret"));
  // An empty password stays an empty string and is not hashed, so "no password" can still be told
  // from a stored one.
  EXPECT_EQ(e.Users[0].password, "");
  EXPECT_FALSE(e.PlainPasswordsFound);
  EXPECT_EQ(DumpHead(e).find("Secret7"), std::string::npos);
  EXPECT_NE(DumpHead(e).find("password <hashed>"), std::string::npos);

  // A new password that has the form of a stored hash is refused, because once in the table it
  // could not be told from a real hash.
  EXPECT_FALSE(e.SetUserPassword(0, "$qpw1$looks-like-a-hash"));
  EXPECT_TRUE(e.SetUserPassword(0, "Other"));
  EXPECT_TRUE(VerifyUserPassword(e.Users[0].password, "other"));
}

// Loading leaves the old password as it was and only raises PlainPasswordsFound; the check still
// accepts it in another case. The hash is made by the next neSaveHead, after which the element no
// longer contains the text.
TEST_F(HeadElementTest, PlainUserPasswordOfAnOlderFileIsAcceptedAndHashedOnTheNextWrite) {
  HeadFixture fixture;
  fixture.userPasswords = {"", "OldPlain"};
  ASSERT_TRUE(LoadHead(fixture));
  Engine& e = Eng();
  EXPECT_TRUE(e.PlainPasswordsFound);
  EXPECT_TRUE(VerifyUserPassword(e.Users[1].password, "oldplain"));
  EXPECT_EQ(DumpHead(e).find("OldPlain"), std::string::npos);
  ASSERT_EQ(CreateRaw(Bytes().I32(kFormsTypeWord).data()), kFormsElementId);
  ASSERT_TRUE(e.neSaveHead());
  EXPECT_FALSE(Contains(ReadRaw(kHeadElementId), "OldPlain"));
  e.ResetTables();
  ASSERT_TRUE(e.neLoadHead());
  EXPECT_TRUE(VerifyUserPassword(e.Users[1].password, "OLDPLAIN"));
}

TEST_F(HeadElementTest, HeadWithoutUsersGetsTheDefaultGroupsUsersAndKeys) {
  HeadFixture fixture;
  // One version below 0x10000012, the first whose users are read from the element, so the load has
  // to make up groups and users itself.
  fixture.version = 0x10000011;
  ASSERT_TRUE(LoadHead(fixture));
  Engine& e = Eng();
  ASSERT_EQ(e.groupCount, 2);
  EXPECT_EQ(e.Groups[0].id, 1);
  EXPECT_EQ(e.Groups[0].accessLevel, 3);
  EXPECT_EQ(ParGet(e.Groups[0].props, "owner"), "1");
  EXPECT_EQ(e.Groups[1].accessLevel, 2);
  EXPECT_EQ(e.Groups[1].description, "");
  ASSERT_EQ(e.userCount, 3);
  EXPECT_EQ(e.Users[0].groupId, 1);
  EXPECT_EQ(e.Users[2].groupId, 2);
  EXPECT_EQ(e.Users[1].name, EngineText(2477, 1) + " 1");
  EXPECT_EQ(e.Users[2].name, EngineText(2477, 1) + " 2");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(e.Users[i].active, 1);
    EXPECT_EQ(e.Users[i].password, "");
  }
  // Both counters stand one past the number of entries made: three users give "4" and two groups
  // give "3".
  EXPECT_EQ(ParGet(e.HeadData.props, "fmuserlastid"), "4");
  EXPECT_EQ(ParGet(e.HeadData.props, "fmgrouplastid"), "3");
  EXPECT_EQ(ParGet(e.HeadData.props, "login_greeting"), EngineText(2545));
  EXPECT_FALSE(EngineText(2545).empty());
}

TEST_F(HeadElementTest, OlderHeadsReadWithTheDefaultsOfTheirMissingFields) {
  HeadFixture v6;
  // Older than the versions that brought presets (0x1000000a), timers (0x1000000e) and user
  // functions (0x10000010). Each missing table must come out empty with its next id at 1, not with
  // leftovers.
  v6.version = 0x10000006;
  v6.props = Props("variables", "");
  ASSERT_TRUE(LoadHead(v6));
  Engine& e = Eng();
  EXPECT_EQ(e.HeadData.presetCount, 0);
  EXPECT_EQ(e.HeadData.nextPresetId, 1);
  EXPECT_EQ(e.timerCount, 0);
  EXPECT_EQ(e.nextTimerId, 1);
  EXPECT_EQ(e.userFunctionCount, 0);
  EXPECT_EQ(e.nextUserFunctionId, 1);
  EXPECT_EQ(e.ruleSetCount, 0);
  EXPECT_EQ(e.HeadVersion, 0x10000006);
}

TEST_F(HeadElementTest, VariablesOfOlderHeadsMoveToTheirOwnListWithANotice) {
  HeadFixture fixture;
  fixture.version = 0x10000010;
  fixture.props = Props("variables", "qen_name");
  std::vector<std::string> calls;
  Hosts().processAllScripts = [&](Engine&, const std::string& mode) { calls.push_back("scripts " + mode); };
  Hosts().showHelpTopic = [&](const std::string& page) { calls.push_back("help " + page); };
  // The notice is shown during the load, so the answer must be queued before LoadHead runs, just
  // as the two host hooks must be in place by then.
  ScriptedAnswers script;
  script.Add(platform::dialogs::Answer::Press(6));
  ASSERT_TRUE(LoadHead(fixture));
  EXPECT_EQ(Eng().HeadData.variables, "qen_name");
  ASSERT_EQ(script.Log().size(), 1u);
  EXPECT_EQ(script.Log()[0].style, 67);
  EXPECT_EQ(script.Log()[0].text.toStdString(), EngineText(2155));
  // Comparing the whole list also fixes the order: the scripts are processed before the help page
  // is shown, and each happens once.
  EXPECT_EQ(calls, (std::vector<std::string>{"scripts vars_to_global", "help vars.htm"}));
}

TEST_F(HeadElementTest, OldestHeadGetsButtonQueryIdsAndRuleSetsFromItsQueries) {
  HeadFixture v1;
  v1.version = 0x10000001;
  OldQuery q;
  q.autoPrint = true;
  q.oldFolder = 12;
  q.formId = 3;
  q.name = "Old";
  q.orFlag = true;
  q.showBy = 5;
  q.sortBy = 6;
  q.sortZa = true;
  q.rules = {{4, 1, "abc"}, {5, 2, "x"}};
  // The second query has no rules, which shows that a rule set is made for each query and not just
  // for those with something to put in it.
  v1.queries = {q, OldQuery{}};
  ASSERT_TRUE(LoadHead(v1));
  Engine& e = Eng();
  const DatabaseHead& h = e.HeadData;
  EXPECT_EQ(h.buttonCount, 1);
  EXPECT_EQ(h.buttons[0].caption, "Show Message");
  // The literal is split because A and C are hex digits: written in one piece, the escape would
  // swallow them. Calling rfind with position 0 and comparing with 0 tests for a prefix.
  EXPECT_EQ(h.buttons[0].action.rfind("\x08" "ACTshow\x08", 0), 0u);
  EXPECT_EQ(h.nextQueryId, 1000);
  EXPECT_EQ(h.pictureCount, 0);
  EXPECT_EQ(e.layoutAreaCount, 0);
  EXPECT_EQ(e.nextLayoutAreaId, 2);
  ASSERT_EQ(h.queryCount, 2);
  // The oldest queries carry no id, so they are numbered by position from 1, while nextQueryId
  // starts at 1000, well clear of them.
  EXPECT_EQ(h.queries[0].id, 1);
  EXPECT_EQ(h.queries[1].id, 2);
  EXPECT_EQ(ParGet(h.queries[0].props, "auto_print"), "1");
  EXPECT_EQ(ParGet(h.queries[0].props, "show_by_id"), "5");
  EXPECT_EQ(ParGet(h.queries[0].props, "sort_za"), "1");
  EXPECT_EQ(ParGet(h.queries[0].props, "folder"), "12");
  ASSERT_EQ(e.ruleSetCount, 2);
  const RuleSet& rs = e.RuleSets[0];
  EXPECT_EQ(h.queries[0].ruleSetId, rs.id);
  EXPECT_EQ(h.queries[1].ruleSetId, e.RuleSets[1].id);
  EXPECT_EQ(rs.formId, 3);
  EXPECT_EQ(rs.name, std::to_string(rs.id) + "RuleSet");
  ASSERT_EQ(rs.ruleCount, 2);
  EXPECT_EQ(rs.rules[0].fieldId, 4);
  // The conversion puts a character in front of the old text: "abc" becomes "0abc".
  EXPECT_EQ(rs.rules[0].operand, "0abc");
  // The old format has one "or" flag for the whole query; the new one keeps it in the properties
  // of a rule.
  EXPECT_EQ(ParGet(rs.rules[1].props, "isor"), "1");
  EXPECT_EQ(e.RuleSets[1].ruleCount, 0);
  EXPECT_EQ(e.userCount, 3);
}

TEST_F(HeadElementTest, QueriesOfHeadsBeforeTheCurrentOneKeepTheirFolder) {
  HeadFixture v12;
  v12.version = 0x10000012;
  OldQuery q;
  q.id = 77;
  q.oldFolder = 9;
  q.ruleSetId = 4;
  // The folder is a field of its own in this version and is moved into the properties on load. The
  // limitrec entry shows that the move adds to the existing properties and does not replace them.
  q.props = Props("limitrec", "3");
  v12.queries = {q};
  ASSERT_TRUE(LoadHead(v12));
  const QueryDef& read = Eng().HeadData.queries[0];
  EXPECT_EQ(read.id, 77);
  EXPECT_EQ(read.ruleSetId, 4);
  EXPECT_EQ(ParGet(read.props, "limitrec"), "3");
  EXPECT_EQ(ParGet(read.props, "folder"), "9");
}

TEST_F(HeadElementTest, EveryFormatVersionReadsToTheEndOfItsElement) {
  for (int32_t version = kOldestHeadTypeWord; version <= kHeadTypeWord; ++version) {
    // Each version needs an empty store, or the head would not become element 1. The framework
    // calls SetUp and TearDown around the body as well, so the fixture has to bear repeated calls.
    SetUp();
    HeadFixture fixture;
    fixture.version = version;
    fixture.icons = {"<ico>one", "<ico>two"};
    fixture.props = Props("k", "v");
    fixture.presets = {"p"};
    OldQuery q;
    q.id = 5;
    q.rules = {{1, 2, "x"}};
    fixture.queries = {q, q};
    fixture.timers = 2;
    fixture.functions = 1;
    fixture.variables = "a";
    fixture.userPasswords = {"", "pw"};
    ScriptedAnswers script;  // the variables notice of older heads
    script.Add(platform::dialogs::Answer::Press(7));
    ASSERT_TRUE(LoadHead(fixture)) << std::hex << version;
    const Engine& e = Eng();
    EXPECT_EQ(e.HeadVersion, version);
    EXPECT_EQ(e.HeadData.iconCount, 2);
    EXPECT_EQ(e.HeadData.iconNames[1], "<ico>two");
    EXPECT_EQ(e.HeadData.queryCount, 2);
    // The fixture asks for all tables in each version, and the thresholds say from which one a
    // table is really stored. Below its threshold the count is 0.
    EXPECT_EQ(e.HeadData.presetCount, version >= 0x1000000a ? 1 : 0);
    EXPECT_EQ(e.timerCount, version >= 0x1000000e ? 2 : 0);
    EXPECT_EQ(e.userFunctionCount, version >= 0x10000010 ? 1 : 0);
    // Two users come from the element from 0x10000012 on; before that the three default users
    // appear instead.
    EXPECT_EQ(e.userCount, version >= 0x10000012 ? 2 : 3);
    // Below 0x10000007 rules sit inside the queries, so two queries yield two rule sets. Later
    // versions are read as stored, and this fixture stores none.
    EXPECT_EQ(e.ruleSetCount, version < 0x10000007 ? 2 : 0);
    TearDown();
  }
}

TEST_F(HeadElementTest, DamagedCountsFailTheLoadWithTheMessageAndNeverReadPastTheTables) {
  struct Case {
    const char* what;
    HeadFixture fixture;
  };
  std::vector<Case> cases;
  // Each case starts from a sound fixture and changes one number, so a failed load can be put down
  // to that number alone.
  auto add = [&](const char* what, auto change) {
    HeadFixture s;
    s.userPasswords = {""};
    change(s);
    cases.push_back({what, s});
  };
  add("icon count 5000", [](HeadFixture& s) { s.iconClaim = 5000; });
  add("icon count 258", [](HeadFixture& s) { s.iconClaim = 258; });
  // A negative count passes a check that tests the upper limit only, so both ends of the range are
  // covered, here and with the group count of -5.
  add("icon count -1", [](HeadFixture& s) { s.iconClaim = -1; });
  add("form count 34", [](HeadFixture& s) { s.formCount = 34; });
  add("picture count 300", [](HeadFixture& s) { s.pictureClaim = 300; });
  add("button count 130", [](HeadFixture& s) { s.buttonClaim = 130; });
  add("expanded count 33", [](HeadFixture& s) { s.expandedClaim = 33; });
  add("preset count 20", [](HeadFixture& s) { s.presetClaim = 20; });
  add("query count 514", [](HeadFixture& s) { s.queryClaim = 514; });
  // Three would fit the table, but the element holds no queries. A count within the limit must
  // still fail when the data runs out, as with two users claimed and one written.
  add("query count 3 of 0", [](HeadFixture& s) { s.queryClaim = 3; });
  add("area count huge", [](HeadFixture& s) { s.areaClaim = 100000000; });
  add("timer count 900", [](HeadFixture& s) { s.timerClaim = 900; });
  add("group count -5", [](HeadFixture& s) { s.groupClaim = -5; });
  add("user count 2^31-1", [](HeadFixture& s) { s.userClaim = INT32_MAX; });
  add("user count 2 of 1", [](HeadFixture& s) { s.userClaim = 2; });
  for (const Case& c : cases) {
    SetUp();
    ScriptedAnswers script;
    EXPECT_FALSE(LoadHead(c.fixture)) << c.what;
    // Has to stop the test on an empty log, because back() on an empty container is undefined.
    ASSERT_FALSE(script.Log().empty()) << c.what;
    EXPECT_EQ(script.Log().back().text, "ERROR: Database Head is damaged.") << c.what;
    TearDown();
  }
}

TEST_F(HeadElementTest, TruncatedHeadsAreDamaged) {
  HeadFixture fixture;
  fixture.userPasswords = {"a"};
  const std::vector<uint8_t> full = HeadBytes(fixture).data();
  // The last cut drops a single byte, so even the final field of the element must be checked
  // against the end of the data.
  for (size_t cut : {size_t{5}, full.size() / 3, full.size() / 2, full.size() - 1}) {
    SetUp();
    ScriptedAnswers script;
    std::vector<uint8_t> part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
    ASSERT_EQ(CreateRaw(part), kHeadElementId);
    EXPECT_FALSE(Eng().neLoadHead()) << cut;
    TearDown();
  }
}

// No element is created, so the read itself fails. The store's message comes first and the head's
// message last.
TEST_F(HeadElementTest, UnreadableHeadElementFails) {
  ScriptedAnswers script;
  EXPECT_FALSE(Eng().neLoadHead());
  // The store's own warning comes through the program's message boxes too.
  ASSERT_EQ(script.Log().size(), 2u);
  EXPECT_EQ(script.Log().back().text, "ERROR: Database Head is damaged.");
}

TEST_F(HeadElementTest, ClientModeWritesNothing) {
  MakeHeadAndFormsElements();
  const std::vector<uint8_t> before = ReadRaw(kHeadElementId);
  Engine& e = Eng();
  // Changes the tables, so that a write made in spite of the mode would show up as different
  // bytes. Both saves still report success to their callers.
  FillHead(e);
  e.NetMode = 2;
  EXPECT_TRUE(e.neSaveHead());
  EXPECT_TRUE(e.neSaveAllFR());
  e.NetMode = 0;
  EXPECT_EQ(ReadRaw(kHeadElementId), before);
}

}  // namespace
}  // namespace qen::test
