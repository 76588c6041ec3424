// Sums, averages, counts, extremes and first or last values of one field over a set of
// records: a folder, a query's result, the records related through a related-records
// grid, an id list held by a variable, the running print job or its group, and the
// running text output. The sets come from the formula host.
#pragma once

#include <cstdint>
#include <string>

namespace qen {

struct EvalContext;

// AggregateOp: 0 sum, 1 sum of squares, 2 average, 3 count, 4 minimum, 5 maximum,
// 6 first record's value, 7 last record's value; other values give 0. The count
// functions pass −1 for the size of the set.
enum AggregateOp : int16_t {
  kAggSum = 0, kAggSumOfSquares = 1, kAggAverage = 2, kAggCount = 3,
  kAggMin = 4, kAggMax = 5, kAggFirst = 6, kAggLast = 7, kAggSetSize = -1,
};

// Over ids[start] … ids[start + count − 1]; the range must lie inside ids (a range that
// does not gives 0).
double ccAggregate(const EvalContext& context, int32_t count, const int32_t* ids, int32_t idCount, int32_t formId,
                   int32_t fieldId, int16_t op, bool excludeOwn, int32_t start);

double ccFolderAggregate(const EvalContext& context, int32_t folderId, int32_t formId, int32_t fieldId, int16_t op);
double ccQueryAggregate(const EvalContext& context, int32_t queryId, int32_t formId, int32_t fieldId, int16_t op,
                        double p1, double p2);
double ccRelatedAggregate(const EvalContext& context, int32_t elementId, int32_t fieldId, int16_t op);
double ccPrintAggregate(const EvalContext& context, int32_t fieldId, int16_t op);
double ccGroupAggregate(const EvalContext& context, int32_t fieldId, int16_t op);
double ccTextOutAggregate(const EvalContext& context, int32_t fieldId, int16_t op);
double ccIdListAggregate(const EvalContext& context, const std::string& key, int32_t formId, int32_t fieldId,
                         int16_t op);
double ccIdListCount(const EvalContext& context, const std::string& key);

}  // namespace qen
