// The table-sheet settings dialog: the columns of a sheet with their titles, alignment,
// colours and fonts (with a live preview grid that is itself edited: dragging headings
// moves columns, resizing changes widths, a heading click picks the column), the heading,
// grid lines, rows and selection look, and, when the opener allows it, sort order,
// grouping and group rows. Every change goes into a copy of the sheet at once; the opener
// takes it back only when the user confirms.
#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

namespace qen {

namespace ui {
class RecordGrid;
}

class tsForm : public QDialog {
  Q_OBJECT

 public:
  explicit tsForm(QWidget* parent = nullptr);
  ~tsForm() override;

  std::string Sheet;
  // Prepares the dialog for the sheet now in Sheet.
  void Init(bool sortFlag, bool groupingFlag, bool printFlag);
  // "1" after Cancel or the close box, empty after Init and OK.
  QString CancelTag() const;
  // The first activation: loads the first column and builds the preview.
  void Form_Activate();

  void SetList(bool keepSelection);
  void LoadColumnControls(bool keepPreview);
  void RefreshPreview();
  void SyncPreviewColumns();
  int FindPreviewColumn() const;
  int32_t CurrentColumn() const { return currentColumn_; }

  // Handlers of the controls (named after them).
  void OkButt_Click();
  void CancelButt_Click();
  void RenameButt_Click();
  void MainTab_Click();
  void TS_ColList_Click();
  void ts_ColText_Change();
  void AlignCombo_Click();
  void TS_ColCol_Click(int index);
  void TS_Butt_Click(int index);
  void tsMoveButt_Click(int index);
  void tsAddCol_Click();
  void ts_HeaderCheck_Click();
  void ts_FitLastCheck_Click();
  void ts_GridCheck_Click();
  void tsGrid3DCheck_Click();
  void TS_RowHeightCombo_Click();
  void tsSelGradCheck_Click();
  void ts_RecIntCheck_Click();
  void ts_GrCombo_Click(int level);
  void ts_grSumButt_Click(int level);
  void ts_grHFFont_Click(int index);
  void ts_grHFColour_Click(const char* key);
  void ts_GroupCollapse_Click();
  void SortButt_Click();
  void TS_Grid_HeaderClick(int column);
  void TS_Grid_ColumnMoved(int column, int newPosition, bool* cancel);
  void TS_Grid_ColumnResized();
  void FillGroupCombo(int level);

  ui::RecordGrid& Preview() const;

 protected:
  void showEvent(QShowEvent* event) override;
  // The right button released over the list of columns opens the column chooser.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  struct Controls;
  std::unique_ptr<Controls> c_;
  int32_t formId_ = 0;
  int32_t currentColumn_ = 0;
  bool loading_ = false;
  bool previewHold_ = false;
  bool firstActivation_ = false;
  bool sortAllowed_ = false;
  bool groupingAllowed_ = false;
  bool moving_ = false;
  void Write(const std::string& key, const std::string& value);
  void PickColourInto(const std::string& key);
  void PickFontInto(const std::string& key);
  void UpdateCaption();
  void PaintColourBoxes();
};

// ShowTableSheetDialog: the edited sheet, or the given one when cancelled or refused
// (cancelled then true). Users without full rights are refused with the rights message.
std::string ShowTableSheetDialog(const std::string& sheet, bool sortFlag, bool groupingFlag, bool printFlag,
                                 bool& cancelled);

}  // namespace qen
