// Showing a folder: frSetRoot and its helpers (table sheet, record counter, folder page,
// record choice), the grid's columns and cells, the record bar and the info strip.
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/status_bar.h"
#include "app/engine/engine.h"
#include "app/mainwindow/folder_tree_view.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/core/conversions/number_text.h"
#include "app/mainwindow/caption_bars.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/sheets/sheet_grid.h"
#include "app/sheets/sheet_groups.h"
#include "app/sheets/sheet_records.h"
#include "app/sheets/sheet_rows.h"
#include "app/runforms/form_host.h"
#include "app/runforms/part_tabs.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/colour.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_list.h"
#include "platform/ui/menus.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/units.h"

namespace qen {

using WidgetList = std::vector<QWidget*>;

namespace folder_view_detail {

QString Text(const std::string& bytes) { return platform::codepage::Current().ToQString(bytes); }
int32_t Num(const std::string& props, const std::string& key) {
  return static_cast<int32_t>(ccTextToNumber(ParGet(props, key)));
}

// Index of the sheet with the id in the head's table; -1 when none.
int FindSheetById(int32_t sheetId) {
  const DatabaseHead& h = Eng().HeadData;
  for (int i = 0; i < h.sheetCount && i < static_cast<int>(h.sheets.size()); ++i) {
    if (Num(h.sheets[static_cast<size_t>(i)], "ts_id") == sheetId) return i;
  }
  return -1;
}
int FindSheetByForm(int32_t formId) {
  const DatabaseHead& h = Eng().HeadData;
  for (int i = 0; i < h.sheetCount && i < static_cast<int>(h.sheets.size()); ++i) {
    if (Num(h.sheets[static_cast<size_t>(i)], "ts_form_id") == formId) return i;
  }
  return 0;
}

}  // namespace folder_view_detail

std::string MainForm::frGetRootTableSheet(RootRecord& folder) {
  using namespace folder_view_detail;
  const DatabaseHead& h = Eng().HeadData;
  if (folder.sheetId >= 1 && folder.sheetId <= 999) {
    const int index = FindSheetByForm(folder.sheetId);
    folder.sheetId = Num(h.sheets[static_cast<size_t>(index)], "ts_id");
  }
  if (Eng().NetMode == 2) {
    const std::string chosen = ParGet(ClientSheetChoices, "root_vs" + std::to_string(folder.id));
    if (!chosen.empty()) folder.sheetId = static_cast<int32_t>(ccTextToNumber(chosen));
  }
  if (folder.sheetId < 1) folder.sheetId = 1001;
  if (FindSheetById(folder.sheetId) < 0) folder.sheetId = 1001;
  const int index = FindSheetById(folder.sheetId);
  return index < 0 ? std::string() : h.sheets[static_cast<size_t>(index)];
}

void MainForm::frSetRoot(int32_t folderId, int32_t recordId, bool noList) {
  using namespace folder_view_detail;
  Engine& e = Eng();
  MainFormControls& c = *c_;
  TraceLog(1, QStringLiteral("frSetRoot!!!"));
  TraceLog(1, QStringLiteral("frSetRoot Begin A:%1").arg(folderId));
  if (e.NoDatabaseOpen || !e.neIsRootElement(folderId)) return;
  if (folderId == kTopFolderId) {
    ShowMessageBox(txtGet(557, 1), kMbWarning);
    return;
  }
  CommitFormEdits();
  if (e.RootNow.id != -1 && e.RootNow.id > 0) e.neSaveRoot(e.RootNow.id, e.RootNow);
  e.RecordNow.id = -1;
  TraceLog(1, QStringLiteral("frSetRoot Begin B:%1").arg(folderId));
  e.neLoadRoot(folderId, e.RootNow, false, true);
  RootRecord parent;
  e.neLoadRoot(e.RootNow.parentId, parent, false, false);
  // A hidden parent is shown first; its opening script runs once, not twice: this call
  // goes on with the parent only when the folder itself could not be shown.
  if (e.RootNow.parentId != kTopFolderId && e.GetFolderAccess(parent, -1, 0) == 0) {
    frSetRoot(e.RootNow.parentId, 0, false);
    return;
  }
  TraceLog(1, QStringLiteral("frSetRoot C"));
  EnsureFolderNode(folderId);
  frSelectRootNode(folderId);
  QScopedValueRollback<bool> filling(FillingControls, true);

  int32_t contentType = Num(e.RootNow.props, "root_content_type");
  if (contentType > 0 && !e.RootNow.recordIds.empty()) {
    ShowMessageBox(txtGet(2397, 1), kMbInformation);
    ParSet(e.RootNow.props, "root_content_type", "0");
    contentType = 0;
  }
  c.ubPic[1]->hide();
  c.ubPic[2]->hide();
  frUpdateFolderMenus();
  frArrangeFolderBars(false, false);
  TraceLog(1, QStringLiteral("frSetRoot D"));
  ui::MenuArray* sheets = c.array("mnuLV_TS");
  for (int i = sheets->UBound(); i >= 0; --i) {
    if (ui::MenuEntry* entry = sheets->item(i)) {
      entry->setChecked(false);
      if (i > 0) entry->setVisible(false);
    }
  }
  TraceLog(1, QStringLiteral("frSetRoot E"));
  frShowSecondReportList(false);
  NoRecordList = noList || e.RootNow.recordIds.empty();
  if (NoRecordList || e.GetFolderAccess(e.RootNow, -1, 0) < 1) NoRecordList = true;
  // The menus above were set before this folder's state was known.
  c.menu("mnuListView1")->setEnabled(!NoRecordList);
  if (NoRecordList) {
    ShowNoRecordList();
  } else {
    ShowRecordList();
    if (!NoRecordList) {
      // Record choice: the requested one, the last shown here, else the first readable.
      int32_t chosen = 0;
      if (recordId > 0 && e.GetRecordAccess(recordId, false, -1) >= 1 && FindRecordInFolder(recordId, e.RootNow) >= 0) {
        chosen = recordId;
      } else {
        const int32_t last = static_cast<int32_t>(ccTextToNumber(ParGet(LastRecordOfFolder, std::to_string(folderId))));
        if (last > 0 && c.MainGrid->findRecordRow(last) >= 0 && e.GetRecordAccess(last, false, -1) >= 1) {
          chosen = last;
        } else {
          TraceLog(1, QStringLiteral("frSetRoot K4"));
          // A copy of the list (shared, not copied) stays whole whatever the checks reload.
          const SharedIdList listed = e.RootNow.recordIds;
          for (int32_t id : listed) {
            if (e.GetRecordAccess(id, false, -1) >= 1) {
              chosen = id;
              break;
            }
          }
        }
      }
      if (chosen == 0) {
        frSetRoot(e.RootNow.id, 0, true);
        return;
      }
      frSetRecord(chosen);
      c.MainGrid->fillVisibleRowsNow();
    }
  }
  TraceLog(1, QStringLiteral("frSetRoot K10"));
  ShowDeveloperFolder();
  UpdateStatusBar();
  frSetRecCountLabel();
  if (Num(e.RootNow.props, "root_content_type") != 2 && frGetRootToolbar(e.RootNow, UserButtonBars[1])) {
    RedrawButtonBar(1);
    frArrangeFolderBars(false, true);
  } else if (UserButtonBars[1].count > 0) {
    // No bar for this folder (one that shows its parent's under a parent without one):
    // the bar of the folder shown before must neither show nor answer its hot keys here.
    UserButtonBars[1] = UserButtonBar{};
    RedrawButtonBar(1);
    frArrangeFolderBars(false, true);
  }
  if (ui::RecordGrid* grid = c.MainGrid.ifBuilt()) grid->refresh();  // one not made yet has nothing drawn
  // A folder page of this kind shows the results of its query in place of the records.
  if (contentType == 2) RunQuery(Num(e.RootNow.props, "root_query"), e.RecordNow.id, nullptr, true);
  Form_OnSize(false);
  if (!NoRecordList && WindowHosts().runActionFor && Num(e.RootNow.props, "root_script_run") == 1) {
    WindowHosts().runActionFor(ParGet(e.RootNow.props, "root_script"), e.RecordNow.id);
  }
  TraceLog(1, QStringLiteral("frSetRoot End:%1").arg(folderId));
}

void MainForm::ShowNoRecordList() {
  using namespace folder_view_detail;
  MainFormControls& c = *c_;
  Engine& e = Eng();
  TraceLog(1, QStringLiteral("frSetRoot H1"));
  // A grid not made yet has no rows and no columns to remove.
  if (ui::RecordGrid* grid = c.MainGrid.ifBuilt()) {
    grid->removeAllRows();
    grid->removeAllColumns();
  }
  c.entry("mnuAddFiles")->setEnabled(false);
  c.entry("mnuAddLink")->setEnabled(false);
  c.menu("mnuRecord")->setEnabled(false);
  c.entry("mnuSort")->setEnabled(false);
  for (QWidget* w : WidgetList{c.RecordBarPic, c.RecLinkPic, c.MainPic, c.HScroll1, c.VScroll1,
                                                    c.CornerPic, c.FormsSwitch}) {
    w->hide();
  }
  FormRecordID = -1;
  FormFormI = -1;
  c.FormArea->ClearRecord();
  if (!SecondListShown) {
    c.RootsPic->show();
    c.RootsPic->raise();
  }
  if (WindowHosts().runActionFor && Num(e.RootNow.props, "root_script_run") == 1) {
    WindowHosts().runActionFor(ParGet(e.RootNow.props, "root_script"), e.RecordNow.id);
  }
  if (Num(e.RootNow.props, "root_content_type") == 1) frShowRootHtml();
  Form_OnSize(false);
}

void MainForm::ShowRecordList() {
  using namespace folder_view_detail;
  MainFormControls& c = *c_;
  Engine& e = Eng();
  TraceLog(1, QStringLiteral("frSetRoot H2"));
  c.RootsPic->hide();
  c.entry("mnuAddFiles")->setEnabled(true);
  c.entry("mnuAddLink")->setEnabled(true);
  c.menu("mnuRecord")->setEnabled(true);
  c.entry("mnuSort")->setEnabled(true);
  c.RecordBarPic->show();
  c.MainPic->show();
  c.FormsSwitch->hide();
  std::string sheet = frGetRootTableSheet(e.RootNow);
  if (!e.RecordsShown) {
    ParSet(sheet, "ts_col_n", "1");
    ParSet(sheet, "ts_col_id0", "-60");
  }
  // Columns, look, sort order and groups come from the folder's table sheet.
  // The grid reads the list while rows load; a shared copy outlives a reload of the folder.
  const SharedIdList listed = e.RootNow.recordIds;
  tsShowRecords(*c.MainGrid, sheet, listed);
  ui::MenuArray* sheets = c.array("mnuLV_TS");
  sheets->item(0)->setVisible(true);
  // The folder's own sheet is offered and ticked, whatever form it belongs to.
  const int32_t shown = tsFindSheetById(e.HeadData.sheets.data(), e.HeadData.sheetCount, e.RootNow.sheetId);
  if (ui::MenuEntry* entry = shown >= 0 ? sheets->item(shown) : nullptr) {
    entry->setVisible(true);
    entry->setChecked(true);
  }
  TraceLog(1, QStringLiteral("frSetRoot K1"));
  frSetRecCountLabel();
}

void MainForm::FillMainGridRows(int first, int last) { tsFillRowRange(*c_->MainGrid, first, last); }

void MainForm::frRefreshRoot() { frSetRoot(Eng().RootNow.id, 0, false); }

void MainForm::frShowFormAgain() {
  const Engine& e = Eng();
  if (e.NoDatabaseOpen || e.RecordNow.id == -1) return;
  FormFormI = e.FindFormIndex(e.RecordNow.formId);
  if (FormFormI >= 0) c_->FormArea->frSet(FormFormI);
  frSetRecord(e.RecordNow.id, true);
}

void MainForm::ShowRightsNote(const std::string& text, int32_t colour) {
  MainFormControls& c = *c_;
  // The form area tells the note of the record it shows; only the record the window shows
  // as its current one has it on the bar.
  const DbRecord* shown = c.FormArea->Record();
  if (shown == nullptr || shown->id != Eng().RecordNow.id) return;
  ui::Label& note = *c.RecInfoLab;
  // The note keeps its right edge on the bar, where the layout put it, as its text changes.
  const int right = note.x() + note.width();
  note.setCaption(platform::codepage::Current().ToQString(text));
  QPalette palette = note.palette();
  palette.setColor(QPalette::WindowText, ui::toQColor(colour));
  note.setPalette(palette);
  note.adjustSize();
  note.move(right - note.width(), (c.RecordBarPic->height() - note.height()) / 2);
  note.show();
}

void MainForm::frSetRecCountLabel() {
  const Engine& e = Eng();
  const RootRecord& f = e.RootNow;
  QString text;
  QPalette palette = c_->RecNLab->palette();
  if (f.state != 0) {
    text = txtGet(253);
    palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
  } else if (!f.recordIds.empty()) {
    const QString counts = e.RecordNow.id == -1
                               ? QString::number(f.recordIds.size())
                               : QStringLiteral("%1/%2").arg(FindRecordInFolder(e.RecordNow.id, f) + 1).arg(f.recordIds.size());
    text = txtGet(90, 1) + " " + counts + ", " + txtGet(90) + " " + QString::number(f.subFolderIds.size());
    palette.setColor(QPalette::WindowText, QColor(0, 0, 0));
  } else {
    text = txtGet(90) + " " + QString::number(f.subFolderIds.size());
    palette.setColor(QPalette::WindowText, QColor(0, 0, 0));
  }
  c_->RecNLab->setPalette(palette);
  c_->RecNLab->setText(text);
  c_->RecNLab->adjustSize();
  c_->RecNLab->move(qMax(0, c_->BackPic->width() - c_->RecNLab->width() - 5), c_->RecNLab->y());
}

void MainForm::frSetRecord(int32_t recordId, bool stayInFolder) {
  Engine& e = Eng();
  MainFormControls& c = *c_;
  // Ids 1 to 3 are the database head, the forms and the top folder.
  if (recordId < 4 || e.NoDatabaseOpen) return;
  // The record shown so far keeps what was typed into it before another takes its place.
  CommitFormEdits();
  // The folder is shown again once the control that asked (a grid moving its current
  // row, a tree, a script) has finished its own event.
  auto refuse = [this](const QString& text) {
    ShowMessageBox(text, kMbWarning);
    QTimer::singleShot(0, this, [this] {
      if (!Eng().NoDatabaseOpen) frRefreshRoot();
    });
  };
  if (!e.neIsRecordElement(recordId)) {
    refuse(txtGet(555, 2));
    return;
  }
  // Every road that shows a record comes here: a record the user may not see shows
  // nothing of itself.
  if (e.GetRecordAccess(recordId, false, -1) < 1) {
    refuse(txtGet(258));
    return;
  }
  DbRecord record;
  e.neLoadYqRec(recordId, record, false);
  // A record listed by the shown folder stays there: the recycle bin lists records whose
  // folder field still names the folder they came from.
  if (!stayInFolder && record.folderId != e.RootNow.id && FindRecordInFolder(recordId, e.RootNow) < 0 &&
      record.folderId > 0 && e.neIsRootElement(record.folderId)) {
    frSetRoot(record.folderId, recordId, false);
    return;
  }
  e.RecordNow = std::move(record);
  FormRecordID = recordId;
  FormFormI = e.FindFormIndex(e.RecordNow.formId);
  // The record's own folder remembers it, and so does the folder shown when it lists the
  // record (the recycle bin); a folder shown meanwhile that does not list it (results shown
  // in place) keeps the record it showed last.
  if (e.RecordNow.folderId > 0) ParSet(LastRecordOfFolder, std::to_string(e.RecordNow.folderId), std::to_string(recordId));
  if (e.RootNow.id != e.RecordNow.folderId && FindRecordInFolder(recordId, e.RootNow) >= 0)
    ParSet(LastRecordOfFolder, std::to_string(e.RootNow.id), std::to_string(recordId));
  const int row = c.MainGrid->findRecordRow(recordId);
  if (row >= 0 && c.MainGrid->currentRow() != row) {
    QScopedValueRollback<bool> guard(settingRoot_, true);
    c.MainGrid->setCurrentRow(row);
    c.MainGrid->selectRange(row, row);
  }
  // The history: a record reached through the history keeps the entries after it.
  if (HistoryEntry(HistoryPosition) != recordId) {
    if (HistoryPosition + 1 < static_cast<int32_t>(RecordHistory.size())) RecordHistory.resize(static_cast<size_t>(HistoryPosition + 1));
    RecordHistory.push_back(recordId);
    if (RecordHistory.size() > 64) RecordHistory.erase(RecordHistory.begin());
    HistoryPosition = static_cast<int32_t>(RecordHistory.size()) - 1;
  }
  c.FormArea->ShowRecord(&e.RecordNow);
  ShowDeveloperRecord();
  FormFormPart = static_cast<int16_t>(c.FormArea->FormFormPart());
  DrawPartTabs();
  frDrawRecordBar();
  FillAttachmentsMenu();
  FillRecordLinksMenu();
  FillMainFieldMenu();
  frSetRecCountLabel();
  // The sheets of the shown record's form are offered too; those of other forms stay as
  // they are.
  ui::MenuArray& sheets = *c.array("mnuLV_TS");
  for (int i = sheets.LBound(); i <= sheets.UBound(); ++i) {
    ui::MenuEntry* entry = sheets.item(i);
    if (entry == nullptr) continue;
    const std::string tag = platform::codepage::Current().FromQString(entry->Tag);
    if (ccTextToNumber(ParGet(tag, "ts_form_id")) == e.RecordNow.formId) entry->setVisible(true);
  }
  OnlyOneRecSelected(false);
}

void MainForm::CommitFormEdits() {
  runforms::FormHost* host = c_->FormArea;
  if (host != nullptr && host->Record() != nullptr) host->CommitPendingEdits();
  // What was changed in the shown record is written before anything else reads or
  // replaces it (the engine writes only a held, changed record).
  Engine& e = Eng();
  if (!e.NoDatabaseOpen && e.RecordNow.id > 0) {
    const DbRecord source = e.RecordNow;
    e.neSaveYqRec(host, source, e.RecordNow);
  }
}

void MainForm::DrawPartTabs() {
  MainFormControls& c = *c_;
  const Engine& e = Eng();
  const UserForm* form = FormFormI >= 0 && FormFormI < kMaxForms ? &e.FormTable[static_cast<size_t>(FormFormI) + 1] : nullptr;
  // A form of one part shows no tabs.
  const bool tabs = !NoRecordList && FormRecordID > 0 && form != nullptr && form->sheetCount >= 2;
  if (tabs != c.FormsSwitch->isVisible()) {
    c.FormsSwitch->setVisible(tabs);
    frArrangeContentArea();
  }
  c.FormsSwitch->Tag = QStringLiteral("-1");
  if (tabs) runforms::DrawFormPartTabs(*c.FormsSwitch, FormFormI, FormFormPart);
}

void MainForm::frSetFormPart(int32_t part) {
  MainFormControls& c = *c_;
  if (c.FormArea->Record() == nullptr) return;
  CommitFormEdits();
  c.FormArea->SetFormPart(part);
  FormFormPart = static_cast<int16_t>(c.FormArea->FormFormPart());
  DrawPartTabs();
}

void MainForm::frDrawFolderPage() {
  MainFormControls& c = *c_;
  Engine& e = Eng();
  ui::PictureBox& page = *c.RootsPic;
  if (!page.isVisible()) {
    page.update();
    return;
  }
  page.Cls();
  // With no user logged in every folder counts as readable.
  const bool readable = e.GetFolderAccess(e.RootNow, -1, 0) >= 1;
  const double w = page.ScaleWidth();
  const double h = page.ScaleHeight();
  const double px = page.unitsPerPixel();
  if (readable) {
    if (folder_view_detail::Num(e.RootNow.props, "root_content_type") == 1) {
      c.RootWB->setVisible(!SecondListShown);
      page.update();
      return;
    }
    const QString own = folder_view_detail::Text(ParGet(e.RootNow.props, "root_norecmsg"));
    auto centred = [&](const QString& text, double y) { page.PrintTextAt((w - page.TextWidth(text)) / 2, y, text, -1); };
    if (own.isEmpty()) {
      centred(txtGet(620), h / 2 - 15 * px);
      centred(txtGet(620, 1), h / 2 + 3 * px);
    } else {
      centred(own, h / 2 - 15 * px);
    }
    if (ui::HtmlView* view = c.RootWB.ifBuilt()) view->hide();  // one not made yet is hidden
    page.update();
    return;
  }
  // The folder is closed to this user: a framed panel with a lock, a title, a red
  // message, and the folder's information text under it.
  if (ui::HtmlView* view = c.RootWB.ifBuilt()) view->hide();
  const double x0 = w / 2 - 150 * px;
  const double y0 = h / 2 - 50 * px;
  page.Box(x0 - 15 * px, y0 - 5 * px, x0 + 315 * px, y0 + 14 * px, Rgb(230, 230, 230), true);
  page.Box(x0 - 15 * px, y0 - 5 * px, x0 + 315 * px, y0 + 95 * px, Rgb(200, 200, 200));
  if (c.MenuIm != nullptr && c.MenuIm->contains(QStringLiteral("lock")))
    page.DrawPixmap(c.MenuIm->pixmap(QStringLiteral("lock")), x0 - 13 * px, y0 - 3 * px);
  page.PrintTextAt(x0 + 4 * px, y0 - 1 * px, txtGet(253, 1), Rgb(0, 0, 0));
  const QString refusal = txtGet(254, 2);
  page.PrintTextAt(x0 + (300 * px - page.TextWidth(refusal)) / 2, y0 + 45 * px, refusal, Rgb(255, 0, 0));
  const QString info = txtGet(253, 4) + QStringLiteral("\r\n") + folder_view_detail::Text(ParGet(e.RootNow.props, "info"));
  {
    QPainter painter(&page.image());
    painter.setFont(page.font());
    painter.setPen(Qt::black);
    const QRect block(page.toPixelX(x0 - 15 * px), page.toPixelY(y0 + 100 * px), 330,
                      std::max(0, page.image().height() - page.toPixelY(y0 + 100 * px)));
    painter.drawText(block, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, QString(info).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  }
  page.update();
}

void MainForm::frUpdateFolderMenus() {
  MainFormControls& c = *c_;
  const Engine& e = Eng();
  const bool inBin = e.RootNow.id == e.HeadData.recycleBinId;
  // The table sheets list the folder's records: nothing to choose or arrange without them.
  c.menu("mnuListView1")->setEnabled(!NoRecordList);
  ui::MenuArray& acts = *c.array("mnuRootAct");
  // The commands on the folder itself are reached through the folder's info strip and
  // tree; the menu keeps its separators. Emptying the recycle bin has no other road, so
  // it stays offered inside the bin.
  for (int i = 1; i <= 5; ++i) acts.item(i)->setVisible(false);
  acts.item(5)->setEnabled(false);
  acts.item(0)->setVisible(true);
  acts.item(6)->setVisible(inBin);
  // Sorting needs two sub-folders: with fewer the entries are off and out of sight.
  const bool sortable = e.RootNow.subFolderIds.size() > 1;
  c.array("mnuSubRoot")->item(0)->setVisible(true);
  for (int i = 0; i <= 1; ++i) c.array("mnuSubRootSort")->item(i)->setEnabled(sortable);
  c.menu("mnuSubRootMenu")->setEnabled(sortable);
  c.menu("mnuSubRootMenu")->setVisible(sortable);
}

void MainForm::UpdateFolderEmptyState() { qen::UpdateFolderEmptyState(Eng().RootNow); }

}  // namespace qen
