// Hooks that change how chosen windows of the program take some of their events.
//
// Element hooks: the text boxes of user forms, of the form designer and of the import
// parser window show no toolkit context menu (Cut/Copy/Paste...). A box is hooked under a
// key its window chooses (0..60000); a key holds one box at a time, and a box found under
// several keys answers to the lowest. Boxes under keys 20001..29999 keep the toolkit's
// menu. A box whose window shows a menu of its own (a custom context menu) keeps it: only
// the toolkit's menu is taken away.
//
// Browser hooks: the folder page and the HTML folder tree of the main window take none of
// their own timer events (autoscroll while selecting, and the like) and none of the
// browser's own commands (history navigation keys) once hooked. A view is hooked when it
// first takes the keyboard focus, the tree only after the folder page, each once.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <array>
#include <map>

namespace qen::ui {

class ElementHooks : public QObject {
 public:
  static constexpr int kMaxKey = 60000;

  explicit ElementHooks(QObject* parent = nullptr) : QObject(parent) {}
  ~ElementHooks() override;

  // Hooks the box under the key unless the key already holds a box (then the new box is
  // left as it is). A key outside 0..kMaxKey hooks nothing.
  void Hook(QWidget* box, int key);
  // Lets the box go from the key when the key holds it; another box under the key stays.
  void Unhook(QWidget* box, int key);
  // The lowest key holding the box, -1 when none does.
  int KeyOf(const QWidget* box) const;
  // Whether a right click in the box is kept from the toolkit's menu.
  bool SuppressesMenu(const QWidget* box) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Watch(QWidget* box, bool on);
  std::map<int, QPointer<QWidget>> keys_;
};

class BrowserHooks : public QObject {
 public:
  explicit BrowserHooks(QObject* parent = nullptr) : QObject(parent) {}
  ~BrowserHooks() override;

  // Slot 0 is the folder page, slot 1 the folder tree. The view is watched for its first
  // keyboard focus, which hooks it (the tree not before the folder page).
  void Watch(int slot, QWidget* view);
  // Hooks the slot's view now, by the same rules as the focus does.
  void HookSlot(int slot);
  bool IsHooked(int slot) const { return slot >= 0 && slot < 2 && hooked_[static_cast<size_t>(slot)]; }
  // Puts both views back as they were; a slot once hooked is not hooked again.
  void UnhookAll();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int SlotOf(const QObject* watched) const;
  std::array<QPointer<QWidget>, 2> views_;
  std::array<bool, 2> hooked_{false, false};
  bool released_ = false;
};

}  // namespace qen::ui
