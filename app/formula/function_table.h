// The table of built-in functions: names, argument ranges and what the formula editor
// shows about them, read from the language's function table file. Compiled formulas keep
// only function numbers, so the same formula works under every language.
//
// File (data/math_<language>.dat, else data/math.dat): free text up to a line "***", then
// entries of 14 comma-separated fields (texts may be quoted):
//   name, code (−32701 … −32500), min args, max args, menu group, six argument kinds,
//   caption, explanation, choice list.
// A name holding "*" loses its first character and marks a function that needs a form.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class QString;

namespace qen {

constexpr int kFunctionCount = 202;
// The evaluator holds this many argument values per call.
constexpr int kMaxCallArguments = 9;

struct FormulaFunctionEntry {
  std::string name;
  int16_t minArgs = 0;
  int16_t maxArgs = 0;
  std::string caption;
  std::string tipText;
  int16_t menuGroup = 0;
  std::array<uint8_t, 11> argKinds{};
  std::string choiceList;
  bool needsForm = false;
};

using FunctionTable = std::array<FormulaFunctionEntry, kFunctionCount>;

// The program's table, indexed by function number (code + 32701).
FunctionTable& FormulaFunctionTable();
// The entry of a function token, or nullptr for a token that is no function code.
const FormulaFunctionEntry* FunctionEntryOfToken(int token);

struct FunctionTableLoad {
  bool ok = true;            // the file was found and read to its end without a fault
  int entries = 0;           // entries stored
  int skipped = 0;           // entries refused (bad numbers, code out of range)
  std::string problem;       // the first problem met, for the log
};

// Reads table file bytes into a table that starts empty. Bad entries are skipped; a file
// without the "***" line or ending inside an entry keeps what was read.
FunctionTableLoad ParseFunctionTable(std::string_view bytes, FunctionTable& table);

// Loads the program's table from the program folder (language file first) and resets the
// evaluator's state. A problem is reported in the log and the program goes on.
FunctionTableLoad ccLoadFunctionTable();
FunctionTableLoad ccLoadFunctionTableFrom(const QString& programFolder, const QString& language);

}  // namespace qen
