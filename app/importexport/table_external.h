// External tables: SQLite database files (through the SQLite library) and CSV files (one
// table per file, the first row naming the columns). Texts cross over as UTF-8 on the
// outside and the database's code page inside.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/importexport/outside_values.h"

namespace qen {

using ExternalValue = std::optional<std::string>;  // nullopt: no value (NULL)

class ExternalDatabase {
 public:
  // What happened to a value of the row last handed to ReadRows' callback (RowFlags).
  enum ValueFlag : uint8_t {
    kLostChars = 1,  // characters the database's code page cannot hold became "?"
    kCut = 2,        // the value was longer than the value limit
    kBinary = 4,     // bytes that are no text (a BLOB): handed over empty
    kBrokenBytes = 8,  // bytes the file's encoding does not allow; the rest kept as it is
  };
  virtual ~ExternalDatabase() = default;
  // How the table writes numbers and dates (from its data format; CSV files written with
  // semicolons use a decimal comma unless the data format says otherwise).
  virtual OutsideNotation Notation() { return {}; }
  // Values are handed over at most this many characters long (in the code page); longer
  // ones are cut while they are read and flagged kCut.
  void SetValueLimit(size_t characters) { valueLimit_ = characters; }
  // The columns ReadRows hands over (the others come as no value, unread); empty: all.
  void SetColumnsWanted(std::vector<bool> wanted) { wanted_ = std::move(wanted); }
  const std::vector<uint8_t>& RowFlags() const { return rowFlags_; }
  // The row last handed over had this many non-empty values beyond the table's columns
  // (which ReadRows cannot hand over), the first of them in the code page.
  int32_t RowValuesBeyond() const { return rowBeyond_; }
  const std::string& RowBeyondExample() const { return rowBeyondExample_; }
  // The columns appended rows give numbers of number fields to (empty: none): a table that
  // keeps values by their own kind stores those as numbers, not texts.
  void SetNumberColumns(std::vector<bool> numbers) { numbers_ = std::move(numbers); }
  virtual std::vector<std::string> Tables() = 0;
  virtual std::vector<std::string> Columns(const std::string& table) = 0;
  virtual int64_t RowCount(const std::string& table) = 0;
  // Calls `row` for each row in order (values in the code page); stops when it answers
  // false. The callback may take the values it is handed (they are not read again). False
  // with `error` when the table cannot be read.
  using RowReader = std::function<bool(std::vector<ExternalValue>&)>;
  virtual bool ReadRows(const std::string& table, const RowReader& row, std::string& error) = 0;
  virtual bool Clear(const std::string& table, std::string& error) = 0;
  // Appending rows: Begin, one Append per row (false: that row was refused), then End.
  virtual bool BeginAppend(const std::string& table, std::string& error) = 0;
  virtual bool Append(const std::vector<ExternalValue>& values, std::string& error) = 0;
  virtual bool EndAppend(std::string& error) = 0;
  // Replaces the values of the row at that position (in ReadRows order).
  virtual bool ReplaceRow(const std::string& table, int64_t index, const std::vector<ExternalValue>& values,
                          std::string& error) = 0;
  // Whether the table holds no value (NULL) apart from an empty text, as SQLite does; a
  // CSV file writes both as an empty field.
  virtual bool TellsNoValueFromEmpty() const { return false; }
  // What the user should know of the rows the last append wrote (the encoding chosen for
  // a file that did not tell its own); empty when there is nothing to tell.
  virtual std::string AppendNote() const { return {}; }
  // How the table's texts were read (the encoding of a text file); empty when there is
  // nothing to tell.
  virtual std::string ReadNote() const { return {}; }

 protected:
  // The code page form of an outside UTF-8 value, cut to the value limit; sets the row's
  // flags of that column.
  std::string Take(std::string_view utf8, size_t column);
  bool Wanted(size_t column) const { return wanted_.empty() || (column < wanted_.size() && wanted_[column]); }
  std::vector<uint8_t> rowFlags_;
  int32_t rowBeyond_ = 0;
  std::string rowBeyondExample_;
  size_t valueLimit_ = static_cast<size_t>(-1);
  std::vector<bool> wanted_;
  std::vector<bool> numbers_;
};

// The program's one recordset of an external table, which a script reaches through the
// action "export_op" while an export runs its script: rows are read when it opens; a new
// or edited row is written by "update".
void OpenTableRecordset(ExternalDatabase* db, const std::string& table);
void CloseTableRecordset();

// Opens the file by its ending through the data formats ("sqlite" or "csv" connection
// texts; endings .db, .sqlite, .sqlite3, .csv, .txt without a data format). A missing CSV
// file is created when `create` is set. Other formats: nullptr and `error`.
// A "csv" connection text may carry settings after ";": "separator=" comma, semicolon,
// tab or one character; "decimal=" point or comma; "thousands=" comma, point, blank,
// apostrophe or none; "dates=" dmy or mdy. Without a separator it is taken from the
// header line (the most frequent of comma, semicolon and tab outside quotes).
// CSV files are read in the encoding they are in (csv_table.h: UTF-8, UTF-16 with its
// mark, or a code page: "encoding=" names it, the database's own when nothing does), which
// ReadNote tells; a byte a UTF-8 file does not allow is flagged kBrokenBytes and the rest
// of the file is read as UTF-8 all the same. Rows added to a CSV file keep its encoding,
// its mark and its line ends (CR LF, LF or CR); a file that held only ASCII characters
// tells no encoding: rows that need more go in UTF-8. AppendNote tells the encoding written.
// SQLite: a REAL comes as the shortest text that reads back as the same double; a BLOB
// that is UTF-8 text comes as that text, any other is flagged kBinary. Rows are written
// to a column declared BLOB as BLOBs; a number goes to a numeric column as the double
// (or 64-bit whole number) its text means, an empty text as NULL; no value (nullopt) is
// NULL, except in a column declared NOT NULL of text, which gets an empty text. A column
// declared without a type keeps what it is given: a number of a number field goes to it as
// the INTEGER or REAL SQLite's numeric columns would make of it, any other value as text.
// A table whose name holds letters the code page lacks is named with "?" for them and read
// by its own name.
std::unique_ptr<ExternalDatabase> OpenExternalDatabase(const std::string& path, bool create, std::string& error);
// How OpenExternalDatabase takes the file: "sqlite", "csv", or another connection text.
std::string OpenExternalDatabaseKind(const std::string& path);

// CSV: one record of fields (quotes doubled inside quoted fields; line breaks allowed
// inside quotes). Parsing stops at the end of the record; `pos` moves past it.
bool ParseCsvRecord(std::string_view text, size_t& pos, std::vector<std::string>& fields, char separator = ',');
std::string CsvRecordText(const std::vector<ExternalValue>& fields, char separator = ',',
                          std::string_view lineEnd = "\r\n");
// One field added to `out`, in quotes when it holds a quote, a line break, the separator
// or a blank at either end.
void AppendCsvField(std::string& out, std::string_view field, char separator);

// The external-table formats of data/dataformats.ini.
struct DataFormat {
  std::string name, connect, pattern;
};
std::vector<DataFormat>& DataFormats();
// Reads groups of four lines (name, connection text, file pattern, a separator line).
// At most 8001 formats; a missing file or a short last group is logged.
bool LoadDataFormats();
bool ParseDataFormats(std::string_view bytes, std::vector<DataFormat>& formats);
// The connection text for the file's ending ("" when no format matches).
std::string ConnectForFile(const std::string& path);
// The open-file filter: "name (pattern)|pattern" for each format, joined with "|".
std::string DataFormatFilter();

}  // namespace qen
