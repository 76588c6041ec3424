/*
 * Turns a sheet's property string into the columns, colours, fonts and heading of a record grid.
 * tsSet drops vanished fields, stores the sheet in the grid's Tag, rebuilds the columns and
 * installs the callback that fills rows on demand; it adds no rows itself. Later steps get the
 * sheet back from the Tag through tsGridSheet, so tsSet has to come first. The tsSetup functions
 * prepare plain list grids instead and clear the Tag, which tells the two kinds apart. The host
 * table, the last heading font and the list of reported sheets are shared by all grids.
 */
#include "app/sheets/sheet_grid.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>

#include <set>

#include "app/core/colour_units.h"
#include "app/core/fonts.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"
#include "app/sheets/sheet_defaults.h"
#include "app/sheets/sheet_records.h"
#include "app/sheets/sheet_rows.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/units.h"

namespace qen {

namespace sheet_grid_detail {

// The font the main window measured its last sheet heading in; plain list grids measure
// their rows in it.
QFont& LastHeadingFont() {
  // Until a sheet with a heading has been applied this is a default font, so tsSetupListGrid can
  // still measure with it.
  static QFont font;
  return font;
}

// Sheets already reported for a repeated column: the box comes once per sheet, later
// applications only log it (a related-records grid applies its sheet for every record).
std::set<std::string>& WarnedSheets() {
  static std::set<std::string> warned;
  return warned;
}

// The host's picture comes first; a missing hook or a null picture falls back to the style's
// standard icons, where a key other than "attach" and "link" gets the file icon.
QPixmap Picture(const std::string& key) {
  if (SheetHostTable().picture) {
    const QPixmap pm = SheetHostTable().picture(key);
    if (!pm.isNull()) return pm;
  }
  QStyle* style = QApplication::style();
  const QStyle::StandardPixmap sp = key == "attach" ? QStyle::SP_DialogSaveButton
                                    : key == "link" ? QStyle::SP_ArrowRight
                                                    : QStyle::SP_FileIcon;
  return style->standardIcon(sp).pixmap(16, 16);
}

QPixmap IconPicture(int position) {
  if (SheetHostTable().iconPicture) {
    const QPixmap pm = SheetHostTable().iconPicture(position);
    if (!pm.isNull()) return pm;
  }
  // Made once, at the first need, and then shared by later calls.
  static const QPixmap fallback = QApplication::style()->standardIcon(QStyle::SP_FileIcon).pixmap(16, 16);
  return fallback;
}

ui::GridRowStyle SelectionStyle(const std::string& sheet, const std::string& fontText) {
  ui::GridRowStyle s;
  s.back = tsNum(sheet, "ts_sel_colb");
  s.fore = tsNum(sheet, "ts_sel_colf");
  // A second colour of -1 marks a selection without a gradient.
  s.back2 = tsNum(sheet, "ts_sel_gradient") != 0 ? tsNum(sheet, "ts_sel_colb2") : -1;
  if (!fontText.empty()) s.font = tsFontFromText(fontText);
  return s;
}

}  // namespace sheet_grid_detail

SheetHosts& SheetHostTable() {
  static SheetHosts hosts;
  return hosts;
}

std::string& gGroupCalcSheet() {
  static std::string sheet;
  return sheet;
}

void tsResetSheetWarnings() { sheet_grid_detail::WarnedSheets().clear(); }

std::string tsGridSheet(const ui::RecordGrid& grid) {
  return platform::codepage::Current().FromQString(grid.Tag);
}

void tsApplyFont(QFont& font, const FontSpec& fontSpec) {
  font.setFamily(fontSpec.name);
  font.setBold(fontSpec.bold);
  font.setItalic(fontSpec.italic);
  // Qt accepts only point sizes above zero, so a description without a usable size keeps the
  // font's own.
  if (fontSpec.size > 0) font.setPointSize(fontSpec.size);
}

QFont tsFontFromText(const std::string& fontText) {
  QFont font;
  tsApplyFont(font, FontSpecFromText(fontText));
  return font;
}

// The sheet is taken by value because missing columns are removed from it; the caller's string
// stays as it was. An unknown form is reported, but the grid is still set up.
void tsSet(ui::RecordGrid& grid, std::string sheet) {
  using namespace sheet_grid_detail;
  Engine& e = Eng();
  int32_t formId = tsNum(sheet, "ts_form_id");
  // Built-in sheets have no form (-1); files written before that rule used 0, which no
  // form has either.
  if (formId != -1 && formId != 0 && e.FindFormIndex(formId) < 0) {
    ShowMessageBox("ERROR: tsSet, Incorrect Form ID", kMbOk);
  }
  // The earlier redraw state is put back at the end, so a caller that has already switched
  // redrawing off keeps it off.
  const bool redraw = grid.Redraw();
  grid.setRedraw(false);
  tsRemoveMissingColumns(e, sheet);
  grid.Tag = platform::codepage::Current().ToQString(sheet);
  // The column widths are about to be set anew, so tsFillGrid may add its group indent once more.
  grid.setProperty("tsIndentGiven", false);
  grid.setProperty("tsFormId", formId);
  tsForgetRows(grid);

  const int32_t h = tsNum(sheet, "ts_row_height");
  // Dividing by 2.0 keeps the half steps: stored heights 0, 1 and 2 give rows of 20, 30 and 40
  // pixels.
  grid.setDefaultRowHeightTwips((h / 2.0 + 1) * 20 * ui::kTwipsPerPixelY);

  grid.removeAllRows();
  grid.removeAllColumns();
  // These three must be added first and in this order, because kRecordIdColumn, kFillStateColumn
  // and kDependencyColumn are fixed indexes 0 to 2.
  grid.addColumn("-1");
  grid.addColumn("-100");
  grid.addColumn("-200");
  grid.setColumnDataType(kRecordIdColumn, 3);
  grid.setColumnDataType(kFillStateColumn, 2);
  grid.setColumnDataType(kDependencyColumn, 8);
  grid.setColumnBinding(kRecordIdColumn, ui::RecordGrid::ColumnBinding::RecordId);
  grid.setColumnBinding(kFillStateColumn, ui::RecordGrid::ColumnBinding::FillState);
  for (int c = 0; c < 3; ++c) grid.setColumnHidden(c, true);

  const int32_t gridColour = tsNum(sheet, "ts_grid_col");
  const int32_t n = tsNum(sheet, "ts_col_n");
  const bool fitLast = tsNum(sheet, "ts_nofitlastcol") != 1;
  // Column defaults filled in below go only into this copy; the Tag was stored earlier and does
  // not get them.
  std::string copy = sheet;
  std::string lastFont;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t id = tsNum(copy, "ts_col_id" + std::to_string(i));
    const std::string key = std::to_string(id);
    tsEnsureColumnDefaults(copy, id);
    if (id >= 0 && !e.neFormHasElement(formId, id)) continue;
    const std::string title = tsGetColumnTitle(e, copy, formId, id, true);
    const int existing = grid.columnByKey(QString::fromStdString(key));
    if (existing >= kFirstSheetColumn) {
      const std::string message =
          "Error: Same: " + std::to_string(existing + 1) + "-" + std::to_string(grid.columnCount());
      // The field id is part of the identity, so two different repeated columns of one sheet each
      // get their own box.
      const std::string identity = ParGet(sheet, "ts_id") + "\x07" + ParGet(sheet, "ts_form_id") + "\x07" +
                                   ParGet(sheet, "ts_name") + "\x07" + key;
      if (WarnedSheets().insert(identity).second) {
        ShowMessageBox(message, kMbOk);
      } else {
        LogMessage(QString::fromStdString(message), QStringLiteral("debug"));
      }
      continue;
    }
    const int col = grid.addColumn(QString::fromStdString(key), QString());
    // A stretched last column starts at its stored width and the grid widens it.
    grid.setColumnWidthTwips(col, tsNum(copy, "ts_col_width" + key));
    grid.setColumnColours(col, tsNum(copy, "ts_col_colb" + key), tsNum(copy, "ts_col_colf" + key));
    const int32_t align = tsNum(copy, "ts_col_align" + key);
    // A missing key reads as 0 and is applied as alignment 0; a value outside 0 to 2 leaves the
    // grid's own setting.
    if (align >= 0 && align <= 2) grid.setColumnAlignment(col, align);
    if (id == -3) {
      grid.setColumnDataType(col, 3);
      grid.setColumnImageList(col, &IconPicture);
      grid.setColumnHeaderPicture(col, Picture("dbnext"));
    } else if (id == -41 || id == -40) {
      grid.setColumnHeaderPicture(col, Picture("attach"));
    } else if (id == -51 || id == -50) {
      grid.setColumnHeaderPicture(col, Picture("link"));
    } else {
      const UserForm* form = FindUserForm(formId);
      // Type 65 marks an image column. It gets no font below, so lastFont keeps the font of the
      // last column that is not an image.
      if (id >= 0 && form && GetFieldValueKind(*form, id, false) == kValueImage) grid.setColumnDataType(col, 65);
      grid.setColumnCaption(col, platform::codepage::Current().ToQString(title));
    }
    if (grid.columnDataType(col) != 65) {
      lastFont = ParGet(copy, "ts_col_font" + key);
      grid.setColumnFont(col, tsFontFromText(lastFont));
    }
  }
  // One selection style serves the whole row, so it takes the font of the last non-image column.
  // With no such column the text is empty and the style's font is not set.
  grid.setSelectionStyle(SelectionStyle(sheet, lastFont));
  grid.setStretchLastColumn(fitLast);
  // "ts_grid3d" matters only while "ts_grid" is not 0; the mode passed on is 0, 1 or 2.
  if (tsNum(sheet, "ts_grid") == 0) {
    grid.setGridLines(0, gridColour);
  } else {
    grid.setGridLines(tsNum(sheet, "ts_grid3d") != 0 ? 2 : 1, gridColour);
  }
  grid.setHeadingRows(tsNum(sheet, "ts_header"));
  if (grid.headingRows() > 0) {
    grid.setHeadingColours(tsNum(sheet, "ts_header_colb"), tsNum(sheet, "ts_header_colf"));
    const QFont font = tsFontFromText(ParGet(sheet, "ts_header_font"));
    grid.setHeadingFont(font);
    LastHeadingFont() = font;
    // The sample mixes tall letters, digits and descenders so that the measured height covers
    // both; a height of 16 gives a heading of 19 pixels.
    const int textHeight = QFontMetrics(font).boundingRect(QStringLiteral("Ww12346789gkqry")).height();
    grid.setHeadingHeightTwips((textHeight + 3) * ui::kTwipsPerPixelY);
  }
  grid.setFillCallback([](ui::RecordGrid& g, int first, int last) { tsFillRowRange(g, first, last); });
  // Typing in a table-sheet grid moves to the next record whose title starts with the
  // character (connected once per grid).
  if (!grid.property("tsTypeAhead").toBool()) {
    grid.setProperty("tsTypeAhead", true);
    QObject::connect(&grid, &ui::RecordGrid::charTyped, &grid, [g = &grid](QChar c) {
      // The connection outlives the sheet: once a tsSetup function has cleared the Tag, typing
      // must no longer search for records.
      if (!g->Tag.isEmpty()) tsFindRowByKey(*g, c.unicode());
    });
  }
  grid.setRedraw(redraw);
}

namespace sheet_grid_detail {

// Clearing the Tag and the fill callback cuts a reused grid off from its former sheet, so no
// record cells are filled into the list. With gridLines true the lines are left as they were.
void CommonSetup(ui::RecordGrid& grid, int headingRows, bool gridLines) {
  grid.Tag.clear();
  grid.setFillCallback({});
  grid.setHeadingRows(headingRows);
  grid.removeAllRows();
  grid.removeAllColumns();
  grid.setStretchLastColumn(true);
  grid.setDefaultRowHeightTwips(300);
  if (!gridLines) grid.setGridLines(0, 0);
}

void CheckSelection(ui::RecordGrid& grid) {
  ui::GridRowStyle s;
  s.back = 16711680;
  s.back2 = 6553600;
  s.fore = 16777215;
  grid.setSelectionStyle(s);
  grid.refresh();
}

}  // namespace sheet_grid_detail

void tsSetupAccessGrid(ui::RecordGrid& grid) {
  sheet_grid_detail::CommonSetup(grid, 1, false);
  const int read = grid.addColumn("read", txtGet(2510, 1));
  const int write = grid.addColumn("write", txtGet(2510, 2));
  grid.addColumn("name", txtGet(2510, 3));
  grid.setColumnCheckBox(read, true);
  grid.setColumnCheckBox(write, true);
  grid.setColumnWidthTwips(read, 600);
  grid.setColumnWidthTwips(write, 600);
  sheet_grid_detail::CheckSelection(grid);
}

void tsSetupCheckListGrid(ui::RecordGrid& grid) {
  sheet_grid_detail::CommonSetup(grid, 0, false);
  const int check = grid.addColumn("chec");
  grid.addColumn("text");
  const int key = grid.addColumn("key");
  const int index = grid.addColumn("index");
  grid.setColumnCheckBox(check, true);
  grid.setColumnWidthTwips(check, 320);
  grid.setColumnHidden(key, true);
  grid.setColumnHidden(index, true);
  sheet_grid_detail::CheckSelection(grid);
}

// The height depends on the last sheet heading applied anywhere, not on this grid's font: a text
// height of 16 and a factor of 1.5 give rows of 24 pixels. It replaces the 300 twips set by
// CommonSetup.
void tsSetupListGrid(ui::RecordGrid& grid, double factor) {
  sheet_grid_detail::CommonSetup(grid, 0, true);
  const int h = QFontMetrics(sheet_grid_detail::LastHeadingFont()).boundingRect(QStringLiteral("Aaqwjgdaert")).height();
  grid.setDefaultRowHeightTwips(h * factor * ui::kTwipsPerPixelY);
}

}  // namespace qen
