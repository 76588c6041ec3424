// The about window and the splash: which controls each use shows, and the engine box.
#include "app/commands/launchers.h"
#include "app/properties/about_window.h"
#include "app/properties/tests/properties_fixture.h"
#include "platform/ui/form_controls.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using platform::dialogs::kOk;

class AboutWindowTest : public PropertiesTest {};

TEST_F(AboutWindowTest, SplashThenAboutInTheSameWindow) {
  ShowIntroWindow(5, true);
  IntroForm& form = IntroForm::Instance();
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.Splash());
  EXPECT_FALSE(form.OkButt->isVisibleTo(&form));
  EXPECT_FALSE(form.EngineInfoButt->isVisibleTo(&form));
  EXPECT_TRUE(form.LoadingLab->isVisibleTo(&form));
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

}  // namespace
}  // namespace qen::test
