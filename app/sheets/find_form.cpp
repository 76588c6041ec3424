/*
 * Runs the dialog that searches the records for a text and lists the hits in a grid. Init sets the
 * folder, text and form choices and has to come before the dialog is shown; the first activation
 * then lays the grid out by the results sheet. StartButt_Click collects the settings and hands
 * RunFind two callbacks, one adding a row per hit and one deciding whether to go on. The caption
 * of the start button is the running flag, and hidden_ stops a search when the dialog is closed.
 * The rows found can be opened, copied to a report list or shown under an edited sheet.
 */
#include "app/sheets/find_form.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QShowEvent>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/object_lists.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/sheets/sheet_defaults.h"
#include "app/sheets/sheet_dialog_support.h"
#include "app/sheets/sheet_grid.h"
#include "app/sheets/sheet_groups.h"
#include "app/sheets/sheet_records.h"
#include "app/sheets/sheet_rows.h"
#include "app/sheets/ts_form.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/units.h"

namespace qen {

namespace find_form_detail {

// Wide enough for "Records found: 1000" in the languages' texts.
constexpr int kFoundLabelWidth = 2700;

// Negative sizes become 0, so a very small window gives empty controls and not inverted
// rectangles.
QRect Rect(int left, int top, int width, int height) { return QRect(left, top, std::max(0, width), std::max(0, height)); }
// The edge just past the rectangle; QRect::right() would give one less.
int Right(const QRect& r) { return r.x() + r.width(); }

// The sheet the results are shown by: the database's "Search Results" sheet, or its
// defaults when the database has none.
std::string ResultsSheet() {
  const DatabaseHead& h = Eng().HeadData;
  const int32_t i = tsFindSheetById(h.sheets.data(), h.sheetCount, kSearchResultsSheetId);
  if (i >= 0) return h.sheets[static_cast<size_t>(i)];
  std::string sheet;
  std::string name = "Search Results";
  tsSetDefaults(sheet, -1, kSearchResultsSheetId, 3, name);
  return sheet;
}

}  // namespace find_form_detail

// Works in twips without touching a control. The buttons are chained from the right edge: for a
// width of 8070, CancelButt starts at 8070 - 200 - 1215 = 6655, HelpButt at 5240 and StartButt at
// 3105. Rectangles of controls inside a frame are relative to that frame.
FindFormGeometry FindFormLayout(int width, int height, int gridTop, int frameHeight) {
  using find_form_detail::Rect;
  using find_form_detail::Right;
  using find_form_detail::kFoundLabelWidth;
  FindFormGeometry g;
  int y = height - 375 - 80;
  // In a low window the button row stops at the grid's top, so it does not climb over the fields
  // above; the grid's height is then 0 through Rect.
  if (y < gridTop) y = gridTop;
  g.CancelButt = Rect(width - 200 - 1215, y, 1215, 375);
  g.HelpButt = Rect(g.CancelButt.x() - 200 - 1215, y, 1215, 375);
  g.StartButt = Rect(g.HelpButt.x() - 200 - 1935, y, 1935, 375);
  g.FindGrid = Rect(120, gridTop, 0, y - gridTop - 80);
  g.ReportButt = Rect(120, y, 2055, 375);
  g.WhatText = Rect(1200, 120, width - 1200 - 200, 285);
  g.Frame1 = Rect(120, 480, width - 200 - 120, 615);
  g.FindFrame1 = Rect(120, 1200, g.Frame1.width(), frameHeight);
  // Set here because Frame1, which gives the width, is worked out after the grid.
  g.FindGrid.setWidth(g.Frame1.width());
  // The 1400 left free holds the two folder buttons with their gaps, 140 + 375 + 100 + 615 = 1230.
  // At a window width of 8070 the frame is 7750 wide and this field 5150.
  g.FolderText = Rect(1200, 360, g.Frame1.width() - 1200 - 1400, 285);
  g.FolderButt = Rect(Right(g.FolderText) + 140, 360, 375, 285);
  g.FolderButt2 = Rect(Right(g.FolderButt) + 100, 360, 615, 285);
  g.FormsCombo = Rect(1200, 840, Right(g.FolderButt2) - 1200, 315);
  g.FieldsCombo = Rect(1200, 1320, g.FormsCombo.width(), 315);
  g.FindNLab = Rect(Right(g.FindGrid) - kFoundLabelWidth - 100, gridTop - 255, kFoundLabelWidth, 255);
  return g;
}

// The pointers do not own the controls; their Qt parents delete them. gridTop and frameHeight are
// twips that Init works out and Form_Resize passes to the layout.
struct FindForm::Controls {
  ui::Label* FindLab1 = nullptr;
  ui::TextBox* WhatText = nullptr;
  ui::Frame* Frame1 = nullptr;
  ui::CheckBox* WholeCheck = nullptr;
  ui::CheckBox* CaseCheck = nullptr;
  ui::CheckBox* SubDirCheck = nullptr;
  ui::Frame* FindFrame1 = nullptr;
  ui::Label* FolderLab = nullptr;
  ui::TextBox* FolderText = nullptr;
  ui::CommandButton* FolderButt = nullptr;
  ui::CommandButton* FolderButt2 = nullptr;
  ui::Label* FindLab2 = nullptr;
  ui::ComboBox* FormsCombo = nullptr;
  ui::Label* FindLab4 = nullptr;
  ui::ComboBox* FieldsCombo = nullptr;
  ui::Label* FindILab = nullptr;
  ui::Label* FindNLab = nullptr;
  ui::RecordGrid* FindGrid = nullptr;
  ui::CommandButton* ReportButt = nullptr;
  ui::CommandButton* StartButt = nullptr;
  ui::CommandButton* HelpButt = nullptr;
  ui::CommandButton* CancelButt = nullptr;
  int gridTop = 3360;
  int frameHeight = 1815;
};

FindForm::FindForm(QWidget* parent) : QDialog(parent), c_(std::make_unique<Controls>()) {
  setObjectName(QStringLiteral("FindForm"));
  setWindowTitle(Caption(450, 0));
  resize(ui::twipsRect(0, 0, 8070, 6015).size());
  Controls& c = *c_;
  auto named = [](QWidget* w, const char* name, QRect where) {
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(where);
  };
  auto label = [&](QWidget* parent, const char* name, const QString& caption, QRect where) {
    auto* l = new ui::Label(caption, parent);
    named(l, name, where);
    return l;
  };
  auto button = [&](QWidget* parent, const char* name, const QString& caption, QRect where) {
    auto* b = new ui::CommandButton(caption, parent);
    named(b, name, where);
    // In a QDialog an auto-default button is pressed by Enter. Enter in WhatText already starts
    // the search through returnPressed, so a button must not react to it as well.
    b->setAutoDefault(false);
    return b;
  };
  c.FindLab1 = label(this, "FindLab1", Caption(450, 1), ui::twipsRect(120, 120, 1695, 255));
  c.WhatText = new ui::TextBox(this);
  named(c.WhatText, "WhatText", ui::twipsRect(1200, 120, 5655, 285));
  c.Frame1 = new ui::Frame(Caption(450, 2), this);
  named(c.Frame1, "Frame1", ui::twipsRect(120, 480, 6735, 615));
  c.WholeCheck = new ui::CheckBox(Caption(450, 3), c.Frame1);
  named(c.WholeCheck, "WholeCheck", ui::twipsRect(120, 240, 1695, 255));
  c.CaseCheck = new ui::CheckBox(Caption(450, 4), c.Frame1);
  named(c.CaseCheck, "CaseCheck", ui::twipsRect(1680, 240, 2055, 255));
  c.SubDirCheck = new ui::CheckBox(Caption(455, 5), c.Frame1);
  named(c.SubDirCheck, "SubDirCheck", ui::twipsRect(3840, 240, 2775, 255));
  c.FindFrame1 = new ui::Frame(Caption(455, 0), this);
  named(c.FindFrame1, "FindFrame1", ui::twipsRect(120, 1200, 6735, 1815));
  c.FolderLab = label(c.FindFrame1, "FolderLab", Caption(455, 4), ui::twipsRect(120, 360, 1095, 255));
  c.FolderText = new ui::TextBox(c.FindFrame1);
  named(c.FolderText, "FolderText", ui::twipsRect(1200, 360, 4215, 285));
  // The folder is held as an id in the "Tag" property and the text only displays it, so typing
  // here would not change where the search looks.
  c.FolderText->setReadOnly(true);
  c.FolderButt = button(c.FindFrame1, "FolderButt", QStringLiteral("..."), ui::twipsRect(5520, 360, 375, 300));
  c.FolderButt2 = button(c.FindFrame1, "FolderButt2", QStringLiteral("ROOT"), ui::twipsRect(6000, 360, 615, 300));
  c.FindLab2 = label(c.FindFrame1, "FindLab2", Caption(455, 1), ui::twipsRect(120, 840, 1815, 255));
  c.FormsCombo = new ui::ComboBox(c.FindFrame1);
  named(c.FormsCombo, "FormsCombo", ui::twipsRect(1200, 840, 5415, 315));
  c.FindLab4 = label(c.FindFrame1, "FindLab4", Caption(455, 3), ui::twipsRect(120, 1320, 975, 255));
  c.FieldsCombo = new ui::ComboBox(c.FindFrame1);
  named(c.FieldsCombo, "FieldsCombo", ui::twipsRect(1200, 1320, 5415, 315));
  using find_form_detail::kFoundLabelWidth;
  c.FindILab = label(this, "FindILab", Caption(469, 1), ui::twipsRect(120, 3120, 2295, 255));
  c.FindNLab = label(this, "FindNLab", QString(), ui::twipsRect(6855 - kFoundLabelWidth, 3120, kFoundLabelWidth, 255));
  c.FindNLab->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  c.FindGrid = new ui::RecordGrid(this);
  named(c.FindGrid, "FindGrid", ui::twipsRect(120, 3360, 6735, 1695));
  c.ReportButt = button(this, "ReportButt", Caption(459, 0), ui::twipsRect(120, 5160, 2055, 375));
  // Stays disabled until a search has left at least one row.
  c.ReportButt->setEnabled(false);
  c.StartButt = button(this, "StartButt", Caption(465, 0), ui::twipsRect(2280, 5160, 1935, 375));
  c.HelpButt = button(this, "HelpButt", Caption(5, 0), ui::twipsRect(4320, 5160, 1215, 375));
  c.CancelButt = button(this, "CancelButt", Caption(4, 0), ui::twipsRect(5640, 5160, 1215, 375));
  c.SubDirCheck->setValue(1);
  c.WhatText->setTextValue(QString());

  c.StartButt->onClick = [this] { StartButt_Click(); };
  c.CancelButt->onClick = [this] { CancelButt_Click(); };
  c.ReportButt->onClick = [this] { ReportButt_Click(); };
  c.FolderButt->onClick = [this] { FolderButt_Click(); };
  c.FolderButt2->onClick = [this] { FolderButt2_Click(); };
  c.HelpButt->onClick = [this] { HelpButt_Click(); };
  c.FormsCombo->onClick = [this] { FormsCombo_Click(); };
  connect(c.WhatText, &QLineEdit::returnPressed, this, [this] { StartButt_Click(); });
  connect(c.FindGrid, &QAbstractItemView::doubleClicked, this, [this] { FindGrid_DblClick(); });
  connect(c.FindGrid, &ui::RecordGrid::keyDown, this, [this](int key, int) {
    if (key == 13) FindGrid_EnterKey();
  });
  connect(c.FindGrid, &ui::RecordGrid::mouseDown, this, [this](int button, int, double, double) {
    if (button == 2) FindGrid_RightButton();
  });
  setTabOrder(c.WhatText, c.WholeCheck);
  setTabOrder(c.WholeCheck, c.CaseCheck);
  setTabOrder(c.CaseCheck, c.SubDirCheck);
  setTabOrder(c.SubDirCheck, c.FolderText);
  setTabOrder(c.FolderText, c.FolderButt);
  setTabOrder(c.FolderButt, c.FolderButt2);
  setTabOrder(c.FolderButt2, c.FormsCombo);
  setTabOrder(c.FormsCombo, c.FieldsCombo);
  setTabOrder(c.FieldsCombo, c.ReportButt);
  setTabOrder(c.ReportButt, c.StartButt);
  setTabOrder(c.StartButt, c.HelpButt);
  setTabOrder(c.HelpButt, c.CancelButt);
}

FindForm::~FindForm() = default;

ui::RecordGrid& FindForm::Grid() const { return *c_->FindGrid; }

// The caption is the only record of a running search: setting the stop caption starts this state,
// and putting the start caption back asks the search to end. The two texts must therefore differ
// in each language.
bool FindForm::Searching() const { return c_->StartButt->Caption() == Caption(465, 1); }

// A folder id that is not a root element falls back to the top folder. The text "[skip]" leaves
// the search text as it was.
void FindForm::Init(int32_t folderId, const QString& text) {
  Controls& c = *c_;
  Engine& e = Eng();
  const int32_t folder = e.neIsRootElement(folderId) ? folderId : kTopFolderId;
  c.FolderText->setProperty("Tag", QString::number(folder));
  c.FolderText->setTextValue(platform::codepage::Current().ToQString(FolderPathShown(folder)));
  if (text != QLatin1String("[skip]")) c.WhatText->setTextValue(text);
  c.FormsCombo->Clear();
  c.FormsCombo->AddItem(Caption(460, 0), 0);
  const std::vector<ObjectListEntry> forms = ListedForms();
  for (const ObjectListEntry& f : forms) c.FormsCombo->AddItem(platform::codepage::Current().ToQString(f.text), f.id);
  const int listed = static_cast<int>(forms.size());
  // The form choice is shown for two or more forms, or when the list holds only its all-forms
  // entry. With exactly one form that form is chosen, its row is hidden and the field row moves
  // up, which shortens the frame by the row distance: 1815 - 480 = 1335.
  if (listed >= 2 || c.FormsCombo->ListCount() < 2) {
    // With no form at all the all-forms entry stays chosen.
    c.FormsCombo->setListIndex(0);
    c.frameHeight = 1815;
  } else {
    c.FormsCombo->setListIndex(1);
    c.FormsCombo->hide();
    c.FindLab2->hide();
    c.FieldsCombo->move(c.FieldsCombo->x(), c.FormsCombo->y());
    c.frameHeight = 1335;
  }
  c.FindNLab->setCaption(QString());
  // The frame starts at 1200, so this leaves 105 below it and 255 for the label row. It gives 3375
  // with the form row and 2895 without.
  c.gridTop = 1305 + c.frameHeight + 255;
  c.FindLab4->move(c.FindLab4->x(), c.FieldsCombo->y());
  c.FindNLab->move(c.FindNLab->x(), ui::twipsToPixelsY(c.gridTop - 255));
  c.FindILab->move(c.FindILab->x(), ui::twipsToPixelsY(c.gridTop - 255));
  // Makes the next activation lay out the grid again.
  FirstActivate = true;
  Form_Resize();
}

// Does its work once per Init. Showing the dialog again must not repeat tsSet, which would empty
// the grid.
void FindForm::Form_Activate() {
  if (!FirstActivate) return;
  tsSet(*c_->FindGrid, find_form_detail::ResultsSheet());
  FirstActivate = false;
  c_->WhatText->setFocus();
}

// Turns the window size into twips, asks FindFormLayout and converts each rectangle back to
// pixels.
void FindForm::Form_Resize() {
  const Controls& c = *c_;
  const FindFormGeometry g = FindFormLayout(width() * ui::kTwipsPerPixelX, height() * ui::kTwipsPerPixelY, c.gridTop,
                                            c.frameHeight);
  auto place = [](QWidget* w, const QRect& r) { w->setGeometry(ui::twipsRect(r.x(), r.y(), r.width(), r.height())); };
  place(c.StartButt, g.StartButt);
  place(c.HelpButt, g.HelpButt);
  place(c.CancelButt, g.CancelButt);
  place(c.ReportButt, g.ReportButt);
  place(c.FindGrid, g.FindGrid);
  place(c.WhatText, g.WhatText);
  place(c.Frame1, g.Frame1);
  place(c.FindFrame1, g.FindFrame1);
  place(c.FolderText, g.FolderText);
  place(c.FolderButt, g.FolderButt);
  place(c.FolderButt2, g.FolderButt2);
  place(c.FormsCombo, g.FormsCombo);
  // The vertical place is read from the control and not from the layout, because Init may have
  // moved the field row up; the layout's fixed 1320 would undo that.
  place(c.FieldsCombo, QRect(g.FieldsCombo.x(), ui::pixelsToTwipsY(c.FieldsCombo->y()), g.FieldsCombo.width(), 315));
  place(c.FindNLab, g.FindNLab);
  c.FindILab->move(c.FindILab->x(), c.FindNLab->y());
}

// Without a particular form there are no fields to choose from, so the list holds just the entry
// with -1 and is disabled. That is the same value StartButt_Click uses when no field is selected.
void FindForm::FormsCombo_Click() {
  Controls& c = *c_;
  c.FieldsCombo->Clear();
  c.FieldsCombo->AddItem(Caption(460, 0), -1);
  if (c.FormsCombo->ListIndex() <= 0) {
    c.FieldsCombo->setEnabled(false);
    c.FieldsCombo->setListIndex(0);
    return;
  }
  c.FieldsCombo->setEnabled(true);
  FillFieldCombo(*c.FieldsCombo, c.FormsCombo->ItemData(c.FormsCombo->ListIndex()), true, true, -1, false);
  c.FieldsCombo->setListIndex(c.FieldsCombo->ListCount() - 1);
}

void FindForm::StartButt_Click() {
  Controls& c = *c_;
  // The button also stops a search. A click during one only puts the caption back; the progress
  // callback then finds Searching() false and ends RunFind, and the first call does the tidying
  // up.
  if (Searching()) {
    c.StartButt->setCaption(Caption(465, 0));
    return;
  }
  if (c.WhatText->Text().isEmpty()) return;
  // The grid needs its columns before rows go in, so a search started before the first activation
  // lays it out now.
  if (FirstActivate) Form_Activate();
  FindSettings s;
  s.fieldId = c.FieldsCombo->ListIndex() >= 0 ? c.FieldsCombo->ItemData(c.FieldsCombo->ListIndex()) : -1;
  // The list carries form ids while the search wants a position in the form table; -1 stands for
  // all forms.
  s.formIndex = c.FormsCombo->ListIndex() <= 0 ? -1 : Eng().FindFormIndex(c.FormsCombo->ItemData(c.FormsCombo->ListIndex()));
  s.caseSensitive = c.CaseCheck->Value() != 0;
  s.subFolders = c.SubDirCheck->Value() != 0;
  s.wholeWord = c.WholeCheck->Value() != 0;
  s.folderId = static_cast<int32_t>(ccTextToNumber(c.FolderText->property("Tag").toString()));
  s.text = c.WhatText->Text();
  settings_ = s;

  ui::RecordGrid& grid = *c.FindGrid;
  grid.removeAllRows();
  tsForgetRows(grid);
  c.FindNLab->setCaption(QString());
  c.StartButt->setCaption(Caption(465, 1));
  grid.setRedraw(false);
  // The form can be destroyed while RunFind is at work. This pointer then turns null, and the code
  // after the search must not touch the form or its controls.
  QPointer<FindForm> self(this);
  int hits = 0;
  RunFind(
      s,
      [&](const DbRecord& record) {
        tsAddRecordRow(grid, record.id);
        tsRefreshRecordRow(grid, record, -1);
        // The cap counts the records found, not the heading row.
        if (++hits >= kMaxFindResults) {
          ShowMessageBox(FillPlaceholder(txtGet(467, 0), QStringLiteral("1000")), kMbWarning);
          if (self) c.StartButt->setCaption(Caption(465, 0));
          return false;
        }
        return true;
      },
      [&](int64_t n, const std::string& folderName) {
        // self is tested first because hidden_ and Searching() read the form. Returning false ends
        // the search.
        if (!self || hidden_ || !Searching()) return false;
        c.FindILab->setCaption(Caption(469, 2) + QString::number(n));
        if (Hosts().setProgress)
          Hosts().setProgress(static_cast<int32_t>((n % 1000) / 10), std::to_string(n) + " - " + folderName);
        // Tested again because the form's state can change during the hook call.
        return self && !hidden_ && Searching();
      });
  if (!self) return;
  // Painting was switched off before the search, so it has to be switched on again on each path
  // where the form still exists.
  grid.setRedraw(true);
  grid.refresh();
  c.FindNLab->setCaption(Caption(469, 0) + QString::number(grid.rowCount()));
  c.StartButt->setCaption(Caption(465, 0));
  if (Hosts().setProgress) Hosts().setProgress(200, std::string());
  c.ReportButt->setEnabled(grid.rowCount() >= 1);
}

// Copies the rows found into a report list in their present order. Nothing happens when the host
// has no such list or does not open one.
void FindForm::ReportButt_Click() {
  const std::vector<int32_t> ids = tsGetAllRecordIds(*c_->FindGrid, false);
  if (!SheetHostTable().openReportList) return;
  ui::RecordGrid* list = SheetHostTable().openReportList(Caption(469, 3), "find");
  if (!list) return;
  // The sheet comes before the rows, since laying a grid out empties it; the host is told of the
  // change once the list is filled.
  tsSet(*list, find_form_detail::ResultsSheet());
  tsFillGridInOrder(*list, ids, static_cast<int32_t>(ids.size()), true);
  if (SheetHostTable().reportListChanged) SheetHostTable().reportListChanged();
}

void FindForm::FolderButt_Click() {
  if (!SheetHostTable().pickFolder) return;
  const int32_t current = static_cast<int32_t>(ccTextToNumber(c_->FolderText->property("Tag").toString()));
  const int32_t chosen = SheetHostTable().pickFolder(current);
  // A negative answer means no folder was chosen, and the present one stays.
  if (chosen < 0) return;
  // The id and the shown path have to change together, because the search reads only the id.
  c_->FolderText->setProperty("Tag", QString::number(chosen));
  c_->FolderText->setTextValue(platform::codepage::Current().ToQString(FolderPathShown(chosen)));
}

void FindForm::FolderButt2_Click() {
  c_->FolderText->setProperty("Tag", QString::number(kTopFolderId));
  c_->FolderText->setTextValue(platform::codepage::Current().ToQString(FolderPathShown(kTopFolderId)));
}

void FindForm::HelpButt_Click() {
  if (Hosts().showHelpTopic) Hosts().showHelpTopic("search.htm");
}

void FindForm::FindGrid_DblClick() {
  const int32_t id = tsGetRecordNowId(*c_->FindGrid);
  if (id > 0 && SheetHostTable().openRecordWindow) SheetHostTable().openRecordWindow(id);
}

void FindForm::FindGrid_EnterKey() {
  bool flagA = false;
  tsOnRowChange(*c_->FindGrid, flagA, false, false);
}

void FindForm::FindGrid_RightButton() {
  // The change goes to the database's own sheet, so later searches show it too.
  DatabaseHead& h = Eng().HeadData;
  const int32_t i = tsFindSheetById(h.sheets.data(), h.sheetCount, kSearchResultsSheetId);
  // The built-in defaults that stand in for a missing sheet belong to no database entry, so there
  // is nothing to edit.
  if (i < 0) return;
  // Starts as true, so a dialog that leaves the flag untouched counts as cancelled and the sheet
  // is kept.
  bool cancelled = true;
  const std::string edited = ShowTableSheetDialog(h.sheets[static_cast<size_t>(i)], false, false, false, cancelled);
  if (cancelled) return;
  h.sheets[static_cast<size_t>(i)] = edited;
  // Laying the grid out anew empties it: the records found come back under the new sheet.
  const std::vector<int32_t> ids = tsGetAllRecordIds(*c_->FindGrid, false);
  tsSet(*c_->FindGrid, edited);
  tsFillGridInOrder(*c_->FindGrid, ids, static_cast<int32_t>(ids.size()), true);
}

void FindForm::CancelButt_Click() {
  // A running search stops before its next record.
  hidden_ = true;
  done(QDialog::Rejected);
}

// Escape arrives here, so it too sets hidden_ and stops a running search.
void FindForm::reject() { CancelButt_Click(); }

void FindForm::closeEvent(QCloseEvent* event) {
  // The event is refused because CancelButt_Click ends the dialog itself, through done(), with the
  // same result as the button.
  event->ignore();
  CancelButt_Click();
}

void FindForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Has to be reset on showing: after a cancel it would still be true, and the progress callback
  // would end each new search at once.
  hidden_ = false;
  Form_Activate();
}

void FindForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Form_Resize();
}

void ShowFindDialog(int32_t folderId, const QString& text) {
  // The form lives only for this call, so the rows found and the settings chosen are gone when it
  // returns. Init runs before the dialog is shown because the first activation depends on it.
  FindForm form;
  form.Init(folderId, text);
  platform::dialogs::RunModal(form);
}

}  // namespace qen
