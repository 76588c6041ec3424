#include "app/sheets/find_search.h"

#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/engine/record_walks.h"
#include "platform/codepage/codepage.h"

namespace qen {

namespace find_search_detail {

// A letter has an upper and a lower form that differ; digits, blanks and punctuation are
// word boundaries.
bool IsLetter(QChar c) { return c.toUpper() != c.toLower(); }

}  // namespace find_search_detail

std::string& FindMatchTexts() {
  static std::string texts;
  return texts;
}

std::string FindMatchText(int32_t recordId) { return ParGet(FindMatchTexts(), std::to_string(recordId)); }

QString FindMatchExcerpt(const QString& text, int start, const FindSettings& settings) {
  if (text.isEmpty() || settings.text.isEmpty()) return QString();
  const Qt::CaseSensitivity cs = settings.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
  // A loop over the refused matches: a long value with many of them needs no deep calls.
  qsizetype from = std::max(0, start - 1);
  for (;;) {
    const qsizetype pos = text.indexOf(settings.text, from, cs);
    if (pos < 0) return QString();
    if (settings.wholeWord) {
      const qsizetype after = pos + settings.text.size();
      const bool letterBefore = pos > 0 && find_search_detail::IsLetter(text[pos - 1]);
      const bool letterAfter = after < text.size() && find_search_detail::IsLetter(text[after]);
      if (letterBefore || letterAfter) {
        from = pos + 1;
        continue;
      }
    }
    const qsizetype first = std::max<qsizetype>(0, pos - 10);
    const qsizetype last = std::min<qsizetype>(text.size() - 1, pos + 10);
    return text.mid(first, last - first + 1);
  }
}

QString FindCheckRecord(const DbRecord& record, const FindSettings& settings) {
  Engine& e = Eng();
  if (settings.formIndex != -1 && e.FindFormIndex(record.formId) != settings.formIndex) return QString();
  const auto& page = platform::codepage::Current();
  const size_t n = std::min<size_t>(static_cast<size_t>(std::max<int>(0, record.FieldCount())), record.fieldIds.size());
  for (size_t i = 0; i < n; ++i) {
    const int32_t field = record.fieldIds[i];
    if (field <= 0 || (settings.fieldId != -1 && settings.fieldId != field)) continue;
    const QString excerpt =
        FindMatchExcerpt(page.ToQString(FieldValueText(record, field, false, false, std::string())), 1, settings);
    if (!excerpt.isEmpty()) return excerpt;
  }
  return QString();
}

int64_t RunFind(const FindSettings& settings, const std::function<bool(const DbRecord&)>& onHit,
                const std::function<bool(int64_t, const std::string&)>& keepGoing) {
  FindMatchTexts().clear();
  RecordIterator it;
  int32_t start = settings.folderId;
  IterNextRecord(it, start, settings.subFolders);
  const auto& page = platform::codepage::Current();
  int64_t n = 0;
  for (;;) {
    start = 0;
    // Asked with the records examined so far: after the last one that is all of them.
    if (keepGoing && !keepGoing(n, it.folder.name)) break;
    const DbRecord record = IterNextRecord(it, start, settings.subFolders);
    if (record.id == -1) break;
    ++n;
    const QString excerpt = FindCheckRecord(record, settings);
    if (excerpt.isEmpty()) continue;
    // A value holding the pair separator could not be stored (and would bring up a box
    // per hit): it becomes a blank in the excerpt.
    std::string bytes = page.FromQString(excerpt);
    for (char& c : bytes)
      if (c == kPropSep) c = ' ';
    ParSet(FindMatchTexts(), std::to_string(record.id), bytes);
    if (!onHit(record)) break;
  }
  return n;
}

}  // namespace qen
