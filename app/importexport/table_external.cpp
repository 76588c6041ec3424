#include "app/importexport/table_external.h"

#include <QFile>

#include <sqlite3.h>

#include <cstdio>
#include <fstream>

#include "app/core/messages.h"
#include "app/core/settings.h"
#include "app/core/text_helpers.h"
#include "app/importexport/textout_run.h"
#include "app/scripts/script_hosts.h"
#include "platform/codepage/codepage.h"

namespace qen {

namespace table_external_detail {

std::string Utf8(const std::string& bytes) { return platform::codepage::Current().ToUtf8(bytes); }
std::string Bytes(std::string_view utf8) { return platform::codepage::Current().FromUtf8(utf8); }

std::string QuoteName(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Ending(const std::string& path) { return path.size() >= 3 ? Lower(path.substr(path.size() - 3)) : Lower(path); }

class SqliteDatabase final : public ExternalDatabase {
 public:
  explicit SqliteDatabase(sqlite3* db) : db_(db) {}
  ~SqliteDatabase() override {
    if (insert_) sqlite3_finalize(insert_);
    sqlite3_close(db_);
  }

  std::vector<std::string> Tables() override {
    std::vector<std::string> names;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid",
                           -1, &st, nullptr) != SQLITE_OK)
      return names;
    while (sqlite3_step(st) == SQLITE_ROW) names.push_back(Bytes(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
    sqlite3_finalize(st);
    return names;
  }

  std::vector<std::string> Columns(const std::string& table) override {
    std::vector<std::string> names;
    sqlite3_stmt* st = nullptr;
    const std::string sql = "PRAGMA table_info(" + QuoteName(Utf8(table)) + ")";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return names;
    while (sqlite3_step(st) == SQLITE_ROW) names.push_back(Bytes(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))));
    sqlite3_finalize(st);
    return names;
  }

  int64_t RowCount(const std::string& table) override {
    sqlite3_stmt* st = nullptr;
    const std::string sql = "SELECT COUNT(*) FROM " + QuoteName(Utf8(table));
    int64_t n = 0;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
  }

  bool ReadRows(const std::string& table, const std::function<bool(const std::vector<ExternalValue>&)>& row,
                std::string& error) override {
    sqlite3_stmt* st = nullptr;
    const std::string sql = "SELECT * FROM " + QuoteName(Utf8(table));
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      error = sqlite3_errmsg(db_);
      return false;
    }
    const int n = sqlite3_column_count(st);
    std::vector<ExternalValue> values(static_cast<size_t>(n));
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      for (int j = 0; j < n; ++j) {
        if (sqlite3_column_type(st, j) == SQLITE_NULL) {
          values[static_cast<size_t>(j)].reset();
        } else {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, j));
          values[static_cast<size_t>(j)] = Bytes(std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(st, j))));
        }
      }
      if (!row(values)) break;
    }
    const bool ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
    if (!ok) error = sqlite3_errmsg(db_);
    sqlite3_finalize(st);
    return ok;
  }

  bool Clear(const std::string& table, std::string& error) override {
    const std::string sql = "DELETE FROM " + QuoteName(Utf8(table));
    return Exec(sql, error);
  }

  bool BeginAppend(const std::string& table, std::string& error) override {
    const std::vector<std::string> cols = Columns(table);
    if (cols.empty()) {
      error = "the table has no columns";
      return false;
    }
    columns_ = cols.size();
    std::string sql = "INSERT INTO " + QuoteName(Utf8(table)) + " (";
    for (size_t j = 0; j < cols.size(); ++j) sql += (j ? "," : "") + QuoteName(Utf8(cols[j]));
    sql += ") VALUES (";
    for (size_t j = 0; j < cols.size(); ++j) sql += j ? ",?" : "?";
    sql += ")";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &insert_, nullptr) != SQLITE_OK) {
      error = sqlite3_errmsg(db_);
      return false;
    }
    return Exec("BEGIN", error);
  }

  bool Append(const std::vector<ExternalValue>& values, std::string& error) override {
    sqlite3_reset(insert_);
    sqlite3_clear_bindings(insert_);
    for (size_t j = 0; j < columns_ && j < values.size(); ++j) {
      if (!values[j]) continue;  // unset: the column's default
      const std::string text = Utf8(*values[j]);
      sqlite3_bind_text(insert_, static_cast<int>(j + 1), text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    if (sqlite3_step(insert_) != SQLITE_DONE) {
      error = sqlite3_errmsg(db_);
      return false;
    }
    return true;
  }

  bool ReplaceRow(const std::string& table, int64_t index, const std::vector<ExternalValue>& values,
                  std::string& error) override {
    const std::vector<std::string> cols = Columns(table);
    std::string sql = "UPDATE " + QuoteName(Utf8(table)) + " SET ";
    for (size_t j = 0; j < cols.size(); ++j) sql += (j ? "," : "") + QuoteName(Utf8(cols[j])) + "=?";
    sql += " WHERE rowid = (SELECT rowid FROM " + QuoteName(Utf8(table)) + " LIMIT 1 OFFSET ?)";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      error = sqlite3_errmsg(db_);
      return false;
    }
    for (size_t j = 0; j < cols.size(); ++j) {
      if (j < values.size() && values[j]) {
        const std::string text = Utf8(*values[j]);
        sqlite3_bind_text(st, static_cast<int>(j + 1), text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      }
    }
    sqlite3_bind_int64(st, static_cast<int>(cols.size() + 1), index);
    const bool ok = sqlite3_step(st) == SQLITE_DONE;
    if (!ok) error = sqlite3_errmsg(db_);
    sqlite3_finalize(st);
    return ok;
  }

  bool EndAppend(std::string& error) override {
    if (insert_) sqlite3_finalize(insert_);
    insert_ = nullptr;
    return Exec("COMMIT", error);
  }

 private:
  bool Exec(const std::string& sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    error = message ? message : "SQLite error";
    sqlite3_free(message);
    return false;
  }
  sqlite3* db_;
  sqlite3_stmt* insert_ = nullptr;
  size_t columns_ = 0;
};

class CsvDatabase final : public ExternalDatabase {
 public:
  CsvDatabase(std::string path, std::string name, char separator)
      : path_(std::move(path)), name_(std::move(name)), sep_(separator) {}

  std::vector<std::string> Tables() override { return {name_}; }

  std::vector<std::string> Columns(const std::string&) override {
    std::string text;
    if (!Load(text)) return {};
    size_t pos = 0;
    std::vector<std::string> fields;
    if (!ParseCsvRecord(text, pos, fields, sep_)) return {};
    for (std::string& f : fields) f = Bytes(f);
    return fields;
  }

  int64_t RowCount(const std::string& table) override {
    int64_t n = 0;
    std::string error;
    ReadRows(table, [&n](const std::vector<ExternalValue>&) { ++n; return true; }, error);
    return n;
  }

  bool ReadRows(const std::string&, const std::function<bool(const std::vector<ExternalValue>&)>& row,
                std::string& error) override {
    std::string text;
    if (!Load(text)) {
      error = "cannot read " + path_;
      return false;
    }
    size_t pos = 0;
    std::vector<std::string> fields;
    if (!ParseCsvRecord(text, pos, fields, sep_)) return true;  // no header, no rows
    const size_t columns = fields.size();
    std::vector<ExternalValue> values;
    while (ParseCsvRecord(text, pos, fields, sep_)) {
      if (fields.size() == 1 && fields[0].empty() && columns > 1) continue;  // blank line
      values.assign(columns, ExternalValue());
      for (size_t j = 0; j < columns && j < fields.size(); ++j)
        values[j] = Bytes(fields[j]);
      if (!row(values)) break;
    }
    return true;
  }

  bool Clear(const std::string& table, std::string& error) override {
    const std::vector<std::string> cols = Columns(table);
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    if (!out) {
      error = "cannot write " + path_;
      return false;
    }
    std::vector<ExternalValue> header(cols.begin(), cols.end());
    for (auto& h : header) h = Utf8(*h);
    if (!cols.empty()) out << CsvRecordText(header, sep_);
    return static_cast<bool>(out);
  }

  bool BeginAppend(const std::string& table, std::string& error) override {
    columns_ = Columns(table).size();
    if (columns_ == 0) {
      error = "the CSV file has no header row naming its columns";
      return false;
    }
    out_.open(path_, std::ios::binary | std::ios::app);
    if (!out_) {
      error = "cannot write " + path_;
      return false;
    }
    return true;
  }

  bool Append(const std::vector<ExternalValue>& values, std::string& error) override {
    std::vector<ExternalValue> row(columns_);
    for (size_t j = 0; j < columns_ && j < values.size(); ++j)
      if (values[j]) row[j] = Utf8(*values[j]);
    out_ << CsvRecordText(row, sep_);
    if (!out_) {
      error = "cannot write " + path_;
      return false;
    }
    return true;
  }

  bool ReplaceRow(const std::string& table, int64_t index, const std::vector<ExternalValue>& values,
                  std::string& error) override {
    const std::vector<std::string> cols = Columns(table);
    std::vector<std::vector<ExternalValue>> rows;
    if (!ReadRows(table, [&rows](const std::vector<ExternalValue>& r) { rows.push_back(r); return true; }, error)) return false;
    if (index < 0 || index >= static_cast<int64_t>(rows.size())) {
      error = "no such row";
      return false;
    }
    rows[static_cast<size_t>(index)] = values;
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    std::vector<ExternalValue> header(cols.begin(), cols.end());
    for (auto& h : header) h = Utf8(*h);
    out << CsvRecordText(header, sep_);
    for (const auto& r : rows) {
      std::vector<ExternalValue> row(cols.size());
      for (size_t j = 0; j < cols.size() && j < r.size(); ++j)
        if (r[j]) row[j] = Utf8(*r[j]);
      out << CsvRecordText(row, sep_);
    }
    if (!out) {
      error = "cannot write " + path_;
      return false;
    }
    return true;
  }

  bool EndAppend(std::string& error) override {
    out_.close();
    if (out_.fail()) {
      error = "cannot write " + path_;
      return false;
    }
    return true;
  }

 private:
  bool Load(std::string& text) {
    std::ifstream in(path_, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    return true;
  }
  std::string path_, name_;
  char sep_;
  size_t columns_ = 0;
  std::ofstream out_;
};

struct TableRecordset {
  ExternalDatabase* db = nullptr;
  std::string table;
  std::vector<std::vector<ExternalValue>> rows;
  size_t current = 0;
  enum { kNone, kAdding, kEditing } mode = kNone;
  std::vector<ExternalValue> pending;
  size_t columns = 0;
  ExternalRecordset exposed;

  const std::vector<ExternalValue>* Row() const {
    if (mode != kNone) return &pending;
    return current < rows.size() ? &rows[current] : nullptr;
  }
  void Update() {
    std::string error;
    if (mode == kAdding) {
      if (db->BeginAppend(table, error) && db->Append(pending, error) && db->EndAppend(error)) {
        rows.push_back(pending);
        current = rows.size() - 1;
      } else {
        TraceLog(2, "export_op: the new row was not written: " + QString::fromStdString(error));
      }
    } else if (mode == kEditing) {
      if (db->ReplaceRow(table, static_cast<int64_t>(current), pending, error)) rows[current] = pending;
      else TraceLog(2, "export_op: the row was not written: " + QString::fromStdString(error));
    }
    mode = kNone;
  }
};

std::unique_ptr<TableRecordset>& Recordset() {
  static std::unique_ptr<TableRecordset> rs;
  return rs;
}

}  // namespace table_external_detail

void OpenTableRecordset(ExternalDatabase* db, const std::string& table) {
  using namespace table_external_detail;
  auto rs = std::make_unique<TableRecordset>();
  rs->db = db;
  rs->table = table;
  rs->columns = db->Columns(table).size();
  std::string error;
  db->ReadRows(table, [&rs](const std::vector<ExternalValue>& r) { rs->rows.push_back(r); return true; }, error);
  TableRecordset* p = rs.get();
  ExternalRecordset& x = p->exposed;
  x.moveFirst = [p] { p->current = 0; p->mode = TableRecordset::kNone; };
  x.moveNext = [p] { if (p->current < p->rows.size()) ++p->current; p->mode = TableRecordset::kNone; };
  x.addNew = [p] {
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
  x.setField = [p](int i, const std::string& text, bool, double) {
    if (p->mode == TableRecordset::kNone || i < 0 || static_cast<size_t>(i) >= p->pending.size()) return;
    p->pending[static_cast<size_t>(i)] = text;
  };
  Recordset() = std::move(rs);
  SHosts().externalRecordset = [] { return Recordset() ? &Recordset()->exposed : nullptr; };
}

void CloseTableRecordset() { table_external_detail::Recordset().reset(); }

bool ParseCsvRecord(std::string_view text, size_t& pos, std::vector<std::string>& fields, char sep) {
  fields.clear();
  if (pos >= text.size()) return false;
  std::string field;
  bool quoted = false, wasQuoted = false;
  while (pos < text.size()) {
    const char c = text[pos];
    if (quoted) {
      if (c == '"') {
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
    if (c == '"' && field.empty() && !wasQuoted) {
      quoted = wasQuoted = true;
      ++pos;
    } else if (c == sep) {
      fields.push_back(std::move(field));
      field.clear();
      wasQuoted = false;
      ++pos;
    } else if (c == '\r' || c == '\n') {
      ++pos;
      if (c == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
      break;
    } else {
      field += c;
      ++pos;
    }
  }
  fields.push_back(std::move(field));
  return true;
}

std::string CsvRecordText(const std::vector<ExternalValue>& fields, char sep) {
  std::string out;
  for (size_t j = 0; j < fields.size(); ++j) {
    if (j) out += sep;
    if (!fields[j]) continue;
    const std::string& f = *fields[j];
    if (f.find_first_of(std::string("\"\r\n") + sep) != std::string::npos || (!f.empty() && (f.front() == ' ' || f.back() == ' '))) {
      out += '"';
      for (char c : f) {
        if (c == '"') out += '"';
        out += c;
      }
      out += '"';
    } else {
      out += f;
    }
  }
  return out + "\r\n";
}

std::vector<DataFormat>& DataFormats() {
  static std::vector<DataFormat> formats;
  return formats;
}

bool ParseDataFormats(std::string_view bytes, std::vector<DataFormat>& formats) {
  formats.clear();
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    std::string line(bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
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

std::string ConnectForFile(const std::string& path) {
  using table_external_detail::Ending;
  const std::string end = Ending(path);
  for (const DataFormat& f : DataFormats())
    if (Ending(f.pattern) == end) return f.connect;
  return {};
}

std::string DataFormatFilter() {
  std::string out;
  for (const DataFormat& f : DataFormats()) {
    if (!out.empty()) out += "|";
    out += f.name + " (" + f.pattern + ")|" + f.pattern;
  }
  return out;
}

std::unique_ptr<ExternalDatabase> OpenExternalDatabase(const std::string& path, bool create, std::string& error) {
  using namespace table_external_detail;
  std::string connect = Lower(ConnectForFile(path));
  if (connect.empty()) {
    const std::string lower = Lower(path);
    const auto ends = [&lower](const char* e) {
      const size_t n = std::strlen(e);
      return lower.size() >= n && lower.compare(lower.size() - n, n, e) == 0;
    };
    if (ends(".db") || ends(".sqlite") || ends(".sqlite3")) connect = "sqlite";
    else if (ends(".csv") || ends(".txt")) connect = "csv";
  }
  if (connect == "sqlite") {
    // Only real SQLite files are opened: anything else would be made into one.
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (probe) {
      char head[16] = {};
      const size_t n = std::fread(head, 1, 16, probe);
      std::fclose(probe);
      if (n > 0 && (n < 16 || std::memcmp(head, "SQLite format 3", 16) != 0)) {
        error = "not an SQLite database: " + path;
        return nullptr;
      }
    } else if (!create) {
      error = "cannot open " + path;
      return nullptr;
    }
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
      error = db ? sqlite3_errmsg(db) : "cannot open " + path;
      sqlite3_close(db);
      return nullptr;
    }
    return std::make_unique<SqliteDatabase>(db);
  }
  if (connect == "csv") {
    if (!QFile::exists(QString::fromStdString(path))) {
      if (!create) {
        error = "cannot open " + path;
        return nullptr;
      }
      std::ofstream touch(path, std::ios::binary);
      if (!touch) {
        error = "cannot create " + path;
        return nullptr;
      }
    }
    std::string name = path.substr(path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1);
    return std::make_unique<CsvDatabase>(path, Bytes(name), ',');
  }
  error = "this kind of file cannot be opened as a table: " + path;
  return nullptr;
}

}  // namespace qen
