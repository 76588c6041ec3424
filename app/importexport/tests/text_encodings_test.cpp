// CSV files in every encoding a user's file comes in, made and read back by Python's csv and
// codecs (independent readers and writers): each is read as what it is and the encoding
// taken is told; rows added to a file, or written into it anew, keep its encoding, its
// byte-order mark and its line ends. A file with a byte its encoding does not allow is not
// read as another encoding: the value is named and the rest of the file kept as it is.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include "app/importexport/csv_table.h"
#include "app/importexport/table_external.h"
#include "app/importexport/table_transfer.h"
#include "app/importexport/tests/textout_fixture.h"
#include "platform/codepage/codepage.h"

namespace qen::test {
namespace {

class TextEncodingsTest : public TextOutTest {
 protected:
  void SetUp() override {
    TextOutTest::SetUp();
    LoadDataFormats();
  }
  void TearDown() override {
    platform::codepage::SetCurrentCodePage(1252);
    TextOutTest::TearDown();
  }
  static std::string Python(const std::string& script, const QStringList& args) {
    QProcess p;
    p.start("python3", QStringList{"-c", QString::fromStdString(script)} + args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().toStdString();
  }
  // The file's rows as Python's csv module reads it in that encoding (JSON), and whether the
  // file starts with the mark of it and holds no other.
  static QJsonArray ReadWithPython(const std::string& file, const std::string& encoding, const std::string& mark) {
    const std::string out = Python(
        "import csv,sys,json,codecs\n"
        "raw=open(sys.argv[1],'rb').read()\n"
        "mark=bytes.fromhex(sys.argv[3])\n"
        "assert raw.startswith(mark), raw[:4]\n"
        "text=raw[len(mark):].decode(sys.argv[2])\n"
        "assert '\\ufeff' not in text\n"
        "print(json.dumps(list(csv.reader(text.splitlines(True)))))\n",
        {QString::fromStdString(file), QString::fromStdString(encoding), QString::fromStdString(mark)});
    return QJsonDocument::fromJson(QByteArray::fromStdString(out)).array();
  }
  static std::vector<std::string> Column(int32_t folder, int32_t field) {
    std::vector<std::string> out;
    for (int32_t id : Folder(folder).recordIds) out.push_back(GetRecordField(Record(id), field));
    return out;
  }
};

// One table of encodings by roads: Python writes a file of two rows in the encoding (with
// CR LF line ends, as its csv module does), the import reads it, an export adds the records
// to it, and an export that clears the table writes it anew. Python reads each result in
// the encoding, the mark at its start and nowhere else, and compares it cell by cell.
TEST_F(TextEncodingsTest, EveryEncodingIsReadAsWhatItIsAndKeptByWhatIsWritten) {
  struct Case {
    const char* python;  // Python's codec of the text after the mark
    const char* mark;    // the file's first bytes, in hex
    const char* told;    // the encoding said
    int codePage;        // the database's
  };
  const Case cases[] = {
      {"utf-8", "", "UTF-8", 1252},
      {"utf-8", "efbbbf", "UTF-8 with a byte-order mark", 1252},
      {"utf-16-le", "fffe", "UTF-16 LE with a byte-order mark", 1252},
      {"utf-16-be", "feff", "UTF-16 BE with a byte-order mark", 1252},
      {"cp1252", "", "Windows-1252", 1252},
      {"cp1250", "", "Windows-1250", 1250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.python + std::string(" ") + c.mark);
    platform::codepage::SetCurrentCodePage(c.codePage);
    const platform::codepage::CodePage& page = platform::codepage::Current();
    // Letters both pages hold, and a quoted line break.
    const QString zoe = QString::fromUtf8("Zo\xC3\xAB M\xC3\xBCller"), far = QString::fromUtf8("\xE2\x82\xAC 5");
    const std::string file = out_ + "people.csv";
    // (The letters go to Python as escapes: its arguments are read in the locale's set.)
    Python("import csv,io,sys\n"
           "s=io.StringIO(newline='')\n"
           "csv.writer(s).writerows([['Name','Note'],['Zo\\u00eb M\\u00fcller','two\\r\\nlines'],['\\u20ac 5','x']])\n"
           "open(sys.argv[1],'wb').write(bytes.fromhex(sys.argv[3]) + s.getvalue().encode(sys.argv[2]))\n",
           {QString::fromStdString(file), c.python, c.mark});
    // Import.
    const int32_t folder = MakeFolder(kTopFolderId, "in");
    std::string error;
    std::unique_ptr<ExternalDatabase> db = OpenExternalDatabase(file, false, error);
    ASSERT_TRUE(db) << error;
    platform::dialogs::ScriptedAnswers quiet;
    TableTransfer t;
    t.db = db.get();
    t.table = db->Tables().at(0);
    TransferReport in;
    t.fieldMap = MatchColumnsToFields(Eng().FormTable[1], db->Columns(t.table), in.unmapped);
    t.where = std::to_string(folder);
    RunExternalTableImport(t, in);
    EXPECT_EQ(in.count, 2);
    EXPECT_EQ(in.ValuesChanged(), 0) << DescribeImportIssues(in);
    EXPECT_EQ(in.note, std::string("The file was read as ") + c.told + ".");
    EXPECT_EQ(Column(folder, kFName), (std::vector<std::string>{page.FromQString(zoe), page.FromQString(far)}));
    EXPECT_EQ(Column(folder, kFNote), (std::vector<std::string>{"two\r\nlines", "x"}));
    EXPECT_EQ(Texts(quiet), "");
    // Append: the two records again after the rows.
    const TransferReport added = ExportTo(db.get(), t.table, {kFName, kFNote}, folder);
    EXPECT_EQ(added.count, 2);
    EXPECT_EQ(added.note, "The rows were written to " + page.FromUtf8(file) + " in " + c.told + ", the file's encoding.");
    const auto row = [](const QJsonArray& rows, int k) {
      return std::vector<QString>{rows[k].toArray()[0].toString(), rows[k].toArray()[1].toString()};
    };
    QJsonArray rows = ReadWithPython(file, c.python, c.mark);
    ASSERT_EQ(rows.size(), 5) << ReadFile(file);
    for (int k : {1, 3}) EXPECT_EQ(row(rows, k), (std::vector<QString>{zoe, "two\r\nlines"}));
    for (int k : {2, 4}) EXPECT_EQ(row(rows, k), (std::vector<QString>{far, "x"}));
    // Every line end is CR LF, as the file's own.
    const QString whole = QString::fromStdString(
        Python("import sys\nprint(repr(open(sys.argv[1],'rb').read()[len(bytes.fromhex(sys.argv[3])):]"
               ".decode(sys.argv[2]).replace('\\r\\n','')))",
               {QString::fromStdString(file), c.python, c.mark}));
    EXPECT_FALSE(whole.contains("\\r") || whole.contains("\\n")) << whole.toStdString();
    // Export anew: the table cleared and written, in the file's encoding still.
    t.clear = true;
    t.where = std::to_string(folder);
    TransferReport anew;
    RunExternalTableExport(t, anew);
    EXPECT_EQ(anew.count, 2);
    rows = ReadWithPython(file, c.python, c.mark);
    ASSERT_EQ(rows.size(), 3) << ReadFile(file);
    EXPECT_EQ(row(rows, 0), (std::vector<QString>{"Name", "Note"}));
    EXPECT_EQ(row(rows, 1), (std::vector<QString>{zoe, "two\r\nlines"}));
    EXPECT_EQ(row(rows, 2), (std::vector<QString>{far, "x"}));
    EXPECT_EQ(Texts(quiet), "");
  }
}

// A UTF-8 file with one stray byte of Windows-1252 (as a program writes a value into a
// file of another's): the file is still read as UTF-8, the value of the stray byte is
// named with its row, and every other value comes in as it is.
TEST_F(TextEncodingsTest, AStrayByteInAUtf8FileIsToldWithItsRowAndTheRestKept) {
  const std::string file = out_ + "stray.csv";
  Python("import sys\n"
         "rows=['Name,Note','Zo\\u00eb,1','Andr\\u00e9,2','J\\u00fcrgen,3']\n"
         "data='\\r\\n'.join(rows).encode('utf-8') + b'\\r\\nRen' + 'é'.encode('cp1252') + b',4\\r\\n'\n"
         "open(sys.argv[1],'wb').write(data)\n",
         {QString::fromStdString(file)});
  const int32_t folder = MakeFolder(kTopFolderId, "stray");
  std::string error;
  std::unique_ptr<ExternalDatabase> db = OpenExternalDatabase(file, false, error);
  ASSERT_TRUE(db) << error;
  platform::dialogs::ScriptedAnswers quiet;
  quiet.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  TableTransfer t;
  t.db = db.get();
  t.table = db->Tables().at(0);
  TransferReport in;
  t.fieldMap = MatchColumnsToFields(Eng().FormTable[1], db->Columns(t.table), in.unmapped);
  t.where = std::to_string(folder);
  RunExternalTableImport(t, in);
  EXPECT_EQ(in.count, 4);
  EXPECT_EQ(Column(folder, kFName), (std::vector<std::string>{"Zo\xEB", "Andr\xE9", "J\xFCrgen", "Ren\xE9"}));
  EXPECT_EQ(in.note, "The file was read as UTF-8.");
  ASSERT_EQ(in.issues.size(), 2u);
  EXPECT_EQ(in.issues[0].broken, 1);
  EXPECT_EQ(in.issues[0].rows, (std::vector<int64_t>{4}));
  const std::string said = Texts(quiet);
  EXPECT_NE(said.find("column \"Name\": 1 value with bytes the file's encoding does not allow, the rest kept (\"Ren\xC3\xA9\"), "
                      "row 4"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("The file was read as UTF-8."), std::string::npos) << said;
}

// How the first bytes of a file decide its encoding.
TEST(TextFileEncodings, TheFirstBytesDecide) {
  struct Case {
    std::string head;
    TextFileEncoding::Kind kind;
    bool bom;
  } cases[] = {
      {"Name\r\nZo\xC3\xAB\r\n", TextFileEncoding::kUtf8, false},
      {"\xEF\xBB\xBFName", TextFileEncoding::kUtf8, true},
      {std::string("\xFF\xFEN\0a\0", 6), TextFileEncoding::kUtf16LE, true},
      {std::string("\xFE\xFF\0N\0a", 6), TextFileEncoding::kUtf16BE, true},
      {std::string("N\0a\0m\0e\0", 8), TextFileEncoding::kUtf16LE, false},
      {std::string("\0N\0a\0m\0e", 8), TextFileEncoding::kUtf16BE, false},
      {"Name\r\nZo\xEB\r\n", TextFileEncoding::kCodePage, false},
      // More UTF-8 sequences than bytes that break it: a stray byte in a UTF-8 file.
      {"Zo\xC3\xAB,J\xC3\xBCrgen,Ren\xE9", TextFileEncoding::kUtf8, false},
      // One letter in UTF-8 and one stray byte: still a UTF-8 file.
      {"Name\r\nZo\xC3\xAB\r\nCaf\xE9\r\n", TextFileEncoding::kUtf8, false},
      {"Name\r\nZo\xEB\r\nCaf\xE9\r\n", TextFileEncoding::kCodePage, false},
      // A sequence cut at the end of the first megabyte is no break.
      {"Name,Zo\xC3", TextFileEncoding::kUtf8, false},
  };
  for (const Case& c : cases) {
    const TextFileEncoding e = DetectTextEncoding(c.head, false, 1250);
    EXPECT_EQ(e.kind, c.kind) << c.head;
    EXPECT_EQ(e.bom, c.bom) << c.head;
    if (c.kind == TextFileEncoding::kCodePage) {
      EXPECT_EQ(e.codePage, 1250);
    }
  }
}

}  // namespace
}  // namespace qen::test
