// The find records dialog: searches the display texts of the fields of a folder's records
// (and its sub-folders) and lists the records found, with an excerpt of each match, in a
// grid laid out by the built-in "Search Results" sheet. The results can be opened, shown
// in the main window or copied into the main window's query-results list.
#pragma once

#include <QDialog>
#include <QRect>

#include <cstdint>
#include <memory>
#include <string>

#include "app/sheets/find_search.h"

namespace qen {

namespace ui {
class RecordGrid;
}

// The places of the controls that follow the window's size (twips).
struct FindFormGeometry {
  QRect StartButt, HelpButt, CancelButt, ReportButt, FindGrid, WhatText, Frame1, FindFrame1, FolderText, FolderButt,
      FolderButt2, FormsCombo, FieldsCombo, FindNLab;
};
// width and height: the client area in twips; gridTop: the grid's top; frameHeight: the
// scope panel's height.
FindFormGeometry FindFormLayout(int width, int height, int gridTop, int frameHeight);

class FindForm : public QDialog {
  Q_OBJECT

 public:
  explicit FindForm(QWidget* parent = nullptr);
  ~FindForm() override;

  // The opening steps: the folder searched (the top folder when the id is no folder), the
  // search text ("[skip]" leaves it empty), the form list and the scope panel.
  void Init(int32_t folderId, const QString& text);
  bool FirstActivate = false;

  void StartButt_Click();
  void CancelButt_Click();
  void ReportButt_Click();
  void FolderButt_Click();
  void FolderButt2_Click();
  void HelpButt_Click();
  void FormsCombo_Click();
  void FindGrid_DblClick();
  void FindGrid_EnterKey();
  // The right button: the search-results sheet in the table-sheet dialog, stored and shown.
  void FindGrid_RightButton();
  // The first activation puts the search results sheet on the grid.
  void Form_Activate();
  void Form_Resize();

  bool Searching() const;
  ui::RecordGrid& Grid() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  struct Controls;
  std::unique_ptr<Controls> c_;
  FindSettings settings_;
  bool hidden_ = false;
};

// Opens the dialog modally for the folder and the text, and closes it afterwards.
void ShowFindDialog(int32_t folderId, const QString& text);

}  // namespace qen
