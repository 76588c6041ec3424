/*
 * Opens SQLite and CSV files as tables behind one interface, ExternalDatabase, and supplies the
 * CSV and file format helpers around it. OpenExternalDatabase picks the kind from the list of data
 * formats or the file's ending and returns a SqliteDatabase or the CSV table. Rows are written as
 * BeginAppend, Append for each row, then EndAppend, which commits them together. Texts are
 * converted between SQLite's UTF-8 and the current code page on the way. For scripts,
 * OpenTableRecordset loads a whole table into memory and offers it as a recordset with a cursor;
 * it keeps a plain pointer to the database, which has to outlive it.
 */
#include "app/importexport/table_external.h"

#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <fstream>

#include "app/core/messages.h"
#include "app/core/settings.h"
#include "app/core/text_helpers.h"
#include "app/importexport/csv_table.h"
#include "app/importexport/textout_run.h"
#include "app/scripts/script_hosts.h"
#include "platform/codepage/codepage.h"

namespace qen {

namespace table_external_detail {

// Texts in the program are bytes of the current code page, while SQLite takes and gives UTF-8.
// These two convert at that border.
std::string Utf8(const std::string& bytes) { return platform::codepage::Current().ToUtf8(bytes); }
std::string Bytes(std::string_view utf8) { return platform::codepage::Current().FromUtf8(utf8); }

// Makes any name a single SQL identifier by doubling the quotes inside it: a"b becomes "a""b".
// Names are joined into the statements as text, so each one has to pass through here.
std::string QuoteName(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string Lower(std::string s) {
  // The cast matters: std::tolower is undefined for the negative values a plain char can have.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The last three characters in lower case, which is how files and format patterns are compared:
// "list.CSV" gives "csv" and "*.sqlite" gives "ite". A shorter text is returned whole.
std::string Ending(const std::string& path) { return path.size() >= 3 ? Lower(path.substr(path.size() - 3)) : Lower(path); }

using Clock = std::chrono::steady_clock;
// No value of an outside SQLite table (nor any string its generated columns compute on
// the way) may grow past this.
constexpr int kMaxValueBytes = 16 << 20;
// The time allowed for one row, not for the whole table; ReadRows starts it anew after each row.
constexpr auto kRowTime = std::chrono::seconds(10);


// How SQLite keeps the values of a column of that declared type (kNone: no type declared,
// each value kept as the kind it is given as).
enum class Affinity { kText, kNumeric, kBlob, kNone };
// The order of the tests follows SQLite's own rules, where "int" wins over the rest: "VARCHAR(20)"
// is text, but "FLOATING POINT" is numeric because "point" contains "int". A type with none of
// these words, such as REAL or DATE, is numeric too.
Affinity AffinityOf(std::string type) {
  type = Lower(type);
  const auto has = [&type](const char* part) { return type.find(part) != std::string::npos; };
  if (has("int")) return Affinity::kNumeric;
  if (has("char") || has("clob") || has("text")) return Affinity::kText;
  if (type.empty()) return Affinity::kNone;
  if (has("blob")) return Affinity::kBlob;
  return Affinity::kNumeric;
}

// How a value goes to a numeric column: a whole number of 64 bits as its text (which the
// column keeps exactly), any other number as the double it means, read here: SQLite's own
// reading of a text is not always the nearest double (-908913.927463 came back as
// -908913.9274629999). kRounds: a number no double is, which the column would keep as
// another; kText: no number, which the column keeps as the text.
enum class NumericBinding { kText, kDouble, kRounds };
NumericBinding BindAsNumber(std::string_view text, double& value) {
  int64_t whole = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), whole);
  // The whole text has to be used up, so "12" is taken here but "12a" and "1.5" go on to the
  // reading below. A whole number too large for 64 bits goes on as well.
  if (ec == std::errc() && end == text.data() + text.size()) return NumericBinding::kText;
  OutsideNotation plain;
  plain.thousands = 0;
  if (!ReadOutsideNumber(text, plain, value)) return NumericBinding::kText;
  std::string exact;
  return ExactOutsideNumber(text, plain, exact) ? NumericBinding::kDouble : NumericBinding::kRounds;
}

// The text of a REAL: SQLite's own when it reads back as the same double (it writes 15
// digits: "0.3" for 0.1 + 0.2), otherwise the shortest text that does, in the program's
// notation ("0.30000000000000004").
std::string RealText(const char* sqliteText, size_t size, double value) {
  // An infinity skips the check and keeps SQLite's own word for it.
  if (sqliteText && std::isfinite(value)) {
    double back = 0;
    const auto [end, ec] = std::from_chars(sqliteText, sqliteText + size, back);
    if (ec != std::errc() || end != sqliteText + size || back != value) return ExactNumberText(value);
  }
  return std::string(sqliteText ? sqliteText : "", sqliteText ? size : 0);
}

// Owns the connection it is given. The insert statement and the column lists are set by
// BeginAppend and used by Append, so one append can run at a time; realNames_ leads from the names
// shown to the names in the file.
class SqliteDatabase final : public ExternalDatabase {
 public:
  explicit SqliteDatabase(sqlite3* db) : db_(db) {
    // A larger value makes the statement fail with SQLITE_TOOBIG, which ReadRows turns into a
    // message.
    sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
    // The file's schema runs no functions with side effects, and is not written to by
    // anything but our own statements.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // SQLite calls Progress about every 10000 steps of its virtual machine, so even a single slow
    // row can be stopped.
    sqlite3_progress_handler(db_, 10000, &SqliteDatabase::Progress, this);
  }
  ~SqliteDatabase() override {
    // The statement has to go first, as sqlite3_close refuses to close while one is open. An
    // append that was never ended is rolled back by the closing.
    if (insert_) sqlite3_finalize(insert_);
    sqlite3_close(db_);
  }

  // Lists the file's own tables, without views and SQLite's internal ones, and records for each
  // the name it has in the file.
  std::vector<std::string> Tables() override {
    std::vector<std::string> names;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid",
                           -1, &st, nullptr) != SQLITE_OK)
      return names;
    // Cleared only after the query was prepared, so a failure leaves the names found earlier.
    realNames_.clear();
    while (sqlite3_step(st) == SQLITE_ROW) {
      const char* real = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      names.push_back(Bytes(real ? real : ""));
      // A name the code page cannot hold whole is found again by the one it was given.
      realNames_.emplace(names.back(), real ? real : "");
    }
    sqlite3_finalize(st);
    return names;
  }

  // The columns "SELECT *" gives, in its order, generated ones among them (which take no
  // values when rows are written).
  std::vector<std::string> Columns(const std::string& table) override {
    std::vector<std::string> names;
    std::vector<bool> writable;
    ColumnInfo(table, names, writable);
    return names;
  }

  // Adds one entry per column to each list given, so the lists stay parallel and have to be empty
  // at the start. If the table cannot be queried they stay as they are.
  void ColumnInfo(const std::string& table, std::vector<std::string>& names, std::vector<bool>& writable,
                  std::vector<Affinity>* affinities = nullptr, std::vector<bool>* notNull = nullptr) {
    sqlite3_stmt* st = nullptr;
    const std::string sql = "PRAGMA table_xinfo(" + QuoteName(Real(table)) + ")";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return;
    while (sqlite3_step(st) == SQLITE_ROW) {
      // Column 6 of table_xinfo: 0 is an ordinary column, 1 a hidden one, 2 and 3 are generated
      // ones. Those two are listed but marked as not writable.
      const int hidden = sqlite3_column_int(st, 6);
      if (hidden == 1) continue;  // hidden columns of virtual tables are not in "SELECT *"
      const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
      names.push_back(Bytes(name ? name : ""));
      writable.push_back(hidden == 0);
      if (affinities) {
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
        affinities->push_back(AffinityOf(type ? type : ""));
      }
      if (notNull) notNull->push_back(sqlite3_column_int(st, 3) != 0);
    }
    sqlite3_finalize(st);
  }

  // Returns 0 for an empty table and also when the count fails.
  int64_t RowCount(const std::string& table) override {
    sqlite3_stmt* st = nullptr;
    const std::string sql = "SELECT COUNT(*) FROM " + QuoteName(Real(table));
    int64_t n = 0;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
  }

  // Calls row for each row with one value per column. The same vector is filled again for the next
  // row, so a reader has to copy what it keeps. Returning false ends the reading early, which
  // still counts as success.
  bool ReadRows(const std::string& table, const RowReader& row, std::string& error) override {
    sqlite3_stmt* st = nullptr;
    // In the order of their rowids, the order ReplaceRow counts in: without it SQLite may
    // walk an index and hand the rows over in another order. A table without rowids is
    // read as it comes (ReplaceRow cannot reach its rows anyway).
    const std::string sql = "SELECT * FROM " + QuoteName(Real(table));
    // A table without rowids fails to prepare with the ORDER BY, and then the plain query is
    // tried. A failed prepare leaves no statement behind.
    if (sqlite3_prepare_v2(db_, (sql + " ORDER BY rowid").c_str(), -1, &st, nullptr) != SQLITE_OK &&
        sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      error = Bytes(sqlite3_errmsg(db_));
      return false;
    }
    const int n = sqlite3_column_count(st);
    std::vector<ExternalValue> values(static_cast<size_t>(n));
    // Sized here because Take ignores columns beyond it. The flags describe the current row only
    // and are cleared before each one.
    rowFlags_.assign(static_cast<size_t>(n), 0);
    int rc = SQLITE_OK;
    // A row that takes longer than this to compute (generated columns can be made to
    // take minutes) ends the reading.
    rowDeadline_ = Clock::now() + kRowTime;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      std::fill(rowFlags_.begin(), rowFlags_.end(), 0);
      for (int j = 0; j < n; ++j) {
        const size_t c = static_cast<size_t>(j);
        // Columns the reader did not ask for are passed as no value, which saves their conversion.
        if (!Wanted(c)) {
          values[c].reset();
          continue;
        }
        // Asked before any text is fetched, since SQLite leaves the type undefined once a value
        // has been converted.
        const int type = sqlite3_column_type(st, j);
        if (type == SQLITE_NULL) {
          values[c].reset();
        } else if (type == SQLITE_BLOB) {
          // A BLOB holding text is that text; other bytes are no text of any field.
          const auto* bytes = static_cast<const char*>(sqlite3_column_blob(st, j));
          const std::string_view blob(bytes ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(st, j)));
          if (blob.find('\0') == std::string_view::npos && IsValidUtf8(blob)) {
            values[c] = Take(blob, c);
          } else {
            // The value is passed as an empty text; the flag is what tells it from a text that
            // really is empty.
            values[c] = std::string();
            rowFlags_[c] |= kBinary;
          }
        } else if (type == SQLITE_FLOAT) {
          // A REAL as a text that reads back as the same double ("6.02e+23",
          // "0.30000000000000004"), which the import reads exactly.
          const double value = sqlite3_column_double(st, j);
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, j));
          values[c] = RealText(text, static_cast<size_t>(sqlite3_column_bytes(st, j)), value);
        } else {
          // The text is fetched before its size: the fetch may convert the value, and the size is
          // then that of the converted text.
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, j));
          const size_t size = static_cast<size_t>(sqlite3_column_bytes(st, j));
          values[c] = text ? Take(std::string_view(text, size), c) : std::string();
        }
      }
      // Leaves rc at SQLITE_ROW, which is why the test after the loop accepts that code besides
      // SQLITE_DONE.
      if (!row(values)) break;
      // Set after the reader returns, so the time it spends is not charged to the next row.
      rowDeadline_ = Clock::now() + kRowTime;
    }
    const bool ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
    if (!ok) {
      if (rc == SQLITE_TOOBIG) error = "a value of the table is larger than " + std::to_string(kMaxValueBytes >> 20) + " MB";
      else if (rc == SQLITE_INTERRUPT) error = "a row of the table takes too long to read";
      else error = Bytes(sqlite3_errmsg(db_));
    }
    // Back to no limit; otherwise Progress would stop later statements on this connection once the
    // time had passed.
    rowDeadline_ = {};
    sqlite3_finalize(st);
    return ok;
  }

  // SQLite keeps NULL and an empty text apart, so a missing value survives writing and reading.
  bool TellsNoValueFromEmpty() const override { return true; }

  // Removes the rows and keeps the table. Outside BeginAppend and EndAppend the deletion is
  // committed at once.
  bool Clear(const std::string& table, std::string& error) override {
    const std::string sql = "DELETE FROM " + QuoteName(Real(table));
    return Exec(sql, error);
  }

  // Prepares the insert and opens the transaction. For columns a and b and a generated g the
  // statement is INSERT INTO "t" ("a","b") VALUES (?,?), as generated columns take no values.
  bool BeginAppend(const std::string& table, std::string& error) override {
    std::vector<std::string> cols;
    writable_.clear();
    affinities_.clear();
    notNull_.clear();
    ColumnInfo(table, cols, writable_, &affinities_, &notNull_);
    size_t n = 0;
    std::string sql = "INSERT INTO " + QuoteName(Real(table)) + " (";
    for (size_t j = 0; j < cols.size(); ++j)
      if (writable_[j]) sql += (n++ ? "," : "") + QuoteName(Utf8(cols[j]));
    if (n == 0) {
      error = "the table has no columns";
      return false;
    }
    // Counts all columns, generated ones included, because Append receives a value position for
    // each of them.
    columns_ = cols.size();
    sql += ") VALUES (";
    for (size_t j = 0; j < n; ++j) sql += j ? ",?" : "?";
    sql += ")";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &insert_, nullptr) != SQLITE_OK) {
      error = Bytes(sqlite3_errmsg(db_));
      return false;
    }
    // One transaction spans all rows up to EndAppend, so they are committed together and not one
    // by one. It begins after the prepare, so a bad table leaves none open.
    return Exec("BEGIN", error);
  }

  // Writes one row. Values are matched by table column, parameters by writable column: with a, a
  // generated g and b, the value at index 2 goes to parameter 2. The row is refused with an error
  // when a number could not be kept exactly.
  bool Append(const std::vector<ExternalValue>& values, std::string& error) override {
    sqlite3_reset(insert_);
    // A reset keeps the old bindings. Clearing them makes every parameter NULL, so a column
    // skipped below gets NULL and not the value of the row before.
    sqlite3_clear_bindings(insert_);
    int parameter = 0;
    for (size_t j = 0; j < columns_; ++j) {
      if (!writable_[j]) continue;
      ++parameter;
      // A row shorter than the table counts as having no value in the remaining columns.
      if (j >= values.size() || !values[j]) {
        // No value is NULL; a column that takes no NULL gets the empty text a field left
        // empty shows (a numeric one refuses the row).
        if (notNull_[j] && affinities_[j] != Affinity::kNumeric) {
          if (affinities_[j] == Affinity::kBlob) sqlite3_bind_blob(insert_, parameter, "", 0, SQLITE_STATIC);
          else sqlite3_bind_text(insert_, parameter, "", 0, SQLITE_STATIC);
        }
        continue;
      }
      // An empty text is no number: a numeric column gets no value.
      if (values[j]->empty() && affinities_[j] == Affinity::kNumeric) continue;
      // A column of no declared type keeps a number field's number as SQLite's numeric
      // columns do: a whole number of 64 bits as an INTEGER, any other as a REAL.
      if (affinities_[j] == Affinity::kNone && j < numbers_.size() && numbers_[j] && !values[j]->empty()) {
        const std::string& text = *values[j];
        int64_t whole = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), whole);
        double number = 0;
        // "42" is stored as an INTEGER here; "1.5" goes on to be read as a double.
        if (ec == std::errc() && end == text.data() + text.size()) {
          sqlite3_bind_int64(insert_, parameter, whole);
          continue;
        }
        const NumericBinding how = BindAsNumber(text, number);
        // The row is refused, since the column would keep a number other than the one given.
        if (how == NumericBinding::kRounds) {
          error = "the value " + text + " has more digits than the column's numbers keep";
          return false;
        }
        if (how == NumericBinding::kDouble) {
          // A whole double within 64 bits is an INTEGER there too ("1E+20" is not).
          if (std::nearbyint(number) == number && std::fabs(number) < 9.2e18)
            sqlite3_bind_int64(insert_, parameter, static_cast<int64_t>(number));
          else
            sqlite3_bind_double(insert_, parameter, number);
          continue;
        }
      }
      // "1.5" is bound as a double. "42" and "abc" come back as kText and are bound as text below,
      // where the column itself turns "42" into a number and leaves "abc" alone.
      if (affinities_[j] == Affinity::kNumeric) {
        double number = 0;
        const NumericBinding how = BindAsNumber(*values[j], number);
        if (how == NumericBinding::kRounds) {
          error = "the value " + *values[j] + " has more digits than the column's numbers keep";
          return false;
        }
        if (how == NumericBinding::kDouble) {
          sqlite3_bind_double(insert_, parameter, number);
          continue;
        }
      }
      // This text ends with the loop round, before the statement runs, so SQLite is told to make
      // its own copy (SQLITE_TRANSIENT).
      const std::string text = Utf8(*values[j]);
      if (affinities_[j] == Affinity::kBlob)
        sqlite3_bind_blob(insert_, parameter, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      else
        sqlite3_bind_text(insert_, parameter, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    if (sqlite3_step(insert_) != SQLITE_DONE) {
      error = Bytes(sqlite3_errmsg(db_));
      return false;
    }
    return true;
  }

  // Overwrites all writable columns of one row. The index counts from 0 in rowid order, as
  // ReadRows delivers the rows, so index 2 is the third row. An index past the end matches no row
  // and still returns true.
  bool ReplaceRow(const std::string& table, int64_t index, const std::vector<ExternalValue>& values,
                  std::string& error) override {
    std::vector<std::string> cols;
    std::vector<bool> writable;
    ColumnInfo(table, cols, writable);
    std::string sql = "UPDATE " + QuoteName(Real(table)) + " SET ";
    int n = 0;
    for (size_t j = 0; j < cols.size(); ++j)
      if (writable[j]) sql += (n++ ? "," : "") + QuoteName(Utf8(cols[j])) + "=?";
    sql += " WHERE rowid = (SELECT rowid FROM " + QuoteName(Real(table)) + " ORDER BY rowid LIMIT 1 OFFSET ?)";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      error = Bytes(sqlite3_errmsg(db_));
      return false;
    }
    int parameter = 0;
    for (size_t j = 0; j < cols.size(); ++j) {
      if (!writable[j]) continue;
      ++parameter;
      // A parameter left unbound is NULL, so a missing value clears the column.
      if (j < values.size() && values[j]) {
        const std::string text = Utf8(*values[j]);
        sqlite3_bind_text(st, parameter, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      }
    }
    // The offset's placeholder stands after those of the columns, so its number is one above the
    // last of them.
    sqlite3_bind_int64(st, parameter + 1, index);
    const bool ok = sqlite3_step(st) == SQLITE_DONE;
    if (!ok) error = Bytes(sqlite3_errmsg(db_));
    sqlite3_finalize(st);
    return ok;
  }

  bool EndAppend(std::string& error) override {
    if (insert_) sqlite3_finalize(insert_);
    // Set to null so that the destructor does not finalize the statement a second time.
    insert_ = nullptr;
    return Exec("COMMIT", error);
  }

 private:
  // The table's name in the file (UTF-8) for the name it was given here.
  std::string Real(const std::string& table) {
    // The names are loaded on first use, so a caller need not have listed the tables. An unknown
    // name is converted and tried as it is.
    if (realNames_.empty()) Tables();
    const auto it = realNames_.find(table);
    return it != realNames_.end() ? it->second : Utf8(table);
  }
  bool Exec(const std::string& sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    error = message ? Bytes(message) : "SQLite error";
    // SQLite allocated the message, so its own function frees it; null is accepted.
    sqlite3_free(message);
    return false;
  }
  // A result other than 0 makes SQLite stop the running statement with SQLITE_INTERRUPT. A
  // deadline of zero means no limit.
  static int Progress(void* self) {
    auto* me = static_cast<SqliteDatabase*>(self);
    return me->rowDeadline_ != Clock::time_point() && Clock::now() > me->rowDeadline_ ? 1 : 0;
  }
  sqlite3* db_;
  sqlite3_stmt* insert_ = nullptr;
  size_t columns_ = 0;
  // These three lists are parallel, one entry per column of the table being appended to.
  std::vector<bool> writable_;
  std::vector<Affinity> affinities_;
  std::vector<bool> notNull_;
  Clock::time_point rowDeadline_{};
  std::map<std::string, std::string> realNames_;  // code page name: the file's
};

// A table held in memory with a cursor. current equal to rows.size() means past the last row. The
// database is not owned.
struct TableRecordset {
  ExternalDatabase* db = nullptr;
  std::string table;
  std::vector<std::vector<ExternalValue>> rows;
  size_t current = 0;
  enum { kNone, kAdding, kEditing } mode = kNone;
  // The row being added or edited. It reaches the file and rows only in Update; moving the cursor
  // before that drops it.
  std::vector<ExternalValue> pending;
  size_t columns = 0;
  ExternalRecordset exposed;

  // While a row is added or edited, reads see the pending values, so a script can read back what
  // it just set.
  const std::vector<ExternalValue>* Row() const {
    if (mode != kNone) return &pending;
    return current < rows.size() ? &rows[current] : nullptr;
  }
  void Update() {
    std::string error;
    if (mode == kAdding) {
      // Each new row is a transaction of its own. The row joins the list, and becomes the current
      // one, only after the commit succeeded.
      if (db->BeginAppend(table, error) && db->Append(pending, error) && db->EndAppend(error)) {
        rows.push_back(pending);
        current = rows.size() - 1;
      } else {
        TraceLog(2, "export_op: the new row was not written: " + QString::fromStdString(error));
      }
    } else if (mode == kEditing) {
      // The rows were loaded in the order of ReadRows, so the cursor is also the index that
      // ReplaceRow counts.
      if (db->ReplaceRow(table, static_cast<int64_t>(current), pending, error)) rows[current] = pending;
      else TraceLog(2, "export_op: the row was not written: " + QString::fromStdString(error));
    }
    mode = kNone;
  }
};

// Holds the single open recordset; opening another one frees the one before.
std::unique_ptr<TableRecordset>& Recordset() {
  static std::unique_ptr<TableRecordset> rs;
  return rs;
}

}  // namespace table_external_detail

// Converts a value to the code page, shortens it to valueLimit_ bytes and notes in the column's
// flags what was lost. ReadRows calls it for texts and for BLOBs that hold text.
std::string ExternalDatabase::Take(std::string_view utf8, size_t column) {
  uint8_t flags = 0;
  // A UTF-8 character has at most four bytes, so a limit of 10 needs no more than 40 of them. The
  // comparison keeps the product from overflowing when the limit is huge.
  const size_t most = valueLimit_ < (static_cast<size_t>(-1) >> 3) ? valueLimit_ * 4 : static_cast<size_t>(-1);
  if (utf8.size() > most) {
    // Only as much is converted as the limit can keep.
    size_t end = most;
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
    utf8 = utf8.substr(0, end);
    flags |= kCut;
  }
  std::string out = platform::codepage::Current().FromUtf8(utf8);
  // The conversion writes "?" for a character the code page lacks. More of them than in the source
  // means a loss, while a "?" that was in the text already does not count.
  if (out.find('?') != std::string::npos &&
      std::count(out.begin(), out.end(), '?') > std::count(utf8.begin(), utf8.end(), '?'))
    flags |= kLostChars;
  if (out.size() > valueLimit_) {
    out.resize(valueLimit_);
    flags |= kCut;
  }
  if (column < rowFlags_.size()) rowFlags_[column] |= flags;
  return out;
}

// Reads the whole table and connects the script's recordset functions to it. Later changes to the
// file by others are not seen.
void OpenTableRecordset(ExternalDatabase* db, const std::string& table) {
  using namespace table_external_detail;
  auto rs = std::make_unique<TableRecordset>();
  rs->db = db;
  rs->table = table;
  rs->columns = db->Columns(table).size();
  std::string error;
  db->ReadRows(table, [&rs](const std::vector<ExternalValue>& r) { rs->rows.push_back(r); return true; }, error);
  // The functions keep this plain pointer, which stays valid when the unique_ptr is moved into
  // Recordset below.
  TableRecordset* p = rs.get();
  ExternalRecordset& x = p->exposed;
  x.moveFirst = [p] { p->current = 0; p->mode = TableRecordset::kNone; };
  // Can move one step past the last row, where getField gives no value and edit does nothing. Both
  // moves leave adding or editing without writing.
  x.moveNext = [p] { if (p->current < p->rows.size()) ++p->current; p->mode = TableRecordset::kNone; };
  x.addNew = [p] {
    // A new row starts with no value in any column, not with empty texts.
    p->pending.assign(p->columns, ExternalValue());
    p->mode = TableRecordset::kAdding;
  };
  x.edit = [p] {
    if (p->current >= p->rows.size()) return;
    p->pending = p->rows[p->current];
    p->pending.resize(p->columns);
    p->mode = TableRecordset::kEditing;
  };
  x.update = [p] { p->Update(); };
  x.fieldCount = [p] { return static_cast<int>(p->columns); };
  x.getField = [p](int i) -> std::optional<std::string> {
    const std::vector<ExternalValue>* row = p->Row();
    if (!row || i < 0 || static_cast<size_t>(i) >= row->size()) return std::nullopt;
    return (*row)[static_cast<size_t>(i)];
  };
  x.fieldType = [](int) { return 10; };  // every column is text to the script
  // Ignored unless addNew or edit came first. Only the text is stored; the other two arguments are
  // not used.
  x.setField = [p](int i, const std::string& text, bool, double) {
    if (p->mode == TableRecordset::kNone || i < 0 || static_cast<size_t>(i) >= p->pending.size()) return;
    p->pending[static_cast<size_t>(i)] = text;
  };
  Recordset() = std::move(rs);
  // Looks the recordset up at each call, so after CloseTableRecordset the script gets null and no
  // stale pointer.
  SHosts().externalRecordset = [] { return Recordset() ? &Recordset()->exposed : nullptr; };
}

void CloseTableRecordset() { table_external_detail::Recordset().reset(); }

// Reads one record from pos and moves pos behind its line end; false means that the text is used
// up. The record a,"b,""c""",d gives a, then b,"c" and then d. An empty line is a record with one
// empty field, and a line end within quotes belongs to the field.
bool ParseCsvRecord(std::string_view text, size_t& pos, std::vector<std::string>& fields, char sep) {
  fields.clear();
  if (pos >= text.size()) return false;
  std::string field;
  bool quoted = false, wasQuoted = false;
  while (pos < text.size()) {
    const char c = text[pos];
    if (quoted) {
      if (c == '"') {
        // Two quotes within a quoted field stand for one; a single one closes the quoted part.
        if (pos + 1 < text.size() && text[pos + 1] == '"') {
          field += '"';
          pos += 2;
          continue;
        }
        quoted = false;
        ++pos;
        continue;
      }
      field += c;
      ++pos;
      continue;
    }
    // A quote opens only at the start of a field, so ab"c keeps its quote. wasQuoted prevents a
    // second opening: in "a"b the b is simply added, giving ab.
    if (c == '"' && field.empty() && !wasQuoted) {
      quoted = wasQuoted = true;
      ++pos;
    } else if (c == sep) {
      fields.push_back(std::move(field));
      // A string that was moved from has no defined content, so it is cleared before reuse.
      field.clear();
      wasQuoted = false;
      ++pos;
    } else if (c == '\r' || c == '\n') {
      ++pos;
      // CR LF is taken as one line end; a lone CR or LF is accepted too.
      if (c == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
      break;
    } else {
      field += c;
      ++pos;
    }
  }
  // The last field has no separator after it and is added here, so "a," gives two fields, the
  // second one empty.
  fields.push_back(std::move(field));
  return true;
}

// Writes a field so that ParseCsvRecord reads the same text back. Quotes are used for a blank at
// either end, a quote, a line break or the separator: 5" pipe is written as "5"" pipe".
void AppendCsvField(std::string& out, std::string_view f, char sep) {
  bool quote = !f.empty() && (f.front() == ' ' || f.back() == ' ');
  for (size_t i = 0; i < f.size() && !quote; ++i) {
    const char c = f[i];
    quote = c == '"' || c == '\r' || c == '\n' || c == sep;
  }
  if (!quote) {
    out.append(f);
    return;
  }
  out += '"';
  for (char c : f) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// No value writes nothing between the separators, just like an empty text: a, none, b becomes
// a,,b. The difference is gone in the file.
std::string CsvRecordText(const std::vector<ExternalValue>& fields, char sep, std::string_view lineEnd) {
  std::string out;
  for (size_t j = 0; j < fields.size(); ++j) {
    if (j) out += sep;
    if (fields[j]) AppendCsvField(out, *fields[j], sep);
  }
  return out.append(lineEnd);
}

std::vector<DataFormat>& DataFormats() {
  static std::vector<DataFormat> formats;
  return formats;
}

// Reads groups of four lines: three that make a format and one separator line, whose content is
// not looked at. Seven lines are two groups, the last without its separator. Five lines give one
// group and false, as the second is incomplete. Formats read before that stay in the list.
bool ParseDataFormats(std::string_view bytes, std::vector<DataFormat>& formats) {
  formats.clear();
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    std::string line(bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    // Drops the CR of a CR LF line end, which would otherwise become part of the value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  size_t i = 0;
  for (; i + 3 <= lines.size() && formats.size() < 8001; i += 4) formats.push_back({lines[i], lines[i + 1], lines[i + 2]});
  // A last group may lack its separator line; anything shorter is incomplete.
  return i >= lines.size() || formats.size() >= 8001;
}

// Replaces the list of formats. The text output records are reset first, whatever becomes of the
// file. An unreadable file empties the list, while an incomplete one leaves the groups read so
// far.
bool LoadDataFormats() {
  QFile f(GetProgramFolder() + "data/dataformats.ini");
  TextOutRecords() = TextOutRecordList{};
  if (!f.open(QIODevice::ReadOnly)) {
    DataFormats().clear();
    TraceLog(2, "The data formats file " + f.fileName() + " cannot be read");
    return false;
  }
  const QByteArray bytes = f.readAll();
  if (!ParseDataFormats(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), DataFormats())) {
    TraceLog(2, "The data formats file " + f.fileName() + " ends inside a group or holds more than 8001 formats");
    return false;
  }
  return true;
}

// The first format whose pattern ends in the same three characters wins, so the order of the
// formats file matters. Empty if none fits.
std::string ConnectForFile(const std::string& path) {
  using table_external_detail::Ending;
  const std::string end = Ending(path);
  for (const DataFormat& f : DataFormats())
    if (Ending(f.pattern) == end) return f.connect;
  return {};
}

// Builds pairs of label and pattern for a file dialog: "Text" with "*.txt" becomes "Text
// (*.txt)|*.txt", and pairs are joined by another bar.
std::string DataFormatFilter() {
  std::string out;
  for (const DataFormat& f : DataFormats()) {
    if (!out.empty()) out += "|";
    out += f.name + " (" + f.pattern + ")|" + f.pattern;
  }
  return out;
}

// The list of formats decides first; the known endings are a fallback for files it does not cover.
// The result is in lower case, and empty for an unknown kind.
std::string OpenExternalDatabaseKind(const std::string& path) {
  using namespace table_external_detail;
  std::string connect = Lower(ConnectForFile(path));
  if (connect.empty()) {
    const std::string lower = Lower(path);
    const auto ends = [&lower](const char* e) {
      const size_t n = std::strlen(e);
      // The length is checked first, as the subtraction would wrap around for a path shorter than
      // the ending.
      return lower.size() >= n && lower.compare(lower.size() - n, n, e) == 0;
    };
    if (ends(".db") || ends(".sqlite") || ends(".sqlite3")) connect = "sqlite";
    else if (ends(".csv") || ends(".txt")) connect = "csv";
  }
  return connect;
}

// Returns the open table, or null with the reason in error. With create set, a missing file is
// made.
std::unique_ptr<ExternalDatabase> OpenExternalDatabase(const std::string& path, bool create, std::string& error) {
  using namespace table_external_detail;
  const std::string connect = OpenExternalDatabaseKind(path);
  if (connect == "sqlite") {
    // Only real SQLite files are opened: anything else would be made into one.
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (probe) {
      char head[16] = {};
      const size_t n = std::fread(head, 1, 16, probe);
      std::fclose(probe);
      // An empty file passes, since SQLite treats it as a new database. The 16 bytes compared
      // include the zero that ends the signature.
      if (n > 0 && (n < 16 || std::memcmp(head, "SQLite format 3", 16) != 0)) {
        error = "not an SQLite database: " + Bytes(path);
        return nullptr;
      }
    } else if (!create) {
      error = "cannot open " + Bytes(path);
      return nullptr;
    }
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
      error = db ? Bytes(sqlite3_errmsg(db)) : "cannot open " + Bytes(path);
      // A failed open usually still hands out a connection, which has to be closed; closing null
      // does nothing.
      sqlite3_close(db);
      return nullptr;
    }
    return std::make_unique<SqliteDatabase>(db);
  }
  if (connect == "csv") {
    if (!QFile::exists(QString::fromStdString(path))) {
      if (!create) {
        error = "cannot open " + Bytes(path);
        return nullptr;
      }
      // Creates an empty file. The stream closes at the end of this block, before the table is
      // opened.
      std::ofstream touch(path, std::ios::binary);
      if (!touch) {
        error = "cannot create " + Bytes(path);
        return nullptr;
      }
    }
    // The connect text is fetched again because the kind above was put in lower case. It is empty
    // when only the file's ending decided.
    return OpenCsvTable(path, ConnectForFile(path));
  }
  error = "this kind of file cannot be opened as a table: " + Bytes(path);
  return nullptr;
}

}  // namespace qen
