// Text formulas and format strings.
//
// ExpandTextFormula fills a text's bracketed references for a record: "[field name]",
// "[$variable]" (system variables as "[$_date]"), "[%formula]", each optionally with
// "^" and a FormatString before the closing bracket. ApplyTextFormat is the one
// interpreter of FormatString: "main"/"time"/"date" patterns, "text" operations, "rset"
// record lists, "bool", "math" number layouts and "spfr", chained with "^". It never
// fails: a step that cannot convert leaves the value as it stood.
#pragma once

#include <string>

namespace qen {

struct DbRecord;
class VarStore;

std::string ExpandTextFormula(const std::string& text, const DbRecord& record, VarStore* variables);
std::string ApplyTextFormat(const std::string& value, const std::string& format);
void EscapeFormatText(std::string& text, bool escape);
// The pattern formatter of "main", "time" and "date": date, time and number patterns of
// the usual platform pattern language (d, dd, ddd, dddd, m, mm, mmm, mmmm, yy, yyyy, h, hh,
// n, nn, s, ss, AM/PM, am/pm, ww, w, q, y, "0", "#", ",", ".", "%", sections by ";",
// "@"/"&"/"<"/">"/"!" text, and the named formats).
std::string FormatByPattern(const std::string& value, const std::string& pattern);

}  // namespace qen
