/*
 * Evaluates the built-in functions of the formula language. ccCallFunction finds the table entry
 * for a token, then either checks the argument count or fills in missing arguments and dispatches
 * on the function number to the helpers here, the aggregates or the host. Dates travel as day
 * numbers in doubles, with 0 as the result when no valid date comes out. Reads of the current
 * record's fields also enter links in the shared ChangeLinkTable, and a cancelled question sets
 * the shared FormulaAskCancelled, which silences later questions.
 */
#include "app/formula/builtin_functions.h"

#include <algorithm>
#include <cmath>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/formula/aggregates.h"
#include "app/core/conversions/number_text.h"
#include "app/formula/evaluator.h"
#include "app/formula/function_table.h"

namespace qen {

namespace builtin_functions {

// Rounded to eight decimals, so the cosine of 90 degrees comes out near 2e-10. More digits would
// shift results that formulas compare exactly.
constexpr double kDegreesPerRadian = 57.29577952;

// Day 0 is 30 December 1899, so 1 January 1900 is day 2.
int64_t DayNumber(int64_t year, int month, int day) {
  return DaysFromCivil(year, month, day) - DaysFromCivil(1899, 12, 30);
}

// Takes the distance between the firsts of two neighbouring months, so leap years need no case of
// their own: February 2024 gives 29. December has to step into the next year.
int DaysInMonth(int64_t year, int month) {
  const int64_t next = month == 12 ? DaysFromCivil(year + 1, 1, 1) : DaysFromCivil(year, month + 1, 1);
  return static_cast<int>(next - DaysFromCivil(year, month, 1));
}

double ValidDate(int64_t days) {
  const auto v = static_cast<double>(days);
  return v < kMinDateValue || v > kMaxDateValue ? 0 : v;
}

// A value that the platform leaves undefined (an overflow, a fractional power of a
// negative number) gets a defined one: the clamped value, or 0 when it is no number.
double Defined(double x) { return std::isnan(x) ? 0 : ccClampBig(x); }

// Number keys of variables are all made here, so the same number names the same variable in
// prompts, variable reads and id lists.
std::string KeyText(double value) { return NumberTextPoint(value); }

}  // namespace builtin_functions

int32_t ArgumentId(double value) {
  const double v = ccLongOrZero(value);
  const double r = std::nearbyint(v);  // the default rounding mode: halves to even
  // Converting a double outside the 32-bit range to int32_t is undefined, so such values become id
  // 0.
  if (r < -2147483648.0 || r > 2147483647.0) return 0;
  return static_cast<int32_t>(r);
}

// Compares without tolerance: under op 0, two results that differ in the last bit are unequal.
double ccCompare(double a, int16_t op, double b) {
  switch (op) {
    case 0: return a == b ? 1 : 0;
    case 1: return a > b ? 1 : 0;
    case 2: return a < b ? 1 : 0;
    case 3: return a >= b ? 1 : 0;
    case 4: return a <= b ? 1 : 0;
    default: return 0;
  }
}

double ccDatePart(double date, int16_t part) {
  switch (part) {
    case 0: return ccDayOf(date);
    case 1: return ccMonthOf(date);
    case 2: return ccYearOf(date);
    default: return 0;
  }
}

// Months and years count calendar steps, not elapsed time: 1 February minus 31 January of the same
// year is 1 month. The result is negative when a is the earlier date.
double ccDateDiff(double a, double b, int16_t unit) {
  const double da = ccDateOnly(a);
  const double db = ccDateOnly(b);
  switch (unit) {
    case 0: return da - db;
    case 1: return (ccYearOf(da) * 12.0 + ccMonthOf(da)) - (ccYearOf(db) * 12.0 + ccMonthOf(db));
    case 2: return static_cast<double>(ccYearOf(da)) - ccYearOf(db);
    default: return 0;
  }
}

double ccDateAdd(double date, double amount, int16_t unit) {
  using namespace builtin_functions;
  const double day = ccDateOnly(date);
  const double n = std::nearbyint(amount);
  // Written as a negation so that NaN is refused too; the cast below would be undefined for it.
  if (!(std::fabs(n) < 1e7)) return 0;  // moves beyond the valid date range
  const auto steps = static_cast<int64_t>(n);
  if (unit == 0) return ValidDate(static_cast<int64_t>(day) + steps);
  if (unit != 1 && unit != 2) return 0;
  int64_t year = ccYearOf(day);
  int month = ccMonthOf(day);
  int d = ccDayOf(day);
  // A year of 0 means that the date has no usable parts.
  if (year == 0) return 0;
  // Counts months from year 0 with January as 0. December 2023 plus 2 is 24287 + 2 = 24289, which
  // splits into year 2024 and remainder 1, February.
  int64_t months = year * 12 + (month - 1) + (unit == 1 ? steps : steps * 12);
  // Rounds down for negative totals, where plain division would round toward zero: -1 gives year
  // -1 and month 12, not month 0.
  year = months >= 0 ? months / 12 : -((-months + 11) / 12);
  month = static_cast<int>(months - year * 12) + 1;
  if (year < 100 || year > 9999) return 0;
  // Keeps the day inside the new month: 31 January 2024 plus one month is 29 February.
  d = std::min(d, DaysInMonth(year, month));
  return ValidDate(DayNumber(year, month, d));
}

double ccFieldNumber(const EvalContext& context, int32_t fieldId) {
  ccRegisterDependency(context, fieldId);
  return ccTextToNumber(GetFormulaHost().FieldValueText(context.record, fieldId, false));
}

// The length is in bytes of the returned string, so a character stored in several bytes counts
// more than once.
double ccFieldTextLength(const EvalContext& context, int32_t fieldId) {
  ccRegisterDependency(context, fieldId);
  return static_cast<double>(GetFormulaHost().FieldValueText(context.record, fieldId, true).size());
}

double ccAskNumber(const EvalContext& context, double defaultValue, double promptKey) {
  // After one cancel, further questions return 0 unasked for as long as the flag stays set. The
  // cancelled call itself returns its default.
  if (FormulaAskCancelled) return 0;
  FormulaHost& host = GetFormulaHost();
  std::string prompt = host.VariableValue(context.variables, builtin_functions::KeyText(promptKey), false);
  if (prompt.empty()) prompt = txtGetBytes(1358, 0);
  std::string answer;
  if (!host.AskText(prompt, NumberText(defaultValue), answer)) {
    FormulaAskCancelled = true;
    return defaultValue;
  }
  return ccTextToNumber(answer);
}

double ccFolderRecordCount(int32_t folderId) {
  FormulaHost& host = GetFormulaHost();
  if (!host.IsFolder(folderId)) return 0;
  return static_cast<double>(host.FolderRecordIds(folderId).size());
}

// Reads a field of a record given by id and, unlike ccFieldNumber, registers no dependency.
double ccRecordFieldNumber(int32_t recordId, int32_t fieldId) {
  FormulaHost& host = GetFormulaHost();
  if (!host.IsRecord(recordId)) return 0;
  const FormulaRecord record = host.LoadRecord(recordId);
  return ccTextToNumber(host.FieldValueText(record, fieldId, false));
}

double RoundToDecimals(double a, double decimals) {
  if (decimals > 0) {
    // Any positive decimals value means at least one place: 0.5 floors to 0 and is raised to 1, so
    // 1.25 becomes floor(12.5 + 0.5) / 10 = 1.3.
    const double d = std::clamp(std::floor(decimals), 1.0, 10.0);
    const double scale = std::pow(10.0, d);
    return std::floor(a * scale + 0.5) / scale;
  }
  // Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
  return std::floor(a + 0.5);
}

void ccRegisterDependency(const EvalContext& context, int32_t referencedId) {
  if (ChangeLinkSuspend) return;
  const int32_t onScreen = GetFormulaHost().FormHostRecordId();
  // While another record is on screen, its links are not mixed with those of this one; an empty
  // table still accepts a first link.
  if (onScreen != -1 && !ChangeLinkTable.empty() && onScreen != context.record.id) return;
  // The table holds one link per referenced id, listing each dependent field once, so repeated
  // evaluation does not make it grow.
  for (ChangeLink& link : ChangeLinkTable) {
    if (link.referencedId != referencedId) continue;
    if (std::find(link.fieldIds.begin(), link.fieldIds.end(), context.fieldId) == link.fieldIds.end()) {
      link.fieldIds.push_back(context.fieldId);
    }
    return;
  }
  if (ChangeLinkTable.size() >= static_cast<size_t>(kMaxChangeLinks)) {
    // Propagation misses this link; reported once per full table.
    static bool reported = false;
    if (!reported) TraceLog(2, txtGet(1157, 4));
    reported = true;
    return;
  }
  ChangeLinkTable.push_back({referencedId, {context.fieldId}});
}

double ccCallFunction(EvalContext& context, int functionCode, double* a, int count) {
  const FormulaFunctionEntry* entry = FunctionEntryOfToken(functionCode);
  if (!entry) return 0;
  // Checking runs no function: a wrong argument count leaves its message in the context, and 1 is
  // returned either way.
  if (context.checkOnly) {
    if (count < entry->minArgs || count > entry->maxArgs) {
      context.result.code = 0;
      context.result.message = txtGetBytes(1155, 4) + entry->name;
    }
    return 1;
  }
  using builtin_functions::Defined;
  using builtin_functions::KeyText;
  const int maxArgs = std::min<int>(entry->maxArgs, kMaxCallArguments);
  // The cases read their arguments without looking at count, so the caller's array must have room
  // for maxArgs values. A missing second argument of case 29 thus becomes 0 and rounds to a whole
  // number.
  for (int k = std::max(count, 0); k < maxArgs; ++k) a[k] = 0;
  // Cleared for each call, so a date flag from an earlier function does not stick to a plain
  // number.
  context.resultIsDate = false;
  FormulaHost& host = GetFormulaHost();
  const int n = FunctionNumberOf(functionCode);
  switch (n) {
    case 1: return std::sin(a[0] / builtin_functions::kDegreesPerRadian);
    case 2: return std::cos(a[0] / builtin_functions::kDegreesPerRadian);
    case 3: return ccCompare(a[0], ccIntOrZero(a[1]), a[2]);
    case 8: return ccDatePart(a[0], ccIntOrZero(a[1]));
    case 9:
      context.resultIsDate = true;
      return host.Today();
    case 10:
      context.resultIsDate = true;
      return ccDateSerial(a[0], a[1], a[2]);
    case 11: return ccDateDiff(a[0], a[1], ccIntOrZero(a[2]));
    case 12:
      context.resultIsDate = true;
      return ccDateAdd(a[0], a[1], ccIntOrZero(a[2]));
    case 14: return std::floor(a[0]);
    case 15: return ccFieldNumber(context, ArgumentId(a[0]));
    case 16: return ccAskNumber(context, a[0], a[1]);
    case 17: return ccFolderRecordCount(ArgumentId(a[0]));
    case 18: return ccRecordFieldNumber(ArgumentId(a[0]), ArgumentId(a[1]));
    case 19: return context.record.folderId;
    // Op -1 asks for the size of the query's result, so the zero form and field ids go unused.
    case 20: return ccQueryAggregate(context, ArgumentId(a[0]), 0, 0, -1, a[1], a[2]);
    case 21: return static_cast<double>(host.PrintJobIds().size());
    case 22: return ccFolderAggregate(context, ArgumentId(a[0]), ArgumentId(a[1]), ArgumentId(a[2]), ccIntOrZero(a[3]));
    case 23:
      return ccQueryAggregate(context, ArgumentId(a[0]), ArgumentId(a[1]), ArgumentId(a[2]), ccIntOrZero(a[3]), a[4],
                              a[5]);
    case 24: return ccPrintAggregate(context, ArgumentId(a[0]), ccIntOrZero(a[1]));
    case 25: return ccRelatedAggregate(context, ArgumentId(a[0]), ArgumentId(a[1]), ccIntOrZero(a[2]));
    case 26: return ccRelatedAggregate(context, ArgumentId(a[0]), ArgumentId(a[1]), -1);
    case 29: return RoundToDecimals(a[0], a[1]);
    // Zero and negative arguments give 0, where the library would return NaN for a negative root
    // or minus infinity for the logarithm of 0.
    case 30: return a[0] <= 0 ? 0 : std::sqrt(a[0]);
    case 31: return std::fabs(a[0]);
    case 32: return a[0] <= 0 ? 0 : std::log(a[0]);
    case 33: return Defined(std::exp(a[0]));
    case 34: return Defined(std::pow(a[0], a[1]));
    case 35: return ccFieldTextLength(context, ArgumentId(a[0]));
    case 36: return a[0] > 0 ? 1 : (a[0] < 0 ? -1 : 0);
    case 37: return static_cast<double>(host.TextOutRunIds().size());
    case 38: return ccTextOutAggregate(context, ArgumentId(a[0]), ccIntOrZero(a[1]));
    case 39: return ccTextToNumber(host.VariableValue(context.variables, KeyText(a[0]), true));
    case 40: {
      int32_t first = 0, last = -1;
      host.PrintGroupRange(first, last);
      // Widening to double before subtracting avoids integer overflow; the starting values 0 and
      // -1 give a group size of 0.
      return static_cast<double>(last) - first + 1;
    }
    case 41: return ccGroupAggregate(context, ArgumentId(a[0]), ccIntOrZero(a[1]));
    case 102: return ccIdListCount(context, KeyText(a[0]));
    case 103: return ccIdListAggregate(context, KeyText(a[0]), ArgumentId(a[1]), ArgumentId(a[2]), ccIntOrZero(a[3]));
    case 104: return a[0] * host.RandomFraction();
    default: return 0;
  }
}

}  // namespace qen
