// The print job: the records of a scope that the user may see, those of the template's
// form in the template's sort order, the template and its areas copied for printing,
// every value text computed once (per record for the record area, per area for the
// others), the group band of every record, and the data of the template's charts.
//
// One job at a time (PrintJobBusy): a job that would start while another one is being
// prepared or printed (for instance from a timer that fires while progress lets window
// events run) is refused, so the shared state is never changed under a running job.
// User-interface thread only.
#pragma once

#include "app/engine/attachments.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/engine/engine_types.h"

class QString;

namespace qen {

class FormulaVariables;
namespace plotvane { class ChartFeed; }

constexpr int32_t kMaxPrintRecords = 200000;
constexpr int kMaxPrintCharts = 33;

// What the print job asks of the windows above it. Empty entries: the scope collects
// nothing from that window, questions answer "no".
struct LayoutHosts {
  // Record ids of the selected rows of the main window's record grid (scopes 0 and 3).
  std::function<std::vector<int32_t>()> selectedGridRecords;
  // Rows of the query-results lists: list 1 ReportList, 2 MReportList. All record rows, the
  // selected ones, and whether the last query used the second list.
  std::function<std::vector<int32_t>(int list, bool selectedOnly)> resultListRecords;
  std::function<int(int list)> resultListSelectedCount;
  std::function<bool()> queryResultsInSecondList;
  // Record ids of the folder shown in the main window, in its order (scope 2).
  std::function<std::vector<int32_t>()> currentFolderRecords;
  // A yes/no question; true for yes.
  std::function<bool(const std::string& text)> askYesNo;
  // Progress of a print job (0 .. 99, 100 or more ends it).
  std::function<void(int percent)> showProgress;
  // Opens a help page.
  std::function<void(const std::string& page)> showHelp;
  // The printer dialog on a template's printer keys (writes the chosen keys).
  std::function<void(std::string& templateProps)> printerDialogToProps;
  // The layout template editor on an area (-1: the editor's own choice).
  std::function<void(int32_t areaId)> showLayoutEditor;
  // The template wizard for a form, without the editor; true when a template was made.
  std::function<bool(int32_t formId)> templateWizard;
};
LayoutHosts& LHosts();

struct PrintJobState {
  // Collected records and their forms.
  std::vector<int32_t> PrintRecords, PrintRecordForms;
  int32_t PrintRecordCount = 0;
  bool limitReported = false;
  // The records walked, in print order.
  std::vector<int32_t> PrintRecordIds;
  int32_t PrintRecordTotal = 0;
  LayoutTemplate PrintTemplate;
  std::array<LayoutArea, 6> PrintAreas;
  std::array<bool, 6> SlotUsed{};
  const FormulaVariables* PrintVarStore = nullptr;
  int32_t PrintCurrentRecord = -1;
  // Group totals.
  std::vector<int32_t> RecordGroupBands;
  std::vector<std::vector<std::string>> RecordValues;
  std::array<std::vector<std::string>, 6> AreaValues;
  int32_t PrintGroupStart = 0, PrintGroupEnd = -1;
  std::string ChartDataProps;
  std::vector<std::unique_ptr<plotvane::ChartFeed>> Charts;
  // Pagination.
  std::array<int32_t, 3> FixedAreaHeights{};  // page header, page footer, records header
  std::vector<int32_t> RecordHeights, RecordOffsets;
  int32_t PrintCellCount = 0;
  int32_t SummaryOffset = 0;
  bool UniformRecordHeights = true;
  bool Busy = false;

  PrintJobState();
  ~PrintJobState();
};
PrintJobState& Pj();

// Refuses (false) while a job is busy; otherwise marks it busy until destroyed.
class PrintJobBusy {
 public:
  PrintJobBusy();
  ~PrintJobBusy();
  bool acquired() const { return acquired_; }
  PrintJobBusy(const PrintJobBusy&) = delete;
  PrintJobBusy& operator=(const PrintJobBusy&) = delete;

 private:
  bool acquired_;
};

void ClearPrintRecords();
void AddPrintRecord(int32_t recordId);
void CollectPrintRecords(const std::string& scopeText, int32_t currentRecordId);
void SelectPrintRecordsOfForm(int32_t formId);
void SortPrintRecords(int templateIndex);
void BuildGroupTotals(bool summary);

// The settings a chart element is drawn and printed with: its own, or the chart control's
// defaults while it keeps none. (Handed an empty text, a chart control keeps the settings
// it had, which may be those of another template's chart.)
QString ChartElementSettings(const LayoutElement& element);

// The value text of a value element for the record being printed. A fixed or variable
// record the user may not see, or that does not exist, gives "Incorrect Record"; a formula
// that fails gives the formula engine's error text.
std::string GetElementValueText(const DbRecord& record, const LayoutElement& element);

// neHasFileValue: app/engine/attachments.h

// The ids of the areas' value lists for RenderArea: slot values of the job.
const std::vector<std::string>& AreaValueList(int slot);
const std::vector<std::string>& RecordValueList(int32_t recordIndex);

// Hooks the print and group functions of the formula language to the running job.
void RegisterPrintJobFormulaHooks();

}  // namespace qen
