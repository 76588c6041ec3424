#include "app/wizards/wizard_widgets.h"

#include "app/commands/dialog_protocol.h"
#include "platform/ui/form_controls.h"

namespace qen::wizard_widgets {

ui::Label* AddLabel(QWidget* parent, const QString& caption, int left, int top, int width, int height) {
  auto* label = new ui::Label(caption, parent);
  label->setWordWrap(true);
  SetTwipsGeometry(label, left, top, width, height);
  return label;
}

}  // namespace qen::wizard_widgets
