// Fixing ids after an import: objects copied from another database carry that database's
// folder, record and form ids inside their texts (actions, scripts, rule sets, sort
// texts, query and element properties, relation links). These operations rewrite them
// through the import's id maps (import_state.h).
#pragma once

#include <string>

namespace qen {

struct RuleSet;

std::string wkqImportRestoreAction(const std::string& action);
// A formula value with the ids the import changed mapped to their new values; field names
// are read in the form at formIndex (-1: the formula belongs to no form).
std::string wkqImportRestoreMath(const std::string& formula, bool useBuffer, int formIndex = -1);
void wkqImportRestoreRuleset(RuleSet& ruleSet, bool keepForm);
std::string wkqImportRestoreSortSpec(const std::string& sortText);

// Rewrites the ids in every object the import added (by the import's baseline), and the
// relation and record links of every imported record.
void wkqImportRestoreRelations();

// Fixes the references of what the import added since the last fixing, checks the queries,
// and marks it all fixed: a second fixing would take the new ids for the other database's
// and lose them. Does nothing when no record was imported since.
void FixImportedReferences();

// Registers the action rewriting with the script-wide operations ("restore_relations").
void RegisterImportRestoreHooks();

}  // namespace qen
