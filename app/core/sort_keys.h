// Sort keys of field values: texts whose plain byte order is the order of the values, so
// that record sorting compares numbers, dates and times correctly. Keys are computed on
// the fly and never stored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qen {

enum SortKind : int16_t { kSortText = 0, kSortNumber = 1, kSortDate = 2, kSortTime = 3 };

// Sort kind of a field value kind (3 date → 2, 7 time → 3, 8 and 109 numbers → 1, else 0).
int16_t SortKindOfValueKind(int valueKind);
// Sort kind of a special (negative) field id: −101 sorts as a number, all others as text.
int16_t SortKindOfSpecialField(int32_t fieldId);

// Kind 0: lower case. Kind 1: a fixed-width key of the number (see sort_keys.cpp for its
// layout; six decimals kept, the rest cut downwards). Kind 2: "YYYYY" "MMM" "DDD" when
// the value is a date, else the value. Kind 3: "HHHHH" "MMM" "SSS" when it is a time,
// else the value. Other kinds: "".
std::string MakeSortKey(std::string_view value, int kind);

}  // namespace qen
