/*
 * Saves a picture as JPEG by loading it into a bitmap owned by the control and handing that to
 * WriteJPGFile.
 */
#include "controls/picturehelper/wkq_super_ocx.h"

#include <QPainter>

#include "controls/picturehelper/dib_section.h"
#include "controls/picturehelper/jpeg_writer.h"

namespace qen::pictavo {

wkqSuperOCX::wkqSuperOCX(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("wkqSuperOCX")); }

wkqSuperOCX::~wkqSuperOCX() = default;

void wkqSuperOCX::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawText(QRect(0, 0, width(), height()), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("WKQSuperOCX"));
}

bool wkqSuperOCX::ConvertToJPG(const QImage& Pic, const QString& FileSS, int Quality) {
  try {
    if (!section_) section_ = std::make_unique<cDIBSection>();
    // The result is not needed: a failed load leaves the bitmap empty, which the encoder refuses
    // with its own warning.
    section_->CreateFromPicture(Pic);
    return WriteJPGFile(*section_, FileSS, Quality);
  } catch (...) {
    return false;
  }
}

}  // namespace qen::pictavo
