// The program's icon list: the pictures that trees, lists and bars show, under text keys.
// A key is a built-in icon of the installation (the main window loads those) or the name
// of an icon stored in the open database's icon library, which is drawn into the list the
// first time a caller asks for it.
#pragma once

#include <cstdint>
#include <string>

namespace qen {

namespace ui {
class ImageList;
}

class Engine;

// The one icon list of the program; the main window's trees and bars show from it.
ui::ImageList& ProgramIconList();

// The list holds a picture under the key afterwards. A key asked for twice in a row is
// not looked at again (whoever empties the list asks for another key first).
void EnsureIconInList(const std::string& key);
// Adds the picture for the key: the program's own picture of the key ("fmuser",
// "fmgroup", and "sep", "menu", "freebox" of the button bars), the library's stored icon
// of that name, or a copy of the missing-icon picture "<ico>noico", so later requests
// find the key.
void LoadIconToList(const std::string& key);

// The database's own icons: the pictures of folders, records, the recycle bin and a missing
// icon. Databases of older versions hold them at the front of their icon library, where
// the user cannot delete them; databases made here hold none, and the program draws them.
bool IsOwnIconKey(const std::string& key);
// The library holds no icon but its own ones (or none at all).
bool LibraryHasOnlyOwnIcons(const Engine& engine);
// The icon at this place of the library is one of the database's own, which stay.
bool IsProtectedIcon(const Engine& engine, int32_t index);

// The number (from 1) of the form's icon in the icon list, the icon loaded first when
// missing; 1 for a form without an icon or when no pictures can be drawn.
int32_t FormIconIndex(int32_t formId);

// After opening: every library icon that the list lacks is drawn into it; the built-in
// keys and each form's icon are made sure of.
void RefreshIconList(Engine& engine);

}  // namespace qen
