// The built-in functions of the formula language, called by number during evaluation,
// and the table of which fields read which (for recomputing dependent fields).
#pragma once

#include <cstdint>
#include <vector>

namespace qen {

struct EvalContext;

// Carries out one call. In a check evaluation only the argument count is tested.
double ccCallFunction(EvalContext& context, int functionCode, double* arguments, int count);

// ChangeLinkTable: for a referenced id (a field, or a related-records element) the fields
// whose formulas read it.
struct ChangeLink {
  int32_t referencedId = 0;
  std::vector<int32_t> fieldIds;
};
constexpr int kMaxChangeLinks = 513;
inline std::vector<ChangeLink> ChangeLinkTable;
inline bool ChangeLinkSuspend = false;

void ccRegisterDependency(const EvalContext& context, int32_t referencedId);

double ccCompare(double a, int16_t op, double b);
double ccDatePart(double date, int16_t part);
double ccDateDiff(double a, double b, int16_t unit);
double ccDateAdd(double date, double amount, int16_t unit);
double ccFieldNumber(const EvalContext& context, int32_t fieldId);
double ccFieldTextLength(const EvalContext& context, int32_t fieldId);
double ccAskNumber(const EvalContext& context, double defaultValue, double promptKey);
double ccFolderRecordCount(int32_t folderId);
double ccRecordFieldNumber(int32_t recordId, int32_t fieldId);
// a rounded to the decimals (halves upwards).
double RoundToDecimals(double a, double decimals);

// An id argument: 0 outside the 32-bit range, else rounded (halves to even).
int32_t ArgumentId(double value);

}  // namespace qen
