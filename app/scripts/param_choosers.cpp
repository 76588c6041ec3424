// ChooseActionParamValue: the chooser of one action parameter value by its type.
#include "app/core/language_texts.h"
#include "app/core/paths.h"
#include "app/core/settings.h"
#include "app/core/text_helpers.h"
#include "app/core/text_lookup.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/scripts/action_families.h"
#include "app/scripts/param_values.h"
#include "app/scripts/script_hosts.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"

namespace qen {

namespace param_choosers_detail {

// Writes the bytes as numbers joined by colons, the form type 109 and 119 values are stored in:
// "AB" becomes "65:66", and empty text stays empty. The unsigned loop variable keeps bytes above
// 127 from turning negative.
std::string CodesOf(const std::string& text) {
  std::string out;
  for (unsigned char c : text) out += (out.empty() ? "" : ":") + std::to_string(c);
  return out;
}

// Nullopt means cancelled, which differs from an empty answer: the callers' value_or(value) keeps
// the old value on cancel but accepts "" as a new one.
std::optional<std::string> Ask(const std::string& prompt, const std::string& value) {
  // The prompt, the value and the answer are the database's texts, in its code page.
  const auto answer = platform::dialogs::Prompt(QString(), platform::codepage::Q(prompt), platform::codepage::Q(value));
  if (!answer) return std::nullopt;
  return platform::codepage::B(*answer);
}

// The form of a reference value: a plain form id, or an element reference's form.
int32_t ReferenceForm(const std::string& reference) {
  Engine& e = Eng();
  // The plain reading is tried first. When it fails, a reference such as "12 5" is tested as form
  // 5, and 0 is returned if there is no such form.
  if (ccIsNumberText(TrimBlanks(reference), true) && e.neFormExists(ParamNumber(reference))) return ParamNumber(reference);
  const int32_t second = PairSecondNumber(reference);
  return e.neFormExists(second) ? second : 0;
}

const char* ElementFilter(int type) {
  switch (type) {
    case 108: return "simple";
    case 112: return "editable";
    case 113: return "editable+mr";
    case 114: return "mr";
    case 121: return "onlyrel";
    case 123: return "root_field";
    case 132: return "spelltext";
    default: return "image";
  }
}

// A form given by the context is used without asking. Otherwise the user picks one, with the
// current form as the starting point.
int32_t ChooserForm(const ParamChoosers& c, int32_t current, bool& cancelled) {
  cancelled = false;
  const int32_t context = c.contextFormId ? c.contextFormId() : 0;
  if (context >= 1) return context;
  if (!c.pickForm) {
    // Without a form chooser nothing can be picked, so the caller is told to keep its value, just
    // as after a cancel.
    cancelled = true;
    return 0;
  }
  const std::optional<int32_t> form = c.pickForm(current, std::string());
  cancelled = !form;
  return form.value_or(0);
}

}  // namespace param_choosers_detail

// The hooks can be unset, so each is tested before use; without one the value stays, or a plain
// prompt takes its place where the value is simple text.
std::string ChooseActionParamValue(int type, const std::string& value, const std::string& choices,
                                   const std::string& reference) {
  using namespace param_choosers_detail;
  const ParamChoosers& c = SHosts().choosers;
  const int32_t n = ParamNumber(value);
  // Turns a picked id into parameter text and keeps the old value when nothing was picked.
  auto id = [&value](const std::optional<int32_t>& chosen) { return chosen ? std::to_string(*chosen) : value; };
  switch (type) {
    case 1: return Ask(txtGetBytes(499, 0), value).value_or(value);
    case 95: {
      if (!c.pickTextOutStyle) return value;
      // The value has the form "3:name". The number before the colon preselects style 3; without a
      // colon the chooser starts at 0.
      const size_t colon = value.find(':');
      const int32_t current = colon == std::string::npos ? 0 : ParamNumber(value.substr(0, colon));
      const std::optional<int32_t> i = c.pickTextOutStyle(reference, current);
      if (!i) return value;
      return std::to_string(*i) + ":" + (c.textOutStyleName ? c.textOutStyleName(reference, *i) : std::string());
    }
    // The hook answers with text and not an id, because a folder parameter can also name a
    // variable, which ResolveFolderIdParam recognises by "vari".
    case 101: return c.pickFolderOrVar ? c.pickFolderOrVar(n).value_or(value) : value;
    case 102: return c.pickRecord ? id(c.pickRecord(n)) : value;
    case 103: return c.pickForm ? id(c.pickForm(n, std::string())) : value;
    case 104: return c.pickQuery ? id(c.pickQuery(n)) : value;
    case 105: return c.pickTextTemplate ? c.pickTextTemplate(value).value_or(value) : value;
    case 106: case 107: return c.choosePreset ? id(c.choosePreset(type == 106, n)) : value;
    case 108: case 113: case 114: case 121: case 123: case 132: case 133: {
      bool cancelled = false;
      // The value is an element id, a blank and a form id, so the second number preselects the
      // form and the first the element.
      const int32_t form = ChooserForm(c, PairSecondNumber(value), cancelled);
      if (cancelled || !c.pickElement) return value;
      const std::optional<int32_t> el = c.pickElement(form, PairFirstNumber(value), ElementFilter(type));
      // Written in the order the Pair functions read it: element 12 of form 5 becomes "12 5".
      return el ? std::to_string(*el) + " " + std::to_string(form) : value;
    }
    case 109: case 119: {
      if (!c.editFormula) return value;
      // The editor works on readable text, so the codes are decoded for it and its answer is
      // encoded again. Type 119 has no form and passes 0.
      const std::optional<std::string> f = c.editFormula(CharCodesToText(value), type == 109 ? ReferenceForm(reference) : 0, false);
      return f ? CodesOf(*f) : value;
    }
    case 110: case 111: {
      const std::string filter = type == 110 ? std::string("*.*") : DatabaseFileFilter();
      // Without the browse hook the user can still type the path into a plain prompt.
      if (!c.askTextWithBrowse) return Ask(txtGetBytes(499, 0), value).value_or(value);
      return c.askTextWithBrowse(txtGetBytes(499, 0), value, filter).value_or(value);
    }
    case 112: {
      // The value is the database's text; the dialog speaks the file system's names.
      const QString path = ShowSaveFileDialog(QStringLiteral("*.*"), QString(), platform::codepage::Q(value), false);
      // The dialog reports a cancel as the text "cancel" or as an empty path; both keep the old
      // value.
      return path == "cancel" || path.isEmpty() ? value : platform::codepage::B(path);
    }
    case 115: case 117:
      return c.editTextFormula ? c.editTextFormula(value, type == 115 ? ReferenceForm(reference) : 0).value_or(value) : value;
    case 116: {
      bool cancelled = false;
      // The first five characters hold the form id, filled up with blanks, and the formula
      // follows: "12   [x]" is form 12 with the formula "[x]". ResolveForm-like readers depend on
      // that width.
      const int32_t form = ChooserForm(c, ParamNumber(value.substr(0, 5)), cancelled);
      if (cancelled) return value;
      std::string head = std::to_string(form);
      if (head.size() < 5) head += std::string(5 - head.size(), ' ');
      const std::string text = value.size() > 5 ? value.substr(5) : std::string();
      // Cancelling the formula editor keeps the old formula, but the form picked just before is
      // still written in front of it.
      return head + (c.editTextFormula ? c.editTextFormula(text, form).value_or(text) : text);
    }
    case 120: {
      if (!c.pickFromList) return value;
      std::vector<std::string> items;
      for (int i = 0; i < 8; ++i) items.push_back(txtGetBytes(472, i));
      const std::optional<int32_t> i = c.pickFromList(items, static_cast<int32_t>(ccTextToNumber(value)));
      if (!i) return value;
      // Choice 5 alone carries a text of its own, as in "5 - text"; the other choices are stored
      // as the bare number. Cancelling the text question leaves "5 - " with nothing after it.
      if (*i != 5) return std::to_string(*i);
      const std::string text = c.askTextWithVars ? c.askTextWithVars(std::string(), std::string()).value_or(std::string()) : std::string();
      return "5 - " + text;
    }
    case 122: {
      if (!c.editRecordInputOptions) return value;
      // The options are stored in Base64, so they are decoded for the editor and encoded again
      // afterwards.
      const std::optional<std::string> o = c.editRecordInputOptions(Base64Decode(value));
      return o ? Base64Encode(*o) : value;
    }
    case 130: {
      if (!c.pickForm) return std::string();
      const std::optional<int32_t> form = c.pickForm(ParamNumber(value), txtGetBytes(1315, 0));
      // Cancelling the form, or picking -1, clears the parameter. A cancel in the sort order step
      // after it gives the old value back.
      if (!form || *form == -1) return std::string();
      return c.pickSortOrder ? c.pickSortOrder(value, *form).value_or(value) : value;
    }
    case 140: return c.pickLayoutTemplate ? id(c.pickLayoutTemplate(n)) : value;
    case 150: return c.askTextWithVars ? c.askTextWithVars(value, std::string()).value_or(value) : Ask(std::string(), value).value_or(value);
    case 152: return c.pickUserFunction ? id(c.pickUserFunction(n)) : value;
    case 160: return c.editFileList ? c.editFileList(value).value_or(value) : value;
    case 161: return c.editRuleSet ? c.editRuleSet(value).value_or(value) : value;
    // This hook returns plain text and no optional, so what a cancel yields is up to the hook.
    case 170: return c.pickMailFolder ? c.pickMailFolder(value) : Ask("Folder", value).value_or(value);
    // The one type that uses the choices argument.
    case 200: return c.pickCodedItem ? c.pickCodedItem(choices, value).value_or(value) : value;
    default: return std::string();
  }
}

}  // namespace qen
