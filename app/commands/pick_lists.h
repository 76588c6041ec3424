// Pick lists: the one way to let the user choose among listed things. A caller fills
// three parallel arrays (texts, keys, icon keys), hands them to RunPickList and gets the
// chosen key or keys back; right after, ListPickerCancel() tells whether the user
// cancelled ("1"). Keys are mostly "ffff" + a decimal id. A list whose first text starts
// with the character 8 is a check list: each text is char 8, "1" or "0", then the text.
//
// Results: one choice: the chosen key (the current key when nothing was chosen); several:
// the keys in list order joined by CR LF ("" when none); check list: the checked keys in
// row order joined by CR LF. A cancel, and an empty list, give the current key back,
// never a partial or full list of keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qen {

struct PickList {
  std::vector<std::string> texts;
  std::vector<std::string> keys;
  std::vector<std::string> icons;
};

// Sizes the three arrays to count + 1 entries (a spare slot at the end), keeping the
// entries when keep is set, else emptied.
void PickListResize(PickList& list, int32_t count, bool keep);

// Shows the list picker (CommandsHosts::runPickList); without a picker window it says so on
// the error output and answers a cancel.
std::string RunPickList(PickList& list, int32_t count, bool several, const std::string& currentKey,
                        const std::string& caption, const std::string& label);

// The cancel mark of the last pick: "1" when the user cancelled it.
const std::string& ListPickerCancel();
void SetListPickerCancel(const std::string& mark);

// The hidden order key of entry i, so that sorting the keys as text gives the given order
// for any number of entries.
std::string PickOrderKey(int32_t index);

// "ffff12\r\nffff7" -> "12 7": the chosen keys of a pick as an id list.
std::string KeysToIdList(const std::string& keys);

}  // namespace qen
