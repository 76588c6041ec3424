// The browse history, attachment captions and the record window's logic.
#include "app/runforms/record_logic.h"

#include <QLocale>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/core/path_text.h"
#include "app/core/property_string.h"
#include "app/engine/record_operations.h"
#include "app/runforms/runform_hosts.h"
#include "app/core/conversions/number_text.h"

namespace qen::runforms {

QString AttachmentCaption(const std::string& storedFrom, const std::string& sizeText, QChar decimalSeparator) {
  const std::string addedFrom = StoredPath(storedFrom);
  const size_t slash = addedFrom.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? addedFrom : addedFrom.substr(slash + 1);
  // 102.4 bytes are a tenth of 1024, and the result is rounded down: 1600 gives 15 tenths and
  // reads 1.5, 2048 gives 20 and reads 2 without a decimal, 50 reads 0.
  const double tenths = std::floor(ccTextToNumber(sizeText) / 102.4);
  const long long whole = static_cast<long long>(tenths) / 10, part = static_cast<long long>(tenths) % 10;
  QString kb = QString::number(whole);
  if (part != 0) kb += decimalSeparator + QString::number(part);
  return QString::fromStdString(name) + " (" + kb + " Kb)";
}

// Positions count from 0 and the label from 1: position 0 of 3 enables only next and last and
// reads 1/3.
RecordNavigation RecordNavigationAt(int position, int count) {
  RecordNavigation n;
  n.barVisible = count > 1;
  n.first = n.previous = position >= 1;
  n.next = n.last = position < count - 1;
  n.label = QString::number(position + 1) + "/" + QString::number(count);
  return n;
}

int NavigationTarget(int direction, int position, int count) {
  int target = -1;
  switch (direction) {
    case 0: target = 0; break;
    case 1: target = position - 1; break;
    case 2: target = position + 1; break;
    case 3: target = count - 1; break;
    default: return -1;
  }
  // Stepping past either end, or any direction in an empty list, gives -1.
  return target >= 0 && target < count ? target : -1;
}

void RecordWindowSize(const UserForm& form, bool newRecord, int32_t& width, int32_t& height) {
  // In twips: a form of 6000 by 4000 gives a window 7200 wide for a new record, otherwise 8000,
  // and 6000 high.
  width = form.width + (newRecord ? 1200 : 2000);
  height = form.height + 2000;
}

std::string ColumnSortText(int32_t sheetFormId, int32_t shownFormId, int32_t fieldId, bool descending) {
  // A sheet form of -1 stands for the form shown: with shown form 7 and field 12 the text is 7;12
  // ascending and 7;12z descending.
  const int32_t form = sheetFormId == -1 ? shownFormId : sheetFormId;
  return std::to_string(form) + ";" + std::to_string(fieldId) + (descending ? "z" : "");
}

// Counts as confirmed unless the form switches the action on, names one, and a runner is
// registered.
bool ConfirmNewRecord(const UserForm& form, DbRecord& record, FormHost* window) {
  if (ccTextToNumber(ParGet(form.props, "onconfirm_use")) != 1) return true;
  const std::string action = ParGet(form.props, "onconfirm");
  if (action.empty() || !FormHosts().runActionWithVariables) return true;
  std::vector<std::pair<std::string, std::string>> variables = {{"cancel", std::string()}};
  FormHosts().runActionWithVariables(action, record, window, variables);
  // The action refuses by leaving text in the cancel variable, which starts empty; any text
  // counts, even 0.
  for (const auto& [name, value] : variables)
    if (name == "cancel" && !value.empty()) return false;
  return true;
}

}  // namespace qen::runforms
