// Fuzz target of the texts forms read from a database: the first byte picks the reader.
//   0 relation link list (pairs read, then every one removed again)
//   1 list text of combo boxes and lists (plain and sectioned)
//   2 a button's value as a link to open
//   3 typed date and time entries
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/engine/field_changes.h"
#include "app/engine/queries.h"
#include "app/engine/relations.h"
#include "app/runforms/element_logic.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void LinkList(const std::string& text) {
  qen::DbRecord record;
  record.id = qen::kCreatingRecordId;  // no store is asked for a record being made
  qen::StoreFieldValue(record, -30, text);
  // Removing the pairs read always succeeds and shortens the text, until none is left;
  // a text that lost its last pair is empty, never a lone star.
  bool removed = false;
  for (std::vector<int32_t> ids = qen::neGetRelatedIds(record, -1, 0, true); !ids.empty();
       ids = qen::neGetRelatedIds(record, -1, 0, true)) {
    for (int32_t id : ids) {
      const size_t before = qen::GetRecordField(record, -30).size();
      Check(qen::neRemoveLinkPair(record, id, 0));
      Check(qen::GetRecordField(record, -30).size() < before);
      removed = true;
    }
  }
  if (removed) Check(qen::GetRecordField(record, -30) != "*");
}

void ListText(const std::string& text) {
  Check(qen::runforms::SplitListText(text).size() <= 502);
  const size_t sep = text.find('\n');
  const std::string base = sep == std::string::npos ? std::string() : text.substr(0, sep);
  for (int16_t mode = -1; mode <= 3; ++mode) qen::runforms::ComboEntries(text, mode, qen::runforms::kNoBaseOnCombo, true, "e");
  Check(!qen::runforms::ComboEntries(text, 2, base, false, "e").empty());
}

void Link(const std::string& text) {
  for (int doing = 0; doing <= 6; ++doing) {
    const QString link = qen::runforms::SafeLinkForButton(doing, text);
    Check(link.isEmpty() || link.startsWith("http://") || link.startsWith("https://") || link.startsWith("ftp://") ||
          link.startsWith("mailto:"));
  }
  const std::string ext = qen::runforms::SafeExtension(text);
  Check(ext.find('/') == std::string::npos && ext.find('.') == std::string::npos && ext.size() <= 8);
}

void Dates(const std::string& text) {
  const std::string date = qen::runforms::DateEntryText(text);
  Check(date.empty() || date.size() == 10);
  const std::string time = qen::runforms::TimeEntryText(text);
  Check(time.empty() || time.size() == 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: LinkList(text); break;
    case 1: ListText(text); break;
    case 2: Link(text); break;
    default: Dates(text); break;
  }
  return 0;
}
