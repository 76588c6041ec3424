#include "app/importexport/outside_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"

namespace qen {

namespace outside_values_detail {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Blanks, tabs and the no-break space of the single-byte code pages.
std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\xA0' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return kDays[m - 1];
}

bool ValidDate(int y, int m, int d) { return y >= 100 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m); }

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!IsDigit(c)) return false;
  return true;
}

int Value(std::string_view digits) {
  int v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  return v;
}

// A year of one or two digits: 2000 … 2029 or 1930 … 1999, as typed dates read it.
int Year(std::string_view digits) {
  const int y = Value(digits);
  return digits.size() <= 2 ? y + (y < 30 ? 2000 : 1900) : y;
}

// 1 … 12 for an English month name or its abbreviation of three or more letters
// ("Sept" too); 0 otherwise.
int MonthOfName(std::string_view word) {
  static const char* const kMonths[] = {"january", "february", "march",     "april",   "may",      "june",
                                        "july",    "august",   "september", "october", "november", "december"};
  const std::string w = Lower(word);
  if (w.size() < 3) return 0;
  for (int m = 0; m < 12; ++m) {
    const std::string_view full(kMonths[m]);
    if (w.size() <= full.size() && full.compare(0, w.size(), w) == 0) return m + 1;
  }
  return 0;
}

bool IsWeekdayName(std::string_view word) {
  static const char* const kDays[] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
  const std::string w = Lower(word);
  if (w.size() < 3) return false;
  for (const char* d : kDays) {
    const std::string_view full(d);
    if (w.size() <= full.size() && full.compare(0, w.size(), w) == 0) return true;
  }
  return false;
}

// The ISO date at the start of the text: "YYYY-MM-DD"; `rest` is what follows.
bool IsoDatePrefix(std::string_view s, int& y, int& m, int& d, std::string_view& rest) {
  if (s.size() < 10 || !AllDigits(s.substr(0, 4)) || s[4] != '-' || !AllDigits(s.substr(5, 2)) || s[7] != '-' ||
      !AllDigits(s.substr(8, 2)))
    return false;
  y = Value(s.substr(0, 4));
  m = Value(s.substr(5, 2));
  d = Value(s.substr(8, 2));
  rest = s.substr(10);
  return true;
}

// "hh:mm[:ss[.fff]]" followed by an optional zone ("Z", "+01:00", "-0500"); the fraction
// must be zero, since fields keep whole seconds, unless `anyFraction` (the time is left
// out anyway). `midnight`: the time is 00:00:00 exactly, in no zone or in UTC.
bool IsoTime(std::string_view s, int& h, int& mi, int& sec, bool anyFraction = false, bool* midnight = nullptr,
             bool* zoned = nullptr) {
  bool zeroFraction = true;
  if (s.size() < 5 || !AllDigits(s.substr(0, 2)) || s[2] != ':' || !AllDigits(s.substr(3, 2))) return false;
  h = Value(s.substr(0, 2));
  mi = Value(s.substr(3, 2));
  sec = 0;
  size_t i = 5;
  if (i < s.size() && s[i] == ':') {
    if (s.size() < i + 3 || !AllDigits(s.substr(i + 1, 2))) return false;
    sec = Value(s.substr(i + 1, 2));
    i += 3;
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
      ++i;
      const size_t start = i;
      while (i < s.size() && IsDigit(s[i])) {
        if (s[i] != '0') {
          if (!anyFraction) return false;
          zeroFraction = false;
        }
        ++i;
      }
      if (i == start) return false;
    }
  }
  std::string_view zone = s.substr(i);
  bool utc = true;
  if (!zone.empty()) {
    if (zone == "Z" || zone == "z") {
    } else if ((zone[0] == '+' || zone[0] == '-') &&
               ((zone.size() == 6 && AllDigits(zone.substr(1, 2)) && zone[3] == ':' && AllDigits(zone.substr(4, 2))) ||
                (zone.size() == 5 && AllDigits(zone.substr(1, 4))) || (zone.size() == 3 && AllDigits(zone.substr(1, 2))))) {
      utc = false;
    } else {
      return false;
    }
  }
  if (midnight) *midnight = h == 0 && mi == 0 && sec == 0 && zeroFraction && utc;
  if (zoned) *zoned = !zone.empty();
  return h <= 23 && mi <= 59 && sec <= 59;
}

// No digit of the number's digits (before its exponent) is other than 0.
bool AllZeroDigits(std::string_view clean) {
  for (char c : clean) {
    if (c == 'e' || c == 'E') break;
    if (IsDigit(c) && c != '0') return false;
  }
  return true;
}

// ReadOutsideNumber, which also hands over the number as from_chars reads it
// ("-1234.5e-3": a sign, digits, a point and an exponent).
bool ReadNumber(std::string_view raw, const OutsideNotation& n, double& value, std::string& clean) {
  const std::string_view s = Trim(raw);
  clean.clear();
  clean.reserve(s.size());
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') clean += '-';
    ++i;
  }
  // Whole part: plain digits, or groups of three after the first one to three digits.
  size_t digits = 0, group = 0;
  bool grouped = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (IsDigit(c)) {
      clean += c;
      ++digits;
      ++group;
    } else if (n.thousands != 0 && c == n.thousands && digits > 0) {
      if (grouped ? group != 3 : group > 3) return false;
      grouped = true;
      group = 0;
    } else {
      break;
    }
  }
  if (grouped && group != 3) return false;
  // Groups of thousands start with a digit that is not zero: "0.125" groups nothing.
  if (grouped && clean[clean[0] == '-' ? 1 : 0] == '0') return false;
  size_t fraction = 0;
  if (i < s.size() && s[i] == n.decimal) {
    clean += '.';
    for (++i; i < s.size() && IsDigit(s[i]); ++i, ++fraction) clean += s[i];
  }
  if (digits + fraction == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    clean += 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      if (s[i] == '-') clean += '-';
      ++i;
    }
    size_t exp = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i, ++exp) clean += s[i];
    if (exp == 0) return false;
  }
  if (i != s.size()) return false;
  double v = 0;
  const auto [ptr, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), v, std::chars_format::general);
  if (ec != std::errc() || ptr != clean.data() + clean.size() || !std::isfinite(v)) return false;
  // A number below the smallest normal double (5e-324) is a double all the same: kept
  // when it is exactly one (ExactOutsideNumber decides), never rounded to 0 unseen. A
  // zero keeps its sign here; the field it goes to says what it keeps.
  if (v == 0 && !AllZeroDigits(clean)) return false;  // too small for any double
  value = v;
  return true;
}

// The significant digits of a number written as from_chars reads it (no leading or
// trailing zeros; empty for zero) and the decimal exponent of the first of them.
void DecimalForm(std::string_view clean, std::string& digits, int64_t& exponent) {
  digits.clear();
  int64_t whole = 0, written = 0;
  bool point = false;
  size_t i = 0;
  if (i < clean.size() && (clean[i] == '-' || clean[i] == '+')) ++i;
  for (; i < clean.size() && clean[i] != 'e' && clean[i] != 'E'; ++i) {
    if (clean[i] == '.') {
      point = true;
      continue;
    }
    if (digits.empty() && clean[i] == '0') {
      if (point) --whole;  // a zero after the point before the first digit
      continue;
    }
    digits += clean[i];
    if (!point) ++whole;
  }
  if (i < clean.size()) {
    ++i;
    bool negative = false;
    if (i < clean.size() && (clean[i] == '-' || clean[i] == '+')) negative = clean[i++] == '-';
    for (; i < clean.size() && IsDigit(clean[i]); ++i)
      if (written < (int64_t{1} << 40)) written = written * 10 + (clean[i] - '0');
    if (negative) written = -written;
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  exponent = whole - 1 + written;
}

// The shortest digits of the double that read back as it, and the exponent of the first.
void ShortestDigits(double v, std::string& digits, int64_t& exponent) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  DecimalForm(std::string_view(buf, static_cast<size_t>(res.ptr - buf)), digits, exponent);
}

}  // namespace outside_values_detail

bool ReadOutsideNumber(std::string_view raw, const OutsideNotation& n, double& value) {
  std::string clean;
  return outside_values_detail::ReadNumber(raw, n, value, clean);
}

std::string ExactNumberText(double v) {
  using namespace outside_values_detail;
  if (v == 0 || !std::isfinite(v)) return NumberTextPoint(v);
  std::string digits;
  int64_t exp = 0;
  ShortestDigits(v, digits, exp);
  // The program's own notation (as NumberTextPoint writes numbers of up to 15 digits):
  // plain digits for decimal exponents -4 ... 14, otherwise "1.5E+15" / "1E-05"; but a
  // whole number of 16 digits (a card number, an id) is written as its digits, as people
  // and other programs write it.
  std::string out = v < 0 ? "-" : "";
  const bool wholeOf16 = exp == 15 && static_cast<int64_t>(digits.size()) <= exp + 1;
  if ((exp >= -4 && exp <= 14) || wholeOf16) {
    if (exp < 0) {
      out += "0.";
      out.append(static_cast<size_t>(-exp - 1), '0');
      out += digits;
    } else {
      const size_t whole = static_cast<size_t>(exp) + 1;
      if (digits.size() <= whole) {
        out += digits;
        out.append(whole - digits.size(), '0');
      } else {
        out += digits.substr(0, whole);
        out += '.';
        out += digits.substr(whole);
      }
    }
  } else {
    out += digits[0];
    if (digits.size() > 1) out += "." + digits.substr(1);
    char e[16];
    std::snprintf(e, sizeof e, "E%c%02d", exp < 0 ? '-' : '+', static_cast<int>(exp < 0 ? -exp : exp));
    out += e;
  }
  return out;
}

bool ExactOutsideNumber(std::string_view text, const OutsideNotation& notation, std::string& stored) {
  using namespace outside_values_detail;
  double v = 0;
  std::string clean;
  if (!ReadNumber(text, notation, v, clean)) return false;
  // The number written and the double nearest it must be one number: digit for digit the
  // same as the double's shortest text.
  std::string written, nearest;
  int64_t writtenExp = 0, nearestExp = 0;
  DecimalForm(clean, written, writtenExp);
  if (v != 0) ShortestDigits(v, nearest, nearestExp);
  if (written != nearest || (!written.empty() && writtenExp != nearestExp)) return false;
  stored = ExactNumberText(v);
  return true;
}

namespace outside_values_detail {

// A date text split into its words and numbers; ",", "-", "/", "." and blanks separate
// them. False for any other character.
struct DateParts {
  std::vector<std::string_view> words, numbers;
  std::vector<bool> isNumber;
  char numericSep = 0;
  bool mixedSeps = false;
};

bool SplitDate(std::string_view s, DateParts& p) {
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (IsDigit(c) || IsAlpha(c)) {
      const size_t start = i;
      const bool digit = IsDigit(c);
      while (i < s.size() && (digit ? IsDigit(s[i]) : IsAlpha(s[i]))) ++i;
      (digit ? p.numbers : p.words).push_back(s.substr(start, i - start));
      p.isNumber.push_back(digit);
      continue;
    }
    if (c == '-' || c == '/' || c == '.') {
      if (p.numericSep != 0 && p.numericSep != c) p.mixedSeps = true;
      p.numericSep = c;
    } else if (c != ',' && c != ' ' && c != '\t') {
      return false;
    }
    ++i;
  }
  return true;
}

// Three numbers with the year last ("12.02.2018", "3/7/24"): the first two and the year.
bool YearLastNumbers(const DateParts& p, int& a, int& b, int& y) {
  if (p.numbers.size() != 3 || !p.words.empty() || p.mixedSeps || p.numericSep == 0) return false;
  for (auto n : p.numbers)
    if (n.size() > 4) return false;
  if (p.numbers[0].size() >= 3 || p.numbers[1].size() > 2 || p.numbers[2].size() == 3) return false;
  a = Value(p.numbers[0]);
  b = Value(p.numbers[1]);
  y = Year(p.numbers[2]);
  return true;
}

}  // namespace outside_values_detail

bool ReadOutsideDate(std::string_view raw, const OutsideNotation& n, std::string& ymd, OutsidePartLost* lost) {
  using namespace outside_values_detail;
  ymd.clear();
  if (lost) *lost = OutsidePartLost::kNone;
  const std::string_view s = Trim(raw);
  int y = 0, m = 0, d = 0;
  std::string_view rest;
  if (IsoDatePrefix(s, y, m, d, rest)) {
    bool midnight = true;
    if (!rest.empty()) {
      // A date-time: "T" or a blank, then a valid time (of any fraction: it is left out).
      if (rest[0] != 'T' && rest[0] != 't' && rest[0] != ' ') return false;
      int h, mi, sec;
      if (!IsoTime(Trim(rest.substr(1)), h, mi, sec, true, &midnight)) return false;
    }
    if (!ValidDate(y, m, d)) return false;
    ymd = FormatDateYMD(y, m, d);
    if (lost && !midnight) *lost = OutsidePartLost::kTime;
    return true;
  }
  DateParts parts;
  if (!SplitDate(s, parts)) return false;
  const auto& numbers = parts.numbers;
  const auto& words = parts.words;
  const auto& isNumber = parts.isNumber;
  bool century = false;  // the year's century is not written
  if (numbers.size() == 3 && words.empty()) {
    // Numbers only: the year first (three or four digits) or last, in the notation's order.
    if (parts.mixedSeps || parts.numericSep == 0) return false;
    for (auto p : numbers)
      if (p.size() > 4) return false;
    if (numbers[0].size() >= 3) {
      if (numbers[1].size() > 2 || numbers[2].size() > 2) return false;
      y = Value(numbers[0]);
      m = Value(numbers[1]);
      d = Value(numbers[2]);
    } else {
      int a = 0, b = 0;
      if (!YearLastNumbers(parts, a, b, y)) return false;
      century = numbers[2].size() <= 2;
      // Only the order given: a date that exists only in the other order is none of this
      // column's (the column's order is decided from all its values before).
      if (n.dateOrder.value_or(CurrentDateOrder()) == DateOrder::DayFirst) d = a, m = b;
      else m = a, d = b;
    }
  } else if (numbers.size() == 2 && (words.size() == 1 || words.size() == 2)) {
    // A month name with a day and a year, perhaps after the name of the weekday.
    if (words.size() == 2 && (!IsWeekdayName(words[0]) || isNumber[0])) return false;
    m = MonthOfName(words.back());
    if (m == 0) return false;
    std::string_view day = numbers[0], year = numbers[1];
    if (numbers[0].size() >= 3) std::swap(day, year);  // "2000 Jan 1"
    if (day.size() > 2 || year.size() > 4 || year.size() == 3) return false;
    d = Value(day);
    y = Year(year);
    century = year.size() <= 2;
  } else {
    return false;
  }
  if (!ValidDate(y, m, d)) return false;
  ymd = FormatDateYMD(y, m, d);
  if (lost && century) *lost = OutsidePartLost::kCentury;
  return true;
}

bool ReadOutsideTime(std::string_view raw, std::string& hms, OutsidePartLost* lost) {
  using namespace outside_values_detail;
  hms.clear();
  if (lost) *lost = OutsidePartLost::kNone;
  std::string_view s = Trim(raw);
  int y, mo, d, h, mi, sec;
  std::string_view rest;
  bool dated = false;
  if (IsoDatePrefix(s, y, mo, d, rest)) {
    // The time of an ISO date-time.
    if (rest.empty() || (rest[0] != 'T' && rest[0] != 't' && rest[0] != ' ') || !ValidDate(y, mo, d)) return false;
    s = Trim(rest.substr(1));
    dated = true;
  }
  bool zoned = false;
  if (IsoTime(s, h, mi, sec, false, nullptr, &zoned) || ParseTimeText(s, h, mi, sec)) {
    hms = FormatTimeHMS(h, mi, sec);
    // A zone is the larger loss: the time itself means another moment without it.
    if (lost && zoned) *lost = OutsidePartLost::kZone;
    else if (lost && dated) *lost = OutsidePartLost::kDate;
    return true;
  }
  return false;
}

bool ReadOutsideFlag(std::string_view raw, bool& value) {
  const std::string s = outside_values_detail::Lower(outside_values_detail::Trim(raw));
  if (s == "1" || s == "-1" || s == "true" || s == "yes" || s == "y" || s == "on" || s == "x") {
    value = true;
    return true;
  }
  if (s == "0" || s == "false" || s == "no" || s == "n" || s == "off") {
    value = false;
    return true;
  }
  return false;
}

OutsideProblem TakeOutsideValue(const UserForm& form, int32_t fieldId, int16_t kind, const OutsideNotation& notation,
                                std::string& text, OutsidePartLost* lost) {
  OutsideProblem problem = OutsideProblem::kNone;
  if (lost) *lost = OutsidePartLost::kNone;
  switch (kind) {
    case kValueText:
    case kValueRelated:
      return problem;
    case kValueDate: {
      std::string out;
      if (!ReadOutsideDate(text, notation, out, lost)) {
        OutsideNotation other = notation;
        other.dateOrder = notation.dateOrder.value_or(CurrentDateOrder()) == DateOrder::DayFirst ? DateOrder::MonthFirst
                                                                                                  : DateOrder::DayFirst;
        std::string ignored;
        problem = ReadOutsideDate(text, other, ignored) ? OutsideProblem::kOtherOrder : OutsideProblem::kNotADate;
      }
      text = out;
      return problem;
    }
    case kValueTime: {
      std::string out;
      if (!ReadOutsideTime(text, out, lost)) problem = OutsideProblem::kNotATime;
      text = out;
      return problem;
    }
    case kValueFormula:
      if (neIsFormulaValue(text)) return problem;
      [[fallthrough]];
    case kValueNumber: {
      // A plain whole number of up to 15 digits reads and is written back as the same text.
      if (IsPlainWholeNumber(text)) return problem;
      // Otherwise the number is kept as the double nearest it, written with as many digits
      // as that double needs (0.1 + 0.2 is 0.30000000000000004, not 0.3); a number no
      // double is (9007199254740993) would be kept as another: not the value.
      std::string stored;
      double v = 0;
      if (ExactOutsideNumber(text, notation, stored)) {
        // A zero with a minus keeps no sign in a field: said, not dropped unseen.
        if (lost && stored == "0" && ReadOutsideNumber(text, notation, v) && std::signbit(v)) *lost = OutsidePartLost::kNegativeZero;
        text = std::move(stored);
      } else {
        problem = ReadOutsideNumber(text, notation, v) ? OutsideProblem::kTooPrecise : OutsideProblem::kNotANumber;
        text.clear();
      }
      return problem;
    }
    case kValueFlag: {
      bool v = false;
      if (ReadOutsideFlag(text, v)) {
        text = v ? "1" : "";
      } else {
        text.clear();
        problem = OutsideProblem::kNotAFlag;
      }
      return problem;
    }
    default:
      NormalizeFieldValue(form, fieldId, text);
      return text.empty() ? OutsideProblem::kNotStored : problem;
  }
}

const char* OutsideProblemText(OutsideProblem problem) {
  switch (problem) {
    case OutsideProblem::kNone: return "";
    case OutsideProblem::kNotANumber: return "no number";
    case OutsideProblem::kNotADate: return "no date";
    case OutsideProblem::kNotATime: return "no time";
    case OutsideProblem::kNotAFlag: return "no yes/no value";
    case OutsideProblem::kNotStored: return "no file or record here";
    case OutsideProblem::kOtherOrder: return "a date only in the other day/month order";
    case OutsideProblem::kTooPrecise: return "more digits than a number keeps, kept by a text field only";
  }
  return "";
}

int SignificantDigits(std::string_view number) {
  int count = 0, zeros = 0;
  bool started = false;
  for (char c : number) {
    if (c == 'e' || c == 'E') break;
    if (!outside_values_detail::IsDigit(c)) continue;
    if (c == '0') {
      if (started) ++zeros;
      continue;
    }
    // Zeros between digits count; those at the end do not.
    count += started ? zeros + 1 : 1;
    zeros = 0;
    started = true;
  }
  return count;
}

OutsideNotation OtherDecimalMark(const OutsideNotation& n) {
  OutsideNotation other = n;
  other.decimal = n.decimal == ',' ? '.' : ',';
  other.thousands = n.decimal;
  return other;
}

bool ReadsAsAnotherNumber(std::string_view text, const OutsideNotation& n) {
  if (n.thousands == 0 || text.find(n.thousands) == std::string_view::npos ||
      text.find(n.decimal) != std::string_view::npos)
    return false;
  double a = 0, b = 0;
  return ReadOutsideNumber(text, n, a) && ReadOutsideNumber(text, OtherDecimalMark(n), b) && a != b;
}

void ColumnNotation::SeeDate(std::string_view raw) {
  using namespace outside_values_detail;
  const std::string_view s = Trim(raw);
  DateParts parts;
  int a = 0, b = 0, y = 0;
  if (s.empty() || !SplitDate(s, parts) || !YearLastNumbers(parts, a, b, y)) return;
  const bool dayFirst = ValidDate(y, b, a), monthFirst = ValidDate(y, a, b);
  if (dayFirst && !monthFirst) {
    ++this->dayFirst;
  } else if (monthFirst && !dayFirst) {
    ++this->monthFirst;
  } else if (dayFirst && a != b) {
    if (eitherOrder++ == 0) eitherExample = std::string(s.substr(0, 40));
  }
}

void ColumnNotation::SeeNumber(std::string_view text) {
  OutsideNotation point;  // "." decimal, "," thousands
  const OutsideNotation comma = OtherDecimalMark(point);
  double v = 0;
  const bool byPoint = ReadOutsideNumber(text, point, v), byComma = ReadOutsideNumber(text, comma, v);
  if (byPoint && !byComma) ++pointDecimal;
  else if (byComma && !byPoint) ++commaDecimal;
}

std::optional<DateOrder> ColumnNotation::DecidedOrder() const {
  if (dayFirst > 0 && monthFirst == 0) return DateOrder::DayFirst;
  if (monthFirst > 0 && dayFirst == 0) return DateOrder::MonthFirst;
  return std::nullopt;
}

char ColumnNotation::DecidedDecimal() const {
  if (pointDecimal > 0 && commaDecimal == 0) return '.';
  if (commaDecimal > 0 && pointDecimal == 0) return ',';
  return 0;
}

}  // namespace qen
