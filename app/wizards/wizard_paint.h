// The pictures of the wizard windows: the edition's icon (the main window and every
// wizard show it) and the picture column, taken from the installation's picture file
// when there is one and otherwise painted here.
#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

#include <functional>

namespace qen {

QIcon EditionIcon();

class WizardPicture : public QWidget {
  Q_OBJECT

 public:
  // `file` is looked for in the program folder's "Quenmain" folder; `title` is painted
  // into the drawn picture.
  WizardPicture(QWidget* parent, const QString& file, const QString& title);
  bool FromFile() const { return !picture_.isNull(); }
  // Runs on a click (press and release on the picture).
  std::function<void()> onClick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QPixmap picture_;
  QString title_;
};

}  // namespace qen
