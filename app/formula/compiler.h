// The formula compiler: checks a code text (numbers, the four operators, brackets, commas
// and function names) and turns it into a CompiledFormula. Compilation never throws;
// every failure comes back as a CompileResult.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/formula/compiled_formula.h"

namespace qen {

// Code −1: good. 0: the check evaluation failed. 1 … 12: the kind of error:
//   1 a bad character, a misplaced "+", "name()" for a function that needs arguments,
//     a number too long, an empty argument, a formula too long for the record;
//   2 ")" without "("; 3 a name not followed by "("; 4 a digit or point before "(";
//   5 operators misplaced; 6 ")" after an operator or "+" "*" "/" after "(";
//   7 ")" before a digit or letter; 8 "()" not after a name or ")("; 9 a point not between
//   digits; 10 two points in one number; 11 "(" left open; 12 an unknown function name.
struct CompileResult {
  std::string message;
  int16_t code = -1;
};

constexpr int16_t kCompileGood = -1;

// Checks and compiles. The record is written only when the text passed the character and
// order checks (result −1, 0, 1 or 12).
CompileResult ccCompile(std::string_view text, CompiledFormula& formula);
// Builds the token record of a text that passed the checks; may set code 1 or 12.
CompiledFormula ccTokenize(std::string_view text, CompileResult& result);

}  // namespace qen
