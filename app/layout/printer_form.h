// PrinterForm: the print and preview dialog. It chooses the records (a scope), the record
// type among them and a template of that type, prepares the print job, shows its pages
// in a zoomable preview, takes the template's input texts and prints all pages or the
// page shown. One window, made on first use and kept; hiding it ends a use.
#pragma once

#include <QDialog>
#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

class QLabel;
class QFrame;
class QScrollBar;
class QWidget;

namespace qen {

class FormulaVariables;
namespace ui {
class TextBox;
class ComboBox;
class CommandButton;
class OptionButton;
class Label;
class ProgressBar;
}  // namespace ui

class PrinterForm : public QDialog {
 public:
  static PrinterForm& Instance();
  // Whether the window has been made (its state survives between uses).
  static bool Loaded();

  // Set by a caller before a start: hides the selection panel for that start.
  bool HideSelection = false;

  // The controls, by their names.
  QFrame* Frame1;
  QFrame* Frame2;
  QFrame* Frame3;
  QFrame* Frame4;
  QFrame* BackPic;
  QFrame* PWPic;
  QFrame* Fr3Pic;
  ui::Label *Label5, *Label6, *Label7;
  ui::ComboBox *WhereCombo, *FormCombo, *TmpCombo;
  ui::CommandButton *addTmpButt, *arEditButt, *PrinterButt, *HelpButt, *CancelButt, *PrintButt0;
  ui::OptionButton* PrintOpt[2];
  ui::Label* prnInfoPic;
  ui::TextBox* actText;
  ui::CommandButton *GroupButt, *ScMinusButt, *ScPlusButt, *PageButt1, *PageButt2, *PageButt3, *PageButt4;
  ui::Label* PageLab;
  QLabel* PageImage;
  QFrame *ShadowX, *ShadowY;
  ui::Label* AlertLab;
  QScrollBar *HScroll1, *VScroll1, *addScroll;
  ui::ProgressBar* PWBar;
  ui::Label *PWLab, *PWLab2;
  std::vector<ui::TextBox*> addText;
  std::vector<ui::Label*> addLab;
  ui::CommandButton* addUpdateButt;

  // The tags of the start protocol.
  QString WhereTag, TmpTag, PrintTag;

  int ZoomStep = 2;
  int32_t SelectedTemplateId = -1;
  QImage PagePic;

  // The start step (what a change of actText runs).
  void Start();
  void ShowPrintProgress(int percent);
  void ShowPreviewPage();
  void ApplyZoom();
  void LayoutWindow();
  bool PrintRun();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  PrinterForm();
  void ScopeChange();
  void FormChange();
  void TemplateChange();
  void FillTemplateList();
  void EnablePreview(bool on);
  void UpdatePageButtons();
  void UpdateScrollRanges();
  void PlacePage();
  void UpdateGroupButton();
  void BuildInputRows();
  void InputChanged(int row);
  void UpdateInputs();
  void LayoutInputRows();
  void DrawPrinterPicture();
  void SizeChoiceColumn();
  void PrinterAndPaper();
  std::string ScopeData;
  // Twips the left column is wider than its table says, for the longest record scope.
  int choiceColumnExtra_ = 0;
  bool firstShow_ = true;
  qint64 lastProgress_ = -1;
};

// Starts a use of the print dialog (the start protocol): the caller's variables and
// current record go to the print job; print at once (1) prints without showing it. With
// no printer ready, message 1567/1.
void OpenPrinterDialog(const FormulaVariables* variables, int32_t currentRecord, const std::string& scopeText,
                       int32_t templateId, int printAtOnce);

}  // namespace qen
