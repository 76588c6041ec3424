// Reading action parameter values: element references, folder parameters, the choice
// popup of "var_list" and the list-item editor of an element.
#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/scripts/action_families.h"
#include "app/scripts/script_hosts.h"

namespace qen {

// Reads the element id of a reference: "12 5" gives 12. Text without a blank is no pair and gives
// 0, even if it is a number.
int32_t PairFirstNumber(const std::string& text) {
  const size_t blank = text.find(' ');
  if (blank == std::string::npos) return 0;
  return ParamNumber(text.substr(0, blank));
}

int32_t PairSecondNumber(const std::string& text) {
  const size_t blank = text.find(' ');
  if (blank == std::string::npos) return 0;
  // Stops at the next blank, so "12 5 x" still gives 5. The two numbers must be one blank apart;
  // with two blanks the second part is empty text.
  const size_t next = text.find(' ', blank + 1);
  return ParamNumber(text.substr(blank + 1, next == std::string::npos ? std::string::npos : next - blank - 1));
}

bool IsElementParamType(int type) {
  // Type 112 is a file to write ("backup", "exportto"): read as an element reference, its
  // path would show as "?" and lose its text after the first blank when a database is
  // imported.
  return type == 108 || type == 113 || type == 114 || type == 121 || type == 123 || type == 132 || type == 133;
}

int32_t ResolveFolderIdParam(const std::string& text, VarStore& variables, bool useCurrent) {
  int32_t id = 0;
  // What follows "vari" is the variable's name: "varifolder" reads the variable "folder".
  if (text.rfind("vari", 0) == 0) id = ParamNumber(GetVarValue(variables, text.substr(4), false, false, false));
  else id = ParamNumber(text);
  Engine& e = Eng();
  // With useCurrent, an id that is not a root element is replaced by the current root. Without it
  // the number goes back as read, so the caller must expect 0 or less.
  if (useCurrent && !(id > 0 && e.neIsRootElement(id))) id = e.RootNow.id;
  return id;
}

std::string ShowChoicePopup(const std::string& caption, const std::string& list, const std::string& mode) {
  if (list.empty()) return {};
  std::vector<std::string> values, shown;
  size_t start = 0;
  // At most 1025 lines are taken; the rest of a longer list is ignored. A line end after the last
  // entry adds an empty entry.
  while (values.size() < 1025) {
    const size_t end = list.find("\r\n", start);
    const std::string line = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t arrow = line.find("->");
    if (arrow == std::string::npos) {
      values.push_back(line);
      shown.push_back(line);
    } else {
      values.push_back(line.substr(0, arrow));
      // The line "7->Seven->x" returns "7", shows "Seven" and ignores the third part. A line
      // without an arrow is both value and shown text.
      const size_t second = line.find("->", arrow + 2);
      shown.push_back(line.substr(arrow + 2, second == std::string::npos ? std::string::npos : second - arrow - 2));
    }
    if (end == std::string::npos) break;
    start = end + 2;
  }
  const ScriptHosts& h = SHosts();
  if (mode.substr(0, 3) == "pop") {
    // The menu answers with a position counted from 0. Anything outside the list, such as the -1
    // used without a hook, counts as no choice.
    const int chosen = h.popupMenu ? h.popupMenu(shown) : -1;
    return chosen >= 0 && chosen < static_cast<int>(values.size()) ? values[static_cast<size_t>(chosen)] : std::string();
  }
  if (!h.runPickList) return {};
  std::vector<std::string> keys;
  // Keys count from 1, so "ffff3" stands for values[2]; the code after the pick list strips the
  // four letters and subtracts 1.
  for (size_t i = 0; i < values.size(); ++i) keys.push_back("ffff" + std::to_string(i + 1));
  std::string pickerCaption, label;
  // The first line of the caption becomes the window's title and the second its label. A caption
  // without a line break leaves both empty.
  const size_t br = caption.find("\r\n");
  if (br != std::string::npos) {
    pickerCaption = caption.substr(0, br);
    const size_t br2 = caption.find("\r\n", br + 2);
    label = caption.substr(br + 2, br2 == std::string::npos ? std::string::npos : br2 - br - 2);
  }
  const std::string key = h.runPickList(keys, shown, pickerCaption, label);
  if (key.size() <= 4) return {};
  const int32_t n = ParamNumber(key.substr(4));
  if (n < 1 || n > static_cast<int32_t>(values.size())) return {};
  return values[static_cast<size_t>(n - 1)];
}

void EditElementListItems(int32_t formIndex, int32_t elementId, DbRecord& record, void* window) {
  Engine& e = Eng();
  if (elementId <= 0 || formIndex < 0 || formIndex >= e.HeadData.formCount) return;
  // The index counts from 0, but the form's entry lies one place further in FormTable.
  UserForm& form = e.FormTable[static_cast<size_t>(formIndex) + 1];
  for (FormElement& el : form.elements) {
    if (el.id != elementId) continue;
    const std::string old = ParGet(el.props, "liststr");
    if (!SHosts().askTextInPicker) return;
    const std::string answer = SHosts().askTextInPicker(old, txtGetBytes(2650, 1));
    ParSet(el.props, "liststr", answer);
    // An unchanged list needs no refresh. After a change the element is set up again first, so
    // that its value is then shown with the new list.
    if (answer != old) {
      if (SHosts().reapplyElement) SHosts().reapplyElement(window, elementId);
      if (SHosts().showElementValue) SHosts().showElementValue(window, record, elementId);
    }
    return;
  }
}

}  // namespace qen
