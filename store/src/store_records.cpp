// The record view, the numbers of texts and the case table that the store's queries and
// sorts share.
#include "store_records.h"

#include <atomic>
#include <charconv>
#include <limits>
#include <string>

#include "platform/codepage/case_tables.h"
#include "store_file.h"

namespace vaultrin {
namespace store_records_detail {

bool IsCWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::atomic<int> g_case_page{1252};

}  // namespace store_records_detail

using namespace store_records_detail;

RecordView::RecordView(const uint8_t* bytes, size_t len) : p_(bytes), len_(len) {
  if (len < 18) return;
  form_id_ = static_cast<int32_t>(LoadU32(p_ + 8));
  n_ = static_cast<uint32_t>(p_[16]) | static_cast<uint32_t>(p_[17]) << 8;
  valid_ = 18 + uint64_t{8} * n_ <= len_;
}

std::string_view RecordView::FieldText(int32_t field) const {
  if (!valid_ || n_ == 0) return {};
  // Binary search among the ascending field ids.
  uint32_t lo = 0, hi = n_;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const int32_t id = static_cast<int32_t>(LoadU32(p_ + 18 + 4 * size_t{mid}));
    if (id == field) {
      const size_t texts = 18 + 8 * size_t{n_};
      const uint64_t area = len_ - texts;
      const uint64_t end = LoadU32(p_ + 18 + 4 * size_t{n_} + 4 * size_t{mid});
      const uint64_t begin = mid == 0 ? 0 : LoadU32(p_ + 18 + 4 * size_t{n_} + 4 * size_t{mid - 1});
      // Damaged offsets (decreasing, or past the element) read as an empty text.
      if (end <= begin || end > area) return {};
      return UpToZero(std::string_view(reinterpret_cast<const char*>(p_ + texts + begin), end - begin));
    }
    if (id < field)
      lo = mid + 1;
    else
      hi = mid;
  }
  return {};
}

namespace {

// A character the general reading takes into the number (it stops at any other).
bool NumberPart(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == ',' ||
         c == '+' || c == '-' || c == '(' || c == ')' || c == '_';
}

// What a number field almost always holds, read without the general reading's copy and
// parse (which cost a query over a million prices most of its time): at most 15 digits with
// at most one decimal separator, ending where the number ends. Such an integer and its power
// of ten are exact doubles, so one division rounds as the general reading does. False for
// every other text.
bool ReadPlainDecimal(std::string_view text, size_t i, double* value) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  uint64_t m = 0;
  int digits = 0, decimals = -1;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      if (++digits > 15) return false;
      m = m * 10 + static_cast<uint64_t>(c - '0');
      if (decimals >= 0) ++decimals;
    } else if ((c == '.' || c == ',') && decimals < 0) {
      decimals = 0;
    } else if (NumberPart(c)) {
      return false;  // an exponent, a second separator, hexadecimal, a word: the general reading
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  *value = decimals > 0 ? static_cast<double>(m) / kPowers[decimals] : static_cast<double>(m);
  return true;
}

}  // namespace

double ReadNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsCWhiteSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  double plain = 0;
  if (ReadPlainDecimal(text, i, &plain)) return negative ? -plain : plain;
  return ReadNumberGeneral(text);
}

double ReadNumberGeneral(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsCWhiteSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // The number's characters, with "," read as the decimal point: numbers typed with either
  // separator compare alike, whatever the locale of the process.
  std::string digits;
  while (i < text.size() && digits.size() < 1100) {
    const char c = text[i];
    if (!NumberPart(c)) break;
    digits += c == ',' ? '.' : c;
    ++i;
  }
  double value = 0;
  const char* first = digits.data();
  const char* last = digits.data() + digits.size();
  std::chars_format fmt = std::chars_format::general;
  if (digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    first += 2;
    fmt = std::chars_format::hex;
  }
  const std::from_chars_result r = std::from_chars(first, last, value, fmt);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large gives infinity, too small 0, as the C library does.
    const bool tiny = digits.find("e-") != std::string::npos || digits.find("E-") != std::string::npos ||
                      digits.find("p-") != std::string::npos || digits.find("P-") != std::string::npos;
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (r.ec != std::errc()) {
    value = 0;
  }
  return negative ? -value : value;
}

int32_t ReadInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsCWhiteSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > int64_t{1} << 32) v = int64_t{1} << 32;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

void SetQueryCodePage(int page) { g_case_page.store(page); }

const platform::codepage::CaseTable& QueryCaseTable() { return platform::codepage::CaseTable::Get(g_case_page.load()); }

}  // namespace vaultrin
