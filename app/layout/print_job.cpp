/*
 * Gathers the records of a print job and computes the texts and chart data its pages show. The
 * order is CollectPrintRecords, SelectPrintRecordsOfForm, SortPrintRecords, BuildGroupTotals; each
 * leaves its result in the one state behind Pj() for the next. The page layout then reads the
 * finished texts through AreaValueList and RecordValueList. Formulas evaluated meanwhile can ask
 * for the job's records, form and current group through the registered hooks.
 */
#include "app/layout/print_job.h"

#include <algorithm>
#include <cmath>

#include "app/core/id_lists.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/sort_keys.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/queries.h"
#include "app/formula/evaluator.h"
#include "app/formula/formula_host.h"
#include "app/layout/layout_tables.h"
#include "app/layout/printer_setup.h"
#include "plotvane/chart_feed.h"
#include "app/layout/render_state.h"
#include "app/layout/draw_target.h"
#include "platform/codepage/codepage.h"

namespace qen {

namespace print_job_detail {

const std::vector<std::string>& Empty() {
  static const std::vector<std::string> empty;
  return empty;
}

// A chart element fed with the job's records.
struct ChartFeed {
  int number = 0;  // 1-based
  int32_t argField = 0;
  int16_t sortKind = 0;
  std::vector<int32_t> fields;
  // Runs parallel to fields. A field marked false adds 1 per record instead of its own value.
  std::vector<bool> numeric;
  int skipped = 0;
  int added = 0;
  int capacity = 0;  // categories the chart control can hold for its series
  bool pie = false;
};

// The chart control holds at most 32767 values; a job beyond that feeds the first
// categories that fit.
int ChartCapacity(size_t series, int32_t records) {
  // Three series leave 32767 / 3 = 10922 categories each, so 20000 records are cut to 10922. The
  // second limit of 32000 applies to a single series and keeps the result within 16 bits.
  const int64_t perSeries = 32767 / static_cast<int64_t>(std::max<size_t>(1, series));
  return static_cast<int>(std::clamp<int64_t>(records, 0, std::min<int64_t>(perSeries, 32000)));
}

void AddIds(const std::vector<int32_t>& ids) {
  for (int32_t id : ids) AddPrintRecord(id);
}

// Scopes 4, 6 and 7: all record rows, or the selected ones when the user says so.
void AddResultList(int list) {
  LayoutHosts& h = LHosts();
  if (!h.resultListRecords) return;
  const int selected = h.resultListSelectedCount ? h.resultListSelectedCount(list) : 0;
  bool onlySelected = false;
  // The question comes only with two or more rows selected; without a way to ask, all rows are
  // taken.
  if (selected >= 2 && h.askYesNo) onlySelected = h.askYesNo(txtGetBytes(617, 0));
  AddIds(h.resultListRecords(list, onlySelected));
}

}  // namespace print_job_detail

using namespace print_job_detail;

LayoutHosts& LHosts() {
  static LayoutHosts hosts;
  return hosts;
}

PrintJobState::PrintJobState() = default;
PrintJobState::~PrintJobState() = default;

PrintJobState& Pj() {
  static PrintJobState state;
  return state;
}

// A plain flag, not a lock that waits: whoever finds it set must look at acquired() and give up.
// Only the holder that set it clears it, so a failed attempt does not release the running job.
PrintJobBusy::PrintJobBusy() : acquired_(!Pj().Busy) {
  if (acquired_) Pj().Busy = true;
}
PrintJobBusy::~PrintJobBusy() {
  if (acquired_) Pj().Busy = false;
}

void ClearPrintRecords() {
  PrintJobState& j = Pj();
  j.PrintRecordCount = 0;
  j.PrintRecords.assign(11, 0);
  j.PrintRecordForms.assign(11, 0);
  j.limitReported = false;
}

void AddPrintRecord(int32_t recordId) {
  PrintJobState& j = Pj();
  if (static_cast<int64_t>(j.PrintRecords.size()) < j.PrintRecordCount + 51) {
    j.PrintRecords.resize(static_cast<size_t>(j.PrintRecordCount) + 101);
    j.PrintRecordForms.resize(j.PrintRecords.size());
  }
  // Tested before access, so ids beyond the limit are not looked at. The number in the message is
  // a text of its own and has to follow any change of kMaxPrintRecords.
  if (j.PrintRecordCount >= kMaxPrintRecords) {
    // Said once per collection, not once per further record.
    if (!j.limitReported) ShowMessageBox(FillPlaceholder(txtGetBytes(555, 0), "200000"), kMbWarning);
    j.limitReported = true;
    return;
  }
  Engine& e = Eng();
  // Ids that are not positive and records the user may not see are passed over silently.
  // Duplicates are kept and print twice.
  if (recordId <= 0 || e.GetRecordAccess(recordId, false, -1) < 1) return;
  DbRecord record;
  e.neLoadYqRec(recordId, record, false);
  j.PrintRecords[static_cast<size_t>(j.PrintRecordCount)] = recordId;
  j.PrintRecordForms[static_cast<size_t>(j.PrintRecordCount)] = record.formId;
  ++j.PrintRecordCount;
}

// Starts a new collection each time. The number read from scopeText picks the source; a source
// whose host hook is not set adds nothing, and neither does a scope of 8 or more.
void CollectPrintRecords(const std::string& scopeText, int32_t currentRecordId) {
  ClearPrintRecords();
  LayoutHosts& h = LHosts();
  const int scope = static_cast<int>(ccTextToNumber(scopeText));
  switch (scope) {
    case 1:
      if (currentRecordId != -1) AddPrintRecord(currentRecordId);
      break;
    case 2:
      if (h.currentFolderRecords) AddIds(h.currentFolderRecords());
      break;
    case 3:
      if (h.selectedGridRecords) AddIds(h.selectedGridRecords());
      break;
    case 4: {
      const bool second = h.queryResultsInSecondList && h.queryResultsInSecondList();
      AddResultList(second ? 2 : 1);
      break;
    }
    case 5: {
      // The variable's name is what follows the first four characters of the scope text.
      const std::string name = TrimBlanks(scopeText.size() > 4 ? scopeText.substr(4) : std::string());
      const std::string value = GetFormulaHost().VariableValue(Pj().PrintVarStore, name, false);
      std::vector<int32_t> ids;
      const int32_t n = IdListSplit(value, ids);
      // The count returned decides how many ids are valid; a negative one empties the list.
      ids.resize(static_cast<size_t>(std::max(0, n)));
      AddIds(ids);
      break;
    }
    case 6: AddResultList(1); break;
    case 7: AddResultList(2); break;
    case 0:
    default:
      if (scope >= 8) break;
      if (h.selectedGridRecords) AddIds(h.selectedGridRecords());
      // Falls back to a result list only if the grid selection gave no printable record, which
      // includes a selection made up of records the user may not see.
      if (Pj().PrintRecordCount == 0 && h.resultListRecords && !h.resultListRecords(1, false).empty()) {
        const bool second = h.queryResultsInSecondList && h.queryResultsInSecondList();
        AddResultList(second ? 2 : 1);
      }
      break;
  }
}

// Filters the collection without changing it, so another form can be selected from the same
// collection later. The order of collecting is kept. The height and offset tables get one slot
// more than there are records, so they are never empty.
void SelectPrintRecordsOfForm(int32_t formId) {
  PrintJobState& j = Pj();
  j.PrintRecordIds.clear();
  for (int32_t i = 0; i < j.PrintRecordCount && i < static_cast<int32_t>(j.PrintRecords.size()); ++i)
    if (j.PrintRecordForms[static_cast<size_t>(i)] == formId) j.PrintRecordIds.push_back(j.PrintRecords[static_cast<size_t>(i)]);
  j.PrintRecordTotal = static_cast<int32_t>(j.PrintRecordIds.size());
  j.RecordHeights.assign(j.PrintRecordIds.size() + 1, 0);
  j.RecordOffsets.assign(j.PrintRecordIds.size() + 1, 0);
  Rs().PageFirstRecord.assign(j.PrintRecordIds.size() + 1, 0);
}

void SortPrintRecords(int templateIndex) {
  PrintJobState& j = Pj();
  Engine& e = Eng();
  if (templateIndex < 0 || templateIndex >= TemplatesInUse()) return;
  // Template and areas are copied into the job, so the later steps work on these copies and not on
  // the tables in the engine.
  j.PrintTemplate = e.LayoutTemplates[static_cast<size_t>(templateIndex)];
  for (int slot = 0; slot < kAreaSlots; ++slot) {
    // A slot naming a missing area is empty, never another template's area.
    const LayoutArea* area = TemplateArea(j.PrintTemplate, slot);
    j.PrintAreas[static_cast<size_t>(slot)] = area ? *area : LayoutArea{};
    j.SlotUsed[static_cast<size_t>(slot)] = area != nullptr;
  }
  ApplyPrinterProps(j.PrintTemplate.props);
  if (ParGetNum(j.PrintTemplate.props, "sort_on") > 0 && j.PrintRecordTotal > 1) {
    std::vector<int32_t> order;
    neSortRecords(j.PrintRecordIds, ParGet(j.PrintTemplate.props, "sort"), order, false);
    // order holds indexes into the id list: ids 40, 12, 33 with order 1, 2, 0 become 12, 33, 40. A
    // result of the wrong length, or one with an index outside the list, is dropped and the
    // records stay as collected.
    if (order.size() == j.PrintRecordIds.size()) {
      std::vector<int32_t> sorted;
      sorted.reserve(order.size());
      for (int32_t k : order)
        if (k >= 0 && k < static_cast<int32_t>(j.PrintRecordIds.size())) sorted.push_back(j.PrintRecordIds[static_cast<size_t>(k)]);
      if (sorted.size() == j.PrintRecordIds.size()) j.PrintRecordIds = std::move(sorted);
    }
  }
}

std::string GetElementValueText(const DbRecord& record, const LayoutElement& element) {
  Engine& e = Eng();
  PrintJobState& j = Pj();
  DbRecord loaded;
  const DbRecord* source = &record;
  // Chooses the record the element reads: 0 the one passed in, 1 a fixed id, 2 an id held in a
  // variable. Any other number reads a blank record.
  const int32_t recSource = ParGetNum(element.props, "rec_source");
  if (recSource == 1 || recSource == 2) {
    int32_t id = 0;
    if (recSource == 1) {
      id = RoundEven(ccTextToNumber(ParGet(element.props, "rec_source_id")));
    } else {
      const double v = ccTextToNumber(GetFormulaHost().VariableValue(j.PrintVarStore, ParGet(element.props, "rec_source_var"), false));
      // The range is tested before the cast, because converting a double outside the range of
      // int32_t is undefined. 41.7 becomes 41, and an unusable value becomes 0, which is refused
      // below.
      id = std::isfinite(v) && std::fabs(v) < 2e9 ? static_cast<int32_t>(std::floor(v)) : 0;
    }
    // Only records the printing user may see are read.
    if (id <= 0 || !e.neIsRecordElement(id) || e.GetRecordAccess(id, false, -1) < 1) return "Incorrect Record";
    e.neLoadYqRec(id, loaded, false);
    source = &loaded;
  } else if (recSource != 0) {
    source = &loaded;
  }
  switch (element.kind) {
    case kLayoutData: {
      const int32_t field = ParGetNum(element.props, "field");
      const std::string stored = GetRecordField(*source, field);
      if (neHasFileValue(stored)) return stored;
      const bool ownFormat = !ParGet(element.props, "txtformat").empty();
      return FieldValueText(*source, field, false, ownFormat, element.props);
    }
    case kLayoutFormula: {
      // The batch flag is global, so its former value is put back after the evaluation.
      const bool kept = FormulaBatchFlag;
      FormulaBatchFlag = true;
      FormulaRecord fr;
      fr.id = source->id;
      fr.folderId = source->folderId;
      fr.formId = source->formId;
      fr.hostRecord = source;
      const std::string result = ccEvalForRecord(fr, -1, neGetCompiledFormula(element.formula), j.PrintVarStore);
      FormulaBatchFlag = kept;
      // A failed evaluation prints its error text, never a plausible number.
      if (result == FormulaErrorText()) return result;
      // The result is turned into a number and written out again, so a formula element prints a
      // number or the error text.
      return NumberText(ccTextToNumber(result));
    }
    case kLayoutSpecial:
      if (ParGetNum(element.props, kSpecialKindKey) == 14) {
        const std::string text = ParGet(element.props, "specvar");
        return QHosts().expandTextFormula ? QHosts().expandTextFormula(text, record.id, j.PrintVarStore) : text;
      }
      return std::string();
    default:
      return std::string();
  }
}

QString ChartElementSettings(const LayoutElement& element) {
  return element.formula.empty() ? plotvane::DefaultChartProperties() : platform::codepage::Q(element.formula);
}

// Needs the areas and the record order left by SortPrintRecords. Charts are set up first, then one
// pass over the records fills group bands, texts and charts, and the other areas are computed
// last. With summary the texts of the single records stay empty.
void BuildGroupTotals(bool summary) {
  PrintJobState& j = Pj();
  Engine& e = Eng();
  // Charts.
  j.ChartDataProps.clear();
  std::vector<ChartFeed> feeds;
  for (int slot = 1; slot < kAreaSlots; ++slot) {
    const LayoutArea& area = j.PrintAreas[static_cast<size_t>(slot)];
    for (int k = 0; k < ElementsInUse(area); ++k) {
      const LayoutElement& el = area.elements[static_cast<size_t>(k)];
      if (el.kind != kLayoutChart) continue;
      const std::string suffix = std::to_string(area.id) + "_" + std::to_string(k);
      const int32_t arg = ParGetNum(el.props, "chart_arg");
      // Charts beyond the job's limit are not fed, like a chart without its category field.
      if (!e.neFormHasElement(area.formId, arg) || static_cast<int>(feeds.size()) >= kMaxPrintCharts) {
        // An empty index marks a chart without data; its feed is not created, so it uses up no
        // number.
        ParSet(j.ChartDataProps, "ocx_index" + suffix, "");
        continue;
      }
      ChartFeed f;
      f.number = static_cast<int>(feeds.size()) + 1;
      f.argField = arg;
      const UserForm* form = FindUserForm(area.formId);
      f.sortKind = form ? SortKindOfValueKind(GetFieldValueKind(*form, arg, false)) : 0;
      ParSet(j.ChartDataProps, "ocx_sort" + suffix, "-1");
      const int sortKey = ParGetNum(el.props, "chart_sort");
      for (int v = 0; v < 4; ++v) {
        const int32_t field = ParGetNum(el.props, "chart_val" + std::to_string(v));
        if (field <= 0) continue;
        const int16_t kind = form ? GetFieldValueKind(*form, field, true) : 0;
        // Stores the position among the fields in use, not the setting's own number: with
        // chart_val0 empty and chart_val1 and chart_val2 set, a chart_sort of 2 is stored as 1.
        if (sortKey == v) ParSet(j.ChartDataProps, "ocx_sort" + suffix, std::to_string(f.fields.size()));
        f.fields.push_back(field);
        f.numeric.push_back(kind == kValueNumber || kind == kValueFormula);
      }
      ParSet(j.ChartDataProps, "ocx_index" + suffix, std::to_string(f.number));
      while (static_cast<int>(j.Charts.size()) < f.number) j.Charts.push_back(std::make_unique<plotvane::ChartFeed>());
      plotvane::ChartFeed& chart = *j.Charts[static_cast<size_t>(f.number - 1)];
      f.capacity = ChartCapacity(f.fields.size(), j.PrintRecordTotal);
      try {
        chart.SetProperties(ChartElementSettings(el));
        chart.WkqSerSetN(static_cast<int16_t>(f.fields.size()), static_cast<int16_t>(f.capacity));
      } catch (const plotvane::ChartError&) {
        // A chart that rejects its settings keeps its number, but no record is added to it.
        f.capacity = 0;
      }
      f.pie = ParGet(chart.GetProperties().toStdString(), "type") == "pie";
      feeds.push_back(std::move(f));
    }
  }

  // Records.
  const LayoutArea& recordArea = j.PrintAreas[0];
  const bool hasRecordArea = j.SlotUsed[0];
  const int32_t total = j.PrintRecordTotal;
  j.RecordValues.assign(static_cast<size_t>(std::max(0, total)), {});
  j.RecordGroupBands.assign(static_cast<size_t>(std::max(0, total)), 0);
  if (hasRecordArea || !feeds.empty()) {
    const int32_t groupBy = ParGetNum(j.PrintTemplate.props, "group_by");
    const bool grouping = groupBy > 0;
    // Until a group is found the range is reversed for jobs of two or more records. The start
    // moves on a group's first record and the end only on its last, so both frame the current
    // group only from its last record on. For A A A B B the range at the fourth record is still 3
    // to 2, and at the fifth 3 to 4.
    j.PrintGroupStart = total - 1;
    j.PrintGroupEnd = 0;
    std::string previous, current, next;
    const int valueCount = CountValueElements(recordArea);
    for (int32_t r = 0; r < total; ++r) {
      DbRecord record;
      e.neLoadYqRec(j.PrintRecordIds[static_cast<size_t>(r)], record, false);
      int32_t mode = 0;
      if (grouping && hasRecordArea) {
        if (r == 0) {
          next = FieldValueText(record, groupBy, false, false, std::string());
          // The added text makes the first record differ from the one before it, so it opens a
          // group. The suffix on the last record closes its group in the same way.
          current = next + "zero";
        }
        previous = current;
        current = next;
        if (r + 1 < total) {
          DbRecord following;
          e.neLoadYqRec(j.PrintRecordIds[static_cast<size_t>(r) + 1], following, false);
          next = FieldValueText(following, groupBy, false, false, std::string());
        } else {
          next = current + "end";
        }
        if (previous != current) {
          mode += 2;
          j.PrintGroupStart = r;
        }
        if (current != next) {
          mode += 4;
          j.PrintGroupEnd = r;
        }
        // 2 marks the first record of a group, 4 the last, 6 a group of one and 1 a record in
        // between; 0 means no grouping. Values A, A, B give 2, 4, 6.
        if (mode == 0) mode = 1;
      }
      j.RecordGroupBands[static_cast<size_t>(r)] = mode;
      if (!summary && hasRecordArea) {
        // One text per value element, in the order of the elements. The group range is set above,
        // so formulas see the range as it stands for this record.
        std::vector<std::string>& values = j.RecordValues[static_cast<size_t>(r)];
        values.reserve(static_cast<size_t>(valueCount));
        for (int k = NextValueElement(recordArea, 0); k >= 0; k = NextValueElement(recordArea, k + 1))
          values.push_back(GetElementValueText(record, recordArea.elements[static_cast<size_t>(k)]));
      }
      for (ChartFeed& f : feeds) {
        std::vector<double> values;
        for (size_t s = 0; s < f.fields.size(); ++s) {
          // Fields that are not numeric count records, and negative numbers are charted as 0.
          double v = 1;
          if (f.numeric[s]) {
            v = ccTextToNumber(FieldValueText(record, f.fields[s], false, true, std::string()));
            if (v < 0) v = 0;
          }
          values.push_back(v);
        }
        // A slice of a pie needs a positive first value, so records without one are left out and
        // do not use up capacity.
        if (f.pie && (values.empty() || values[0] <= 0)) {
          ++f.skipped;
          continue;
        }
        if (f.added >= f.capacity) continue;
        const std::string category = FieldValueText(record, f.argField, false, false, std::string());
        try {
          // The name shows in the database's code page; the key keeps every byte, so that
          // names differing only in a letter beyond ASCII stay apart and sort by their codes.
          j.Charts[static_cast<size_t>(f.number - 1)]->WkqValAdd(platform::codepage::Q(category),
                                                                QString::fromLatin1(MakeSortKey(category, f.sortKind)),
                                                                values);
          ++f.added;
        } catch (const plotvane::ChartError&) {
          // After a failure the chart takes no more records but keeps those already added.
          f.capacity = f.added;
        }
      }
    }
  }
  for (const ChartFeed& f : feeds) {
    try {
      // The size was set from the capacity before; now it is set to the number of categories that
      // really arrived.
      j.Charts[static_cast<size_t>(f.number - 1)]->WkqSerSetN(static_cast<int16_t>(f.fields.size()),
                                                             static_cast<int16_t>(f.added), true);
    } catch (const plotvane::ChartError&) {
    }
  }

  // The other areas, for the first print record.
  DbRecord first;
  if (total > 0) e.neLoadYqRec(j.PrintRecordIds[0], first, false);
  for (int slot = 1; slot < kAreaSlots; ++slot) {
    // These areas show values of the first record only, and are computed after the pass above,
    // when the group range stands at its final state. Without records each value element gets an
    // empty text, so the list still matches the elements.
    std::vector<std::string>& values = j.AreaValues[static_cast<size_t>(slot)];
    values.clear();
    if (!j.SlotUsed[static_cast<size_t>(slot)]) continue;
    const LayoutArea& area = j.PrintAreas[static_cast<size_t>(slot)];
    for (int k = NextValueElement(area, 0); k >= 0; k = NextValueElement(area, k + 1))
      values.push_back(total > 0 ? GetElementValueText(first, area.elements[static_cast<size_t>(k)]) : std::string());
  }
}

// Slot 0 gives an empty list, as the record area has one list per record in RecordValueList. The
// reference points into the job state, which the next BuildGroupTotals fills anew.
const std::vector<std::string>& AreaValueList(int slot) {
  if (slot < 1 || slot >= kAreaSlots) return Empty();
  return Pj().AreaValues[static_cast<size_t>(slot)];
}

const std::vector<std::string>& RecordValueList(int32_t recordIndex) {
  const PrintJobState& j = Pj();
  if (recordIndex < 0 || recordIndex >= static_cast<int32_t>(j.RecordValues.size())) return Empty();
  return j.RecordValues[static_cast<size_t>(recordIndex)];
}

void RegisterPrintJobFormulaHooks() {
  // The hooks read the job state when they are called, so registering them once serves all later
  // jobs.
  Hosts().printJobIds = [] { return Pj().PrintRecordIds; };
  Hosts().printGroupRange = [](int32_t& first, int32_t& last) {
    first = Pj().PrintGroupStart;
    last = Pj().PrintGroupEnd;
  };
  Hosts().printFormId = [] { return ParGetNum(Pj().PrintTemplate.props, "formid"); };
}

}  // namespace qen
