// Scanning through SANE's test device, enabled by a private SANE configuration.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/runforms/scanner.h"

namespace qen::runforms {
namespace {

// Runs one scan with a simulated device configured and one with no backend listed, switching
// between them by rewriting the configuration in a temporary directory. Each switch is followed by
// ResetScannerProbe before availability is asked again.
TEST(Scanner, TheTestDeviceGivesAPictureAndNoDeviceGivesAPlainReason) {
  QTemporaryDir config;
  ASSERT_TRUE(config.isValid());
  // An ASSERT in here returns from the lambda only, which must therefore return void.
  const auto write = [&config](const char* name, const QByteArray& text) {
    QFile f(QDir(config.path()).filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  };
  write("dll.conf", "test\n");
  write("test.conf", "number_of_devices 1\n");
  qputenv("SANE_CONFIG_DIR", config.path().toLocal8Bit());
  ResetScannerProbe();
  ASSERT_TRUE(ScannerAvailable());
  QImage image;
  QString error;
  ASSERT_TRUE(ScanPicture(image, error)) << error.toStdString();
  EXPECT_GT(image.width(), 0);
  EXPECT_GT(image.height(), 0);

  // WriteOnly truncates the existing file, so no backend name remains.
  write("dll.conf", "");
  ResetScannerProbe();
  EXPECT_FALSE(ScannerAvailable());
  EXPECT_FALSE(ScanPicture(image, error));
  EXPECT_FALSE(error.isEmpty());
  qunsetenv("SANE_CONFIG_DIR");
}

}  // namespace
}  // namespace qen::runforms
