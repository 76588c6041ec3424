// Pieces of the store's record sort that the query shares and the tests reach: the sort
// text parser, the record byte walk and the insertion order. The sort itself and its
// export are declared in store_query.h and vaultrin.h.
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

// The record element as the store reads it (unscrambled bytes): form id at 8, field count
// (u16) at 16, the field ids (ascending) from 18, their end offsets after them and the
// texts after those. Every access is checked against the element's length.
class RecordView {
 public:
  RecordView(const uint8_t* bytes, size_t len);
  bool valid() const { return valid_; }  // long enough for its own field tables
  int32_t form_id() const { return form_id_; }
  // The field's text, empty when the record has no such field or its offsets are damaged.
  // Like the program's zero-terminated texts it ends at a zero byte.
  std::string_view FieldText(int32_t field) const;

 private:
  const uint8_t* p_;
  size_t len_;
  bool valid_ = false;
  int32_t form_id_ = 0;
  uint32_t n_ = 0;
};

// The C library's reading of a leading number, without its locale: leading white space,
// sign, decimal (with either "." or "," as decimal separator) or hexadecimal digits and
// exponent, inf and nan; a text that does not start with a number reads as 0.
double ReadNumber(std::string_view text);
// The same reading without the quick road for plain decimal numbers (which must agree with it).
double ReadNumberGeneral(std::string_view text);
// The C library's reading of a leading integer (leading white space, sign, digits;
// otherwise 0), saturated to the int32 range.
int32_t ReadInteger(std::string_view text);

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

// The text up to its first zero byte.
inline std::string_view UpToZero(std::string_view text) {
  const size_t z = text.find('\0');
  return z == std::string_view::npos ? text : text.substr(0, z);
}

}  // namespace vaultrin

#endif
