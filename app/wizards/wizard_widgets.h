// Small helpers every wizard page uses: database texts shown and read back through the
// database's code page, and the pages' wrapping labels placed in twips.
#pragma once

#include <QString>

#include <string>

#include "platform/codepage/codepage.h"

class QWidget;

namespace qen {
namespace ui {
class Label;
}

namespace wizard_widgets {

using platform::codepage::B;
using platform::codepage::Q;
// A label that wraps its caption, placed in twips.
ui::Label* AddLabel(QWidget* parent, const QString& caption, int left, int top, int width, int height);

}  // namespace wizard_widgets
}  // namespace qen
