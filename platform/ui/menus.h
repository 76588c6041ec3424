// Menus as the windows use them: entries with a caption, check mark, enabled and
// visible state and a tag, grouped in indexed arrays whose members are loaded and
// unloaded at run time, and pop-ups that answer through the menu's tag.
//
// The pop-up protocol: popupMenu() empties the menu's tag, shows the menu modally and
// returns the tag. The handler of the chosen entry stores its command word in the tag,
// so a dismissed menu answers with the empty text.
#pragma once

#include <QObject>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace qen::ui {

// One menu entry. A caption of "-" makes it a separator.
class MenuEntry : public QObject {
  Q_OBJECT

 public:
  explicit MenuEntry(QAction* action, QObject* parent = nullptr);

  QString Caption() const;
  void setCaption(const QString& caption);
  bool Checked() const;
  void setChecked(bool on);
  bool Enabled() const;
  void setEnabled(bool on);
  bool Visible() const;
  void setVisible(bool on);
  QString Tag;
  QAction* action() const { return action_; }

  // Runs the entry's click handler as a choice by the user would.
  void click();

  std::function<void()> onClick;

 private:
  QAction* action_;
};

// A menu with a tag: a top-level or sub-menu of a window, or a pop-up.
class Menu : public QObject {
  Q_OBJECT

 public:
  explicit Menu(const QString& caption, QWidget* parentWidget = nullptr);
  ~Menu() override;

  // The menu's QMenu, holding every entry added so far (see fillWhenShown).
  QMenu* qmenu() const;
  QString Tag;
  QString Caption() const;
  void setCaption(const QString& caption);
  bool Visible() const;
  void setVisible(bool on);
  bool Enabled() const;
  void setEnabled(bool on);

  // A single entry appended to this menu; owned by the menu.
  MenuEntry* addEntry(const QString& caption, std::function<void()> onClick = {});
  Menu* addSubMenu(const QString& caption);

  // From now on the entries and sub-menus added are made at once (each action exists with
  // its caption, state, handler and name) but join the QMenu only when the menu is about to
  // show or its QMenu is asked for: a window with many menus, most never opened in a run,
  // pays at start for the actions alone. Sub-menus added later do the same and join with
  // their parent. A shortcut works only from a widget its action was added to: an entry
  // with one must also be added to its window.
  void fillWhenShown();
  // Places `action` before `before` (at the end when nullptr) in the order of the entries,
  // moving it when it is in the menu already, whether or not the menu has been filled.
  void insertAction(QAction* before, QAction* action);
  // The entries in their order, those still waiting to join the QMenu included.
  QList<QAction*> entryActions() const;

 private:
  friend class MenuArray;
  void fill() const;

  // Guarded: a parent menu or window may delete the QMenu before this object goes.
  QPointer<QMenu> menu_;
  bool fillWhenShown_ = false;
  // The entries that follow the QMenu's own until it is filled; an entry unloaded meanwhile
  // drops out.
  mutable QList<QPointer<QAction>> waiting_;
  std::vector<QPointer<Menu>> subMenus_;
};

// An indexed array of entries in one menu (a control array of menu items). Members are
// kept in index order in the menu, after member 0, and keep their place when others
// are unloaded.
class MenuArray : public QObject {
  Q_OBJECT

 public:
  // The array's entries are placed in `menu`; member 0 is created with `caption`.
  MenuArray(Menu* menu, const QString& caption);

  MenuEntry* Load(int index, const QString& caption = QString());
  void Unload(int index);
  MenuEntry* operator()(int index) const;  // nullptr when not loaded
  MenuEntry* item(int index) const { return (*this)(index); }
  bool exists(int index) const { return entries_.count(index) != 0; }
  int LBound() const;
  int UBound() const;
  int Count() const { return static_cast<int>(entries_.size()); }

  // Click handler of the whole array, with the member's index.
  std::function<void(int index)> onClick;

 private:
  Menu* menu_;
  std::map<int, MenuEntry*> entries_;
};

// Shows the menu at a global position (the pointer when omitted) and returns its tag
// afterwards: the command word of the chosen entry, empty when dismissed.
QString popupMenu(Menu& menu, const QPoint* globalPos = nullptr);

}  // namespace qen::ui
