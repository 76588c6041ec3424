// What the store's record queries and sorts share: the outcome bits and working limits of
// both, the record element as they read it, the reading of numbers in its texts without a
// locale, and the case table that folds texts for comparisons without regard to case.
#ifndef VAULTRIN_STORE_RECORDS_H
#define VAULTRIN_STORE_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <string_view>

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
  // Connected to a share, which gave no answer to the query, or one that does not hold
  // what it counts: nothing was searched, which is not the same as nothing found.
  kQueryNotAnswered = 32,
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

// The text up to its first zero byte.
inline std::string_view UpToZero(std::string_view text) {
  const size_t z = text.find('\0');
  return z == std::string_view::npos ? text : text.substr(0, z);
}

// The code page whose case table folds texts for the comparisons without regard to case
// (1252 until set; ffSetQueryCodePage sets it).
void SetQueryCodePage(int page);
const platform::codepage::CaseTable& QueryCaseTable();

}  // namespace vaultrin

#endif
