// qendb generate, run as a process: a new database of many records spread over new
// folders, each record whole and listed by its folder.
#include <QProcess>
#include <QRegularExpression>

#include <filesystem>
#include <set>

#include "app/engine/tests/engine_fixture.h"

namespace qen::test {
namespace {

class GenerateCommandTest : public EngineTest {
 protected:
  int Run(const QStringList& args, QString* out = nullptr) {
    QProcess p;
    // Beside this test program, wherever it is started from.
    const QString program = QString::fromStdString((std::filesystem::read_symlink("/proc/self/exe").parent_path() / "qendb").string());
    QStringList all{"--program-folder", QString::fromStdString(SourceRoot())};
    all += args;
    p.start(program, all);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    if (out != nullptr) *out = QString::fromUtf8(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }
};

TEST_F(GenerateCommandTest, RecordsAreSpreadOverTheNewFoldersWithEveryField) {
  const QString file = QString::fromStdString(Path("gen.qen"));
  QString out;
  ASSERT_EQ(Run({"generate", file, "--records", "61", "--folders", "3", "--fields", "4"}, &out), 0);
  const QRegularExpressionMatch folders = QRegularExpression("folders (\\d+) (\\d+) (\\d+)\\n").match(out);
  ASSERT_TRUE(folders.hasMatch()) << out.toStdString();
  EXPECT_TRUE(out.contains("fields 1 2 3 4\n")) << out.toStdString();

  std::set<QString> seen;
  const int perFolder[] = {20, 20, 21};
  for (int k = 0; k < 3; ++k) {
    QString dump;
    ASSERT_EQ(Run({"dump", file, "records", folders.captured(k + 1)}, &dump), 0);
    const QRegularExpression record("^record (\\d+) folder " + folders.captured(k + 1) + " form 1 fields 5$",
                                    QRegularExpression::MultilineOption);
    int n = 0;
    for (auto it = record.globalMatch(dump); it.hasNext(); ++n) seen.insert(it.next().captured(1));
    EXPECT_EQ(n, perFolder[k]) << dump.toStdString();
    // Field 2 holds numbers, the others words that end with their field's number.
    EXPECT_EQ(dump.count(QRegularExpression("^  2 = \"\\d+\"$", QRegularExpression::MultilineOption)), n);
    EXPECT_EQ(dump.count(QRegularExpression("^  4 = \"[A-Za-z]{8} 3\"$", QRegularExpression::MultilineOption)), n);
  }
  EXPECT_EQ(seen.size(), 61u);

  // An existing file is never overwritten; bad arguments are refused before anything.
  EXPECT_EQ(Run({"generate", file, "--records", "5"}), 1);
  const QString other = QString::fromStdString(Path("other.qen"));
  for (const QStringList& bad : {QStringList{"generate", other}, QStringList{"generate", other, "--records", "x"},
                                 QStringList{"generate", other, "--records", "5", "--folders", "0"},
                                 QStringList{"generate", other, "--records", "5", "--fields"},
                                 QStringList{"generate", other, "--records", "5", "--colour", "2"}}) {
    EXPECT_EQ(Run(bad), 2) << bad.join(' ').toStdString();
  }
  EXPECT_FALSE(std::filesystem::exists(other.toStdString()));
}

}  // namespace
}  // namespace qen::test
