// The painted look of the property pages: the panel behind each page, in the program's panel
// colour with a thin frame, and the separator strips that head a group of fields (a small
// arrow, the caption and a sunken groove running on to the right edge, as the program's
// other section headers). Everything is drawn; no picture file is read.
#pragma once

#include <QWidget>

#include "platform/ui/form_controls.h"

namespace qen {

class SkinPanel : public QWidget {
 public:
  explicit SkinPanel(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Its caption is set as any label's.
class SeparatorStrip : public ui::Label {
 public:
  explicit SeparatorStrip(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace qen
