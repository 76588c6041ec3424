// The record menu as a pop-up: for the record shown alone (from the form) or for the
// selected rows (from the grid), with captions that say which; the links submenu follows
// the record's links; the record bar's links panel is painted as soon as it shows.
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTest>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>

#include "app/commands/commands_hosts.h"
#include "app/commands/list_picker.h"
#include "app/commands/progress.h"
#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/engine/attachments.h"
#include "app/engine/engine.h"
#include "app/engine/field_changes.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "app/runforms/form_host.h"
#include "app/scripts/action_runner.h"
#include "app/scripts/action_text.h"
#include "platform/codepage/codepage.h"
#include "platform/os/clock.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/menus.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/tree_view.h"

namespace qen::test {
namespace record_popup_test_detail {

QString Title(const DbRecord& record) { return platform::codepage::Current().ToQString(RecordTitle(record)); }

// What the record menu showed while it was up.
struct Shown {
  bool popped = false;
  QString deleteCaption;
  bool fillVisible = false;
  bool attachmentsVisible = false;
  bool linksVisible = false;
  bool defaultsVisible = false;
};

class RecordPopupTest : public MainWindowTest {
 protected:
  // Right press and release at a point of a widget, through the window as a user's comes,
  // so the press finds its own widget.
  void RightClick(QWidget* widget, QPoint point) {
    const QPoint at = widget->mapTo(window_.get(), point);
    QTest::mousePress(window_->windowHandle(), Qt::RightButton, {}, at);
    QTest::mouseRelease(window_->windowHandle(), Qt::RightButton, {}, at);
  }
  // The sample in a window on the screen.
  void ShowSample() {
    StartWithSample();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }
  // Rows first to last selected, the first current, as a click and a shift-click leave them.
  static void SelectRows(ui::RecordGrid& grid, int first, int last) {
    grid.selectRange(first, first);
    grid.setCurrentRow(first);
    grid.selectRange(first, last);
    QApplication::processEvents();
  }
  // The middle of a row's first shown cell wide enough to point at (the grid keeps
  // columns of its own hidden, whose cells have no place on the screen).
  static QPoint RowPoint(ui::RecordGrid& grid, int row) {
    for (int column = 0; column < grid.columnCount(); ++column) {
      if (!grid.isColumnHidden(column) && grid.columnWidth(column) > 40)
        return grid.visualRect(grid.model()->index(row, column)).center();
    }
    ADD_FAILURE() << "no column to point at";
    return {};
  }
  // The shown record is stored and shown again, as showing it anew does.
  void CommitAndShow() { window_->frSetRecord(Eng().RecordNow.id); }
  // Arms the driver for the record menu: notes what it shows, saves its picture, then
  // chooses the entry (or closes the menu for an empty name).
  void OnRecordMenu(Shown& shown, const QString& choose, const QString& picture) {
    ui::DialogDriver::onNextPopup([this, &shown, choose, picture](QMenu& menu) {
      shown.popped = menu.objectName() == QLatin1String("mnuRecord");
      shown.deleteCaption = c().array("mnuRecOp")->item(0)->Caption();
      shown.fillVisible = c().array("mnuRecOp")->item(5)->action()->isVisible();
      shown.defaultsVisible = c().array("mnuRecOp")->item(4)->action()->isVisible();
      shown.attachmentsVisible = c().menu("mnuAtts")->Visible();
      shown.linksVisible = c().menu("mnuRecLinks")->Visible();
      EXPECT_TRUE(menu.grab().save(ui::test::outputFolder() + "/MainForm_" + picture + ".png"));
      if (choose.isEmpty()) {
        ui::DialogDriver::dismiss(menu);
      } else {
        EXPECT_TRUE(ui::DialogDriver::chooseEntry(menu, choose)) << choose.toStdString();
      }
    });
  }
};

// Several rows selected: the pop-up of the form acts on the record shown alone, the one of
// the grid on every selected row; each names what it acts on.
TEST_F(RecordPopupTest, TheFormsPopUpActsOnTheShownRecordAndTheGridsOnTheSelection) {
  ShowSample();
  Engine& e = Eng();
  ui::RecordGrid& grid = *c().MainGrid;
  ASSERT_GE(grid.rowCount(), 4) << "the sample's first folder lists several guests";
  const int32_t bin = e.HeadData.recycleBinId;
  const QString several = txtGet(62) + ' ' + txtGet(65);
  struct Case {
    const char* where;
    bool fromForm;        // the form surface, else a selected row of the grid
    const char* picture;
    bool onlyShownGoes;   // Delete takes the shown record alone, else all three rows
  };
  const Case cases[] = {
      {"the form surface", true, "record_popup_one", true},
      {"a selected row", false, "record_popup_several", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.where);
    SelectRows(grid, 0, 2);
    ASSERT_EQ(grid.selectedRowCount(), 3);
    std::vector<int32_t> rows;
    for (int r = 0; r < 3; ++r) rows.push_back(grid.rowRecordId(r));
    const int32_t shownId = e.RecordNow.id;
    ASSERT_NE(std::find(rows.begin(), rows.end(), shownId), rows.end());
    const QString title = Title(e.RecordNow);
    Shown shown;
    OnRecordMenu(shown, QStringLiteral("mnuRecOp(0)"), QString::fromLatin1(k.picture));
    if (k.fromForm) {
      RightClick(c().FormArea, QPoint(3, 3));
    } else {
      RightClick(grid.viewport(), RowPoint(grid, 1));
    }
    ASSERT_TRUE(ui::test::waitUntil([&] { return shown.popped; }));
    EXPECT_EQ(shown.deleteCaption, k.fromForm ? txtGet(62) + ' ' + title : several);
    EXPECT_EQ(shown.fillVisible, !k.fromForm) << "filling a field is for several records";
    EXPECT_EQ(shown.attachmentsVisible, k.fromForm);
    EXPECT_EQ(shown.linksVisible, k.fromForm);
    EXPECT_EQ(shown.defaultsVisible, k.fromForm);
    for (int32_t id : rows) {
      DbRecord r;
      e.neLoadYqRec(id, r, true);
      const bool gone = !k.onlyShownGoes || id == shownId;
      RootRecord binFolder;
      e.neLoadRoot(bin, binFolder, false, true);
      EXPECT_EQ(FindRecordInFolder(id, binFolder) >= 0, gone) << id;
    }
    // The marker lives only while the menu is up; afterwards the menu is whole again.
    EXPECT_TRUE(c().menu("mnuRecord")->Tag.isEmpty());
    EXPECT_TRUE(c().menu("mnuAtts")->Visible());
    EXPECT_TRUE(c().array("mnuRecOp")->item(4)->Visible());
  }
}

// A right click on a row that is not selected, with one or several other rows selected,
// offers the folder's pop-up without the commands on the folder itself (rename, icon,
// delete, sorting the sub-folders); the selection and the record shown stay as they were.
TEST_F(RecordPopupTest, ARightClickOutsideTheSelectionOffersTheFolderMenuAndKeepsTheSelection) {
  ShowSample();
  Engine& e = Eng();
  ui::RecordGrid& grid = *c().MainGrid;
  ASSERT_GE(grid.rowCount(), 8);
  struct Case {
    const char* what;
    int first, last;  // rows selected before the click
    int clicked;
  };
  const Case cases[] = {
      {"one other row selected", 0, 0, 3},
      {"several other rows selected", 0, 2, 6},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SelectRows(grid, k.first, k.last);
    const int32_t shown = e.RecordNow.id;
    QString popped;
    QStringList folderOwn;
    ui::DialogDriver::onNextPopup([&](QMenu& menu) {
      popped = menu.objectName();
      ui::MenuArray& acts = *c().array("mnuRootAct");
      for (int i : {1, 2, 4, 5})
        if (acts.item(i)->Visible()) folderOwn << acts.item(i)->Caption();
      if (c().array("mnuSubRoot")->item(0)->Visible()) folderOwn << c().array("mnuSubRoot")->item(0)->Caption();
      if (c().menu("mnuSubRootMenu")->Visible()) folderOwn << c().menu("mnuSubRootMenu")->Caption();
      EXPECT_TRUE(menu.grab().save(ui::test::outputFolder() + "/MainForm_record_popup_row.png"));
      ui::DialogDriver::dismiss(menu);
    });
    RightClick(grid.viewport(), RowPoint(grid, k.clicked));
    ASSERT_TRUE(ui::test::waitUntil([&] { return !popped.isEmpty(); })) << "no menu came up";
    EXPECT_EQ(popped, QStringLiteral("mnuFolder"));
    EXPECT_TRUE(folderOwn.isEmpty()) << folderOwn.join(", ").toStdString();
    EXPECT_EQ(grid.selectionRanges(), (std::vector<std::pair<int, int>>{{k.first, k.last}}));
    EXPECT_EQ(e.RecordNow.id, shown);
  }
}

// The links submenu offers the record's links and nothing else: a record without links
// has no entries and the submenu is off; a link to a record that is gone says so.
TEST_F(RecordPopupTest, TheLinksSubmenuFollowsTheLinksOfTheShownRecord) {
  StartWithSample();
  Engine& e = Eng();
  ui::RecordGrid& grid = *c().MainGrid;
  ASSERT_GE(grid.rowCount(), 3);
  const int32_t other = grid.rowRecordId(2);
  const QString otherTitle = platform::codepage::Current().ToQString(RecordTitleById(other));
  struct Case {
    const char* what;
    std::string links;
    bool enabled;
    std::vector<QString> entries;
  };
  const Case cases[] = {
      {"no links", "", false, {}},
      {"one link", std::to_string(other), true, {otherTitle}},
      {"a link to a gone record", "999999", true, {QStringLiteral("? 999999")}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    grid.selectRange(0, 0);
    grid.setCurrentRow(0);
    StoreFieldValue(e.RecordNow, -20, k.links);
    CommitAndShow();
    EXPECT_EQ(c().menu("mnuRecLinks")->Enabled(), k.enabled);
    EXPECT_EQ(c().entry("mnuRecLinkDel")->Enabled(), k.enabled);
    std::vector<QString> visible;
    ui::MenuArray& links = *c().array("mnuRecLinks2");
    for (int i = links.LBound(); i <= links.UBound(); ++i) {
      if (links.item(i)->action()->isVisible()) visible.push_back(links.item(i)->Caption());
    }
    EXPECT_EQ(visible, k.entries);
  }
}

// The record shown when the database opens, with no attachments and no links: the Record
// menu, opened from the bar, offers its Attachments and Links submenus greyed from the
// start, as every later record without them does; the entries of the record stay live.
TEST_F(RecordPopupTest, TheFirstRecordShownHasItsAttachmentsAndLinksOffFromTheStart) {
  ShowSample();
  const Engine& e = Eng();
  ASSERT_GT(e.RecordNow.id, 0) << "the sample opens on a record";
  ASSERT_EQ(AttachmentCount(e.RecordNow), 0);
  ASSERT_TRUE(GetRecordField(e.RecordNow, -20).empty());
  QMenuBar* bar = window_->menuBar();
  QMenu* record = c().menu("mnuRecord")->qmenu();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(record->menuAction()).center());
  ASSERT_EQ(QApplication::activePopupWidget(), record) << "the Record menu did not open";
  const struct {
    const char* name;
    bool live;
  } entries[] = {{"mnuAtts", false}, {"mnuRecLinks", false}, {"mnuAddFiles", true}, {"mnuAddLink", true}};
  for (const auto& k : entries) {
    SCOPED_TRACE(k.name);
    QAction* shown = nullptr;
    for (QAction* a : record->actions())
      if (a->objectName() == QLatin1String(k.name) || (a->menu() && a->menu()->objectName() == QLatin1String(k.name))) shown = a;
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->isEnabled(), k.live);
  }
  EXPECT_TRUE(ui::test::saveGallery(*record, "MainForm", "record_menu_first_record"));
  record->hide();
}

// A record with links only shows one painted cell with the link icon and its count as
// soon as it is shown, before the pointer ever passes over it.
TEST_F(RecordPopupTest, TheLinksPanelIsPaintedWhenTheRecordIsShown) {
  StartWithSample();
  window_->show();
  Engine& e = Eng();
  ui::RecordGrid& grid = *c().MainGrid;
  ASSERT_GE(grid.rowCount(), 3);
  StoreFieldValue(e.RecordNow, -20, std::to_string(grid.rowRecordId(2)));
  CommitAndShow();
  ui::PictureBox& panel = *c().RecLinkPic;
  ASSERT_TRUE(panel.isVisible());
  ASSERT_EQ(panel.width(), 40);
  EXPECT_EQ(window_->RecLinkHotCell, -1) << "painted plain";
  // The link cell's icon part, left of its count, is the sheet's plain link cell.
  const QImage& sheet = c().RecBarBkPic->image();
  const QImage& shown = panel.image();
  int differing = 0, drawn = 0;
  const QRgb corner = sheet.pixel(40, 0);
  for (int y = 0; y < 22; ++y) {
    for (int x = 0; x < 12; ++x) {
      if (shown.pixel(x, y) != sheet.pixel(40 + x, y)) ++differing;
      if (sheet.pixel(40 + x, y) != corner) ++drawn;
    }
  }
  EXPECT_GT(drawn, 20) << "the sheet's link cell holds a box and an icon";
  EXPECT_EQ(differing, 0);
  EXPECT_TRUE(c().RecordBarPic->grab().save(ui::test::outputFolder() + "/MainForm_record_bar_link_only.png"));
}

// Filling a field of the selected rows runs the field's change action for every record it
// changes. An action that puts up a please-wait bar of its own (a listing of files) does
// not end the fill's bar under it: the one bar stays up, with the window closed to input,
// until the last record is filled.
TEST_F(RecordPopupTest, ChangeActionsOfAFilledFieldLeaveTheFillsPleaseWaitBarUp) {
  ShowSample();
  Engine& e = Eng();
  ui::RecordGrid& grid = *c().MainGrid;
  constexpr int kRows = 4;
  ASSERT_GE(grid.rowCount(), kRows);
  QTemporaryDir files;
  ASSERT_TRUE(files.isValid());
  for (int i = 0; i < 20; ++i) {
    QFile f(files.filePath(QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0'))));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // The guests' City field has a change action that lists those files.
  UserForm& form = e.FormTable[static_cast<size_t>(e.FindFormIndex(e.RecordNow.formId)) + 1];
  int32_t city = 0;
  for (FormElement& el : form.elements) {
    if (el.name != "City" || el.kind == kElLabel) continue;
    city = el.id;
    ParSet(el.props, "onchange_use", "1");
    ParSet(el.props, "onchange", BuildActionString("listfiles", {files.path().toStdString(), "*.txt", "no"}));
  }
  ASSERT_GT(city, 0);
  SelectRows(grid, 0, kRows - 1);
  std::vector<int32_t> rows;
  for (int r = 0; r < kRows; ++r) rows.push_back(grid.rowRecordId(r));
  const std::string value = GetRecordField(e.RecordNow, city);

  // One clock for the work and the bars, a tenth of a second further at every reading.
  static os::ManualClock* clock = nullptr;
  os::ManualClock manual(std::chrono::milliseconds(100));
  clock = &manual;
  const auto runAction = Hosts().runActionFor;
  ASSERT_TRUE(runAction);
  struct Restore {
    std::function<std::string(const std::string&, DbRecord&, void*)> run;
    ~Restore() { Hosts().runActionFor = run; }
  } restore{runAction};
  int actions = 0;
  Hosts().runActionFor = [&](const std::string& action, DbRecord& record, void* window) {
    ++actions;
    return runAction(action, record, window);
  };
  bool running = false;
  bool up = false;  // the fill's bar came up
  int ends = 0;     // bars ended while the fill ran
  QStringList captions;
  ProgressWatch watch([&](ProgressView step, double, const std::string&) {
    if (!running) return;
    if (step == ProgressView::kBusy) up = true;
    if (step == ProgressView::kEnd) ++ends;
    if (step == ProgressView::kUpdate) captions << c().PleaseWaitText->text();
  });
  SetProgressClock(clock);
  ScriptRun().clock = [] { return std::chrono::duration<double>(clock->Now().time_since_epoch()).count(); };
  answers_.Add(platform::dialogs::Answer::Modal(1, [city](QDialog& d) {
    auto& picker = static_cast<SelectFieldForm&>(d);
    for (int i = 0; i < picker.lv1->topLevelItemCount(); ++i)
      if (picker.lv1->topLevelItem(i)->data(0, Qt::UserRole).toString() == QStringLiteral("ffff%1").arg(city))
        picker.lv1->setCurrentItem(picker.lv1->topLevelItem(i));
    picker.OkButt->click();
  }));
  answers_.Add(platform::dialogs::Answer::Press(platform::dialogs::kYes));  // run the change action
  // From the last question on, the fill runs.
  answers_.Add(platform::dialogs::Answer::PressLooking(platform::dialogs::kYes, [&running] { running = true; }));
  Shown shown;
  OnRecordMenu(shown, QStringLiteral("mnuRecOp(5)"), QStringLiteral("record_popup_fill"));
  RightClick(grid.viewport(), RowPoint(grid, 1));
  ASSERT_TRUE(ui::test::waitUntil([&] { return shown.popped; }));
  ASSERT_TRUE(ui::test::waitUntil([&] { return answers_.Remaining() == 0 && !Progress().ProgressShown; }));
  running = false;

  EXPECT_EQ(actions, kRows - 1) << "the change action runs for each filled record but the one shown";
  EXPECT_TRUE(up) << "the fill put up no bar";
  EXPECT_EQ(ends, 1) << "the fill's bar was ended before the fill";
  for (const QString& caption : captions) EXPECT_NE(caption, txtGet(2710, 1)) << "the action's bar took the place";
  for (const int32_t id : rows) {
    DbRecord r;
    e.neLoadYqRec(id, r, true);
    EXPECT_EQ(GetRecordField(r, city), value) << id;
  }
  EXPECT_TRUE(window_->isEnabled());
}

// Copying the selected rows through the grid's record menu shows the please-wait bar with
// a caption that reads as one sentence: the work, then the share done, then the request to
// wait, each ended by a single full stop.
TEST_F(RecordPopupTest, CopyingRecordsShowsABarCaptionWithoutDoubledStops) {
  ShowSample();
  ui::RecordGrid& grid = *c().MainGrid;
  constexpr int kRows = 4;
  ASSERT_GE(grid.rowCount(), kRows);
  // Each reading of the clock is most of a second later, so the few copies keep the bar up.
  static os::ManualClock* clock = nullptr;
  os::ManualClock manual(std::chrono::milliseconds(600));
  clock = &manual;
  QStringList captions;
  ProgressWatch watch([&](ProgressView step, double, const std::string&) {
    if (step != ProgressView::kUpdate) return;
    captions << c().PleaseWaitText->text();
    if (captions.size() == 1) ui::test::saveGallery(*window_, "MainForm", "copying_records");
  });
  SetProgressClock(clock);
  SelectRows(grid, 0, kRows - 1);
  const int before = grid.rowCount();
  Shown shown;
  OnRecordMenu(shown, QStringLiteral("mnuRecOp(1)"), QStringLiteral("record_popup_copy"));
  RightClick(grid.viewport(), RowPoint(grid, 1));
  ASSERT_TRUE(ui::test::waitUntil([&] { return shown.popped && grid.rowCount() == before + kRows; }));
  ASSERT_TRUE(ui::test::waitUntil([&] { return !Progress().ProgressShown; }));
  ASSERT_FALSE(captions.isEmpty()) << "no bar while the records were copied";
  const QRegularExpression sentence(QStringLiteral("^Copying records\\. \\d+% done\\. Please wait\\.\\.\\.$"));
  for (const QString& caption : captions) {
    EXPECT_TRUE(sentence.match(caption).hasMatch()) << caption.toStdString();
    EXPECT_FALSE(caption.contains(QStringLiteral("...."))) << caption.toStdString();
  }
}

// Records selected in the recycle bin and deleted for good, at the Delete key or through the
// Record menu, go with the please-wait bar up while they are removed: its caption names the
// work, and bar and caption go when the folder is shown again, the window's input back.
TEST_F(MainWindowTest, DeletingSelectedRecordsForGoodShowsThePleaseWaitBar) {
  ASSERT_GT(ShowSampleOnScreen(), 0u);
  Engine& e = Eng();
  const int32_t bin = e.HeadData.recycleBinId;
  const int32_t rooms = FolderNamed("Rooms");
  ASSERT_GT(bin, 0);
  ASSERT_GT(rooms, 0);
  ui::RecordGrid& grid = *c().MainGrid;
  // One clock for the display, a second and a half on at every reading, so the work takes its
  // seconds without the test waiting for them.
  os::ManualClock clock(std::chrono::milliseconds(1500));
  struct Seen {
    QString caption;
    bool panel;
    bool recordsThere;
  };
  std::vector<Seen> seen;
  std::vector<int32_t> chosen;
  ProgressWatch watch([&](ProgressView step, double, const std::string&) {
    if (step != ProgressView::kUpdate) return;
    const bool there = std::any_of(chosen.begin(), chosen.end(), [&](int32_t id) { return e.neIsRecordElement(id); });
    seen.push_back({c().PleaseWaitText->text(), c().PleaseWaitPic->isVisible(), there});
    if (seen.size() == 1) ui::test::saveGallery(*window_, "MainForm", "deleting_records_for_good");
  });

  const struct {
    const char* how;
    std::function<void()> deleteSelection;
  } cases[] = {
      {"the Delete key", [&] { QTest::keyClick(&grid, Qt::Key_Delete); }},
      {"the Record menu", [&] { c().array("mnuRecOp")->item(0)->click(); }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.how);
    // Three rooms thrown into the bin, shown there and picked in the grid: a click on the
    // first row, Ctrl-clicks on the two others.
    window_->frSetRoot(rooms, 0, false);
    RootRecord from;
    ASSERT_TRUE(e.neReadRoot(rooms, from));
    ASSERT_GE(from.recordIds.size(), 3u);
    const std::vector<int32_t> thrown(from.recordIds.begin(), from.recordIds.begin() + 3);
    ASSERT_TRUE(MoveRecords(thrown, rooms, bin, -1));
    window_->frSetRoot(bin, 0, false);
    QApplication::processEvents();
    const int before = grid.rowCount();
    ASSERT_GE(before, 3);
    const auto rowAt = [&](int row) {
      return grid.visualRect(grid.model()->index(row, grid.columnCount() - 1)).center();
    };
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, rowAt(before - 3));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, rowAt(before - 2));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, rowAt(before - 1));
    QApplication::processEvents();
    chosen.clear();
    for (int row = before - 3; row < before; ++row) chosen.push_back(grid.rowRecordId(row));
    ASSERT_EQ(std::count_if(chosen.begin(), chosen.end(), [](int32_t id) { return id > 0; }), 3);

    seen.clear();
    ResetProgress();
    SetProgressClock(&clock);
    answers_.Add(platform::dialogs::Answer::Press(platform::dialogs::kYes));
    k.deleteSelection();
    SetProgressClock(nullptr);
    EXPECT_EQ(answers_.Remaining(), 0) << "the question did not come";
    ASSERT_FALSE(answers_.Log().empty());
    EXPECT_EQ(answers_.Log().back().text, txtGet(520, 1));
    ASSERT_FALSE(seen.empty()) << "no bar while the records were deleted";
    for (const Seen& s : seen) {
      EXPECT_EQ(s.caption, QStringLiteral("Deleting records. 95% done. Please wait..."));
      EXPECT_TRUE(s.panel);
      EXPECT_FALSE(s.recordsThere) << "the bar ran ahead of the work";
    }
    EXPECT_TRUE(c().PleaseWaitPic->isHidden()) << "the bar stayed after the work";
    EXPECT_FALSE(Progress().ProgressBusy) << "the window's input stayed off";
    RootRecord binFolder;
    ASSERT_TRUE(e.neReadRoot(bin, binFolder));
    for (int32_t id : chosen) {
      EXPECT_FALSE(e.neIsRecordElement(id)) << id;
      EXPECT_EQ(FindRecordInFolder(id, binFolder), -1) << id;
      EXPECT_EQ(grid.findRecordRow(id), -1) << id;
    }
    EXPECT_EQ(grid.rowCount(), before - 3);
  }
}

}  // namespace record_popup_test_detail
}  // namespace qen::test
