// AttForm: the files attached to the record shown in the main window. The user lists
// them, opens them, saves copies into a folder, deletes them, and drops new files on the
// list. Copies to open go into the program's private temporary folder, never executable;
// types that can run code are opened only after a question. Copies saved keep only the
// last part of the stored name, so nothing is written outside the chosen folder. A delete
// writes the record's new list first and removes the stored files only once that worked.
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "app/commands/dialog_protocol.h"

class QLabel;
class QMimeData;

namespace qen {

namespace ui {
class CommandButton;
class ListView;
class OptionButton;
}  // namespace ui

// Kilobytes with one decimal as the list shows them: 1536 bytes -> "1.5", 100 -> "0".
std::string AttachmentSizeKb(double bytes);
// The plain file name of a stored path ("C:\a\b.txt" -> "b.txt"); "" for a name that
// cannot be a file of the chosen folder ("", ".", "..", control characters).
std::string AttachmentFileName(const std::string& storedPath);
// Whether opening a file of this name could run code (programs, scripts, launchers).
bool MayRunCode(const QString& path);
// Takes the attachments numbered `numbers` out of the list (later ones move down) and
// gives the stored-file ids they held.
std::vector<int32_t> RemoveAttachmentEntries(std::string& props, std::vector<int16_t> numbers);

class AttForm : public ProtocolDialog {
  Q_OBJECT

 public:
  explicit AttForm(QWidget* parent = nullptr);

  ui::ListView* AttList = nullptr;
  ui::OptionButton* ViewOpt1 = nullptr;
  ui::OptionButton* ViewOpt2 = nullptr;
  ui::CommandButton* OpenButt = nullptr;
  ui::CommandButton* CancelButt = nullptr;
  ui::CommandButton* DelButt = nullptr;
  ui::CommandButton* SaveButt = nullptr;
  QLabel* TotalLab = nullptr;

  void FillAttachmentList();
  void OkClick() override;
  void OpenButt_Click();
  void SaveButt_Click();
  void DelButt_Click();
  // Files dropped on the list become attachments of the record, as a drop on the record does.
  void FilesDropped(const QStringList& paths);
  void Dropped(const QMimeData& data);
  std::vector<int16_t> SelectedNumbers() const;

 protected:
  void Init() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetTableMode(bool table);
  bool table_ = false;
};

// The main window's attachments command: the window, modally, for RecordNow.
void ShowAttachmentsWindow();

}  // namespace qen
