// `qendb print`: records of a folder through a layout template into a PDF file, by the
// program's own print road, without windows.
#pragma once

#include <QCoreApplication>

#include <memory>
#include <string>
#include <vector>

namespace qendb {

// The application object: a widget application (offscreen when there is no display) for
// the print command, whose charts and fonts need one, and for create-sample, whose
// template picture is converted through one; a core application otherwise.
std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv);

// args: print FILE --template NAME [--folder ID] --pdf OUT. Exit code 0 done, 1 failed,
// 2 bad arguments.
int RunPrintCommand(const std::vector<std::string>& args);

}  // namespace qendb
