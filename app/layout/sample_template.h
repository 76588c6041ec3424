// A ready-made list template for a form: a title, a records header with the field names,
// one row per record with the form's value fields and its first picture field, a group
// header and a group total when a group field is given, page numbers in the page header,
// a footer line and a grand total in the summary, with a chart of the group totals when
// grouping. The sample database and the tests use it.
#pragma once

#include <cstdint>
#include <string>

namespace qen {

// The new template's index. groupFieldId and totalFieldId may be 0 (no grouping, no totals).
// A grouping template sorts its records by the group field. -1 (and nothing made) when the
// total formulas do not compile, as before the function table is loaded.
// pictureKey, when given, names a picture of the library shown in the title.
int CreateListTemplate(int32_t formId, const std::string& name, int32_t groupFieldId, int32_t totalFieldId,
                       const std::string& pictureKey = std::string());

}  // namespace qen
