// Compiling rule sets into condition trees and testing records: precedence and brackets,
// operators, questions, fixed and context records, store-ready marks and the limits.
#include <functional>

#include "app/core/language_texts.h"
#include "app/formula/builtin_functions.h"
#include "app/formula/compiler.h"
#include "app/formula/formula_host.h"
#include "app/formula/function_table.h"
#include "app/core/text_lookup.h"
#include "app/engine/tests/database_samples.h"
#include "app/engine/tests/query_fixture.h"
#include "platform/dialogs/dialogs.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using platform::dialogs::Kind;
using platform::dialogs::ScriptedAnswers;

class ConditionsTest : public QueryTest {
 protected:
  // Compiles without a context record (-1). Questions are answered from the list, not by dialogs
  // as in the test that passes true. A failed compile is reported but does not stop the test.
  bool Holds(int32_t ruleSetId, const DbRecord& r, std::vector<std::string> answers = {}) {
    ConditionTree tree = CompileRuleSet(RuleSetOf(ruleSetId), -1, answers, false, nullptr);
    EXPECT_FALSE(tree.failed);
    return EvaluateCondition(r, tree, nullptr);
  }
};

// Gives no property at all for false instead of isor 0. The isor of a rule joins it to the rule
// after it.
std::string Or(bool isor) { return isor ? Props("isor", "1") : std::string(); }

TEST_F(ConditionsTest, AndBindsBeforeOrAndBracketsGroup) {
  // A: name is 1, B: other is 1, C: amount is 1 (numeric).
  std::vector<DbRecord> records;
  // m is a bit mask: bit 0 sets A, bit 1 B and bit 2 C, so the eight records cover each
  // combination. The amount 1.0 meets the operand 1 only when compared as a number.
  for (int m = 0; m < 8; ++m)
    records.push_back(MakeRecord({{kName, m & 1 ? "1" : "0"}, {kOther, m & 2 ? "1" : "0"}, {kAmount, m & 4 ? "1.0" : "0"}}));
  // The header holds the brackets opened before the first rule. On a rule, br_o opens brackets in
  // front of the next rule and br_c closes them behind the rule itself, so A and (B or C) has br_o
  // on A and br_c on C.
  struct Case {
    std::string name;
    std::string header;
    std::vector<std::string> props;  // of A, B, C
    std::function<bool(bool, bool, bool)> expected;
  } cases[] = {
      {"A or B and C", "", {Or(true), Or(false), ""}, [](bool a, bool b, bool c) { return a || (b && c); }},
      {"A and B or C", "", {Or(false), Or(true), ""}, [](bool a, bool b, bool c) { return (a && b) || c; }},
      {"A or B or C", "", {Or(true), Or(true), ""}, [](bool a, bool b, bool c) { return a || b || c; }},
      {"A and B and C", "", {"", "", ""}, [](bool a, bool b, bool c) { return a && b && c; }},
      {"(A or B) and C", Props("br_o", "1"), {Or(true), Props("br_c", "1"), ""},
       [](bool a, bool b, bool c) { return (a || b) && c; }},
      {"A and (B or C)", "", {Props("br_o", "1"), Or(true), Props("br_c", "1")},
       [](bool a, bool b, bool c) { return a && (b || c); }},
      {"((A or B)) and C", Props("br_o", "2"), {Or(true), Props("br_c", "2"), ""},
       [](bool a, bool b, bool c) { return (a || b) && c; }},
  };
  for (const Case& c : cases) {
    std::vector<Rule> rules = {MakeRule(kName, 3, "01", c.props[0]), MakeRule(kOther, 3, "01", c.props[1]),
                               MakeRule(kAmount, 3, "01", c.props[2])};
    // The isor of a rule with brackets comes along with them.
    if (c.name == "(A or B) and C") ParSet(rules[0].props, "isor", "1");
    if (c.name == "A and (B or C)") ParSet(rules[1].props, "isor", "1");
    if (c.name == "((A or B)) and C") ParSet(rules[0].props, "isor", "1");
    const int32_t id = MakeRuleSet(rules, c.header);
    // With m = 1 only A is true: A or B and C gives true, (A or B) and C gives false, so this
    // record tells the two groupings apart.
    for (int m = 0; m < 8; ++m)
      EXPECT_EQ(Holds(id, records[static_cast<size_t>(m)]), c.expected(m & 1, m & 2, m & 4)) << c.name << " " << m;
  }
}

TEST_F(ConditionsTest, OperatorsCompareAsTheirModeSays) {
  DbRecord r = MakeRecord({{kName, "Beta"}, {kOther, "b"}, {kAmount, "10"}, {kDay, "1999-12-31"}});
  // The first character of an operand is its kind: 0 a constant, 3 a field of the same record. So
  // 01.1.2000 is the constant 1.1.2000. Operators 1 to 6 are greater, less, equal, contains,
  // begins with and ends with; a minus sign negates. As text, 10 would not be greater than 9.
  struct Case {
    int32_t field;
    int16_t op;
    std::string operand;
    bool expected;
  } cases[] = {
      {kName, 4, "0", true},          // contains the empty text
      {kName, 4, "0ET", true},        // ignoring case
      {kName, 5, "0betamax", false},  // longer than the value
      {kName, 5, "0BE", true},
      {kName, 6, "0TA", true},
      {kName, 3, "0BETA", true},      // equal ignores case
      {kOther, 1, "0B", true},        // greater than compares character codes
      {kOther, 2, "0B", false},
      {kAmount, 1, "09", true},       // numbers compare as numbers
      {kAmount, 3, "010.0", true},
      {kName, -4, "0z", true},        // negation
      {kName, 9, "0Beta", false},     // unknown operator
      {kDay, 2, "01.1.2000", true},   // dates compare as dates
      {kDay, 1, "02000-01-01", false},
      {kDay, 4, "01999-", true},      // an old "year is" condition
      {kName, 3, "3" + std::to_string(kName), true},  // another field of the record
      {kName, 3, "3" + std::to_string(kOther), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Holds(MakeRuleSet({MakeRule(c.field, c.op, c.operand)}), r), c.expected)
        << c.field << " " << c.op << " " << c.operand;

  // Only the header: true for every record of the form, false for others.
  const int32_t none = MakeRuleSet({});
  EXPECT_TRUE(Holds(none, r));
  DbRecord stranger = MakeRecord({{kName, "Beta"}}, 99);
  EXPECT_FALSE(Holds(none, stranger));
}

TEST_F(ConditionsTest, QuestionsAreAskedOncePerTitle) {
  DbRecord r = MakeRecord({{kName, "Ann"}, {kOther, "ann"}});
  // The whole operand Who? (kind 2) and the <# #> part inside a constant are one question, as case
  // and outer blanks in the title do not count. With Part that makes two questions for three
  // rules.
  const int32_t id = MakeRuleSet({MakeRule(kName, 3, "2Who?"), MakeRule(kOther, 3, "0<#  who? #>"),
                                  MakeRule(kName, 4, "0[?Part]")});
  {
    ScriptedAnswers script;
    script.Add(Answer::Text("ANN")).Add(Answer::Text("n")).Add(Answer::Text("unused"));
    ConditionTree tree = CompileRuleSet(RuleSetOf(id), -1, {}, true, nullptr);
    EXPECT_FALSE(tree.failed);
    EXPECT_TRUE(tree.questionAsked);
    // Two of the three answers are used: ANN equals both fields ignoring case, and n is contained
    // in Ann.
    EXPECT_EQ(script.Remaining(), 1);
    EXPECT_TRUE(EvaluateCondition(r, tree, nullptr));
  }
  {
    ScriptedAnswers script;
    script.Add(Answer::Cancel());
    EXPECT_TRUE(CompileRuleSet(RuleSetOf(id), -1, {}, true, nullptr).failed);
  }
  // Answers given in advance, in the order of the distinct questions.
  EXPECT_TRUE(Holds(id, r, {"ann", "An"}));
  EXPECT_FALSE(Holds(id, r, {"ann", "x"}));

  // An empty answer to a question that may be skipped makes its OR group true.
  Rule question = MakeRule(kName, 3, "2Name", Props("skip_if_empty", "1"));
  ParSet(question.props, "isor", "1");
  const int32_t skip = MakeRuleSet({question, MakeRule(kName, 3, "0nobody")});
  // Ann equals neither the empty text nor nobody, so only the skip can make this true. With bob
  // the answer is compared as usual.
  EXPECT_TRUE(Holds(skip, r, {""}));
  EXPECT_FALSE(Holds(skip, r, {"bob"}));
}

TEST_F(ConditionsTest, FixedAndContextRecordsGiveConstants) {
  DbRecord a = MakeRecord({{kName, "Ann"}});
  DbRecord b = MakeRecord({{kName, "Bob"}, {kOther, "Ann"}});
  const std::string amp = "&";
  // Kind 4 names a form and a field of the context record, whose id is the second argument of
  // CompileRuleSet. With a as context the operand becomes Ann, which is what b has in its other
  // field.
  const int32_t ctx = MakeRuleSet({MakeRule(kOther, 3, "4" + std::to_string(kTestForm) + amp + std::to_string(kName))});
  ConditionTree withA = CompileRuleSet(RuleSetOf(ctx), a.id, {}, false, nullptr);
  EXPECT_TRUE(EvaluateCondition(b, withA, nullptr));
  ConditionTree noContext = CompileRuleSet(RuleSetOf(ctx), -1, {}, false, nullptr);
  EXPECT_FALSE(EvaluateCondition(b, noContext, nullptr));

  const int32_t fixed = MakeRuleSet({MakeRule(
      kOther, 3, "5" + std::to_string(a.id) + amp + std::to_string(kTestForm) + amp + std::to_string(kName))});
  EXPECT_TRUE(Holds(fixed, b));
  // Holds also expects the compile to succeed, so a form that does not fit the record gives a
  // condition that is not met, not a refused rule set.
  const int32_t wrongForm = MakeRuleSet({MakeRule(
      kOther, 3, "5" + std::to_string(a.id) + amp + "77" + amp + std::to_string(kName))});
  EXPECT_FALSE(Holds(wrongForm, b));
}

TEST_F(ConditionsTest, StoreReadyMarksOnlyWhatTheStoreDecidesAlike) {
  struct Case {
    Rule rule;
    int16_t ready;
  } cases[] = {
      {MakeRule(kName, 3, "0x"), 1},
      {MakeRule(kAmount, 1, "01,5"), 1},
      {MakeRule(kName, 4, "3" + std::to_string(kOther)), 1},
      {MakeRule(kName, 1, "0x"), 0},                          // text order differs in case
      {MakeRule(kCalc, 3, "05"), 0},                          // formula field
      {MakeRule(kLink, 3, "0x"), 0},                          // record link
      {MakeRule(kName, 3, "3" + std::to_string(kCalc)), 0},   // derived field on the right
      {MakeRule(kName, 3, "0[Name] text"), 0},                // text formula
  };
  for (const Case& c : cases) {
    ConditionTree tree = CompileRuleSet(RuleSetOf(MakeRuleSet({c.rule})), -1, {}, false, nullptr);
    ASSERT_EQ(tree.groups[0].entries.size(), 1u);
    EXPECT_EQ(tree.groups[0].entries[0].storeReady, c.ready) << c.rule.operand;
  }
  ConditionTree t = CompileRuleSet(RuleSetOf(MakeRuleSet({MakeRule(kAmount, 1, "01,5")})), -1, {}, false, nullptr);
  // text[1] is the right side. The decimal comma of the operand has become a point.
  EXPECT_EQ(t.groups[0].entries[0].text[1], "1.5");
  // Constants on both sides are decided at once.
  ConditionTree k = CompileRuleSet(RuleSetOf(MakeRuleSet({MakeRule(-1, 3, "0")})), -1, {}, false, nullptr);
  // Field -1 takes nothing from a record and equals the empty constant, so the entry is settled
  // while compiling.
  EXPECT_EQ(k.groups[0].entries[0].alwaysTrue, 1);
}

TEST_F(ConditionsTest, BracketsOutOfBoundsFailWithAMessage) {
  DbRecord r = MakeRecord({{kName, "x"}});
  // Builds kMaxRules - 1 rules joined by Or, where the first ones open one bracket each and the
  // last closes them all. Opens and closes match while levels is no more than the number of rules,
  // so 30 levels fail for their depth, not for imbalance.
  auto nested = [](int levels) {
    std::vector<Rule> rules;
    for (int i = 0; i < kMaxRules - 1; ++i) {
      Rule rule = MakeRule(kName, 3, "0x", Or(true));
      if (i < levels) ParSet(rule.props, "br_o", "1");
      if (i == kMaxRules - 2) ParSet(rule.props, "br_c", std::to_string(levels));
      rules.push_back(rule);
    }
    return rules;
  };
  // 32 rules with a dozen bracket levels compile and hold.
  const int32_t ok = MakeRuleSet(nested(12));
  EXPECT_TRUE(Holds(ok, r));
  // In the last two cases the rule closes as many brackets as the header opens, so the sum alone
  // would accept them; the huge or negative count itself has to be refused.
  struct Case {
    std::string name;
    std::vector<Rule> rules;
    std::string header;
  } cases[] = {
      {"30 levels", nested(30), ""},
      {"unbalanced", {MakeRule(kName, 3, "0x", Props("br_o", "1")), MakeRule(kName, 3, "0x")}, ""},
      {"closing first", {MakeRule(kName, 3, "0x", Props("br_c", "1"))}, Props("br_o", "0")},
      {"huge count", {MakeRule(kName, 3, "0x", Props("br_c", "2000000000"))}, Props("br_o", "2000000000")},
      {"negative", {MakeRule(kName, 3, "0x", Props("br_c", "-1"))}, Props("br_o", "-1")},
  };
  for (const Case& c : cases) {
    ScriptedAnswers script;
    // Answers the message box of the refusal; nothing remains in the script only if the box was
    // shown.
    script.Add(Answer::Press(1));
    ConditionTree tree = CompileRuleSet(RuleSetOf(MakeRuleSet(c.rules, c.header)), -1, {}, false, nullptr);
    EXPECT_TRUE(tree.failed) << c.name;
    EXPECT_EQ(script.Remaining(), 0) << c.name;
    EXPECT_FALSE(EvaluateCondition(r, tree, nullptr)) << c.name;
  }
  // Starts as false, so the last check proves that CheckRuleBrackets sets it. A set without rules
  // counts as balanced.
  bool balanced = false;
  EXPECT_EQ(CheckRuleBrackets(RuleSetOf(MakeRuleSet({})), balanced), txtGetBytes(1290, 0));
  EXPECT_TRUE(balanced);
}

// A rule set whose brackets do not balance is refused with its conditions spelled out, so
// that the user sees which list to mend.
TEST_F(ConditionsTest, AnUnbalancedRuleSetIsNamedByItsConditions) {
  ScriptedAnswers script;
  script.Add(Answer::Press(1));
  // The first rule opens a bracket in front of the second and nothing closes it. In the expected
  // message the bracket after Items pairs with the final one; the one after the inner And is left
  // over.
  const int32_t id = MakeRuleSet({MakeRule(kName, 3, "0x", Props("br_o", "1")), MakeRule(kName, 3, "0y")});
  EXPECT_TRUE(CompileRuleSet(RuleSetOf(id), -1, {}, false, nullptr).failed);
  ASSERT_EQ(script.Log().size(), 1u);
  EXPECT_EQ(script.Log()[0].text.toStdString(),
            "The conditions of \"Items And ([Name] is equal to \"x\" And (  [Name] is equal to \"y\")\" cannot be "
            "used: Brackets are not balanced");
}

TEST_F(ConditionsTest, FormulaOperandsAreEvaluatedPerRecordWithoutRecordingDependencies) {
  RegisterEngineFormulaHost();
  const FunctionTableLoad load =
      ccLoadFunctionTableFrom(QString::fromStdString(SourceRoot()), QStringLiteral("eng"));
  ASSERT_TRUE(load.ok) << load.problem;
  DbRecord low = MakeRecord({{kAmount, "3"}});
  DbRecord high = MakeRecord({{kAmount, "6"}});
  CompiledFormula twice;
  ASSERT_EQ(ccCompile("f(11)*2", twice).code, kCompileGood);
  // Field -101 takes the left side from the formula in secondText. The formula doubles the amount:
  // 3 gives 6 and 6 gives 12, and only 12 is greater than 10.
  Rule rule = MakeRule(-101, 1, "010");
  rule.secondText = Base64Encode(neMakeFormulaValue("f(11)*2", twice));
  const int32_t id = MakeRuleSet({rule});
  // An empty table and a cleared flag at the start let the checks at the end show what compiling
  // and evaluating left behind.
  ChangeLinkTable.clear();
  ChangeLinkSuspend = false;
  ConditionTree tree = CompileRuleSet(RuleSetOf(id), -1, {}, false, nullptr);
  EXPECT_EQ(tree.groups[0].entries[0].storeReady, 0);
  EXPECT_FALSE(EvaluateCondition(low, tree, nullptr));
  EXPECT_TRUE(EvaluateCondition(high, tree, nullptr));
  EXPECT_TRUE(ChangeLinkTable.empty());
  EXPECT_FALSE(ChangeLinkSuspend);
  SetFormulaHost(nullptr);
}

}  // namespace
}  // namespace qen::test
