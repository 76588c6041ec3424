// ImageList: small pictures kept under text keys (the icons of trees, bars and menus),
// drawn with their transparency at a position.
#pragma once

#include <QHash>
#include <QPixmap>
#include <QString>

namespace qen::ui {

class ImageList {
 public:
  void add(const QString& key, const QPixmap& pixmap) { images_.insert(key, pixmap); }
  void remove(const QString& key) { images_.remove(key); }
  void clear() { images_.clear(); }
  bool contains(const QString& key) const { return images_.contains(key); }
  // A null pixmap when the key is not held.
  QPixmap pixmap(const QString& key) const { return images_.value(key); }
  qsizetype count() const { return images_.size(); }

 private:
  QHash<QString, QPixmap> images_;
};

}  // namespace qen::ui
