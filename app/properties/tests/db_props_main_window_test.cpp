// The properties dialog opened from the main window's menu: what it leaves behind in the
// main window once it is closed.
#include "app/mainwindow/button_bar_data.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "app/properties/db_props.h"
#include "app/properties/db_props_controls.h"
#include "app/properties/options_controls.h"
#include "app/properties/options_form.h"
#include "app/properties/properties_hosts.h"
#include "app/properties/tests/heading_check.h"
#include "app/properties/tests/options_test_support.h"
#include "app/core/hosts.h"
#include "app/core/messages.h"
#include "app/mainwindow/user_timers.h"
#include "platform/os/fault_file.h"
#include "store/src/testing.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/picture_box.h"
#include "app/sheets/sheet_grid.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "platform/ui/record_grid.h"

#include <sys/stat.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QTest>

namespace qen::test {
namespace {

using platform::dialogs::Answer;

class DBPropsMainWindowTest : public MainWindowTest {};

TEST_F(DBPropsMainWindowTest, OkAndTheCloseBoxLayTheMainWindowOutAgain) {
  StartWithSample();
  RegisterPropertiesWindowHosts();
  window_->show();
  QCoreApplication::processEvents();
  const QRect status = c().MainStatus->geometry();
  ASSERT_GT(status.top(), 0);
  struct Case {
    int entry;  // of File > the database's entries
    bool ok;    // OK, else the close box
  };
  for (const Case& k : {Case{0, true}, Case{1, true}, Case{1, false}}) {
    // Something has put the status bar out of place.
    c().MainStatus->move(0, 0);
    answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
      auto& dialog = dynamic_cast<DBProps&>(d);
      if (k.ok) dialog.OkClick();
      else dialog.close();
    }));
    window_->MenuCommand("mnuDBOpt", k.entry);
    EXPECT_EQ(c().MainStatus->geometry(), status) << k.entry << k.ok;
  }
}

// A query's own bar (the query dialog's button-bar button) is edited as bar 2 in the
// button-bar page, which edits the bar in place and has no cancel: OK and the close box
// both hand the edited bar back. A user without full rights gets the bar as it was.
TEST_F(DBPropsMainWindowTest, AQuerysOwnBarIsEditedInTheButtonBarPage) {
  StartWithSample();
  RegisterPropertiesWindowHosts();
  ASSERT_TRUE(SheetHostTable().editButtonBar);
  UserButtonBar bar;
  bar.count = 1;
  bar.buttons[0].caption = "Rooms";
  const std::string text = SerializeButtonBar(bar);
  for (const bool ok : {true, false}) {
    answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
      auto& dialog = dynamic_cast<DBProps&>(d);
      EXPECT_EQ(dialog.controls().ubbCapText->text(), QStringLiteral("Rooms"));
      dialog.controls().ubbCapText->setText(QStringLiteral("Free rooms"));
      if (ok) dialog.OkClick();
      else dialog.close();
    }));
    const UserButtonBar back = ParseButtonBar(SheetHostTable().editButtonBar(text));
    ASSERT_EQ(back.count, 1) << ok;
    EXPECT_EQ(back.buttons[0].caption, "Free rooms") << ok;
  }
  LogInAsNewUser(5, 1, "Readers", 55, "reader");
  answers_.Add(Answer::Press(platform::dialogs::kOk));  // the rights message
  EXPECT_EQ(ParseButtonBar(SheetHostTable().editButtonBar(text)).buttons[0].caption, "Rooms");
}

// A silent-mode switch whose stored value is neither 0 nor 1 (a file edited by hand): only
// the value 1 silences information boxes and marks the caption, so only 1 shows the box
// ticked on the advanced page; ticking it there silences them from then on.
TEST_F(DBPropsMainWindowTest, TheSilentModeBoxIsTickedOnlyWhenTheDatabaseIsSilent) {
  StartWithSample();
  RegisterPropertiesWindowHosts();
  window_->show();
  QCoreApplication::processEvents();
  const QString marker = QStringLiteral(": ") + txtGet(307, 2);
  struct Case {
    const char* stored;
    bool silent;
  };
  for (const Case& k : {Case{"1", true}, Case{"2", false}, Case{"1.0", true}, Case{"-1", false}, Case{"0", false}}) {
    ParSet(Eng().HeadData.props, "nomessages", k.stored);
    window_->frSetCaption();
    EXPECT_EQ(window_->windowTitle().contains(marker), k.silent) << k.stored;
    const size_t boxes = answers_.Log().size();
    if (!k.silent) answers_.Add(Answer::Press(platform::dialogs::kOk));
    ShowMessageBox(QStringLiteral("Nothing to see"), kMbInformation);
    EXPECT_EQ(answers_.Log().size() == boxes, k.silent) << k.stored << ": the information box";
    int shown = -1;
    answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
      auto& dialog = dynamic_cast<DBProps&>(d);
      answers_.Add(Answer::Press(platform::dialogs::kYes));  // the advanced page's warning
      dialog.controls().MainTab->setSelectedIndex(2);
      ASSERT_EQ(dialog.SelectedTabKey(), "advanced");
      shown = dialog.controls().NoMessagesCheck->Value();
      if (std::string(k.stored) == "2")
        ui::test::saveGallery(dialog, "DBProps", "advanced_not_silent");
      dialog.close();
    }));
    window_->MenuCommand("mnuDBOpt", 1);
    EXPECT_EQ(shown, k.silent ? 1 : 0) << k.stored;
  }
  // The user ticks the unticked box of a stored 2: the database is silent from then on.
  ParSet(Eng().HeadData.props, "nomessages", "2");
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& dialog = dynamic_cast<DBProps&>(d);
    answers_.Add(Answer::Press(platform::dialogs::kYes));
    dialog.controls().MainTab->setSelectedIndex(2);
    ui::CheckBox* box = dialog.controls().NoMessagesCheck;
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    dialog.OkClick();
  }));
  window_->MenuCommand("mnuDBOpt", 1);
  EXPECT_EQ(ParGet(Eng().HeadData.props, "nomessages"), "1");
  EXPECT_TRUE(window_->windowTitle().contains(marker));
  const size_t boxes = answers_.Log().size();
  ShowMessageBox(QStringLiteral("Nothing to see"), kMbInformation);
  EXPECT_EQ(answers_.Log().size(), boxes) << "an information box of a silent database";
}

// Record > Access levels... on two selected records: the access page is titled for the
// selected records, its group section is headed, and OK gives both records the keys set.
TEST_F(DBPropsMainWindowTest, TheSelectedRecordsAccessPageIsTitledForThem) {
  StartWithSample();
  RegisterPropertiesWindowHosts();
  window_->show();
  QCoreApplication::processEvents();
  Engine& e = Eng();
  ui::RecordGrid& grid = *c().MainGrid;
  const int32_t a = grid.rowRecordId(1), b = grid.rowRecordId(2);
  grid.selectRange(1, 2);
  bool opened = false;
  answers_.Add(PressOptionsButton("OkButt", [&](OptionsForm& form) {
    opened = true;
    EXPECT_EQ(form.windowTitle(), txtGet(2535, 1));
    form.controls().NoParentAccessCheck->click();
    ExpectHeading(form, QStringLiteral("aSepPic"), txtGet(2510));
    ui::test::saveGallery(form, "OptionsForm", "record_access");
  }));
  c().array("mnuRecOp")->item(6)->click();
  ASSERT_TRUE(opened) << "Record > Access levels... opened no access page";
  for (const int32_t id : {a, b}) {
    DbRecord record;
    e.neLoadYqRec(id, record, false);
    EXPECT_EQ(ParGet(GetRecordField(record, kAccessFieldId), "!c"), "1") << id;
  }
}

// Folder > Access rights... on a folder whose owner key is there but empty (as an older
// edit may leave it): the page names user 1 as owner, and OK stores that owner.
TEST_F(DBPropsMainWindowTest, AFolderWithoutAnOwnerIsOwnedByTheFirstUser) {
  StartWithSample();
  RegisterPropertiesWindowHosts();
  window_->show();
  QCoreApplication::processEvents();
  Engine& e = Eng();
  ParSet(e.RootNow.props, "!o", "");
  ASSERT_TRUE(e.neSaveRoot(e.RootNow.id, e.RootNow));
  QString owner;
  answers_.Add(PressOptionsButton("OkButt", [&owner](OptionsForm& form) {
    owner = form.controls().aInfoLab[0]->Caption();
  }));
  c().array("mnuRootAct")->item(7)->click();
  const int16_t first = e.neUserIndexById(1);
  ASSERT_GE(first, 0);
  EXPECT_EQ(owner, QString::fromStdString(e.Users[static_cast<size_t>(first)].name));
  RootRecord stored;
  e.neLoadRoot(e.RootNow.id, stored, false, true);
  EXPECT_EQ(ParGet(stored.props, "!o"), "1");
}

// The backup interval of File > Database properties (security page): while the database is
// open, a copy of its file beside it is kept fresh at that interval, made only after a
// change; a copy that cannot be written leaves the one before whole and is logged; the copy
// goes with the database's close, and "Never!" stops it.
TEST_F(DBPropsMainWindowTest, TheBackupIntervalKeepsAWholeCopyBesideTheFile) {
  struct MinuteLength {
    int before = IntervalBackupMinuteMs();
    ~MinuteLength() { IntervalBackupMinuteMs() = before; }
  } minute;
  IntervalBackupMinuteMs() = 20;  // the interval of 5 minutes passes in 100 ms
  struct Log : LogHost {
    LogHost* before = GetLogHost();
    QStringList lines;
    Log() { SetLogHost(this); }
    ~Log() override { SetLogHost(before); }
    void AddLine(const QString& text, const QString& kind) override { lines << kind + QStringLiteral(": ") + text; }
    bool IsShown() const override { return true; }
    void Show() override {}
  } log;
  StartWithSample();
  RegisterPropertiesWindowHosts();
  window_->show();
  QCoreApplication::processEvents();
  Engine& e = Eng();
  const QString folder = QFileInfo(QString::fromStdString(e.HeadData.filePath)).absolutePath();
  auto copies = [&] {
    QStringList found;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*~hotel.qen*")}, QDir::Files))
      found << folder + "/" + name;
    return found;
  };
  auto inode = [](const QString& path) {
    struct stat st {};
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_ino : ino_t{0};
  };
  auto waitFor = [](const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000) QTest::qWait(10);
    return done();
  };
  auto chooseInterval = [&](int position) {
    answers_.Add(Answer::Modal(QDialog::Rejected, [&, position](QDialog& d) {
      auto& dialog = dynamic_cast<DBProps&>(d);
      dialog.controls().MainTab->setSelectedIndex(1);  // security
      ASSERT_FALSE(dialog.controls().CodeFrame->isHidden());
      dialog.controls().BackCombo1->setListIndex(position);
      dialog.OkClick();
    }));
    window_->MenuCommand("mnuDBOpt", 1);
  };
  auto renameTopFolder = [&](const std::string& name) {
    RootRecord f;
    e.neLoadRoot(e.RootNow.id, f, false, true);
    f.name = name;
    ASSERT_TRUE(e.neSaveRoot(f.id, f));
  };
  const int32_t folderId = e.RootNow.id;
  ASSERT_TRUE(copies().isEmpty());

  chooseInterval(0);  // 5 minutes
  ASSERT_EQ(e.HeadData.backupInterval, 5);
  renameTopFolder("Kept at five");
  ASSERT_TRUE(waitFor([&] { return copies().size() == 1; })) << copies().join(", ").toStdString();
  const QString copy = copies().front();
  // Nothing changed since: no copy is made again.
  const ino_t first = inode(copy);
  QTest::qWait(400);
  EXPECT_EQ(inode(copy), first);
  const QString saved = QDir(folder).filePath("saved.qen");
  ASSERT_TRUE(QFile::copy(copy, saved));

  // A disk that takes no more: the earlier copy stays as it was, no half copy lies beside
  // it, and the log says so.
  QFile before(copy);
  ASSERT_TRUE(before.open(QIODevice::ReadOnly));
  const QByteArray bytes = before.readAll();
  before.close();
  os::FaultInjectingFileSystem faults(os::DefaultFileSystem());
  vaultrin::testing::SetFileSystem(&faults);
  renameTopFolder("Lost on a full disk");
  faults.FailWrite(1, os::FaultInjectingFileSystem::WriteFault::kDiskFull, true);
  const bool logged = waitFor([&] { return log.lines.join("\n").contains(QStringLiteral("could not be made")); });
  vaultrin::testing::SetFileSystem(nullptr);
  faults.Clear();
  EXPECT_GE(faults.faults(), 1);
  EXPECT_TRUE(logged) << log.lines.join("\n").toStdString();
  EXPECT_EQ(copies().join(", ").toStdString(), copy.toStdString());
  QFile after(copy);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), bytes);
  after.close();
  // Once the disk takes it again, the next minute's copy holds the change. While it is
  // written, no unfinished file beside the database looks like a copy to restore from
  // (the program might end before it is whole).
  QStringList whileCopying;
  const auto progress = Hosts().setProgress;
  Hosts().setProgress = [&](int32_t percent, const std::string& text) {
    for (const QString& name : copies())
      if (name != copy && !whileCopying.contains(name)) whileCopying << name;
    if (progress) progress(percent, text);
  };
  ASSERT_TRUE(waitFor([&] { return inode(copy) != first; }));
  Hosts().setProgress = progress;
  ASSERT_FALSE(whileCopying.isEmpty());
  for (const QString& name : whileCopying) EXPECT_TRUE(name.endsWith(QStringLiteral(".part"))) << name.toStdString();

  // "Never!": changes are no longer copied.
  chooseInterval(4);
  ASSERT_EQ(e.HeadData.backupInterval, 0);
  QTest::qWait(50);
  const ino_t last = inode(copy);
  renameTopFolder("Not copied");
  QTest::qWait(400);
  EXPECT_EQ(inode(copy), last);

  // The copy goes with the close; the copy saved from it opens with the change it held.
  ASSERT_TRUE(e.neCloseDB());
  EXPECT_TRUE(copies().isEmpty());
  e.neLoadDB(saved.toStdString(), true);
  ASSERT_FALSE(e.NoDatabaseOpen);
  RootRecord kept;
  e.neLoadRoot(folderId, kept, false, true);
  EXPECT_EQ(kept.name, "Kept at five");
}

}  // namespace
}  // namespace qen::test
