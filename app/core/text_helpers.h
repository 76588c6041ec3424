// Small text and number helpers that nearly every part of the program calls.
//
// Texts are std::string bytes in the current code page (platform/codepage); "length" and
// "position" count bytes, which are characters in a single-byte page. Case-insensitive
// work folds through the current code page's table. Nothing here keeps state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <string_view>

#include "app/core/conversions/number_text.h"

class QString;

namespace qen {

// Every "[*]" of the text replaced by the value (numbers written with NumberText). The
// value itself is not searched again.
std::string FillPlaceholder(std::string_view text, std::string_view value);
std::string FillPlaceholder(std::string_view text, double value);
std::string FillPlaceholder(const char* text, const char* value);
std::string FillPlaceholder(const char* text, double value);
QString FillPlaceholder(const QString& text, const QString& value);
QString FillPlaceholder(const QString& text, double value);

// Case-insensitive replace; the search resumes behind each inserted replacement.
void ReplaceText(std::string& text, std::string_view find, std::string_view replacement, bool onlyFirst);
// Case-insensitive count of non-overlapping occurrences; 0 for an empty find text.
int32_t CountOccurrences(std::string_view text, std::string_view find);

std::string SafeLeft(std::string_view text, int32_t count);
std::string SafeRight(std::string_view text, int32_t count);

// The number after a four-character tag ("root12" → 12); throws OverflowError beyond 32 bits.
int32_t NumberAfterPrefix(std::string_view text);

double ClampNonNegative(double value);
// The value read as a number, limited to [min, max]; min is tested first.
double ClampValue(std::string_view value, double min, double max);
double ClampValue(double value, double min, double max);

template <class T>
const T& MinOf(const T& a, const T& b) { return a < b ? a : b; }
template <class T>
const T& MaxOf(const T& a, const T& b) { return a > b ? a : b; }

// Every byte 0 replaced by ",".
std::string NulToComma(std::string_view text);

// Time of day in the accepted forms: "H:M", "H:M:S", each optionally followed by "AM" or
// "PM" (12-hour clock; a blank before it is allowed), and "H AM" / "H PM". Hours 0 … 23,
// minutes and seconds 0 … 59.
bool IsTimeText(std::string_view text);
bool ParseTimeText(std::string_view text, int& hour, int& minute, int& second);

// Checksum of a text's bytes. Method 0 (and any but 1 and 2): the plain sum of the byte
// values. Methods 1 and 2 weigh each byte by its position; their sums wrap to 32 bits.
int32_t TextChecksum(std::string_view text, int method);

// Lower and upper case through the current code page.
std::string LowerText(std::string_view text);
std::string UpperText(std::string_view text);
// Leading and trailing blanks removed.
std::string TrimBlanks(std::string_view text);
// Every line end (CR LF, a lone LF or a lone CR) made CR LF, the line end of stored texts.
std::string CrLfLineEnds(std::string_view text);

// "97:98:99" -> "abc": character codes of the single-byte code page, separated by ":".
// Codes outside 0 to 255 are no character of the page and are left out.
std::string CharCodesToText(const std::string& codes);

// The parts of a text between the separators; an empty text is one empty part.
std::vector<std::string> SplitText(const std::string& text, char separator);
// The same with a separator of several characters; an empty separator splits nothing.
std::vector<std::string> SplitText(const std::string& text, std::string_view separator);

}  // namespace qen
