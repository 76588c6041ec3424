// The entries the layout template editor answers: the editor itself (Design > Edit print
// layouts, the print dialog's edit button, the action that opens it) and the print
// dialog's new-template button, which runs the template wizard.
#pragma once

namespace qen {

void RegisterLayoutEditorWindowHosts();

}  // namespace qen
