// The rule-set grid editor: rows, buttons, add/delete/brackets, the rule buffer, and a rule
// set built through the editor that the engine runs.
#include <QPushButton>
#include <deque>

#include "app/core/language_texts.h"
#include "app/sheets/rules_grid.h"
#include "app/sheets/tests/sheet_fixture.h"

namespace qen::test {
namespace {

class RulesGridTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    RuleBuffer().clear();
    // The rule editor answers from a queue of rules (field, operator, operand).
    QHosts().editRule = [this](Rule& rule, int32_t, bool) {
      if (edits.empty()) return false;
      const Rule next = edits.front();
      edits.pop_front();
      rule.fieldId = next.fieldId;
      rule.op = next.op;
      rule.operand = next.operand;
      return true;
    };
  }
  static std::vector<std::string> Keys(const ui::RecordGrid& grid) {
    std::vector<std::string> keys;
    for (int p = 0; p < grid.rowCount(); ++p) keys.push_back(tsRulesRowKey(grid, p));
    return keys;
  }
  static std::string Text(const ui::RecordGrid& grid, int p) { return grid.cell(p, 0).toString().toStdString(); }
  static std::string P(const std::string& k, int v) { return k + std::string(1, kPropSep) + std::to_string(v); }
  // A rule set as the program makes them: its first rule is the comment rule.
  static int32_t Set(const std::vector<Rule>& rules, const std::string& headerProps = "") {
    return MakeRuleSet(rules, P("comment", 1) + (headerProps.empty() ? "" : std::string(1, kPropSep) + headerProps));
  }
  std::deque<Rule> edits;
};

TEST_F(RulesGridTest, RowsOfBracketsAndConnectors) {
  struct Case {
    std::string propsA;
    std::vector<std::string> keys;
  };
  const std::vector<Case> cases = {
      {P("br_c", 1) + kPropSep + P("br_o", 1), {"comm0", "rule1", "br_c1", "isor1", "br_o1", "rule2"}},
      {P("br_c", 1), {"comm0", "rule1", "br_c1", "rule2"}},
      {"", {"comm0", "rule1", "rule2"}},
  };
  for (const Case& c : cases) {
    const int32_t id = Set({MakeRule(kName, 3, "0a", c.propsA), MakeRule(kAmount, 1, "05")});
    ui::RecordGrid grid;
    tsRulesFill(grid, RuleSetOf(id));
    EXPECT_EQ(Keys(grid), c.keys);
  }
  // The connector of A goes on the ")" row when no "(" follows; the last rule has none.
  const int32_t id = Set({MakeRule(kName, 3, "0a", P("br_c", 1)), MakeRule(kAmount, 1, "05")});
  ui::RecordGrid grid;
  tsRulesFill(grid, RuleSetOf(id));
  EXPECT_EQ(Text(grid, 2), ")   " + txtGetBytes(2600, 0));
  EXPECT_EQ(Text(grid, 3), RuleToText(kTestForm, RuleSetOf(id).rules[2]));
}

TEST_F(RulesGridTest, ButtonsFollowTheCurrentRow) {
  RuleSet empty;
  empty.formId = kTestForm;
  RulesEditor editor;
  editor.setRuleSet(&empty);
  ASSERT_EQ(Keys(editor.grid()), std::vector<std::string>{"comm0"});
  EXPECT_EQ(empty.ruleCount, 1);
  auto enabled = [&] {
    std::string e;
    for (int i = 2; i <= 6; ++i) e += editor.ruleButt(i)->isEnabled() ? "1" : "0";
    return e;
  };
  EXPECT_EQ(enabled(), "00010");
  const int32_t id = Set({MakeRule(kName, 3, "0a", P("br_c", 1) + kPropSep + P("br_o", 1)),
                                  MakeRule(kAmount, 1, "05"), MakeRule(kOther, 3, "0x")});
  editor.setRuleSet(&RuleSetOf(id));
  struct Step {
    std::string key, buttons;  // edit, delete, and/or, (, )
  };
  for (const Step& s : {Step{"rule1", "11111"}, Step{"br_c1", "11111"}, Step{"isor1", "10111"}, Step{"br_o1", "11111"},
                        Step{"rule3", "11011"}, Step{"comm0", "00010"}}) {
    tsRulesSelectKey(editor.grid(), s.key);
    editor.tsRulesUpdateButtons();
    EXPECT_EQ(enabled(), s.buttons) << s.key;
  }
}

TEST_F(RulesGridTest, DeletingARuleHandsOnItsBrackets) {
  const int32_t id = Set({MakeRule(kName, 3, "0a", P("br_o", 0)),
                                  MakeRule(kAmount, 1, "05", P("br_c", 1) + kPropSep + P("isor", 1)),
                                  MakeRule(kOther, 3, "0x")},
                                 P("br_o", 1));
  RulesEditor editor;
  editor.setRuleSet(&RuleSetOf(id));
  tsRulesSelectKey(editor.grid(), "rule2");
  editor.tsRulesAction(3);
  RuleSet& rs = RuleSetOf(id);
  ASSERT_EQ(rs.ruleCount, 3);
  EXPECT_EQ(ParGet(rs.rules[1].props, "br_c"), "1");
  EXPECT_EQ(ParGet(rs.rules[1].props, "isor"), "1");
  bool ok = false;
  CheckRuleBrackets(rs, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(editor.grid().model()->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(200, 255, 200));
  // A rule with a bracket of its own does not take over: the ")" goes, the status turns red.
  ParSet(rs.rules[0].props, "br_o", "2");
  ParSet(rs.rules[1].props, "br_o", "1");
  editor.setRuleSet(&rs);
  tsRulesSelectKey(editor.grid(), "rule2");
  editor.tsRulesAction(3);
  CheckRuleBrackets(rs, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(editor.grid().model()->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 200, 200));
  // Delete on a "(" row takes one bracket away.
  tsRulesSelectKey(editor.grid(), "br_o0");
  editor.tsRulesAction(3);
  EXPECT_EQ(ParGet(rs.rules[0].props, "br_o"), "1");
}

TEST_F(RulesGridTest, AddAppendsOrFollowsTheCurrentRuleInsideItsBrackets) {
  const int32_t id = Set({MakeRule(kName, 3, "0a", P("br_c", 1))}, P("br_o", 1));
  RulesEditor editor;
  editor.setRuleSet(&RuleSetOf(id));
  RuleSet& rs = RuleSetOf(id);
  editor.grid().setCurrentRow(-1);
  editor.grid().selectionModel()->clearCurrentIndex();
  edits.push_back(MakeRule(kAmount, 1, "05"));
  editor.tsRulesAddRule("");
  ASSERT_EQ(rs.ruleCount, 3);
  EXPECT_EQ(rs.rules[2].fieldId, kAmount);
  EXPECT_EQ(tsRulesCurrentKey(editor.grid()), "rule2");
  // Added after rule 1, the new rule takes over rule 1's closing bracket.
  tsRulesSelectKey(editor.grid(), "rule1");
  edits.push_back(MakeRule(kOther, 3, "0x"));
  editor.tsRulesAddRule("");
  EXPECT_EQ(rs.rules[2].fieldId, kOther);
  EXPECT_EQ(ParGet(rs.rules[1].props, "br_c"), "0");
  EXPECT_EQ(ParGet(rs.rules[2].props, "br_c"), "1");
  // A formula condition is added whatever the formula editor was left with.
  edits.push_back(MakeRule(-101, 3, "01"));
  editor.tsRulesAddRule("formula");
  EXPECT_EQ(rs.ruleCount, 5);
  // A cancelled editor adds nothing.
  editor.tsRulesAddRule("");
  EXPECT_EQ(rs.ruleCount, 5);
}

TEST_F(RulesGridTest, CopyAndPasteBetweenRuleSets) {
  const int32_t x = Set({MakeRule(kName, 3, "0a"), MakeRule(kAmount, 1, "05", P("br_c", 1)),
                                 MakeRule(kOther, 3, "0x")},
                                P("br_o", 1));
  const int32_t y = Set({MakeRule(kDay, 3, "0d", P("br_c", 1))}, P("br_o", 1));
  RulesEditor editor;
  editor.setRuleSet(&RuleSetOf(x));
  EXPECT_FALSE(editor.ruleBuffButt(2)->isEnabled());
  ui::RecordGrid& grid = editor.grid();
  grid.selectRange(2, 4);  // rule1, rule2 and its ")" row, which is no rule row
  editor.tsRulesBuffer("copy");
  ASSERT_EQ(RuleBuffer().size(), 2u);
  EXPECT_EQ(ParGet(RuleBuffer()[1].props, "br_c"), "0");
  EXPECT_TRUE(editor.ruleBuffButt(2)->isEnabled());

  editor.setRuleSet(&RuleSetOf(y));
  tsRulesSelectKey(editor.grid(), "rule1");
  editor.tsRulesBuffer("paste");
  RuleSet& ys = RuleSetOf(y);
  ASSERT_EQ(ys.ruleCount, 4);
  EXPECT_EQ(ys.rules[1].fieldId, kDay);
  EXPECT_EQ(ys.rules[2].fieldId, kName);
  EXPECT_EQ(ys.rules[3].fieldId, kAmount);
  EXPECT_EQ(ParGet(ys.rules[1].props, "br_c"), "0");
  EXPECT_EQ(ParGet(ys.rules[3].props, "br_c"), "1");  // the bracket moved to the last pasted rule
  bool ok = false;
  CheckRuleBrackets(ys, ok);
  EXPECT_TRUE(ok);

  // Pasting into a nearly full set stops at the limit and gives the brackets back.
  std::vector<Rule> many;
  for (int i = 0; i < 30; ++i) many.push_back(MakeRule(kName, 3, "0n"));
  many.back().props = P("br_c", 1);
  const int32_t full = Set(many, P("br_o", 1));
  editor.setRuleSet(&RuleSetOf(full));
  tsRulesSelectKey(editor.grid(), "rule30");
  ExpectBoxes(1);
  editor.tsRulesBuffer("paste");
  RuleSet& fs = RuleSetOf(full);
  EXPECT_EQ(fs.ruleCount, 32);
  CheckRuleBrackets(fs, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(ParGet(fs.rules[30].props, "br_c"), "1");
  // Nothing selected: the buffer empties and paste is off.
  editor.grid().clearRowSelection();
  editor.tsRulesBuffer("copy");
  EXPECT_TRUE(RuleBuffer().empty());
  EXPECT_FALSE(editor.ruleBuffButt(2)->isEnabled());
}

TEST_F(RulesGridTest, ARuleSetBuiltInTheEditorFindsTheExpectedRecords) {
  struct Data {
    int amount;
    const char *name, *other;
    bool expected;
  };
  const std::vector<Data> data = {{5, "a", "x", true},   {20, "a", "y", true}, {20, "b", "y", false},
                                  {5, "a", "y", false},  {15, "A", "z", true}, {11, "a", "x", true},
                                  {3, "b", "q", false}};
  std::vector<DbRecord> records;
  std::vector<int32_t> ids;
  for (const Data& d : data) {
    records.push_back(MakeRecord({{kAmount, std::to_string(d.amount)}, {kName, d.name}, {kOther, d.other}}));
    ids.push_back(records.back().id);
  }
  List(kTopFolderId, ids);
  // (Amount > 10 AND Name = a) OR Other = x
  const int32_t id = AddRuleSet(kTestForm);
  RulesEditor editor;
  editor.resize(520, 260);
  editor.setRuleSet(&RuleSetOf(id));
  edits = {MakeRule(kAmount, 1, "010"), MakeRule(kName, 3, "0a"), MakeRule(kOther, 3, "0x")};
  editor.tsRulesAction(0);
  editor.tsRulesAction(0);
  editor.tsRulesAction(0);
  tsRulesSelectKey(editor.grid(), "comm0");
  editor.tsRulesAction(5);
  tsRulesSelectKey(editor.grid(), "rule2");
  editor.tsRulesAction(6);
  tsRulesSelectKey(editor.grid(), "br_c2");
  editor.tsRulesAction(4);
  EXPECT_EQ(Keys(editor.grid()), (std::vector<std::string>{"comm0", "br_o0", "rule1", "rule2", "br_c2", "rule3"}));
  // The text the editor's rule set is stored as runs the same way.
  RuleSet reread;
  ASSERT_TRUE(RuleSetFromText(reread, RuleSetToText(RuleSetOf(id)), false));
  RuleSetOf(id) = reread;
  QueryRun run;
  ASSERT_TRUE(ExecuteQuery(kTopFolderId, false, id, -1, {}, run, nullptr, true, false, 0));
  std::set<int32_t> found(run.ids.begin(), run.ids.end()), expected;
  for (size_t i = 0; i < data.size(); ++i)
    if (data[i].expected) expected.insert(ids[i]);
  EXPECT_EQ(found, expected);
  editor.setRuleSet(&RuleSetOf(id));
  EXPECT_TRUE(ui::test::saveGallery(editor, "RulesEditor"));
  // Without a rule set the editor is empty and inactive.
  editor.setRuleSet(nullptr);
  EXPECT_FALSE(editor.isEnabled());
  EXPECT_EQ(editor.grid().rowCount(), 0);
}

}  // namespace
}  // namespace qen::test
