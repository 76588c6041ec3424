// Number and date rules of the input dialogs: reading the number at the start of a
// text, rounding half to even, and building a date from year, month and day numbers
// that may lie outside their ranges.
#pragma once

#include <QDate>
#include <QString>

#include <optional>

#include "controls/inputdialogs/input_namespace.h"

namespace qen::QEN_INPUT_NS {

// The number a text starts with: leading blanks, an optional sign, digits with at most one
// decimal point and an optional exponent. 0 when the text starts with no number; *found
// (when given) tells the two apart.
double leadingNumber(const QString& text, bool* found = nullptr);

// Nearest whole number, a half going to the even neighbour (2.5 → 2, 3.5 → 4).
double roundHalfEven(double value);

// A date from year, month and day numbers: years 0 to 29 are 2000 to 2029, 30 to 99 are
// 1930 to 1999; a month or day outside its range carries into the neighbouring months and
// years (month 13 is January of the next year, day 0 the last day of the month before).
// nullopt when the result lies outside the years 100 to 9999.
std::optional<QDate> buildDate(long long year, long long month, long long day);

// Number of days of the month that holds the date.
int DaysInMonth(const QDate& date);

}  // namespace qen::QEN_INPUT_NS
