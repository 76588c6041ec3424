/*
 * Adjusts single controls and brings picture files onto a white ground. The icons registered
 * through SetMenuIcons serve both ShowIconInPicture and DrawColorButton, which check for a missing
 * set. FilterNumericKey rewrites a box while the shared change flag is set, so handlers that
 * honour the flag ignore its edits, and then puts back the flag's earlier state. Picture files are
 * decoded either into the one hidden box or, without a widget, into a plain image that can be
 * saved as BMP.
 */
#include "app/core/control_helpers.h"

#include <QAbstractButton>
#include <QCursor>
#include <QFrame>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRandomGenerator>

#include "app/core/language_texts.h"
#include "app/core/settings.h"
#include "app/core/conversions/number_text.h"
#include "platform/ui/image_list.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/units.h"

namespace qen {

namespace control_helpers_detail {

// Returns a reference to the pointer so that SetMenuIcons and MenuIcons share one slot. The icons
// are not owned here and must stay alive while they are registered.
const ui::ImageList*& menuIcons() {
  static const ui::ImageList* icons = nullptr;
  return icons;
}

// A double as the program writes numbers for the user: up to 15 digits, a point, "E+50".
QString numberText(double v) { return QString::number(v, 'g', 15).toUpper(); }

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The empty box shows 0; "0-" (a minus typed after 0) becomes -0. True when handled.
bool fixSpecialText(QLineEdit& box) {
  if (box.text().isEmpty()) {
    box.setText(QStringLiteral("0"));
    box.setCursorPosition(1);
    return true;
  }
  if (box.text() == QLatin1String("0-")) {
    box.setText(QStringLiteral("-0"));
    box.setCursorPosition(2);
    return true;
  }
  return false;
}

}  // namespace control_helpers_detail

void SetMenuIcons(const ui::ImageList* icons) { control_helpers_detail::menuIcons() = icons; }
const ui::ImageList* MenuIcons() { return control_helpers_detail::menuIcons(); }

bool SetControlBorder(QWidget* control, int16_t style) {
  // An unknown style changes nothing and still gives true, before the kind of control is looked
  // at.
  if (style < 0 || style > 2) return true;
  if (auto* pic = qobject_cast<ui::PictureBox*>(control)) {
    switch (style) {
      case 0:
        if (pic->BorderStyle() != 0) pic->setBorderStyle(0);
        break;
      case 1:
        if (!(pic->BorderStyle() == 1 && pic->Appearance() == 0)) {
          pic->setBorderStyle(1);
          pic->setAppearance(0);
        }
        break;
      case 2:
        if (!(pic->BorderStyle() == 1 && pic->Appearance() == 1)) {
          pic->setAppearance(1);
          pic->setBorderStyle(1);
        }
        break;
    }
    return true;
  }
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    // A text box knows only frame or no frame, so styles 1 and 2 look the same here.
    edit->setFrame(style != 0);
    return true;
  }
  // QLabel derives from QFrame, so labels are handled here too; QLineEdit does not, hence its own
  // branch above.
  if (auto* frame = qobject_cast<QFrame*>(control)) {
    switch (style) {
      case 0: frame->setFrameStyle(QFrame::NoFrame); break;
      case 1: frame->setFrameStyle(QFrame::Box | QFrame::Plain); break;
      case 2: frame->setFrameStyle(QFrame::Panel | QFrame::Sunken); break;
    }
    frame->setLineWidth(style == 2 ? 2 : 1);
    return true;
  }
  return false;
}

void FilterNumericKey(QLineEdit& box, bool integerOnly, double minimum, double maximum) {
  using control_helpers_detail::isDigit;
  bool& suppress = SuppressChangeEvents();
  // The earlier state is put back at the end rather than false, so a caller that already
  // suppresses events keeps doing so.
  const bool saved = suppress;
  suppress = true;
  if (control_helpers_detail::fixSpecialText(box)) {
    suppress = saved;
    return;
  }
  QString s = box.text();
  int c = box.hasSelectedText() ? box.selectionStart() : box.cursorPosition();

  // First pass: minus signs toggle the sign wherever they are; separators become points.
  QString t;
  // Each minus flips the sign: "12-" becomes "-12", and a second minus, as in "-12-", gives "12"
  // again.
  bool negative = false;
  int minusCount = 0;
  for (QChar ch : s) {
    if (ch == QLatin1Char('-')) {
      negative = !negative;
      ++minusCount;
    } else if (ch == QLatin1Char('.') || ch == QLatin1Char(',')) {
      t += QLatin1Char('.');
    } else if (isDigit(ch)) {
      t += ch;
    } else {
      t += QLatin1Char('.');
    }
  }
  s = negative ? QStringLiteral("-") + t : t;
  bool changed = false;
  if (minusCount > 1) {
    changed = true;
    // With "-12-" and the cursor at 4, both minus signs go. This step takes one off the cursor and
    // the final placement another, which leaves it at 2, behind "12".
    if (!(ccTextToNumber(s) < 0)) --c;
  }

  // Second pass: one separator at most (none for whole numbers), no leading zeros.
  QString r;
  bool separatorSeen = false;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar ch = s[i];
    // The first pass left only points as separators. "1.2.3" becomes "1.23", and for whole numbers
    // "12.5" becomes "125".
    const bool keepSeparator = ch == QLatin1Char('.') && !integerOnly && !separatorSeen;
    const bool leadingMinus = ch == QLatin1Char('-') && i == 0;
    if (!keepSeparator && !leadingMinus && !isDigit(ch)) {
      if (ch == QLatin1Char(',') && !separatorSeen && !integerOnly) r += QLatin1Char('.');
      changed = true;
    } else if (ch == QLatin1Char('0') && r.isEmpty() && s.size() > 1 &&
               (i + 1 >= s.size() || s[i + 1] != QLatin1Char('.'))) {
      // Zeros go while r is still empty: "007" gives "7", while "0.5" keeps its zero. "00" loses
      // both and is refilled with "0" by the last call below. After a minus r is no longer empty,
      // so the "-0" made from "0-" can stand while the user types on.
      changed = true;
    } else {
      r += ch;
    }
    if (ch == QLatin1Char('.') || ch == QLatin1Char(',')) separatorSeen = true;
  }

  if (ccTextToNumber(r) > 1e50) {
    r = QString(50, QLatin1Char('9'));
    changed = true;
  }
  if (ccTextToNumber(r) < -1e50) {
    r = control_helpers_detail::numberText(-ccTextToNumber(QString(50, QLatin1Char('9'))));
    changed = true;
  }
  // The caller's limits are applied after the general size cap: with 0 and 100, a typed 250
  // becomes "100".
  if (ccTextToNumber(r) > maximum) {
    r = control_helpers_detail::numberText(maximum);
    changed = true;
  }
  if (ccTextToNumber(r) < minimum) {
    r = control_helpers_detail::numberText(minimum);
    changed = true;
  }

  // A text that is already right is left alone, cursor included. setText moves the cursor to the
  // end, so it is placed again, one position back if a character was dropped: "1.2." with the
  // cursor at 4 becomes "1.2" with the cursor at 3.
  if (r != box.text()) {
    box.setText(r);
    box.setCursorPosition(std::clamp(changed ? c - 1 : c, 0, 32767));
    box.deselect();
  }
  suppress = saved;
  // Once more with the change events live, so a rewrite that left the box empty shows 0.
  control_helpers_detail::fixSpecialText(box);
}

bool ShowIconInPicture(QWidget* target, const QString& key) {
  if (!target) return false;
  QPixmap pm;
  if (!key.isEmpty()) {
    const ui::ImageList* icons = MenuIcons();
    // An unknown key or a missing icon set leaves the target as it was; only an empty key goes on
    // with a null pixmap and clears it.
    if (!icons || !icons->contains(key)) return false;
    pm = icons->pixmap(key);
  }
  if (auto* button = qobject_cast<QAbstractButton*>(target)) {
    button->setIcon(QIcon(pm));
    if (!pm.isNull()) button->setIconSize(pm.size());
  } else if (auto* pic = qobject_cast<ui::PictureBox*>(target)) {
    pic->Cls();
    if (!pm.isNull()) pic->DrawPixmap(pm, 0, 0);
  } else if (auto* label = qobject_cast<QLabel*>(target)) {
    label->setPixmap(pm);
  } else {
    return false;
  }
  // Only a button takes the caption; a wide label or picture box shows just the icon.
  if (target->width() > 2 * target->height()) {
    if (auto* button = qobject_cast<QAbstractButton*>(target)) button->setText(txtGet(848));
  }
  return true;
}

void DrawColorButton(ui::PictureBox& pic, int32_t colour, bool noArrow) {
  constexpr double px = ui::kTwipsPerPixelX, py = ui::kTwipsPerPixelY;
  pic.setAutoRedraw(true);
  pic.setBackColor(colour);
  pic.Cls();
  pic.setBorderStyle(0);
  pic.setDrawWidth(1);
  const double w = pic.ScaleWidth(), h = pic.ScaleHeight();
  pic.Box(0, 0, w - px, h - py, 0);
  pic.Box(px, py, w - 2 * px, h - 2 * py, 0xFFFFFF);
  const QPixmap cursor(GetProgramFolder() + QStringLiteral("icons/www.ico"));
  if (!cursor.isNull()) pic.setCursor(QCursor(cursor));
  if (!noArrow) {
    if (const ui::ImageList* icons = MenuIcons(); icons && icons->contains(QStringLiteral("down"))) {
      pic.DrawPixmap(icons->pixmap(QStringLiteral("down")), w - 14 * px, h / 2 - 2 * py);
    }
  }
}

ui::PictureBox& RealBufferPic() {
  // Made at the first call, so the application object must exist by then. It is not deleted,
  // because a widget must not be destroyed after the application object has gone.
  static ui::PictureBox* buffer = new ui::PictureBox;  // lives for the run; never shown
  return *buffer;
}

bool LoadPictureToBuffer(const QString& path) {
  QImageReader reader(path);
  // The format is found from the file's content, so a PNG named .jpg still loads.
  reader.setDecideFormatFromContent(true);
  const QImage image = reader.read();
  ui::PictureBox& buffer = RealBufferPic();
  buffer.setBackColor(0xFFFFFF);
  // On failure the buffer keeps its former size.
  if (image.isNull()) return false;
  buffer.Move(0, 0, image.width() * ui::kTwipsPerPixelX, image.height() * ui::kTwipsPerPixelY);
  buffer.Cls();
  buffer.PaintImage(image, 0, 0);
  return true;
}

// The picture as the buffer box holds it after LoadPictureToBuffer (its own size on a white
// ground, no alpha), made without a widget: the engine converts pictures in the headless
// tools too, where no window may be created.
QImage PictureOnWhite(const QString& path) {
  QImageReader reader(path);
  reader.setDecideFormatFromContent(true);
  const QImage image = reader.read();
  if (image.isNull()) return {};
  QImage out(image.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  out.fill(Qt::white);
  QPainter painter(&out);
  painter.drawImage(QPoint(0, 0), image);
  // The painter has to let go of the image before it is returned.
  painter.end();
  return out;
}

QString PictureFileToBmp(const QString& path) {
  const QImage picture = PictureOnWhite(path);
  if (picture.isNull()) return {};
  // One of ten names, 0ttt.bmp to 9ttt.bmp, so a later call can overwrite the file; use or copy it
  // before converting another picture.
  const QString target = GetTempFolder() + QString::number(QRandomGenerator::global()->bounded(10)) + QStringLiteral("ttt.bmp");
  if (!picture.save(target, "BMP")) return {};
  return target;
}

}  // namespace qen
