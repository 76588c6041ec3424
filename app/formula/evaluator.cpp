/*
 * Computes a formula by shrinking its token list: an innermost bracket group or function call is
 * replaced by one value slot, again and again, until a single slot is left as the result.
 * ccEvalForRecord wraps this for a record: it refuses cycles, holds an entry on a shared stack
 * during the reduction, formats the value and caches it when another evaluation is waiting for it.
 * The compiler's trial run takes the same path with checkOnly set. The error flag, cycle stack,
 * batch flag and cache are global, so evaluations must nest strictly, and an error stays in force
 * until it is reset.
 */
#include "app/formula/evaluator.h"

#include <algorithm>
#include <cmath>

#include "app/core/date_time_texts.h"
#include "app/core/language_texts.h"
#include "app/formula/builtin_functions.h"
#include "app/core/conversions/number_text.h"
#include "app/formula/function_table.h"

namespace qen {

namespace evaluator {

// Reduces the token list of one evaluation. Positions are 0-based: position p holds
// token p + 1 of the record. Every read is bounds-checked, because the record may come
// from a damaged file; a fault ends the evaluation with an error in the context.
class Reducer {
 public:
  Reducer(EvalContext& context, CompiledFormula& formula) : ctx_(context), f_(formula) {}

  double Run();

 private:
  // A position outside the list reads as 0, which is also the number of the first slot; IsSlot
  // therefore tests the range again instead of relying on this value.
  int Tok(int p) const { return p >= 0 && p < f_.count ? f_.tokens[static_cast<size_t>(p) + 1] : 0; }
  bool IsSlot(int p) const {
    const int t = Tok(p);
    return p >= 0 && p < f_.count && t >= 0 && t < f_.slotsUsed;
  }
  double& SlotAt(int p) { return f_.Slot(Tok(p)); }
  void Remove(int from, int to);
  bool Do(int start, int end, int mode);
  bool Fail(const std::string& message);
  bool CallGroup(int q, int firstInner, int lastInner, const int* seps, int nseps);

  EvalContext& ctx_;
  CompiledFormula& f_;
  bool failed_ = false;
};

// The two modes use different codes: a check starts at kCompileGood and fails with 0, a real
// evaluation starts at 0 and fails with 1. In both, a message already held is kept. The return
// value is false so that callers can fail and return in one statement.
bool Reducer::Fail(const std::string& message) {
  failed_ = true;
  if (ctx_.checkOnly) {
    if (ctx_.result.code == kCompileGood) {
      ctx_.result.code = 0;
      ctx_.result.message = message;
    }
  } else if (ctx_.result.code == 0) {
    ctx_.result.code = 1;
    ctx_.result.message = message;
  }
  return false;
}

// Closes the gap left by positions from to to, both included, and zeroes the freed tail. With 5
// tokens, Remove(1, 3) moves position 4 to position 1 and leaves a count of 2.
void Reducer::Remove(int from, int to) {
  const int n = to - from + 1;
  auto* base = f_.tokens.data() + 1;
  std::copy(base + to + 1, base + f_.count, base + from);
  std::fill(base + f_.count - n, base + f_.count, int16_t{0});
  f_.count = static_cast<int16_t>(f_.count - n);
}

// Reduces the operand and operator run start to end to one value and stores it in the run's first
// slot. The slot's token moves to target: the "(" or "," before the run in mode 0, the function
// name before the "(" in mode 1. Everything after target up to and including the token that closes
// the run is then removed.
bool Reducer::Do(int start, int end, int mode) {
  const int target = mode == 1 ? start - 2 : start - 1;
  // An empty run, a target before the list or a missing closing token would make the removal below
  // reach outside the group.
  if (start > end || target < 0 || end + 1 >= f_.count) return Fail(txtGetBytes(1160, 4));
  double value = 0;
  if (ctx_.checkOnly) {
    for (int p = start; p <= end; ++p) {
      const int t = Tok(p);
      if (start != end && !ccIsSmallIndex(t) && !ccIsOperatorToken(t)) {
        ctx_.result.code = 0;
        ctx_.result.message = txtGetBytes(1155, 3) + NumberTextPoint(t);
      }
    }
    // An argument that begins with "*" or "/" passes the check; its operator token takes
    // the argument's place and holds no value.
    if (!IsSlot(start)) {
      if (!ccIsOperatorToken(Tok(start))) return Fail(txtGetBytes(1155, 3) + NumberTextPoint(Tok(start)));
      f_.tokens[static_cast<size_t>(target) + 1] = f_.tokens[static_cast<size_t>(start) + 1];
      Remove(target + 1, end + 1);
      return true;
    }
  } else if (start == end) {
    if (!IsSlot(start)) return Fail(txtGetBytes(1160, 4));
    value = SlotAt(start);
  } else {
    if (!IsSlot(start)) {
      // An argument that begins with "*" or "/" after a separator.
      return Fail("Error: ccDo");
    }
    // Products and quotients are folded first, from left to right, so that the second pass has
    // just sums and differences to add up.
    for (int p = start + 1; p <= end - 1; p += 2) {
      const int op = Tok(p);
      if (op != kTokTimes && op != kTokDivide) continue;
      if (!IsSlot(p - 1) || !IsSlot(p + 1)) return Fail(txtGetBytes(1160, 4));
      const double left = SlotAt(p - 1);
      double& right = SlotAt(p + 1);
      right = op == kTokTimes ? ccMul(left, right) : (right == 0 ? 0 : ccDiv(left, right));
      SlotAt(p - 1) = 0;
      // The result sits in the right operand and the left one is 0, so the operator must become
      // the sign that stood before the product. In 10-2*3 the list turns into 10-0-6, which the
      // second pass sums to 4; a product at the start of the run gets a plus.
      f_.tokens[static_cast<size_t>(p) + 1] = p - 2 <= start ? kTokPlus : f_.tokens[static_cast<size_t>(p) - 1];
    }
    value = SlotAt(start);
    for (int p = start + 1; p <= end - 1; p += 2) {
      const int op = Tok(p);
      if (op != kTokPlus && op != kTokMinus) continue;
      if (!IsSlot(p + 1)) return Fail(txtGetBytes(1160, 4));
      value = ccAdd(value, op == kTokPlus ? SlotAt(p + 1) : -SlotAt(p + 1));
    }
  }
  SlotAt(start) = value;
  f_.tokens[static_cast<size_t>(target) + 1] = f_.tokens[static_cast<size_t>(start) + 1];
  Remove(target + 1, end + 1);
  return true;
}

// Reduces the arguments from right to left, because each reduction shortens the list behind it and
// leaves the positions further left valid. The separators in seps are in that order too: seps[0]
// is the last comma, and its argument goes to args[nseps].
bool Reducer::CallGroup(int q, int firstInner, int lastInner, const int* seps, int nseps) {
  // Read before the arguments are reduced, since the first argument's value takes the place of the
  // function token.
  const int fn = Tok(q - 1);
  std::array<double, kMaxCallArguments> args{};
  // The value of a reduced argument; a check evaluation reads no values.
  auto take = [&](int pos, int k) {
    if (IsSlot(pos)) {
      args[static_cast<size_t>(k)] = SlotAt(pos);
      return true;
    }
    return ctx_.checkOnly || Fail(txtGetBytes(1160, 4));
  };
  int argc = 0;
  if (nseps > 0) {
    const int n = nseps;
    if (!Do(seps[0] + 1, lastInner, 0) || !take(seps[0], n)) return false;
    for (int k = 1; k < n; ++k) {
      // The end of this run is the place where the argument to its right was left, and Do removes
      // it; take must have copied that value to args before.
      if (!Do(seps[k] + 1, seps[k - 1] - 1, 0) || !take(seps[k], n - k)) return false;
    }
    if (!Do(firstInner, seps[n - 1] - 1, 1) || !take(q - 1, 0)) return false;
    argc = n + 1;
  } else if (firstInner > lastInner) {
    // "F()": the function's token becomes a new value slot for the result.
    if (f_.slotsUsed >= kMaxFormulaSlots || q + 1 >= f_.count) return Fail(txtGetBytes(1160, 4));
    f_.tokens[static_cast<size_t>(q)] = f_.slotsUsed;
    ++f_.slotsUsed;
    Remove(q, q + 1);
  } else {
    if (!Do(firstInner, lastInner, 1) || !take(q - 1, 0)) return false;
    argc = 1;
  }
  // The result is written to the slot now standing at the function's position, so the enclosing
  // group sees the call as a plain operand.
  const double result = ccCallFunction(ctx_, fn, args.data(), argc);
  if (IsSlot(q - 1)) {
    SlotAt(q - 1) = result;
  } else if (!ctx_.checkOnly) {
    return Fail(txtGetBytes(1160, 4));
  }
  return true;
}

// Each pass of the outer loop reduces the innermost groups it meets, and enclosing ones follow in
// later passes. An empty list gives 0; a list of one token is accepted only if that token is a
// value slot.
double Reducer::Run() {
  if (f_.count == 0) return 0;
  while (f_.count != 1 && !failed_) {
    bool reduced = false;
    bool inside = false;
    int seps[kMaxCallArguments] = {};
    int nseps = 0;
    int lastInner = 0;
    // Scanning leftwards, a new ")" restarts the group, so the first "(" met afterwards belongs to
    // a group with no brackets inside. Removals happen to the right of q and do not disturb what
    // is still to be scanned.
    for (int q = f_.count - 1; q >= 0 && !failed_; --q) {
      const int t = Tok(q);
      if (t == kTokClose) {
        inside = true;
        nseps = 0;
        lastInner = q - 1;
      } else if (!inside) {
        continue;
      } else if (t == kTokSeparator) {
        // The evaluator holds nine arguments; a longer call is refused at its "(".
        if (nseps < kMaxCallArguments - 1) seps[nseps] = q;
        // Counted even when the position was not stored, so that the test at the "(" can detect
        // too many arguments.
        ++nseps;
      } else if (t == kTokOpen) {
        inside = false;
        reduced = true;
        if (nseps > kMaxCallArguments - 1) {
          const FormulaFunctionEntry* e = FunctionEntryOfToken(Tok(q - 1));
          Fail(e ? txtGetBytes(1155, 4) + e->name : txtGetBytes(1155, 3) + NumberTextPoint(kTokSeparator));
          break;
        }
        if (!ccIsFunctionToken(Tok(q - 1))) {
          if (!Do(q + 1, lastInner, 0)) break;
        } else {
          if (!CallGroup(q, q + 1, lastInner, seps, nseps)) break;
          --q;  // the call's value now sits at the function's position
        }
      }
    }
    // A pass without a reduction would repeat forever on the same tokens, so it ends as an error.
    if (!reduced && !failed_) Fail(ctx_.checkOnly ? txtGetBytes(1155, 3) + "0" : txtGetBytes(1160, 4));
  }
  if (failed_) return 0;
  if (!IsSlot(0)) {
    Fail(txtGetBytes(1160, 4));
    return 0;
  }
  return SlotAt(0);
}

void PushCacheEntry(const FormulaCacheEntry& entry) {
  if (FormulaValueCache.capacity() < 4) FormulaValueCache.reserve(4);
  FormulaValueCache.push_back(entry);
}

std::string CycleMessage(const FormulaRecord& record, int32_t fieldId) {
  FormulaHost& host = GetFormulaHost();
  const int32_t position = host.RecordPositionInFolder(record.folderId, record.id);
  std::string m = txtGetBytes(1160, 0);
  m += " \r\n\r\n";
  m += host.FolderName(record.folderId);
  m += ", Record Number: ";
  // The host's position is counted from 0 and shown from 1; a negative position is shown as 0.
  m += std::to_string(position < 0 ? 0 : position + 1);
  m += "\r\nForm: ";
  m += host.FormName(record.formId);
  m += ", Field: ";
  m += host.ElementName(record.formId, fieldId);
  return m;
}

}  // namespace evaluator

std::string FormulaErrorText() { return txtGetBytes(1160, 3); }

double ccClampBig(double x) {
  // Comparisons with NaN are false, so it has to be caught before the range tests. An infinite
  // value falls to the limit of its sign.
  if (std::isnan(x)) return -1e100;
  if (x > 1e100) return 1e100;
  if (x < -1e100) return -1e100;
  return x;
}
double ccMul(double a, double b) { return ccClampBig(a * b); }
double ccDiv(double a, double b) { return b == 0 ? 0 : ccClampBig(a / b); }
double ccAdd(double a, double b) { return ccClampBig(a + b); }

double ccEvalTokens(EvalContext& context, CompiledFormula& formula) {
  return evaluator::Reducer(context, formula).Run();
}

double ccEvalCode(EvalContext& context, const CompiledFormula& formula) {
  if (!ccCheckFormulaRecord(formula)) {
    if (context.checkOnly) {
      context.result.code = 0;
      context.result.message = txtGetBytes(1160, 4);
    } else {
      context.result.code = 1;
      context.result.message = txtGetBytes(1160, 4);
    }
    return 0;
  }
  // The reduction overwrites slots and removes tokens, so the caller's formula is kept intact for
  // the next record.
  CompiledFormula copy = formula;
  return ccEvalTokens(context, copy);
}

void ccCheckEvaluation(const CompiledFormula& formula, CompileResult& result) {
  EvalContext context;
  context.checkOnly = true;
  context.result.code = kCompileGood;
  ccEvalCode(context, formula);
  result = context.result;
}

std::string ccEvalForRecord(const FormulaRecord& record, int32_t fieldId, const CompiledFormula& formula,
                            const FormulaVariables* variables) {
  FormulaAskCancelled = false;
  FormulaResultIsDate = false;
  // While an error is in force the text is returned before anything is pushed, which keeps the
  // cycle count balanced.
  if (FormulaErrorFlag) return FormulaErrorText();
  // A field id of -1 is not searched for as a cycle, but it still takes a stack entry below and
  // counts towards the nesting limit. If A reads B and B reads A, the second A is found on the
  // stack and reported.
  if (fieldId != -1) {
    for (int i = 0; i < FormulaCycleCount; ++i) {
      const FormulaCycleEntry& e = FormulaCycleStack[static_cast<size_t>(i)];
      if (e.recordId == record.id && e.fieldId == fieldId) {
        return ccReportFormulaError(evaluator::CycleMessage(record, fieldId), record.id);
      }
    }
  }
  if (FormulaCycleCount >= kFormulaCycleStackSize) return ccReportFormulaError(txtGetBytes(1160, 2), record.id);
  FormulaCycleStack[static_cast<size_t>(FormulaCycleCount++)] = {record.id, fieldId};

  EvalContext context;
  double value = 0;
  {
    // The entry goes also when a host call throws.
    struct Pop {
      ~Pop() {
        if (FormulaCycleCount > 0) --FormulaCycleCount;
      }
    } pop;
    context.record = record;
    context.formIndex = static_cast<int16_t>(GetFormulaHost().FormIndexOf(record.formId));
    context.fieldId = fieldId;
    context.variables = variables;
    value = ccEvalCode(context, formula);
  }

  if (context.result.code == 0 && !FormulaErrorFlag) {
    std::string text;
    if (context.resultIsDate) {
      const double day = ccDateOnly(value);
      text = FormatDateYMD(ccYearOf(day), ccMonthOf(day), ccDayOf(day));
    } else {
      text = NumberText(value);
    }
    // Set after the evaluation, because nested evaluations reset and set the same global while
    // this one runs.
    FormulaResultIsDate = context.resultIsDate;
    // The own entry is already popped, so 0 means that no other evaluation is waiting. The
    // outermost one empties the cache unless a batch keeps it for the next records; a nested one
    // adds its value.
    if (FormulaCycleCount == 0) {
      if (!FormulaBatchFlag) FormulaValueCache.clear();
    } else {
      evaluator::PushCacheEntry({record.id, fieldId, value, context.resultIsDate});
    }
    return text;
  }
  // A nested evaluation already reported (and its message stays on the indicator), or
  // this one failed: report it unless an earlier error holds the indicator.
  if (!FormulaErrorFlag) return ccReportFormulaError(context.result.message, record.id);
  return FormulaErrorText();
}

std::string ccEvalForRecordNoContext(const FormulaRecord& record, int32_t fieldId, const CompiledFormula& formula) {
  return ccEvalForRecord(record, fieldId, formula, nullptr);
}

std::string ccReportFormulaError(const std::string& message, int32_t recordId) {
  FormulaHost& host = GetFormulaHost();
  // Visibility is asked before the indicator is switched on, otherwise the message box would not
  // appear for the first error.
  if (!host.ErrorIndicatorVisible()) host.ShowFormulaError(message);
  host.SetErrorIndicator(true, message);
  FormulaErrorFlag = true;
  FormulaErrorRecordId = recordId;
  ccEndBatch();
  return FormulaErrorText();
}

void ccResetFormulaError() {
  FormulaErrorFlag = false;
  GetFormulaHost().SetErrorIndicator(false, std::string());
}

void ccEndBatch() {
  FormulaValueCache.clear();
  FormulaBatchFlag = false;
}

// Returns the first matching entry and leaves value and isDate untouched when there is none.
bool FindCachedFormulaValue(int32_t recordId, int32_t fieldId, double& value, bool& isDate) {
  for (const FormulaCacheEntry& e : FormulaValueCache) {
    if (e.recordId == recordId && e.fieldId == fieldId) {
      value = e.value;
      isDate = e.isDate;
      return true;
    }
  }
  return false;
}

void ForgetCachedFormulaValues(int32_t recordId) {
  std::erase_if(FormulaValueCache, [recordId](const FormulaCacheEntry& e) { return e.recordId == recordId; });
}

void ResetEvaluatorState() {
  FormulaCycleCount = 0;
  FormulaValueCache.clear();
  // Releases memory a large batch may have taken, then reserves the small starting capacity again.
  FormulaValueCache.shrink_to_fit();
  FormulaValueCache.reserve(4);
}

}  // namespace qen
