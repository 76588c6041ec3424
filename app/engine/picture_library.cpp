#include "app/engine/picture_library.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>

#include "app/core/messages.h"
#include "app/core/settings.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/picture_hooks.h"
#include "app/engine/record_operations.h"

namespace qen {

namespace picture_library_detail {

// The timer's milliseconds of the day, a random number and "pp", as keys were always made.
std::string DefaultPictureKey() {
  const int64_t ms = QDateTime::currentDateTime().time().msecsSinceStartOfDay();
  return std::to_string(ms) + std::to_string(QRandomGenerator::global()->bounded(1000000)) + "pp";
}

}  // namespace picture_library_detail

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
  head.pictureKeys[slot] = key.empty() ? picture_library_detail::DefaultPictureKey() : key;
  head.pictureNames[slot] = name.empty() ? "Pic " + std::to_string(head.pictureCount) : name;
  ++head.pictureCount;
  return true;
}

void AddDefaultPictureIfEmpty() {
  if (Eng().HeadData.pictureCount != 0) return;
  const QString picture = GetProgramFolder() + QStringLiteral("Quenmain/simple.jpg");
  if (QFile::exists(picture)) AddLibraryPicture(picture.toStdString(), std::string(), std::string());
}

}  // namespace qen
