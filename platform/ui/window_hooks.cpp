#include "platform/ui/window_hooks.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QKeyEvent>

namespace qen::ui {

namespace {

// A scroll area takes its mouse (and so its context menu) through its viewport.
QWidget* ViewportOf(QWidget* box) {
  auto* area = qobject_cast<QAbstractScrollArea*>(box);
  return area ? area->viewport() : nullptr;
}

QWidget* OwnerOf(QObject* watched) {
  auto* w = qobject_cast<QWidget*>(watched);
  if (!w) return nullptr;
  if (auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget()); area && area->viewport() == w) return area;
  return w;
}

}  // namespace

// ---- element hooks

ElementHooks::~ElementHooks() {
  for (auto& [key, box] : keys_)
    if (box) Watch(box, false);
}

void ElementHooks::Watch(QWidget* box, bool on) {
  QWidget* viewport = ViewportOf(box);
  if (on) {
    box->installEventFilter(this);
    if (viewport) viewport->installEventFilter(this);
  } else {
    box->removeEventFilter(this);
    if (viewport) viewport->removeEventFilter(this);
  }
}

void ElementHooks::Hook(QWidget* box, int key) {
  if (!box || key < 0 || key > kMaxKey) return;
  auto it = keys_.find(key);
  // A key whose box is gone holds nothing any more.
  if (it != keys_.end() && it->second) return;
  const bool watched = KeyOf(box) >= 0;
  keys_[key] = box;
  if (!watched) Watch(box, true);
}

void ElementHooks::Unhook(QWidget* box, int key) {
  auto it = keys_.find(key);
  if (it == keys_.end()) return;
  // Another box under the key keeps its hook: only its own box lets a key go.
  if (it->second && it->second != box) return;
  keys_.erase(it);
  if (box && KeyOf(box) < 0) Watch(box, false);
}

int ElementHooks::KeyOf(const QWidget* box) const {
  if (!box) return -1;
  for (const auto& [key, held] : keys_)
    if (held == box) return key;
  return -1;
}

bool ElementHooks::SuppressesMenu(const QWidget* box) const {
  const int key = KeyOf(box);
  if (key < 0 || (key > 20000 && key < 30000)) return false;
  // A menu the window shows itself is the program's own and stays.
  return box->contextMenuPolicy() != Qt::CustomContextMenu;
}

bool ElementHooks::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ContextMenu && SuppressesMenu(OwnerOf(watched))) return true;
  return QObject::eventFilter(watched, event);
}

// ---- browser hooks

BrowserHooks::~BrowserHooks() { UnhookAll(); }

void BrowserHooks::Watch(int slot, QWidget* view) {
  if (slot < 0 || slot > 1 || !view || views_[static_cast<size_t>(slot)]) return;
  views_[static_cast<size_t>(slot)] = view;
  if (!released_) view->installEventFilter(this);
}

void BrowserHooks::HookSlot(int slot) {
  if (released_ || slot < 0 || slot > 1) return;
  // The tree is hooked only after the folder page.
  if (slot == 1 && !hooked_[0]) return;
  if (hooked_[static_cast<size_t>(slot)] || !views_[static_cast<size_t>(slot)]) return;
  hooked_[static_cast<size_t>(slot)] = true;
}

void BrowserHooks::UnhookAll() {
  released_ = true;
  for (QPointer<QWidget>& view : views_)
    if (view) view->removeEventFilter(this);
}

int BrowserHooks::SlotOf(const QObject* watched) const {
  for (int slot = 0; slot < 2; ++slot)
    if (views_[static_cast<size_t>(slot)] == watched) return slot;
  return -1;
}

namespace {

// The browser's own commands: moving through its history and going home.
bool IsBrowserCommand(const QKeyEvent& key) {
  switch (key.key()) {
    case Qt::Key_Back:
    case Qt::Key_Forward:
    case Qt::Key_HomePage:
    case Qt::Key_Refresh:
    case Qt::Key_Reload:
      return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
      return key.modifiers().testFlag(Qt::AltModifier);
    default:
      return false;
  }
}

}  // namespace

bool BrowserHooks::eventFilter(QObject* watched, QEvent* event) {
  const int slot = SlotOf(watched);
  if (slot < 0) return QObject::eventFilter(watched, event);
  if (event->type() == QEvent::FocusIn) HookSlot(slot);
  if (!hooked_[static_cast<size_t>(slot)]) return QObject::eventFilter(watched, event);
  if (event->type() == QEvent::Timer) return true;
  if (event->type() == QEvent::KeyPress && IsBrowserCommand(*static_cast<QKeyEvent*>(event))) return true;
  return QObject::eventFilter(watched, event);
}

}  // namespace qen::ui
