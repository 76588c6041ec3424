// Number, text and date conversions used program-wide.
//
// Reading numbers is deliberately tolerant and odd, because stored data depends on it:
// every character other than a digit, "-", a blank or a capital "E" (and a "+" right after
// an "E") is read as a decimal point before the leading number is taken. So "3,5" is 3.5,
// "1.234,56" is 1.234, "1e3" is 1.3 and "+5" is 0.5. Nothing here depends on the process
// locale. Date values are days since 30 December 1899, the fraction being the time of day.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

class QString;

namespace qen {

// The error a conversion to a whole number raises when the value does not fit; the
// caller's error handler receives it.
class OverflowError : public std::overflow_error {
 public:
  using std::overflow_error::overflow_error;
};

// Every character that is not a digit, "-", a blank or "E" becomes "."; a "+" stays only
// right after an "E". The result has the same length (bytes; non-ASCII bytes become ".").
std::string NormalizeDecimalPoint(std::string_view text);
QString NormalizeDecimalPoint(const QString& text);
inline std::string NormalizeDecimalPoint(const std::string& text) { return NormalizeDecimalPoint(std::string_view(text)); }
inline std::string NormalizeDecimalPoint(const char* text) { return NormalizeDecimalPoint(std::string_view(text)); }
void NormalizeNumberText(std::string& text);

// The tolerant number reader; 0 for anything that is not a number.
double ccTextToNumber(std::string_view text);
double ccTextToNumber(const QString& text);
inline double ccTextToNumber(const char* text) { return ccTextToNumber(std::string_view(text)); }
inline double ccTextToNumber(const std::string& text) { return ccTextToNumber(std::string_view(text)); }
// Same as ccTextToNumber, and tells whether a number was read at all.
bool ccReadNumber(std::string_view text, double& value);

bool ccIsNumberTextShort(std::string_view text);
bool ccIsNumberText(std::string_view text, bool integerOnly);
bool ccIsDigit(std::string_view oneChar);
bool ccIsBarText(std::string_view text);
// 1-based; a range that does not lie wholly inside the text gives "".
std::string ccMid(std::string_view text, int64_t start, int64_t length);

double ccLongOrZero(double value);
int16_t ccIntOrZero(double value);

// Rounding to a whole number with halves going to the even neighbour; throws
// OverflowError when the result does not fit.
int32_t RoundToInt32(double value);
int16_t RoundToInt16(double value);

// The standard text of a number: at most 15 significant digits, no trailing zeros, never
// "-0", plain digits for decimal exponents -4 … 14, otherwise "1.5E+15" / "1E-05".
// Written with the display decimal separator (a point unless SetDisplayDecimalSeparator
// chose another). Texts written for storage use NumberTextPoint.
std::string NumberText(double value);
std::string NumberTextPoint(double value);
// An optional minus and 1 to 15 digits without leading zeros ("0" alone, not "-0"): a text
// that reads as a whole number whose standard text is the text itself, so that it is stored
// as written without a round through a double.
bool IsPlainWholeNumber(std::string_view text);
QString NumberQText(double value);
void SetDisplayDecimalSeparator(char separator);
char DisplayDecimalSeparator();

// Dates. Valid dates run from 100-01-01 to 9999-12-31.
constexpr double kMinDateValue = -657434.0;  // 100-01-01
constexpr double kMaxDateValue = 2958465.0;  // 9999-12-31
// Day number of a proleptic Gregorian date (no range check, no roll-over).
int64_t DaysFromCivil(int64_t year, int month, int day);
void CivilFromDays(int64_t days, int64_t& year, int& month, int& day);
// Year, month and day with roll-over of months and days and the two-digit year window;
// 0 when a part does not fit 16 bits or the date is outside the valid range.
double ccDateSerial(double year, double month, double day);
double ccDateOnly(double date);
int16_t ccYearOf(double date);
int16_t ccMonthOf(double date);
int16_t ccDayOf(double date);

}  // namespace qen
