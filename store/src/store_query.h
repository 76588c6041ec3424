// Record queries that the store runs itself, straight on the stored folder and record
// elements: the local side of ffQuery, and what the share server's query requests call. The
// sort they use is in store_sort.h (the same contract holds for it), what both share in
// store_records.h.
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

#include "store_records.h"

namespace vaultrin {

struct QueryOutcome {
  std::vector<int32_t> ids;    // matching record ids in folder order, at most capacity
  std::vector<int32_t> order;  // order[k] = position in ids of the record that comes k-th
  std::vector<int32_t> types;  // of a query run here: the type word of each id, as read
  int32_t flags = 0;           // QueryFlag bits
};

// Runs a query text (the folder list, form id and condition groups) over the listed
// folders. distinct_field != 0 keeps only the first record of each text of that field
// (compared byte for byte). sort is a sort text for the order ("0;0;0" keeps folder
// order). capacity bounds ids and order. silent: no warning boxes for unreadable
// folders (the share server shows none). keep_matches: copies of the matches stay in the
// element cache for the caller's next reads (up to a bound); a caller that reads none of
// them passes false, and the query then takes no memory for them.
QueryOutcome RunStoreQuery(std::string_view query, int32_t distinct_field, std::string_view sort, size_t capacity,
                           bool silent, bool keep_matches = true);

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

}  // namespace vaultrin

#endif
