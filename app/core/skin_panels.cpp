/*
 * Paints bevelled side and top panels, picture backgrounds inside group boxes, and captioned
 * separator strips, in twips worked out from Qt's pixel geometry. What ties the functions together
 * is a process-wide text registry that maps a widget's number to its background colour.
 * AddFrameSkinPicture and SetSeparator write a picture's colour there, and SetFrameCaption and
 * SetSeparator look up the colour of the parent they sit in. The lookup happens once, at the call,
 * so a parent picture has to be registered before the controls inside it are set up.
 */
#include "app/core/skin_panels.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>

#include "app/core/colour_units.h"
#include "app/core/control_helpers.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/conversions/number_text.h"
#include "platform/ui/colour.h"
#include "platform/ui/image_list.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/units.h"

namespace qen {

namespace skin_panels_detail {

constexpr double kPx = ui::kTwipsPerPixelX;
constexpr double kPy = ui::kTwipsPerPixelY;
constexpr const char* kHandleProperty = "qenHandle";

double screenTwips(bool height) {
  const QScreen* s = QGuiApplication::primaryScreen();
  const QRect g = s ? s->geometry() : QRect(0, 0, 1024, 768);
  return height ? g.height() * kPy : g.width() * kPx;
}

// Even a mere lookup gives the widget a number, because ControlHandle assigns one on first use.
std::string registryKey(const QWidget* control) { return "pic" + std::to_string(ControlHandle(control)); }

// The registered colour of the control's window parent when that parent is not the
// window itself (the control sits inside a skin picture); 0 when none.
int32_t parentSkinColour(const QWidget& control) {
  // A colour of 0 (black) reads the same as no entry, so the callers take over a parent's colour
  // only when it is above 0.
  const QWidget* parent = control.parentWidget();
  if (!parent || parent == control.window()) return 0;
  return static_cast<int32_t>(ccTextToNumber(ParGet(SkinRegistry(), registryKey(parent))));
}

// The five shades of a bevelled edge, k pixels in from the edge.
struct EdgeLine {
  int k;
  int delta;
};
constexpr EdgeLine kEdge[] = {{5, 10}, {4, 20}, {3, -40}, {2, -20}, {1, -10}};

}  // namespace skin_panels_detail

std::string& SkinRegistry() {
  static std::string registry;
  return registry;
}

// The number is kept on the widget as a dynamic property and counts up from 1000 without reuse. A
// registry entry left by a destroyed widget therefore can't match a later one, as a reused address
// could. Null gives 0 and uses up no number.
int64_t ControlHandle(const QWidget* control) {
  static int64_t next = 1000;
  if (!control) return 0;
  auto* w = const_cast<QWidget*>(control);
  QVariant v = w->property(skin_panels_detail::kHandleProperty);
  if (!v.isValid()) {
    v = QVariant::fromValue<qlonglong>(next++);
    w->setProperty(skin_panels_detail::kHandleProperty, v);
  }
  return v.toLongLong();
}

int32_t PanelBackColor() { return 0xFFFFFF; }

void ApplyColorScheme(ui::PictureBox& pic) {
  using namespace skin_panels_detail;
  pic.setAutoRedraw(true);
  pic.Move(pic.x() * kPx, pic.y() * kPy, pic.TwipsWidth(), screenTwips(true));
  pic.Cls();
  // Sampled after Cls and before the first line, so the five shades derive from the cleared
  // surface and not from an earlier bevel. On a panel 100 pixels wide they fall on columns 95 to
  // 99.
  const int32_t base = pic.Point(0, 0);
  const double w = pic.ScaleWidth(), h = pic.ScaleHeight();
  for (const EdgeLine& e : kEdge) pic.Line(w - e.k * kPx, 0, w - e.k * kPx, h, ShiftColor(base, e.delta));
}

void ApplyColorScheme2(ui::PictureBox& pic) {
  using namespace skin_panels_detail;
  pic.setAutoRedraw(true);
  pic.Move(pic.x() * kPx, pic.y() * kPy, screenTwips(false), pic.TwipsHeight());
  pic.Cls();
  const int32_t base = pic.Point(0, 0);
  const double w = pic.ScaleWidth(), h = pic.ScaleHeight();
  // The horizontal pixel serves both axes here, as the bevel always measured it.
  for (const EdgeLine& e : kEdge) pic.Line(0, h - e.k * kPx, w, h - e.k * kPx, ShiftColor(base, e.delta));
}

void AddFrameSkinPicture(ui::PictureBox& pic, QWidget& frame) {
  using namespace skin_panels_detail;
  pic.setBorderStyle(0);
  pic.setBackColor(PanelBackColor());
  // The frame's position is relative to its own parent, so these numbers fit a picture that shares
  // that parent. The insets are 30 twips left, 60 right (90 - 30), 330 at the top, which leaves
  // room for the caption, and 65 at the bottom (395 - 330).
  pic.Move(frame.x() * kPx + 30, frame.y() * kPy + 330, frame.width() * kPx - 90, frame.height() * kPy - 395);
  pic.Cls();
  ParSet(SkinRegistry(), registryKey(&pic), std::to_string(pic.BackColor()));
}

void SetFrameCaption(QGroupBox& frame, const QString& caption) {
  frame.setTitle(caption);
  const int32_t colour = skin_panels_detail::parentSkinColour(frame);
  if (colour > 0) {
    QPalette pal = frame.palette();
    pal.setColor(QPalette::Window, ui::toQColor(colour));
    frame.setPalette(pal);
    // Without this Qt leaves a plain child widget's background unfilled, and the palette's Window
    // colour may not show.
    frame.setAutoFillBackground(true);
  }
}

void SetSeparator(ui::PictureBox& pic, const QString& caption, bool noLine, bool noIcon, bool frame,
                  const QString& iconKey) {
  using namespace skin_panels_detail;
  pic.setAutoRedraw(true);
  if (const int32_t colour = parentSkinColour(pic); colour > 0) {
    pic.setBackColor(colour);
    // Registering the inherited colour under the strip's own number passes it on to controls
    // placed inside the strip.
    ParSet(SkinRegistry(), registryKey(&pic), std::to_string(colour));
  }
  pic.setBorderStyle(0);
  pic.Cls();
  pic.setDrawWidth(1);
  double x = 0;
  if (frame) x += 5 * kPx;
  if (!noIcon) {
    const ui::ImageList* icons = MenuIcons();
    if (!icons || !icons->contains(iconKey)) {
      ShowMessageBox(QStringLiteral("SetSeparator Error: 35601 Element not found"), kMbOk);
      // By now the strip is already cleared, so an unknown icon key leaves it without line, frame
      // or caption.
      return;
    }
    pic.DrawPixmap(icons->pixmap(iconKey), x + kPx, kPy);
    // x is now where the caption starts: with a frame and an 18-pixel icon, 5 + 18 = 23 pixels.
    // The line then begins 4 pixels after the caption's end, or at x itself when the caption is
    // empty.
    x += (iconKey == QLatin1String("arsel") ? 14 : 18) * kPx;
  }
  double y = 5 * kPy;
  double start = x;
  if (!caption.isEmpty()) {
    const double w = pic.TextWidth(caption), h = pic.TextHeight(caption);
    y = std::floor(h / 2);
    start = x + w + 4 * kPx;
  }
  const int32_t shadow = ui::systemColourValue(ui::kSysButtonShadow);
  const int32_t light = ui::systemColourValue(ui::kSysButtonHighlight);
  const double W = pic.ScaleWidth(), H = pic.ScaleHeight();
  if (!noLine) {
    // A dark line with a light one a pixel below it looks engraved; the frame's sides and bottom
    // use the same pairing.
    pic.Line(start, y, W - kPx, y, shadow);
    pic.Line(start, y + kPy, W - kPx, y + kPy, light);
  }
  if (frame) {
    auto P = [](double n) { return n * kPx; };
    auto Q = [](double n) { return n * kPy; };
    pic.Line(P(2), y, P(2), H - Q(3), shadow);
    pic.Line(P(3), y, P(3), H - Q(3), light);
    // This short stub joins the left side to the top line, which starts further right, after the
    // icon and caption.
    pic.Line(P(2), y, P(6), y, shadow);
    pic.Line(P(3), y + Q(1), P(6), y + Q(1), light);
    pic.Line(W - P(1), y, W - P(1), H - Q(3), shadow);
    pic.Line(W - P(2), y + Q(1), W - P(2), H - Q(3), light);
    pic.Line(P(2), H - Q(3), W, H - Q(3), shadow);
    pic.Line(P(3), H - Q(4), W - P(1), H - Q(4), light);
  }
  pic.PrintTextAt(x, 0, caption, 0);
}

}  // namespace qen
