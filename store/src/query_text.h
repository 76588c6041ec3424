// Pieces of the store's query that the tests and the fuzz target reach: the query text
// parser and the folder byte walk. The query itself is declared in store_query.h.
#ifndef VAULTRIN_QUERY_TEXT_H
#define VAULTRIN_QUERY_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vaultrin {

class DiagLog;

struct QueryCondition {
  int32_t left_field = 0;
  std::string left_text;
  int32_t left_kind = 0;  // 4: the record's text of left_field; otherwise left_text
  int32_t right_field = 0;
  std::string right_text;
  int32_t right_kind = 0;
  int32_t sub_group = 0;  // above 0: the condition is that group's outcome
  int32_t op = 0;         // 1 >, 2 <, 3 =, 4 contains, 5 starts with, 6 ends with; negative: not
  int32_t numeric = 0;    // 1: operators 1 to 3 compare numbers
  // The texts read as numbers once, for the operands that are no field (set by the reading).
  double left_number = 0, right_number = 0;
};

struct QueryGroup {
  int32_t mode = 0;  // 0: all conditions must hold; 1: one suffices
  std::vector<QueryCondition> conditions;
};

struct ParsedQuery {
  std::vector<int32_t> folders;
  bool folders_skipped = false;  // the list named more than kMaxQueryFolders folders
  int32_t form = 0;
  std::vector<QueryGroup> groups;
};

// Reads a query text: values each followed by the bytes 05 07 06 (a value without them
// is not read, and the value read last stands in for it); the folder list (ids each
// followed by a blank; an id without one ends the list), form id, group count, and per
// group its mode, condition count and nine values per condition. False (nothing to run)
// when the text is longer than kMaxQueryText, has more than kMaxQueryGroups groups or
// kMaxGroupConditions conditions in a group, or a sub-group index names a missing group
// or a group that leads back to itself. Logs what it reads when log is given and on.
bool ParseQueryText(std::string_view text, ParsedQuery* q, DiagLog* log);

enum class FolderWalk {
  kOk,
  kNotFolder,  // neither folder type word: no records
  kDamaged,    // counts out of range or fields past the end: the ids that are whole
};

// Where the list of record entries of a folder element begins (*at) and the count of
// entries it gives (*records), from its first len bytes (unscrambled), which may be the
// first part of it only: kDamaged when the head is damaged or does not end within them, and
// otherwise the same answer for every part long enough to hold the head.
FolderWalk FolderHead(const uint8_t* bytes, size_t len, size_t* at, size_t* records);

// The record ids of a folder element (unscrambled bytes). The property string is present
// in type 0x40000002 and absent in the older 0x40000001; sub-folder ids are skipped, and so
// are entries marked as removed (high bit set).
FolderWalk FolderRecordIds(const uint8_t* bytes, size_t len, std::vector<int32_t>* records);

}  // namespace vaultrin

#endif
