// Field value kinds and value texts: what a stored field means and the text every reader
// of values (grids, sorting, queries, formulas, text output) sees for it.

#include <QDate>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/core/date_time_texts.h"
#include "app/core/id_lists.h"
#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/engine_utils.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"
#include "app/formula/evaluator.h"

namespace qen {

namespace field_values {

// Nesting of GetFieldValueKind; cut at 10 so that links that name each other end.
int kindDepth = 0;

struct GuardPair {
  int32_t recordId;
  int32_t fieldId;
};
// The (record, field) pairs whose text is being built, to cut record links that show
// themselves. Number mode has no guard of its own, so its nesting is bounded by depth.
std::vector<GuardPair> guard;
// Rises with each FieldValueText call under way, text mode included, but only a number mode call
// is turned away when it reaches the limit.
int numberDepth = 0;
constexpr int kMaxNumberDepth = 32;

// Checks the length and the separators, not the digits. Callers rely on the fixed places: year at
// 0, month at 5, day at 8.
bool IsIsoDate(const std::string& t) { return t.size() == 10 && t[4] == '-' && t[7] == '-'; }
bool IsIsoTime(const std::string& t) { return t.size() == 8 && t[2] == ':' && t[5] == ':'; }

int CurrentYear() { return QDate::currentDate().year(); }

int ElementNum(const FormElement& el, const char* key) {
  return static_cast<int>(ccTextToNumber(ParGet(el.props, key)));
}

// The record id named by a stored value, 0 when it names no record element.
int32_t LinkedRecordId(const std::string& value) {
  // The range is checked while the number is still a double, because converting one outside the
  // int32_t range is undefined. A fraction is cut off: 12.7 is looked up as record 12.
  const double n = ccTextToNumber(value);
  if (n < 1 || n > 2147483647.0) return 0;
  const int32_t id = static_cast<int32_t>(n);
  return Eng().neIsRecordElement(id) ? id : 0;
}

// Text of the negative field ids, mostly worked out rather than stored. An id without a case gives
// empty text even when the record stores a value under it, as with -10 and -20; those raw values
// come from GetRecordField.
std::string SpecialFieldText(const DbRecord& record, int32_t fieldId) {
  Engine& e = Eng();
  switch (fieldId) {
    case -2:
      // The host is given only the id, while the fallback builds the title from the record in
      // hand, with whatever values it holds now.
      return QHosts().recordTitle ? QHosts().recordTitle(record.id) : RecordTitle(record);
    case -3:
      return std::to_string(QHosts().formIconIndex ? QHosts().formIconIndex(record.formId) : 1);
    case -5: {
      if (record.folderId <= 0) return std::string();
      RootRecord folder;
      e.neLoadRoot(record.folderId, folder, true, false);
      return folder.name;
    }
    case -6:
      return QHosts().searchResultText ? QHosts().searchResultText(record.id) : std::string();
    case -7:
      return std::to_string(record.id);
    case -25:
      return txtGetBytes(2472, e.GetRecordAccess(record.id, false, e.CurrentUserIndex));
    case -26: {
      // The number under "!o" in the access field is looked up as a user id. The index is checked
      // on both sides before use, so an id without a user gives empty text.
      const int16_t u = e.neUserIndexById(ParGetNum(GetRecordField(record, kAccessFieldId), "!o"));
      if (u < 0 || u >= static_cast<int>(e.Users.size())) return std::string();
      return e.Users[static_cast<size_t>(u)].name;
    }
    case -41:
      // Derived from field -10, which is why SetFieldValue also propagates -41 when -10 changes.
      return NumberTextPoint(ccTextToNumber(ParGet(GetRecordField(record, -10), "filen")));
    case -51:
      return std::to_string(IdListCount(GetRecordField(record, -20)));
    default:
      return std::string();
  }
}

}  // namespace field_values

FieldReadTrackingState& FieldReadTracking() {
  static FieldReadTrackingState state;
  return state;
}

const UserForm* FindUserForm(int32_t formId) {
  const int32_t index = Eng().FindFormIndex(formId);
  // Form i stands in slot i + 1 of FormTable. The result points into the table itself, so it must
  // not be kept across a change of the table.
  return index < 0 ? nullptr : &Eng().FormTable[static_cast<size_t>(index) + 1];
}

const FormElement* FindFormElement(const UserForm& form, int32_t elementId) {
  // Stops at elementCount because the list keeps a spare element of id 0 past it, which a search
  // for id 0 would otherwise find.
  const int n = std::min<int>(form.elementCount, static_cast<int>(form.elements.size()));
  for (int i = 0; i < n; ++i)
    if (form.elements[static_cast<size_t>(i)].id == elementId) return &form.elements[static_cast<size_t>(i)];
  return nullptr;
}

// Number and formula kinds share format 2. Images, record links, related values and fields of no
// kind all give 100.
int16_t DisplayFormatKind(int16_t valueKind) {
  switch (valueKind) {
    case kValueText: return 1;
    case kValueNumber:
    case kValueFormula: return 2;
    case kValueDate: return 3;
    case kValueTime: return 4;
    case kValueFlag: return 5;
    default: return 100;
  }
}

// With follow, a button that shows a field of another record answers with that field's kind
// instead of its own. The inner lookup is made with follow off, so a link to a field that is
// itself a link button ends there as kValueRecordLink.
int16_t ElementValueKind(const UserForm& form, const FormElement& el, bool follow) {
  using field_values::ElementNum;
  switch (el.kind) {
    case kElPicture: return kValueImage;
    case kElText:
      switch (ElementNum(el, "ttype")) {
        case 0: case 1: return kValueText;
        case 2: return kValueFormula;
        case 3: return kValueDate;
        case 4: return kValueTime;
        case 5: return kValueNumber;
        default: return kValueNone;
      }
    case kElCombo: case kElMultiLine: case kElList: return kValueText;
    case kElCheck: return kValueFlag;
    case kElRelatedGrid: return kValueRelated;
    case kElButton: {
      const int doing = ElementNum(el, "doing");
      if (doing == 3) {
        if (follow)
          if (const UserForm* linked = FindUserForm(ElementNum(el, "rel_rectype")))
            return GetFieldValueKind(*linked, ElementNum(el, "rel_recfield"), false);
        return kValueRecordLink;
      }
      if (doing == 4) {
        // Two steps: rel2_rel names an element of this form, that element's rel_rectype names the
        // other form, and rel2_field is looked up there. If a step finds nothing, the button
        // counts as kValueRelated.
        if (follow)
          if (const FormElement* via = FindFormElement(form, ElementNum(el, "rel2_rel")))
            if (const UserForm* related = FindUserForm(ElementNum(*via, "rel_rectype")))
              return GetFieldValueKind(*related, ElementNum(el, "rel2_field"), false);
        return kValueRelated;
      }
      return doing == 5 ? kValueNumber : kValueText;
    }
    default: return kValueNone;
  }
}

int16_t GetFieldValueKind(const UserForm& form, int32_t fieldId, bool follow) {
  int16_t result = kValueNone;
  // The count goes up before the test and down after it whether or not the lookup ran, so both
  // must stay paired. The eleventh nested call answers kValueNone.
  if (++field_values::kindDepth <= 10)
    if (const FormElement* el = FindFormElement(form, fieldId)) result = ElementValueKind(form, *el, follow);
  --field_values::kindDepth;
  return result;
}

// Changes the value in place to the form in which its kind is stored. What cannot stand for the
// kind is emptied rather than reported, such as a link to something that is not a record.
void NormalizeValueOfKind(int16_t kind, std::string& value) {
  switch (kind) {
    case kValueText: case kValueRelated: return;
    case kValueDate: { std::string out; NormalizeDateText(value, out); value = std::move(out); return; }
    case kValueTime: { std::string out; NormalizeTimeText(value, out); value = std::move(out); return; }
    case kValueFormula:
      // A formula is kept as written; anything else in a formula field is a plain number and goes
      // on to the number case.
      if (neIsFormulaValue(value)) return;
      [[fallthrough]];
    case kValueNumber:
      // A plain whole number stays as it is, without a trip through double.
      if (!IsPlainWholeNumber(value)) value = NumberTextPoint(ccTextToNumber(value));
      return;
    case kValueFlag: value = neTextIsTrue(value) ? "1" : ""; return;
    case kValueImage:
      // A file value points at a stored file element.
      if (!Eng().neIsFileElement(static_cast<int32_t>(ccTextToNumber(ParGet(value, "file_id"))))) value.clear();
      return;
    case kValueRecordLink:
      if (field_values::LinkedRecordId(value) == 0) value.clear();
      return;
    default: value.clear();
  }
}

void NormalizeFieldValue(const UserForm& form, int32_t fieldId, std::string& value) {
  // Follow is off because the stored value of a link button is the record id. With the linked
  // field's kind, a link to a date field would have its id treated as a date. A field id the form
  // does not have gives kValueNone, which empties the value.
  NormalizeValueOfKind(GetFieldValueKind(form, fieldId, false), value);
}

// 0 for equal kinds, 2 when exactly one of them is an image, 1 for any other difference: text and
// date give 1, text and image give 2.
int16_t ValueKindsDiffer(int16_t a, int16_t b) {
  if ((a == kValueImage) != (b == kValueImage)) return 2;
  return a != b ? 1 : 0;
}

// Binary search, so fieldIds must be in ascending order, which StoreFieldValue keeps when it
// inserts. With ids -10, 3, 7, a search for 7 looks at position 1, then at 2, and returns 2. A
// missing field gives -1.
int16_t FindFieldIndex(const DbRecord& record, int32_t fieldId) {
  const int n = std::min<int>(record.FieldCount(), static_cast<int>(record.values.size()));
  int low = 0, high = n - 1;
  while (low <= high) {
    const int middle = (low + high) / 2;
    const int32_t id = record.fieldIds[static_cast<size_t>(middle)];
    if (id == fieldId) return static_cast<int16_t>(middle);
    if (fieldId > id) low = middle + 1; else high = middle - 1;
  }
  return -1;
}

void NoteFieldRead(const DbRecord& record, int32_t fieldId) {
  FieldReadTrackingState& t = FieldReadTracking();
  if (!t.on) return;
  std::string ref;
  if (record.id != t.recordId) {
    // For another record only its id is noted, not the field read there: while field 5 is tracked,
    // any read from record 12 adds "*12:5*". Another field of the same record adds "&3:5&".
    ref = "*" + std::to_string(record.id) + ":" + std::to_string(t.fieldId) + "*";
  } else if (fieldId != t.fieldId) {
    ref = "&" + std::to_string(fieldId) + ":" + std::to_string(t.fieldId) + "&";
  } else {
    return;
  }
  // The marks at both ends keep the search exact: "&3:5&" is not found inside "&13:5&".
  if (t.dependencies.find(ref) == std::string::npos) t.dependencies += ref;
}

std::string GetRecordField(const DbRecord& record, int32_t fieldId) {
  // Noted before the lookup, so a field that has no value yet still counts as a dependency.
  NoteFieldRead(record, fieldId);
  const int16_t i = FindFieldIndex(record, fieldId);
  return i < 0 ? std::string() : record.values[static_cast<size_t>(i)];
}

bool& ShowObjectIds() {
  static bool on = false;
  return on;
}

std::string ObjectIdSuffix(int32_t id) { return ShowObjectIds() ? " ID:" + std::to_string(id) : std::string(); }

std::string RecordTitle(const DbRecord& record) {
  const UserForm* form = FindUserForm(record.formId);
  if (form == nullptr) return std::string();
  // The title field showing the title itself would never end.
  const std::string text =
      form->mainFieldId == -2 ? std::string() : FieldValueText(record, form->mainFieldId, false, false, std::string());
  // The suffix is added even when the title field is empty, but a record without a known form gets
  // no title at all.
  return text + ObjectIdSuffix(record.id);
}

std::string RecordTitleById(int32_t recordId) {
  if (recordId < 1) return std::string();
  DbRecord record;
  Eng().neLoadYqRec(recordId, record, false);
  return RecordTitle(record);
}

// Works in three stages: fetch the text by the element's kind, turn it into a number or a
// formatted text, then take this call's pair off the guard. Link buttons call it again for the
// other record with the same two flags. Past the push there must be no early return, or the pair
// would stay and later reads of the field would be taken for a loop.
std::string FieldValueText(const DbRecord& record, int32_t fieldId, bool asNumber, bool unformatted,
                           const std::string& tableSettings) {
  using namespace field_values;
  Engine& e = Eng();
  std::string text;
  bool isDate = false;
  bool pushed = false;
  const FormElement* el = nullptr;
  const UserForm* form = nullptr;

  // A formula value computed earlier in this batch and marked as a date.
  double cached = 0;
  bool cachedDate = false;
  // This way out comes before the guard is touched, so nothing has to be undone. Cached values
  // that are not dates, and number mode, take the full way below.
  if (!asNumber && FindCachedFormulaValue(record.id, fieldId, cached, cachedDate) && cachedDate) {
    const double d = ccDateOnly(cached);
    text = ShortDateText(ccYearOf(d), ccMonthOf(d), ccDayOf(d));
    // The field's own text format applies as it does to a date computed afresh.
    if (!unformatted && fieldId >= 1) {
      form = FindUserForm(record.formId);
      el = form ? FindFormElement(*form, fieldId) : nullptr;
      const std::string format = el ? ParGet(el->props, "tformat") : std::string();
      if (!format.empty() && QHosts().applyTextFormat) text = QHosts().applyTextFormat(text, format);
    }
    return text;
  }
  if (!asNumber) {
    // If field 3 of record 5 shows a field of record 8 that links back to it, the third call finds
    // the pair (5, 3) and returns a language text instead of going round again.
    for (const GuardPair& p : guard)
      if (p.recordId == record.id && p.fieldId == fieldId) return txtGetBytes(1062, 2);
  } else if (numberDepth >= kMaxNumberDepth) {
    return "0";
  }
  // Number mode adds its pair as well, so a text read nested inside it can still detect the loop.
  guard.push_back({record.id, fieldId});
  const size_t myPosition = guard.size() - 1;
  pushed = true;
  ++numberDepth;

  // For these ids el stays null, so no element format is applied, but the conversion to a number
  // below still is.
  if (fieldId < 0) {
    text = SpecialFieldText(record, fieldId);
  } else {
    text = GetRecordField(record, fieldId);
    form = FindUserForm(record.formId);
    el = form ? FindFormElement(*form, fieldId) : nullptr;
    if (el) {
      switch (el->kind) {
        case kElPicture:
          if (e.neIsFileElement(static_cast<int32_t>(ccTextToNumber(ParGet(text, "file_id"))))) text = "12Image";
          break;
        case kElText: {
          const int ttype = ElementNum(*el, "ttype");
          // Decided by the stored value, not by ttype. The formula gets the record in hand, so it
          // sees changes not yet saved.
          if (neIsFormulaValue(text)) {
            const CompiledFormula f = neGetCompiledFormula(text);
            FormulaRecord fr{record.id, record.folderId, record.formId, &record};
            text = ccEvalForRecordNoContext(fr, fieldId, f);
            // A formula result shaped like a date is treated as one, whatever the element's ttype.
            if (IsIsoDate(text)) isDate = true;
          }
          if (ttype == 3 && IsIsoDate(text)) {
            isDate = true;
          } else if (ttype == 4 && IsIsoTime(text) && asNumber) {
            // Time as hours with a fraction: "06:45:36" gives 6 + 0.75 + 0.01 = 6.76. In text mode
            // the time stays as stored.
            text = NumberTextPoint(ccTextToNumber(text.substr(0, 2)) + ccTextToNumber(text.substr(3, 2)) / 60.0 +
                                   ccTextToNumber(text.substr(6, 2)) / 3600.0);
          }
          break;
        }
        case kElButton: {
          const int doing = ElementNum(*el, "doing");
          if (doing == 3) {
            const int32_t linked = LinkedRecordId(text);
            // Cleared first, so a link that names no record shows nothing rather than its raw id.
            text.clear();
            if (linked) {
              DbRecord other;
              e.neLoadYqRec(linked, other, false);
              text = FieldValueText(other, ElementNum(*el, "rel_recfield"), asNumber, unformatted, std::string());
            }
          } else if (doing == 4) {
            text.clear();
            const int32_t viaId = ElementNum(*el, "rel2_rel");
            // The form is known here, since el was found in it. The element rel2_rel names is
            // either a grid, where the host gathers the field over the related records, or a link,
            // which is followed to its one record.
            if (const FormElement* via = FindFormElement(*form, viaId)) {
              if (via->kind == kElRelatedGrid) {
                if (QHosts().buildRelationTable)
                  text = QHosts().buildRelationTable(record, ElementNum(*via, "rel_rectype"), std::string(), true,
                                                     ElementNum(*el, "rel2_field"), ElementNum(*via, "link_id"),
                                                     asNumber);
              } else if (const int32_t linked = LinkedRecordId(GetRecordField(record, viaId))) {
                DbRecord other;
                e.neLoadYqRec(linked, other, false);
                text = FieldValueText(other, ElementNum(*el, "rel2_field"), asNumber, unformatted, std::string());
              }
            }
          } else if (doing == 6) {
            const double n = ccTextToNumber(text);
            // The range is tested before the conversion, as in LinkedRecordId. Number mode gives
            // the folder's id, text mode its name.
            const int32_t folderId = n >= 1 && n <= 2147483647.0 ? static_cast<int32_t>(n) : 0;
            if (folderId && e.neIsRootElement(folderId)) {
              if (asNumber) {
                text = std::to_string(folderId);
              } else {
                RootRecord folder;
                e.neLoadRoot(folderId, folder, true, false);
                text = folder.name;
              }
            } else {
              text = "-";
            }
          }
          break;
        }
        case kElRelatedGrid:
          if (QHosts().buildRelationTable) {
            // Without settings from the caller the grid's own properties are used, and the host is
            // told which of the two it got. The -1 stands where the button case above passes a
            // single field id.
            const bool own = tableSettings.empty();
            text = QHosts().buildRelationTable(record, ElementNum(*el, "rel_rectype"), own ? el->props : tableSettings,
                                               own, -1, ElementNum(*el, "link_id"), false);
          } else {
            text.clear();
          }
          break;
        default:
          break;
      }
    }
  }

  if (asNumber) {
    int y = 0, m = 0, d = 0;
    bool parsedDate = false;
    if (!isDate && !text.empty() && !ccIsNumberText(text, false) && ParseDateText(text, y, m, d)) {
      const std::string year = std::to_string(CurrentYear());
      // A parsed date whose year is the current one counts only if that year is written in the
      // text, in four digits or two. In 2025, a text read as a 2025 date but holding neither
      // "2025" nor "25" is handled as a number instead.
      parsedDate = text.find(year) != std::string::npos || text.find(year.substr(2)) != std::string::npos ||
                   y != CurrentYear();
    }
    if (isDate) {
      text = NumberTextPoint(ccDateSerial(ccTextToNumber(text.substr(0, 4)), ccTextToNumber(text.substr(5, 2)),
                                          ccTextToNumber(text.substr(8, 2))));
    } else if (parsedDate) {
      text = NumberTextPoint(ccDateSerial(y, m, d));
    } else {
      NormalizeNumberText(text);
      const double n = ccTextToNumber(text);
      // Keeps results within ±1e100: 5e120 is given as 1e100.
      if (n > 1e100) text = NumberTextPoint(1e100);
      else if (n < -1e100) text = NumberTextPoint(-1e100);
    }
  } else if (!unformatted && fieldId >= 1 && el) {
    // The element's own format takes the place of the short date form. With unformatted set
    // neither applies, and a date computed here stays year first, as in "2024-03-09".
    const std::string format = ParGet(el->props, "tformat");
    if (!format.empty()) {
      if (QHosts().applyTextFormat) text = QHosts().applyTextFormat(text, format);
    } else if (isDate) {
      text = ShortDateText(static_cast<int>(ccTextToNumber(text.substr(0, 4))),
                       static_cast<int>(ccTextToNumber(text.substr(5, 2))),
                       static_cast<int>(ccTextToNumber(text.substr(8, 2))));
    }
  }

  if (pushed) {
    // The last pair moves into this call's place (inner calls have removed theirs).
    if (myPosition < guard.size()) {
      // Normally this call's pair is the last one and is simply dropped. The size test above
      // covers a guard emptied by ClearFieldTextGuard in the meantime.
      guard[myPosition] = guard.back();
      guard.pop_back();
    }
    --numberDepth;
  }
  return text;
}

// Meant for a moment when no value text or kind is being worked out: a call still running would go
// on to lower the counters from 0.
void ClearFieldTextGuard() {
  field_values::guard.clear();
  field_values::numberDepth = 0;
  field_values::kindDepth = 0;
}

}  // namespace qen
