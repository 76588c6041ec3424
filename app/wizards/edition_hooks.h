// The edition's hooks: the one place through which the rest of the program asks this
// edition for something of its own. "newdb" runs the new-database wizard (only as the
// wizard request makes it, with an empty argument: a script line or a form element cannot
// start it); "designer" passes its argument to the designer's command dispatch, and only
// the argument that prepares design mode. Every other command and every value asked for
// is answered with nothing.
#pragma once

#include <string>

namespace qen {

// True when the command was carried out and, for "newdb", the wizard finished.
bool EditionCommand(const std::string& command, const std::string& argument);
// Always the empty text: this edition keeps no values of its own.
std::string GetEditionValue(const std::string& key);

}  // namespace qen
