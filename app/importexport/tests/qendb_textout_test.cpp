// The headless commands: `qendb export` through a template and `qendb import-table` of a
// CSV file, on a database written by the engine.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <sqlite3.h>
#include <zip.h>

#include "app/importexport/tests/textout_fixture.h"

namespace qen::test {
namespace {

class QendbTextOutTest : public TextOutTest {
 protected:
  // A new folder under the top folder of the closed database, made by the tool.
  int32_t MakeFolderAfterClose(const QString& db, const char* name) {
    int code = -1;
    const std::string said = Run({"new-folder", db, "3", name}, &code);
    EXPECT_EQ(code, 0) << said;
    return static_cast<int32_t>(std::strtol(said.c_str(), nullptr, 10));
  }
  std::string Run(QStringList args, int* code = nullptr) {
    QProcess p;
    p.start(QStringLiteral(QENDB_EXE), QStringList{"--program-folder", QString::fromStdString(SourceRoot())} + args);
    EXPECT_TRUE(p.waitForFinished(60000));
    if (code) *code = p.exitCode();
    return (p.readAllStandardOutput() + p.readAllStandardError()).toStdString();
  }
};

TEST_F(QendbTextOutTest, ExportAndImportTableRunWithoutWindows) {
  Engine& e = Eng();
  e.FormTable[1].id = 1;
  e.HeadData.formCount = 1;
  const int32_t folder = MakeFolder(kTopFolderId, "people");
  MakeRecord(folder, {{kFName, "Anna \x80"}});
  MakeRecord(folder, {{kFName, "Bo"}});
  FormTextTemplate t = Template(kTextOutText, {"[", "[Name];", "]"});
  UserForm& f = e.FormTable[1];
  f.textTemplates[static_cast<size_t>(f.textTemplateCount - 1)] = t;
  f.textTemplates[static_cast<size_t>(f.textTemplateCount - 1)].name = "List";
  // The areas are bracket-free texts: "[" alone stays as it is.
  ASSERT_TRUE(e.neSaveAll());
  const QString db = QString::fromStdString(path_);
  e.CloseStoreFile();

  int code = -1;
  const std::string out = out_ + "list.txt";
  std::string said = Run({"export", db, "--template", "List", "--out", QString::fromStdString(out), "--folder",
                          QString::number(folder)},
                         &code);
  EXPECT_EQ(code, 0) << said;
  EXPECT_EQ(ReadFile(out), "[Anna \xE2\x82\xAC;Bo;]");
  said = Run({"export", db, "--template", "Nope", "--out", QString::fromStdString(out)}, &code);
  EXPECT_EQ(code, 1) << said;

  QFile csv(QString::fromStdString(out_ + "in.csv"));
  ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
  csv.write("name,unknown column\r\nCy \xE2\x82\xAC,x\r\nDi,y\r\n");
  csv.close();
  said = Run({"import-table", db, "--folder", QString::number(folder), "--form", "1", QString::fromStdString(out_ + "in.csv")},
             &code);
  EXPECT_EQ(code, 0) << said;
  EXPECT_NE(said.find("2 records imported"), std::string::npos) << said;
  // The column no field takes is named, not dropped unsaid.
  EXPECT_NE(said.find("column \"unknown column\": matches no field of the form, not imported"), std::string::npos) << said;
  // Two columns named like one field: the first fills it, the second is named, and no
  // value of the first is overwritten unsaid.
  ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
  csv.write("Name,name\r\nFirst,Second\r\n");
  csv.close();
  const int32_t twice = MakeFolderAfterClose(db, "twice");
  said = Run({"import-table", db, "--folder", QString::number(twice), "--form", "1", QString::fromStdString(out_ + "in.csv")},
             &code);
  EXPECT_EQ(code, 0) << said;
  EXPECT_NE(said.find("column \"name\": an earlier column of the same name fills its field, not imported"),
            std::string::npos)
      << said;
  said = Run({"dump", db, "records", QString::number(twice)}, &code);
  EXPECT_NE(said.find("= \"First\""), std::string::npos) << said;
  EXPECT_EQ(said.find("Second"), std::string::npos) << said;
  said = Run({"export", db, "--template", "List", "--out", QString::fromStdString(out), "--folder", QString::number(folder)},
             &code);
  EXPECT_EQ(ReadFile(out), "[Anna \xE2\x82\xAC;Bo;Cy \xE2\x82\xAC;Di;]");
  said = Run({"import-table", db, "--folder", "1", "--form", "1", "missing.xls"}, &code);
  EXPECT_EQ(code, 1) << said;
}

// A script run headless reads a document's text as the program does.
TEST_F(QendbTextOutTest, RunReadsTheTextOfADocument) {
  ASSERT_TRUE(Eng().neSaveAll());
  const QString db = QString::fromStdString(path_);
  Eng().CloseStoreFile();
  const std::string odt = out_ + "letter.odt";
  int zipError = 0;
  zip_t* z = zip_open(odt.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zipError);
  ASSERT_NE(z, nullptr);
  static const char kMime[] = "application/vnd.oasis.opendocument.text";
  static const char kContent[] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">"
      "<office:body><office:text><text:p>Dear guest</text:p></office:text></office:body></office:document-content>";
  zip_file_add(z, "mimetype", zip_source_buffer(z, kMime, sizeof kMime - 1, 0), 0);
  zip_file_add(z, "content.xml", zip_source_buffer(z, kContent, sizeof kContent - 1, 0), 0);
  ASSERT_EQ(zip_close(z), 0);
  int code = -1;
  const std::string said = Run({"run", db, QString::fromStdString("special|get_doc_content|" + odt)}, &code);
  EXPECT_EQ(code, 0) << said;
  EXPECT_NE(said.find("result: Dear guest"), std::string::npos) << said;
  EXPECT_EQ(said.find("not available"), std::string::npos) << said;
}

TEST_F(QendbTextOutTest, ImportTableFindsOddTableNamesAndBothRefuseWhatIsNoFolder) {
  Engine& e = Eng();
  e.FormTable[1].id = 1;
  e.HeadData.formCount = 1;
  // A label named like the field, with a higher id, takes nothing.
  Add(40, kElLabel, "Amount", {});
  const int32_t folder = MakeFolder(kTopFolderId, "people");
  const int32_t record = MakeRecord(folder, {{kFName, "Anna"}});
  FormTextTemplate t = Template(kTextOutText, {"", "[Name]=[Amount];", ""});
  UserForm& f = e.FormTable[1];
  f.textTemplates[static_cast<size_t>(f.textTemplateCount - 1)] = t;
  f.textTemplates[static_cast<size_t>(f.textTemplateCount - 1)].name = "List";
  ASSERT_TRUE(e.neSaveAll());
  const QString db = QString::fromStdString(path_);
  e.CloseStoreFile();

  const std::string file = out_ + "lands.db";
  sqlite3* s = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &s), SQLITE_OK);
  sqlite3_exec(s,
               "CREATE TABLE other (x TEXT);"
               "CREATE TABLE \"L\xC3\xA4nder \"\"all\"\"\" (Name TEXT, Amount TEXT);"
               "INSERT INTO \"L\xC3\xA4nder \"\"all\"\"\" VALUES ('Bo', '2'), ('Cy', 'NA');",
               nullptr, nullptr, nullptr);
  sqlite3_close(s);
  int code = -1;
  for (const QString& where : {QString::number(record), QStringLiteral("1"), QStringLiteral("99999")}) {
    const std::string said = Run({"import-table", db, "--folder", where, "--form", "1", "--table",
                                  QString::fromUtf8("L\xC3\xA4nder \"all\""), QString::fromStdString(file)},
                                 &code);
    EXPECT_EQ(code, 1) << said;
    EXPECT_NE(said.find("is no folder"), std::string::npos) << said;
    // The text output too: a record read as a folder is no damage of a sound file.
    const std::string told =
        Run({"export", db, "--template", "List", "--out", QString::fromStdString(out_ + "none.txt"), "--folder", where},
            &code);
    EXPECT_EQ(code, 1) << told;
    EXPECT_NE(told.find(where.toStdString() + " is no folder"), std::string::npos) << told;
    EXPECT_EQ(told.find("damaged"), std::string::npos) << told;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(out_ + "none.txt")));
  }
  std::string said = Run({"import-table", db, "--folder", QString::number(folder), "--form", "1", "--table",
                          QString::fromUtf8("L\xC3\xA4nder \"all\""), QString::fromStdString(file)},
                         &code);
  // One value was not taken: the import tells which and does not call itself a success.
  EXPECT_EQ(code, 1) << said;
  EXPECT_NE(said.find("2 records imported"), std::string::npos) << said;
  EXPECT_NE(said.find("column \"Amount\": 1 value not taken (no number: \"NA\"), row 2"), std::string::npos) << said;
  said = Run({"import-table", db, "--folder", QString::number(folder), "--form", "1", "--table", "nope",
              QString::fromStdString(file)},
             &code);
  EXPECT_EQ(code, 1) << said;
  EXPECT_NE(said.find("no table named nope"), std::string::npos) << said;
  const std::string out = out_ + "list.txt";
  said = Run({"export", db, "--template", "List", "--out", QString::fromStdString(out), "--folder", QString::number(folder)},
             &code);
  EXPECT_EQ(ReadFile(out), "Anna=;Bo=2;Cy=;");
}

// Cells with commas, quotes and line breaks, as a public data set holds them, go out
// through `qendb export-table` quoted: Python's csv reads every row with its four cells and
// the values as they were; `qendb import-table` reads them back, dates in the order the
// user gives.
TEST_F(QendbTextOutTest, ExportTableQuotesCellsThatPythonReadsBackWhole) {
  Engine& e = Eng();
  e.FormTable[1].id = 1;
  e.HeadData.formCount = 1;
  const int32_t folder = MakeFolder(kTopFolderId, "places");
  const std::vector<std::string> names = {"Smith, John", "the \"Old\" Mill", "two\r\nlines", "plain", " padded "};
  for (const std::string& n : names) MakeRecord(folder, {{kFName, n}, {kFAmount, "1.5"}, {kFNote, n + ", too"}});
  ASSERT_TRUE(e.neSaveAll());
  const QString db = QString::fromStdString(path_);
  e.CloseStoreFile();
  const std::string csv = out_ + "places.csv";
  QFile f(QString::fromStdString(csv));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("Name,Amount,Day,Note\r\n");
  f.close();
  int code = -1;
  std::string said = Run({"export-table", db, "--folder", QString::number(folder), "--form", "1", QString::fromStdString(csv)},
                         &code);
  EXPECT_EQ(code, 0) << said;
  EXPECT_NE(said.find("5 rows written"), std::string::npos) << said;
  QProcess py;
  py.start("python3", {"-c",
                       "import csv,sys,json\n"
                       "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8')))\n"
                       "sys.stdout.write(json.dumps(rows))\n",
                       QString::fromStdString(csv)});
  ASSERT_TRUE(py.waitForFinished(30000));
  const std::string rows = py.readAllStandardOutput().toStdString();
  EXPECT_EQ(rows,
            "[[\"Name\", \"Amount\", \"Day\", \"Note\"], [\"Smith, John\", \"1.5\", \"\", \"Smith, John, too\"], "
            "[\"the \\\"Old\\\" Mill\", \"1.5\", \"\", \"the \\\"Old\\\" Mill, too\"], "
            "[\"two\\r\\nlines\", \"1.5\", \"\", \"two\\r\\nlines, too\"], [\"plain\", \"1.5\", \"\", \"plain, too\"], "
            "[\" padded \", \"1.5\", \"\", \" padded , too\"]]");

  // Dates nothing in the file decides: told and not imported, or read as the user says.
  QFile dates(QString::fromStdString(out_ + "dates.csv"));
  ASSERT_TRUE(dates.open(QIODevice::WriteOnly));
  dates.write("Name,Day\r\nx,12.02.2018\r\n");
  dates.close();
  const QString datesFile = QString::fromStdString(out_ + "dates.csv");
  said = Run({"import-table", db, "--folder", QString::number(folder), "--form", "1", datesFile}, &code);
  EXPECT_EQ(code, 1) << said;
  EXPECT_NE(said.find("can be read day first or month first"), std::string::npos) << said;
  EXPECT_NE(said.find("0 records imported"), std::string::npos) << said;
  said = Run({"import-table", db, "--folder", QString::number(folder), "--form", "1", "--dates", "mdy", datesFile}, &code);
  EXPECT_EQ(code, 0) << said;
  said = Run({"dump", db, "records", QString::number(folder)}, &code);
  EXPECT_NE(said.find("2018-12-02"), std::string::npos) << said;
}

// export-table into a file that is not there makes it as the window's export does: a CSV
// file with a column for each field of the form, read back by Python's csv. A new SQLite
// file is not made (a table would have to be made up); the message says so, names the file
// in the terminal's characters (UTF-8 here) and leaves no file behind.
TEST_F(QendbTextOutTest, ExportTableIntoANewFileMakesItAsTheWindowDoes) {
  Engine& e = Eng();
  e.FormTable[1].id = 1;
  e.HeadData.formCount = 1;
  const int32_t folder = MakeFolder(kTopFolderId, "guests");
  MakeRecord(folder, {{kFName, "Zo\xEB"}, {kFAmount, "2"}});  // "Zoë" in the code page
  MakeRecord(folder, {{kFName, "Bo \x80"}, {kFAmount, "3"}});
  ASSERT_TRUE(e.neSaveAll());
  const QString db = QString::fromStdString(path_);
  e.CloseStoreFile();
  const QString csv = QString::fromStdString(out_) + QString::fromUtf8("neue G\xC3\xA4ste.csv");
  int code = -1;
  std::string said = Run({"export-table", db, "--folder", QString::number(folder), "--form", "1", csv}, &code);
  EXPECT_EQ(code, 0) << said;
  EXPECT_NE(said.find("2 rows written"), std::string::npos) << said;
  // The encoding written is told, as the window's closing message tells it.
  EXPECT_NE(said.find(" in UTF-8"), std::string::npos) << said;
  QProcess py;
  py.start("python3", {"-c",
                       "import csv,sys\n"
                       "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8')))\n"
                       "h=rows[0]\n"
                       "sys.stdout.write(repr([h[:2]]+[[r[h.index('Name')],r[h.index('Amount')]] for r in rows[1:]]))\n",
                       csv});
  ASSERT_TRUE(py.waitForFinished(30000));
  EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()),
            QString::fromUtf8("[['Name', 'Amount'], ['Zo\xC3\xAB', '2'], ['Bo \xE2\x82\xAC', '3']]"))
      << py.readAllStandardError().toStdString();

  const QString sqlite = QString::fromStdString(out_) + QString::fromUtf8("neue G\xC3\xA4ste.db");
  said = Run({"export-table", db, "--folder", QString::number(folder), "--form", "1", sqlite}, &code);
  EXPECT_EQ(code, 1) << said;
  EXPECT_NE(said.find("cannot open " + sqlite.toStdString()), std::string::npos) << said;
  EXPECT_NE(said.find("makes a new CSV file"), std::string::npos) << said;
  EXPECT_FALSE(QFile::exists(sqlite));
  // A file to read that is not there is named as typed, not as bytes of the code page.
  const QString missing = QString::fromStdString(out_) + QString::fromUtf8("fehlt \xC3\x9C.csv");
  said = Run({"import-table", db, "--folder", QString::number(folder), "--form", "1", missing}, &code);
  EXPECT_EQ(code, 1) << said;
  EXPECT_NE(said.find("cannot open " + missing.toStdString()), std::string::npos) << said;
}

}  // namespace
}  // namespace qen::test
