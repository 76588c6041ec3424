// The record bar's record-links panel: cells by what the record has, their looks and
// the menus a click opens.
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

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
