#include "platform/ui/menus.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

namespace qen::ui {

MenuEntry::MenuEntry(QAction* action, QObject* parent) : QObject(parent), action_(action) {
  connect(action_, &QAction::triggered, this, [this](bool checked) {
    // A check mark is the program's to set: a click does not tick or untick the entry by
    // itself. The click handler sees the mark as it was and sets it as it decides (the
    // language menu tells its current entry by the mark).
    if (action_->isCheckable()) action_->setChecked(!checked);
    if (onClick) onClick();
  });
}

QString MenuEntry::Caption() const { return action_->isSeparator() ? QStringLiteral("-") : action_->text(); }

void MenuEntry::setCaption(const QString& caption) {
  // A separator keeps no text: some styles draw a separator's text as a section heading,
  // which showed a stray "-" at the left of every separator line.
  const bool separator = caption == QLatin1String("-");
  action_->setSeparator(separator);
  action_->setText(separator ? QString() : caption);
}

bool MenuEntry::Checked() const { return action_->isChecked(); }
void MenuEntry::setChecked(bool on) {
  action_->setCheckable(true);
  action_->setChecked(on);
}
bool MenuEntry::Enabled() const { return action_->isEnabled(); }
void MenuEntry::setEnabled(bool on) { action_->setEnabled(on); }
bool MenuEntry::Visible() const { return action_->isVisible(); }
void MenuEntry::setVisible(bool on) { action_->setVisible(on); }
void MenuEntry::click() { action_->trigger(); }

Menu::Menu(const QString& caption, QWidget* parentWidget) : menu_(new QMenu(caption, parentWidget)) {}

Menu::~Menu() {
  if (menu_ && !menu_->parent()) delete menu_.data();
}

QString Menu::Caption() const { return menu_->title(); }
void Menu::setCaption(const QString& caption) { menu_->setTitle(caption); }
bool Menu::Visible() const { return menu_->menuAction()->isVisible(); }
void Menu::setVisible(bool on) { menu_->menuAction()->setVisible(on); }
bool Menu::Enabled() const { return menu_->menuAction()->isEnabled(); }
void Menu::setEnabled(bool on) { menu_->menuAction()->setEnabled(on); }

QMenu* Menu::qmenu() const {
  fill();
  return menu_.data();
}

MenuEntry* Menu::addEntry(const QString& caption, std::function<void()> onClick) {
  auto* a = new QAction(caption, menu_);
  insertAction(nullptr, a);
  auto* entry = new MenuEntry(a, this);
  entry->setCaption(caption);
  entry->onClick = std::move(onClick);
  return entry;
}

Menu* Menu::addSubMenu(const QString& caption) {
  auto* sub = new Menu(caption, menu_);
  sub->setParent(this);
  if (fillWhenShown_) {
    sub->fillWhenShown();
    subMenus_.emplace_back(sub);
  }
  insertAction(nullptr, sub->menu_->menuAction());
  return sub;
}

void Menu::fillWhenShown() {
  if (fillWhenShown_ || !menu_) return;
  fillWhenShown_ = true;
  connect(menu_, &QMenu::aboutToShow, this, [this] { fill(); });
}

void Menu::insertAction(QAction* before, QAction* action) {
  if (!menu_ || action == nullptr) return;
  waiting_.removeAll(action);
  // The order is the QMenu's entries, then the waiting ones: an entry placed before one of
  // the QMenu's own goes straight in, any other waits behind the ones it follows.
  if (!fillWhenShown_ || (before != nullptr && menu_->actions().contains(before))) {
    menu_->insertAction(before, action);
    return;
  }
  if (menu_->actions().contains(action)) menu_->removeAction(action);
  const qsizetype at = before == nullptr ? -1 : waiting_.indexOf(before);
  if (at >= 0) {
    waiting_.insert(at, action);
  } else {
    waiting_.append(action);
  }
}

QList<QAction*> Menu::entryActions() const {
  QList<QAction*> all = menu_ ? menu_->actions() : QList<QAction*>();
  for (const QPointer<QAction>& a : waiting_)
    if (a) all.append(a.data());
  return all;
}

void Menu::fill() const {
  if (!menu_) return;
  if (!waiting_.isEmpty()) {
    QList<QAction*> joining;
    for (const QPointer<QAction>& a : waiting_)
      if (a) joining.append(a.data());
    waiting_.clear();
    menu_->addActions(joining);
  }
  // A sub-menu shows its entries with its parent, as one seen from the parent's pop-up.
  for (const QPointer<Menu>& sub : subMenus_)
    if (sub) sub->fill();
}

MenuArray::MenuArray(Menu* menu, const QString& caption) : QObject(menu), menu_(menu) { Load(0, caption); }

MenuEntry* MenuArray::Load(int index, const QString& caption) {
  if (auto it = entries_.find(index); it != entries_.end()) return it->second;
  auto* action = new QAction(caption, menu_->menu_);
  // Place it before the next higher member, else right after the highest lower one.
  QAction* before = nullptr;
  if (auto next = entries_.upper_bound(index); next != entries_.end()) {
    before = next->second->action();
  } else if (!entries_.empty()) {
    const QList<QAction*> all = menu_->entryActions();
    const qsizetype at = all.indexOf(entries_.rbegin()->second->action());
    if (at >= 0 && at + 1 < all.size()) before = all[at + 1];
  }
  menu_->insertAction(before, action);
  auto* entry = new MenuEntry(action, this);
  entry->setCaption(caption);
  entry->onClick = [this, index] {
    if (onClick) onClick(index);
  };
  entries_[index] = entry;
  return entry;
}

void MenuArray::Unload(int index) {
  auto it = entries_.find(index);
  if (it == entries_.end() || index == 0) return;  // member 0 is the array's own design-time entry
  delete it->second->action();
  delete it->second;
  entries_.erase(it);
}

MenuEntry* MenuArray::operator()(int index) const {
  auto it = entries_.find(index);
  return it == entries_.end() ? nullptr : it->second;
}

int MenuArray::LBound() const { return entries_.empty() ? 0 : entries_.begin()->first; }
int MenuArray::UBound() const { return entries_.empty() ? -1 : entries_.rbegin()->first; }

QString popupMenu(Menu& menu, const QPoint* globalPos) {
  menu.Tag.clear();
  menu.qmenu()->exec(globalPos ? *globalPos : QCursor::pos());
  return menu.Tag;
}

}  // namespace qen::ui
