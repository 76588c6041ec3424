// The formula evaluator: reduces a CompiledFormula for one record to a value.
//
// Evaluations nest (a formula reads another formula field); the cycle stack refuses a
// formula that reads itself through a chain and bounds the nesting. The first error is
// reported through the formula-error indicator and then every evaluation returns the
// error text until ccResetFormulaError. All of this runs on the user-interface thread
// and relies on evaluations being strictly nested.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/formula/compiled_formula.h"
#include "app/formula/compiler.h"
#include "app/formula/formula_host.h"

namespace qen {

struct EvalContext {
  FormulaRecord record;
  int16_t formIndex = -1;
  int32_t fieldId = -1;
  bool checkOnly = false;
  CompileResult result{std::string(), 0};
  bool resultIsDate = false;
  const FormulaVariables* variables = nullptr;
};

struct FormulaCycleEntry {
  int32_t recordId = 0;
  int32_t fieldId = 0;
};

struct FormulaCacheEntry {
  int32_t recordId = 0;
  int32_t fieldId = 0;
  double value = 0;
  bool isDate = false;
};

constexpr int kFormulaCycleStackSize = 513;

inline bool FormulaErrorFlag = false;
inline int32_t FormulaErrorRecordId = -1;
inline std::array<FormulaCycleEntry, kFormulaCycleStackSize> FormulaCycleStack{};
inline int16_t FormulaCycleCount = 0;
inline std::vector<FormulaCacheEntry> FormulaValueCache;
inline bool FormulaBatchFlag = false;
inline bool FormulaResultIsDate = false;
inline bool FormulaAskCancelled = false;

// The value of a formula for a record: a number text (display separator), a date text or
// the error text.
std::string ccEvalForRecord(const FormulaRecord& record, int32_t fieldId, const CompiledFormula& formula,
                            const FormulaVariables* variables);
std::string ccEvalForRecordNoContext(const FormulaRecord& record, int32_t fieldId, const CompiledFormula& formula);

// Evaluates a private copy of the formula. A record that fails ccCheckFormulaRecord, or
// whose tokens do not reduce, ends with an error in the context instead of a value.
double ccEvalCode(EvalContext& context, const CompiledFormula& formula);
double ccEvalTokens(EvalContext& context, CompiledFormula& formula);

// The check evaluation of the compiler: structure and argument counts only.
void ccCheckEvaluation(const CompiledFormula& formula, CompileResult& result);

// Shows the error (a box when the indicator is not yet visible), sets the indicator and
// FormulaErrorFlag, ends the batch; returns the error text.
std::string ccReportFormulaError(const std::string& message, int32_t recordId);
void ccResetFormulaError();
void ccEndBatch();

// The value cache of formula fields computed inside other evaluations.
bool FindCachedFormulaValue(int32_t recordId, int32_t fieldId, double& value, bool& isDate);
// Forgets the cached values of a record; called when one of its fields changes, so that
// a batch never shows a value computed from the old field.
void ForgetCachedFormulaValues(int32_t recordId);

// Empties the cycle stack and the value cache (the function table loader calls it).
void ResetEvaluatorState();

// Arithmetic kept within ±1e100; a quotient by zero is 0.
double ccClampBig(double x);
double ccMul(double a, double b);
double ccDiv(double a, double b);
double ccAdd(double a, double b);

// The error text every failed evaluation returns.
std::string FormulaErrorText();

}  // namespace qen
