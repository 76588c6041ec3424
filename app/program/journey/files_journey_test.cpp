// The database file as the user names it: by a path relative to where the program was
// started, by a name with letters beyond ASCII chosen in File > Open, and the files the
// import window remembers from one database to the next.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCheckBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTreeWidget>

#include "app/importexport/importexport_form.h"
#include "app/properties/about_window.h"
#include "app/scripteditor/script_form.h"
#include "store/include/vaultrin.h"
#include "app/core/property_string.h"

#include "app/program/journey/journey_fixture.h"

namespace qen::test {
namespace files_journey_test_detail {

using platform::dialogs::kOk;

using FilesJourney = JourneyTest;

// A start with a path relative to the working folder ("quenmain Pension Sonnblick.qen" in
// the folder of the file): a change, File > Quit, and no redo log is left beside the file,
// so the next start opens it without a word and with its power-cut protection. (The
// program changes into its own folder at the close; a log kept by its relative name would
// be looked for there.)
TEST_F(FilesJourney, ADatabaseStartedByARelativePathLeavesNoRedoLogAtTheClose) {
  const QString file = documents_ + QStringLiteral("Pension Sonnblick.qen");
  NewLodgingDatabase(file);
  ASSERT_FALSE(HasFatalFailure());
  const QString log = file + QStringLiteral("-redo");
  // File > Quit leaves no redo log; then a new start in `folder` with `arguments`.
  const auto quitAndStart = [&](const QString& folder, const QStringList& arguments) {
    ASSERT_TRUE(Choose("mnuQuit"));
    ASSERT_TRUE(window_->closed());
    EXPECT_FALSE(QFileInfo::exists(log)) << "File > Quit left the redo log behind";
    window_.reset();
    QCoreApplication::processEvents();
    EndTheRunAsMainDoes();
    ForgetProgramState();
    ASSERT_TRUE(QDir::setCurrent(folder));
    StartProgramAsMainDoes(arguments);
  };
  for (int start = 1; start <= 2; ++start) {
    const size_t boxes = answers_.Log().size();
    quitAndStart(documents_, {QStringLiteral("Pension Sonnblick.qen")});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(Eng().NoDatabaseOpen) << ShownSoFar().toStdString();
    EXPECT_EQ(DatabaseFile(), file) << "the path kept is not the file's whole path";
    ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
    OnNewRecordWindow("Guest", {{"Name", QStringLiteral("Ada Brunner %1").arg(start)}, {"City", QStringLiteral("Bern")}});
    ASSERT_TRUE(AddRecord(QStringLiteral("Guest")));
    EXPECT_EQ(answers_.Log().size(), boxes + 1) << "start " << start << " gave a box besides the new record's window: "
                                                << ShownSoFar().toStdString();
  }
  quitAndStart(dir_.path(), {file});
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(FormRecordsOnDisk(file, "Guest").size(), 2u) << "both guests are in the file";
}

// The file the new-database wizard names after the house, "Pension Müller.qen", opens
// through File > Open as its copy with a name in ASCII does, and the file's path shows in
// the title as the file system names it.
TEST_F(FilesJourney, FileOpenOpensADatabaseWhoseNameHasLettersBeyondAscii) {
  const QString file = documents_ + QStringLiteral("Pension Müller.qen");
  NewLodgingDatabase(file);
  ASSERT_FALSE(HasFatalFailure());
  Restart();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(Eng().NoDatabaseOpen);
  const size_t boxes = answers_.Log().size();
  answers_.Add(platform::dialogs::Answer::Files({file}));
  ASSERT_TRUE(Choose("mnuFile2(1)"));
  EXPECT_FALSE(Eng().NoDatabaseOpen) << ShownSoFar().toStdString();
  EXPECT_EQ(DatabaseFile(), file);
  EXPECT_EQ(answers_.Log().size(), boxes + 1) << "a box besides the file dialog: " << ShownSoFar().toStdString();
  EXPECT_TRUE(window_->windowTitle().contains(QStringLiteral("Pension Müller"))) << window_->windowTitle().toStdString();
  Picture(*window_, "MainForm", "journey_opened_beyond_ascii");
}

// The import window opens on the file last imported into this database, not on a file of
// another database the program had open before, nor on a file that is gone: neither
// gives a box about a file the user did not ask for.
TEST_F(FilesJourney, TheImportWindowRemembersOnlyThisDatabasesFilesThatStillExist) {
  NewLodgingDatabase(documents_ + QStringLiteral("Pension Wisla.qen"));
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  const QString source = documents_ + QStringLiteral("gäste.csv");
  {
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Name,City\r\nAda Brunner,Bern\r\n");
  }
  // The file chosen, the window closed without importing.
  OnModal<ImForm>([&](ImForm& w) {
    OnText(source);
    Click(w, QStringLiteral("DBButt"));
    EXPECT_EQ(Find<QLineEdit>(w, QStringLiteral("DBText"))->text(), QStringLiteral("gäste.csv"));
    Click(w, QStringLiteral("CancelButt"));
  }, QDialog::Rejected);
  ASSERT_TRUE(Choose(QStringLiteral("mnuImAccess")));
  // Again in this database: the window opens on that file.
  QString shown;
  const auto look = [&](ImForm& w) {
    shown = Find<QLineEdit>(w, QStringLiteral("DBText"))->text();
    Click(w, QStringLiteral("CancelButt"));
  };
  OnModal<ImForm>(look, QDialog::Rejected);
  ASSERT_TRUE(Choose(QStringLiteral("mnuImAccess")));
  EXPECT_EQ(shown, QStringLiteral("gäste.csv"));

  struct Case {
    const char* what;
    std::function<void()> before;
  };
  const Case cases[] = {
      {"the file is gone", [&] { ASSERT_TRUE(QFile::remove(source)); }},
      {"another database is open", [&] {
         QFile f(source);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write("Name,City\r\nAda Brunner,Bern\r\n");
         f.close();
         NewLodgingDatabase(documents_ + QStringLiteral("Chalet Zoë.qen"));
         ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
       }},
  };
  for (const Case& c : cases) {
    c.before();
    ASSERT_FALSE(HasFatalFailure()) << c.what;
    const size_t boxes = answers_.Log().size();
    shown = QStringLiteral("(not opened)");
    OnModal<ImForm>(look, QDialog::Rejected);
    ASSERT_TRUE(Choose(QStringLiteral("mnuImAccess"))) << c.what;
    EXPECT_EQ(shown, QString()) << c.what;
    EXPECT_EQ(answers_.Log().size(), boxes + 1) << c.what << ": a box besides the window: " << ShownSoFar().toStdString();
  }
}

// An export that runs a script in place of writing rows (the Advanced tab): the script runs
// for the main window, as every action the user sets up does, so an action that works on
// the shown form reaches it: here the form's next part comes up.
TEST_F(FilesJourney, AnExportsScriptRunsForTheMainWindow) {
  const QString file = documents_ + QStringLiteral("Pension.qen");
  ASSERT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/Quenmain/example.qen"), file));
  Restart({file});
  ASSERT_FALSE(Eng().NoDatabaseOpen) << ShownSoFar().toStdString();
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  ASSERT_EQ(window_->FormFormPart, 0);
  OnModal<ImForm>([&](ImForm& w) {
    w.show();
    OnText(documents_ + QStringLiteral("guests out.csv"));
    Click(w, QStringLiteral("DBButt"));
    auto* forms = Find<QComboBox>(w, QStringLiteral("FormsCombo"));
    ASSERT_NE(forms, nullptr);
    ChooseEntry(*forms, QStringLiteral("Guest"));
    Find<QTabBar>(w, QStringLiteral("MainTab"))->setCurrentIndex(1);
    QCoreApplication::processEvents();
    auto* useScript = Find<QCheckBox>(w, QStringLiteral("ScriptCheck"));
    ASSERT_NE(useScript, nullptr);
    QTest::mouseClick(useScript, Qt::LeftButton, Qt::NoModifier, QPoint(6, useScript->height() / 2));
    ASSERT_TRUE(useScript->isChecked());
    // The script editor: one action line, the form's next part, added with the Action button.
    OnModal<ScriptForm>([&](ScriptForm& s) {
      s.resize(900, 560);
      s.show();
      QCoreApplication::processEvents();
      OnPick(QStringLiteral("Next form part"));  // an action without parameters: no chooser
      Press(*s.ActionButt);
      ASSERT_EQ(s.EditedLineCount, 1);
      Press(*s.OkButt);
    });
    Click(w, QStringLiteral("ScriptButt"));
    OnBox(kOk);  // done
    Click(w, QStringLiteral("ImExButt"));
    Click(w, QStringLiteral("CancelButt"));
  }, QDialog::Rejected);
  ASSERT_TRUE(Choose(QStringLiteral("mnuExAccess")));
  EXPECT_EQ(window_->FormFormPart, 1) << ShownSoFar().toStdString();
}

// Guests imported into a folder that shows a page instead of records: they go into a new
// sub-folder named after the file, which shows in the tree at once; a second import of the
// file makes a sub-folder of the next number, not a second one of the same name.
TEST_F(FilesJourney, ImportedRowsGoIntoSubFoldersTheTreeShowsEachNamedOnce) {
  const QString file = documents_ + QStringLiteral("Pension Weichsel.qen");
  NewLodgingDatabase(file);
  ASSERT_FALSE(HasFatalFailure());
  // The house as it is handed over: its Guests folder shows a page.
  const int32_t guests = FolderNamed("Guests");
  ASSERT_GT(guests, 0);
  {
    RootRecord folder;
    Eng().neLoadRoot(guests, folder, false, true);
    ParSet(folder.props, "root_content_type", "1");
    ASSERT_TRUE(Eng().neSaveRoot(guests, folder));
  }
  Restart({file});
  ASSERT_FALSE(HasFatalFailure());

  const QString source = documents_ + QStringLiteral("gäste.csv");
  {
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Name,City\r\nAda Brunner,Bern\r\nEla Nowak,Krakow\r\n");
  }
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
    OnModal<ImForm>([&](ImForm& w) {
      w.resize(640, 560);
      w.show();
      if (run == 1) {
        OnText(source);
        Click(w, QStringLiteral("DBButt"));
      }
      ASSERT_TRUE(ChooseEntry(*Find<QComboBox>(w, QStringLiteral("FormsCombo")), QStringLiteral("Guest")));
      auto* columns = Find<QTreeWidget>(w, QStringLiteral("ImList"));
      ASSERT_NE(columns, nullptr);
      ASSERT_EQ(columns->topLevelItemCount(), 2);
      for (int i = 0; i < 2; ++i) {
        OnPick(i == 0 ? QStringLiteral("Name") : QStringLiteral("City"));
        emit columns->itemDoubleClicked(columns->topLevelItem(i), 0);
      }
      OnBox(kOk);  // done
      Click(w, QStringLiteral("ImExButt"));
      Click(w, QStringLiteral("CancelButt"));
    }, QDialog::Rejected);
    ASSERT_TRUE(Choose(QStringLiteral("mnuImAccess")));
    const QString folder = QStringLiteral("gäste.csv-%1").arg(run);
    ASSERT_TRUE(OpenFolder(folder)) << "the tree does not show " << folder.toStdString();
    EXPECT_EQ(Eng().RootNow.parentId, guests);
    EXPECT_EQ(c().MainGrid->rowCount(), 2);
  }
  Picture(*window_, "MainForm", "journey_imported_sub_folders");
  RootRecord folder;
  Eng().neLoadRoot(guests, folder, false, true);
  QStringList names;
  for (int32_t id : folder.subFolderIds) {
    RootRecord sub;
    Eng().neLoadRoot(id, sub, false, true);
    names << platform::codepage::Q(sub.name);
  }
  EXPECT_EQ(names, (QStringList{QStringLiteral("gäste.csv-1"), QStringLiteral("gäste.csv-2")}));
}

// A file of an older version, opened and upgraded on the user's word: while its folders
// are converted, the main window's caption and the start window's loading line tell which
// folder and how far; the closing box comes while the last of them still stands.
TEST_F(FilesJourney, UpgradingAnOldFileTellsItsProgressInTheCaptionAndTheLoadingLine) {
  const QString file = documents_ + QStringLiteral("Pension Sonnblick.qen");
  NewLodgingDatabase(file);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  for (const char* name : {"Ada Brunner", "Ben Gruber"}) {
    OnNewRecordWindow("Guest", {{"Name", QString::fromUtf8(name)}, {"City", QStringLiteral("Bern")}});
    ASSERT_TRUE(AddRecord(QStringLiteral("Guest")));
  }
  ASSERT_TRUE(Choose("mnuQuit"));
  window_.reset();
  QCoreApplication::processEvents();
  EndTheRunAsMainDoes();
  ForgetProgramState();
  // The head as a version before the current record format wrote it.
  ASSERT_NE(ffOpen(QFile::encodeName(file).constData()), 0);
  int32_t a = 0, b = 0, c = 0, version = 0;
  ASSERT_NE(ffReadHeadBytes(&a, &b, &c, &version), 0);
  version = 116;
  ASSERT_NE(ffWriteHeadBytes(&a, &b, &c, &version), 0);
  ffClose();

  QString caption, loading;
  bool loadingShown = false;
  answers_.Add(platform::dialogs::Answer::Press(6));  // upgrade the file now
  answers_.Add(platform::dialogs::Answer::PressLooking(kOk, [&] {
    // The main window, built but not yet shown at a start with a file.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<MainForm*>(w) != nullptr) caption = w->windowTitle();
    IntroForm& intro = IntroForm::Instance();
    loading = intro.LoadingLab->Caption();
    loadingShown = intro.LoadingLab->isVisibleTo(&intro);
  }));
  StartProgramAsMainDoes({file});
  ASSERT_FALSE(HasFatalFailure());
  const QString progress = QStringLiteral("Converting: Guests 2/2. Please wait...");
  EXPECT_EQ(caption.toStdString(), progress.toStdString()) << ShownSoFar().toStdString();
  EXPECT_EQ(loading.toStdString(), progress.toStdString());
  EXPECT_TRUE(loadingShown);
}
}  // namespace files_journey_test_detail
}  // namespace qen::test
