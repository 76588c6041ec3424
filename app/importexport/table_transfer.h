// Moving records between the open database and one external table: each row into a new
// record of a form in a folder (import), or records of a form into new rows (export),
// columns mapped to fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
};

struct TransferReport {
  int32_t count = 0;      // records imported, or rows the table accepted
  int32_t failed = 0;     // rows the table refused, or fields left unset
  int32_t failureCount = 0;
  std::string lastFailure;
};

// One record per row (a new sub-folder "<table>-<n>" when the target folder cannot take
// the rows and after each 1,000,000 rows). A NULL value leaves its field unset and is
// reported; texts longer than 32,000 characters are cut.
void RunExternalTableImport(const TableTransfer& t, TransferReport& report);
// New rows of the mapped fields' display texts. Only rows the table accepted count.
void RunExternalTableExport(const TableTransfer& t, TransferReport& report);

// The map's columns mapped to a field of the form: false when none.
bool CheckFieldMapNotEmpty(const std::vector<int32_t>& fieldMap);

}  // namespace qen
