// The store's record sort: the sort itself (the local side of ffSortRecs, which the query
// and the share server's sort requests call), and the pieces the tests reach: the sort text
// parser and the insertion order. What it shares with the query (the record view, the
// numbers of texts, the limits) is in store_records.h.
#ifndef VAULTRIN_STORE_SORT_H
#define VAULTRIN_STORE_SORT_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vaultrin {

struct SortKey {
  int32_t field = 0;
  bool numeric = false;
  bool descending = false;
};

// Reads a sort text: values each ended by ";" (a last value without one is read too):
// one ignored value, the key count, then field id, numeric flag (1 = numbers) and
// descending flag (non-zero) per key. False when the text is longer than kMaxSortText,
// has more than kMaxSortKeys keys, or ends before its last key.
bool ParseSortText(std::string_view text, std::vector<SortKey>* keys);

// The order of n items by binary insertion: order[0] = 0, and every next item i goes
// where a binary search among the places so far puts it (equal to the probed item: in
// its place, before it). compare(a, b) gives <0, 0, >0. The searches and their results
// are those of inserting into an array, but each insertion costs O(log n), not O(n).
std::vector<int32_t> BinaryInsertionOrder(size_t n, const std::function<int(size_t, size_t)>& compare);

// The same order for items ranked beforehand (rank[i]: equal keys have equal ranks, a
// lower rank sorts first), found in O(n log n): each item's place among its equals follows
// from the counts of lower and equal ranks before it, because the search probes by
// position only.
std::vector<int32_t> RankedInsertionOrder(const std::vector<uint32_t>& rank);

// REQUIRES: the database lock held and a store file open (see store_query.h).
// The order of count records sorted by a sort text: order[k] = the position in ids of the
// record that comes k-th. Records that cannot be read sort as if every field were empty.
// *flags (may be null) gets kSortNotDone when the text or the key table refused the sort.
std::vector<int32_t> SortStoreRecords(std::string_view sort, const int32_t* ids, size_t count, int32_t* flags,
                                      bool silent);
// The same into order[0, count), the caller's places; false when the sort was not done
// (order then holds the given order). ids may share order's places.
bool SortStoreRecords(std::string_view sort, const int32_t* ids, size_t count, int32_t* order, int32_t* flags,
                      bool silent);

}  // namespace vaultrin

#endif
