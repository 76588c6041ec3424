// SelectRootForm, the folder and record picker, and its four entry points. In folder
// mode only the folder tree shows and the answer is a folder (or, when allowed, the
// by-variable entry); in record mode the records of the chosen folder are listed in a
// grid beside the tree and the answer is one record id or several.
//
// The tree reads folders lazily, one level ahead of what the user has opened; the grid
// gets only record ids and fills rows as they come into view. Rows of records the user
// may not see stay blank and cannot be chosen; with a required form, only its records
// can be chosen. A cancel never changes the answer.
#pragma once

#include <QPoint>
#include <QString>
#include <QRect>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/dialog_protocol.h"

namespace qen {

namespace ui {
class CommandButton;
class Label;
class RecordGrid;
class TextBox;
class TreeView;
}  // namespace ui

struct SelectRootLayout {
  QRect tree, grid, queryLab, queryText, ok, cancel, newRec, newRoot;
};
struct SelectRootLayoutInput {
  bool recordMode = false;
  bool folderTreeHidden = false;
  bool queryAllowed = false;
  int width = 8085, height = 5370;
  QRect tree{120, 120, 3135, 4335};
  QRect queryLab{3360, 120, 1545, 195};
  int queryTextHeight = 285;
  QSize ok{1215, 375}, cancel{1215, 375}, newRec{2295, 375}, newRoot{1215, 375};
};
SelectRootLayout ArrangeSelectRoot(const SelectRootLayoutInput& in);

class SelectRootForm : public ProtocolDialog {
  Q_OBJECT

 public:
  explicit SelectRootForm(QWidget* parent = nullptr);
  ~SelectRootForm() override;

  void Init(int32_t folderId, int32_t recordId, bool recordMode, bool several, int32_t requiredForm,
            bool newAllowed, const std::string& options);
  void SetVarRootCaption();

  std::string ResultText;
  QString PendingCaption;
  // The chosen folder: the tree's Tag ("0" for the by-variable entry).
  std::string ChosenFolder() const;

  ui::TreeView* RootList = nullptr;
  ui::RecordGrid* RecordList = nullptr;
  ui::Label* QueryLab = nullptr;
  ui::TextBox* QueryText = nullptr;
  ui::CommandButton* NewRecButt = nullptr;
  ui::CommandButton* NewRootButt = nullptr;
  ui::CommandButton* OkButt = nullptr;
  ui::CommandButton* CancelButt = nullptr;

  void OkClick() override;
  void RootList_NodeClick(const QString& key);
  void RootList_Expand(const QString& key);
  void RootList_KeyEnter();
  void RootList_DblClick(const QString& key);
  void RecordList_DblClick(int position);
  void QueryText_Enter();
  void NewRecButt_Click();
  void NewRootButt_Click();
  void ArrangeControls();

  // Folders read from the store while the tree was built (the tree never reads more than
  // the levels opened plus one).
  int FoldersRead() const { return foldersRead_; }
  // The record ids the grid lists now, in grid order.
  std::vector<int32_t> ListedRecords() const;

 protected:
  void Init() override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool LoadFolder(int32_t id, struct RootRecord& folder);
  void AddSubFolderNodes(int32_t folderId);
  void AddGrandchildNodes(int32_t folderId);
  void ApplyGridSheet(const std::string& sheet);
  void FillRows(int first, int last);
  bool RecordRowAllowed(int32_t recordId, bool& wrongForm, bool loadFormCheck);
  bool Selectable(int32_t recordId) const;

  bool recordMode_ = false;
  bool several_ = false;
  int32_t requiredForm_ = -1;
  std::string options_;
  bool folderTreeHidden_ = false;
  bool queryAllowed_ = false;
  int32_t listedFolder_ = 0;
  int foldersRead_ = 0;
};

// The entry points. Each leaves the cancel mark in Dialogs().SelectRootCancel.
int32_t PickFolder(int32_t folderId, const std::string& caption, bool allowTop);
std::string PickFolderOrVar(const std::string& folderText);
std::string PickRecord(int32_t recordId, int32_t requiredForm, const std::string& comment, int32_t folderId,
                       bool several, bool newAllowed, const std::string& options);
std::string PickRecordText(int32_t requiredForm, const std::string& comment, int32_t folderId, bool newAllowed,
                           const std::string& options);

// Asks the user to name a new sub-folder of the parent and makes it: the new folder's id,
// or 0 when the question was cancelled, the name cannot be a folder's or the folder was
// not made. The folder tree of the main window and the picker's both ask this way.
int32_t AskNewSubFolder(int32_t parentId);

}  // namespace qen
