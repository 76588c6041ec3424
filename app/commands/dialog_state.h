// Program-wide state of the dialogs: the cancel flags that callers test right after
// asking, the preset answer of the next text question, and the per-run counters of the
// dialogs. Everything lives on the user-interface thread.
#pragma once

#include <cstdint>
#include <string>

namespace qen {

struct DialogState {
  // "1" after the last input dialog (or text-formula editor) was cancelled, "" otherwise.
  std::string gInputCancel;
  // True when the last date or colour dialog was cancelled.
  bool gInputCtlCancel = false;
  // "1" when the last font dialog was cancelled.
  std::string gFontDialogCancel;
  // True when the last table-sheet dialog was refused or cancelled.
  bool gSheetDialogCancel = false;
  // While the count is 1 or more, AskText answers with the text without asking.
  int16_t gPresetInputCount = 0;
  std::string gPresetInputText;
  // Loaded input dialogs; used to cascade them.
  int16_t gOpenInputDialogs = 0;
  // While set, SafeSetFocus moves no focus (background timer actions).
  bool gSuppressFocus = false;
  // The by-variable folder choice: "vari" + variable text.
  std::string gByVariableText;
  // The cancel mark of the last folder or record pick ("1" cancelled, "0" confirmed).
  std::string SelectRootCancel;
};

DialogState& Dialogs();

// Sets a preset answer for the next text questions and takes it back when the scope ends,
// on every exit, so a preset never answers a later, unrelated question.
class PresetAnswerScope {
 public:
  explicit PresetAnswerScope(const std::string& text, int16_t count = 1);
  ~PresetAnswerScope();
  PresetAnswerScope(const PresetAnswerScope&) = delete;
  PresetAnswerScope& operator=(const PresetAnswerScope&) = delete;

 private:
  int16_t previousCount_;
  std::string previousText_;
};

}  // namespace qen
