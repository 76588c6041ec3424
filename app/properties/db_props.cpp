/*
 * Builds the database properties dialog, fills it for one of three modes and carries the result to
 * the file. The constructor creates the controls once; Init then picks the tabs by mode and loads
 * the values, and the control handlers put edits straight into the engine's head in memory.
 * SaveDatabase, reached from OK and from the close box, writes the head and the forms. Two flags
 * steer the handlers: filling_ mutes them while code sets values, and switching_ mutes TabSwitch
 * while the strip is rebuilt. ShowDBProps owns the dialog and closes the program after a folder
 * restore.
 */
#include "app/properties/db_props.h"

#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopedValueRollback>

#include "app/commands/commands_hosts.h"
#include "app/commands/help_texts.h"
#include "app/core/hosts.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/core/conversions/number_text.h"
#include "app/mainwindow/main_form.h"
#include "app/properties/db_maintenance.h"
#include "app/properties/db_props_controls.h"
#include "app/properties/login_dialog.h"
#include "app/properties/separator_strip.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/menus.h"
#include "platform/ui/tab_strip.h"
#include "platform/ui/tree_view.h"
#include "platform/ui/units.h"

namespace qen {

namespace db_props_detail {

constexpr int kClientWidth = 7920;
constexpr int kClientHeight = 5640;
// The pages lie over the tab strip's client area.
constexpr int kTabLeft = 120, kTabTop = 120, kTabWidth = 7680, kTabHeight = 4860;
// In twips a page starts at 150, 450 and measures 7590 by 4465. It ends at 4915, above the button
// row, which starts at 5640 - 495 = 5145.
constexpr int kPageLeft = kTabLeft + 30, kPageTop = kTabTop + 330;
constexpr int kPageWidth = kTabWidth - 90, kPageHeight = kTabHeight - 395;

// Backup interval list: minutes by position ("Never!" is 0).
constexpr int16_t kIntervals[5] = {5, 10, 30, 60, 0};

// The pages share one rectangle and start hidden, so TabSwitch has to hide the others before it
// shows one.
QWidget* Page(QWidget* parent, const char* name) {
  auto* page = new SkinPanel(parent);
  page->setObjectName(QString::fromLatin1(name));
  SetTwipsGeometry(page, kPageLeft, kPageTop, kPageWidth, kPageHeight);
  page->hide();
  return page;
}

}  // namespace db_props_detail

using db_props_detail::kClientHeight;
using db_props_detail::kClientWidth;
using db_props_detail::kIntervals;
using db_props_detail::kTabLeft;
using db_props_detail::kTabTop;
using db_props_detail::kTabWidth;
using db_props_detail::Page;

// The order matters: the page frames must exist before the build methods put controls into them,
// and ApplyTexts comes last because it dereferences those controls.
DBProps::DBProps(QWidget* parent) : ProtocolDialog(parent), c_(std::make_unique<DBPropsControls>()) {
  setObjectName(QStringLiteral("DBProps"));
  resize(ui::twipsToPixelsX(kClientWidth), ui::twipsToPixelsY(kClientHeight));
  DBPropsControls& c = *c_;
  c.MainTab = new ui::TabStrip(this);
  c.MainTab->setObjectName(QStringLiteral("MainTab"));
  c.MainTab->setDrawBase(true);
  c.MainTab->setExpanding(false);
  SetTwipsGeometry(c.MainTab, kTabLeft, kTabTop, kTabWidth, 330);
  c.UsersFrame = Page(this, "UsersFrame");
  c.LoginFrame = Page(this, "LoginFrame");
  c.StatFrame = Page(this, "StatFrame");
  c.CodeFrame = Page(this, "CodeFrame");
  c.AdvFrame = Page(this, "AdvFrame");
  c.ubFrame = Page(this, "ubFrame");

  auto button = [this](const char* name, int left) {
    auto* b = new ui::CommandButton(QString(), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    SetTwipsGeometry(b, left, kClientHeight - 495, 1215, 375);
    return b;
  };
  // The lefts come to 3915, 5250 and 6585. With a width of 1215 the buttons stand 120 apart, and
  // the last ends at 7800, level with the right edge of the tab strip.
  c.OkButt = button("OkButt", kClientWidth - 3 * 1335);
  c.ApplyButt = button("ApplyButt", kClientWidth - 2 * 1335);
  c.HelpButt = button("HelpButt", kClientWidth - 1335);
  c.OkButt->onClick = [this] { OkClick(); };
  c.ApplyButt->onClick = [this] { ApplyClick(); };
  c.HelpButt->onClick = [this] { HelpClick(); };
  c.MainTab->onClick = [this] { TabSwitch(); };

  BuildUsersPage();
  BuildOtherPages();
  ApplyTexts();
}

// Defined here because the header only declares DBPropsControls, and unique_ptr needs the complete
// type to delete it.
DBProps::~DBProps() = default;

void DBProps::BuildOtherPages() {
  DBPropsControls& c = *c_;
  // Login options: each edit goes into the in-memory head at once.
  for (int i = 0; i < 2; ++i) {
    c.lCheck[i] = new ui::CheckBox(QString(), c.LoginFrame);
    c.lCheck[i]->setObjectName(QStringLiteral("lCheck(%1)").arg(i));
    SetTwipsGeometry(c.lCheck[i], 240, 240 + i * 360, 6000, 285);
    static constexpr const char* kKeys[2] = {"login_show_always", "login_hide_list"};
    c.lCheck[i]->onClick = [this, i] {
      // LoadLoginPage sets the boxes under filling_. Without this test a mere load could write the
      // head: a stored 5 is shown as 1 and would be stored back as 1.
      if (filling_) return;
      ParSet(Eng().HeadData.props, kKeys[i], std::to_string(c_->lCheck[i]->Value()));
    };
  }
  c.lLab = new ui::Label(QString(), c.LoginFrame);
  c.lLab->setObjectName(QStringLiteral("lLab(0)"));
  SetTwipsGeometry(c.lLab, 240, 1080, 6000, 255);
  c.lText = new ui::TextBox(c.LoginFrame);
  c.lText->setObjectName(QStringLiteral("lText(0)"));
  SetTwipsGeometry(c.lText, 240, 1380, 7000, 315);
  c.lText->onChange = [this] {
    if (filling_) return;
    // The greeting is kept as code-page bytes, not as Unicode; LoadLoginPage converts it back
    // through the current code page.
    ParSet(Eng().HeadData.props, "login_greeting", platform::codepage::B(c_->lText->text()));
  };
  c.lPreviewButt = new ui::CommandButton(QString(), c.LoginFrame);
  c.lPreviewButt->setObjectName(QStringLiteral("lPreviewButt"));
  SetTwipsGeometry(c.lPreviewButt, 240, 1860, 1815, 375);
  c.lPreviewButt->onClick = [this] { PreviewLogin(); };

  BuildStatPage();

  // Backup settings.
  c.BackCheck1 = new ui::CheckBox(QString(), c.CodeFrame);
  c.BackCheck1->setObjectName(QStringLiteral("BackCheck1"));
  SetTwipsGeometry(c.BackCheck1, 240, 240, 7000, 285);
  c.BackCheck1->onClick = [this] {
    if (!filling_) Eng().HeadData.backupOnOpen = static_cast<int16_t>(c_->BackCheck1->Value());
  };
  c.BackLab1 = new ui::Label(QString(), c.CodeFrame);
  c.BackLab1->setObjectName(QStringLiteral("BackLab1"));
  SetTwipsGeometry(c.BackLab1, 240, 720, 2400, 255);
  c.BackCombo1 = new ui::ComboBox(c.CodeFrame);
  c.BackCombo1->setObjectName(QStringLiteral("BackCombo1"));
  SetTwipsGeometry(c.BackCombo1, 2700, 680, 2000, 315);
  for (const char* item : {"5 minutes", "10 minutes", "30 minutes", "60 minutes", "Never!"})
    c.BackCombo1->AddItem(QString::fromLatin1(item));
  c.BackCombo1->onClick = [this] {
    if (filling_) return;
    const int i = c_->BackCombo1->ListIndex();
    // The list position picks the minutes, so the items above must keep the order of kIntervals:
    // position 2 stores 30, position 4 stores 0. The range test covers a list with nothing
    // selected.
    if (i >= 0 && i < 5) Eng().HeadData.backupInterval = kIntervals[i];
  };

  // Database-wide switches.
  c.NoAutoUpdateCheck = new ui::CheckBox(QString(), c.AdvFrame);
  c.NoAutoUpdateCheck->setObjectName(QStringLiteral("NoAutoUpdateCheck"));
  SetTwipsGeometry(c.NoAutoUpdateCheck, 240, 240, 7000, 285);
  c.NoAutoUpdateCheck->onClick = [this] {
    if (!filling_) ParSet(Eng().HeadData.props, "norealtimeupdate", std::to_string(c_->NoAutoUpdateCheck->Value()));
  };
  c.NoMessagesCheck = new ui::CheckBox(QString(), c.AdvFrame);
  c.NoMessagesCheck->setObjectName(QStringLiteral("NoMessagesCheck"));
  SetTwipsGeometry(c.NoMessagesCheck, 240, 600, 7000, 285);
  c.NoMessagesCheck->onClick = [this] {
    if (!filling_) ParSet(Eng().HeadData.props, "nomessages", std::to_string(c_->NoMessagesCheck->Value()));
  };
  c.CheckButt = new ui::CommandButton(QString(), c.AdvFrame);
  c.CheckButt->setObjectName(QStringLiteral("CheckButt"));
  c.CheckButt->setAutoDefault(false);
  SetTwipsGeometry(c.CheckButt, 240, 1200, 3600, 375);
  c.CheckButt->onClick = [] { RunIntegrityCheck(); };
  c.RestoreButt = new ui::CommandButton(QString(), c.AdvFrame);
  c.RestoreButt->setObjectName(QStringLiteral("RestoreButt"));
  c.RestoreButt->setAutoDefault(false);
  SetTwipsGeometry(c.RestoreButt, 240, 1680, 3600, 375);
  // The program ends after a restore; the dialog ends first, and its opener takes the
  // program's closing road once the dialog is gone.
  c.RestoreButt->onClick = [this] {
    // The callback only sets a flag, because the dialog is still running inside this click. If the
    // user declines the restore, the flag stays false and the dialog stays open.
    RunFolderRestore({}, [this] { endProgram_ = true; });
    if (!endProgram_) return;
    // This way out skips SaveDatabase on purpose: the restore has closed the store, so there is no
    // open file left to take the head.
    ended_ = true;
    Finish(true);
  };
  BuildBarPage();
}

void DBProps::ApplyTexts() {
  DBPropsControls& c = *c_;
  setWindowTitle(txtGet(400));
  c.OkButt->setCaption(txtGet(3));
  c.ApplyButt->setCaption(txtGet(9));
  c.HelpButt->setCaption(txtGet(5));
  c.lCheck[0]->setText(txtGet(2542, 0));
  c.lCheck[1]->setText(txtGet(2542, 1));
  c.lLab->setCaption(txtGet(2542, 2));
  c.lPreviewButt->setCaption(txtGet(2542, 3));
  c.BackCheck1->setText(txtGet(422, 0));
  c.BackLab1->setCaption(txtGet(422, 1));
  c.NoAutoUpdateCheck->setText(txtGet(307, 0));
  c.NoMessagesCheck->setText(txtGet(307, 1));
  c.CheckButt->setCaption(txtGet(439, 4));
  c.RestoreButt->setCaption(txtGet(439, 5));
}

// Runs for a showing of the dialog and rebuilds everything that depends on the mode. Tabs come
// first, then the page contents, and the selected page last.
void DBProps::Init() {
  DBPropsControls& c = *c_;
  Engine& e = Eng();
  saved_ = false;
  ended_ = false;
  bool ok = false;
  int mode = Mode().toInt(&ok);
  // A mode that is no number or lies outside 1 to 3 becomes 1. It is also written back, because
  // HelpClick reads Mode() again to choose its topic.
  if (!ok || mode < 1 || mode > 3) {
    mode = 1;
    SetMode(QStringLiteral("1"));
  }
  setWindowTitle(txtGet(400));
  {
    // Removing and adding tabs can move the selection. With switching_ set, TabSwitch ignores that
    // and does not act on a half-built strip or ask the question of the advanced page.
    QScopedValueRollback<bool> quiet(switching_, true);
    while (c.MainTab->count() > 0) c.MainTab->removeTab(0);
  }
  c.ApplyButt->setEnabled(false);
  c.MainTab->show();
  barMode_ = false;
  {
    QScopedValueRollback<bool> quiet(switching_, true);
    if (mode == 1) {
      FillUserGroupTree();
      c.MainTab->AddTab(QStringLiteral("users"), txtGet(2440));
      c.MainTab->AddTab(QStringLiteral("login"), txtGet(2540));
    } else if (mode == 2) {
      c.MainTab->AddTab(QStringLiteral("stat"), txtGet(430));
      c.MainTab->AddTab(QStringLiteral("security"), txtGet(420));
      c.MainTab->AddTab(QStringLiteral("advanced"), txtGet(437));
    } else {
      barMode_ = true;
      c.MainTab->AddTab(QStringLiteral("ub"), txtGet(1400));
      setWindowTitle(txtGet(1400));
      // Apply does nothing but redraw a bar in the main window, so it is enabled only in mode 3,
      // and there only for bar 0.
      c.ApplyButt->setEnabled(EditedBarIndex == 0);
      c.MainTab->hide();
      // Without the tab strip the page takes its place.
      SetTwipsGeometry(c.ubFrame, kTabLeft + 30, kTabTop, db_props_detail::kPageWidth, db_props_detail::kPageHeight);
    }
  }
  if (mode == 3) ListButtons();
  if (mode == 1) {
    // Selects the first group by its id, not by its position: a first group with id 7 has the key
    // "grou7". With no groups at all the key falls back to "grou1".
    c.ugList->setSelectedKey(QStringLiteral("grou%1").arg(e.groupCount > 0 ? e.Groups[0].id : 1));
    SetG(0);
    LoadLoginPage();
  }
  {
    // The handlers of these controls write into the head; filling_ keeps the loading from storing
    // the shown values back as if the user had edited them.
    QScopedValueRollback<bool> fill(filling_, true);
    c.NoAutoUpdateCheck->setValue(ccTextToNumber(ParGet(e.HeadData.props, "norealtimeupdate")) != 0 ? 1 : 0);
    // Only the value 1 silences information boxes and marks the caption: any other stored
    // value leaves the box clear, so it shows what the database does.
    c.NoMessagesCheck->setValue(ccTextToNumber(ParGet(e.HeadData.props, "nomessages")) == 1 ? 1 : 0);
    c.BackCheck1->setValue(e.HeadData.backupOnOpen != 0 ? 1 : 0);
    c.statMap.fill(Qt::white);
    c.StatInfo->setPixmap(QPixmap::fromImage(c.statMap));
    c.StatText->clear();
    c.StatLab2->setCaption(QString());
    // Another stored interval leaves the list as it is.
    for (int i = 0; i < 5; ++i)
      if (e.HeadData.backupInterval == kIntervals[i]) c.BackCombo1->setListIndex(i);
  }
  {
    QScopedValueRollback<bool> quiet(switching_, true);
    // The first tab is selected with TabSwitch muted, and the call below then runs it once,
    // whether or not the strip reported a change.
    c.MainTab->setSelectedIndex(0);
  }
  TabSwitch();
}

void DBProps::LoadLoginPage() {
  DBPropsControls& c = *c_;
  const std::string& props = Eng().HeadData.props;
  QScopedValueRollback<bool> fill(filling_, true);
  c.lCheck[0]->setValue(ParGetNum(props, "login_show_always") != 0 ? 1 : 0);
  c.lCheck[1]->setValue(ParGetNum(props, "login_hide_list") != 0 ? 1 : 0);
  c.lText->setText(platform::codepage::Current().ToQString(ParGet(props, "login_greeting")));
}

QString DBProps::SelectedTabKey() const { return c_->MainTab->TabKey(c_->MainTab->SelectedIndex()); }

// Also runs when code moves the selection, unless switching_ is set. The question for the advanced
// page comes before the pages are hidden, so the previous page stays visible behind the box.
void DBProps::TabSwitch() {
  if (switching_) return;
  DBPropsControls& c = *c_;
  const QString key = SelectedTabKey();
  if (key == QLatin1String("advanced") && ShowMessageBox(txtGet(437, 1), kMbWarning | kMbYesNoCancel) != kIdYes) {
    // Selecting the first tab runs the switch again.
    c.MainTab->setSelectedIndex(0);
    return;
  }
  for (QWidget* page : {c.AdvFrame, c.StatFrame, c.CodeFrame, c.UsersFrame, c.LoginFrame, c.ubFrame}) page->hide();
  QWidget* shown = nullptr;
  if (key == QLatin1String("users")) shown = c.UsersFrame;
  else if (key == QLatin1String("login")) shown = c.LoginFrame;
  else if (key == QLatin1String("stat")) shown = c.StatFrame;
  else if (key == QLatin1String("security")) shown = c.CodeFrame;
  else if (key == QLatin1String("advanced")) shown = c.AdvFrame;
  else if (key == QLatin1String("ub")) shown = c.ubFrame;
  if (shown != nullptr) {
    shown->show();
    shown->raise();
  }
  // The bar page is filled again on showing, so its fields match the item selected in the list.
  if (shown == c.ubFrame) ShowSelectedButton();
}

void DBProps::PreviewLogin() {
  std::string name, password;
  RunLoginDialog(name, password);
}

// The head and forms reach the file only while its head passes the check of the
// current format: a file of another version is never written by this dialog. The check
// is the one that changes nothing (the other one may start an upgrade).
DBProps::SaveResult DBProps::SaveDatabase() {
  Engine& e = Eng();
  // Without an open store there is nothing to write; this is reported apart from a failed head
  // check because OkClick shows a box for that one only.
  if (e.NoDatabaseOpen || !e.storeOpen()) return SaveResult::kNoFile;
  if (e.neCheckFileHead(true, std::string()) != 1) return SaveResult::kHeadFailed;
  // The database's own bar is kept in the head.
  if (barMode_ && EditedBarIndex == 0 && Bar() != nullptr) BarToHead(*Bar(), e.HeadData);
  // Both writes are tried before the results are joined, so a failed head write does not keep the
  // forms from being written.
  const bool head = e.neSaveHead();
  const bool forms = e.neSaveAllFR();
  return head && forms ? SaveResult::kSaved : SaveResult::kWriteFailed;
}

// The dialog finishes whatever the save returned. The main window is laid out again even after a
// failed save, because the edits are already in effect in memory.
void DBProps::OkClick() {
  const SaveResult result = SaveDatabase();
  saved_ = result == SaveResult::kSaved;
  // The edits stay in memory; the user is told that the file did not take them.
  if (result == SaveResult::kHeadFailed) ShowMessageBox(txtGet(1068, 1), kMbWarning);
  ended_ = true;
  Finish(true);
  RelayoutMainWindow();
}

void DBProps::RelayoutMainWindow() {
  MainForm* window = MainForm::Instance();
  if (!window) return;
  // The database's bar and the switches edited here change what the main window shows.
  if (barMode_ && EditedBarIndex == 0) window->RedrawButtonBar(0);
  window->Form_OnSize(false);
}

void DBProps::CancelClick() {
  // A running defragmentation is asked to stop; the window stays.
  if (Defragmenting()) {
    StatDefragClick();
    return;
  }
  saved_ = SaveDatabase() == SaveResult::kSaved;
  ended_ = true;
  Finish(false);
  if (saved_) RelayoutMainWindow();
}

void DBProps::ApplyClick() {
  // The main window shows the bar as it stands now.
  if (MainForm* window = MainForm::Instance()) window->RedrawButtonBar(EditedBarIndex);
}

void DBProps::HelpClick() {
  const QString mode = Mode();
  ShowHelpTopic(mode == QLatin1String("2") ? "dbprops.htm" : mode == QLatin1String("3") ? "toolbar.htm" : "users.htm");
}

void ShowDBProps(int mode) {
  auto* dialog = new DBProps(CHosts().mainWindow ? CHosts().mainWindow() : nullptr);
  // Set before the dialog runs, since Init reads the index for the Apply button and Bar uses it to
  // find the bar. The clamp keeps it within the three bars 0 to 2.
  if (MainForm* window = MainForm::Instance()) dialog->EditedBarIndex = std::clamp<int16_t>(window->ButtonsEditorBar, 0, 2);
  // The guarded pointer turns null if the dialog is destroyed while it is showing, for instance
  // along with its parent. The flag is then not read, and deleting null does nothing.
  QPointer<ProtocolDialog> guard(dialog);
  ActTextTrigger(guard, QString::number(mode));
  // Read before the delete, because the flag lives in the dialog.
  const bool endProgram = guard && dialog->EndProgramRequested();
  delete guard.data();
  if (!endProgram) return;
  // After a folder restore the database is closed: the program leaves through its usual
  // closing steps, so that the next start opens the file with its new tree.
  if (Hosts().showNoDbView) Hosts().showNoDbView();
  if (ProgramCloseHost* host = GetProgramCloseHost()) host->CloseProgram();
}

}  // namespace qen
