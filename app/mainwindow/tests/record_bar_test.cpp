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
  QStringList expected;
  int32_t otherKind = 0;
  for (const FormElement& el : form.elements) {
    if (!neElementHoldsValue(el, false)) continue;
    expected << QString::fromStdString(el.name);
    if (otherKind == 0 && el.kind != kElText && el.kind != kElCombo && el.kind != kElMultiLine) otherKind = el.id;
  }
  ASSERT_NE(otherKind, 0) << "the sample's form has a value element that is no text field";

  QMenuBar* bar = window_->menuBar();
  QMenu* record = c().menu("mnuRecord")->qmenu();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(record->menuAction()).center());
  ASSERT_EQ(QApplication::activePopupWidget(), record) << "the Record menu did not open";
  QMenu* fields = c().menu("mnuMainField")->qmenu();
  ASSERT_TRUE(fields->menuAction()->isVisible());
  const auto offered = [&] {
    QStringList names;
    for (QAction* a : fields->actions())
      if (a->isVisible() && !a->isSeparator()) names << a->text();
    return names;
  };
  EXPECT_EQ(offered(), expected);
  EXPECT_TRUE(ui::test::saveGallery(*record, "MainForm", "record_menu_main_field"));
  QAction* choice = nullptr;
  for (int n = 0; n < c().array("mnuMainField2")->Count(); ++n) {
    ui::MenuEntry* entry = c().array("mnuMainField2")->item(n);
    EXPECT_EQ(entry->Checked(), entry->Tag.toInt() == form.mainFieldId) << n;
    if (entry->Tag.toInt() == otherKind) choice = entry->action();
  }
  ASSERT_NE(choice, nullptr);
  record->hide();
  choice->trigger();
  EXPECT_EQ(form.mainFieldId, otherKind);
  EXPECT_EQ(offered(), expected);
  for (int n = 0; n < c().array("mnuMainField2")->Count(); ++n) {
    ui::MenuEntry* entry = c().array("mnuMainField2")->item(n);
    EXPECT_EQ(entry->Checked(), entry->Tag.toInt() == otherKind) << n;
  }
}

}  // namespace record_bar_test_detail
}  // namespace qen::test
