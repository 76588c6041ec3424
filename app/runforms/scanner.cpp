// SANE scanning: init, the first device, one frame read into an image.
#include "app/runforms/scanner.h"

#include <sane/sane.h>

#include <vector>

namespace qen::runforms {

namespace scanner_detail {

// Finds the first local SANE device and reads one frame from it into a QImage. ScannerAvailable
// keeps its answer in this variable, so later calls skip the discovery until ResetScannerProbe
// sets it back to -1. ScanPicture neither reads nor sets it: it opens a session of its own and
// looks for the device again. Within a session the order is start, find, open, scan, cancel,
// close, exit.
int probed = -1;  // -1 not asked, 0 no scanner, 1 a scanner

// A SANE session that is always ended.
struct Session {
  bool ok = false;
  Session() {
    SANE_Int version = 0;
    ok = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
  }
  ~Session() {
    if (ok) sane_exit();
  }
};

QString FirstDevice() {
  const SANE_Device** devices = nullptr;
  if (sane_get_devices(&devices, SANE_TRUE) != SANE_STATUS_GOOD || !devices || !devices[0]) return QString();
  // The device list belongs to SANE and ends with the session, so the name is copied out.
  return QString::fromLocal8Bit(devices[0]->name);
}

}  // namespace scanner_detail

void ResetScannerProbe() { scanner_detail::probed = -1; }

bool ScannerAvailable() {
  if (scanner_detail::probed < 0) {
    scanner_detail::Session session;
    scanner_detail::probed = session.ok && !scanner_detail::FirstDevice().isEmpty() ? 1 : 0;
  }
  return scanner_detail::probed == 1;
}

bool ScanPicture(QImage& image, QString& error) {
  scanner_detail::Session session;
  if (!session.ok) {
    error = QStringLiteral("SANE could not be started.");
    return false;
  }
  const QString name = scanner_detail::FirstDevice();
  if (name.isEmpty()) {
    error = QStringLiteral("No scanner was found.");
    return false;
  }
  SANE_Handle handle = nullptr;
  if (sane_open(name.toLocal8Bit().constData(), &handle) != SANE_STATUS_GOOD) {
    error = QStringLiteral("The scanner could not be opened.");
    return false;
  }
  bool ok = false;
  if (sane_start(handle) == SANE_STATUS_GOOD) {
    // The parameters are read after sane_start because only then are they exact rather than an
    // estimate.
    SANE_Parameters p{};
    if (sane_get_parameters(handle, &p) == SANE_STATUS_GOOD && p.pixels_per_line > 0 && p.bytes_per_line > 0 &&
        p.depth == 8 && (p.format == SANE_FRAME_RGB || p.format == SANE_FRAME_GRAY)) {
      std::vector<unsigned char> data;
      std::vector<unsigned char> buffer(65536);
      SANE_Int length = 0;
      SANE_Status status = SANE_STATUS_GOOD;
      // Bounded: at most 200 MB of picture data.
      while ((status = sane_read(handle, buffer.data(), static_cast<SANE_Int>(buffer.size()), &length)) ==
                 SANE_STATUS_GOOD &&
             data.size() < 200u * 1024 * 1024) {
        data.insert(data.end(), buffer.begin(), buffer.begin() + length);
      }
      // The height comes from the bytes received, since a device may not know it beforehand. A
      // partial last line is dropped: 6000 bytes at 2550 a line give 2 lines.
      const int lines = static_cast<int>(data.size() / static_cast<size_t>(p.bytes_per_line));
      // SANE_STATUS_GOOD here means that the loop stopped at its size bound; the lines read so far
      // are kept.
      if ((status == SANE_STATUS_EOF || status == SANE_STATUS_GOOD) && lines > 0) {
        const bool rgb = p.format == SANE_FRAME_RGB;
        QImage out(p.pixels_per_line, lines, rgb ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
        // Lines are copied one by one because SANE and QImage may pad them differently.
        const int row = p.pixels_per_line * (rgb ? 3 : 1);
        for (int y = 0; y < lines; ++y)
          std::copy_n(data.data() + static_cast<size_t>(y) * static_cast<size_t>(p.bytes_per_line), row, out.scanLine(y));
        // The caller's image is replaced only on success.
        image = out;
        ok = true;
      }
    }
    if (!ok) error = QStringLiteral("The scanner gave no picture.");
  } else {
    error = QStringLiteral("The scan could not be started.");
  }
  sane_cancel(handle);
  sane_close(handle);
  return ok;
}

}  // namespace qen::runforms
