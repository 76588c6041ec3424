// The catalogue of actions the program knows, read once at start-up from the data folder
// ("data/ubact_<language>.dat" when present, else "data/ubact.dat").
//
// File: free header lines up to a line "***"; then entries, each followed by one separator
// line. An entry's items are separated by a comma or a line end: requirement (number),
// "name", "caption", parameter count; a caption beginning with "*" is followed by a line
// describing the returned value ("-": returns a value and is hidden); then per parameter
// its type, "label", "empty text" and, for type 200, "choices".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qen {

constexpr int kMaxCatalogEntries = 129;

struct ActionCatalogEntry {
  std::string Caption;  // group code (3), two separator characters, caption
  std::string Name;
  int16_t RecordRequirement = 0;
  int16_t ParamCount = 0;
  std::array<std::string, 5> ParamLabels;
  std::array<int16_t, 5> ParamTypes{};
  std::array<std::string, 5> ParamEmptyTexts;
  std::array<std::string, 5> ParamChoices;
  int16_t ReturnsValue = 0;
  std::string ResultText;
  bool Hidden = false;
};

struct ActionCatalogTable {
  std::vector<ActionCatalogEntry> entries;  // entries[0 .. count-1]
  int16_t count = 0;
  std::string loadError;  // why the last load failed; empty after a good load
  int generation = 0;     // counts loads, so that derived lookups know when to rebuild
};
ActionCatalogTable& ActionCatalog();

// Reads the catalogue text; false (and an empty catalogue, with the reason in
// ActionCatalog().loadError) for a damaged text. A trailing empty line is tolerated.
bool LoadActionCatalogText(const std::string& text);
// LoadActionCatalog: the language file of the program folder when it can be read, else
// "data/ubact.dat". False when neither loads; start-up reports that to the user.
bool LoadActionCatalog(const std::string& programFolder, const std::string& language);

// Start-up: LoadActionCatalog, and when it fails a message to the user that names the
// reason (every action would otherwise silently do nothing). False when it failed.
bool LoadActionCatalogAtStartUp(const std::string& programFolder, const std::string& language);

// Index of the first entry named exactly so; 0 when none (so an unknown name reads as
// the first entry).
int16_t FindActionCatalogEntry(const std::string& name);
// Index of the first entry whose name matches ignoring case; -1 when none.
int16_t FindActionCatalogEntryNoCase(const std::string& name);
// The entry at the index, or an empty entry for an index outside the table.
const ActionCatalogEntry& CatalogEntryAt(int index);

// The icon key of a caption's group code (compared exactly); "" for other codes.
std::string ActionTypeIconKey(const std::string& caption);

}  // namespace qen
