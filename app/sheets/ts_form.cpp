/*
 * Edits the settings of a table sheet, held as one property string in Sheet, with a live two-row
 * preview under the tabs. Control handlers write keys into Sheet and RefreshPreview lays the grid
 * out from it; column order and widths go the other way, from grid to Sheet, in
 * SyncPreviewColumns. The form must be given Sheet first, then Init, then Form_Activate, as
 * ShowTableSheetDialog does. While loading_ is set, most handlers do not write, and previewHold_
 * holds back preview rebuilds. The form works on its own copy, so a cancelled dialog returns the
 * caller's string unchanged.
 */
#include "app/sheets/ts_form.h"

#include <QMouseEvent>

#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QFontMetrics>
#include <QPushButton>

#include "app/core/fonts.h"
#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/scripts/action_describe.h"
#include "app/core/conversions/number_text.h"
#include "app/sheets/sheet_defaults.h"
#include "app/sheets/sheet_dialog_support.h"
#include "app/sheets/sheet_grid.h"
#include "app/sheets/sheet_records.h"
#include "app/sheets/sort_form.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/colour.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/tab_strip.h"
#include "platform/ui/units.h"

namespace qen {

namespace ts_form_detail {


// A colour box: the colour with a drop-down mark. A box that does not answer (its setting
// is off) shows its colour greyed, as the labels and buttons beside it are.
void PaintColourBox(QPushButton* box, int32_t colour) {
  // The mark is drawn black on light colours and white on dark ones, so it stays readable whatever
  // colour is chosen.
  const QColor c = ui::toQColor(colour);
  const QColor text = c.lightness() > 128 ? Qt::black : Qt::white;
  // One third of the colour's own grey and two thirds of 0xE0 (224), so a disabled box stays pale
  // but keeps a hint of dark or light. Pure red has grey 87 and gives (87 + 448) / 3 = 178; black
  // gives 149 and white 234.
  const int grey = (qGray(c.rgb()) + 2 * 0xE0) / 3;
  box->setText(QStringLiteral("\u25BE"));
  box->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid #808080; "
                                    "text-align: right; padding-right: 3px; }"
                                    "QPushButton:disabled { background-color: %3; color: #a0a0a0; border-color: #c0c0c0; }")
                         .arg(c.name(), text.name(), QColor(grey, grey, grey).name()));
}

}  // namespace ts_form_detail


// Plain pointers to the widgets, which their Qt parents own; freeing this struct deletes no
// widget. Array indexes match the number in the object name, and some numbers have no widget:
// TS_Frame 0 and 3, tsPanel 0 and 1, and ts_grLab 2, 5 and 6 stay null, so a loop over a whole
// array needs a null test.
struct tsForm::Controls {
  ui::TabStrip* MainTab = nullptr;
  QWidget* TS_Frame[5]{};
  // Columns
  ui::ListBox* TS_ColList = nullptr;
  ui::Label* tsColSep4 = nullptr;
  ui::TextBox* ts_ColText = nullptr;
  ui::ComboBox* AlignCombo = nullptr;
  // 0 and 1 belong to the current column, 2 and 3 to the heading, 4 to 6 to the selection and 7 to
  // the grid lines. The background comes first in the column pair but second in the heading pair:
  // 2 is the text colour and 3 the background.
  QPushButton* TS_ColCol[8]{};
  ui::CommandButton* TS_Butt[3]{};
  ui::CommandButton* tsMoveButt[2]{};
  ui::CommandButton* tsAddCol = nullptr;
  ui::Label* ts_Lab[12]{};
  // Rows
  ui::CheckBox* ts_HeaderCheck = nullptr;
  ui::CheckBox* ts_FitLastCheck = nullptr;
  ui::CheckBox* ts_GridCheck = nullptr;
  ui::CheckBox* tsGrid3DCheck = nullptr;
  QWidget* tsPanel[4]{};
  ui::ComboBox* TS_RowHeightCombo = nullptr;
  ui::CheckBox* tsSelGradCheck = nullptr;
  ui::CheckBox* ts_RecIntCheck = nullptr;
  ui::TextBox* ts_RecIntText[2]{};
  // Sort and grouping
  ui::CommandButton* SortButt = nullptr;
  ui::ComboBox* ts_GrCombo[2]{};
  ui::Label* ts_grLab[7]{};
  ui::CommandButton* ts_grSumButt[2]{};
  ui::CommandButton* ts_grHFFont[2]{};
  QPushButton* ts_grHFBackCol[2]{};
  QPushButton* ts_grHFForeCol[2]{};
  ui::CheckBox* ts_GroupCollapse = nullptr;
  // Preview and buttons
  ui::Label* PreviewLab = nullptr;
  ui::RecordGrid* TS_Grid = nullptr;
  ui::CommandButton* RenameButt = nullptr;
  ui::CommandButton* OkButt = nullptr;
  ui::CommandButton* CancelButt = nullptr;
};

// Builds the widgets and connects them, without reading Sheet. The handlers are attached after the
// fixed combo entries have been added, so filling those lists here runs none of them.
tsForm::tsForm(QWidget* parent) : QDialog(parent), c_(std::make_unique<Controls>()) {
  Controls& c = *c_;
  setObjectName(QStringLiteral("tsForm"));
  setFixedSize(ui::twipsRect(0, 0, 8400, 7260).size());
  auto place = [](QWidget* w, const QString& name, QRect r) {
    w->setObjectName(name);
    w->setGeometry(r);
    return w;
  };
  auto label = [&](QWidget* parent, const QString& name, const QString& caption, QRect r) {
    return static_cast<ui::Label*>(place(new ui::Label(caption, parent), name, r));
  };
  auto button = [&](QWidget* parent, const QString& name, const QString& caption, QRect r) {
    auto* b = new ui::CommandButton(caption, parent);
    // QDialog makes its push buttons auto-default, so without this Enter in a text box could press
    // one of them.
    b->setAutoDefault(false);
    return static_cast<ui::CommandButton*>(place(b, name, r));
  };
  auto check = [&](QWidget* parent, const QString& name, const QString& caption, QRect r) {
    return static_cast<ui::CheckBox*>(place(new ui::CheckBox(caption, parent), name, r));
  };
  auto colourBox = [&](QWidget* parent, const QString& name, QRect r) {
    auto* b = new QPushButton(parent);
    b->setAutoDefault(false);
    return static_cast<QPushButton*>(place(b, name, r));
  };
  auto heading = [&](QWidget* parent, const QString& name, const QString& caption, QRect r) {
    ui::Label* l = label(parent, name, caption, r);
    l->setStyleSheet(QStringLiteral("font-weight: bold; border-bottom: 1px solid #a0a0c0;"));
    return l;
  };

  c.MainTab = static_cast<ui::TabStrip*>(place(new ui::TabStrip(this), "MainTab", ui::twipsRect(120, 120, 8160, 360)));
  // The three frames share one rectangle, and MainTab_Click shows the one that belongs to the
  // selected tab.
  for (int f : {1, 2, 4}) {
    c.TS_Frame[f] = place(new QWidget(this), QStringLiteral("TS_Frame(%1)").arg(f), ui::twipsRect(120, 480, 8160, 3240));
    c.TS_Frame[f]->setAutoFillBackground(true);
  }
  // Columns tab.
  QWidget* f1 = c.TS_Frame[1];
  c.TS_ColList = static_cast<ui::ListBox*>(place(new ui::ListBox(f1), "TS_ColList", ui::twipsRect(120, 120, 2400, 2640)));
  c.tsAddCol = button(f1, "tsAddCol", Caption(866, 0), ui::twipsRect(120, 2820, 2400, 330));
  c.tsColSep4 = heading(f1, "tsColSep(4)", Caption(865, 4), ui::twipsRect(2640, 120, 5400, 285));
  c.ts_Lab[9] = label(f1, "ts_Lab(9)", Caption(860, 6), ui::twipsRect(2640, 510, 1200, 255));
  c.ts_ColText = static_cast<ui::TextBox*>(place(new ui::TextBox(f1), "ts_ColText", ui::twipsRect(3900, 480, 4000, 285)));
  c.ts_Lab[7] = label(f1, "ts_Lab(7)", Caption(175, 0), ui::twipsRect(2640, 930, 1200, 255));
  c.AlignCombo = static_cast<ui::ComboBox*>(place(new ui::ComboBox(f1), "AlignCombo", ui::twipsRect(3900, 900, 2000, 315)));
  // Captions 1 to 3 carry the values 0 to 2, so the list index is the same number as the stored
  // ts_col_align.
  for (int i = 1; i <= 3; ++i) c.AlignCombo->AddItem(Caption(175, i), i - 1);
  c.ts_Lab[4] = label(f1, "ts_Lab(4)", Caption(860, 2), ui::twipsRect(2640, 1350, 1200, 255));
  c.TS_ColCol[0] = colourBox(f1, "TS_ColCol(0)", ui::twipsRect(3900, 1320, 600, 300));
  c.TS_ColCol[1] = colourBox(f1, "TS_ColCol(1)", ui::twipsRect(4600, 1320, 600, 300));
  c.ts_Lab[1] = label(f1, "ts_Lab(1)", Caption(860, 1), ui::twipsRect(2640, 1770, 1200, 255));
  c.TS_Butt[0] = button(f1, "TS_Butt(0)", Caption(860, 5), ui::twipsRect(3900, 1740, 1300, 330));
  c.TS_Butt[1] = button(f1, "TS_Butt(1)", Caption(860, 4), ui::twipsRect(5300, 1740, 2600, 330));
  c.ts_Lab[10] = label(f1, "ts_Lab(10)", Caption(866, 2), ui::twipsRect(2640, 2190, 1200, 255));
  c.tsMoveButt[0] = button(f1, "tsMoveButt(0)", Caption(867, 0), ui::twipsRect(3900, 2160, 1300, 330));
  c.tsMoveButt[1] = button(f1, "tsMoveButt(1)", Caption(867, 1), ui::twipsRect(5300, 2160, 1300, 330));

  // Rows tab.
  QWidget* f2 = c.TS_Frame[2];
  heading(f2, "tsRSep(0)", Caption(869, 0), ui::twipsRect(120, 120, 3900, 285));
  heading(f2, "tsRSep(1)", Caption(869, 1), ui::twipsRect(4200, 120, 3840, 285));
  c.ts_HeaderCheck = check(f2, "ts_HeaderCheck", Caption(862, 2), ui::twipsRect(120, 480, 3800, 255));
  c.ts_Lab[0] = label(f2, "ts_Lab(0)", Caption(862, 0), ui::twipsRect(120, 870, 1500, 255));
  c.TS_Butt[2] = button(f2, "TS_Butt(2)", Caption(860, 5), ui::twipsRect(1700, 840, 1300, 330));
  c.ts_Lab[5] = label(f2, "ts_Lab(5)", Caption(862, 1), ui::twipsRect(120, 1260, 1500, 255));
  c.TS_ColCol[3] = colourBox(f2, "TS_ColCol(3)", ui::twipsRect(1700, 1230, 600, 300));
  c.TS_ColCol[2] = colourBox(f2, "TS_ColCol(2)", ui::twipsRect(2400, 1230, 600, 300));
  c.ts_FitLastCheck = check(f2, "ts_FitLastCheck", Caption(862, 3), ui::twipsRect(120, 1620, 3800, 255));
  c.ts_GridCheck = check(f2, "ts_GridCheck", Caption(863, 3), ui::twipsRect(4200, 480, 3800, 255));
  c.ts_Lab[6] = label(f2, "ts_Lab(6)", Caption(863, 2), ui::twipsRect(4200, 870, 1500, 255));
  c.TS_ColCol[7] = colourBox(f2, "TS_ColCol(7)", ui::twipsRect(5800, 840, 600, 300));
  c.tsGrid3DCheck = check(f2, "tsGrid3DCheck", Caption(863, 4), ui::twipsRect(4200, 1260, 3800, 255));
  // Both panels take the same place; Init shows panel 3 for a print sheet and panel 2 otherwise.
  for (int p : {2, 3}) {
    c.tsPanel[p] = place(new QWidget(f2), QStringLiteral("tsPanel(%1)").arg(p), ui::twipsRect(120, 1980, 7920, 1200));
    heading(c.tsPanel[p], QStringLiteral("tsRSep(%1)").arg(p), Caption(869, p), ui::twipsRect(0, 0, 7920, 285));
  }
  c.ts_Lab[2] = label(c.tsPanel[2], "ts_Lab(2)", Caption(863, 0), ui::twipsRect(0, 390, 1500, 255));
  c.TS_RowHeightCombo =
      static_cast<ui::ComboBox*>(place(new ui::ComboBox(c.tsPanel[2]), "TS_RowHeightCombo", ui::twipsRect(1600, 360, 2200, 315)));
  c.TS_RowHeightCombo->AddItem(Caption(864, 0), 0);
  // Entry 0 is followed by the heights 1.5 to 5 in half steps: i = 3 shows 1.5 with value 1, and i
  // = 10 shows 5 with value 8. The list index therefore equals the stored ts_row_height, which
  // Init and TS_Butt_Click both rely on.
  for (int i = 3; i <= 10; ++i)
    c.TS_RowHeightCombo->AddItem(QString::fromStdString(NumberText(i / 2.0)) + QLatin1Char(' ') + Caption(864, 1), i - 2);
  c.ts_Lab[3] = label(c.tsPanel[2], "ts_Lab(3)", Caption(863, 1), ui::twipsRect(0, 810, 1500, 255));
  c.TS_ColCol[5] = colourBox(c.tsPanel[2], "TS_ColCol(5)", ui::twipsRect(1600, 780, 600, 300));
  c.TS_ColCol[6] = colourBox(c.tsPanel[2], "TS_ColCol(6)", ui::twipsRect(2300, 780, 600, 300));
  c.tsSelGradCheck = check(c.tsPanel[2], "tsSelGradCheck", Caption(871, 0), ui::twipsRect(3100, 810, 2400, 255));
  c.TS_ColCol[4] = colourBox(c.tsPanel[2], "TS_ColCol(4)", ui::twipsRect(5600, 780, 600, 300));
  c.ts_RecIntCheck = check(c.tsPanel[3], "ts_RecIntCheck", Caption(875, 0), ui::twipsRect(0, 390, 4000, 255));
  c.ts_Lab[11] = label(c.tsPanel[3], "ts_Lab(11)", Caption(875, 1), ui::twipsRect(0, 810, 1500, 255));
  for (int i = 0; i < 2; ++i)
    c.ts_RecIntText[i] = static_cast<ui::TextBox*>(
        place(new ui::TextBox(c.tsPanel[3]), QStringLiteral("ts_RecIntText(%1)").arg(i), ui::twipsRect(1600 + 1600 * i, 780, 1500, 285)));

  // Sort and grouping tab.
  QWidget* f4 = c.TS_Frame[4];
  heading(f4, "tsSortSep(0)", Caption(868, 0), ui::twipsRect(120, 120, 7920, 285));
  c.ts_Lab[8] = label(f4, "ts_Lab(8)", Caption(861, 0), ui::twipsRect(120, 510, 1500, 255));
  c.SortButt = button(f4, "SortButt", QString(), ui::twipsRect(1700, 480, 6200, 330));
  heading(f4, "tsSortSep(1)", Caption(868, 1), ui::twipsRect(120, 930, 7920, 285));
  for (int k = 0; k < 2; ++k) {
    const int top = 1290 + 390 * k;
    c.ts_grLab[k] = label(f4, QStringLiteral("ts_grLab(%1)").arg(k), Caption(870, k), ui::twipsRect(120, top + 30, 1500, 255));
    c.ts_GrCombo[k] = static_cast<ui::ComboBox*>(
        place(new ui::ComboBox(f4), QStringLiteral("ts_GrCombo(%1)").arg(k), ui::twipsRect(1700, top, 3000, 315)));
    c.ts_grSumButt[k] = button(f4, QStringLiteral("ts_grSumButt(%1)").arg(k), Caption(885, 1), ui::twipsRect(4800, top, 2200, 330));
    const int rowTop = 2130 + 390 * k;
    c.ts_grLab[3 + k] = label(f4, QStringLiteral("ts_grLab(%1)").arg(3 + k), Caption(886, k), ui::twipsRect(120, rowTop + 30, 1500, 255));
    c.ts_grHFFont[k] = button(f4, QStringLiteral("ts_grHFFont(%1)").arg(k), Caption(860, 5), ui::twipsRect(1700, rowTop, 1300, 330));
    c.ts_grHFBackCol[k] = colourBox(f4, QStringLiteral("ts_grHFBackCol(%1)").arg(k), ui::twipsRect(3100, rowTop, 600, 300));
    c.ts_grHFForeCol[k] = colourBox(f4, QStringLiteral("ts_grHFForeCol(%1)").arg(k), ui::twipsRect(3800, rowTop, 600, 300));
  }
  c.ts_GroupCollapse = check(f4, "ts_GroupCollapse", Caption(885, 0), ui::twipsRect(4800, 2160, 3200, 255));

  c.PreviewLab = label(this, "PreviewLab", QStringLiteral("Preview: drag a column heading to move the column."),
                       ui::twipsRect(120, 3840, 8160, 255));
  c.TS_Grid = static_cast<ui::RecordGrid*>(place(new ui::RecordGrid(this), "TS_Grid", ui::twipsRect(120, 4140, 8160, 2400)));
  c.RenameButt = button(this, "RenameButt", Caption(857, 1), ui::twipsRect(120, 6720, 1500, 375));
  c.OkButt = button(this, "OkButt", Caption(3, 0), ui::twipsRect(5280, 6720, 1400, 375));
  c.CancelButt = button(this, "CancelButt", Caption(4, 0), ui::twipsRect(6880, 6720, 1400, 375));

  // Wiring: one named handler per event.
  c.OkButt->onClick = [this] { OkButt_Click(); };
  c.CancelButt->onClick = [this] { CancelButt_Click(); };
  c.RenameButt->onClick = [this] { RenameButt_Click(); };
  c.MainTab->onClick = [this] { MainTab_Click(); };
  c.TS_ColList->onClick = [this] { TS_ColList_Click(); };
  connect(c.TS_ColList, &QListWidget::itemDoubleClicked, this, [this] { tsAddCol_Click(); });
  // Mouse events of a Qt item view arrive at its viewport and not at the list itself, so the
  // filter for the right button has to sit there.
  c.TS_ColList->viewport()->installEventFilter(this);
  c.ts_ColText->onChange = [this] { ts_ColText_Change(); };
  c.AlignCombo->onClick = [this] { AlignCombo_Click(); };
  // The colour boxes are plain QPushButtons without an onClick member, so they are connected
  // through the Qt signal.
  for (int i : {0, 1, 2, 3, 4, 5, 6, 7})
    connect(c.TS_ColCol[i], &QPushButton::clicked, this, [this, i] { TS_ColCol_Click(i); });
  for (int i = 0; i < 3; ++i) c.TS_Butt[i]->onClick = [this, i] { TS_Butt_Click(i); };
  for (int i = 0; i < 2; ++i) c.tsMoveButt[i]->onClick = [this, i] { tsMoveButt_Click(i); };
  c.tsAddCol->onClick = [this] { tsAddCol_Click(); };
  c.ts_HeaderCheck->onClick = [this] { ts_HeaderCheck_Click(); };
  c.ts_FitLastCheck->onClick = [this] { ts_FitLastCheck_Click(); };
  c.ts_GridCheck->onClick = [this] { ts_GridCheck_Click(); };
  c.tsGrid3DCheck->onClick = [this] { tsGrid3DCheck_Click(); };
  c.TS_RowHeightCombo->onClick = [this] { TS_RowHeightCombo_Click(); };
  c.tsSelGradCheck->onClick = [this] { tsSelGradCheck_Click(); };
  c.ts_RecIntCheck->onClick = [this] { ts_RecIntCheck_Click(); };
  for (int i = 0; i < 2; ++i) {
    // The loading_ test keeps Init from writing the texts back while it fills the two boxes.
    c.ts_RecIntText[i]->onChange = [this, i] {
      if (!loading_) Write("ts_recint" + std::to_string(i), platform::codepage::B(c_->ts_RecIntText[i]->Text()));
    };
    c.ts_GrCombo[i]->onClick = [this, i] { ts_GrCombo_Click(i); };
    c.ts_grSumButt[i]->onClick = [this, i] { ts_grSumButt_Click(i); };
    c.ts_grHFFont[i]->onClick = [this, i] { ts_grHFFont_Click(i); };
    connect(c.ts_grHFBackCol[i], &QPushButton::clicked, this,
            [this, i] { ts_grHFColour_Click(i == 0 ? "ts_gr_backcol0" : "ts_gr_backcol1"); });
    connect(c.ts_grHFForeCol[i], &QPushButton::clicked, this,
            [this, i] { ts_grHFColour_Click(i == 0 ? "ts_gr_forecol0" : "ts_gr_forecol1"); });
  }
  c.ts_GroupCollapse->onClick = [this] { ts_GroupCollapse_Click(); };
  c.SortButt->onClick = [this] { SortButt_Click(); };
  connect(c.TS_Grid, &ui::RecordGrid::headerClicked, this, [this](int column) { TS_Grid_HeaderClick(column); });
  connect(c.TS_Grid, &ui::RecordGrid::columnMoved, this,
          [this](int column, int position, bool* cancel) { TS_Grid_ColumnMoved(column, position, cancel); });
  connect(c.TS_Grid, &ui::RecordGrid::columnResized, this, [this](int, double) { TS_Grid_ColumnResized(); });
}

tsForm::~tsForm() = default;

ui::RecordGrid& tsForm::Preview() const { return *c_->TS_Grid; }

// Empty after Init or OK and "1" after a cancel; ShowTableSheetDialog takes its answer from here.
QString tsForm::CancelTag() const { return c_->CancelButt->property("Tag").toString(); }

// Changes the string alone. A caller whose setting shows in the preview or in a colour box has to
// refresh that itself.
void tsForm::Write(const std::string& key, const std::string& value) { ParSet(Sheet, key, value); }

void tsForm::UpdateCaption() { setWindowTitle(Caption(850, 0) + QStringLiteral(" - ") + ShownText(ParGet(Sheet, "ts_name"))); }

// Paints the boxes whose keys do not depend on a column. TS_ColCol 0 and 1 are left out because
// their keys end in the current column's id; LoadColumnControls paints them.
void tsForm::PaintColourBoxes() {
  const Controls& c = *c_;
  const std::pair<QPushButton*, const char*> boxes[] = {
      {c.TS_ColCol[3], "ts_header_colb"}, {c.TS_ColCol[2], "ts_header_colf"},   {c.TS_ColCol[5], "ts_sel_colb"},
      {c.TS_ColCol[6], "ts_sel_colf"},    {c.TS_ColCol[7], "ts_grid_col"},      {c.TS_ColCol[4], "ts_sel_colb2"},
      {c.ts_grHFBackCol[0], "ts_gr_backcol0"}, {c.ts_grHFBackCol[1], "ts_gr_backcol1"},
      {c.ts_grHFForeCol[0], "ts_gr_forecol0"}, {c.ts_grHFForeCol[1], "ts_gr_forecol1"}};
  for (const auto& [box, key] : boxes) ts_form_detail::PaintColourBox(box, tsNum(Sheet, key));
}

// Fills the controls from Sheet, which must be set before the call. loading_ goes on here and
// stays on until Form_Activate, so the guarded handlers write nothing in between. Sheet can still
// change: missing columns are removed, group rows get their defaults, and a second group level
// without a first is cleared.
void tsForm::Init(bool sortFlag, bool groupingFlag, bool printFlag) {
  Controls& c = *c_;
  sortAllowed_ = sortFlag;
  groupingAllowed_ = groupingFlag;
  c.CancelButt->setProperty("Tag", QString());
  firstActivation_ = true;
  loading_ = true;
  // Comes before SetList, so that a removed column never gets into the list.
  tsRemoveMissingColumns(Eng(), Sheet);
  c.tsPanel[3]->setVisible(printFlag);
  c.tsPanel[2]->setVisible(!printFlag);
  c.tsGrid3DCheck->setVisible(!printFlag);
  // SetList and FillGroupCombo below both use formId_, so it has to be read before them.
  formId_ = tsNum(Sheet, "ts_form_id");
  while (c.MainTab->count() > 0) c.MainTab->removeTab(0);
  c.MainTab->AddTab(QStringLiteral("ts_cols"), Caption(851, 0));
  c.MainTab->AddTab(QStringLiteral("ts_rows"), Caption(851, 1));
  // The third tab exists only for an opener that allows sorting or grouping, which is why
  // MainTab_Click goes by tab key and not by tab number.
  if (sortFlag || groupingFlag) c.MainTab->AddTab(QStringLiteral("ts_sort"), Caption(851, 2));
  SetList(false);
  c.ts_Lab[8]->setEnabled(sortFlag);
  c.SortButt->setVisible(sortFlag);
  c.ts_GroupCollapse->setValue(tsNum(Sheet, "ts_collapse") == 1 ? 1 : 0);
  for (int k = 0; k < 2; ++k) {
    c.ts_GrCombo[k]->setEnabled(groupingFlag);
    c.ts_grLab[k]->setEnabled(groupingFlag);
    c.ts_grSumButt[k]->setEnabled(groupingFlag);
  }
  c.ts_GroupCollapse->setEnabled(groupingFlag);
  // This call also fills the second combo. Without grouping neither is filled, and the stored
  // group ids are left as they are.
  if (groupingFlag) FillGroupCombo(0);
  // An empty first group font marks a sheet whose group rows were never set up. Both levels then
  // get the heading font, and both background colours are written, replacing any stored ones.
  if (ParGet(Sheet, "ts_gr_font0").empty()) {
    Write("ts_gr_font0", ParGet(Sheet, "ts_header_font"));
    Write("ts_gr_font1", ParGet(Sheet, "ts_header_font"));
    Write("ts_gr_backcol0", "15132390");
    Write("ts_gr_backcol1", "14483455");
  }
  c.SortButt->setCaption(ShownText(DescribeActionParam(130, ParGet(Sheet, "ts_sort"))));
  // Must follow the defaults above, or the group boxes would be painted before their background
  // colours are in Sheet.
  PaintColourBoxes();
  // The combo has nine entries, 0 to 8; a stored value outside that range is brought to the
  // nearest end.
  c.TS_RowHeightCombo->setListIndex(std::clamp(tsNum(Sheet, "ts_row_height"), 0, 8));
  c.ts_HeaderCheck->setValue(tsNum(Sheet, "ts_header") != 0 ? 1 : 0);
  c.ts_GridCheck->setValue(tsNum(Sheet, "ts_grid") != 0 ? 1 : 0);
  c.tsGrid3DCheck->setValue(tsNum(Sheet, "ts_grid3d") != 0 ? 1 : 0);
  c.tsSelGradCheck->setValue(tsNum(Sheet, "ts_sel_gradient") != 0 ? 1 : 0);
  // The key is the reverse of the check box: 1 means unchecked, and a missing key or 0 means
  // checked.
  c.ts_FitLastCheck->setValue(tsNum(Sheet, "ts_nofitlastcol") == 1 ? 0 : 1);
  c.ts_RecIntCheck->setValue(tsNum(Sheet, "ts_recint") != 0 ? 1 : 0);
  c.ts_RecIntText[0]->setTextValue(ShownText(ParGet(Sheet, "ts_recint0")));
  c.ts_RecIntText[1]->setTextValue(ShownText(ParGet(Sheet, "ts_recint1")));
  if (c.TS_ColList->ListCount() > 0) c.TS_ColList->setListIndex(0);
  c.MainTab->setSelectedIndex(0);
  MainTab_Click();
}

// Opens the column chooser when the right button is released anywhere over the list, even below
// its last entry. That release is consumed; other events go on to QDialog.
bool tsForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == c_->TS_ColList->viewport() && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    tsAddCol_Click();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// A form already activated by its opener is not set up again here, because Form_Activate returns
// at once after its first run.
void tsForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Form_Activate();
}

// Second half of the set-up, done once for each Init. It ends the loading state and then runs the
// handlers whose work was held back while the controls were being filled.
void tsForm::Form_Activate() {
  if (!firstActivation_) return;
  loading_ = false;
  // The grid needs its columns before TS_ColList_Click, since that call ends up saving the grid's
  // column order and widths into Sheet.
  RefreshPreview();
  // The handlers below would each rebuild the preview; the hold leaves that to the single
  // RefreshPreview after them.
  previewHold_ = true;
  TS_ColList_Click();
  ts_HeaderCheck_Click();
  ts_GridCheck_Click();
  c_->TS_Grid->raise();
  previewHold_ = false;
  RefreshPreview();
  UpdateCaption();
  firstActivation_ = false;
}

// Has to be called by hand after the tab is set from code where no click follows, as Init does.
void tsForm::MainTab_Click() {
  const QString key = c_->MainTab->TabKey(c_->MainTab->SelectedIndex());
  c_->TS_Frame[1]->setVisible(key == QLatin1String("ts_cols"));
  c_->TS_Frame[2]->setVisible(key == QLatin1String("ts_rows"));
  c_->TS_Frame[4]->setVisible(key == QLatin1String("ts_sort"));
}

// Rebuilds the list in the order stored in Sheet, so a changed grid order must be saved there
// first. With keepSelection the current column is selected again if it is still listed; otherwise
// nothing is selected and the caller picks an entry.
void tsForm::SetList(bool keepSelection) {
  ui::ListBox& list = *c_->TS_ColList;
  list.Clear();
  const int32_t n = tsNum(Sheet, "ts_col_n");
  for (int32_t i = 0; i < n; ++i) {
    const int32_t id = tsNum(Sheet, "ts_col_id" + std::to_string(i));
    list.AddItem(ShownText(tsGetColumnTitle(Eng(), Sheet, formId_, id, false)), id);
  }
  if (keepSelection) {
    for (int i = 0; i < list.ListCount(); ++i) {
      if (list.ItemData(i) == currentColumn_) {
        list.setListIndex(i);
        return;
      }
    }
  }
}

void tsForm::TS_ColList_Click() {
  const ui::ListBox& list = *c_->TS_ColList;
  // With nothing selected, as just after the list is cleared, currentColumn_ keeps its last value.
  if (list.ListIndex() < 0) return;
  currentColumn_ = list.ItemData(list.ListIndex());
  LoadColumnControls(true);
}

// Returns the grid's column index for currentColumn_, or -1 if the grid has no such column. This
// index is not the place on screen: after a move the two differ, and columnPosition gives the
// place.
int tsForm::FindPreviewColumn() const {
  const ui::RecordGrid& grid = *c_->TS_Grid;
  int found = -1;
  for (int col = kFirstSheetColumn; col < grid.columnCount(); ++col)
    if (static_cast<int32_t>(ccTextToNumber(grid.columnKey(col).toStdString())) == currentColumn_) found = col;
  return found;
}

// Shows the settings of currentColumn_ in the Columns tab and underlines that column in the
// preview. keepPreview = false also rebuilds the preview first. Does nothing while loading_ is
// set.
void tsForm::LoadColumnControls(bool keepPreview) {
  if (loading_) return;
  Controls& c = *c_;
  const std::string id = std::to_string(currentColumn_);
  tsEnsureColumnDefaults(Sheet, currentColumn_);
  const int entry = c.TS_ColList->ListIndex();
  c.tsColSep4->setCaption(Caption(865, 4) + QStringLiteral(" (") + (entry >= 0 ? c.TS_ColList->List(entry) : QString()) +
                          QStringLiteral(")"));
  ts_form_detail::PaintColourBox(c.TS_ColCol[0], tsNum(Sheet, "ts_col_colb" + id));
  ts_form_detail::PaintColourBox(c.TS_ColCol[1], tsNum(Sheet, "ts_col_colf" + id));
  {
    const bool wasLoading = loading_;
    loading_ = true;  // filling the controls writes nothing back
    c.AlignCombo->setListIndex(std::clamp(tsNum(Sheet, "ts_col_align" + id), 0, 2));
    c.ts_ColText->setTextValue(ShownText(ParGet(Sheet, "ts_col_title" + id)));
    loading_ = wasLoading;
  }
  // Order and widths held by the grid go into Sheet before a rebuild reads them from there; the
  // other way round, a width changed in the grid could be lost.
  SyncPreviewColumns();
  if (!keepPreview) RefreshPreview();
  ui::RecordGrid& grid = *c.TS_Grid;
  const int current = FindPreviewColumn();
  for (int col = kFirstSheetColumn; col < grid.columnCount(); ++col) {
    // The font is taken from the first sample row and changed only in its underline, so the
    // column's own typeface and size stay.
    QFont f = grid.model()->index(0, col).data(Qt::FontRole).value<QFont>();
    f.setUnderline(col == current);
    grid.setColumnFont(col, f);
  }
  // The test for current >= 0 comes first so that columnDataType is not asked about column -1.
  // Column -3, which holds a number in place of sample text, gets no font button.
  c.TS_Butt[0]->setEnabled(current >= 0 && grid.columnDataType(current) == 8 && currentColumn_ != -3);
  grid.refresh();
}

// Rebuilds the grid from Sheet and puts in two sample rows, the second of them selected so that
// the selection colours can be seen. Anything held only in the grid must have been saved by
// SyncPreviewColumns before.
void tsForm::RefreshPreview() {
  if (previewHold_) return;
  ui::RecordGrid& grid = *c_->TS_Grid;
  tsSet(grid, Sheet);
  // The cells are set by hand below, so the grid is left with no callback to fill its rows.
  grid.setFillCallback({});
  grid.setRows({0, 0}, {ui::RowType::Record, ui::RowType::Record});
  for (int p = 0; p < 2; ++p) {
    grid.setRowFilled(p, true);
    for (int col = kFirstSheetColumn; col < grid.columnCount(); ++col) {
      // These columns stay empty: a picture column has no sample text.
      if (grid.columnDataType(col) == 65) continue;
      if (grid.columnKey(col) == QLatin1String("-3")) {
        grid.setCell(p, col, 1);
        continue;
      }
      grid.setCell(p, col, p == 0 ? QStringLiteral("Test") : QStringLiteral("Test Sel"));
    }
  }
  grid.selectRange(1, 1);
}

// Brings grid and list together, then saves the grid's columns into Sheet. A listed column that
// the grid does not have yet is added first with its stored width; otherwise the save would work
// from a grid without it.
void tsForm::SyncPreviewColumns() {
  ui::RecordGrid& grid = *c_->TS_Grid;
  const ui::ListBox& list = *c_->TS_ColList;
  for (int i = 0; i < list.ListCount(); ++i) {
    const int32_t id = list.ItemData(i);
    bool present = false;
    for (int col = kFirstSheetColumn; col < grid.columnCount() && !present; ++col)
      present = static_cast<int32_t>(ccTextToNumber(grid.columnKey(col).toStdString())) == id;
    if (!present) {
      const int col = grid.addColumn(QString::number(id));
      grid.setColumnWidthTwips(col, tsNum(Sheet, "ts_col_width" + std::to_string(id)));
    }
  }
  tsSaveColumnsFromGrid(grid, Sheet);
}

void tsForm::OkButt_Click() {
  // Takes in the last widths set in the preview, so they are part of the result.
  SyncPreviewColumns();
  c_->CancelButt->setProperty("Tag", QString());
  done(QDialog::Accepted);
}

// Leaves Sheet with its edits; the tag tells ShowTableSheetDialog to return the caller's string in
// its place.
void tsForm::CancelButt_Click() {
  c_->CancelButt->setProperty("Tag", QStringLiteral("1"));
  done(QDialog::Rejected);
}

// Esc reaches a QDialog through reject, so it is sent the same way as the button and the tag gets
// set. There is no loop, because done does not call reject.
void tsForm::reject() { CancelButt_Click(); }

void tsForm::closeEvent(QCloseEvent* event) {
  // The close box is Cancel; the window stays for its next use.
  event->ignore();
  CancelButt_Click();
}

void tsForm::RenameButt_Click() {
  const std::optional<QString> name =
      platform::dialogs::Prompt(ProgramTitle(), Caption(857, 2), ShownText(ParGet(Sheet, "ts_name")));
  // A cancelled prompt keeps the old name, while an empty name that was confirmed is stored.
  if (!name) return;
  Write("ts_name", platform::codepage::B(*name));
  UpdateCaption();
}

// Runs on each change of the text, so the preview heading follows the typing. The list of columns
// is not reloaded. The loading_ test stops LoadColumnControls from writing a title back when it
// fills the box for another column.
void tsForm::ts_ColText_Change() {
  if (loading_) return;
  Write("ts_col_title" + std::to_string(currentColumn_), platform::codepage::B(c_->ts_ColText->Text()));
  RefreshPreview();
}

void tsForm::AlignCombo_Click() {
  if (loading_) return;
  Write("ts_col_align" + std::to_string(currentColumn_), std::to_string(std::max(0, c_->AlignCombo->ListIndex())));
  RefreshPreview();
  // Marks the current column again after the rebuild, without causing a second one.
  LoadColumnControls(true);
}

void tsForm::PickColourInto(const std::string& key) {
  // A cancelled colour choice changes nothing.
  if (!SheetHostTable().pickColor) return;
  const std::optional<int32_t> colour = SheetHostTable().pickColor(tsNum(Sheet, key));
  if (!colour) return;
  Write(key, std::to_string(*colour));
}

// The choice starts from the stored font. Without a host function, or when the choice is
// cancelled, the key keeps its value.
void tsForm::PickFontInto(const std::string& key) {
  if (!SheetHostTable().pickFont) return;
  const std::optional<FontSpec> font = SheetHostTable().pickFont(FontSpecFromText(ParGet(Sheet, key)));
  if (font) Write(key, FontSpecToText(*font));
}

void tsForm::TS_ColCol_Click(int index) {
  static const char* const keys[] = {"ts_col_colb", "ts_col_colf", "ts_header_colf", "ts_header_colb",
                                     "ts_sel_colb2", "ts_sel_colb", "ts_sel_colf", "ts_grid_col"};
  if (index < 0 || index > 7) return;
  // Column colours are stored per column, so the id is added to the key: index 0 with column 10
  // gives ts_col_colb10. The other keys hold for the whole sheet.
  const std::string key = index <= 1 ? keys[index] + std::to_string(currentColumn_) : keys[index];
  PickColourInto(key);
  if (index <= 1) {
    ts_form_detail::PaintColourBox(c_->TS_ColCol[index], tsNum(Sheet, key));
    const int col = FindPreviewColumn();
    // A column colour is put straight on its grid column, with no rebuild. Sheet-wide colours
    // touch more than one column and take the other branch, which rebuilds the preview.
    if (col >= 0) {
      const std::string id = std::to_string(currentColumn_);
      c_->TS_Grid->setColumnColours(col, tsNum(Sheet, "ts_col_colb" + id), tsNum(Sheet, "ts_col_colf" + id));
    }
  } else {
    PaintColourBoxes();
    LoadColumnControls(false);
  }
  c_->TS_Grid->refresh();
}

// Index 0 sets the current column's font, 1 copies the current column's look to the others and 2
// sets the heading font.
void tsForm::TS_Butt_Click(int index) {
  Controls& c = *c_;
  if (index == 1) {
    // Apply to all: colours, font and alignment of the current column; not titles or widths.
    const std::string from = std::to_string(currentColumn_);
    // The current column is in the list too and is simply copied onto itself.
    for (int i = 0; i < c.TS_ColList->ListCount(); ++i) {
      const int32_t id = c.TS_ColList->ItemData(i);
      tsEnsureColumnDefaults(Sheet, id);
      for (const char* key : {"ts_col_colb", "ts_col_colf", "ts_col_font", "ts_col_align"})
        Write(key + std::to_string(id), ParGet(Sheet, key + from));
    }
    RefreshPreview();
    return;
  }
  if (index == 2) {
    PickFontInto("ts_header_font");
    RefreshPreview();
    return;
  }
  const std::string key = "ts_col_font" + std::to_string(currentColumn_);
  PickFontInto(key);
  // A font taller than the rows gets the smallest row height that holds it.
  QFont font;
  // Reads the font back from Sheet, so the height is checked even when the choice was cancelled.
  tsApplyFont(font, FontSpecFromText(ParGet(Sheet, key)));
  // The sample has tall letters and letters with tails. Its height in pixels is turned into twips
  // to compare with the grid's row height.
  const double t = QFontMetrics(font).boundingRect(QStringLiteral("Wwqwerljgp`120/-")).height() * ui::kTwipsPerPixelY;
  const double r = c.TS_Grid->defaultRowHeightTwips();
  // Rows are only made taller here; choosing a smaller font leaves the height alone.
  if (t > r) {
    const int n = c.TS_RowHeightCombo->ListCount();
    const double L = 20.0 * ui::kTwipsPerPixelY;
    // L is 20 pixels in twips, taken as height 1, and each further list entry adds half of it. A
    // font 45 pixels high gives 2 * 25 / 20 + 1 = 3.5, cut to 3, which is the entry for 2.5 or 50
    // pixels. Heights past the list get its last entry.
    int k = static_cast<int>(2 * (t - L) / L + 1);
    if (k >= n) k = n - 1;
    c.TS_RowHeightCombo->setListIndex(k);
    Write("ts_row_height", std::to_string(k));
  }
  RefreshPreview();
  LoadColumnControls(true);
}

void tsForm::tsMoveButt_Click(int index) {
  ui::RecordGrid& grid = *c_->TS_Grid;
  const int col = FindPreviewColumn();
  if (col < 0) return;
  const int p = grid.columnPosition(col);
  // Compares places on screen, not column indexes. The leftmost sheet column cannot pass
  // kFirstSheetColumn, and the last one cannot go past the end; both cases beep and change
  // nothing.
  if (index == 0 ? p <= kFirstSheetColumn : p >= grid.columnCount() - 1) {
    QApplication::beep();
    return;
  }
  grid.moveColumn(col, index == 0 ? p - 1 : p + 1);
  // The new order must be in Sheet before SetList, which reads it from there.
  SyncPreviewColumns();
  SetList(true);
}

void tsForm::tsAddCol_Click() {
  // The host function edits Sheet in place. Its result is not needed, since the list and preview
  // are rebuilt from Sheet in either case.
  if (SheetHostTable().pickColumns) SheetHostTable().pickColumns(Sheet);
  tsRemoveMissingColumns(Eng(), Sheet);
  // Nothing is selected yet on purpose: a selection can lead to SyncPreviewColumns, which would
  // save the grid's old columns over the new choice. The first entry is selected once the preview
  // has been rebuilt.
  SetList(false);
  RefreshPreview();
  if (c_->TS_ColList->ListCount() > 0) c_->TS_ColList->setListIndex(0);
}

void tsForm::ts_HeaderCheck_Click() {
  Controls& c = *c_;
  const bool on = c.ts_HeaderCheck->Value() == 1;
  // Done before the loading_ test, so the controls follow the check box even while the form is
  // being filled. The colour boxes turn grey through their :disabled style and need no repainting.
  for (QWidget* w : std::initializer_list<QWidget*>{c.TS_Butt[2], c.TS_ColCol[2], c.TS_ColCol[3], c.ts_Lab[0], c.ts_Lab[5]})
    w->setEnabled(on);
  if (loading_) return;
  Write("ts_header", on ? "1" : "0");
  RefreshPreview();
}

void tsForm::ts_FitLastCheck_Click() {
  if (loading_) return;
  // The box says "fit" and the key says "do not fit", so checked (1) is stored as 0 and unchecked
  // as 1.
  Write("ts_nofitlastcol", std::to_string(1 - c_->ts_FitLastCheck->Value()));
  RefreshPreview();
}

void tsForm::ts_GridCheck_Click() {
  Controls& c = *c_;
  const bool on = c.ts_GridCheck->Value() == 1;
  // Written without a loading_ test. Form_Activate calls this with the box set from Sheet, so the
  // stored value comes back as plain 0 or 1: a stored 2 becomes 1.
  Write("ts_grid", on ? "1" : "0");
  for (QWidget* w : std::initializer_list<QWidget*>{c.ts_Lab[6], c.TS_ColCol[7], c.tsGrid3DCheck}) w->setEnabled(on);
  RefreshPreview();
}

void tsForm::tsGrid3DCheck_Click() {
  if (loading_) return;
  Write("ts_grid3d", c_->tsGrid3DCheck->Value() == 1 ? "1" : "0");
  RefreshPreview();
}

void tsForm::TS_RowHeightCombo_Click() {
  if (loading_) return;
  // No selection (-1) is stored as 0, the first entry.
  Write("ts_row_height", std::to_string(std::max(0, c_->TS_RowHeightCombo->ListIndex())));
  RefreshPreview();
}

void tsForm::tsSelGradCheck_Click() {
  if (loading_) return;
  Write("ts_sel_gradient", c_->tsSelGradCheck->Value() == 1 ? "1" : "0");
  RefreshPreview();
}

void tsForm::ts_RecIntCheck_Click() {
  Controls& c = *c_;
  const bool on = c.ts_RecIntCheck->Value() == 1;
  c.ts_RecIntText[0]->setEnabled(on);
  c.ts_RecIntText[1]->setEnabled(on);
  c.ts_Lab[11]->setEnabled(on);
  if (!loading_) Write("ts_recint", on ? "1" : "0");
}

// Fills one grouping combo and, for level 0, goes on to level 1, whose state depends on the first.
// The blank entry with value 0 means no grouping.
void tsForm::FillGroupCombo(int level) {
  Controls& c = *c_;
  ui::ComboBox& list = *c.ts_GrCombo[level];
  const int32_t id = tsNum(Sheet, "ts_group_id" + std::to_string(level));
  const bool wasLoading = loading_;
  loading_ = true;  // filling the list writes nothing back
  list.Clear();
  list.AddItem(QString(), 0);
  // Level 1 can be used only when level 0 has a field. With ts_group_id0 = 0 and ts_group_id1 =
  // 12, the second combo is disabled and its id is written as 0.
  const bool usable = level == 0 || tsNum(Sheet, "ts_group_id" + std::to_string(level - 1)) > 0;
  if (usable) {
    FillFieldCombo(list, formId_, true, true, id, false);
    if (id == 0) list.setListIndex(list.ListCount() - 1);
    list.setEnabled(groupingAllowed_);
  } else {
    list.setEnabled(false);
    Write("ts_group_id" + std::to_string(level), "0");
  }
  // Put back rather than cleared, because Init calls this while loading_ is already on and needs
  // it to stay on.
  loading_ = wasLoading;
  if (level == 0) FillGroupCombo(1);
}

void tsForm::ts_GrCombo_Click(int level) {
  if (loading_) return;
  ui::ComboBox& list = *c_->ts_GrCombo[level];
  const int32_t id = list.ListIndex() >= 0 ? list.ItemData(list.ListIndex()) : 0;
  Write("ts_group_id" + std::to_string(level), std::to_string(id));
  // The second combo is refilled when the first goes from none to a field, which enables it, or
  // back to none, which clears and disables it. Changing from one field to another leaves the
  // second level as chosen.
  if (level == 0 && (!c_->ts_GrCombo[1]->isEnabled() || id == 0)) FillGroupCombo(1);
}

// The wizard works on a shared copy of the sheet, which is taken over only when it reports true.
// Changes from an unfinished wizard stay in the shared copy and do not reach Sheet.
void tsForm::ts_grSumButt_Click(int level) {
  gGroupCalcSheet() = Sheet;
  if (SheetHostTable().showWizard && SheetHostTable().showWizard(15, std::to_string(level), std::string())) Sheet = gGroupCalcSheet();
}

// No preview refresh is needed, because both sample rows are record rows and show no group look.
void tsForm::ts_grHFFont_Click(int index) { PickFontInto(index == 0 ? "ts_gr_font0" : "ts_gr_font1"); }

void tsForm::ts_grHFColour_Click(const char* key) {
  PickColourInto(key);
  PaintColourBoxes();
}

void tsForm::ts_GroupCollapse_Click() { Write("ts_collapse", c_->ts_GroupCollapse->Value() == 1 ? "1" : "0"); }

// The button's caption is the description of the sort order, so it is made again after the dialog
// by the same call as in Init.
void tsForm::SortButt_Click() {
  bool cancelled = false;
  Write("ts_sort", ShowSortDialog(ParGet(Sheet, "ts_sort"), formId_, cancelled));
  c_->SortButt->setCaption(ShownText(DescribeActionParam(130, ParGet(Sheet, "ts_sort"))));
}

void tsForm::TS_Grid_HeaderClick(int column) {
  ui::ListBox& list = *c_->TS_ColList;
  const int32_t id = static_cast<int32_t>(ccTextToNumber(c_->TS_Grid->columnKey(column).toStdString()));
  // Selecting the entry can run TS_ColList_Click; with loading_ on, its LoadColumnControls returns
  // at once and the column is loaded a single time below.
  loading_ = true;
  for (int i = 0; i < list.ListCount(); ++i)
    if (list.ItemData(i) == id) list.setListIndex(i);
  loading_ = false;
  currentColumn_ = id;
  LoadColumnControls(true);
}

// Takes over a column dragged in the preview. The grid's own move is cancelled and the column is
// placed from here, no further left than kFirstSheetColumn. Dragging the third sheet column to the
// front turns the order 1, 2, 3 into 3, 1, 2 in the grid, Sheet and list alike.
void tsForm::TS_Grid_ColumnMoved(int column, int newPosition, bool* cancel) {
  // The move made below can raise the same signal again. That inner call must return without
  // cancelling, or the column would not stay where it was put.
  if (moving_) return;
  *cancel = true;
  moving_ = true;
  ui::RecordGrid& grid = *c_->TS_Grid;
  // The drag has moved the section already; it is put back by the grid unless placed here.
  grid.moveColumn(column, std::max(newPosition, kFirstSheetColumn));
  SyncPreviewColumns();
  SetList(true);
  moving_ = false;
}

// Saves a dragged width at once, so the next rebuild from Sheet keeps it.
void tsForm::TS_Grid_ColumnResized() { SyncPreviewColumns(); }

std::string ShowTableSheetDialog(const std::string& sheet, bool sortFlag, bool groupingFlag, bool printFlag,
                                 bool& cancelled) {
  // Set before the rights check, so a user without full rights gets the sheet back as if the
  // dialog had been cancelled.
  cancelled = true;
  if (!Eng().neCurrentUserIsFullRights(true)) return sheet;
  tsForm form;
  form.Sheet = sheet;
  form.Init(sortFlag, groupingFlag, printFlag);
  // Called before the dialog is shown, so the preview and controls are complete by then; the call
  // from showEvent then does nothing.
  form.Form_Activate();
  platform::dialogs::RunModal(form);
  cancelled = form.CancelTag() == QLatin1String("1");
  // On cancel the caller's string is returned, without even the defaults that Init wrote into the
  // form's copy.
  return cancelled ? sheet : form.Sheet;
}

}  // namespace qen
