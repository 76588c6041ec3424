#include "app/engine/icon_list.h"

#include <algorithm>
#include <set>
#include <utility>

#include <QBitmap>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/engine/stored_pictures.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/image_list.h"
#include "store/include/vaultrin.h"

namespace qen {

namespace icon_list_detail {

constexpr int kIconPixels = 16;  // the 240-twip square icons are made in
const char* const kMissingIcon = "<ico>noico";

std::string& LastRequestedKey() {
  static std::string key;
  return key;
}

// The keys whose picture came from an open database (its stored icon, or the missing-icon
// picture for a name it lacked): another database may hold a different picture under the
// same name, so opening one draws these again.
std::set<std::string>& DatabaseKeys() {
  static std::set<std::string> keys;
  return keys;
}

QString KeyText(const std::string& key) { return platform::codepage::Current().ToQString(key); }

// The stored icon drawn as the list shows it; a null pixmap when it cannot be read.
QPixmap DrawStoredIcon(int32_t id) {
  int32_t width = 0, height = 0;
  if (ffGetBMPSize(&id, &width, &height) == 0 || width == 0 || height == 0) return QPixmap();
  QImage canvas(kIconPixels, kIconPixels, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  QPainter painter(&canvas);
  if (ffLoadEltoHDC(&id, &painter) != 1) return QPixmap();
  painter.end();
  QPixmap icon = QPixmap::fromImage(canvas);
  // The icons are drawn on magenta, which stands for "no colour".
  icon.setMask(icon.createMaskFromColor(QColor(255, 0, 255)));
  return icon;
}

// The picture shown for an icon that is nowhere: a plain framed square, drawn once.
QPixmap BuiltInMissingIcon() {
  QImage canvas(kIconPixels, kIconPixels, QImage::Format_ARGB32);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  painter.setPen(QColor(128, 128, 128));
  painter.drawRect(2, 2, kIconPixels - 5, kIconPixels - 5);
  painter.drawLine(5, 5, kIconPixels - 6, kIconPixels - 6);
  painter.drawLine(kIconPixels - 6, 5, 5, kIconPixels - 6);
  return QPixmap::fromImage(canvas);
}

// Pictures need the windowing part of the program; the tools without windows (and their
// tests) open databases with no icon list to fill.
bool HasPictures() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

constexpr const char* kOwnIconKeys[] = {"<ico>root", "<ico>record", "<ico>recycle", "<ico>noico"};
constexpr int kOwnIconPlaces = 4;  // the front places older databases keep them in

// The program's own pictures of lists that no database holds: users and groups, and the
// kinds of button of a button bar (a separator, a menu, a button without a picture), and
// the relation sets of a related-records grid.
QPixmap DrawProgramIcon(const std::string& key) {
  QImage canvas(kIconPixels, kIconPixels, QImage::Format_ARGB32);
  canvas.fill(Qt::transparent);
  QPainter p(&canvas);
  p.setRenderHint(QPainter::Antialiasing);
  const auto person = [&p](QPointF at, QColor colour) {
    p.setPen(colour.darker(150));
    p.setBrush(colour);
    p.drawEllipse(QRectF(at.x() - 2.5, at.y(), 5, 5));
    p.drawChord(QRectF(at.x() - 5, at.y() + 6, 10, 12), 0, 180 * 16);
  };
  if (key == "fmuser") {
    person(QPointF(8, 1.5), QColor(70, 120, 200));
  } else if (key == "fmgroup") {
    person(QPointF(10.5, 1), QColor(120, 160, 220));
    person(QPointF(5.5, 3), QColor(70, 120, 200));
  } else if (key == "sep") {
    p.setPen(QPen(QColor(110, 110, 110), 2));
    p.drawLine(QPointF(2, 8), QPointF(14, 8));
  } else if (key == "menu") {
    p.setPen(QColor(90, 90, 90));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 1.5, 11, 13));
    for (int y : {5, 8, 11}) p.drawLine(QPointF(4.5, y), QPointF(11.5, y));
  } else if (key == "relset") {
    // A relation set: two forms joined by a link.
    p.setPen(QColor(70, 90, 140));
    p.setBrush(QColor(255, 236, 160));
    p.drawRect(QRectF(1.5, 1.5, 6, 5));
    p.drawRect(QRectF(8.5, 9.5, 6, 5));
    p.setPen(QPen(QColor(70, 90, 140), 1.5));
    p.drawLine(QPointF(4.5, 6.5), QPointF(4.5, 12));
    p.drawLine(QPointF(4.5, 12), QPointF(8.5, 12));
  } else if (key == "freebox") {
    p.setPen(QPen(QColor(120, 120, 120), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(2.5, 2.5, 11, 11));
  } else {
    return QPixmap();
  }
  p.end();
  return QPixmap::fromImage(canvas);
}

}  // namespace icon_list_detail

bool IsOwnIconKey(const std::string& key) {
  for (const char* own : icon_list_detail::kOwnIconKeys)
    if (key == own) return true;
  return false;
}

bool LibraryHasOnlyOwnIcons(const Engine& engine) {
  const DatabaseHead& h = engine.HeadData;
  for (int i = 0; i < h.iconCount && i < kIconSlots; ++i)
    if (!IsOwnIconKey(h.iconNames[static_cast<size_t>(i)])) return false;
  return true;
}

bool IsProtectedIcon(const Engine& engine, int32_t index) {
  const DatabaseHead& h = engine.HeadData;
  if (index < 0 || index >= std::min<int32_t>(h.iconCount, kIconSlots)) return true;
  return index < icon_list_detail::kOwnIconPlaces && IsOwnIconKey(h.iconNames[static_cast<size_t>(index)]);
}

ui::ImageList& ProgramIconList() {
  static ui::ImageList list;
  return list;
}

void EnsureIconInList(const std::string& key) {
  using namespace icon_list_detail;
  if (!HasPictures()) return;
  if (key == LastRequestedKey()) return;
  LastRequestedKey() = key;
  if (ProgramIconList().contains(KeyText(key))) return;
  LoadIconToList(key);
}

void LoadIconToList(const std::string& key) {
  using namespace icon_list_detail;
  ui::ImageList& list = ProgramIconList();
  if (const QPixmap own = DrawProgramIcon(key); !own.isNull()) {
    list.add(KeyText(key), own);
    return;
  }
  const Engine& e = Eng();
  const int32_t id = e.NoDatabaseOpen ? -1 : e.IconIdByName(key);
  if (id > 0) {
    const QPixmap icon = DrawStoredIcon(id);
    if (!icon.isNull()) {
      list.add(KeyText(key), icon);
      DatabaseKeys().insert(key);
      return;
    }
  }
  const QString missing = QString::fromLatin1(kMissingIcon);
  if (key == kMissingIcon) {
    list.add(missing, BuiltInMissingIcon());
    return;
  }
  DatabaseKeys().insert(key);
  EnsureIconInList(kMissingIcon);
  if (!list.contains(missing)) list.add(missing, BuiltInMissingIcon());
  list.add(KeyText(key), list.pixmap(missing));
}

int32_t FormIconIndex(int32_t formId) {
  const UserForm* form = FindUserForm(formId);
  if (form == nullptr || form->icon.empty()) return 1;
  EnsureIconInList(form->icon);
  const int index = ProgramIconList().index(icon_list_detail::KeyText(form->icon));
  return index > 0 ? index : 1;
}

void RefreshIconList(Engine& engine) {
  if (!icon_list_detail::HasPictures()) return;
  using namespace icon_list_detail;
  ui::ImageList& list = ProgramIconList();
  const DatabaseHead& head = engine.HeadData;
  // Every picture a database gave is drawn again from this one; a key keeps its number.
  std::set<std::string> earlier = std::exchange(DatabaseKeys(), {});
  LastRequestedKey().clear();
  // The missing-icon picture first: the names the database lacks copy it.
  if (earlier.erase(kMissingIcon) > 0) LoadIconToList(kMissingIcon);
  for (int i = 0; i < head.iconCount && i < kIconSlots; ++i) {
    const std::string& name = head.iconNames[static_cast<size_t>(i)];
    const QString key = KeyText(name);
    if (list.contains(key) && !earlier.contains(name)) continue;
    earlier.erase(name);
    const QPixmap icon = DrawStoredIcon(head.iconIds[static_cast<size_t>(i)]);
    if (!icon.isNull()) {
      list.add(key, icon);
      DatabaseKeys().insert(name);
    } else {
      LoadIconToList(name);
    }
  }
  for (const std::string& name : earlier) LoadIconToList(name);
  for (const char* key : kOwnIconKeys) EnsureIconInList(key);
  for (int32_t slot = 1; slot <= head.formCount && slot <= kMaxForms; ++slot) {
    const std::string& icon = engine.FormTable[static_cast<size_t>(slot)].icon;
    if (!icon.empty()) EnsureIconInList(icon);
  }
}

}  // namespace qen
