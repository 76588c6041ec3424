/*
 * Turns objects of the open database, or the pieces of a text, into rows of a pick list, and turns
 * the chosen key back into an id, an index or a text. The list functions fill a Builder, run it
 * through RunPickList and strip the "ffff" prefix from the answer. A cancel or an empty list gives
 * the current key back, so the same conversion then yields the current value. Where that is not
 * enough, the shared cancel mark is read right after the run, before another pick can change it.
 * Other functions hand the work to a host dialog.
 */
#include "app/commands/pickers.h"

#include <QPlainTextEdit>

#include <cmath>

#include "app/commands/commands_hosts.h"
#include "app/commands/dialog_state.h"
#include "app/commands/list_picker.h"
#include "app/commands/pick_lists.h"
#include "app/core/id_lists.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/form_controls.h"

namespace qen {

namespace pickers_detail {

// Collects rows with n as the count of filled entries; Run passes n, so spare slots at the end are
// never listed.
struct Builder {
  PickList list;
  int32_t n = 0;
  explicit Builder(size_t capacity) { PickListResize(list, static_cast<int32_t>(capacity), false); }
  void Add(const std::string& key, const std::string& text, const std::string& icon = "dbnext") {
    // Grows while one spare slot is still left. With a capacity of 3 there are 4 slots; the fourth
    // Add finds n = 3 and resizes to 9, keeping the entries.
    if (static_cast<size_t>(n) + 1 >= list.keys.size()) PickListResize(list, n + 5, true);
    list.keys[static_cast<size_t>(n)] = key;
    list.texts[static_cast<size_t>(n)] = text;
    list.icons[static_cast<size_t>(n)] = icon;
    ++n;
  }
  std::string Run(const std::string& currentKey, const std::string& caption, const std::string& label,
                  bool several = false) {
    return RunPickList(list, n, several, currentKey, caption, label);
  }
};

std::string Key(int64_t value) { return "ffff" + std::to_string(value); }
std::string Or(const std::string& caption, int id, int sub) { return caption.empty() ? txtGetBytes(id, sub) : caption; }
// Rounds to the nearest whole number. A value outside the 32-bit range, or one that is not a
// number, gives 0, because the comparison fails for it.
int32_t Whole(const std::string& text) {
  const double v = ccTextToNumber(text);
  return std::fabs(v) < 2147483647.0 ? static_cast<int32_t>(std::lround(v)) : 0;
}
// Removes the four characters of the "ffff" prefix; a text with nothing after them gives an empty
// string.
std::string After4(const std::string& text) { return text.size() > 4 ? text.substr(4) : std::string(); }

const UserForm* FormById(int32_t id) { return FindUserForm(id); }

}  // namespace pickers_detail

// Uses the shared picker form in its text mode, so the answer comes from ListText and not from a
// key.
std::string AskTextInPicker(const std::string& text, const std::string& prompt) {
  const auto& page = platform::codepage::Current();
  SelectFieldForm& form = ListPicker();
  QString caption = txtGet(499, 5);
  caption.chop(1);
  form.setWindowTitle(caption);
  form.Label1->setCaption(page.ToQString(prompt));
  form.ListText->setPlainText(page.ToQString(text));
  PlaceDialog(&form);
  QPointer<ProtocolDialog> guard(&form);
  ActTextTrigger(guard, QStringLiteral("text"));
  // The form can be destroyed while it is shown; the guard is then null and the form must not be
  // touched.
  if (guard.isNull()) return text;
  SetListPickerCancel(form.Cancelled() ? "1" : "0");
  if (form.Cancelled()) return text;
  QString edited = form.ListText->toPlainText();
  // Qt separates the lines of the plain text with a single line feed, while the callers get CR LF.
  edited.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return page.FromQString(edited);
}

int32_t PickQuery(int32_t currentId, const std::string& caption, const std::string& label, int32_t formId) {
  using namespace pickers_detail;
  // A pick over all forms goes to the query dialog when one of these three windows is shown and
  // the report window is not. In the other cases the plain list below is used.
  if (formId == -1 && FindShownWindow("ReportForm") == nullptr &&
      (FindShownWindow("CodeForm") || FindShownWindow("SelectActForm") || FindShownWindow("OptionsForm")) &&
      CHosts().queryDialog) {
    // Starts as not cancelled, so a dialog that leaves the mark alone counts as a choice.
    std::string mark = "0";
    const int32_t chosen = CHosts().queryDialog(currentId, caption, mark);
    SetListPickerCancel(mark);
    return chosen;
  }
  const DatabaseHead& h = Eng().HeadData;
  const int n = std::min<int>(h.queryCount, kQuerySlots);
  Builder b(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const QueryDef& q = h.queries[static_cast<size_t>(i)];
    if (formId == -1 || q.formId == formId) b.Add(Key(q.id), q.name);
  }
  // Tested here, ahead of Run, so that the message can name the form whose queries were looked
  // for.
  if (b.n == 0) {
    const UserForm* form = FormById(formId);
    ShowMessageBox(FillPlaceholder(txtGetBytes(1231, 0), form ? form->name : std::string()), kMbWarning);
    return currentId;
  }
  // Query 12 travels as "ffff12" and comes back as 12; on a cancel the current id makes the same
  // round trip.
  return Whole(After4(b.Run(Key(currentId), Or(caption, 1230, 0), label)));
}

// The list holds pieces parted by "*": three characters of code, two that are skipped, then the
// text. "001: Red*002: Blue" gives the keys "ffff001" and "ffff002" with the texts "Red" and
// "Blue". The answer is the whole piece, not the code alone.
std::string PickCodedItem(const std::string& list, const std::string& current, const std::string& caption,
                          const std::string& label) {
  using namespace pickers_detail;
  const std::vector<std::string> pieces = SplitText(list, '*');
  Builder b(pieces.size());
  for (const std::string& piece : pieces) b.Add("ffff" + piece.substr(0, 3), piece.size() > 5 ? piece.substr(5) : "");
  const std::string currentCode = current.substr(0, 3);
  std::string chosen;
  if (pieces.size() == 2 && (pieces[0].substr(0, 3) == currentCode || pieces[1].substr(0, 3) == currentCode)) {
    // Two entries and the current one among them: the other one, without asking.
    chosen = pieces[0].substr(0, 3) == currentCode ? pieces[1].substr(0, 3) : pieces[0].substr(0, 3);
  } else {
    // A list of two that lacks the current code still comes here, since there is no "other" entry
    // to switch to.
    chosen = After4(b.Run("ffff" + currentCode, Or(caption, 1355, 3), label));
  }
  // Finds the first piece with the chosen code. When no piece has it, as after a cancel with a
  // current code that is not listed, the current text comes back unchanged.
  for (const std::string& piece : pieces)
    if (piece.substr(0, 3) == chosen) return piece;
  return current;
}

// Offers those of the given ids that are records and that the current user may see. With one set
// the answer is a single id, "0" for none; otherwise it is an id list such as "12 7", empty for
// none.
std::string PickRecordFromList(int32_t count, const std::vector<int32_t>& ids, const std::string& caption, bool one) {
  using namespace pickers_detail;
  Engine& e = Eng();
  const size_t n = std::min(ids.size(), static_cast<size_t>(std::max(count, 0)));
  Builder b(n);
  for (size_t i = 0; i < n; ++i) {
    if (!e.neIsRecordElement(ids[i])) continue;
    // Only records the user may see are offered.
    if (e.GetRecordAccess(ids[i], false, e.CurrentUserIndex) < 1) continue;
    DbRecord record;
    e.neLoadYqRec(ids[i], record, false);
    b.Add(Key(ids[i]), FieldValueText(record, -2, false, false, std::string()));
  }
  const std::string result = b.Run(std::string(), Or(caption, 1809, 0), std::string(), !one);
  // The row count is tested as well, because an empty list does not set the cancel mark.
  const bool cancelled = ListPickerCancel() == "1" || b.n == 0;
  if (one) return cancelled ? "0" : std::to_string(NumberAfterPrefix(result));
  return cancelled ? std::string() : KeysToIdList(result);
}

namespace pickers_detail {

// Lists the text templates of all forms under a joint key: template 7 of form 3 is "ffff3*7" and
// is returned as "3*7". When there are none, it either shows a message or opens the editor once
// and searches again.
std::string SearchTextTemplates(const std::string& currentRef, const std::string& caption, const std::string& label,
                                bool message, bool& guard) {
  const Engine& e = Eng();
  Builder b(5);
  // The form table is filled from index 1, so the loop includes formCount itself.
  for (int f = 1; f <= std::min<int>(e.HeadData.formCount, kMaxForms); ++f) {
    const UserForm& form = e.FormTable[static_cast<size_t>(f)];
    const size_t t = std::min(form.textTemplates.size(), static_cast<size_t>(std::max<int16_t>(form.textTemplateCount, 0)));
    for (size_t i = 0; i < t; ++i)
      b.Add("ffff" + std::to_string(form.id) + "*" + std::to_string(form.textTemplates[i].id), form.textTemplates[i].name,
            form.icon);
  }
  if (b.n > 0) return After4(b.Run("ffff" + currentRef, Or(caption, 1758, 0), label));
  if (message) {
    ShowMessageBox(txtGetBytes(1845, 0), kMbWarning);
    return std::string();
  }
  // The guard is set when this search has already opened the editor. Clearing it and giving up
  // here ends the recursion when the editor was left without a template.
  if (guard) {
    guard = false;
    return std::string();
  }
  guard = true;
  if (CHosts().textOutEditor) CHosts().textOutEditor(-1, -1);
  return SearchTextTemplates(currentRef, caption, label, false, guard);
}

}  // namespace pickers_detail

std::string PickTextTemplate(const std::string& currentRef, const std::string& caption, const std::string& label,
                             bool message) {
  // Static, so that the state outlives the call and is also seen by a pick started while the
  // editor is open.
  static bool guard = false;
  return pickers_detail::SearchTextTemplates(currentRef, caption, label, message, guard);
}

int16_t PickTextOutStyle(int16_t styleIndex, int32_t currentValue, const std::string& caption) {
  using namespace pickers_detail;
  std::vector<std::string> names = CHosts().textOutStyleValues ? CHosts().textOutStyleValues(styleIndex)
                                                              : std::vector<std::string>();
  if (names.size() > 11) names.resize(11);
  Builder b(names.size());
  for (size_t i = 0; i < names.size(); ++i) b.Add(Key(static_cast<int64_t>(i)), names[i]);
  const int32_t chosen = Whole(After4(b.Run(Key(currentValue), Or(caption, 1772, 0), std::string())));
  // The current value is 32 bits wide and comes back on a cancel, so it is limited before the
  // cast: 40000 gives 32767 and does not wrap.
  return static_cast<int16_t>(std::clamp<int32_t>(chosen, -32768, 32767));
}

std::string EditFileList(const std::string& fileList) {
  std::string edited = fileList;
  // The page works on a copy. Without a page, or when it answers "1", the list is returned as
  // given.
  if (!CHosts().optionsPage || CHosts().optionsPage(12, edited, 0) == "1") return fileList;
  return edited;
}

int32_t PickLayoutTemplate(int32_t currentId, const std::string& caption, const std::string& label) {
  using namespace pickers_detail;
  const Engine& e = Eng();
  const size_t n = std::min(e.LayoutTemplates.size(), static_cast<size_t>(std::max(e.layoutTemplateCount, 0)));
  Builder b(n);
  for (size_t i = 0; i < n; ++i) {
    const LayoutTemplate& t = e.LayoutTemplates[i];
    // The template's property string names its form, which only supplies the icon; a template
    // without a known form is still listed, with an empty icon key.
    const UserForm* form = FormById(Whole(ParGet(t.props, "formid")));
    b.Add(Key(t.id), t.name, form ? form->icon : std::string());
  }
  return Whole(After4(b.Run(Key(currentId), Or(caption, 347, 2), label)));
}

// Keys are positions in the list, so equal texts stay separate entries. For "Red;Blue" and the
// current text "blue", entry 1 is preselected, and choosing it returns "Blue", or "1" with
// asIndex.
std::string PickFromList(const std::string& list, const std::string& current, const std::string& caption,
                         const std::string& label, bool asIndex) {
  using namespace pickers_detail;
  if (list.empty()) return current;
  const std::vector<std::string> items = SplitText(list, ';');
  Builder b(items.size());
  size_t preselected = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    b.Add(Key(static_cast<int64_t>(i)), items[i]);
    // The comparison ignores case; the last match wins, and without a match entry 0 stays
    // preselected.
    if (LowerText(items[i]) == LowerText(current)) preselected = i;
  }
  const int32_t chosen = Whole(After4(b.Run(Key(static_cast<int64_t>(preselected)), Or(caption, 499, 0), label)));
  // A number outside the list falls back to the preselected entry, which keeps the access below in
  // range.
  const size_t index = chosen >= 0 && static_cast<size_t>(chosen) < items.size() ? static_cast<size_t>(chosen) : preselected;
  return asIndex ? std::to_string(index) : items[index];
}

int32_t PickForm(int32_t currentId, const std::string& caption, const std::string& label) {
  using namespace pickers_detail;
  const Engine& e = Eng();
  Builder b(kMaxForms);
  for (int f = 1; f <= std::min<int>(e.HeadData.formCount, kMaxForms); ++f) {
    const UserForm& form = e.FormTable[static_cast<size_t>(f)];
    if (form.hiddenFromLists == 0) b.Add(Key(form.id), form.name, form.icon);
  }
  // A single visible form is taken without asking. The mark is cleared so that the cancel of an
  // earlier pick is not taken for this one.
  if (b.n == 1) {
    SetListPickerCancel("");
    return NumberAfterPrefix(b.list.keys[0]);
  }
  return Whole(After4(b.Run(Key(currentId), Or(caption, 1090, 1), label)));
}

// Returns the sheet's position in the sheet table, counted from 0, and not an id. A cancel or an
// empty list gives -1; with quiet set, fewer than two matching sheets give -10 and no window.
int32_t PickTableSheet(int32_t formId, const std::string& caption, const std::string& label, bool quiet) {
  using namespace pickers_detail;
  const DatabaseHead& h = Eng().HeadData;
  const int n = std::clamp<int>(h.sheetCount, 0, kSheetSlots);
  Builder b(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const std::string& sheet = h.sheets[static_cast<size_t>(i)];
    if (formId == -1 || Whole(ParGet(sheet, "ts_form_id")) == formId) b.Add(Key(i), ParGet(sheet, "ts_name"));
  }
  if (quiet && b.n < 2) return -10;
  // Sheet keys start at "ffff0", so "ffff-1" preselects nothing.
  const std::string result = b.Run("ffff-1", Or(caption, 853, 1), label);
  if (ListPickerCancel() == "1" || b.n == 0) return -1;
  return Whole(After4(result));
}

int32_t PickAreaElement(int32_t currentId, const LayoutArea& area, const std::string& caption, bool dataOnly) {
  using namespace pickers_detail;
  const size_t n = std::min(area.elements.size(), static_cast<size_t>(std::max<int16_t>(area.elementCount, 0)));
  Builder b(n);
  for (size_t i = 0; i < n; ++i) {
    const LayoutElement& el = area.elements[i];
    // With dataOnly set, only elements of kinds 1 to 3 are offered.
    if (dataOnly && (el.kind < 1 || el.kind > 3)) continue;
    // The description is asked for by position i, while the key below carries the element's id;
    // the two must not be mixed up.
    const std::string text = CHosts().describeLayoutElement ? CHosts().describeLayoutElement(area, static_cast<int32_t>(i))
                                                            : std::to_string(el.id);
    b.Add(Key(el.id), text);
  }
  if (b.n == 0) {
    ShowMessageBox(txtGetBytes(1653, dataOnly ? 3 : 2), kMbWarning);
    // Set by hand because Run, which would record a cancel, is not reached.
    SetListPickerCancel("1");
    return currentId;
  }
  return Whole(After4(b.Run(Key(currentId), Or(caption, 1625, 0), std::string())));
}

std::string PickSortOrder(const std::string& sortText, int32_t formId) {
  std::string text = sortText;
  // An empty sort text is replaced by the form's id, so the dialog knows which form to sort.
  if (text.empty()) {
    int32_t id = formId;
    if (formId == -1) {
      const int32_t index = CHosts().currentFormIndex ? CHosts().currentFormIndex() : -1;
      // The host counts forms from 0 and the table from 1: index 2 reads entry 3. An index out of
      // range gives -1.
      id = index >= 0 && index < kMaxForms ? Eng().FormTable[static_cast<size_t>(index) + 1].id : -1;
    }
    text = std::to_string(id);
  }
  std::string result = text;
  const bool sorted = CHosts().sortDialog && CHosts().sortDialog(text, formId, result);
  // The outcome goes to gInputCancel; the mark of the list picker is not touched here.
  Dialogs().gInputCancel = sorted ? "0" : "1";
  return sorted ? result : text;
}

int32_t PickUser(int32_t currentUserId) {
  using namespace pickers_detail;
  const Engine& e = Eng();
  const size_t n = std::min(e.Users.size(), static_cast<size_t>(std::max(e.userCount, 0)));
  Builder b(n);
  for (size_t i = 0; i < n; ++i) b.Add(Key(e.Users[i].id), e.Users[i].name, "fmuser");
  return NumberAfterPrefix(b.Run(Key(currentUserId), txtGetBytes(2515, 0), std::string()));
}

std::string PickGroups(const std::string& currentGroups) {
  using namespace pickers_detail;
  const Engine& e = Eng();
  const size_t n = std::min(e.Groups.size(), static_cast<size_t>(std::max(e.groupCount, 0)));
  Builder b(n);
  for (size_t i = 0; i < n; ++i) {
    const DbGroup& g = e.Groups[i];
    // Character 8 makes this a check list. With the current groups "3 7", group 7 named "Staff"
    // becomes character 8, then "1Staff", and is shown checked.
    b.Add(Key(g.id), std::string("\x08") + (IdListHas(currentGroups, g.id) ? "1" : "0") + g.name, "fmgroup");
  }
  const std::string result = b.Run(std::string(), txtGetBytes(2515, 1), std::string());
  // The run has an empty current key, so its result alone cannot tell a cancel from a confirmed
  // list with nothing checked. Only the latter may empty the groups.
  if (ListPickerCancel() == "1" || b.n == 0) return currentGroups;
  return KeysToIdList(result);
}

bool EditAccessRights(std::string& props, const std::string& name, const std::string& title) {
  // An object without an owner, or with an empty owner key, belongs to user 1.
  if (ParGet(props, "!o").empty()) ParSet(props, "!o", "1");
  // The owner entry above is written to props itself and stays after a cancel. The rights are
  // edited in a copy that replaces props only when confirmed.
  std::string edited = props;
  if (!CHosts().accessDialog || !CHosts().accessDialog(edited, name, title)) return false;
  props = edited;
  return true;
}

}  // namespace qen
