// The pages of the options dialog that other windows open through the commands: record
// input options, display formats, rule sets, and the print window. Each call gets a
// dialog of its own, so a nested edit never rebuilds or closes a dialog on screen.
#pragma once

#include <cstdint>
#include <string>

namespace qen {

struct DbRecord;
struct RuleSet;

// The options as the page left them (confirmed or not).
std::string EditRecordInputOptions(const std::string& options, int16_t fieldKind);
// Value kind 100 has no display format: a message, and the format unchanged.
std::string EditDisplayFormat(const std::string& format, int16_t valueKind);
// True when confirmed; a cancel leaves the rule set exactly as it was.
bool EditRuleSet(RuleSet& ruleSet);
// The print window; with printNow it prints without showing the window.
void OpenPrinterDialog(const DbRecord& record, const std::string& where, int32_t templateId, bool printNow);

}  // namespace qen
