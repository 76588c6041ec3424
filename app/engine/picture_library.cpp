#include "app/engine/picture_library.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QString>
#include <QTime>

#include "app/core/messages.h"
#include "app/core/settings.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/engine_types.h"
#include "app/engine/icon_list.h"
#include "app/engine/picture_hooks.h"
#include "app/engine/record_operations.h"

namespace qen {

namespace picture_library_detail {

// A single-precision number as text: at most seven significant digits, no trailing zeros.
std::string SingleText(double value) {
  return QString::number(static_cast<double>(static_cast<float>(value)), 'g', 7).toStdString();
}

}  // namespace picture_library_detail

std::string DefaultPictureKey() {
  using picture_library_detail::SingleText;
  const double seconds = QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
  std::string key = "pp0" + SingleText(seconds) + SingleText(QRandomGenerator::global()->generateDouble() * 1000);
  // Two pictures added within the same moment still get different keys.
  const DatabaseHead& head = Eng().HeadData;
  auto taken = [&head](const std::string& k) {
    for (int i = 0; i < head.pictureCount && i < kPictureSlots; ++i)
      if (head.pictureKeys[static_cast<size_t>(i)] == k) return true;
    return false;
  };
  while (taken(key)) key += std::to_string(QRandomGenerator::global()->bounded(10));
  return key;
}

bool AddLibraryPicture(const std::string& file, const std::string& key, const std::string& name) {
  Engine& e = Eng();
  DatabaseHead& head = e.HeadData;
  if (head.pictureCount >= kMaxLibraryPictures) {
    ShowMessageBox(FillPlaceholder(EngineText(540, 1), kMaxLibraryPictures), kMbOk);
    return false;
  }
  if (!CheckDiskSpace()) return false;
  const QString bmp = EnginePictureHooks().pictureFileToBmp ? EnginePictureHooks().pictureFileToBmp(QString::fromStdString(file))
                                                            : QString();
  if (bmp.isEmpty()) return false;
  int32_t id = 0;
  const bool stored = e.neFileElementOp(1, bmp.toStdString(), id);
  QFile::remove(bmp);
  if (!stored) return false;
  const size_t slot = static_cast<size_t>(head.pictureCount);
  head.pictureIds[slot] = id;
  head.pictureKeys[slot] = key.empty() ? DefaultPictureKey() : key;
  head.pictureNames[slot] = name.empty() ? "Pic " + std::to_string(head.pictureCount) : name;
  ++head.pictureCount;
  return true;
}

std::string StoreIconPicture(const std::string& file, const std::string& name) {
  Engine& e = Eng();
  const QImage in(QString::fromStdString(file));
  if (in.isNull()) return std::string();
  QImage out(16, 16, QImage::Format_RGB32);
  out.fill(QColor(255, 0, 255));
  {
    QPainter p(&out);
    const bool large = in.width() > 16 || in.height() > 16;
    p.drawImage(QPoint(0, 0), large ? in.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation) : in);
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

namespace picture_library_detail {

QString DefaultPicturePath() { return GetProgramFolder() + QStringLiteral("Quenmain/simple.jpg"); }

}  // namespace picture_library_detail

bool DefaultPictureWanted() {
  return Eng().HeadData.pictureCount == 0 && QFile::exists(picture_library_detail::DefaultPicturePath());
}

void AddDefaultPictureIfEmpty() {
  if (DefaultPictureWanted())
    AddLibraryPicture(picture_library_detail::DefaultPicturePath().toStdString(), std::string(), std::string());
}

}  // namespace qen
