/*
 * Passes settings as text to the host's options page, which edits the string in place, and hands
 * printing to the host's print window. With no options page registered, texts come back unchanged
 * and a rule set counts as not edited.
 */
#include "app/commands/options_wrappers.h"

#include "app/commands/commands_hosts.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/engine/queries.h"

namespace qen {

std::string EditRecordInputOptions(const std::string& options, int16_t fieldKind) {
  std::string text = options;
  if (CHosts().optionsPage) CHosts().optionsPage(11, text, fieldKind);
  return text;
}

std::string EditDisplayFormat(const std::string& format, int16_t valueKind) {
  // Kind 100 gets only a message and never reaches the page.
  if (valueKind == 100) {
    ShowMessageBox(txtGetBytes(1596, 0), kMbInformation);
    return format;
  }
  std::string text = format;
  if (CHosts().optionsPage) CHosts().optionsPage(5, text, valueKind);
  return text;
}

bool EditRuleSet(RuleSet& ruleSet) {
  std::string text = RuleSetToText(ruleSet);
  if (!CHosts().optionsPage || CHosts().optionsPage(7, text, 0) == "1") return false;
  RuleSet edited;
  // A page that hands back a damaged text changes nothing.
  if (!RuleSetFromText(edited, text, false)) return false;
  // Assigned only after the whole text has parsed, so the caller's rule set is never left half
  // changed.
  ruleSet = edited;
  return true;
}

void OpenPrinterDialog(const DbRecord& record, const std::string& where, int32_t templateId, bool printNow) {
  if (!CHosts().printWindow || !CHosts().printWindow(record, where, templateId, printNow))
    ShowMessageBox(txtGetBytes(1567, 1), kMbWarning);
}

}  // namespace qen
