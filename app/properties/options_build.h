// Builders shared by the pages of the options dialog and the icon picker: a page frame
// over the tab strip's client area and a kit control placed in twips.
#pragma once

#include <QString>
#include <QWidget>

#include <type_traits>

#include "app/commands/dialog_protocol.h"
#include "app/properties/separator_strip.h"

namespace qen::options_build {

constexpr int kPageLeft = 150, kPageTop = 480, kPageWidth = 6780, kPageHeight = 4560;

inline QWidget* PageFrame(QWidget* parent, const char* name) {
  auto* page = new QWidget(parent);
  page->setObjectName(QString::fromLatin1(name));
  SetTwipsGeometry(page, kPageLeft, kPageTop, kPageWidth, kPageHeight);
  page->hide();
  return page;
}

template <typename T>
T* Make(QWidget* parent, const QString& name, int left, int top, int width, int height) {
  T* control = nullptr;
  if constexpr (std::is_constructible_v<T, QWidget*>)
    control = new T(parent);
  else
    control = new T(QString(), parent);
  control->setObjectName(name);
  SetTwipsGeometry(control, left, top, width, height);
  return control;
}

// A section heading across a page: arrow, caption and groove, as on the other dialogs.
inline SeparatorStrip* Heading(QWidget* page, const QString& name, int top, const QString& caption) {
  auto* strip = Make<SeparatorStrip>(page, name, 120, top, 6300, 285);
  strip->setCaption(caption);
  return strip;
}

}  // namespace qen::options_build
