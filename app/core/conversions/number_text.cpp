// Number, text and date conversions. See number_text.h for the reading rules.
#include "app/core/conversions/number_text.h"

#include <QString>

#include <charconv>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qen {

namespace number_text_detail {

// Affects only NumberText and what builds on it. Reading does not depend on it, and
// NumberTextPoint keeps to the point.
char g_display_separator = '.';

// Only a capital E marks an exponent. A small one counts as a point like other letters, so "1e5"
// reads as 1.5.
bool KeepsInNumber(char c, char previous) {
  if ((c >= '0' && c <= '9') || c == '-' || c == ' ' || c == 'E') return true;
  return c == '+' && previous == 'E';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the leading number of a text as if NormalizeDecimalPoint had been applied to it
// (every character but a digit, "-", a blank, "E" and a "+" after "E" counts as "."),
// skipping blanks wherever they stand. Called for nearly every stored number, so it works
// in one pass without allocating for numbers of ordinary length.
bool ReadLeadingNumber(std::string_view raw, double& value) {
  value = 0;
  const size_t n = raw.size();
  {
    // A plain whole number of up to 15 digits (a stored count, a setting, an id) is exact in a
    // double and reads as its digits say; the walk below would give the same.
    const size_t sign = n > 0 && raw[0] == '-' ? 1 : 0;
    // Needing a character besides the sign keeps an empty text and a lone "-" from passing as 0.
    if (n > sign && n - sign <= 15) {
      uint64_t whole = 0;
      size_t i = sign;
      for (; i < n && IsDigit(raw[i]); ++i) whole = whole * 10 + static_cast<uint64_t>(raw[i] - '0');
      if (i == n) {
        value = whole == 0 ? 0.0 : (sign ? -static_cast<double>(whole) : static_cast<double>(whole));  // never -0
        return true;
      }
    }
  }
  // The neighbour is looked up in the raw text, so a "+" counts only directly behind an "E".
  auto at = [&](size_t i) -> char {
    char c = raw[i];
    return KeepsInNumber(c, i > 0 ? raw[i - 1] : '\0') ? c : '.';
  };
  size_t i = 0;
  auto skip = [&] {
    while (i < n && raw[i] == ' ') ++i;
  };
  char small[128];
  std::string big;
  size_t len = 0;
  // The first 128 characters stay in the stack buffer. The next one copies them to big, which from
  // then on holds the whole text, while len goes on counting in both cases.
  auto put = [&](char c) {
    if (len < sizeof small) {
      small[len++] = c;
      return;
    }
    if (big.empty()) big.assign(small, len);
    big += c;
    ++len;
  };
  skip();
  if (i < n && at(i) == '-') {
    put('-');
    ++i;
  }
  bool anyDigit = false, anyInt = false;
  for (skip(); i < n && IsDigit(raw[i]); ++i, skip()) {
    put(raw[i]);
    anyDigit = anyInt = true;
  }
  // ".5" is passed on as "0.5".
  if (!anyInt) put('0');
  if (i < n && at(i) == '.') {
    ++i;
    bool point = false;
    for (skip(); i < n && IsDigit(raw[i]); ++i, skip()) {
      // The point is written only once a digit follows it, so "5." is passed on as "5".
      if (!point) put('.');
      point = true;
      put(raw[i]);
      anyDigit = true;
    }
  }
  // Texts such as "-", "." or "abc" end here, with value still 0.
  if (!anyDigit) return false;
  if (i < n && raw[i] == 'E') {
    size_t save = len;
    ++i;
    skip();
    char sign = 0;
    // A minus may stand apart from the "E", but a plus may not: "1E -2" reads as 0.01, while "1E
    // +2" finds no exponent digits and reads as 1.
    if (i < n && (raw[i] == '-' || (raw[i] == '+' && raw[i - 1] == 'E'))) sign = raw[i++];
    bool expDigits = false;
    put('e');
    if (sign == '-') put('-');
    for (skip(); i < n && IsDigit(raw[i]); ++i, skip()) {
      put(raw[i]);
      expDigits = true;
    }
    if (!expDigits) {  // "1E" alone reads as 1
      len = save;
      if (!big.empty()) big.resize(save);
    }
  }
  const char* first = big.empty() ? small : big.data();
  double v = 0;
  auto [ptr, ec] = std::from_chars(first, first + len, v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Too small a magnitude reads as 0; too large a one is no number.
    return std::fabs(v) < 1.0;
  }
  if (ec != std::errc() || !std::isfinite(v)) return false;
  value = v == 0 ? 0.0 : v;  // never -0
  return true;
}

// Digits and decimal exponent of |x| rounded to 15 significant digits, trailing zeros
// dropped: x = 0.d1d2d3… × 10^(exp+1), i.e. d1 is the digit of 10^exp.
void Digits15(double x, std::string& digits, int& exp) {
  char buf[64];
  // Fourteen digits behind the point and one before it make the 15. 1234.5 gives
  // "1.23450000000000e+03", hence the digits "12345" and exp 3.
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 14);
  std::string_view s(buf, res.ptr - buf);
  size_t e = s.find('e');
  digits.clear();
  for (size_t i = 0; i < e; ++i)
    if (IsDigit(s[i])) digits += s[i];
  // from_chars does not accept a leading plus, so it is stepped over.
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exp);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

// Writes plain digits for exponents from -4 to 14 and the "E" form outside that range. At most 15
// significant digits appear, and both zeros give "0".
std::string FormatNumber(double x, char separator) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-Inf" : "Inf";
  if (x == 0) return "0";
  std::string digits;
  int exp = 0;
  Digits15(x, digits, exp);
  std::string out;
  if (x < 0) out += '-';
  if (exp >= -4 && exp <= 14) {
    if (exp < 0) {
      out += '0';
      out += separator;
      // 0.00012 has the digits "12" and exp -4, so three zeros follow the separator.
      out.append(static_cast<size_t>(-exp - 1), '0');
      out += digits;
    } else {
      size_t intLen = static_cast<size_t>(exp) + 1;
      if (digits.size() <= intLen) {
        out += digits;
        // 1200 has the digits "12" and exp 3; two zeros fill it up to four places.
        out.append(intLen - digits.size(), '0');
      } else {
        out += digits.substr(0, intLen);
        out += separator;
        out += digits.substr(intLen);
      }
    }
  } else {
    out += digits[0];
    if (digits.size() > 1) {
      out += separator;
      out += digits.substr(1);
    }
    char ebuf[16];
    // The exponent has a sign and at least two digits: 1e15 gives "1E+15", 0.00000015 gives
    // "1.5E-07".
    std::snprintf(ebuf, sizeof ebuf, "E%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
    out += ebuf;
  }
  return out;
}

// Date values count from 30 December 1899, while DaysFromCivil counts from 1 January 1970. This
// constant is -25569, so 1 January 1970 has the date value 25569.
const int64_t kDay0 = DaysFromCivil(1899, 12, 30);

}  // namespace number_text_detail

std::string NormalizeDecimalPoint(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    // The previous character comes from the unchanged text, not from out. "1,5 kg" becomes "1.5
    // ..", and the length stays the same.
    char prev = i > 0 ? text[i - 1] : '\0';
    if (!number_text_detail::KeepsInNumber(text[i], prev)) out[i] = '.';
  }
  return out;
}

QString NormalizeDecimalPoint(const QString& text) {
  QString out = text;
  for (qsizetype i = 0; i < out.size(); ++i) {
    char16_t c = text[i].unicode();
    char16_t prev = i > 0 ? text[i - 1].unicode() : u'\0';
    // Characters beyond ASCII must be sorted out before the cast: U+0135 cut to one byte would
    // pass for the digit "5".
    if (c >= 0x80 || !number_text_detail::KeepsInNumber(static_cast<char>(c), static_cast<char>(prev < 0x80 ? prev : 0)))
      out[i] = QLatin1Char('.');
  }
  return out;
}

void NormalizeNumberText(std::string& text) { text = NormalizeDecimalPoint(text); }

bool ccReadNumber(std::string_view text, double& value) {
  return number_text_detail::ReadLeadingNumber(text, value);
}

// Unreadable text gives 0, just like "0"; use ccReadNumber where the two must be told apart.
double ccTextToNumber(std::string_view text) {
  double v = 0;
  ccReadNumber(text, v);
  return v;
}

double ccTextToNumber(const QString& text) {
  // Only ASCII characters can survive normalisation, so the Latin-1 form reads the same.
  return ccTextToNumber(NormalizeDecimalPoint(text).toLatin1().toStdString());
}

// Only the beginning has to be a number, so "12 kg" passes; texts of 36 characters or more are
// refused unread.
bool ccIsNumberTextShort(std::string_view text) {
  double v = 0;
  return text.size() < 36 && ccReadNumber(text, v);
}

// Checks the characters and their order, not whether a number is there: an empty text and a lone
// "-" pass. A minus must come before the first digit or point. Commas are neither counted nor
// barred by integerOnly, so "1,5" passes as a whole number too.
bool ccIsNumberText(std::string_view text, bool integerOnly) {
  int minus = 0, points = 0;
  bool seenDigitOrPoint = false;
  for (char c : text) {
    if (number_text_detail::IsDigit(c)) {
      seenDigitOrPoint = true;
    } else if (c == '-') {
      if (++minus > 1 || seenDigitOrPoint) return false;
    } else if (c == '.') {
      if (integerOnly || ++points > 1) return false;
      seenDigitOrPoint = true;
    } else if (c != ',') {
      return false;
    }
  }
  return true;
}

bool ccIsDigit(std::string_view oneChar) { return oneChar.size() == 1 && number_text_detail::IsDigit(oneChar[0]); }

// Outer blanks are ignored. A single "|" is both the first and the last character and therefore
// counts.
bool ccIsBarText(std::string_view text) {
  size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return false;
  size_t e = text.find_last_not_of(' ');
  return text[b] == '|' && text[e] == '|';
}

std::string ccMid(std::string_view text, int64_t start, int64_t length) {
  // start counts from 1. A piece that reaches past the end gives an empty text, not a shortened
  // one: from "abc", start 2 with length 2 gives "bc", but length 3 gives "".
  if (start < 1 || length < 1 || start + length > static_cast<int64_t>(text.size()) + 1) return {};
  return std::string(text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(length)));
}

double ccLongOrZero(double value) {
  // Written as a negated range test so that NaN gives 0 as well. A value within the range comes
  // back with its fraction.
  if (!(value >= -2147483648.0 && value <= 2147483647.0)) return 0;
  return value;
}

int16_t ccIntOrZero(double value) {
  // The range is tested before rounding, so 32767.4 gives 0, whereas RoundToInt16 rounds first and
  // gives 32767. Halves go to the even number: 2.5 gives 2.
  if (!(value >= -32768.0 && value <= 32767.0)) return 0;
  return static_cast<int16_t>(std::nearbyint(value));
}

int32_t RoundToInt32(double value) {
  double r = std::nearbyint(value);
  // Tested after rounding, and negated so that NaN throws too instead of reaching the cast.
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) throw OverflowError("number does not fit 32 bits");
  return static_cast<int32_t>(r);
}

int16_t RoundToInt16(double value) {
  double r = std::nearbyint(value);
  if (!(r >= -32768.0 && r <= 32767.0)) throw OverflowError("number does not fit 16 bits");
  return static_cast<int16_t>(r);
}

std::string NumberText(double value) { return number_text_detail::FormatNumber(value, number_text_detail::g_display_separator); }
std::string NumberTextPoint(double value) { return number_text_detail::FormatNumber(value, '.'); }

// Accepts just the whole numbers of up to 15 digits that NumberTextPoint would write back
// unchanged: "0" and "-12" pass, while "007", "-0" and "-" do not.
bool IsPlainWholeNumber(std::string_view text) {
  const size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
  const size_t digits = text.size() - sign;
  if (digits == 0 || digits > 15 || (text[sign] == '0' && (digits > 1 || sign))) return false;
  for (size_t i = sign; i < text.size(); ++i)
    if (!number_text_detail::IsDigit(text[i])) return false;
  return true;
}
QString NumberQText(double value) { return QString::fromLatin1(NumberText(value)); }
void SetDisplayDecimalSeparator(char separator) { number_text_detail::g_display_separator = separator; }
char DisplayDecimalSeparator() { return number_text_detail::g_display_separator; }

int64_t DaysFromCivil(int64_t y, int m, int d) {
  // January and February count with the year before, so a year starts in March and the leap day is
  // its last day. The rest works in eras of 400 years, or 146097 days. For 1 January 1970 the era
  // is 4 and doe is 135080, which together make 719468, so the result is 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t& year, int& month, int& day) {
  // Far beyond any calendar date; keeps the arithmetic below from overflowing.
  constexpr int64_t kFar = int64_t{1} << 50;
  z = std::clamp<int64_t>(z, -kFar, kFar) + 719468;
  // The lower branch makes the division round down for negative days, so doe stays within 0 to
  // 146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Undoes the March start: January and February belong to the next calendar year.
  year = yoe + era * 400 + (month <= 2);
}

double ccDateSerial(double year, double month, double day) {
  double y = std::nearbyint(year), m = std::nearbyint(month), d = std::nearbyint(day);
  for (double p : {y, m, d})
    if (!(p >= -32768 && p <= 32767)) return 0;
  int64_t yi = static_cast<int64_t>(y);
  // Two-digit years fall between 1930 and 2029: 29 means 2029 and 30 means 1930.
  if (yi >= 0 && yi <= 29) yi += 2000;
  else if (yi >= 30 && yi <= 99) yi += 1900;
  int64_t mi = static_cast<int64_t>(m) - 1;
  // Months outside 1 to 12 carry into the year: month 14 of 2023 is February 2024, and month 0 is
  // December of the year before.
  yi += mi >= 0 ? mi / 12 : -((11 - mi) / 12);
  mi = ((mi % 12) + 12) % 12;
  // The day is counted on from the first of the month, so it may run over either end: day 0 of
  // March 2024 is 29 February.
  int64_t days = DaysFromCivil(yi, static_cast<int>(mi) + 1, 1) + static_cast<int64_t>(d) - 1 - number_text_detail::kDay0;
  double v = static_cast<double>(days);
  // A date outside the valid range gives 0, which is also the value of 30 December 1899.
  if (v < kMinDateValue || v > kMaxDateValue) return 0;
  return v;
}

namespace number_text_detail {
bool DateParts(double date, int64_t& y, int& m, int& d) {
  // The time of day counts away from day 0, so the first and the last valid day each
  // reach almost one whole day beyond their day number.
  if (!(date > kMinDateValue - 1 && date < kMaxDateValue + 1)) return false;
  // Truncation goes towards zero, so -1.25 and -1.75 both belong to day -1, 29 December 1899.
  CivilFromDays(static_cast<int64_t>(std::trunc(date)) + kDay0, y, m, d);
  return true;
}
}  // namespace number_text_detail

// Drops the time of day by splitting the date and building it again: 45000.75 gives 45000.
double ccDateOnly(double date) {
  int64_t y;
  int m, d;
  if (!number_text_detail::DateParts(date, y, m, d)) return 0;
  return ccDateSerial(static_cast<double>(y), m, d);
}

// This and the two functions below give 0 for a date that DateParts refuses; no valid month or day
// has that value.
int16_t ccYearOf(double date) {
  int64_t y;
  int m, d;
  return number_text_detail::DateParts(date, y, m, d) ? static_cast<int16_t>(y) : 0;
}

int16_t ccMonthOf(double date) {
  int64_t y;
  int m, d;
  return number_text_detail::DateParts(date, y, m, d) ? static_cast<int16_t>(m) : 0;
}

int16_t ccDayOf(double date) {
  int64_t y;
  int m, d;
  return number_text_detail::DateParts(date, y, m, d) ? static_cast<int16_t>(d) : 0;
}

}  // namespace qen
