// The button-bar page of the database properties dialog: the buttons of one user bar
// with their caption, popup text, type, icon, hot key, action and group restriction.
#include <QFont>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>

#include "app/commands/action_editor.h"
#include "app/commands/pickers.h"
#include "app/commands/value_dialogs.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/icon_list.h"
#include "app/mainwindow/main_form.h"
#include "app/properties/button_bar_editor.h"
#include "app/properties/db_props.h"
#include "app/properties/db_props_controls.h"
#include "app/properties/properties_text.h"
#include "app/properties/separator_strip.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/image_list.h"
#include "platform/ui/keys.h"
#include "platform/ui/menus.h"
#include "platform/ui/tree_view.h"

namespace qen {

namespace db_props_bar_detail {

// Label slots of DBPropsControls::ubbLabel and their names.
enum LabelSlot { kCaption, kPopup, kHotKey, kType, kIcon, kAction, kCount };
// Indexed by LabelSlot, like kLabelTops and kLabelTexts, so a new slot needs an entry at the same
// place in each. The slots do not run from top to bottom: kHotKey is third but lies at 2445, below
// kType at 1170.
constexpr const char* kLabelNames[kCount] = {"ubbLabel1", "ubbLabel3", "ubbLabel4", "ubbLabel5", "ubbLabel6", "ubbLabel8"};
constexpr int kLabelTops[kCount] = {390, 780, 2445, 1170, 1560, 2835};
// The three section headings: the button, its action, and who sees it.
constexpr int kSepIndexes[3] = {0, 1, 3};
// Goes by position with kSepIndexes, whose numbers serve only for the object names: the third
// strip is ubSep[2] but is called "ubSep(3)" and lies at 3270.
constexpr int kSepTops[3] = {0, 2100, 3270};
constexpr int kPanelLeft = 3420;
// Fields start at 3420 + 1380 = 4800 and end at 7530, which is also where the section strips end
// (3420 + 4110), inside the page width of 7590.
constexpr int kFieldLeft = kPanelLeft + 1380;
constexpr int kFieldWidth = 2730;

// The icon of a button's list item: its type's mark, else its own icon or the empty box.
QString ListIcon(const BarButton& b) {
  if (b.type == 2) return QStringLiteral("sep");
  if (b.type == 1) return QStringLiteral("menu");
  return b.iconKey.empty() ? QStringLiteral("freebox") : properties_text::Q(b.iconKey);
}

}  // namespace db_props_bar_detail

// Creates the controls of the page once and wires them. The handlers find their button through
// Bar() and EditedButtonIndex at the time of the click, so they stay right when the bar or the
// selection changes.
void DBProps::BuildBarPage() {
  namespace d = db_props_bar_detail;
  using properties_text::Q;
  DBPropsControls& c = *c_;
  QWidget* page = c.ubFrame;
  auto button = [page](const QString& name, int left, int width) {
    auto* b = new ui::CommandButton(QString(), page);
    b->setObjectName(name);
    b->setAutoDefault(false);
    SetTwipsGeometry(b, left, 0, width, 345);
    return b;
  };
  c.ubButt[0] = button(QStringLiteral("ubButt(0)"), 0, 1275);
  c.ubButt[1] = button(QStringLiteral("ubButt(1)"), 1335, 1275);
  c.ubUp = button(QStringLiteral("ubUp"), 2670, 300);
  c.ubDown = button(QStringLiteral("ubDown"), 3000, 300);
  c.ubNewMenu = new ui::Menu(QString(), this);
  c.ubNewMenu->qmenu()->setObjectName(QStringLiteral("ubNewMenu"));
  for (int i = 1; i <= 4; ++i) {
    ui::MenuEntry* entry = c.ubNewMenu->addEntry(txtGet(1408, i - 1));
    entry->action()->setObjectName(QStringLiteral("ubNew(%1)").arg(i));
    // The click only leaves its number in the menu's Tag. The numbers 1 to 4 are the choices
    // NewBarEntry takes, while the texts are counted from 0.
    entry->onClick = [this, i] { c_->ubNewMenu->Tag = QString::number(i); };
  }
  c.ubButt[0]->onClick = [this] {
    // The menu opens at the lower left corner of the button, given in screen coordinates. An empty
    // answer means that nothing was chosen.
    const QPoint below = c_->ubButt[0]->mapToGlobal(QPoint(0, c_->ubButt[0]->height()));
    const QString chosen = ui::popupMenu(*c_->ubNewMenu, &below);
    if (!chosen.isEmpty()) NewBarEntry(chosen.toInt());
  };
  c.ubButt[1]->onClick = [this] { DeleteBarButton(); };
  c.ubUp->onClick = [this] { MoveBarButton(-1); };
  c.ubDown->onClick = [this] { MoveBarButton(1); };

  c.ubbList = new ui::ListView(page);
  c.ubbList->setObjectName(QStringLiteral("ubbList"));
  c.ubbList->setImageList(&ProgramIconList());
  c.ubbList->setHeaderHidden(true);
  SetTwipsGeometry(c.ubbList, 0, 420, 3300, 4000);
  c.ubbList->onItemClick = [this](const QString&) { ShowSelectedButton(); };

  for (int i = 0; i < 3; ++i) {
    c.ubSep[i] = new SeparatorStrip(page);
    c.ubSep[i]->setObjectName(QStringLiteral("ubSep(%1)").arg(d::kSepIndexes[i]));
    SetTwipsGeometry(c.ubSep[i], d::kPanelLeft, d::kSepTops[i], 4110, 315);
  }
  for (int i = 0; i < d::kCount; ++i) {
    c.ubbLabel[i] = new ui::Label(QString(), page);
    c.ubbLabel[i]->setObjectName(QString::fromLatin1(d::kLabelNames[i]));
    SetTwipsGeometry(c.ubbLabel[i], d::kPanelLeft, d::kLabelTops[i] + 30, 1320, 255);
  }
  // Generic so that it returns the widget with its own type, and the result can go into the
  // control's member without a cast.
  auto field = [page](auto* widget, const char* name, int top) {
    widget->setObjectName(QString::fromLatin1(name));
    SetTwipsGeometry(widget, d::kFieldLeft, top, d::kFieldWidth, 315);
    return widget;
  };
  c.ubbCapText = field(new ui::TextBox(page), "ubbCapText", d::kLabelTops[d::kCaption]);
  c.ubbPopUpText = field(new ui::TextBox(page), "ubbPopUpText", d::kLabelTops[d::kPopup]);
  c.ubbTypeCombo = field(new ui::ComboBox(page), "ubbTypeCombo", d::kLabelTops[d::kType]);
  c.ubbHotKeyText = field(new ui::TextBox(page), "ubbHotKeyText", d::kLabelTops[d::kHotKey]);
  // The box is read-only and its key presses go through eventFilter, so a press becomes a hot key
  // instead of typed text.
  c.ubbHotKeyText->setReadOnly(true);
  c.ubbHotKeyText->installEventFilter(this);
  c.ubIcoPic = new ui::Label(QString(), page);
  c.ubIcoPic->setObjectName(QStringLiteral("ubIcoPic"));
  c.ubIcoPic->setFrameShape(QFrame::Box);
  c.ubIcoPic->setAlignment(Qt::AlignCenter);
  SetTwipsGeometry(c.ubIcoPic, d::kFieldLeft, d::kLabelTops[d::kIcon], 720, 480);
  c.ubbActButt = new ui::CommandButton(QString(), page);
  c.ubbActButt->setObjectName(QStringLiteral("ubbActButt"));
  c.ubbActButt->setAutoDefault(false);
  SetTwipsGeometry(c.ubbActButt, d::kFieldLeft, d::kLabelTops[d::kAction], d::kFieldWidth, 345);
  c.ubbGrCheck = new ui::CheckBox(QString(), page);
  c.ubbGrCheck->setObjectName(QStringLiteral("ubbGrCheck"));
  SetTwipsGeometry(c.ubbGrCheck, d::kPanelLeft, 3615, 4110, 285);
  c.ubbGrButt = new ui::CommandButton(QString(), page);
  c.ubbGrButt->setObjectName(QStringLiteral("ubbGrButt"));
  c.ubbGrButt->setAutoDefault(false);
  SetTwipsGeometry(c.ubbGrButt, d::kPanelLeft, 3960, 1380, 345);
  c.ubbGrLab = new ui::Label(QString(), page);
  c.ubbGrLab->setObjectName(QStringLiteral("ubbGrLab"));
  SetTwipsGeometry(c.ubbGrLab, d::kFieldLeft, 3990, d::kFieldWidth, 285);

  // Captions.
  c.ubSep[0]->setCaption(txtGet(1401, 0));
  c.ubSep[1]->setCaption(txtGet(1352, 1));
  c.ubSep[2]->setCaption(txtGet(1400, 1));
  static constexpr int kLabelTexts[d::kCount] = {2, 3, 4, 1, 5, 6};
  for (int i = 0; i < d::kCount; ++i) c.ubbLabel[i]->setCaption(txtGet(1401, kLabelTexts[i]));
  // The items must stay in the order of the type numbers (0 button, 1 menu entry, 2 separator),
  // because the handler stores the list position as the type.
  for (int t = 0; t < 3; ++t) c.ubbTypeCombo->AddItem(txtGet(1402, t));
  c.ubbActButt->setCaption(txtGet(1350, 2));
  c.ubbGrCheck->setText(txtGet(2620, 0));
  c.ubbGrButt->setCaption(txtGet(2620, 1));
  c.ubButt[0]->setCaption(txtGet(1407) + QStringLiteral(" \u25BE"));
  c.ubButt[0]->setToolTip(txtGet(1404, 0));
  c.ubButt[1]->setCaption(txtGet(2456));
  c.ubButt[1]->setToolTip(txtGet(1404, 3));
  c.ubUp->setCaption(QStringLiteral("\u25B2"));
  c.ubUp->setToolTip(txtGet(1404, 1));
  c.ubDown->setCaption(QStringLiteral("\u25BC"));
  c.ubDown->setToolTip(txtGet(1404, 2));

  // Edits go into the bar at once.
  c.ubbCapText->onChange = [this] {
    UserButtonBar* bar = Bar();
    // The same guard opens the other edit handlers: filling_ marks values set by
    // ShowSelectedButton, and the index test protects the array when the bar has become shorter
    // than the remembered position.
    if (filling_ || bar == nullptr || EditedButtonIndex < 0 || EditedButtonIndex >= bar->count) return;
    bar->buttons[static_cast<size_t>(EditedButtonIndex)].caption = properties_text::B(c_->ubbCapText->text());
    // Only the text of this one item changes, so the list keeps its selection while the user
    // types.
    c_->ubbList->SetSubItem(QStringLiteral("ubbb%1").arg(EditedButtonIndex), 0, c_->ubbCapText->text());
  };
  c.ubbPopUpText->onChange = [this] {
    UserButtonBar* bar = Bar();
    if (filling_ || bar == nullptr || EditedButtonIndex < 0 || EditedButtonIndex >= bar->count) return;
    bar->buttons[static_cast<size_t>(EditedButtonIndex)].tip = properties_text::B(c_->ubbPopUpText->text());
  };
  c.ubbTypeCombo->onClick = [this] {
    UserButtonBar* bar = Bar();
    const int type = c_->ubbTypeCombo->ListIndex();
    if (filling_ || bar == nullptr || EditedButtonIndex < 0 || EditedButtonIndex >= bar->count || type < 0) return;
    bar->buttons[static_cast<size_t>(EditedButtonIndex)].type = static_cast<int16_t>(type);
    // A new type changes which fields apply, so the whole page is shown again; choosing the
    // separator, for example, hides the caption, icon and action.
    ShowSelectedButton();
  };
  c.ubIcoPic->onClick = [this] {
    UserButtonBar* bar = Bar();
    if (bar == nullptr || EditedButtonIndex < 0 || EditedButtonIndex >= bar->count) return;
    BarButton& b = bar->buttons[static_cast<size_t>(EditedButtonIndex)];
    b.iconKey = PickIcon(b.iconKey, 0);
    ShowSelectedButton();
  };
  c.ubbActButt->onClick = [this] {
    UserButtonBar* bar = Bar();
    if (bar == nullptr || EditedButtonIndex < 0 || EditedButtonIndex >= bar->count) return;
    BarButton& b = bar->buttons[static_cast<size_t>(EditedButtonIndex)];
    std::string filter;
    const std::string edited = EditAction(b.action, 0, filter, std::string());
    // Whether the editor was cancelled is told by ActionEditCancel, not by the returned text; on
    // "1" the button keeps its old action.
    if (ActionEditCancel() != "1") b.action = edited;
    ShowSelectedButton();
  };
  c.ubbGrCheck->onClick = [this] {
    UserButtonBar* bar = Bar();
    if (filling_ || bar == nullptr || EditedButtonIndex < 0 || EditedButtonIndex >= bar->count) return;
    // Clearing the box stores 0 but leaves the "groups" entry alone, so the chosen groups are
    // still there when the box is ticked again.
    ParSet(bar->buttons[static_cast<size_t>(EditedButtonIndex)].props, "only_for_groups",
           std::to_string(c_->ubbGrCheck->Value()));
    c_->ubbGrButt->setEnabled(c_->ubbGrCheck->Value() == 1);
  };
  c.ubbGrButt->onClick = [this] {
    UserButtonBar* bar = Bar();
    if (bar == nullptr || EditedButtonIndex < 0 || EditedButtonIndex >= bar->count) return;
    // A reference into the bar, so the label below is built from the list just stored and not from
    // an older copy.
    std::string& props = bar->buttons[static_cast<size_t>(EditedButtonIndex)].props;
    ParSet(props, "groups", PickGroups(ParGet(props, "groups")));
    c_->ubbGrLab->setCaption(properties_text::Q(Eng().neGroupNamesOfIds(ParGet(props, "groups"))));
  };
}

// Keeps bare pointers without taking ownership: both bars must outlive their use here. A null
// edited bar sends Bar() back to the main window's bar.
void DBProps::SetEditedBars(UserButtonBar* edited, const UserButtonBar* database) {
  editedBar_ = edited;
  databaseBar_ = database;
}

// The bar is looked up in a fixed order: one given by SetEditedBars, then the main window's, then
// a copy from the head. The main window's bar is not remembered, so a changed EditedBarIndex takes
// effect at the next call.
UserButtonBar* DBProps::Bar() {
  if (editedBar_ != nullptr) return editedBar_;
  if (MainForm* window = MainForm::Instance()) return &window->UserButtonBars[static_cast<size_t>(std::clamp<int16_t>(EditedBarIndex, 0, 2))];
  // Without a main window (a tool or a test) the database's own bar from the head.
  ownBar_ = BarFromHead(Eng().HeadData);
  editedBar_ = &ownBar_;
  return editedBar_;
}

// Rebuilds the list from the bar and always ends on the first button. Callers that want another
// one selected must set the key afterwards and call ShowSelectedButton again.
void DBProps::ListButtons() {
  using properties_text::Q;
  UserButtonBar* bar = Bar();
  if (bar == nullptr) return;
  // An older file may hold a bar without buttons: the page always shows one.
  EnsureOneButton(*bar);
  ui::ListView* list = c_->ubbList;
  list->ClearItems();
  for (const char* key : {"sep", "menu", "freebox"}) EnsureIconInList(key);
  // A count read from a file may be out of range; the clamp keeps the loop within the bar's slots.
  const int count = std::clamp<int>(bar->count, 0, kBarSlots);
  for (int i = 0; i < count; ++i) {
    const BarButton& b = bar->buttons[static_cast<size_t>(i)];
    if (!b.iconKey.empty()) EnsureIconInList(b.iconKey);
    // Item keys hold the position, so "ubbb2" is the third button. Any insertion, removal or move
    // makes them stale, which is why those methods list the bar again.
    list->AddItem(QStringLiteral("ubbb%1").arg(i), b.type == 2 ? QStringLiteral("-----------") : Q(b.caption),
                  db_props_bar_detail::ListIcon(b));
  }
  list->setSelectedKey(QStringLiteral("ubbb0"));
  ShowSelectedButton();
}

// Takes the selected list item as the edited button and brings every field in line with it. This
// is where EditedButtonIndex follows the selection, so it must run after each change of the
// selected key.
void DBProps::ShowSelectedButton() {
  namespace d = db_props_bar_detail;
  using properties_text::Q;
  DBPropsControls& c = *c_;
  UserButtonBar* bar = Bar();
  if (bar == nullptr || bar->count <= 0) return;
  const QString key = c.ubbList->SelectedKey();
  // The number after the four letters is the position: "ubbb12" gives 12. A key of another form
  // counts as the first button.
  const int index = key.startsWith(QLatin1String("ubbb")) ? key.mid(4).toInt() : 0;
  if (index < 0 || index >= bar->count) return;
  EditedButtonIndex = static_cast<int16_t>(index);
  const BarButton& b = bar->buttons[static_cast<size_t>(index)];
  {
    // The setters below can fire the edit handlers; filling_ keeps them from writing the shown
    // values back into the bar.
    QScopedValueRollback<bool> fill(filling_, true);
    c.ubbCapText->setText(Q(b.caption));
    c.ubbHotKeyText->setText(HotKeyText(b.hotKey));
    c.ubbPopUpText->setText(Q(b.tip));
    c.ubbTypeCombo->setListIndex(std::clamp<int>(b.type, 0, 2));
    c.ubbGrCheck->setValue(ParGetNum(b.props, "only_for_groups") == 1 ? 1 : 0);
  }
  // The item follows a new type or icon at once, as a fresh listing would show it.
  c.ubbList->SetSubItem(key, 0, b.type == 2 ? QStringLiteral("-----------") : Q(b.caption));
  if (!b.iconKey.empty()) EnsureIconInList(b.iconKey);
  c.ubbList->SetItemImage(key, d::ListIcon(b));
  if (QTreeWidgetItem* item = c.ubbList->currentItem()) c.ubbList->scrollToItem(item);
  c.ubUp->setEnabled(index > 0);
  // With three buttons, position 2 gives 3 < 3, so the last button cannot move down.
  c.ubDown->setEnabled(index + 1 < bar->count);
  const bool separator = b.type == 2;
  const bool plain = b.type == 0;
  // A separator shows neither caption nor action, and a menu entry has no popup text or icon. A
  // button that heads a menu keeps caption, popup text and icon, but loses hot key and action.
  const bool actionShown = !separator && !IsMenuHead(*bar, index);
  c.ubbCapText->setVisible(!separator);
  c.ubbLabel[d::kCaption]->setVisible(!separator);
  c.ubbPopUpText->setVisible(plain);
  c.ubbLabel[d::kPopup]->setVisible(plain);
  c.ubIcoPic->setVisible(plain);
  c.ubbLabel[d::kIcon]->setVisible(plain);
  c.ubbHotKeyText->setVisible(actionShown);
  c.ubbActButt->setVisible(actionShown);
  c.ubbLabel[d::kHotKey]->setVisible(actionShown);
  c.ubbLabel[d::kAction]->setVisible(actionShown);
  // A QLabel holds either a picture or a text, so setting the one replaces the other left from the
  // button shown before.
  if (b.iconKey.empty()) {
    c.ubIcoPic->setPixmap(QPixmap());
    c.ubIcoPic->setText(QStringLiteral("none"));
  } else {
    EnsureIconInList(b.iconKey);
    c.ubIcoPic->setPixmap(ProgramIconList().pixmap(Q(b.iconKey)));
  }
  c.ubbGrLab->setCaption(Q(Eng().neGroupNamesOfIds(ParGet(b.props, "groups"))));
  c.ubbGrButt->setEnabled(ParGetNum(b.props, "only_for_groups") == 1);
}

// Returns true only when the entry is in the bar. The limit and the action editor come before any
// change, so a full bar or a cancelled edit leaves the bar as it was.
bool DBProps::AddBarEntry(int16_t type, bool preset) {
  UserButtonBar* bar = Bar();
  if (bar == nullptr) return false;
  if (bar->count >= kEditorMaxButtons) {
    ShowMessageBox(txtGet(540, 3).replace(QStringLiteral("[*]"), QString::number(kEditorMaxButtons)), kMbWarning);
    return false;
  }
  std::string action;
  if (!preset) {
    std::string filter;
    action = EditAction(std::string(), 0, filter, std::string());
    if (ActionEditCancel() == "1") return false;
  }
  // Starting from a button made by the parser gives the fields not set below the parser's own
  // defaults.
  BarButton button = ParseButtonBar(std::string()).buttons[0];
  button.type = type;
  if (preset) {
    button.caption = "MyMenu";
  } else {
    button.action = action;
    // Uses the count before the insertion: in a bar of three buttons the new one is called "Button
    // 3".
    button.caption = "Button " + std::to_string(bar->count);
  }
  const int at = InsertButtonAfter(*bar, EditedButtonIndex, button);
  if (at < 0) return false;
  ListButtons();
  // ListButtons has selected the first item, so the new one is selected afterwards.
  // ShowSelectedButton then makes it the edited button, and the next entry added goes in behind
  // it.
  c_->ubbList->setSelectedKey(QStringLiteral("ubbb%1").arg(at));
  ShowSelectedButton();
  return true;
}

void DBProps::NewBarEntry(int choice) {
  switch (choice) {
    case 1: AddBarEntry(0, false); break;
    case 2: AddBarEntry(2, true); break;
    case 3:
      // The head "MyMenu" stays even when its first entry is not added.
      if (AddBarEntry(0, true)) AddBarEntry(1, false);
      break;
    case 4: AddBarEntry(1, false); break;
    default: break;
  }
}

void DBProps::DeleteBarButton() {
  UserButtonBar* bar = Bar();
  if (bar == nullptr) return;
  // The last button cannot be deleted, which keeps the bar from becoming empty.
  if (bar->count <= 1) {
    ShowMessageBox(txtGet(1410, 0), kMbInformation);
    return;
  }
  const int index = EditedButtonIndex;
  if (!RemoveButton(*bar, index)) return;
  ListButtons();
  // The selection stays at the same position, now held by the next button. Deleting position 3 of
  // four leaves three, and min(3, 2) selects the new last one.
  c_->ubbList->setSelectedKey(QStringLiteral("ubbb%1").arg(std::min<int>(index, bar->count - 1)));
  ShowSelectedButton();
}

void DBProps::MoveBarButton(int direction) {
  UserButtonBar* bar = Bar();
  if (bar == nullptr) return;
  // MoveButton returns the position to select, so the selection follows the button, and repeated
  // clicks keep moving the same one.
  const int to = MoveButton(*bar, EditedButtonIndex, direction);
  ListButtons();
  c_->ubbList->setSelectedKey(QStringLiteral("ubbb%1").arg(to));
  ShowSelectedButton();
}

void DBProps::HotKeyPressed(int virtualKey, bool shift, bool ctrl) {
  UserButtonBar* bar = Bar();
  if (bar == nullptr || EditedButtonIndex < 0 || EditedButtonIndex >= bar->count) return;
  BarButton& b = bar->buttons[static_cast<size_t>(EditedButtonIndex)];
  // Escape and Backspace clear the hot key. The filter has already taken the press, so Escape in
  // this box does not close the dialog.
  if (virtualKey == ui::kVkEscape || virtualKey == ui::kVkBack) {
    b.hotKey = 0;
    c_->ubbHotKeyText->setText(QString());
    return;
  }
  const int hotKey = HotKeyFromKey(virtualKey, shift, ctrl);
  // A key that gives no hot key is ignored, and the button keeps the one it had.
  if (hotKey == 0) return;
  // The database's bar is always active: its hot keys count for every bar.
  const UserButtonBar* database = databaseBar_;
  // Declared outside the branches because database may point at it until the end of the method.
  UserButtonBar fromHead;
  if (database == nullptr) {
    if (MainForm* window = MainForm::Instance()) {
      database = &window->UserButtonBars[0];
    } else if (EditedBarIndex == 0) {
      database = bar;
    } else {
      fromHead = BarFromHead(Eng().HeadData);
      database = &fromHead;
    }
  }
  const HotKeyOwner owner = FindHotKeyOwner(*database, *bar, EditedBarIndex, EditedButtonIndex, hotKey);
  if (owner.bar >= 0) {
    // Bar 0 in the answer is the database's bar; any other number means the edited one. The
    // message counts buttons from 1, so index 0 is named as 1.
    const UserButtonBar& ownerBar = owner.bar == 0 ? *database : *bar;
    ShowMessageBox(txtGet(1410, 1).replace(QStringLiteral("[*]"), QString::number(owner.index + 1)) +
                       QStringLiteral("\r\n") +
                       properties_text::Q(ownerBar.buttons[static_cast<size_t>(owner.index)].caption),
                   kMbWarning);
    // A refused key also removes the button's earlier hot key, so the bar agrees with the emptied
    // box.
    b.hotKey = 0;
    c_->ubbHotKeyText->setText(QString());
    return;
  }
  b.hotKey = static_cast<int16_t>(hotKey);
  c_->ubbHotKeyText->setText(HotKeyText(hotKey));
}

// Turns key presses in the hot-key box into HotKeyPressed calls; other events and other widgets go
// to the base class. Returning true ends the handling of a press, returning false lets the box
// have it.
bool DBProps::eventFilter(QObject* watched, QEvent* event) {
  if (watched == c_->ubbHotKeyText && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Tab still moves on; modifier keys alone wait for the key they go with.
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) return false;
    if (key->key() == Qt::Key_Shift || key->key() == Qt::Key_Control || key->key() == Qt::Key_Alt ||
        key->key() == Qt::Key_Meta)
      return true;
    HotKeyPressed(ui::virtualKeyFromEvent(*key), key->modifiers().testFlag(Qt::ShiftModifier),
                  key->modifiers().testFlag(Qt::ControlModifier));
    return true;
  }
  return ProtocolDialog::eventFilter(watched, event);
}

}  // namespace qen
