// The form host: image element commands and picture preparation and storage.
#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <cmath>
#include <optional>
#include <string>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/path_text.h"
#include "app/core/paths.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/core/text_helpers.h"
#include "app/engine/attachments.h"
#include "app/engine/database_file_bytes.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/core/conversions/number_text.h"
#include "app/runforms/form_host.h"
#include "app/runforms/runform_hosts.h"
#include "app/runforms/scanner.h"
#include "controls/image/glimmet.h"
#include "controls/picturehelper/wkq_super_ocx.h"
#include "platform/dialogs/dialogs.h"

namespace qen::runforms {

namespace form_host_images_detail {

QString TempPath(const std::string& name) { return QDir(GetTempFolder()).filePath(QString::fromStdString(name)); }

bool ReadPicture(const QString& path, QImage& image) {
  QImageReader reader(path);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(true);
  image = reader.read();
  return !image.isNull();
}

}  // namespace form_host_images_detail

using namespace form_host_images_detail;

bool FormHost::StoreImageElFile(int32_t elementId, const QString& path, bool quiet, bool force) {
  Engine& e = Eng();
  const int i = ElementIndexOf(elementId);
  const FormElement* el = ElementAt(i);
  if (!el || !record_ || el->kind != kElPicture) return false;
  // The element's edit rule holds back the user's menu; the editor a form's action opens
  // passes it, as it does for text fields, but never the record's rights.
  if (force ? !e.CheckCanEditRecord(*record_, true) : !frCanEditEl(*record_, *el, true)) return false;
  // The right to change the record comes before anything is written to the store, so
  // that a record held by another user never gets a picture replaced under it.
  // On a connected copy the record is read again as it is taken, so the picture joins what
  // another copy saved meanwhile, and shows so at once wherever the record is shown.
  if (!TakeRecordAndShowIt(*record_)) return false;
  // A full disk or a database at its size limit takes no picture.
  if (!CheckDiskSpace()) return false;
  QImage image;
  if (!ReadPicture(path, image)) {
    if (!quiet) ShowMessageBox(txtGet(1011, 0), kMbCritical);
    return false;
  }
  // Size: "2" scales to the longer side asked for, "" or "0" offers the sizes, any other
  // value keeps the picture's own.
  QSize size = image.size();
  const std::string resize = TrimBlanks(ParGet(el->props, "imresize"));
  if (resize == "2") {
    size = ScaledToLongestSide(size, static_cast<int>(ccTextToNumber(ParGet(el->props, "imresizeto"))));
  } else if ((resize.empty() || resize == "0") && !quiet && FormHosts().pickPictureSize) {
    std::string preselected;
    const std::vector<SizeChoice> choices = PictureSizeChoices(image.width(), image.height(), &preselected);
    if (!choices.empty()) {
      std::vector<std::pair<std::string, std::string>> list;
      for (const SizeChoice& c : choices) list.emplace_back(c.key, c.text);
      const std::optional<std::string> key = FormHosts().pickPictureSize(list, preselected);
      if (!key) return false;
      const int percent = static_cast<int>(ccTextToNumber(key->substr(std::min<size_t>(4, key->size()))));
      if (percent > 0 && percent <= 100)
        size = QSize(static_cast<int>(std::nearbyint(image.width() * percent / 100.0)),
                     static_cast<int>(std::nearbyint(image.height() * percent / 100.0)));
    }
  }
  // Format: a JPEG stays a JPEG, also when scaled down; another picture becomes one with
  // "2", is asked about with "" or "0" (not when quiet: it stays as it is) and stays as it
  // is with any other value.
  const std::string jpegMode = TrimBlanks(ParGet(el->props, "imjpeg"));
  const std::string source = path.toStdString();
  const bool isJpeg = QFileInfo(path).suffix().compare("jpg", Qt::CaseInsensitive) == 0 ||
                      QFileInfo(path).suffix().compare("jpeg", Qt::CaseInsensitive) == 0;
  bool convert = !isJpeg && jpegMode == "2";
  if (!isJpeg && (jpegMode.empty() || jpegMode == "0") && !quiet)
    convert = ShowMessageBox(txtGet(154, 4), kMbQuestion | kMbYesNo) == kIdYes;
  const bool scaled = size != image.size();
  QString storedPath = path;
  if (convert || (scaled && isJpeg)) {
    storedPath = TempPath(JpegTempName(source));
    pictavo::wkqSuperOCX helper;
    if (!helper.ConvertToJPG(PreparePicture(image, size), storedPath, 90)) return false;
  } else if (scaled) {
    storedPath = TempPath(BmpTempName(source));
    if (!PreparePicture(image, size).save(storedPath, "BMP")) return false;
  }
  // Replace the stored file in place, or make one.
  std::string value = GetRecordField(*record_, el->id);
  int32_t fileId = StoredFileIdOf(value);
  const bool replaced = fileId > 0;
  if (replaced) {
    if (!e.neFileElementOp(2, storedPath.toStdString(), fileId)) return false;
  } else {
    fileId = 0;
    if (!e.neFileElementOp(1, storedPath.toStdString(), fileId)) return false;
  }
  ParSet(value, "file_id", std::to_string(fileId));
  ParSet(value, "file_addedfrom", storedPath.toStdString());
  ParSet(value, "file_modified", neFileTimeText(storedPath.toStdString()));
  if (!SetFieldValue(*record_, el->id, value)) {
    // Refused after all: a file made for it is not left behind.
    if (!replaced) DeleteStoredElement(fileId, true);
    return false;
  }
  frShowElValue(el->id, false);
  // A serving copy hands a connected copy the bytes of a new file only once a saved record
  // names it: until the record is saved, the picture shows from the file just sent, which
  // holds the very bytes stored.
  auto* shown = i < static_cast<int>(placed_.size()) && placed_[static_cast<size_t>(i)].kind == kElPicture
                    ? static_cast<glimmet::Glimmet*>(KindControl(kElPicture, placed_[static_cast<size_t>(i)].control))
                    : nullptr;
  QImage sent;
  if (e.NetMode == 2 && shown != nullptr && shown->Picture().isNull() && ReadPicture(storedPath, sent))
    shown->setPicture(sent);
  RunOnChange(el->id);
  return true;
}

bool FormHost::ImageCommand(int32_t elementId, const std::string& command, const QString& path, bool force) {
  Engine& e = Eng();
  const FormElement* el = ElementAt(ElementIndexOf(elementId));
  if (!el || !record_) return false;
  const std::string value = GetRecordField(*record_, el->id);
  if (command == "change") {
    QString file = path;
    if (file.isEmpty()) {
      const auto chosen = platform::dialogs::OpenFile(txtGet(605), PictureFileFilter(), QString(), false);
      if (!chosen || chosen->isEmpty()) return false;
      file = chosen->first();
    }
    return StoreImageElFile(el->id, file, false, force);
  }
  if (command == "clip") {
    const QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull()) return false;
    const QString file = TempPath("clip.bmp");
    if (!image.save(file, "BMP")) return false;
    return StoreImageElFile(el->id, file, false);
  }
  if (command == "scan") {
    QImage image;
    QString error;
    const bool ok = FormHosts().scan ? FormHosts().scan(image, error) : ScanPicture(image, error);
    if (!ok) {
      ShowMessageBox(error.isEmpty() ? txtGet(503, 1) : error, kMbInformation);
      return false;
    }
    const QString file = TempPath("acq.bmp");
    if (!image.save(file, "BMP")) return false;
    return StoreImageElFile(el->id, file, false);
  }
  const std::vector<uint8_t> bytes = e.neReadFileValueBytes(value);
  if (command == "clip_to") {
    QImage image;
    if (bytes.empty() || !image.loadFromData(bytes.data(), static_cast<int>(bytes.size()))) return false;
    QGuiApplication::clipboard()->setImage(image);
    return true;
  }
  if (command == "jpg") {
    QImage image;
    if (bytes.empty() || !image.loadFromData(bytes.data(), static_cast<int>(bytes.size()))) return false;
    const std::string from = StoredPath(ParGet(value, "file_addedfrom"));
    const QString file = TempPath(JpegTempName(from.empty() ? "image.bmp" : from));
    pictavo::wkqSuperOCX helper;
    if (!helper.ConvertToJPG(PreparePicture(image, image.size()), file, 90)) return false;
    return StoreImageElFile(el->id, file, true);
  }
  if (command == "edit" || command == "show") {
    if (bytes.empty()) return false;
    const std::string from = StoredPath(ParGet(value, "file_addedfrom"));
    QString target = path;
    if (command == "show") {
      // Only pictures and documents of known kinds are opened, never a program.
      if (!IsOpenableDocumentName(from)) {
        ShowMessageBox(txtGet(1011, 0), kMbWarning);
        return false;
      }
      target = TempPath("f" + std::to_string(StoredFileIdOf(value)) + "." + SafeExtension(from));
    } else if (target.isEmpty()) {
      // The dialog's own title; a file that is there already is asked about first.
      target = ShowSaveFileDialog(QStringLiteral("*.*"), QString(),
                                  QString::fromStdString(from.substr(from.find_last_of("/\\") + 1)), false);
      if (target == QLatin1String("cancel")) return false;
    }
    // The open database's own files are the store's: a copy written over them would replace
    // the database under it.
    if (const std::string native = QFile::encodeName(target).toStdString(); IsInUseByOpenDatabase(native)) {
      ShowMessageBox(QString::fromStdString(OpenDatabaseTargetMessage(native)), kMbWarning);
      return false;
    }
    QFile out(target);
    const bool written = out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) ==
                             static_cast<qint64>(bytes.size());
    out.close();
    if (!written) {
      // The file system's name in the program's words for a file that could not be written.
      ShowMessageBox(FillPlaceholder(txtGet(3775, 0), target), kMbCritical);
      return false;
    }
    if (command == "show") {
      if (FormHosts().openLink) FormHosts().openLink(QUrl::fromLocalFile(target).toString());
      else QDesktopServices::openUrl(QUrl::fromLocalFile(target));
    }
    return true;
  }
  if (command == "del") {
    // The menu offers it only where the element may be edited; the script's "clearfield"
    // clears it as any other field, and a record the user may not change is refused aloud.
    if (!e.CheckCanEditRecord(*record_, false)) return false;
    if (value.empty()) {
      RunOnChange(el->id);
      return true;
    }
    if (!SetFieldValue(*record_, el->id, std::string())) return false;
    if (const int32_t fileId = StoredFileIdOf(value)) DeleteStoredElement(fileId, true);
    frShowElValue(el->id, false);
    RunOnChange(el->id);
    return true;
  }
  return false;
}

void FormHost::ImageMenu(int index, std::optional<QPoint> at) {
  const FormElement* el = ElementAt(ElementOfControl(kElPicture, index));
  if (!el || !record_) return;
  const std::string value = GetRecordField(*record_, el->id);
  const bool editable = frCanEditEl(*record_, *el, true);
  const bool has = StoredFileIdOf(value) > 0;
  const std::string from = StoredPath(ParGet(value, "file_addedfrom"));
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("mnPic"));
  struct Item {
    const char* word;
    int text;
    int sub;
    bool enabled;
    bool shown;
  };
  // An empty clipboard may hold no data at all.
  const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
  const bool clipImage = clip != nullptr && clip->hasImage();
  const std::string ext = SafeExtension(from);
  // A picture that is a JPEG already, in whatever case its name is written, is not
  // converted to one.
  const bool isJpeg = QString::fromStdString(ext).toLower() == QLatin1String("jpg") ||
                      QString::fromStdString(ext).toLower() == QLatin1String("jpeg");
  // The commands that bring a picture in, then those on the stored picture, then viewing
  // and deleting; a line between the groups (the first only where the picture may change).
  const Item items[] = {
      {"change", 180, 1, editable, editable},
      {"clip", 181, 2, editable && clipImage && Eng().NetMode != 2, editable},
      {"scan", 181, 1, editable && ScannerAvailable(), editable},
      {nullptr, 0, 0, false, editable},
      {"jpg", 180, 4, editable && has && !isJpeg, editable},
      {"edit", 180, 3, has, true},
      {"clip_to", 181, 3, has, true},
      {nullptr, 0, 0, false, true},
      {"show", 180, 2, has && IsOpenableDocumentName(from), true},
      {"del", 181, 0, editable && has, editable},
  };
  for (const Item& item : items) {
    if (!item.shown) continue;
    if (item.word == nullptr) {
      menu.addSeparator();
      continue;
    }
    QAction* a = menu.addAction(txtGet(item.text, item.sub));
    a->setObjectName(QString::fromLatin1(item.word));
    a->setData(QString::fromLatin1(item.word));
    a->setEnabled(item.enabled);
  }
  // Opened by the mouse the menu stands at the pointer; from the keyboard at the picture's
  // corner, five pixels in.
  QWidget* control = KindControl(kElPicture, index);
  QAction* chosen = menu.exec(at ? *at : control ? control->mapToGlobal(QPoint(5, 5)) : QCursor::pos());
  if (chosen) ImageCommand(el->id, chosen->data().toString().toStdString());
}

}  // namespace qen::runforms
