// Compiling a rule set into a ConditionTree and testing records against it.
//
// Compilation asks the rule set's questions once, looks up variables and fixed records,
// prepares constants for numeric, text or date comparison, turns brackets and AND/OR into
// nested groups (AND binds before OR) and folds away conditions whose outcome is known.
// Entries marked store-ready can be handed to the store, which compares them exactly as
// EvaluateEntry does.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/core/date_time_texts.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/core/text_lookup.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/formula/builtin_functions.h"
#include "app/core/conversions/number_text.h"
#include "app/formula/evaluator.h"
#include "app/formula/formula_host.h"
#include "platform/codepage/case_tables.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"

namespace qen {

namespace conditions {

// Upper limit for the bracket counts of one rule; RuleBracketState calls anything above it
// unbalanced.
constexpr int kMaxBracketsPerRule = kMaxRules;

// One compilation's questions: titles compared trimmed and ignoring case.
struct AnswerStore {
  // Kept in the order in which the titles first turn up: the list's length is also the index of
  // the next answer a caller has supplied.
  std::vector<std::pair<std::string, std::string>> answers;  // key, answer
};

// Looked up for the code page in use at each call, so that comparisons ignoring case follow the
// record texts' own character set.
const platform::codepage::CaseTable& Cases() {
  return platform::codepage::CaseTable::Get(platform::codepage::Current().Number());
}

// Operands of these kinds have their value in entry.text already and need no record, which lets
// CompileRuleSet decide a condition between two of them at once.
bool IsConstant(int16_t kind) { return kind == 0 || kind == 1 || kind == 2; }

// Replaces each "[$name]" by the variable's value. The search goes on in the source text behind
// the marker, so a value that itself holds "[$" is not expanded again. A marker without its "]"
// stays as it is written.
std::string ExpandVariables(const std::string& text, const FormulaVariables* variables) {
  std::string out;
  size_t pos = 0;
  for (;;) {
    const size_t open = text.find("[$", pos);
    const size_t close = open == std::string::npos ? std::string::npos : text.find(']', open + 2);
    if (close == std::string::npos) {
      out += text.substr(pos);
      return out;
    }
    out += text.substr(pos, open - pos);
    out += GetFormulaHost().VariableValue(variables, text.substr(open + 2, close - open - 2), false);
    pos = close + 1;
  }
}

// The host's own question comes before the built-in dialog. False means that the dialog was
// cancelled; the answer is then left as it was.
bool AskQuestion(const std::string& title, std::string& answer) {
  if (QHosts().askQuestion) return QHosts().askQuestion(title, answer);
  const platform::codepage::CodePage& page = platform::codepage::Current();
  const auto entry = platform::dialogs::Prompt(QString(), page.ToQString(title), QString());
  if (!entry) return false;
  answer = page.FromQString(*entry);
  return true;
}

// Questions in a constant: "<#title#>" or "[?title]". Each distinct title is asked once
// per compilation; answers are not searched again for markers.
bool ExpandQueryPrompts(std::string& text, const std::vector<std::string>& given, AnswerStore& store, bool& plain,
                        bool ask, const FormulaVariables* variables, bool& asked) {
  size_t from = 0;
  for (;;) {
    // markerEnd is the length of the closing marker, needed for the replacement: in "<#Name#>"
    // open is 0 and close is 6, so 6 + 2 - 0 = 8 characters are replaced.
    size_t open = text.find("<#", from), close = std::string::npos, markerEnd = 2;
    if (open != std::string::npos) close = text.find("#>", open + 2);
    if (open == std::string::npos || close == std::string::npos) {
      open = text.find("[?", from);
      close = open == std::string::npos ? std::string::npos : text.find(']', open + 2);
      markerEnd = 1;
    }
    if (open == std::string::npos || close == std::string::npos) break;
    const std::string title = text.substr(open + 2, close - open - 2);
    // " Name" and "name" give the same key and so share one answer.
    const std::string key = LowerText(TrimBlanks(title));
    std::string answer;
    bool found = false;
    for (const auto& [k, a] : store.answers)
      if (k == key) {
        answer = a;
        found = true;
        break;
      }
    if (!found) {
      // Without asking, the n-th distinct title takes the n-th given answer. A title beyond the
      // end of the list gets an empty answer.
      const size_t n = store.answers.size();
      if (ask) {
        asked = true;
        if (!AskQuestion(title, answer)) return false;
      } else if (n < given.size()) {
        answer = given[n];
      }
      // An empty answer is stored as well; otherwise the titles after it would take the wrong
      // given answers.
      store.answers.emplace_back(key, answer);
    }
    text.replace(open, close + markerEnd - open, answer);
    from = open + answer.size();
  }
  // Plain means that each "[" still in the text starts a variable. Then the variables are put in
  // here, once for the whole compilation; otherwise the text is left whole for the caller to treat
  // as a text formula.
  plain = true;
  for (size_t p = text.find('['); p != std::string::npos; p = text.find('[', p + 1))
    if (p + 1 >= text.size() || text[p + 1] != '$') plain = false;
  if (plain) text = ExpandVariables(text, variables);
  return true;
}

// Gives at least one part, even for an empty text: "12&7" becomes "12" and "7". Callers check the
// number of parts before they index them.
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

// The fraction is cut off. Values outside the 32-bit range, and anything that is not a number to
// compare with, give 0 instead of an undefined conversion.
int32_t Int(const std::string& t) {
  const double v = ccTextToNumber(t);
  return v > -2147483648.0 && v < 2147483648.0 ? static_cast<int32_t>(v) : 0;
}

// The form table is used from its second element on: the form with index i stands at i + 1. A
// negative index stands for a form that was not found.
bool IsDateField(int16_t formIndex, int32_t fieldId) {
  if (formIndex < 0 || fieldId <= 0) return false;
  return GetFieldValueKind(Eng().FormTable[static_cast<size_t>(formIndex) + 1], fieldId, true) == kValueDate;
}

// Declared ahead because entries and groups evaluate each other: an entry may stand for a whole
// group.
bool EvaluateGroup(const DbRecord& record, ConditionTree& tree, int group, const FormulaVariables* variables,
                   int depth);

// Tests one entry. A reference to a group passes straight on to that group, and an outcome fixed
// at compile time is returned without reading the record. Otherwise both operands are turned into
// texts first and then compared as the operator and the compare mode say.
bool EvaluateEntry(const DbRecord& record, ConditionTree& tree, ConditionEntry& entry,
                   const FormulaVariables* variables, int depth) {
  // Group 0 is the root and no entry refers to it, so 0 can mean "no group".
  if (entry.subGroup > 0) return EvaluateGroup(record, tree, entry.subGroup, variables, depth + 1);
  if (entry.alwaysFalse) return false;
  if (entry.alwaysTrue) return true;
  std::array<std::string, 2> v;
  bool dateNow = entry.date != 0;
  for (int s = 0; s < 2; ++s) {
    // Kind 3 is a compiled formula, 4 a field of the tested record and 5 a text formula; the rest
    // are constants prepared by CompileRuleSet.
    switch (entry.kind[s]) {
      case 3: {
        FormulaRecord fr{record.id, record.folderId, record.formId, &record};
        v[s] = ccEvalForRecord(fr, -1, entry.formula[s], variables);
        if (FormulaResultIsDate) {
          if (s == 1 && !dateNow) {
            std::string d;
            NormalizeDateText(v[0], d);
            v[0] = d;
          }
          dateNow = true;
          entry.date = 1;
        }
        break;
      }
      case 4:
        // A derived field is compared by its display text, another one by the value stored in the
        // record.
        v[s] = entry.derived[s] ? FieldValueText(record, entry.fieldId[s], false, false, std::string())
                                : GetRecordField(record, entry.fieldId[s]);
        break;
      case 5: {
        // Without a host to expand it, the formula's own text is compared.
        v[s] = QHosts().expandTextFormula ? QHosts().expandTextFormula(entry.text[s], record.id, nullptr) : entry.text[s];
        if (entry.date) {
          std::string d;
          NormalizeDateText(v[s], d);
          v[s] = d;
        }
        break;
      }
      default: v[s] = entry.text[s];
    }
  }
  // The compile step picks numeric comparison for a formula before its result is known. When dates
  // turn out to be involved, the two sides are compared as texts instead, since a date text read
  // as a number would not keep its order.
  const bool numeric = entry.compareMode == 1 && !(dateNow && (entry.kind[0] == 3 || entry.kind[1] == 3));
  const double a = ccTextToNumber(v[0]), b = ccTextToNumber(v[1]);
  const auto& cases = Cases();
  bool holds = false;
  // The sign is only a negation: 1 is greater, 2 less, 3 equal, 4 contains, 5 begins with, 6 ends
  // with, and -1 therefore "not greater". An unknown operator never holds, so its negative form
  // always does.
  switch (entry.op < 0 ? -entry.op : entry.op) {
    // Greater and less on texts go by character codes and heed case: "Zoo" comes before "apple",
    // because 90 is less than 97. The operators from 3 on ignore case when they compare texts.
    case 1: holds = numeric ? a > b : v[0].compare(v[1]) > 0; break;
    case 2: holds = numeric ? a < b : v[0].compare(v[1]) < 0; break;
    case 3: holds = numeric ? a == b : cases.EqualNoCase(v[0], v[1]); break;
    case 4: {
      cases.ToLowerInPlace(v[0]);
      cases.ToLowerInPlace(v[1]);
      // An empty right text is found in every left text; begins with and ends with also hold for
      // it.
      holds = v[0].find(v[1]) != std::string::npos;
      break;
    }
    case 5: holds = v[0].size() >= v[1].size() && cases.EqualNoCase(std::string_view(v[0]).substr(0, v[1].size()), v[1]); break;
    case 6:
      // The length test must come first: without it the subtraction would wrap around and substr
      // would throw.
      holds = v[0].size() >= v[1].size() &&
              cases.EqualNoCase(std::string_view(v[0]).substr(v[0].size() - v[1].size()), v[1]);
      break;
    default: holds = false;
  }
  return entry.op < 0 ? !holds : holds;
}

// Mode 1 joins the entries by OR, any other mode by AND, and the first entry that settles the
// outcome ends the loop. An empty AND group holds, an empty OR group does not.
bool EvaluateGroup(const DbRecord& record, ConditionTree& tree, int group, const FormulaVariables* variables,
                   int depth) {
  // A reference to a group that does not exist, or nesting deeper than a tree can have groups,
  // counts as not fulfilled.
  if (group < 0 || group >= tree.groupCount || depth > kMaxConditionGroups) return false;
  ConditionGroup& g = tree.groups[static_cast<size_t>(group)];
  for (ConditionEntry& entry : g.entries) {
    const bool h = EvaluateEntry(record, tree, entry, variables, depth);
    if (g.mode == 1 && h) return true;
    if (g.mode != 1 && !h) return false;
  }
  return g.mode != 1;
}

// The flag tells how an entry is joined to the one after it, not to the one before. The grouping
// below depends on this, and the flag of a list's last entry joins nothing.
bool IsOr(const ConditionEntry& e) { return ParGetNum(e.props, "isor") == 1; }
void SetOr(ConditionEntry& e, bool isor) { ParSet(e.props, "isor", isor ? "1" : "0"); }

// False when the tree would need more groups than it holds.
bool NewGroup(ConditionTree& tree, int& index) {
  if (tree.groupCount >= kMaxConditionGroups) return false;
  index = tree.groupCount++;
  // Growing the vector may move all groups, so references into tree.groups taken before a call
  // must be fetched again; hence an index is handed back.
  if (tree.groups.size() < static_cast<size_t>(tree.groupCount)) tree.groups.resize(static_cast<size_t>(tree.groupCount));
  tree.groups[static_cast<size_t>(index)] = ConditionGroup{};
  return true;
}

// Rearranges group g in place until it has no brackets left and a single kind of join. For "(A or
// B) and C" the part in brackets moves to group 1 with mode 1, and group 0 keeps a reference to it
// and C with mode 0. False means that the groups ran out and the tree is only half built.
bool BuildConditionGroups(ConditionTree& tree, int g) {
  // Brackets first.
  for (;;) {
    auto& entries = tree.groups[static_cast<size_t>(g)].entries;
    size_t open = entries.size();
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].bracket == 1) {
        open = i;
        break;
      }
    if (open == entries.size()) break;
    size_t close = entries.size();
    int depth = 0;
    for (size_t i = open; i < entries.size(); ++i) {
      // An opening bracket counts +1, a closing one -1 and a condition 0, so the sum returns to 0
      // at the bracket that matches the first one.
      depth += entries[i].bracket;
      if (depth == 0) {
        close = i;
        break;
      }
    }
    int index = 0;
    if (!NewGroup(tree, index)) return false;
    auto& outer = tree.groups[static_cast<size_t>(g)].entries;  // may have moved
    // Copied without its two brackets. Inner brackets go along and are resolved by the recursive
    // call.
    std::vector<ConditionEntry> inner(outer.begin() + static_cast<std::ptrdiff_t>(open) + 1,
                                      outer.begin() + static_cast<std::ptrdiff_t>(std::min(close, outer.size())));
    // The opening bracket's entry is reused as the reference to the new group. Its mark as always
    // true has to go, or folding would treat the whole group as fulfilled.
    ConditionEntry& ref = outer[open];
    ref.bracket = 0;
    ref.alwaysTrue = 0;
    ref.alwaysFalse = 0;
    ref.subGroup = static_cast<int16_t>(index);
    // What joins the group to the next entry is recorded at the closing bracket, which is about to
    // be erased.
    if (close < outer.size()) SetOr(ref, IsOr(outer[close]));
    outer.erase(outer.begin() + static_cast<std::ptrdiff_t>(open) + 1,
                close < outer.size() ? outer.begin() + static_cast<std::ptrdiff_t>(close) + 1 : outer.end());
    tree.groups[static_cast<size_t>(index)].entries = std::move(inner);
    if (!BuildConditionGroups(tree, index)) return false;
  }
  // AND before OR: every run of entries joined by AND becomes a group of its own.
  for (;;) {
    auto& entries = tree.groups[static_cast<size_t>(g)].entries;
    const size_t n = entries.size();
    size_t first = n, last = n;
    // In "A and B or C" the run starts at A and stops at B, whose flag is OR: first is 0 and last
    // is 1. The next pass sees a reference joined to C by OR and finds no further run.
    for (size_t i = 0; i < n; ++i) {
      if (IsOr(entries[i])) continue;
      size_t j = i;
      while (j + 1 < n && !IsOr(entries[j])) ++j;
      // A single entry needs no group, and a run over the whole list needs none either: the group
      // itself then becomes an AND group.
      if (j > i && !(i == 0 && j == n - 1)) {
        first = i;
        last = j;
        break;
      }
      i = j;
    }
    if (first == n) break;
    int index = 0;
    if (!NewGroup(tree, index)) return false;
    auto& outer = tree.groups[static_cast<size_t>(g)].entries;
    std::vector<ConditionEntry> run(outer.begin() + static_cast<std::ptrdiff_t>(first),
                                    outer.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    ConditionEntry ref;
    ref.props = outer[first].props;
    // The reference stands where the run stood, so it is joined to what follows as the run's last
    // entry was.
    SetOr(ref, IsOr(outer[last]));
    ref.subGroup = static_cast<int16_t>(index);
    outer.erase(outer.begin() + static_cast<std::ptrdiff_t>(first) + 1,
                outer.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    outer[first] = ref;
    tree.groups[static_cast<size_t>(index)].entries = std::move(run);
    // Set directly, with no recursive call: a run has no brackets left and only AND between its
    // entries.
    tree.groups[static_cast<size_t>(index)].mode = 0;
  }
  auto& entries = tree.groups[static_cast<size_t>(g)].entries;
  // After both passes the joins left in this group are all AND or all OR, so the first entry's
  // flag speaks for the group.
  tree.groups[static_cast<size_t>(g)].mode = entries.empty() ? 0 : (IsOr(entries.front()) ? 1 : 0);
  return true;
}

}  // namespace conditions

// Record links, related values and formulas count as derived. They are read as display text and
// never left to the store to compare.
int16_t IsDerivedField(int32_t formIndex, int32_t fieldId) {
  if (formIndex < 0 || formIndex >= kMaxForms || fieldId <= 0) return 0;
  const int16_t k = GetFieldValueKind(Eng().FormTable[static_cast<size_t>(formIndex) + 1], fieldId, false);
  return k == kValueRecordLink || k == kValueRelated || k == kValueFormula ? 1 : 0;
}

// 1 stands for comparing as numbers, 2 as texts. Formula fields count as numbers; with an unknown
// form, text is the fallback.
int16_t FieldCompareKind(int32_t formIndex, int32_t fieldId) {
  if (formIndex < 0 || formIndex >= kMaxForms) return 2;
  const int16_t k = GetFieldValueKind(Eng().FormTable[static_cast<size_t>(formIndex) + 1], fieldId, false);
  return k == kValueNumber || k == kValueFormula ? 1 : 2;
}

// True when each rule compares a field that is not derived with a constant, a question's answer or
// another such field. Formulas, variables, values of other records and constants with a "[" all
// give false.
bool RuleSetNeedsEngineAlone(const RuleSet& rs) {
  const int32_t formIndex = Eng().FindFormIndex(rs.formId);
  const int n = std::min<int>(rs.ruleCount, static_cast<int>(rs.rules.size()));
  // The first rule only carries brackets; CompileRuleSet reads its operands from the second.
  for (int i = 1; i < n; ++i) {
    const Rule& rule = rs.rules[static_cast<size_t>(i)];
    // Negative: a formula (-101) or a variable (-102) on the left.
    if (rule.fieldId < 0 || IsDerivedField(formIndex, rule.fieldId) != 0) return false;
    // The operand's first character tells what the rest is, as in CompileRuleSet; an empty operand
    // counts as an empty constant.
    const char digit = rule.operand.empty() ? '0' : rule.operand[0];
    const std::string value = rule.operand.empty() ? std::string() : rule.operand.substr(1);
    switch (digit) {
      case '3':
        if (IsDerivedField(formIndex, conditions::Int(value)) != 0) return false;
        break;
      case '4':  // a field of the context record or of a fixed record: derived or not, it
      case '5':  // is read before the test and may be any kind
      case '6':  // a formula
        return false;
      default:
        // "[$name]" is a variable, another "[...]" a text formula.
        if (value.find('[') != std::string::npos) return false;
    }
  }
  return true;
}

// An empty text counts as text, so an empty constant does not by itself lead to a numeric
// comparison.
int16_t TextCompareKind(const std::string& text) { return !text.empty() && ccIsNumberText(text, false) ? 1 : 2; }

// 0 for at most one rule, 1 when the brackets balance (or there are none), 2 when they do not.
int RuleBracketState(const RuleSet& rs) {
  const int n = std::min<int>(rs.ruleCount, static_cast<int>(rs.rules.size()));
  if (n <= 1) return 0;
  int64_t depth = 0;
  for (int i = 0; i < n; ++i) {
    const int32_t c = ParGetNum(rs.rules[static_cast<size_t>(i)].props, "br_c");
    const int32_t o = ParGetNum(rs.rules[static_cast<size_t>(i)].props, "br_o");
    // Counts from a damaged text (negative or more than a rule set can close) never balance.
    if (c < 0 || o < 0 || c > conditions::kMaxBracketsPerRule || o > conditions::kMaxBracketsPerRule) return 2;
    // Closing brackets belong behind a rule's own condition and opening ones before the next
    // rule's, so the closing ones count first. A rule that closes and opens one bracket at depth 0
    // is therefore broken, although its sum is 0.
    depth -= c;
    if (depth < 0) return 2;
    depth += o;
  }
  return depth == 0 ? 1 : 2;
}

std::string CheckRuleBrackets(const RuleSet& rs, bool& ok) {
  const int state = RuleBracketState(rs);
  ok = state != 2;
  // The state is also the index of the message to show.
  return txtGetBytes(1290, state);
}

// Simplifies until a whole pass changes nothing. It comes to an end because each change leaves
// fewer entries or fewer groups. The groups' modes must be set before, since they say which
// outcomes decide a group.
void FoldConditionGroups(ConditionTree& tree) {
  for (bool changed = true; changed;) {
    changed = false;
    for (int gi = 0; gi < tree.groupCount; ++gi) {
      auto& g = tree.groups[static_cast<size_t>(gi)];
      // Groups of one entry are left to the second loop, which puts that entry in place of the
      // reference.
      if (g.entries.size() <= 1) continue;
      const bool orGroup = g.mode == 1;
      // One true entry decides an OR group and one false entry an AND group. The opposite outcome
      // is neutral there and can be dropped.
      auto decides = [&](const ConditionEntry& e) { return orGroup ? e.alwaysTrue != 0 : e.alwaysFalse != 0; };
      auto neutral = [&](const ConditionEntry& e) {
        return e.subGroup == 0 && (orGroup ? e.alwaysFalse != 0 : e.alwaysTrue != 0);
      };
      const bool decided = std::any_of(g.entries.begin(), g.entries.end(),
                                       [&](const ConditionEntry& e) { return e.subGroup == 0 && decides(e); });
      const bool allNeutral = std::all_of(g.entries.begin(), g.entries.end(), neutral);
      if (decided || allNeutral) {
        ConditionEntry first = g.entries.front();
        first.subGroup = 0;
        // Covers four cases: a decided OR group is true and a decided AND group false, while an OR
        // group of only false entries is false and an AND group of only true ones is true.
        first.alwaysTrue = (decided == orGroup) ? 1 : 0;
        first.alwaysFalse = first.alwaysTrue ? 0 : 1;
        g.entries.assign(1, first);
        changed = true;
        continue;
      }
      const size_t before = g.entries.size();
      // At least one entry stays, because a group with only neutral entries was handled above.
      g.entries.erase(std::remove_if(g.entries.begin(), g.entries.end(), neutral), g.entries.end());
      if (g.entries.size() != before) changed = true;
    }
    // Starts at 1: group 0 is the root where evaluation begins, so it stays even with one entry.
    for (int gi = 1; gi < tree.groupCount; ++gi) {
      if (tree.groups[static_cast<size_t>(gi)].entries.size() != 1) continue;
      const ConditionEntry only = tree.groups[static_cast<size_t>(gi)].entries.front();
      for (int gj = 0; gj < tree.groupCount; ++gj) {
        for (ConditionEntry& e : tree.groups[static_cast<size_t>(gj)].entries) {
          if (e.subGroup == gi) {
            // The entry moves to the reference's place and must keep the join recorded there, not
            // the one it had inside its group.
            const std::string props = e.props;
            e = only;
            ParSet(e.props, "isor", ParGet(props, "isor"));
          }
          // The copy may itself refer to a later group.
          if (e.subGroup > gi) --e.subGroup;
        }
      }
      tree.groups.erase(tree.groups.begin() + gi);
      --tree.groupCount;
      changed = true;
      // Erasing has shifted the indexes, so the search begins again with a fresh pass.
      break;
    }
  }
}

// The tree comes back with failed set when the brackets do not balance, a question is cancelled or
// the groups run out; EvaluateCondition then rejects each record. The given answers are used only
// when ask is false. Constants, variables and values of other records are read now, so later
// changes to them need a new compilation.
ConditionTree CompileRuleSet(const RuleSet& rs, int32_t contextRecord, const std::vector<std::string>& answers,
                             bool ask, const FormulaVariables* variables) {
  using namespace conditions;
  Engine& e = Eng();
  ConditionTree tree;
  tree.formIndex = static_cast<int16_t>(e.FindFormIndex(rs.formId));
  tree.groupCount = 1;
  tree.groups.resize(1);

  // The texts are read only for the message: a query from the command line shows none.
  if (RuleBracketState(rs) == 2) {
    ShowMessageBox(FillPlaceholder(txtGetBytes(2601), DescribeRuleSet(rs)) + " " + txtGetBytes(1290, 2), kMbWarning);
    tree.failed = true;
    return tree;
  }
  DbRecord context;
  // 0 and -1 both mean that there is no context record.
  const bool haveContext = contextRecord != -1 && contextRecord != 0 && e.neIsRecordElement(contextRecord);
  if (haveContext) e.neLoadYqRec(contextRecord, context, false);

  AnswerStore store;
  // The reference holds through the loop because groups are added only later, by
  // BuildConditionGroups.
  auto& group0 = tree.groups[0].entries;
  const int n = std::min<int>(rs.ruleCount, static_cast<int>(rs.rules.size()));
  for (int i = 0; i < n; ++i) {
    const Rule& rule = rs.rules[static_cast<size_t>(i)];
    // The first rule has no condition, only the brackets that open before the second one.
    if (i > 0) {
      ConditionEntry en;
      en.op = rule.op;
      en.props = rule.props;
      // Left operand.
      if (rule.fieldId > 0) {
        en.kind[0] = 4;
        en.fieldId[0] = rule.fieldId;
        en.derived[0] = IsDerivedField(tree.formIndex, rule.fieldId);
        if (IsDateField(tree.formIndex, rule.fieldId)) en.date = 1;
      } else if (rule.fieldId == -101) {
        en.kind[0] = 3;
        // Formula sources are kept as Base64 in the rule and compiled here once, not for each
        // record.
        en.formula[0] = neGetCompiledFormula(Base64Decode(rule.secondText));
      } else if (rule.fieldId == -102) {
        // A variable is read once and from here on is a constant like any other.
        en.text[0] = GetFormulaHost().VariableValue(variables, rule.secondText, false);
        en.kind[0] = TextCompareKind(en.text[0]);
      }
      // Right operand.
      const char digit = rule.operand.empty() ? '0' : rule.operand[0];
      // "317" is kind 3 with the value "17": a comparison with field 17 of the same record.
      std::string value = rule.operand.empty() ? std::string() : rule.operand.substr(1);
      int16_t rightFieldForm = tree.formIndex;
      switch (digit) {
        case '0':
        case '2': {
          // The whole value is a question's title; with markers around it, it takes the same path
          // as a question inside a constant.
          if (digit == '2') value = "<#" + value + "#>";
          bool plain = true;
          if (!ExpandQueryPrompts(value, answers, store, plain, ask, variables, tree.questionAsked)) {
            tree.failed = true;
            return tree;
          }
          en.text[1] = value;
          // A "[" that is no variable makes a typed constant a text formula, to be expanded for
          // each record. The answer to a question is always taken literally.
          if (digit == '0' && !plain) {
            en.kind[1] = 5;
          } else {
            en.kind[1] = TextCompareKind(value);
            // With skip_if_empty an empty answer makes the condition hold for every record, so it
            // drops out of an AND group when the tree is folded.
            if (digit == '2' && value.empty() && ParGetNum(rule.props, "skip_if_empty") == 1) en.alwaysTrue = 1;
          }
          break;
        }
        case '1':
          // Taken literally: no questions, variables or formulas are looked for, and digits alone
          // do not make it a number.
          en.kind[1] = 2;
          en.text[1] = value;
          break;
        case '3':
          en.kind[1] = 4;
          en.fieldId[1] = Int(value);
          // A derived field on either side must be read as its display text.
          en.derived[1] = std::max(en.derived[0], IsDerivedField(tree.formIndex, en.fieldId[1]));
          break;
        case '4': {
          // False unless the value can be read: "12&7" asks for field 7 of the context record,
          // which has to belong to form 12.
          en.alwaysFalse = 1;
          const auto p = SplitAmp(value);
          if (p.size() >= 2 && haveContext && context.formId == Int(p[0])) {
            en.text[1] = FieldValueText(context, Int(p[1]), false, false, std::string());
            rightFieldForm = static_cast<int16_t>(e.FindFormIndex(Int(p[0])));
            en.kind[1] = FieldCompareKind(rightFieldForm, Int(p[1]));
            en.alwaysFalse = 0;
          }
          break;
        }
        case '5': {
          // The same with a fixed record in front: "300&12&7" is field 7 of record 300. The
          // condition stays false when that record is gone or belongs to another form.
          en.alwaysFalse = 1;
          const auto p = SplitAmp(value);
          if (p.size() >= 3 && Int(p[0]) > 0 && e.neIsRecordElement(Int(p[0]))) {
            DbRecord fixed;
            e.neLoadYqRec(Int(p[0]), fixed, false);
            if (fixed.formId == Int(p[1])) {
              en.text[1] = FieldValueText(fixed, Int(p[2]), false, false, std::string());
              rightFieldForm = static_cast<int16_t>(e.FindFormIndex(Int(p[1])));
              en.kind[1] = FieldCompareKind(rightFieldForm, Int(p[2]));
              en.alwaysFalse = 0;
            }
          }
          break;
        }
        case '6':
          en.kind[1] = 3;
          en.formula[1] = neGetCompiledFormula(Base64Decode(value));
          break;
        default:
          en.kind[1] = 2;
          en.text[1] = value;
      }
      // Compare mode.
      const int absOp = en.op < 0 ? -en.op : en.op;
      auto compareKind = [&](int s) -> int16_t {
        if (en.kind[s] == 4) return FieldCompareKind(tree.formIndex, en.kind[0] == 4 ? en.fieldId[0] : en.fieldId[1]);
        return en.kind[s];
      };
      en.compareMode = 2;
      // One side that is a number or a formula is enough for comparing as numbers: 10 is greater
      // than 9, while "10" as text comes before "9". The operators that look inside a text always
      // work on text.
      if (absOp >= 1 && absOp <= 3) {
        const int16_t a = compareKind(0), b = compareKind(1);
        if (a == 1 || a == 3 || b == 1 || b == 3) en.compareMode = 1;
      }
      if (en.kind[1] == 4 && IsDateField(tree.formIndex, en.fieldId[1])) en.date = 1;
      // Constants are brought to the normal date form once here, as EvaluateEntry does not touch
      // them again. Contains, begins with and ends with keep the text as given.
      if (en.date && absOp >= 1 && absOp <= 3) {
        for (int s = 0; s < 2; ++s)
          if (en.kind[s] == 1 || en.kind[s] == 2) {
            std::string d;
            NormalizeDateText(en.text[s], d);
            en.text[s] = d;
          }
      }
      if (!en.alwaysTrue && !en.alwaysFalse) {
        if (IsConstant(en.kind[0]) && IsConstant(en.kind[1])) {
          // The outcome is the same for each record, so it is worked out now; neither operand
          // reads the record passed along.
          const bool h = EvaluateEntry(context, tree, en, variables, 0);
          en.alwaysTrue = h ? 1 : 0;
          en.alwaysFalse = h ? 0 : 1;
        } else {
          // The store can take over only constants and fields that are not derived, and only where
          // its comparison gives the same outcome as EvaluateEntry.
          bool ready = true;
          for (int s = 0; s < 2; ++s)
            if (!(IsConstant(en.kind[s]) || (en.kind[s] == 4 && en.derived[s] == 0))) ready = false;
          // The store orders texts ignoring case; "greater" and "less" on texts compare
          // character codes, so the store cannot decide those.
          if (en.compareMode == 2 && (absOp == 1 || absOp == 2)) ready = false;
          // The store reads numbers with a reader of its own; the two agree on the texts
          // number fields store, not on every text a text field may hold.
          if (en.compareMode == 1)
            for (int s = 0; s < 2; ++s)
              if (en.kind[s] == 4 && (tree.formIndex < 0 ||
                                      GetFieldValueKind(e.FormTable[static_cast<size_t>(tree.formIndex) + 1],
                                                        en.fieldId[s], false) != kValueNumber))
                ready = false;
          if (ready) {
            en.storeReady = 1;
            for (int s = 0; s < 2; ++s) {
              if (en.kind[s] != 1) continue;
              en.text[s] = NormalizeDecimalPoint(en.text[s]);
              // Written as the number it is read as, so that both readers see one value.
              if (en.compareMode == 1) en.text[s] = NumberTextPoint(ccTextToNumber(en.text[s]));
            }
          }
        }
      }
      group0.push_back(std::move(en));
    }
    const int32_t closes = ParGetNum(rule.props, "br_c");
    const int32_t opens = ParGetNum(rule.props, "br_o");
    // Brackets become entries of their own behind the condition, the closing ones first, in the
    // order RuleBracketState counts them.
    for (int k = 0; k < closes + opens; ++k) {
      ConditionEntry b;
      b.bracket = k < closes ? -1 : 1;
      b.alwaysTrue = 1;
      // Takes over the join of the entry before it. That is how the join behind "B)" gets from B
      // to the closing bracket and then to the reference that replaces the brackets.
      if (!group0.empty()) SetOr(b, IsOr(group0.back()));
      group0.push_back(std::move(b));
    }
  }
  if (!BuildConditionGroups(tree, 0)) {
    ShowMessageBox(FillPlaceholder(txtGetBytes(2601), DescribeRuleSet(rs)) + " " + txtGetBytes(1290, 3), kMbWarning);
    tree.failed = true;
    return tree;
  }
  FoldConditionGroups(tree);
  return tree;
}

bool EvaluateCondition(const DbRecord& record, ConditionTree& tree, const FormulaVariables* variables) {
  if (tree.failed) return false;
  // formIndex is a position in the form table while the record holds the form's id, so the two are
  // compared through the table. With an unknown form this test is left out.
  if (tree.formIndex >= 0 && tree.formIndex < kMaxForms &&
      record.formId != Eng().FormTable[static_cast<size_t>(tree.formIndex) + 1].id)
    return false;
  // Formulas read while testing a condition are no dependencies of any field.
  const bool suspended = ChangeLinkSuspend;
  ChangeLinkSuspend = true;
  const bool result = conditions::EvaluateGroup(record, tree, 0, variables, 0);
  // The earlier value is put back rather than false, so a caller that had already suspended the
  // links keeps them suspended.
  ChangeLinkSuspend = suspended;
  return result;
}

}  // namespace qen
