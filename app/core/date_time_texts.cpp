// Date and time texts.
#include "app/core/date_time_texts.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>

#include <atomic>
#include <vector>

#include "app/core/text_helpers.h"
#include "app/core/conversions/number_text.h"
#include "platform/codepage/codepage.h"

namespace qen {

namespace date_texts_detail {

// Empty text fails too, so a date with a missing part, such as "3//2024", is refused. YearOf and
// Small subtract '0' unchecked and rely on this test having passed.
bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The month must be 1 to 12, because it indexes the table directly; Valid tests it before calling.
// Century years are leap years only when divisible by 400: February has 29 days in 2000 and 28 in
// 1900.
int DaysInMonth(int64_t y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return kDays[m - 1];
}

// The order of the tests matters: && stops at a bad month before DaysInMonth can read outside its
// table. The year limits match the date range of number_text.h.
bool Valid(int64_t y, int m, int d) {
  return y >= 100 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m);
}

// The window depends on how many digits were typed, not on the value: "26" gives 2026 and "30"
// gives 1930, while "026" stays 26 and is later refused by Valid.
int64_t YearOf(std::string_view digits) {
  int64_t y = 0;
  for (char c : digits) y = y * 10 + (c - '0');
  if (digits.size() <= 2) y += y < 30 ? 2000 : 1900;
  return y;
}

// Expects digits already passed by AllDigits. NumericDate allows at most four per part, so the int
// cannot overflow.
int Small(std::string_view digits) {
  int v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  return v;
}

// -1 until the order is first asked for; then a DateOrder.
std::atomic<int> g_date_order{-1};

}  // namespace date_texts_detail

// Compares the positions of the first "d" and "M" in the short format. "M/d/yy" has M at 0 and d
// at 2, so the month comes first; "dd.MM.yy" gives the day first. A format without a month counts
// as day first.
DateOrder DateOrderOfLocale(const QLocale& locale) {
  const QString format = locale.dateFormat(QLocale::ShortFormat);
  const qsizetype day = format.indexOf(QLatin1Char('d'));
  const qsizetype month = format.indexOf(QLatin1Char('M'));
  return month >= 0 && (day < 0 || month < day) ? DateOrder::MonthFirst : DateOrder::DayFirst;
}

// The locale is asked once and the answer kept, so a later change of the default locale has no
// effect here; SetDateOrder replaces the value. Relaxed access is enough because the number stands
// alone and announces no other data.
DateOrder CurrentDateOrder() {
  int order = date_texts_detail::g_date_order.load(std::memory_order_relaxed);
  if (order < 0) {
    order = static_cast<int>(DateOrderOfLocale(QLocale()));
    date_texts_detail::g_date_order.store(order, std::memory_order_relaxed);
  }
  return static_cast<DateOrder>(order);
}

void SetDateOrder(DateOrder order) {
  date_texts_detail::g_date_order.store(static_cast<int>(order), std::memory_order_relaxed);
}

std::string PadZeros(std::string_view text, int width) {
  std::string out;
  // The size is compared as an int before the unsigned subtraction, which would wrap round for a
  // text longer than the width. "7" with width 2 gets one zero; "2024" with width 2 gets none.
  if (static_cast<int>(text.size()) < width) out.assign(static_cast<size_t>(width) - text.size(), '0');
  out.append(text);
  return out;
}

std::string FormatDateYMD(std::string_view year, std::string_view month, std::string_view day) {
  return PadZeros(year, 4) + "-" + PadZeros(month, 2) + "-" + PadZeros(day, 2);
}

// Does not check that the date exists; callers pass parts already validated or accept the digits
// as they are. 800, 3, 5 becomes "0800-03-05", which keeps text order equal to date order.
std::string FormatDateYMD(int64_t year, int month, int day) {
  return FormatDateYMD(std::to_string(year), std::to_string(month), std::to_string(day));
}

std::string FormatTimeHMS(std::string_view hours, std::string_view minutes, std::string_view seconds) {
  return PadZeros(hours, 2) + ":" + PadZeros(minutes, 2) + ":" + PadZeros(seconds, 2);
}

std::string FormatTimeHMS(int hours, int minutes, int seconds) {
  return FormatTimeHMS(std::to_string(hours), std::to_string(minutes), std::to_string(seconds));
}

namespace date_texts_detail {

// Splits at the first separator found and requires exactly three parts with that same separator,
// so "3/7.2024" fails. The Hungarian "2026. 12. 17." also fails, as its last point opens a fourth,
// empty part; LocaleDate gets its turn at such texts.
bool NumericDate(std::string_view raw, int& year, int& month, int& day) {
  std::string s = TrimBlanks(raw);
  size_t sepPos = s.find_first_of("-/.");
  if (sepPos == std::string::npos) return false;
  const char sep = s[sepPos];
  std::vector<std::string_view> parts;
  std::string_view sv(s);
  size_t p = 0;
  for (;;) {
    size_t q = sv.find(sep, p);
    parts.push_back(sv.substr(p, q == std::string_view::npos ? std::string_view::npos : q - p));
    if (q == std::string_view::npos) break;
    p = q + 1;
    // Gives up once a fourth part is followed by yet another separator, so a long text full of
    // points is not split to its end.
    if (parts.size() > 3) return false;
  }
  if (parts.size() != 3) return false;
  for (auto part : parts)
    if (!date_texts_detail::AllDigits(part) || part.size() > 4) return false;

  // Writes the results only for a date that exists. A refused first reading therefore leaves the
  // caller's values untouched for the second one.
  auto accept = [&](int64_t y, int m, int d) {
    if (!date_texts_detail::Valid(y, m, d)) return false;
    year = static_cast<int>(y);
    month = m;
    day = d;
    return true;
  };
  // Three or more digits in front can only be a year, so the locale's order is not consulted and
  // no other order is tried.
  if (parts[0].size() >= 3) return accept(date_texts_detail::YearOf(parts[0]), date_texts_detail::Small(parts[1]), date_texts_detail::Small(parts[2]));
  if (parts[1].size() > 2) return false;
  const int64_t y = date_texts_detail::YearOf(parts[2]);
  const int first = date_texts_detail::Small(parts[0]);
  const int second = date_texts_detail::Small(parts[1]);
  // The preferred order wins when both readings exist: "3/7/2024" is 3 July with the day first and
  // 7 March with the month first. The other order helps only when the first gives no date, as with
  // month 13.
  if (CurrentDateOrder() == DateOrder::DayFirst) return accept(y, second, first) || accept(y, first, second);
  return accept(y, first, second) || accept(y, second, first);
}

// The date of the text in the format, when the locale reads one that exists. A year of
// fewer than four digits follows the rule of the typed dates, not the platform's 1900s.
bool DateInFormat(const QLocale& locale, const QString& text, const QString& format, int& year, int& month,
                  int& day) {
  const QDate date = locale.toDate(text, format);
  if (!date.isValid()) return false;
  int64_t y = date.year();
  if (!format.contains(QLatin1String("yyyy"))) {
    // The century the platform chose is dropped and only the last two digits count: 1926 gives 26
    // and becomes 2026, 1985 gives 85 and stays 1985. Adding 100 before the second remainder keeps
    // a negative year from giving a negative result.
    const int64_t yy = ((y % 100) + 100) % 100;
    y = yy < 30 ? 2000 + yy : 1900 + yy;
  }
  if (!Valid(y, date.month(), date.day())) return false;
  year = static_cast<int>(y);
  month = date.month();
  day = date.day();
  return true;
}

// The short form with every year field written in full.
QString FullYearFormat(const QString& format) {
  static const QRegularExpression years(QStringLiteral("y+"));
  QString full = format;
  return full.replace(years, QStringLiteral("yyyy"));
}

// Month names may hold letters outside ASCII, so the bytes are decoded from the current code page
// before Qt compares them with the locale's names.
QString TypedText(std::string_view raw) {
  return platform::codepage::Current().ToQString(raw).trimmed();
}

// The locale's own short and long date forms, as the program writes today's date and the
// "short date" and "long date" formats: "17 Dec 2026" in the C locale, "Thursday,
// December 17, 2026" in the American long form, "2026. 12. 17." in the Hungarian short one.
bool LocaleDate(std::string_view raw, int& year, int& month, int& day) {
  // A cheap refusal before any locale work: long texts and texts without an ASCII digit are not
  // tried as dates.
  if (raw.size() > 80 || raw.find_first_of("0123456789") == std::string_view::npos) return false;
  const QLocale locale;
  const QString text = TypedText(raw);
  for (const QLocale::FormatType type : {QLocale::ShortFormat, QLocale::LongFormat})
    if (DateInFormat(locale, text, locale.dateFormat(type), year, month, day)) return true;
  return false;
}

}  // namespace date_texts_detail

// Qt writes the date by the locale's rules; the result is then encoded back into the current code
// page, the counterpart of TypedText.
std::string ShortDateText(int year, int month, int day) {
  const QDate date(year, month, day);
  if (!date.isValid()) return FormatDateYMD(year, month, day);
  return platform::codepage::Current().FromQString(QLocale().toString(date, QLocale::ShortFormat));
}

std::string ShortDateEditText(int year, int month, int day) {
  const QDate date(year, month, day);
  if (!date.isValid()) return FormatDateYMD(year, month, day);
  const QLocale locale;
  return platform::codepage::Current().FromQString(
      locale.toString(date, date_texts_detail::FullYearFormat(locale.dateFormat(QLocale::ShortFormat))));
}

// Tries the full-year form first, which is what ShortDateEditText writes, then the locale's own
// form, where DateInFormat applies the two-digit window.
bool ParseShortDate(std::string_view raw, int& year, int& month, int& day) {
  if (raw.size() > 80 || raw.find_first_of("0123456789") == std::string_view::npos) return false;
  const QLocale locale;
  const QString text = date_texts_detail::TypedText(raw);
  const QString format = locale.dateFormat(QLocale::ShortFormat);
  return date_texts_detail::DateInFormat(locale, text, date_texts_detail::FullYearFormat(format), year, month, day) ||
         date_texts_detail::DateInFormat(locale, text, format, year, month, day);
}

// The numeric reading goes first, so an all-digit date follows CurrentDateOrder() even where the
// locale's own format has another order.
bool ParseDateText(std::string_view raw, int& year, int& month, int& day) {
  return date_texts_detail::NumericDate(raw, year, month, day) || date_texts_detail::LocaleDate(raw, year, month, day);
}

// The output is cleared before the text is read, so the text must not be a view into the same
// string. The first test looks at length and dashes only; it does not check that the date exists.
bool NormalizeDateText(std::string_view text, std::string& out) {
  out.clear();
  if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
    out.assign(text);
    return true;
  }
  if (TrimBlanks(text).empty()) return false;
  int y, m, d;
  if (ParseDateText(text, y, m, d)) {
    out = FormatDateYMD(y, m, d);
    return true;
  }
  // The output is filled but control still falls to the final false: "45000" writes "2023-03-15"
  // and returns false. Callers must therefore not take false to mean an empty output.
  if (ccIsNumberText(text, false)) {
    double day0 = ccDateOnly(ccTextToNumber(text));
    out = FormatDateYMD(ccYearOf(day0), ccMonthOf(day0), ccDayOf(day0));
  }
  return false;
}

// Works as NormalizeDateText does, without the day-number case: a text shaped like "12:34:56" is
// copied on its length and colons alone, and the text must not be a view into the output.
bool NormalizeTimeText(std::string_view text, std::string& out) {
  out.clear();
  if (text.size() == 8 && text[2] == ':' && text[5] == ':') {
    out.assign(text);
    return true;
  }
  if (TrimBlanks(text).empty()) return false;
  int h, m, s;
  if (!ParseTimeText(text, h, m, s)) return false;
  out = FormatTimeHMS(h, m, s);
  return true;
}

}  // namespace qen
