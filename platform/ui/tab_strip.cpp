/*
 * Adds tabs that carry a key as their tab data and passes each change of the current tab on to
 * onClick.
 */
#include "platform/ui/tab_strip.h"


namespace qen::ui {

// ---- TabStrip

TabStrip::TabStrip(QWidget* parent) : QTabBar(parent) {
  connect(this, &QTabBar::currentChanged, this, [this] {
    if (onClick) onClick();
  });
}

int TabStrip::AddTab(const QString& key, const QString& caption) {
  // QTabBar makes the first tab current by itself as it is added; blocked signals keep that from
  // running onClick.
  const bool blocked = count() == 0 ? blockSignals(true) : signalsBlocked();
  const int i = addTab(caption);
  blockSignals(blocked);
  setTabData(i, key);
  return i;
}

QString TabStrip::TabKey(int index) const { return tabData(index).toString(); }

}  // namespace qen::ui
