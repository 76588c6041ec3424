// Text formulas and format strings.
//
// ExpandTextFormula fills a text's bracketed references for a record: "[field name]",
// "[$variable]" (system variables as "[$_date]"), "[%formula]", each optionally with
// "^" and a FormatString before the closing bracket. ApplyTextFormat is the one
// interpreter of FormatString: "main"/"time"/"date" patterns, "text" operations, "rset"
// record lists, "bool", "math" number layouts and "spfr", chained with "^". It never
// fails: a step that cannot convert leaves the value as it stood.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qen {

struct DbRecord;
class VarStore;

// What a text-output run adds to an expansion. The defaults are those of every caller
// outside text output: no file copying, no template keys, real values.
struct TextFormulaOptions {
  std::string copyLink;       // folder text written in place of a copied file ("list.files")
  std::string copyFolder;     // disk folder that receives copied files
  std::string templateProps;  // the template's settings: htmlrep, brreturn, brtext
  bool checkMode = false;     // sample texts instead of values
  bool copyFiles = false;     // copy stored files of file fields into copyFolder
  bool filesAsText = false;   // file fields as their display text (no copy, no file tag)
};

// "[BR]" becomes CR LF; "[field]", "[field^format]", "[id#label#format]", "[$var]",
// "[V#var]", "[S#name]", "[%formula]", "[F#formula]" and "[&n.s]" are filled in; inner
// references first. Expansions nest at most 64 deep ("Formula Incorrect (depth)").
std::string ExpandTextFormula(const std::string& text, const DbRecord& record, const TextFormulaOptions& options,
                              VarStore* variables);
// A text read once for many records of one form: the same output as ExpandTextFormula,
// with the references found and the fields looked up once instead of per record. A record
// of another form is expanded as ExpandTextFormula does it.
class CompiledTextFormula {
 public:
  CompiledTextFormula(const std::string& text, int32_t formId, const TextFormulaOptions& options);
  std::string Expand(const DbRecord& record, VarStore* variables) const;
  void AppendTo(std::string& out, const DbRecord& record, VarStore* variables) const;

 private:
  struct Data;
  std::shared_ptr<const Data> data_;
};
// Action parameters and scripts: files as text, nothing else.
std::string ExpandTextFormula(const std::string& text, const DbRecord& record, VarStore* variables);
// The value of a setting expanded for a record (files as text).
std::string ParGetExpanded(const std::string& props, const std::string& name, const DbRecord& record,
                           VarStore* variables);
// Number of expansions running (nested ones included).
int16_t TextFormulaDepth();
// "&", "<", ">", double and single quotes as HTML entities.
void HtmlEscape(std::string& text);
// The same added to the end of `out`.
void AppendHtmlEscaped(std::string& out, std::string_view text);
// The same on a copy; a picture element (kind 0) in HTML becomes an image tag.
std::string HtmlEscapeText(const std::string& text, int16_t elementKind, bool notHtml);
std::string ApplyTextFormat(const std::string& value, const std::string& format);
void EscapeFormatText(std::string& text, bool escape);
// The pattern formatter of "main", "time" and "date": date, time and number patterns of
// the usual platform pattern language (d, dd, ddd, dddd, m, mm, mmm, mmmm, yy, yyyy, h, hh,
// n, nn, s, ss, AM/PM, am/pm, ww, w, q, y, "0", "#", ",", ".", "%", sections by ";",
// "@"/"&"/"<"/">"/"!" text, and the named formats).
std::string FormatByPattern(const std::string& value, const std::string& pattern);

// Where the format part of the reference around the caret lies: the reference spans
// characters [first, last] (0-based, both brackets included); formatStart is the index
// after "^" or -1 when the reference has none. Found false when the caret is in none.
struct FormatSpot {
  bool found = false;
  int first = -1, last = -1, formatStart = -1;
};
FormatSpot FindFormatSpot(const std::string& text, int caret);
// The text with the format of that reference replaced (or "^" + format inserted before
// its "]").
std::string ApplyFormatAt(const std::string& text, const FormatSpot& spot, const std::string& format);

}  // namespace qen
