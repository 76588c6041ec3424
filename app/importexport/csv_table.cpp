#include "app/importexport/csv_table.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "app/core/messages.h"
#include "platform/codepage/codepage.h"

namespace qen {

namespace csv_table_detail {

std::string Bytes(std::string_view utf8) { return platform::codepage::Current().FromUtf8(utf8); }

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The bytes of UTF-8 sequences and the bytes that break one, counted from the start; stops
// at the first break unless `all`.
struct Utf8Count {
  size_t good = 0;  // sequences of more than one byte
  size_t bad = 0;   // bytes that start no sequence or an unfinished one
};
Utf8Count CountUtf8(std::string_view s, bool all) {
  Utf8Count count;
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
    bool ok = len > 0 && i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      ok = (d & 0xC0) == 0x80;
      cp = (cp << 6) | (d & 0x3F);
    }
    ok = ok && !((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)));
    if (!ok) {
      ++count.bad;
      if (!all) return count;
      ++i;
      continue;
    }
    ++count.good;
    i += len;
  }
  return count;
}

// The length of the UTF-8 sequence at the start of `s` when it is a whole and valid one; 0
// otherwise.
size_t SequenceAt(std::string_view s) {
  if (s.empty() || static_cast<unsigned char>(s[0]) < 0x80) return s.empty() ? 0 : 1;
  const auto b = static_cast<unsigned char>(s[0]);
  const size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  return len <= s.size() && CountUtf8(s.substr(0, len), false).bad == 0 ? len : 0;
}


// No byte above 127, looked at eight at a time.
bool AllAscii(std::string_view s) {
  const char* p = s.data();
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, p + i, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < s.size(); ++i)
    if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
  return true;
}

}  // namespace csv_table_detail

std::string TextFileEncoding::Name() const {
  const char* mark = bom ? " with a byte-order mark" : "";
  switch (kind) {
    case kUtf8: return std::string("UTF-8") + mark;
    case kUtf16LE: return std::string("UTF-16 LE") + mark;
    case kUtf16BE: return std::string("UTF-16 BE") + mark;
    case kCodePage: return "Windows-" + std::to_string(codePage);
  }
  return {};
}

bool IsValidUtf8(std::string_view s) { return csv_table_detail::CountUtf8(s, false).bad == 0; }

TextFileEncoding DetectTextEncoding(std::string_view head, bool whole, int codePage) {
  using namespace csv_table_detail;
  TextFileEncoding e;
  const auto starts = [&head](std::string_view mark) { return head.substr(0, mark.size()) == mark; };
  if (starts("\xEF\xBB\xBF")) {
    e.bom = true;
    return e;
  }
  if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
    e.kind = head[0] == '\xFF' ? TextFileEncoding::kUtf16LE : TextFileEncoding::kUtf16BE;
    e.bom = true;
    return e;
  }
  // Without a mark: text mostly of ASCII in UTF-16 has a NUL in every other byte, and no
  // text of a single-byte encoding or UTF-8 holds NUL bytes.
  size_t evenNul = 0, oddNul = 0;
  const size_t look = std::min<size_t>(head.size() & ~size_t{1}, 4096);
  for (size_t i = 0; i < look; i += 2) {
    evenNul += head[i] == '\0';
    oddNul += head[i + 1] == '\0';
  }
  if (look >= 4 && (evenNul + oddNul) * 4 >= look && (evenNul == 0 || oddNul == 0)) {
    e.kind = oddNul ? TextFileEncoding::kUtf16LE : TextFileEncoding::kUtf16BE;
    return e;
  }
  // A complete sequence cut at the end of the head is no break.
  size_t end = head.size();
  if (!whole)
    for (size_t k = 0; k < 3 && end > 0 && (static_cast<unsigned char>(head[end - 1]) & 0x80); ++k) --end;
  const Utf8Count count = CountUtf8(head.substr(0, end), true);
  // A single-byte file of letters past ASCII makes no UTF-8 sequence but by a rare chance:
  // as many sequences as breaks is a UTF-8 file with stray bytes.
  if (count.bad == 0 || count.good >= count.bad) return e;
  e.kind = TextFileEncoding::kCodePage;
  e.codePage = platform::codepage::IsSupportedCodePage(codePage) ? codePage : 1252;
  return e;
}

namespace csv_table_detail {

// Reads a CSV file record by record through a buffer, so that the file is never held
// whole and no field grows past the limit. A file of UTF-16 is turned into UTF-8 as it is
// read: the records are found in UTF-8 (or the file's code page), whatever the file holds.
class CsvReader {
 public:
  ~CsvReader() {
    if (f_) std::fclose(f_);
  }
  bool Open(const std::string& path, int codePage) {
    f_ = std::fopen(path.c_str(), "rb");
    if (!f_) return false;
    raw_.resize(1 << 20);
    const size_t n = std::fread(raw_.data(), 1, raw_.size(), f_);
    // The first megabyte decides the encoding.
    encoding_ = DetectTextEncoding(std::string_view(raw_.data(), n), n < raw_.size(), codePage);
    if (Utf16()) {
      const size_t skip = encoding_.bom ? 2 : 0;
      std::memmove(raw_.data(), raw_.data() + skip, n - skip);
      rawKept_ = n - skip;
      buf_.resize(raw_.size() / 2 * 3 + 8);
      Fill();
    } else {
      buf_.swap(raw_);
      raw_.clear();
      len_ = n;
      pos_ = encoding_.kind == TextFileEncoding::kUtf8 && encoding_.bom ? 3 : 0;
    }
    return true;
  }
  const TextFileEncoding& Encoding() const { return encoding_; }
  // The bytes read are UTF-8 (or should be): the file's encoding is a UTF.
  bool Unicode() const { return encoding_.kind != TextFileEncoding::kCodePage; }

  // Calls `chunk` with the text from here to the end, a piece at a time (as the records
  // are read: UTF-8 for a file of UTF-16).
  template <typename F>
  void EachChunk(F chunk) {
    while (pos_ < len_ || Fill()) {
      chunk(std::string_view(buf_.data() + pos_, len_ - pos_));
      pos_ = len_;
    }
  }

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
    if (!f_) return (len_ = 0) > 0;
    if (!Utf16()) {
      len_ = std::fread(buf_.data(), 1, buf_.size(), f_);
      return len_ > 0;
    }
    len_ = 0;
    for (;;) {
      const size_t got = std::fread(raw_.data() + rawKept_, 1, raw_.size() - rawKept_, f_);
      const size_t have = rawKept_ + got;
      const bool end = got == 0;
      if (have == 0) return false;
      const bool little = encoding_.kind == TextFileEncoding::kUtf16LE;
      const auto unit = [&](size_t i) {
        const auto a = static_cast<unsigned char>(raw_[i]), b = static_cast<unsigned char>(raw_[i + 1]);
        return static_cast<char32_t>(little ? a | (b << 8) : (a << 8) | b);
      };
      size_t i = 0;
      while (i + 2 <= have) {
        char32_t c = unit(i);
        size_t used = 2;
        if (c >= 0xD800 && c <= 0xDBFF) {
          if (i + 4 > have && !end) break;  // the rest of the pair comes with the next piece
          const char32_t low = i + 4 <= have ? unit(i + 2) : 0;
          if (low >= 0xDC00 && low <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            used = 4;
          } else {
            c = kBrokenUnit;
          }
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
          c = kBrokenUnit;
        }
        Put(c);
        i += used;
      }
      if (end && i < have) {
        Put(kBrokenUnit);  // an odd byte at the end
        i = have;
      }
      rawKept_ = have - i;
      std::memmove(raw_.data(), raw_.data() + i, rawKept_);
      if (len_ > 0) return true;
      if (end) return false;
    }
  }
  // A character of a UTF-16 file into the buffer as UTF-8; a unit that is no character
  // becomes a byte no UTF-8 holds, which the field that holds it reports.
  static constexpr char32_t kBrokenUnit = 0xFFFFFFFF;
  void Put(char32_t c) {
    char* p = buf_.data() + len_;
    if (c == kBrokenUnit) {
      *p = '\xFF';
      len_ += 1;
    } else if (c < 0x80) {
      *p = static_cast<char>(c);
      len_ += 1;
    } else if (c < 0x800) {
      p[0] = static_cast<char>(0xC0 | (c >> 6));
      p[1] = static_cast<char>(0x80 | (c & 0x3F));
      len_ += 2;
    } else if (c < 0x10000) {
      p[0] = static_cast<char>(0xE0 | (c >> 12));
      p[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      p[2] = static_cast<char>(0x80 | (c & 0x3F));
      len_ += 3;
    } else {
      p[0] = static_cast<char>(0xF0 | (c >> 18));
      p[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      p[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      p[3] = static_cast<char>(0x80 | (c & 0x3F));
      len_ += 4;
    }
  }
  bool Utf16() const { return encoding_.kind == TextFileEncoding::kUtf16LE || encoding_.kind == TextFileEncoding::kUtf16BE; }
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
  std::vector<char> raw_;  // UTF-16: the bytes read, not yet turned into UTF-8
  size_t rawKept_ = 0;
  size_t pos_ = 0, len_ = 0;
  TextFileEncoding encoding_;
  bool stops_[256] = {};
  char stopsSep_ = 0;
  bool stopsReady_ = false;
};

struct CsvSettings {
  char separator = 0;  // 0: from the header line
  std::optional<char> decimal, thousands;
  std::optional<DateOrder> dates;
  std::optional<int> codePage;  // the file's code page when it is no UTF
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
    else if (key == "encoding") {
      // "1250", "cp1250", "windows-1250"
      std::string digits = value;
      for (const char* prefix : {"windows-", "cp"})
        if (digits.rfind(prefix, 0) == 0) digits = digits.substr(std::strlen(prefix));
      int page = 0;
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), page);
      if (ec == std::errc() && end == digits.data() + digits.size() && platform::codepage::IsSupportedCodePage(page))
        out.codePage = page;
    }
  }
  return out;
}

class CsvDatabase final : public ExternalDatabase {
 public:
  CsvDatabase(std::string path, std::string name, const CsvSettings& settings)
      : path_(std::move(path)), name_(std::move(name)), settings_(settings) {
    sep_ = settings.separator ? settings.separator : SniffSeparator();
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
    if (!Open(reader)) return {};
    std::vector<std::string> fields;
    std::vector<uint8_t> cut;
    if (!reader.Next(fields, cut, 4096, sep_)) return {};
    rowFlags_.assign(fields.size(), 0);
    for (size_t j = 0; j < fields.size(); ++j) fields[j] = Convert(fields[j], reader.Encoding(), j, cut[j] != 0);
    if (fields.size() == 1 && fields[0].empty()) return {};
    return fields;
  }

  int64_t RowCount(const std::string&) override {
    CsvReader reader;
    if (!Open(reader)) return 0;
    std::vector<std::string> fields;
    std::vector<uint8_t> cut;
    if (!reader.Next(fields, cut, 4096, sep_)) return 0;
    return reader.CountRecords(sep_);
  }

  std::string ReadNote() const override { return "The file was read as " + FileEncoding().Name() + "."; }

  bool ReadRows(const std::string&, const RowReader& row, std::string& error) override {
    CsvReader reader;
    if (!Open(reader)) {
      error = "cannot read " + Bytes(path_);
      return false;
    }
    std::vector<std::string> fields;
    std::vector<uint8_t> cut;
    // Enough bytes for the limit's characters in UTF-8.
    const size_t limit = valueLimit_ < (static_cast<size_t>(-1) >> 3) ? valueLimit_ * 4 + 4 : static_cast<size_t>(-1);
    if (!reader.Next(fields, cut, 4096, sep_)) return true;  // no header, no rows
    // A blank first line names no column (as Columns says): its rows have no values to give.
    if (fields.size() == 1 && fields[0].empty()) return true;
    const size_t columns = fields.size();
    const TextFileEncoding encoding = reader.Encoding();
    std::vector<ExternalValue> values(columns);
    while (reader.Next(fields, cut, limit, sep_)) {
      if (fields.size() == 1 && fields[0].empty() && columns > 1) continue;  // blank line
      rowFlags_.assign(columns, 0);
      for (size_t j = 0; j < columns; ++j) {
        if (j >= fields.size() || !Wanted(j)) {
          values[j].reset();
          continue;
        }
        if (AsItStands(fields[j], encoding)) {
          // The field's bytes are the value: they change places with the last row's value,
          // whose room the reader fills next.
          if (!values[j]) values[j].emplace();
          values[j]->swap(fields[j]);
        } else {
          values[j] = Convert(fields[j], encoding, j, cut[j] != 0);
        }
        if (cut[j]) rowFlags_[j] |= kCut;
      }
      rowBeyond_ = 0;
      for (size_t j = columns; j < fields.size(); ++j) {
        if (fields[j].empty()) continue;  // a separator closing the line holds nothing
        if (rowBeyond_++ > 0) continue;
        rowFlags_.push_back(0);
        rowBeyondExample_ = Convert(fields[j], encoding, columns, cut[j] != 0);
        rowFlags_.pop_back();
      }
      if (!row(values)) break;
    }
    return true;
  }

  bool Clear(const std::string& table, std::string& error) override {
    const std::vector<std::string> cols = Columns(table);
    const TextFileEncoding encoding = FileEncoding();
    const std::string lineEnd = Shape().lineEnd;
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    if (!out) {
      error = "cannot write " + Bytes(path_);
      return false;
    }
    std::vector<ExternalValue> header(cols.begin(), cols.end());
    for (auto& h : header) h = FileText(*h, encoding);
    std::string text = Mark(encoding);
    if (!cols.empty()) text += Encoded(CsvRecordText(header, sep_, lineEnd), encoding);
    out << text;
    cleared_ = encoding;
    return static_cast<bool>(out);
  }

  bool BeginAppend(const std::string& table, std::string& error) override {
    columns_ = Columns(table).size();
    if (columns_ == 0) {
      error = "the CSV file has no header row naming its columns";
      return false;
    }
    // Rows join the file in its own encoding (a file of Windows-1252 stays one, a file of
    // UTF-16 stays one) and with its own line ends.
    encoding_ = FileEncoding();
    const FileShape shape = Shape();
    lineEnd_ = shape.lineEnd;
    chosen_ = shape.ascii && encoding_.kind == TextFileEncoding::kUtf8 && !encoding_.bom;
    lostChars_ = 0;
    out_.open(path_, std::ios::binary | std::ios::app);
    if (!out_) {
      error = "cannot write " + Bytes(path_);
      return false;
    }
    // A last row without its line end would take the first new row into itself.
    if (!shape.endsWithLineEnd) pending_ += lineEnd_;
    return true;
  }

  std::string AppendNote() const override {
    std::string note = "The rows were written to " + Bytes(path_) + " in " + encoding_.Name();
    if (chosen_) return note + ": the file held only ASCII characters before them, which tell no encoding.";
    return note + ", the file's encoding.";
  }

  bool Append(const std::vector<ExternalValue>& values, std::string& error) override {
    // Rows are gathered in a buffer of bounded size and written a piece at a time; each
    // value goes to the file's text straight into a reused scratch string.
    const platform::codepage::CodePage& page = platform::codepage::Current();
    for (size_t j = 0; j < columns_; ++j) {
      if (j) pending_ += sep_;
      if (j >= values.size() || !values[j]) continue;
      if (encoding_.kind != TextFileEncoding::kCodePage) {
        scratch_.clear();
        page.AppendUtf8(*values[j], scratch_);
      } else {
        scratch_ = FileText(*values[j], encoding_);
      }
      AppendCsvField(pending_, scratch_, sep_);
    }
    pending_ += lineEnd_;
    if (pending_.size() >= kWriteChunk && !WritePending()) {
      error = "cannot write " + Bytes(path_);
      return false;
    }
    return true;
  }

  bool ReplaceRow(const std::string&, int64_t index, const std::vector<ExternalValue>& values,
                  std::string& error) override {
    // The other rows are written back as the file holds them: taken through the code page
    // they would lose the characters it cannot hold, the values past the last column and
    // the rest of values longer than the limit.
    CsvReader reader;
    if (!Open(reader)) {
      error = "cannot read " + Bytes(path_);
      return false;
    }
    std::vector<std::string> fields;
    std::vector<uint8_t> cut;
    const size_t whole = static_cast<size_t>(-1);
    if (!reader.Next(fields, cut, whole, sep_) || (fields.size() == 1 && fields[0].empty())) {
      error = "no such row";
      return false;
    }
    const size_t columns = fields.size();
    const TextFileEncoding encoding = FileEncoding();
    const std::string lineEnd = Shape().lineEnd;
    std::string text = CsvRecordText(std::vector<ExternalValue>(fields.begin(), fields.end()), sep_, lineEnd);
    int64_t at = 0;
    bool replaced = false;
    while (reader.Next(fields, cut, whole, sep_)) {
      if (fields.size() == 1 && fields[0].empty() && columns > 1) continue;  // blank line, no row
      if (at++ != index) {
        text += CsvRecordText(std::vector<ExternalValue>(fields.begin(), fields.end()), sep_, lineEnd);
        continue;
      }
      std::vector<ExternalValue> row(columns);
      for (size_t j = 0; j < columns && j < values.size(); ++j)
        if (values[j]) row[j] = FileText(*values[j], encoding);
      text += CsvRecordText(row, sep_, lineEnd);
      replaced = true;
    }
    if (!replaced) {
      error = "no such row";
      return false;
    }
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << Mark(encoding) << Encoded(text, encoding);
    if (!out) {
      error = "cannot write " + Bytes(path_);
      return false;
    }
    return true;
  }

  bool EndAppend(std::string& error) override {
    WritePending();
    out_.close();
    if (out_.fail()) {
      error = "cannot write " + Bytes(path_);
      return false;
    }
    if (lostChars_ > 0)
      TraceLog(2, QString::number(lostChars_) + " values written to " + QString::fromStdString(path_) + " hold characters " +
                      QString::fromStdString(encoding_.Name()) +
                      ", the file's encoding, cannot hold; they were written as \"?\"");
    return true;
  }

 private:
  // The encoding a file without a mark is read in when it is no UTF-8: the one the
  // connection text names, or the database's own code page.
  int FallbackPage() const { return settings_.codePage.value_or(platform::codepage::Current().Number()); }
  bool Open(CsvReader& reader) const { return reader.Open(path_, FallbackPage()); }
  // The most frequent of comma, semicolon and tab outside quotes in the first line (a comma
  // on a tie or when there is none).
  char SniffSeparator() const {
    CsvReader reader;
    if (!Open(reader)) return ',';
    size_t comma = 0, semicolon = 0, tab = 0, seen = 0;
    bool quoted = false, done = false;
    reader.EachChunk([&](std::string_view text) {
      for (size_t i = 0; i < text.size() && !done && seen < 65536; ++i, ++seen) {
        const char c = text[i];
        if (c == '"') quoted = !quoted;
        else if (quoted) continue;
        else if (c == '\r' || c == '\n') done = true;
        else if (c == ',') ++comma;
        else if (c == ';') ++semicolon;
        else if (c == '\t') ++tab;
      }
    });
    if (semicolon > comma && semicolon >= tab) return ';';
    if (tab > comma && tab > semicolon) return '\t';
    return ',';
  }

  struct FileShape {
    std::string lineEnd = "\r\n";  // the first line end outside quotes; CR LF when none
    bool endsWithLineEnd = true;   // or is empty
    bool ascii = true;             // no character past ASCII
  };
  FileShape Shape() const {
    FileShape shape;
    CsvReader reader;
    if (!Open(reader)) return shape;
    bool quoted = false, found = false, pendingCr = false;
    char last = '\n';
    reader.EachChunk([&](std::string_view text) {
      if (text.empty()) return;
      if (shape.ascii && !AllAscii(text)) shape.ascii = false;
      for (size_t i = 0; i < text.size() && !found; ++i) {
        const char c = text[i];
        if (pendingCr) {
          shape.lineEnd = c == '\n' ? "\r\n" : "\r";
          found = true;
        } else if (c == '"') {
          quoted = !quoted;
        } else if (!quoted && c == '\n') {
          shape.lineEnd = "\n";
          found = true;
        } else if (!quoted && c == '\r') {
          pendingCr = true;
        }
      }
      last = text.back();
    });
    if (pendingCr && !found) shape.lineEnd = "\r";
    shape.endsWithLineEnd = last == '\n' || last == '\r';
    return shape;
  }
  TextFileEncoding FileEncoding() const {
    // A file cleared to its header (of ASCII, perhaps) is still in the encoding it had.
    if (cleared_) return *cleared_;
    CsvReader reader;
    if (!Open(reader)) return {};
    return reader.Encoding();
  }
  // The byte-order mark a file of that encoding starts with (none when it had none).
  static std::string Mark(const TextFileEncoding& encoding) {
    if (!encoding.bom) return {};
    switch (encoding.kind) {
      case TextFileEncoding::kUtf8: return "\xEF\xBB\xBF";
      case TextFileEncoding::kUtf16LE: return "\xFF\xFE";
      case TextFileEncoding::kUtf16BE: return "\xFE\xFF";
      case TextFileEncoding::kCodePage: return {};
    }
    return {};
  }
  // Text as FileText makes it (UTF-8 for a UTF) in the bytes of the file.
  static std::string Encoded(std::string_view text, const TextFileEncoding& encoding) {
    if (encoding.kind != TextFileEncoding::kUtf16LE && encoding.kind != TextFileEncoding::kUtf16BE) return std::string(text);
    const bool little = encoding.kind == TextFileEncoding::kUtf16LE;
    std::string out;
    out.reserve(text.size() * 2);
    const auto unit = [&](char32_t u) {
      const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
      out += little ? lo : hi;
      out += little ? hi : lo;
    };
    const QString wide = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    for (const QChar c : wide) unit(c.unicode());
    return out;
  }
  // A value of the code page as the file writes it (UTF-8 for a UTF, made into UTF-16 as
  // it is written).
  std::string FileText(const std::string& bytes, const TextFileEncoding& encoding) {
    const platform::codepage::CodePage& page = platform::codepage::Current();
    if (encoding.kind != TextFileEncoding::kCodePage) return page.ToUtf8(bytes);
    if (encoding.codePage == page.Number()) return bytes;
    std::string out = platform::codepage::CodePage::Get(encoding.codePage).FromUtf8(page.ToUtf8(bytes));
    if (std::count(out.begin(), out.end(), '?') > std::count(bytes.begin(), bytes.end(), '?')) ++lostChars_;
    return out;
  }
  // A field whose bytes are its value in the code page, within the value limit: ASCII, or
  // bytes of a file in the database's own code page.
  bool AsItStands(const std::string& raw, const TextFileEncoding& encoding) const {
    if (raw.size() > valueLimit_) return false;
    if (encoding.kind == TextFileEncoding::kCodePage && encoding.codePage == platform::codepage::Current().Number())
      return true;
    return AllAscii(raw);
  }
  // A field of the file in the code page. A field of a UTF file with bytes its encoding
  // does not allow keeps the rest as it is: each such byte of a UTF-8 file is read as a
  // character of the database's code page (what a stray byte of a Windows program most
  // likely is), a broken unit of UTF-16 as "?"; the field is flagged so the user is told.
  std::string Convert(const std::string& raw, const TextFileEncoding& encoding, size_t column, bool wasCut) {
    const platform::codepage::CodePage& page = platform::codepage::Current();
    // ASCII, or bytes of a file in the database's code page, are the text as they stand.
    if (AllAscii(raw) || (encoding.kind == TextFileEncoding::kCodePage && encoding.codePage == page.Number())) {
      if (raw.size() > valueLimit_) {
        rowFlags_[column] |= kCut;
        return raw.substr(0, valueLimit_);
      }
      return raw;
    }
    if (encoding.kind == TextFileEncoding::kCodePage)
      return Take(platform::codepage::CodePage::Get(encoding.codePage).ToUtf8(raw), column);
    std::string_view v(raw);
    if (wasCut) {
      // A sequence cut at the field's limit is dropped, not read as a broken one.
      size_t end = v.size();
      while (end > 0 && (static_cast<unsigned char>(v[end - 1]) & 0xC0) == 0x80 && v.size() - end < 3) --end;
      if (end > 0 && (static_cast<unsigned char>(v[end - 1]) & 0xC0) == 0xC0 && SequenceAt(v.substr(end - 1)) == 0)
        v = v.substr(0, end - 1);
    }
    if (IsValidUtf8(v)) return Take(v, column);
    std::string mended;
    mended.reserve(v.size() + 8);
    const bool utf16 = encoding.kind != TextFileEncoding::kUtf8;
    for (size_t i = 0; i < v.size();) {
      const size_t len = SequenceAt(v.substr(i));
      if (len > 0) {
        mended.append(v.substr(i, len));
        i += len;
        continue;
      }
      if (utf16) mended += '?';
      else page.AppendUtf8(v.substr(i, 1), mended);
      ++i;
    }
    rowFlags_[column] |= kBrokenBytes;
    return Take(mended, column);
  }
  bool WritePending() {
    const std::string bytes = Encoded(pending_, encoding_);
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    pending_.clear();
    return static_cast<bool>(out_);
  }

  static constexpr size_t kWriteChunk = 1u << 20;
  std::string path_, name_;
  CsvSettings settings_;
  char sep_ = ',';
  size_t columns_ = 0;
  TextFileEncoding encoding_;  // of the file rows are appended to
  std::optional<TextFileEncoding> cleared_;  // the file's encoding when Clear left its header alone
  bool chosen_ = false;        // the file told no encoding: UTF-8 was chosen for it
  std::string lineEnd_ = "\r\n";
  int64_t lostChars_ = 0;  // values of this append with characters the file's code page lacks
  std::ofstream out_;
  std::string pending_, scratch_;
};
}  // namespace csv_table_detail

std::unique_ptr<ExternalDatabase> OpenCsvTable(const std::string& path, const std::string& connect) {
  using namespace csv_table_detail;
  const size_t slash = path.find_last_of("/\\");
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  return std::make_unique<CsvDatabase>(path, Bytes(name), ParseCsvSettings(connect));
}

}  // namespace qen
