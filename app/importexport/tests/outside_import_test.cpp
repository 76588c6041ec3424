// Outside tables come in as they are or the user is told what did not: numbers, dates and
// times read exactly, CSV files of other encodings and separators (written by Python's
// csv module, an independent writer), characters the code page cannot hold, values cut,
// columns that match no field, targets that are no folder, and tables made to exhaust
// time or memory.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/resource.h>

#include <QFile>
#include <QFileInfo>
#include <QDate>
#include <QProcess>

#include <array>
#include <chrono>
#include <csignal>
#include <cmath>
#include <random>

#include "app/core/hosts.h"
#include "app/engine/record_operations.h"
#include "app/importexport/outside_values.h"
#include "app/importexport/table_external.h"
#include "app/importexport/table_transfer.h"
#include "app/importexport/tests/textout_fixture.h"
#include "platform/codepage/codepage.h"
#include "store/include/vaultrin.h"

namespace qen::test {
namespace {

constexpr int32_t kFAt = 16;
constexpr int32_t kLabelName = 40;

class OutsideImportTest : public TextOutTest {
 protected:
  void SetUp() override {
    TextOutTest::SetUp();
    LoadDataFormats();
    Add(kFAt, kElText, "At", {{"ttype", "4"}});
  }

  // Writes the rows with Python's csv module in that encoding and with that separator.
  void WriteWithPython(const std::string& path, const std::vector<std::vector<std::string>>& rows,
                       const std::string& encoding, const std::string& delimiter) {
    std::string script = "import csv,sys\nrows=[";
    for (const auto& row : rows) {
      script += "[";
      for (const std::string& v : row) {
        script += "'";
        for (char c : v) script += (c == '\'' || c == '\\') ? std::string("\\") + c : std::string(1, c);
        script += "',";
      }
      script += "],";
    }
    script += "]\nwith open(sys.argv[1],'w',newline='',encoding='" + encoding +
              "') as f:\n  csv.writer(f,delimiter='" + delimiter + "').writerows(rows)\n";
    QProcess p;
    p.start("python3", {"-c", QString::fromStdString(script), QString::fromStdString(path)});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  }

  TransferReport Import(const std::string& file, int32_t folder, std::string* said = nullptr,
                        std::vector<int32_t> map = {}, std::vector<int> buttons = {platform::dialogs::kOk}) {
    std::string error;
    std::unique_ptr<ExternalDatabase> db = OpenExternalDatabase(file, false, error);
    EXPECT_TRUE(db) << error;
    TransferReport r;
    if (!db) return r;
    TableTransfer t;
    t.db = db.get();
    t.table = db->Tables().at(0);
    t.fieldMap = map.empty() ? MatchColumnsToFields(Eng().FormTable[1], db->Columns(t.table), r.unmapped) : map;
    t.where = std::to_string(folder);
    platform::dialogs::ScriptedAnswers quiet;
    for (int b : buttons) quiet.Add(platform::dialogs::Answer::Press(b));
    RunExternalTableImport(t, r);
    if (said) *said = Texts(quiet);
    return r;
  }

  std::vector<std::string> Column(int32_t folder, int32_t field) {
    std::vector<std::string> out;
    for (int32_t id : Folder(folder).recordIds) out.push_back(GetRecordField(Record(id), field));
    return out;
  }

  // Runs Python with the script and its arguments; its standard output.
  static std::string Python(const std::string& script, const QStringList& args) {
    QProcess p;
    p.start("python3", QStringList{"-c", QString::fromStdString(script)} + args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().toStdString();
  }

  // The folder's records written as rows of the table of that file (made by `create` when
  // it is SQLite, a header line of the columns when it is CSV).
  static void ExportInto(const std::string& file, const char* create, const std::vector<int32_t>& map, int32_t folder) {
    QFile::remove(QString::fromStdString(file));
    if (create) {
      MakeSqlite(file, create);
    } else {
      QFile f(QString::fromStdString(file));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      std::string header;
      for (int32_t id : map)
        for (const FormElement& el : Eng().FormTable[1].elements)
          if (el.id == id) header += (header.empty() ? "" : ",") + el.name;
      f.write(QByteArray::fromStdString(header + "\r\n"));
    }
    std::string error;
    std::unique_ptr<ExternalDatabase> db = OpenExternalDatabase(file, false, error);
    ASSERT_TRUE(db) << error;
    const TransferReport r = ExportTo(db.get(), db->Tables().at(0), map, folder);
    EXPECT_EQ(r.failed, 0) << r.lastFailure;
  }
};

TEST(OutsideValues, NotationsAreReadExactlyOrNotAtAll) {
  const OutsideNotation point;  // "." decimal, "," thousands
  OutsideNotation comma;
  comma.decimal = ',';
  comma.thousands = '.';
  struct NumberCase {
    const char* text;
    const OutsideNotation* notation;
    std::optional<double> want;
  };
  const NumberCase numbers[] = {
      {"1e-05", &point, 1e-05},       {"6.02e23", &point, 6.02e23},  {"-6.02E+23", &point, -6.02e23},
      {"+7", &point, 7},              {" 42 ", &point, 42},          {"1,234.56", &point, 1234.56},
      {"1,234,567", &point, 1234567}, {".5", &point, 0.5},           {"5.", &point, 5},
      {"$12.50", &point, {}},         {"NA", &point, {}},            {"12%", &point, {}},
      {"1,23", &point, {}},           {"12,3456", &point, {}},       {"1e", &point, {}},
      {"--1", &point, {}},            {"1e999", &point, {}},         {"1e-400", &point, {}},
      {"1.234,5", &comma, 1234.5},    {"12,5", &comma, 12.5},        {"1,2,3", &comma, {}},
      {"", &point, {}},               {"inf", &point, {}},           {"0x10", &point, {}},
  };
  for (const NumberCase& c : numbers) {
    double v = -1;
    const bool ok = ReadOutsideNumber(c.text, *c.notation, v);
    EXPECT_EQ(ok, c.want.has_value()) << c.text;
    if (ok && c.want) {
      EXPECT_DOUBLE_EQ(v, *c.want) << c.text;
    }
  }

  // What a number field stores: the number in the program's own notation, whatever the table's.
  const std::pair<const char*, const char*> stored[] = {
      {"42", "42"},   {"-7", "-7"},       {"0", "0"},       {"007", "7"},     {"+7", "7"},
      {"1,234", "1234"}, {"1e3", "1000"}, {" 5 ", "5"},     {"2.50", "2.5"},  {"123456789012345", "123456789012345"},
      {"-123456789012345", "-123456789012345"}, {"12a", ""}, {"-", ""},       {"1-2", ""},
  };
  const UserForm noForm;
  for (const auto& [text, want] : stored) {
    std::string value = text;
    TakeOutsideValue(noForm, 0, kValueNumber, point, value);
    EXPECT_EQ(value, want) << text;
  }

  OutsideNotation dmy;
  dmy.dateOrder = DateOrder::DayFirst;
  OutsideNotation mdy;
  mdy.dateOrder = DateOrder::MonthFirst;
  const std::pair<const char*, const char*> dates[] = {
      {"2024-12-31", "2024-12-31"}, {"2024-12-31T10:00:00", "2024-12-31"}, {"2024-12-31 10:00:00+01:00", "2024-12-31"},
      {"Jan 1 2000", "2000-01-01"}, {"January 1, 2000", "2000-01-01"},      {"1 Jan 2000", "2000-01-01"},
      {"Mon, 3 Jan 2000", "2000-01-03"}, {"01-JAN-00", "2000-01-01"},       {"Sept 9 1999", "1999-09-09"},
      {"3/7/2024", "2024-07-03"},   {"31.12.2024", "2024-12-31"},           {"2024/02/29", "2024-02-29"},
      {"2024-02-30", ""},           {"2023-02-29", ""},                     {"2024-13-01", ""},
      {"2024-12-31T25:00", ""},     {"Jan 32 2000", ""},                    {"Foo 1 2000", ""},
      {"yesterday", ""},            {"45000", ""},                          {"1/2/3/4", ""},
  };
  for (const auto& [text, want] : dates) {
    std::string out;
    EXPECT_EQ(ReadOutsideDate(text, dmy, out), *want != '\0') << text;
    EXPECT_EQ(out, want) << text;
  }
  std::string out;
  EXPECT_TRUE(ReadOutsideDate("3/7/2024", mdy, out));
  EXPECT_EQ(out, "2024-03-07");

  const std::pair<const char*, const char*> times[] = {
      {"10:00", "10:00:00"},     {"10:00:05", "10:00:05"}, {"2024-12-31T10:00:00", "10:00:00"},
      {"10:00:00.000Z", "10:00:00"}, {"3:04 PM", "15:04:00"}, {"10:00:00.5", ""},
      {"25:00", ""},             {"10:61", ""},            {"noon", ""},
  };
  for (const auto& [text, want] : times) {
    EXPECT_EQ(ReadOutsideTime(text, out), *want != '\0') << text;
    EXPECT_EQ(out, want) << text;
  }
  bool flag = false;
  EXPECT_TRUE(ReadOutsideFlag("Yes", flag));
  EXPECT_TRUE(flag);
  EXPECT_TRUE(ReadOutsideFlag("0", flag));
  EXPECT_FALSE(flag);
  EXPECT_FALSE(ReadOutsideFlag("maybe", flag));
}

TEST_F(OutsideImportTest, ValuesThatAreNoNumberOrDateAreLeftEmptyCountedAndTold) {
  const std::string file = out_ + "notations.csv";
  WriteWithPython(file,
                  {{"Name", "Amount", "Day", "At"},
                   {"a", "1e-05", "2000-01-01", "10:00"},
                   {"b", "NA", "Jan 1 2000", "2024-12-31T10:00:00"},
                   {"c", "$12.50", "2024-02-30", "later"},
                   {"d", "1,234.56", "2024-12-31T10:00:00", ""},
                   {"e", "+7", "", ""},
                   {"f", "6.02e23", "", ""}},
                  "utf-8", ",");
  const int32_t folder = MakeFolder(kTopFolderId, "in");
  std::string said;
  const TransferReport r = Import(file, folder, &said);
  EXPECT_EQ(r.count, 6);
  const std::vector<std::string> amounts = Column(folder, kFAmount);
  ASSERT_EQ(amounts.size(), 6u);
  const std::optional<double> want[] = {1e-05, {}, {}, 1234.56, 7, 6.02e23};
  for (size_t i = 0; i < 6; ++i) {
    if (!want[i]) {
      EXPECT_EQ(amounts[i], "") << i;
    } else {
      EXPECT_DOUBLE_EQ(ccTextToNumber(amounts[i]), *want[i]) << amounts[i];
    }
  }
  EXPECT_EQ(Column(folder, kFDay), (std::vector<std::string>{"2000-01-01", "2000-01-01", "", "2024-12-31", "", ""}));
  EXPECT_EQ(Column(folder, kFAt), (std::vector<std::string>{"10:00:00", "10:00:00", "", "", "", ""}));
  ASSERT_EQ(r.issues.size(), 4u);
  EXPECT_EQ(r.issues[1].notTaken, 2);
  EXPECT_EQ(r.issues[1].rows, (std::vector<int64_t>{2, 3}));
  EXPECT_EQ(r.issues[2].notTaken, 1);
  EXPECT_EQ(r.issues[3].notTaken, 1);
  EXPECT_EQ(r.issues[0].notTaken + r.issues[0].lostChars + r.issues[0].cut, 0);
  // The user reads it with the rows that show it.
  EXPECT_NE(said.find("column \"Amount\": 2 values not taken (no number: \"NA\"), rows 2, 3"), std::string::npos) << said;
  // The date-times were taken without their other part, which is told beside.
  EXPECT_NE(said.find("column \"Day\": 1 value not taken (no date: \"2024-02-30\"), 1 date with a time, taken without it "
                      "(\"2024-12-31T10:00:00\" read as 2024-12-31), rows 3, 4"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("column \"At\": 1 value not taken (no time: \"later\"), 1 time with a date, taken without it "
                      "(\"2024-12-31T10:00:00\" read as 10:00:00), rows 2, 3"),
            std::string::npos)
      << said;
}

TEST_F(OutsideImportTest, Windows1252AndSemicolonFilesComeInAsWritten) {
  // As a spreadsheet writes it where the comma is the decimal mark.
  const std::string file = out_ + "people.csv";
  WriteWithPython(file, {{"Name", "Amount", "Day"}, {"Caf\xC3\xA9 M\xC3\xBCller", "12,5", "31.12.2024"},
                         {"\xE2\x80\x9Cquoted; too\xE2\x80\x9D", "1.234,5", "1.2.2024"}},
                  "cp1252", ";");
  ASSERT_NE(ReadFile(file).find("Caf\xE9 M\xFCller"), std::string::npos);
  const DateOrder order = CurrentDateOrder();
  SetDateOrder(DateOrder::DayFirst);
  const int32_t folder = MakeFolder(kTopFolderId, "in");
  std::string said;
  const TransferReport r = Import(file, folder, &said);
  SetDateOrder(order);
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(Column(folder, kFName), (std::vector<std::string>{"Caf\xE9 M\xFCller", "\x93quoted; too\x94"}));
  EXPECT_EQ(Column(folder, kFAmount), (std::vector<std::string>{"12.5", "1234.5"}));
  EXPECT_EQ(Column(folder, kFDay), (std::vector<std::string>{"2024-12-31", "2024-02-01"}));
  EXPECT_EQ(said, "");

  // UTF-8 with a byte-order mark and tabs: a character code page 1252 cannot hold and a
  // text longer than a field holds are counted.
  const std::string utf8 = out_ + "tabs.txt";
  QFile f(QString::fromStdString(utf8));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("\xEF\xBB\xBFName\tNote\r\n\xE2\x82\xAC 5\t\xCE\xA9mega\r\nlong\t" + QByteArray(40000, 'x') + "\r\n");
  f.close();
  const int32_t into = MakeFolder(kTopFolderId, "tabs");
  const TransferReport t = Import(utf8, into, &said);
  EXPECT_EQ(Column(into, kFName), (std::vector<std::string>{"\x80 5", "long"}));
  const std::vector<std::string> notes = Column(into, kFNote);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0], "?mega");
  EXPECT_EQ(notes[1].size(), 32000u);
  ASSERT_EQ(t.issues.size(), 2u);
  EXPECT_EQ(t.issues[1].lostChars, 1);
  EXPECT_EQ(t.issues[1].cut, 1);
  EXPECT_EQ(t.issues[1].rows, (std::vector<int64_t>{1, 2}));
  EXPECT_NE(said.find("1 value with characters the code page cannot hold, 1 value cut to 32000 characters, rows 1, 2"),
            std::string::npos)
      << said;

  // A file that is no UTF-8: every byte of the page comes in as itself, even those the page
  // leaves undefined; a value longer than a field holds is cut and counted.
  std::string high;
  for (int b = 0x80; b <= 0xFF; ++b) high += static_cast<char>(b);
  const std::string raw = out_ + "raw.csv";
  QFile g(QString::fromStdString(raw));
  ASSERT_TRUE(g.open(QIODevice::WriteOnly));
  g.write(QByteArray::fromStdString("Name,Note\r\nall," + high + "\r\nlong," + std::string(40000, '\xE9') + "\r\n"));
  g.close();
  const int32_t bytes = MakeFolder(kTopFolderId, "bytes");
  const TransferReport b = Import(raw, bytes, &said);
  EXPECT_EQ(Column(bytes, kFNote), (std::vector<std::string>{high, std::string(32000, '\xE9')}));
  ASSERT_EQ(b.issues.size(), 2u);
  EXPECT_EQ(b.issues[1].lostChars, 0);
  EXPECT_EQ(b.issues[1].cut, 1);
  EXPECT_EQ(b.issues[1].rows, (std::vector<int64_t>{2}));
}

// A table larger than one batch of new records comes in whole and in order: Python's csv
// module writes it and puts the same rows into an SQLite table; the imported records are
// put beside them and SQLite compares the two.
TEST_F(OutsideImportTest, ATableOfManyBatchesComesInWholeAndInOrder) {
  const std::string file = out_ + "many.csv";
  const std::string db = out_ + "many.db";
  const char* script = R"py(import csv,sqlite3,sys
rows=[["Name","Note"]]+[['n%d, "q" %d' % (i, i*7), "x"*(i%50)+str(i)] for i in range(40000)]
with open(sys.argv[1],"w",newline="",encoding="utf-8") as f:
  csv.writer(f).writerows(rows)
c=sqlite3.connect(sys.argv[2])
c.execute("CREATE TABLE expected (n INTEGER, name TEXT, note TEXT)")
c.executemany("INSERT INTO expected VALUES (?,?,?)", [(i,r[0],r[1]) for i,r in enumerate(rows[1:])])
c.commit()
)py";
  QProcess p;
  p.start("python3", {"-c", script, QString::fromStdString(file), QString::fromStdString(db)});
  ASSERT_TRUE(p.waitForFinished(60000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  const int32_t folder = MakeFolder(kTopFolderId, "many");
  // The folder is the one shown: it shows every record when the import ends.
  Eng().neLoadRoot(folder, Eng().RootNow, false, true);
  const TransferReport r = Import(file, folder);
  EXPECT_EQ(r.count, 40000);
  EXPECT_EQ(Eng().RootNow.id, folder);
  EXPECT_EQ(Eng().RootNow.recordIds, Folder(folder).recordIds);
  EXPECT_EQ(Eng().RootNow.recordIds.size(), 40000u);
  const std::vector<std::string> names = Column(folder, kFName);
  const std::vector<std::string> notes = Column(folder, kFNote);
  ASSERT_EQ(names.size(), notes.size());
  sqlite3* c = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &c), SQLITE_OK);
  sqlite3_exec(c, "CREATE TABLE got (n INTEGER, name TEXT, note TEXT); BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(c, "INSERT INTO got VALUES (?,?,?)", -1, &insert, nullptr);
  for (size_t i = 0; i < names.size(); ++i) {
    sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(i));
    sqlite3_bind_text(insert, 2, names[i].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, notes[i].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(c, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_stmt* q = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(c,
                               "SELECT (SELECT count(*) FROM got), (SELECT count(*) FROM (SELECT * FROM expected EXCEPT "
                               "SELECT * FROM got)), (SELECT count(*) FROM (SELECT * FROM got EXCEPT SELECT * FROM expected))",
                               -1, &q, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int64(q, 0), 40000);
  EXPECT_EQ(sqlite3_column_int64(q, 1), 0) << "rows of the table that did not come in as they were";
  EXPECT_EQ(sqlite3_column_int64(q, 2), 0) << "records that are no row of the table";
  sqlite3_finalize(q);
  sqlite3_close(c);
  char problems[4096] = {};
  int32_t cap = sizeof problems, n = 0;
  ffCheckStore(problems, &cap, &n);
  EXPECT_STREQ(problems, "");
}

// The rows of a CSV file are counted (for the progress and the folder's room) as they are
// read, and as Python's csv module reads them: quoted fields with separators, doubled
// quotes and line ends inside, quotes inside plain fields, blank lines, lone carriage
// returns, and runs that cross the reader's one-megabyte buffer.
TEST_F(OutsideImportTest, CsvRowsAreCountedAsTheyAreRead) {
  struct Case {
    const char* name;
    char sep;
    unsigned seed;
    size_t bytes;
    size_t longest;  // of a quoted field
  } cases[] = {
      {"short rows, commas", ',', 1, 2500000, 40},
      {"long quoted fields across the buffer", ',', 2, 3500000, 300000},
      {"semicolons", ';', 3, 1500000, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(c.seed);
    const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    const std::string sep(1, c.sep);
    std::string text = "a" + sep + "b" + sep + "c\r\n";
    while (text.size() < c.bytes) {
      switch (pick(12)) {
        case 0: text += "\r\n"; break;                            // a blank line
        case 1: text += "\n"; break;
        case 2: text += "\r"; break;                              // a lone carriage return ends a row
        case 3: text += sep; break;                               // an empty field
        case 4: text += "x\"y"; break;                            // a quote inside a plain field
        case 5: text += "\"ab\"cd"; break;                        // text after a closing quote
        case 6: text += "\"\"\"\""; break;                        // a quoted doubled quote
        case 7: {
          std::string quoted = "\"";
          const size_t n = pick(c.longest) + 1;
          for (size_t k = 0; k < n; ++k) {
            const size_t what = pick(20);
            quoted += what == 0 ? std::string("\"\"") : what == 1 ? std::string("\r\n") : what == 2 ? sep : std::string(1, 'p');
          }
          text += quoted + "\"";
          break;
        }
        default: text += std::string(pick(30) + 1, 'v'); break;
      }
    }
    text += "\"closed\"\r\n";
    const std::string file = out_ + "count" + std::to_string(c.seed) + ".csv";
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.data(), static_cast<qint64>(text.size()));
    f.close();

    // Python's count: rows with anything in them; and those that are more than one empty
    // field (what the import takes as a row of a table of several columns).
    QProcess p;
    p.start("python3", {"-c",
                        "import csv, sys\n"
                        "csv.field_size_limit(1 << 30)\n"
                        "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='latin-1'), delimiter=sys.argv[2]))\n"
                        "print(sum(1 for r in rows if r) - 1, sum(1 for r in rows if r and r != ['']) - 1)\n",
                        QString::fromStdString(file), QString::fromStdString(sep)});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QStringList counts = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(' ');
    ASSERT_EQ(counts.size(), 2);

    std::string error;
    std::unique_ptr<ExternalDatabase> db = OpenExternalDatabase(file, false, error);
    ASSERT_TRUE(db) << error;
    const std::string table = db->Tables().at(0);
    ASSERT_EQ(db->Columns(table).size(), 3u);
    EXPECT_EQ(db->RowCount(table), counts[0].toLongLong());
    int64_t rows = 0;
    ASSERT_TRUE(db->ReadRows(table, [&rows](std::vector<ExternalValue>&) { return ++rows > 0; }, error)) << error;
    EXPECT_EQ(rows, counts[1].toLongLong());
  }
}

// A file whose first line is blank names no column: it gives no row either, never rows of
// more values than the columns it names.
TEST_F(OutsideImportTest, ACsvFileWithABlankFirstLineHasNoColumnsAndNoRows) {
  for (const char* text : {"\na,b\r\n1,2\r\n", "\r\n\r\nx\r\n", "\n\"q\"\n"}) {
    SCOPED_TRACE(text);
    const std::string file = out_ + "blank_head.csv";
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    std::string error;
    std::unique_ptr<ExternalDatabase> db = OpenExternalDatabase(file, false, error);
    ASSERT_TRUE(db) << error;
    const std::string table = db->Tables().at(0);
    EXPECT_TRUE(db->Columns(table).empty());
    int64_t rows = 0;
    EXPECT_TRUE(db->ReadRows(table, [&rows](std::vector<ExternalValue>&) { return ++rows > 0; }, error)) << error;
    EXPECT_EQ(rows, 0);
  }
}

// A disk that fills during an import: the rows told as imported are exactly the records the
// folder lists, in the table's order, and the row whose batch could not be written is told.
TEST_F(OutsideImportTest, ADiskThatFillsMidwayLeavesOnlyTheRowsToldInTheFolder) {
  const std::string file = out_ + "full.csv";
  std::string text = "Name,Note\r\n";
  for (int i = 0; i < 30000; ++i) text += "n" + std::to_string(i) + "," + std::string(80, 'x') + "\r\n";
  QFile f(QString::fromStdString(file));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text.data(), static_cast<qint64>(text.size()));
  f.close();
  const int32_t folder = MakeFolder(kTopFolderId, "full");
  std::string error;
  std::unique_ptr<ExternalDatabase> db = OpenExternalDatabase(file, false, error);
  ASSERT_TRUE(db) << error;
  TableTransfer t;
  t.db = db.get();
  t.table = db->Tables().at(0);
  t.fieldMap = {kFName, kFNote};
  t.where = std::to_string(folder);
  t.batchRecords = 1000;
  TransferReport r;
  platform::dialogs::ScriptedAnswers quiet;
  quiet.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  // Room for about a third of the rows; writes beyond it fail (the signal is ignored).
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = static_cast<rlim_t>(QFileInfo(QString::fromStdString(path_)).size()) + 1000000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  RunExternalTableImport(t, r);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_GT(r.count, 0);
  EXPECT_LT(r.count, 30000);
  EXPECT_GT(r.failed, 0);
  EXPECT_NE(r.lastFailure.find("could not be written"), std::string::npos) << r.lastFailure;
  std::vector<std::string> expected;
  for (int i = 0; i < r.count; ++i) expected.push_back("n" + std::to_string(i));
  EXPECT_EQ(Column(folder, kFName), expected);
  EXPECT_NE(Texts(quiet), "");
}

TEST_F(OutsideImportTest, SqliteNumbersComeAsTheyAreAndTablesWithOddNamesAreFound) {
  const std::string file = out_ + "typed.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE \"L\xC3\xA4nder \"\"all\"\"\" (Name TEXT, Amount REAL, Day TEXT);"
                         "INSERT INTO \"L\xC3\xA4nder \"\"all\"\"\" VALUES ('x', 1e-05, '2024-12-31T10:00:00'),"
                         "('y', 6.02e23, 'Jan 1 2000'), ('z', 'NA', '2024-02-30'), ('w', 12345678901, NULL);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  const int32_t folder = MakeFolder(kTopFolderId, "in");
  std::string said;
  const TransferReport r = Import(file, folder, &said);
  EXPECT_EQ(r.count, 4);
  const std::vector<std::string> amounts = Column(folder, kFAmount);
  ASSERT_EQ(amounts.size(), 4u);
  EXPECT_DOUBLE_EQ(ccTextToNumber(amounts[0]), 1e-05);
  EXPECT_DOUBLE_EQ(ccTextToNumber(amounts[1]), 6.02e23);
  EXPECT_EQ(amounts[2], "");
  EXPECT_EQ(amounts[3], "12345678901");
  EXPECT_EQ(Column(folder, kFDay), (std::vector<std::string>{"2024-12-31", "2000-01-01", "", ""}));
  EXPECT_NE(said.find("column \"Amount\": 1 value not taken (no number: \"NA\"), row 3"), std::string::npos) << said;
}

TEST_F(OutsideImportTest, ColumnsGoToFieldsNotToLabelsOfTheSameName) {
  // Labels named like the fields, with higher ids, as a designer leaves them.
  Add(kLabelName, kElLabel, "Name", {});
  Add(kLabelName + 1, kElLabel, "Amount", {});
  const std::string file = out_ + "guests.csv";
  WriteWithPython(file, {{"name", "AMOUNT", "Remark"}, {"Ann", "3", "kept nowhere"}}, "utf-8", ",");
  std::vector<std::string> unmatched;
  std::string error;
  std::unique_ptr<ExternalDatabase> db = OpenExternalDatabase(file, false, error);
  EXPECT_EQ(MatchColumnsToFields(Eng().FormTable[1], db->Columns(db->Tables()[0]), unmatched),
            (std::vector<int32_t>{kFName, kFAmount, 0}));
  EXPECT_EQ(unmatched, std::vector<std::string>{"Remark"});
  const int32_t folder = MakeFolder(kTopFolderId, "guests");
  std::string said;
  // A map that names a label (as an old preset may) stores nothing there and says so.
  const TransferReport r = Import(file, folder, &said, {kFName, kLabelName + 1, 0});
  EXPECT_EQ(Column(folder, kFName), std::vector<std::string>{"Ann"});
  EXPECT_EQ(r.unmapped, std::vector<std::string>{"AMOUNT"});
  EXPECT_NE(said.find("column \"AMOUNT\": matches no field of the form, not imported"), std::string::npos) << said;
}

TEST_F(OutsideImportTest, OnlyAFolderTakesRecords) {
  const std::string file = out_ + "few.csv";
  WriteWithPython(file, {{"Name"}, {"a"}}, "utf-8", ",");
  const int32_t folder = MakeFolder(kTopFolderId, "f");
  const int32_t record = MakeRecord(folder, {{kFName, "r"}});
  for (int32_t where : {record, 1, 0, 987654}) {
    std::string said;
    const TransferReport r = Import(file, where, &said);
    EXPECT_EQ(r.count, 0) << where;
    EXPECT_EQ(r.failureCount, 1) << where;
    EXPECT_NE(said.find("there is no folder with the id"), std::string::npos) << said;
  }
  EXPECT_EQ(Folder(folder).recordIds.size(), 1u);
}

long ImportPeakKilobytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

TEST_F(OutsideImportTest, TablesMadeToExhaustTimeOrMemoryEndWithAMessage) {
  // A few kilobytes of SQLite whose generated columns compute ever larger texts (the
  // schema is changed after the rows are in, as a hostile file would be made).
  const std::string file = out_ + "bomb.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE t (Name INT, Note TEXT GENERATED ALWAYS AS (Name));"
                         "CREATE TABLE s (Name TEXT, Note TEXT GENERATED ALWAYS AS (printf('%.*c', 12000000, 'y')));"
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40)"
                         " INSERT INTO t(Name) SELECT i FROM n;"
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40)"
                         " INSERT INTO s(Name) SELECT i FROM n;"
                         "PRAGMA writable_schema=ON;"
                         "UPDATE sqlite_master SET sql='CREATE TABLE t (Name INT, Note TEXT GENERATED ALWAYS AS"
                         " (hex(zeroblob(20000000 * Name))))' WHERE name='t';",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  const long before = ImportPeakKilobytes();
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  std::unique_ptr<ExternalDatabase> ext = OpenExternalDatabase(file, false, error);
  ASSERT_TRUE(ext);
  for (const char* table : {"t", "s"}) {
    TableTransfer t;
    t.db = ext.get();
    t.table = table;
    t.fieldMap = {kFName, kFNote};
    t.where = std::to_string(MakeFolder(kTopFolderId, table));
    platform::dialogs::ScriptedAnswers quiet;
    quiet.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
    TransferReport r;
    RunExternalTableImport(t, r);
    if (std::string(table) == "t") {
      EXPECT_EQ(r.count, 0);
      EXPECT_NE(Texts(quiet).find("larger than 16 MB"), std::string::npos) << Texts(quiet);
    } else {
      // Values within the bound are cut as they are read, and counted.
      EXPECT_EQ(r.count, 40);
      ASSERT_EQ(r.issues.size(), 2u);
      EXPECT_EQ(r.issues[1].cut, 40);
      EXPECT_NE(Texts(quiet).find("column \"Note\": 40 values cut to 32000 characters, rows 1, 2, 3"), std::string::npos)
          << Texts(quiet);
    }
  }
  // A CSV field of 60 MB is cut while it is read.
  const std::string csv = out_ + "wide.csv";
  {
    QFile f(QString::fromStdString(csv));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Name,Note\r\na,\"");
    const QByteArray chunk(1 << 20, 'z');
    for (int i = 0; i < 60; ++i) f.write(chunk);
    f.write("\"\r\n");
  }
  const TransferReport r = Import(csv, MakeFolder(kTopFolderId, "wide"));
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(r.issues.at(1).cut, 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_LT(ImportPeakKilobytes() - before, 200 * 1024) << "kilobytes more at the peak";
}


// Sixty dates, every sixth day from 3 January 2018: days of the month above 12 and below.
std::vector<std::array<int, 3>> SixtyDates() {
  std::vector<std::array<int, 3>> out;
  QDate d(2018, 1, 3);
  for (int i = 0; i < 60; ++i, d = d.addDays(6)) out.push_back({d.year(), d.month(), d.day()});
  return out;
}

std::string DateText(const std::array<int, 3>& ymd, bool dayFirst, char sep) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d%c%02d%c%04d", dayFirst ? ymd[2] : ymd[1], sep, dayFirst ? ymd[1] : ymd[2], sep,
                ymd[0]);
  return buf;
}

TEST_F(OutsideImportTest, AColumnsDatesAreReadInTheOrderTheWholeColumnIsWrittenIn) {
  // A file written wholly in one order, read under a user of either order: no date is
  // another day, nothing is asked and nothing reported.
  struct Case {
    const char* name;
    bool fileDayFirst;
    char sep;
    DateOrder user;
  };
  const Case cases[] = {
      {"German file, US user", true, '.', DateOrder::MonthFirst},
      {"US file, German user", false, '/', DateOrder::DayFirst},
      {"German file, German user", true, '.', DateOrder::DayFirst},
      {"US file, US user", false, '/', DateOrder::MonthFirst},
  };
  const DateOrder saved = CurrentDateOrder();
  const std::vector<std::array<int, 3>> dates = SixtyDates();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<std::string>> rows = {{"Name", "Day"}};
    std::vector<std::string> want;
    for (const auto& d : dates) {
      rows.push_back({"n", DateText(d, c.fileDayFirst, c.sep)});
      want.push_back(FormatDateYMD(d[0], d[1], d[2]));
    }
    const std::string file = out_ + "dates.csv";
    WriteWithPython(file, rows, "utf-8", ",");
    SetDateOrder(c.user);
    const int32_t folder = MakeFolder(kTopFolderId, c.name);
    std::string said;
    const TransferReport r = Import(file, folder, &said);
    SetDateOrder(saved);
    EXPECT_EQ(r.count, 60);
    EXPECT_EQ(Column(folder, kFDay), want);
    EXPECT_EQ(said, "");
  }
}

TEST_F(OutsideImportTest, DatesNothingDecidesAreReadAsTheUserSaysOrNotAtAll) {
  // "12.02.2018" and "03.04.2019": either order gives a date, and none tells.
  const std::string file = out_ + "either.csv";
  WriteWithPython(file, {{"Name", "Day"}, {"a", "12.02.2018"}, {"b", "03.04.2019"}, {"c", "05.05.2020"}}, "utf-8", ",");
  struct Case {
    int answer;
    std::vector<std::string> want;  // empty: nothing imported
  };
  const Case cases[] = {
      {platform::dialogs::kYes, {"2018-02-12", "2019-04-03", "2020-05-05"}},
      {platform::dialogs::kNo, {"2018-12-02", "2019-03-04", "2020-05-05"}},
      {platform::dialogs::kCancel, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    const int32_t folder = MakeFolder(kTopFolderId, "either");
    std::string said;
    const TransferReport r = Import(file, folder, &said, {}, {c.answer, platform::dialogs::kOk});
    EXPECT_NE(said.find("The dates of the column \"Day\" can be read day first or month first (\"12.02.2018\")"),
              std::string::npos)
        << said;
    EXPECT_EQ(Column(folder, kFDay), c.want);
    if (c.want.empty()) {
      EXPECT_EQ(r.failureCount, 1);
      EXPECT_NE(said.find("nothing was imported"), std::string::npos) << said;
    }
  }
  // A column of both kinds: the user's order holds, and the dates only the other order
  // reads are told, never turned into other days.
  const std::string mixed = out_ + "mixed.csv";
  WriteWithPython(mixed, {{"Name", "Day"}, {"a", "31.12.2024"}, {"b", "12.31.2024"}, {"c", "01.01.2024"}}, "utf-8", ",");
  const DateOrder saved = CurrentDateOrder();
  SetDateOrder(DateOrder::DayFirst);
  const int32_t folder = MakeFolder(kTopFolderId, "mixed");
  std::string said;
  Import(mixed, folder, &said);
  SetDateOrder(saved);
  EXPECT_EQ(Column(folder, kFDay), (std::vector<std::string>{"2024-12-31", "", "2024-01-01"}));
  EXPECT_NE(said.find("column \"Day\": 1 value not taken (a date only in the other day/month order: \"12.31.2024\"), row 2"),
            std::string::npos)
      << said;
}

TEST_F(OutsideImportTest, TheDecimalMarkOfASemicolonFileIsDecidedPerColumn) {
  struct Case {
    const char* name;
    std::vector<std::string> amounts;
    std::vector<double> want;
    const char* told;  // "" when nothing is to be told
  };
  const Case cases[] = {
      {"points a spreadsheet kept", {"1.234", "0.125", "-0.750", "2.5"}, {1.234, 0.125, -0.75, 2.5}, ""},
      {"commas", {"1.234", "2,5", "-0,750"}, {1234, 2.5, -0.75}, ""},
      {"commas and groups", {"1.234,5", "12"}, {1234.5, 12}, ""},
      {"nothing decides", {"1.234", "12"}, {1234, 12},
       "column \"Amount\": 1 number that could be read with the other decimal mark (\"1.234\" read as 1234), row 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<std::string>> rows = {{"Name", "Amount"}};
    for (const std::string& a : c.amounts) rows.push_back({"M\xC3\xBCller", a});
    const std::string file = out_ + "marks.csv";
    WriteWithPython(file, rows, "cp1252", ";");
    const int32_t folder = MakeFolder(kTopFolderId, c.name);
    std::string said;
    Import(file, folder, &said);
    const std::vector<std::string> got = Column(folder, kFAmount);
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_DOUBLE_EQ(ccTextToNumber(got[i]), c.want[i]) << got[i];
    if (*c.told) {
      EXPECT_NE(said.find(c.told), std::string::npos) << said;
    } else {
      EXPECT_EQ(said, "");
    }
  }
}

TEST_F(OutsideImportTest, NumbersNoDoubleHoldsAreToldOrKeptAsText) {
  // A text field keeps the digits; a number field keeps the number when a double is that
  // number (16 digits of 4111111111111111 too), and otherwise cannot, and says so.
  const std::string csv = out_ + "cards.csv";
  WriteWithPython(csv, {{"Name", "Amount"}, {"4111111111111111", "4111111111111111"}, {"123456789012345", "123456789012345"},
                        {"x", "0.1000000000000000"}, {"y", "12345678901234.5678"}, {"z", "9007199254740993"}},
                  "utf-8", ",");
  const int32_t folder = MakeFolder(kTopFolderId, "cards");
  std::string said;
  const TransferReport r = Import(csv, folder, &said);
  EXPECT_EQ(Column(folder, kFName), (std::vector<std::string>{"4111111111111111", "123456789012345", "x", "y", "z"}));
  const std::vector<std::string> amounts = Column(folder, kFAmount);
  ASSERT_EQ(amounts.size(), 5u);
  // A whole number of 16 digits is written as its digits, as the file wrote it.
  EXPECT_EQ(amounts[0], "4111111111111111");
  EXPECT_EQ(ccTextToNumber(amounts[0]), 4111111111111111.0);
  EXPECT_EQ(amounts[1], "123456789012345");
  EXPECT_DOUBLE_EQ(ccTextToNumber(amounts[2]), 0.1);
  EXPECT_EQ(amounts[3], "");
  EXPECT_EQ(amounts[4], "");
  EXPECT_EQ(r.issues.at(1).notTaken, 2);
  EXPECT_NE(said.find("column \"Amount\": 2 values not taken (more digits than a number keeps, kept by a text field "
                      "only: \"12345678901234.5678\"), rows 4, 5"),
            std::string::npos)
      << said;

  // SQLite: the largest 64-bit integer comes whole into a text field and is told for a number field.
  const std::string file = out_ + "big.db";
  MakeSqlite(file, "CREATE TABLE t (Name INTEGER, Amount INTEGER);"
                   "INSERT INTO t VALUES (9223372036854775807, 9223372036854775807), (-42, -42);");
  const int32_t into = MakeFolder(kTopFolderId, "big");
  const TransferReport b = Import(file, into, &said);
  EXPECT_EQ(Column(into, kFName), (std::vector<std::string>{"9223372036854775807", "-42"}));
  EXPECT_EQ(Column(into, kFAmount), (std::vector<std::string>{"", "-42"}));
  EXPECT_NE(said.find("(more digits than a number keeps, kept by a text field only: \"9223372036854775807\"), row 1"),
            std::string::npos)
      << said;
}

TEST_F(OutsideImportTest, BlobsOfTextComeInAndOtherBytesAreTold) {
  const std::string file = out_ + "blobs.db";
  MakeSqlite(file, "CREATE TABLE t (Name TEXT, Note BLOB);"
                   "INSERT INTO t VALUES ('a', CAST('Stra\xC3\x9F" "e' AS BLOB)), ('b', x'00FF10'), ('c', NULL);");
  const int32_t folder = MakeFolder(kTopFolderId, "blobs");
  std::string said;
  const TransferReport r = Import(file, folder, &said);
  EXPECT_EQ(r.count, 3);
  EXPECT_EQ(Column(folder, kFNote), (std::vector<std::string>{"Stra\xDF" "e", "", ""}));
  EXPECT_NE(said.find("column \"Note\": 1 value not taken (binary data, no text: \"(BLOB)\"), row 2"), std::string::npos)
      << said;
}


// A number that needs 16 or 17 digits comes into a number field as the very double it is,
// whether an SQLite REAL or a CSV text holds it; a number no double is, is told with its
// rows. Python writes both tables from the same doubles and reads the program's export of
// the records back, comparing each with the double it began as.
TEST_F(OutsideImportTest, NumbersComeInAsTheDoubleTheyAreFromSqliteAndCsvAlike) {
  const std::string db = out_ + "reals.db", csv = out_ + "reals.csv";
  const char* make = R"py(import csv,math,sqlite3,sys
values=[1/3, 2/3, 0.1+0.2, math.pi, 123456.78901234567, -908913.927463, 1e-05, 6.02e23, 2.5, -0.0, 4111111111111111.0,
        1.2345678901234567e17, 5e-324*1e300]
c=sqlite3.connect(sys.argv[1])
c.execute("CREATE TABLE t (Name TEXT, Amount REAL)")
c.executemany("INSERT INTO t VALUES (?,?)", [("n%d" % i, v) for i, v in enumerate(values)])
c.commit()
with open(sys.argv[2], "w", newline="", encoding="utf-8") as f:
  w=csv.writer(f)
  w.writerow(["Name","Amount"])
  for i, v in enumerate(values): w.writerow(["n%d" % i, repr(v)])
  # Numbers no double is: the double nearest each is another number.
  for t in ["9007199254740993", "0.10000000000000000001", "12345678901234567890", "4111111111111111.3"]:
    w.writerow(["far", t])
print(" ".join(repr(v) for v in values))
)py";
  const std::string doubles = Python(make, {QString::fromStdString(db), QString::fromStdString(csv)});
  std::vector<double> want;
  for (const QString& v : QString::fromStdString(doubles).split(' ', Qt::SkipEmptyParts)) want.push_back(v.toDouble());
  ASSERT_EQ(want.size(), 13u) << doubles;
  const char* check = R"py(import csv,json,sqlite3,sys
want=[float(v) for v in sys.argv[3].split()]
if sys.argv[2] == "csv":
  with open(sys.argv[1], newline="", encoding="utf-8") as f:
    got=[r[1] for r in list(csv.reader(f))[1:]]
else:
  got=[r[0] for r in sqlite3.connect(sys.argv[1]).execute("SELECT Amount FROM t ORDER BY rowid")]
bad=[(i, w, g) for i, (w, g) in enumerate(zip(want, got)) if g in (None, "") or float(g) != w]
print(json.dumps({"rows": len(got), "bad": [list(map(str, b)) for b in bad]}))
)py";
  for (const std::string& source : {db, csv}) {
    SCOPED_TRACE(source);
    const int32_t folder = MakeFolder(kTopFolderId, "in");
    std::string said;
    const TransferReport r = Import(source, folder, &said);
    const std::vector<std::string> amounts = Column(folder, kFAmount);
    ASSERT_GE(amounts.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(ccTextToNumber(amounts[i]), want[i]) << i << ": " << amounts[i];
    }
    // Numbers of up to 15 digits keep the program's own notation.
    EXPECT_EQ(amounts[5], "-908913.927463");
    EXPECT_EQ(amounts[7], "6.02E+23");
    EXPECT_EQ(amounts[2], "0.30000000000000004");
    EXPECT_EQ(amounts[11], "1.2345678901234566E+17");
    if (source == csv) {
      EXPECT_EQ(r.count, 17);
      EXPECT_EQ(std::vector<std::string>(amounts.begin() + 13, amounts.end()), std::vector<std::string>(4, ""));
      // Python writes -0.0 as "-0.0": a field keeps no sign of zero, and says so.
      EXPECT_NE(said.find("column \"Amount\": 4 values not taken (more digits than a number keeps, kept by a text field "
                          "only: \"9007199254740993\"), 1 negative zero, taken as 0 (\"-0.0\" read as 0), rows 10, 14, "
                          "15 and 2 more rows"),
                std::string::npos)
          << said;
    } else {
      EXPECT_EQ(r.count, 13);
      EXPECT_EQ(said, "");
    }
    // Written out again, every number is the double it came in as.
    QString list;
    for (double w : want) list += QString::number(w, 'g', 17) + " ";
    const std::string back = out_ + "back.db", backCsv = out_ + "back.csv";
    ExportInto(back, "CREATE TABLE t (Name TEXT, Amount REAL)", {kFName, kFAmount}, folder);
    ExportInto(backCsv, nullptr, {kFName, kFAmount}, folder);
    const std::string expected = "{\"rows\": " + std::to_string(amounts.size()) + ", \"bad\": []}\n";
    EXPECT_EQ(Python(check, {QString::fromStdString(back), "sqlite", list}), expected);
    EXPECT_EQ(Python(check, {QString::fromStdString(backCsv), "csv", list}), expected);
  }
}

// A date with a time going into a date field, or a date of two-digit year, is taken and the
// user told what it was read as, the fraction of a second no different from a whole second;
// into a time field the same goes for the date of a date-time. Python writes the file and
// reads the program's export of the records back.
TEST_F(OutsideImportTest, DatesAndTimesThatLoseAPartAreReadAndToldWhatTheyWereReadAs) {
  struct Case {
    const char* text;
    const char* day;   // what the date field holds
    const char* at;    // what the time field holds
    bool dayTold, atTold;
  };
  const Case cases[] = {
      {"2024-12-31", "2024-12-31", "", false, false},
      {"2024-12-31T10:00:00", "2024-12-31", "10:00:00", true, true},
      {"2024-12-31 23:59", "2024-12-31", "23:59:00", true, true},
      {"2024-12-31T23:59:00+05:00", "2024-12-31", "23:59:00", true, true},
      {"2024-12-31T10:00:00Z", "2024-12-31", "10:00:00", true, true},
      {"2024-12-31T10:00:00.250", "2024-12-31", "", true, false},
      {"2024-12-31 00:00:00", "2024-12-31", "00:00:00", false, true},
      {"12/20/44", "1944-12-20", "", true, false},
      {"12/20/2044", "2044-12-20", "", false, false},
      {"Jan 5 29", "2029-01-05", "", true, false},
  };
  std::vector<std::vector<std::string>> rows = {{"Name", "Day", "At"}};
  for (const Case& c : cases) rows.push_back({"n", c.text, c.text});
  const std::string file = out_ + "stamps.csv";
  WriteWithPython(file, rows, "utf-8", ",");
  const DateOrder saved = CurrentDateOrder();
  SetDateOrder(DateOrder::MonthFirst);
  const int32_t folder = MakeFolder(kTopFolderId, "stamps");
  std::string said;
  const TransferReport r = Import(file, folder, &said);
  SetDateOrder(saved);
  EXPECT_EQ(r.count, static_cast<int32_t>(std::size(cases)));
  std::vector<std::string> days, ats;
  std::vector<int64_t> dayRows;
  for (size_t i = 0; i < std::size(cases); ++i) {
    days.push_back(cases[i].day);
    ats.push_back(cases[i].at);
    if (cases[i].dayTold) dayRows.push_back(static_cast<int64_t>(i) + 1);
  }
  EXPECT_EQ(Column(folder, kFDay), days);
  EXPECT_EQ(Column(folder, kFAt), ats);
  ASSERT_EQ(r.issues.size(), 3u);
  EXPECT_EQ(r.issues[1].partLost[0].count, 5);  // the times left out
  EXPECT_EQ(r.issues[1].partLost[2].count, 2);  // the centuries supplied
  EXPECT_EQ(r.issues[1].rowCount, static_cast<int64_t>(dayRows.size()));
  // The dates left out, and the zones (with their dates) left out.
  EXPECT_EQ(r.issues[2].partLost[1].count + r.issues[2].partLost[3].count,
            std::count_if(std::begin(cases), std::end(cases), [](const Case& c) { return c.atTold; }));
  EXPECT_EQ(r.issues[2].partLost[3].count, 2);
  EXPECT_NE(said.find("column \"Day\": 5 dates with a time, taken without it (\"2024-12-31T10:00:00\" read as 2024-12-31), "
                      "2 dates with a two-digit year (\"12/20/44\" read as 1944-12-20), rows 2, 3, 4 and 4 more rows"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("column \"At\": 5 values not taken (no time: \"2024-12-31\"), 3 times with a date, taken without "
                      "it (\"2024-12-31T10:00:00\" read as 10:00:00), 2 times with a time zone, taken without it "
                      "(\"2024-12-31T23:59:00+05:00\" read as 23:59:00)"),
            std::string::npos)
      << said;
  // What the records hold goes out as it reads.
  const std::string back = out_ + "stamps_back.csv";
  ExportInto(back, nullptr, {kFName, kFDay, kFAt}, folder);
  const std::string read = Python("import csv,sys,json\n"
                                  "with open(sys.argv[1],newline='',encoding='utf-8') as f:\n"
                                  "  print(json.dumps([r[1]+'|'+r[2] for r in list(csv.reader(f))[1:]]))\n",
                                  {QString::fromStdString(back)});
  std::string want = "[";
  for (size_t i = 0; i < std::size(cases); ++i)
    want += std::string(i ? ", " : "") + "\"" + cases[i].day + "|" + cases[i].at + "\"";
  EXPECT_EQ(read, want + "]\n");
}

// Every row of a refused value is named: the first few in the message, with how many
// more there are, and every one in the log the user can open, runs of rows as ranges.
TEST_F(OutsideImportTest, AReportNamesEveryRowInTheLogAndTheFirstInTheMessage) {
  std::vector<std::vector<std::string>> rows = {{"Name", "Amount"}};
  const std::vector<int> refused = {2, 4, 5, 6, 9, 10, 12};
  for (int i = 1; i <= 12; ++i)
    rows.push_back({"n", std::find(refused.begin(), refused.end(), i) != refused.end() ? "NA" : std::to_string(i)});
  const std::string file = out_ + "refused.csv";
  WriteWithPython(file, rows, "utf-8", ",");
  struct Lines : LogHost {
    QStringList lines;
    void AddLine(const QString& text, const QString& kind) override { lines << kind + ": " + text; }
    bool IsShown() const override { return true; }
    void Show() override {}
  } log;
  SetLogHost(&log);
  std::string said;
  const TransferReport r = Import(file, MakeFolder(kTopFolderId, "refused"), &said);
  SetLogHost(nullptr);
  EXPECT_EQ(r.issues.at(1).notTaken, 7);
  EXPECT_NE(said.find("column \"Amount\": 7 values not taken (no number: \"NA\"), rows 2, 4, 5 and 4 more rows (all named "
                      "in the log)"),
            std::string::npos)
      << said;
  ASSERT_EQ(log.lines.size(), 1) << log.lines.join("|").toStdString();
  EXPECT_NE(log.lines[0].indexOf("column \"Amount\": 7 values not taken (no number: \"NA\"), rows 2, 4-6, 9, 10, 12\r\n"), -1)
      << log.lines[0].toStdString();
}

}  // namespace
}  // namespace qen::test
