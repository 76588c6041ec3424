/*
 * Takes paths apart and shortens them, probes and opens files in real temporary folders, and runs
 * the file dialogs against scripted answers. A script hands out its answers in the order they were
 * added, and its log keeps the title, style, text and starting value of each dialog shown. The
 * dialog tests read that log to see what the user would have been asked.
 */
#include "app/core/paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/core/language_texts.h"
#include "platform/dialogs/dialogs.h"

namespace qen {
namespace paths_test {

using platform::dialogs::Answer;
using platform::dialogs::ScriptedAnswers;

class PathsTest : public ::testing::Test {
 protected:
  // The texts are loaded once for the whole suite, because the expected "no file" name and the
  // replacement dialog title are looked up with txtGet.
  static void SetUpTestSuite() {
    ASSERT_TRUE(txtLoad(QStringLiteral(QEN_SOURCE_DIR "/Texts/main_eng.txt"), false));
  }
};

// Slash and backslash both separate, even mixed in one path. The bare name ends at the first dot,
// so "c.tar.gz" gives "c" and ".hidden" gives an empty text.
TEST_F(PathsTest, Splitting) {
  const struct {
    const char* path;
    const char* name;
    const char* folder;
    const char* bare;
  } cases[] = {
      {"C:\\data\\", "", "C:\\data\\", ""},
      {"file.txt", "file.txt", "", "file"},
      {"C:\\a/b\\c.tar.gz", "c.tar.gz", "C:\\a/b\\", "c"},
      {"/home/ann/x", "x", "/home/ann/", "x"},
      {"C:\\x.qen", "x.qen", "C:\\", "x"},
      {"/tmp/.hidden", ".hidden", "/tmp/", ""},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetFileNamePart(QString(c.path)), c.name) << c.path;
    EXPECT_EQ(GetFileNamePart(std::string_view(c.path)), c.name) << c.path;
    EXPECT_EQ(GetFolderPart(QString(c.path)), c.folder) << c.path;
    EXPECT_EQ(GetFolderPart(std::string_view(c.path)), c.folder) << c.path;
    EXPECT_EQ(FileNameWithoutExt(QString(c.path)), c.bare) << c.path;
    EXPECT_EQ(FileNameWithoutExt(std::string_view(c.path)), c.bare) << c.path;
  }
  // The text that names "no file" passes through whole, even with separators in it.
  EXPECT_EQ(GetFileNamePart(txtGet(12, 0)), txtGet(12, 0));

  EXPECT_EQ(InsertBeforeExtension(QString("photo.jpg"), "_1"), "photo_1.jpg");
  EXPECT_EQ(InsertBeforeExtension(QString("photo"), "_1"), "photo_1");
  EXPECT_EQ(InsertBeforeExtension(QString("/a.b/photo"), "_1"), "/a_1.b/photo");
  // The last dot counts here, unlike in FileNameWithoutExt, which cuts at the first.
  EXPECT_EQ(InsertBeforeExtension(std::string_view("x.tar.gz"), "-prev_ver"), "x.tar-prev_ver.gz");
}

TEST_F(PathsTest, Shortening) {
  const QString path = "C:\\Users\\someone\\Documents\\projects\\2024\\q1\\hotel.qen";
  ASSERT_EQ(path.size(), 53);
  EXPECT_EQ(ShortenPath(path, 60), path);
  const QString s40 = ShortenPath(path, 40);
  EXPECT_LE(s40.size(), 40);
  // As many whole folders as fit are kept from the end: this is 33 characters, and taking in
  // "\Documents" too would make 43.
  EXPECT_EQ(s40, "C:\\...\\projects\\2024\\q1\\hotel.qen");
  const QString longName = QString(45, 'n');
  // A name too long by itself loses its path and is cut to 37 characters plus the three dots,
  // exactly 40.
  EXPECT_EQ(ShortenPath("C:\\x\\" + longName, 40), QString(37, 'n') + "...");
  EXPECT_EQ(ShortenPath("C:\\x\\" + longName, 3), "...");
  // No separator in the tail that fits: the name alone after the ellipsis.
  EXPECT_EQ(ShortenPath("C:\\" + QString(30, 'f') + "\\abc.qen", 20), "C:\\...\\abc.qen");
  for (int n = 7; n < 60; ++n) EXPECT_LE(ShortenPath(path, n).size(), n) << n;
}

TEST_F(PathsTest, FileChecksNeverEmptyAFile) {
  QTemporaryDir dir;
  const QString existing = dir.filePath("keep.txt");
  QFile f(existing);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("precious");
  f.close();
  EXPECT_TRUE(CanOpenFile(existing));
  EXPECT_TRUE(CanWriteFile(existing));
  // All eight bytes must still be there: the write check may not truncate the file it tests.
  EXPECT_EQ(QFileInfo(existing).size(), 8);
  EXPECT_TRUE(CanWriteFile(dir.filePath("new.txt")));
  // The check answers yes for a new name but leaves no file behind.
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("new.txt")));
  EXPECT_FALSE(CanOpenFile(dir.filePath("missing.txt")));
  EXPECT_FALSE(CanWriteFile(dir.filePath("no/such/folder/x.txt")));
  EXPECT_FALSE(CanWriteFile(dir.path()));
  EXPECT_FALSE(CanOpenFile(dir.path()));
}

TEST_F(PathsTest, OpenFileCheckedReportsAndReturns) {
  ScriptedAnswers script;
  QFile file;
  EXPECT_FALSE(OpenFileChecked(file, "/no/such/folder/options.ini", true, "LoadINI"));
  ASSERT_EQ(script.Log().size(), 1u);
  const auto& box = script.Log()[0];
  EXPECT_EQ(box.style, 16);
  EXPECT_TRUE(box.text.startsWith("Sorry, Where is an error in programm."));
  // The message carries the path, the flag written as True and the name of the caller, so a report
  // shows which step failed.
  EXPECT_TRUE(box.text.contains("/no/such/folder/options.ini : True : LoadINI : "));
  QTemporaryDir dir;
  // With false the file need not exist beforehand.
  EXPECT_TRUE(OpenFileChecked(file, dir.filePath("w.txt"), false, "SaveINI"));
}

TEST_F(PathsTest, OpenDialog) {
  ScriptedAnswers script;
  script.Add(Answer::Cancel()).Add(Answer::Files({"/d/a.txt"})).Add(Answer::Files({"/d/a.txt", "/d/b.txt"}));
  EXPECT_EQ(ShowOpenFileDialog("Text|*.txt", "T", false, ""), "cancel");
  EXPECT_EQ(ShowOpenFileDialog("Text|*.txt", "Pick", false, "a.txt"), "/d/a.txt");
  // Several files come back as the folder followed by the bare names, parted by zero characters,
  // whereas a single file comes back as its full path.
  EXPECT_EQ(ShowOpenFileDialog("Text|*.txt", "Pick", true, ""), QString("/d") + QChar(0) + "a.txt" + QChar(0) + "b.txt");
  ASSERT_EQ(script.Log().size(), 3u);
  EXPECT_EQ(script.Log()[0].title, txtGet(1066, 2));  // a one-character title is replaced
  EXPECT_EQ(script.Log()[1].title, "Pick");
  EXPECT_EQ(script.Log()[1].value, "a.txt");
  EXPECT_EQ(script.Log()[2].style, 1);
}

TEST_F(PathsTest, SaveDialogAsksBeforeReplacing) {
  QTemporaryDir dir;
  const QString taken = dir.filePath("taken.txt");
  QFile f(taken);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  const QString fresh = dir.filePath("fresh.txt");

  ScriptedAnswers script;
  script.Add(Answer::Text(taken)).Add(Answer::Press(7))    // No: ask again
      .Add(Answer::Text(taken)).Add(Answer::Press(6));     // Yes: take it
  EXPECT_EQ(ShowSaveFileDialog("Text|*.txt", "Save", "start.txt", false), taken);
  ASSERT_EQ(script.Log().size(), 4u);
  EXPECT_EQ(script.Log()[0].value, "start.txt");
  // 35 is a question with Yes, No and Cancel, so there are three ways on: take the name, ask again
  // or give up.
  EXPECT_EQ(script.Log()[1].style, 35);
  EXPECT_TRUE(script.Log()[1].text.contains(taken));
  EXPECT_EQ(script.Log()[2].value, taken);  // shown again with the last chosen name

  ScriptedAnswers more;
  // These five answers serve four calls. Cancelling the replace question ends the first with
  // "cancel", the flag true lets the second take the existing name unasked, the fresh name of the
  // third needs no question, and the last dialog is cancelled itself.
  more.Add(Answer::Text(taken)).Add(Answer::Press(2)).Add(Answer::Text(taken)).Add(Answer::Text(fresh)).Add(Answer::Cancel());
  EXPECT_EQ(ShowSaveFileDialog("", "Save", "", false), "cancel");
  EXPECT_EQ(ShowSaveFileDialog("", "Save", "", true), taken);
  EXPECT_EQ(ShowSaveFileDialog("", "Save", "", false), fresh);
  EXPECT_EQ(ShowSaveFileDialog("", "Save", "", false), "cancel");
}

}  // namespace
}  // namespace qen
