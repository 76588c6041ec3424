// Registers what the property windows answer for the layers below them: the login dialog
// of the engine, the database properties dialog of the main window, the tip of the day.
#pragma once

namespace qen {

void RegisterPropertiesWindowHosts();

}  // namespace qen
