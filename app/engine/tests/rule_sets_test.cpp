// Rule-set texts of both layouts, the conversion of old rules, editing, readable texts,
// and texts from damaged files.
#include <algorithm>

#include "app/core/language_texts.h"
#include "app/core/text_lookup.h"
#include "app/engine/tests/format_writer.h"
#include "app/engine/tests/query_fixture.h"
#include "platform/dialogs/dialogs.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using platform::dialogs::ScriptedAnswers;

// Adds no members of its own. The tests lean on the state QueryTest leaves: kTestForm is the first
// form, and the engine holds no rule sets yet, since TableOperations expects its third one at
// index 2.
class RuleSetsTest : public QueryTest {};

// Separates the fields of a rule-set text, so n fields hold n - 1 of these bytes.
const std::string S(1, '\x05');

// Puts S between the parts and none after the last. An empty part still takes its place as an
// empty field, which the fixed field order depends on.
std::string Join(const std::vector<std::string>& parts) {
  std::string t;
  for (size_t i = 0; i < parts.size(); ++i) t += (i ? S : "") + parts[i];
  return t;
}

TEST_F(RuleSetsTest, CurrentTextsRoundTripByteForByte) {
  RuleSet rs;
  rs.formId = 1;
  rs.id = 42;
  rs.flags = true;
  rs.name = "42RuleSet";
  rs.props = "\x01x\x02\xe9";
  // The props literal is split after \x01 because a hex escape swallows all hex digits that
  // follow, so "\x011" would not be the byte 1 and then the digit 1.
  rs.rules = {MakeRule(0, 0, "", "br_o\x01" "1\x02"), MakeRule(kName, -4, "0ab\xe9"),
              MakeRule(kAmount, 1, "3" + std::to_string(kOther))};
  rs.rules[1].secondText = "left";
  rs.ruleCount = 3;
  const std::string text = RuleSetToText(rs);
  // The leading -10 marks the current layout; the old texts below begin with the form id instead.
  EXPECT_EQ(text.substr(0, 4), "-10" + S);
  EXPECT_EQ(text.front(), '-');
  // Eight header fields have 7 separators between them, and each rule adds five fields with one
  // separator before each: 7 + 5 * 3 = 22.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\x05'), 7 + 5 * 3);
  RuleSet back;
  ASSERT_TRUE(RuleSetFromText(back, text, false));
  EXPECT_EQ(RuleSetToText(back), text);
  EXPECT_EQ(back.ruleCount, 3);
  EXPECT_EQ(back.rules[1].operand, "0ab\xe9");
  EXPECT_EQ(back.rules[1].secondText, "left");
  EXPECT_EQ(back.rules[1].op, -4);

  // Only the header rule.
  const std::string headerOnly = Join({"-10", "1", "5", "False", "n", "0", "", "1", "0", "0", "", "", ""});
  ASSERT_TRUE(RuleSetFromText(back, headerOnly, false));
  EXPECT_EQ(back.ruleCount, 1);
  EXPECT_EQ(RuleSetToText(back), headerOnly);
}

TEST_F(RuleSetsTest, OldTextsGetAHeaderAndTheirOrMode) {
  // The old layout has seven header fields, the fifth being the OR flag, and only four per rule:
  // field, operator, second text and the operand in Base64.
  const std::string old = Join({"5", "7", "False", "old", "True", "", "2", std::to_string(kName), "3", "",
                                Base64Encode("0abc"), std::to_string(kAmount), "1", "", Base64Encode("15\x08")});
  RuleSet rs;
  ASSERT_TRUE(RuleSetFromText(rs, old, false));
  EXPECT_EQ(rs.formId, 5);
  EXPECT_EQ(rs.id, 7);
  EXPECT_EQ(rs.name, "old");
  // Two stored rules become three, because a header rule is put in front and the others move up by
  // one.
  ASSERT_EQ(rs.ruleCount, 3);
  EXPECT_EQ(rs.rules[0].fieldId, 0);
  EXPECT_EQ(ParGet(rs.rules[0].props, "comment"), "1");
  EXPECT_EQ(ParGet(rs.rules[1].props, "isor"), "1");
  EXPECT_EQ(ParGet(rs.rules[2].props, "isor"), "1");
  // The byte \x08 at the end of an old operand is a flag, not text: it is cut off and returns as
  // skip_if_empty in the rule's properties.
  EXPECT_EQ(rs.rules[2].operand, "15");
  EXPECT_EQ(ParGet(rs.rules[2].props, "skip_if_empty"), "1");
  // Written back in the current layout, it reads the same.
  RuleSet again;
  ASSERT_TRUE(RuleSetFromText(again, RuleSetToText(rs), false));
  EXPECT_EQ(RuleSetToText(again), RuleSetToText(rs));
}

TEST_F(RuleSetsTest, OldOperatorsAreConvertedWithAMessage) {
  ScriptedAnswers script;
  // One answer for each of the three operators to be converted; Remaining() below shows that all
  // were used.
  script.Add(Answer::Press(1)).Add(Answer::Press(1)).Add(Answer::Press(1));
  const std::string old = Join({"1", "7", "False", "old", "False", "", "3",
                                std::to_string(kDay), "50", "", Base64Encode("01999"),
                                std::to_string(kName), "-51", "", Base64Encode("0ab"),
                                std::to_string(kName), "52", "", Base64Encode("3" + std::to_string(kOther))});
  RuleSet rs;
  ASSERT_TRUE(RuleSetFromText(rs, old, false));
  ASSERT_EQ(rs.ruleCount, 4);
  EXPECT_EQ(rs.rules[1].op, 4);
  EXPECT_EQ(rs.rules[1].operand, "01999-");  // matches the dates of 1999
  // A negative operator is the negated one, and conversion keeps the sign: -51 becomes -5 as 51
  // becomes 5.
  EXPECT_EQ(rs.rules[2].op, -5);
  EXPECT_EQ(rs.rules[3].op, 6);
  EXPECT_EQ(rs.rules[3].operand, "3" + std::to_string(kOther));
  EXPECT_EQ(script.Remaining(), 0);
  EXPECT_EQ(ParGet(rs.rules[1].props, "isor"), "");
}

TEST_F(RuleSetsTest, NestedOldRuleSetsBecomeBrackets) {
  const std::string inner = Join({"1", "0", "False", "in", "False", "", "2", std::to_string(kName), "3", "",
                                  Base64Encode("0x"), std::to_string(kOther), "3", "", Base64Encode("0y")});
  // The nested text sits in the second text of the -103 rule. Base64 keeps its separators from
  // being counted as fields of the outer text.
  const std::string outer = Join({"1", "8", "False", "out", "True", "", "2", std::to_string(kAmount), "3", "",
                                  Base64Encode("01"), "-103", "0", Base64Encode(inner), Base64Encode("0")});
  RuleSet rs;
  ASSERT_TRUE(RuleSetFromText(rs, outer, false));
  // The -103 entry leaves no rule of its own: the header, one outer rule and two inner ones make
  // 4.
  ASSERT_EQ(rs.ruleCount, 4);  // header, amount, name, other
  EXPECT_EQ(rs.rules[1].fieldId, kAmount);
  EXPECT_EQ(ParGetNum(rs.rules[1].props, "br_o"), 1);
  EXPECT_EQ(rs.rules[2].fieldId, kName);
  EXPECT_EQ(rs.rules[3].fieldId, kOther);
  EXPECT_EQ(ParGetNum(rs.rules[3].props, "br_c"), 1);
  EXPECT_EQ(ParGet(rs.rules[3].props, "isor"), "1");
  bool ok = false;
  CheckRuleBrackets(rs, ok);
  EXPECT_TRUE(ok);
}

TEST_F(RuleSetsTest, DamagedTextsAreRefusedWithAReason) {
  auto rules = [](int n, int per) {
    std::vector<std::string> f;
    for (int i = 0; i < n * per; ++i) f.push_back("0");
    return f;
  };
  // The count and the number of rules really present are given apart, so that a text can claim
  // more than it holds.
  auto current = [&](const std::string& count, int present) {
    std::vector<std::string> f = {"-10", "1", "2", "False", "n", "0", "", count};
    for (const auto& x : rules(present, 5)) f.push_back(x);
    return Join(f);
  };
  // Nesting an old text in itself, deeper than a rule set can hold.
  std::string nested = Join({"1", "0", "False", "n", "False", "", "1", "1", "3", "", Base64Encode("0a")});
  // Each pass makes the previous text the only rule of a new one, giving eight levels around the
  // innermost text.
  for (int i = 0; i < 8; ++i)
    nested = Join({"1", "0", "False", "n", "False", "", "1", "-103", "0", Base64Encode(nested), ""});
  struct Case {
    std::string name, text;
    bool ok;
    int16_t count;
  } cases[] = {
      {"empty", "", true, 0},
      {"two fields", "-10" + S + "1", true, 0},
      {"32 rules", current("32", 32), true, 32},
      {"33 rules", current("33", 33), false, 0},
      {"negative count", current("-1", 0), false, 0},
      {"huge count", current("99999999999", 1), false, 0},
      {"fields missing", current("3", 2), false, 0},
      {"old with 32 rules (33 with the header)", Join({"1", "0", "False", "n", "False", "", "32"}) + S +
           Join(rules(32, 4)), false, 0},
      {"nested too deep", nested, false, 0},
  };
  for (const Case& c : cases) {
    RuleSet rs;
    // A stale count, so a reader that returns without setting ruleCount is noticed, also for the
    // short texts that are accepted with 0 rules.
    rs.ruleCount = 9;
    std::string error;
    EXPECT_EQ(RuleSetFromText(rs, c.text, false, &error), c.ok) << c.name;
    EXPECT_EQ(rs.ruleCount, c.count) << c.name;
    EXPECT_LE(rs.rules.size(), static_cast<size_t>(kMaxRules)) << c.name;
    // A reason is given exactly when the text is refused.
    EXPECT_EQ(error.empty(), c.ok) << c.name;
  }
}

TEST_F(RuleSetsTest, EditingKeepsTheLimitAndPositions) {
  RuleSet rs;
  // The new set has no rules yet, so the four insertions below give four.
  InitRuleSet(rs, 999, 12);  // no such form: the first form
  EXPECT_EQ(rs.formId, kTestForm);
  EXPECT_EQ(rs.name, "12RuleSet");
  for (int i = 0; i < 4; ++i) {
    int32_t pos = i - 1;
    ASSERT_TRUE(InsertRule(rs, false, -1, pos, true));
  }
  EXPECT_EQ(rs.rules[0].fieldId, -1);
  rs.rules[2].fieldId = kName;
  int32_t pos = 10;
  // The third argument names the rule to copy, -1 meaning a fresh one. Position 10 is brought back
  // to the last index, 3, and the copy of rule 2 goes in after it, at 4.
  ASSERT_TRUE(InsertRule(rs, false, 2, pos, true));
  EXPECT_EQ(pos, 3);
  ASSERT_EQ(rs.ruleCount, 5);
  EXPECT_EQ(rs.rules[4].fieldId, kName);

  // The editor decides; cancelled: nothing inserted.
  QHosts().editRule = [](Rule& r, int32_t formIndex, bool) {
    r.fieldId = formIndex == 0 ? kAmount : -5;
    return r.op == 0;
  };
  pos = -1;
  ASSERT_TRUE(InsertRule(rs, false, -1, pos, false));
  EXPECT_EQ(rs.rules[0].fieldId, kAmount);
  rs.rules[1].op = 3;
  pos = 0;
  EXPECT_FALSE(InsertRule(rs, false, 1, pos, false));
  EXPECT_EQ(rs.ruleCount, 6);

  while (rs.ruleCount < kMaxRules) {
    pos = 0;
    ASSERT_TRUE(InsertRule(rs, false, -1, pos, true));
  }
  ScriptedAnswers script;
  // Answers the message shown when a full rule set refuses one more rule.
  script.Add(Answer::Press(1));
  pos = 0;
  EXPECT_FALSE(InsertRule(rs, false, -1, pos, true));
  EXPECT_EQ(rs.ruleCount, kMaxRules);
  ASSERT_EQ(script.Remaining(), 0);

  EXPECT_TRUE(DeleteRule(rs, 0));
  EXPECT_EQ(rs.ruleCount, kMaxRules - 1);
  // The index is past the end, as only kMaxRules - 1 rules are left.
  EXPECT_FALSE(DeleteRule(rs, kMaxRules));
  RuleSet none;
  EXPECT_FALSE(DeleteRule(none, 0));
}

TEST_F(RuleSetsTest, TableOperations) {
  Engine& e = Eng();
  const int32_t a = AddRuleSet(kTestForm);
  const int32_t b = AddRuleSet(kTestForm);
  const int32_t c = AddRuleSet(kTestForm);
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(FindRuleSetIndex(c), 2);
  // Later sets close the gap, so c moves from index 2 to 1: keep ids, not indexes, across a
  // deletion. Deleting b again changes nothing.
  DeleteRuleSetById(b);
  EXPECT_EQ(e.ruleSetCount, 2);
  EXPECT_EQ(FindRuleSetIndex(c), 1);
  EXPECT_EQ(FindRuleSetIndex(b), -1);
  DeleteRuleSetById(b);
  EXPECT_EQ(e.ruleSetCount, 2);
  ClearRuleSets();
  EXPECT_EQ(e.ruleSetCount, 0);
}

TEST_F(RuleSetsTest, ReadableTexts) {
  EXPECT_EQ(MakeIndentText(2, 0, "("), "      ");
  // A negative level is accepted and still gives the brackets and two spaces.
  EXPECT_EQ(MakeIndentText(-1, 2, "("), "((  ");
  // Operator n is entry n - 1 of text 1210, so 3 reads entry 2; a negative one gets entry 1 of
  // text 1250 in front.
  EXPECT_EQ(OperatorText(3), txtGetBytes(1210, 2));
  EXPECT_EQ(OperatorText(-4), txtGetBytes(1250, 1) + " " + txtGetBytes(1210, 3));
  EXPECT_EQ(OperatorText(50), txtGetBytes(1225, 0));
  // An operand starting with 3 holds a field id, shown as that field's name.
  const std::string t = RuleToText(kTestForm, MakeRule(kName, 5, "3" + std::to_string(kAmount)));
  EXPECT_NE(t.find("[Name]"), std::string::npos);
  EXPECT_NE(t.find(txtGetBytes(1210, 4)), std::string::npos);
  EXPECT_NE(t.find("Amount"), std::string::npos);
  // Here the second text is the variable's name, and the operand after its leading 2 is the
  // question.
  Rule variable = MakeRule(-102, 1, "2How many?");
  variable.secondText = "count";
  const std::string v = RuleToText(kTestForm, variable);
  EXPECT_NE(v.find("[$count]"), std::string::npos);
  EXPECT_NE(v.find("How many?"), std::string::npos);
}

TEST_F(RuleSetsTest, RuleSetsOfOlderHeadsGetAHeaderAndTheirOrMode) {
  // As the head reader hands them over: no header rule, the old OR flag, old operators.
  RuleSet rs;
  rs.rules = {MakeRule(kName, 52, "0x"), MakeRule(kAmount, 3, "05")};
  rs.ruleCount = 2;
  ScriptedAnswers script;
  script.Add(Answer::Press(1));
  // The second argument is the old OR flag, passed separately because these rules come without a
  // text to read it from.
  ASSERT_TRUE(ConvertOldRules(rs, true, false));
  ASSERT_EQ(rs.ruleCount, 3);
  EXPECT_EQ(rs.rules[0].fieldId, 0);
  EXPECT_EQ(rs.rules[1].op, 6);
  EXPECT_EQ(ParGet(rs.rules[2].props, "isor"), "1");
  EXPECT_EQ(script.Remaining(), 0);
}

TEST_F(RuleSetsTest, HeadsBeforeRulePropertiesConvertTheirRuleSetsWhenRead) {
  // A head of format 0x10000011 with one rule set of two old rules and the OR flag.
  HeadFixture fixture;
  fixture.version = 0x10000011;
  std::vector<uint8_t> bytes = HeadBytes(fixture).data();
  // The writer ends such a head with an empty rule-set block (6 bytes), no timers (6), no
  // functions (6) and no variables (4).
  ASSERT_GT(bytes.size(), 22u);
  // Cuts off those empty blocks, 6 + 6 + 6 + 4 = 22 bytes, so that a filled rule-set block can
  // take their place.
  bytes.resize(bytes.size() - 22);
  Bytes b;
  b.Raw(bytes);
  // One rule set, then the next free id, 8, which is checked at the end.
  b.I16(1).I32(8);
  b.I32(kTestForm).I32(7).Bool(false).Str("7RuleSet").Bool(true).Str("").I16(2);
  // In a head the operand is stored as plain text, not Base64, and comes before the second text.
  b.I32(kName).I16(51).Str("0ab").Str("");
  b.I32(kAmount).I16(3).Str(std::string("05") + '\x08').Str("");
  // The timers, functions and variables cut off above go back empty, in the same order.
  b.I16(0).I32(1).I16(0).I32(1).Str("");
  ASSERT_TRUE(UpdateRaw(kHeadElementId, b.data()));
  Engine& e = Eng();
  // Empties the tables first, so what is checked below comes from the stored head.
  e.ResetTables();
  ScriptedAnswers script;
  // More answers than the single old operator, 51, should need; leftovers are not checked here.
  for (int i = 0; i < 4; ++i) script.Add(Answer::Press(1));
  ASSERT_TRUE(e.neLoadHead());
  ASSERT_EQ(e.ruleSetCount, 1);
  const RuleSet& rs = e.RuleSets[0];
  ASSERT_EQ(rs.ruleCount, 3);
  EXPECT_EQ(rs.rules[0].fieldId, 0);
  EXPECT_EQ(ParGet(rs.rules[0].props, "comment"), "1");
  EXPECT_EQ(rs.rules[1].op, 5);
  EXPECT_EQ(ParGet(rs.rules[1].props, "isor"), "1");
  EXPECT_EQ(rs.rules[2].operand, "05");
  EXPECT_EQ(ParGet(rs.rules[2].props, "skip_if_empty"), "1");
  EXPECT_EQ(e.nextRuleSetId, 8);
}

}  // namespace
}  // namespace qen::test
