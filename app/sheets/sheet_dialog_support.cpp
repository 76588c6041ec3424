/*
 * Converts between stored bytes and control text through the code page layer, and fills a combo
 * box with the fields of a form.
 */
#include "app/sheets/sheet_dialog_support.h"

#include "app/core/language_texts.h"
#include "app/engine/object_lists.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/form_controls.h"

namespace qen {

QString Caption(int id, int sub) { return txtGet(id, sub); }

QString ShownText(const std::string& bytes) { return platform::codepage::Current().ToQString(bytes); }
std::string StoredText(const QString& text) { return platform::codepage::B(text); }

void FillFieldCombo(ui::ComboBox& list, int32_t formId, bool valueHoldingOnly, bool keepEntries, int32_t selectedId,
                    bool numbersOnly) {
  if (!keepEntries) list.Clear();
  // The selection changes only to the chosen field; otherwise it stays where it was.
  int chosen = -1;
  int k = 0;
  for (const ObjectListEntry& field : FormFieldEntries(formId, valueHoldingOnly, numbersOnly)) {
    list.InsertItem(k, platform::codepage::Current().ToQString(field.text), field.id);
    // Entries go in at k, so k is also the list index to select later. If an id occurs twice, the
    // first entry wins.
    if (field.id == selectedId && chosen < 0) chosen = k;
    ++k;
  }
  if (chosen >= 0) list.setListIndex(chosen);
}

}  // namespace qen
