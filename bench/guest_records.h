// Records shaped like a lodging house's guests, the same on both sides of a bench: a name,
// a city, an arrival date, a price per night and a note of 60 characters. The engine's form
// holds them as five fields (text, text, date, number, text); SQLite's table `guests(id,
// folder, form, name, city, arrival, price, note)` as columns, row id i + 1 for record i.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qen::bench {

inline uint64_t GuestMix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

constexpr int kGuestFields = 5;
inline const std::vector<std::string>& GuestFieldNames() {
  static const std::vector<std::string> names = {"Name", "City", "Arrival", "Price", "Note"};
  return names;
}
// The fields' text types: text, text, date, number, text.
inline const std::vector<int>& GuestFieldTypes() {
  static const std::vector<int> types = {0, 0, 3, 5, 0};
  return types;
}

inline const char* const kGuestCities[] = {
    "Lyon",     "Porto",   "Bergen",  "Graz",    "Ghent",     "Turku",    "Split",   "Cork",
    "Bologna",  "Krakow",  "Aarhus",  "Bilbao",  "Leipzig",   "Utrecht",  "Malmo",   "Basel",
    "Seville",  "Tallinn", "Brno",    "Nantes",  "Salzburg",  "Dresden",  "Gdansk",  "Riga",
    "Lucerne",  "Granada", "Trieste", "Toulouse", "Antwerp",  "Galway",   "Odense",  "Coimbra"};
constexpr int kGuestCityCount = static_cast<int>(sizeof kGuestCities / sizeof kGuestCities[0]);

// Field f (0-based) of guest i: the same for every run and on both sides.
inline std::string GuestValue(int64_t record, int32_t field) {
  const uint64_t h = GuestMix(static_cast<uint64_t>(record) * 7 + static_cast<uint64_t>(field));
  static const char kSyllables[][4] = {"ka", "lo", "mi", "ne", "su", "ta", "re", "vo",
                                       "xi", "za", "bo", "cu", "de", "fa", "gi", "hu"};
  static const char* const kGiven[] = {"Anna", "Ben",  "Clara", "David", "Eva",  "Felix", "Greta", "Hugo",
                                       "Ida",  "Jan",  "Karin", "Lukas", "Mia",  "Nils",  "Olga",  "Paul"};
  switch (field) {
    case 0: {  // "Surname Given": 4,096 surnames, 16 given names
      std::string name;
      uint64_t w = h % 4096;
      for (int k = 0; k < 3; ++k, w /= 16) name += kSyllables[w % 16];
      name[0] = static_cast<char>(name[0] - 'a' + 'A');
      return name + " " + kGiven[(h >> 20) % 16];
    }
    case 1: return kGuestCities[h % kGuestCityCount];
    case 2: {  // an arrival over about five years, as the date field stores it
      const int day = static_cast<int>(h % 1800);
      const int year = 2021 + day / 360, month = 1 + (day % 360) / 30, dom = 1 + day % 28;
      char text[16];
      std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, dom);
      return text;
    }
    case 3: return std::to_string(40 + h % 361);  // a price per night, 40 to 400
    default: {  // a note of exactly 60 characters
      static const char* const kWords[] = {"late", "arrival", "quiet", "room", "please", "breakfast", "early",
                                           "parking", "needed", "garden", "view", "extra", "bed", "child",
                                           "allergy", "no", "stairs", "invoice", "to", "company"};
      std::string note;
      uint64_t w = h;
      while (note.size() < 60) {
        if (!note.empty()) note += ' ';
        note += kWords[w % 20];
        w = GuestMix(w);
      }
      note.resize(60);
      return note;
    }
  }
}

inline bool CreateGuestTable(sqlite3* db) {
  return sqlite3_exec(db,
                      "CREATE TABLE guests(id INTEGER PRIMARY KEY, folder INTEGER, form INTEGER, name TEXT, city TEXT,"
                      " arrival TEXT, price NUMERIC, note TEXT);",
                      nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Rows from ... to - 1 (id i + 1, the values of guest i) in the folder, each its own
// statement; false when a row was refused.
inline bool InsertGuestRows(sqlite3* db, int64_t from, int64_t to, int folder = 1) {
  sqlite3_stmt* ins = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT INTO guests VALUES(?1, ?7, 1, ?2, ?3, ?4, ?5, ?6)", -1, &ins, nullptr) != SQLITE_OK)
    return false;
  bool ok = true;
  for (int64_t i = from; i < to && ok; ++i) {
    sqlite3_bind_int64(ins, 1, i + 1);
    sqlite3_bind_int(ins, 7, folder);
    for (int f = 0; f < kGuestFields; ++f) {
      const std::string v = GuestValue(i, f);
      if (f == 3) sqlite3_bind_int64(ins, f + 2, std::stoll(v));
      else sqlite3_bind_text(ins, f + 2, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    ok = sqlite3_step(ins) == SQLITE_DONE;
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  return ok;
}

}  // namespace qen::bench
