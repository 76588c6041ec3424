/*
 * Turns loosely typed numbers into values and dates. One function cuts the numeric start off a
 * text and lets Qt convert just that piece; another folds year, month and day into a real date,
 * refusing what falls outside the range.
 */
#include "controls/inputdialogs/date_rules.h"

#include <cmath>

namespace qen::QEN_INPUT_NS {

double leadingNumber(const QString& text, bool* found) {
  int i = 0;
  const int n = static_cast<int>(text.size());
  while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
  const int start = i;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
  int digits = 0;
  while (i < n && text[i].isDigit() && text[i].unicode() < 128) ++i, ++digits;
  if (i < n && text[i] == u'.') {
    ++i;
    while (i < n && text[i].isDigit() && text[i].unicode() < 128) ++i, ++digits;
  }
  // A lone sign or point ends up here, since only digits make a number.
  if (digits == 0) {
    if (found) *found = false;
    return 0;
  }
  int end = i;
  if (i < n && (text[i] == u'e' || text[i] == u'E')) {
    int j = i + 1;
    if (j < n && (text[j] == u'+' || text[j] == u'-')) ++j;
    int expDigits = 0;
    while (j < n && text[j].isDigit() && text[j].unicode() < 128) ++j, ++expDigits;
    // The exponent counts only when it has digits, so "12e+" still reads as 12.
    if (expDigits > 0) end = j;
  }
  bool ok = false;
  const double value = text.mid(start, end - start).toDouble(&ok);
  if (found) *found = ok;
  return ok ? value : 0;
}

double roundHalfEven(double value) {
  // nearbyint rounds in the current mode, which is to-nearest-even unless changed.
  return std::nearbyint(value);
}

std::optional<QDate> buildDate(long long year, long long month, long long day) {
  if (year >= 0 && year <= 29) year += 2000;
  else if (year >= 30 && year <= 99) year += 1900;
  // Far outside any date: refuse before the sums below could overflow.
  constexpr long long kLimit = 100000000;
  if (std::llabs(year) > kLimit || std::llabs(month) > kLimit || std::llabs(day) > kLimit) return std::nullopt;
  const long long months = year * 12 + (month - 1);
  long long y = months / 12;
  long long m = months % 12;
  // Division truncates towards zero, so a negative remainder borrows a year: -1 months gives month
  // index 11 of year -1.
  if (m < 0) m += 12, --y;
  if (y < -200000 || y > 200000) return std::nullopt;
  // QDate has no year 0; the year before year 1 is -1.
  const QDate first(static_cast<int>(y == 0 ? -1 : y), static_cast<int>(m + 1), 1);
  if (!first.isValid()) return std::nullopt;
  // Day 0 adds -1 and lands on the previous month's last day.
  const QDate date = first.addDays(day - 1);
  if (!date.isValid() || date.year() < 100 || date.year() > 9999) return std::nullopt;
  return date;
}

int DaysInMonth(const QDate& date) { return date.isValid() ? date.daysInMonth() : 0; }

}  // namespace qen::QEN_INPUT_NS
