// The sort order dialog: up to four levels of a field of one form, each ascending or
// descending ("Z-A"). It takes a sort text (form id, then ";" field id with "z" when
// descending) and gives one back; CancelTag() is "1" unless the user confirmed.
#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

namespace qen {

class SortForm : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kLevels = 4;

  explicit SortForm(QWidget* parent = nullptr);
  ~SortForm() override;

  // Fills the levels from the sort text; a form id other than -1 replaces the text's form.
  void Init(const std::string& sortText, int32_t formId);
  // The text given to Init, or the confirmed choice.
  std::string SortText;
  QString CancelTag() const;

  void SortButt_Click();
  void CancelButt_Click();
  void HelpButt_Click();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  struct Controls;
  std::unique_ptr<Controls> c_;
  int32_t formId_ = 0;
};

// The sort picker's dialog run: the chosen text, or the given one when cancelled
// (cancelled then true). An empty text stands for the form alone.
std::string ShowSortDialog(const std::string& sortText, int32_t formId, bool& cancelled);

}  // namespace qen
