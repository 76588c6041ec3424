/*
 * Paints small square pictures in memory with QPainter and hands them out as pixmaps, chosen by a
 * form, an element's kind or a node key. Each painting routine starts from the transparent image
 * of Canvas. The marks without text pass through Cached, which paints each one once and keeps it
 * in a static hash, while the boxes with a text are painted anew at every call. The hash has no
 * lock and QPixmap belongs to the GUI thread, so the calls belong there too.
 */
#include "app/scripteditor/editor_icons.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "app/core/property_string.h"
#include "app/engine/engine_types.h"
#include "app/engine/icon_list.h"
#include "app/core/conversions/number_text.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/image_list.h"

namespace qen {

namespace editor_icons_detail {

constexpr int kS = kEditorIconPixels;

// A new QImage holds undefined pixels, so without the fill leftovers of memory would show around
// the drawn shapes.
QImage Canvas() {
  QImage image(kS, kS, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// A framed box in the colour with a short text in it.
QPixmap TaggedBox(const QString& tag, const QColor& frame, const QColor& fill) {
  QImage image = Canvas();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(frame);
  p.setBrush(fill);
  // With a one-pixel pen drawRect covers one pixel more than the size it is given: width 15 from
  // column 0 fills columns 0 to 15, and height 11 from row 2 ends at row 13. The text rectangle
  // below, 12 high from row 2, covers the same rows.
  p.drawRect(0, 2, kS - 1, kS - 5);
  QFont font;
  // Two characters, such as "fx" or "12", get the smaller font to fit the box's width.
  font.setPixelSize(tag.size() > 1 ? 8 : 10);
  font.setBold(true);
  p.setFont(font);
  p.setPen(frame.darker(140));
  p.drawText(QRect(0, 2, kS, kS - 4), Qt::AlignCenter, tag);
  return QPixmap::fromImage(image);
}

QPixmap FormMark() {
  QImage image = Canvas();
  QPainter p(&image);
  p.setPen(QColor(60, 90, 160));
  p.setBrush(QColor(235, 240, 255));
  p.drawRect(1, 1, kS - 3, kS - 3);
  p.fillRect(2, 2, kS - 4, 3, QColor(90, 120, 200));
  p.setPen(QColor(120, 140, 190));
  for (int y : {8, 11}) p.drawLine(4, y, kS - 5, y);
  return QPixmap::fromImage(image);
}

QPixmap PictureMark() {
  QImage image = Canvas();
  QPainter p(&image);
  p.setPen(QColor(90, 90, 90));
  p.setBrush(QColor(200, 230, 255));
  p.drawRect(0, 2, kS - 1, kS - 5);
  p.setBrush(QColor(90, 170, 90));
  p.setPen(Qt::NoPen);
  QPainterPath hill;
  hill.moveTo(1, kS - 4);
  hill.lineTo(6, 7);
  hill.lineTo(10, kS - 6);
  hill.lineTo(12, 9);
  hill.lineTo(kS - 2, kS - 4);
  hill.closeSubpath();
  p.drawPath(hill);
  p.setBrush(QColor(240, 200, 40));
  p.drawEllipse(QPoint(11, 6), 2, 2);
  return QPixmap::fromImage(image);
}

QPixmap FolderMark() {
  QImage image = Canvas();
  QPainter p(&image);
  p.setPen(QColor(150, 110, 20));
  p.setBrush(QColor(250, 215, 100));
  p.drawRect(0, 4, kS - 2, kS - 6);
  p.drawRect(0, 2, 6, 2);
  return QPixmap::fromImage(image);
}

QPixmap ScriptMark() {
  QImage image = Canvas();
  QPainter p(&image);
  p.setPen(QColor(100, 100, 100));
  p.setBrush(Qt::white);
  p.drawRect(2, 0, kS - 5, kS - 1);
  p.setPen(QColor(0, 0, 240));
  // Rows 3, 6, 9 and 12 get a line; the odd ones start at 6 and the even ones at 4, which looks
  // like indented text.
  for (int y = 3; y < kS - 2; y += 3) p.drawLine(4 + (y % 2) * 2, y, kS - 5, y);
  return QPixmap::fromImage(image);
}

// A clock face: a timer.
QPixmap TimerMark() {
  QImage image = Canvas();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(60, 60, 90), 1.2));
  p.setBrush(QColor(255, 250, 225));
  p.drawEllipse(QRectF(1.5, 1.5, kS - 3, kS - 3));
  p.setPen(QPen(QColor(40, 40, 60), 1.4, Qt::SolidLine, Qt::RoundCap));
  const QPointF centre(kS / 2.0, kS / 2.0);
  p.drawLine(centre, centre + QPointF(0, -4));
  p.drawLine(centre, centre + QPointF(3, 1.5));
  return QPixmap::fromImage(image);
}

// A key must go with one drawing function, because a hit returns the kept picture without looking
// at draw. The reference points into the hash, where a later insert may move the entries, so
// callers copy the pixmap at once.
const QPixmap& Cached(const QString& key, QPixmap (*draw)()) {
  static QHash<QString, QPixmap> cache;
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.insert(key, draw());
  return *it;
}

}  // namespace editor_icons_detail

QPixmap FormIconPixmap(const UserForm& form) {
  using namespace editor_icons_detail;
  if (!form.icon.empty()) {
    EnsureIconInList(form.icon);
    const ui::ImageList& list = ProgramIconList();
    const QPixmap icon = list.pixmap(platform::codepage::Current().ToQString(form.icon));
    // A key the list could not find holds the missing-icon picture: the form mark says more.
    const QPixmap missing = list.pixmap(QStringLiteral("<ico>noico"));
    // Copies of one pixmap share their cacheKey, so equal keys mean that the lookup answered with
    // the missing-icon picture. When that picture is not in the list either, a non-null icon is
    // accepted as it is.
    if (!icon.isNull() && (missing.isNull() || icon.cacheKey() != missing.cacheKey())) return icon;
  }
  return Cached(QStringLiteral("form"), &FormMark);
}

QPixmap ElementIconPixmap(const FormElement& element) {
  using namespace editor_icons_detail;
  const QColor field(40, 90, 170), fieldFill(235, 242, 255);
  const QColor other(110, 110, 110), otherFill(245, 245, 245);
  const QColor active(150, 60, 20), activeFill(255, 240, 225);
  switch (element.kind) {
    case kElPicture:
    case kElImage: return Cached(QStringLiteral("picture"), &PictureMark);
    case kElLabel: return TaggedBox(QStringLiteral("A"), other, otherFill);
    case kElText: {
      static const char* const tags[] = {"ab", "**", "f", "d", "t", "12"};
      // The number picks the tag: 1 gives "**" and 5 gives "12". Anything outside 0 to 5 falls
      // back to "ab", the tag of type 0, so the array is not read past its end.
      const int type = static_cast<int>(ccTextToNumber(ParGet(element.props, "ttype")));
      return TaggedBox(QString::fromLatin1(type >= 0 && type < 6 ? tags[type] : "ab"), field, fieldFill);
    }
    case kElButton: return TaggedBox(QStringLiteral("\u2192"), active, activeFill);
    case kElCombo: return TaggedBox(QStringLiteral("\u25BE"), field, fieldFill);
    case kElCheck: return TaggedBox(QStringLiteral("\u2713"), field, fieldFill);
    case kElMultiLine: return TaggedBox(QStringLiteral("\u2261"), field, fieldFill);
    case kElList: return TaggedBox(QStringLiteral("\u2630"), field, fieldFill);
    case kElActionButton: return TaggedBox(QStringLiteral("\u25B6"), active, activeFill);
    case kElRelatedGrid: return TaggedBox(QStringLiteral("\u229E"), active, activeFill);
    case kElActionText: return TaggedBox(QStringLiteral("a\u25B8"), active, activeFill);
    case kElShape: return TaggedBox(QStringLiteral("\u25CB"), other, otherFill);
    default: return TaggedBox(QStringLiteral("?"), other, otherFill);
  }
}

QPixmap EditorNodeIcon(const std::string& key) {
  using namespace editor_icons_detail;
  if (key == "folder") return Cached(QStringLiteral("folder"), &FolderMark);
  if (key == "script") return Cached(QStringLiteral("script"), &ScriptMark);
  if (key == "timer") return Cached(QStringLiteral("timer"), &TimerMark);
  if (key == "add_sub") return TaggedBox(QStringLiteral("fx"), QColor(120, 40, 140), QColor(248, 235, 255));
  if (key == "add_variable") return TaggedBox(QStringLiteral("$"), QColor(0, 120, 60), QColor(230, 250, 235));
  return QPixmap();
}

}  // namespace qen
