#include "app/commands/dialog_state.h"

namespace qen {

DialogState& Dialogs() {
  static DialogState state;
  return state;
}

PresetAnswerScope::PresetAnswerScope(const std::string& text, int16_t count)
    : previousCount_(Dialogs().gPresetInputCount), previousText_(Dialogs().gPresetInputText) {
  Dialogs().gPresetInputCount = count;
  Dialogs().gPresetInputText = text;
}

// The count goes back to what it was before (0 outside any preset), never to a count the
// inner code left behind.
PresetAnswerScope::~PresetAnswerScope() {
  Dialogs().gPresetInputCount = previousCount_;
  Dialogs().gPresetInputText = previousText_;
}

}  // namespace qen
