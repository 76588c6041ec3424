// The print-layout tables kept in the database head (Engine::LayoutAreas and
// LayoutTemplates): their reset to a fresh state.
#pragma once

namespace qen {

class Engine;

// Both tables empty (counts 0); slot 0 of each holds a default record with id 1, not
// counted, so the first area and template made afterwards get id 2.
void InitLayoutTables(Engine& engine);

void RegisterLayoutEngineHosts();

}  // namespace qen
