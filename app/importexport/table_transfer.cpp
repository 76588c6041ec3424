#include "app/importexport/table_transfer.h"

#include <QSaveFile>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/record_walk.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/field_changes.h"
#include "app/engine/import_batch.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/engine/record_walks.h"
#include "app/core/conversions/number_text.h"
#include "app/importexport/folder_records.h"
#include "app/importexport/outside_values.h"
#include "app/importexport/table_external.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine_utils.h"
#include "app/scripts/action_runner.h"
#include "app/scripts/script_hosts.h"
#include "app/scripts/variables.h"
#include "platform/codepage/codepage.h"

namespace qen {

constexpr int32_t kMaxImportedTextLength = 32000;

namespace table_transfer_detail {

constexpr int32_t kRowsPerSubFolder = 1000000;

void Progress(int32_t value, int text) {
  if (Hosts().setProgress) Hosts().setProgress(value, text < 0 ? std::string() : txtGetBytes(830, text));
}

// Names of tables, columns and folders are in the code page.
QString CodePageText(const std::string& bytes) { return platform::codepage::Current().ToQString(bytes); }

void Failure(TransferReport& r, const std::string& what) {
  ++r.failureCount;
  r.lastFailure = what;
}

bool IsNumberKind(int16_t kind) { return kind == kValueNumber || kind == kValueFormula; }

// A value of the column not taken, counted under its reason.
void Refuse(ColumnIssues& issues, const std::string& problem, std::string_view value) {
  ++issues.notTaken;
  for (ColumnIssues::Refusal& r : issues.refusals)
    if (r.problem == problem) {
      ++r.count;
      return;
    }
  issues.refusals.push_back({problem, std::string(value.substr(0, 40)), 1});
}

// The field holds an empty value: set, unlike a field the record does not name at all.
void SetEmptyValue(DbRecord& record, int32_t fieldId) {
  const auto at = std::lower_bound(record.fieldIds.begin(), record.fieldIds.end(), fieldId);
  const size_t k = static_cast<size_t>(at - record.fieldIds.begin());
  if (at != record.fieldIds.end() && *at == fieldId) {
    record.values[k].clear();
    return;
  }
  if (record.FieldCount() >= kMaxRecordFields) return;
  record.fieldIds.insert(at, fieldId);
  record.values.insert(record.values.begin() + static_cast<std::ptrdiff_t>(k), std::string());
}

// The notation of each column, decided from all its values (see RunExternalTableImport);
// `doubtful` marks the number columns whose decimal mark nothing decided. False when the
// user cancelled or the table could not be read. `rows`: the table's rows when they were
// read for it (only the date and number columns are), -1 when there was nothing to decide.
bool DecideColumnNotations(const TableTransfer& t, const std::vector<int16_t>& kinds, TransferReport& report,
                           std::vector<OutsideNotation>& notations, std::vector<bool>& doubtful, int64_t& rows) {
  rows = -1;
  const OutsideNotation base = t.db->Notation();
  notations.assign(kinds.size(), base);
  doubtful.assign(kinds.size(), false);
  if (t.dateOrder)
    for (OutsideNotation& n : notations) n.dateOrder = t.dateOrder;
  std::vector<size_t> dates, numbers;
  for (size_t j = 0; j < kinds.size(); ++j) {
    if (kinds[j] == kValueDate && !notations[j].dateOrder) dates.push_back(j);
    if (IsNumberKind(kinds[j]) && !base.decimalGiven) numbers.push_back(j);
  }
  if (dates.empty() && numbers.empty()) return true;
  std::vector<ColumnNotation> seen(kinds.size());
  std::string error;
  std::vector<bool> wanted(kinds.size(), false);
  for (size_t j : dates) wanted[j] = true;
  for (size_t j : numbers) wanted[j] = true;
  t.db->SetColumnsWanted(std::move(wanted));
  rows = 0;
  const bool read = t.db->ReadRows(t.table, [&](std::vector<ExternalValue>& values) {
    ++rows;
    for (size_t j : dates)
      if (j < values.size() && values[j]) seen[j].SeeDate(*values[j]);
    for (size_t j : numbers)
      if (j < values.size() && values[j]) seen[j].SeeNumber(*values[j]);
    return true;
  }, error);
  t.db->SetColumnsWanted({});
  if (!read) {
    Failure(report, error);
    return false;
  }
  for (size_t j : numbers) {
    const char decided = seen[j].DecidedDecimal();
    if (decided != 0 && decided != base.decimal) notations[j] = OtherDecimalMark(base);
    doubtful[j] = decided == 0;
  }
  for (size_t j : dates) {
    const ColumnNotation& c = seen[j];
    notations[j].dateOrder = c.DecidedOrder();
    if (notations[j].dateOrder || c.eitherOrder == 0) continue;
    // Nothing in the column tells "12.02.2018" (12 February) from 2 December: the user says.
    const std::string column = j < report.columns.size() ? report.columns[j] : std::to_string(j + 1);
    const bool dayFirstNow = CurrentDateOrder() == DateOrder::DayFirst;
    const QString question =
        "The dates of the column \"" + CodePageText(column) + "\" can be read day first or month first (\"" +
        CodePageText(c.eitherExample) + "\"), and none of its " + QString::number(c.eitherOrder + c.dayFirst + c.monthFirst) +
        " dates decides it" +
        (c.dayFirst && c.monthFirst ? QStringLiteral(" (some are dates only day first, some only month first)") : QString()) +
        ".\r\nRead them day first (Yes) or month first (No)? Cancel imports nothing.";
    const int answer = ShowMessageBox(question, kMbYesNoCancel | kMbQuestion | (dayFirstNow ? 0 : kMbDefaultButton2));
    if (answer != kIdYes && answer != kIdNo) {
      Failure(report, "the day/month order of the column " + column + " was not chosen; nothing was imported");
      return false;
    }
    notations[j].dateOrder = answer == kIdYes ? DateOrder::DayFirst : DateOrder::MonthFirst;
  }
  return true;
}

}  // namespace table_transfer_detail

int32_t ColumnIssues::Count() const {
  int32_t n = notTaken + lostChars + cut + doubtful + broken;
  for (const PartLost& p : partLost) n += p.count;
  return n;
}

int64_t TransferReport::ValuesChanged() const {
  int64_t n = 0;
  for (const ColumnIssues& c : issues) n += c.Count();
  return n + beyondColumns.Count();
}

std::string DescribeImportIssues(const TransferReport& report, bool everyRow) {
  // Rows named in the message; the rest are counted there and named in the log.
  constexpr size_t kRowsInMessage = 3;
  std::string out;
  const auto plural = [](int32_t n, const char* one) {
    return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
  };
  static const char* const kPartLost[] = {"date with a time, taken without it", "time with a date, taken without it",
                                          "date with a two-digit year", "time with a time zone, taken without it",
                                          "negative zero, taken as 0"};
  static const char* const kPartsLost[] = {"dates with a time, taken without it", "times with a date, taken without it",
                                           "dates with a two-digit year", "times with a time zone, taken without it",
                                           "negative zeros, taken as 0"};
  const auto describe = [&](const std::string& label, const ColumnIssues& c) {
    if (c.Count() == 0) return;
    std::string line = label + ": ";
    std::string parts;
    if (c.notTaken) {
      // Each reason on its own, with its count when there are more than one.
      std::string reasons;
      for (const ColumnIssues::Refusal& r : c.refusals)
        reasons += (reasons.empty() ? "" : "; ") + (c.refusals.size() > 1 ? std::to_string(r.count) + " " : std::string()) +
                   r.problem + ": \"" + r.example + "\"";
      parts += plural(c.notTaken, "value") + " not taken (" + reasons + ")";
    }
    if (c.broken)
      parts += (parts.empty() ? "" : ", ") + plural(c.broken, "value") +
               " with bytes the file's encoding does not allow, the rest kept (\"" + c.brokenExample + "\")";
    if (c.lostChars)
      parts += (parts.empty() ? "" : ", ") + plural(c.lostChars, "value") + " with characters the code page cannot hold";
    if (c.cut) parts += (parts.empty() ? "" : ", ") + plural(c.cut, "value") + " cut to " + std::to_string(kMaxImportedTextLength) + " characters";
    if (c.doubtful)
      parts += (parts.empty() ? "" : ", ") + plural(c.doubtful, "number") +
               " that could be read with the other decimal mark (\"" + c.doubtfulExample + "\" read as " +
               c.doubtfulReading + ")";
    for (size_t k = 0; k < std::size(c.partLost); ++k) {
      const ColumnIssues::PartLost& p = c.partLost[k];
      if (p.count == 0) continue;
      parts += (parts.empty() ? "" : ", ") + std::to_string(p.count) + " " + (p.count == 1 ? kPartLost[k] : kPartsLost[k]) +
               " (\"" + p.example + "\" read as " + p.reading + ")";
    }
    const int64_t rowCount = std::max<int64_t>(c.rowCount, static_cast<int64_t>(c.rows.size()));
    line += parts + ", row" + (rowCount == 1 ? " " : "s ");
    if (everyRow && !c.runs.empty()) {
      for (size_t k = 0; k < c.runs.size(); ++k) {
        const auto [first, last] = c.runs[k];
        line += (k ? ", " : "") + std::to_string(first);
        if (last > first) line += (last == first + 1 ? ", " : "-") + std::to_string(last);
      }
    } else {
      for (size_t k = 0; k < c.rows.size() && k < kRowsInMessage; ++k) line += (k ? ", " : "") + std::to_string(c.rows[k]);
      const int64_t more = rowCount - static_cast<int64_t>(std::min(c.rows.size(), kRowsInMessage));
      if (more > 0) line += " and " + std::to_string(more) + " more row" + (more == 1 ? "" : "s") + " (all named in the log)";
    }
    out += line + "\r\n";
  };
  for (size_t j = 0; j < report.issues.size(); ++j)
    describe("column \"" + (j < report.columns.size() ? report.columns[j] : std::to_string(j + 1)) + "\"",
             report.issues[j]);
  describe("beyond the last column (\"" + (report.columns.empty() ? std::string() : report.columns.back()) + "\")",
           report.beyondColumns);
  for (const std::string& column : report.unmapped) out += "column \"" + column + "\": matches no field of the form, not imported\r\n";
  for (const std::string& column : report.repeated)
    out += "column \"" + column + "\": an earlier column of the same name fills its field, not imported\r\n";
  return out;
}

bool WriteNewCsvForForm(const std::string& path, const UserForm& form, std::vector<int32_t>& fields) {
  std::string header;
  fields.clear();
  for (const FormElement& el : form.elements) {
    if (el.kind != kElText && el.kind != kElCombo && el.kind != kElMultiLine && el.kind != kElList &&
        el.kind != kElCheck)
      continue;
    if (!header.empty()) header += ',';
    AppendCsvField(header, platform::codepage::Current().ToUtf8(el.name), ',');
    fields.push_back(el.id);
  }
  header += "\r\n";
  QSaveFile file(QString::fromStdString(path));
  return !fields.empty() && file.open(QIODevice::WriteOnly) &&
         file.write(header.data(), static_cast<qint64>(header.size())) == static_cast<qint64>(header.size()) &&
         file.commit();
}

std::vector<int32_t> MatchColumnsToFields(const UserForm& form, const std::vector<std::string>& columns,
                                          std::vector<std::string>& unmatched, std::vector<std::string>* repeated) {
  std::vector<int32_t> map;
  for (const std::string& column : columns) {
    int32_t field = 0;
    const std::string name = LowerText(column);
    for (const FormElement& el : ElementsInUse(form)) {
      if (!neElementHoldsValue(el, true) || GetFieldValueKind(form, el.id, false) == kValueNone) continue;
      if (LowerText(el.name) == name) {
        field = el.id;
        break;
      }
    }
    // Two columns into one field would keep the later value and drop the earlier unsaid.
    if (field != 0 && std::find(map.begin(), map.end(), field) != map.end()) {
      if (repeated) repeated->push_back(column);
      map.push_back(0);
      continue;
    }
    if (field == 0) unmatched.push_back(column);
    map.push_back(field);
  }
  return map;
}

bool CheckFieldMapNotEmpty(const std::vector<int32_t>& fieldMap) {
  for (int32_t id : fieldMap)
    if (id != 0) return true;
  return false;
}

namespace table_transfer_detail {

// Whether a sub-folder of the folder has the name.
bool SubFolderNamed(int32_t folderId, const std::string& name) {
  Engine& e = Eng();
  RootRecord folder;
  e.neLoadRoot(folderId, folder, false, true);
  for (int32_t id : folder.subFolderIds) {
    RootRecord sub;
    e.neLoadRoot(id, sub, false, true);
    if (sub.name == name) return true;
  }
  return false;
}

}  // namespace table_transfer_detail

void RunExternalTableImport(const TableTransfer& t, TransferReport& report) {
  using namespace table_transfer_detail;
  Engine& e = Eng();
  if (!t.db) return;
  const int32_t whereId = static_cast<int32_t>(ccTextToNumber(t.where));
  if (whereId < 1 || !e.neIsRootElement(whereId)) {
    // Records outside any folder could never be reached again.
    Failure(report, "there is no folder with the id " + t.where);
    ShowMessageBox(txtGet(351, 1) + " \r\n" + CodePageText(report.lastFailure), kMbWarning);
    return;
  }
  RootRecord folder;
  e.neLoadRoot(whereId, folder, false, true);
  const UserForm& form = e.FormTable[static_cast<size_t>(t.formIndex) + 1];
  // Per column: the field's value kind, or none when the column's values go nowhere.
  report.columns = t.db->Columns(t.table);
  report.note = t.db->ReadNote();
  report.issues.assign(std::max(report.columns.size(), t.fieldMap.size()), ColumnIssues());
  std::vector<int16_t> kinds(t.fieldMap.size(), kValueNone);
  for (size_t j = 0; j < t.fieldMap.size(); ++j) {
    if (t.fieldMap[j] == 0) continue;
    const FormElement* el = FindFormElement(form, t.fieldMap[j]);
    if (el && neElementHoldsValue(*el, true)) kinds[j] = GetFieldValueKind(form, t.fieldMap[j], false);
    if (kinds[j] == kValueNone) report.unmapped.push_back(j < report.columns.size() ? report.columns[j] : std::to_string(j + 1));
  }
  t.db->SetValueLimit(kMaxImportedTextLength);
  std::vector<OutsideNotation> notations;
  std::vector<bool> doubtful;
  int64_t counted = -1;
  if (!DecideColumnNotations(t, kinds, report, notations, doubtful, counted)) {
    ShowMessageBox(txtGet(351, 1) + " \r\n" + CodePageText(report.lastFailure), kMbWarning);
    return;
  }
  // The rows were counted as the notations were decided, or are counted now.
  const int64_t total = counted >= 0 ? counted : t.db->RowCount(t.table);
  if (total <= 0) return;
  if (t.clear) {
    std::vector<int32_t> ids(folder.recordIds.rbegin(), folder.recordIds.rend());
    DeleteRecordsPermanently(folder, ids);
    SetRootRecordCount(folder, static_cast<int32_t>(folder.recordIds.size()));
    e.neSaveRoot(folder.id, folder);
    if (Hosts().folderContentChanged) Hosts().folderContentChanged(folder);
    e.neLoadRoot(whereId, folder, false, true);
  }
  int32_t rows = 0, serial = 1;
  bool overflow = !CheckCanAddRecords(folder, static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX)), true, false);
  // The ids of the rows (a sub-folder's worth at most) are made room for at once.
  if (!e.ImportSourceOpen) ReserveImportIds(static_cast<size_t>(std::min<int64_t>(total, kRowsPerSubFolder)));
  RootRecord target = folder;
  bool targetOk = e.GetFolderAccess(target, e.CurrentUserIndex, 2) >= 2;
  // New records are stored in batches, each in a few large writes, and each batch's ids then
  // join the target folder's list; a batch cut short by a crash is taken out again at the
  // next opening, so the folder holds every record of a batch or none.
  // A batch is held as its records' bytes; the row each came from is kept for the report.
  ImportBatches batches;
  RecordElementBatch batch;
  std::vector<int32_t> batchRows, ids;
  const size_t batchRecords = t.batchRecords > 0 ? static_cast<size_t>(t.batchRecords) : kImportByteBatchRecords;
  const auto refused = [&](int32_t row) {
    ++report.failed;
    Failure(report, "row " + std::to_string(row) + " could not be written");
  };
  const auto flush = [&]() {
    if (batch.size() == 0) return true;
    const bool all = batches.Store(target, batch, ids);
    for (size_t i = 0; i < ids.size() && i < batchRows.size(); ++i) {
      if (ids[i] > 0) ++report.count;
      else refused(batchRows[i]);
    }
    batchRows.clear();
    return all;
  };
  // A new record's starting values, made once when they are the same for every row.
  const bool fixedDefaults = !NewRecordDefaultsVary(form);
  DbRecord fresh;
  Engine::neInitRecord(fresh);
  if (fixedDefaults) SetNewRecordDefaults(fresh, form.id, std::string(), e.CurrentUserIndex);
  // Its values apart, so each row's record is made with room for the row's values at once.
  const std::vector<int32_t> freshIds = std::move(fresh.fieldIds);
  const std::vector<std::string> freshValues = std::move(fresh.values);
  fresh.fieldIds.clear();
  fresh.values.clear();
  DbRecord record;
  // Each row that shows an issue of a column, once: the first few as they are, all of them
  // as runs of consecutive rows.
  const auto note = [&](ColumnIssues& c) {
    if (!c.runs.empty() && c.runs.back().second == rows) return;
    ++c.rowCount;
    if (c.rows.size() < 3) c.rows.push_back(rows);
    if (!c.runs.empty() && c.runs.back().second + 1 == rows) c.runs.back().second = rows;
    else c.runs.emplace_back(rows, rows);
  };
  // A table that tells no value (NULL) from an empty text: an empty text goes into its
  // field as an empty value, which the record keeps apart from a field never set.
  const bool keepsEmptyTexts = t.db->TellsNoValueFromEmpty();
  std::string error;
  const bool read = t.db->ReadRows(t.table, [&](std::vector<ExternalValue>& values) {
    if (overflow) {
      if (!flush()) return false;
      // A name no folder beside it has: a second import of the table goes on with the next
      // serial instead of making folders of the same names.
      std::string name = t.table + "-" + std::to_string(serial);
      while (SubFolderNamed(whereId, name)) name = t.table + "-" + std::to_string(++serial);
      const int32_t sub = CreateFolder(whereId, e.CurrentUserIndex, 0, name);
      if (sub < 1) {
        Failure(report, "the folder " + name + " could not be made");
        return false;
      }
      e.neLoadRoot(sub, target, false, true);
      targetOk = e.GetFolderAccess(target, e.CurrentUserIndex, 2) >= 2;
      overflow = false;
      ++serial;
    }
    if (!targetOk) {
      Failure(report, "no record may be added to the folder " + target.name);
      return false;
    }
    ++rows;
    if (rows % 25 == 0) Progress(static_cast<int32_t>(rows * 100 / total), 0);
    if (rows % kRowsPerSubFolder == 0) overflow = true;
    // One record is made row after row, its room kept.
    if (fixedDefaults) {
      record.id = fresh.id;
      record.formId = fresh.formId;
      record.fieldIds.assign(freshIds.begin(), freshIds.end());
      record.values.assign(freshValues.begin(), freshValues.end());
    } else {
      record = DbRecord{};
      Engine::neInitRecord(record);
      SetNewRecordDefaults(record, form.id, std::string(), e.CurrentUserIndex);
      record.fieldIds.reserve(record.fieldIds.size() + kinds.size());
      record.values.reserve(record.values.size() + kinds.size());
    }
    record.folderId = target.id;
    const std::vector<uint8_t>& flags = t.db->RowFlags();
    for (size_t j = 0; j < values.size() && j < kinds.size(); ++j) {
      // A NULL (no value) leaves the field unset, as an empty text does: the table's way
      // of holding an empty field, not a failure.
      if (kinds[j] == kValueNone || !values[j]) continue;
      ColumnIssues& issues = report.issues[j];
      const uint8_t flag = j < flags.size() ? flags[j] : 0;
      if (flag & ExternalDatabase::kBinary) {
        // Bytes that are no text: no field holds them as they are.
        Refuse(issues, "binary data, no text", "(BLOB)");
        note(issues);
        continue;
      }
      if (flag & ExternalDatabase::kBrokenBytes) {
        if (issues.broken++ == 0) issues.brokenExample = values[j]->substr(0, 40);
        note(issues);
      }
      const bool isText = kinds[j] == kValueText || kinds[j] == kValueRelated;
      if (values[j]->empty()) {
        if (keepsEmptyTexts) SetEmptyValue(record, t.fieldMap[j]);
        continue;
      }
      // Texts are taken as they stand and need not be kept for a report.
      std::string text = isText ? std::move(*values[j]) : *values[j];
      OutsidePartLost lost = OutsidePartLost::kNone;
      const OutsideProblem problem = TakeOutsideValue(form, t.fieldMap[j], kinds[j], notations[j], text, &lost);
      if (lost != OutsidePartLost::kNone) {
        ColumnIssues::PartLost& p = issues.partLost[static_cast<size_t>(lost) - 1];
        if (p.count++ == 0) {
          p.example = values[j]->substr(0, 40);
          p.reading = text;
        }
        note(issues);
      }
      if (problem != OutsideProblem::kNone) {
        Refuse(issues, OutsideProblemText(problem), *values[j]);
        note(issues);
      } else if (doubtful[j] && ReadsAsAnotherNumber(*values[j], notations[j])) {
        if (issues.doubtful++ == 0) {
          issues.doubtfulExample = values[j]->substr(0, 40);
          issues.doubtfulReading = text;
        }
        note(issues);
      } else if (isText) {
        if (flag & ExternalDatabase::kLostChars) {
          ++issues.lostChars;
          note(issues);
        }
        if (flag & ExternalDatabase::kCut) {
          ++issues.cut;
          note(issues);
        }
      }
      if (text.empty()) continue;
      // Columns come mostly in the order of their fields: those go to the end whole.
      if (record.fieldIds.empty() || t.fieldMap[j] > record.fieldIds.back()) {
        if (record.FieldCount() >= kMaxRecordFields) continue;
        record.fieldIds.push_back(t.fieldMap[j]);
        record.values.push_back(std::move(text));
      } else {
        StoreFieldValue(record, t.fieldMap[j], text);
      }
    }
    // A row with more values than the file names columns (a separator inside an unquoted
    // value, as a rule): those values have no field to go to.
    if (const int32_t beyond = t.db->RowValuesBeyond(); beyond > 0) {
      Refuse(report.beyondColumns, "no column of the file names them", t.db->RowBeyondExample());
      report.beyondColumns.notTaken += beyond - 1;
      report.beyondColumns.refusals.front().count += beyond - 1;
      note(report.beyondColumns);
    }
    if (!batch.Add(record)) {
      refused(rows);
      return true;
    }
    batchRows.push_back(rows);
    // A batch is stored in a few large writes and its ids then added to the folder's list:
    // each batch costs a few flushes to the device, whatever its size, and the memory it
    // takes is bounded by its size, not by the table's.
    if (batch.size() >= batchRecords || batch.bytes() >= kImportBatchBytes) return flush();
    return true;
  }, error);
  flush();
  batches.Finish();
  e.RootCacheIndex.Set(target.id, -1);
  e.RootCacheIndex.Set(folder.id, -1);
  if (Hosts().folderContentChanged) Hosts().folderContentChanged(target);
  if (!read) Failure(report, error);
  Progress(200, -1);
  const std::string issues = DescribeImportIssues(report);
  if (!issues.empty())
    TraceLog(2, "Import of " + CodePageText(t.table) + ": " + QString::number(report.count) +
                    " records imported; " + CodePageText(DescribeImportIssues(report, true)));
  const QString readIn = report.note.empty() ? QString() : "\r\n" + CodePageText(report.note);
  if (report.failureCount > 0) {
    ShowMessageBox(txtGet(351, 1) + " \r\n" + QString::number(report.failureCount) + ", " +
                       CodePageText(report.lastFailure) +
                       (issues.empty() ? QString() : "\r\n" + CodePageText(issues)) + readIn,kMbWarning);
  } else if (!issues.empty()) {
    ShowMessageBox(QString::number(report.count) + " records imported; not everything came in as it was:\r\n" +
                       CodePageText(issues) + readIn,kMbWarning);
  }
}

void RunExternalTableExport(const TableTransfer& t, TransferReport& report) {
  using namespace table_transfer_detail;
  Engine& e = Eng();
  if (!t.db) return;
  const UserForm& form = e.FormTable[static_cast<size_t>(t.formIndex) + 1];
  // A folder's records are read one at a time while the rows are written, so the memory
  // an export takes does not grow with the folder; a record scope is gathered first.
  std::vector<DbRecord> scoped;
  VarStore vars;
  const bool byScope = t.where.rfind("rg", 0) == 0;
  if (byScope) scoped = FilterRecordsByForm(form.id, CollectScopeRecords(t.where.substr(2), vars, e.RecordNow));
  // A folder is read as stored, past the folder cache, and its list of records a window
  // at a time: neither the records nor their ids are ever held whole. The user's access
  // applies as when it is shown.
  FolderRecordList folder(byScope ? 0 : static_cast<int32_t>(ccTextToNumber(t.where)));
  std::string error;
  if (t.clear && !t.db->Clear(t.table, error)) Failure(report, error);
  if (t.useScript) {
    DbRecord current = e.RecordNow;
    bool stop = false;
    OpenTableRecordset(t.db, t.table);
    // The script runs for the main window, as the user's other actions do: its actions that
    // work on the shown form reach it.
    void* window = SHosts().mainWindow ? SHosts().mainWindow() : nullptr;
    RunActionStringFor(t.script, current, window, vars, stop);
    CloseTableRecordset();
  } else if (!t.db->BeginAppend(t.table, error)) {
    Failure(report, error);
  } else {
    // Dates and times go out in their stored form, which every table reads back; the
    // regional display form ("1 Mar 2024") would not import again.
    // Fields whose display text is their stored text (no display format, no picture,
    // link or table behind them) are read as they are stored, unless the value is a
    // formula: the display text costs a lookup by name for every value.
    std::vector<bool> stored(t.fieldMap.size(), false), plain(t.fieldMap.size(), false);
    // A field of an empty value is an empty text (''), which a numeric column takes as no
    // value; a field the record does not hold at all is no value (NULL), which a table
    // that tells the two apart keeps. Text fields are mapped as such for the notation.
    // Number fields as stored: with the table's decimal mark, so the table reads them back
    // as the same numbers ("1,234" in a file of decimal commas, not "1.234").
    std::vector<bool> isText(t.fieldMap.size(), false), number(t.fieldMap.size(), false);
    std::vector<bool> numbers(t.fieldMap.size(), false);  // the table keeps them as numbers
    const char decimal = t.db->Notation().decimal;
    for (size_t j = 0; j < t.fieldMap.size(); ++j) {
      if (t.fieldMap[j] == 0) continue;
      const int16_t kind = GetFieldValueKind(form, t.fieldMap[j], true);
      isText[j] = kind == kValueText;
      number[j] = kind == kValueNumber && decimal != '.';
      numbers[j] = kind == kValueNumber;
      stored[j] = kind == kValueDate || kind == kValueTime;
      const FormElement* el = FindFormElement(form, t.fieldMap[j]);
      plain[j] = el && ParGet(el->props, "tformat").empty() &&
                 (el->kind == kElText || el->kind == kElCombo || el->kind == kElMultiLine || el->kind == kElList ||
                  el->kind == kElCheck);
    }
    t.db->SetNumberColumns(numbers);
    // Columns whose value moves from the record read for the row to the row itself: taken
    // as stored, and the only column of their field.
    std::vector<bool> direct(t.fieldMap.size(), false);
    for (size_t j = 0; j < t.fieldMap.size(); ++j)
      direct[j] = t.fieldMap[j] != 0 && (stored[j] || plain[j]) &&
                  std::count(t.fieldMap.begin(), t.fieldMap.end(), t.fieldMap[j]) == 1;
    const size_t n = byScope ? scoped.size() : folder.count();
    std::vector<ExternalValue> row;
    std::vector<bool> asStored;  // the row's value is the field's stored value
    std::vector<bool> held;      // the record holds the field (perhaps empty)
    DbRecord loaded;
    // A folder's records are read in store batches and not cached: an export of more
    // records than the cache holds would spend its time replacing cache entries.
    std::vector<int32_t> window;
    size_t windowStart = 0;
    std::unique_ptr<RecordWalkReader> walk;
    for (size_t i = 0; i < n; ++i) {
      if (i % 10 == 0) Progress(static_cast<int32_t>(static_cast<double>(i) / static_cast<double>(n + 1) * 98), 1);
      const DbRecord* record = &loaded;
      if (byScope) {
        record = &scoped[i];
      } else {
        if (i >= windowStart + window.size()) {
          windowStart = i;
          // The reader of the last window (and its buffer) goes before the next one's comes.
          walk.reset();
          if (!folder.Next(window)) break;
          walk = std::make_unique<RecordWalkReader>(window);
        }
        walk->Read(i - windowStart, loaded);
        if (loaded.formId != form.id) continue;
      }
      row.resize(t.fieldMap.size());
      asStored.assign(t.fieldMap.size(), false);
      held.assign(t.fieldMap.size(), false);
      // Display texts first: a formula or a format may read other fields of the record,
      // which the second pass hands over to the row.
      for (size_t j = 0; j < t.fieldMap.size(); ++j) {
        row[j].reset();
        if (t.fieldMap[j] == 0) continue;
        const int16_t at = FindFieldIndex(*record, t.fieldMap[j]);
        held[j] = at >= 0;
        const bool formula = !stored[j] && at >= 0 && neIsFormulaValue(record->values[static_cast<size_t>(at)]);
        asStored[j] = stored[j] || (plain[j] && !formula);
        if (!stored[j] && (!plain[j] || formula)) {
          std::string text = FieldValueText(*record, t.fieldMap[j], false, false, std::string());
          if (!text.empty()) row[j] = std::move(text);
        } else if (!direct[j] && at >= 0 && !record->values[static_cast<size_t>(at)].empty()) {
          row[j] = record->values[static_cast<size_t>(at)];
        }
      }
      for (size_t j = 0; j < t.fieldMap.size(); ++j) {
        if (!direct[j] || row[j]) continue;
        const int16_t at = FindFieldIndex(*record, t.fieldMap[j]);
        if (at < 0) continue;
        std::string& value = byScope ? scoped[i].values[static_cast<size_t>(at)] : loaded.values[static_cast<size_t>(at)];
        // The record is read for this row alone: its stored value moves to the row.
        if (!value.empty() && (stored[j] || !neIsFormulaValue(value))) row[j] = std::move(value);
      }
      for (size_t j = 0; j < t.fieldMap.size(); ++j) {
        if (!row[j] && held[j]) row[j] = std::string();
        // A stored number ("1.234"); a formula's display text is left as it is shown.
        if (row[j] && number[j] && asStored[j]) std::replace(row[j]->begin(), row[j]->end(), '.', decimal);
      }
      if (t.db->Append(row, error)) {
        ++report.count;
      } else {
        // The record whose row the table refused is named, in the message and the log.
        ++report.failed;
        Failure(report, "record " + std::to_string(record->id) + ": " + error);
        TraceLog(2, "Export to " + CodePageText(t.table) + ": the row of record " + QString::number(record->id) +
                        " was refused: " + CodePageText(error));
      }
    }
    if (!t.db->EndAppend(error)) {
      // Nothing reached the table: none of the rows count.
      report.failed += report.count;
      report.count = 0;
      Failure(report, error);
    }
    report.note = t.db->AppendNote();
    t.db->SetNumberColumns({});
  }
  Progress(200, -1);
  // The encoding written is told by whoever closes the export (the window's last message,
  // the tool's output); a failure tells it at once.
  if (report.failureCount > 0)
    ShowMessageBox(txtGet(351, 0) + " \r\n" + QString::number(report.failureCount) + ", " +
                       CodePageText(report.lastFailure) +
                       (report.note.empty() ? QString() : "\r\n" + CodePageText(report.note)),
                   kMbWarning);
}

}  // namespace qen
