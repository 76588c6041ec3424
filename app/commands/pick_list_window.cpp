// The list picker window of RunPickList (pick_lists.h): fills the picker's list (or its
// check rows) from a pick list, shows it modally and reads the choice back.
#include "app/commands/commands_window_hosts.h"

#include <QPlainTextEdit>

#include "app/commands/commands_hosts.h"
#include "app/commands/list_picker.h"
#include "app/commands/pick_lists.h"
#include "app/core/language_texts.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/tree_view.h"

namespace qen {

namespace pick_list_window_detail {

using platform::codepage::Q;
using platform::codepage::B;

}  // namespace pick_list_window_detail

std::string RunPickListWindow(PickList& list, size_t n, bool several, const std::string& currentKey,
                              const std::string& caption, const std::string& label) {
  using namespace pick_list_window_detail;
  // A nested pick (from a window opened by a pick) gets a window of its own.
  SelectFieldForm* form = &ListPicker();
  std::unique_ptr<SelectFieldForm> own;
  if (form->isVisible()) {
    own = std::make_unique<SelectFieldForm>();
    form = own.get();
  }
  form->Tag = Q(currentKey);
  form->setWindowTitle(caption.empty() ? txtGet(1095, 0) : Q(caption));
  form->Label1->setCaption(Q(label));
  const bool checks = !list.texts[0].empty() && list.texts[0][0] == '\x08';
  QString mode;
  if (checks) {
    std::vector<SelectFieldForm::CheckRow> rows;
    for (size_t i = 0; i < n; ++i) {
      const std::string& t = list.texts[i];
      if (t.size() < 2) continue;
      rows.push_back({t[1] == '1' ? 1 : 0, Q(t.substr(2)), Q(list.keys[i]), static_cast<int>(i)});
    }
    form->SetCheckRows(std::move(rows));
    list.keys.resize(n);
    list.texts.resize(n);
    list.icons.resize(n);
    mode = QStringLiteral("checks");
  } else {
    ui::ListView* lv = form->lv1;
    // The icons of the window that asks now: the picker outlives the windows it served.
    lv->setImageList(CHosts().iconList ? CHosts().iconList() : nullptr);
    lv->setSelectionMode(several ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    const bool sorted = lv->isSortingEnabled();
    lv->setSortingEnabled(false);
    lv->ClearItems();
    lv->setColumnCount(2);
    lv->setColumnHidden(1, true);
    for (size_t i = 0; i < n; ++i) {
      const QString key = Q(list.keys[i]);
      if (CHosts().ensureIcon) CHosts().ensureIcon(Q(list.icons[i]));
      // A key given twice: only its first entry is listed.
      if (!lv->AddItem(key, Q(list.texts[i]), Q(list.icons[i]))) continue;
      lv->SetSubItem(key, 1, QString::fromStdString(PickOrderKey(static_cast<int32_t>(i))));
      if (list.keys[i] == currentKey) {
        lv->setSelectedKey(key);
        if (QTreeWidgetItem* item = lv->currentItem()) item->setSelected(true);
      }
    }
    if (sorted) form->SortCheck_Click();
    mode = QString();
  }
  PlaceDialog(form);
  QPointer<ProtocolDialog> guard(form);
  ActTextTrigger(guard, mode);
  if (guard.isNull()) {
    SetListPickerCancel("1");
    return currentKey;
  }
  SetListPickerCancel(B(form->CancelMark()));
  if (form->Cancelled()) return currentKey;
  return B(form->Tag);
}

}  // namespace qen
