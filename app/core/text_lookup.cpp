// Text conversion and lookup procedures.
#include "app/core/text_lookup.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "app/core/text_helpers.h"
#include "app/core/conversions/number_text.h"

namespace qen {

namespace text_lookup_detail {

// Compares row a with row b column by column; <0 when a sorts first.
int CompareRows(const std::vector<std::vector<std::string>>& table, int32_t a, int32_t b, int16_t columns,
                const std::vector<bool>& descending) {
  for (int16_t c = 0; c < columns && static_cast<size_t>(c) < table.size(); ++c) {
    const auto& col = table[static_cast<size_t>(c)];
    int r = col[static_cast<size_t>(a)].compare(col[static_cast<size_t>(b)]);
    if (r != 0) {
      r = r < 0 ? -1 : 1;
      bool desc = static_cast<size_t>(c) < descending.size() && descending[static_cast<size_t>(c)];
      return desc ? -r : r;
    }
  }
  return 0;
}

// The leading number as the platform's value-of-text conversion reads it.
double LeadingValue(std::string_view s) {
  size_t i = s.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;
  size_t start = i;
  if (s[i] == '-' || s[i] == '+') ++i;
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '-' || s[j] == '+')) ++j;
    if (j < s.size() && s[j] >= '0' && s[j] <= '9') {
      while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
      i = j;
    }
  }
  std::string num(s.substr(start, i - start));
  if (num[0] == '+') num.erase(0, 1);
  double v = 0;
  auto res = std::from_chars(num.data(), num.data() + num.size(), v);
  if (res.ec == std::errc::result_out_of_range) throw OverflowError("number out of range");
  return v;
}

}  // namespace text_lookup_detail

std::string XorText(std::string_view text, int16_t key) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>((static_cast<unsigned char>(c) ^ key) & 0xFF);
  return out;
}

bool SortTableRows(const std::vector<std::vector<std::string>>& table, int32_t rows, std::vector<int32_t>& order,
                   int16_t columns, const std::vector<bool>& descending) {
  if (rows < 1) {
    order.assign(1, 0);
    return false;
  }
  for (const auto& col : table)
    if (col.size() < static_cast<size_t>(rows)) rows = static_cast<int32_t>(col.size());
  order.assign(static_cast<size_t>(rows) + 1, 0);
  int32_t placed = 1;
  for (int32_t r = 1; r < rows; ++r) {
    int32_t low = 0, high = placed - 1, insertAt = 0;
    for (;;) {
      int32_t mid = (low + high) / 2;
      int cmp = text_lookup_detail::CompareRows(table, r, order[static_cast<size_t>(mid)], columns, descending);
      if (low == high) {
        insertAt = cmp > 0 ? mid + 1 : mid;
        break;
      }
      if (cmp == 0) {
        insertAt = mid;
        break;
      }
      if (cmp < 0) high = std::max(mid - 1, low);
      else low = std::min(mid + 1, high);
    }
    std::copy_backward(order.begin() + insertAt, order.begin() + placed, order.begin() + placed + 1);
    order[static_cast<size_t>(insertAt)] = r;
    ++placed;
  }
  return false;
}

void TextsToLongs(const std::vector<std::string>& texts, std::vector<int32_t>& longs, int32_t first, int32_t count) {
  if (first < 0) first = 0;
  int32_t available = static_cast<int32_t>(texts.size()) - first;
  if (available < 0) available = 0;
  if (count == -1 || count > available) count = available;
  if (count < 0) count = 0;
  longs.assign(static_cast<size_t>(count) + 1, 0);
  for (int32_t i = 0; i < count; ++i)
    longs[static_cast<size_t>(i)] = RoundToInt32(text_lookup_detail::LeadingValue(texts[static_cast<size_t>(first + i)]));
}

// Every stored field value passes through these (a record's values are kept as base64 in
// its property text): they run here, without a byte array of Qt's and its copies, and decode
// exactly as QByteArray::fromBase64Encoding with AbortOnBase64DecodingErrors did.
std::string Base64Encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.resize((bytes.size() + 2) / 3 * 4);
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  // Written through a pointer of its own: a store through the string's own operator[] may
  // change what the string holds as far as the compiler knows, and it would read the
  // string's place again for every character.
  char* w = out.data();
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = uint32_t{in[i]} << 16 | uint32_t{in[i + 1]} << 8 | in[i + 2];
    w[0] = kAlphabet[v >> 18];
    w[1] = kAlphabet[(v >> 12) & 63];
    w[2] = kAlphabet[(v >> 6) & 63];
    w[3] = kAlphabet[v & 63];
    w += 4;
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const uint32_t v = uint32_t{in[i]} << 16 | (two ? uint32_t{in[i + 1]} << 8 : 0);
    w[0] = kAlphabet[v >> 18];
    w[1] = kAlphabet[(v >> 12) & 63];
    w[2] = two ? kAlphabet[(v >> 6) & 63] : '=';
    w[3] = '=';
  }
  return out;
}

namespace {

// The value of each base64 character; -1 for every other byte.
struct Base64Values {
  int8_t of[256];
  constexpr Base64Values() : of() {
    for (size_t c = 0; c < 256; ++c) of[c] = -1;
    for (size_t c = 0; c < 26; ++c) {
      of['A' + c] = static_cast<int8_t>(c);
      of['a' + c] = static_cast<int8_t>(26 + c);
    }
    for (size_t c = 0; c < 10; ++c) of['0' + c] = static_cast<int8_t>(52 + c);
    of[size_t{'+'}] = 62;
    of[size_t{'/'}] = 63;
  }
};

}  // namespace

std::string Base64Decode(std::string_view text) {
  if (text.empty()) return {};
  static constexpr Base64Values kValues;
  const size_t n = text.size();
  std::string out(n / 4 * 3 + 3, '\0');
  char* w = out.data();  // (as in Base64Encode)
  uint32_t buf = 0;
  int bits = 0;
  size_t i = 0;
  // Whole groups of four characters first, three bytes each; the group with padding or a
  // character of no base64 text goes on below, from its start (where no bits are pending).
  for (; i + 4 <= n; i += 4) {
    const int a = kValues.of[static_cast<unsigned char>(text[i])], b = kValues.of[static_cast<unsigned char>(text[i + 1])],
              c = kValues.of[static_cast<unsigned char>(text[i + 2])], d = kValues.of[static_cast<unsigned char>(text[i + 3])];
    if ((a | b | c | d) < 0) break;
    const uint32_t v = static_cast<uint32_t>(a) << 18 | static_cast<uint32_t>(b) << 12 | static_cast<uint32_t>(c) << 6 |
                       static_cast<uint32_t>(d);
    w[0] = static_cast<char>(v >> 16);
    w[1] = static_cast<char>(v >> 8);
    w[2] = static_cast<char>(v);
    w += 3;
  }
  for (; i < n; ++i) {
    const char ch = text[i];
    const int d = kValues.of[static_cast<unsigned char>(ch)];
    if (d < 0) {
      // Line breaks are left out (older files wrap long values): everything before this
      // character was base64 text, so a text with any line break has one from here on; it
      // is read again without them.
      const std::string_view rest = text.substr(i);
      if (rest.find('\n') != std::string_view::npos || rest.find('\r') != std::string_view::npos) {
        std::string cleaned;
        cleaned.reserve(n);
        for (char c : text)
          if (c != '\r' && c != '\n') cleaned += c;
        return Base64Decode(cleaned);
      }
      if (ch == '=' && n % 4 == 0 && (i == n - 1 || (i == n - 2 && text[n - 1] == '='))) break;  // the padding
      return {};  // a character of no base64 text, or padding out of place
    }
    buf = buf << 6 | static_cast<uint32_t>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      *w++ = static_cast<char>(buf >> bits);
      buf &= (1u << bits) - 1;
    }
  }
  out.resize(static_cast<size_t>(w - out.data()));
  if (out.size() < 4 && !out.empty() && out.back() == '\0') out.pop_back();
  return out;
}

int32_t GetFieldIdByName(std::string_view name, std::span<const FieldNameCandidate> elements) {
  std::string n(name);
  if (!n.empty() && (n[0] == '[' || n[0] == '|')) n = n.size() >= 2 ? n.substr(1, n.size() - 2) : std::string();
  n = LowerText(n);
  if (n == "_id") return -7;
  for (const auto& e : elements)
    if (e.holdsValue && LowerText(e.name) == n) return e.id;
  return -1;
}

std::string MakeLenLabel(std::string_view text) { return "L_" + std::to_string(text.size()); }

}  // namespace qen
