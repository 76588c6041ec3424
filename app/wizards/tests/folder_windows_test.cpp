// Windows opened through the main window's menus while a folder is shown, on the sample and
// on a house the new-database wizard made: the import window is on screen with its controls
// drawn whenever a box speaks over it, and the report wizard offers the folder's own form.
#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "app/core/language_texts.h"
#include "app/importexport/importexport_form.h"
#include "app/importexport/importexport_window_hosts.h"
#include "app/layouteditor/layouteditor_hosts.h"
#include "app/scripts/script_hosts.h"
#include "app/wizards/tests/wizards_fixture.h"
#include "platform/ui/form_controls.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using platform::dialogs::kOk;
using platform::dialogs::kYes;

// true: a house the new-database wizard made; false: the sample database.
class FolderWindowsTest : public WizardsTest, public ::testing::WithParamInterface<bool> {
 protected:
  const char* Which() const { return GetParam() ? "wizard" : "sample"; }

  // The program on a copy of the sample, shown; for the wizard's house, File > New database
  // walked through as a user would. Then the Guests folder is shown.
  void StartOnGuests() {
    StartWithSample();
    RegisterImportExportWindowHosts();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    if (GetParam()) {
      answers_.Add(Answer::Modal(QDialog::Accepted, [](QDialog& d) {
        auto& w = dynamic_cast<NewDatabaseWizard&>(d);
        w.NewText[0]->setText("Pension Sonnblick");
        w.NextButt->click();
        w.NewText[3]->setText("80");
        w.NextButt->click();
        w.NewCombo[2]->setEditText("4");
        w.NextButt->click();
        w.FinButt->click();
      }));
      Trigger("mnuFile2(0)");
      ASSERT_EQ(Eng().HeadData.filePath, (documents_ + "MyQen.qen").toStdString());
    }
    const int32_t guests = FolderNamed("Guests");
    ASSERT_GT(guests, 0) << Which();
    window_->frSetRoot(guests, 0, false);
    ASSERT_EQ(Eng().RootNow.id, guests);
  }

  void TearDown() override {
    SHosts().importFromExternalDb = nullptr;
    SHosts().exportToExternalDb = nullptr;
    WizardsTest::TearDown();
  }

  void Trigger(const char* entry) {
    auto* action = window_->findChild<QAction*>(QString::fromLatin1(entry));
    ASSERT_NE(action, nullptr) << entry;
    ASSERT_TRUE(action->isEnabled()) << entry;
    action->trigger();
  }
};

// Lets events run until `done` holds or two seconds have passed.
bool RunEventsUntil(const std::function<bool()>& done) {
  QElapsedTimer waited;
  waited.start();
  while (!done() && waited.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// The import window opens on the file of the last import; when that file cannot be read
// as a table, it says so. The box is read over the window, on screen and drawn with its
// controls, not over a window not yet shown or a blank one.
TEST_P(FolderWindowsTest, TheImportWindowIsDrawnBehindItsWarning) {
  StartOnGuests();
  // A database file by its name, damaged: no table can be read from it.
  const QString source = documents_ + QStringLiteral("gäste.db");
  {
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("SQLite format 3") + QByteArray(200, '\x5a'));
  }
  // A first import chooses the file, is told it cannot be read, and is cancelled.
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    d.show();
    answers_.Add(Answer::Text(source));
    answers_.Add(Answer::Press(kOk));
    auto* file = d.findChild<QPushButton*>(QStringLiteral("DBButt"));
    ASSERT_NE(file, nullptr);
    file->click();
    auto* cancel = d.findChild<QPushButton*>(QStringLiteral("CancelButt"));
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    EXPECT_FALSE(d.isVisible());
  }));
  Trigger("mnuImAccess");

  bool looked = false;
  QString said;
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    d.resize(640, 560);
    d.show();
    // The window's box comes once the window is up; the user reads it, then cancels.
    EXPECT_TRUE(RunEventsUntil([&] { return looked; })) << "no box over the import window (" << Which() << ")";
    auto* cancel = d.findChild<QPushButton*>(QStringLiteral("CancelButt"));
    ASSERT_NE(cancel, nullptr);
    cancel->click();
  }));
  answers_.Add(Answer::PressLooking(kOk, [&] {
    looked = true;
    said = answers_.Log().back().text;
    ImForm* w = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* form = dynamic_cast<ImForm*>(top)) w = form;
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible()) << "the box came before the import window was shown";
    ASSERT_TRUE(w->windowHandle() && w->windowHandle()->isExposed());
    auto* cover = w->findChild<QWidget*>(QStringLiteral("WaitFrame"));
    ASSERT_NE(cover, nullptr);
    EXPECT_FALSE(cover->isVisible()) << "the window's body is covered while its box is open";
    // It opened on the guests' form, not on the first form of the house.
    auto* forms = w->findChild<QComboBox*>(QStringLiteral("FormsCombo"));
    ASSERT_NE(forms, nullptr);
    EXPECT_EQ(forms->currentText(), QStringLiteral("Guest"));
    // What the screen holds of the window: each control as it draws itself, where it
    // stands, not the window's plain surface.
    const QImage screen = w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(screen.size(), w->size() * w->devicePixelRatio());
    EXPECT_TRUE(screen.save(ui::test::outputFolder() + "/ImForm_under_warning" + (GetParam() ? "" : "_sample") + ".png"));
    const QColor surface = w->palette().color(QPalette::Window);
    for (const char* name : {"DBButt", "FormsCombo", "ImExButt", "CancelButt"}) {
      SCOPED_TRACE(name);
      auto* control = w->findChild<QWidget*>(QString::fromLatin1(name));
      ASSERT_NE(control, nullptr);
      ASSERT_TRUE(control->isVisible());
      const QRect at(control->mapTo(w, QPoint(0, 0)), control->size());
      const QImage shown = screen.copy(at);
      const QImage drawn = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
      int differ = 0, plain = 0;
      for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
          if (shown.pixel(x, y) != drawn.pixel(x, y)) ++differ;
          if (shown.pixelColor(x, y) == surface) ++plain;
        }
      EXPECT_EQ(differ, 0) << "the screen does not show the control (" << Which() << ")";
      EXPECT_LT(plain, shown.width() * shown.height()) << "only the window's surface where the control is";
    }
  }));
  Trigger("mnuImAccess");
  ASSERT_TRUE(looked) << Which();
  EXPECT_TRUE(said.startsWith(txtGet(510, 0))) << said.toStdString();
}

// The report wizard opened from the Guests folder (Design > Edit print layouts: in a house
// without a layout after its question, in the sample through the layout editor's new
// template) offers the guests' form, and leaves the choice to the user.
TEST_P(FolderWindowsTest, TheReportWizardOffersTheFormOfTheFolder) {
  StartOnGuests();
  RegisterLayoutEditorWindowHosts();
  bool ran = false, free = false;
  QString offered;
  const auto look = [&](QDialog& d) {
    auto* w = dynamic_cast<WizardForm*>(&d);
    ASSERT_NE(w, nullptr) << d.metaObject()->className();
    ran = true;
    // The style report's step of the form and its fields.
    w->show();
    w->NextButt->click();
    EXPECT_TRUE(w->FFCombo->isVisible());
    ui::test::saveGallery(*w, "WizardForm", QStringLiteral("report_from_guests_%1").arg(Which()));
    offered = w->FFCombo->currentText();
    free = w->FFCombo->isEnabled();
    auto* cancel = w->findChild<QPushButton*>(QStringLiteral("CancelButt"));
    ASSERT_NE(cancel, nullptr);
    cancel->click();
  };
  if (GetParam()) {
    // No layout yet: asked whether to make one.
    answers_.Add(Answer::Press(kYes));
    answers_.Add(Answer::Modal(QDialog::Rejected, look));
  } else {
    answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& editor) {
      auto* make = editor.findChild<QAction*>(QStringLiteral("tmp_new"));
      ASSERT_NE(make, nullptr);
      make->trigger();
    }));
    answers_.Add(Answer::Modal(QDialog::Rejected, look));
  }
  Trigger("mnuDesigner(4)");
  ASSERT_TRUE(ran) << "no report wizard (" << Which() << ")";
  EXPECT_EQ(offered, QStringLiteral("Guest")) << Which();
  EXPECT_TRUE(free) << "the wizard's form is fixed (" << Which() << ")";
}

INSTANTIATE_TEST_SUITE_P(Databases, FolderWindowsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "MadeByTheWizard" : "Sample");
                         });

}  // namespace
}  // namespace qen::test
