// Registers what the script editor windows answer for the layers below them: the script
// window, the action chooser, the user-function editor and page, the script designer,
// the debugger stop, the timers dialog and the text-formula editor.
#pragma once

namespace qen {

void RegisterScriptEditorWindowHosts();

}  // namespace qen
