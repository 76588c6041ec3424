// Text conversion and lookup procedures: the character transform of stored texts, the
// multi-column row sort, number conversion of text arrays, Base64, field lookup by name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QString;
class QWidget;

namespace qen {

// Each byte combined with the key by exclusive or; applying it twice gives the text back.
std::string XorText(std::string_view text, int16_t key);

// Row order of a table given by columns (table[column][row]): an insertion sort with a
// bisection search; texts compare by byte value, a descending flag reverses its column.
// Rows equal to an already placed row land where the search met it (not stable).
// Returns false always (callers ignore it).
bool SortTableRows(const std::vector<std::vector<std::string>>& table, int32_t rows, std::vector<int32_t>& order,
                   int16_t columns, const std::vector<bool>& descending);

// longs[i] = the leading number of texts[first + i] (leading blanks skipped, a point as
// decimal separator, 0 when there is none), rounded half to even. A count of −1 takes all
// texts from first on. Throws OverflowError for a number beyond 32 bits.
void TextsToLongs(const std::vector<std::string>& texts, std::vector<int32_t>& longs, int32_t first, int32_t count);

// Standard Base64, one line, "=" padding. Decoding accepts line breaks; invalid input
// gives "". A decoded result of fewer than 4 bytes loses a last byte of 0.
std::string Base64Encode(std::string_view bytes);
std::string Base64Decode(std::string_view text);

// Replaces the selection of a line edit, text edit or plain text edit and focuses it.
void InsertAtCaret(QWidget* box, const QString& text);

// An element of a form as GetFieldIdByName sees it.
struct FieldNameCandidate {
  int32_t id;
  std::string_view name;
  bool holdsValue;
};
// The id of the first value-holding element named so (brackets "[x]" or bars "|x|"
// dropped, compared in lower case); "_id" gives −7; none gives −1.
int32_t GetFieldIdByName(std::string_view name, std::span<const FieldNameCandidate> elements);

// "L_" followed by the length of the text.
std::string MakeLenLabel(std::string_view text);

}  // namespace qen
