// The icon library's pictures made from picture files: drawn with Qt's GUI module, so they
// belong to the engine's pictures (a tool on Qt Core alone links the engine without them).
#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>

#include <string>

#include "app/core/messages.h"
#include "app/core/settings.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/engine_types.h"
#include "app/engine/icon_list.h"
#include "app/engine/picture_library.h"
#include "app/engine/record_operations.h"

namespace qen {

std::string StoreIconPicture(const std::string& file, const std::string& name) {
  Engine& e = Eng();
  const QImage in(QString::fromStdString(file));
  if (in.isNull()) return std::string();
  QImage out(16, 16, QImage::Format_RGB32);
  out.fill(QColor(255, 0, 255));
  {
    // Unscaled at the top-left: a smaller picture keeps its pixels exact, a larger one
    // gives its top-left 16 by 16 square.
    QPainter p(&out);
    p.drawImage(QPoint(0, 0), in);
  }
  const QString bmp = GetTempFolder() + QStringLiteral("ico.bmp");
  if (!out.save(bmp, "BMP")) return std::string();
  const int32_t before = e.HeadData.iconCount;
  e.neAddIcon(bmp.toStdString(), name);
  QFile::remove(bmp);
  // A refused add has no key (never that of an icon that was there before).
  if (e.HeadData.iconCount <= before) return std::string();
  return e.HeadData.iconNames[static_cast<size_t>(e.HeadData.iconCount) - 1];
}

std::string AddLibraryIcon(const std::string& file, const std::string& name) {
  const DatabaseHead& head = Eng().HeadData;
  if (!CheckDiskSpace()) return std::string();
  const int32_t before = head.iconCount;
  const std::string key = StoreIconPicture(file, name);
  if (key.empty()) {
    // A full library the store has said itself.
    if (before >= kMaxIcons) return std::string();
    ShowMessageBox(EngineText(845, 0), kMbWarning);
    return "<ico>noico";
  }
  EnsureIconInList(key);
  return key;
}

}  // namespace qen
