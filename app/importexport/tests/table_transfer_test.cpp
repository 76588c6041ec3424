// External tables: CSV and SQLite files written from records and read back into records,
// every value kind with the code page's special characters and empty values; refused rows
// counted as failed; the data formats file; presets.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <algorithm>
#include <cstring>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include "app/core/property_string.h"
#include "app/engine/record_operations.h"
#include "app/importexport/folder_records.h"
#include "app/importexport/table_external.h"
#include "app/importexport/table_presets.h"
#include "app/importexport/table_transfer.h"
#include "app/importexport/tests/textout_fixture.h"
#include "app/scripts/script_hosts.h"
#include "platform/codepage/codepage.h"
#include "store/include/vaultrin.h"

namespace qen::test {
namespace {

class TableTransferTest : public TextOutTest {
 protected:
  void SetUp() override {
    TextOutTest::SetUp();
    LoadDataFormats();
  }
  // Records with every value kind the form holds; euro sign and curly quotes are the
  // single bytes of code page 1252.
  std::vector<std::vector<std::pair<int32_t, std::string>>> Rows() {
    return {
        {{kFName, "Caf\xE9 \x80 5"}, {kFAmount, "12.5"}, {kFDay, "2024-03-01"}, {kFDone, "1"}, {kFNote, "\x93quoted\x94, \"plain\"\r\nline 2"}},
        {{kFName, "empty rest"}},
        {{kFName, "  blanks  "}, {kFAmount, "-3"}, {kFNote, "a;b|c"}},
    };
  }
  static std::vector<int32_t> Map() { return {kFName, kFAmount, kFDay, kFDone, kFNote}; }

  void Compare(int32_t folderId, const std::vector<std::vector<std::pair<int32_t, std::string>>>& rows) {
    RootRecord f = Folder(folderId);
    ASSERT_EQ(f.recordIds.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      DbRecord back = Record(f.recordIds[i]);
      for (int32_t field : Map()) {
        std::string want;
        for (const auto& [id, v] : rows[i])
          if (id == field) want = v;
        EXPECT_EQ(GetRecordField(back, field), want) << "row " << i << " field " << field;
      }
    }
  }

  // `told`: what the export says of the rows it wrote.
  void RoundTrip(const std::string& file, const std::string& told = "") {
    platform::dialogs::ScriptedAnswers quiet;
    const int32_t from = MakeFolder(kTopFolderId, "from");
    for (const auto& row : Rows()) MakeRecord(from, row);
    std::string error;
    std::unique_ptr<ExternalDatabase> db = OpenExternalDatabase(file, false, error);
    ASSERT_TRUE(db) << error;
    TableTransfer t;
    t.db = db.get();
    t.table = db->Tables().at(0);
    t.fieldMap = Map();
    t.where = std::to_string(from);
    TransferReport out;
    RunExternalTableExport(t, out);
    EXPECT_EQ(out.count, 3);
    EXPECT_EQ(out.failed, 0) << out.lastFailure;
    EXPECT_EQ(db->RowCount(t.table), 3);
    const int32_t into = MakeFolder(kTopFolderId, "into");
    t.where = std::to_string(into);
    TransferReport in;
    RunExternalTableImport(t, in);
    EXPECT_EQ(in.count, 3);
    Compare(into, Rows());
    EXPECT_EQ(out.note, told);
    // The encoding written is told by the window's or the tool's closing message.
    EXPECT_EQ(Texts(quiet), "");
  }
};

TEST_F(TableTransferTest, CsvRoundTripKeepsEveryValue) {
  const std::string csv = out_ + "items.csv";
  QFile f(QString::fromStdString(csv));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("Name,Amount,Day,Done,Note\r\n");
  f.close();
  // A header of ASCII alone tells no encoding: the user is told which the rows went in.
  RoundTrip(csv, "The rows were written to " + csv +
                     " in UTF-8: the file held only ASCII characters before them, which tell no encoding.");
  // The file itself is UTF-8 with quoted fields where needed.
  const std::string text = ReadFile(csv);
  EXPECT_NE(text.find("Caf\xC3\xA9 \xE2\x82\xAC 5"), std::string::npos);
  EXPECT_NE(text.find("\"\xE2\x80\x9Cquoted\xE2\x80\x9D, \"\"plain\"\"\r\nline 2\""), std::string::npos);
}

TEST_F(TableTransferTest, SqliteRoundTripKeepsEveryValueAndRefusedRowsFail) {
  const std::string file = out_ + "items.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE \"it\"\"ems\" (Name TEXT, Amount TEXT, Day TEXT, Done TEXT, Note TEXT);"
                             "CREATE TABLE short (Name TEXT CHECK (length(Name) < 12), Amount TEXT);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  RoundTrip(file);
  // A row the table refuses is counted as failed, never as exported.
  std::string error;
  std::unique_ptr<ExternalDatabase> ext = OpenExternalDatabase(file, false, error);
  TableTransfer t;
  t.db = ext.get();
  t.table = "short";
  t.fieldMap = {kFName, kFAmount};
  t.where = std::to_string(MakeFolder(kTopFolderId, "few"));
  MakeRecord(std::stoi(t.where), {{kFName, "short"}});
  MakeRecord(std::stoi(t.where), {{kFName, "far too long a name"}});
  platform::dialogs::ScriptedAnswers script;
  script.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  TransferReport r;
  RunExternalTableExport(t, r);
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(r.failed, 1);
  EXPECT_EQ(ext->RowCount("short"), 1);
  ASSERT_EQ(script.Log().size(), 1u);
  // Clearing empties the table; a quote in its name changes nothing else.
  ASSERT_TRUE(ext->Clear("it\"ems", error)) << error;
  EXPECT_EQ(ext->RowCount("it\"ems"), 0);
  EXPECT_EQ(ext->RowCount("short"), 1);
}

TEST_F(TableTransferTest, NullValuesLeaveFieldsUnsetAndAreReported) {
  const std::string file = out_ + "nulls.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "CREATE TABLE t (a TEXT, b TEXT); INSERT INTO t VALUES ('x', NULL); INSERT INTO t VALUES (NULL, 'y');",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
  std::string error;
  std::unique_ptr<ExternalDatabase> ext = OpenExternalDatabase(file, false, error);
  TableTransfer t;
  t.db = ext.get();
  t.table = "t";
  t.fieldMap = {kFName, kFNote};
  const int32_t into = MakeFolder(kTopFolderId, "into");
  t.where = std::to_string(into);
  platform::dialogs::ScriptedAnswers script;
  TransferReport r;
  RunExternalTableImport(t, r);
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(r.failureCount, 0);
  EXPECT_TRUE(script.Log().empty());

  Compare(into, {{{kFName, "x"}}, {{kFNote, "y"}}});
}

// A folder's records go out in the folder's order while its list is read a window at a
// time: no read hands over the whole list, so the export's memory does not grow with the
// folder. Records of another form in the folder are passed over.
TEST_F(TableTransferTest, AFolderGoesOutInItsOrderWithoutItsWholeListBeingRead) {
  platform::dialogs::ScriptedAnswers quiet;
  constexpr size_t kWindow = 64;
  FolderRecordList::SetWindowIds(kWindow);
  Engine& e = Eng();
  const int32_t otherForm = e.FormTable[1].id + 1;
  struct Case {
    const char* name;
    int records;
  } cases[] = {
      {"no record", 0},         {"one record", 1},          {"a window less one", 63},
      {"one window", 64},       {"a window and one", 65},   {"many windows", 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t folderId = MakeFolder(kTopFolderId, c.name);
    std::vector<DbRecord> made;
    std::vector<std::string> expected;
    for (int i = 0; i < c.records; ++i) {
      DbRecord r;
      Engine::neInitRecord(r);
      r.folderId = folderId;
      r.formId = i % 7 == 3 ? otherForm : e.FormTable[1].id;
      StoreFieldValue(r, kFName, "r" + std::to_string(i));
      StoreFieldValue(r, kFAmount, std::to_string(i));
      if (r.formId != otherForm) expected.push_back("r" + std::to_string(i));
      made.push_back(std::move(r));
    }
    ASSERT_TRUE(e.neCreateRecordElements(made));
    RootRecord f = Folder(folderId);
    // Filed in an order of their own, not that of their ids.
    for (size_t i = 0; i < made.size(); ++i) f.recordIds.push_back(made[i].id);
    std::reverse(f.recordIds.Edit().begin(), f.recordIds.Edit().end());
    std::reverse(expected.begin(), expected.end());
    ASSERT_TRUE(e.neWriteRoot(folderId, f));
    e.RootCacheIndex.Set(folderId, -1);

    const std::string file = out_ + "window" + std::to_string(c.records) + ".db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (Name TEXT, Amount TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    std::string error;
    std::unique_ptr<ExternalDatabase> ext = OpenExternalDatabase(file, false, error);
    ASSERT_TRUE(ext) << error;
    TableTransfer t;
    t.db = ext.get();
    t.table = "t";
    t.fieldMap = {kFName, kFAmount};
    t.where = std::to_string(folderId);
    TransferReport report;
    ffProTakeLargestElementRead();
    RunExternalTableExport(t, report);
    const uint32_t largest = ffProTakeLargestElementRead();
    ext.reset();
    EXPECT_EQ(report.count, static_cast<int32_t>(expected.size()));
    EXPECT_EQ(report.failed, 0) << report.lastFailure;
    // The head of the folder and each record are read whole; its list never is.
    if (c.records > 1000) {
      EXPECT_LT(largest, 4u * static_cast<uint32_t>(c.records));
    }

    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* rows = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT Name, Amount FROM t ORDER BY rowid", -1, &rows, nullptr), SQLITE_OK);
    std::vector<std::string> names;
    bool amountsMatch = true;
    while (sqlite3_step(rows) == SQLITE_ROW) {
      names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0)));
      amountsMatch = amountsMatch && "r" + std::string(reinterpret_cast<const char*>(sqlite3_column_text(rows, 1))) ==
                                         names.back();
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(amountsMatch);
  }
  FolderRecordList::SetWindowIds(0);
  EXPECT_EQ(Texts(quiet), "");
}

// Records deleted from a folder leave marks on their entries in the file's list until it is
// closed up: its list, read whole or a window at a time (marks the program does not know
// of yet, kept from an earlier session or left by one that stopped), names only the records
// that stay.
TEST_F(TableTransferTest, AFolderListWithEntriesMarkedAsRemovedNamesOnlyTheRecordsThatStay) {
  platform::dialogs::ScriptedAnswers quiet;
  FolderRecordList::SetWindowIds(16);
  Engine& e = Eng();
  const int32_t folderId = MakeFolder(kTopFolderId, "marked");
  std::vector<DbRecord> made(150);
  for (DbRecord& r : made) {
    Engine::neInitRecord(r);
    r.folderId = folderId;
    r.formId = e.FormTable[1].id;
  }
  ASSERT_TRUE(e.neCreateRecordElements(made));
  RootRecord f = Folder(folderId);
  for (const DbRecord& r : made) f.recordIds.push_back(r.id);
  ASSERT_TRUE(e.neWriteRoot(folderId, f));
  e.neLoadRoot(folderId, f, false, true);
  std::vector<int32_t> doomed, stay;
  for (size_t k = 0; k < made.size(); ++k) (k % 13 == 0 || k == 149 ? doomed : stay).push_back(made[k].id);
  ASSERT_EQ(DeleteRecordsPermanently(f, doomed), doomed.size());
  ASSERT_TRUE(e.neSaveRoot(folderId, f));
  ASSERT_GT(e.RootMarkCount(folderId), 0);
  for (const bool known : {true, false}) {
    SCOPED_TRACE(known ? "marks known" : "marks left by a stopped program");
    if (!known) e.RootMarks.clear();
    FolderRecordList list(folderId);
    std::vector<int32_t> all, window;
    while (list.Next(window)) all.insert(all.end(), window.begin(), window.end());
    EXPECT_EQ(all, stay);
  }
  FolderRecordList::SetWindowIds(0);
  EXPECT_EQ(Texts(quiet), "");
}

// The folder's access applies to an export as when the folder is shown: a folder the
// logged-in user may not see gives no row, whether its list is read whole or in windows.
TEST_F(TableTransferTest, AFolderTheUserMayNotSeeExportsNothing) {
  platform::dialogs::ScriptedAnswers quiet;
  Engine& e = Eng();
  struct Case {
    const char* name;
    const char* groupKey;  // the folder's level for the user's group; "" none
    const char* owners;
    size_t window;
    int rows;
  } cases[] = {
      {"closed, no level for the group", "", "", 64, 0},
      {"closed, no level, list read whole", "", "", 0, 0},
      {"closed, read level for the group", "1", "", 64, 100},
      {"closed, the user owns it", "", "1", 64, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e.CurrentUserIndex = -1;
    const int32_t folderId = MakeFolder(kTopFolderId, c.name);
    std::vector<DbRecord> made(100);
    for (size_t i = 0; i < made.size(); ++i) {
      Engine::neInitRecord(made[i]);
      made[i].folderId = folderId;
      made[i].formId = e.FormTable[1].id;
      StoreFieldValue(made[i], kFName, "r" + std::to_string(i));
    }
    ASSERT_TRUE(e.neCreateRecordElements(made));
    RootRecord f = Folder(folderId);
    for (const DbRecord& r : made) f.recordIds.push_back(r.id);
    ParSet(f.props, "!c", "1");
    if (*c.groupKey) ParSet(f.props, "!g4", c.groupKey);
    if (*c.owners) ParSet(f.props, "!o", c.owners);
    ASSERT_TRUE(e.neWriteRoot(folderId, f));
    e.RootCacheIndex.Set(folderId, -1);
    // One user, of a group with no rights of its own, logged in.
    LogInOneUserOfGroup4(0);
    ASSERT_EQ(e.GetFolderAccess(f, -1, 0) >= 1, c.rows > 0);
    FolderRecordList::SetWindowIds(c.window);

    const std::string file = out_ + "access.csv";
    QFile csv(QString::fromStdString(file));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly | QIODevice::Truncate));
    csv.write("Name\r\n");
    csv.close();
    std::string error;
    std::unique_ptr<ExternalDatabase> ext = OpenExternalDatabase(file, false, error);
    ASSERT_TRUE(ext) << error;
    TableTransfer t;
    t.db = ext.get();
    t.table = ext->Tables().at(0);
    t.fieldMap = {kFName};
    t.where = std::to_string(folderId);
    TransferReport report;
    RunExternalTableExport(t, report);
    EXPECT_EQ(report.count, c.rows);
    EXPECT_EQ(ext->RowCount(t.table), c.rows);
  }
  FolderRecordList::SetWindowIds(0);
  e.CurrentUserIndex = -1;
  e.userCount = 0;
  e.groupCount = 0;
  EXPECT_EQ(Texts(quiet), "");
}

TEST_F(TableTransferTest, FilesOfOtherKindsAreRefused) {
  std::string error;
  QFile f(QString::fromStdString(out_ + "fake.db"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("this is not a database at all");
  f.close();
  EXPECT_FALSE(OpenExternalDatabase(out_ + "fake.db", false, error));
  EXPECT_FALSE(OpenExternalDatabase(out_ + "sheet.xls", true, error));
  EXPECT_FALSE(OpenExternalDatabase(out_ + "none.csv", false, error));
}

TEST_F(TableTransferTest, CsvRecordsParseQuotesAndLineBreaks) {
  const std::string text = "a,\"b,\"\"c\"\"\",,\"x\r\ny\"\r\nlast";
  size_t pos = 0;
  std::vector<std::string> fields;
  ASSERT_TRUE(ParseCsvRecord(text, pos, fields));
  EXPECT_EQ(fields, (std::vector<std::string>{"a", "b,\"c\"", "", "x\r\ny"}));
  ASSERT_TRUE(ParseCsvRecord(text, pos, fields));
  EXPECT_EQ(fields, std::vector<std::string>{"last"});
  EXPECT_FALSE(ParseCsvRecord(text, pos, fields));
  EXPECT_EQ(CsvRecordText({std::string("a\"b"), std::nullopt, std::string(""), std::string(" x")}), "\"a\"\"b\",,,\" x\"\r\n");
}

TEST_F(TableTransferTest, DataFormatsComeInGroupsOfFour) {
  std::vector<DataFormat> formats;
  EXPECT_TRUE(ParseDataFormats("A\r\nca\r\n*.aaa\r\n-\r\nB\r\ncb\r\n*.bbb\r\nignored\r\n", formats));
  ASSERT_EQ(formats.size(), 2u);
  EXPECT_EQ(formats[1].connect, "cb");
  EXPECT_FALSE(ParseDataFormats("A\r\nca\r\n", formats));
  // The shipped file names the SQLite and CSV formats; endings compare without case.
  EXPECT_EQ(ConnectForFile("/x/Y.DB"), "sqlite");
  EXPECT_EQ(ConnectForFile("/x/y.csv"), "csv");
  EXPECT_NE(DataFormatFilter().find("(*.csv)|*.csv"), std::string::npos);
  EXPECT_TRUE(TextOutRecords().ids.empty());
}

TEST_F(TableTransferTest, PresetsAreFoundByIdAndDeletedOnlyInTheirDirection) {
  DatabaseHead& h = Eng().HeadData;
  const auto preset = [](const char* id, const char* import, const char* name) {
    std::string p;
    ParSet(p, "isimport", import);
    ParSet(p, "id", id);
    ParSet(p, "name", name);
    return p;
  };
  h.presetCount = 4;
  h.presets[0] = preset("5", "True", "in");
  h.presets[1] = preset("6", "true", "lower case is export");
  h.presets[2] = preset("5", "False", "same id");
  h.presets[3] = preset("7", "-1", "out");
  EXPECT_EQ(FindImExPreset(5), 0);
  EXPECT_EQ(FindImExPreset(-1), -1);
  // No import preset but the first: deleting export presets 6 and 7 leaves the others.
  platform::dialogs::ScriptedAnswers script;
  script.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  h.presetCount = 1;
  EXPECT_EQ(ChooseImExPreset(false, 42), 42);
  ASSERT_EQ(script.Log().size(), 1u);
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

// The recordset a script reaches while an export runs it: reading, editing and adding
// rows of CSV and SQLite tables.
TEST_F(TableTransferTest, TheScriptRecordsetReadsEditsAndAddsRows) {
  const std::string file = out_ + "rs.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "CREATE TABLE t (a TEXT, b TEXT); INSERT INTO t VALUES ('x', '1'); INSERT INTO t VALUES ('y', '2');",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
  const std::string csv = out_ + "rs.csv";
  QFile f(QString::fromStdString(csv));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("a,b\r\nx,1\r\ny,2\r\n");
  f.close();
  for (const std::string& path : {file, csv}) {
    std::string error;
    std::unique_ptr<ExternalDatabase> ext = OpenExternalDatabase(path, false, error);
    ASSERT_TRUE(ext) << error;
    const std::string table = ext->Tables()[0];
    OpenTableRecordset(ext.get(), table);
    ExternalRecordset* rs = SHosts().externalRecordset();
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->fieldCount(), 2);
    rs->moveFirst();
    rs->moveNext();
    EXPECT_EQ(rs->getField(0).value_or("?"), "y");
    rs->edit();
    rs->setField(1, "\x80 20", false, 0);
    rs->update();
    rs->addNew();
    rs->setField(0, "z", false, 0);
    rs->update();
    CloseTableRecordset();
    EXPECT_EQ(SHosts().externalRecordset(), nullptr);
    std::vector<std::string> seen;
    ext->ReadRows(table, [&seen](const std::vector<ExternalValue>& r) {
      seen.push_back(r[0].value_or("-") + "|" + r[1].value_or(""));
      return true;
    }, error);
    EXPECT_EQ(seen, (std::vector<std::string>{"x|1", "y|\x80 20", "z|"})) << path;
  }
}

// Runs Python with the script and its arguments; its standard output.
std::string RunPython(const std::string& script, const QStringList& args) {
  QProcess p;
  p.start("python3", QStringList{"-c", QString::fromStdString(script)} + args);
  EXPECT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  return p.readAllStandardOutput().toStdString();
}

// A script edits the row it stands on, also in an SQLite table with an index, where
// SQLite could walk the index and count the rows in another order than they were read.
TEST_F(TableTransferTest, EditingARowOfAnIndexedSqliteTableChangesThatRow) {
  const std::string file = out_ + "indexed.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_exec(db,
               "CREATE TABLE t (a TEXT, b TEXT); CREATE INDEX ib ON t(b);"
               "INSERT INTO t VALUES ('x', '2'); INSERT INTO t VALUES ('y', '1'); INSERT INTO t VALUES ('z', '0');",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
  std::string error;
  std::unique_ptr<ExternalDatabase> ext = OpenExternalDatabase(file, false, error);
  ASSERT_TRUE(ext) << error;
  OpenTableRecordset(ext.get(), "t");
  ExternalRecordset* rs = SHosts().externalRecordset();
  ASSERT_NE(rs, nullptr);
  rs->moveFirst();
  const std::string first = rs->getField(0).value_or("?");
  rs->edit();
  rs->setField(1, "edited", false, 0);
  rs->update();
  CloseTableRecordset();
  ext.reset();
  const std::string rows = RunPython(
      "import sqlite3,sys\n"
      "for a, b in sqlite3.connect(sys.argv[1]).execute('SELECT a, b FROM t ORDER BY a'):\n"
      "    print(a + '|' + b)\n",
      {QString::fromStdString(file)});
  EXPECT_EQ(first, "x");
  EXPECT_EQ(rows, "x|edited\ny|1\nz|0\n");
}

// A script that edits one row of a UTF-8 CSV file leaves the other rows as the file held
// them: characters the database's code page cannot hold, values past the last column and
// values longer than an import takes all stay; Python's csv module reads them back.
TEST_F(TableTransferTest, EditingOneRowOfACsvFileLeavesTheOtherRowsAsTheyWere) {
  const std::string csv = out_ + "keep.csv";
  const std::string longValue(40000, 'L');
  QFile f(QString::fromStdString(csv));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(("Name,Town\r\n\xE5\xBC\xA0\xE4\xBC\x9F,\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0\r\n"
           "Smith, John,Leeds\r\nBo,x\r\n" + longValue + ",y\r\n").c_str());
  f.close();
  std::string error;
  std::unique_ptr<ExternalDatabase> ext = OpenExternalDatabase(csv, false, error);
  ASSERT_TRUE(ext) << error;
  ext->SetValueLimit(32000);
  const std::string table = ext->Tables()[0];
  OpenTableRecordset(ext.get(), table);
  ExternalRecordset* rs = SHosts().externalRecordset();
  ASSERT_NE(rs, nullptr);
  rs->moveFirst();
  rs->moveNext();
  rs->moveNext();
  ASSERT_EQ(rs->getField(0).value_or("?"), "Bo");
  rs->edit();
  rs->setField(1, "York", false, 0);
  rs->update();
  CloseTableRecordset();
  const std::string rows = RunPython(
      "import csv,sys\n"
      "for r in csv.reader(open(sys.argv[1], encoding='utf-8', newline='')):\n"
      "    print('|'.join(v if len(v) < 100 else 'L*%d' % len(v) for v in r))\n",
      {QString::fromStdString(csv)});
  EXPECT_EQ(rows, "Name|Town\n\u5F20\u4F1F|\u041C\u043E\u0441\u043A\u0432\u0430\nSmith| John|Leeds\nBo|York\nL*40000|y\n");
}


// Rows are added to a file Python's csv module began, in the file's own encoding and
// separator, and with its decimal mark: Python reads every row back in the one encoding,
// and the program's own import gives back every value.
TEST_F(TableTransferTest, RowsAddedToAFileKeepItsEncodingSeparatorAndDecimalMark) {
  struct Case {
    const char* encoding;
    const char* delimiter;
    const char* ending;
    const char* firstAmount;  // as the file's writer put it
    std::vector<std::string> amounts;  // as Python reads our rows' amounts
  };
  const Case cases[] = {
      {"utf-8", ",", "csv", "1.5", {"1.234", "0.125", "-0.75", "1234"}},
      {"utf-8", ";", "csv", "1,5", {"1,234", "0,125", "-0,75", "1234"}},
      {"cp1252", ",", "csv", "1.5", {"1.234", "0.125", "-0.75", "1234"}},
      {"cp1252", ";", "csv", "1,5", {"1,234", "0,125", "-0,75", "1234"}},
      {"cp1252", "\t", "txt", "1.5", {"1.234", "0.125", "-0.75", "1234"}},
  };
  const std::vector<std::string> names = {"Hauptstra\xDF" "e 1", "Caf\xE9, \"zum\" Eck", "a;b", "\x80 5"};
  const std::vector<std::string> stored = {"1.234", "0.125", "-0.75", "1234"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.encoding) + " " + (c.delimiter[0] == '\t' ? "tab" : c.delimiter));
    const std::string file = out_ + "append." + c.ending;
    QFile::remove(QString::fromStdString(file));
    RunPython("import csv,sys\n"
              "with open(sys.argv[1],'w',newline='',encoding=sys.argv[2]) as f:\n"
              "  w=csv.writer(f,delimiter=sys.argv[3])\n"
              "  w.writerow(['Name','Amount','Day','Note'])\n"
              "  w.writerow(['Hauptstra\\u00dfe',sys.argv[4],'2018-02-12','first'])\n",
              {QString::fromStdString(file), c.encoding, c.delimiter, c.firstAmount});
    platform::dialogs::ScriptedAnswers quiet;
    const int32_t from = MakeFolder(kTopFolderId, "from");
    for (size_t i = 0; i < names.size(); ++i)
      MakeRecord(from, {{kFName, names[i]}, {kFAmount, stored[i]}, {kFDay, "2018-02-12"}});
    std::string error;
    std::unique_ptr<ExternalDatabase> db = OpenExternalDatabase(file, false, error);
    ASSERT_TRUE(db) << error;
    EXPECT_EQ(ExportTo(db.get(), db->Tables().at(0), {kFName, kFAmount, kFDay, kFNote}, from).count, 4);
    // Python reads the whole file in the file's encoding: every row has four cells.
    const std::string read = RunPython(
        "import csv,sys,json\n"
        "with open(sys.argv[1],newline='',encoding=sys.argv[2]) as f:\n"
        "  rows=list(csv.reader(f,delimiter=sys.argv[3]))\n"
        "sys.stdout.write(json.dumps(rows))\n",
        {QString::fromStdString(file), c.encoding, c.delimiter});
    const QJsonArray rows = QJsonDocument::fromJson(QByteArray::fromStdString(read)).array();
    ASSERT_EQ(rows.size(), 6) << read;
    for (const QJsonValue& row : rows) EXPECT_EQ(row.toArray().size(), 4) << read;
    EXPECT_EQ(rows[1].toArray()[0].toString(), QString::fromUtf8("Hauptstra\xC3\x9F" "e"));
    for (size_t i = 0; i < names.size(); ++i) {
      const QJsonArray row = rows[static_cast<int>(i) + 2].toArray();
      EXPECT_EQ(row[0].toString(), platform::codepage::CodePage::Get(1252).ToQString(names[i]));
      EXPECT_EQ(row[1].toString().toStdString(), c.amounts[i]);
      EXPECT_EQ(row[2].toString(), "2018-02-12");
    }
    // The program's own import reads all of it back as it was.
    const int32_t into = MakeFolder(kTopFolderId, "into");
    TableTransfer t;
    t.db = db.get();
    t.table = db->Tables().at(0);
    t.fieldMap = {kFName, kFAmount, kFDay, kFNote};
    t.where = std::to_string(into);
    TransferReport in;
    RunExternalTableImport(t, in);
    EXPECT_EQ(in.count, 5);
    std::vector<std::string> gotNames, gotAmounts;
    for (int32_t id : Folder(into).recordIds) {
      gotNames.push_back(GetRecordField(Record(id), kFName));
      gotAmounts.push_back(GetRecordField(Record(id), kFAmount));
    }
    std::vector<std::string> wantNames = {"Hauptstra\xDF" "e"};
    wantNames.insert(wantNames.end(), names.begin(), names.end());
    EXPECT_EQ(gotNames, wantNames);
    std::vector<std::string> wantAmounts = {"1.5"};
    wantAmounts.insert(wantAmounts.end(), stored.begin(), stored.end());
    EXPECT_EQ(gotAmounts, wantAmounts);
    EXPECT_EQ(Texts(quiet), "");
  }
}

// What SQLite holds after an export, as Python's sqlite3 reads it: an empty text is '',
// not NULL (a NOT NULL column takes the row); an empty number is NULL; a BLOB column gets
// a BLOB; a field the record does not hold is NULL.
TEST_F(TableTransferTest, SqliteKeepsEmptyTextsAndBlobsAsTheyAre) {
  const std::string file = out_ + "typed.db";
  MakeSqlite(file, "CREATE TABLE t (Name TEXT NOT NULL, Amount REAL, Note BLOB, Day); CREATE TABLE n (Name INTEGER);");
  platform::dialogs::ScriptedAnswers quiet;
  const int32_t from = MakeFolder(kTopFolderId, "from");
  MakeRecord(from, {{kFAmount, "2.5"}, {kFNote, "Stra\xDF" "e"}});
  MakeRecord(from, {{kFName, "Ann"}, {kFDay, "2024-01-02"}});
  std::string error;
  std::unique_ptr<ExternalDatabase> ext = OpenExternalDatabase(file, false, error);
  ASSERT_TRUE(ext) << error;
  const TransferReport r = ExportTo(ext.get(), "t", {kFName, kFAmount, kFNote, kFDay}, from);
  EXPECT_EQ(r.count, 2) << r.lastFailure;
  EXPECT_EQ(r.failed, 0);
  ext.reset();
  const std::string read = RunPython(
      "import sqlite3,sys,json\n"
      "c=sqlite3.connect(sys.argv[1])\n"
      "rows=c.execute('SELECT typeof(Name),Name,typeof(Amount),typeof(Note),typeof(Day),Day FROM t ORDER BY rowid')"
      ".fetchall()\n"
      "blob=c.execute('SELECT Note FROM t WHERE rowid=1').fetchone()[0]\n"
      "sys.stdout.write(json.dumps([list(r) for r in rows]+[blob.decode('utf-8')]))\n",
      {QString::fromStdString(file)});
  EXPECT_EQ(read, "[[\"text\", \"\", \"real\", \"blob\", \"null\", null], [\"text\", \"Ann\", \"null\", \"null\", \"text\", "
                  "\"2024-01-02\"], \"Stra\\u00dfe\"]");
  EXPECT_EQ(Texts(quiet), "");

  // A whole number of 64 bits goes into a numeric column exactly; a number no double is
  // would be rounded by the table, so its row is refused and told.
  const int32_t big = MakeFolder(kTopFolderId, "big");
  MakeRecord(big, {{kFName, "9223372036854775807"}});
  MakeRecord(big, {{kFName, "4111111111111111.3"}});
  ext = OpenExternalDatabase(file, false, error);
  ASSERT_TRUE(ext) << error;
  quiet.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  const TransferReport n = ExportTo(ext.get(), "n", {kFName}, big);
  EXPECT_EQ(n.count, 1);
  EXPECT_EQ(n.failed, 1);
  EXPECT_NE(n.lastFailure.find("4111111111111111.3 has more digits than the column's numbers keep"), std::string::npos)
      << n.lastFailure;
  ext.reset();
  EXPECT_EQ(RunPython("import sqlite3,sys\n"
                      "print(sqlite3.connect(sys.argv[1]).execute('SELECT typeof(Name), Name FROM n').fetchall())\n",
                      {QString::fromStdString(file)}),
            "[('integer', 9223372036854775807)]\n");
}


// Stored numbers go into a REAL column as the doubles their texts mean: Python reads every
// one back equal to the float of the text the record holds (SQLite's own reading of such a
// text is a unit in the last place off for a few in ten thousand, -908913.927463 among them).
TEST_F(TableTransferTest, StoredNumbersGoIntoRealColumnsAsTheDoublesTheyMean) {
  const std::string file = out_ + "reals.db";
  MakeSqlite(file, "CREATE TABLE t (Name TEXT, Amount REAL, Count INTEGER, Plain NUMERIC)");
  platform::dialogs::ScriptedAnswers quiet;
  const int32_t from = MakeFolder(kTopFolderId, "from");
  std::vector<std::string> stored = {"-908913.927463", "-422814.877794", "-161045.616532", "817693.268247",
                                     "-398970.919081", "0.30000000000000004", "1.2345678901234566E+17", "2.5", "-7",
                                     "6.02E+23", "1E-05", "123456789012345", "0.1"};
  std::mt19937 random(65);
  std::uniform_int_distribution<int64_t> micros(-999999999999, 999999999999);
  for (int i = 0; i < 3000; ++i) {
    const int64_t m = micros(random);
    char text[40];
    std::snprintf(text, sizeof text, "%s%lld.%06lld", m < 0 ? "-" : "", static_cast<long long>(std::llabs(m) / 1000000),
                  static_cast<long long>(std::llabs(m) % 1000000));
    stored.push_back(text);
  }
  std::vector<DbRecord> made;
  for (const std::string& v : stored) {
    DbRecord r;
    Engine::neInitRecord(r);
    r.folderId = from;
    r.formId = Eng().FormTable[1].id;
    StoreFieldValue(r, kFName, v);
    StoreFieldValue(r, kFAmount, v);
    made.push_back(std::move(r));
  }
  ASSERT_TRUE(Eng().neCreateRecordElements(made));
  RootRecord f = Folder(from);
  for (const DbRecord& r : made) f.recordIds.push_back(r.id);
  ASSERT_TRUE(Eng().neWriteRoot(from, f));
  Eng().RootCacheIndex.Set(from, -1);
  std::string error;
  std::unique_ptr<ExternalDatabase> ext = OpenExternalDatabase(file, false, error);
  ASSERT_TRUE(ext) << error;
  // The number field into a REAL column; the same texts of the text field into an INTEGER
  // and a NUMERIC column, which keep whole numbers as integers.
  const TransferReport r = ExportTo(ext.get(), "t", {kFName, kFAmount, kFName, kFName}, from);
  EXPECT_EQ(r.count, static_cast<int32_t>(stored.size()));
  EXPECT_EQ(r.failed, 0) << r.lastFailure;
  ext.reset();
  EXPECT_EQ(RunPython("import sqlite3,sys\n"
                      "rows=sqlite3.connect(sys.argv[1]).execute('SELECT Name,Amount,Count,Plain FROM t ORDER BY rowid')\n"
                      "bad=[r for r in rows if any(float(r[0])!=v for v in r[1:]) or type(r[1]) is not float]\n"
                      "print(len(bad), bad[:5])\n",
                      {QString::fromStdString(file)}),
            "0 []\n");
  EXPECT_EQ(RunPython("import sqlite3,sys\n"
                      "print(sqlite3.connect(sys.argv[1]).execute(\"SELECT typeof(Count),typeof(Plain) FROM t WHERE "
                      "Name='-7'\").fetchall())\n",
                      {QString::fromStdString(file)}),
            "[('integer', 'integer')]\n");
  EXPECT_EQ(Texts(quiet), "");
}

// A table's NULLs and empty texts come back as they were after an import and an export
// into a table of the same shape: Python's sqlite3 compares every cell, its type with it.
// Python's csv reads both as empty in a CSV file, as the export writes them.
TEST_F(TableTransferTest, NoValueAndAnEmptyTextSurviveARoundTrip) {
  Add(16, kElText, "Data", {{"ttype", "0"}});
  const char* shape = "CREATE TABLE t (Name TEXT, Amount REAL, Day TEXT, Done INTEGER, Note TEXT NOT NULL, Data BLOB)";
  const std::string source = out_ + "holes.db", back = out_ + "holes_back.db";
  MakeSqlite(source, (std::string(shape) + ";"
                      "INSERT INTO t VALUES ('a', 1.5, '2024-01-02', 1, 'x', x'414243');"
                      "INSERT INTO t VALUES (NULL, NULL, NULL, NULL, '', NULL);"
                      "INSERT INTO t VALUES ('', 2, '2024-03-04', 1, 'y', x'');"
                      "INSERT INTO t VALUES (NULL, -0.5, NULL, 1, '', CAST('Stra\xC3\x9F" "e' AS BLOB));"
                      "INSERT INTO t VALUES ('', NULL, '', NULL, 'z', NULL);")
                         .c_str());
  MakeSqlite(back, shape);
  const std::vector<int32_t> map = {kFName, kFAmount, kFDay, kFDone, kFNote, 16};
  platform::dialogs::ScriptedAnswers quiet;
  std::string error;
  std::unique_ptr<ExternalDatabase> in = OpenExternalDatabase(source, false, error);
  ASSERT_TRUE(in) << error;
  const int32_t folder = MakeFolder(kTopFolderId, "holes");
  TableTransfer t;
  t.db = in.get();
  t.table = "t";
  t.fieldMap = map;
  t.where = std::to_string(folder);
  TransferReport r;
  RunExternalTableImport(t, r);
  EXPECT_EQ(r.count, 5);
  std::unique_ptr<ExternalDatabase> out = OpenExternalDatabase(back, false, error);
  ASSERT_TRUE(out) << error;
  EXPECT_EQ(ExportTo(out.get(), "t", map, folder).failed, 0);
  in.reset();
  out.reset();
  EXPECT_EQ(RunPython("import sqlite3,sys\n"
                      "q='SELECT '+','.join('typeof(%s),%s' % (c,c) for c in ['Name','Amount','Day','Done','Note','Data'])+"
                      "' FROM t ORDER BY rowid'\n"
                      "a=sqlite3.connect(sys.argv[1]).execute(q).fetchall()\n"
                      "b=sqlite3.connect(sys.argv[2]).execute(q).fetchall()\n"
                      "print(len(a), len(b), [(i, x, y) for i, (x, y) in enumerate(zip(a, b)) if x != y])\n",
                      {QString::fromStdString(source), QString::fromStdString(back)}),
            "5 5 []\n");
  EXPECT_EQ(Texts(quiet), "");
}

// Rows added to a CSV file end their lines as the file does, follow a last row that has
// no line end on a line of their own, and go in the file's encoding; a file of ASCII
// alone tells none, and the user is told the rows went in UTF-8 (and of any other file, the
// encoding it has). Python reads each file.
TEST_F(TableTransferTest, RowsAddedToACsvFileKeepItsLineEndsAndSayWhichEncoding) {
  struct Case {
    const char* name;
    const char* bytes;      // the file before
    const char* lineEnd;
    const char* encoding;   // as Python reads the whole file
    bool told;              // the encoding was chosen and said
  };
  const Case cases[] = {
      {"LF", "Name,Note\nfirst,1\n", "\n", "utf-8", true},
      {"CR LF", "Name,Note\r\nfirst,1\r\n", "\r\n", "utf-8", true},
      {"CR", "Name,Note\rfirst,1\r", "\r", "utf-8", true},
      {"LF, no end on the last row", "Name,Note\n\"first\nline\",1", "\n", "utf-8", true},
      {"header alone, LF", "Name,Note\n", "\n", "utf-8", true},
      {"Windows-1252 row, LF", "Name,Note\nM\xFCller,1\n", "\n", "cp1252", false},
      {"UTF-8 row, CR LF", "Name,Note\r\nM\xC3\xBCller,1\r\n", "\r\n", "utf-8", false},
  };
  const int32_t from = MakeFolder(kTopFolderId, "from");
  MakeRecord(from, {{kFName, "Caf\xE9"}, {kFNote, "two\r\nlines"}});
  MakeRecord(from, {{kFName, "plain"}, {kFNote, "2"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = out_ + "ends.csv";
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.bytes);
    f.close();
    platform::dialogs::ScriptedAnswers quiet;
    quiet.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
    std::string error;
    std::unique_ptr<ExternalDatabase> db = OpenExternalDatabase(file, false, error);
    ASSERT_TRUE(db) << error;
    const TransferReport r = ExportTo(db.get(), db->Tables().at(0), {kFName, kFNote}, from);
    db.reset();
    EXPECT_EQ(r.count, 2);
    // The encoding written is always told; that it was chosen, only when it was.
    EXPECT_NE(r.note.find(std::string(" in ") + (std::string(c.encoding) == "cp1252" ? "Windows-1252" : "UTF-8")),
              std::string::npos)
        << r.note;
    EXPECT_EQ(r.note.find("the file held only ASCII characters") != std::string::npos, c.told) << r.note;
    EXPECT_EQ(Texts(quiet), "");
    // Every line end of the file outside quotes is the file's own.
    const std::string text = ReadFile(file);
    const std::string added = text.substr(std::strlen(c.bytes));
    const std::string caf = std::string(c.encoding) == "cp1252" ? "Caf\xE9" : "Caf\xC3\xA9";
    const std::string firstEnd = std::string(c.bytes).back() == '1' ? c.lineEnd : "";
    EXPECT_EQ(added, firstEnd + caf + ",\"two\r\nlines\"" + c.lineEnd + "plain,2" + c.lineEnd);
    const std::string read = RunPython(
        "import csv,sys,json\n"
        "with open(sys.argv[1],newline='',encoding=sys.argv[2]) as f:\n"
        "  print(json.dumps(list(csv.reader(f))))\n",
        {QString::fromStdString(file), c.encoding});
    const QJsonArray rows = QJsonDocument::fromJson(QByteArray::fromStdString(read)).array();
    const int had = std::strchr(c.bytes, ',') != std::strrchr(c.bytes, ',') ? 2 : 1;  // the header, and a row
    ASSERT_EQ(rows.size(), had + 2) << read;
    EXPECT_EQ(rows[had].toArray()[0].toString(), QString::fromUtf8("Caf\xC3\xA9")) << read;
    EXPECT_EQ(rows[had].toArray()[1].toString(), "two\r\nlines") << read;
    EXPECT_EQ(rows[had + 1].toArray()[1].toString(), "2") << read;
  }
}

}  // namespace
}  // namespace qen::test
