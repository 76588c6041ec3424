// Sort keys of field values.
//
// Number keys: x = the value times 1,000,000, cut downwards to a whole number (six
// decimals kept). Ordinary values (−1e8 < value < 1e24) give 31 characters: "1" and x
// in 30 zero-padded digits, or for negatives "0" and x + 1e14 in 30 digits. Values beyond
// those bounds cannot be written that way and still order, so they get a class of their
// own around the ordinary keys: "-" (before "0") or "2" (after "1"), followed by the 16
// hex digits of the double's bits mapped so that unsigned order is numeric order.
#include "app/core/sort_keys.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/core/date_time_texts.h"
#include "app/core/text_helpers.h"

namespace qen {

namespace sort_keys_detail {

std::string Padded(std::string_view digits, size_t width) {
  std::string out;
  if (digits.size() < width) out.assign(width - digits.size(), '0');
  out.append(digits);
  return out;
}

std::string WholeDigits(double x) {
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 0);
  return std::string(buf, res.ptr);
}

std::string OrderedBits(double x) {
  uint64_t bits = std::bit_cast<uint64_t>(x);
  bits = (bits & 0x8000000000000000ull) ? ~bits : bits | 0x8000000000000000ull;
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(bits));
  return buf;
}

constexpr double kNegativeShift = 1e14;
constexpr double kDigitLimit = 1e30;

std::string NumberKey(std::string_view value) {
  std::string t(value);
  NormalizeNumberText(t);
  double v = ccTextToNumber(t);
  double x = std::floor(v * 1000000.0);
  if (v < 0) {
    double shifted = x + kNegativeShift;
    if (shifted < 0) return "-" + OrderedBits(x);
    return "0" + Padded(WholeDigits(shifted), 30);
  }
  if (x >= kDigitLimit) return "2" + OrderedBits(x);
  return "1" + Padded(WholeDigits(x), 30);
}

}  // namespace sort_keys_detail

int16_t SortKindOfValueKind(int valueKind) {
  switch (valueKind) {
    case 3: return kSortDate;
    case 7: return kSortTime;
    case 8:
    case 109: return kSortNumber;
    default: return kSortText;
  }
}

int16_t SortKindOfSpecialField(int32_t fieldId) { return fieldId == -101 ? kSortNumber : kSortText; }

std::string MakeSortKey(std::string_view value, int kind) {
  switch (kind) {
    case kSortText: return LowerText(value);
    case kSortNumber: return sort_keys_detail::NumberKey(value);
    case kSortDate: {
      int y, m, d;
      if (!ParseDateText(value, y, m, d)) return std::string(value);
      return PadZeros(std::to_string(y), 5) + PadZeros(std::to_string(m), 3) + PadZeros(std::to_string(d), 3);
    }
    case kSortTime: {
      int h, m, s;
      if (!ParseTimeText(value, h, m, s)) return std::string(value);
      return PadZeros(std::to_string(h), 5) + PadZeros(std::to_string(m), 3) + PadZeros(std::to_string(s), 3);
    }
    default: return {};
  }
}

}  // namespace qen
