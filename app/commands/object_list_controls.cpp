/*
 * Fills combo and list boxes from the engine's form, field and scope lists. The templates Forms
 * and Fields hold the filling rules for both kinds of control, and the Insert overload for the
 * control's type hides how an item gets to its position.
 */
#include "app/commands/object_list_controls.h"

#include "app/commands/commands_hosts.h"
#include "app/engine/engine.h"
#include "app/engine/object_lists.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/form_controls.h"

namespace qen {

namespace object_list_controls_detail {

using platform::codepage::Q;

// Items go in through the kit's AddItem, which leaves the selection alone; an item that
// comes before existing ones is placed by taking the later ones out and adding them again.
void Insert(ui::ComboBox& list, int at, const std::string& text, int32_t id) {
  // Inserting X at 0 into A, B saves both, empties the list and adds X, A, B. At the end of the
  // list nothing is saved and this is a plain append.
  std::vector<std::pair<QString, int32_t>> later;
  for (int i = at; i < list.ListCount(); ++i) later.emplace_back(list.List(i), list.ItemData(i));
  while (list.ListCount() > at) list.removeItem(list.ListCount() - 1);
  list.AddItem(Q(text), id);
  for (const auto& [t, d] : later) list.AddItem(t, d);
}
void Insert(ui::ListBox& list, int at, const std::string& text, int32_t id) {
  // The list widget takes ownership of the item on insertion, so it is not deleted here.
  auto* item = new QListWidgetItem(Q(text));
  item->setData(Qt::UserRole, id);
  list.insertItem(at, item);
}

template <typename List>
void Forms(List& list, int32_t formId, bool keep) {
  if (!keep) list.Clear();
  // Forms go behind kept items. The selection waits until the loop is done, so the click handler
  // it runs finds the complete list; an id not listed selects nothing.
  int selected = -1;
  for (const ObjectListEntry& form : ListedForms()) {
    const int at = list.ListCount();
    Insert(list, at, form.text, form.id);
    if (form.id == formId) selected = at;
  }
  if (selected >= 0) list.setListIndex(selected);
}

template <typename List>
void Fields(List& list, int32_t formId, bool valueOnly, bool keep, int32_t selectedId, bool numbersOnly) {
  if (!keep) list.Clear();
  // Counting from 0 rather than from the list's end puts the fields ahead of kept items: fields
  // F1, F2 and a kept K give F1, F2, K.
  int n = 0;
  for (const ObjectListEntry& field : FormFieldEntries(formId, valueOnly, numbersOnly)) {
    Insert(list, n, field.text, field.id);
    if (field.id == selectedId) list.setListIndex(n);
    ++n;
  }
}

}  // namespace object_list_controls_detail

void FillFormCombo(ui::ComboBox& list, int32_t formId, bool keep) { object_list_controls_detail::Forms(list, formId, keep); }
void FillFormCombo(ui::ListBox& list, int32_t formId, bool keep) { object_list_controls_detail::Forms(list, formId, keep); }

void FillFieldCombo(ui::ListBox& list, int32_t formId, bool valueOnly, bool keep, int32_t selectedId, bool numbersOnly) {
  object_list_controls_detail::Fields(list, formId, valueOnly, keep, selectedId, numbersOnly);
}

void FillRecordScopeList(ui::ComboBox& list) {
  list.Clear();
  // Without a host to ask, the scope texts are built for 0 result rows.
  const int32_t rows = CHosts().queryResultRows ? CHosts().queryResultRows() : 0;
  for (const std::string& scope : RecordScopeTexts(Eng().RootNow.name, rows)) list.AddItem(object_list_controls_detail::Q(scope));
}

}  // namespace qen
