// qenpictures OUT_FOLDER [ICON_FOLDER]: draws the pictures that the installation ships and
// writes them into OUT_FOLDER. They are made at build time by our own code, never kept as
// binaries.
//   simple.jpg  the default picture a new or empty picture library starts with
//   ICON_FOLDER/*.gif  the icon set the icon picker offers a database that has only its
//              own icons: 16 x 16 pictures on magenta, which the program shows as clear
#include <QCoreApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

// A quiet landscape: sky, sun, two hills and a lake, 320 x 240.
QImage SimplePicture() {
  QImage image(320, 240, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 150);
  sky.setColorAt(0, QColor(86, 148, 214));
  sky.setColorAt(1, QColor(196, 224, 246));
  // The sky covers the whole image first because a new QImage holds undefined pixels. Everything
  // after it is painted back to front, so a later shape hides what lies under it: sun, far hills,
  // near hill, lake.
  p.fillRect(image.rect(), sky);
  QRadialGradient sun(240, 60, 28);
  sun.setColorAt(0, QColor(255, 244, 180));
  sun.setColorAt(1, QColor(250, 206, 90));
  // No outline from here on. The setting stays on the painter, so the hills and the lake are drawn
  // without an edge as well.
  p.setPen(Qt::NoPen);
  p.setBrush(sun);
  p.drawEllipse(QPointF(240, 60), 26, 26);
  // The hill line runs from the left edge to the right one, then down to the two bottom corners.
  // Filling closes the path back to its start, so the hill reaches the bottom of the picture.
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
  // The gradient is placed in image coordinates, not relative to the ellipse. The lake spans y 196
  // to 230, so its lower edge is 30/40 of the way to the darker colour, and above 200 the first
  // colour simply continues.
  QLinearGradient lake(0, 200, 0, 240);
  lake.setColorAt(0, QColor(120, 170, 220));
  lake.setColorAt(1, QColor(60, 110, 170));
  p.setBrush(lake);
  p.drawEllipse(QRectF(110, 196, 170, 34));
  return image;
}

// GIF writing (Qt reads GIF but does not write it). The picture is written with one
// global palette of 256 entries and LZW codes of 9 bits that each stand for one pixel: a
// clear code every 250 pixels keeps the decoder's table from growing past 9 bits.
class BitWriter {
 public:
  // Packs codes with the lowest bit first, as GIF expects. Fewer than 8 bits wait between calls,
  // so a 9-bit code leaves at most 16 in the accumulator. Example: Put(256, 9) emits byte 0x00 and
  // keeps a single 1 bit; Put(5, 9) then makes 1 + (5 << 1) = 11, emits 0x0B and keeps 2 bits. The
  // code must fit in the given width, or it would spill into the next one.
  void Put(int code, int bits) {
    acc_ |= static_cast<uint32_t>(code) << count_;
    count_ += bits;
    while (count_ >= 8) {
      bytes_.push_back(static_cast<char>(acc_ & 0xFF));
      acc_ >>= 8;
      count_ -= 8;
    }
  }
  QByteArray Finish() {
    // The last partial byte is padded with zero bits. Nothing is reset here, so a second call
    // would append that byte again.
    if (count_ > 0) bytes_.push_back(static_cast<char>(acc_ & 0xFF));
    return bytes_;
  }

 private:
  QByteArray bytes_;
  uint32_t acc_ = 0;
  int count_ = 0;
};

// Builds the whole file in memory, then writes it at once: header, palette, image descriptor, LZW
// data in blocks, trailer. Returns false when the palette cannot be used or the file cannot be
// written.
bool WriteGif(const QImage& picture, const QString& path) {
  // Pixels become palette indexes, and those indexes are the LZW codes written below. Dithering is
  // turned off so that flat areas stay flat.
  const QImage image = picture.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
  QVector<QRgb> palette = image.colorTable();
  if (palette.isEmpty() || palette.size() > 256) return false;
  // The header promises 256 entries, so the palette must take exactly 768 bytes. Unused entries
  // are filled with zero, and no pixel refers to them.
  palette.resize(256);
  QByteArray out("GIF89a");
  // GIF stores 16-bit numbers with the low byte first: 16 goes out as 10 00 in hex.
  auto word = [&out](int v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
  };
  word(image.width());
  word(image.height());
  out.append(static_cast<char>(0xF7));  // global palette of 256 entries, 8 bits a colour
  out.append('\0');
  out.append('\0');
  for (QRgb c : palette) {
    out.append(static_cast<char>(qRed(c)));
    out.append(static_cast<char>(qGreen(c)));
    out.append(static_cast<char>(qBlue(c)));
  }
  out.append(',');
  word(0);
  word(0);
  word(image.width());
  word(image.height());
  // No palette of its own and no interlacing: the image uses the global palette and its rows
  // follow from top to bottom.
  out.append('\0');
  out.append(static_cast<char>(8));  // LZW minimum code size
  constexpr int kClear = 256, kEnd = 257, kRun = 250;
  BitWriter bits;
  int run = 0;
  for (int y = 0; y < image.height(); ++y) {
    const uchar* line = image.constScanLine(y);
    for (int x = 0; x < image.width(); ++x) {
      // The decoder adds a table entry for each code after the first one following a clear. A run
      // of 250 pixels adds 249 entries, 258 to 506, which stays below the point where codes would
      // widen to 10 bits. The first pixel also gets a clear code, since run starts at 0.
      if (run == 0) bits.Put(kClear, 9);
      bits.Put(line[x], 9);
      run = (run + 1) % kRun;
    }
  }
  bits.Put(kEnd, 9);
  const QByteArray data = bits.Finish();
  // Image data travels in blocks of at most 255 bytes, each led by its length in one byte. A 16 x
  // 16 icon gives 256 pixels, 2 clears and 1 end code: 259 x 9 bits, or 292 bytes, split into
  // blocks of 255 and 37.
  for (qsizetype at = 0; at < data.size(); at += 255) {
    const QByteArray block = data.mid(at, 255);
    out.append(static_cast<char>(block.size()));
    out.append(block);
  }
  // A block of length zero ends the image data, and the semicolon ends the file.
  out.append('\0');
  out.append(';');
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

// One icon: 16 x 16 on magenta, drawn without smoothing so its few colours stay exact.
QImage Icon(const std::function<void(QPainter&)>& draw) {
  QImage image(16, 16, QImage::Format_RGB32);
  // Whatever the drawing leaves untouched keeps this exact colour and shows as clear, so an icon
  // must not use it for a visible part.
  image.fill(QColor(255, 0, 255));
  // The painter keeps its default of no antialiasing. Smoothed edges would mix with the magenta
  // into shades that no longer match it and would show as a fringe.
  QPainter p(&image);
  draw(p);
  return image;
}

// The name is the file name without its extension; the function paints on a 16 x 16 canvas that
// Icon has already filled.
struct NamedIcon {
  const char* name;
  std::function<void(QPainter&)> draw;
};

// The lambdas capture the ink colour by value because they run after this function has returned.
std::vector<NamedIcon> IconSet() {
  const QColor ink(40, 40, 40);
  return {
      {"lib01_page", [ink](QPainter& p) {
         p.setPen(ink);
         p.setBrush(Qt::white);
         // With a one-pixel pen the outline adds a pixel to width and height: this covers x 3 to
         // 12 and y 1 to 14. The other outlined rectangles follow the same rule, which matters for
         // staying inside 0 to 15.
         p.drawRect(3, 1, 9, 13);
         for (int y = 4; y <= 11; y += 2) p.drawLine(5, y, 10, y);
       }},
      {"lib02_star", [](QPainter& p) {
         p.setPen(QColor(170, 120, 0));
         p.setBrush(QColor(250, 200, 40));
         const QPointF star[] = {{8, 1}, {10, 6}, {15, 6}, {11, 9}, {13, 15}, {8, 11}, {3, 15}, {5, 9}, {1, 6}, {6, 6}};
         p.drawPolygon(star, 10);
       }},
      {"lib03_house", [ink](QPainter& p) {
         p.setPen(ink);
         p.setBrush(QColor(200, 60, 50));
         const QPoint roof[] = {{1, 8}, {8, 1}, {15, 8}};
         p.drawPolygon(roof, 3);
         p.setBrush(QColor(235, 220, 180));
         p.drawRect(3, 8, 10, 6);
         p.setBrush(QColor(120, 80, 40));
         p.drawRect(7, 10, 2, 4);
       }},
      {"lib04_person", [ink](QPainter& p) {
         p.setPen(ink);
         p.setBrush(QColor(240, 200, 160));
         p.drawEllipse(5, 1, 6, 6);
         p.setBrush(QColor(60, 100, 180));
         p.drawRoundedRect(3, 8, 10, 7, 2, 2);
       }},
      {"lib05_mail", [ink](QPainter& p) {
         p.setPen(ink);
         p.setBrush(Qt::white);
         p.drawRect(1, 3, 14, 10);
         p.drawLine(1, 3, 8, 9);
         p.drawLine(15, 3, 8, 9);
       }},
      {"lib06_phone", [ink](QPainter& p) {
         p.setPen(ink);
         p.setBrush(QColor(40, 40, 40));
         p.drawRoundedRect(4, 1, 8, 14, 2, 2);
         p.setBrush(QColor(150, 200, 240));
         p.drawRect(5, 3, 6, 8);
       }},
      {"lib07_calendar", [ink](QPainter& p) {
         p.setPen(ink);
         p.setBrush(Qt::white);
         p.drawRect(1, 2, 14, 13);
         // fillRect draws no outline, so the red band covers x 2 to 14 and y 3 to 5 and leaves the
         // frame intact.
         p.fillRect(2, 3, 13, 3, QColor(200, 50, 50));
         for (int y = 8; y <= 13; y += 2)
           for (int x = 3; x <= 13; x += 3) p.drawPoint(x, y);
       }},
      {"lib08_clock", [ink](QPainter& p) {
         p.setPen(ink);
         p.setBrush(Qt::white);
         p.drawEllipse(1, 1, 14, 14);
         p.drawLine(8, 8, 8, 3);
         p.drawLine(8, 8, 12, 8);
       }},
      {"lib09_key", [](QPainter& p) {
         p.setPen(QColor(150, 110, 0));
         p.setBrush(QColor(230, 190, 60));
         p.drawEllipse(1, 5, 6, 6);
         p.drawRect(7, 7, 8, 2);
         p.drawRect(12, 9, 1, 3);
         p.drawRect(14, 9, 1, 2);
       }},
      {"lib10_bed", [ink](QPainter& p) {
         p.setPen(ink);
         p.setBrush(QColor(120, 80, 40));
         p.drawRect(1, 5, 2, 9);
         p.drawRect(1, 10, 14, 2);
         p.setBrush(Qt::white);
         p.drawRect(3, 7, 4, 3);
         p.setBrush(QColor(70, 130, 200));
         p.drawRect(7, 7, 8, 3);
       }},
      {"lib11_money", [](QPainter& p) {
         p.setPen(QColor(30, 100, 40));
         p.setBrush(QColor(120, 200, 120));
         p.drawRect(1, 4, 14, 8);
         p.drawEllipse(6, 5, 4, 6);
       }},
      {"lib12_flag", [ink](QPainter& p) {
         p.setPen(ink);
         p.drawLine(3, 1, 3, 15);
         p.setBrush(QColor(40, 160, 80));
         p.drawRect(4, 2, 10, 6);
       }},
      {"lib13_check", [](QPainter& p) {
         p.setPen(QPen(QColor(30, 140, 50), 2));
         p.drawLine(2, 8, 6, 12);
         p.drawLine(6, 12, 14, 3);
       }},
      {"lib14_cross", [](QPainter& p) {
         p.setPen(QPen(QColor(200, 40, 40), 2));
         p.drawLine(3, 3, 13, 13);
         p.drawLine(13, 3, 3, 13);
       }},
      {"lib15_folder", [](QPainter& p) {
         p.setPen(QColor(160, 120, 20));
         p.setBrush(QColor(240, 200, 90));
         p.drawRect(1, 4, 14, 10);
         p.drawRect(1, 2, 6, 2);
       }},
      {"lib16_car", [ink](QPainter& p) {
         p.setPen(ink);
         p.setBrush(QColor(200, 50, 50));
         p.drawRect(1, 7, 14, 5);
         p.drawRect(4, 4, 8, 3);
         p.setBrush(QColor(40, 40, 40));
         p.drawEllipse(2, 11, 4, 4);
         p.drawEllipse(10, 11, 4, 4);
       }},
  };
}

}  // namespace

int main(int argc, char** argv) {
  // A core application is enough, as the drawings go to QImage and use no fonts.
  QCoreApplication app(argc, argv);
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: qenpictures OUT_FOLDER [ICON_FOLDER]\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  // Makes missing parent folders too, and succeeds when the folder is already there.
  if (!out.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "qenpictures: cannot make the folder %s\n", argv[1]);
    return 1;
  }
  if (!SimplePicture().save(out.filePath(QStringLiteral("simple.jpg")), "JPG", 90)) {
    std::fprintf(stderr, "qenpictures: cannot write simple.jpg\n");
    return 1;
  }
  if (argc == 3) {
    const QDir icons(QString::fromLocal8Bit(argv[2]));
    if (!icons.mkpath(QStringLiteral("."))) {
      std::fprintf(stderr, "qenpictures: cannot make the folder %s\n", argv[2]);
      return 1;
    }
    // The first icon that fails ends the run with 1; files written before it stay in the folder.
    for (const NamedIcon& icon : IconSet()) {
      const QString file = icons.filePath(QString::fromLatin1(icon.name) + QStringLiteral(".gif"));
      if (!WriteGif(Icon(icon.draw), file)) {
        std::fprintf(stderr, "qenpictures: cannot write %s\n", qPrintable(file));
        return 1;
      }
    }
  }
  return 0;
}
