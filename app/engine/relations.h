// Relations and links between records.
//
// A record link list (field -20) is a plain IdList of records the user attached to a
// record. A relation is a typed, usually two-way connection between records: per
// relation slot 0 to 9 a record keeps a link list text in field -30 - slot,
// "*<id>-<formid>*<id>-<formid>*" in the order the links were made ("" when none).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/engine/engine_types.h"

namespace qen {

class FormHostWindow;

constexpr int32_t kRecordLinksFieldId = -20;
constexpr int32_t kRelationFieldBase = -30;
constexpr int32_t kMaxRelationSlot = 9;

// The field that holds the links of the slot; 0 for a slot outside 0..9 (refused: such a
// slot would name another of the record's reserved fields).
int32_t RelationFieldId(int32_t slot);

// Adds the pair (record id a of form b) to the slot's list; true when it was added (false
// when listed already, the slot is out of range, or the change was refused).
bool neAddLinkPair(DbRecord& record, int32_t a, int32_t b, int32_t slot);
// Removes the first pair of record id a; true when one was removed.
bool neRemoveLinkPair(DbRecord& record, int32_t a, int32_t slot);
bool neFindLinkPair(const DbRecord& record, int32_t a, int32_t b, int32_t slot);

// The related ids of the slot whose form is the filter (-1: any), each once, in list
// order; ids that are no record elements only when includeNonRecords.
std::vector<int32_t> neGetRelatedIds(const DbRecord& record, int32_t formFilter, int32_t slot, bool includeNonRecords);
// The related records (no non-records) in the order of the sort text.
std::vector<int32_t> neGetRelatedIdsSorted(const DbRecord& record, int32_t formFilter, const std::string& sortText,
                                           int32_t slot);

// Adds (add true) or removes the links between the record and the ids; the relation
// element (id >= 0) gives the slot and one- or two-way, otherwise slot 0, two-way. True
// when at least one pair changed. The record is saved when something changed.
bool neSetRelation(FormHostWindow* window, bool add, DbRecord& record, const std::vector<int32_t>& ids,
                   int32_t elementId);

std::string neGetRelationSetName(int32_t formA, int32_t formB, int32_t slot);
void neSetRelationSetName(int32_t formA, int32_t formB, int32_t slot, const std::string& name);

// The value text of a related-records element: the display texts of the related records
// joined by ", " (each once), then, with table columns, the table data.
std::string neBuildRelationTable(const DbRecord& record, int32_t relatedFormId, const std::string& sheet,
                                 bool listOnly, int32_t displayField, int32_t slot, bool asNumber);

// Asks for a record (EngineHosts::pickRecord) and adds it to the link list of the record
// shown in the main window.
void AddRecordLink();

// Makes the engine's own relation table the value text of related-records elements.
void RegisterRelationHosts();

}  // namespace qen
