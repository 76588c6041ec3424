// The picture helper: JPEG files from pictures, the old file kept on failure, its times
// and permissions kept on success, and the bitmap helpers.
#include <fcntl.h>
#include <sys/stat.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "controls/picturehelper/dib_section.h"
#include "controls/picturehelper/jpeg_writer.h"
#include "controls/picturehelper/wkq_super_ocx.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::pictavo {
namespace {

QImage solid(int w, int h, QColor colour) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(colour);
  return img;
}

// A file that cannot be opened reads as empty, so a missing file and an empty one look the same to
// the tests.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The first value (DC) of the first quantisation table in a JPEG file.
int firstQuantValue(const QByteArray& jpeg) {
  // Starts after the two-byte start marker and looks for FF DB. Two length bytes and one byte for
  // precision and table number follow it, which puts the first value at i + 5.
  for (qsizetype i = 2; i + 5 < jpeg.size(); ++i)
    if (static_cast<uchar>(jpeg[i]) == 0xFF && static_cast<uchar>(jpeg[i + 1]) == 0xDB) return static_cast<uchar>(jpeg[i + 5]);
  return -1;
}

// Each test gets its own temporary folder and collects warnings instead of printing them. The
// handler captures this, so TearDown must remove it before the fixture is destroyed.
class PictureHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::test::app();
    ASSERT_TRUE(dir_.isValid());
    setWarningHandler([this](const QString& text) { warnings_ << text; });
  }
  void TearDown() override { setWarningHandler({}); }
  QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

  QTemporaryDir dir_;
  QStringList warnings_;
};

TEST_F(PictureHelperTest, PicturesOfEverySizeDecodeToTheirSize) {
  wkqSuperOCX ocx;
  struct Case { int w, h; QColor colour; };
  // The widths cover different row padding: 3 pixels take 9 bytes plus 3, 17 take 51 plus 1, and
  // 64 take 192 with none. Tall and wide shapes would expose swapped sides.
  const Case cases[] = {{3, 2, QColor(200, 30, 40)}, {1, 1, Qt::white}, {64, 48, QColor(20, 90, 200)}, {17, 5, QColor(0, 160, 0)}, {5, 17, Qt::black}};
  for (const Case& c : cases) {
    // One name serves every round, so from the second on the conversion replaces an existing file.
    const QString file = path("out.jpg");
    ASSERT_TRUE(ocx.ConvertToJPG(solid(c.w, c.h, c.colour), file, 90)) << c.w << "x" << c.h;
    // The bitmap was made for this picture (recreated by every call).
    EXPECT_EQ(ocx.section()->Width(), c.w);
    EXPECT_EQ(ocx.section()->Height(), c.h);
    QImageReader reader(file);
    EXPECT_EQ(QString::fromLatin1(reader.format()), QStringLiteral("jpeg"));
    const QImage back = reader.read();
    ASSERT_EQ(back.size(), QSize(c.w, c.h));
    // JPEG is lossy, so the colour is compared within 6 steps per channel.
    const QColor centre = back.pixelColor(c.w / 2, c.h / 2);
    EXPECT_NEAR(centre.red(), c.colour.red(), 6) << c.w << "x" << c.h;
    EXPECT_NEAR(centre.green(), c.colour.green(), 6) << c.w << "x" << c.h;
    EXPECT_NEAR(centre.blue(), c.colour.blue(), 6) << c.w << "x" << c.h;
  }
  EXPECT_TRUE(warnings_.isEmpty());
}

TEST_F(PictureHelperTest, BitmapLayoutRowsBottomUpPadded) {
  cDIBSection dib;
  QImage picture(3, 2, QImage::Format_RGB32);
  picture.setPixelColor(0, 0, QColor(1, 2, 3));   // top-left
  picture.setPixelColor(2, 1, QColor(7, 8, 9));   // bottom-right
  ASSERT_TRUE(dib.CreateFromPicture(picture));
  EXPECT_EQ(dib.BytesPerScanLine(), 12);
  EXPECT_EQ(dib.BytesPerScanLine() - dib.Width() * 3, 3) << "pad bytes per row of a 3-pixel picture";
  const uint8_t* bits = dib.DIBSectionBitsPtr();
  // The top row is stored last; pixels are blue, green, red.
  EXPECT_EQ(bits[12 + 0], 3);
  EXPECT_EQ(bits[12 + 1], 2);
  EXPECT_EQ(bits[12 + 2], 1);
  // The bottom row is stored first, so its third pixel begins at byte 2 × 3 = 6: blue 9 there, red
  // 7 at byte 8.
  EXPECT_EQ(bits[6], 9);
  EXPECT_EQ(bits[8], 7);
  EXPECT_EQ(dib.toImage().pixelColor(2, 1), QColor(7, 8, 9));
}

TEST_F(PictureHelperTest, QualityReachesTheEncoder) {
  cDIBSection dib;
  ASSERT_TRUE(dib.CreateFromPicture(solid(16, 16, Qt::gray)));
  // The luminance table's first value is 16 scaled by the quality (libjpeg's scaling).
  struct Case { int quality; int dc; };
  // From quality 50 up the scale is 200 - 2 × quality percent, below that 5000 / quality. Quality
  // 90 gives 20 %, and 16 becomes 3.2, stored as 3; quality 10 gives 500 % and 80. At 100 the
  // scale is 0, and the value is raised to the minimum of 1.
  const Case cases[] = {{90, 3}, {50, 16}, {100, 1}, {10, 80}};
  for (const Case& c : cases) {
    int code = -1;
    const QByteArray jpeg = EncodeJPG(dib, c.quality, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(firstQuantValue(jpeg), c.dc) << "quality " << c.quality;
  }
}

TEST_F(PictureHelperTest, OverAnExistingFileKeepsItsTimesAndPermissions) {
  const QString file = path("kept.jpg");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old contents");
  }
  const QByteArray native = QFile::encodeName(file);
  // Both times lie far in the past, so a freshly written file could not match them by chance. The
  // first entry is the access time, the second the modification time.
  const struct timespec times[2] = {{1000000000, 0}, {1100000000, 500}};
  ASSERT_EQ(::utimensat(AT_FDCWD, native.constData(), times, 0), 0);
  ASSERT_EQ(::chmod(native.constData(), 0640), 0);
  wkqSuperOCX ocx;
  ASSERT_TRUE(ocx.ConvertToJPG(solid(10, 10, Qt::red), file, 90));
  // The times are read before readAll opens the file, as reading could move the access time.
  struct stat st {};
  ASSERT_EQ(::stat(native.constData(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
  EXPECT_EQ(st.st_mtim.tv_sec, 1100000000);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // FF D8 opens every JPEG file, which shows that the old text was really replaced and not just
  // left with its old times.
  EXPECT_TRUE(readAll(file).startsWith("\xFF\xD8"));
}

TEST_F(PictureHelperTest, FailuresLeaveTheOldFileAndSayWhatTheyShould) {
  const QString file = path("old.jpg");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("earlier picture");
  }
  wkqSuperOCX ocx;
  // A null picture leaves an empty bitmap; the encoder refuses it with a warning.
  EXPECT_FALSE(ocx.ConvertToJPG(QImage(), file, 90));
  // Must stop the test on a mismatch, because the next line indexes the first warning.
  ASSERT_EQ(warnings_.size(), 1);
  EXPECT_TRUE(warnings_[0].startsWith(QStringLiteral("Failed to save to JPG "))) << warnings_[0].toStdString();
  EXPECT_EQ(readAll(file), QByteArray("earlier picture"));
  // A folder that does not exist: false, no message.
  EXPECT_FALSE(ocx.ConvertToJPG(solid(4, 4, Qt::blue), path("missing/folder/x.jpg"), 90));
  // Still one: here encoding succeeded and only the writing failed, which is reported by the
  // result alone.
  EXPECT_EQ(warnings_.size(), 1);
  // A picture beyond the bitmap's limits is refused the same way as a null one.
  EXPECT_FALSE(ocx.ConvertToJPG(QImage(cDIBSection::kMaxSide + 1, 1, QImage::Format_Mono), file, 90));
  EXPECT_EQ(readAll(file), QByteArray("earlier picture"));
}

TEST_F(PictureHelperTest, WithoutAWarningHandlerAFailedConversionShowsNoBox) {
  setWarningHandler({});
  // A box would wait for an answer that never comes; look for one while the call runs.
  bool boxShown = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      boxShown = true;
      modal->close();
    }
  });
  // A zero interval fires on every pass of an event loop. The conversion runs none itself, but a
  // modal box would, and the timer would then find and close it instead of letting the test hang.
  watch.start(0);
  wkqSuperOCX ocx;
  EXPECT_FALSE(ocx.ConvertToJPG(QImage(), path("empty.jpg"), 90));
  watch.stop();
  EXPECT_FALSE(boxShown);
  // The encoder fails before any file is opened, so not even an empty one appears.
  EXPECT_FALSE(QFile::exists(path("empty.jpg")));
}

TEST_F(PictureHelperTest, ResampleAndRandomBits) {
  cDIBSection dib;
  QImage picture(2, 1, QImage::Format_RGB32);
  picture.setPixelColor(0, 0, QColor(0, 0, 0));
  picture.setPixelColor(1, 0, QColor(200, 100, 50));
  ASSERT_TRUE(dib.CreateFromPicture(picture));
  // Height first, then width: this is the unchanged 2 × 1 size and takes the plain copy.
  auto same = dib.Resample(1, 2);
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->toImage(), dib.toImage());
  // Four columns from two: source step (2 - 1) / 4 = 0.25.
  auto wider = dib.Resample(1, 4);
  ASSERT_NE(wider, nullptr);
  // Red runs from 0 to 200, so steps of 0.25 give 0, 50, 100 and 150; the source's last value
  // itself is never reached. Blue at column 2 is half of 50.
  const int reds[4] = {0, 50, 100, 150};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(wider->toImage().pixelColor(x, 0).red(), reds[x]) << x;
  EXPECT_EQ(wider->toImage().pixelColor(2, 0).blue(), 25);
  EXPECT_EQ(dib.Resample(0, 4), nullptr);

  cDIBSection noise;
  ASSERT_TRUE(noise.Create(20, 10));
  noise.RandomiseBits(true);
  const QImage grey = noise.toImage();
  int distinct = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      const QColor c = grey.pixelColor(x, y);
      ASSERT_TRUE(c.red() == c.green() && c.green() == c.blue());
      if (c.red() != grey.pixelColor(0, 0).red()) ++distinct;
    }
  // The values are random, so the test only asks that some pixel differs from the first; 200 equal
  // draws out of 256 values are practically impossible.
  EXPECT_GT(distinct, 0);
  noise.RandomiseBits(false);
  for (int x = 0; x < 20; ++x) EXPECT_EQ(noise.toImage().pixelColor(x, 3).blue(), 0);
}

TEST_F(PictureHelperTest, BitmapDrawnAndCopied) {
  cDIBSection dib;
  ASSERT_TRUE(dib.CreateFromPicture(solid(8, 8, QColor(10, 200, 30))));
  QImage canvas(20, 20, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  {
    QPainter p(&canvas);
    dib.PaintPicture(p, 5, 6);
  }
  EXPECT_EQ(canvas.pixelColor(5, 6), QColor(10, 200, 30));
  // Eight columns from 5 cover 5 to 12, so 13 is the first one left white.
  EXPECT_EQ(canvas.pixelColor(13, 6), QColor(Qt::white));
  EXPECT_FALSE(dib.CopyToClipboard(true));
  // Whether a clipboard accepts pictures depends on the platform, so a refusal is allowed and only
  // an accepted picture is checked.
  if (dib.CopyToClipboard(false)) {
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(8, 8));
  }
  wkqSuperOCX ocx;
  ocx.resize(120, 30);
  const QString out = ui::test::outputFolder() + QStringLiteral("/controls_picture_helper.png");
  // grab renders the control without showing it, which runs its paintEvent.
  EXPECT_TRUE(ocx.grab().save(out));
}

}  // namespace
}  // namespace qen::pictavo
