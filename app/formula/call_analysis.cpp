/*
 * Finds the function call around a position in a formula's text, describes and checks its
 * arguments by the kinds in the function table, and turns display text into code text.
 * AnalyseCallAtCaret does the parsing and fills `call`, the shared state that the describing and
 * converting methods read. ArgumentValueText runs the analysis again, so `call` can be refilled in
 * the middle of another method, and values needed afterwards are copied first. DisplayToCode works
 * in a fixed order on `text` itself: imported ids, square brackets, argument check, names between
 * bars.
 */
#include "app/formula/call_analysis.h"

#include <algorithm>

#include "app/core/id_lists.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/text_helpers.h"
#include "app/formula/compiled_formula.h"
#include "app/core/conversions/number_text.h"
#include "app/formula/formula_host.h"
#include "app/formula/function_table.h"
#include "app/formula/text_hashes.h"

namespace qen {

namespace call_analysis {

bool IsDelimiter(char c) { return ccIsDelimiterChar(std::string_view(&c, 1)); }
// Blanks, letters and bars all pass as name characters, so the scan for a function name has to
// test IsBlank as well.
bool IsNameChar(char c) { return ccIsNameChar(std::string_view(&c, 1)); }
bool IsBlank(char c) { return c == ' ' || c == '\n' || c == '\r'; }

std::string Trim(std::string_view s) { return TrimBlanks(s); }

bool SameIgnoringCase(std::string_view a, std::string_view b) { return LowerText(a) == LowerText(b); }

const FormulaFunctionEntry* EntryOfCode(int code) { return FunctionEntryOfToken(code); }

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace call_analysis

// Items count from 0: in "a;b;c" the item "B" gives 1. The loop also runs when start equals the
// size, so an empty item after a last ";" is compared too.
int ListHasItem(std::string_view list, std::string_view item) {
  int index = 0;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    if (call_analysis::SameIgnoringCase(list.substr(start, end - start), item)) return index;
    ++index;
    start = end + 1;
  }
  return -1;
}

// A call is listed at its bracket and again at its commas: "f(1,2)" gives 2 and 4. The analysis
// counts in the padded text, so callers add 1.
std::vector<int32_t> CallPositions(std::string_view text) {
  std::vector<int32_t> out;
  size_t p = text.find('(');
  while (p != std::string_view::npos) {
    out.push_back(static_cast<int32_t>(p) + 1);
    p = text.find_first_of("(,", p + 1);
  }
  return out;
}

void FormulaTextConverter::Message(const std::string& message, int style) {
  if (showMessage) {
    showMessage(message, style);
  } else {
    ShowMessageBox(message, style);
  }
}

// Gives 0 for a formula without a form; ArgumentValueText takes 0 as unresolved and answers -1 for
// the field.
int32_t FormulaTextConverter::EditorFormId() {
  return formIndex < 0 ? 0 : GetFormulaHost().FormIdAt(formIndex);
}

int FormulaTextConverter::ArgumentKind(int k) const {
  const FormulaFunctionEntry* e = call_analysis::EntryOfCode(call.functionCode);
  if (!e || k < 0 || k >= kMaxShownArguments) return 0;
  return e->argKinds[static_cast<size_t>(k)];
}

// Takes off the first and last character whatever they are: "|ab|" gives "ab". Texts shorter than
// two characters give an empty text.
std::string FormulaTextConverter::StripBars(std::string_view text) {
  const std::string t = call_analysis::Trim(text);
  return t.size() < 2 ? std::string() : t.substr(1, t.size() - 2);
}

// Works in two passes: leftwards from the position to the innermost named call still open there,
// then rightwards from its bracket to cut the arguments. When no call is found only functionCode
// changes, so the other fields of `call` still describe the previous call.
void FormulaTextConverter::AnalyseCallAtCaret(int32_t position, bool quiet) {
  using namespace call_analysis;
  (void)quiet;  // the call display belongs to the editor window
  // The "+" gives a name at the very start a delimiter to end at, and the blank gives an unclosed
  // last argument an end. Positions in p are therefore one higher than the 1-based positions in
  // `text`.
  const std::string p = "+" + text + " ";
  const auto len = static_cast<int32_t>(p.size());
  auto at = [&p](int32_t i) { return p[static_cast<size_t>(i) - 1]; };
  const int32_t pos = std::clamp<int32_t>(position, 1, len);
  int32_t nameEnd = -1, nameStart = 1, openPos = -1;
  bool afterOpen = false;
  for (int32_t i = pos; i >= 1; --i) {
    const char c = at(i);
    // A delimiter between a name and the bracket means the bracket only groups: in "x*(1" the "*"
    // keeps x from being taken as a function name.
    if (IsDelimiter(c)) afterOpen = false;
    if (IsNameChar(c) && nameEnd == -1 && afterOpen && !IsBlank(c)) nameEnd = i;
    // The left end of a name is reached, so test whether its bracket is still open at pos. In
    // "f(g(1),2)" with pos on the 2, counting from the bracket of g returns to 0, so g is passed
    // over; counting from the bracket of f ends at -1, so f is the call.
    if ((IsDelimiter(c) || IsBlank(c)) && nameEnd >= 1 && openPos >= 1) {
      int count = 0;
      for (int32_t j = openPos; j <= pos; ++j) {
        if (at(j) == '(') --count;
        if (at(j) == ')') ++count;
        if (count == 0) break;
      }
      if (count < 0) {
        nameStart = i + 1;
        break;
      }
      nameEnd = -1;
      afterOpen = true;
    }
    if (c == '(') {
      openPos = i;
      afterOpen = true;
      nameEnd = -1;
    }
  }
  if (text.empty() || nameEnd < 1 || openPos < 1) {
    call.functionCode = kNoCall;
    return;
  }
  call.functionName = p.substr(static_cast<size_t>(nameStart) - 1, static_cast<size_t>(nameEnd - nameStart + 1));
  call.argumentTexts.clear();
  call.argumentStarts.clear();
  call.argumentLengths.clear();
  int depth = 0;
  int32_t start = openPos + 1;
  int count = 0;
  // Opening brackets lower depth and closing ones raise it, so commas in nested calls are skipped
  // and the call's own ")" is the one that brings depth to 1. Empty brackets still yield one
  // argument, with an empty text.
  for (int32_t i = openPos + 1; i <= len; ++i) {
    const char c = at(i);
    if (c == '(') --depth;
    if (c == ')') ++depth;
    const bool ends = (c == ',' && depth == 0) || (c == ')' && depth == 1) || i == len;
    if (!ends) continue;
    const int32_t argEnd = i - 1;
    std::string raw = argEnd >= start ? p.substr(static_cast<size_t>(start) - 1, static_cast<size_t>(argEnd - start + 1)) : "";
    std::erase_if(raw, [](char ch) { return ch == '\n' || ch == '\r'; });
    // The range includes the delimiters on both sides, so a comma fits two arguments and the later
    // one overwrites the earlier. A position on a comma or on the opening bracket thus selects the
    // argument after it, which ArgumentValueText relies on.
    if (start - 1 <= pos && pos <= argEnd + 1) call.currentArgument = static_cast<int16_t>(count);
    // Arguments beyond the limit are counted but not stored, so currentArgument can lie past the
    // end of the lists and must be tested against their size.
    if (count < kMaxAnalysedArguments) {
      call.argumentTexts.push_back(Trim(raw));
      // Converts to a position in `text`: the arguments of "f(1,2)" start at 3 and 5. The length
      // includes the blanks and line breaks that the trimmed text lost, so a replacement covers
      // the whole raw argument.
      call.argumentStarts.push_back(start - 1);
      call.argumentLengths.push_back(argEnd - start + 1);
    }
    ++count;
    if (c == ',') {
      start = i + 1;
    } else {
      break;
    }
  }
  call.functionCode = kCallUnknownFunction;
  const std::string name = Trim(call.functionName);
  const FunctionTable& table = FormulaFunctionTable();
  for (int n = 0; n < kFunctionCount; ++n) {
    const std::string& entryName = table[static_cast<size_t>(n)].name;
    if (!entryName.empty() && SameIgnoringCase(entryName, name)) {
      call.functionCode = static_cast<int16_t>(kTokFirstFunction + n);
      break;
    }
  }
  int shown = std::min({count, kMaxShownArguments, static_cast<int>(call.argumentTexts.size())});
  // For a known function argumentCount stops at minArgs; arguments after that are stored but left
  // out of the loops that run to argumentCount.
  if (const FormulaFunctionEntry* e = EntryOfCode(call.functionCode)) shown = std::min<int>(shown, e->minArgs);
  call.argumentCount = static_cast<int16_t>(shown);
}

int32_t FormulaTextConverter::ResolveFormArg(std::string_view argument) {
  FormulaHost& host = GetFormulaHost();
  const std::string t = call_analysis::Trim(argument);
  // The test for empty text is needed because an empty text passes as a number and would look up
  // form 0.
  if (ccIsNumberText(t, false) && !t.empty()) {
    const int32_t id = static_cast<int32_t>(ccLongOrZero(ccTextToNumber(t)));
    if (host.FormExists(id)) return id;
  }
  if (ccIsBarText(t) && t.size() >= 2) {
    const std::string inner = t.substr(1, t.size() - 2);
    for (int i = 0; i < host.FormCount(); ++i) {
      const int32_t id = host.FormIdAt(i);
      if (call_analysis::SameIgnoringCase(host.FormName(id), inner)) return id;
    }
  }
  return -1;
}

// Queries are found by a name between bars only; a plain number gives -1.
int32_t FormulaTextConverter::ResolveQueryArg(std::string_view argument) {
  const std::string t = call_analysis::Trim(argument);
  if (!ccIsBarText(t) || t.size() < 2) return -1;
  const std::string inner = t.substr(1, t.size() - 2);
  for (const auto& [id, name] : GetFormulaHost().Queries()) {
    if (call_analysis::SameIgnoringCase(name, inner)) return id;
  }
  return -1;
}

// Tells which form a field argument belongs to: the editor's form, the form given by the argument
// before, the form of the record given before, or the one a related element points to. 0 means no
// form is known.
int32_t FormulaTextConverter::ResolveArgForm(int16_t code, int k, std::string_view previousArgument, bool quiet) {
  FormulaHost& host = GetFormulaHost();
  switch (FunctionNumberOf(code)) {
    case 15:
    case 24:
    case 35:
    case 38:
    case 41: return EditorFormId();
    case 22:
    case 23:
    case 103: return ResolveFormArg(previousArgument);
    case 18: {
      const std::string t = call_analysis::Trim(previousArgument);
      const auto id = static_cast<int32_t>(ccLongOrZero(ccTextToNumber(t)));
      if (!t.empty() && ccIsNumberText(t, false) && host.IsRecord(id)) return host.LoadRecord(id).formId;
      if (!quiet) Message(txtGetBytes(1145, 0) + std::string(previousArgument), kMbWarning);
      return 0;
    }
    case 25:
    case 26: {
      if (k == 0) return EditorFormId();
      if (k != 1 || call.argumentStarts.empty()) return 0;
      const int32_t form = EditorFormId();
      // The form of the second argument depends on the element in the first, so that one is
      // resolved here. This refills `call`, but argumentStarts[0] falls on the bracket of this
      // same call, so the same call is analysed again. The nested lookup has k = 0 and ends at the
      // editor's form.
      const auto element =
          static_cast<int32_t>(ccLongOrZero(ccTextToNumber(ArgumentValueText(call.argumentStarts[0], true))));
      if (host.FormHasElement(form, element)) {
        return static_cast<int32_t>(ccLongOrZero(ccTextToNumber(host.ElementProperty(form, element, "rel_rectype"))));
      }
      return form;
    }
    default: return 0;
  }
}

// argumentStart counts in `text`; taken as a position in the padded text it falls on the bracket
// or comma before the argument, which makes that argument the current one. The result is empty
// when no known function surrounds it.
std::string FormulaTextConverter::ArgumentValueText(int32_t argumentStart, bool quiet) {
  FormulaHost& host = GetFormulaHost();
  const int16_t remembered = call.currentArgument;
  AnalyseCallAtCaret(argumentStart, quiet);
  std::string result;
  const int cur = call.currentArgument;
  if (call.functionCode != kNoCall && call.functionCode != kCallUnknownFunction &&
      cur < static_cast<int>(call.argumentTexts.size())) {
    const FormulaFunctionEntry* e = call_analysis::EntryOfCode(call.functionCode);
    const std::string& arg = call.argumentTexts[static_cast<size_t>(cur)];
    const std::string t = call_analysis::Trim(arg);
    const bool isNumber = !t.empty() && ccIsNumberText(t, false);
    switch (ArgumentKind(cur)) {
      case 5: result = std::to_string(ResolveFormArg(arg)); break;
      case 6: {
        result = "-1";
        // A copy, because ResolveArgForm may run the analysis again and refill the argument lists;
        // `arg` must not be used after that call.
        const std::string previous = cur > 0 ? call.argumentTexts[static_cast<size_t>(cur) - 1] : std::string();
        const int16_t code = call.functionCode;
        const int32_t form = ResolveArgForm(code, cur, previous, quiet);
        if (form > 0) {
          if (isNumber && host.FormHasElement(form, static_cast<int32_t>(ccLongOrZero(ccTextToNumber(t))))) {
            result = t;
          } else if (ccIsBarText(t)) {
            result = std::to_string(host.FieldIdByName(host.FormIndexOf(form), StripBars(t)));
          }
        }
        break;
      }
      case 7:
      case 8: result = isNumber ? t : "-1"; break;
      case 9: result = std::to_string(ListHasItem(e->choiceList, call_analysis::Trim(StripBars(arg)))); break;
      case 10: result = std::to_string(ResolveQueryArg(arg)); break;
      case 11: result = ccHashText13(StripBars(arg)); break;
      default: result = arg; break;
    }
  }
  // Without quiet, `call` returns to the editor's caret: caret + 1 in the padded text is the
  // character just left of it. With quiet, only currentArgument is put back and the rest stays at
  // the argument's call.
  if (!quiet) {
    AnalyseCallAtCaret(caret + 1, quiet);
  } else {
    call.currentArgument = remembered;
  }
  return result;
}

// Needs `call` filled by an analysis. The second value tells whether the argument may stand in its
// place; the first is a text to show, which keeps its leading "?" when nothing was resolved.
std::pair<std::string, bool> FormulaTextConverter::DescribeArgument(int k) {
  FormulaHost& host = GetFormulaHost();
  if (k < 0 || k >= static_cast<int>(call.argumentTexts.size())) return {"? ", false};
  // A copy, since ArgumentValueText below refills the list it comes from.
  const std::string argText = call.argumentTexts[static_cast<size_t>(k)];
  std::string description = "? " + call_analysis::Trim(argText);
  bool acceptable = false;
  const FormulaFunctionEntry* e = call_analysis::EntryOfCode(call.functionCode);
  if (!e) return {description, acceptable};
  const int kind = ArgumentKind(k);
  const std::string t = call_analysis::Trim(argText);
  // An empty argument reads as a number too (0), so a month or folder argument left
  // empty is refused here, with the call named, rather than passed on to the compiler.
  if (ccIsNumberText(t, false) || ccIsBarText(argText)) {
    const int16_t code = call.functionCode;
    const std::string previous = k > 0 ? call.argumentTexts[static_cast<size_t>(k) - 1] : std::string();
    const auto n = static_cast<int32_t>(
        ccLongOrZero(ccTextToNumber(ArgumentValueText(call.argumentStarts[static_cast<size_t>(k)], true))));
    bool set = false;
    switch (kind) {
      case 5:
        if (host.FormExists(n)) description = host.FormName(n), set = true;
        break;
      case 6: {
        const int32_t form = ResolveArgForm(code, k, previous, true);
        if (host.FormHasElement(form, n)) description = host.ElementName(form, n), set = true;
        break;
      }
      case 7:
        if (host.IsFolder(n)) description = host.FolderName(n), set = true;
        break;
      case 8:
        if (host.IsRecord(n)) description = host.RecordTitle(n), set = true;
        break;
      case 3:
        // Month 3 reads kMonths[2], "Mar"; the range test keeps the index within the twelve names.
        if (n >= 1 && n <= 12) description = call_analysis::kMonths[n - 1], set = true;
        break;
      case 9:
        if (ListHasItem(e->choiceList, call_analysis::Trim(StripBars(argText))) >= 0) {
          description = StripBars(call_analysis::Trim(argText));
          set = true;
        }
        break;
      case 10: {
        const int32_t q = ResolveQueryArg(argText);
        if (q > -1) {
          for (const auto& [id, name] : host.Queries()) {
            if (id == q) description = name;
          }
          set = true;
        }
        break;
      }
      default:
        description.clear();
        set = true;
        break;
    }
    acceptable = set;
  } else {
    // Anything else is an expression whose value is not known here. It is accepted for a month or
    // a folder, but a form, field, record, choice or query has to be written out.
    acceptable = !(kind == 5 || kind == 6 || kind == 8 || kind == 9 || kind == 10);
  }
  return {description, acceptable};
}

bool FormulaTextConverter::Fail(const std::string& message, bool interactive) {
  convertError = message;
  if (interactive) Message(message, kMbInformation);
  return false;
}

// Each numeric argument of kind form, folder or record is mapped once, by its own number:
// the positions are collected first and replaced from the right, so that an id that maps
// to another source id is not mapped twice.
void FormulaTextConverter::RemapImportedIds() {
  struct Change {
    int32_t start;
    int32_t length;
    std::string value;
  };
  std::vector<Change> changes;
  for (const int32_t position : CallPositions(text)) {
    AnalyseCallAtCaret(position + 1, true);
    if (call.functionCode == kNoCall || call.functionCode == kCallUnknownFunction) continue;
    for (int k = 0; k < call.argumentCount; ++k) {
      const std::string t = call_analysis::Trim(call.argumentTexts[static_cast<size_t>(k)]);
      if (t.empty() || !ccIsNumberText(t, false)) continue;
      const IdMap* map = nullptr;
      switch (ArgumentKind(k)) {
        case 5: map = importFormIdMap; break;
        case 7: map = importFolderIdMap; break;
        case 8: map = importRecordIdMap; break;
        default: break;
      }
      if (!map) continue;
      const auto n = static_cast<int32_t>(ccLongOrZero(std::nearbyint(ccTextToNumber(t))));
      const int32_t mapped = IdMapGet(*map, n);
      // A result of -1 leaves the number as it was written.
      if (mapped == -1 || (n == 0 && mapped == 0)) continue;
      const int32_t start = call.argumentStarts[static_cast<size_t>(k)];
      // The same call is visited at its bracket and at its commas, so the start position tells
      // whether a number is already listed.
      const bool seen = std::any_of(changes.begin(), changes.end(), [start](const Change& c) { return c.start == start; });
      if (!seen) changes.push_back({start, call.argumentLengths[static_cast<size_t>(k)], std::to_string(mapped)});
    }
  }
  std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.start > b.start; });
  for (const Change& c : changes) {
    if (c.start < 1 || c.length < 0 || static_cast<size_t>(c.start - 1 + c.length) > text.size()) continue;
    text.replace(static_cast<size_t>(c.start) - 1, static_cast<size_t>(c.length), c.value);
  }
}

std::string FormulaTextConverter::DisplayToCode(std::string_view modeWord) {
  const bool interactive = modeWord.empty();
  if (modeWord == "wkq_import") {
    RemapImportedIds();
    importMappedText = text;
  }
  // Taken after the id mapping, so after an import `text` holds the mapped display text whether
  // the conversion succeeds or fails.
  const std::string original = text;
  std::string w = original;
  auto failed = [&](const std::string& message) {
    Fail(message, interactive);
    text = original;
    return std::string("@");
  };

  // Field and variable references in square brackets.
  for (size_t p = w.find('['); p != std::string::npos; p = w.find('[')) {
    const size_t q = w.find(']', p + 1);
    if (q == std::string::npos) return failed(txtGetBytes(1158, 0));
    const std::string inner = call_analysis::Trim(std::string_view(w).substr(p, q - p + 1));
    // "[$Rate]*2" becomes "V(|Rate|)*2", whose bars are left for the last step. A field is looked
    // up at once: "[Price]" with id 12 becomes "f(12)".
    if (inner.rfind("[$", 0) == 0) {
      const std::string name = call_analysis::Trim(std::string_view(inner).substr(2, inner.size() - 3));
      w = w.substr(0, p) + "V(|" + name + "|)" + w.substr(q + 1);
    } else {
      if (formIndex == -1) return failed(txtGetBytes(1150, 2));
      const std::string name = call_analysis::Trim(std::string_view(inner).substr(1, inner.size() - 2));
      const int32_t id = GetFormulaHost().FieldIdByName(formIndex, name);
      if (id < 1) return failed(txtGetBytes(1150, 0) + " " + inner);
      w = w.substr(0, p) + "f(" + std::to_string(id) + ")" + w.substr(q + 1);
    }
  }

  // Every call's arguments must be acceptable for their kinds.
  text = w;
  for (const int32_t position : CallPositions(text)) {
    AnalyseCallAtCaret(position + 1, true);
    const FormulaFunctionEntry* e = call_analysis::EntryOfCode(call.functionCode);
    // Without a table entry there are no kinds to check against, so the call passes this step.
    if (!e) continue;
    if (interactive && e->needsForm && formIndex == -1) return failed(FillPlaceholder(txtGetBytes(1150, 3), e->name));
    for (int k = 0; k < call.argumentCount; ++k) {
      if (!DescribeArgument(k).second) {
        return failed(FillPlaceholder(txtGetBytes(1150, 1), e->name + " N" + std::to_string(k + 1)));
      }
    }
  }

  // Names between bars become their stored values.
  for (size_t p = text.find('|'); p != std::string::npos; p = text.find('|')) {
    const size_t q = text.find('|', p + 1);
    if (q == std::string::npos) return failed(txtGetBytes(1158, 1));
    // q is 0-based, so q + 1 in the padded text is the character before the closing bar, which
    // lies in the argument holding the name.
    AnalyseCallAtCaret(static_cast<int32_t>(q) + 1, true);
    std::string value;
    if (call.functionCode != kNoCall && call.currentArgument < static_cast<int>(call.argumentStarts.size())) {
      const int k = call.currentArgument;
      const FormulaFunctionEntry* e = call_analysis::EntryOfCode(call.functionCode);
      // Copied now, because ArgumentValueText without quiet moves `call` to the caret.
      const std::string name = e ? e->name : call.functionName;
      value = ArgumentValueText(call.argumentStarts[static_cast<size_t>(k)], false);
      // An argument whose stored value is its own text would bring the bars back.
      if (value.find('|') != std::string::npos) {
        return failed(FillPlaceholder(txtGetBytes(1150, 1), name + " N" + std::to_string(k + 1)));
      }
    }
    // Each pass removes two bars and the test above lets none back in, so the loop ends.
    text.replace(p, q - p + 1, value);
  }
  std::string result = text;
  text = original;
  return result;
}

}  // namespace qen
