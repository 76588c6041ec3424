// Sort specs and record sorting. A SortSpec text is "form;field;field z;…": the form id,
// then up to six keys, a key followed by "z" descending; a text that is only a number
// means the form's main field, ascending. neSortRecords never moves the ids: it gives the
// order of their positions, from the store for plain stored fields of more than 10
// records, otherwise from sort keys of the display texts built here.

#include <algorithm>
#include <string>
#include <vector>

#include "app/core/messages.h"
#include "app/core/sort_keys.h"
#include "app/core/text_helpers.h"
#include "app/core/text_lookup.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"
#include "platform/codepage/codepage.h"
#include "store/include/vaultrin.h"

namespace qen {

namespace record_sorting {

constexpr int kMaxKeys = 6;
constexpr size_t kMaxSortRecords = 200000;

int32_t Int(const std::string& t) {
  const double v = ccTextToNumber(t);
  return v > -2147483648.0 && v < 2147483648.0 ? static_cast<int32_t>(v) : 0;
}

int16_t GetFieldSortKind(const UserForm* form, int32_t fieldId) {
  if (fieldId < 0) return SortKindOfSpecialField(fieldId);
  return form ? SortKindOfValueKind(GetFieldValueKind(*form, fieldId, true)) : static_cast<int16_t>(kSortText);
}

}  // namespace record_sorting

SortSpec neParseSortSpec(const std::string& text) {
  using record_sorting::Int;
  SortSpec sortSpec;
  if (!text.empty() && text == NumberTextPoint(ccTextToNumber(text))) {
    sortSpec.formId = Int(text);
    sortSpec.keyCount = 1;
    const UserForm* form = FindUserForm(sortSpec.formId);
    sortSpec.fields[0] = form ? form->mainFieldId : 0;
    return sortSpec;
  }
  size_t start = 0;
  int part = 0;
  for (;;) {
    const size_t p = text.find(';', start);
    const std::string piece = text.substr(start, p == std::string::npos ? std::string::npos : p - start);
    if (part == 0) {
      sortSpec.formId = Int(piece);
    } else if (sortSpec.keyCount < record_sorting::kMaxKeys) {
      sortSpec.fields[static_cast<size_t>(sortSpec.keyCount)] = Int(piece);
      sortSpec.descending[static_cast<size_t>(sortSpec.keyCount)] = piece.find('z') != std::string::npos;
      ++sortSpec.keyCount;
    }
    ++part;
    if (p == std::string::npos) break;
    start = p + 1;
  }
  return sortSpec;
}

std::string neFormatSortSpec(const SortSpec& sortSpec) {
  std::string t = std::to_string(sortSpec.formId);
  for (int k = 0; k < std::clamp<int>(sortSpec.keyCount, 0, record_sorting::kMaxKeys); ++k) {
    t += ';';
    t += std::to_string(sortSpec.fields[static_cast<size_t>(k)]);
    if (sortSpec.descending[static_cast<size_t>(k)]) t += "z";
  }
  return t;
}

std::string StoreSortText(const SortSpec& sortSpec) {
  const int32_t formIndex = Eng().FindFormIndex(sortSpec.formId);
  const int keys = std::clamp<int>(sortSpec.keyCount, 0, record_sorting::kMaxKeys);
  std::string t = std::to_string(sortSpec.formId) + ";" + std::to_string(keys) + ";";
  for (int k = 0; k < keys; ++k) {
    const int32_t field = sortSpec.fields[static_cast<size_t>(k)];
    t += std::to_string(field) + ";" + std::to_string(FieldCompareKind(formIndex, field)) + ";" +
         (sortSpec.descending[static_cast<size_t>(k)] ? "1" : "0") + ";";
  }
  return t;
}

bool neSortRecords(const std::vector<int32_t>& ids, const std::string& sortText, std::vector<int32_t>& order,
                   bool progress, bool* usedStore) {
  Engine& e = Eng();
  if (usedStore) *usedStore = false;
  SortSpec sortSpec = neParseSortSpec(sortText);
  const size_t count = ids.size();
  order.resize(count);
  for (size_t k = 0; k < count; ++k) order[k] = static_cast<int32_t>(k);
  const UserForm* form = FindUserForm(sortSpec.formId);
  if (!form || sortSpec.keyCount < 1 || count < 2) return true;
  if (count > record_sorting::kMaxSortRecords) {
    // Never an unsorted list passed off as sorted: the user is told why it was not sorted.
    ShowMessageBox(FillPlaceholder(EngineText(1228), static_cast<double>(record_sorting::kMaxSortRecords)),
                   kMbWarning);
    return false;
  }
  const int32_t formIndex = e.FindFormIndex(sortSpec.formId);

  if (count > 10) {
    bool plain = true;
    for (int k = 0; k < sortSpec.keyCount && plain; ++k) {
      int32_t& field = sortSpec.fields[static_cast<size_t>(k)];
      if (field == -2) field = form->mainFieldId;
      if (field < 0 || IsDerivedField(formIndex, field) != 0) plain = false;
    }
    if (plain) {
      const std::string text = StoreSortText(sortSpec);
      const int32_t n = static_cast<int32_t>(count);
      int32_t flags = 0;
      const int32_t page = platform::codepage::Current().Number();
      ffSetQueryCodePage(&page);
      // Into the order itself (a million records' order is 4 MB), given again when refused.
      if (ffSortRecs(text.c_str(), ids.data(), &n, order.data(), &flags) == 1 && !(flags & FF_SORT_NOT_DONE)) {
        if (usedStore) *usedStore = true;
        return true;
      }
      for (size_t k = 0; k < count; ++k) order[k] = static_cast<int32_t>(k);
    }
  }

  // Sort keys of the display texts, one column per key and the record id last.
  const int keys = sortSpec.keyCount;
  std::vector<std::vector<std::string>> table(static_cast<size_t>(keys) + 1, std::vector<std::string>(count));
  std::vector<bool> descending(static_cast<size_t>(keys) + 1, false);
  std::vector<DbRecord> records(count);
  for (size_t r = 0; r < count; ++r) {
    e.neLoadYqRec(ids[r], records[r], false);
    if (progress && Hosts().setProgress && r % 100 == 0)
      Hosts().setProgress(static_cast<int32_t>(70 * r / count), std::string());
  }
  for (int k = 0; k < keys; ++k) {
    const int32_t field = sortSpec.fields[static_cast<size_t>(k)];
    const int16_t kind = record_sorting::GetFieldSortKind(form, field);
    descending[static_cast<size_t>(k)] = sortSpec.descending[static_cast<size_t>(k)];
    for (size_t r = 0; r < count; ++r) {
      const DbRecord& rec = records[r];
      table[static_cast<size_t>(k)][r] = rec.formId == sortSpec.formId || field < 0
                                             ? MakeSortKey(FieldValueText(rec, field, false, false, std::string()), kind)
                                             : "-";
    }
  }
  for (size_t r = 0; r < count; ++r) table[static_cast<size_t>(keys)][r] = std::to_string(ids[r]);
  std::vector<int32_t> sorted;
  SortTableRows(table, static_cast<int32_t>(count), sorted, static_cast<int16_t>(keys + 1), descending);
  if (sorted.size() >= count) {
    sorted.resize(count);
    order = std::move(sorted);
  }
  return true;
}

}  // namespace qen
