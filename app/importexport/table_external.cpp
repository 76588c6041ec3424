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

using Clock = std::chrono::steady_clock;
// No value of an outside SQLite table (nor any string its generated columns compute on
// the way) may grow past this.
constexpr int kMaxValueBytes = 16 << 20;
constexpr auto kRowTime = std::chrono::seconds(10);

bool ValidUtf8(std::string_view s);

// How SQLite keeps the values of a column of that declared type.
enum class Affinity { kText, kNumeric, kBlob };
Affinity AffinityOf(std::string type) {
  type = Lower(type);
  const auto has = [&type](const char* part) { return type.find(part) != std::string::npos; };
  if (has("int")) return Affinity::kNumeric;
  if (has("char") || has("clob") || has("text")) return Affinity::kText;
  // An undeclared type keeps what it is given, as a text column does for texts.
  if (type.empty()) return Affinity::kText;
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
  if (sqliteText && std::isfinite(value)) {
    double back = 0;
    const auto [end, ec] = std::from_chars(sqliteText, sqliteText + size, back);
    if (ec != std::errc() || end != sqliteText + size || back != value) return ExactNumberText(value);
  }
  return std::string(sqliteText ? sqliteText : "", sqliteText ? size : 0);
}

class SqliteDatabase final : public ExternalDatabase {
 public:
  explicit SqliteDatabase(sqlite3* db) : db_(db) {
    sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
    // The file's schema runs no functions with side effects, and is not written to by
    // anything but our own statements.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_progress_handler(db_, 10000, &SqliteDatabase::Progress, this);
  }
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

  // The columns "SELECT *" gives, in its order, generated ones among them (which take no
  // values when rows are written).
  std::vector<std::string> Columns(const std::string& table) override {
    std::vector<std::string> names;
    std::vector<bool> writable;
    ColumnInfo(table, names, writable);
    return names;
  }

  void ColumnInfo(const std::string& table, std::vector<std::string>& names, std::vector<bool>& writable,
                  std::vector<Affinity>* affinities = nullptr, std::vector<bool>* notNull = nullptr) {
    sqlite3_stmt* st = nullptr;
    const std::string sql = "PRAGMA table_xinfo(" + QuoteName(Utf8(table)) + ")";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return;
    while (sqlite3_step(st) == SQLITE_ROW) {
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

  int64_t RowCount(const std::string& table) override {
    sqlite3_stmt* st = nullptr;
    const std::string sql = "SELECT COUNT(*) FROM " + QuoteName(Utf8(table));
    int64_t n = 0;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
  }

  bool ReadRows(const std::string& table, const RowReader& row, std::string& error) override {
    sqlite3_stmt* st = nullptr;
    const std::string sql = "SELECT * FROM " + QuoteName(Utf8(table));
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      error = sqlite3_errmsg(db_);
      return false;
    }
    const int n = sqlite3_column_count(st);
    std::vector<ExternalValue> values(static_cast<size_t>(n));
    rowFlags_.assign(static_cast<size_t>(n), 0);
    int rc = SQLITE_OK;
    // A row that takes longer than this to compute (generated columns can be made to
    // take minutes) ends the reading.
    rowDeadline_ = Clock::now() + kRowTime;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      std::fill(rowFlags_.begin(), rowFlags_.end(), 0);
      for (int j = 0; j < n; ++j) {
        const size_t c = static_cast<size_t>(j);
        const int type = sqlite3_column_type(st, j);
        if (type == SQLITE_NULL) {
          values[c].reset();
        } else if (type == SQLITE_BLOB) {
          // A BLOB holding text is that text; other bytes are no text of any field.
          const auto* bytes = static_cast<const char*>(sqlite3_column_blob(st, j));
          const std::string_view blob(bytes ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(st, j)));
          if (blob.find('\0') == std::string_view::npos && ValidUtf8(blob)) {
            values[c] = Take(blob, c);
          } else {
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
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, j));
          const size_t size = static_cast<size_t>(sqlite3_column_bytes(st, j));
          values[c] = text ? Take(std::string_view(text, size), c) : std::string();
        }
      }
      if (!row(values)) break;
      rowDeadline_ = Clock::now() + kRowTime;
    }
    const bool ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
    if (!ok) {
      if (rc == SQLITE_TOOBIG) error = "a value of the table is larger than " + std::to_string(kMaxValueBytes >> 20) + " MB";
      else if (rc == SQLITE_INTERRUPT) error = "a row of the table takes too long to read";
      else error = sqlite3_errmsg(db_);
    }
    rowDeadline_ = {};
    sqlite3_finalize(st);
    return ok;
  }

  bool TellsNoValueFromEmpty() const override { return true; }

  bool Clear(const std::string& table, std::string& error) override {
    const std::string sql = "DELETE FROM " + QuoteName(Utf8(table));
    return Exec(sql, error);
  }

  bool BeginAppend(const std::string& table, std::string& error) override {
    std::vector<std::string> cols;
    writable_.clear();
    affinities_.clear();
    notNull_.clear();
    ColumnInfo(table, cols, writable_, &affinities_, &notNull_);
    size_t n = 0;
    std::string sql = "INSERT INTO " + QuoteName(Utf8(table)) + " (";
    for (size_t j = 0; j < cols.size(); ++j)
      if (writable_[j]) sql += (n++ ? "," : "") + QuoteName(Utf8(cols[j]));
    if (n == 0) {
      error = "the table has no columns";
      return false;
    }
    columns_ = cols.size();
    sql += ") VALUES (";
    for (size_t j = 0; j < n; ++j) sql += j ? ",?" : "?";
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
    int parameter = 0;
    for (size_t j = 0; j < columns_; ++j) {
      if (!writable_[j]) continue;
      ++parameter;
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
      if (affinities_[j] == Affinity::kNumeric) {
        double number = 0;
        const NumericBinding how = BindAsNumber(*values[j], number);
        if (how == NumericBinding::kRounds) {
          error = "the value " + Utf8(*values[j]) + " has more digits than the column's numbers keep";
          return false;
        }
        if (how == NumericBinding::kDouble) {
          sqlite3_bind_double(insert_, parameter, number);
          continue;
        }
      }
      const std::string text = Utf8(*values[j]);
      if (affinities_[j] == Affinity::kBlob)
        sqlite3_bind_blob(insert_, parameter, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      else
        sqlite3_bind_text(insert_, parameter, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    if (sqlite3_step(insert_) != SQLITE_DONE) {
      error = sqlite3_errmsg(db_);
      return false;
    }
    return true;
  }

  bool ReplaceRow(const std::string& table, int64_t index, const std::vector<ExternalValue>& values,
                  std::string& error) override {
    std::vector<std::string> cols;
    std::vector<bool> writable;
    ColumnInfo(table, cols, writable);
    std::string sql = "UPDATE " + QuoteName(Utf8(table)) + " SET ";
    int n = 0;
    for (size_t j = 0; j < cols.size(); ++j)
      if (writable[j]) sql += (n++ ? "," : "") + QuoteName(Utf8(cols[j])) + "=?";
    sql += " WHERE rowid = (SELECT rowid FROM " + QuoteName(Utf8(table)) + " LIMIT 1 OFFSET ?)";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      error = sqlite3_errmsg(db_);
      return false;
    }
    int parameter = 0;
    for (size_t j = 0; j < cols.size(); ++j) {
      if (!writable[j]) continue;
      ++parameter;
      if (j < values.size() && values[j]) {
        const std::string text = Utf8(*values[j]);
        sqlite3_bind_text(st, parameter, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      }
    }
    sqlite3_bind_int64(st, parameter + 1, index);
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
  static int Progress(void* self) {
    auto* me = static_cast<SqliteDatabase*>(self);
    return me->rowDeadline_ != Clock::time_point() && Clock::now() > me->rowDeadline_ ? 1 : 0;
  }
  sqlite3* db_;
  sqlite3_stmt* insert_ = nullptr;
  size_t columns_ = 0;
  std::vector<bool> writable_;
  std::vector<Affinity> affinities_;
  std::vector<bool> notNull_;
  Clock::time_point rowDeadline_{};
};

bool ValidUtf8(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len = 0;
    char32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
    else return false;
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += len;
  }
  return true;
}

// Reads a CSV file record by record through a buffer, so that the file is never held
// whole and no field grows past the limit.
class CsvReader {
 public:
  ~CsvReader() {
    if (f_) std::fclose(f_);
  }
  bool Open(const std::string& path) {
    f_ = std::fopen(path.c_str(), "rb");
    if (!f_) return false;
    buf_.resize(1 << 20);
    Fill();
    if (len_ >= 3 && std::memcmp(buf_.data(), "\xEF\xBB\xBF", 3) == 0) {
      pos_ = 3;
      bom_ = true;
    }
    // The first megabyte decides the encoding; a complete sequence cut at its end is no
    // reason to fall back.
    std::string_view head(buf_.data() + pos_, len_ - pos_);
    size_t end = head.size();
    if (len_ == buf_.size())
      for (size_t k = 0; k < 3 && end > 0 && (static_cast<unsigned char>(head[end - 1]) & 0x80); ++k) --end;
    utf8_ = bom_ || ValidUtf8(head.substr(0, end));
    return true;
  }
  bool Utf8() const { return utf8_; }

  // The next record's fields (raw bytes); `cut` marks fields longer than `limit` bytes,
  // which are cut. False at the end of the file.
  bool Next(std::vector<std::string>& fields, std::vector<uint8_t>& cut, size_t limit, char sep) {
    if (Peek() < 0) return false;
    size_t count = 0;
    const auto field = [&]() -> std::string& {
      if (fields.size() <= count) fields.emplace_back();
      if (cut.size() <= count) cut.push_back(0);
      fields[count].clear();
      cut[count] = 0;
      return fields[count];
    };
    std::string* f = &field();
    bool quoted = false, wasQuoted = false;
    const auto put = [&](char c) {
      if (f->size() < limit) f->push_back(c);
      else cut[count] = 1;
    };
    for (;;) {
      // Plain runs of a field are copied in one go.
      if (pos_ < len_) {
        size_t k = pos_;
        const char* p = buf_.data();
        if (quoted) {
          const void* q = std::memchr(p + pos_, '"', len_ - pos_);
          k = q ? static_cast<size_t>(static_cast<const char*>(q) - p) : len_;
        } else {
          const bool* stop = Stops(sep);
          while (k < len_ && !stop[static_cast<unsigned char>(p[k])]) ++k;
        }
        if (k > pos_) {
          const size_t room = f->size() < limit ? limit - f->size() : 0;
          const size_t take = std::min(room, k - pos_);
          f->append(p + pos_, take);
          if (take < k - pos_) cut[count] = 1;
          pos_ = k;
          continue;
        }
      }
      const int c = Get();
      if (c < 0) break;
      if (quoted) {
        if (c == '"') {
          if (Peek() == '"') {
            Get();
            put('"');
          } else {
            quoted = false;
          }
        } else {
          put(static_cast<char>(c));
        }
        continue;
      }
      if (c == '"' && f->empty() && !wasQuoted) {
        quoted = wasQuoted = true;
      } else if (c == sep) {
        ++count;
        f = &field();
        wasQuoted = false;
      } else if (c == '\r' || c == '\n') {
        if (c == '\r' && Peek() == '\n') Get();
        break;
      } else {
        put(static_cast<char>(c));
      }
    }
    fields.resize(count + 1);
    cut.resize(count + 1);
    return true;
  }

  // The number of records from here to the end, quotes read as Next reads them; blank
  // lines are no records. Nothing is kept.
  int64_t CountRecords(char sep) {
    int64_t n = 0;
    enum { kFieldStart, kPlain, kQuoted, kQuoteInQuoted } state = kFieldStart;
    bool any = false;  // the record holds something
    const bool* stop = Stops(sep);
    while (pos_ < len_ || Fill()) {
      const char* p = buf_.data();
      for (; pos_ < len_; ++pos_) {
        // Runs that change nothing are passed over in one go: the inside of a quoted field
        // up to its next quote, and the rest of a plain field up to its end.
        if (state == kQuoted) {
          const void* q = std::memchr(p + pos_, '"', len_ - pos_);
          if (!q) {
            pos_ = len_;
            break;
          }
          pos_ = static_cast<size_t>(static_cast<const char*>(q) - p);
        } else if (state == kPlain) {
          while (pos_ < len_ && (p[pos_] == '"' || !stop[static_cast<unsigned char>(p[pos_])])) ++pos_;
          if (pos_ >= len_) break;
        }
        const char c = p[pos_];
        if (state == kQuoted) {
          if (c == '"') state = kQuoteInQuoted;
          continue;
        }
        if (state == kQuoteInQuoted) {
          if (c == '"') {
            state = kQuoted;
            continue;
          }
          state = kPlain;
        }
        if (c == '\r' || c == '\n') {
          if (any) ++n;
          any = false;
          state = kFieldStart;
        } else if (c == sep) {
          any = true;
          state = kFieldStart;
        } else {
          any = true;
          state = c == '"' && state == kFieldStart ? kQuoted : kPlain;
        }
      }
    }
    return n + (any ? 1 : 0);
  }

 private:
  bool Fill() {
    pos_ = 0;
    len_ = f_ ? std::fread(buf_.data(), 1, buf_.size(), f_) : 0;
    return len_ > 0;
  }
  // The bytes that end a plain run of a field: the separator, a quote and line ends.
  const bool* Stops(char sep) {
    if (!stopsReady_ || stopsSep_ != sep) {
      std::fill(std::begin(stops_), std::end(stops_), false);
      for (char c : {sep, '"', '\r', '\n'}) stops_[static_cast<unsigned char>(c)] = true;
      stopsSep_ = sep;
      stopsReady_ = true;
    }
    return stops_;
  }
  int Peek() {
    if (pos_ >= len_ && !Fill()) return -1;
    return static_cast<unsigned char>(buf_[pos_]);
  }
  int Get() {
    const int c = Peek();
    if (c >= 0) ++pos_;
    return c;
  }
  std::FILE* f_ = nullptr;
  std::vector<char> buf_;
  size_t pos_ = 0, len_ = 0;
  bool bom_ = false, utf8_ = true;
  bool stops_[256] = {};
  char stopsSep_ = 0;
  bool stopsReady_ = false;
};

// The most frequent of comma, semicolon and tab outside quotes in the first line (a comma
// on a tie or when there is none).
char SniffSeparator(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return ',';
  char head[65536];
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  size_t comma = 0, semicolon = 0, tab = 0;
  bool quoted = false;
  for (size_t i = 0; i < n; ++i) {
    const char c = head[i];
    if (c == '"') quoted = !quoted;
    else if (quoted) continue;
    else if (c == '\r' || c == '\n') break;
    else if (c == ',') ++comma;
    else if (c == ';') ++semicolon;
    else if (c == '\t') ++tab;
  }
  if (semicolon > comma && semicolon >= tab) return ';';
  if (tab > comma && tab > semicolon) return '\t';
  return ',';
}

struct CsvSettings {
  char separator = 0;  // 0: from the header line
  std::optional<char> decimal, thousands;
  std::optional<DateOrder> dates;
};

// "csv;separator=semicolon;decimal=comma;thousands=point;dates=dmy"
CsvSettings ParseCsvSettings(const std::string& connect) {
  CsvSettings out;
  const auto named = [](const std::string& v, char& c) {
    static const std::pair<const char*, char> kNames[] = {{"comma", ','}, {"semicolon", ';'}, {"tab", '\t'},
                                                          {"point", '.'}, {"dot", '.'},       {"blank", ' '},
                                                          {"space", ' '}, {"apostrophe", '\''}, {"none", '\0'},
                                                          {"pipe", '|'}};
    for (const auto& [name, ch] : kNames)
      if (v == name) {
        c = ch;
        return true;
      }
    if (v.size() == 1) {
      c = v[0];
      return true;
    }
    return false;
  };
  size_t start = connect.find(';');
  while (start != std::string::npos) {
    const size_t end = connect.find(';', start + 1);
    const std::string part = Lower(connect.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1));
    start = end;
    const size_t eq = part.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = part.substr(0, eq), value = part.substr(eq + 1);
    char c = 0;
    if (key == "separator" && named(value, c) && c != 0) out.separator = c;
    else if (key == "decimal" && named(value, c) && c != 0) out.decimal = c;
    else if (key == "thousands" && named(value, c)) out.thousands = c;
    else if (key == "dates" && value == "dmy") out.dates = DateOrder::DayFirst;
    else if (key == "dates" && value == "mdy") out.dates = DateOrder::MonthFirst;
  }
  return out;
}

class CsvDatabase final : public ExternalDatabase {
 public:
  CsvDatabase(std::string path, std::string name, const CsvSettings& settings)
      : path_(std::move(path)), name_(std::move(name)), settings_(settings) {
    sep_ = settings.separator ? settings.separator : SniffSeparator(path_);
  }

  OutsideNotation Notation() override {
    OutsideNotation n;
    // Files separated by semicolons are what spreadsheets write where the comma is the
    // decimal mark.
    if (sep_ == ';') {
      n.decimal = ',';
      n.thousands = '.';
    }
    if (settings_.decimal) n.decimal = *settings_.decimal;
    if (settings_.thousands) n.thousands = *settings_.thousands;
    n.decimalGiven = settings_.decimal.has_value();
    if (n.thousands == n.decimal) n.thousands = 0;
    n.dateOrder = settings_.dates;
    return n;
  }

  std::vector<std::string> Tables() override { return {name_}; }

  std::vector<std::string> Columns(const std::string&) override {
    CsvReader reader;
    if (!reader.Open(path_)) return {};
    std::vector<std::string> fields;
    std::vector<uint8_t> cut;
    if (!reader.Next(fields, cut, 4096, sep_)) return {};
    rowFlags_.assign(fields.size(), 0);
    for (size_t j = 0; j < fields.size(); ++j) fields[j] = Convert(fields[j], reader.Utf8(), j, cut[j] != 0);
    if (fields.size() == 1 && fields[0].empty()) return {};
    return fields;
  }

  int64_t RowCount(const std::string&) override {
    CsvReader reader;
    if (!reader.Open(path_)) return 0;
    std::vector<std::string> fields;
    std::vector<uint8_t> cut;
    if (!reader.Next(fields, cut, 4096, sep_)) return 0;
    return reader.CountRecords(sep_);
  }

  bool ReadRows(const std::string&, const RowReader& row, std::string& error) override {
    CsvReader reader;
    if (!reader.Open(path_)) {
      error = "cannot read " + path_;
      return false;
    }
    std::vector<std::string> fields;
    std::vector<uint8_t> cut;
    // Enough bytes for the limit's characters in UTF-8.
    const size_t limit = valueLimit_ < (static_cast<size_t>(-1) >> 3) ? valueLimit_ * 4 + 4 : static_cast<size_t>(-1);
    if (!reader.Next(fields, cut, 4096, sep_)) return true;  // no header, no rows
    const size_t columns = fields.size();
    std::vector<ExternalValue> values;
    while (reader.Next(fields, cut, limit, sep_)) {
      if (fields.size() == 1 && fields[0].empty() && columns > 1) continue;  // blank line
      values.assign(columns, ExternalValue());
      rowFlags_.assign(columns, 0);
      for (size_t j = 0; j < columns && j < fields.size(); ++j) {
        values[j] = Convert(fields[j], reader.Utf8(), j, cut[j] != 0);
        if (cut[j]) rowFlags_[j] |= kCut;
      }
      if (!row(values)) break;
    }
    return true;
  }

  bool Clear(const std::string& table, std::string& error) override {
    const std::vector<std::string> cols = Columns(table);
    const bool fileUtf8 = FileIsUtf8();
    const std::string lineEnd = Shape().lineEnd;
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    if (!out) {
      error = "cannot write " + path_;
      return false;
    }
    std::vector<ExternalValue> header(cols.begin(), cols.end());
    for (auto& h : header) h = FileText(*h, fileUtf8);
    if (!cols.empty()) out << CsvRecordText(header, sep_, lineEnd);
    return static_cast<bool>(out);
  }

  bool BeginAppend(const std::string& table, std::string& error) override {
    columns_ = Columns(table).size();
    if (columns_ == 0) {
      error = "the CSV file has no header row naming its columns";
      return false;
    }
    // Rows join the file in its own encoding (a file of Windows-1252 stays one) and with
    // its own line ends.
    fileUtf8_ = FileIsUtf8();
    const FileShape shape = Shape();
    lineEnd_ = shape.lineEnd;
    asciiFile_ = shape.ascii;
    wroteBeyondAscii_ = false;
    lostChars_ = 0;
    out_.open(path_, std::ios::binary | std::ios::app);
    if (!out_) {
      error = "cannot write " + path_;
      return false;
    }
    // A last row without its line end would take the first new row into itself.
    if (!shape.endsWithLineEnd) pending_ += lineEnd_;
    return true;
  }

  std::string AppendNote() const override {
    if (!asciiFile_ || !wroteBeyondAscii_) return {};
    return "The rows were written to " + Bytes(path_) +
           " in UTF-8: the file held only ASCII characters, which do not tell its encoding.";
  }

  bool Append(const std::vector<ExternalValue>& values, std::string& error) override {
    // Rows are gathered in a buffer of bounded size and written a piece at a time; each
    // value goes to UTF-8 straight into a reused scratch string.
    const platform::codepage::CodePage& page = platform::codepage::Current();
    for (size_t j = 0; j < columns_; ++j) {
      if (j) pending_ += sep_;
      if (j >= values.size() || !values[j]) continue;
      if (fileUtf8_) {
        scratch_.clear();
        page.AppendUtf8(*values[j], scratch_);
        // Every byte of the code page past ASCII takes more than one byte in UTF-8.
        if (scratch_.size() != values[j]->size()) wroteBeyondAscii_ = true;
      } else {
        scratch_ = FileText(*values[j], false);
      }
      AppendCsvField(pending_, scratch_, sep_);
    }
    pending_ += lineEnd_;
    if (pending_.size() >= kWriteChunk && !WritePending()) {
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
    const bool fileUtf8 = FileIsUtf8();
    const std::string lineEnd = Shape().lineEnd;
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    std::vector<ExternalValue> header(cols.begin(), cols.end());
    for (auto& h : header) h = FileText(*h, fileUtf8);
    out << CsvRecordText(header, sep_, lineEnd);
    for (const auto& r : rows) {
      std::vector<ExternalValue> row(cols.size());
      for (size_t j = 0; j < cols.size() && j < r.size(); ++j)
        if (r[j]) row[j] = FileText(*r[j], fileUtf8);
      out << CsvRecordText(row, sep_, lineEnd);
    }
    if (!out) {
      error = "cannot write " + path_;
      return false;
    }
    return true;
  }

  bool EndAppend(std::string& error) override {
    WritePending();
    out_.close();
    if (out_.fail()) {
      error = "cannot write " + path_;
      return false;
    }
    if (lostChars_ > 0)
      TraceLog(2, QString::number(lostChars_) + " values written to " + QString::fromStdString(path_) +
                      " hold characters Windows-1252, the file's encoding, cannot hold; they were written as \"?\"");
    return true;
  }

 private:
  struct FileShape {
    std::string lineEnd = "\r\n";  // the first line end outside quotes; CR LF when none
    bool endsWithLineEnd = true;   // or is empty
    bool ascii = true;             // no byte above 127
  };
  FileShape Shape() const {
    FileShape shape;
    std::FILE* f = std::fopen(path_.c_str(), "rb");
    if (!f) return shape;
    std::vector<char> buf(1 << 16);
    bool quoted = false, found = false, pendingCr = false;
    char last = '\n';
    size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) {
      for (size_t i = 0; i < n; ++i) {
        const char c = buf[i];
        if (static_cast<unsigned char>(c) >= 0x80) shape.ascii = false;
        if (found) continue;
        if (pendingCr) {
          shape.lineEnd = c == '\n' ? "\r\n" : "\r";
          found = true;
          continue;
        }
        if (c == '"') quoted = !quoted;
        else if (!quoted && c == '\n') shape.lineEnd = "\n", found = true;
        else if (!quoted && c == '\r') pendingCr = true;
      }
      last = buf[n - 1];
      if (found && !shape.ascii) {
        // The rest matters only for its last byte.
        if (std::fseek(f, -1, SEEK_END) == 0 && std::fread(&last, 1, 1, f) == 1) {
        }
        break;
      }
    }
    if (pendingCr && !found) shape.lineEnd = "\r";
    std::fclose(f);
    shape.endsWithLineEnd = last == '\n' || last == '\r';
    return shape;
  }
  // A file read as UTF-8 (or empty) takes UTF-8; any other is Windows-1252.
  bool FileIsUtf8() {
    CsvReader reader;
    return !reader.Open(path_) || reader.Utf8();
  }
  // A value of the code page as the file writes it.
  std::string FileText(const std::string& bytes, bool utf8) {
    const platform::codepage::CodePage& page = platform::codepage::Current();
    if (utf8) return page.ToUtf8(bytes);
    if (page.Number() == 1252) return bytes;
    std::string out = platform::codepage::CodePage::Get(1252).FromUtf8(page.ToUtf8(bytes));
    if (std::count(out.begin(), out.end(), '?') > std::count(bytes.begin(), bytes.end(), '?')) ++lostChars_;
    return out;
  }
  // A field of the file in the code page. A field that is not valid UTF-8 in a file read
  // as UTF-8 is taken as Windows-1252 too.
  std::string Convert(const std::string& raw, bool utf8, size_t column, bool wasCut) {
    bool ascii = true;
    for (char c : raw)
      if (static_cast<unsigned char>(c) >= 0x80) {
        ascii = false;
        break;
      }
    // ASCII, or bytes read as Windows-1252 into a database of that code page, are the text
    // as they stand (every byte of the page comes back as itself through Unicode).
    if (ascii || (!utf8 && platform::codepage::Current().Number() == 1252)) {
      if (raw.size() > valueLimit_) {
        rowFlags_[column] |= kCut;
        return raw.substr(0, valueLimit_);
      }
      return raw;
    }
    if (utf8) {
      std::string_view v(raw);
      if (ValidUtf8(v)) return Take(v, column);
      if (wasCut) {
        // A sequence cut at the field's limit is dropped, not read as another encoding.
        size_t end = v.size();
        while (end > 0 && (static_cast<unsigned char>(v[end - 1]) & 0xC0) == 0x80 && v.size() - end < 3) --end;
        if (end > 0 && (static_cast<unsigned char>(v[end - 1]) & 0xC0) == 0xC0) --end;
        if (ValidUtf8(v.substr(0, end))) return Take(v.substr(0, end), column);
      }
    }
    return Take(platform::codepage::CodePage::Get(1252).ToUtf8(raw), column);
  }
  bool WritePending() {
    out_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
    pending_.clear();
    return static_cast<bool>(out_);
  }

  static constexpr size_t kWriteChunk = 1u << 20;
  std::string path_, name_;
  CsvSettings settings_;
  char sep_ = ',';
  size_t columns_ = 0;
  bool fileUtf8_ = true;
  bool asciiFile_ = false, wroteBeyondAscii_ = false;  // an encoding chosen, not the file's
  std::string lineEnd_ = "\r\n";
  int64_t lostChars_ = 0;  // values of this append with characters Windows-1252 lacks
  std::ofstream out_;
  std::string pending_, scratch_;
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

std::string ExternalDatabase::Take(std::string_view utf8, size_t column) {
  uint8_t flags = 0;
  const size_t most = valueLimit_ < (static_cast<size_t>(-1) >> 3) ? valueLimit_ * 4 : static_cast<size_t>(-1);
  if (utf8.size() > most) {
    // Only as much is converted as the limit can keep.
    size_t end = most;
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
    utf8 = utf8.substr(0, end);
    flags |= kCut;
  }
  std::string out = platform::codepage::Current().FromUtf8(utf8);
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
    return std::make_unique<CsvDatabase>(path, Bytes(name), ParseCsvSettings(ConnectForFile(path)));
  }
  error = "this kind of file cannot be opened as a table: " + path;
  return nullptr;
}

}  // namespace qen
