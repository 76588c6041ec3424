// The record and folder commands of qendb, run as a process against a new database: what
// the folder dumps show and what each record names must agree.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <filesystem>

#include "app/engine/tests/engine_fixture.h"
#include "store/include/vaultrin.h"

namespace qen::test {
namespace {

class RecordCommandsTest : public EngineTest {
 protected:
  int Run(const QStringList& args, QString* out = nullptr) {
    QProcess p;
    const QString program = QStringLiteral(QENDB_EXE);
    QStringList all{"--program-folder", QString::fromStdString(SourceRoot())};
    all += args;
    p.start(program, all);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    if (out != nullptr) *out = QString::fromUtf8(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }
  // Runs a command that prints one new id.
  QString NewId(const QStringList& args) {
    QString out;
    EXPECT_EQ(Run(args, &out), 0) << args.join(' ').toStdString();
    return out.trimmed();
  }
  // The "records" line of the folder in the folder dump.
  QString RecordsOf(const QString& dump, const QString& folder) {
    const QRegularExpression re("^folder " + folder + " [^\\n]*\\n  sub-folders[^\\n]*\\n  records([^\\n]*)$",
                                QRegularExpression::MultilineOption);
    return re.match(dump).captured(1).trimmed();
  }
};

TEST_F(RecordCommandsTest, MovedRecordsShowInBothFolderDumpsAndInTheRecords) {
  const QString file = QString::fromStdString(Path("ops.qen"));
  ASSERT_EQ(Run({"create", file}), 0);
  const QString s = NewId({"new-folder", file, "3", "S"});
  const QString t = NewId({"new-folder", file, "3", "T"});
  QStringList records;
  for (int i = 0; i < 3; ++i) records << NewId({"new-record", file, s});
  ASSERT_EQ(Run(QStringList{"move", file, s, t} + records), 0);

  QString folders, inTarget;
  ASSERT_EQ(Run({"dump", file, "folders"}, &folders), 0);
  EXPECT_EQ(RecordsOf(folders, s), "");
  EXPECT_EQ(RecordsOf(folders, t), records.join(' '));
  ASSERT_EQ(Run({"dump", file, "records", t}, &inTarget), 0);
  for (const QString& r : records) EXPECT_TRUE(inTarget.contains("record " + r + " folder " + t + " ")) << r.toStdString();

  // A clone, deleted again, leaves the target as it was.
  const QString copy = NewId({"clone", file, t, records[0]});
  ASSERT_EQ(Run({"dump", file, "folders"}, &folders), 0);
  EXPECT_EQ(RecordsOf(folders, t), (records + QStringList{copy}).join(' '));
  ASSERT_EQ(Run({"delete", file, copy}), 0);
  ASSERT_EQ(Run({"dump", file, "folders"}, &folders), 0);
  EXPECT_EQ(RecordsOf(folders, t), records.join(' '));

  // A folder under its own child is refused; the top folder takes no records.
  const QString child = NewId({"new-folder", file, s, "child"});
  EXPECT_EQ(Run({"move-folder", file, s, child}), 1);
  EXPECT_EQ(Run({"new-record", file, "3"}), 1);
  ASSERT_EQ(Run({"delete-folder", file, t}), 0);
  ASSERT_EQ(Run({"dump", file, "folders"}, &folders), 0);
  EXPECT_FALSE(folders.contains("folder " + t + " "));
  EXPECT_EQ(Run({"move", file, s}), 2);
}

// Deleting records of several folders at once: every record named goes, each folder keeps
// the others in their order, and an id that is no record fails the command without
// keeping the others from going.
// Printing what a database holds never changes its file, even one that an interrupted
// change left with remains (a free tail, the changes-open mark set), which an ordinary
// opening tidies.
TEST_F(RecordCommandsTest, DumpsLeaveAFileWithRemainsByteForByteAsItWas) {
  const QString file = QString::fromStdString(Path("remains.qen"));
  ASSERT_EQ(Run({"create", file}), 0);
  const QString s = NewId({"new-folder", file, "3", "S"});
  const QString r = NewId({"new-record", file, s});
  auto bytes = [&] {
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
  };
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(144 + 4 * 1028));  // the changes-open mark
    ASSERT_EQ(f.write(QByteArray("\x01\x00\x00\x00", 4)), 4);
    ASSERT_TRUE(f.seek(f.size()));
    ASSERT_EQ(f.write(QByteArray(300, '\x5A')), 300);  // the tail of an unfinished write
  }
  const QByteArray before = bytes();
  struct Dump {
    QStringList args;
    QString shows;
  };
  const Dump dumps[] = {
      {{"dump", file, "head"}, ""},
      {{"dump", file, "forms"}, ""},
      {{"dump", file, "folders"}, "folder " + s + " "},
      {{"dump", file, "records", s}, "record " + r + " folder " + s + " "},
  };
  for (const Dump& d : dumps) {
    SCOPED_TRACE(d.args.join(' ').toStdString());
    QString out;
    EXPECT_EQ(Run(d.args, &out), 0);
    EXPECT_FALSE(out.isEmpty());
    EXPECT_TRUE(out.contains(d.shows));
    EXPECT_TRUE(bytes() == before);
  }
  // An ordinary opening removes the remains: the comparison above sees changes.
  ASSERT_EQ(Run({"open", file}), 0);
  EXPECT_FALSE(bytes() == before);
  EXPECT_EQ(bytes().size(), before.size() - 300);
}

TEST_F(RecordCommandsTest, RecordsOfSeveralFoldersAreDeletedAtOnce) {
  const QString file = QString::fromStdString(Path("many.qen"));
  ASSERT_EQ(Run({"create", file}), 0);
  const QString s = NewId({"new-folder", file, "3", "S"});
  const QString t = NewId({"new-folder", file, "3", "T"});
  QStringList inS, inT;
  for (int i = 0; i < 5; ++i) inS << NewId({"new-record", file, s});
  for (int i = 0; i < 4; ++i) inT << NewId({"new-record", file, t});
  ASSERT_EQ(Run({"delete", file, inS[1], inT[0], inS[3], inT[2]}), 0);
  QString folders;
  ASSERT_EQ(Run({"dump", file, "folders"}, &folders), 0);
  EXPECT_EQ(RecordsOf(folders, s), QStringList({inS[0], inS[2], inS[4]}).join(' '));
  EXPECT_EQ(RecordsOf(folders, t), QStringList({inT[1], inT[3]}).join(' '));

  EXPECT_EQ(Run({"delete", file, inS[0], s, inT[1]}), 1);  // the folder's id is no record
  ASSERT_EQ(Run({"dump", file, "folders"}, &folders), 0);
  EXPECT_EQ(RecordsOf(folders, s), QStringList({inS[2], inS[4]}).join(' '));
  EXPECT_EQ(RecordsOf(folders, t), inT[3]);
  QString records;
  ASSERT_EQ(Run({"dump", file, "records", s}, &records), 0);
  EXPECT_FALSE(records.contains("record " + inS[0] + " "));
}

// A record its folder lists but the file lacks (its element removed behind the program's
// back, as a client's store delete could once do) is not left out of the dump without a
// word: the dump names it and fails; the records that are there are still dumped.
TEST_F(RecordCommandsTest, ARecordTheFolderListsButTheFileLacksIsReported) {
  const QString file = QString::fromStdString(Path("lacks.qen"));
  ASSERT_EQ(Run({"create", file}), 0);
  const QString f = NewId({"new-folder", file, "3", "F"});
  const QString kept = NewId({"new-record", file, f});
  const QString gone = NewId({"new-record", file, f});
  ffClose();  // the fixture's own file, opened again below
  ASSERT_EQ(ffOpen(file.toUtf8().constData()), 1);
  const int32_t id = gone.toInt();
  EXPECT_EQ(ffDeleteEl(&id), 1);
  ffClose();
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  QProcess p;
  p.start(QStringLiteral(QENDB_EXE),
          {"--program-folder", QString::fromStdString(SourceRoot()), "dump", file, "records", f});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 1);
  const QString out = QString::fromUtf8(p.readAllStandardOutput());
  const QString err = QString::fromUtf8(p.readAllStandardError());
  EXPECT_TRUE(out.contains("record " + kept + " folder " + f + " ")) << out.toStdString();
  EXPECT_TRUE(err.contains("record " + gone + " listed in folder " + f + " is not in the file")) << err.toStdString();
}

// One delete naming many records ends as a delete per record in the same order would:
// the same records gone, the same lists in the same order, the same file check.
TEST_F(RecordCommandsTest, DeletingManyAtOnceEndsAsDeletingThemOneByOne) {
  const QString base = QString::fromStdString(Path("base.qen"));
  ASSERT_EQ(Run({"create", base}), 0);
  const QString s = NewId({"new-folder", base, "3", "S"});
  const QString t = NewId({"new-folder", base, "3", "T"});
  QStringList inS, inT;
  for (int i = 0; i < 12; ++i) inS << NewId({"new-record", base, s});
  for (int i = 0; i < 6; ++i) inT << NewId({"new-record", base, t});
  struct Case {
    const char* name;
    QStringList ids;
  };
  const Case cases[] = {
      {"scattered over one folder", {inS[0], inS[5], inS[11], inS[3]}},
      {"two folders interleaved", {inT[5], inS[1], inT[0], inS[10], inT[2], inS[2]}},
      {"a record named twice", {inS[4], inS[4], inT[3]}},
      {"every record of a folder", inT},
      {"a folder's id among the records", {inS[6], t, inS[7]}},
  };
  const auto state = [&](const QString& file) {
    QString folders, records;
    EXPECT_EQ(Run({"dump", file, "folders"}, &folders), 0);
    EXPECT_EQ(Run({"dump", file, "records"}, &records), 0);
    return (folders + records).toStdString();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString atOnce = QString::fromStdString(Path("at-once.qen"));
    const QString alone = QString::fromStdString(Path("alone.qen"));
    for (const QString& f : {atOnce, alone}) {
      QFile::remove(f);
      ASSERT_TRUE(QFile::copy(base, f));
    }
    const int batch = Run(QStringList{"delete", atOnce} + c.ids);
    int failed = 0;
    for (const QString& id : c.ids) failed += Run({"delete", alone, id}) != 0 ? 1 : 0;
    // A named record that is not there (a folder, or one deleted already) fails both ways.
    EXPECT_EQ(batch != 0, failed != 0);
    const std::string ends = state(atOnce);
    EXPECT_EQ(ends, state(alone));
    EXPECT_NE(ends, state(base));
  }
}

// The front runs its commands without a Qt application object; qendb-full has one. Both
// must answer alike: the same output, the same messages (those of the program's texts
// too) and the same exit code, and a delete leaves both files alike.
TEST_F(RecordCommandsTest, TheFrontAnswersAsTheFullToolDoes) {
  const QString front = QStringLiteral(QENDB_EXE);
  const QString full = QFileInfo(front).dir().filePath(QStringLiteral("qendb-full"));
  struct Answer {
    int code = -1;
    QString out, err;
  };
  const auto run = [](const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, QStringList{"--program-folder", QString::fromStdString(SourceRoot())} + args);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    Answer a;
    a.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    a.out = QString::fromUtf8(p.readAllStandardOutput());
    a.err = QString::fromUtf8(p.readAllStandardError());
    return a;
  };
  const QString base = QString::fromStdString(Path("front-base.qen"));
  ASSERT_EQ(Run({"create", base}), 0);
  const QString f = NewId({"new-folder", base, "3", "F"});
  const QString r1 = NewId({"new-record", base, f});
  const QString r2 = NewId({"new-record", base, f});
  // A file cut short after its first pieces: the message comes from the program's texts.
  const QString cut = QString::fromStdString(Path("cut.qen"));
  {
    QFile in(base), out(cut);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(in.read(5000));
  }
  const QString missing = QString::fromStdString(Path("missing.qen"));
  struct Case {
    const char* name;
    QStringList args;
    bool changes;  // run on a copy of base for each program
  } cases[] = {
      {"open", {"open", base}, false},
      {"open a missing file", {"open", missing}, false},
      {"open a file cut short", {"open", cut}, false},
      {"dump the head", {"dump", base, "head"}, false},
      {"dump the forms", {"dump", base, "forms"}, false},
      {"dump the folders", {"dump", base, "folders"}, false},
      {"dump a folder's records", {"dump", base, "records", f}, false},
      {"dump records under a record's id", {"dump", base, "records", r1}, false},
      {"delete a record", {"delete", "COPY", r2}, true},
      {"delete a folder's id", {"delete", "COPY", f}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList ours = c.args, theirs = c.args;
    const QString copyA = QString::fromStdString(Path("front-a.qen")), copyB = QString::fromStdString(Path("front-b.qen"));
    if (c.changes) {
      for (const QString& copy : {copyA, copyB}) {
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(base, copy));
      }
      ours.replace(ours.indexOf("COPY"), copyA);
      theirs.replace(theirs.indexOf("COPY"), copyB);
    }
    const Answer a = run(front, ours);
    Answer b = run(full, theirs);
    b.out.replace(copyB, copyA);
    b.err.replace(copyB, copyA);
    EXPECT_EQ(a.code, b.code);
    EXPECT_EQ(a.out.toStdString(), b.out.toStdString());
    EXPECT_EQ(a.err.toStdString(), b.err.toStdString());
    if (c.changes) {
      QString dumpA, dumpB;
      EXPECT_EQ(Run({"dump", copyA, "records"}, &dumpA), 0);
      EXPECT_EQ(Run({"dump", copyB, "records"}, &dumpB), 0);
      EXPECT_EQ(dumpA.toStdString(), dumpB.toStdString());
    }
  }
  EXPECT_TRUE(run(front, {"open", cut}).err.contains("cannot be opened as a database"));
}

}  // namespace
}  // namespace qen::test
