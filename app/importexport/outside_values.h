// Values that come from outside tables (CSV and SQLite files) read into fields. Unlike
// texts typed in the program, which are read leniently, an outside value is taken only
// when it is read exactly: a standard notation of a number, a date or a time. Anything
// else is not taken, so that the import can leave the field empty and say so, rather
// than store a different value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/date_time_texts.h"

namespace qen {

// How the outside data writes numbers and dates.
struct OutsideNotation {
  char decimal = '.';
  char thousands = ',';                // 0: no thousands separator
  std::optional<DateOrder> dateOrder;  // for dates with the year last; none: the user's
  bool decimalGiven = false;           // the marks were set by the user, not assumed
};

// What the values of a whole column show of how it writes dates and numbers, gathered
// before any value of it is taken: a file written wholly in the other day/month order, or
// with a decimal point where a decimal comma was assumed, is read as it was written.
struct ColumnNotation {
  // Dates of three numbers with the year last.
  int64_t dayFirst = 0;     // a date only when read day first ("31.12.2024")
  int64_t monthFirst = 0;   // a date only when read month first ("12/31/2024")
  int64_t eitherOrder = 0;  // another date either way ("12.02.2018")
  std::string eitherExample;
  // Numbers.
  int64_t pointDecimal = 0;  // a number only with "." as the decimal mark ("2.5", "0.125")
  int64_t commaDecimal = 0;  // a number only with "," as the decimal mark ("2,5")

  void SeeDate(std::string_view text);
  void SeeNumber(std::string_view text);
  // The order every date of the column allows; none when its dates decide nothing or
  // some allow only one order and some only the other.
  std::optional<DateOrder> DecidedOrder() const;
  // '.' or ',' when the column's numbers allow only that decimal mark; 0 otherwise.
  char DecidedDecimal() const;
};

// The notation with the decimal mark and the thousands separator of the other kind.
OutsideNotation OtherDecimalMark(const OutsideNotation& notation);
// A number whose reading rests on the notation's thousands separator and which reads as
// another number with that mark as the decimal mark ("1.234" where "." groups thousands).
bool ReadsAsAnotherNumber(std::string_view text, const OutsideNotation& notation);
// Digits from the first to the last that is not zero ("0.0120" has 2).
int SignificantDigits(std::string_view number);

// Numbers: blanks around, an optional sign, digits (in groups of three with the
// thousands separator, or without), an optional decimal part and an optional exponent
// ("1e-05", "+7", "-6.02E23", "1,234.56"). Currency signs, percent signs, "NA" and the
// like are no number.
bool ReadOutsideNumber(std::string_view text, const OutsideNotation& notation, double& value);
// The text a number field stores for an outside number: the number itself, written in the
// program's notation ("0.30000000000000004", "1.2345678901234567E+17", "4111111111111111") with the fewest
// digits that read back as the same double; false when the number is none or the double
// nearest it is another number ("4111111111111111.3", 20 digits of a whole number).
bool ExactOutsideNumber(std::string_view text, const OutsideNotation& notation, std::string& stored);
// The shortest text of the double in the program's notation: what a stored number reads
// back as exactly ("0.1", "0.30000000000000004", "1.5E+16"); whole numbers of up to 16
// digits as their digits ("4111111111111111").
std::string ExactNumberText(double value);

// What a date or time read from outside left behind.
enum class OutsidePartLost : uint8_t {
  kNone = 0,
  kTime,           // the time of a date-time read into a date ("2024-12-31T10:00:00")
  kDate,           // the date of a date-time read into a time
  kCentury,        // a year of two digits, read in 1930 ... 2029 ("12/20/44": 1944)
  kZone,           // the time zone of a time read into a time ("10:00+05:00", "10:00:00Z")
  kNegativeZero,   // a zero with a minus ("-0", "-0.0"): a field keeps no sign of zero
};
// Dates as "YYYY-MM-DD": ISO 8601 dates and date-times (the date part), dates with "/",
// "." or "-" between day, month and year in the notation's order, and dates with English
// month names ("Jan 1 2000", "1 January 2000", "Mon, 1 Jan 2000", "01-JAN-2000"). A date
// that does not exist is not taken. `lost` tells a time left out or a century supplied.
bool ReadOutsideDate(std::string_view text, const OutsideNotation& notation, std::string& ymd,
                     OutsidePartLost* lost = nullptr);
// Times as "HH:MM:SS": "10:00", "10:00:00", with a fraction of a second of zero, with
// "AM"/"PM", or the time part of an ISO date-time (`lost` tells the date left out, or a
// time zone, which a time field does not keep, left out).
bool ReadOutsideTime(std::string_view text, std::string& hms, OutsidePartLost* lost = nullptr);
// Flags: 1/0, -1, true/false, yes/no, y/n, on/off, x (any case).
bool ReadOutsideFlag(std::string_view text, bool& value);

// Why a value of a field was not taken as it came.
enum class OutsideProblem : uint8_t {
  kNone = 0,
  kNotANumber,
  kNotADate,
  kNotATime,
  kNotAFlag,
  kNotStored,  // a file or record link that does not exist here
  kOtherOrder,  // a date only in the other day/month order than the column's
  kTooPrecise,  // a number with more digits than the double nearest it, which a field cannot keep
};
struct UserForm;
// Turns an outside text into the stored form for the form's field (of that value kind,
// as GetFieldValueKind gives it). On a problem the text is emptied. A date or time taken
// without a part of the text (or with a century the text did not give) says so in `lost`.
OutsideProblem TakeOutsideValue(const UserForm& form, int32_t fieldId, int16_t valueKind,
                                const OutsideNotation& notation, std::string& text, OutsidePartLost* lost = nullptr);
const char* OutsideProblemText(OutsideProblem problem);

}  // namespace qen
