#include "app/layouteditor/layouteditor_hosts.h"

#include <string>

#include "app/commands/commands_hosts.h"
#include "app/commands/launchers.h"
#include "app/layout/print_job.h"
#include "app/layouteditor/area_form.h"

namespace qen {

void RegisterLayoutEditorWindowHosts() {
  CHosts().layoutEditor = [](int32_t areaId) { layouteditor::RunLayoutEditor(areaId); };
  LHosts().templateWizard = [](int32_t formId) { return ShowWizard(3, std::to_string(formId), std::string()); };
}

}  // namespace qen
