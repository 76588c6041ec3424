// The C interface, used as an outside program uses it.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <filesystem>

#include "installer/include/pakstow.h"
#include "test_support.h"

using namespace pakstow_test;

namespace {

// The flag starts at -1, which is neither success (0) nor failure (1), so a call that leaves it
// unwritten shows up in the comparisons.
struct LastError {
  int32_t flag = -1;
  std::string text;
};

LastError Last() {
  LastError e;
  jzmGetLastError(&e.flag);
  int32_t length = 0;
  jzmGetLastErrorDescLength(&length);
  if (length > 0) {
    // The reported length counts the terminating zero, so the buffer needs no extra byte. The text
    // is cut at that zero and then at the source location that raised errors append, which lets
    // tests compare whole messages without file names and line numbers. Reading clears nothing:
    // tests call Last() twice in a row for one error.
    std::string buffer(static_cast<size_t>(length), '?');
    jzmGetLastErrorDesc(buffer.data());
    e.text = buffer.substr(0, buffer.find('\0'));
    e.text = e.text.substr(0, e.text.find(" \nFile: "));
  }
  return e;
}

// Shared by both callbacks, which get no context argument. The list lives as long as the process,
// so a test has to clear it before the call it wants to observe.
std::vector<int32_t>& ProgressCalls() {
  static std::vector<int32_t> calls;
  return calls;
}
void Record(int32_t percent, int32_t*) { ProgressCalls().push_back(percent); }
void CancelMidway(int32_t percent, int32_t* cancel) {
  ProgressCalls().push_back(percent);
  // The start report 0 and the finish report 200 are let through, so the stop falls in the middle
  // of the work, at the first percentage above 0.
  if (percent > 0 && percent < 200) *cancel = 1;
}

class Exports : public ::testing::Test {
 protected:
  // The library keeps its state between calls and so between tests; jzmInit runs before and after
  // each test to keep one from seeing the other's open distribution.
  void SetUp() override {
    jzmInit();
    std::filesystem::create_directories(dir / "src");
    std::filesystem::create_directories(dir / "out");
    WriteFile(dir / "src/stub.exe", MakeStub());
    WriteFile(dir / "src/icon.ico", MakeIcon(1));
    WriteFile(dir / "src/a.bin", Pattern(600000, 1));
    WriteFile(dir / "src/b.bin", Pattern(1000, 2));
    WriteFile(dir / "src/c.bin", Pattern(200000, 3));
    WriteFile(dir / "src/other.bin", Pattern(10, 4));
  }
  void TearDown() override { jzmInit(); }

  // Three ids differ only in case and a foreign entry stands between the first two. A lookup of
  // "set" therefore has to ignore case, go on after the first match and step over what does not
  // match.
  std::string Script(const std::string& name = "setup.exe") {
    return "[general]\ndir_source = " + dir.path() + "/src\ndir_install = C:\\Lodge\nfile_base = stub.exe\n"
           "file_icon = icon.ico\nfile_name = " + dir.path() + "/" + name + "\nattr_file_version = 1.0.0.0\n"
           "[files]\nSource = a.bin; Dest = {app}; Id = Set\nSource = other.bin; Dest = {app}; Id = other\n"
           "Source = b.bin; Dest = {app}; Id = SET\nSource = c.bin; Dest = {app}; Id = set\n"
           "[data]\nTxt_Soft_Title = \"Lodge Desk\"\n";
  }

  // A failed ASSERT returns from this helper only; the calling test runs on.
  void MakeAndOpen() {
    jzmScriptMake(Script().c_str(), nullptr);
    ASSERT_EQ(Last().flag, 0) << Last().text;
    jzmOpen((dir / "setup.exe").c_str());
    ASSERT_EQ(Last().flag, 0) << Last().text;
  }

  TempDir dir;
};

TEST_F(Exports, LastErrorProtocol) {
  jzmClose();
  EXPECT_EQ(Last().flag, 1);
  EXPECT_EQ(Last().text, "Error! jzmOpen maybe is not called!");
  jzmInit();
  // jzmInit empties the description but keeps the flag. With length 0 the caller's buffer is left
  // alone, whereas after a successful call the length is 1, an empty text with its terminating
  // zero.
  int32_t failed = 0, length = 5;
  jzmGetLastError(&failed);
  EXPECT_EQ(failed, 1);  // not reset by jzmInit
  jzmGetLastErrorDescLength(&length);
  EXPECT_EQ(length, 0);
  char buffer[4] = {'u', 'n', 't', 0};
  jzmGetLastErrorDesc(buffer);
  EXPECT_STREQ(buffer, "unt");
  MakeAndOpen();
  jzmGetLastErrorDescLength(&length);
  EXPECT_EQ(length, 1);
}

TEST_F(Exports, DataValues) {
  MakeAndOpen();
  int32_t size = -7;
  jzmDataSizeGet("TXT_SOFT_TITLE", &size);
  // Ten characters of "Lodge Desk" plus the terminating zero; the quotes in the script are not
  // part of the value.
  EXPECT_EQ(size, 11);
  std::string value(static_cast<size_t>(size), '?');
  jzmDataGet("txt_soft_title", value.data());
  EXPECT_EQ(value, std::string("Lodge Desk") + '\0');
  // A failed lookup must leave the caller's variable as it was, which -7 makes visible.
  size = -7;
  jzmDataSizeGet("missing", &size);
  EXPECT_EQ(size, -7);
  EXPECT_EQ(Last().text, "Resource 'missing' is not found!");
  jzmClose();
  EXPECT_EQ(Last().flag, 0);
  jzmDataSizeGet("txt_soft_title", &size);
  EXPECT_EQ(Last().text, "Error! jzmOpen maybe is not called!");
}

TEST_F(Exports, OpenKeepsOrDropsThePreviousDistribution) {
  MakeAndOpen();
  // A path that does not exist is turned down before the open distribution is given up, so its
  // data can still be read below.
  jzmOpen((dir / "nothing.exe").c_str());
  EXPECT_EQ(Last().text, "File " + (dir / "nothing.exe") + " does'nt exists!!!");
  int32_t size = 0;
  jzmDataSizeGet("txt_soft_title", &size);
  EXPECT_EQ(size, 11);  // still open
  WriteFile(dir / "junk.exe", Pattern(100, 5));
  // This file exists, so the earlier distribution is dropped before the content proves bad.
  // Afterwards data lookups find nothing, and fetching a file repeats the signature error.
  jzmOpen((dir / "junk.exe").c_str());
  EXPECT_EQ(Last().text, "Bad distr! Can't find end signature!!!");
  jzmDataSizeGet("txt_soft_title", &size);
  EXPECT_EQ(Last().text, "Resource 'txt_soft_title' is not found!");
  jzmFileGet("set", (dir / "out/").c_str(), nullptr);
  EXPECT_EQ(Last().text, "Bad distr! Can't find end signature!!!");
}

TEST_F(Exports, FileGetExtractsEveryMatchingEntryWithProgress) {
  MakeAndOpen();
  ProgressCalls().clear();
  jzmFileGet("sEt", (dir / "out/").c_str(), &Record);
  ASSERT_EQ(Last().flag, 0) << Last().text;
  for (const char* name : {"a.bin", "b.bin", "c.bin"})
    EXPECT_EQ(ReadFile(dir / (std::string("out/") + name)), ReadFile(dir / (std::string("src/") + name))) << name;
  EXPECT_FALSE(std::filesystem::exists(dir / "out/other.bin"));
  // Each file: 0 when it begins, rising percentages, 200 when done.
  std::vector<std::vector<int32_t>> runs;
  for (int32_t p : ProgressCalls()) {
    // A 0 opens a new run only at the beginning or after a 200, so a repeated 0 inside a file does
    // not split its run. A run is never empty when back() is read, because the next line fills it
    // at once.
    if (p == 0 && (runs.empty() || runs.back().back() == 200)) runs.emplace_back();
    if (!runs.empty()) runs.back().push_back(p);
  }
  ASSERT_EQ(runs.size(), 3u);
  for (const auto& run : runs) {
    EXPECT_EQ(run.front(), 0);
    EXPECT_EQ(run.back(), 200);
    EXPECT_TRUE(std::is_sorted(run.begin(), run.end()));
    EXPECT_EQ(run[run.size() - 2], 100);
  }
  jzmFileGet("missing", (dir / "out/").c_str(), nullptr);
  EXPECT_EQ(Last().text, "Can't find file with id 'missing'");
  // The failure comes from the content, which is no picture, and not from the null painter: a null
  // painter with a real picture succeeds in the next test.
  jzmFileGetToDC("set", nullptr, 0, 0, 10, 10);
  EXPECT_EQ(Last().flag, 1);
  EXPECT_EQ(Last().text.rfind("Can't load image from file with id 'set'", 0), 0u);
  jzmFileGetToDC("none", nullptr, 0, 0, 10, 10);
  EXPECT_EQ(Last().text, "Can't find file with id 'none'");
}

// A distribution carries pictures that a setup program shows; the caller's painter is
// the device context they are drawn into.
TEST_F(Exports, FileGetToDCDrawsTheCarriedPictureIntoTheRectangle) {
  // Two red columns on the left and two blue ones on the right, so a mirrored or wrongly scaled
  // drawing shows in the samples below.
  QImage picture(4, 2, QImage::Format_RGB32);
  picture.fill(Qt::red);
  for (int y = 0; y < 2; ++y)
    for (int x = 2; x < 4; ++x) picture.setPixelColor(x, y, Qt::blue);
  for (const char* format : {"png", "bmp", "ico"})
    ASSERT_TRUE(picture.save(QString::fromStdString(dir / ("src/picture." + std::string(format))), format)) << format;
  WriteText(dir / "src/note.txt", "no picture at all");
  Bytes broken = ReadFile(dir / "src/picture.png");
  broken.resize(40);  // the signature and the start of the header, nothing to draw
  WriteFile(dir / "src/broken.png", broken);
  const std::string script =
      "[general]\ndir_source = " + dir.path() + "/src\ndir_install = C:\\Lodge\nfile_base = stub.exe\n"
      "file_icon = icon.ico\nfile_name = " + dir.path() + "/pictures.exe\nattr_file_version = 1.0.0.0\n"
      "[files]\nSource = note.txt; Dest = {app}; Id = note\nSource = picture.png; Dest = {app}; Id = png\n"
      "Source = picture.bmp; Dest = {app}; Id = bmp\nSource = picture.ico; Dest = {app}; Id = ico\n"
      "Source = broken.png; Dest = {app}; Id = broken\n";
  jzmScriptMake(script.c_str(), nullptr);
  ASSERT_EQ(Last().flag, 0) << Last().text;
  jzmOpen((dir / "pictures.exe").c_str());
  ASSERT_EQ(Last().flag, 0) << Last().text;

  struct Case {
    const char* id;
    bool painter;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"PNG", true, ""},
      {"bmp", true, ""},
      {"ico", true, ""},
      {"png", false, ""},  // no painter: checked, nothing drawn
      {"note", true, "Can't load image from file with id 'note'"},
      {"broken", true, "Can't load image from file with id 'broken'"},
      {"none", true, "Can't find file with id 'none'"},
  };
  for (const Case& c : cases) {
    QImage canvas(200, 100, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
      // The inner block ends the painter before the canvas is read and saved.
      QPainter painter(&canvas);
      // The last two numbers are width and height, not a far corner: the rectangle starts at
      // 20,10, its colours meet at x = 20 + 100 / 2 = 70, and the sample at 115,55 must still be
      // blue.
      jzmFileGetToDC(c.id, c.painter ? &painter : nullptr, 20, 10, 100, 50);
    }
    EXPECT_EQ(Last().flag, c.error.empty() ? 0 : 1) << c.id;
    EXPECT_EQ(Last().text, c.error) << c.id;
    const bool drawn = c.painter && c.error.empty();
    // Left half of the rectangle red, right half blue, all around it untouched.
    const struct {
      int x, y;
      QColor colour;
    } points[] = {{25, 15, drawn ? Qt::red : Qt::white}, {60, 55, drawn ? Qt::red : Qt::white},
                  {85, 15, drawn ? Qt::blue : Qt::white}, {115, 55, drawn ? Qt::blue : Qt::white},
                  {19, 30, Qt::white}, {121, 30, Qt::white}, {70, 9, Qt::white}, {70, 61, Qt::white}};
    for (const auto& point : points)
      EXPECT_EQ(canvas.pixelColor(point.x, point.y).name().toStdString(), point.colour.name().toStdString())
          << c.id << " at " << point.x << "," << point.y;
    if (drawn) {
      // The environment variable takes precedence over the folder set at build time.
      QString out = qEnvironmentVariable("QEN_TEST_OUT", QStringLiteral(QEN_TEST_OUT_DIR));
      QDir().mkpath(out);
      canvas.save(out + "/Exports_FileGetToDC_" + QString::fromLatin1(c.id) + ".png");
    }
  }
}

TEST_F(Exports, ScriptMakeReportsProgressOverAllFiles) {
  ProgressCalls().clear();
  jzmScriptMake(Script().c_str(), &Record);
  ASSERT_EQ(Last().flag, 0) << Last().text;
  const auto& calls = ProgressCalls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls.front(), 0);
  EXPECT_EQ(calls.back(), 200);
  EXPECT_EQ(calls[calls.size() - 2], 100);
  // If each file started again at 0, the order would break here.
  EXPECT_TRUE(std::is_sorted(calls.begin(), calls.end()));
  EXPECT_GT(calls.size(), 20u);  // one run of percentages over the four files together
}

TEST_F(Exports, CancelEndsQuietly) {
  MakeAndOpen();
  ProgressCalls().clear();
  jzmFileGet("set", (dir / "out/").c_str(), &CancelMidway);
  // Cancelling is not an error, so the flag must read 0 even though the work was left unfinished.
  EXPECT_EQ(Last().flag, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "out/a.bin"));  // the file being written is removed
  jzmFileGet("other", (dir / "out/").c_str(), nullptr);  // the reader is usable again
  EXPECT_EQ(Last().flag, 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "out/other.bin"));

  jzmScriptMake(Script("cancelled.exe").c_str(), &CancelMidway);
  EXPECT_EQ(Last().flag, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "cancelled.exe"));
  jzmScriptMake("[general]\nbogus = 1\n", nullptr);
  EXPECT_EQ(Last().text, "Unknown key: bogus\nLine: 3\nCol: 1");
}

TEST_F(Exports, PackAndUnpackFiles) {
  const Bytes data = Pattern(4 * 1024 * 1024, 8);
  WriteFile(dir / "plain", data);
  ProgressCalls().clear();
  int ignored = 42;
  jzmBzipPack((dir / "plain").c_str(), (dir / "packed.bz2").c_str(), &ignored, &Record);
  ASSERT_EQ(Last().flag, 0) << Last().text;
  EXPECT_EQ(ProgressCalls().front(), 0);
  EXPECT_EQ(ProgressCalls().back(), 200);
  jzmBzipUnPack((dir / "packed.bz2").c_str(), (dir / "again").c_str(), nullptr);
  ASSERT_EQ(Last().flag, 0) << Last().text;
  EXPECT_EQ(ReadFile(dir / "again"), data);
  // The bzip2 program (scripts/install-deps.sh) reads what we packed.
  ASSERT_EQ(std::system("command -v bzip2 >/dev/null 2>&1"), 0) << "bzip2 is not installed";
  EXPECT_EQ(std::system(("bzip2 -t " + (dir / "packed.bz2")).c_str()), 0);

  // A source that cannot be opened must not leave an empty target behind, and a failed unpacking
  // must remove what it had begun.
  jzmBzipPack((dir / "none").c_str(), (dir / "none.bz2").c_str(), nullptr, nullptr);
  EXPECT_EQ(Last().text, "Can't open file " + (dir / "none") + ";\nError: No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "none.bz2"));
  jzmBzipUnPack((dir / "plain").c_str(), (dir / "bad").c_str(), nullptr);
  EXPECT_EQ(Last().flag, 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "bad"));
  // With one path as source and target, the call has to fail before the target is opened for
  // writing, or the source would be emptied.
  jzmBzipPack((dir / "plain").c_str(), (dir / "plain").c_str(), nullptr, nullptr);
  EXPECT_EQ(Last().flag, 1);
  EXPECT_EQ(ReadFile(dir / "plain"), data);
}

}  // namespace
