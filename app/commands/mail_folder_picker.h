// The folder picker of the user's mail store ("Select Folder"): every folder of the mail
// tree and of the address book, depth-first (each folder directly followed by all folders
// below it), in the program's list picker. A folder is named by a text that holds its path,
// CR LF and its entry id; only the id finds the folder again.
#pragma once

#include <cstdint>
#include <string>

namespace platform::mailstore {
class Folder;
}

namespace qen {

struct PickList;

// Puts the folder at position `count` of the list (key "ffff" + its id, text its path, icon
// "folder") and then, in order, every folder below it; `count` grows by each one put.
void OutlookAddFolder(PickList& list, int32_t& count, const platform::mailstore::Folder& folder);

// The user picks a folder, the one named by `current` (path CR LF id) chosen at first. The
// picked folder's path, CR LF and id; `current` unchanged when the user cancels; "" when the
// store cannot be reached or holds no folder (each said in a box).
std::string OutlookInputFolder(const std::string& current);

// The entry id in a folder text ("" for a text without CR LF, which names no folder).
std::string MailFolderId(const std::string& folderText);

}  // namespace qen
