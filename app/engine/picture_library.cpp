/*
 * Fills the open database's picture library, whose entries lie in parallel arrays of the head
 * (ids, keys, names) up to a shared count. A picture file passes through the conversion hook into
 * a temporary BMP, which the engine stores as a file element; the id it gives back goes into the
 * next free slot. Opening a database uses the same path to put the default picture into an empty
 * library.
 */
#include "app/engine/picture_library.h"

#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QTime>

#include "app/core/messages.h"
#include "app/core/settings.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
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
  // Stops at the array's size as well as at the count, so a count larger than the array is not
  // followed past its end.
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
  // Without a registered hook the path stays empty, and the add ends like one for an unreadable
  // picture.
  const QString bmp = EnginePictureHooks().pictureFileToBmp ? EnginePictureHooks().pictureFileToBmp(QString::fromStdString(file))
                                                            : QString();
  if (bmp.isEmpty()) return false;
  int32_t id = 0;
  const bool stored = e.neFileElementOp(1, bmp.toStdString(), id);
  // The temporary file goes before the result is looked at, so a refused store leaves none behind.
  QFile::remove(bmp);
  if (!stored) return false;
  // The count rises last: until then DefaultPictureKey does not compare against the half-filled
  // slot, and the first unnamed picture is called "Pic 0".
  const size_t slot = static_cast<size_t>(head.pictureCount);
  head.pictureIds[slot] = id;
  head.pictureKeys[slot] = key.empty() ? DefaultPictureKey() : key;
  head.pictureNames[slot] = name.empty() ? "Pic " + std::to_string(head.pictureCount) : name;
  ++head.pictureCount;
  return true;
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
