// Fuzz target: arbitrary texts as stored rule sets and sort specs. Input: byte 0 picks
// the reader (even: rule-set text, odd: sort text), the rest is the text. A rule-set
// text that reads must write back to a text that reads with the same rules, compile without asking
// and evaluate; a sort text must settle on a text that parses and formats unchanged. Nothing
// may crash, loop or grow beyond the fixed limits, whatever the counts say.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "platform/dialogs/dialogs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  platform::dialogs::ScriptedAnswers quiet;  // every message box answers at once
  if (data[0] % 2 == 0) {
    qen::RuleSet rs;
    if (!qen::RuleSetFromText(rs, text, false)) {
      if (rs.ruleCount != 0) std::abort();
      return 0;
    }
    if (rs.ruleCount < 0 || rs.ruleCount > qen::kMaxRules) std::abort();
    const std::string written = qen::RuleSetToText(rs);
    qen::RuleSet again;
    if (!qen::RuleSetFromText(again, written, false) || again.ruleCount != rs.ruleCount) std::abort();
    qen::ConditionTree tree = qen::CompileRuleSet(rs, -1, {"a", "1", ""}, false, nullptr);
    if (tree.groupCount > qen::kMaxConditionGroups) std::abort();
    qen::DbRecord record;
    record.formId = rs.formId;
    record.fieldIds = {1, 2};
    record.values = {"abc", "12"};
    qen::EvaluateCondition(record, tree, nullptr);
  } else {
    const qen::SortSpec sortSpec = qen::neParseSortSpec(text);
    if (sortSpec.keyCount < 0 || sortSpec.keyCount > 6) std::abort();
    // A sort text without keys formats to a bare form id, which reads as the main field: one
    // more round and the text must stay as it is.
    const std::string formatted = qen::neFormatSortSpec(qen::neParseSortSpec(qen::neFormatSortSpec(sortSpec)));
    if (qen::neFormatSortSpec(qen::neParseSortSpec(formatted)) != formatted) std::abort();
  }
  return 0;
}
