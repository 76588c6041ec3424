// Relations between records (link list texts per relation slot) and record link lists.
#include "app/engine/relations.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/core/id_lists.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/field_changes.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"

namespace qen {

namespace relations_detail {

// The slot's field, or 0 after the message for a slot outside 0..9.
int32_t CheckedField(int32_t slot) {
  // Every function here that reads or writes a link list through this check stops on 0, so a bad
  // slot never reaches another reserved field of the record.
  const int32_t field = RelationFieldId(slot);
  if (field == 0) ShowMessageBox("ERROR: Too big LinkID", kMbWarning);
  return field;
}

// The text ends with a star but has no leading one: PairText(12, 5) is "12-5*". A list's first
// pair gets its own star in front, and later pairs reuse the star that closes the pair before
// them.
std::string PairText(int32_t a, int32_t b) { return std::to_string(a) + "-" + std::to_string(b) + "*"; }

// Reads a decimal number (with an optional minus) at pos of the text, up to the stop
// character; false when the text there is no such number.
bool ReadNumber(const std::string& text, size_t from, size_t to, int32_t& value) {
  // The range is half open, from `from` up to but not including `to`, and `value` is written only
  // on success.
  if (from >= to || to > text.size()) return false;
  size_t i = from;
  bool negative = false;
  if (text[i] == '-') {
    negative = true;
    ++i;
  }
  if (i >= to) return false;
  // Only the text an id is written as: no leading zeros, no "-0" (so that a pair read is
  // the pair that removing it finds).
  if (text[i] == '0' && (to - i > 1 || negative)) return false;
  int64_t v = 0;
  for (; i < to; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    // Checking after each digit keeps the 64-bit sum from overflowing on a long run of digits. The
    // limit applies before the sign, so -2147483647 is the lowest number accepted.
    if (v > 2147483647) return false;
  }
  value = static_cast<int32_t>(negative ? -v : v);
  return true;
}

// Every pair of the text, in order.
std::vector<std::pair<int32_t, int32_t>> Pairs(const std::string& text) {
  std::vector<std::pair<int32_t, int32_t>> pairs;
  // Neighbouring pairs share a star, so the walk goes from star to star. A malformed piece is
  // skipped without ending the walk: "*12-5*x*-3-7*" gives (12, 5) and (-3, 7). Text after the
  // last star is ignored.
  size_t star = text.find('*');
  while (star != std::string::npos) {
    const size_t next = text.find('*', star + 1);
    if (next == std::string::npos) break;
    // The id may itself start with a minus: look for the separator after its first character.
    const size_t dash = text.find('-', star + 2);
    int32_t id = 0, form = 0;
    if (dash != std::string::npos && dash < next && ReadNumber(text, star + 1, dash, id) &&
        ReadNumber(text, dash + 1, next, form)) {
      pairs.emplace_back(id, form);
    }
    star = next;
  }
  return pairs;
}

// Null both when the record's form is unknown and when that form has no such element.
const FormElement* ElementOfRecordForm(const DbRecord& record, int32_t elementId) {
  const UserForm* form = FindUserForm(record.formId);
  return form ? FindFormElement(*form, elementId) : nullptr;
}

void SaveRecord(FormHostWindow* window, DbRecord& record) {
  // Source and target are separate arguments of the save, so the source is a copy that stays as it
  // is if the target is changed meanwhile.
  const DbRecord source = record;
  Eng().neSaveYqRec(window, source, record);
}

}  // namespace relations_detail

int32_t RelationFieldId(int32_t slot) {
  if (slot < 0 || slot > kMaxRelationSlot) return 0;
  // Slots 0 to 9 map to fields -30 down to -39; slot 3 is field -33.
  return kRelationFieldBase - slot;
}

bool neAddLinkPair(DbRecord& record, int32_t a, int32_t b, int32_t slot) {
  const int32_t field = relations_detail::CheckedField(slot);
  if (field == 0) return false;
  const std::string text = GetRecordField(record, field);
  const std::string pair = relations_detail::PairText(a, b);
  // The star in front makes the match start at a whole id; without it, pair 2-5 would be found
  // inside "*12-5*". Id and form are compared together, so the same id under another form counts
  // as a new pair.
  if (text.find("*" + pair) != std::string::npos) return false;
  // Adding 12-5 to an empty list gives "*12-5*", and adding 7-5 after that gives "*12-5*7-5*".
  const std::string changed = text.empty() ? "*" + pair : text + pair;
  return SetFieldValue(record, field, changed);
}

bool neRemoveLinkPair(DbRecord& record, int32_t a, int32_t slot) {
  const int32_t field = relations_detail::CheckedField(slot);
  if (field == 0) return false;
  std::string text = GetRecordField(record, field);
  // Only the id is matched, up to its hyphen, so the pair is found whatever form it was stored
  // with.
  const size_t at = text.find("*" + std::to_string(a) + "-");
  if (at == std::string::npos) return false;
  const size_t end = text.find('*', at + 1);
  if (end == std::string::npos) return false;
  // The leading star stays and the closing one goes, because the next pair needs one star before
  // it. Removing 12 from "*12-5*7-5*" leaves "*7-5*"; removing the last pair leaves a lone "*",
  // which is turned into the empty list.
  text.erase(at + 1, end - at);
  if (text == "*") text.clear();
  return SetFieldValue(record, field, text);
}

bool neFindLinkPair(const DbRecord& record, int32_t a, int32_t b, int32_t slot) {
  const int32_t field = relations_detail::CheckedField(slot);
  if (field == 0) return false;
  return GetRecordField(record, field).find("*" + relations_detail::PairText(a, b)) != std::string::npos;
}

std::vector<int32_t> neGetRelatedIds(const DbRecord& record, int32_t formFilter, int32_t slot, bool includeNonRecords) {
  std::vector<int32_t> ids;
  const int32_t field = relations_detail::CheckedField(slot);
  if (field == 0) return ids;
  std::unordered_set<int32_t> seen;
  Engine& e = Eng();
  for (const auto& [id, form] : relations_detail::Pairs(GetRecordField(record, field))) {
    if (formFilter != -1 && form != formFilter) continue;
    // One id can be listed under several forms, so duplicates are dropped here. An id is marked as
    // seen only after passing both filters, so a pair of the wrong form does not hide a later
    // matching one.
    if (seen.count(id)) continue;
    if (!includeNonRecords && !e.neIsRecordElement(id)) continue;
    seen.insert(id);
    ids.push_back(id);
  }
  return ids;
}

std::vector<int32_t> neGetRelatedIdsSorted(const DbRecord& record, int32_t formFilter, const std::string& sortText,
                                           int32_t slot) {
  std::vector<int32_t> ids = neGetRelatedIds(record, formFilter, slot, false);
  if (ids.size() < 2 || sortText.empty()) return ids;
  std::vector<int32_t> order;
  // `order` receives positions within `ids`, not record ids, which is why the loop below maps them
  // back.
  neSortRecords(ids, sortText, order, false);
  // If the sort does not yield one usable position per id, the unsorted list is returned, so no
  // related record is lost.
  if (order.size() != ids.size()) return ids;
  std::vector<int32_t> sorted;
  sorted.reserve(ids.size());
  for (int32_t k : order) {
    if (k >= 0 && static_cast<size_t>(k) < ids.size()) sorted.push_back(ids[static_cast<size_t>(k)]);
  }
  return sorted.size() == ids.size() ? sorted : ids;
}

bool neSetRelation(FormHostWindow* window, bool add, DbRecord& record, const std::vector<int32_t>& ids,
                   int32_t elementId) {
  using namespace relations_detail;
  Engine& e = Eng();
  int32_t slot = 0;
  bool oneWay = false;
  if (elementId >= 0) {
    if (const FormElement* el = ElementOfRecordForm(record, elementId)) {
      slot = ParGetNum(el->props, "link_id");
      oneWay = ParGetNum(el->props, "rel_oneway") == 1;
    }
  }
  if (CheckedField(slot) == 0) return false;
  const std::string list = IdListJoin(ids);
  // A link stores the id of its partner, so a record that still has the creating id cannot be a
  // target. It may hold one-way links itself, because then its own id is written nowhere else.
  if (std::find(ids.begin(), ids.end(), kCreatingRecordId) != ids.end() ||
      (record.id == kCreatingRecordId && !oneWay)) {
    ShowMessageBox(EngineText(2595), kMbInformation);
    return false;
  }
  // A one-way link changes only this record's list, so only its id is asked for. A two-way link
  // also writes to the related records, so their ids are asked for together with it, before
  // anything is changed.
  std::string asked = std::to_string(record.id);
  if (!oneWay) {
    asked = list;
    IdListAdd(asked, record.id);
  }
  if (!BeginRecordChange(asked)) return false;

  int counted = 0;
  bool windowShowsChanged = false;
  int32_t shownRelated = 0;
  for (int32_t relatedId : ids) {
    if (!e.neIsRecordElement(relatedId)) continue;
    DbRecord related;
    e.neLoadYqRec(relatedId, related, false);
    const bool listed = neFindLinkPair(record, related.id, related.formId, slot);
    // The pair is already in the wanted state: present when adding, or absent when removing.
    // Nothing is written for this id; in NetMode 2 a "rec_free" message goes out for it instead.
    if (listed == add) {
      if (e.NetMode == 2 && Hosts().netSendChange) {
        Hosts().netSendChange(std::string("rec_free") + '\x08' + std::to_string(related.id) + '\x08' + "False", false);
      }
      continue;
    }
    bool ownChanged = false, otherChanged = false;
    if (add) {
      ownChanged = neAddLinkPair(record, related.id, related.formId, slot);
      // The reverse pair is written only if the forward one was accepted, so a refused change
      // leaves no half link. With record 12 of form 5 and related record 40 of form 8, the record
      // gets "40-8" and the related one "12-5".
      if (ownChanged && !oneWay) otherChanged = neAddLinkPair(related, record.id, record.formId, slot);
    } else {
      ownChanged = neRemoveLinkPair(record, related.id, slot);
      if (!oneWay) otherChanged = neRemoveLinkPair(related, record.id, slot);
    }
    if (!ownChanged && !otherChanged) continue;
    // The action below is given only the related record's id, so that record has to be in the
    // store first. The record passed in is saved once, after the loop.
    SaveRecord(window, related);
    if (window != nullptr && FormHostAlive(window) && window->FormRecordId() == related.id) shownRelated = related.id;

    bool cancelled = false;
    const int32_t formIndex = e.FindFormIndex(related.formId);
    // FindFormIndex counts from 0 while the forms in FormTable start at entry 1, hence the + 1.
    // The action is looked up per slot, for example "mmr_relset_onchange2" for slot 2.
    const std::string action =
        formIndex >= 0 ? ParGet(e.FormTable[static_cast<size_t>(formIndex) + 1].props, "mmr_relset_onchange" + std::to_string(slot))
                       : std::string();
    if (!action.empty() && Hosts().runActionWithVariables) {
      std::vector<std::pair<std::string, std::string>> vars = {{"SYS:rel_is_add", add ? "1" : "0"},
                                                               {"SYS:rel_op_cancel", "0"}};
      Hosts().runActionWithVariables(action, related.id, vars);
      // The action answers through the same list: setting SYS:rel_op_cancel to "1" rejects this
      // one pair, and the loop goes on with the next id.
      for (const auto& [name, value] : vars) {
        if (name == "SYS:rel_op_cancel" && value == "1") cancelled = true;
      }
    }
    if (cancelled) {
      // Undo exactly what was changed; the related record is read afresh, since the
      // action may have changed it.
      e.neLoadYqRec(related.id, related, false);
      BeginRecordChange(std::to_string(related.id));
      if (add) {
        if (ownChanged) neRemoveLinkPair(record, related.id, slot);
        if (otherChanged) neRemoveLinkPair(related, record.id, slot);
      } else {
        if (ownChanged) neAddLinkPair(record, related.id, related.formId, slot);
        if (otherChanged) neAddLinkPair(related, record.id, record.formId, slot);
      }
    } else {
      ++counted;
      windowShowsChanged = true;
    }
    SaveRecord(window, related);
  }
  // Reached with 0 when every id was skipped, refused or cancelled; the record is then not saved
  // and the window is not refreshed.
  if (counted == 0) return false;
  SaveRecord(window, record);
  if (window != nullptr && FormHostAlive(window)) {
    if (window->FormRecordId() == record.id || windowShowsChanged) {
      // The window may be showing one of the related records rather than the record passed in. Its
      // grids must then be built from that record, which is loaded again because the loop's copy
      // is gone.
      if (shownRelated != 0 && window->FormRecordId() == shownRelated) {
        DbRecord shown;
        e.neLoadYqRec(shownRelated, shown, false);
        window->RefreshRelGrids(shown);
      } else {
        window->RefreshRelGrids(record);
      }
    }
    window->ApplyEditRights();
  }
  return true;
}

std::string neGetRelationSetName(int32_t formA, int32_t formB, int32_t slot) {
  Engine& e = Eng();
  // The name is kept on the form with the lower id, under a key with the higher one, so both
  // argument orders reach the same entry: forms 8 and 5 with slot 0 use "relset_name8-0" on form
  // 5.
  const int32_t low = std::min(formA, formB), high = std::max(formA, formB);
  const int32_t index = e.FindFormIndex(low);
  std::string name;
  if (index >= 0) {
    name = ParGet(e.FormTable[static_cast<size_t>(index) + 1].props,
                  "relset_name" + std::to_string(high) + "-" + std::to_string(slot));
  }
  if (TrimBlanks(name).empty()) return txtGetBytes(1453, slot);
  return name;
}

void neSetRelationSetName(int32_t formA, int32_t formB, int32_t slot, const std::string& name) {
  Engine& e = Eng();
  const int32_t low = std::min(formA, formB), high = std::max(formA, formB);
  const int32_t index = e.FindFormIndex(low);
  if (index < 0) return;
  // The key must stay the same as the one neGetRelationSetName builds, or stored names are no
  // longer found.
  ParSet(e.FormTable[static_cast<size_t>(index) + 1].props, "relset_name" + std::to_string(high) + "-" + std::to_string(slot),
         name);
}

std::string neBuildRelationTable(const DbRecord& record, int32_t relatedFormId, const std::string& sheet,
                                 bool listOnly, int32_t displayField, int32_t slot, bool asNumber) {
  Engine& e = Eng();
  // Uses the silent range check, so building a value text with a bad slot gives an empty text and
  // no message box.
  if (RelationFieldId(slot) == 0) return std::string();
  int32_t field = displayField;
  if (field == -1) {
    const UserForm* related = FindUserForm(relatedFormId);
    field = related ? related->mainFieldId : 0;
  }
  const std::vector<int32_t> ids = neGetRelatedIdsSorted(record, relatedFormId, ParGet(sheet, "ts_sort"), slot);
  if (ids.empty()) return std::string();
  std::vector<DbRecord> records(ids.size());
  std::string text;
  std::unordered_set<std::string> shown;
  for (size_t i = 0; i < ids.size(); ++i) {
    e.neLoadYqRec(ids[i], records[i], false);
    const std::string value = FieldValueText(records[i], field, asNumber, false, std::string());
    // Equal display texts are joined once even if they come from different records. The table
    // below still has a row for each record.
    if (shown.insert(value).second) {
      if (!text.empty()) text += ", ";
      text += value;
    }
  }
  const int32_t columns = listOnly ? 0 : std::max(ParGetNum(sheet, "ts_col_n"), 0);
  const int32_t count = static_cast<int32_t>(ids.size());
  int32_t first = 0, last = count - 1;
  if (ParGetNum(sheet, "ts_recint") == 1 && QHosts().expandTextFormula) {
    // The bounds are positions counted from 0 and are forced into the list, so at least one row
    // remains. With 5 records, bounds of -2 and 9 become 0 and 4.
    first = static_cast<int32_t>(ccTextToNumber(QHosts().expandTextFormula(ParGet(sheet, "ts_recint0"), record.id, nullptr)));
    first = std::clamp(first, 0, count - 1);
    last = static_cast<int32_t>(ccTextToNumber(QHosts().expandTextFormula(ParGet(sheet, "ts_recint1"), record.id, nullptr)));
    last = std::clamp(last, first, count - 1);
  }
  if (columns > 0) {
    const char sep = '\x08';
    // Appended separately because a char plus a string literal would be pointer arithmetic, not
    // text.
    text += sep;
    text += "table_data";
    text += sep + std::to_string(last - first + 1) + sep + std::to_string(columns);
    // The data runs column by column: a width, then one cell per row. Two rows and three columns
    // therefore give three groups of three entries.
    for (int32_t c = 0; c < columns; ++c) {
      const int32_t colField = ParGetNum(sheet, "ts_col_id" + std::to_string(c));
      text += sep + ParGet(sheet, "ts_col_width" + std::to_string(colField));
      for (int32_t r = first; r <= last; ++r) {
        text += sep;
        // Column id -1 shows the row number within the whole related list, so a range that starts
        // at position 2 begins with "3".
        text += colField == -1 ? std::to_string(r + 1)
                               : FieldValueText(records[static_cast<size_t>(r)], colField, asNumber, false, std::string());
      }
    }
  }
  return text;
}

void AddRecordLink() {
  Engine& e = Eng();
  if (!Hosts().pickRecord || e.RecordNow.id < 3) return;
  const int32_t picked = Hosts().pickRecord();
  // The picker returns 0 when no record was chosen; leaving here avoids taking the record for
  // nothing.
  if (picked == 0) return;
  // Taken before its list is read: on a connected copy the record is read again, so a link
  // another copy added meanwhile stays beside the new one.
  if (!TakeRecordAndShowIt(e.RecordNow)) return;
  std::string links = GetRecordField(e.RecordNow, kRecordLinksFieldId);
  IdListAdd(links, picked);
  SetFieldValue(e.RecordNow, kRecordLinksFieldId, links);
  if (Hosts().showRecordBar) Hosts().showRecordBar();
}

void RegisterRelationHosts() { QHosts().buildRelationTable = neBuildRelationTable; }

}  // namespace qen
