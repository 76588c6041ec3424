// Lookups over the forms of the open database.
#include "app/engine/form_lookups.h"

#include <algorithm>
#include <string>

#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/record_operations.h"
#include "app/core/conversions/number_text.h"

namespace qen::runforms {

namespace form_lookups_detail {

// Answers questions about the forms held by the engine: callers give an id or a 0-based position
// and get back an index, a copy or a text. FormAt turns a position into a table slot, one higher,
// and gives null outside the range, which the functions taking a form index turn into 0. Others
// work directly on the UserForm they are handed, with ElementCount keeping loops inside its
// vector. frSetElFormula is the one function here that changes a form.
const UserForm* FormAt(int32_t formIndex) {
  const Engine& e = Eng();
  if (formIndex < 0 || formIndex >= e.HeadData.formCount || formIndex >= kMaxForms) return nullptr;
  return &e.FormTable[static_cast<size_t>(formIndex) + 1];
}

// The smaller of stored count and vector size rules, and a negative count becomes 0. The spare
// slot that loading leaves after the last element is thus skipped: 3 elements in a vector of 4
// give 3.
int ElementCount(const UserForm& form) {
  return std::min<int>(std::max<int>(form.elementCount, 0), static_cast<int>(form.elements.size()));
}

}  // namespace form_lookups_detail

using namespace form_lookups_detail;

int32_t frFindForm(int32_t formId) { return Eng().FindFormIndex(formId); }

int32_t ShownFolderFormId() {
  const Engine& e = Eng();
  if (e.NoDatabaseOpen || e.RootNow.id <= 0) return 0;
  // The shown record decides first, but it must belong to a known form and lie in the folder,
  // either as its home folder or by the membership search. The cheap comparison runs first and
  // spares that search.
  if (e.RecordNow.id > 0 && e.FindFormIndex(e.RecordNow.formId) >= 0 &&
      (e.RecordNow.folderId == e.RootNow.id || FindRecordInFolder(e.RecordNow.id, e.RootNow) >= 0))
    return e.RecordNow.formId;
  // A folder's sheet of 1 to 999 names a form, whose own sheet the folder shows (the
  // folders of a house the new-database wizard makes are so).
  if (e.RootNow.sheetId >= 1 && e.RootNow.sheetId <= 999)
    return e.FindFormIndex(e.RootNow.sheetId) >= 0 ? e.RootNow.sheetId : 0;
  const DatabaseHead& h = e.HeadData;
  for (int i = 0; i < h.sheetCount && i < static_cast<int>(h.sheets.size()); ++i) {
    const std::string& sheet = h.sheets[static_cast<size_t>(i)];
    // The first sheet with the folder's id settles the answer: if its form is unknown the result
    // is 0, and later sheets are not tried.
    if (static_cast<int32_t>(ccTextToNumber(ParGet(sheet, "ts_id"))) != e.RootNow.sheetId) continue;
    const int32_t formId = static_cast<int32_t>(ccTextToNumber(ParGet(sheet, "ts_form_id")));
    return e.FindFormIndex(formId) >= 0 ? formId : 0;
  }
  return 0;
}

int16_t frFindEl(int32_t elementId, const UserForm& form) {
  for (int i = 0; i < ElementCount(form); ++i)
    if (form.elements[static_cast<size_t>(i)].id == elementId) return static_cast<int16_t>(i);
  return -1;
}

FormElement frGetEl(const UserForm& form, int32_t elementId) {
  const int16_t i = frFindEl(elementId, form);
  if (i >= 0) return form.elements[static_cast<size_t>(i)];
  FormElement none;
  none.kind = kElLabel;
  none.font.name.clear();
  none.font.size = 0;
  return none;
}

std::string frGetElName(int32_t elementId, int32_t formId) {
  const UserForm* form = FormAt(frFindForm(formId));
  if (!form) return "???";
  const int16_t i = frFindEl(elementId, *form);
  return i < 0 ? "???" : form->elements[static_cast<size_t>(i)].name;
}

void frGetElKindPos(int32_t elementId, const UserForm& form, int16_t& kind, int16_t& controlIndex) {
  const int16_t i = frFindEl(elementId, form);
  if (i < 0) {
    kind = -1;
    controlIndex = -1;
    return;
  }
  kind = form.elements[static_cast<size_t>(i)].kind;
  // The control index is counted in the open database's form with this id, not in the form passed
  // in, so both must hold their elements in the same order.
  controlIndex = frGetCtlByEl(frFindForm(form.id), kind, i);
}

int16_t frCountElsOfKind(int32_t formIndex, int16_t kind) {
  const UserForm* form = FormAt(formIndex);
  if (!form) return 0;
  int16_t n = 0;
  for (int i = 0; i < ElementCount(*form); ++i)
    if (form->elements[static_cast<size_t>(i)].kind == kind) ++n;
  return n;
}

int16_t frGetElByCtl(int32_t formIndex, int16_t kind, int16_t controlIndex) {
  const UserForm* form = FormAt(formIndex);
  if (!form) return 0;
  int16_t counter = 0;
  for (int i = 0; i < ElementCount(*form); ++i) {
    if (form->elements[static_cast<size_t>(i)].kind != kind) continue;
    // Controls are numbered per kind in element order: with kinds 1, 0, 1, control 1 of kind 1 is
    // element 2. frGetCtlByEl is the reverse and gives 1 for element 2.
    if (counter == controlIndex) return static_cast<int16_t>(i);
    ++counter;
  }
  return 0;
}

int16_t frGetCtlByEl(int32_t formIndex, int16_t kind, int16_t elementIndex) {
  const UserForm* form = FormAt(formIndex);
  if (!form || elementIndex < 0 || elementIndex >= ElementCount(*form)) return 0;
  if (form->elements[static_cast<size_t>(elementIndex)].kind != kind) return 0;
  int16_t before = 0;
  for (int i = 0; i < elementIndex; ++i)
    if (form->elements[static_cast<size_t>(i)].kind == kind) ++before;
  return before;
}

int16_t frFindFormPart(int32_t formIndex, int32_t partId) {
  const UserForm* form = FormAt(formIndex);
  if (!form) return 0;
  const int n = std::min<int>(std::max<int>(form->sheetCount, 0), static_cast<int>(form->sheets.size()));
  for (int i = 0; i < n; ++i)
    if (form->sheets[static_cast<size_t>(i)].id == partId) return static_cast<int16_t>(i);
  return 0;
}

std::string frGetElFormula(const UserForm& form, int32_t elementId) {
  const size_t n = std::min({static_cast<size_t>(std::max<int16_t>(form.formulaCount, 0)), form.formulaIds.size(),
                             form.formulaTexts.size()});
  for (size_t j = 0; j < n; ++j)
    if (form.formulaIds[j] == elementId) return form.formulaTexts[j];
  return std::string();
}

void frSetElFormula(UserForm& form, int32_t elementId, const std::string& text) {
  // The count, not the vector size, marks the end of the list, because loading leaves a spare
  // slot. With 2 formulas in vectors of 3, a new one goes to index 2 and the count becomes 3. An
  // empty text is stored like another and removes nothing.
  const size_t n = static_cast<size_t>(std::max<int16_t>(form.formulaCount, 0));
  for (size_t j = 0; j < n && j < form.formulaIds.size(); ++j) {
    if (form.formulaIds[j] != elementId) continue;
    if (form.formulaTexts.size() <= j) form.formulaTexts.resize(j + 1);
    form.formulaTexts[j] = text;
    return;
  }
  if (form.formulaIds.size() < n + 1) form.formulaIds.resize(n + 1);
  if (form.formulaTexts.size() < n + 1) form.formulaTexts.resize(n + 1);
  form.formulaIds[n] = elementId;
  form.formulaTexts[n] = text;
  form.formulaCount = static_cast<int16_t>(n + 1);
}

std::string frGetFormSignature(const UserForm& form) {
  std::string signature;
  for (int i = 0; i < ElementCount(form); ++i) {
    const FormElement& el = form.elements[static_cast<size_t>(i)];
    // The position is part of the text, so reordering elements changes the signature, while a new
    // size, colour or property does not.
    signature += "*" + std::to_string(el.id) + std::to_string(el.kind) + el.name + std::to_string(i);
  }
  return signature;
}

std::string frGetTextLine(const std::string& text, int32_t n) {
  int32_t line = 0;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool last = i + 1 == text.size();
    if (text[i] != '\r' && !last) continue;
    // A last line without CR ends after its final character, others end before the CR.
    const size_t end = last && text[i] != '\r' ? i + 1 : i;
    if (line == n) return end > start ? text.substr(start, end - start) : std::string();
    ++line;
    start = i + 2;
  }
  return std::string();
}

}  // namespace qen::runforms
