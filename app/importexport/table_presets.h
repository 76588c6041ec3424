// Saved settings of the import/export dialog ("presets") in the database head: choosing
// one of a direction, deleting several, finding one by id.
#pragma once

#include <cstdint>

namespace qen {

// Index of the first preset whose "id" is the id; -1 when none.
int32_t FindImExPreset(int32_t id);
// The chosen preset's id; the current id when the user cancels or there is none of that
// direction (then with message 354/1).
int32_t ChooseImExPreset(bool import, int32_t currentId);
// Lets the user tick presets of one direction and removes them from the table.
void DeleteImExPresets(bool import);

}  // namespace qen
