/*
 * Converts compiled formulas to bytes and back, in the full fixed-size record and in the shorter
 * packed text, and supplies the token and character tests used around them. Both layouts go
 * through the same little-endian helpers. Unpacking checks only size or counts;
 * ccCheckFormulaRecord looks at the tokens.
 */
#include "app/formula/compiled_formula.h"

#include <cstring>

#include "app/core/conversions/number_text.h"

namespace qen {

namespace compiled_formula {

// The unsigned copy keeps the bit pattern of negative tokens: -32767 is 0x8001 and is written as
// 01 80.
void PutInt16(std::string& out, int16_t v) {
  const auto u = static_cast<uint16_t>(v);
  out.push_back(static_cast<char>(u & 0xFF));
  out.push_back(static_cast<char>(u >> 8));
}

void PutDouble(std::string& out, double v) {
  uint64_t u = 0;
  std::memcpy(&u, &v, sizeof u);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

// Reads little-endian bytes at pos; bytes beyond the text read as zero.
uint64_t GetBytes(std::string_view text, size_t pos, int width) {
  uint64_t u = 0;
  for (int i = 0; i < width; ++i) {
    const size_t at = pos + static_cast<size_t>(i);
    // Without the cast to unsigned char, a byte of 0x80 or more could turn negative and fill the
    // higher bits of u.
    const uint64_t b = at < text.size() ? static_cast<unsigned char>(text[at]) : 0;
    u |= b << (8 * i);
  }
  return u;
}

int16_t GetInt16(std::string_view text, size_t pos) {
  return static_cast<int16_t>(static_cast<uint16_t>(GetBytes(text, pos, 2)));
}

double GetDouble(std::string_view text, size_t pos) {
  const uint64_t u = GetBytes(text, pos, 8);
  double v = 0;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

bool IsOneOf(std::string_view c, std::string_view set) {
  return c.size() == 1 && set.find(c[0]) != std::string_view::npos;
}

}  // namespace compiled_formula

// Compares whole records bit by bit, unused positions included. Values of 0.0 and -0.0 therefore
// differ, while a NaN equals one with the same bits.
bool CompiledFormula::operator==(const CompiledFormula& other) const {
  return FormulaRecordBytes(*this) == FormulaRecordBytes(other);
}

bool ccIsFunctionToken(int token) { return token >= kTokFirstFunction && token <= kTokLastFunction; }
bool ccIsOperatorToken(int token) { return token >= kTokPlus && token <= kTokDivide; }
bool ccIsSmallIndex(int token) { return token >= 0 && token <= 1000; }

bool ccIsDelimiterChar(std::string_view c) { return compiled_formula::IsOneOf(c, ",-+/*()"); }
bool ccIsOperatorChar(std::string_view c) { return compiled_formula::IsOneOf(c, "-+/*"); }
// Defined by exclusion: digits, points and delimiters are out, while blanks count as name
// characters.
bool ccIsNameChar(std::string_view c) {
  return !c.empty() && !compiled_formula::IsOneOf(c, ".,-+/*()0123456789");
}
bool ccIsBlankChar(std::string_view c) { return compiled_formula::IsOneOf(c, " \n\r"); }

// Writes the arrays in full, unlike ccCodeToText: 2 + 516 + 2 + 2064 bytes make 2,584.
std::string FormulaRecordBytes(const CompiledFormula& formula) {
  using namespace compiled_formula;
  std::string out;
  out.reserve(kCompiledFormulaBytes);
  PutInt16(out, formula.count);
  for (int16_t t : formula.tokens) PutInt16(out, t);
  PutInt16(out, formula.slotsUsed);
  for (double v : formula.values) PutDouble(out, v);
  return out;
}

// Reads into a local record, so `formula` stays untouched when the size is wrong. Counts and
// tokens are taken as they come.
bool FormulaRecordFromBytes(std::string_view bytes, CompiledFormula& formula) {
  using namespace compiled_formula;
  if (bytes.size() != kCompiledFormulaBytes) return false;
  CompiledFormula f;
  size_t pos = 0;
  f.count = GetInt16(bytes, pos);
  pos += 2;
  for (auto& t : f.tokens) {
    t = GetInt16(bytes, pos);
    pos += 2;
  }
  f.slotsUsed = GetInt16(bytes, pos);
  pos += 2;
  for (auto& v : f.values) {
    v = GetDouble(bytes, pos);
    pos += 8;
  }
  formula = f;
  return true;
}

std::string ccCodeToText(const CompiledFormula& formula) {
  using namespace compiled_formula;
  std::string out;
  // The counts are brought within bounds before they are written, so header and contents agree.
  // Three tokens and one slot take 4 + 6 + 8 = 18 bytes.
  const int count = formula.count < 0 ? 0 : (formula.count > kMaxFormulaTokens ? kMaxFormulaTokens : formula.count);
  const int slotCount =
      formula.slotsUsed < 0 ? 0 : (formula.slotsUsed > kMaxFormulaSlots ? kMaxFormulaSlots : formula.slotsUsed);
  out.reserve(4 + 2 * static_cast<size_t>(count) + 8 * static_cast<size_t>(slotCount));
  PutInt16(out, static_cast<int16_t>(count));
  PutInt16(out, static_cast<int16_t>(slotCount));
  for (int i = 1; i <= count; ++i) PutInt16(out, formula.tokens[static_cast<size_t>(i)]);
  for (int k = 0; k < slotCount; ++k) PutDouble(out, formula.Slot(k));
  return out;
}

CompiledFormula ccTextToCode(std::string_view text) {
  using namespace compiled_formula;
  CompiledFormula f;
  const int count = GetInt16(text, 0);
  const int slotCount = GetInt16(text, 2);
  // Tested before the loops, since both counts come from the text and serve as array limits; f is
  // still all zero here.
  if (count < 0 || count > kMaxFormulaTokens || slotCount < 0 || slotCount > kMaxFormulaSlots) return f;
  f.count = static_cast<int16_t>(count);
  f.slotsUsed = static_cast<int16_t>(slotCount);
  size_t pos = 4;
  for (int i = 1; i <= count; ++i, pos += 2) f.tokens[static_cast<size_t>(i)] = GetInt16(text, pos);
  for (int k = 0; k < slotCount; ++k, pos += 8) f.Slot(k) = GetDouble(text, pos);
  return f;
}

// Tests tokens one by one, not their order or the pairing of brackets. With two slots used, the
// slot tokens 0 and 1 pass and 2 is refused.
bool ccCheckFormulaRecord(const CompiledFormula& formula) {
  if (formula.count < 0 || formula.count > kMaxFormulaTokens) return false;
  if (formula.slotsUsed < 0 || formula.slotsUsed > kMaxFormulaSlots) return false;
  for (int i = 1; i <= formula.count; ++i) {
    const int t = formula.tokens[static_cast<size_t>(i)];
    if (t >= 0) {
      if (t >= formula.slotsUsed) return false;
    } else if (!(t >= kTokPlus && t <= kTokSeparator) && !ccIsFunctionToken(t)) {
      return false;
    }
  }
  return true;
}

// Goes by the token count: three tokens give slot 0, and five with a minus at position 3 give the
// difference, so slots 7 and 2 give 5.
std::string ccConstText(const CompiledFormula& formula, std::string_view text) {
  if (formula.count == 3) return NumberTextPoint(formula.Slot(0));
  if (formula.count == 5 && formula.tokens[3] == kTokMinus) return NumberTextPoint(formula.Slot(0) - formula.Slot(1));
  return std::string(text);
}

}  // namespace qen
