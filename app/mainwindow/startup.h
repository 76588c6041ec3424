// The program's start: the fixed order in which the program-wide state, the settings,
// the language texts, the main window and the subsystems' data are made ready, the
// database named on the command line is opened and the switches "-empty " and "-close "
// are carried out.
#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace qen {

class MainForm;

struct CommandLineParts {
  QString commandLine;  // the arguments, each followed by a blank, every double quote removed
  QString startDbPath;  // the other arguments joined by blanks, trimmed
  bool empty = false;   // an argument "-empty" in lower case
  bool close = false;   // an argument "-close" in lower case
};

// The command line as the program's arguments give it: each argument followed by a blank.
QString JoinArguments(const QStringList& arguments);
// The switches "-empty" and "-close" are arguments of their own; the first of each, in
// any case, is left out of the path, and only the lower-case one acts.
CommandLineParts ParseCommandLine(const QStringList& arguments);

// The hosts every finished subsystem declares, registered once.
void RegisterProgramHosts(MainForm* window);

// Runs the start-up; the window is made and, unless the program ended during start-up
// ("-close " with nothing open), shown. False when the program should end now.
// `registerHosts` registers what the layers above the main window answer; it runs once the
// window exists and its own hosts are registered, before a database opens.
bool StartUp(const QStringList& arguments, std::unique_ptr<MainForm>& window,
             const std::function<void(MainForm&)>& registerHosts = {});

// "-empty ": after a question naming the database and how many records and folders go,
// deletes every record and folder of the open database that is not marked to be kept.
// Returns the number of records deleted; -1 when nothing was done.
int RunEmptySwitch();

}  // namespace qen
