// The program's start at the top of the layers: every upward call that some part of the
// program answers is registered here, in one place, for the program and for the test that
// checks that none is left empty.
#pragma once

#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace qen {

class MainForm;

// Registers what the windows above the main window and the import side answer, then, last,
// the plain message for each upward call whose window is not built yet. StartUp calls it
// once the main window exists, before a database opens.
void RegisterAllProgramHosts(MainForm& window);

// The start as main() runs it: the import side's entries, StartUp with the registration
// above, and the network side with its communication window. False when the program
// should end now.
bool StartProgram(const QStringList& arguments, std::unique_ptr<MainForm>& window);

// The upward entries that one registration of the start set where an earlier one had
// already answered ("Table.entry"): the later answer would silently win, so every such
// entry is a fault that the start-up test reports.
const std::vector<std::string>& HostEntriesSetTwice();

}  // namespace qen
