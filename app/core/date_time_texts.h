// Date and time texts as records keep them: "YYYY-MM-DD" and "HH:MM:SS", so that they
// compare and sort as plain text whatever the user's regional settings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class QLocale;

namespace qen {

// Which part comes first in a date typed with the year last ("3/7/2024"): the order of
// the user's locale. Dates with the year first (ISO) are read the same everywhere.
enum class DateOrder { MonthFirst, DayFirst };
DateOrder DateOrderOfLocale(const QLocale& locale);
// The order used for typed dates: that of the default locale, read at first use, until
// it is set.
DateOrder CurrentDateOrder();
void SetDateOrder(DateOrder order);

// "0" added in front up to the width; a longer text stays whole.
std::string PadZeros(std::string_view text, int width);
std::string FormatDateYMD(std::string_view year, std::string_view month, std::string_view day);
std::string FormatDateYMD(int64_t year, int month, int day);
std::string FormatTimeHMS(std::string_view hours, std::string_view minutes, std::string_view seconds);
std::string FormatTimeHMS(int hours, int minutes, int seconds);

// Date recognition of typed or imported texts, with "-", "/" or "." between the parts:
//   year first (three or four digits): Y-M-D, always
//   year last: in the order of CurrentDateOrder(), falling back to the other order when
//   that gives no date (13/1/2024 is the 13th of January everywhere)
// A year of one or two digits means 2000 … 2029 (0 … 29) or 1930 … 1999 (30 … 99).
// Failing those, the short and the long date form of the locale (QLocale()), so that the
// dates the program writes itself, with month names where the locale uses them, are read
// back. Surrounding blanks are ignored. The date must exist (no roll-over).
bool ParseDateText(std::string_view text, int& year, int& month, int& day);

// The short date form of the user's locale (QLocale(), the system's unless the program sets
// another): "12/17/26" for an American user, "17.12.26" for a German one. The text is in the
// current code page; a date that does not exist is written in the stored form.
std::string ShortDateText(int year, int month, int day);
// The same form with the year in full ("12/17/2026"): a date offered for editing keeps its
// century when it is read back.
std::string ShortDateEditText(int year, int month, int day);
// A date typed in the short form of the locale, with the year in full or in two digits
// (read as above: 0 … 29 the 2000s, 30 … 99 the 1900s). The text is in the current code page.
bool ParseShortDate(std::string_view text, int& year, int& month, int& day);

// The text as a date text. A text already in the date form is taken as it is (true); a
// recognised date is rewritten (true); a number is taken as a day number and written as
// its date, but the result is false all the same; anything else gives "" and false.
bool NormalizeDateText(std::string_view text, std::string& out);
// The text as a time text: a text already in the time form is taken as it is; a time
// that IsTimeText accepts is rewritten; anything else gives "" and false.
bool NormalizeTimeText(std::string_view text, std::string& out);

}  // namespace qen
