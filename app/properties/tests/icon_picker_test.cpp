// The icon and picture picker on a small fixture library (and on an empty one): the grid's
// press and key rules, choosing, adding, deleting, renaming and replacing entries, and
// what OK and Cancel hand back.
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "app/core/language_texts.h"
#include "app/core/settings.h"
#include "app/engine/icon_list.h"
#include "app/engine/engine.h"
#include "app/engine/picture_library.h"
#include "app/engine/record_operations.h"
#include "app/engine/stored_pictures.h"
#include "app/properties/icon_picker.h"
#include "app/properties/tests/properties_fixture.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/image_list.h"
#include "store/include/vaultrin.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using platform::dialogs::kNo;
using platform::dialogs::kOk;
using platform::dialogs::kYes;

TEST(IconGridRules, PressesKeysAndScrolling) {
  struct Press {
    double x, y;
    int32_t firstRow;
    int16_t noIcon;
    int32_t selected, last, expected;
  };
  const Press presses[] = {
      {0.5, 0.5, 0, 1, 3, 10, -1},   // the no-icon cell
      {0.5, 0.5, 0, 0, 3, 10, 0},    // without it, the first icon
      {5.2, 0.9, 0, 1, 0, 10, 4},    // the no-icon cell shifts the icons by one
      {12.0, 0.1, 0, 1, 2, 10, -1},  // past the last icon with the no-icon cell: none
      {12.0, 0.1, 0, 0, 2, 10, 2},   // without it the selection stays
      {1.0, 0.0, 1, 0, 0, 40, 20},   // the first shown row is row 1
  };
  for (const Press& k : presses)
    EXPECT_EQ(IconPressSelection(IconIndexAt(k.x, k.y, k.firstRow, k.noIcon), k.selected, k.last, k.noIcon), k.expected)
        << k.x << "," << k.y;

  struct Key {
    int32_t selected;
    int key;
    int32_t last;
    int16_t noIcon;
    int32_t expected;
  };
  const Key keys[] = {
      {0, Qt::Key_Left, 10, 1, -1}, {-1, Qt::Key_Left, 10, 1, -1}, {0, Qt::Key_Left, 10, 0, 0},
      {5, Qt::Key_Up, 30, 1, -1},   {25, Qt::Key_Up, 30, 0, 6},    {10, Qt::Key_Right, 10, 0, 10},
      {5, Qt::Key_Down, 30, 0, 24}, {20, Qt::Key_Down, 30, 0, 30}, {-1, Qt::Key_Right, 10, 1, 0},
  };
  for (const Key& k : keys) EXPECT_EQ(IconKeyMove(k.selected, k.key, k.last, k.noIcon), k.expected) << k.selected;

  // 77 icons fit without a bar; 78 need one with maximum 1.
  EXPECT_EQ(IconScrollMaximum(76), -1);
  EXPECT_EQ(IconScrollMaximum(77), 1);
  EXPECT_EQ(IconScrollMaximum(-1), -1);
}

class IconPickerTest : public PropertiesTest {
 protected:
  // A picture file of one colour.
  QString PictureFile(const QString& name, QColor colour, int w = 16, int h = 16) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = files_.filePath(name);
    EXPECT_TRUE(image.save(path));
    return path;
  }
  // The fixture library: six icons "ico0" to "ico5"; with `own`, the first four are the
  // database's own icons as older databases hold them.
  void AddIcons(bool own = false) {
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::darkMagenta};
    const char* ownKeys[] = {"<ico>root", "<ico>record", "<ico>recycle", "<ico>noico"};
    for (int i = 0; i < 6; ++i)
      AddNamedIcon(PictureFile(QStringLiteral("i%1.bmp").arg(i), colours[i]).toStdString(),
                   own && i < 4 ? std::string(ownKeys[i]) : "ico" + std::to_string(i));
    ASSERT_EQ(Eng().HeadData.iconCount, 6);
  }
  // The program's icon set, drawn at build time beside the test program as beside the
  // program; the program folder is put back afterwards.
  struct IconSetFolder {
    QString before = GetProgramFolder();
    IconSetFolder() { SetProgramFolder(QCoreApplication::applicationDirPath() + "/"); }
    ~IconSetFolder() { SetProgramFolder(before); }
    QStringList Files() const { return QDir(GetProgramFolder() + "icons/lib").entryList({"*.gif"}, QDir::Files); }
  };
  static Answer Run(std::function<void(InputIcoForm&)> steps, const char* button = "OkButt") {
    return Answer::Modal(QDialog::Accepted, [steps, button](QDialog& dialog) {
      auto& form = static_cast<InputIcoForm&>(dialog);
      steps(form);
      dialog.findChild<ui::CommandButton*>(QString::fromLatin1(button))->setValue(true);
    });
  }

  QTemporaryDir files_;
};

TEST_F(IconPickerTest, ChoosingAnIconAndKeepingAMissingOne) {
  AddIcons();
  struct Case {
    std::string key;
    int16_t noIcon;
    int32_t selected;  // shown at opening
    std::function<void(InputIcoForm&)> steps;
    std::string result;
  };
  const Case cases[] = {
      {"ico2", 0, 2, [](InputIcoForm&) {}, "ico2"},
      {"ico2", 0, 2, [](InputIcoForm& f) { f.GridPress(4.5, 0.5); }, "ico4"},
      {"ico2", 1, 2, [](InputIcoForm& f) { f.GridPress(0.5, 0.5); }, ""},
      {"ico2", 1, 2, [](InputIcoForm& f) { f.GridKey(Qt::Key_Right); }, "ico3"},
      // A key that matches none starts on the first icon, the no-icon cell beside it; what
      // is framed is what OK gives.
      {"", 1, 0, [](InputIcoForm&) {}, "ico0"},
      {"", 1, 0, [](InputIcoForm& f) { f.GridKey(Qt::Key_Left); }, ""},
      {"", 0, 0, [](InputIcoForm&) {}, "ico0"},
      {"gone", 0, 0, [](InputIcoForm&) {}, "ico0"},
      {"gone", 0, 0, [](InputIcoForm& f) { f.GridKey(Qt::Key_Down); }, "ico5"},
  };
  for (const Case& k : cases) {
    answers_.Add(Run([&k](InputIcoForm& form) {
      EXPECT_EQ(form.SelIndex, k.selected) << k.key;
      EXPECT_EQ(form.NoIconCell, k.noIcon);
      k.steps(form);
    }));
    EXPECT_EQ(RunIconPicker(k.key, k.noIcon, false), k.result) << k.key;
  }
  // Cancel returns the caller's key whatever was chosen.
  answers_.Add(Run([](InputIcoForm& form) { form.GridPress(5.5, 0.5); }, "CancelButt"));
  EXPECT_EQ(RunIconPicker("ico1", 0, false), "ico1");
  // A double click on an icon confirms it.
  answers_.Add(Answer::Modal(QDialog::Accepted, [](QDialog& dialog) {
    auto& form = static_cast<InputIcoForm&>(dialog);
    ui::test::saveGallery(form, "InputIcoForm", "icons");
    // The chosen icon shows the picture this database holds under its name.
    const QImage preview = form.findChild<QLabel*>(QStringLiteral("PreviewPic"))->pixmap().toImage();
    EXPECT_EQ(preview.pixelColor(preview.width() / 2, preview.height() / 2), QColor(Qt::red));
    form.GridPress(3.5, 0.5);
    form.GridDoubleClick(3.5, 0.5);
  }));
  EXPECT_EQ(RunIconPicker("ico0", 1, false), "ico2");
}

TEST_F(IconPickerTest, AddingAndDeletingIcons) {
  AddIcons(true);
  answers_.Add(Run([this](InputIcoForm& form) {
    // The database's own four icons cannot go.
    form.GridPress(2.5, 0.5);
    answers_.Add(Answer::Press(kOk));
    form.DelIconClick();
    EXPECT_EQ(Eng().HeadData.iconCount, 6);
    // An added icon is listed at once.
    answers_.Add(Answer::Files({PictureFile("new.png", Qt::black, 40, 20)}));
    form.AddClick();
    EXPECT_EQ(Eng().HeadData.iconCount, 7);
    EXPECT_EQ(form.LastIndex, 6);
    // Deleting asks first; No keeps the icon.
    form.GridPress(6.5, 0.5);
    answers_.Add(Answer::Press(kNo));
    form.DelIconClick();
    EXPECT_EQ(Eng().HeadData.iconCount, 7);
    // Deleting the last icon moves the selection to the first.
    answers_.Add(Answer::Press(kYes));
    form.DelIconClick();
    EXPECT_EQ(Eng().HeadData.iconCount, 6);
    EXPECT_EQ(form.SelIndex, 0);
    answers_.Add(Answer::Files({PictureFile("more.png", Qt::gray)}));
    form.AddClick();
  }, "CancelButt"));
  // Cancel returns the caller's key; the library keeps its changes.
  EXPECT_EQ(RunIconPicker("ico1", 0, false), "ico1");
  EXPECT_EQ(Eng().HeadData.iconCount, 7);
  EXPECT_EQ(Eng().HeadData.iconNames[3], "<ico>noico");
  EXPECT_TRUE(BoxTexts().contains(txtGet(1011, 2)));
}

// The Add button makes a picture the icon square of 16 by 16 pixels: drawn unscaled at the
// square's top-left corner on magenta, so a larger picture keeps only its top-left part
// and a smaller one stands in the corner with magenta, the clear colour, around it.
TEST_F(IconPickerTest, AnAddedPictureIsCutToTheIconSquareAtItsTopLeftNotScaled) {
  AddIcons();
  // Each quarter of the picture a colour of its own.
  const auto quarter = [](int x, int y, int w, int h) -> QColor {
    if (y < h / 2) return x < w / 2 ? QColor(Qt::red) : QColor(Qt::green);
    return x < w / 2 ? QColor(Qt::blue) : QColor(Qt::yellow);
  };
  struct Case {
    int w, h;
    const char* what;
  };
  const Case cases[] = {
      {32, 32, "larger: its top-left quarter"},
      {16, 16, "the icon's size: as it is"},
      {8, 8, "smaller: in the corner"},
      {40, 8, "wider and lower: cut at the right, magenta below"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QImage picture(c.w, c.h, QImage::Format_RGB32);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) picture.setPixelColor(x, y, quarter(x, y, c.w, c.h));
    const QString file = files_.filePath(QStringLiteral("quarters%1x%2.png").arg(c.w).arg(c.h));
    ASSERT_TRUE(picture.save(file));
    answers_.Add(Run([&](InputIcoForm& form) {
      form.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
      answers_.Add(Answer::Files({file}));
      QTest::mouseClick(form.findChild<ui::CommandButton*>(QStringLiteral("AddIconButt")), Qt::LeftButton);
      if (c.w == 32) ui::test::saveGallery(form, "InputIcoForm", "icon_added");
    }, "CancelButt"));
    const int32_t before = Eng().HeadData.iconCount;
    RunIconPicker("ico0", 0, false);
    const DatabaseHead& h = Eng().HeadData;
    ASSERT_EQ(h.iconCount, before + 1);
    // The stored picture itself, as the library holds it.
    int32_t id = h.iconIds[static_cast<size_t>(h.iconCount) - 1], width = 0, height = 0;
    ASSERT_NE(ffGetBMPSize(&id, &width, &height), 0);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 16);
    QImage stored(16, 16, QImage::Format_RGB32);
    stored.fill(Qt::white);
    {
      QPainter painter(&stored);
      ASSERT_EQ(ffLoadEltoHDC(&id, &painter), 1);
    }
    int wrong = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const QColor expected = x < c.w && y < c.h ? quarter(x, y, c.w, c.h) : QColor(255, 0, 255);
        if (stored.pixelColor(x, y) != expected && wrong++ == 0)
          ADD_FAILURE() << "first wrong pixel (" << x << ", " << y << "): " << stored.pixelColor(x, y).name().toStdString()
                        << " in place of " << expected.name().toStdString();
      }
    EXPECT_EQ(wrong, 0);
  }
}

// Add on a database file at its size limit is refused by the disk check before anything is
// written; a file that is no picture is said to be no icon. Neither adds an icon.
TEST_F(IconPickerTest, AddingAnIconChecksTheDiskAndSaysWhenTheFileMakesNoIcon) {
  AddIcons();
  const QString notAPicture = files_.filePath("notes.txt");
  {
    QFile f(notAPicture);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
  }
  answers_.Add(Run([&](InputIcoForm& form) {
    TheDiskProbes().fileSize = [] { return 4000000001.0; };
    answers_.Add(Answer::Files({PictureFile("full.png", Qt::black)}));
    answers_.Add(Answer::Press(kOk));
    form.AddClick();
    TheDiskProbes().fileSize = nullptr;
    EXPECT_EQ(Eng().HeadData.iconCount, 6) << "written past the file's limit";
    answers_.Add(Answer::Files({notAPicture}));
    answers_.Add(Answer::Press(kOk));
    form.AddClick();
    EXPECT_EQ(Eng().HeadData.iconCount, 6);
    EXPECT_EQ(form.LastIndex, 5);
  }, "CancelButt"));
  RunIconPicker("ico1", 0, false);
  EXPECT_EQ(BoxTexts(), (QStringList{txtGet(525, 0).replace("[*]", QStringLiteral("3814")), txtGet(845, 0)}));
}

// A database made here holds no icon: the picker offers the program's icon set, and every
// icon of it, the first four too, can be deleted again.
TEST_F(IconPickerTest, ANewDatabaseIsOfferedTheIconSetAndCanDeleteAnyOfIt) {
  const IconSetFolder folder;
  const QStringList files = folder.Files();
  ASSERT_GE(files.size(), 4);
  ASSERT_EQ(Eng().HeadData.iconCount, 0);
  answers_.Add(Run([this, &files](InputIcoForm& form) {
    EXPECT_EQ(form.LastIndex, files.size() - 1);
    // The set's first icon is framed and shown, not "No icon".
    EXPECT_EQ(form.SelIndex, 0);
    EXPECT_TRUE(form.findChild<QLabel*>(QStringLiteral("NoIconPic"))->isHidden());
    EXPECT_FALSE(form.findChild<QLabel*>(QStringLiteral("PreviewPic"))->isHidden());
    ui::test::saveGallery(form, "InputIcoForm", "newdatabase");
    form.GridPress(0.5, 0.5);  // the first icon of the set
    answers_.Add(Answer::Press(kYes));
    form.DelIconClick();
    EXPECT_EQ(form.LastIndex, files.size() - 2);
  }));
  RunIconPicker("", 0, false);
  const DatabaseHead& h = Eng().HeadData;
  EXPECT_EQ(h.iconCount, files.size() - 1);
  EXPECT_FALSE(BoxTexts().contains(txtGet(1011, 2)));
  // A library the user emptied gets the set again.
  while (Eng().HeadData.iconCount > 0) Eng().neDeleteIcon(0);
  answers_.Add(Run([&files](InputIcoForm& form) { EXPECT_EQ(form.LastIndex, files.size() - 1); }));
  RunIconPicker("", 0, false);
}

TEST_F(IconPickerTest, PicturesOnAnEmptyAndAFilledLibrary) {
  Engine& e = Eng();
  ASSERT_EQ(e.HeadData.pictureCount, 0);
  // An empty library: nothing to rename, replace or delete, and OK keeps the caller's key.
  answers_.Add(Run([](InputIcoForm& form) {
    EXPECT_TRUE(form.PicturePage()->isVisibleTo(&form));
    EXPECT_FALSE(form.Grid()->isVisibleTo(&form));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(form.Command(i)->isEnabled()) << i;
    form.RenameClick();
    form.DeletePictureClick();
  }));
  EXPECT_EQ(RunIconPicker("pic", 0, true), "pic");

  answers_.Add(Run([this](InputIcoForm& form) {
    answers_.Add(Answer::Files({PictureFile("a.png", Qt::blue, 80, 50)}));
    form.AddClick();
    // One picture cannot be deleted.
    EXPECT_EQ(form.PicCombo()->count(), 1);
    EXPECT_FALSE(form.Command(2)->isEnabled());
    answers_.Add(Answer::Files({PictureFile("b.png", Qt::green, 80, 50)}));
    form.AddClick();
    EXPECT_EQ(form.PicCombo()->currentIndex(), 1);
    EXPECT_TRUE(form.Command(2)->isEnabled());
    // ">" past the last beeps and stays; "<" moves back.
    form.MoveClick(1);
    EXPECT_EQ(form.PicCombo()->currentIndex(), 1);
    form.MoveClick(0);
    EXPECT_EQ(form.PicCombo()->currentIndex(), 0);
    answers_.Add(Answer::Modal(1, [](QDialog& d) {
      ui::DialogDriver::setField(d, "Text1", "Sea");
      ui::DialogDriver::clickButton(d, "OkButt");
    }));
    form.RenameClick();
    EXPECT_EQ(form.PicCombo()->itemText(0), "Sea");
    // Replacing keeps key and name.
    const std::string key = Eng().HeadData.pictureKeys[0];
    answers_.Add(Answer::Files({PictureFile("c.png", Qt::red, 60, 60)}));
    form.ReplaceClick();
    EXPECT_EQ(Eng().HeadData.pictureKeys[0], key);
    EXPECT_EQ(Eng().HeadData.pictureNames[0], "Sea");
    ui::test::saveGallery(form, "InputIcoForm", "pictures");
    form.PicCombo()->setCurrentIndex(1);
  }));
  const std::string chosen = RunIconPicker("", 0, true);
  ASSERT_EQ(e.HeadData.pictureCount, 2);
  EXPECT_EQ(chosen, e.HeadData.pictureKeys[1]);

  // Deleting asks; the later picture moves up; the caller's key opens selected.
  const std::string second = e.HeadData.pictureKeys[1];
  answers_.Add(Run([this](InputIcoForm& form) {
    EXPECT_EQ(form.PicCombo()->currentIndex(), 1);
    form.PicCombo()->setCurrentIndex(0);
    answers_.Add(Answer::Press(kYes));
    form.DeletePictureClick();
    EXPECT_EQ(form.PicCombo()->count(), 1);
    EXPECT_FALSE(form.Command(2)->isEnabled());
  }));
  EXPECT_EQ(RunIconPicker(second, 0, true), second);
  EXPECT_EQ(e.HeadData.pictureCount, 1);
  EXPECT_EQ(e.HeadData.pictureKeys[0], second);
}

// A database that holds only its own four icons is offered the program's icon set the
// first time the picker opens; one of them can be chosen like any other icon.
TEST_F(IconPickerTest, TheProgramsIconSetJoinsALibraryOfOnlyTheOwnIcons) {
  const IconSetFolder folder;
  const QStringList files = folder.Files();
  ASSERT_FALSE(files.isEmpty());
  const char* ownKeys[] = {"<ico>root", "<ico>record", "<ico>recycle", "<ico>noico"};
  for (int i = 0; i < 4; ++i)
    Eng().neAddIcon(PictureFile(QStringLiteral("own%1.bmp").arg(i), Qt::gray).toStdString(), ownKeys[i]);
  answers_.Add(Run([&files](InputIcoForm& form) {
    EXPECT_EQ(form.LastIndex, 3 + files.size());
    ui::test::saveGallery(form, "InputIcoForm", "iconset");
    form.GridPress(5.5, 0.5);  // the second icon of the set
  }));
  const std::string chosen = RunIconPicker("<ico>root", 0, false);
  const DatabaseHead& h = Eng().HeadData;
  ASSERT_EQ(h.iconCount, 4 + files.size());
  EXPECT_EQ(chosen, h.iconNames[5]);
  // The icon is drawn from its picture: some pixels show, the magenta ground is clear.
  const QImage icon = ProgramIconList().pixmap(QString::fromStdString(chosen)).toImage();
  ASSERT_FALSE(icon.isNull());
  int shown = 0, clear = 0;
  for (int y = 0; y < icon.height(); ++y)
    for (int x = 0; x < icon.width(); ++x) {
      const QColor c = icon.pixelColor(x, y);
      if (c.alpha() == 0) ++clear;
      else if (c != QColor(255, 0, 255)) ++shown;
    }
  EXPECT_GT(shown, 10);
  EXPECT_GT(clear, 10);
  // A second opening adds nothing more.
  answers_.Add(Run([](InputIcoForm&) {}));
  RunIconPicker(chosen, 0, false);
  EXPECT_EQ(h.iconCount, 4 + files.size());
}

}  // namespace
}  // namespace qen::test
