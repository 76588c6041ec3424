#include "app/sheets/sheet_dialog_support.h"

#include "app/core/language_texts.h"
#include "app/engine/engine.h"
#include "app/engine/engine_utils.h"
#include "app/engine/queries.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/units.h"

namespace qen {

QString Caption(int id, int sub) { return txtGet(id, sub); }

QString ShownText(const std::string& bytes) { return platform::codepage::Current().ToQString(bytes); }
std::string StoredText(const QString& text) { return platform::codepage::B(text); }

void FillFieldCombo(ui::ComboBox& list, int32_t formId, bool valueHoldingOnly, bool keepEntries, int32_t selectedId,
                    bool numbersOnly) {
  if (!keepEntries) list.Clear();
  const UserForm* form = FindUserForm(formId);
  if (!form) return;
  // The selection changes only to the chosen field; otherwise it stays where it was.
  int chosen = -1;
  int k = 0;
  {
    const int n = std::min<int>(form->elementCount, static_cast<int>(form->elements.size()));
    for (int i = 0; i < n; ++i) {
      const FormElement& el = form->elements[static_cast<size_t>(i)];
      if (valueHoldingOnly && !neElementHoldsValue(el, false)) continue;
      if (numbersOnly) {
        const int16_t kind = GetFieldValueKind(*form, el.id, true);
        if (kind != kValueNumber && kind != kValueFormula) continue;
      }
      list.InsertItem(k, platform::codepage::Current().ToQString(el.name), el.id);
      if (el.id == selectedId && chosen < 0) chosen = k;
      ++k;
    }
  }
  if (chosen >= 0) list.setListIndex(chosen);
}

}  // namespace qen
