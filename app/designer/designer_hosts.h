// The designer's place in the program: the road into the form designer and back to work
// mode, and the host entries that lead there (the main window's Design > Form designer
// command, the "editor" action and the edition command "designer").
#pragma once

namespace qen {

// Fills the host entries that wait for the designer. Called once at start-up.
void RegisterDesignerWindowHosts();

namespace designer {

class DesignerForm;

// Entering the designer: refused while the database is shared and for a user without
// full rights; otherwise the designer window is shown modally over the main window, and
// once it is closed the main window returns to work mode (new forms asked for their main
// field, menus rebuilt, the folder shown again with the changed forms, everything saved).
void PrepareDesignMode();
// The window (made on the first entry, kept for the next).
DesignerForm* TheDesigner();

}  // namespace designer
}  // namespace qen
