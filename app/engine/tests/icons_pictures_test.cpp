// The program's icon list filled from the database's icon library, and the picture
// library: the default picture an empty library gets at open, the limit of 256.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTime>

#include "app/core/settings.h"
#include "app/engine/icon_list.h"
#include "app/engine/picture_library.h"
#include "app/engine/tests/engine_fixture.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/image_list.h"

namespace qen::test {
namespace {

using platform::dialogs::ScriptedAnswers;

class IconsPicturesTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    EngineApp();
    ASSERT_TRUE(Eng().neCreateNewDatabase());
    ProgramIconList().clear();
    EnsureIconInList("(another key first)");  // a cleared list is followed by another key
    ProgramIconList().clear();
  }
  void TearDown() override {
    SetProgramFolder(QDir(QString::fromStdString(SourceRoot())).absolutePath() + "/");
    EngineTest::TearDown();
  }
  // A 16 x 16 picture file of one colour, drawn on the magenta that means "no colour"
  // around a square of the colour.
  std::string IconFile(const char* name, QColor colour) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 255));
    QPainter(&image).fillRect(4, 4, 8, 8, colour);
    const std::string path = Path(name);
    EXPECT_TRUE(image.save(QString::fromStdString(path), "BMP"));
    return path;
  }
};

TEST_F(IconsPicturesTest, LibraryIconsAreDrawnIntoTheListAndMissingOnesShowTheMissingPicture) {
  Engine& e = Eng();
  ScriptedAnswers quiet;
  e.neAddIcon(IconFile("bed.bmp", QColor(200, 20, 20)), "<ico>bed");
  e.neAddIcon(IconFile("Bed.bmp", QColor(20, 20, 200)), "<ico>Bed");
  ui::ImageList& list = ProgramIconList();

  EnsureIconInList("<ico>bed");
  ASSERT_TRUE(list.contains("<ico>bed"));
  const QImage bed = list.pixmap("<ico>bed").toImage();
  EXPECT_EQ(bed.pixelColor(8, 8), QColor(200, 20, 20));
  EXPECT_EQ(bed.pixelColor(0, 0).alpha(), 0);  // magenta is see-through

  EnsureIconInList("<ico>Bed");  // another case is another icon
  EXPECT_EQ(list.pixmap("<ico>Bed").toImage().pixelColor(8, 8), QColor(20, 20, 200));

  EnsureIconInList("<ico>nowhere");
  ASSERT_TRUE(list.contains("<ico>nowhere"));
  ASSERT_TRUE(list.contains("<ico>noico"));
  EXPECT_EQ(list.pixmap("<ico>nowhere").toImage(), list.pixmap("<ico>noico").toImage());

  // The same key twice in a row is not looked at again, even in an emptied list.
  EnsureIconInList("<ico>bed");
  list.clear();
  EnsureIconInList("<ico>bed");
  EXPECT_EQ(list.count(), 0);
  EnsureIconInList("<ico>Bed");
  EXPECT_TRUE(list.contains("<ico>Bed"));
}

TEST_F(IconsPicturesTest, OpeningFillsTheListWithTheLibraryAndTheBuiltInKeys) {
  Engine& e = Eng();
  ScriptedAnswers quiet;
  e.neAddIcon(IconFile("lamp.bmp", QColor(240, 200, 0)), "<ico>lamp");
  e.FormTable[1].icon = "<ico>lamp";
  ASSERT_TRUE(e.neSaveAllFR());
  e.CloseStoreFile();
  e.NoDatabaseOpen = true;
  e.neLoadDB(path_, false);
  ASSERT_FALSE(e.NoDatabaseOpen);
  const ui::ImageList& list = ProgramIconList();
  EXPECT_EQ(list.pixmap("<ico>lamp").toImage().pixelColor(8, 8), QColor(240, 200, 0));
  for (const char* key : {"<ico>root", "<ico>record", "<ico>recycle", "<ico>noico"})
    EXPECT_TRUE(list.contains(key)) << key;
  e.neCloseDB();
}

// Two databases may hold different icons under one name: the one opened shows its own,
// a name it lacks shows the missing-icon picture, and each key keeps its number.
TEST_F(IconsPicturesTest, OpeningAnotherDatabaseShowsItsOwnIconsUnderNamesSeenBefore) {
  Engine& e = Eng();
  ScriptedAnswers quiet;
  const std::string first = path_, second = Path("second.qen");
  e.neAddIcon(IconFile("bed1.bmp", QColor(200, 20, 20)), "<ico>bed");
  e.neAddIcon(IconFile("lamp1.bmp", QColor(20, 200, 20)), "<ico>lamp");
  ASSERT_TRUE(e.neSaveAllFR());
  e.CloseStoreFile();
  e.ResetTables();
  ASSERT_EQ(ffCreate(second.c_str()), 1);
  e.StoreOpen = true;
  ASSERT_TRUE(e.neCreateNewDatabase());
  e.neAddIcon(IconFile("bed2.bmp", QColor(20, 20, 200)), "<ico>bed");
  ASSERT_TRUE(e.neSaveAllFR());
  e.CloseStoreFile();
  e.NoDatabaseOpen = true;

  const ui::ImageList& list = ProgramIconList();
  const auto centre = [&list](const char* key) { return list.pixmap(key).toImage().pixelColor(8, 8); };
  e.neLoadDB(first, false);
  ASSERT_FALSE(e.NoDatabaseOpen);
  EnsureIconInList("<ico>lamp");
  EnsureIconInList("<ico>bed");
  ASSERT_EQ(centre("<ico>bed"), QColor(200, 20, 20));
  const int bedNumber = list.index("<ico>bed");

  e.neLoadDB(second, false);
  ASSERT_FALSE(e.NoDatabaseOpen);
  EnsureIconInList("<ico>bed");
  EnsureIconInList("<ico>lamp");
  EXPECT_EQ(centre("<ico>bed"), QColor(20, 20, 200));
  EXPECT_EQ(list.pixmap("<ico>lamp").toImage(), list.pixmap("<ico>noico").toImage());
  EXPECT_EQ(list.index("<ico>bed"), bedNumber);

  e.neLoadDB(first, false);  // and back again
  EXPECT_EQ(centre("<ico>bed"), QColor(200, 20, 20));
  EXPECT_EQ(centre("<ico>lamp"), QColor(20, 200, 20));
  e.neCloseDB();
}

TEST_F(IconsPicturesTest, AnEmptyPictureLibraryGetsTheDefaultPictureAtOpenAndKeepsIt) {
  Engine& e = Eng();
  ScriptedAnswers quiet;
  ASSERT_EQ(e.HeadData.pictureCount, 0);
  ASSERT_TRUE(e.neSaveHead());
  e.CloseStoreFile();
  e.NoDatabaseOpen = true;
  // An installation folder with the default picture.
  QTemporaryDir install;
  ASSERT_TRUE(QDir(install.path()).mkpath("Quenmain"));
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(QColor(10, 120, 60));
  ASSERT_TRUE(picture.save(install.filePath("Quenmain/simple.jpg"), "JPG"));
  SetProgramFolder(install.path() + "/");

  e.neLoadDB(path_, false);
  ASSERT_FALSE(e.NoDatabaseOpen);
  ASSERT_EQ(e.HeadData.pictureCount, 1);
  EXPECT_EQ(e.HeadData.pictureNames[0], "Pic 0");
  EXPECT_TRUE(e.HeadData.pictureKeys[0].starts_with("pp0")) << e.HeadData.pictureKeys[0];
  int32_t id = e.HeadData.pictureIds[0], w = 0, h = 0;
  ASSERT_EQ(ffGetBMPSize(&id, &w, &h), 1);  // stored as a BMP of the picture's size
  EXPECT_EQ(w, 40);
  EXPECT_EQ(std::abs(h), 30);
  ASSERT_TRUE(e.neCloseDB());

  // Saved with the database; the next opening adds nothing.
  e.neLoadDB(path_, false);
  ASSERT_FALSE(e.NoDatabaseOpen);
  EXPECT_EQ(e.HeadData.pictureCount, 1);
  EXPECT_EQ(e.HeadData.pictureIds[0], id);
  e.neCloseDB();
}

// A picture added without a key is keyed "pp0", the seconds since midnight and a random
// number below 1000, as the designer keys its pictures: two such keys differ.
TEST_F(IconsPicturesTest, APictureWithoutAKeyIsKeyedByTheSecondsOfTheDay) {
  Engine& e = Eng();
  QImage picture(4, 4, QImage::Format_RGB32);
  picture.fill(Qt::green);
  const std::string file = Path("k.png");
  ASSERT_TRUE(picture.save(QString::fromStdString(file), "PNG"));
  e.HeadData.pictureCount = 0;
  const int before = QTime::currentTime().msecsSinceStartOfDay() / 1000;
  ASSERT_TRUE(AddLibraryPicture(file, std::string(), std::string()));
  ASSERT_TRUE(AddLibraryPicture(file, std::string(), std::string()));
  const int after = QTime::currentTime().msecsSinceStartOfDay() / 1000;
  for (int i = 0; i < 2; ++i) {
    const std::string& key = e.HeadData.pictureKeys[static_cast<size_t>(i)];
    SCOPED_TRACE(key);
    bool seconds = false;
    // Seven digits of a single-precision number: the last 5 ms of a second read as the next
    // second (70874.996 is written "70875"), which a run at that moment met.
    for (int s = before; s <= after + 1; ++s) seconds = seconds || key.rfind("pp0" + std::to_string(s), 0) == 0;
    EXPECT_TRUE(seconds);
    // Digits and the points of the two numbers only, after the "pp0".
    EXPECT_EQ(key.find_first_not_of("0123456789.", 3), std::string::npos);
  }
  EXPECT_NE(e.HeadData.pictureKeys[0], e.HeadData.pictureKeys[1]);
  // The key is kept where one is given.
  ASSERT_TRUE(AddLibraryPicture(file, "own", std::string()));
  EXPECT_EQ(e.HeadData.pictureKeys[2], "own");
}

TEST_F(IconsPicturesTest, ThePictureLibraryHoldsTwoHundredFiftySixPictures) {
  Engine& e = Eng();
  QImage picture(4, 4, QImage::Format_RGB32);
  picture.fill(Qt::white);
  const std::string file = Path("p.png");
  ASSERT_TRUE(picture.save(QString::fromStdString(file), "PNG"));
  e.HeadData.pictureCount = 3;
  EXPECT_TRUE(AddLibraryPicture(file, std::string(), std::string()));
  EXPECT_EQ(e.HeadData.pictureNames[3], "Pic 3");
  EXPECT_TRUE(AddLibraryPicture(file, std::string(), std::string()));
  EXPECT_NE(e.HeadData.pictureKeys[3], e.HeadData.pictureKeys[4]);
  EXPECT_FALSE(AddLibraryPicture(Path("not-a-picture.txt"), "k", "n"));  // nothing, silently
  EXPECT_EQ(e.HeadData.pictureCount, 5);

  e.HeadData.pictureCount = 255;
  EXPECT_TRUE(AddLibraryPicture(file, "key", "last"));
  EXPECT_EQ(e.HeadData.pictureCount, 256);
  ScriptedAnswers script;
  EXPECT_FALSE(AddLibraryPicture(file, "key", "one too many"));
  EXPECT_EQ(e.HeadData.pictureCount, 256);
  ASSERT_EQ(script.Log().size(), 1u);
  EXPECT_TRUE(script.Log()[0].text.contains("256")) << script.Log()[0].text.toStdString();
}

}  // namespace
}  // namespace qen::test
