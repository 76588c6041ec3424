// Attachments of the shown record: attaching files, opening one with its program (kept
// under watch), and storing a changed file back.
#include "app/mainwindow/main_form.h"

namespace qen {

void MainForm::AttachFilesCommand() {}
bool MainForm::AttachFiles(const std::vector<std::string>&) { return false; }
bool MainForm::OpenAttachment(int) { return false; }

}  // namespace qen
