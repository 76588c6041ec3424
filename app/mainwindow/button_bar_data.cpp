/*
 * Finds the button bar a folder shows, copies the database's bar to and from the head record, and
 * turns key codes into readable names. The folder walk reads one property string after another
 * until a folder has a bar of its own or the chain ends. The two head functions mirror each other
 * field by field, so a field added to one must be added to the other. The key names sit in one
 * shared table that LoadKeyNames fills; before that, HotKeyText can only give the modifier words.
 */
#include "app/mainwindow/button_bar_data.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/core/property_string.h"
#include "app/core/text_lookup.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/core/conversions/number_text.h"

namespace qen {

bool frGetRootToolbar(const RootRecord& start, UserButtonBar& bar) {
  RootRecord folder = start;
  // A chain of folders that inherit climbs to the first that answers; a damaged tree
  // with a circle ends after as many steps as there can be folders.
  for (int depth = 0; depth < 100000; ++depth) {
    const int32_t show = ParGetNum(folder.props, "root_toolbar_show");
    if (show == 1) {
      bar = ParseButtonBar(ParGet(folder.props, "root_toolbar"));
      return true;
    }
    // Only 2 climbs on. In the other cases there is no bar, and the caller's `bar` stays as it
    // was.
    if (show != 2 || folder.id == kTopFolderId || folder.parentId <= 0) return false;
    RootRecord parent;
    Eng().neLoadRoot(folder.parentId, parent, false, true);
    folder = parent;
  }
  return false;
}

UserButtonBar BarFromHead(const DatabaseHead& head) {
  UserButtonBar bar;
  bar.count = static_cast<int16_t>(std::clamp<int>(head.buttonCount, 0, std::min(kBarSlots, kButtonSlots)));
  for (int i = 0; i < bar.count; ++i) {
    const UserButton& from = head.buttons[static_cast<size_t>(i)];
    BarButton& to = bar.buttons[static_cast<size_t>(i)];
    to.caption = from.caption;
    to.tip = from.tip;
    to.iconKey = from.options;
    to.hotKey = from.hotKey;
    to.type = from.iconIndex;
    to.action = from.action;
    to.props = from.menuText;
  }
  return bar;
}

void BarToHead(const UserButtonBar& bar, DatabaseHead& head) {
  const int count = std::clamp<int>(bar.count, 0, std::min(kBarSlots, kButtonSlots));
  head.buttonCount = static_cast<int16_t>(count);
  for (int i = 0; i < kButtonSlots && i < kBarSlots; ++i) {
    const BarButton& from = bar.buttons[static_cast<size_t>(i)];
    UserButton& to = head.buttons[static_cast<size_t>(i)];
    // Slots past the count are emptied too: going from 5 buttons to 3 leaves slots 3 and 4 blank,
    // not with their old captions.
    to = UserButton{};
    if (i >= count) continue;
    to.caption = from.caption;
    to.tip = from.tip;
    to.options = from.iconKey;
    to.hotKey = from.hotKey;
    to.iconIndex = from.type;
    to.action = from.action;
    to.menuText = from.props;
  }
}

std::array<QString, 257>& KeyNames() {
  static std::array<QString, 257> names;
  return names;
}

int LoadKeyNames(const QString& path) {
  std::array<QString, 257>& names = KeyNames();
  // The old names go first, so a file that can't be opened leaves the whole table empty.
  names.fill(QString());
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return 0;
  int loaded = 0;
  // One read for the small file: a read a line allocates a large buffer each time.
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    const qsizetype comma = line.indexOf(QLatin1Char(','));
    if (comma <= 0) continue;
    bool ok = false;
    const int code = line.left(comma).trimmed().toInt(&ok);
    if (!ok || code < 0 || code > 256) continue;
    QString name = line.mid(comma + 1).trimmed();
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"'))) name = name.mid(1, name.size() - 2);
    names[static_cast<size_t>(code)] = name;
    ++loaded;
  }
  return loaded;
}

QString HotKeyText(int hotKey) {
  QString text;
  if (hotKey & 256) text += QStringLiteral("Shift+");
  if (hotKey & 2048) text += QStringLiteral("Ctrl+");
  // The low 8 bits pick the name: 2369 is 2048 + 256 + 65, which gives "Shift+Ctrl+" and then name
  // 65.
  return text + KeyNames()[static_cast<size_t>(hotKey & 255)];
}

}  // namespace qen
