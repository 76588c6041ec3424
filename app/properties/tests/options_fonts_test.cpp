// The program's own settings in the options dialog: the fonts page (program fonts and the
// current form's element font) and the form designer page, stored in options.ini.
#include <QFile>
#include <QFontDialog>
#include <QTemporaryDir>

#include "app/commands/commands_hosts.h"
#include "app/core/settings.h"
#include "app/engine/engine.h"
#include "app/properties/options_controls.h"
#include "app/properties/options_form.h"
#include "app/properties/tests/options_test_support.h"
#include "app/properties/tests/properties_fixture.h"
#include "platform/ui/form_controls.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

// The font dialog answered with a size (the family depends on the fonts installed).
Answer FontOfSize(int size) {
  return Answer::Modal(QDialog::Accepted, [size](QDialog& dialog) {
    auto& fonts = static_cast<QFontDialog&>(dialog);
    QFont font = fonts.currentFont();
    font.setPointSize(size);
    fonts.setCurrentFont(font);
  });
}

class OptionsFontsTest : public PropertiesTest {
 protected:
  void SetUp() override {
    PropertiesTest::SetUp();
    ASSERT_TRUE(home_.isValid());
    // options.ini goes to a private data folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home_.filePath("data")));
    ResetUserDataFolder();
    saved_ = Settings();
    // A current form with two elements of their own fonts.
    UserForm& form = Eng().FormTable[1];
    form.elements.resize(2);
    form.elements[0].font = FontSpec{"Serif", 9, false, false};
    form.elements[1].font = FontSpec{"Sans", 14, true, false};
    CHosts().currentFormIndex = [] { return 1; };
  }
  void TearDown() override {
    CHosts().currentFormIndex = nullptr;
    Settings() = saved_;
    qunsetenv("XDG_DATA_HOME");
    ResetUserDataFolder();
    PropertiesTest::TearDown();
  }

  QTemporaryDir home_;
  ProgramSettings saved_;
};

TEST_F(OptionsFontsTest, ConfirmingUnchangedKeepsTheSettingsAndTheElementsFonts) {
  Settings().DesignGridX = 75;
  Settings().DesignGridShown = false;
  Settings().SheetFont = FontSpec{"Mono", 11, true, true};
  for (int mode : {0, 1}) {
    const std::string before = FormatOptions(Settings());
    answers_.Add(PressOptionsButton("OkButt"));
    ShowOptions(mode);
    EXPECT_EQ(FormatOptions(Settings()), before) << mode;
  }
  // The elements keep their own fonts: the form font was not changed.
  EXPECT_EQ(Eng().FormTable[1].elements[1].font.size, 14);
  EXPECT_TRUE(Eng().FormTable[1].elements[1].font.bold);
  // The settings file holds what the dialog stored.
  ProgramSettings read;
  ASSERT_TRUE(ReadOptions(GetOptionsIniPath(), read));
  EXPECT_EQ(FormatOptions(read), FormatOptions(Settings()));
}

TEST_F(OptionsFontsTest, FontsPageChangesOneFontAndTheFormFontOnlyWhenChosen) {
  answers_.Add(PressOptionsButton("OkButt", [this](OptionsForm& form) {
    OptionsControls& c = form.controls();
    EXPECT_TRUE(c.FontButt[5]->isVisibleTo(&form));
    answers_.Add(FontOfSize(17));
    c.FontButt[1]->setValue(true);
    EXPECT_TRUE(c.FontButt[1]->Caption().contains("17"));
    ui::test::saveGallery(form, "OptionsForm", "fonts");
  }));
  ShowOptions(0);
  EXPECT_EQ(Settings().ButtonBarFont.size, 17);
  EXPECT_EQ(Settings().MainFont, saved_.MainFont);
  EXPECT_EQ(Eng().FormTable[1].elements[0].font.size, 9);

  // A chosen form font goes onto every element of the current form.
  answers_.Add(PressOptionsButton("OkButt", [this](OptionsForm& form) {
    answers_.Add(FontOfSize(12));
    form.controls().FontButt[5]->setValue(true);
  }));
  ShowOptions(0);
  for (const FormElement& element : Eng().FormTable[1].elements) EXPECT_EQ(element.font.size, 12);

  // Cancel keeps the settings.
  const std::string before = FormatOptions(Settings());
  answers_.Add(PressOptionsButton("CancelButt", [this](OptionsForm& form) {
    answers_.Add(FontOfSize(30));
    form.controls().FontButt[0]->setValue(true);
  }));
  ShowOptions(0);
  EXPECT_EQ(FormatOptions(Settings()), before);
}

TEST_F(OptionsFontsTest, WithoutAFormOrADatabaseNoFormFontIsOffered) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"no current form", [] { CHosts().currentFormIndex = [] { return -1; }; }},
      {"a form without elements", [] { Eng().FormTable[1].elements.clear(); }},
      {"no database", [] { Eng().NoDatabaseOpen = true; }},
  };
  for (const Case& k : cases) {
    k.arrange();
    answers_.Add(PressOptionsButton("OkButt", [&k](OptionsForm& form) {
      EXPECT_FALSE(form.controls().FontButt[5]->isVisibleTo(&form)) << k.what;
    }));
    ShowOptions(0);
  }
  Eng().NoDatabaseOpen = false;
}

TEST_F(OptionsFontsTest, DesignerPageGridAndFont) {
  struct Case {
    QString x, y;
    int shown;
    int32_t gridX, gridY;
  };
  // A step below 20 twips, or none, becomes 120.
  const Case cases[] = {{"5", "80", 0, 120, 80}, {"", "20", 1, 120, 20}, {"240", "x", 1, 240, 120}};
  for (const Case& k : cases) {
    answers_.Add(PressOptionsButton("OkButt", [&k](OptionsForm& form) {
      OptionsControls& c = form.controls();
      c.ShowGrid->setValue(1);
      c.GridXT->setText(k.x);
      c.GridYT->setText(k.y);
      c.ShowGrid->setValue(k.shown);
      EXPECT_EQ(c.GridXT->isEnabled(), k.shown == 1);
    }));
    ShowOptions(1);
    EXPECT_EQ(Settings().DesignGridX, k.gridX) << k.x.toStdString();
    EXPECT_EQ(Settings().DesignGridY, k.gridY) << k.y.toStdString();
    EXPECT_EQ(Settings().DesignGridShown, k.shown == 1);
  }
  answers_.Add(PressOptionsButton("OkButt", [this](OptionsForm& form) {
    answers_.Add(FontOfSize(13));
    form.controls().FontButt[6]->setValue(true);
    ui::test::saveGallery(form, "OptionsForm", "editor");
  }));
  ShowOptions(1);
  EXPECT_EQ(Settings().DefaultElementFont.size, 13);
}

}  // namespace
}  // namespace qen::test
