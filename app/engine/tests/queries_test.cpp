// Query execution on both roads, sorting, and saved queries.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

#include "app/core/date_time_texts.h"
#include "app/core/language_texts.h"
#include "app/core/text_helpers.h"
#include "app/core/text_lookup.h"
#include "app/engine/object_lists.h"
#include "app/engine/record_operations.h"
#include "app/engine/tests/database_samples.h"
#include "app/engine/tests/query_fixture.h"
#include "app/formula/compiler.h"
#include "app/formula/function_table.h"
#include "platform/dialogs/dialogs.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using platform::dialogs::ScriptedAnswers;

class QueriesTest : public QueryTest {
 protected:
  static std::string Formula(const std::string& source) {
    CompiledFormula compiled;
    EXPECT_EQ(ccCompile(source, compiled).code, kCompileGood);
    return neMakeFormulaValue(source, compiled);
  }
  // n records in the top folder; field values from the index.
  std::vector<DbRecord> Fill(int n, const std::function<std::vector<std::pair<int32_t, std::string>>(int)>& values) {
    std::vector<DbRecord> records;
    std::vector<int32_t> ids;
    for (int i = 0; i < n; ++i) {
      records.push_back(MakeRecord(values(i)));
      ids.push_back(records.back().id);
    }
    List(kTopFolderId, ids);
    return records;
  }
  // Text formulas name fields in brackets; this stands in for the text output's expansion.
  static void ExpandFieldNames() {
    QHosts().expandTextFormula = [](const std::string& text, int32_t recordId) {
      DbRecord r;
      Eng().neLoadYqRec(recordId, r, false);
      std::string out = text;
      ReplaceText(out, "[Name]", GetRecordField(r, kName), false);
      ReplaceText(out, "[Other]", GetRecordField(r, kOther), false);
      return out;
    };
  }
  static std::set<int32_t> Set(const std::vector<int32_t>& ids) { return {ids.begin(), ids.end()}; }
  static QueryRun Run(int32_t ruleSet, int32_t distinct = 0, bool sub = false) {
    QueryRun run;
    EXPECT_TRUE(ExecuteQuery(kTopFolderId, sub, ruleSet, -1, {}, run, nullptr, true, false, distinct));
    return run;
  }
};

TEST_F(QueriesTest, TheStoreIsAskedOnlyForMoreThanTenCandidatesItCanNarrow) {
  for (int n : {10, 11}) {
    SCOPED_TRACE(n);
    auto records = Fill(n, [](int i) { return std::vector<std::pair<int32_t, std::string>>{
                                           {kName, i % 2 ? "odd" : "even"}, {kAmount, std::to_string(i)}}; });
    const int32_t plain = MakeRuleSet({MakeRule(kName, 3, "0ODD")});
    QueryRun run = Run(plain);
    EXPECT_EQ(run.usedStore, n > 10);
    std::set<int32_t> expected;
    for (int i = 1; i < n; i += 2) expected.insert(records[static_cast<size_t>(i)].id);
    EXPECT_EQ(Set(run.ids), expected);

    // A condition the store cannot decide is tested here only.
    const int32_t formula = MakeRuleSet({MakeRule(kName, 4, "0[Name]")});
    EXPECT_FALSE(Run(formula).usedStore);
    // Part store, part here: the store's matches are tested again.
    const int32_t mixed = MakeRuleSet({MakeRule(kName, 3, "0odd"), MakeRule(kName, 1, "0a")});
    QueryRun m = Run(mixed);
    EXPECT_EQ(m.usedStore, n > 10);
    EXPECT_EQ(Set(m.ids), expected);  // "odd" > "a"
  }
}

// A folder's list keeps the entries of records deleted for good marked as removed from one
// session to the next; a session that has not read the folder yet knows only its head, whose
// count includes them. They are no results.
TEST_F(QueriesTest, EntriesMarkedAsRemovedInAnEarlierSessionAreNoResults) {
  Engine& e = Eng();
  platform::dialogs::ScriptedAnswers quiet;
  auto records = Fill(40, [](int i) { return std::vector<std::pair<int32_t, std::string>>{
                                          {kName, i % 2 ? "odd" : "even"}}; });
  RootRecord folder;
  e.neLoadRoot(kTopFolderId, folder, false, true);
  const std::vector<int32_t> doomed = {records[1].id, records[3].id, records[20].id};
  {
    StoreOperation operation;
    ASSERT_EQ(DeleteRecordsPermanently(folder, doomed), doomed.size());
    ASSERT_TRUE(e.neSaveRoot(kTopFolderId, folder));
    ASSERT_TRUE(operation.End());
  }
  ASSERT_EQ(e.RootMarkCount(kTopFolderId), 3);  // marked in the file, not written whole
  // As the next session starts: nothing of the folder read yet.
  e.RootMarks.clear();
  e.RootCache.clear();
  e.RootCacheIndex.Clear();
  e.RootNow = RootRecord{};
  e.RootNow.id = -1;
  std::set<int32_t> expected;
  for (int i = 5; i < 40; i += 2) expected.insert(records[static_cast<size_t>(i)].id);
  const QueryRun run = Run(MakeRuleSet({MakeRule(kName, 3, "0ODD")}));
  EXPECT_TRUE(run.usedStore);
  EXPECT_EQ(Set(run.ids), expected);
  EXPECT_TRUE(quiet.Log().empty());
}

// A tree of folders (one listed twice, one that lists its own parent again) whose records
// reach the store only through the sub-folders: the store gets each folder once, in the
// walk's order, and the folders' long lists are left to it (read here only in parts).
TEST_F(QueriesTest, WithSubFoldersTheStoreWalksEachFolderOnceAndTheListsAreLeftToIt) {
  Engine& e = Eng();
  const int32_t unsynced = 0;  // many records made one by one: no device flush for each
  const int32_t synced = ffSetSyncMode(&unsynced);
  std::string name = "A";
  const int32_t a = CreateFolder(kTopFolderId, -1, 0, name);
  name = "B";
  const int32_t b = CreateFolder(a, -1, 0, name);
  name = "C";
  const int32_t c = CreateFolder(kTopFolderId, -1, 0, name);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  ASSERT_GT(c, 0);
  std::vector<int32_t> expected;
  auto fill = [&](int32_t folderId, int n) {
    std::vector<int32_t> ids;
    for (int i = 0; i < n; ++i) {
      const DbRecord r = MakeRecord({{kName, i % 7 == 0 ? "hit" : "miss"}});
      ids.push_back(r.id);
      if (i % 7 == 0) expected.push_back(r.id);
    }
    List(folderId, ids);
  };
  fill(kTopFolderId, 3);
  fill(a, 1500);  // a list of 6 KB
  fill(b, 8);
  fill(c, 5);
  RootRecord folder;
  ASSERT_TRUE(e.neReadRoot(kTopFolderId, folder));
  folder.subFolderIds = {a, c, a};
  ASSERT_TRUE(e.neWriteRoot(kTopFolderId, folder));
  ASSERT_TRUE(e.neReadRoot(b, folder));
  folder.subFolderIds = {a};
  ASSERT_TRUE(e.neWriteRoot(b, folder));
  e.RootCache.clear();
  e.RootCacheIndex.Clear();
  ffSetSyncMode(&synced);

  const int32_t hits = MakeRuleSet({MakeRule(kName, 3, "0hit")});
  ffProTakeLargestElementRead();
  QueryRun run = Run(hits, 0, true);
  EXPECT_TRUE(run.usedStore);
  EXPECT_EQ(run.ids, expected);
  EXPECT_LE(ffProTakeLargestElementRead(), 4096u);

  // The top folder alone: its three records are too few for the store.
  run = Run(hits);
  EXPECT_FALSE(run.usedStore);
  EXPECT_EQ(run.ids, std::vector<int32_t>{expected.front()});
}

TEST_F(QueriesTest, AQueryTheStoreRefusesIsRunHere) {
  auto records = Fill(12, [](int i) {
    return std::vector<std::pair<int32_t, std::string>>{{kName, i == 4 ? std::string(120000, 'x') : "short"}};
  });
  // The constant makes the store's query text longer than the store takes.
  QueryRun run = Run(MakeRuleSet({MakeRule(kName, 3, "0" + std::string(120000, 'X'))}));
  EXPECT_FALSE(run.usedStore);
  EXPECT_EQ(run.ids, std::vector<int32_t>{records[4].id});
}

TEST_F(QueriesTest, StoreRoadAndOneByOneRoadAgreeOnRandomRuleSets) {
  std::mt19937 rng(20261214);
  // Texts that both number readers must read alike ("1e3", "2E3") or not at all.
  const char* words[] = {"apple", "Apple", "banana", "cherry", "", "10", "9", "1,5", "date", "APPLE pie", "1e3", "2E3"};
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto records = Fill(300, [&](int i) {
    std::vector<std::pair<int32_t, std::string>> v = {
        {kName, words[pick(12)]},
        {kOther, words[pick(12)]},
        {kAmount, NumberTextPoint(pick(200) / 4.0 - 10)},
        {kDay, FormatDateYMD(1990 + pick(20), 1 + pick(12), 1 + pick(28))},
    };
    if (i % 7 == 0) v.pop_back();  // some records lack a field
    return v;
  });
  DbRecord other = MakeRecord({{kName, "apple"}}, 2);  // another form in the folder
  std::vector<int32_t> ids;
  for (const auto& r : records) ids.push_back(r.id);
  ids.push_back(other.id);
  List(kTopFolderId, ids);

  const int32_t fields[] = {kName, kOther, kAmount, kDay};
  int storeRuns = 0;
  for (int set = 0; set < 25; ++set) {
    std::vector<Rule> rules;
    const int n = 1 + pick(5);
    int open = 0;
    std::string header;
    for (int i = 0; i < n; ++i) {
      const int32_t field = fields[pick(4)];
      int16_t op = static_cast<int16_t>(1 + pick(6));
      if (pick(4) == 0) op = static_cast<int16_t>(-op);
      std::string operand = "0" + std::string(words[pick(12)]);
      if (field == kAmount) operand = "0" + NumberTextPoint(pick(100) / 2.0 - 10);
      if (field == kDay) operand = "0" + FormatDateYMD(1990 + pick(20), 1 + pick(12), 1);
      if (pick(5) == 0) operand = "3" + std::to_string(fields[pick(4)]);
      Rule rule = MakeRule(field, op, operand);
      if (pick(2)) ParSet(rule.props, "isor", "1");
      if (i + 1 < n && pick(4) == 0) {
        ParSet(rule.props, "br_o", "1");
        ++open;
      } else if (open > 0 && pick(2)) {
        ParSet(rule.props, "br_c", "1");
        --open;
      }
      rules.push_back(rule);
    }
    if (open) ParSet(rules.back().props, "br_c", std::to_string(open + ParGetNum(rules.back().props, "br_c")));
    const int32_t id = MakeRuleSet(rules, header);
    ConditionTree tree = CompileRuleSet(RuleSetOf(id), -1, {}, false, nullptr);
    ASSERT_FALSE(tree.failed) << set;
    std::set<int32_t> expected;
    for (int32_t rid : ids) {
      DbRecord r;
      Eng().neLoadYqRec(rid, r, false);
      if (EvaluateCondition(r, tree, nullptr)) expected.insert(rid);
    }
    QueryRun run = Run(id);
    storeRuns += run.usedStore ? 1 : 0;
    EXPECT_EQ(Set(run.ids), expected) << "rule set " << set << ": " << RuleSetToText(RuleSetOf(id));
  }
  EXPECT_GT(storeRuns, 10);
}

// The store's query text separates values by the bytes 05 07 06 and ends at a zero byte:
// constants holding any control byte, the whole separator included, find the same records
// as testing each record here.
TEST_F(QueriesTest, ConstantsWithControlBytesFindWhatTheRecordsHold) {
  const std::string sep = "\x05\x07\x06";
  std::vector<std::string> names;
  for (int b = 0; b < 32; ++b) names.push_back(std::string("p") + static_cast<char>(b) + "q");
  names.push_back("p" + sep + "q");
  names.push_back("pq");
  std::vector<int32_t> ids;
  for (const auto& n : names) ids.push_back(MakeRecord({{kName, n}, {kOther, "x"}}).id);
  List(kTopFolderId, ids);

  std::vector<std::string> constants;
  for (int b = 0; b < 32; ++b) constants.push_back(std::string("p") + static_cast<char>(b));
  constants.push_back(sep);
  constants.push_back("q" + sep);
  for (const auto& c : constants) {
    SCOPED_TRACE("constant byte " + std::to_string(static_cast<int>(static_cast<uint8_t>(c.size() > 1 ? c[1] : c[0]))));
    for (int16_t op : {3, 4, -4}) {
      // With a second condition the store can decide, the store road is taken.
      const int32_t id = MakeRuleSet({MakeRule(kName, op, "0" + c), MakeRule(kOther, 3, "0x")});
      ConditionTree tree = CompileRuleSet(RuleSetOf(id), -1, {}, false, nullptr);
      ASSERT_FALSE(tree.failed);
      std::set<int32_t> expected;
      for (int32_t rid : ids) {
        DbRecord r;
        Eng().neLoadYqRec(rid, r, false);
        if (EvaluateCondition(r, tree, nullptr)) expected.insert(rid);
      }
      const QueryRun run = Run(id);
      EXPECT_TRUE(run.usedStore) << "op " << op;
      EXPECT_EQ(Set(run.ids), expected) << "op " << op;
    }
  }
}

TEST_F(QueriesTest, RecordsTheUserMayNotSeeAreLeftOutOnBothRoads) {
  auto records = Fill(12, [](int) { return std::vector<std::pair<int32_t, std::string>>{{kName, "n"}}; });
  Engine& e = Eng();
  e.CurrentUserIndex = 1;  // a user of a group without full rights
  ASSERT_LT(e.UserGroupLevel(1), 3);
  const std::string group = "!g" + std::to_string(e.Users[1].groupId);
  std::string hidden;
  ParSet(hidden, "!c", "1");
  ParSet(hidden, group, "0");
  for (size_t i : {2u, 5u}) {
    records[i].fieldIds.push_back(kAccessFieldId);
    records[i].values.push_back(hidden);
    std::sort(records[i].fieldIds.begin(), records[i].fieldIds.end());
    records[i].values = {hidden, "n"};
    Save(records[i]);
    e.neRefreshCachedRecord(records[i].id);
  }
  std::set<int32_t> expected;
  for (size_t i = 0; i < records.size(); ++i)
    if (i != 2 && i != 5) expected.insert(records[i].id);
  ExpandFieldNames();
  QueryRun store = Run(MakeRuleSet({MakeRule(kName, 3, "0n")}));
  QueryRun here = Run(MakeRuleSet({MakeRule(kName, 3, "0[Name]")}));
  EXPECT_TRUE(store.usedStore);
  EXPECT_FALSE(here.usedStore);
  EXPECT_EQ(Set(store.ids), expected);
  EXPECT_EQ(Set(here.ids), expected);
}

// With a login the type of each match weighs: a listed element shaped like a record whose
// type word names no record is no result for a user with full rights nor for one without,
// on the store's road (which takes the types from its own reading of the matches) as on
// the one-by-one road.
TEST_F(QueriesTest, AListedElementThatIsNoRecordIsNoResultForAUserOnBothRoads) {
  auto records = Fill(12, [](int) { return std::vector<std::pair<int32_t, std::string>>{{kName, "n"}}; });
  Engine& e = Eng();
  const int32_t odd = records[4].id;
  const uint8_t notARecord = 0x77;
  const int32_t at = 0, one = 1;
  ASSERT_EQ(ffPatchEl(&odd, &at, &notARecord, &one), 1);
  e.ElementTypeCache.Set(odd, -1);
  e.neRefreshCachedRecord(odd);
  ASSERT_NE(neGetElementTypeUnnoted(odd), kRecordTypeWord);
  std::set<int32_t> expected;
  for (size_t i = 0; i < records.size(); ++i)
    if (i != 4) expected.insert(records[i].id);
  ExpandFieldNames();
  for (const int32_t user : {0, 1}) {
    SCOPED_TRACE(user);
    e.CurrentUserIndex = user;
    ASSERT_EQ(e.UserGroupLevel(user) == 3, user == 0);
    const QueryRun store = Run(MakeRuleSet({MakeRule(kName, 3, "0n")}));
    const QueryRun here = Run(MakeRuleSet({MakeRule(kName, 3, "0[Name]")}));
    EXPECT_TRUE(store.usedStore);
    EXPECT_FALSE(here.usedStore);
    EXPECT_EQ(Set(store.ids), expected);
    EXPECT_EQ(Set(here.ids), expected);
  }
}

// A value shared by records the user may not see and one the user may see is among the
// results through the one the user sees, on the store's road as on the one-by-one road.
TEST_F(QueriesTest, DistinctKeepsAValueThatOnlyAVisibleRecordOfItsRecordsHas) {
  auto records = Fill(12, [](int) { return std::vector<std::pair<int32_t, std::string>>{{kName, "n"}, {kOther, "x"}}; });
  Engine& e = Eng();
  e.CurrentUserIndex = 1;  // a user of a group without full rights
  ASSERT_LT(e.UserGroupLevel(1), 3);
  std::string hidden;
  ParSet(hidden, "!c", "1");
  ParSet(hidden, "!g" + std::to_string(e.Users[1].groupId), "0");
  const size_t seen = 6;
  for (size_t i = 0; i < records.size(); ++i) {
    if (i == seen) continue;
    records[i].fieldIds = {kAccessFieldId, kName, kOther};
    records[i].values = {hidden, "n", "x"};
    Save(records[i]);
    e.neRefreshCachedRecord(records[i].id);
  }
  ExpandFieldNames();
  const QueryRun store = Run(MakeRuleSet({MakeRule(kOther, 3, "0x")}), kName);
  const QueryRun here = Run(MakeRuleSet({MakeRule(kOther, 3, "0[Other]")}), kName);
  EXPECT_TRUE(store.usedStore);
  EXPECT_FALSE(here.usedStore);
  const std::set<int32_t> expected{records[seen].id};
  EXPECT_EQ(Set(here.ids), expected);
  EXPECT_EQ(Set(store.ids), expected);
}

TEST_F(QueriesTest, DistinctKeepsTheFirstOfEachValueOnBothRoads) {
  const std::string one = Formula("1"), two = Formula("2");
  Fill(20, [&](int i) { return std::vector<std::pair<int32_t, std::string>>{
                            {kName, "n" + std::to_string(i % 3)}, {kOther, "x"}, {kCalc, i % 2 ? one : two}}; });
  const int32_t all = MakeRuleSet({MakeRule(kOther, 3, "0x")});
  QueryRun plain = Run(all, kName);
  EXPECT_TRUE(plain.usedStore);
  EXPECT_EQ(plain.ids.size(), 3u);
  QueryRun derived = Run(all, kCalc);
  EXPECT_TRUE(derived.usedStore);
  EXPECT_EQ(derived.ids.size(), 2u);
  ExpandFieldNames();
  QueryRun here = Run(MakeRuleSet({MakeRule(kOther, 4, "0[Other]")}), kName);
  EXPECT_FALSE(here.usedStore);
  EXPECT_EQ(here.ids.size(), 3u);
}

TEST_F(QueriesTest, ResultsAreCutAtTheLimitWithAMessage) {
  Fill(30, [](int i) { return std::vector<std::pair<int32_t, std::string>>{{kName, "n"}, {kAmount, std::to_string(i)}}; });
  QueryResultLimit() = 5;
  ExpandFieldNames();
  for (const Rule& rule : {MakeRule(kName, 3, "0n"), MakeRule(kName, 4, "0[Name]"), MakeRule(kName, 1, "0a")}) {
    ScriptedAnswers script;
    script.Add(Answer::Press(1));
    QueryRun run = Run(MakeRuleSet({rule}));
    EXPECT_EQ(run.ids.size(), 5u);
    EXPECT_TRUE(run.truncated);
    EXPECT_EQ(script.Remaining(), 0);
  }
  // Exactly as many as the limit: nothing is cut.
  QueryResultLimit() = 30;
  QueryRun full = Run(MakeRuleSet({MakeRule(kName, 3, "0n")}));
  EXPECT_EQ(full.ids.size(), 30u);
  EXPECT_FALSE(full.truncated);
}

TEST_F(QueriesTest, ARuleSetRunningAlreadyIsRefused) {
  Fill(3, [](int) { return std::vector<std::pair<int32_t, std::string>>{{kName, "n"}}; });
  const int32_t id = MakeRuleSet({MakeRule(kName, 4, "0[Name]")});
  int inner = 0;
  bool innerResult = true;
  QHosts().expandTextFormula = [&](const std::string& text, int32_t) {
    if (inner++ == 0) {
      QueryRun nested;
      innerResult = ExecuteQuery(kTopFolderId, false, id, -1, {}, nested, nullptr, true, false, 0);
    }
    return text;
  };
  ScriptedAnswers script;
  script.Add(Answer::Press(1));
  QueryRun run;
  EXPECT_FALSE(ExecuteQuery(kTopFolderId, false, id, -1, {}, run, nullptr, true, false, 0));
  EXPECT_FALSE(innerResult);
  EXPECT_EQ(script.Remaining(), 0);
  // Afterwards the rule set runs again.
  QHosts().expandTextFormula = nullptr;
  EXPECT_TRUE(ExecuteQuery(kTopFolderId, false, id, -1, {}, run, nullptr, true, false, 0));
}

TEST_F(QueriesTest, SortSpecTexts) {
  struct Case {
    std::string text, formatted;
    int16_t keys;
  } cases[] = {
      {"7;12;30z", "7;12;30z", 2},
      {"1", "1;10", 1},  // a form id alone: its main field
      {"", "0", 0},
      {"7;1;2;3;4;5;6;7;8", "7;1;2;3;4;5;6", 6},
      {"7;abc", "7;0", 1},
  };
  for (const Case& c : cases) {
    const SortSpec s = neParseSortSpec(c.text);
    EXPECT_EQ(s.keyCount, c.keys) << c.text;
    EXPECT_EQ(neFormatSortSpec(s), c.formatted) << c.text;
  }
  SortSpec s = neParseSortSpec("1;11;14z");
  EXPECT_EQ(StoreSortText(s), "1;2;11;1;0;14;1;1;");
}

TEST_F(QueriesTest, RecordsSortInTheStoreOrHereAlike) {
  const int n = 12;
  auto records = Fill(n, [&](int i) {
    const int v = (i * 7) % n;
    return std::vector<std::pair<int32_t, std::string>>{
        {kName, std::string(1, static_cast<char>(i % 2 ? 'a' + v : 'A' + v))},
        {kAmount, std::to_string(v * 10)},
        {kCalc, Formula(std::to_string(v * 10))}};
  });
  std::vector<int32_t> ids;
  for (const auto& r : records) ids.push_back(r.id);
  auto sortedBy = [&](const std::vector<int32_t>& order) {
    std::vector<std::string> out;
    for (int32_t k : order) {
      DbRecord r;
      Eng().neLoadYqRec(ids[static_cast<size_t>(k)], r, false);
      out.push_back(GetRecordField(r, kAmount));
    }
    return out;
  };
  std::vector<std::string> ascending;
  for (int v = 0; v < n; ++v) ascending.push_back(std::to_string(v * 10));
  std::vector<std::string> descending(ascending.rbegin(), ascending.rend());

  std::vector<int32_t> order;
  bool store = false;
  neSortRecords(ids, "1;11", order, false, &store);
  EXPECT_TRUE(store);
  EXPECT_EQ(sortedBy(order), ascending);
  neSortRecords(ids, "1;14", order, false, &store);  // a formula field: sorted here
  EXPECT_FALSE(store);
  EXPECT_EQ(sortedBy(order), ascending);
  neSortRecords(ids, "1;14z", order, false, &store);
  EXPECT_EQ(sortedBy(order), descending);
  neSortRecords(ids, "1;11z", order, false, &store);
  EXPECT_TRUE(store);
  EXPECT_EQ(sortedBy(order), descending);
  // Ten records are sorted here, by the same keys.
  std::vector<int32_t> ten(ids.begin(), ids.begin() + 10);
  neSortRecords(ten, "1;11", order, false, &store);
  EXPECT_FALSE(store);
  ASSERT_EQ(order.size(), 10u);
  for (size_t k = 1; k < order.size(); ++k) {
    DbRecord a, b;
    Eng().neLoadYqRec(ten[static_cast<size_t>(order[k - 1])], a, false);
    Eng().neLoadYqRec(ten[static_cast<size_t>(order[k])], b, false);
    EXPECT_LT(std::stoi(GetRecordField(a, kAmount)), std::stoi(GetRecordField(b, kAmount)));
  }
  // One record, an unknown form, no keys: the order stays.
  for (const auto& [list, text] : std::vector<std::pair<std::vector<int32_t>, std::string>>{
           {{ids[3]}, "1;11"}, {ids, "99;11"}, {ids, "1"}}) {
    neSortRecords(list, text, order, false, &store);
    if (text == "1") continue;  // sorts by the main field
    for (size_t k = 0; k < order.size(); ++k) EXPECT_EQ(order[k], static_cast<int32_t>(k)) << text;
  }
  // Longer than the sort takes: the list keeps its order and the user is told, never an
  // unsorted list passed off as sorted. At the limit it is sorted.
  {
    platform::dialogs::ScriptedAnswers script;
    std::vector<int32_t> many(200001, ids[0]);
    EXPECT_FALSE(neSortRecords(many, "1;11", order, false, &store));
    EXPECT_FALSE(store);
    ASSERT_EQ(order.size(), many.size());
    for (size_t k = 0; k < order.size(); k += 997) ASSERT_EQ(order[k], static_cast<int32_t>(k));
    ASSERT_EQ(script.Log().size(), 1u);
    EXPECT_TRUE(script.Log()[0].text.contains("200000")) << script.Log()[0].text.toStdString();
    many.pop_back();
    EXPECT_TRUE(neSortRecords(many, "1;11", order, false, &store));
    EXPECT_TRUE(store);
    EXPECT_EQ(script.Log().size(), 1u);
  }
  // Records of another form get "-" as key and sort together.
  DbRecord stranger = MakeRecord({{kAmount, "5"}}, 2);
  std::vector<int32_t> mixed = {ids[0], stranger.id, ids[1]};
  neSortRecords(mixed, "1;11", order, false, &store);
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0], 1);
}

class SavedQueriesTest : public QueriesTest {
 protected:
  int32_t AddQuery(const std::vector<Rule>& rules, const std::vector<std::pair<std::string, std::string>>& props) {
    DatabaseHead& h = Eng().HeadData;
    const int16_t slot = h.queryCount;
    neAddFormQuery(h, slot, kTestForm);
    ++h.queryCount;
    QueryDef& q = h.queries[static_cast<size_t>(slot)];
    RuleSet& rs = RuleSetOf(q.ruleSetId);
    rs.rules = {Rule{}};
    rs.rules.insert(rs.rules.end(), rules.begin(), rules.end());
    rs.ruleCount = static_cast<int16_t>(rs.rules.size());
    for (const auto& [k, v] : props) ParSet(q.props, k, v);
    return q.id;
  }
  std::vector<int32_t> shown;
  void SetUp() override {
    QueriesTest::SetUp();
    Eng().HeadData.queryCount = 0;
    QHosts().showQueryResults = [this](const QueryDef&, const std::vector<int32_t>& ids, int32_t, bool) { shown = ids; };
  }
};

TEST_F(SavedQueriesTest, LimitKeepsTheFirstInSortOrder) {
  auto records = Fill(12, [](int i) {
    return std::vector<std::pair<int32_t, std::string>>{{kName, "n"}, {kAmount, std::to_string((i * 5) % 12)}};
  });
  const int32_t id = AddQuery({MakeRule(kName, 3, "0n")}, {{"sort", "1;11z"}, {"limitrec", "1"}, {"limitrecn", "5"}});
  EXPECT_EQ(RunQueryDefault(id, -1), 5);
  ASSERT_EQ(shown.size(), 5u);
  for (size_t k = 0; k < 5; ++k) {
    DbRecord r;
    Eng().neLoadYqRec(shown[k], r, false);
    EXPECT_EQ(GetRecordField(r, kAmount), std::to_string(11 - k));
  }
}

// The limit holds only when "limitrec" is exactly 1; a fractional count rounds to the
// nearest whole number, a half to the even one.
TEST_F(SavedQueriesTest, TheLimitIsExactlyOneAndItsCountRounds) {
  auto records = Fill(12, [](int) { return std::vector<std::pair<int32_t, std::string>>{{kName, "n"}}; });
  const struct {
    const char* limit;
    const char* count;
    int32_t found;
  } cases[] = {{"1", "5", 5}, {"1", "4.5", 4}, {"1", "5.5", 6}, {"1", "4.6", 5}, {"1", "20", 12}, {"1.5", "5", 12},
               {"0", "5", 12}};
  for (const auto& c : cases) {
    Eng().HeadData.queryCount = 0;
    const int32_t id = AddQuery({MakeRule(kName, 3, "0n")}, {{"limitrec", c.limit}, {"limitrecn", c.count}});
    EXPECT_EQ(RunQueryDefault(id, -1), c.found) << c.limit << " " << c.count;
  }
}

TEST_F(SavedQueriesTest, StepsAfterTheResults) {
  auto records = Fill(4, [](int i) {
    return std::vector<std::pair<int32_t, std::string>>{{kName, "n"}, {kAmount, std::to_string(i)}};
  });
  std::vector<std::string> log;
  int32_t shownType = -1;
  bool shownPanel = false;
  QHosts().showQueryResults = [&](const QueryDef&, const std::vector<int32_t>& ids, int32_t type, bool show) {
    shown = ids;
    shownType = type;
    shownPanel = show;
  };
  QHosts().printRecordDialog = [&](const FormulaVariables*) { log.push_back("print"); };
  QHosts().showWizard = [&](int32_t kind) { log.push_back("wizard " + std::to_string(kind)); };
  QHosts().showFirstRecord = [&](int32_t id, bool switchFolder) {
    log.push_back("first " + std::to_string(id) + (switchFolder ? " switch" : " stay"));
  };
  QHosts().runActionFor = [&](const std::string& action, int32_t context, const FormulaVariables*) {
    log.push_back("action " + action + " " + std::to_string(context));
  };
  const int32_t all = AddQuery({MakeRule(kName, 3, "0n")}, {{"sort", "1;11z"}, {"auto_print", "1"}, {"add_op0", "1"},
                                                            {"add_op1", "1"}, {"action", "1"}, {"actionss", "go"},
                                                            {"nownd", "1"}});
  ScriptedAnswers script;
  script.Add(Answer::Press(6));  // yes, print
  EXPECT_EQ(RunQuery(all, 99, nullptr, false), 4);
  EXPECT_EQ(shownType, 0);
  EXPECT_FALSE(shownPanel);
  const std::string first = std::to_string(records[3].id);
  EXPECT_EQ(log, (std::vector<std::string>{"print", "wizard 7", "first " + first + " switch", "action go 99"}));

  // Forced into the second list: shown there, first record without switching folders.
  log.clear();
  const int32_t plain = AddQuery({MakeRule(kName, 3, "0n")}, {{"sort", "1;11"}, {"nownd", "1"}});
  EXPECT_EQ(RunQuery(plain, -1, nullptr, true), 4);
  EXPECT_EQ(shownType, 1);
  EXPECT_TRUE(shownPanel);
  EXPECT_EQ(log, (std::vector<std::string>{"first " + std::to_string(records[0].id) + " stay"}));
  EXPECT_EQ(LastQueryWndType(), 1) << "the results are read back from the second list";
  // A run that finds nothing leaves the list of the last results as it was.
  const int32_t none = AddQuery({MakeRule(kName, 3, "0zzz")}, {{"norecwarn", "1"}});
  EXPECT_EQ(RunQuery(none, -1, nullptr, false), 0);
  EXPECT_EQ(LastQueryWndType(), 1);
  script.Add(Answer::Press(7));  // no print
  EXPECT_EQ(RunQuery(all, 99, nullptr, false), 4);
  EXPECT_EQ(LastQueryWndType(), 0);
}

TEST_F(SavedQueriesTest, NothingFoundAfterQuestionsOffersToAskAgain) {
  Fill(3, [](int i) { return std::vector<std::pair<int32_t, std::string>>{{kName, "n" + std::to_string(i)}}; });
  const int32_t id = AddQuery({MakeRule(kName, 3, "2Which?")}, {{"add_op2", "1"}});
  ScriptedAnswers script;
  script.Add(Answer::Text("none")).Add(Answer::Press(6)).Add(Answer::Text("n1"));
  EXPECT_EQ(RunQueryDefault(id, -1), 1);
  EXPECT_EQ(script.Remaining(), 0);
}

TEST_F(SavedQueriesTest, MissingQueriesNothingFoundAndValidation) {
  Fill(3, [](int) { return std::vector<std::pair<int32_t, std::string>>{{kName, "n"}}; });
  const int32_t none = AddQuery({MakeRule(kName, 3, "0zzz")}, {});
  const int32_t quiet = AddQuery({MakeRule(kName, 3, "0zzz")}, {{"norecwarn", "1"}});
  // A field the form no longer has is read as the main field.
  const int32_t gone = AddQuery({MakeRule(999, 3, "0n")}, {{"show_by_id", "999"}});
  ScriptedAnswers script;
  script.Add(Answer::Press(1)).Add(Answer::Press(1));
  EXPECT_EQ(RunQueryDefault(4242, -1), 0);  // missing: message
  EXPECT_EQ(RunQueryDefault(none, -1), 0);  // nothing found: message
  EXPECT_EQ(RunQueryDefault(quiet, -1), 0);  // no message
  EXPECT_EQ(script.Remaining(), 0);
  EXPECT_EQ(RunQueryDefault(gone, -1), 3);
  const QueryDef& q = Eng().HeadData.queries[static_cast<size_t>(FindQueryIndex(gone, true))];
  EXPECT_EQ(ParGet(q.props, "show_by_id"), "10");
  EXPECT_EQ(RuleSetOf(q.ruleSetId).rules[1].fieldId, kName);

  // A silent run of an unknown id runs no other query in its place: nothing is found,
  // although the first query would find records.
  std::vector<int32_t> ids{77};
  EXPECT_TRUE(RunFolderQuery(gone, {}, ids, -1, nullptr, true, false));
  EXPECT_EQ(ids.size(), 3u);
  const DatabaseHead saved = Eng().HeadData;
  std::swap(Eng().HeadData.queries[0], Eng().HeadData.queries[static_cast<size_t>(FindQueryIndex(gone, true))]);
  EXPECT_FALSE(RunFolderQuery(4242, {}, ids, -1, nullptr, true, false));
  EXPECT_TRUE(ids.empty());
  // Nor with no query at all.
  Eng().HeadData.queryCount = 0;
  EXPECT_FALSE(RunFolderQuery(gone, {}, ids, -1, nullptr, true, false));
  EXPECT_TRUE(ids.empty());
  Eng().HeadData = saved;
  EXPECT_EQ(FindQueryIndex(4242, false), 0);
  EXPECT_EQ(FindQueryIndex(4242, true), -1);

  // Deleting: the rule set goes too, the last query stays.
  const int32_t rs = Eng().HeadData.queries[0].ruleSetId;
  DeleteQueryAt(0);
  EXPECT_EQ(FindRuleSetIndex(rs), -1);
  EXPECT_EQ(Eng().HeadData.queryCount, 2);
  DeleteQueryAt(0);
  ScriptedAnswers last;
  last.Add(Answer::Press(1));
  DeleteQueryAt(0);
  EXPECT_EQ(Eng().HeadData.queryCount, 1);
  EXPECT_EQ(last.Remaining(), 0);
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

class QendbQueryTest : public QueriesTest {};

TEST_F(QendbQueryTest, TheToolRunsARuleSetTextOverTheFile) {
  auto records = Fill(12, [](int i) {
    return std::vector<std::pair<int32_t, std::string>>{{kName, i % 3 ? "other" : "Match"}};
  });
  Engine& e = Eng();
  ASSERT_TRUE(e.neSaveHead());
  ASSERT_TRUE(e.neSaveAllFR());
  e.CloseStoreFile();
  RuleSet rs;
  rs.formId = kTestForm;
  rs.rules = {Rule{}, MakeRule(kName, 3, "0match")};
  rs.ruleCount = 2;
  auto run = [&](const std::string& text, QString* out) {
    QProcess p;
    p.start(QStringLiteral(QENDB_EXE),
            {"--program-folder", QString::fromStdString(SourceRoot()), "query", QString::fromStdString(path_),
             QString::fromLatin1(text.c_str())});
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    *out = QString::fromLatin1(p.readAllStandardOutput());
    return p.exitCode();
  };
  QByteArray before;
  {
    QFile f(QString::fromStdString(path_));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    before = f.readAll();
  }
  QString out;
  ASSERT_EQ(run(RuleSetToText(rs), &out), 0);
  {
    QFile f(QString::fromStdString(path_));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);  // a query changes nothing
  }
  QString expected;
  for (int i = 0; i < 12; i += 3) expected += QString::number(records[static_cast<size_t>(i)].id) + "\n";
  EXPECT_EQ(out, expected + "found 4 by the store\n");
  // A damaged text is refused before the file is opened.
  EXPECT_EQ(run("-10\x05" "1\x05" "1\x05" "False\x05" "n\x05" "0\x05\x05" "40", &out), 2);
}

// A query made in the query window is run by the name the user gave it (typed at a UTF-8
// terminal, in any case) or by its id; a name that matches no saved query is refused with
// the saved queries listed, never read as a rule set of no rules that finds every record.
TEST_F(QendbQueryTest, TheToolRunsAQuerySavedInTheQueryWindowByItsName) {
  auto records = Fill(9, [](int i) {
    return std::vector<std::pair<int32_t, std::string>>{{kName, i % 3 ? "other" : "Match"}};
  });
  Engine& e = Eng();
  DatabaseHead& h = e.HeadData;
  h.queryCount = 0;
  neAddFormQuery(h, 0, kTestForm);
  h.queryCount = 1;
  QueryDef& q = h.queries[0];
  q.name = "Treffer f\xFCr Zo\xEB";  // "Treffer für Zoë" in the database's code page
  RuleSet& rs = RuleSetOf(q.ruleSetId);
  rs.rules = {Rule{}, MakeRule(kName, 3, "0match")};
  rs.ruleCount = 2;
  const int32_t queryId = q.id;
  ASSERT_TRUE(e.neSaveHead());
  ASSERT_TRUE(e.neSaveAllFR());
  e.CloseStoreFile();
  auto run = [&](const QString& query, QString* out, QString* err) {
    QProcess p;
    p.start(QStringLiteral(QENDB_EXE),
            {"--program-folder", QString::fromStdString(SourceRoot()), "query", QString::fromStdString(path_), query});
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    *out = QString::fromUtf8(p.readAllStandardOutput());
    *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitCode();
  };
  QString expected;
  for (int i = 0; i < 9; i += 3) expected += QString::number(records[static_cast<size_t>(i)].id) + "\n";
  expected += "found 3 ";
  QString out, err;
  for (const QString& given : {QString::fromUtf8("Treffer f\xC3\xBCr Zo\xC3\xAB"), QString::fromUtf8("TREFFER F\xC3\x9CR ZO\xC3\x8B"),
                               QString::number(queryId)}) {
    SCOPED_TRACE(given.toStdString());
    EXPECT_EQ(run(given, &out, &err), 0) << err.toStdString();
    EXPECT_TRUE(out.startsWith(expected)) << out.toStdString();
  }
  EXPECT_EQ(run("Treffer", &out, &err), 2);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(err.contains(QString::number(queryId) + QString::fromUtf8(" \"Treffer f\xC3\xBCr Zo\xC3\xAB\""))) << err.toStdString();
}

// qendb tests a rule set of stored fields and constants itself, on Qt Core, and hands one that
// needs the scripts or the sheets (formulas, text formulas, variables, derived fields) to
// qendb-full: either way the output is the full tool's. A copy of qendb with no qendb-full
// beside it shows which rule sets it ran itself: those still work, the others cannot be run.
TEST_F(QendbQueryTest, TheFrontGivesTheFullToolsAnswerAndHandsOverWhatItCannotTest) {
  static const char* const kNames[] = {"Alpha", "beta", "Gamma kalo", "delta"};
  Fill(24, [](int i) {
    const std::string name = kNames[i % 4];
    char day[32];
    std::snprintf(day, sizeof day, "2024-01-%02d", i + 1);
    return std::vector<std::pair<int32_t, std::string>>{
        {kName, name}, {kAmount, std::to_string(i)}, {kDay, day}, {kOther, i % 3 == 0 ? "" : i % 3 == 1 ? "x" : name}};
  });
  Engine& e = Eng();
  ASSERT_TRUE(e.neSaveHead());
  ASSERT_TRUE(e.neSaveAllFR());
  e.CloseStoreFile();
  const FunctionTableLoad load = ccLoadFunctionTableFrom(QString::fromStdString(SourceRoot()), QStringLiteral("eng"));
  ASSERT_TRUE(load.ok) << load.problem;
  CompiledFormula less;
  ASSERT_EQ(ccCompile("f(11)-1", less).code, kCompileGood);
  Rule formula = MakeRule(-101, 1, "05");
  formula.secondText = Base64Encode(neMakeFormulaValue("f(11)-1", less));

  const QString front = QStringLiteral(QENDB_EXE);
  const QString full = QFileInfo(front).dir().filePath(QStringLiteral("qendb-full"));
  const QString alone = QString::fromStdString(Path("alone"));
  ASSERT_TRUE(QDir().mkpath(alone));
  const QString aloneFront = QDir(alone).filePath(QStringLiteral("qendb"));
  ASSERT_TRUE(QFile::copy(front, aloneFront));
  auto run = [&](const QString& program, const Rule& rule, QString* out) {
    RuleSet rs;
    rs.formId = kTestForm;
    rs.rules = {Rule{}, rule};
    rs.ruleCount = 2;
    QProcess p;
    p.start(program, {"--program-folder", QString::fromStdString(SourceRoot()), "query", QString::fromStdString(path_),
                      QString::fromLatin1(RuleSetToText(rs).c_str())});
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    *out = QString::fromLatin1(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  };
  const std::string other = std::to_string(kOther);
  struct Case {
    const char* what;
    Rule rule;
    int found;         // -1: as the full tool finds
    bool engineAlone;  // qendb tests it itself
  } cases[] = {
      {"text contains, either case", MakeRule(kName, 4, "0KALO"), 6, true},
      {"text equal", MakeRule(kName, 3, "0BETA"), 6, true},
      {"text begins", MakeRule(kName, 5, "0al"), 6, true},
      {"text does not end", MakeRule(kName, -6, "0a"), 6, true},
      {"text greater (character codes)", MakeRule(kName, 1, "0Gamma"), 18, true},
      {"number greater", MakeRule(kAmount, 1, "120"), 3, true},
      {"number less", MakeRule(kAmount, 2, "13"), 3, true},
      {"date after", MakeRule(kDay, 1, "020.1.2024"), 4, true},
      {"empty", MakeRule(kOther, 3, "0"), 8, true},
      {"another field", MakeRule(kName, 3, "3" + other), 8, true},
      {"a question, not asked", MakeRule(kOther, 3, "2Which?"), 8, true},
      {"text formula", MakeRule(kName, 3, "0[Name]"), -1, false},
      {"variable", MakeRule(kName, 3, "0[$who]"), -1, false},
      {"formula on the left", formula, 17, false},
      {"derived field", MakeRule(kLink, 3, "0"), -1, false},
  };
  for (const Case& c : cases) {
    QString ours, theirs, byItself;
    ASSERT_EQ(run(full, c.rule, &theirs), 0) << c.what;
    EXPECT_EQ(run(front, c.rule, &ours), 0) << c.what;
    EXPECT_EQ(ours, theirs) << c.what;
    if (c.found >= 0) {
      EXPECT_TRUE(ours.contains("found " + QString::number(c.found) + " ")) << c.what << ours.toStdString();
    }
    EXPECT_EQ(run(aloneFront, c.rule, &byItself), c.engineAlone ? 0 : 1) << c.what;
    EXPECT_EQ(byItself, c.engineAlone ? theirs : QString()) << c.what;
  }
}

}  // namespace
}  // namespace qen::test
