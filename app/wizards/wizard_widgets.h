// Small helpers every wizard page uses: database texts shown and read back through the
// database's code page, and the pages' wrapping labels placed in twips.
#pragma once

#include <QString>

#include <functional>
#include <string>

#include "platform/codepage/codepage.h"

class QObject;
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
// Enter pressed on the watched object, or a double click on it, runs the handler (and goes
// no further); the filter lives as long as its owner.
void OnEnterOrDoubleClick(QObject* watched, QObject* owner, std::function<void()> run);

}  // namespace wizard_widgets
}  // namespace qen
