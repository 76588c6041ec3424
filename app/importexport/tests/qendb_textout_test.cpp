// The headless commands: `qendb export` through a template and `qendb import-table` of a
// CSV file, on a database written by the engine.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "app/importexport/tests/textout_fixture.h"

namespace qen::test {
namespace {

class QendbTextOutTest : public TextOutTest {
 protected:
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
  said = Run({"export", db, "--template", "List", "--out", QString::fromStdString(out), "--folder", QString::number(folder)},
             &code);
  EXPECT_EQ(ReadFile(out), "[Anna \xE2\x82\xAC;Bo;Cy \xE2\x82\xAC;Di;]");
  said = Run({"import-table", db, "--folder", "1", "--form", "1", "missing.xls"}, &code);
  EXPECT_EQ(code, 1) << said;
}

}  // namespace
}  // namespace qen::test
