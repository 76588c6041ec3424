/*
 * Covers the options file, the user data folder set up on a first start, and the private temporary
 * folder. The format tests read and write ProgramSettings objects of their own, with a full sample
 * file as the reference. The data folder tests go through LoadINI and SaveINI and look at the
 * global Settings(), so their fixture redirects the folders and resets that state around each
 * test. Values are found by their line, so many checks look at a late line to prove that nothing
 * has shifted.
 */
#include "app/core/settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"

namespace qen {
namespace settings_test {

const QString kFixture = QStringLiteral(QEN_TEST_DATA_DIR "/options_full.ini");

// A file that cannot be opened reads as empty, the same as a file with no content, so existence
// has to be checked separately where it matters.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT leaves this helper and not the calling test. The file is closed when f goes out
// of scope, so the bytes are in place on return.
void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

TEST(OptionsFileTest, LoadThenSaveIsByteIdentical) {
  ProgramSettings s;
  ASSERT_TRUE(ReadOptions(kFixture, s));
  EXPECT_EQ(s.CurrentLanguage, "eng");
  EXPECT_EQ(s.Reserved2, 3);
  EXPECT_EQ(s.NextTipIndex, 4);
  EXPECT_EQ(s.TipDay, 17);
  EXPECT_EQ(s.RecentDatabases[0], "/home/ann/Data/hotel 2024.qen");
  EXPECT_EQ(s.RecentDatabases[1], "/home/ann/Data/guests,old.qen");
  EXPECT_EQ(s.RecentDatabases[2], "-");
  EXPECT_EQ(s.DesignGridY, 90);
  EXPECT_EQ(s.MainWindowLeft, -150);
  EXPECT_EQ(s.DefaultElementFont, (FontSpec{"DejaVu Sans", 9, true, false}));
  // The lowest 32-bit value, written as a difference because 2147483648 does not fit an int before
  // the minus is applied.
  EXPECT_EQ(s.Reserved48[4], -2147483647 - 1);
  EXPECT_EQ(s.ButtonBarFont.italic, true);
  EXPECT_EQ(s.CurrentCharset, 204);
  EXPECT_DOUBLE_EQ(s.LayoutGridStep, 0.125);
  EXPECT_FALSE(s.LayoutGridShown);
  EXPECT_EQ(s.LayoutDefaultFont.name, "Times New Roman");
  EXPECT_EQ(s.RecentServers[1], "server.local");

  QTemporaryDir dir;
  const QString out = dir.filePath("options.ini");
  ASSERT_TRUE(WriteOptions(out, s));
  // Comparing bytes also covers line ends, quoting and the way numbers are written, which a
  // comparison of values would miss.
  EXPECT_EQ(ReadAll(out), ReadAll(kFixture));

  ProgramSettings back;
  ASSERT_TRUE(ReadOptions(out, back));
  EXPECT_EQ(back, s);
}

TEST(OptionsFileTest, UnstorableValuesLeaveTheirSlotEmptyAndLaterLinesInPlace) {
  ProgramSettings s;
  // A quote or a line break inside a value would break the format, so such a value is dropped when
  // written: a recent database reads back as "-", the connect text and the font name as empty.
  s.RecentDatabases[0] = "/home/ann/\"quoted\".qen";
  s.RecentDatabases[1] = "/home/ann/line\nbreak.qen";
  s.RecentDatabases[2] = "/home/ann/fine.qen";
  s.LastConnectText = "a\"b";
  s.MainFont.name = "Odd\r\nFont";
  s.MeasureInInches = 1;
  s.RecentServers[9] = "last.server";
  const std::string text = FormatOptions(s);
  // A line break that slipped through would raise this count and move every later value down a
  // line.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kOptionsLineCount);

  ProgramSettings back;
  EXPECT_EQ(ParseOptions(text, back), kOptionsLineCount);
  EXPECT_EQ(back.RecentDatabases[0], "-");
  EXPECT_EQ(back.RecentDatabases[1], "-");
  EXPECT_EQ(back.RecentDatabases[2], "/home/ann/fine.qen");
  EXPECT_EQ(back.LastConnectText, "");
  EXPECT_EQ(back.MainFont.name, "");
  EXPECT_EQ(back.MeasureInInches, 1);
  EXPECT_EQ(back.RecentServers[9], "last.server");
}

TEST(OptionsFileTest, ShortOrDamagedFileKeepsDefaultsForWhatIsMissing) {
  const QByteArray full = ReadAll(kFixture);
  ProgramSettings defaults;

  // Only the first four lines.
  ProgramSettings s;
  // Splitting at the line feed leaves the carriage return on each line, which is why the
  // replacement lines below end in \r.
  QList<QByteArray> lines = full.split('\n');
  QByteArray head = lines.mid(0, 4).join('\n') + '\n';
  // The result is the number of lines read successfully, not the number the format has.
  EXPECT_EQ(ParseOptions(std::string_view(head.constData(), head.size()), s), 4);
  EXPECT_EQ(s.NextTipIndex, 4);
  EXPECT_EQ(s.RecentDatabases, defaults.RecentDatabases);
  EXPECT_EQ(s.MainFont, defaults.MainFont);

  // Damaged lines keep their defaults; the lines after them are still read in place.
  QList<QByteArray> damaged = lines;
  damaged[38] = "120,\"x\r";               // grid steps (line 39)
  damaged[52] = "\"unterminated,#TRUE#\r";  // main font (line 53)
  damaged[58] = "99999999999\r";           // charset beyond 16 bits (line 59)
  QByteArray text = damaged.join('\n');
  ProgramSettings d;
  // Each of the three damaged lines is left out of the count, but reading goes on after it.
  EXPECT_EQ(ParseOptions(std::string_view(text.constData(), text.size()), d), kOptionsLineCount - 3);
  EXPECT_EQ(d.DesignGridX, defaults.DesignGridX);
  EXPECT_EQ(d.MainFont, defaults.MainFont);
  EXPECT_EQ(d.CurrentCharset, defaults.CurrentCharset);
  // This value and the server below come after the damage, so they show that later lines kept
  // their places.
  EXPECT_EQ(d.ButtonBarFont.italic, true);
  EXPECT_EQ(d.RecentServers[1], "server.local");

  ProgramSettings e;
  EXPECT_EQ(ParseOptions("", e), 0);
  EXPECT_EQ(e, defaults);
}

// Each step is judged by itself and 20 is the lowest one kept: "19,20" gives 120 and 20, and
// "20,19" gives 20 and 120.
TEST(OptionsFileTest, GridStepsBelowTwentyBecomeTheDialogsDefault) {
  QList<QByteArray> lines = ReadAll(kFixture).split('\n');
  const std::pair<const char*, std::pair<int32_t, int32_t>> cases[] = {
      {"0,5\r", {120, 120}}, {"19,20\r", {120, 20}}, {"-40,300\r", {120, 300}}, {"20,19\r", {20, 120}}};
  for (const auto& [line, steps] : cases) {
    lines[38] = line;  // grid steps (line 39)
    const QByteArray text = lines.join('\n');
    ProgramSettings s;
    ParseOptions(std::string_view(text.constData(), text.size()), s);
    EXPECT_EQ(s.DesignGridX, steps.first) << line;
    EXPECT_EQ(s.DesignGridY, steps.second) << line;
  }
}

class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(home_.filePath("data")));
    savedProgram_ = GetProgramFolder();
    QDir(program_.path()).mkpath("Quenmain");
    SetProgramFolder(program_.path());
    // The reset follows the changes to the environment and the program folder, so the next
    // GetUserDataFolder call works from the temporary folders.
    ResetUserDataFolder();
    Settings() = ProgramSettings();
  }
  void TearDown() override {
    // LoadINI can switch the global code page, as character set 204 does, so it is put back for
    // the tests that follow.
    platform::codepage::SetCurrentCodePage(1252);
    ResetUserDataFolder();
    SetProgramFolder(savedProgram_);
    qunsetenv("XDG_DATA_HOME");
    Settings() = ProgramSettings();
  }
  // Each test gets a new pair of folders, which are deleted along with the fixture.
  QTemporaryDir home_, program_;
  QString savedProgram_;
};

TEST_F(DataFolderTest, FirstStartCopiesTemplateAndWhatSamplesExist) {
  WriteAll(program_.filePath("Quenmain/options.ini"), ReadAll(kFixture));
  WriteAll(program_.filePath("Quenmain/example.qen"), "sample");
  // This call does the copying, so the template and the sample have to be in the program folder
  // before it.
  const QString folder = GetUserDataFolder();
  EXPECT_TRUE(folder.startsWith(home_.filePath("data")));
  EXPECT_TRUE(folder.endsWith("/Quenmain 00001/"));
  EXPECT_EQ(ReadAll(folder + "options.ini"), ReadAll(kFixture));
  EXPECT_EQ(ReadAll(folder + "example.qen"), "sample");
  EXPECT_FALSE(QFileInfo::exists(folder + "templates.qen"));  // missing sample: skipped quietly
  EXPECT_EQ(ReadAll(folder + "lastrun.txt"), "\r\n");

  LoadINI(19200, 14400);
  EXPECT_EQ(Settings().RecentDatabases[0], "/home/ann/Data/hotel 2024.qen");
  EXPECT_EQ(Settings().MainWindowState, 2);
  // The fixture's character set 204 makes stored texts Windows-1251.
  EXPECT_EQ(platform::codepage::Current().Number(), 1251);
}

TEST_F(DataFolderTest, MissingTemplateGivesDefaultsAndWindowAtEightyPercent) {
  const QString folder = GetUserDataFolder();
  ASSERT_TRUE(QFileInfo::exists(folder + "options.ini"));
  LoadINI(19200, 14400);
  // The window takes eighty percent of the size passed in and is centred: 19200 * 0.8 = 15360,
  // which leaves 3840, half of it on the left. In height, 14400 gives 11520 with 1440 above.
  EXPECT_EQ(Settings().MainWindowWidth, 15360);
  EXPECT_EQ(Settings().MainWindowHeight, 11520);
  EXPECT_EQ(Settings().MainWindowLeft, 1920);
  EXPECT_EQ(Settings().MainWindowTop, 1440);
}

TEST_F(DataFolderTest, MinimisedStateStartsNormal) {
  ProgramSettings s;
  s.MainWindowState = 1;
  s.MainWindowHeight = s.MainWindowWidth = 5000;
  ASSERT_TRUE(WriteOptions(GetOptionsIniPath(), s));
  LoadINI(19200, 14400);
  // State 1 is turned into 0 on loading, while the stored size is kept and not replaced by the
  // eighty percent.
  EXPECT_EQ(Settings().MainWindowState, 0);
  EXPECT_EQ(Settings().MainWindowWidth, 5000);
}

TEST_F(DataFolderTest, FailedSaveIsReportedAndTheProgramGoesOn) {
  const QString path = GetOptionsIniPath();
  QFile::remove(path);
  QDir().mkpath(path);  // something that cannot be replaced by a file, even by root
  platform::dialogs::ScriptedAnswers script;
  EXPECT_FALSE(SaveINI());
  ASSERT_EQ(script.Log().size(), 1u);
  EXPECT_EQ(script.Log()[0].style, 16);
  EXPECT_TRUE(script.Log()[0].text.contains("SaveINI"));
  // The failed save must leave what stood at the path as it was.
  EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST_F(DataFolderTest, UnreadableSettingsKeepDefaults) {
  const QString path = GetOptionsIniPath();
  QFile::remove(path);
  QDir().mkpath(path);  // a folder where the file should be: cannot be read
  platform::dialogs::ScriptedAnswers script;
  LoadINI(19200, 14400);
  EXPECT_EQ(Settings().CurrentLanguage, "eng");
  // One box reports the failure, and loading carries on with the defaults.
  ASSERT_EQ(script.Log().size(), 1u);
  EXPECT_TRUE(script.Log()[0].text.contains("LoadINI"));
}

TEST(TempFolderTest, PrivateAndRemoved) {
  const QString t = GetTempFolder();
  ASSERT_FALSE(t.isEmpty());
  EXPECT_EQ(GetTempFolder(), t);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(t).constData(), &st), 0);
  // The mask leaves the permission bits: full access for the owner and none for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The path ends in a separator, so a name can be appended directly. The file also makes sure
  // that removal copes with a folder that is not empty.
  WriteAll(t + "f1.txt", "x");
  RemoveTempFolder();
  EXPECT_FALSE(QFileInfo::exists(t));
}

// A TMPDIR that names no usable folder still gives a private folder of its own, never
// the working folder (where a relative scratch name would land).
TEST(TempFolderTest, UnusableTmpdirFallsBackToAPrivateFolder) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  WriteAll(scratch.filePath("plain-file"), "x");
  const QByteArray saved = qgetenv("TMPDIR");
  const struct {
    const char* what;
    QString tmpdir;
  } cases[] = {
      {"a missing folder", scratch.filePath("missing/deeper")},
      {"a file", scratch.filePath("plain-file")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // GetTempFolder keeps giving the folder it already made, so that one must go before a new
    // TMPDIR can have an effect.
    RemoveTempFolder();
    qputenv("TMPDIR", QFile::encodeName(c.tmpdir));
    const QString t = GetTempFolder();
    // Put back before the first ASSERT, so a failure below cannot leave the unusable value set.
    qputenv("TMPDIR", saved);
    ASSERT_FALSE(t.isEmpty());
    EXPECT_TRUE(QDir::isAbsolutePath(t)) << t.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(t).constData(), &st), 0) << t.toStdString();
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    RemoveTempFolder();
  }
  // If TMPDIR was not set at first, the loop has left it set but empty, so it is removed again.
  if (saved.isNull()) qunsetenv("TMPDIR");
}

}  // namespace
}  // namespace qen

namespace qen {
namespace settings_test {

// The settings template a first start copies must be a complete settings file of the
// defaults, so a new user starts exactly as the program's own defaults say.
TEST(OptionsFileTest, ShippedTemplateIsTheDefaults) {
  const QString shipped = QStringLiteral(QEN_SOURCE_DIR "/Quenmain/options.ini");
  ProgramSettings s;
  ASSERT_TRUE(ReadOptions(shipped, s));
  EXPECT_EQ(s, ProgramSettings());
  // Equal values are not enough: the template must match the writer byte for byte, so saving
  // unchanged defaults gives the same file.
  EXPECT_EQ(ReadAll(shipped).toStdString(), FormatOptions(ProgramSettings()));
}

}  // namespace
}  // namespace qen
