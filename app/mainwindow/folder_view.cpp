// Showing a folder: frSetRoot and its helpers (table sheet, record counter, folder page,
// record choice), the grid's columns and cells, the record bar and the info strip.
#include <QScopedValueRollback>
#include <QScrollBar>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/status_bar.h"
#include "app/engine/engine.h"
#include "app/engine/folder_tree_view.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/formula/conversions/number_text.h"
#include "app/mainwindow/caption_bars.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/mainwindow/main_window_hosts.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/controls.h"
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

QString ColumnCaption(int32_t formId, int32_t fieldId) {
  if (fieldId == -3) return QString();
  if (fieldId == -2 || fieldId == -60) return txtGet(12, 4).isEmpty() ? QStringLiteral("Name") : txtGet(12, 4);
  if (const UserForm* form = FindUserForm(formId)) {
    if (const FormElement* el = FindFormElement(*form, fieldId)) return Text(el->name);
  }
  return QString::number(fieldId);
}

// The grid's columns from a sheet's settings text (used while no table-sheet module is
// registered): the listed columns in their order with their widths.
void ApplySheetColumns(ui::RecordGrid& grid, const std::string& sheet) {
  grid.setRedraw(false);
  grid.removeAllColumns();
  const int32_t formId = Num(sheet, "ts_form_id");
  const int n = Num(sheet, "ts_col_n");
  for (int i = 0; i < n && i < 512; ++i) {
    const std::string idText = ParGet(sheet, "ts_col_id" + std::to_string(i));
    if (idText.empty()) continue;
    const int32_t fieldId = static_cast<int32_t>(ccTextToNumber(idText));
    const int column = grid.addColumn(QString::number(fieldId), ColumnCaption(formId, fieldId));
    int32_t width = Num(sheet, "ts_col_width" + std::to_string(fieldId));
    if (width < 120) width = fieldId == -3 ? 300 : 1500;
    grid.setColumnWidthTwips(column, width);
  }
  grid.setStretchLastColumn(true);
  grid.setRedraw(true);
}

// The record's title: the value of its form's main field.
QString RecordTitle(const DbRecord& record) {
  const UserForm* form = FindUserForm(record.formId);
  if (form == nullptr) return QString();
  int32_t field = form->mainFieldId;
  if (field <= 0) {
    for (const FormElement& el : form->elements) {
      if (el.kind == 2) {
        field = el.id;
        break;
      }
    }
  }
  return field > 0 ? Text(FieldValueText(record, field, false, false, std::string())) : QString();
}

}  // namespace folder_view_detail

std::string MainForm::frGetRootTableSheet(RootRecord& folder) {
  using namespace folder_view_detail;
  const DatabaseHead& h = Eng().HeadData;
  if (folder.sheetId >= 1 && folder.sheetId <= 999) {
    const int index = FindSheetByForm(folder.sheetId);
    folder.sheetId = Num(h.sheets[static_cast<size_t>(index)], "ts_id");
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
    ShowMessageBox(txtGet(557, 1), 48);
    return;
  }
  if (WindowHosts().frCommitMainEdits) WindowHosts().frCommitMainEdits(*this);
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
    ShowMessageBox(txtGet(2397, 1), 64);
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
  SecondListShown = false;
  NoRecordList = noList || e.RootNow.recordIds.empty();
  if (NoRecordList || e.GetFolderAccess(e.RootNow, -1, 0) < 1) {
    NoRecordList = true;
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
          for (int32_t id : e.RootNow.recordIds) {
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
  c.DebugLab->setText(QStringLiteral("RootNow ID=%1").arg(folderId));
  UpdateStatusBar();
  frSetRecCountLabel();
  c.MainGrid->refresh();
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
  c.MainGrid->removeAllRows();
  c.MainGrid->removeAllColumns();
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
  if (WindowHosts().frClearForm) WindowHosts().frClearForm(*this);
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
  if (WindowHosts().tsSet) {
    WindowHosts().tsSet(*c.MainGrid, sheet);
  } else {
    ApplySheetColumns(*c.MainGrid, sheet);
  }
  c.MainGrid->Tag = QString::fromStdString(sheet);
  ui::MenuArray* sheets = c.array("mnuLV_TS");
  sheets->item(0)->setVisible(true);
  TraceLog(1, QStringLiteral("frSetRoot K1"));
  c.MainGrid->setRecordRows(e.RootNow.recordIds);
  frSetRecCountLabel();
}

void MainForm::FillMainGridRows(int first, int last) {
  using namespace folder_view_detail;
  ui::RecordGrid& grid = *c_->MainGrid;
  if (WindowHosts().tsFillRows) {
    WindowHosts().tsFillRows(grid, first, last);
    return;
  }
  Engine& e = Eng();
  for (int row = first; row <= last && row < grid.rowCount(); ++row) {
    if (row < 0 || grid.isRowFilled(row)) continue;
    DbRecord record;
    e.neLoadYqRec(grid.rowRecordId(row), record, false);
    for (int col = 0; col < grid.columnCount(); ++col) {
      const int32_t fieldId = grid.columnKey(col).toInt();
      QString text;
      if (fieldId == -2 || fieldId == -60) {
        text = folder_view_detail::RecordTitle(record);
      } else if (fieldId > 0) {
        text = Text(FieldValueText(record, fieldId, false, false, std::string()));
      }
      grid.setCell(row, col, text);
    }
    grid.setRowFilled(row, true);
  }
}

void MainForm::frRefreshRoot() { frSetRoot(Eng().RootNow.id, 0, false); }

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

void MainForm::frSetRecord(int32_t recordId) {
  Engine& e = Eng();
  MainFormControls& c = *c_;
  if (recordId <= 0) return;
  e.neLoadYqRec(recordId, e.RecordNow, false);
  FormRecordID = recordId;
  FormFormI = e.FindFormIndex(e.RecordNow.formId);
  ParSet(LastRecordOfFolder, std::to_string(e.RootNow.id), std::to_string(recordId));
  const int row = c.MainGrid->findRecordRow(recordId);
  if (row >= 0 && c.MainGrid->currentRow() != row) {
    QScopedValueRollback<bool> guard(settingRoot_, true);
    c.MainGrid->setCurrentRow(row);
    c.MainGrid->selectRange(row, row);
  }
  if (WindowHosts().frSetRecord) {
    WindowHosts().frSetRecord(*this, recordId);
  } else {
    DrawRecordFields();
  }
  frDrawRecordBar();
  FillAttachmentsMenu();
  frSetRecCountLabel();
}

// Without the forms module the form area lists the shown record's fields.
void MainForm::DrawRecordFields() {
  if (WindowHosts().frSetRecord) return;
  const Engine& e = Eng();
  ui::PictureBox& pic = *c_->MainPic;
  pic.Cls();
  if (e.RecordNow.id <= 0 || NoRecordList) return;
  const UserForm* form = FindUserForm(e.RecordNow.formId);
  double y = 300;
  if (form != nullptr) {
    for (const FormElement& el : form->elements) {
      if (el.kind != 2 && el.kind != 4 && el.kind != 5 && el.kind != 6) continue;
      pic.PrintTextAt(300, y, folder_view_detail::Text(el.name) + ":", Rgb(90, 90, 90));
      const QString value = folder_view_detail::Text(FieldValueText(e.RecordNow, el.id, false, false, std::string()));
      pic.PrintTextAt(2400, y, value.left(200), Rgb(0, 0, 0));
      y += 330;
    }
  }
  pic.update();
}

void MainForm::frDrawRecordBar() {
  MainFormControls& c = *c_;
  const Engine& e = Eng();
  ui::PictureBox& bar = *c.RecordBarPic;
  if (bar.width() <= 0) return;
  QString icon = "form";
  QString title;
  if (e.RecordNow.id > 0) {
    title = folder_view_detail::RecordTitle(e.RecordNow);
    if (const UserForm* form = FindUserForm(e.RecordNow.formId)) {
      if (title.isEmpty()) title = folder_view_detail::Text(form->name);
    }
  }
  frDrawBar(bar, ui::pixelsToTwipsY(bar.height()), ui::pixelsToTwipsX(bar.width()), Rgb(240, 240, 240),
            title.section('\n', 0, 0), icon, 0, QStringLiteral("recbar"), -1);
  bar.update();
}

void MainForm::frDrawInfoStrip() {
  MainFormControls& c = *c_;
  const Engine& e = Eng();
  ui::PictureBox& strip = *c.RootInfPic;
  if (strip.width() <= 0 || e.RootNow.id <= 0) return;
  int32_t colour = e.RootNow.color;
  if (colour <= 0) colour = Rgb(226, 232, 244);
  QString caption = folder_view_detail::Text(e.RootNow.name);
  const QString info = folder_view_detail::Text(ParGet(e.RootNow.props, "info"));
  if (!info.isEmpty()) caption += "  -  " + info;
  frDrawBar(strip, ui::pixelsToTwipsY(strip.height()), ui::pixelsToTwipsX(strip.width()), colour, caption,
            folder_view_detail::Text(e.RootNow.icon.empty() ? std::string("xxxxxx") : e.RootNow.icon), 0, QString(), -1);
  strip.update();
}

void MainForm::frDrawFolderPage() {
  MainFormControls& c = *c_;
  Engine& e = Eng();
  ui::PictureBox& page = *c.RootsPic;
  page.Cls();
  if (folder_view_detail::Num(e.RootNow.props, "root_content_type") == 1) {
    c.RootWB->show();
    return;
  }
  c.RootWB->hide();
  if (e.GetFolderAccess(e.RootNow, -1, 0) < 1 && e.RootNow.id > 0) {
    page.PrintTextAt(600, 600, txtGet(330), Rgb(200, 0, 0));
    page.update();
    return;
  }
  QString message = folder_view_detail::Text(ParGet(e.RootNow.props, "root_norecmsg"));
  if (message.isEmpty()) message = txtGet(620).isEmpty() ? QStringLiteral("This folder holds no records.") : txtGet(620);
  const double w = page.TextWidth(message);
  const double midX = ui::pixelsToTwipsX(page.width()) / 2.0;
  const double midY = ui::pixelsToTwipsY(page.height()) / 2.0;
  page.PrintTextAt(midX - w / 2, midY - 15 * 15, message, Rgb(120, 120, 120));
  const QString second = txtGet(620, 1);
  if (!second.isEmpty()) page.PrintTextAt(midX - page.TextWidth(second) / 2, midY + 3 * 15, second, Rgb(150, 150, 150));
  page.update();
}

void MainForm::frUpdateFolderMenus() {
  MainFormControls& c = *c_;
  const Engine& e = Eng();
  const bool inBin = e.RootNow.id == e.HeadData.recycleBinId;
  ui::MenuArray* acts = c.array("mnuRootAct");
  acts->item(6)->setVisible(inBin);
  acts->item(5)->setVisible(!inBin);
  acts->item(1)->setEnabled(!inBin);
}

void MainForm::UpdateFolderEmptyState() { qen::UpdateFolderEmptyState(Eng().RootNow); }

}  // namespace qen
