// The users and groups page of the database properties dialog.
#include <QFont>
#include <QLineEdit>
#include <QScopedValueRollback>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/icon_list.h"
#include "app/mainwindow/name_checks.h"
#include "app/properties/db_props.h"
#include "app/properties/db_props_controls.h"
#include "app/properties/properties_text.h"
#include "app/properties/users_editing.h"
#include "app/properties/separator_strip.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/menus.h"
#include "platform/ui/tree_view.h"

namespace qen {

namespace db_props_users_detail {

// A password is never shown, not even masked by its length: a set password shows as a
// fixed row of marks.
const QString kPasswordMarks = QStringLiteral("********");

// The label sits 30 twips below the given top, so callers pass the same top as for the field
// beside it.
ui::Label* FieldLabel(QWidget* parent, const QString& name, int top) {
  auto* label = new ui::Label(QString(), parent);
  label->setObjectName(name);
  SetTwipsGeometry(label, 0, top + 30, 1500, 255);
  return label;
}

ui::Label* Header(QWidget* parent, const char* name) {
  auto* label = new SeparatorStrip(parent);
  label->setObjectName(QString::fromLatin1(name));
  SetTwipsGeometry(label, 0, 0, 4455, 315);
  return label;
}

// The name of the entry with its clash against another entry of the table settled (case
// counts): the first clash gets a numbered default name, announced.
template <typename Rows>
std::string SettleName(const std::string& typed, const Rows& rows, size_t count, size_t self) {
  std::string name = FixObjectName(typed);
  // The entry's own row is skipped, so keeping its name is no clash. With rows "Ann" and "Bob",
  // typing "Ann" for row 1 clashes with row 0, while typing "Bob" passes unchanged.
  for (size_t i = 0; i < count; ++i) {
    if (i == self || rows[i].name != name) continue;
    // The callback reports whether a candidate is taken by another row. It covers the whole table,
    // so the loop can end after the first clash.
    name = MakeDefaultName(name, [&](const std::string& candidate) {
      for (size_t k = 0; k < count; ++k)
        if (k != self && rows[k].name == candidate) return true;
      return false;
    });
    break;
  }
  return name;
}

}  // namespace db_props_users_detail

using db_props_users_detail::FieldLabel;
using db_props_users_detail::Header;
using db_props_users_detail::kPasswordMarks;
using db_props_users_detail::SettleName;
using properties_text::B;
using properties_text::Q;

// Builds the controls, then the captions, and connects the edit handlers last. The two panels take
// the same place on the page; SetU and SetG show one and hide the other.
void DBProps::BuildUsersPage() {
  DBPropsControls& c = *c_;
  QWidget* page = c.UsersFrame;
  for (int i = 0; i < 2; ++i) {
    c.uButt[i] = new ui::CommandButton(QString(), page);
    c.uButt[i]->setObjectName(QStringLiteral("uButt(%1)").arg(i));
    c.uButt[i]->setAutoDefault(false);
    SetTwipsGeometry(c.uButt[i], i * 1335, 0, 1275, 345);
  }
  c.uNewMenu = new ui::Menu(QString(), this);
  c.uNewMenu->qmenu()->setObjectName(QStringLiteral("uNewMenu"));
  // These four-letter keys are shared: they name the menu entries, select the branch in NewEntry
  // and begin the tree's node keys. The click handler cuts off exactly four characters, so a key
  // of another length would break it.
  for (const char* key : {"user", "grou"}) {
    ui::MenuEntry* entry = c.uNewMenu->addEntry(QString());
    entry->setObjectName(QString::fromLatin1(key));
    entry->action()->setObjectName(QString::fromLatin1(key));
    entry->onClick = [this, key] { c_->uNewMenu->Tag = QString::fromLatin1(key); };
  }
  c.uButt[0]->onClick = [this] {
    // The lower left corner of the button in screen coordinates, so the menu opens directly
    // beneath it.
    const QPoint below = c_->uButt[0]->mapToGlobal(QPoint(0, c_->uButt[0]->height()));
    const QString chosen = ui::popupMenu(*c_->uNewMenu, &below);
    if (!chosen.isEmpty()) NewEntry(chosen);
  };
  c.uButt[1]->onClick = [this] { DeleteClick(); };

  c.ugList = new ui::TreeView(page);
  c.ugList->setObjectName(QStringLiteral("ugList"));
  c.ugList->setImageList(&ProgramIconList());
  SetTwipsGeometry(c.ugList, 0, 420, 2955, 4000);
  c.ugList->onNodeClick = [this](const QString& key) {
    const Engine& e = Eng();
    // Node keys hold ids and not row numbers: "user12" gives id 12, which is then looked up. This
    // way a key stays right when rows move, and an id that is no longer found is ignored.
    const int32_t id = key.mid(4).toInt();
    if (key.startsWith(QLatin1String("user"))) {
      const int16_t i = e.neUserIndexById(id);
      if (i >= 0) SetU(i);
    } else if (key.startsWith(QLatin1String("grou"))) {
      const int16_t i = e.neGroupIndexById(id);
      if (i >= 0) SetG(i);
    }
  };

  // The user panel.
  c.uPic = new QWidget(page);
  c.uPic->setObjectName(QStringLiteral("uPic"));
  SetTwipsGeometry(c.uPic, 3075, 0, 4455, 4420);
  c.uHead = Header(c.uPic, "uHead");
  // Indexed by label and not by position on the page; each top equals that of its field, such as
  // 1740 for the group combo box.
  static constexpr int kUserLabelTops[4] = {480, 900, 1740, 2580};
  for (int i = 0; i < 4; ++i) c.uLab[i] = FieldLabel(c.uPic, QStringLiteral("uLab(%1)").arg(i), kUserLabelTops[i]);
  c.uLogText = new ui::TextBox(c.uPic);
  c.uLogText->setObjectName(QStringLiteral("uLogText"));
  SetTwipsGeometry(c.uLogText, 1560, 480, 2835, 315);
  c.uPassText = new ui::TextBox(c.uPic);
  c.uPassText->setObjectName(QStringLiteral("uPassText"));
  c.uPassText->setEchoMode(QLineEdit::Password);
  // The box only displays the marks. A password is changed through uButt2, so the marks cannot be
  // taken for typed text.
  c.uPassText->setReadOnly(true);
  SetTwipsGeometry(c.uPassText, 1560, 900, 2835, 315);
  c.uButt2 = new ui::CommandButton(QString(), c.uPic);
  c.uButt2->setObjectName(QStringLiteral("uButt2(0)"));
  c.uButt2->setAutoDefault(false);
  SetTwipsGeometry(c.uButt2, 1560, 1290, 2835, 345);
  c.uGroupCombo = new ui::ComboBox(c.uPic);
  c.uGroupCombo->setObjectName(QStringLiteral("uGroupCombo"));
  SetTwipsGeometry(c.uGroupCombo, 1560, 1740, 2835, 315);
  c.uActiveCheck = new ui::CheckBox(QString(), c.uPic);
  c.uActiveCheck->setObjectName(QStringLiteral("uActiveCheck"));
  SetTwipsGeometry(c.uActiveCheck, 1560, 2160, 2835, 285);
  c.uDescText = new ui::TextBox(c.uPic);
  c.uDescText->setObjectName(QStringLiteral("uDescText"));
  SetTwipsGeometry(c.uDescText, 1560, 2580, 2835, 315);

  // The group panel.
  c.gPic = new QWidget(page);
  c.gPic->setObjectName(QStringLiteral("gPic"));
  SetTwipsGeometry(c.gPic, 3075, 0, 4455, 4420);
  c.gHead = Header(c.gPic, "gHead");
  // The order differs from the one on the page: label 3 stands at 900 beside the access list, and
  // label 1 at 1740 beside the description.
  static constexpr int kGroupLabelTops[4] = {480, 1740, 2280, 900};
  for (int i = 0; i < 4; ++i) c.gLab[i] = FieldLabel(c.gPic, QStringLiteral("gLab(%1)").arg(i), kGroupLabelTops[i]);
  c.gLab[2]->setWordWrap(true);
  c.gLab[2]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Replaces the geometry from FieldLabel with a wide, three-line-high area, as this label holds a
  // wrapped note and not a field name. SetG shows it for group 0 only.
  SetTwipsGeometry(c.gLab[2], 0, 2280, 4395, 900);
  c.gNameText = new ui::TextBox(c.gPic);
  c.gNameText->setObjectName(QStringLiteral("gNameText"));
  SetTwipsGeometry(c.gNameText, 1560, 480, 2835, 315);
  c.gAccessCombo = new ui::ComboBox(c.gPic);
  c.gAccessCombo->setObjectName(QStringLiteral("gAccessCombo"));
  SetTwipsGeometry(c.gAccessCombo, 1560, 900, 2835, 315);
  c.gOwnerCheck = new ui::CheckBox(QString(), c.gPic);
  c.gOwnerCheck->setObjectName(QStringLiteral("gOwnerCheck"));
  SetTwipsGeometry(c.gOwnerCheck, 0, 1320, 4455, 285);
  c.gDescText = new ui::TextBox(c.gPic);
  c.gDescText->setObjectName(QStringLiteral("gDescText"));
  SetTwipsGeometry(c.gDescText, 1560, 1740, 2835, 315);

  // Captions, then the edit handlers: each writes into the shown entry at once.
  c.uButt[0]->setCaption(txtGet(2450, 0) + QStringLiteral(" \u25BE"));
  c.uNewMenu->qmenu()->actions().at(0)->setText(txtGet(2450, 1));
  c.uNewMenu->qmenu()->actions().at(1)->setText(txtGet(2450, 2));
  c.uButt[1]->setCaption(txtGet(2456));
  c.uButt[1]->setToolTip(txtGet(2456));
  c.uHead->setCaption(txtGet(2460, 1));
  c.gHead->setCaption(txtGet(2460, 0));
  c.uActiveCheck->setText(txtGet(2468, 0));
  c.uLab[2]->setCaption(txtGet(2468, 1));
  c.uLab[0]->setCaption(txtGet(2468, 2));
  c.uLab[1]->setCaption(txtGet(2468, 3));
  c.uLab[3]->setCaption(txtGet(2468, 4));
  c.uButt2->setCaption(txtGet(2468, 5));
  c.gLab[0]->setCaption(txtGet(2470, 0));
  c.gLab[1]->setCaption(txtGet(2470, 1));
  c.gLab[2]->setCaption(txtGet(2470, 3));
  c.gLab[3]->setCaption(txtGet(2470, 4));
  c.gOwnerCheck->setText(txtGet(2520, 1));
  // Items are added in the order of the levels, so the list index is the access level itself and
  // the handler below stores it directly.
  for (int level = 0; level < 4; ++level) c.gAccessCombo->AddItem(txtGet(2472, level));

  // Looks the row up afresh on each call and gives null when the index is out of range. The
  // handlers therefore hold no pointer that adding or deleting entries could leave dangling.
  auto shownUser = [this]() -> DbUser* {
    Engine& e = Eng();
    return ShownUserIndex >= 0 && static_cast<size_t>(ShownUserIndex) < UserRows(e)
               ? &e.Users[static_cast<size_t>(ShownUserIndex)]
               : nullptr;
  };
  auto shownGroup = [this]() -> DbGroup* {
    Engine& e = Eng();
    return ShownGroupIndex >= 0 && static_cast<size_t>(ShownGroupIndex) < GroupRows(e)
               ? &e.Groups[static_cast<size_t>(ShownGroupIndex)]
               : nullptr;
  };
  c.uLogText->onChange = [this] { ValidateUserName(); };
  c.gNameText->onChange = [this] { ValidateGroupName(); };
  // The filling_ test in these handlers separates the user's edits from the values that SetU and
  // SetG put into the controls. Without it, filling a panel could write half-loaded values back
  // into the entry.
  c.uActiveCheck->onClick = [this, shownUser] {
    if (DbUser* u = shownUser(); u != nullptr && !filling_) u->active = c_->uActiveCheck->Value();
  };
  c.uDescText->onChange = [this, shownUser] {
    if (DbUser* u = shownUser(); u != nullptr && !filling_) u->description = B(c_->uDescText->text());
  };
  c.gDescText->onChange = [this, shownGroup] {
    if (DbGroup* g = shownGroup(); g != nullptr && !filling_) g->description = B(c_->gDescText->text());
  };
  c.gAccessCombo->onClick = [this, shownGroup] {
    const int level = c_->gAccessCombo->ListIndex();
    if (DbGroup* g = shownGroup(); g != nullptr && !filling_ && level >= 0 && level <= 3)
      g->accessLevel = static_cast<int16_t>(level);
  };
  c.gOwnerCheck->onClick = [this, shownGroup] {
    // The owner flag is kept as text in the group's property string, and SetG reads it back as a
    // number where anything but 0 is checked.
    if (DbGroup* g = shownGroup(); g != nullptr && !filling_)
      ParSet(g->props, "owner", std::to_string(c_->gOwnerCheck->Value()));
  };
  c.uGroupCombo->onClick = [this, shownUser] {
    if (filling_) return;
    Engine& e = Eng();
    const int i = c_->uGroupCombo->ListIndex();
    DbUser* u = shownUser();
    // The list is filled from the group rows in order, so its index is a group row. A negative
    // index means that nothing is chosen.
    if (u == nullptr || i < 0 || static_cast<size_t>(i) >= GroupRows(e)) return;
    u->groupId = e.Groups[static_cast<size_t>(i)].id;
    // Keeps the shown group in step with the user's new one, since NewEntry puts the next user
    // into that group.
    ShownGroupIndex = static_cast<int16_t>(i);
    // The user's node hangs under its group, so a change of group needs the tree rebuilt. That
    // drops the selection, which is then set again by key and scrolled into view.
    FillUserGroupTree();
    const QString key = QStringLiteral("user%1").arg(u->id);
    c_->ugList->setSelectedKey(key);
    if (QTreeWidgetItem* node = c_->ugList->Node(key)) c_->ugList->scrollToItem(node);
  };
  c.uButt2->onClick = [this] { ChangePasswordClick(); };
}

// Rebuilds the whole tree from the engine's rows. The old nodes and their selection are lost, so
// callers select a node by key afterwards.
void DBProps::FillUserGroupTree() {
  const Engine& e = Eng();
  ui::TreeView* tree = c_->ugList;
  tree->ClearNodes();
  // The nodes below refer to these icons by key, so both are put into the list first.
  for (const char* key : {"fmgroup", "fmuser"}) EnsureIconInList(key);
  // Groups go in before users, because each user node names its group's key as its parent.
  for (size_t i = 0; i < GroupRows(e); ++i) {
    const DbGroup& g = e.Groups[i];
    tree->AddNode(QString(), QStringLiteral("grou%1").arg(g.id), Q(g.name), QStringLiteral("fmgroup"));
  }
  for (size_t i = 0; i < UserRows(e); ++i) {
    const DbUser& u = e.Users[i];
    tree->AddNode(QStringLiteral("grou%1").arg(u.groupId), QStringLiteral("user%1").arg(u.id), Q(u.name),
                  QStringLiteral("fmuser"));
  }
  tree->expandAll();
}

// Shows one user row and hides the group panel. An index out of range changes nothing, so the
// panel shown before stays.
void DBProps::SetU(int index) {
  DBPropsControls& c = *c_;
  const Engine& e = Eng();
  if (index < 0 || static_cast<size_t>(index) >= UserRows(e)) return;
  {
    // Setting the controls can fire their change handlers, which do nothing while this flag is
    // set. The inner block ends before ValidateUserName is called, as that method also returns at
    // once while filling.
    QScopedValueRollback<bool> fill(filling_, true);
    ShownUserIndex = static_cast<int16_t>(index);
    const DbUser& u = e.Users[static_cast<size_t>(index)];
    c.uGroupCombo->Clear();
    for (size_t i = 0; i < GroupRows(e); ++i) c.uGroupCombo->AddItem(Q(e.Groups[i].name));
    c.uLogText->setText(Q(u.name));
    c.uPassText->setText(u.password.empty() ? QString() : kPasswordMarks);
    c.uDescText->setText(Q(u.description));
    // The shown group follows the user's group. If the id is not found the index is negative, and
    // NewEntry then falls back to group 0.
    ShownGroupIndex = e.neGroupIndexById(u.groupId);
    c.uGroupCombo->setListIndex(ShownGroupIndex);
    // Only the value 1 shows as active; any other stored value appears unchecked, and the row
    // itself is left alone until the box is clicked.
    c.uActiveCheck->setValue(u.active == 1 ? 1 : 0);
    // The user in row 0 can be neither moved to another group nor deactivated here. Its name and
    // description stay open to editing.
    c.uGroupCombo->setEnabled(index != 0);
    c.uActiveCheck->setEnabled(index != 0);
    c.uPic->show();
    c.gPic->hide();
  }
  // Showing fills the name box, whose every change is validated: a stored name that is
  // invalid or taken is corrected now (once, not for each step of the fill).
  ValidateUserName();
}

// The counterpart of SetU for groups. It leaves ShownUserIndex alone, so DeleteClick goes by the
// visible panel and not by the indexes to tell which entry is meant.
void DBProps::SetG(int index) {
  DBPropsControls& c = *c_;
  const Engine& e = Eng();
  if (index < 0 || static_cast<size_t>(index) >= GroupRows(e)) return;
  {
    QScopedValueRollback<bool> fill(filling_, true);
    ShownGroupIndex = static_cast<int16_t>(index);
    const DbGroup& g = e.Groups[static_cast<size_t>(index)];
    c.gNameText->setText(Q(g.name));
    // A stored level outside 0 to 3 is shown as the nearest valid one: 7 appears as 3. The row
    // keeps its value until another level is chosen.
    c.gAccessCombo->setListIndex(std::clamp<int>(g.accessLevel, 0, 3));
    c.gDescText->setText(Q(g.description));
    c.gOwnerCheck->setValue(ParGetNum(g.props, "owner") != 0 ? 1 : 0);
    c.gPic->show();
    c.uPic->hide();
    // Row 0 is the system group: its note appears, and its name, access level and owner flag are
    // locked. The description can still be edited.
    c.gLab[2]->setVisible(index == 0);
    c.gNameText->setEnabled(index != 0);
    c.gAccessCombo->setEnabled(index != 0);
    c.gOwnerCheck->setEnabled(index != 0);
  }
  // The system group's name cannot be edited, so it is not corrected either.
  if (index != 0) ValidateGroupName();
}

// Runs on each change of the name box and once after SetU. The settled name goes into the row and
// the tree node, while the box keeps the text as typed.
void DBProps::ValidateUserName() {
  Engine& e = Eng();
  if (filling_) return;
  if (ShownUserIndex < 0 || static_cast<size_t>(ShownUserIndex) >= UserRows(e)) return;
  DbUser& u = e.Users[static_cast<size_t>(ShownUserIndex)];
  u.name = SettleName(B(c_->uLogText->text()), e.Users, UserRows(e), static_cast<size_t>(ShownUserIndex));
  // Only the node's text changes, so the tree keeps its selection and needs no rebuild. The key is
  // built from the id and is therefore unaffected by a new name.
  if (QTreeWidgetItem* node = c_->ugList->Node(QStringLiteral("user%1").arg(u.id))) node->setText(0, Q(u.name));
}

// Does for the shown group what ValidateUserName does for the user. Group names are compared with
// other groups only, so a user and a group may share a name.
void DBProps::ValidateGroupName() {
  Engine& e = Eng();
  if (ShownGroupIndex < 0 || static_cast<size_t>(ShownGroupIndex) >= GroupRows(e)) return;
  DbGroup& g = e.Groups[static_cast<size_t>(ShownGroupIndex)];
  if (filling_) return;
  g.name = SettleName(B(c_->gNameText->text()), e.Groups, GroupRows(e), static_cast<size_t>(ShownGroupIndex));
  if (QTreeWidgetItem* node = c_->ugList->Node(QStringLiteral("grou%1").arg(g.id))) node->setText(0, Q(g.name));
}

void DBProps::NewEntry(const QString& key) {
  Engine& e = Eng();
  if (key == QLatin1String("grou")) {
    const int i = AddGroup(e);
    // The tree must be rebuilt before the new key can be selected, because the node does not exist
    // until then. SetG then opens the panel for the new row.
    FillUserGroupTree();
    c_->ugList->setSelectedKey(QStringLiteral("grou%1").arg(e.Groups[static_cast<size_t>(i)].id));
    SetG(i);
  } else if (key == QLatin1String("user")) {
    // A new user joins the shown group, or group 0 when no valid one is shown. With no groups at
    // all there is nothing to join, and the next line gives up.
    const int g = ShownGroupIndex >= 0 && static_cast<size_t>(ShownGroupIndex) < GroupRows(e) ? ShownGroupIndex : 0;
    if (GroupRows(e) == 0) return;
    const int i = AddUser(e, e.Groups[static_cast<size_t>(g)].id);
    FillUserGroupTree();
    c_->ugList->setSelectedKey(QStringLiteral("user%1").arg(e.Users[static_cast<size_t>(i)].id));
    SetU(i);
  }
}

// Deletes the entry whose panel is showing. The checks come first, then a question, and the row is
// removed only after a Yes; No and Cancel leave everything as it was.
void DBProps::DeleteClick() {
  Engine& e = Eng();
  // Puts the entry's name in place of the "[*]" mark in the message text.
  auto filled = [](int id, int sub, const std::string& name) { return txtGet(id, sub).replace("[*]", Q(name)); };
  // Visibility is asked relative to the page, so the answer does not depend on whether the page
  // itself is on screen.
  if (c_->uPic->isVisibleTo(c_->UsersFrame)) {
    const int i = ShownUserIndex;
    const DeleteRefusal check = CheckDeleteUser(e, i);
    // Must come before the row is read, since the index may be negative or past the end.
    if (check == DeleteRefusal::kNoSuchEntry) return;
    const std::string name = e.Users[static_cast<size_t>(i)].name;
    if (check == DeleteRefusal::kPrincipalUser) {
      ShowMessageBox(filled(2454, 0, name), kMbInformation);
      return;
    }
    if (check == DeleteRefusal::kCurrentUser) {
      ShowMessageBox(filled(2454, 4, name), kMbInformation);
      return;
    }
    if (ShowMessageBox(filled(2454, 2, name), kMbQuestion | kMbYesNoCancel) != kIdYes) return;
    // Read before the deletion, because afterwards this index belongs to another user or to none.
    const int32_t groupId = e.Users[static_cast<size_t>(i)].groupId;
    DeleteUser(e, i);
    FillUserGroupTree();
    const int16_t g = e.neGroupIndexById(groupId);
    // The old index may now lie past the end, so it goes back to row 0. The group that held the
    // user is shown next, or group 0 if it cannot be found.
    ShownUserIndex = 0;
    c_->ugList->setSelectedKey(QStringLiteral("grou%1").arg(groupId));
    SetG(g >= 0 ? g : 0);
    return;
  }
  const int i = ShownGroupIndex;
  const DeleteRefusal check = CheckDeleteGroup(e, i);
  if (check == DeleteRefusal::kNoSuchEntry) return;
  const std::string name = e.Groups[static_cast<size_t>(i)].name;
  if (check == DeleteRefusal::kSystemGroup) {
    ShowMessageBox(filled(2454, 1, name), kMbInformation);
    return;
  }
  // A group that still has users is refused, which keeps each of them from pointing at a group id
  // that no longer exists. This text is shown without a name.
  if (check == DeleteRefusal::kGroupHasUsers) {
    ShowMessageBox(txtGet(2454, 3), kMbInformation);
    return;
  }
  if (ShowMessageBox(filled(2454, 2, name), kMbQuestion | kMbYesNoCancel) != kIdYes) return;
  DeleteGroup(e, i);
  FillUserGroupTree();
  // The system group is refused above, so a row remains to select and show after the deletion.
  c_->ugList->setSelectedKey(QStringLiteral("grou%1").arg(e.Groups[0].id));
  SetG(0);
}

void DBProps::ChangePasswordClick() {
  Engine& e = Eng();
  if (ShownUserIndex < 0 || static_cast<size_t>(ShownUserIndex) >= UserRows(e)) return;
  DbUser& u = e.Users[static_cast<size_t>(ShownUserIndex)];
  // The current password goes in and the result replaces it. The box then shows the same eight
  // marks whatever the length, or stays empty when no password is set.
  u.password = ChangeUserPassword(u.password);
  c_->uPassText->setText(u.password.empty() ? QString() : kPasswordMarks);
}

}  // namespace qen
