// What the options dialog's tests share: a modal answer that runs steps on the dialog and
// then presses one of its buttons, so that the dialog's own OK and Cancel code runs.
#pragma once

#include <functional>

#include "app/properties/options_form.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/form_controls.h"

namespace qen::test {

inline platform::dialogs::Answer PressOptionsButton(const char* button, std::function<void(OptionsForm&)> steps = {}) {
  return platform::dialogs::Answer::Modal(QDialog::Accepted, [button, steps](QDialog& dialog) {
    auto& form = static_cast<OptionsForm&>(dialog);
    if (steps) steps(form);
    dialog.findChild<ui::CommandButton*>(QString::fromLatin1(button))->setValue(true);
  });
}

}  // namespace qen::test
