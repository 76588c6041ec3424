// The user button bars' records and their text form (kept in folder and query settings),
// the choice of a folder's bar, and the readable names of hot keys.
#pragma once

#include <QString>

#include "app/engine/button_bar_text.h"

#include <array>
#include <cstdint>
#include <string>

namespace qen {

struct RootRecord;
struct DatabaseHead;

// The bar a folder shows (root_toolbar_show 1: its own, 2: its parent's); false when none.
bool frGetRootToolbar(const RootRecord& folder, UserButtonBar& bar);

// The database's bar as the head stores it (its slot fields in the same order: the icon
// key in the option string, the type in the icon index, the properties in the menu text).
UserButtonBar BarFromHead(const DatabaseHead& head);
void BarToHead(const UserButtonBar& bar, DatabaseHead& head);

// Key names by key code 0..256 (data/keys.dat: lines `code,"name"`; bad lines skipped).
std::array<QString, 257>& KeyNames();
int LoadKeyNames(const QString& path);
QString HotKeyText(int hotKey);

}  // namespace qen
