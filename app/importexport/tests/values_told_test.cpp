// Values cross over as what they are or the user is told: numbers go into an SQLite column
// of no declared type as numbers (Python's sqlite3 reads their type back), whole numbers as
// digits; the smallest doubles and negative zeros are kept or told; each refused value of
// a column gives its own reason; a refused export row names its record; a table whose name
// holds letters the code page lacks is read.
#include <gtest/gtest.h>

#include <QProcess>

#include "app/importexport/outside_values.h"
#include "app/importexport/table_external.h"
#include "app/importexport/table_transfer.h"
#include "app/importexport/tests/textout_fixture.h"
#include "app/core/conversions/number_text.h"

namespace qen::test {
namespace {

class ValuesToldTest : public TextOutTest {
 protected:
  void SetUp() override {
    TextOutTest::SetUp();
    LoadDataFormats();
  }
  static std::string Python(const std::string& script, const QStringList& args) {
    QProcess p;
    p.start("python3", QStringList{"-c", QString::fromStdString(script)} + args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().toStdString();
  }
  TransferReport Import(const std::string& file, int32_t folder, std::string& said, const std::string& table = "") {
    std::string error;
    std::unique_ptr<ExternalDatabase> db = OpenExternalDatabase(file, false, error);
    EXPECT_TRUE(db) << error;
    TransferReport r;
    if (!db) return r;
    platform::dialogs::ScriptedAnswers quiet;
    quiet.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
    TableTransfer t;
    t.db = db.get();
    t.table = table.empty() ? db->Tables().at(0) : table;
    t.fieldMap = MatchColumnsToFields(Eng().FormTable[1], db->Columns(t.table), r.unmapped);
    t.where = std::to_string(folder);
    RunExternalTableImport(t, r);
    said = Texts(quiet);
    return r;
  }
  static std::vector<std::string> Column(int32_t folder, int32_t field) {
    std::vector<std::string> out;
    for (int32_t id : Folder(folder).recordIds) out.push_back(GetRecordField(Record(id), field));
    return out;
  }
};

// Python writes the numbers; they come into a number field and go out into an SQLite table
// whose columns have no declared type: SQLite keeps each as the INTEGER or REAL it is
// (a query for 0.1 finds it), a text field's digits stay a text, and a CSV file gets the
// 16 digits of a card number as digits.
TEST_F(ValuesToldTest, NumbersGoOutAsNumbersAndWholeNumbersAsDigits) {
  const std::string csv = out_ + "amounts.csv";
  Python("import csv,sys\n"
         "with open(sys.argv[1],'w',newline='') as f:\n"
         "  csv.writer(f).writerows([['Name','Amount'],['a','0.1'],['b','4111111111111111'],['c','-3'],['d','2.5e-7'],"
         "['007','1e15']])\n",
         {QString::fromStdString(csv)});
  const int32_t folder = MakeFolder(kTopFolderId, "amounts");
  std::string said;
  const TransferReport in = Import(csv, folder, said);
  EXPECT_EQ(in.count, 5);
  EXPECT_EQ(said, "");
  EXPECT_EQ(Column(folder, kFAmount),
            (std::vector<std::string>{"0.1", "4111111111111111", "-3", "2.5E-07", "1000000000000000"}));

  const std::string db = out_ + "untyped.db";
  MakeSqlite(db, "CREATE TABLE t (Name, Amount)");
  std::string error;
  std::unique_ptr<ExternalDatabase> table = OpenExternalDatabase(db, false, error);
  ASSERT_TRUE(table) << error;
  const TransferReport out = ExportTo(table.get(), "t", {kFName, kFAmount}, folder);
  EXPECT_EQ(out.count, 5);
  EXPECT_EQ(out.failed, 0) << out.lastFailure;
  table.reset();
  EXPECT_EQ(Python("import sqlite3,sys\n"
                   "c=sqlite3.connect(sys.argv[1])\n"
                   "for r in c.execute('SELECT typeof(Name), Name, typeof(Amount), Amount FROM t ORDER BY rowid'): print(*r)\n"
                   "print(c.execute('SELECT count(*) FROM t WHERE Amount = 0.1').fetchone()[0])\n",
                   {QString::fromStdString(db)}),
            "text a real 0.1\n"
            "text b integer 4111111111111111\n"
            "text c integer -3\n"
            "text d real 2.5e-07\n"
            "text 007 integer 1000000000000000\n"
            "1\n");

  const std::string back = out_ + "back.csv";
  Python("import sys\nopen(sys.argv[1],'w').write('Name,Amount\\n')\n", {QString::fromStdString(back)});
  table = OpenExternalDatabase(back, false, error);
  ASSERT_TRUE(table) << error;
  EXPECT_EQ(ExportTo(table.get(), table->Tables().at(0), {kFName, kFAmount}, folder).count, 5);
  table.reset();
  EXPECT_EQ(Python("import csv,sys\n"
                   "print([r[1] for r in list(csv.reader(open(sys.argv[1],newline='')))[1:]])\n",
                   {QString::fromStdString(back)}),
            "['0.1', '4111111111111111', '-3', '2.5E-07', '1000000000000000']\n");
}

// The smallest doubles are numbers like any other; a zero with a minus is taken as 0 and
// said; each value not taken is counted under its own reason.
TEST_F(ValuesToldTest, SmallNumbersAndNegativeZerosAreKeptOrToldAndEachRefusalHasItsReason) {
  const std::string csv = out_ + "small.csv";
  Python("import csv,sys\n"
         "with open(sys.argv[1],'w',newline='') as f:\n"
         "  csv.writer(f).writerows([['Name','Amount'],['a',repr(5e-324)],['b','2.2250738585072014e-308'],"
         "['c','-0'],['d',' -0 '],['e',repr(-0.0)],['f','abc'],['g','12345678901234.5678'],['h','1e-400'],['i','xyz']])\n",
         {QString::fromStdString(csv)});
  const int32_t folder = MakeFolder(kTopFolderId, "small");
  std::string said;
  const TransferReport r = Import(csv, folder, said);
  EXPECT_EQ(r.count, 9);
  const std::vector<std::string> amounts = Column(folder, kFAmount);
  ASSERT_EQ(amounts.size(), 9u);
  EXPECT_EQ(ccTextToNumber(amounts[0]), 5e-324) << amounts[0];
  EXPECT_EQ(ccTextToNumber(amounts[1]), 2.2250738585072014e-308) << amounts[1];
  EXPECT_EQ(std::vector<std::string>(amounts.begin() + 2, amounts.end()),
            (std::vector<std::string>{"0", "0", "0", "", "", "", ""}));
  ASSERT_EQ(r.issues.size(), 2u);
  const ColumnIssues& c = r.issues[1];
  EXPECT_EQ(c.partLost[static_cast<size_t>(OutsidePartLost::kNegativeZero) - 1].count, 3);
  EXPECT_EQ(c.notTaken, 4);
  EXPECT_NE(said.find("column \"Amount\": 4 values not taken (3 no number: \"abc\"; 1 more digits than a number keeps, "
                      "kept by a text field only: \"12345678901234.5678\"), 3 negative zeros, taken as 0 (\"-0\" read as "
                      "0), rows 3, 4, 5 and 4 more rows"),
            std::string::npos)
      << said;
}

// A row the table refuses names its record; a table whose name holds a letter the code page
// lacks is listed with "?" for it and read whole.
TEST_F(ValuesToldTest, ARefusedRowNamesItsRecordAndATableOfAnyNameIsRead) {
  const int32_t folder = MakeFolder(kTopFolderId, "rooms");
  MakeRecord(folder, {{kFName, "Ada"}, {kFAmount, "3"}});
  const int32_t lacking = MakeRecord(folder, {{kFName, "Bo"}});
  const std::string db = out_ + "strict.db";
  MakeSqlite(db, "CREATE TABLE t (Name TEXT NOT NULL, Amount NUMERIC NOT NULL)");
  std::string error;
  std::unique_ptr<ExternalDatabase> table = OpenExternalDatabase(db, false, error);
  ASSERT_TRUE(table) << error;
  platform::dialogs::ScriptedAnswers quiet;
  quiet.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  const TransferReport out = ExportTo(table.get(), "t", {kFName, kFAmount}, folder);
  EXPECT_EQ(out.count, 1);
  EXPECT_EQ(out.failed, 1);
  EXPECT_EQ(out.lastFailure.rfind("record " + std::to_string(lacking) + ": NOT NULL constraint failed: t.Amount", 0), 0u)
      << out.lastFailure;
  EXPECT_NE(Texts(quiet).find("record " + std::to_string(lacking)), std::string::npos) << Texts(quiet);
  table.reset();

  const std::string named = out_ + "named.db";
  Python("import sqlite3,sys\n"
         "c=sqlite3.connect(sys.argv[1])\n"
         "c.execute('CREATE TABLE \"G\\u00e4ste \\u0141\\u00f3d\\u017a\" (Name TEXT)')\n"
         "c.executemany('INSERT INTO \"G\\u00e4ste \\u0141\\u00f3d\\u017a\" VALUES (?)', [('Zo\\u00eb',), ('Jan',)])\n"
         "c.commit()\n",
         {QString::fromStdString(named)});
  table = OpenExternalDatabase(named, false, error);
  ASSERT_TRUE(table) << error;
  EXPECT_EQ(table->Tables(), (std::vector<std::string>{"G\xE4ste ?\xF3" "d?"}));
  EXPECT_EQ(table->Columns("G\xE4ste ?\xF3" "d?"), (std::vector<std::string>{"Name"}));
  table.reset();
  const int32_t into = MakeFolder(kTopFolderId, "guests");
  std::string said;
  const TransferReport in = Import(named, into, said);
  EXPECT_EQ(in.count, 2) << in.lastFailure << said;
  EXPECT_EQ(Column(into, kFName), (std::vector<std::string>{"Zo\xEB", "Jan"}));
}

}  // namespace
}  // namespace qen::test
