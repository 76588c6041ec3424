// qenpictures OUT_FOLDER: draws the pictures that the installation ships and writes them
// into OUT_FOLDER. They are made at build time by our own code, never kept as binaries.
//   simple.jpg  the default picture a new or empty picture library starts with
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

namespace {

// A quiet landscape: sky, sun, two hills and a lake, 320 x 240.
QImage SimplePicture() {
  QImage image(320, 240, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 150);
  sky.setColorAt(0, QColor(86, 148, 214));
  sky.setColorAt(1, QColor(196, 224, 246));
  p.fillRect(image.rect(), sky);
  QRadialGradient sun(240, 60, 28);
  sun.setColorAt(0, QColor(255, 244, 180));
  sun.setColorAt(1, QColor(250, 206, 90));
  p.setPen(Qt::NoPen);
  p.setBrush(sun);
  p.drawEllipse(QPointF(240, 60), 26, 26);
  QPainterPath far;
  far.moveTo(0, 150);
  far.cubicTo(80, 90, 150, 110, 210, 140);
  far.cubicTo(250, 120, 290, 115, 320, 130);
  far.lineTo(320, 240);
  far.lineTo(0, 240);
  p.setBrush(QColor(92, 140, 96));
  p.drawPath(far);
  QPainterPath near;
  near.moveTo(0, 190);
  near.cubicTo(90, 150, 200, 170, 320, 185);
  near.lineTo(320, 240);
  near.lineTo(0, 240);
  p.setBrush(QColor(70, 118, 70));
  p.drawPath(near);
  QLinearGradient lake(0, 200, 0, 240);
  lake.setColorAt(0, QColor(120, 170, 220));
  lake.setColorAt(1, QColor(60, 110, 170));
  p.setBrush(lake);
  p.drawEllipse(QRectF(110, 196, 170, 34));
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: qenpictures OUT_FOLDER\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!out.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "qenpictures: cannot make the folder %s\n", argv[1]);
    return 1;
  }
  if (!SimplePicture().save(out.filePath(QStringLiteral("simple.jpg")), "JPG", 90)) {
    std::fprintf(stderr, "qenpictures: cannot write simple.jpg\n");
    return 1;
  }
  return 0;
}
