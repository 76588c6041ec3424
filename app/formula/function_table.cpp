/*
 * Turns the bytes of a function table file into an array that is indexed directly by function
 * number. Loading picks a file, parses it into a local table, moves that over the program's table
 * and then resets the evaluator. The parser skips the header and takes fields from a reader in
 * groups of 14, checking the numbers before anything is stored. Faults do not stop the program:
 * they end up in the returned result, and the first one is logged.
 */
#include "app/formula/function_table.h"

#include <QFile>
#include <QString>

#include <charconv>
#include <vector>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/settings.h"
#include "app/formula/evaluator.h"

namespace qen {

namespace function_table {

// Reads the fields of a comma-separated sequential file: fields end at a comma or a line
// end; a field that begins with a double quote runs to the next double quote. Blanks
// around unquoted fields are dropped.
class FieldReader {
 public:
  // Only a view is held, so the bytes must outlive the reader.
  explicit FieldReader(std::string_view bytes, size_t pos) : text_(bytes), pos_(pos) {}

  bool AtEnd() {
    SkipEmptyLines();
    return pos_ >= text_.size();
  }

  // Returns false only when nothing but blanks is left; an empty field between two commas is a
  // success. The caller is not told whether a comma or a line end closed the field, so entries are
  // counted off by fields and not by lines. For example, "a,b",5 in the file gives a,b and then 5.
  bool Next(std::string& field) {
    field.clear();
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    if (pos_ >= text_.size()) return false;
    if (text_[pos_] == '"') {
      const size_t close = text_.find('"', pos_ + 1);
      // Without a closing quote the rest of the file becomes this field.
      if (close == std::string_view::npos) {
        field = text_.substr(pos_ + 1);
        pos_ = text_.size();
        return true;
      }
      field = text_.substr(pos_ + 1, close - pos_ - 1);
      // Whatever stands between the closing quote and the next separator is dropped, including the
      // carriage return of a Windows line end.
      pos_ = close + 1;
      while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '\n') ++pos_;
    } else {
      const size_t start = pos_;
      while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '\n') ++pos_;
      field = text_.substr(start, pos_ - start);
      while (!field.empty() && (field.back() == ' ' || field.back() == '\r' || field.back() == '\t')) field.pop_back();
    }
    if (pos_ < text_.size()) ++pos_;  // the comma or line end
    if (pos_ > 0 && text_[pos_ - 1] == ',') return true;
    return true;
  }

 private:
  void SkipEmptyLines() {
    while (pos_ < text_.size() && (text_[pos_] == '\r' || text_[pos_] == '\n' || text_[pos_] == ' ')) ++pos_;
  }
  std::string_view text_;
  size_t pos_;
};

// The whole field must be a number within the range: "12a" fails because parsing stops before the
// end, and an empty field fails too. The plus sign is stepped over because std::from_chars does
// not accept one.
bool ToInt(const std::string& field, long min, long max, long& value) {
  const char* b = field.data();
  const char* e = b + field.size();
  if (b != e && *b == '+') ++b;
  auto [p, ec] = std::from_chars(b, e, value);
  return ec == std::errc() && p == e && value >= min && value <= max;
}

}  // namespace function_table

FunctionTable& FormulaFunctionTable() {
  static FunctionTable table;
  return table;
}

// The range is checked before the subtraction is cast, since a negative difference would become a
// huge index. The pointer leads into the program's table, so a reload changes what it shows.
const FormulaFunctionEntry* FunctionEntryOfToken(int token) {
  if (token < kTokFirstFunction || token > kTokLastFunction) return nullptr;
  return &FormulaFunctionTable()[static_cast<size_t>(token - kTokFirstFunction)];
}

FunctionTableLoad ParseFunctionTable(std::string_view bytes, FunctionTable& table) {
  using function_table::ToInt;
  FunctionTableLoad result;
  table = FunctionTable{};
  // The header ends with a line that is exactly "***".
  size_t pos = 0;
  bool header_done = false;
  while (pos < bytes.size()) {
    size_t eol = bytes.find('\n', pos);
    const size_t next = eol == std::string_view::npos ? bytes.size() : eol + 1;
    std::string_view line = bytes.substr(pos, (eol == std::string_view::npos ? bytes.size() : eol) - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Moves past the line before it is tested, so that after "***" the reader starts on the first
    // entry.
    pos = next;
    if (line == "***") {
      header_done = true;
      break;
    }
  }
  if (!header_done) {
    result.ok = false;
    result.problem = txtGetBytes(1157, 1);
    return result;
  }
  function_table::FieldReader reader(bytes, pos);
  std::vector<std::string> fields(14);
  while (!reader.AtEnd()) {
    int got = 0;
    for (; got < 14; ++got) {
      if (!reader.Next(fields[static_cast<size_t>(got)])) break;
    }
    if (got < 14) {
      result.ok = false;
      if (result.problem.empty()) result.problem = txtGetBytes(1157, 2);
      break;
    }
    std::string name = fields[0];
    // An entry without a name is passed over after its 14 fields are consumed, and does not count
    // as skipped.
    if (name.empty()) continue;
    long code = 0, minArgs = 0, maxArgs = 0, group = 0;
    long kinds[6] = {};
    bool good = ToInt(fields[1], -32701, -32500, code) && ToInt(fields[2], 0, kMaxCallArguments, minArgs) &&
                ToInt(fields[3], 0, kMaxCallArguments, maxArgs) && minArgs <= maxArgs &&
                ToInt(fields[4], -32768, 32767, group);
    for (int k = 0; good && k < 6; ++k) good = ToInt(fields[static_cast<size_t>(5 + k)], 0, 255, kinds[k]);
    if (!good) {
      ++result.skipped;
      if (result.problem.empty()) result.problem = txtGetBytes(1157, 3) + name;
      continue;
    }
    FormulaFunctionEntry e;
    e.needsForm = name.find('*') != std::string::npos;
    if (e.needsForm) name.erase(0, 1);
    e.name = name;
    e.minArgs = static_cast<int16_t>(minArgs);
    e.maxArgs = static_cast<int16_t>(maxArgs);
    e.menuGroup = static_cast<int16_t>(group);
    // Only the first six of the eleven kinds come from the file; the others stay 0.
    for (int k = 0; k < 6; ++k) e.argKinds[static_cast<size_t>(k)] = static_cast<uint8_t>(kinds[k]);
    e.caption = fields[11];
    e.tipText = fields[12];
    e.choiceList = fields[13];
    // The accepted codes map exactly onto the array: −32701 gives 0 and −32500 gives 201, the last
    // of 202 slots. A repeated code replaces the earlier entry, though both are counted.
    table[static_cast<size_t>(code + 32701)] = std::move(e);
    ++result.entries;
  }
  if (result.skipped > 0) result.ok = false;
  return result;
}

FunctionTableLoad ccLoadFunctionTableFrom(const QString& programFolder, const QString& language) {
  QFile file(programFolder + "/data/math_" + language + ".dat");
  if (!file.open(QIODevice::ReadOnly)) {
    file.setFileName(programFolder + "/data/math.dat");
    (void)file.open(QIODevice::ReadOnly);
  }
  FunctionTableLoad result;
  if (!file.isOpen()) {
    // Clears the table so that no names from a previously loaded language remain.
    FormulaFunctionTable() = FunctionTable{};
    result.ok = false;
    result.problem = txtGetBytes(1157, 0);
  } else {
    const QByteArray bytes = file.readAll();
    FunctionTable table;
    result = ParseFunctionTable(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), table);
    // Installed even when the result is not ok, so the entries read before or around a fault can
    // be used.
    FormulaFunctionTable() = std::move(table);
  }
  ResetEvaluatorState();
  if (!result.ok) TraceLog(2, QString::fromStdString(result.problem));
  return result;
}

FunctionTableLoad ccLoadFunctionTable() {
  return ccLoadFunctionTableFrom(GetProgramFolder(), Settings().CurrentLanguage);
}

}  // namespace qen
