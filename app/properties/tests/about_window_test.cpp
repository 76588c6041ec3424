// The about window and the splash: which controls each use shows, the engine box and the
// maker's mark.
#include <QDesktopServices>
#include <QTest>
#include <QUrl>

#include "app/commands/help_texts.h"
#include "app/commands/launchers.h"
#include "app/properties/about_window.h"
#include "app/properties/tests/properties_fixture.h"
#include "platform/ui/form_controls.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using platform::dialogs::kOk;

class AboutWindowTest : public PropertiesTest {};

// Takes the addresses the desktop would hand to a browser.
class LinkCatcher : public QObject {
  Q_OBJECT
 public:
  QStringList opened;
 public slots:
  void open(const QUrl& url) { opened << url.toString(); }
};

TEST_F(AboutWindowTest, SplashThenAboutInTheSameWindow) {
  ShowIntroWindow(5, true);
  IntroForm& form = IntroForm::Instance();
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.Splash());
  EXPECT_FALSE(form.OkButt->isVisibleTo(&form));
  EXPECT_FALSE(form.EngineInfoButt->isVisibleTo(&form));
  EXPECT_TRUE(form.LoadingLab->isVisibleTo(&form));
  EXPECT_FALSE(form.Image1->isVisibleTo(&form)) << "the loading line has its place";
  ui::test::saveGallery(form, "IntroForm", "splash");
  ShowSplash(false);
  EXPECT_FALSE(form.isVisible());

  answers_.Add(Answer::Modal(QDialog::Rejected, [this](QDialog& dialog) {
    auto& about = dynamic_cast<IntroForm&>(dialog);
    EXPECT_FALSE(about.Splash());
    EXPECT_TRUE(about.OkButt->isVisibleTo(&about));
    EXPECT_FALSE(about.LoadingLab->isVisibleTo(&about));
    EXPECT_EQ(about.Label2->Caption(), ProgramTitle());
    ui::test::saveGallery(about, "IntroForm");
    answers_.Add(Answer::Press(kOk));
    about.EngineInfoButt->click();
    about.OkButt->click();
  }));
  ShowIntroWindow(2, false);
  EXPECT_TRUE(BoxTexts().back().contains(BuildNumber()));
  EXPECT_EQ(&IntroForm::Instance(), &form) << "one window for the run";
  const int before = form.Activations();
  form.Activated();
  form.Activated();
  EXPECT_EQ(form.Activations(), before + 2);
}

// A click on the maker's mark of the about window opens the maker's web page, the one the
// help menu opens too.
TEST_F(AboutWindowTest, TheMakersMarkOpensTheMakersPage) {
  ShowIntroWindow(2, true);
  IntroForm& about = IntroForm::Instance();
  ASSERT_TRUE(about.Image1->isVisible());
  EXPECT_FALSE(about.Image1->text().isEmpty());
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", QByteArray("/nonexistent"));  // the test's own handler stands for the browser
  LinkCatcher catcher;
  QDesktopServices::setUrlHandler("https", &catcher, "open");
  QTest::mouseClick(about.Image1, Qt::LeftButton);
  QDesktopServices::unsetUrlHandler("https");
  qputenv("PATH", path);
  EXPECT_EQ(catcher.opened, QStringList{MakerHomePage()});
  about.OkButt->click();
  EXPECT_FALSE(about.isVisible());
}

}  // namespace
}  // namespace qen::test

#include "about_window_test.moc"
