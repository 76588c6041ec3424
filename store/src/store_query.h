// Record queries and sorts that the store runs itself, straight on the stored folder and
// record elements: the local side of ffQuery and ffSortRecs, and what the share server's
// query and sort requests call.
//
// REQUIRES: the caller holds the database lock for the whole call (the exports take it;
// the server's request handlers take it around the call), and a store file is open.
// The functions read elements through the element cache and the element buffer, so no
// other store work may run at the same time; they keep no state between calls.
//
// Texts are single-byte strings in the database's code page. A text ends at its first
// zero byte, as the program's zero-terminated texts do, or at the end of the view.
#ifndef VAULTRIN_STORE_QUERY_H
#define VAULTRIN_STORE_QUERY_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform::codepage {
class CaseTable;
}

namespace vaultrin {

// Outcome bits of a query or sort; the same values as the FF_QUERY_* flags of vaultrin.h.
enum QueryFlag : int32_t {
  // More records matched than the result arrays hold: the first `capacity` matches in
  // folder order are given (and sorted); the query stopped there.
  kQueryTruncated = 1,
  // The folder list named more folders than a query takes (kMaxQueryFolders); the folders
  // after them were not searched.
  kQueryFoldersSkipped = 2,
  // A listed folder could not be read or is not a folder element; it gave no records.
  kQueryFolderUnreadable = 4,
  // The query text is longer than the work area or has more groups or conditions than the
  // tables hold, or a sub-group index names a group that is missing or forms a cycle:
  // nothing was searched and no record is given.
  kQueryBadText = 8,
  // The sort text is too long or has more than kMaxSortKeys keys, or records x keys exceed
  // the key table: the order given is the unsorted one (0, 1, 2, ...).
  kSortNotDone = 16,
};

// Fixed working limits (the writer of the texts keeps within them).
inline constexpr size_t kMaxQueryText = 99'999;    // bytes of a query text
inline constexpr size_t kMaxQueryFolders = 1'000;  // folder ids taken from the list
inline constexpr int32_t kMaxQueryGroups = 100;
inline constexpr int32_t kMaxGroupConditions = 100;
inline constexpr size_t kMaxSortText = 499;  // bytes of a sort text
inline constexpr int32_t kMaxSortKeys = 10;
inline constexpr size_t kMaxSortKeyValues = 6'000'000;        // records x keys: a million records, six keys
inline constexpr size_t kMaxSortKeyBytes = size_t{64} << 20;  // texts of the text keys

// The result arrays of the program hold this many places; the share server's hold
// kServerQueryCapacity.
inline constexpr size_t kProgramQueryCapacity = 200'001;
inline constexpr size_t kServerQueryCapacity = 300'000;

struct QueryOutcome {
  std::vector<int32_t> ids;    // matching record ids in folder order, at most capacity
  std::vector<int32_t> order;  // order[k] = position in ids of the record that comes k-th
  int32_t flags = 0;           // QueryFlag bits
};

// Runs a query text (the folder list, form id and condition groups) over the listed
// folders. distinct_field != 0 keeps only the first record of each text of that field
// (compared byte for byte). sort is a sort text for the order ("0;0;0" keeps folder
// order). capacity bounds ids and order. silent: no warning boxes for unreadable
// folders (the share server shows none).
QueryOutcome RunStoreQuery(std::string_view query, int32_t distinct_field, std::string_view sort, size_t capacity,
                           bool silent);

// The order of count records sorted by a sort text: order[k] = the position in ids of the
// record that comes k-th. Records that cannot be read sort as if every field were empty.
// *flags (may be null) gets kSortNotDone when the text or the key table refused the sort.
std::vector<int32_t> SortStoreRecords(std::string_view sort, const int32_t* ids, size_t count, int32_t* flags,
                                      bool silent);

// While the library is connected to a share as a client, ffQuery and ffSortRecs do not
// run locally but call these (set by the share client when it connects, cleared with
// nullptr when it disconnects). They run without the database lock held. A remote
// query must not give more than capacity ids; the caller clamps what it gets anyway.
struct RemoteQueryCalls {
  QueryOutcome (*query)(std::string_view query, int32_t distinct_field, std::string_view sort,
                        size_t capacity) = nullptr;
  // Returns false when no reply came (the caller then gives the order 0, 1, 2, ...).
  bool (*sort)(std::string_view sort, const int32_t* ids, size_t count, std::vector<int32_t>* order) = nullptr;
};
void SetRemoteQueryCalls(const RemoteQueryCalls* calls);

// The code page whose case table folds texts for the comparisons without regard to case
// (1252 until set; ffSetQueryCodePage sets it).
void SetQueryCodePage(int page);
const platform::codepage::CaseTable& QueryCaseTable();

}  // namespace vaultrin

#endif
