// The conversion of a database whose forms kept their own pictures: icons get the
// transparent colour the program draws, form backgrounds move into the picture library.
// It draws pictures (Qt's GUI module), so it registers with the engine's picture hooks.
#include <QColor>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QString>

#include <algorithm>
#include <string>

#include "app/core/control_helpers.h"
#include "app/core/paths.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/engine_utils.h"
#include "app/engine/icon_list.h"
#include "app/engine/picture_hooks.h"
#include "app/engine/picture_library.h"
#include "app/engine/queries.h"
#include "app/engine/stored_pictures.h"
#include "store/include/vaultrin.h"

namespace qen {

void Engine::neConvertFormPictures() {
  DatabaseHead& h = HeadData;
  // Icons: the old grey background and pure white become the magenta the program draws
  // as transparent. An icon whose picture cannot be drawn keeps its stored bytes.
  const QString iconFile = GetTempFolder() + QStringLiteral("ico.bmp");
  const QColor transparent(255, 0, 255);
  for (int32_t i = 0; i < h.iconCount && i < kIconSlots; ++i) {
    int32_t id = h.iconIds[static_cast<size_t>(i)];
    QImage box(16, 16, QImage::Format_RGB32);
    box.fill(transparent);
    QPainter painter(&box);
    const bool drawn = ffLoadEltoHDC(&id, &painter) == 1;
    painter.end();
    if (!drawn) continue;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        const QColor c = box.pixelColor(x, y);
        const auto grey = [](int v) { return v > 187 && v < 200; };
        const bool white = c.red() == 255 && c.green() == 255 && c.blue() == 255;
        if (white || (grey(c.red()) && grey(c.green()) && grey(c.blue()))) box.setPixelColor(x, y, transparent);
      }
    }
    if (box.save(iconFile, "BMP")) neFileElementOp(2, iconFile.toStdString(), id);
  }
  QFile::remove(iconFile);

  // Form backgrounds move into the picture library; the form keeps the picture's key.
  const int32_t forms = std::clamp<int32_t>(h.formCount, 0, kMaxForms);
  for (int32_t i = 0; i < forms; ++i) {
    UserForm& form = FormTable[static_cast<size_t>(i) + 1];
    if (form.backgroundPicture.empty()) continue;
    const int32_t id = GetLegacyAttachmentFileId(form.backgroundPicture);
    // A full library or a reference to no stored file leaves the reference as it was.
    if (h.pictureCount >= kMaxLibraryPictures || h.pictureCount < 0 || id <= 0 || !neIsFileElement(id)) continue;
    const int64_t timer = QDateTime::currentDateTime().time().msecsSinceStartOfDay() / 1000;
    const std::string key = "pp" + std::to_string(timer) + std::to_string(QRandomGenerator::global()->bounded(1000)) +
                            std::to_string(i);
    const size_t slot = static_cast<size_t>(h.pictureCount);
    h.pictureIds[slot] = id;
    h.pictureKeys[slot] = key;
    h.pictureNames[slot] = "Form Back " + std::to_string(i);
    ++h.pictureCount;
    form.backgroundPicture = key;
  }

  // Forms become layout areas, each shown by the first slot of a new template "Tmp" and
  // the form's index: an old report form's area and template go to the form it reports
  // on, and the report form itself goes. (An area in no template would be deleted by the
  // next conversion, and the report's layout lost with it.) In these files the form's old
  // element id names the form a report form belongs to, so it never names a formula
  // record afterwards.
  for (int32_t i = std::clamp<int32_t>(h.formCount, 0, kMaxForms) - 1; i >= 0; --i) {
    UserForm& form = FormTable[static_cast<size_t>(i) + 1];
    const int32_t owner = form.oldRecordElementId;
    form.oldRecordElementId = 0;
    const bool report = owner > 0 && owner != form.id && FindUserForm(owner) != nullptr;
    if (!Hosts().areaFromOldForm) continue;
    Hosts().areaFromOldForm(i, report ? owner : form.id, "Tmp" + std::to_string(i));
    if (!report) continue;
    for (int32_t k = i + 1; k < h.formCount && k < kMaxForms; ++k)
      FormTable[static_cast<size_t>(k)] = std::move(FormTable[static_cast<size_t>(k) + 1]);
    FormTable[static_cast<size_t>(h.formCount)] = UserForm{};
    --h.formCount;
  }
}

namespace form_pictures_detail {

const bool kRegistered = [] {
  EnginePictureHooks().convertFormPictures = [](Engine& engine) { engine.neConvertFormPictures(); };
  EnginePictureHooks().refreshIconList = &RefreshIconList;
  EnginePictureHooks().pictureFileToBmp = &PictureFileToBmp;
  return true;
}();

}  // namespace form_pictures_detail

}  // namespace qen

// Named by the link of every program but a tool on Qt Core alone, so that this file (which
// nothing calls by name) is part of it.
extern "C" void qen_engine_pictures_linked() {}
