// The record bar's record-links panel: cells by what the record has, their looks and
// the menus a click opens.
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <QFile>

#include <array>

#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/engine_utils.h"
#include "app/engine/field_changes.h"
#include "app/engine/queries.h"
#include "app/core/language_texts.h"
#include "platform/ui/menus.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "platform/ui/image_list.h"
#include "platform/ui/picture_box.h"
#include "store/include/vaultrin.h"

namespace qen::test {
namespace record_bar_test_detail {

TEST_F(MainWindowTest, RecordLinksPanelShowsItsCellsAndOpensTheirMenus) {
  StartWithSample();
  DbRecord& r = Eng().RecordNow;
  ui::PictureBox& panel = *c().RecLinkPic;
  EXPECT_FALSE(panel.isVisible()) << "no attachments, no links";
  std::vector<QString> opened;
  window_->OnRecordLinksMenu = [&](const QString& menu, const QPoint&) { opened.push_back(menu); };
  auto click = [&](double x) {
    opened.clear();
    window_->RecordLinksMouse(x * 15, 150, 1);
    window_->RecordLinksMouse(x * 15, 150, 0);
    return opened.empty() ? QString() : opened.front();
  };
  struct Case {
    const char* what;
    std::string files, links;
    int width;
    const char* first;   // menu of a click at x = 10
    const char* second;  // menu of a click at x = 50
  };
  const Case cases[] = {
      {"links only", "", "5 7", 40, "mnuRecLinks", ""},
      {"attachments only", "2", "", 40, "mnuAtts", ""},
      {"both", "3", "5", 80, "mnuAtts", "mnuRecLinks"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::string files;
    if (!k.files.empty()) ParSet(files, "filen", k.files);
    StoreFieldValue(r, -10, files);
    StoreFieldValue(r, -20, k.links);
    window_->frDrawRecordBar();
    ASSERT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.width(), k.width);
    EXPECT_EQ(click(10), k.first);
    EXPECT_EQ(click(50), k.second);
  }
  window_->show();
  QApplication::processEvents();
  EXPECT_TRUE(c().RecordBarPic->grab().save(ui::test::outputFolder() + "/MainForm_record_bar_links.png"));
  // A press on a cell released outside the panel opens nothing and leaves no cell hot.
  opened.clear();
  window_->RecordLinksMouse(150, 150, 1);
  window_->RecordLinksMouse(4500, 150, 0);
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(window_->RecLinkHotCell, -1);
  // The hot look differs from the plain one; moving within the cell repaints nothing.
  window_->RecordLinksMouse(150, 150, 0);
  const QImage hot = panel.image().copy();
  window_->RecordLinksMouse(180, 165, 0);
  EXPECT_EQ(panel.image(), hot);
  window_->RecordLinksMouse(-15000, 0, 0);
  EXPECT_NE(panel.image(), hot);
  StoreFieldValue(r, -10, std::string());
  StoreFieldValue(r, -20, std::string());
  window_->frDrawRecordBar();
  EXPECT_FALSE(panel.isVisible());
}

}  // namespace record_bar_test_detail
}  // namespace qen::test

namespace qen::test {
namespace record_bar_test_detail {

using platform::dialogs::Answer;

// The main field is a design change: refused on a shared database; otherwise the titles
// follow it. A link to a record that is gone opens nothing and says so.
TEST_F(MainWindowTest, MainFieldNeedsAnUnsharedDatabaseAndLinksToGoneRecordsAreSaid) {
  StartWithSample();
  Engine& e = Eng();
  UserForm& form = e.FormTable[static_cast<size_t>(window_->FormFormI) + 1];
  ASSERT_EQ(form.mainFieldId, 1);
  ui::MenuArray& fields = *c().array("mnuMainField2");
  ASSERT_GE(fields.UBound(), 1);
  EXPECT_TRUE(fields.item(0)->Checked());
  e.NetMode = 1;
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  EXPECT_FALSE(window_->ChooseMainField(1));
  EXPECT_EQ(form.mainFieldId, 1);
  e.NetMode = 0;
  ASSERT_TRUE(window_->ChooseMainField(1));
  EXPECT_EQ(form.mainFieldId, 2);
  EXPECT_TRUE(c().array("mnuMainField2")->item(1)->Checked());
  EXPECT_EQ(RecordTitle(e.RecordNow), FieldValueText(e.RecordNow, 2, false, false, std::string()));

  StoreFieldValue(e.RecordNow, -20, "999999");
  window_->FillRecordLinksMenu();
  ASSERT_EQ(c().array("mnuRecLinks2")->item(0)->Tag, "999999");
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  EXPECT_FALSE(window_->OpenLinkedRecord(0));
  ASSERT_FALSE(answers_.Log().empty());
  EXPECT_EQ(answers_.Log().back().text, txtGet(1180, 2));
}

// A record removed long ago whose piece (larger than the hole the piece before it takes)
// was filled from the file's last element, an attached file: its id became a piece of that
// file. With the file's link to that piece damaged, the defragmented copy takes the piece in
// as an element of its own under the removed record's id. An attached file can hold any
// bytes; these hold, where the piece begins, what reads as a record of another id. A link
// still naming the removed record must show it gone in the copy, as it was before.
TEST_F(MainWindowTest, ALinkToARemovedRecordStaysGoneInTheDefragmentedCopyOfADamagedFile) {
  StartWithSample();
  Engine& e = Eng();
  const std::string path = e.HeadData.filePath;
  const int32_t shown = e.RecordNow.id;
  const int32_t form = e.RecordNow.formId;
  ASSERT_GT(shown, 0);

  // The record to be removed: one value long enough that its piece is never taken in as room
  // by the piece before it.
  DbRecord removed;
  removed.formId = form;
  removed.folderId = kTopFolderId;
  StoreFieldValue(removed, 1, std::string(5000, 'n'));
  ASSERT_TRUE(e.neCreateRecordElement(removed));
  const int32_t gone = removed.id;
  StoreFieldValue(e.RecordNow, -20, std::to_string(gone));
  ASSERT_TRUE(e.neWriteRecord(e.RecordNow));
  const auto slotOf = [](int32_t id) {
    int32_t size = 0, slack = 0, previous = 0, next = 0, address = 0;
    ffProGetLayoutEl(&id, &size, &slack, &previous, &next, &address);
    return std::array<int32_t, 4>{size, slack, previous, next};
  };
  const int32_t s = slotOf(gone)[0];
  ASSERT_GT(s + 8, 4096);

  // The attached file, the file's last element: its last s bytes will fill the hole, and
  // where they begin (a whole number of scramble periods, 416 bytes, into the element) it
  // holds a record of the shown record's id.
  std::string faked;
  const auto put = [&faked](int64_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) faked += static_cast<char>((v >> (8 * k)) & 0xFF);
  };
  const std::string title = "Not this one";
  for (int32_t v : {kRecordTypeWord, shown, form, kTopFolderId}) put(v, 4);
  put(1, 2);  // one field: field 1, its text ending at the title's length
  put(1, 4);
  put(static_cast<int64_t>(title.size()), 4);
  faked += title;
  const int32_t fileLength = 416 * 80 - 4 + s;  // element: type word and the file's bytes
  std::string attached(static_cast<size_t>(fileLength), 'x');
  attached.replace(static_cast<size_t>(416 * 80 - 4), faked.size(), faked);
  const std::string attachedPath = (dir_.filePath("attached.bin")).toStdString();
  {
    QFile f(QString::fromStdString(attachedPath));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(attached.data(), static_cast<qint64>(attached.size()));
  }
  int32_t fileId = 0;
  ASSERT_TRUE(e.neFileElementOp(1, attachedPath, fileId));
  ASSERT_EQ(slotOf(fileId)[0], fileLength + 4);

  e.DeleteStoreElement(gone);
  ASSERT_EQ(slotOf(gone)[2], fileId) << "the removed record's id is now the attached file's piece";
  EXPECT_FALSE(e.neIsRecordElement(gone));
  window_->QueryUnload();
  window_.reset();

  // The link to that piece is lost (the layout table: twenty bytes a slot from byte 4,264 of
  // the file, the next link at 12, the previous one at 16); the defragmented copy is opened.
  {
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(4264 + 20 * int64_t{gone} + 16));
    int32_t before = 0;
    ASSERT_EQ(f.read(reinterpret_cast<char*>(&before), 4), 4);
    ASSERT_GT(before, 0);
    ASSERT_TRUE(f.seek(4264 + 20 * int64_t{before} + 12));
    const char zero[4] = {};
    ASSERT_EQ(f.write(zero, 4), 4);
  }
  const std::string copy = dir_.filePath("defragmented.qen").toStdString();
  answers_.Add(Answer::Press(platform::dialogs::kOk));  // the file is damaged: opened read-only
  ASSERT_EQ(ffOpen(path.c_str()), 1);
  int32_t result = -1;
  ffProDefragment2(copy.c_str(), nullptr, &result);
  ffClose();
  ASSERT_EQ(result, 0);
  // In the copy the removed record's id holds the piece, which begins as a record of the shown
  // record's id.
  ASSERT_EQ(ffOpen(copy.c_str()), 1);
  int32_t start[2] = {};
  const int32_t capacity = 8;
  int32_t length = 0, total = 0;
  ASSERT_EQ(ffReadElStart(&gone, start, &capacity, &length, &total), 1);
  ffClose();
  ASSERT_EQ(start[0], kRecordTypeWord);
  ASSERT_EQ(start[1], shown);

  ForgetProgramState();
  ASSERT_TRUE(StartUp({QString::fromStdString(copy)}, window_));
  ASSERT_EQ(e.RecordNow.id, shown);
  window_->FillRecordLinksMenu();
  ui::MenuEntry& link = *c().array("mnuRecLinks2")->item(0);
  EXPECT_EQ(link.Tag, QString::number(gone));
  EXPECT_EQ(link.Caption(), QStringLiteral("? %1").arg(gone)) << "the link names a record that is gone";
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  link.click();
  ASSERT_FALSE(answers_.Log().empty());
  EXPECT_EQ(answers_.Log().back().text, txtGet(1180, 2));
  EXPECT_EQ(e.RecordNow.id, shown);
  e.neResetState();
  EXPECT_FALSE(e.neIsRecordElement(gone));
}

// The Main field submenu of the Record menu offers every element of the shown form that
// holds a value (check boxes, dates, lists … as well as text fields), in element order, with
// the main field ticked; choosing one of them makes it the main field.
TEST_F(MainWindowTest, TheMainFieldMenuOffersEveryElementThatHoldsAValue) {
  StartWithSample();
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  Engine& e = Eng();
  UserForm& form = e.FormTable[static_cast<size_t>(window_->FormFormI) + 1];
  int32_t otherKind = 0;
  QString otherName;
  for (const FormElement& el : form.elements) {
    if (otherKind != 0 || !neElementHoldsValue(el, false)) continue;
    if (el.kind == kElText || el.kind == kElCombo || el.kind == kElMultiLine) continue;
    otherKind = el.id;
    otherName = QString::fromStdString(el.name);
  }
  ASSERT_NE(otherKind, 0) << "the sample's form has a value element that is no text field";

  // Opens Record > Main field from the menu bar as a user does; gives its entries, the
  // ticked one marked with "*".
  QMenuBar* bar = window_->menuBar();
  QMenu* record = c().menu("mnuRecord")->qmenu();
  QMenu* fields = c().menu("mnuMainField")->qmenu();
  const auto offered = [&] {
    QStringList names;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(record->menuAction()).center());
    EXPECT_EQ(QApplication::activePopupWidget(), record) << "the Record menu did not open";
    EXPECT_TRUE(fields->menuAction()->isVisible());
    QTest::mouseClick(record, Qt::LeftButton, {}, record->actionGeometry(fields->menuAction()).center());
    for (int k = 0; k < 50 && !fields->isVisible(); ++k) QTest::qWait(20);
    EXPECT_TRUE(fields->isVisible()) << "the Main field menu did not open";
    for (QAction* a : fields->actions())
      if (a->isVisible() && !a->isSeparator()) names << (a->isChecked() ? "*" : "") + a->text();
    return names;
  };
  const auto ticked = [&](int32_t mainField) {
    QStringList names;
    for (const FormElement& el : ElementsInUse(form))
      if (neElementHoldsValue(el, false)) names << (el.id == mainField ? "*" : "") + QString::fromStdString(el.name);
    return names;
  };
  EXPECT_EQ(offered(), ticked(form.mainFieldId));
  EXPECT_TRUE(ui::test::saveGallery(*fields, "MainForm", "record_menu_main_field"));
  QAction* choice = nullptr;
  for (QAction* a : fields->actions())
    if (a->text() == otherName) choice = a;
  ASSERT_NE(choice, nullptr);
  choice->trigger();
  fields->hide();
  record->hide();
  EXPECT_EQ(form.mainFieldId, otherKind);
  EXPECT_EQ(offered(), ticked(otherKind));
  fields->hide();
  record->hide();
}

}  // namespace record_bar_test_detail
}  // namespace qen::test

namespace qen::test {
namespace record_bar_test_detail {

// The bar shows the icon of the shown record's form, also one that no list of the window
// has drawn yet; a form without an icon shows the plain form picture.
TEST_F(MainWindowTest, RecordBarShowsTheIconOfTheRecordsForm) {
  StartWithSample();
  window_->show();
  QApplication::processEvents();
  UserForm& form = Eng().FormTable[static_cast<size_t>(window_->FormFormI) + 1];
  ui::PictureBox& bar = *c().RecordBarPic;
  // The icon's place: 6 px right of the cells' panel, 3 px down, 16 px square.
  const auto iconArea = [&] {
    const int left = c().RecLinkPic->isVisible() ? c().RecLinkPic->width() : 0;
    return bar.image().copy(left + 6, 3, 16, 16);
  };
  form.icon.clear();
  window_->frDrawRecordBar();
  const QImage plain = iconArea();
  const std::string own = "<ico>noico";
  ASSERT_FALSE(c().MenuIm->contains(QString::fromStdString(own)));
  form.icon = own;
  window_->frDrawRecordBar();
  EXPECT_NE(iconArea(), plain) << "the form's own icon, not the plain form picture";
  EXPECT_TRUE(bar.grab().save(ui::test::outputFolder() + "/MainForm_record_bar_form_icon.png"));
  form.icon.clear();
}

}  // namespace record_bar_test_detail
}  // namespace qen::test
