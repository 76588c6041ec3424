// The compiled formula: a fixed record of 16-bit tokens and a table of doubles, and its
// packed text form, which is stored inside formula values in database files.
//
// Record layout (2,584 bytes, little-endian when packed):
//   count        Int16            tokens in use, numbered 1 … count
//   tokens       258 × Int16      positions 0 … 257; position 0 is never written
//   slots used   Int16            value slots in use; the number the next new slot gets
//   values       258 × double     value slot k lives at position k + 1
// Packed text: count (2 bytes), slots used (2), tokens 1 … count (2 each), values of
// slots 0 … slots used − 1 (8 each); one character per byte, so the text must never pass
// through a multi-byte conversion.
//
// A packed text comes from files and may be damaged: ccTextToCode never reads beyond the
// text nor writes beyond the record, and ccCheckFormulaRecord tells whether a record is
// one the evaluator can work on.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qen {

// Token codes.
constexpr int16_t kTokPlus = -32767;
constexpr int16_t kTokMinus = -32766;
constexpr int16_t kTokTimes = -32765;
constexpr int16_t kTokDivide = -32764;
constexpr int16_t kTokOpen = -32763;
constexpr int16_t kTokClose = -32762;
constexpr int16_t kTokSeparator = -32761;
constexpr int16_t kTokFirstFunction = -32701;
constexpr int16_t kTokLastFunction = -32500;

// Positions 1 … 257 hold tokens and slots 0 … 256 hold values; the last array entry of
// each stays unused so that a full record never touches the end of its arrays.
constexpr int kFormulaArraySize = 258;
constexpr int kMaxFormulaTokens = 257;
constexpr int kMaxFormulaSlots = 257;
constexpr size_t kCompiledFormulaBytes = 2584;

struct CompiledFormula {
  int16_t count = 0;
  std::array<int16_t, kFormulaArraySize> tokens{};
  int16_t slotsUsed = 0;
  std::array<double, kFormulaArraySize> values{};

  // The value of slot k (position k + 1).
  double& Slot(int k) { return values[static_cast<size_t>(k) + 1]; }
  double Slot(int k) const { return values[static_cast<size_t>(k) + 1]; }
  bool operator==(const CompiledFormula& other) const;
};

// Token tests.
bool ccIsFunctionToken(int token);
bool ccIsOperatorToken(int token);
bool ccIsSmallIndex(int token);
// The function number (0 … 201) of a function token.
inline int FunctionNumberOf(int token) { return token - kTokFirstFunction; }

// Character tests on one-character texts.
bool ccIsDelimiterChar(std::string_view c);
bool ccIsOperatorChar(std::string_view c);
bool ccIsNameChar(std::string_view c);
bool ccIsBlankChar(std::string_view c);

// The record as bytes of the stored layout (2,584 bytes), and back.
std::string FormulaRecordBytes(const CompiledFormula& formula);
bool FormulaRecordFromBytes(std::string_view bytes, CompiledFormula& formula);

std::string ccCodeToText(const CompiledFormula& formula);
// Missing bytes read as zero; counts outside 0 … 257 give an all-zero record.
CompiledFormula ccTextToCode(std::string_view text);

// True when the record can be evaluated safely: counts within their bounds, every token a
// value slot below slots used, an operator, a bracket, a separator or a function code.
bool ccCheckFormulaRecord(const CompiledFormula& formula);

// The formula's value as a number text (with a point) when it is one constant, or a
// constant subtracted from a constant; otherwise the text unchanged.
std::string ccConstText(const CompiledFormula& formula, std::string_view text);

}  // namespace qen
