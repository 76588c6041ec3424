// A record's form-icon field names its form's icon by its number in the program's icon
// list: the number leads back to that icon, stays the same while the list grows, and a
// form without an icon gives 1.
#include <QImage>
#include <QPainter>

#include "app/commands/commands_hosts.h"
#include "app/commands/folder_picker.h"
#include "app/engine/engine.h"
#include "app/engine/icon_list.h"
#include "app/engine/queries.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/image_list.h"
#include "platform/ui/tree_view.h"

namespace qen::test {
namespace {

TEST_F(MainWindowTest, TheFormIconFieldNumbersTheFormsIconInTheList) {
  StartWithSample();
  Engine& e = Eng();
  ASSERT_GE(e.HeadData.formCount, 2);
  UserForm& first = e.FormTable[1];
  UserForm& second = e.FormTable[2];
  DbRecord record;
  const auto number = [&](int32_t formId) {
    record.formId = formId;
    return FieldValueText(record, -3, false, false, std::string());
  };
  const ui::ImageList& list = ProgramIconList();
  const struct {
    const char* what;
    std::string icon;
  } cases[] = {
      {"a built-in icon", "<ico>recycle"},
      {"an icon the list does not hold yet", "<ico>no such icon here"},
  };
  for (const auto& ic : cases) {
    SCOPED_TRACE(ic.what);
    first.icon = ic.icon;
    const std::string n = number(first.id);
    ASSERT_FALSE(n.empty());
    EXPECT_EQ(list.keyAt(std::stoi(n)), QString::fromStdString(ic.icon));
    // Another icon added later leaves the number as it was.
    second.icon = "<ico>added after " + ic.icon;
    number(second.id);
    EXPECT_EQ(number(first.id), n);
  }
  second.icon.clear();
  EXPECT_EQ(number(second.id), "1");
}

// The pickers list a form beside its own icon: the window's list gets the icon itself,
// not the folder picture that stands for keys not loaded yet.
TEST_F(MainWindowTest, PickListsGetTheFormsOwnIcon) {
  StartWithSample();
  const QString own = QStringLiteral("<ico>noico");
  ASSERT_FALSE(c().MenuIm->contains(own));
  ASSERT_TRUE(static_cast<bool>(CHosts().ensureIcon));
  CHosts().ensureIcon(own);
  ASSERT_TRUE(c().MenuIm->contains(own));
  EXPECT_NE(c().MenuIm->pixmap(own).toImage(), c().MenuIm->pixmap(QStringLiteral("xxxxxx")).toImage());
  EnsureIconInList(own.toStdString());
  EXPECT_EQ(c().MenuIm->pixmap(own).toImage(), ProgramIconList().pixmap(own).toImage());
}

// Two databases with an icon of the same name on their first folder: the folder tree of
// each shows that database's own picture, however often the user goes from one to the other.
TEST_F(MainWindowTest, TheFolderTreeShowsTheOpenDatabasesOwnIconUnderANameSeenBefore) {
  const QString red = CopyOfSample("red.qen"), blue = CopyOfSample("blue.qen");
  ASSERT_FALSE(red.isEmpty());
  ASSERT_FALSE(blue.isEmpty());
  ASSERT_TRUE(StartUp({red}, window_));
  int32_t folderId = 0;
  // The icon "<ico>star" of the colour, worn by the first folder under the top one.
  const auto giveStar = [this, &folderId](QColor colour, const char* file) {
    Engine& e = Eng();
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 255));
    QPainter(&image).fillRect(4, 4, 8, 8, colour);
    const QString path = dir_.filePath(file);
    ASSERT_TRUE(image.save(path, "BMP"));
    e.neAddIcon(path.toStdString(), "<ico>star");
    RootRecord top;
    e.neLoadRoot(kTopFolderId, top, false, true);
    ASSERT_FALSE(top.subFolderIds.empty());
    folderId = top.subFolderIds.front();
    RootRecord folder;
    e.neLoadRoot(folderId, folder, false, true);
    folder.icon = "<ico>star";
    e.neSaveRoot(folderId, folder);
  };
  giveStar(QColor(200, 20, 20), "red.bmp");
  window_->resize(1100, 720);
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  const auto openAndLook = [this, &folderId](const QString& path) {
    answers_.Add(platform::dialogs::Answer::Files({path}));
    c().array("mnuFile2")->item(1)->click();
    QTreeWidgetItem* node = c().MainList->Node(QStringLiteral("root%1").arg(folderId));
    if (Eng().NoDatabaseOpen || node == nullptr) return QColor();
    return node->icon(0).pixmap(16, 16).toImage().pixelColor(8, 8);
  };
  openAndLook(blue);
  giveStar(QColor(20, 20, 200), "blue.bmp");
  const struct {
    const QString& file;
    QColor centre;
  } steps[] = {{red, QColor(200, 20, 20)}, {blue, QColor(20, 20, 200)}, {red, QColor(200, 20, 20)}};
  for (const auto& step : steps) {
    SCOPED_TRACE(QFileInfo(step.file).fileName().toStdString());
    EXPECT_EQ(openAndLook(step.file), step.centre);
  }
}

// The program's own pictures that windows ask the main window's list for by key: the
// by-variable entry of the folder picker, and the pointers of the layout editor's area
// strips (the edited one and the others). None may be missing or stand in for another.
TEST_F(MainWindowTest, TheProgramsOwnIconsForPickerAndAreaStripsAreHeld) {
  StartWithSample();
  const ui::ImageList& list = *c().MenuIm;
  const QImage placeholder = list.pixmap(QStringLiteral("xxxxxx")).toImage();
  QList<QImage> seen{placeholder};
  for (const char* key : {"var", "arsel", "arnosel"}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(list.contains(key));
    const QImage image = list.pixmap(key).toImage();
    EXPECT_FALSE(seen.contains(image));
    seen.append(image);
  }
  // The picker's by-variable entry wears the picture.
  answers_.Add(platform::dialogs::Answer::Modal(0, [&list](QDialog& d) {
    QTreeWidgetItem* node = static_cast<SelectRootForm&>(d).RootList->Node(QStringLiteral("vari"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->icon(0).pixmap(16, 16).toImage(), list.pixmap(QStringLiteral("var")).toImage());
    d.grab().save(ui::test::outputFolder() + "/SelectRootForm_by_variable_icon.png");
  }));
  PickFolderOrVar("varimyvar");
}

}  // namespace
}  // namespace qen::test
