// The record window: one user form shown apart from the main window, either for a list
// of records that the user steps through with its navigation bar, or for one record being
// created. It embeds a form host; the record-window pool of the commands keeps one per
// form and shows it modally, and OK or Cancel hide it again.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

#include "app/commands/record_windows.h"
#include "app/engine/engine_types.h"

class QLabel;
class QPushButton;

namespace qen::ui {
class PictureBox;
}  // namespace qen::ui

namespace qen::runforms {

class FormHost;

class RecordForm : public QDialog, public RecordWindow {
  Q_OBJECT

 public:
  explicit RecordForm(QWidget* parent = nullptr);
  ~RecordForm() override;

  // ---- RecordWindow
  bool InitRecsEdit(const std::vector<int32_t>& ids, int32_t firstId) override;
  void InitNewRec(const std::string& caption, const DbRecord& buffer) override;
  QDialog& Window() override { return *this; }
  bool NewRecordConfirmed() const override { return newRecordMode_ && !newRecordPending_; }
  DbRecord* EditedRecord() override { return &record_; }
  void* HostWindow() override;
  void SelectRelatedRows(int32_t elementId, const std::vector<int32_t>& ids) override;
  std::vector<int32_t> SelectedRelatedIds(int32_t elementId) override;

  // Steps: 0 first, 1 previous, 2 next, 3 last record; beyond either end it beeps.
  void frNavRecords(int direction);
  // Hides the window, which ends its modal show.
  void rfClose();
  // Saves the record shown (nothing for a record being created); false when the write
  // failed (the engine said why; the record stays changed and held).
  bool SaveRec();

  FormHost& Host() const { return *host_; }
  ui::PictureBox& PartTabs() const { return *formsSwitch_; }
  int RecordPos() const { return recordPos_; }
  int RecordCount() const { return static_cast<int>(recordIds_.size()); }
  bool NewRecordMode() const { return newRecordMode_; }
  // Lets the program end close the window (a user's close is turned into OK or Cancel).
  static bool& ProgramEnding();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void reject() override;

 private:
  // Shows the record at a position of the list; false when it stayed on the record shown
  // (outside the list, or the record shown could not be saved).
  bool ShowRecordAt(int position);
  void OkClicked();
  void CancelClicked();
  void UserCloseRequest();
  void LayOut();
  void UpdatePartTabs();
  // The caption: the form's name and the record's title, or the caption given for a
  // record being created.
  void ShowTitle();
  void SizeToForm(bool newRecord);

  FormHost* host_ = nullptr;
  ui::PictureBox* formsSwitch_ = nullptr;
  QWidget* buttonsPic_ = nullptr;
  QPushButton* okButt_ = nullptr;
  QPushButton* cancelButt_ = nullptr;
  QWidget* navPic_ = nullptr;
  QPushButton* navButt_[4] = {};
  QLabel* recLab_ = nullptr;

  std::vector<int32_t> recordIds_;
  int recordPos_ = 0;
  bool newRecordMode_ = false;
  bool newRecordPending_ = false;
  bool relayoutForm_ = true;  // the form is set up anew at the next showing
  DbRecord record_;           // the record shown and edited (the window's own)
  std::string newRecordCaption_;  // the caption given for a record being created
};

// Registers the record windows with the subsystems that open them: the pool's factory,
// the engine's new-record window and the scripts' form over variables.
void RegisterRecordWindowHosts();

}  // namespace qen::runforms
