// Moving records between the open database and one external table: each row into a new
// record of a form in a folder (import), or records of a form into new rows (export),
// columns mapped to fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/date_time_texts.h"

namespace qen {

class ExternalDatabase;

struct TableTransfer {
  ExternalDatabase* db = nullptr;
  std::string table;
  int16_t formIndex = 0;            // the form's index (its slot is formIndex + 1)
  std::vector<int32_t> fieldMap;    // per column: element id, 0 not mapped
  std::string where;                // folder id, or "rg" + a record scope code (export)
  bool clear = false;
  bool useScript = false;           // export: run the script instead of writing rows
  std::string script;
  int32_t batchRecords = 0;         // import: records stored at a time (0: the usual 16,384)
  // Import: the day/month order of the table's dates when the user has given it; otherwise
  // each column's dates decide, and the user is asked when they cannot.
  std::optional<DateOrder> dateOrder;
};

// What an import could not take as it came, per column of the table.
struct ColumnIssues {
  int32_t notTaken = 0;   // values that were no number, date, ... for their field
  // Each reason values were not taken for, with how many and the first of them.
  struct Refusal {
    std::string problem;  // "no number"
    std::string example;  // the first value not taken for it (shortened)
    int32_t count = 0;
  };
  std::vector<Refusal> refusals;
  int32_t broken = 0;     // values with bytes the file's encoding does not allow
  std::string brokenExample;  // the first of them, as taken
  int32_t lostChars = 0;  // values with characters the code page cannot hold ("?")
  int32_t cut = 0;        // values longer than a field holds
  int32_t doubtful = 0;   // numbers that read as others with the other decimal mark ("1.234")
  std::string doubtfulExample, doubtfulReading;  // the first of them and how it was read
  // Dates and times taken without a part of themselves, or with a century they did not
  // give, by OutsidePartLost - 1: the count, the first value and how it was read.
  struct PartLost {
    int32_t count = 0;
    std::string example, reading;
  };
  PartLost partLost[5];
  std::vector<int64_t> rows;  // the first rows (from 1) that show any of these, for the message
  // Every such row, as runs of consecutive rows (first, last), for the log.
  std::vector<std::pair<int64_t, int64_t>> runs;
  int64_t rowCount = 0;   // rows that show any of these
  int32_t Count() const;  // values that did not come in as they were
};

struct TransferReport {
  int32_t count = 0;      // records imported, or rows the table accepted
  int32_t failed = 0;     // rows the table refused, or fields left unset
  int32_t failureCount = 0;
  std::string lastFailure;
  std::vector<std::string> columns;   // the table's column names (import)
  std::vector<ColumnIssues> issues;   // per column (import)
  ColumnIssues beyondColumns;  // values of rows longer than the file's columns (import)
  std::vector<std::string> unmapped;  // columns whose values go to no field (import)
  std::vector<std::string> repeated;  // columns named like an earlier one, whose field it fills (import)
  std::string note;  // the encoding the table's texts were read in (import) or written in (export)
  // Values not taken, with characters lost or cut, over all columns.
  int64_t ValuesChanged() const;
};

// The lines that tell the user what an import did not take as it came:
//   column "Amount": 2 values not taken (no number: "NA"), rows 3, 7
// Empty when everything came in as it was. The message names the first few rows of each
// column and how many more there are; the log (`everyRow`) names them all, runs of
// consecutive rows as "3-7".
std::string DescribeImportIssues(const TransferReport& report, bool everyRow = false);

struct UserForm;
// The form's field for each column: the first element that holds a value and has the
// column's name (any case). Labels and buttons of the same name take nothing. Columns that
// match no field are added to `unmatched`. A field takes one column at most: a column
// named like an earlier one takes nothing and is added to `repeated` when given.
std::vector<int32_t> MatchColumnsToFields(const UserForm& form, const std::vector<std::string>& columns,
                                          std::vector<std::string>& unmatched,
                                          std::vector<std::string>* repeated = nullptr);

// One record per row (a new sub-folder "<table>-<n>" when the target folder cannot take
// the rows and after each 1,000,000 rows). A NULL value leaves its field unset. Numbers,
// dates, times and flags are taken only when read exactly; a value that is not, a text
// with characters the code page cannot hold and a text cut at 32,000 characters are
// counted per column and told to the user (message and log) with the first rows. The
// target must be a folder.
// Before any row is taken, the whole of each date and number column is read: its dates
// decide its day/month order and its numbers its decimal mark. When a column's dates
// can be read either way and none decides, the user is asked (Cancel: nothing is
// imported); numbers that could be read either way are read in the table's notation and
// reported.
void RunExternalTableImport(const TableTransfer& t, TransferReport& report);
// New rows of the mapped fields' display texts. Only rows the table accepted count.
void RunExternalTableExport(const TableTransfer& t, TransferReport& report);

// A CSV file made anew for an export of the form's records (an existing one replaced): a
// header line (UTF-8, CR LF) of one column per field of the form that holds a value of its
// own, named after it; `fields` gets the field of each column. False when the form has no
// such field or the file cannot be written.
bool WriteNewCsvForForm(const std::string& path, const UserForm& form, std::vector<int32_t>& fields);

// The map's columns mapped to a field of the form: false when none.
bool CheckFieldMapNotEmpty(const std::vector<int32_t>& fieldMap);

}  // namespace qen
