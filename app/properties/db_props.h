// The database properties dialog: the owner's window over the open database's users and
// groups, login options, backup settings and database-wide switches. Pages change the
// tables and the head in memory at once; the file receives them when the dialog saves the
// head and forms elements (OK, or the close box), and never while the file's head check
// fails.
#pragma once

#include <QRgb>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

#include "app/commands/dialog_protocol.h"
#include "app/mainwindow/button_bar_data.h"

namespace qen {

struct DBPropsControls;

class DBProps : public ProtocolDialog {
  Q_OBJECT

 public:
  explicit DBProps(QWidget* parent = nullptr);
  ~DBProps() override;

  DBPropsControls& controls() { return *c_; }

  // The bar edited in mode 3 (0 the database's own bar).
  int16_t EditedBarIndex = 0;
  int16_t ShownUserIndex = 0;
  int16_t ShownGroupIndex = 0;

  // Users page.
  void SetU(int index);
  void SetG(int index);
  void FillUserGroupTree();
  void NewEntry(const QString& key);  // "user" or "grou"
  void DeleteClick();
  void ChangePasswordClick();
  // Statistics page: the count with its map and report; the defragmentation, or while
  // one runs, the request to stop it.
  void StatCountClick();
  void StatDefragClick();
  bool Defragmenting() const;
  // The engine's progress routine while the store compacts the file.
  void DefragProgress(int32_t percent, const std::string& label);
  int32_t DefragStopRequest() const;
  // The dialog that is defragmenting now (null when none).
  static DBProps* Active();

  // Button-bar page (mode 3). The bar edited is the main window's bar EditedBarIndex;
  // SetEditedBars gives others (the database's bar is searched for hot keys).
  void SetEditedBars(UserButtonBar* edited, const UserButtonBar* database);
  int16_t EditedButtonIndex = 0;
  void ListButtons();
  void ShowSelectedButton();
  // type 0 button, 1 menu entry, 2 separator; preset: no action asked, caption "MyMenu".
  bool AddBarEntry(int16_t type, bool preset);
  void NewBarEntry(int choice);  // 1 button, 2 separator, 3 menu, 4 menu entry
  void DeleteBarButton();
  void MoveBarButton(int direction);
  // A key pressed in the hot-key box (a virtual key and the Shift and Ctrl states).
  void HotKeyPressed(int virtualKey, bool shift, bool ctrl);

  // Login page: the login dialog as it would show now.
  void PreviewLogin();

  // The tab strip's selection changed.
  void TabSwitch();
  QString SelectedTabKey() const;

  void OkClick() override;
  // The close box (and Esc): saves like OK only while the file passes its head check.
  void CancelClick() override;
  void ApplyClick();
  void HelpClick();
  // A folder restore closed the database: the program is to end once the dialog is gone.
  bool EndProgramRequested() const { return endProgram_; }
  // True when the last OK or close saved the head and forms.
  bool Saved() const { return saved_; }

 protected:
  void Init() override;

 private:
  void BuildUsersPage();
  void BuildStatPage();
  void BuildBarPage();
  UserButtonBar* Bar();
  bool eventFilter(QObject* watched, QEvent* event) override;
  void FillMap(int fromX, int toX, QRgb colour);
  void BuildOtherPages();
  void ApplyTexts();
  void LoadLoginPage();
  enum class SaveResult { kSaved, kNoFile, kHeadFailed, kWriteFailed };
  SaveResult SaveDatabase();
  // The main window lays itself out again after the dialog wrote its changes.
  void RelayoutMainWindow();
  void ValidateUserName();
  void ValidateGroupName();

  std::unique_ptr<DBPropsControls> c_;
  bool barMode_ = false;
  bool filling_ = false;
  bool switching_ = false;
  bool saved_ = false;
  bool ended_ = false;
  bool endProgram_ = false;
  UserButtonBar* editedBar_ = nullptr;
  const UserButtonBar* databaseBar_ = nullptr;
  UserButtonBar ownBar_;  // OK or the close box ended this showing
};

// Opens the dialog in a mode (1 users and login, 2 statistics, security and advanced;
// any other number counts as 1). The caller has checked rights and the network state.
void ShowDBProps(int mode);

}  // namespace qen
