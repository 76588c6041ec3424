// Scanning a picture through SANE: the first device the library offers, scanned with its
// default settings. Without a scanner (or without SANE) the caller shows a plain message.
#pragma once

#include <QImage>
#include <QString>

namespace qen::runforms {

// Whether a scanner is there (asked once per run; device discovery can be slow).
bool ScannerAvailable();
// Scans one page; false with the reason when nothing was scanned.
bool ScanPicture(QImage& image, QString& error);
// Forgets the answer of ScannerAvailable (tests change the SANE configuration).
void ResetScannerProbe();

}  // namespace qen::runforms
