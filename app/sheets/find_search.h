// The search behind the find dialog: the display texts of the stored fields of the records
// of a folder (and its sub-folders) are searched for a text; every record found gets an
// excerpt around the match in FindMatchTexts, which grids show in the column of field -6.
//
// The searched text is only ever compared with values: it is never put into a formula or
// a condition.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <string>

namespace qen {

struct DbRecord;

struct FindSettings {
  QString text;
  int32_t folderId = 3;
  bool subFolders = true;
  bool caseSensitive = false;
  bool wholeWord = false;
  int32_t formIndex = -1;  // only records of this form (index as FindFormIndex gives it); -1 all
  int32_t fieldId = -1;    // only this field; -1 all
};

// At most this many records are listed by one search.
constexpr int kMaxFindResults = 1000;

// The excerpt (at most 21 characters, centred on the match's first character) of the first
// acceptable match at or after `start` (1-based); "" when none. With wholeWord a match
// next to a letter is refused and the search goes on after it.
QString FindMatchExcerpt(const QString& text, int start, const FindSettings& settings);

// The excerpt of the record's first matching field in stored order; "" when no hit.
QString FindCheckRecord(const DbRecord& record, const FindSettings& settings);

// The record id -> excerpt pairs of the last search.
std::string& FindMatchTexts();
std::string FindMatchText(int32_t recordId);

// Runs a search: onHit gets each record found (its excerpt already in FindMatchTexts) and
// returns false to stop; keepGoing is asked before each record. Returns the number of
// records examined. FindMatchTexts is emptied first.
int64_t RunFind(const FindSettings& settings, const std::function<bool(const DbRecord&)>& onHit,
                const std::function<bool(int64_t examined, const std::string& folderName)>& keepGoing);

}  // namespace qen
