// The designer's editing model over the forms of the open database.
#include "app/designer/design_model.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <set>

#include "app/commands/action_editor.h"
#include "app/commands/dialog_state.h"
#include "app/commands/element_picker.h"
#include "app/commands/engine_commands.h"
#include "app/commands/launchers.h"
#include "app/commands/list_picker.h"
#include "app/commands/pickers.h"
#include "app/commands/value_dialogs.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/core/text_helpers.h"
#include "app/designer/design_geometry.h"
#include "app/engine/engine.h"
#include "app/engine/object_lists.h"
#include "app/engine/picture_library.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/core/conversions/number_text.h"
#include "app/layout/layout_tables.h"
#include "app/sheets/sheet_defaults.h"
#include "platform/codepage/codepage.h"

namespace qen::designer {

using platform::codepage::B;
using platform::codepage::Q;

namespace design_model_detail {

// The stored text becomes a whole number by a cast, so a fraction is cut off toward zero: "3.9"
// would count as 3.
int Num(const FormElement& el, const char* key) { return static_cast<int>(ccTextToNumber(ParGet(el.props, key))); }

// DeleteFormEl asks for confirmation only for kinds that pass this test; labels, action elements,
// shapes and images go without a question.
bool HoldsValue(int kind) {
  return kind != kElLabel && kind != kElActionButton && kind != kElActionText && kind != kElShape && kind != kElImage;
}

// The vector and the 16-bit counter describe the same list, so this has to follow each push, pop
// or resize of elements. The cast stays in range because CanAddElOfKind limits the size of the
// whole form.
void SetCount(UserForm& form) { form.elementCount = static_cast<int16_t>(form.elements.size()); }

// The first text field of the form (control index 0 among the text fields); 0 when none.
int32_t FirstTextFieldId(const UserForm& form) {
  for (const FormElement& el : form.elements)
    if (el.kind == kElText) return el.id;
  return 0;
}

}  // namespace design_model_detail

using namespace design_model_detail;

// Form indexes count from 0 while FormTable keeps its forms from slot 1, so index 0 is slot 1 and
// index 3 is slot 4. A negative index or one past the open forms gives null, which the callers use
// as their range check.
UserForm* FormAt(int formIndex) {
  Engine& e = Eng();
  if (formIndex < 0 || formIndex >= e.HeadData.formCount || formIndex >= kMaxForms) return nullptr;
  return &e.FormTable[static_cast<size_t>(formIndex) + 1];
}

// The counter wins over the vector. With a count of 3 and 5 stored elements the last 2 are
// dropped; with a count of 5 and 3 elements, 2 default ones are appended. A negative count empties
// the list.
void NormaliseElements(UserForm& form) {
  const int n = std::max<int>(form.elementCount, 0);
  form.elements.resize(static_cast<size_t>(n));
}

int CountElementsOfKind(const UserForm& form, int kind) {
  return static_cast<int>(std::count_if(form.elements.begin(), form.elements.end(),
                                        [kind](const FormElement& el) { return el.kind == kind; }));
}

// Returns the position of the first element with this id, or -1. Positions shift when elements are
// deleted, so references between elements are kept as ids and looked up here.
int FindElementIndex(const UserForm& form, int32_t elementId) {
  for (size_t i = 0; i < form.elements.size(); ++i)
    if (form.elements[i].id == elementId) return static_cast<int>(i);
  return -1;
}

// Both limits are tested against the number after adding, so a form that holds exactly the limit
// of a kind refuses one more. With silent set the answer is the same but no message appears. An
// invalid form index refuses without a message.
bool CanAddElOfKind(int formIndex, int kind, bool silent, int adding) {
  const UserForm* form = FormAt(formIndex);
  if (!form) return false;
  if (CountElementsOfKind(*form, kind) + adding > kMaxElementsOfKind) {
    if (!silent) ShowMessageBox(FillPlaceholder(txtGet(530), QStringLiteral("10000")), kMbWarning);
    return false;
  }
  // The element count is a 16-bit number in the file: the whole form has a limit too.
  if (static_cast<int64_t>(form->elements.size()) + adding > kMaxElementsOfForm) {
    if (!silent) ShowMessageBox(FillPlaceholder(txtGet(530), QStringLiteral("32767")), kMbWarning);
    return false;
  }
  return true;
}

// Each question returns an empty optional when the user cancels, and CreateDesignEl then gives up
// the whole element. The dialogs report cancelling through separate state, so that state is read
// right after the dialog returns.
CreationQuestions DefaultQuestions() {
  CreationQuestions q;
  q.name = []() -> std::optional<std::string> { return AskText(B(txtGet(503)), std::string(), false); };
  q.targetForm = [](int32_t) -> std::optional<int32_t> {
    const int32_t id = PickForm(0, B(txtGet(190, 4)), std::string());
    // An id of zero or below counts as cancelled too, because the caller writes the id into the
    // element as its target form.
    if (ListPickerCancel() == "1" || id <= 0) return std::nullopt;
    return id;
  };
  q.relationElement = [](int32_t formId) -> std::optional<int32_t> {
    const int32_t id = PickFormElement(formId, 0, B(txtGet(192, 1)), std::string(), "onlyrel", -1);
    // The picker has two ways to end without a choice: "2" is followed by a message, while "1" is
    // the user's own cancel and stays silent.
    if (ListPickerCancel() == "2") {
      ShowMessageBox(txtGet(191, 1), kMbWarning);
      return std::nullopt;
    }
    if (ListPickerCancel() == "1") return std::nullopt;
    return id;
  };
  q.fieldOfForm = [](int32_t formId) -> std::optional<int32_t> {
    const int32_t id = PickFormElement(formId, 0, B(txtGet(190, 5)), std::string(), std::string(), -1);
    if (ListPickerCancel() == "1") return std::nullopt;
    return id;
  };
  q.gridColumns = [](const std::string& props) -> std::optional<std::string> {
    const std::string sheet = PickTableSheetColumn(props);
    if (Dialogs().gInputCtlCancel) return std::nullopt;
    return sheet;
  };
  q.picture = []() -> std::optional<std::string> {
    const std::string key = PickPicture(std::string());
    // This picker has no separate cancel state here; an empty key stands for no choice.
    if (key.empty()) return std::nullopt;
    return key;
  };
  q.action = [](int32_t formId) -> std::optional<std::string> {
    std::string filter;
    const std::string text = EditAction(std::string(), formId, filter, std::string());
    if (ActionEditCancel() == "1") return std::nullopt;
    return text;
  };
  return q;
}

// The set is built on the first call and handed out by reference, so a caller can replace single
// questions and CreateDesignEl will use the replacements from then on.
CreationQuestions& Questions() {
  static CreationQuestions questions = DefaultQuestions();
  return questions;
}

// Returns the index of the new element, or -1 when the form or kind is invalid, a limit is reached
// or a question is cancelled. With quiet set no question is asked and the name stays as the engine
// initialised it; AddLabelFor relies on this and sets the name itself afterwards.
int CreateDesignEl(int formIndex, int16_t kind, double x, double y, bool quiet, int16_t subKind, int32_t partId) {
  UserForm* form = FormAt(formIndex);
  if (!form || kind < 0 || kind > kElImage) return -1;
  NormaliseElements(*form);
  if (!CanAddElOfKind(formIndex, kind, false)) return -1;
  const size_t n = form->elements.size();
  // The engine fills slot n inside the form's own list, so the list has to match its counter
  // before this call.
  Eng().neInitFormElement(formIndex, static_cast<int>(n), kind);
  // Until it is complete the new element is not part of the form.
  FormElement el = form->elements[n];
  // The slot is taken off again while the questions run. Any return of -1 below therefore leaves
  // the element list and its count as they were.
  form->elements.resize(n);
  el.left = RoundTwips(x);
  el.top = RoundTwips(y);
  CreationQuestions& q = Questions();
  if (!quiet) {
    if (subKind >= 0 && kind == kElText) ParSet(el.props, "ttype", std::to_string(subKind));
    if (subKind >= 0 && kind == kElButton) {
      if (subKind == 3) {
        // A question without a function behind it counts as cancelled. Only the name question
        // differs: without one the name is empty and the fallback name applies.
        const auto target = q.targetForm ? q.targetForm(form->id) : std::nullopt;
        if (!target) return -1;
        const UserForm* t = FormAt(Eng().FindFormIndex(*target));
        ParSet(el.props, "rel_root", "3");
        ParSet(el.props, "rel_rectype", std::to_string(*target));
        // The target form's main field becomes the related field. If the form is not found, FormAt
        // gives null and 0 is stored.
        ParSet(el.props, "rel_recfield", std::to_string(t ? t->mainFieldId : 0));
      } else if (subKind == 4) {
        const auto rel = q.relationElement ? q.relationElement(form->id) : std::nullopt;
        if (!rel) return -1;
        const int ri = FindElementIndex(*form, *rel);
        // The chosen relation element names the form it leads to in rel_rectype, and the field is
        // then picked from that form. If the relation element is not in this form, 0 is passed on.
        const int32_t target = ri >= 0 ? Num(form->elements[static_cast<size_t>(ri)], "rel_rectype") : 0;
        const auto field = q.fieldOfForm ? q.fieldOfForm(target) : std::nullopt;
        if (!field) return -1;
        ParSet(el.props, "rel2_rel", std::to_string(*rel));
        ParSet(el.props, "rel2_field", std::to_string(*field));
      }
      ParSet(el.props, "doing", std::to_string(subKind));
    }
    if (kind == kElRelatedGrid) {
      const auto target = q.targetForm ? q.targetForm(form->id) : std::nullopt;
      if (!target) return -1;
      ParSet(el.props, "rel_root", "3");
      ParSet(el.props, "rel_rectype", std::to_string(*target));
      std::string sheetName = "N-N-M";
      // The defaults for the target form are set in the properties first, because the column
      // question receives the whole property string as its starting point.
      tsSetDefaults(el.props, *target, 0, 1, sheetName);
      const auto sheet = q.gridColumns ? q.gridColumns(el.props) : std::nullopt;
      if (!sheet) return -1;
      // The answer replaces the entire property string, not just the columns, so whatever
      // gridColumns returns must also carry rel_root and rel_rectype.
      el.props = *sheet;
    }
    if (kind == kElImage) {
      const auto key = q.picture ? q.picture() : std::nullopt;
      if (!key || key->empty()) return -1;
      ParSet(el.props, "stim_pic", *key);
    }
    if (kind == kElActionButton || kind == kElActionText) {
      const auto action = q.action ? q.action(form->id) : std::nullopt;
      if (!action) return -1;
      ParSet(el.props, "action", *action);
    }
    if (kind != kElImage) {
      const auto name = q.name ? q.name() : std::optional<std::string>(std::string());
      if (!name) return -1;
      el.name = *name;
    }
    // Images are never asked for a name and other kinds may be left empty; both get a name from
    // their id, so id 35 becomes "Field 35".
    if (el.name.empty()) el.name = "Field " + std::to_string(el.id);
  }
  // On a form without parts the element always gets 0, whatever partId was passed. AddFormPart
  // later moves such elements onto the first part.
  el.sheetId = form->sheetCount > 0 ? partId : 0;
  form->elements.push_back(el);
  SetCount(*form);
  if (subKind == 2 && kind == kElText) {
    // A formula field gets its (empty) entry in the form's formula list.
    bool found = false;
    // The loop is bounded by the counter and by the vector, since the two may differ in length.
    for (int i = 0; i < form->formulaCount && i < static_cast<int>(form->formulaIds.size()); ++i)
      if (form->formulaIds[static_cast<size_t>(i)] == el.id) found = true;
    if (!found) {
      // Ids and texts are parallel lists, so both are cut or padded to the counter before the new
      // pair is appended. With a count of 2, two ids and one text, the texts grow to 2 and the new
      // id and text both land at index 2.
      form->formulaIds.resize(static_cast<size_t>(form->formulaCount));
      form->formulaTexts.resize(static_cast<size_t>(form->formulaCount));
      form->formulaIds.push_back(el.id);
      form->formulaTexts.emplace_back();
      ++form->formulaCount;
    }
  }
  return static_cast<int>(form->elements.size()) - 1;
}

// The label goes 1500 twips to the left of its element at the same height, but not past the left
// edge: an element at 2000 gets its label at 500, one at 900 gets it at 0. Returns the label's
// index, or -1 when it could not be created.
int AddLabelFor(int formIndex, int elementIndex, int32_t partId) {
  const UserForm* form = FormAt(formIndex);
  if (!form || elementIndex < 0 || elementIndex >= static_cast<int>(form->elements.size())) return -1;
  // A copy is needed, because creating the label grows the element list and may move its storage,
  // which would leave a reference dangling.
  const FormElement el = form->elements[static_cast<size_t>(elementIndex)];
  // The label follows its element onto the same part; the given partId is used only when the
  // element has none.
  const int index = CreateDesignEl(formIndex, kElLabel, std::max(0, el.left - 1500), el.top, true, -1,
                                   el.sheetId != 0 ? el.sheetId : partId);
  if (index >= 0) FormAt(formIndex)->elements[static_cast<size_t>(index)].name = el.name + ":";
  return index;
}

// Translates a button key into the arguments for CreateDesignEl. An unknown key returns false and
// leaves out untouched.
bool ElementButtonOfKey(const std::string& key, ElementButton& out) {
  struct Row {
    const char* key;
    int16_t kind, subKind;
    bool quiet;
  };
  // The digit in a key is not the subkind: "elma2" gives kind 2 with subkind 5, and "elma3" gives
  // subkind 2. A subkind of -1 means none, so neither ttype nor doing is written. Only "elmb11"
  // creates its element without questions.
  static constexpr Row kRows[] = {
      {"elma0", 2, 0, false},   {"elma1", 2, 1, false},  {"elma2", 2, 5, false},  {"elma3", 2, 2, false},
      {"elma4", 2, 3, false},   {"elma5", 2, 4, false},  {"elmb0", 1, -1, false}, {"elmb1", 4, -1, false},
      {"elmb2", 6, -1, false},  {"elmb3", 0, -1, false}, {"elmb4", 5, -1, false}, {"elmb5", 7, -1, false},
      {"elmb6", 8, -1, false},  {"elmb7", 10, -1, false}, {"elmb11", 11, -1, true}, {"elmb12", 12, -1, false},
      {"elmb13", 3, 5, false},  {"elmc0", 3, 0, false},  {"elmc1", 3, 1, false},  {"elmc2", 3, 3, false},
      {"elmc3", 3, 4, false},   {"elmc4", 3, 6, false},  {"elmc5", 9, -1, false},
  };
  for (const Row& r : kRows) {
    if (key == r.key) {
      out = {r.kind, r.subKind, r.quiet};
      return true;
    }
  }
  return false;
}

// Text fields and buttons are told apart further by their stored ttype or doing number; an unknown
// number or kind falls back to "b0".
std::string GetElIconKey(const FormElement& el) {
  switch (el.kind) {
    case kElPicture: return "2i";
    case kElLabel: return "2l";
    case kElText:
      switch (Num(el, "ttype")) {
        case 0: return "2text";
        case 1: return "2pass";
        case 5: return "2number";
        case 2: return "2formula";
        case 3: return "2date";
        case 4: return "2time";
        default: return "b0";
      }
    case kElButton:
      switch (Num(el, "doing")) {
        case 0: return "2mail";
        case 1:
        case 2: return "2url";
        case 3: return "rel1";
        case 4: return "rel0";
        case 5: return "2id";
        case 6: return "rootid";
        default: return "b0";
      }
    case kElCombo: return "2c";
    case kElCheck: return "2f";
    case kElMultiLine: return "2m";
    case kElList: return "2p";
    case kElActionButton: return "rb";
    case kElRelatedGrid: return "rel2";
    case kElActionText: return "addat";
    case kElShape: return "addgr";
    case kElImage: return "stim";
    default: return "b0";
  }
}

// Returns copies, so they stay valid when the form changes afterwards. Duplicates and invalid
// indexes are dropped and the form's order is kept: {4, 1, 4} gives elements 1 and 4.
std::vector<FormElement> CopyDesignEls(int formIndex, const std::vector<int>& elementIndexes) {
  std::vector<FormElement> out;
  const UserForm* form = FormAt(formIndex);
  if (!form) return out;
  std::vector<int> sorted = elementIndexes;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  for (int i : sorted)
    if (i >= 0 && i < static_cast<int>(form->elements.size())) out.push_back(form->elements[static_cast<size_t>(i)]);
  return out;
}

// Returns the ids of the elements that stayed in the form. The ids, not the indexes, are the
// lasting handle, since later deletions rearrange the list.
std::vector<int32_t> PasteDesignEls(int formIndex, const std::vector<FormElement>& clipboard, int32_t partId) {
  std::vector<int32_t> pasted;
  UserForm* form = FormAt(formIndex);
  if (!form) return pasted;
  NormaliseElements(*form);
  for (const FormElement& copy : clipboard) {
    // Reaching a limit ends the whole paste, so one message appears instead of one per element.
    // Elements pasted before that remain.
    if (!CanAddElOfKind(formIndex, copy.kind, false)) break;
    const size_t n = form->elements.size();
    Eng().neInitFormElement(formIndex, static_cast<int>(n), copy.kind);
    // The engine is asked for a new element only to obtain an unused id; the rest of the slot is
    // overwritten by the copy.
    const int32_t fresh = form->elements[n].id;
    FormElement el = copy;
    bool taken = false;
    // Slot n is left out of the search because it still holds the fresh element. The copy keeps
    // its own id when that is free in this form.
    for (size_t i = 0; i < n; ++i) taken = taken || form->elements[i].id == el.id;
    if (taken) el.id = fresh;
    // A kept id may come from another form and lie above this form's counter, which would hand it
    // out again later. With a counter of 38 and a copied id of 40 the counter moves to 45.
    if (el.id >= form->nextElementId) form->nextElementId = el.id + 5;
    // The shift of 200 twips right and down keeps a copy from covering its original exactly.
    el.left += 200;
    el.top += 200;
    el.sheetId = form->sheetCount > 0 ? partId : 0;
    form->elements[n] = el;
    SetCount(*form);
    // A button of this type depends on a relation element in the same form. Relations pasted
    // earlier in this loop already count, so the clipboard's order matters.
    if (el.kind == kElButton && Num(el, "doing") == 4) {
      const int32_t rel = Num(el, "rel2_rel");
      const int ri = FindElementIndex(*form, rel);
      // The new button is already in the list at index n, so finding itself does not count as
      // finding a relation. The element is then taken out again and the loop goes on with the
      // next.
      if (ri < 0 || ri == static_cast<int>(n)) {
        ShowMessageBox(txtGet(195), kMbWarning);
        form->elements.resize(n);
        SetCount(*form);
        continue;
      }
      const FormElement& target = form->elements[static_cast<size_t>(ri)];
      // The id exists but must belong to a related grid or to a button whose doing is 3; otherwise
      // the copy is removed without a message.
      if (!(target.kind == kElRelatedGrid || (target.kind == kElButton && Num(target, "doing") == 3))) {
        form->elements.resize(n);
        SetCount(*form);
        continue;
      }
    }
    pasted.push_back(el.id);
  }
  return pasted;
}

// The refusals come before the confirmation, so the user is not asked about an element that cannot
// go. False means nothing was changed.
bool DeleteFormEl(int formIndex, int elementIndex) {
  UserForm* form = FormAt(formIndex);
  if (!form || elementIndex < 0 || elementIndex >= static_cast<int>(form->elements.size())) return false;
  // A copy is kept because its slot is overwritten below while its id is still needed for the main
  // field.
  const FormElement el = form->elements[static_cast<size_t>(elementIndex)];
  if (el.kind == kElText && CountElementsOfKind(*form, kElText) == 1) {
    ShowMessageBox(txtGet(640), kMbWarning);
    return false;
  }
  for (size_t i = 0; i < form->elements.size(); ++i) {
    if (static_cast<int>(i) == elementIndex) continue;
    const FormElement& other = form->elements[i];
    // The text is tested for being empty first, so an element without this key is never compared
    // by number.
    if (!ParGet(other.props, "rel2_rel").empty() && Num(other, "rel2_rel") == el.id) {
      ShowMessageBox(FillPlaceholder(txtGet(554, 2), Q(other.name)), kMbInformation);
      return false;
    }
  }
  if (HoldsValue(el.kind) &&
      ShowMessageBox(FillPlaceholder(txtGet(670), Q(el.name)), kMbOkCancel + kMbWarning) != kIdOk) {
    return false;
  }
  // The last element fills the gap, so the order is not kept and the index of that element
  // changes. Deleting index 1 of 5 moves element 4 to index 1.
  form->elements[static_cast<size_t>(elementIndex)] = form->elements.back();
  form->elements.pop_back();
  SetCount(*form);
  // If the main field itself was deleted, the first remaining text field takes its place, or 0
  // when there is none.
  if (form->mainFieldId == el.id) form->mainFieldId = FirstTextFieldId(*form);
  return true;
}

// The form is filled in at the first free slot before the counter is raised, so it counts as a
// form only once it is set up. Returns its index, or -1 when the limit is reached; an empty name
// keeps what the engine gave it.
int CreateNewForm(const std::string& name) {
  Engine& e = Eng();
  if (e.HeadData.formCount >= kMaxDesignerForms) {
    ShowMessageBox(FormsFullMessage(), kMbCritical);
    return -1;
  }
  const int index = e.HeadData.formCount;
  e.neInitForm(index);
  UserForm& form = e.FormTable[static_cast<size_t>(index) + 1];
  if (!name.empty()) form.name = name;
  NormaliseElements(form);
  ++e.HeadData.formCount;
  return index;
}

int CloneForm(int formIndex) {
  const UserForm* source = FormAt(formIndex);
  if (!source) return -1;
  const int index = CreateNewForm(std::string());
  if (index < 0) return -1;
  UserForm& copy = Eng().FormTable[static_cast<size_t>(index) + 1];
  // The assignment below overwrites the whole form, so the new form's own id is saved and put
  // back. The element ids are copied unchanged and thus occur in both forms.
  const int32_t id = copy.id;
  copy = *FormAt(formIndex);
  copy.name += " (copy)";
  copy.id = id;
  return index;
}

namespace design_model_detail {

// Whether any record of the form lies in the tree below the top folder. The walk reads
// folders and records as they are stored, whatever the logged-in user may see, so that a
// form whose records are hidden from this user is never taken for unused.
bool FormHasRecords(int32_t formId) {
  Engine& e = Eng();
  std::set<int32_t> seen;
  std::vector<int32_t> todo{kTopFolderId};
  while (!todo.empty()) {
    const int32_t id = todo.back();
    todo.pop_back();
    // A folder reached a second time is skipped, so a loop in the folder structure cannot keep the
    // walk running for ever.
    if (!seen.insert(id).second) continue;
    RootRecord folder;
    if (!e.neReadRoot(id, folder)) continue;
    for (int32_t rid : folder.recordIds) {
      if (rid <= 0 || !e.neIsRecordElement(rid)) continue;
      DbRecord r;
      e.neLoadYqRec(rid, r, false);
      if (r.formId == formId) return true;
    }
    todo.insert(todo.end(), folder.subFolderIds.begin(), folder.subFolderIds.end());
  }
  return false;
}

}  // namespace design_model_detail

// Nothing is changed until the checks pass and the user answers yes. After that the form's
// templates, queries and table sheets go with it. Returns 0 on success and -1 otherwise.
int DeleteForm(int formIndex) {
  Engine& e = Eng();
  UserForm* form = FormAt(formIndex);
  if (!form) return -1;
  if (e.HeadData.formCount <= 1) {
    ShowMessageBox(txtGet(552, 1), kMbInformation);
    return -1;
  }
  const int32_t formId = form->id;
  if (FormHasRecords(formId)) {
    ShowMessageBox(txtGet(554), kMbInformation);
    return -1;
  }
  for (int f = 0; f < e.HeadData.formCount && f < kMaxForms; ++f) {
    const UserForm& other = e.FormTable[static_cast<size_t>(f) + 1];
    for (int i = 0; i < other.elementCount && i < static_cast<int>(other.elements.size()); ++i) {
      const FormElement& el = other.elements[static_cast<size_t>(i)];
      const bool grid = el.kind == kElRelatedGrid &&
                        (Num(el, "ts_form_id") == formId || Num(el, "rel_rectype") == formId);
      const bool button = el.kind == kElButton && Num(el, "rel_rectype") == formId;
      if (grid || button) {
        QString text = FillPlaceholder(txtGet(554, 1), Q(other.name));
        text.replace(QStringLiteral("[*2]"), Q(el.name));
        ShowMessageBox(text, kMbInformation);
        return -1;
      }
    }
  }
  if (ShowMessageBox(txtGet(553), kMbYesNo + kMbCritical) != kIdYes) return -1;
  // The lists are walked from the end so that removing an entry does not shift those still to be
  // visited.
  for (int t = static_cast<int>(e.LayoutTemplates.size()) - 1; t >= 0; --t) {
    if (t < e.layoutTemplateCount && ParGetNum(e.LayoutTemplates[static_cast<size_t>(t)].props, "formid") == formId)
      DeleteTemplate(t);
  }
  // The later forms move down one slot and the last one is cleared. With 4 forms and index 1
  // deleted, slots 3 and 4 move to 2 and 3, slot 4 is emptied and the count becomes 3.
  for (int f = formIndex; f + 1 < e.HeadData.formCount && f + 2 <= kMaxForms; ++f)
    e.FormTable[static_cast<size_t>(f) + 1] = e.FormTable[static_cast<size_t>(f) + 2];
  e.FormTable[static_cast<size_t>(e.HeadData.formCount)] = UserForm{};
  --e.HeadData.formCount;
  DatabaseHead& h = e.HeadData;
  for (int q = h.queryCount - 1; q >= 0; --q) {
    if (h.queries[static_cast<size_t>(q)].formId != formId) continue;
    // The list must not run empty: before the last query goes, one for the first form is added.
    // This has to come after the shift above, since slot 1 then surely holds a remaining form.
    if (h.queryCount == 1) neAddFormQuery(h, h.queryCount, e.FormTable[1].id), ++h.queryCount;
    DeleteQueryAt(static_cast<int16_t>(q));
  }
  for (int s = h.sheetCount - 1; s >= 0; --s)
    if (ParGetNum(h.sheets[static_cast<size_t>(s)], "ts_form_id") == formId) DeleteTableSheetAt(s);
  return 0;
}

// The two forms change places; with a step greater than one those between them stay where they
// are. Returns the new index, or -1 when the target is out of range.
int MoveForm(int formIndex, int step) {
  Engine& e = Eng();
  const int target = formIndex + step;
  if (!FormAt(formIndex) || target < 0 || target >= e.HeadData.formCount) return -1;
  std::swap(e.FormTable[static_cast<size_t>(formIndex) + 1], e.FormTable[static_cast<size_t>(target) + 1]);
  return target;
}

void AskMainFieldForNewForms() {
  Engine& e = Eng();
  for (int f = 0; f < e.HeadData.formCount && f < kMaxForms; ++f) {
    UserForm& form = e.FormTable[static_cast<size_t>(f) + 1];
    if (ccTextToNumber(ParGet(form.props, "just_created")) == 0) continue;
    ShowMessageBox(FillPlaceholder(txtGet(595), Q(form.name)), kMbInformation);
    form.mainFieldId = PickFormElement(form.id, FirstTextFieldId(form), B(txtGet(595, 1)), std::string(),
                                       std::string(), -1);
    // Clearing the mark makes the question appear once per new form.
    ParSet(form.props, "just_created", "0");
  }
}

// Returns the index of the new part, or -1 for an invalid form or when the 16-bit counter is full.
int AddFormPart(int formIndex, const std::string& name) {
  UserForm* form = FormAt(formIndex);
  if (!form || form->sheetCount >= INT16_MAX) return -1;
  const int n = std::max<int>(form->sheetCount, 0);
  form->sheets.resize(static_cast<size_t>(n));
  Eng().neAddFormSheet(*form, n);
  form->sheets[static_cast<size_t>(n)].name = name;
  form->sheetCount = static_cast<int16_t>(n + 1);
  // Until now the form had no parts, so its existing elements all go onto the first one.
  if (n == 0)
    for (FormElement& el : form->elements) el.sheetId = form->sheets[0].id;
  return n;
}

// The last remaining part cannot be deleted. The elements of the part are either deleted with it
// or left in the form without a part.
bool DeleteFormPart(int formIndex, int part, bool deleteElements) {
  UserForm* form = FormAt(formIndex);
  if (!form || part < 0 || part >= form->sheetCount || part >= static_cast<int>(form->sheets.size())) return false;
  if (form->sheetCount == 1) {
    ShowMessageBox(txtGet(552, 3), kMbWarning);
    return false;
  }
  const int32_t id = form->sheets[static_cast<size_t>(part)].id;
  // Going downward suits DeleteFormEl, which fills the gap with the last element: that one has
  // already been visited.
  for (int i = static_cast<int>(form->elements.size()) - 1; i >= 0; --i) {
    if (i >= static_cast<int>(form->elements.size()) || form->elements[static_cast<size_t>(i)].sheetId != id) continue;
    // This comes before the deletion because DeleteFormEl can refuse or the user can decline. The
    // element then stays in the form without a part rather than pointing to a part that is gone.
    form->elements[static_cast<size_t>(i)].sheetId = 0;
    if (deleteElements) DeleteFormEl(formIndex, i);
  }
  form->sheets.erase(form->sheets.begin() + part);
  --form->sheetCount;
  return true;
}

// Only the order of the parts changes; elements refer to a part by id and stay with it.
bool MoveFormPart(int formIndex, int part, int step) {
  UserForm* form = FormAt(formIndex);
  const int target = part + step;
  if (!form || part < 0 || target < 0 || part >= form->sheetCount || target >= form->sheetCount ||
      target >= static_cast<int>(form->sheets.size()) || part >= static_cast<int>(form->sheets.size()))
    return false;
  std::swap(form->sheets[static_cast<size_t>(part)], form->sheets[static_cast<size_t>(target)]);
  return true;
}

bool RenameFormPart(int formIndex, int part, const std::string& name) {
  UserForm* form = FormAt(formIndex);
  if (!form || part < 0 || part >= form->sheetCount || part >= static_cast<int>(form->sheets.size())) return false;
  form->sheets[static_cast<size_t>(part)].name = name;
  return true;
}

IdChange ChangeElementId(int formIndex, int elementIndex, const std::string& answer) {
  UserForm* form = FormAt(formIndex);
  if (!form || elementIndex < 0 || elementIndex >= static_cast<int>(form->elements.size())) return IdChange::NoElement;
  const QString text = Q(answer).trimmed();
  bool ok = false;
  const qlonglong value = text.toLongLong(&ok, 10);
  // toLongLong also accepts a leading plus, so that is refused separately. " 42 " gives 42, while
  // "+42", "0", "-3", "4a" and 2147483648 are not accepted.
  if (!ok || text.startsWith(QLatin1Char('+')) || value <= 0 || value > 2147483647) return IdChange::NotANumber;
  const auto id = static_cast<int32_t>(value);
  FormElement& el = form->elements[static_cast<size_t>(elementIndex)];
  if (id == el.id) return IdChange::Unchanged;
  for (size_t i = 0; i < form->elements.size(); ++i)
    if (static_cast<int>(i) != elementIndex && form->elements[i].id == id) return IdChange::Taken;
  // The element's formula is kept by its id and goes with it.
  for (int32_t& f : form->formulaIds)
    if (f == el.id) f = id;
  // The id is changed only after the formula list was searched, because that search compares with
  // the old one.
  el.id = id;
  int32_t highest = 0;
  for (const FormElement& other : form->elements) highest = std::max(highest, other.id);
  // The counter only ever rises: with 20 stored, a new highest id of 50 makes it 51, and one of 7
  // leaves it. At the largest 32-bit number adding 1 would overflow, so the counter stays.
  if (highest < 2147483647) form->nextElementId = std::max(form->nextElementId, highest + 1);
  return IdChange::Changed;
}

// Returns 0 for a usable name, 1 when another element has it, ignoring case, and 2 when it
// contains a bracket or a bar. Empty names never clash, and the element at elementIndex is not
// compared with itself.
int ElementNameProblem(const UserForm& form, int elementIndex, const std::string& name) {
  const QString n = Q(name);
  for (size_t i = 0; i < form.elements.size(); ++i)
    if (static_cast<int>(i) != elementIndex && !n.isEmpty() &&
        Q(form.elements[i].name).compare(n, Qt::CaseInsensitive) == 0)
      return 1;
  if (n.contains(QLatin1Char('[')) || n.contains(QLatin1Char(']')) || n.contains(QLatin1Char('|'))) return 2;
  return 0;
}

bool PutElementsOnPart(int formIndex, const std::vector<int>& elementIndexes, int part) {
  UserForm* form = FormAt(formIndex);
  if (!form || part < -1 || part >= form->sheetCount || part >= static_cast<int>(form->sheets.size())) return false;
  // The indexes are all checked before the first change, so a false result leaves every element on
  // its part.
  for (const int i : elementIndexes)
    if (i < 0 || i >= static_cast<int>(form->elements.size())) return false;
  // Part -1 takes the elements off their parts, which is stored as 0.
  const int32_t id = part < 0 ? 0 : form->sheets[static_cast<size_t>(part)].id;
  for (const int i : elementIndexes) form->elements[static_cast<size_t>(i)].sheetId = id;
  return true;
}

// Returns whether the form or the element was changed. The form grows to hold the element but
// never shrinks.
bool KeepElementInsideForm(UserForm& form, FormElement& element) {
  const FormElement before = element;
  const int32_t width = form.width, height = form.height;
  form.width = std::max(form.width, element.width);
  form.height = std::max(form.height, element.height);
  // The form has to grow first, since the allowed range depends on its size. A form 5000 wide with
  // an element 6000 wide at left 300 becomes 6000 wide, and the element moves to 0.
  element.left = std::clamp(element.left, 0, std::max(0, form.width - element.width));
  element.top = std::clamp(element.top, 0, std::max(0, form.height - element.height));
  return element.left != before.left || element.top != before.top || form.width != width || form.height != height;
}

}  // namespace qen::designer
