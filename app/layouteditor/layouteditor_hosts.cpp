#include "app/layouteditor/layouteditor_hosts.h"

#include "app/commands/commands_hosts.h"
#include "app/layouteditor/area_form.h"

namespace qen {

void RegisterLayoutEditorWindowHosts() {
  CHosts().layoutEditor = [](int32_t areaId) { layouteditor::RunLayoutEditor(areaId); };
  // The printer dialog's new-template entry belongs to the wizards (with its "open it in
  // the editor" choice); the editor's own template wizard goes through its questions.
}

}  // namespace qen
