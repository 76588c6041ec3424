// Language texts and tips. Every text the program shows comes from the language files
// by number (−4000 … 4000) and sub-number: sub-number k of id n is the k-th text stored
// after n's own line. Texts may hold "[*]", filled with FillPlaceholder.
//
// File format (single-byte, current code page, CR LF or LF):
//   - lines of 4 characters or fewer and lines starting with "[" are ignored;
//   - a line starting with a blank continues the last id with the next sub-text;
//   - any other line: characters 1–5 the id, 6–7 ignored, the text from character 8;
//   - "[br]" (any case) in a text becomes CR LF.
// The table is bounded (6001 texts, ids −4000 … 4000, 65 hints and tips); a file that
// would pass a bound stops loading there and leaves the table intact.
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/core/text_helpers.h"

namespace qen {

class TextTable {
 public:
  static constexpr int kMinId = -4000;
  static constexpr int kMaxId = 4000;
  static constexpr int kMaxTexts = 6001;

  // Loads one language file. Without append the table starts afresh (the id index keeps
  // its entries); with append every id read is stored negated. False when the file cannot
  // be read; a file that passes a bound loads up to that point and gives false as well.
  bool Load(const QString& path, bool append);
  // Same, from bytes in memory (also used by the file loader).
  bool LoadBytes(std::string_view bytes, bool append);

  // Text sub of id; "" for an id outside the range or a position beyond the loaded texts.
  QString Get(int id, int sub) const;
  // True when a loaded file gave this id a text.
  bool Has(int id) const;
  // Number of texts the id owns (its own line and the continuation lines after it).
  int SubCount(int id) const;
  int Count() const { return count_; }

 private:
  std::vector<QString> entries_ = std::vector<QString>(kMaxTexts);
  int count_ = 0;
  std::array<int16_t, kMaxId - kMinId + 1> index_{};
  std::array<bool, kMaxId - kMinId + 1> defined_{};
  std::array<int16_t, kMaxId - kMinId + 1> subs_{};
  int last_id_ = kMaxId + 1;  // the id continuation lines belong to; none yet
};

// Status hints and tips.
class TipTable {
 public:
  static constexpr int kMaxEntries = 65;
  bool Load(const QString& path);
  bool LoadBytes(std::string_view bytes);

  std::vector<QString> StatusHints;
  std::vector<QString> Tips;
};

// The program's tables.
TextTable& Texts();
TipTable& TipsTable();

bool txtLoad(const QString& path, bool append);
// Loads the main texts from path when a text is first asked for (Texts(), txtGet): a
// command that shows no text never reads the file. An unreadable file leaves the table
// empty, as txtLoad does; a later txtLoad without append takes its place.
void txtLoadWhenUsed(const QString& path);
QString txtGet(int id, int sub = 0);
// The text in the current code page, for texts that go into stored data.
std::string txtGetBytes(int id, int sub = 0);
bool LoadTips(const QString& path);

// Loads the main texts, the tips and the product texts of the language from the program
// folder; a missing main or tips file is reported with a critical box and the program goes
// on with what the tables hold. A missing product file is not reported.
void LoadCurrentLang(const QString& language);
// The same for the language of the settings (Settings().CurrentLanguage).
void LoadCurrentLang();

// A language the program folder offers: the first line of Texts/main_<code>.txt, its code,
// and whether it is the current language.
struct LanguageEntry {
  QString caption;
  QString code;
  bool current;
};
std::vector<LanguageEntry> ListLanguages(const QString& currentLanguage);

}  // namespace qen
