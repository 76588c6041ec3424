// The query dialog: the queries of the open database listed under their forms; new,
// copy, delete and rename; three pages of settings (folder, conditions, sort and distinct
// field; follow-up operations; results window, table style, query bar, menu entry,
// no-records message and record limit); a test run; in choose mode the query chosen.
// Every change goes straight into the query table; closing saves the head.
#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qen {

struct QueryDef;
namespace ui {
class RecordGrid;
}
class RulesEditor;

class ReportForm : public QDialog {
  Q_OBJECT

 public:
  explicit ReportForm(QWidget* parent = nullptr);
  ~ReportForm() override;

  int32_t SelectedQueryId = 0;
  // The start: the tree, the query of SelectedQueryId (else the first), the first page.
  void Start(bool chooseMode, const QString& caption);
  QString CancelTag() const;
  int16_t CurrentQueryIndex() const { return currentQuery_; }
  RulesEditor& Rules() const;

  void FillQueryList();
  void SelectFirstQuery();
  void LoadQueryIntoDialog();
  void NewQueryInDialog(bool copy);
  void DeleteQuery();
  void TestButt_Click();
  void OkButt_Click();
  void CancelButt_Click();
  void TabStrip1_Click();
  void ReportAddOp_Click(int index);
  void tsButt_Click();
  void FolderButt_Click();
  void SortButt_Click();
  void ActionButt_Click();
  void ToolBarButt_Click();
  void ApplyEnabling();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  struct Controls;
  std::unique_ptr<Controls> c_;
  int16_t currentQuery_ = -1;
  int16_t currentRuleSet_ = -1;
  bool loading_ = false;
  QueryDef* Query() const;
  void SetKey(const std::string& key, const std::string& value);
};

// ShowQueryDialog: the query chosen (in choose mode, when confirmed; else the id given),
// cancelled when not confirmed. Users without full rights get the rights message.
int32_t ShowQueryDialog(int32_t queryId, bool chooseMode, const QString& caption, bool& cancelled);

// The results of a query on a results list: the query's sheet, the records, grouped when
// the sheet says so (the main window's lists and the test run use it).
void tsShowQueryResults(ui::RecordGrid& list, const QueryDef& query, const std::vector<int32_t>& ids);
// The caption of a results list: the query's name and the number of records.
std::string QueryResultsCaption(const QueryDef& query, size_t count);

}  // namespace qen
