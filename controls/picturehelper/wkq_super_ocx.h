// wkqSuperOCX: the picture helper control. Its one job is ConvertToJPG, which saves a
// picture as a JPEG file; the program keeps one on its main, designer and record windows
// and calls it when an image element's picture is stored as JPEG (quality 90).
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>

namespace qen::pictavo {

class cDIBSection;

class wkqSuperOCX : public QWidget {
 public:
  explicit wkqSuperOCX(QWidget* parent = nullptr);
  ~wkqSuperOCX() override;

  // True when the file was written. A null picture, an encoder failure or a file that
  // cannot be written give false; no error leaves this call.
  bool ConvertToJPG(const QImage& Pic, const QString& FileSS, int Quality);

  // The bitmap of the last call (kept and recreated by each call); null before the first.
  const cDIBSection* section() const { return section_.get(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::unique_ptr<cDIBSection> section_;
};

}  // namespace qen::pictavo
