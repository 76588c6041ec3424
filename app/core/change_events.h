// Whether the change handlers of the program's windows ignore their controls' events.
#pragma once

namespace qen {

// While true, the change handlers of the program's windows ignore their controls' events;
// code that rewrites a control's text (or a record under a window) sets it around the rewrite.
bool& SuppressChangeEvents();

}  // namespace qen
