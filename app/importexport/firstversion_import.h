// Importing a database file of the program's first version ("9zk") into the open
// database: its forms become new forms with their elements, its folders new folders
// below the top folder, its records new records with their values and picture files.
// The file is read through LegacyStreamReader (firstversion_stream.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qen {

class LegacyStreamReader;

// The menu command: asks for the file, then imports it.
void ImportLegacyDatabase();
// The import of a chosen file. False when it failed (the failure box was shown); what
// was made before the failure is kept, except forms that were never stored.
bool ImportLegacyDatabaseFile(const std::string& path);

std::string LegacyReadString(LegacyStreamReader& in);
bool LegacyReadBool(LegacyStreamReader& in);
std::string MapLegacyIcon(const std::string& oldName, const std::string& defaultName);
// The picture file a stored path names, always inside the folder that holds the file of
// the first version; "" when it names nothing usable there.
std::string ResolveLegacyPath(const std::string& storedPath, const std::string& filePath);

// Folders and records that could not be placed by the last import (a folder table whose
// parent links never reach the top).
const std::vector<std::string>& LegacyLeftOvers();

}  // namespace qen
