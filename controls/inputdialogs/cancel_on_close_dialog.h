// A dialog whose Escape key and close box do what its Cancel button does, so that the caller
// always gets an answer and a window kept between calls stays for the next one. Only while
// the application closes does the close box close it.
#pragma once

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>

#include "controls/inputdialogs/input_namespace.h"

namespace qen::QEN_INPUT_NS {

class CancelOnCloseDialog : public QDialog {
 public:
  using QDialog::QDialog;

 protected:
  // What the Cancel button does (the dialog hides itself there).
  virtual void CancelPressed() = 0;
  // The application closes: the window goes without being cancelled.
  virtual void ClosingDown() {}

  void reject() override { CancelPressed(); }
  void closeEvent(QCloseEvent* event) override {
    if (QCoreApplication::closingDown()) {
      ClosingDown();
      event->accept();
      return;
    }
    CancelPressed();
    event->ignore();
  }
};

}  // namespace qen::QEN_INPUT_NS
