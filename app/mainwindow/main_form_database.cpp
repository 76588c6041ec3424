// Opening and closing a database in the main window, the work view after an open, the
// wiring of the controls' events and the engine hosts that the main window fills.
#include <QApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QPointer>

#include "app/core/fonts.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/settings.h"
#include "app/commands/commands_hosts.h"
#include "app/commands/main_window_states.h"
#include "app/core/conversions/number_text.h"
#include "app/commands/dialog_state.h"
#include "app/commands/folder_picker.h"
#include "app/core/status_bar.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/queries.h"
#include "app/layout/slide_form.h"
#include "app/core/property_string.h"
#include "app/mainwindow/folder_tree_view.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/runforms/form_host.h"
#include "app/runforms/part_tabs.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_list.h"
#include "platform/ui/menus.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/units.h"

namespace qen {

void MainForm::OpenDatabase(const std::string& path, bool chosen) {
  Engine& e = Eng();
  if (!e.NoDatabaseOpen) CommitFormEdits();
  if (path.empty() || chosen) {
    // The engine asks for the file when none is given; a cancelled dialog, the database
    // already open or a file that is gone leaves everything as it was.
    const bool wasOpen = !e.NoDatabaseOpen;
    if (!e.neOpenDatabase(path, false) && wasOpen && !e.NoDatabaseOpen) return;
  } else {
    e.neLoadDB(path, false);
  }
  if (e.NoDatabaseOpen) {
    ShowNoDbView();
    return;
  }
  // The engine asks for the work view through its host; a second call does no harm when
  // another subsystem prepared it already.
  if (c_->MainList->NodeCount() == 0) PrepareWorkMode();
}

bool MainForm::CloseDatabase() {
  Engine& e = Eng();
  if (e.NoDatabaseOpen) return true;
  CommitFormEdits();
  e.neSaveAll();
  if (!e.neCloseDB()) return false;
  e.RootNow.id = -1;
  ShowNoDbView();
  return true;
}

void MainForm::PrepareWorkMode() {
  // Nothing of the previous database's form survives: no form index, no scrolled surface.
  FormFormI = -1;
  // Table sheets chosen for folders while connected belong to that connection: the folder
  // ids of the next one (another share, perhaps) need not name the same folders.
  ClientSheetChoices.clear();
  c_->HScroll1->setValue(0);
  c_->VScroll1->setValue(0);
  // The commands' work view builds the tree, shows the first folder and lays out.
  qen::PrepareWorkMode();
  if (Eng().RootNow.id <= 0 || Eng().RootNow.id == kTopFolderId) {
    NoRecordList = true;
    Form_OnSize(false);
  }
}

void MainForm::WireControls() {
  MainFormControls& c = *c_;
  WireSplitters();
  WireTree();
  WireHtmlViews();
  WireResultLists();
  WireButtonBars();
  c.MainGrid.whenBuilt([this](ui::RecordGrid* grid) {
    grid->setFillCallback([this](ui::RecordGrid&, int first, int last) { FillMainGridRows(first, last); });
    grid->setAutoDrag(true);
    // A right click outside the selection offers the folder's commands and leaves the
    // selection alone; one on the selection offers the record commands for it.
    grid->setRightPressKeepsSelection(true);
    connect(grid, &ui::RecordGrid::rowChanged, this, [this](int position) { MainGrid_RowChanged(position); });
    // The grid moves its current row before it widens the selection (a Shift or Ctrl click,
    // Shift with the arrow keys): the record commands' captions follow the selection itself.
    connect(grid->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { OnlyOneRecSelected(false); });
    connect(grid, &ui::RecordGrid::keyDown, this, [this](int vk, int shift) { MainGrid_KeyDown(vk, shift); });
    connect(grid, &ui::RecordGrid::headerClicked, this, [this](int column) { MainGrid_HeaderClicked(column); });
    // Files and text dropped on the grid are for the record it shows.
    connect(grid, &ui::RecordGrid::dataDropped, this,
            [this](const QMimeData* data, int, double, double) {
              if (data != nullptr) HandleDroppedData(*data, false, QStringLiteral("mainlist"));
            });
    connect(grid, &ui::RecordGrid::columnMoved, this,
            [this](int column, int position, bool*) { MainGrid_ColumnMoved(column, position); });
    connect(grid, &ui::RecordGrid::columnResized, this,
            [this](int column, double width) { MainGrid_ColumnResized(column, width); });
    connect(grid, &ui::RecordGrid::rowChanging, this, [grid](int position, bool* cancel) {
      if (grid->rowType(position) != ui::RowType::Record) *cancel = true;
    });
    connect(grid, &ui::RecordGrid::mouseUp, this, [this](int button, int, double x, double y) {
      if (button != 2) return;
      const ui::RecordGrid::HitResult hit = c_->MainGrid->hitTest(x, y);
      if (hit.area == ui::RecordGrid::AreaCells && hit.row >= 0 && c_->MainGrid->isRowSelected(hit.row)) {
        PopUpRecordMenu(false);
      } else {
        PopUpMnuFolder(false);
      }
    });
  });

  // The column-heading sort popup: two entries that store their word.
  auto* sortPopup = new ui::Menu(QStringLiteral("Sort"), this);
  sortPopup->setParent(this);
  sortPopup->qmenu()->setObjectName("mnuSortPopup");
  ui::MenuEntry* az = sortPopup->addEntry(txtGet(491).isEmpty() ? QStringLiteral("Sort A to Z") : txtGet(491));
  az->action()->setObjectName("mnuSortAZ");
  az->onClick = [sortPopup] { sortPopup->Tag = QStringLiteral("az"); };
  ui::MenuEntry* za = sortPopup->addEntry(txtGet(491, 1).isEmpty() ? QStringLiteral("Sort Z to A") : txtGet(491, 1));
  za->action()->setObjectName("mnuSortZA");
  za->onClick = [sortPopup] { sortPopup->Tag = QStringLiteral("za"); };
  c.menus["mnuSortPopup"] = sortPopup;

  // The developer panel.
  c.DebugCloseButt->onClick = [this] { SetDeveloperMode(false); };
  for (int i = 0; i < 2; ++i) c.DebugCheck[i]->onClick = [this, i] { DebugCheck_Click(i); };
  c.DebugDragLab->onMouseDown = [this](int, int, double x, double y) { DebugDragLab_MouseDown(x, y); };
  c.DebugDragLab->installEventFilter(this);
  c.ubPic[0]->setFocusPolicy(Qt::ClickFocus);
  c.ubPic[0]->installEventFilter(this);
  c.ccErrButt[0]->onClick = [this] { ccErrButt_Click(0); };
  c.ccErrButt[1]->onClick = [this] { ccErrButt_Click(1); };
  c.animTimer->onTimer = [this] { animTimer_Timer(); };
  c.SecTimer->onTimer = [this] {
    CheckOpenAttachments();
    // A timer table or network role changed by a dialog is seen within a second.
    UpdateIdleTimers();
  };
  // The keep-alive of a shared database goes through the network layer's entry.
  c.NetTimer->onTimer = [] {
    if (Eng().NetMode != 0 && WindowHosts().netKeepAlive) WindowHosts().netKeepAlive();
  };
  c.TimersTimer->onTimer = [this] { TimersTimer_Timer(QDateTime::currentDateTime()); };
  c.BackupTimer->onTimer = [this] { BackupTimer_Timer(); };
  c.PopupClickTimer->onTimer = [this] { PopupClickTimer_Timer(); };
  c.RecRefreshLab->onClick = [this] {
    if (Eng().RecordNow.id > 0) frSetRecord(Eng().RecordNow.id);
  };
  connect(c.RootsPic, &ui::PictureBox::resized, this, [this] {
    if (!Eng().NoDatabaseOpen && NoRecordList) frDrawFolderPage();
  });
  connect(c.RootInfPic, &ui::PictureBox::resized, this, [this] {
    if (!Eng().NoDatabaseOpen) frDrawInfoStrip();
  });
  connect(c.RecordBarPic, &ui::PictureBox::resized, this, [this] { frDrawRecordBar(); });
  connect(c.RecLinkPic, &ui::PictureBox::mouseDown, this, [this](int, int, double x, double y) { RecordLinksMouse(x, y, 1); });
  connect(c.RecLinkPic, &ui::PictureBox::mouseMove, this,
          [this](int button, int, double x, double y) { RecordLinksMouse(x, y, button == 1 ? 1 : 0); });
  connect(c.RecLinkPic, &ui::PictureBox::mouseUp, this, [this](int, int, double x, double y) { RecordLinksMouse(x, y, 0); });
  connect(c.ReportPic, &ui::PictureBox::resized, this, [this] { frDrawResultsHeader(); });
  connect(c.MainPic, &ui::PictureBox::resized, this, [this] { c_->FormArea->setGeometry(c_->MainPic->rect()); });
  // The part tabs: a left press shows the part, a move hot-tracks, a right release over a
  // shown record opens the record menu.
  connect(c.FormsSwitch, &ui::PictureBox::resized, this, [this] {
    if (c_->FormsSwitch->isVisible()) runforms::DrawFormPartTabs(*c_->FormsSwitch, FormFormI, FormFormPart);
  });
  connect(c.FormsSwitch, &ui::PictureBox::mouseDown, this, [this](int button, int, double x, double y) {
    if (button != 1) return;
    const int32_t part = runforms::FormPartTabsMouse(*c_->FormsSwitch, FormFormI, FormFormPart, static_cast<int>(x),
                                                     static_cast<int>(y), true);
    if (part >= 0) frSetFormPart(part);
  });
  connect(c.FormsSwitch, &ui::PictureBox::mouseMove, this, [this](int, int, double x, double y) {
    runforms::FormPartTabsMouse(*c_->FormsSwitch, FormFormI, FormFormPart, static_cast<int>(x), static_cast<int>(y),
                                false);
  });
  // A right press on the form surface opens the record menu. The form area, its labels
  // and other passive elements let presses through to the surface, so a press on a label
  // acts on the point of the surface below it; around the form (the container) the menu
  // needs a record.
  connect(c.MainPic, &ui::PictureBox::mouseDown, this, [this](int button, int, double, double) {
    if (button == 2) PopUpRecordMenu(true);
  });
  // A click on the form surface, on a label of the form or on the record bar takes the
  // focus from the element being edited and stores what was typed there: the surface
  // takes the focus (a press on a label is a press on the surface below it), and the
  // click commits the pending edits.
  c.MainPic->setFocusPolicy(Qt::ClickFocus);
  for (ui::PictureBox* pic : {c.MainPic, c.BackPic, c.RecordBarPic})
    connect(pic, &ui::PictureBox::clicked, this, [this] { CommitFormEdits(); });
  // The record's information label on the bar is part of the bar for presses and drops.
  c.RecInfoLab->setAttribute(Qt::WA_TransparentForMouseEvents);
  c.FormArea->onRightsNote = [this](const runforms::RightsNote& note) { ShowRightsNote(note.text, note.colour); };
  connect(c.BackPic, &ui::PictureBox::mouseDown, this, [this](int button, int, double, double) {
    if (button == 2 && Eng().RecordNow.id >= 0) PopUpRecordMenu(true);
  });
  connect(c.FormsSwitch, &ui::PictureBox::mouseUp, this, [this](int button, int, double, double) {
    if (button == 2 && Eng().RecordNow.id >= 0) PopUpRecordMenu(true);
  });
  connect(c.RootInfPic, &ui::PictureBox::mouseUp, this, [this](int button, int, double x, double y) {
    RootInfPic_MouseUp(button, x / ui::kTwipsPerPixelX, y / ui::kTwipsPerPixelY);
  });
  connect(c.RootInfPic, &ui::PictureBox::doubleClicked, this, [this] { RootInfPic_DblClick(); });
  // Drops: files on the record area, records on a folder of the tree.
  c.MainList->setAcceptDrops(true);
  for (QWidget* w : {static_cast<QWidget*>(c.MainPic), static_cast<QWidget*>(c.RecordBarPic), c.MainList->viewport()}) {
    w->setAcceptDrops(true);
    w->installEventFilter(this);
  }
  platform::dialogs::SetDialogParent(this);
}


void RegisterQueryResultHosts(MainForm& window);

// The engine's upward calls that the main window answers.
void RegisterMainWindowEngineHosts(MainForm& window) {
  QPointer<MainForm> w(&window);
  RegisterQueryResultHosts(window);
  // After a database opened by any road (the window's own, an action, a client's
  // connection, the empty switch) the window shows its work view.
  // Work mode means a database is open: the flag clears first, so that the folder and
  // record it shows load as in an open database.
  Hosts().prepareWorkMode = [w](Engine& e) {
    e.NoDatabaseOpen = false;
    if (w) w->PrepareWorkMode();
  };
  // A record link: any record, picked from the shown folder on; 0 when cancelled.
  Hosts().pickRecord = [] {
    const std::string chosen = PickRecord(0, 0, std::string(), Eng().RootNow.id, false, false, std::string());
    const double id = Dialogs().SelectRootCancel == "1" ? 0 : ccTextToNumber(chosen);
    return id >= 1 && id <= 2147483647.0 ? static_cast<int32_t>(id) : 0;
  };
  Hosts().showRecordBar = [w] {
    if (w) w->frDrawRecordBar();
  };
  // The full-rights entries follow the user who logged in.
  Hosts().updateAdminMenus = [] { UpdateAdminMenus(true); };
  // The commands' work view and no-database view reach the window through these.
  CommandsHosts& ch = CHosts();
  ch.mainWindow = [w]() -> QWidget* { return w.data(); };
  ch.handleDroppedData = [w](const QMimeData& data) {
    if (w) w->HandleDroppedData(data, false, QString());
  };
  ch.clearUserBar2 = [w] {
    if (w) w->UserButtonBars[2].shown = false;
  };
  ch.loadUserButtonBar = [w] {
    if (!w) return;
    Engine& e = Eng();
    w->UserButtonBars[0] = BarFromHead(e.HeadData);
    w->RedrawButtonBar(0);
    // The folder's bar as well: the scripts of its buttons may have been edited or re-mapped.
    if (ParGetNum(e.RootNow.props, "root_content_type") != 2 && frGetRootToolbar(e.RootNow, w->UserButtonBars[1]))
      w->RedrawButtonBar(1);
  };
  ch.restoreExpandedFolders = [w] {
    if (w) w->RestoreExpandedFolders();
  };
  ch.setRoot = [w](int32_t folderId) {
    if (w && folderId > 0) w->frSetRoot(folderId, 0, false);
  };
  ch.redisplayForm = [w] {
    Engine& e = Eng();
    if (!w || e.NoDatabaseOpen) return;
    if (w->FormFormI >= 0 && w->FormFormI < e.HeadData.formCount) w->controls().FormArea->frSet(w->FormFormI);
    if (e.RootNow.id > 0) w->frSetRoot(e.RootNow.id, 0, false);
  };
  ch.updateFolderTree = [w] {
    lstUpdateList();
    if (w) w->UpdateMenusForDatabase();
  };
  ch.layOut = [w] {
    if (w) w->Form_OnSize(false);
  };
  ch.setViewMenu = [w] {
    if (w) w->SetViewMenu();
  };
  ch.setCaption = [w] {
    if (w) w->frSetCaption();
  };
  // A window never shown gets a resize with its first show (or first picture), and that resize
  // paints the status bar at the size the window shows at: painting it before is work lost.
  ch.updateStatusBar = [w] {
    if (w && !w->isVisible() && w->testAttribute(Qt::WA_PendingResizeEvent)) return;
    UpdateStatusBar();
  };
  ch.drawRecordBar = [w] {
    if (w) {
      w->DrawRecordBar();
      w->frDrawRecordBar();
    }
  };
  ch.secondListShown = [w] { return w && w->SecondListShown; };
  ch.setReport = [w](bool shown) {
    if (w) w->frSetReport(shown, true);
  };
  ch.iconList = [w]() -> const ui::ImageList* { return w ? w->controls().MenuIm.get() : nullptr; };
  // In work mode the folder tree shows the open database's own font (chosen in the designer);
  // a database that never chose one (it holds the plain default) shows the font of the
  // options, so that the user's choice there holds after a restart.
  ch.applyFolderTreeFont = [w] {
    if (!w) return;
    const FontSpec& own = Eng().HeadData.mainFont;
    ApplyFontSpec(own == FontSpec{} ? Settings().MainFont : own, w->controls().MainList);
  };
  ch.ensureIcon = [w](const QString& key) {
    if (w) w->EnsureFolderIcon(key);
  };
  ch.folderTableSheet = [w](int32_t folderId) {
    if (!w) return std::string();
    // No folder (the record picker's sheet before it lists one): the built-in list sheet,
    // without a read of a folder that is none, which would log an error and show the log.
    RootRecord folder;
    if (folderId >= kTopFolderId) Eng().neLoadRoot(folderId, folder, false, false);
    else folder.id = folderId;
    return w->frGetRootTableSheet(folder);
  };
  QHosts().setQueryButtonBar = [w](const QueryDef& query) {
    if (!w) return;
    UserButtonBar& bar = w->UserButtonBars[2];
    bar.shown = false;
    if (ParGetNum(query.props, "rep_toolbar_show") != 1) return;
    bar = ParseButtonBar(ParGet(query.props, "rep_toolbar"));
    bar.shown = true;
    w->controls().ubPic[2]->Tag = QString::number(query.id);
    w->RedrawButtonBar(2);
  };
  EngineHosts& hosts = Hosts();
  hosts.addRecentDatabase = [w](const std::string& path) {
    if (w) w->AddRecentDatabase(path);
  };
  hosts.beep = [w] {
    if (w) ++w->BeepCount;
    QApplication::beep();
  };
  hosts.updateFolderMenus = [w] {
    if (w) w->frUpdateFolderMenus();
  };
  hosts.closeDatabaseWindows = [w] {
    if (!w) return;
    // A grid not made yet holds nothing.
    if (ui::RecordGrid* grid = w->controls().MainGrid.ifBuilt()) {
      grid->removeAllRows();
      grid->removeAllColumns();
    }
    // The results hold records of the database that closes; none may outlive it, nor may
    // a result window print them again from whatever database is open next.
    w->ClearQueryResults();
    CloseResultWindows();
    // Record ids mean nothing in the next database: the browse history and the record
    // last shown in each folder start again.
    w->RecordHistory.clear();
    w->HistoryPosition = -1;
    w->LastRecordOfFolder.clear();
    // A choice still waiting for its tick was made in this database; the next one opened
    // in its place must not run it.
    w->DropPendingRequests();
    // A database's scripts may have put the window above all others; that ends with it.
    if (w->windowFlags() & Qt::WindowStaysOnTopHint) {
      const bool shown = w->isVisible();
      w->setWindowFlag(Qt::WindowStaysOnTopHint, false);
      if (shown) w->show();
    }
  };
  hosts.saveExpandedFolders = [w](Engine& e) {
    if (!w) return;
    ui::TreeView* tree = FolderTreeView();
    DatabaseHead& h = e.HeadData;
    h.expandedCount = 0;
    if (tree == nullptr) return;
    for (QTreeWidgetItemIterator it(tree); *it != nullptr && h.expandedCount < kExpandedSlots - 1; ++it) {
      if (!(*it)->isExpanded()) continue;
      const int32_t id = FolderIdOfKey(tree->KeyOf(*it));
      if (id > 0) h.expandedIds[static_cast<size_t>(h.expandedCount++)] = id;
    }
  };
}

}  // namespace qen
