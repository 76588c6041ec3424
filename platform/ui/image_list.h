// ImageList: small pictures kept under text keys (the icons of trees, bars and menus),
// drawn with their transparency at a position.
#pragma once

#include <QHash>
#include <QStringList>
#include <QPixmap>
#include <QString>

namespace qen::ui {

class ImageList {
 public:
  // A key added again keeps its place and takes the new picture.
  void add(const QString& key, const QPixmap& pixmap) {
    if (!images_.contains(key)) order_.append(key);
    images_.insert(key, pixmap);
  }
  void remove(const QString& key) {
    images_.remove(key);
    order_.removeOne(key);
  }
  void clear() {
    images_.clear();
    order_.clear();
  }
  bool contains(const QString& key) const { return images_.contains(key); }
  // A null pixmap when the key is not held.
  QPixmap pixmap(const QString& key) const { return images_.value(key); }
  qsizetype count() const { return images_.size(); }
  // The pictures are numbered from 1 in the order their keys were first added (a number
  // stored in a record's text names the same picture for as long as the list lives);
  // 0 for a key not held, and an empty key for a number out of range.
  int index(const QString& key) const { return static_cast<int>(order_.indexOf(key)) + 1; }
  QString keyAt(int index) const { return index >= 1 && index <= order_.size() ? order_.at(index - 1) : QString(); }

 private:
  QHash<QString, QPixmap> images_;
  QStringList order_;
};

}  // namespace qen::ui
