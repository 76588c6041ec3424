// Fuzz target: outside bytes as the form controls meet them. The first byte picks what
// the rest is: 'P' a picture file (read, then written as JPEG in memory), 'F' a formula
// text (references found; the range a change at every position affects), 'N' a start
// value of the date dialog (number read, date built). Nothing may crash, read outside its
// buffers or give a range outside the text.
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QString>

#include <cstdint>
#include <cstdlib>

#include "controls/formulaedit/reference_spans.h"
#include "controls/image/picture_file.h"
#include "controls/inputdialogs/date_rules.h"
#include "controls/picturehelper/dib_section.h"
#include "controls/picturehelper/jpeg_writer.h"

namespace controls_input {

void ensureApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "controls_input";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  new QGuiApplication(argc, argv);
  qen::pictavo::setWarningHandler([](const QString&) {});
}

void picture(const QByteArray& bytes) {
  QString error;
  const QImage image = qen::glimmet::LoadPictureData(bytes, &error);
  if (image.isNull()) {
    if (error.isEmpty()) std::abort();
    return;
  }
  // Keep the encoder's share of the run small.
  if (static_cast<qint64>(image.width()) * image.height() > 512 * 512) return;
  qen::pictavo::cDIBSection dib;
  if (!dib.CreateFromPicture(image)) return;
  int code = 0;
  const QByteArray jpeg = qen::pictavo::EncodeJPG(dib, 90, &code);
  if (code == 0 && jpeg.isEmpty()) std::abort();
}

void formula(const QByteArray& bytes) {
  const QString text = QString::fromUtf8(bytes);
  const int n = static_cast<int>(text.size());
  for (const auto& span : qen::quillet::findReferences(text)) {
    if (span.open < 0 || span.close >= n || span.open >= span.close) std::abort();
    if (span.caret >= 0 && (span.caret <= span.open || span.caret >= span.close)) std::abort();
  }
  for (int i = 0; i <= n && i < 256; ++i) {
    const auto [first, last] = qen::quillet::affectedRange(text, i, i + (i % 3));
    if (first < 0 || last > n || first > last) std::abort();
  }
}

void number(const QByteArray& bytes) {
  const QString text = QString::fromUtf8(bytes);
  bool found = false;
  const double v = qen::entrafix::leadingNumber(text, &found);
  const auto whole = static_cast<long long>(qen::entrafix::roundHalfEven(v > 1e15 ? 1e15 : (v < -1e15 ? -1e15 : v)));
  (void)qen::entrafix::buildDate(whole, whole % 25, whole % 40);
}

}  // namespace controls_input

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  controls_input::ensureApplication();
  const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  switch (data[0]) {
    case 'P': controls_input::picture(rest); break;
    case 'F': controls_input::formula(rest); break;
    case 'N': controls_input::number(rest); break;
    default: break;
  }
  return 0;
}
