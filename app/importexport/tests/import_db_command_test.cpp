// qendb import-db, run as a process: the sample database imported into a new one, whole
// and by kinds, with its argument errors.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "app/engine/tests/engine_fixture.h"

namespace qen::test {
namespace {

int Qendb(const QStringList& args, QString* out = nullptr) {
  QProcess p;
  QStringList all{"--program-folder", QString::fromStdString(SourceRoot())};
  all += args;
  p.start(QStringLiteral(QENDB_EXE), all);
  p.closeWriteChannel();
  EXPECT_TRUE(p.waitForFinished(60000));
  if (out != nullptr) *out = QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

TEST(ImportDbCommand, TheSampleArrivesWholeOrByKinds) {
  QTemporaryDir dir;
  const QString sample = dir.filePath("sample.qen");
  const QString whole = dir.filePath("whole.qen");
  const QString forms = dir.filePath("forms.qen");
  ASSERT_EQ(Qendb({"create-sample", sample}), 0);
  ASSERT_EQ(Qendb({"create", whole}), 0);
  ASSERT_EQ(Qendb({"create", forms}), 0);
  QString out;
  ASSERT_EQ(Qendb({"import-db", whole, sample}, &out), 0) << out.toStdString();
  EXPECT_TRUE(out.contains("records 360")) << out.toStdString();
  QString dump;
  ASSERT_EQ(Qendb({"dump", whole, "folders"}, &dump), 0);
  EXPECT_TRUE(dump.contains("name \"Guests\"")) << dump.toStdString();
  EXPECT_TRUE(dump.contains("name \"Regulars\""));

  ASSERT_EQ(Qendb({"import-db", forms, sample, "--what", "forms"}, &out), 0) << out.toStdString();
  EXPECT_TRUE(out.contains("records 0")) << out.toStdString();
  ASSERT_EQ(Qendb({"dump", forms, "folders"}, &dump), 0);
  EXPECT_FALSE(dump.contains("Guests"));

  EXPECT_EQ(Qendb({"import-db", forms, sample, "--what", "everything"}), 2);
  EXPECT_EQ(Qendb({"import-db", forms}), 2);
  EXPECT_EQ(Qendb({"import-db", forms, forms}), 2);
  EXPECT_EQ(Qendb({"import-db", forms, dir.filePath("missing.qen")}, &out), 1);
}

// The sample a new user opens first reads as a guest house's own: its forms are the
// guests' and the rooms', and the room kinds offered are those its records use.
TEST(ImportDbCommand, TheSampleHoldsOnlyItsOwnFormsAndTheRoomKindsItsRecordsUse) {
  QTemporaryDir dir;
  const QString sample = dir.filePath("sample.qen");
  ASSERT_EQ(Qendb({"create-sample", sample}), 0);
  QString forms;
  ASSERT_EQ(Qendb({"dump", sample, "forms"}, &forms), 0);
  EXPECT_TRUE(forms.contains("forms: 2")) << forms.toStdString();
  EXPECT_TRUE(forms.contains("name: \"Guest\""));
  EXPECT_TRUE(forms.contains("name: \"Room\""));
  EXPECT_FALSE(forms.contains("New Form"));
  EXPECT_FALSE(forms.contains("Value A"));
  EXPECT_TRUE(forms.contains("liststr\\x07Single\\x0D\\x0ADouble\\x0D\\x0ASuite\\x0D\\x0AFamily")) << forms.toStdString();
}

}  // namespace
}  // namespace qen::test
