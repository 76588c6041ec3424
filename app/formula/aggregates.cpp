/*
 * Reduces one field over a set of records to a single number. The public functions fetch record
 * ids from the formula host and pass them, mostly through Over, to ccAggregate, which walks them
 * in list order, keeps the records of the wanted form and folds their values. Group totals call
 * ccAggregate directly because they cover a slice of the print job's ids. Set sizes come from the
 * length of the id list, with no record loaded. A missing folder, query or grid gives 0, the same
 * as an empty set.
 */
#include "app/formula/aggregates.h"

#include <vector>

#include "app/core/id_lists.h"
#include "app/formula/builtin_functions.h"
#include "app/core/conversions/number_text.h"
#include "app/formula/evaluator.h"

namespace qen {

namespace aggregates {

double ValueOf(FormulaHost& host, int32_t recordId, int32_t fieldId) {
  const FormulaRecord record = host.LoadRecord(recordId);
  return ccTextToNumber(host.FieldValueText(record, fieldId, false));
}

// The ids of an id list held by a variable; a list with a part beyond 32 bits is no list.
std::vector<int32_t> SplitIds(const std::string& list) {
  std::vector<int32_t> ids;
  try {
    // The argument is evaluated first, so the split has filled ids before resize sets its length
    // to the returned count.
    ids.resize(static_cast<size_t>(IdListSplit(list, ids)));
  } catch (const OverflowError&) {
    // Drops the parts stored before the overflow, so a bad list counts as empty, not as half a
    // list.
    ids.clear();
  }
  return ids;
}

double Over(const EvalContext& context, const std::vector<int32_t>& ids, int32_t formId, int32_t fieldId,
            int16_t op, bool excludeOwn) {
  return ccAggregate(context, static_cast<int32_t>(ids.size()), ids.data(), static_cast<int32_t>(ids.size()),
                     formId, fieldId, op, excludeOwn, 0);
}

}  // namespace aggregates

// An id that occurs twice in the range counts twice.
double ccAggregate(const EvalContext& context, int32_t count, const int32_t* ids, int32_t idCount, int32_t formId,
                   int32_t fieldId, int16_t op, bool excludeOwn, int32_t start) {
  if (count <= 0) return 0;
  // Comparing with idCount - start avoids the overflow that start + count could cause. With 5 ids,
  // start 3 and count 3, 3 > 2 gives 0.
  if (start < 0 || start > idCount || count > idCount - start) return 0;
  FormulaHost& host = GetFormulaHost();
  // First and last go by position alone: neither the form nor excludeOwn is checked for them.
  if (op == kAggFirst) return aggregates::ValueOf(host, ids[start], fieldId);
  if (op == kAggLast) return aggregates::ValueOf(host, ids[start + count - 1], fieldId);
  double sum = 0;
  double extreme = 0;
  int32_t taken = 0;
  for (int32_t i = start; i < start + count; ++i) {
    const int32_t id = ids[i];
    const FormulaRecord record = host.LoadRecord(id);
    // Skips just the context's own field in its own record; another field of that record still
    // counts.
    if (excludeOwn && id == context.record.id && fieldId == context.fieldId) continue;
    if (record.formId != formId) continue;
    const double value = ccTextToNumber(host.FieldValueText(record, fieldId, false));
    // Seeding with the first value taken, not 0, keeps the maximum of -5 and -3 at -3.
    if (taken == 0) extreme = value;
    ++taken;
    switch (op) {
      case kAggSum:
      case kAggAverage: sum = ccAdd(sum, value); break;
      case kAggSumOfSquares: sum = ccAdd(sum, ccClampBig(value * value)); break;
      case kAggCount: sum = ccAdd(sum, 1); break;
      case kAggMin:
        if (value < extreme) extreme = value;
        break;
      case kAggMax:
        if (!(value < extreme)) extreme = value;
        break;
      default: break;
    }
  }
  // Divides by the records that passed the filters: values 4 and 6 plus a record of another form
  // give 10 / 2 = 5.
  if (op == kAggAverage) return taken == 0 ? 0 : sum / taken;
  if (op == kAggMin || op == kAggMax) return taken == 0 ? 0 : extreme;
  if (op < kAggSum || op > kAggLast) return 0;
  return sum;
}

// Passes excludeOwn as true, so a total kept in a record of the folder it sums does not add its
// own earlier value.
double ccFolderAggregate(const EvalContext& context, int32_t folderId, int32_t formId, int32_t fieldId, int16_t op) {
  FormulaHost& host = GetFormulaHost();
  if (!host.IsFolder(folderId)) return 0;
  return aggregates::Over(context, host.FolderRecordIds(folderId), formId, fieldId, op, true);
}

double ccQueryAggregate(const EvalContext& context, int32_t queryId, int32_t formId, int32_t fieldId, int16_t op,
                        double p1, double p2) {
  FormulaHost& host = GetFormulaHost();
  if (!host.QueryExists(queryId)) return 0;
  const std::vector<int32_t> ids =
      host.RunQuery(queryId, context.record, NumberText(p1), NumberText(p2), context.variables);
  // Counts the whole result before any form filter, so formId and fieldId play no part here.
  if (op == kAggSetSize) return static_cast<double>(ids.size());
  return aggregates::Over(context, ids, formId, fieldId, op, false);
}

double ccRelatedAggregate(const EvalContext& context, int32_t elementId, int32_t fieldId, int16_t op) {
  FormulaHost& host = GetFormulaHost();
  RelatedGridInfo grid;
  if (!host.FormHasElement(context.record.formId, elementId)) return 0;
  if (!host.RelatedGrid(context.record.formId, elementId, grid)) return 0;
  // The dependency is on the grid element, not on fieldId, and is registered only once the grid is
  // known to exist.
  ccRegisterDependency(context, elementId);
  host.NoteFieldRead(elementId);
  const std::vector<int32_t> ids = host.RelatedIds(context.record, grid.relatedFormId, grid.linkSlot);
  if (op == kAggSetSize) return static_cast<double>(ids.size());
  return aggregates::Over(context, ids, grid.relatedFormId, fieldId, op, false);
}

double ccPrintAggregate(const EvalContext& context, int32_t fieldId, int16_t op) {
  FormulaHost& host = GetFormulaHost();
  return aggregates::Over(context, host.PrintJobIds(), host.PrintFormId(), fieldId, op, false);
}

double ccGroupAggregate(const EvalContext& context, int32_t fieldId, int16_t op) {
  FormulaHost& host = GetFormulaHost();
  const std::vector<int32_t> ids = host.PrintJobIds();
  int32_t first = 0, last = -1;
  host.PrintGroupRange(first, last);
  // 64-bit arithmetic keeps the subtraction from overflowing. First 2 and last 4 give 3 records;
  // the starting values 0 and -1 give 0.
  const int64_t count = static_cast<int64_t>(last) - first + 1;
  if (count <= 0 || count > static_cast<int64_t>(ids.size())) return 0;
  return ccAggregate(context, static_cast<int32_t>(count), ids.data(), static_cast<int32_t>(ids.size()),
                     host.PrintFormId(), fieldId, op, false, first);
}

double ccTextOutAggregate(const EvalContext& context, int32_t fieldId, int16_t op) {
  FormulaHost& host = GetFormulaHost();
  return aggregates::Over(context, host.TextOutRunIds(), host.TextOutFormId(), fieldId, op, false);
}

double ccIdListAggregate(const EvalContext& context, const std::string& key, int32_t formId, int32_t fieldId,
                         int16_t op) {
  const std::vector<int32_t> ids = aggregates::SplitIds(GetFormulaHost().VariableValue(context.variables, key, false));
  return aggregates::Over(context, ids, formId, fieldId, op, false);
}

// Counts ids without loading records, so their form does not matter.
double ccIdListCount(const EvalContext& context, const std::string& key) {
  return static_cast<double>(aggregates::SplitIds(GetFormulaHost().VariableValue(context.variables, key, false)).size());
}

}  // namespace qen
