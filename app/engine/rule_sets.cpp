// Rule sets: condition lists on the records of one form, their table in the open
// database, their stored text form (RuleSetText, current and old layout), editing and
// readable texts.
//
// RuleSetText, fields separated by Chr(5), no separator at either end:
//   "-10" | form id | id | "True"/"False" | name | "0" | props (Base64) | rule count |
//   per rule: left operand | operator | left text (Base64) | right operand (Base64) | props (Base64)
// The old layout lacks the leading "-10", carries an OR mode in field 5 and four fields a
// rule (no properties); ConvertOldRules brings such rules into the current form.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/core/text_lookup.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"

namespace qen {

namespace rule_sets {

constexpr char kSep = '\x05';
// Limits the recursion between ReadText and ConvertOldRules. The outer text has depth 0, so four
// levels of nested sets are read and a fifth makes the whole read fail.
constexpr int kMaxNesting = 4;

// Empty pieces are kept, because fields are found by their position: n separators always give n +
// 1 parts.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t p = text.find(kSep, start);
    if (p == std::string::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, p - start));
    start = p + 1;
  }
}

int32_t ToInt32(const std::string& t) {
  const double v = ccTextToNumber(t);
  // The comparison is negated so that a NaN also ends here. Both limits are tested before the
  // cast, since casting a double outside the int32 range is undefined.
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (v > 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}
int16_t ToInt16(const std::string& t) { return static_cast<int16_t>(std::clamp(ToInt32(t), -32768, 32767)); }

bool Fail(RuleSet& rs, std::string* error, const std::string& why) {
  // Resets the set so that a caller never sees one that is half read.
  rs = RuleSet{};
  if (error) *error = why;
  return false;
}

bool ReadText(RuleSet& rs, const std::string& text, bool nested, std::string* error, int depth);

}  // namespace rule_sets

void ClearRuleSets() {
  Engine& e = Eng();
  e.ruleSetCount = 0;
  // One empty entry is kept behind the counted ones; InitRuleSetAt and DeleteRuleSetById keep that
  // spare entry too.
  e.RuleSets.assign(1, RuleSet{});
  ClearFieldTextGuard();
}

int16_t FindRuleSetIndex(int32_t id) {
  const Engine& e = Eng();
  // Only counted entries are searched, so the spare entry behind them is never returned as a
  // match.
  const int n = std::min<int>(e.ruleSetCount, static_cast<int>(e.RuleSets.size()));
  for (int i = 0; i < n; ++i)
    if (e.RuleSets[static_cast<size_t>(i)].id == id) return static_cast<int16_t>(i);
  return -1;
}

void InitRuleSet(RuleSet& rs, int32_t formId, int32_t id) {
  const Engine& e = Eng();
  rs = RuleSet{};
  rs.id = id;
  // An unknown form is replaced by the first form of the table, if there is one; with no forms at
  // all, the given id is kept.
  rs.formId = e.neFormExists(formId) || e.HeadData.formCount < 1 ? formId : e.FormTable[1].id;
  rs.name = std::to_string(id) + "RuleSet";
  rs.flags = false;
  rs.ruleCount = 0;
}

void InitRuleSetAt(int32_t index, int32_t formId) {
  Engine& e = Eng();
  if (index < 0 || index >= INT16_MAX) return;
  // Sized to index + 2 to make room for the entry itself and the spare one behind it.
  if (e.RuleSets.size() <= static_cast<size_t>(index) + 1) e.RuleSets.resize(static_cast<size_t>(index) + 2);
  InitRuleSet(e.RuleSets[static_cast<size_t>(index)], formId, e.nextRuleSetId);
  ++e.nextRuleSetId;
}

int32_t AddRuleSet(int32_t formId) {
  Engine& e = Eng();
  if (e.ruleSetCount < 0) e.ruleSetCount = 0;
  InitRuleSetAt(e.ruleSetCount, formId);
  ++e.ruleSetCount;
  // Returns the id, not the index: indexes move when an earlier set is deleted, ids do not.
  return e.RuleSets[static_cast<size_t>(e.ruleSetCount) - 1].id;
}

void DeleteRuleSetById(int32_t id) {
  Engine& e = Eng();
  const int16_t i = FindRuleSetIndex(id);
  if (i < 0) return;
  // Later sets move down by one, so an index obtained earlier from FindRuleSetIndex must be looked
  // up again.
  e.RuleSets.erase(e.RuleSets.begin() + i);
  --e.ruleSetCount;
  if (e.RuleSets.size() < static_cast<size_t>(e.ruleSetCount) + 1) e.RuleSets.resize(static_cast<size_t>(e.ruleSetCount) + 1);
}

bool InsertRule(RuleSet& rs, bool edit, int32_t templateIndex, int32_t& position, bool noEdit) {
  if (rs.ruleCount >= kMaxRules) {
    ShowMessageBox(FillPlaceholder(txtGetBytes(1212, 4), static_cast<double>(kMaxRules)), kMbWarning);
    return false;
  }
  // The vector may be shorter than ruleCount; filling it up makes every template index below the
  // count valid.
  if (rs.rules.size() < static_cast<size_t>(rs.ruleCount)) rs.rules.resize(static_cast<size_t>(rs.ruleCount));
  Rule rule;
  if (templateIndex >= 0 && templateIndex < rs.ruleCount) {
    rule = rs.rules[static_cast<size_t>(templateIndex)];
  } else {
    rule.fieldId = -1;
  }
  if (!noEdit) {
    // If the editor is missing or returns false, the function leaves before the set or the
    // caller's position is changed.
    if (!QHosts().editRule || !QHosts().editRule(rule, Eng().FindFormIndex(rs.formId), edit)) return false;
  }
  // The new rule goes behind `position`, and -1 means the front. The corrected value is handed
  // back to the caller: with 3 rules, 7 becomes 2 and the rule is inserted as the fourth. In an
  // empty set it becomes -1.
  if (position > rs.ruleCount - 1) position = rs.ruleCount - 1;
  if (position < -1) position = -1;
  // Cuts off entries beyond the count, which would otherwise become counted rules or shift behind
  // the new one.
  rs.rules.resize(static_cast<size_t>(rs.ruleCount));
  rs.rules.insert(rs.rules.begin() + (position + 1), rule);
  ++rs.ruleCount;
  return true;
}

bool DeleteRule(RuleSet& rs, int32_t index) {
  if (rs.ruleCount <= 0 || index < 0 || index >= rs.ruleCount || index >= static_cast<int32_t>(rs.rules.size()))
    return false;
  rs.rules.erase(rs.rules.begin() + index);
  --rs.ruleCount;
  return true;
}

std::string RuleSetToText(const RuleSet& rs) {
  const char sep = rule_sets::kSep;
  std::string t = "-10";
  // The constant "0" fills field 5, where the old layout has its OR mode, so the later fields keep
  // the same numbers in both layouts.
  t += sep + std::to_string(rs.formId) + sep + std::to_string(rs.id) + sep + (rs.flags ? "True" : "False") + sep +
       rs.name + sep + "0" + sep + Base64Encode(rs.props);
  // The count written is the number of rules that really follow, since ReadText rejects a text
  // with fewer fields than its count requires.
  const int count = std::clamp<int>(rs.ruleCount, 0, std::min<int>(kMaxRules, static_cast<int>(rs.rules.size())));
  t += sep + std::to_string(count);
  for (int i = 0; i < count; ++i) {
    const Rule& r = rs.rules[static_cast<size_t>(i)];
    t += sep + std::to_string(r.fieldId) + sep + std::to_string(r.op) + sep + Base64Encode(r.secondText) + sep +
         Base64Encode(r.operand) + sep + Base64Encode(r.props);
  }
  return t;
}

bool rule_sets::ReadText(RuleSet& rs, const std::string& text, bool nested, std::string* error, int depth) {
  rs = RuleSet{};
  if (depth > kMaxNesting) return Fail(rs, error, "nested too deeply");
  const bool current = std::floor(ccTextToNumber(text)) <= -10;
  // Old texts get a dummy first field, which puts the form id at index 1 and the rule count at
  // index 7 in both layouts.
  const std::vector<std::string> f = Split(current ? text : "0" + std::string(1, kSep) + text);
  // A text too short to hold both ids counts as an empty set, not as an error.
  if (f.size() < 3) return true;
  auto field = [&](size_t i) { return i < f.size() ? f[i] : std::string(); };
  rs.formId = ToInt32(field(1));
  rs.id = ToInt32(field(2));
  rs.flags = field(3) == "True";
  rs.name = field(4);
  const bool orMode = field(5) == "True";
  rs.props = Base64Decode(field(6));
  const int32_t count = ToInt32(field(7));
  // Checked before the count is used for the size calculation, the resize and the cast to 16 bits.
  if (count < 0 || count > kMaxRules) return Fail(rs, error, "rule count " + field(7));
  const size_t per = current ? 5 : 4;
  // Two rules need 8 + 5 * 2 = 18 fields in the current layout and 16 in the old one. After this
  // check the loop can index `f` directly; extra fields are ignored.
  if (f.size() < 8 + per * static_cast<size_t>(count)) return Fail(rs, error, "fewer fields than its rules need");
  rs.ruleCount = static_cast<int16_t>(count);
  rs.rules.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const size_t b = 8 + per * static_cast<size_t>(i);
    Rule& r = rs.rules[static_cast<size_t>(i)];
    r.fieldId = ToInt32(f[b]);
    r.op = ToInt16(f[b + 1]);
    r.secondText = Base64Decode(f[b + 2]);
    r.operand = Base64Decode(f[b + 3]);
    if (current) r.props = Base64Decode(f[b + 4]);
  }
  if (!current && !ConvertOldRules(rs, orMode, nested, depth)) return Fail(rs, error, "too many rules");
  return true;
}

bool RuleSetFromText(RuleSet& rs, const std::string& text, bool nested, std::string* error) {
  return rule_sets::ReadText(rs, text, nested, error, 0);
}

bool ConvertOldRules(RuleSet& rs, bool orMode, bool nested, int depth) {
  rs.rules.resize(static_cast<size_t>(std::max<int>(rs.ruleCount, 0)));
  for (Rule& r : rs.rules) {
    r.props.clear();
    // The old OR mode applied to the whole set, whereas now each rule carries its own join, so the
    // mode is copied to every rule.
    if (orMode) ParSet(r.props, "isor", "1");
    // Old rules marked "skip if empty" with a trailing Chr(8) in the operand. The mark must be
    // removed, or it would be compared as part of the value.
    if (!r.operand.empty() && r.operand.back() == '\x08') {
      r.operand.pop_back();
      ParSet(r.props, "skip_if_empty", "1");
    }
    const int sign = r.op < 0 ? -1 : 1;
    const int code = r.op * sign;
    if (code >= 50 && code <= 52) {
      // "Year is": a date of that year begins with the year and a hyphen.
      if (code == 50 && !r.operand.empty() && (r.operand[0] == '0' || r.operand[0] == '1')) r.operand += "-";
      // Codes 50 to 52 become 4 to 6 and the sign, which means "not", is kept: -51 becomes -5.
      r.op = static_cast<int16_t>(sign * (code - 46));
      ShowMessageBox(txtGetBytes(2597), kMbWarning);
    }
  }
  // Only the outermost set gets a comment rule in front, which DescribeRuleSet passes over as
  // entry 0. Rules of a nested set are moved into the outer list, where a second header would be
  // out of place.
  if (!nested) {
    Rule header = rs.rules.empty() ? Rule{} : rs.rules.front();
    header.fieldId = 0;
    header.props.clear();
    ParSet(header.props, "comment", "1");
    rs.rules.insert(rs.rules.begin(), header);
  }
  for (size_t i = 0; i < rs.rules.size(); ++i) {
    // A rule with field -103 stands for a whole nested set, stored as text in secondText. It is
    // replaced in place by that set's rules, enclosed in brackets.
    if (rs.rules[i].fieldId != -103) continue;
    RuleSet inner;
    if (!rule_sets::ReadText(inner, rs.rules[i].secondText, true, nullptr, depth + 1)) return false;
    std::vector<Rule> added(inner.rules.begin(), inner.rules.begin() + inner.ruleCount);
    // The placeholder rule disappears, hence the - 1 before the inner rules are added.
    if (rs.rules.size() - 1 + added.size() > static_cast<size_t>(kMaxRules)) return false;
    rs.rules.erase(rs.rules.begin() + static_cast<std::ptrdiff_t>(i));
    if (added.empty()) {
      // At i = 0 the unsigned index wraps around, and the loop's ++i brings it back to 0, so the
      // rule that moved up is not missed.
      --i;
      continue;
    }
    // An opening bracket is counted on the rule before the group and a closing one on the group's
    // last rule. With A, a group of B and C, then D, br_o of A and br_c of C each rise by one;
    // brackets already there are kept.
    if (i > 0) ParSetNum(rs.rules[i - 1].props, "br_o", ParGetNum(rs.rules[i - 1].props, "br_o") + 1);
    ParSetNum(added.back().props, "br_c", ParGetNum(added.back().props, "br_c") + 1);
    // A rule's "isor" describes the join that follows it. After the group's last rule comes the
    // outer set again, so the outer mode applies there, while the other inner rules keep theirs.
    ParSet(added.back().props, "isor", orMode ? "1" : "0");
    rs.rules.insert(rs.rules.begin() + static_cast<std::ptrdiff_t>(i), added.begin(), added.end());
    --i;  // the moved rules are looked at again
  }
  // The added header counts as well, so an old set that already has kMaxRules rules and no nested
  // set is refused here.
  if (rs.rules.size() > static_cast<size_t>(kMaxRules)) return false;
  rs.ruleCount = static_cast<int16_t>(rs.rules.size());
  return true;
}

std::string OperatorText(int16_t code) {
  const int c = code < 0 ? -code : code;
  // The texts are in two lists: codes from 50 start at index 0 of one, codes from 1 at index 0 of
  // the other. Code 4 reads index 3.
  std::string t = c >= 50 ? txtGetBytes(1225, c - 50) : txtGetBytes(1210, c - 1);
  if (code < 0) t = txtGetBytes(1250, 1) + " " + t;
  return t;
}

namespace rule_sets {

std::string ElementNameOf(int32_t formId, int32_t fieldId) {
  const UserForm* form = FindUserForm(formId);
  const FormElement* el = form ? FindFormElement(*form, fieldId) : nullptr;
  return el ? el->name : std::string();
}

std::string FormNameOf(int32_t formId) {
  const UserForm* form = FindUserForm(formId);
  return form ? form->name : std::string();
}

std::vector<std::string> SplitAmp(const std::string& t) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t p = t.find('&', start);
    parts.push_back(t.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) return parts;
    start = p + 1;
  }
}

}  // namespace rule_sets

std::string OperandText(int32_t formId, const std::string& operand) {
  using namespace rule_sets;
  // The first character is the kind of operand and the rest its value. "45&12" is kind 4, element
  // 12 of form 5; "540&5&12" is kind 5, element 12 of form 5 in record 40.
  const int kind = operand.empty() ? 0 : operand[0] - '0';
  const std::string value = operand.empty() ? std::string() : operand.substr(1);
  std::string shown, second;
  switch (kind) {
    case 3: shown = ElementNameOf(formId, ToInt32(value)); break;
    case 4: {
      const auto p = SplitAmp(value);
      if (p.size() >= 2) {
        shown = ElementNameOf(ToInt32(p[0]), ToInt32(p[1]));
        second = FormNameOf(ToInt32(p[0]));
      }
      break;
    }
    case 5: {
      const auto p = SplitAmp(value);
      if (p.size() >= 3) {
        shown = ElementNameOf(ToInt32(p[1]), ToInt32(p[2]));
        if (Eng().neIsRecordElement(ToInt32(p[0])) && QHosts().recordTitle) second = QHosts().recordTitle(ToInt32(p[0]));
      }
      break;
    }
    case 6: shown = neGetFormulaSource(Base64Decode(value)); break;
    default: shown = value;
  }
  // The kind is clamped because damaged text can start with any character; the lookup then still
  // uses an index from 0 to 6.
  std::string t = FillPlaceholder(txtGetBytes(1271, std::clamp(kind, 0, 6)), shown);
  ReplaceText(t, "[*2]", second, false);
  return t;
}

std::string RuleToText(int32_t formId, const Rule& rule) {
  std::string left;
  // For other field ids, such as the 0 of a comment rule, the left side stays empty.
  if (rule.fieldId > 0) left = "[" + rule_sets::ElementNameOf(formId, rule.fieldId) + "]";
  else if (rule.fieldId == -102) left = "[$" + rule.secondText + "]";
  else if (rule.fieldId == -101) left = neGetFormulaSource(Base64Decode(rule.secondText));
  std::string t = txtGetBytes(1270);
  ReplaceText(t, "[*1]", left, false);
  ReplaceText(t, "[*2]", OperatorText(rule.op), false);
  ReplaceText(t, "[*3]", OperandText(formId, rule.operand), false);
  return t;
}

// One line a user reads: the form, then each condition with its brackets and joins.
std::string DescribeRuleSet(const RuleSet& rs) {
  const auto rightTrim = [](std::string t) {
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  };
  const UserForm* form = FindUserForm(rs.formId);
  std::string t = form ? form->name + " And (" : std::string();
  const int count = std::min<int>(rs.ruleCount, static_cast<int>(rs.rules.size()));
  // Entry 0 is the header rule, so a set with a single entry has no condition to show and gets a
  // fixed text.
  if (count <= 1) {
    t = TrimBlanks(t) + txtGetBytes(2600, 2);
  } else {
    for (int i = 0; i < count; ++i) {
      const Rule& rule = rs.rules[static_cast<size_t>(i)];
      if (i > 0) t += RuleToText(rs.formId, rule) + " ";
      // Closing brackets come first, then the join, then opening brackets. Trimming before each
      // bracket group removes the blanks that RuleToText's caller and MakeIndentText leave behind.
      t = rightTrim(t) + MakeIndentText(0, ParGetNum(rule.props, "br_c"), ")");
      if (i > 0 && i < count - 1) t += " " + txtGetBytes(2600, ParGetNum(rule.props, "isor") == 1 ? 1 : 0);
      if (i > 0) t = rightTrim(t) + " " + MakeIndentText(0, ParGetNum(rule.props, "br_o"), "(");
    }
  }
  t = TrimBlanks(t);
  // Closes the bracket opened after the form name; for an unknown form neither is written.
  if (form) t += ")";
  return t;
}

std::string MakeIndentText(int32_t level, int32_t count, const std::string& marker) {
  std::string t;
  // Both loops stop at 1000, so a damaged count in a rule's properties cannot build a huge text. A
  // count of 2 with "(" gives "((" and two blanks.
  for (int32_t i = 0; i < std::min<int32_t>(level, 1000); ++i) t += "   ";
  if (count != 0) {
    for (int32_t i = 0; i < std::min<int32_t>(count, 1000); ++i) t += marker;
    t += "  ";
  }
  return t;
}

}  // namespace qen
