/*
 * Turns stored actions into text a user can read. DescribeAction parses the action string, finds
 * its catalog entry and passes each non-blank parameter, with the type the catalog gives it, to
 * DescribeActionParam. That function resolves ids through the engine's tables and hands element,
 * sort, rule set and attachment values to helpers. The pieces then become either a labelled text
 * of several lines or one line shaped by the action's name.
 */
#include "app/scripts/action_describe.h"

#include <QString>

#include <algorithm>

#include "app/core/language_texts.h"
#include "app/core/paths.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/object_lists.h"
#include "app/engine/queries.h"
#include "app/scripts/action_catalog.h"
#include "app/scripts/action_families.h"
#include "app/scripts/action_runner.h"

namespace qen {

namespace action_describe_detail {

// Divides the four fields of one attachment source line: 90 blanks and ">", 91 characters in all.
// Case 160 of DescribeActionParam searches for it and skips its whole length, so changing it would
// leave lines already stored unsplit.
const std::string kFileSetSeparator = std::string(90, ' ') + ">";

// A number outside the 32-bit range becomes 0 before it is rounded, so 3000000000 gives 0.
// RecordTitle and the folder and record cases treat 0 as no id.
int32_t Number(const std::string& value) {
  const double n = ccTextToNumber(value);
  if (n < -2147483648.0 || n > 2147483647.0) return 0;
  return RoundToInt32(n);
}

// Without a title host the id itself is the title, so an id of 7 reads "7".
std::string RecordTitle(int32_t id) {
  if (id < 1) return {};
  return QHosts().recordTitle ? QHosts().recordTitle(id) : std::to_string(id);
}

// The value is an element id, a blank and a form id: "12 3" is element 12 of form 3, shown as form
// name, colon and element name. A value without a blank, or one whose form or element is gone,
// gives an empty text.
std::string ElementText(const std::string& value) {
  if (value.find(' ') == std::string::npos) return {};
  const int32_t e = PairFirstNumber(value), f = PairSecondNumber(value);
  const UserForm* form = FindUserForm(f);
  if (!form) return {};
  const FormElement* el = FindFormElement(*form, e);
  return el ? form->name + ": " + el->name : std::string();
}

// The sort fields by name, special fields (a sort by a column of the record list) too; a
// field the form no longer has is left out.
std::string SortText(const std::string& value) {
  const SortSpec sort = neParseSortSpec(value);
  const UserForm* form = FindUserForm(sort.formId);
  std::string out;
  // The key count comes from parsed text, so the loop also stops at six keys whatever the count
  // says.
  for (int i = 0; i < sort.keyCount && i < 6; ++i) {
    const int32_t field = sort.fields[static_cast<size_t>(i)];
    std::string name;
    // Negative numbers are special fields and are named without the form, so they still appear
    // when the form is gone.
    if (field < 0) {
      name = GetSpecialElName(field);
    } else if (const FormElement* el = form ? FindFormElement(*form, field) : nullptr) {
      name = el->name;
    }
    if (name.empty()) continue;
    if (!out.empty()) out += ", ";
    out += name;
    if (sort.descending[static_cast<size_t>(i)]) out += " desc";
  }
  // With no key left to name, language text 1312 stands in for the list.
  return out.empty() ? txtGetBytes(1312, 0) : out;
}

std::string RuleSetText(const std::string& value) {
  if (value.empty()) return {};
  RuleSet rs;
  RuleSetFromText(rs, value, false);
  return DescribeRuleSet(rs);
}

// Builds d1 = word("a", "b") with the word taken from the language texts. An empty value still
// prints as a pair of quotes, so the later arguments keep their positions.
std::string CallForm(const std::string& d1, int text, int sub, std::initializer_list<std::string> values) {
  std::string out = d1 + " = " + txtGetBytes(text, sub) + "(";
  bool first = true;
  for (const std::string& v : values) {
    if (!first) out += ", ";
    out += "\"" + v + "\"";
    first = false;
  }
  return out + ")";
}

}  // namespace action_describe_detail

// The kind in f[1] decides how the argument in f[2] is read, and the result replaces the label in
// f[0]. A kind not listed here keeps the label it came with.
void DescribeAttachmentSource(std::array<std::string, 4>& f) {
  if (f[1] == "current_rec") f[0] = "Current Record";
  else if (f[1] == "file") f[0] = ShortenPath(QString::fromStdString(f[2]), 50).toStdString();
  else if (f[1] == "rec_by_id") f[0] = "Attachments of '" + action_describe_detail::RecordTitle(action_describe_detail::Number(f[2])) + "'";
  else if (f[1] == "recs_by_query") f[0] = "Attachments by query '" + DescribeActionParam(104, f[2]) + "'";
  // A mask of "*" lets every name through and is not mentioned; another mask goes in front, as in
  // "Mask '*.pdf', Current Record".
  if (f[3] != "*") f[0] = "Mask '" + f[3] + "', " + f[0];
}

// The type number comes from the action catalog and decides how the stored value is read. A type
// without a case gives an empty text.
std::string DescribeActionParam(int type, const std::string& value) {
  using namespace action_describe_detail;
  Engine& e = Eng();
  // Read once for the cases whose value is an id; the cases that hold text ignore it.
  const int32_t n = Number(value);
  switch (type) {
    case 1: case 110: case 111: case 112: case 115: case 117: return value;
    case 95: {
      // Cuts at the first colon only, so "a:b:c" gives "b:c".
      const size_t colon = value.find(':');
      return colon == std::string::npos ? std::string() : value.substr(colon + 1);
    }
    case 101:
      // A folder may be given by a variable instead of an id: "variTarget" refers to the variable
      // Target. This test comes first because such a value is no folder id.
      if (value.rfind("vari", 0) == 0) return MakeVarReference(value.substr(4));
      if (n > 0 && e.neIsRootElement(n)) {
        RootRecord folder;
        e.neReadRoot(n, folder);
        return folder.name;
      }
      return {};
    case 102: return n > 0 && e.neIsRecordElement(n) ? RecordTitle(n) : std::string();
    case 103: {
      const UserForm* f = FindUserForm(n);
      return f ? f->name : std::string();
    }
    case 104: {
      const int16_t i = FindQueryIndex(n, true);
      return i >= 0 ? e.HeadData.queries[static_cast<size_t>(i)].name : "???";
    }
    case 105: {
      // The reference must pass this test before the two lookups, since their results go straight
      // into table subscripts.
      if (!e.neIsValidTemplateRef(value)) return {};
      const int32_t fi = e.neFormIndexOfRef(value);
      const int16_t ti = e.neTemplateIndexOfRef(value);
      // A form's slot in FormTable is one above its form index, so index 0 reads slot 1.
      return e.FormTable[static_cast<size_t>(fi) + 1].textTemplates[static_cast<size_t>(ti)].name;
    }
    case 106: case 107:
      // Bounded by the stored count and by the real size of the list, so a count that is too high
      // cannot read past the end.
      for (int16_t i = 0; i < e.HeadData.presetCount && i < static_cast<int16_t>(e.HeadData.presets.size()); ++i)
        if (ParGetNum(e.HeadData.presets[static_cast<size_t>(i)], "id") == n) return ParGet(e.HeadData.presets[static_cast<size_t>(i)], "name");
      return {};
    case 108: case 113: case 114: case 121: case 123: case 132: case 133: return ElementText(value);
    // The formula is stored as character codes and has to be decoded before its source can be
    // found.
    case 109: case 119: return neGetFormulaSource(CharCodesToText(value));
    case 116: return value.size() > 5 ? value.substr(5) : std::string();
    case 120: {
      const double choice = ccTextToNumber(value);
      // Choice 5 carries a variable's name after a four-character lead: "5 - Orders" gives the
      // choice's own text, a colon and "Orders".
      if (choice == 5) return txtGetBytes(473, 0) + ": " + TrimBlanks(value.size() > 4 ? value.substr(4) : "");
      // A damaged file may hold any number here; one beyond the list names no choice.
      if (!(choice >= 0 && choice < 1000)) return {};
      return txtGetBytes(472, static_cast<int32_t>(choice));
    }
    case 122: return "Custom...";
    case 130: return SortText(value);
    case 140:
      for (const LayoutTemplate& t : e.LayoutTemplates)
        if (t.id == n) return t.name;
      return {};
    case 150: return MakeVarReference(value);
    case 152: {
      const int32_t i = FindUserFunction(n);
      return i >= 0 ? e.UserFunctionTable[static_cast<size_t>(i)].name : "???";
    }
    case 160: {
      std::string out;
      size_t start = 0;
      // An empty value has to be excluded here, because 0 <= 0 would otherwise let the loop
      // describe one source that does not exist.
      while (start <= value.size() && !value.empty()) {
        const size_t end = value.find("\r\n", start);
        const std::string line = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::array<std::string, 4> f;
        size_t s = 0;
        // A line with fewer than three separators leaves its remaining fields empty.
        for (size_t k = 0; k < 4; ++k) {
          const size_t cut = line.find(kFileSetSeparator, s);
          f[k] = line.substr(s, cut == std::string::npos ? std::string::npos : cut - s);
          if (cut == std::string::npos) break;
          s = cut + kFileSetSeparator.size();
        }
        DescribeAttachmentSource(f);
        if (!out.empty()) out += "; ";
        out += f[0];
        if (end == std::string::npos) break;
        start = end + 2;
      }
      return out;
    }
    case 161: return RuleSetText(value);
    // Shows the first line only; a value without a line break gives an empty text.
    case 170: {
      const size_t br = value.find("\r\n");
      return br == std::string::npos ? std::string() : value.substr(0, br);
    }
    case 200: return value.size() > 5 ? value.substr(5) : std::string();
    default: return {};
  }
}

// The special one-line shapes apply only to the short form and are tried by action name; an action
// that matches none falls through to the caption with its labelled parameters in parentheses.
std::string DescribeAction(const std::string& action, bool shortForm) {
  using namespace action_describe_detail;
  const ActionRecord a = ParseActionString(action);
  // A script is described by the length of its whole action string, since its text is too long for
  // one line.
  if (a.Name == "script") return FillPlaceholder(txtGetBytes(1793, 1), static_cast<double>(action.size()));
  const ActionCatalogEntry& e = CatalogEntryAt(FindActionCatalogEntry(a.Name));
  const std::string caption = e.Caption.size() > 5 ? e.Caption.substr(5) : std::string();
  // Filled from index 1 so that d[1] is parameter 1, as the catalog counts. Blank parameters show
  // the catalog's text for an empty one.
  std::array<std::string, 5> d;
  for (size_t k = 0; k < 4; ++k)
    d[k + 1] = TrimBlanks(a.Params[k]).empty() ? e.ParamEmptyTexts[k] : DescribeActionParam(e.ParamTypes[k], a.Params[k]);
  if (!shortForm) {
    std::string out = caption + "\r\n";
    for (size_t k = 0; k < 2; ++k)
      if (!e.ParamLabels[k].empty()) out += e.ParamLabels[k] + ": " + d[k + 1] + "\r\n";
    if (!e.ParamLabels[2].empty()) out += e.ParamLabels[2] + ": " + d[3];
    return out;
  }
  const std::string& n = e.Name;
  if (n == "var_math" || n == "var_str") {
    // The form is added in parentheses only when parameter 2 names one that exists.
    const UserForm* f = FindUserForm(action_describe_detail::Number(a.Params[1]));
    if (f) return d[1] + " = " + d[3] + " (" + txtGetBytes(1793, 0) + " " + d[2] + ")";
    return d[1] + " = " + d[3];
  }
  if (n == "var_mathn" || n == "var_strn") return d[1] + " = " + d[2];
  if (n == "var_user") return CallForm(d[1], 1793, 2, {d[2], d[3]});
  if (n == "var_list") return CallForm(d[1], 1793, 3, {d[2], d[3], d[4]});
  if (n == "var_date") return CallForm(d[1], 1793, 4, {d[2], d[3], d[4]});
  if (n == "var_root") return CallForm(d[1], 1794, 4, {d[2]});
  if (n == "var_query") return CallForm(d[1], 1794, 0, {d[2]});
  if (n == "var_mmr") return CallForm(d[1], 1794, 1, {d[2], d[3]});
  if (n == "var_rset_filter") return CallForm(d[1], 1794, 2, {d[2], d[3]});
  if (n == "var_input_rset") return CallForm(d[1], 1794, 3, {d[2], d[3]});
  if (n == "var_rset_input") return CallForm(d[1], 1794, 5, {d[2], d[3]});
  if (n == "var_openfile") return CallForm(d[1], 1794, 6, {d[2], d[3]});
  if (n == "var_form") return d[1] + "... = " + txtGetBytes(1793, 5) + "(" + d[2] + ")";
  // Parameter 1 is the function's id, so its arguments start at index 1 of the array.
  if (n == "ufunction") {
    ActionParams args;
    for (size_t k = 0; k < 5; ++k) args[k] = a.Params[k];
    return DescribeUserFunction(FindUserFunction(action_describe_detail::Number(a.Params[0])), 1, args);
  }
  if (n == "textformula" || n == "formula") {
    std::string d1 = d[1];
    ReplaceText(d1, ": ", ": [", false);
    const std::string d2 = n == "textformula" ? "\"" + d[2] + "\"" : d[2];
    return d1.find('[') != std::string::npos ? d1 + "] = " + d2 : "??? = " + d2;
  }
  std::string out = caption + " (";
  for (size_t k = 0; k < 4; ++k) {
    if (e.ParamLabels[k].empty()) continue;
    if (k > 0) out += ", ";
    // Here the function's id sits in parameter k + 1, so its arguments start right after it: for k
    // = 1 they begin at index 2.
    if (e.ParamTypes[k] == 152) {
      ActionParams args;
      for (size_t j = 0; j < 5; ++j) args[j] = a.Params[j];
      out += DescribeUserFunction(FindUserFunction(action_describe_detail::Number(a.Params[k])), static_cast<int>(k) + 1, args);
    } else {
      out += d[k + 1];
    }
  }
  return out + ")";
}

}  // namespace qen
