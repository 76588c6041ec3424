#include "app/layout/layout_tables.h"

#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"

namespace qen {

void InitLayoutTables(Engine& engine) {
  engine.layoutAreaCount = 0;
  engine.LayoutAreas.assign(1, LayoutArea{});
  engine.LayoutAreas[0].id = 1;
  engine.LayoutAreas[0].name = "Area";
  engine.nextLayoutAreaId = 2;
  engine.layoutTemplateCount = 0;
  engine.LayoutTemplates.assign(1, LayoutTemplate{});
  engine.LayoutTemplates[0].id = 1;
  engine.LayoutTemplates[0].name = "Template";
  engine.LayoutTemplates[0].areaIds[0] = 1;
  engine.nextLayoutTemplateId = 2;
}

void RegisterLayoutEngineHosts() { Hosts().initLayoutTables = &InitLayoutTables; }

}  // namespace qen
