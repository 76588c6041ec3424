// The image control: where the picture is drawn, border, focus frame, mouse positions,
// the selection frame, and reading damaged pictures.
#include <QApplication>
#include <QBuffer>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <string>

#include <gtest/gtest.h>

#include "controls/image/glimmet.h"
#include "controls/image/picture_file.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::glimmet {
namespace {

// A picture with a distinct colour in each quadrant, so crops and offsets show.
QImage quadrants(int w, int h) {
  // A new QImage has uninitialised pixels, so the four fills must cover all of it. Taking w - w /
  // 2 for the right half gives it the odd column: a width of 5 splits into 2 and 3.
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  p.fillRect(0, 0, w / 2, h / 2, Qt::red);
  p.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
  p.fillRect(0, h / 2, w / 2, h - h / 2, Qt::blue);
  p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::magenta);
  return img;
}

// Renders the widget with grab, which also works for a widget that was never shown, and writes a
// PNG to the test output folder. A failed write fails the test but lets it run on.
void save(QWidget& w, const char* name) {
  const QString path = ui::test::outputFolder() + QStringLiteral("/controls_glimmet_") + QString::fromLatin1(name) + QStringLiteral(".png");
  EXPECT_TRUE(w.grab().save(path));
}

// Delivers the focus event straight to the widget and returns once it is handled, so the checks
// need neither a shown window nor real keyboard focus.
void sendFocus(QWidget* w, QEvent::Type type) {
  QFocusEvent event(type, Qt::TabFocusReason);
  QApplication::sendEvent(w, &event);
}

class GlimmetTest : public ::testing::Test {
 protected:
  // Runs before each test body, because Qt cannot construct a widget until a QApplication exists.
  void SetUp() override { ui::test::app(); }
};

TEST_F(GlimmetTest, WhereThePictureIsDrawn) {
  struct Case {
    QSize picture;
    bool stretch;
    int border;
    QRect drawn;  // in the picture area
    const char* what;
  };
  // Expected rectangles follow from the free area. Stretching keeps the proportions: 100 × 50 in
  // 200 × 200 doubles to 200 × 100 and starts at y = (200 - 100) / 2 = 50. With a border the area
  // is 196 × 196, so the unstretched picture starts at (196 - 100) / 2 = 48 and (196 - 50) / 2 =
  // 73.
  const Case cases[] = {
      {{100, 50}, true, 0, {0, 50, 200, 100}, "stretched, wider than high"},
      {{50, 100}, true, 0, {50, 0, 100, 200}, "stretched, higher than wide"},
      {{100, 50}, false, 0, {50, 75, 100, 50}, "natural size, centred"},
      {{400, 300}, false, 0, {0, 0, 200, 200}, "larger than the box: top-left part"},
      {{100, 50}, false, 1, {48, 73, 100, 50}, "inside a border"},
      {{100, 50}, true, 1, {0, 49, 196, 98}, "stretched inside a border"},
  };
  for (const Case& c : cases) {
    Glimmet g;
    g.resize(200, 200);
    g.setBackColor(0x00FFFFFF);
    g.setBorderStyle(static_cast<int16_t>(c.border));
    g.setStretch(c.stretch);
    g.setPicture(quadrants(c.picture.width(), c.picture.height()));
    EXPECT_EQ(g.drawnRect(), c.drawn) << c.what;
    const QImage& area = g.pictureAreaImage();
    // The border takes two pixels on each side, so 200 becomes 200 - 4 = 196 and the area starts
    // at (2, 2).
    EXPECT_EQ(area.size(), c.border ? QSize(196, 196) : QSize(200, 200)) << c.what;
    EXPECT_EQ(g.pictureArea()->geometry().topLeft(), c.border ? QPoint(2, 2) : QPoint(0, 0)) << c.what;
    // The drawn picture's corners carry its quadrant colours; outside it the back colour.
    const QRect r = c.drawn;
    EXPECT_EQ(area.pixelColor(r.left() + 2, r.top() + 2), QColor(Qt::red)) << c.what;
    // A picture cropped to its top-left 200 × 200 of 400 × 300 ends in its lower-left quadrant.
    const QColor lastCorner = c.picture.width() > 200 && !c.stretch ? QColor(Qt::blue) : QColor(Qt::magenta);
    // QRect::right() is left + width - 1, so for the centred 100 × 50 picture the sample lies at
    // (147, 122). The 400 × 300 picture changes colour at x = 200 and y = 150, and the sample at
    // (197, 197) is therefore still left of the split but below it.
    EXPECT_EQ(area.pixelColor(r.right() - 2, r.bottom() - 2), lastCorner) << c.what;
    // Where the picture starts at the top row there is no pixel above it, and the sample would
    // fall outside the image.
    if (r.top() > 0) {
      EXPECT_EQ(area.pixelColor(r.center().x(), r.top() - 1), QColor(Qt::white)) << c.what;
    }
  }
}

TEST_F(GlimmetTest, EmptyPictureSwitchModeAndBorder) {
  Glimmet g;
  g.resize(80, 60);
  const QImage& area = g.pictureAreaImage();
  EXPECT_EQ(area.pixelColor(40, 30), QColor(255, 255, 128)) << "the picture area's own back colour";
  EXPECT_TRUE(g.drawnRect().isEmpty());
  g.setPicture(quadrants(20, 20));
  // Mode 0 leaves the picture in place; mode 1 drops it, after which the area shows its own back
  // colour again.
  g.SwitchMode(0);
  EXPECT_FALSE(g.drawnRect().isEmpty());
  g.SwitchMode(1);
  EXPECT_TRUE(g.Picture().isNull());
  EXPECT_TRUE(g.drawnRect().isEmpty());
  EXPECT_EQ(g.pictureAreaImage().pixelColor(40, 30), QColor(255, 255, 128));

  g.setBorderStyle(1);
  // The whole control is grabbed here, since the frame lies outside the picture area and
  // pictureAreaImage does not contain it.
  const QImage whole = g.grab().toImage();
  EXPECT_NE(whole.pixelColor(0, 30), QColor(255, 255, 128)) << "the frame shows at the edge";
  g.setBorderStyle(0);
  EXPECT_EQ(g.grab().toImage().pixelColor(0, 30), QColor(255, 255, 128)) << "no frame: the picture area fills the control";
}

TEST_F(GlimmetTest, MousePositionsInTwipsOfTheControl) {
  struct Case { int border; QPoint pixel; float x, y; };
  // Positions are pixels of the picture area, but the event reports twips of the whole control, 15
  // to a pixel. The two border pixels are therefore added first: with a border, pixel 10 gives (10
  // + 2) * 15 = 180, without one 10 * 15 = 150.
  const Case cases[] = {{0, {10, 10}, 150, 150}, {1, {10, 10}, 180, 180}, {0, {1, 2}, 15, 30}, {1, {0, 5}, 30, 105}};
  for (const Case& c : cases) {
    Glimmet g;
    g.resize(100, 100);
    g.setBorderStyle(static_cast<int16_t>(c.border));
    std::vector<std::tuple<int, int, float, float>> downs;
    QObject::connect(&g, &Glimmet::MouseDown, [&](int b, int s, float x, float y) { downs.emplace_back(b, s, x, y); });
    QTest::mousePress(g.pictureArea(), Qt::RightButton, Qt::ShiftModifier, c.pixel);
    // Stops the test unless exactly one event came, because the checks below read downs[0].
    ASSERT_EQ(downs.size(), 1u);
    // The right button is reported as 2 and the Shift key as 1.
    EXPECT_EQ(std::get<0>(downs[0]), 2);
    EXPECT_EQ(std::get<1>(downs[0]), 1);
    EXPECT_FLOAT_EQ(std::get<2>(downs[0]), c.x) << "border " << c.border;
    EXPECT_FLOAT_EQ(std::get<3>(downs[0]), c.y) << "border " << c.border;
  }
}

TEST_F(GlimmetTest, KeysDoubleClicksAndPropertyNotices) {
  Glimmet g;
  g.resize(50, 50);
  int key = 0;
  int doubles = 0;
  QStringList notices;
  // The handler gets the character by reference, so it copies the value before setting it to 0 for
  // the sender.
  QObject::connect(&g, &Glimmet::KeyPress, [&](int& ascii) { key = ascii; ascii = 0; });
  QObject::connect(&g, &Glimmet::DblClick, [&] { ++doubles; });
  QObject::connect(&g, &Glimmet::propertyChanged, [&](const QString& name) { notices << name; });
  QTest::keyClick(g.pictureArea(), Qt::Key_A);
  // A key click without modifiers types the lower-case letter, although the key constant is Key_A.
  EXPECT_EQ(key, 'a');
  ui::test::doubleClick(g.pictureArea());
  EXPECT_GE(doubles, 1);
  g.setStretch(true);
  g.setBackColor(0);
  g.setCanFocused(1);
  g.setMousePointer(2);
  // Each setter sends one notice carrying the property's name, in the order of the calls.
  EXPECT_EQ(notices, (QStringList{"Stretch", "BackColor", "CanFocused", "MousePointer"}));
  notices.clear();
  EXPECT_EQ(g.pictureArea()->cursor().shape(), Qt::CrossCursor);
  QImage icon(16, 16, QImage::Format_ARGB32);
  icon.fill(Qt::red);
  g.setMouseIcon(icon);
  // Pointer 99 selects the picture given to setMouseIcon. The cursor must change on the control as
  // well as on the picture area inside it.
  g.setMousePointer(99);
  EXPECT_EQ(g.pictureArea()->cursor().shape(), Qt::BitmapCursor);
  EXPECT_EQ(g.cursor().shape(), Qt::BitmapCursor);
}

TEST_F(GlimmetTest, FocusFrameOnlyWhenAllowed) {
  for (int allowed : {0, 1}) {
    Glimmet g;
    g.resize(60, 40);
    // On a black area the white frame pixels can be told from the background, and without a frame
    // the same four points stay black.
    g.setBackColor(0);
    g.setCanFocused(static_cast<int16_t>(allowed));
    sendFocus(g.pictureArea(), QEvent::FocusIn);
    // All four sides: left and top one pixel in, right and bottom on the last column and row.
    const QImage area = g.pictureAreaImage();
    // The points below include column 59 and row 39, the last ones of a 60 × 40 area, so a
    // different size must stop the test first.
    ASSERT_EQ(area.size(), QSize(60, 40));
    for (const QPoint side : {QPoint(1, 20), QPoint(30, 1), QPoint(59, 20), QPoint(30, 39)}) {
      EXPECT_EQ(area.pixelColor(side), allowed ? QColor(Qt::white) : QColor(Qt::black))
          << "allowed " << allowed << " at " << side.x() << "," << side.y();
    }
    if (allowed) save(g, "focus_frame");
    sendFocus(g.pictureArea(), QEvent::FocusOut);
    EXPECT_EQ(g.pictureAreaImage().pixelColor(1, 20), QColor(Qt::black)) << "the frame goes with the focus";
  }
}

TEST_F(GlimmetTest, SelectionFrameShowsWhatLiesBeneath) {
  QWidget window;
  window.resize(200, 120);
  window.setAutoFillBackground(true);
  QPalette pal = window.palette();
  pal.setColor(QPalette::Window, QColor(40, 160, 40));
  window.setPalette(pal);
  // Declared after its parent so that it is destroyed first. A parent window destroyed first would
  // try to delete this stack object as its child.
  Glimmet box(&window);
  box.setGeometry(40, 30, 100, 60);
  box.setPicture(quadrants(50, 50));
  int events = 0;
  // The slot takes no arguments, which Qt allows: a connected function may accept fewer than the
  // signal sends.
  QObject::connect(&box, &Glimmet::MouseDown, [&] { ++events; });
  box.actAsSelBox();
  // The size changes after the switch to the selection frame, so the frame has to follow it. The
  // box now covers x 40 to 159 and y 30 to 99 of the window.
  box.resize(120, 70);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QImage shot = window.grab().toImage();
  // A 50 × 50 picture centred in the box would cover x 75 to 124 and hide this point, so the green
  // also shows that the picture is not drawn in this mode.
  EXPECT_EQ(shot.pixelColor(100, 60), QColor(40, 160, 40)) << "the inside shows the window beneath";
  EXPECT_NE(shot.pixelColor(40, 60), QColor(40, 160, 40)) << "the frame is drawn";
  // With this attribute Qt hands mouse events to whatever lies beneath the box.
  EXPECT_TRUE(box.testAttribute(Qt::WA_TransparentForMouseEvents));
  QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(100, 60));
  EXPECT_EQ(events, 0);
  save(window, "selection_box");
}

TEST_F(GlimmetTest, BorderLooksAndBackStyle) {
  QWidget window;
  window.resize(230, 90);
  window.setAutoFillBackground(true);
  QPalette pal = window.palette();
  pal.setColor(QPalette::Window, QColor(90, 90, 160));
  window.setPalette(pal);
  // As children of the window these three must be declared after it, so that they are destroyed
  // before it.
  Glimmet flat(&window), raised(&window), transparent(&window);
  flat.setGeometry(10, 10, 60, 60);
  raised.setGeometry(85, 10, 60, 60);
  transparent.setGeometry(160, 10, 60, 60);
  for (Glimmet* g : {&flat, &raised}) {
    g->setBackColor(0x00FFFFFF);
    g->setBorderStyle(1);
  }
  flat.setAppearance(0);
  raised.setAppearance(1);
  transparent.setBackStyle(0);
  transparent.setBorderStyle(1);
  transparent.setPicture(quadrants(30, 30));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QImage shot = window.grab().toImage();
  // A flat single border is one dark line; the 3-D one is shaded differently on its sides.
  EXPECT_NE(shot.pixelColor(10, 40), shot.pixelColor(11, 40)) << "flat border: one line";
  // Column 85 is the control's first and 85 + 60 - 1 = 144 its last, so the two samples compare
  // the left side with the right.
  EXPECT_NE(shot.pixelColor(85, 40), shot.pixelColor(144, 40)) << "3-D border: light and dark sides";
  EXPECT_EQ(shot.pixelColor(40, 40), QColor(Qt::white));
  save(window, "borders");
}

// Both border looks show a line on all four sides, on a light surface as on a dark one:
// a side drawn in the surface's colour or in the picture area's white looks missing.
TEST_F(GlimmetTest, EveryBorderShowsOnAllFourSides) {
  struct Case {
    const char* state;
    QColor surface;
  };
  // The white surface equals the controls' own back colour, so there a side can be seen only if
  // its line differs from both.
  const Case cases[] = {{"white", Qt::white}, {"cream", QColor(250, 250, 235)}, {"dark", QColor(40, 40, 90)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    QWidget window;
    window.resize(160, 80);
    window.setAutoFillBackground(true);
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, c.surface);
    window.setPalette(pal);
    Glimmet flat(&window), sunken(&window);
    flat.setGeometry(10, 10, 60, 60);
    sunken.setGeometry(90, 10, 60, 60);
    for (Glimmet* g : {&flat, &sunken}) {
      g->setBackColor(0x00FFFFFF);
      g->setBorderStyle(1);
    }
    flat.setAppearance(0);
    sunken.setAppearance(1);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, ui::test::kPatientWaitMs));
    const QImage shot = window.grab().toImage();
    // A control's geometry is in the window's coordinates, the same as the grabbed image, so it
    // can be used to find the sides. The helper returns the sides that lack a line, and the list
    // is printed on failure.
    for (const Glimmet* g : {&flat, &sunken})
      EXPECT_TRUE(ui::test::sidesWithoutEdge(shot, g->geometry(), c.surface).isEmpty())
          << (g == &flat ? "flat: " : "sunken: ")
          << ui::test::sidesWithoutEdge(shot, g->geometry(), c.surface).join(", ").toStdString();
    // The case name goes into the file name, so that one surface's image does not overwrite
    // another's.
    save(window, (std::string("borders_") + c.state).c_str());
  }
}

TEST_F(GlimmetTest, StretchedPicture) {
  Glimmet g;
  g.resize(240, 160);
  g.setBorderStyle(1);
  g.setStretch(true);
  QImage picture(300, 300, QImage::Format_RGB32);
  picture.fill(QColor(30, 60, 200));
  // The temporary painter is destroyed at the end of this statement, which finishes the drawing
  // before the picture is handed over.
  QPainter(&picture).fillRect(100, 100, 100, 100, QColor(250, 200, 0));
  g.setPicture(picture);
  save(g, "stretched");
  // Inside the border the area is 236 × 156. The height limits a square picture to 156 × 156, and
  // (236 - 156) / 2 = 40 is its left edge.
  EXPECT_EQ(g.drawnRect(), QRect(40, 0, 156, 156));
}

TEST_F(GlimmetTest, DamagedPicturesGiveAReason) {
  QByteArray png;
  {
    // The buffer lives only in this block, so it is closed before the bytes are read back.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    quadrants(20, 10).save(&buffer, "PNG");
  }
  QString error;
  EXPECT_EQ(LoadPictureData(png, &error).size(), QSize(20, 10));
  EXPECT_TRUE(error.isEmpty());
  struct Case { QByteArray bytes; const char* what; };
  // The BMP bytes are given with their length, 2 + 4 + 7 = 13, because their zero bytes would end
  // a plain C string early.
  const Case cases[] = {
      {QByteArray(), "no bytes"},
      {png.left(30), "cut off after the header"},
      {QByteArray("BM\x10\x00\x00\x00garbage", 13), "a BMP header and nothing else"},
      {QByteArray(64, '\xFF'), "noise"},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so that the reason left by the previous one cannot satisfy the check.
    error.clear();
    EXPECT_TRUE(LoadPictureData(c.bytes, &error).isNull()) << c.what;
    EXPECT_TRUE(error.startsWith(QStringLiteral("The picture"))) << c.what << ": " << error.toStdString();
  }
  EXPECT_TRUE(LoadPictureFile(QStringLiteral("/nonexistent/picture.png"), &error).isNull());
  EXPECT_TRUE(error.startsWith(QStringLiteral("The picture file /nonexistent/picture.png cannot be opened")));
}

}  // namespace
}  // namespace qen::glimmet
