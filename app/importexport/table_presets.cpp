/*
 * Lists, finds and deletes the import and export presets, which the database head holds as
 * property strings in its first presetCount slots. Choosing and deleting share one list builder,
 * whose row keys carry a preset's id instead of its slot. A picked key is therefore cut back to
 * its id, and deletion looks that id up again to get the slot.
 */
#include "app/importexport/table_presets.h"

#include <string>
#include <vector>

#include "app/commands/pick_lists.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/core/conversions/number_text.h"

namespace qen {

namespace table_presets_detail {

// The match is exact: any other text, "true" included, makes the preset an export one.
bool IsImport(const std::string& preset) { return ParGet(preset, "isimport") == "True"; }

int32_t Build(bool import, PickList& list) {
  const DatabaseHead& h = Eng().HeadData;
  const int32_t count = std::clamp<int32_t>(h.presetCount, 0, kPresetSlots);
  // Sized for both directions together; only the first n rows get filled, so callers must pass on
  // the returned n.
  PickListResize(list, count, false);
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    const std::string& p = h.presets[static_cast<size_t>(i)];
    if (IsImport(p) != import) continue;
    list.icons[static_cast<size_t>(n)] = "dbnext";
    // Id 12 gives "ffff12"; callers drop the four leading characters with substr(4).
    list.keys[static_cast<size_t>(n)] = "ffff" + std::to_string(static_cast<long long>(ccTextToNumber(ParGet(p, "id"))));
    list.texts[static_cast<size_t>(n)] = ParGet(p, "name");
    ++n;
  }
  return n;
}

}  // namespace table_presets_detail

int32_t FindImExPreset(int32_t id) {
  const DatabaseHead& h = Eng().HeadData;
  const int32_t count = std::clamp<int32_t>(h.presetCount, 0, kPresetSlots);
  for (int32_t i = 0; i < count; ++i)
    if (ccTextToNumber(ParGet(h.presets[static_cast<size_t>(i)], "id")) == static_cast<double>(id)) return i;
  return -1;
}

int32_t ChooseImExPreset(bool import, int32_t currentId) {
  PickList list;
  const int32_t n = table_presets_detail::Build(import, list);
  if (n == 0) {
    ShowMessageBox(txtGet(354, 1), kMbWarning);
    return currentId;
  }
  const std::string key = RunPickList(list, n, false, "ffff" + std::to_string(currentId), txtGetBytes(354, 0), "");
  // Four characters or fewer leave no id, so the current choice stands.
  if (key.size() <= 4) return currentId;
  return static_cast<int32_t>(ccTextToNumber(key.substr(4)));
}

void DeleteImExPresets(bool import) {
  PickList list;
  const int32_t n = table_presets_detail::Build(import, list);
  if (n == 0) {
    ShowMessageBox(txtGet(354, 1), kMbWarning);
    return;
  }
  const std::string result = RunPickList(list, n, true, "", txtGetBytes(354, 2), txtGetBytes(354, 3));
  if (result.empty()) return;
  DatabaseHead& h = Eng().HeadData;
  size_t start = 0;
  while (start <= result.size()) {
    const size_t end = result.find("\r\n", start);
    const std::string key = result.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (key.size() > 4) {
      // Searched afresh for each key, because every deletion moves the later presets down a slot.
      const int32_t i = FindImExPreset(static_cast<int32_t>(ccTextToNumber(key.substr(4))));
      if (i >= 0) {
        // With five presets and i = 2, slots 3 and 4 move to 2 and 3, then slot 4 is cleared.
        for (int32_t k = i; k + 1 < h.presetCount; ++k) h.presets[static_cast<size_t>(k)] = h.presets[static_cast<size_t>(k) + 1];
        --h.presetCount;
        h.presets[static_cast<size_t>(h.presetCount)].clear();  // the freed slot keeps nothing
      }
    }
    if (end == std::string::npos) break;
    start = end + 2;
  }
}

}  // namespace qen
