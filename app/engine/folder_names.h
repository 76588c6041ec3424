// Which names a folder may carry. Every road to a folder's name (the menu's new-folder and
// rename questions, the tree's in-place edit, the script actions that make or rename a
// folder) asks this one check, so that each refuses the same names in the same words.
#pragma once

#include <optional>
#include <string>

class QString;

namespace qen {

// The name typed for a folder (a new one or a renamed one), trimmed of blanks; when no
// folder may carry it (nothing is left, or it holds a control character) the user is told
// why in a warning and there is no name, so that the caller asks again or gives up.
std::optional<std::string> UsableFolderName(const QString& typed);
// True when the name holds a character that separates the fields of stored and network
// texts, which no folder name may hold.
bool HasSeparatorCharacter(const std::string& name);

}  // namespace qen
