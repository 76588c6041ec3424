// The program's own settings in the options dialog: the fonts page (program fonts and the
// current form's element font) and the form designer page, stored in options.ini.
#include <QFile>
#include <QFontDialog>
#include <QSpinBox>
#include <QTemporaryDir>

#include <cmath>

#include "app/commands/commands_hosts.h"
#include "app/core/language_texts.h"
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
    // Two forms; the second (form index 1, the table's slot 2) is current, with two
    // elements of their own fonts. The first form's element must never change here.
    Engine& e = Eng();
    e.HeadData.formCount = 2;
    e.FormTable[2] = e.FormTable[1];
    e.FormTable[2].id = e.FormTable[1].id + 1;
    e.FormTable[2].name = "Room";
    e.FormTable[1].name = "Guest";
    e.FormTable[1].elements.resize(1);
    e.FormTable[1].elements[0].font = FontSpec{"Guest font", 8, false, true};
    UserForm& form = e.FormTable[2];
    form.elements.resize(2);
    form.elements[0].font = FontSpec{"Serif", 9, false, false};
    form.elements[1].font = FontSpec{"Sans", 14, true, false};
    for (size_t i = 0; i < form.elements.size(); ++i) form.elements[i].id = 9001 + static_cast<int32_t>(i);
    for (UserForm* f : {&e.FormTable[1], &form}) f->elementCount = static_cast<int16_t>(f->elements.size());
    ASSERT_TRUE(e.neSaveAllFR());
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

// Confirming changes no setting; the fonts page, confirmed with the form font as it was,
// still puts that font (the first element's) on every element of the current form.
TEST_F(OptionsFontsTest, ConfirmingUnchangedKeepsTheSettingsAndMakesTheFormsFontsAlike) {
  Settings().DesignGridX = 75;
  Settings().DesignGridShown = false;
  Settings().SheetFont = FontSpec{"Mono", 11, true, true};
  // A layout grid step in whole twentieths of the unit (half a centimetre).
  Settings().LayoutGridStep = 283.5;
  Settings().LayoutGridShown = false;
  for (int mode : {0, 1, 2}) {
    const std::string before = FormatOptions(Settings());
    answers_.Add(PressOptionsButton("OkButt"));
    ShowOptions(mode);
    EXPECT_EQ(FormatOptions(Settings()), before) << mode;
  }
  // The form font as it was shown (the first element's) is now every element's; another
  // form keeps its own.
  for (const FormElement& element : Eng().FormTable[2].elements)
    EXPECT_EQ(element.font, (FontSpec{"Serif", 9, false, false})) << element.id;
  EXPECT_EQ(Eng().FormTable[1].elements[0].font, (FontSpec{"Guest font", 8, false, true}));
  // The settings file holds what the dialog stored.
  ProgramSettings read;
  ASSERT_TRUE(ReadOptions(GetOptionsIniPath(), read));
  EXPECT_EQ(FormatOptions(read), FormatOptions(Settings()));
}

TEST_F(OptionsFontsTest, FontsPageChangesOneFontAndPutsTheFormFontOnEveryElement) {
  answers_.Add(PressOptionsButton("OkButt", [this](OptionsForm& form) {
    OptionsControls& c = form.controls();
    EXPECT_TRUE(c.FontButt[5]->isVisibleTo(&form));
    // The current form's font is shown, not that of the form before it.
    EXPECT_TRUE(c.FontButt[5]->Caption().contains("Serif")) << c.FontButt[5]->Caption().toStdString();
    answers_.Add(FontOfSize(17));
    c.FontButt[1]->setValue(true);
    EXPECT_TRUE(c.FontButt[1]->Caption().contains("17"));
    ui::test::saveGallery(form, "OptionsForm", "fonts");
  }));
  ShowOptions(0);
  EXPECT_EQ(Settings().ButtonBarFont.size, 17);
  EXPECT_EQ(Settings().MainFont, saved_.MainFont);
  EXPECT_EQ(Eng().FormTable[2].elements[0].font.size, 9);

  // A chosen form font goes onto every element of the current form, and onto no other
  // form's. The file gets it with the other form changes when the database is closed.
  const std::vector<uint8_t> stored = ReadRaw(kFormsElementId);
  answers_.Add(PressOptionsButton("OkButt", [this](OptionsForm& form) {
    answers_.Add(FontOfSize(12));
    form.controls().FontButt[5]->setValue(true);
  }));
  ShowOptions(0);
  Engine& e = Eng();
  for (const FormElement& element : e.FormTable[2].elements) EXPECT_EQ(element.font.size, 12);
  EXPECT_EQ(e.FormTable[1].elements[0].font, (FontSpec{"Guest font", 8, false, true}));
  EXPECT_EQ(ReadRaw(kFormsElementId), stored);
  ASSERT_TRUE(e.neSaveAll());
  EXPECT_NE(ReadRaw(kFormsElementId), stored);
  ReloadHead();
  ASSERT_TRUE(e.neLoadAllFR(false));
  int found = 0;
  for (const FormElement& element : e.FormTable[2].elements) {
    if (element.id != 9001 && element.id != 9002) continue;
    EXPECT_EQ(element.font.size, 12);
    ++found;
  }
  EXPECT_EQ(found, 2);
  EXPECT_EQ(e.FormTable[1].elements[0].font.name, "Guest font");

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
      {"a form index past the forms", [] { CHosts().currentFormIndex = [] { return 2; }; }},
      {"no current form", [] { CHosts().currentFormIndex = [] { return -1; }; }},
      {"a form without elements",
       [] {
         CHosts().currentFormIndex = [] { return 1; };
         Eng().FormTable[2].elements.clear();
       }},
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
      // The steps and their labels take input only while the grid is on.
      for (QWidget* w : {static_cast<QWidget*>(c.GridXT), static_cast<QWidget*>(c.GridYT),
                         static_cast<QWidget*>(c.feLab[1]), static_cast<QWidget*>(c.feLab[2])})
        EXPECT_EQ(w->isEnabled(), k.shown == 1) << w->objectName().toStdString();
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

// The layout editor's page shows the grid step in twentieths of the unit and stores the
// step it shows at once; the unit changes live too, and Cancel puts both back.
TEST_F(OptionsFontsTest, LayoutEditorPageStepUnitAndCancel) {
  struct Case {
    int16_t inches;
    double step;
    int position;
    double stored;
  };
  const Case cases[] = {
      {0, 100, 3, 85.05},    // rounded down to whole twentieths of a centimetre
      {0, 10000, 20, 567},   // at most one unit
      {0, 0.25, 1, 28.35},   // at least one twentieth
      {1, 144, 2, 144},      // a tenth of an inch is already a whole step
      {1, 5000, 20, 1440},
      {1, -300, 1, 72},      // a damaged settings file
      {0, std::nan(""), 1, 28.35},
  };
  for (const Case& k : cases) {
    Settings().MeasureInInches = k.inches;
    Settings().LayoutGridStep = k.step;
    answers_.Add(PressOptionsButton("CancelButt", [&k](OptionsForm& form) {
      OptionsControls& c = form.controls();
      EXPECT_EQ(c.GridSlider->value(), k.position) << k.step;
      EXPECT_NEAR(Settings().LayoutGridStep, k.stored, 1e-9) << k.step;
      EXPECT_EQ(c.arCombo->ListIndex(), k.inches);
    }));
    ShowOptions(2);
    // Cancel: the step as it was before the page opened.
    if (!std::isnan(k.step)) {
      EXPECT_EQ(Settings().LayoutGridStep, k.step);
    }
    EXPECT_EQ(Settings().MeasureInInches, k.inches);
  }

  // The unit and the slider change the settings while the page is open; OK keeps them,
  // stores the grid switch and writes the file.
  Settings().MeasureInInches = 0;
  Settings().LayoutGridStep = 283.5;
  Settings().LayoutGridShown = true;
  answers_.Add(PressOptionsButton("OkButt", [this](OptionsForm& form) {
    OptionsControls& c = form.controls();
    EXPECT_EQ(c.GridSlider->value(), 10);
    EXPECT_EQ(c.GridLab->Caption(), "0.5 " + txtGet(1661, 0));
    c.arCombo->setListIndex(1);
    EXPECT_EQ(Settings().MeasureInInches, 1);
    EXPECT_EQ(c.GridSlider->value(), 3);  // 283.5 twips is 3.9 twentieths of an inch
    EXPECT_DOUBLE_EQ(Settings().LayoutGridStep, 216);
    c.GridSlider->setValue(5);
    EXPECT_DOUBLE_EQ(Settings().LayoutGridStep, 360);
    EXPECT_EQ(c.GridLab->Caption(), "0.25 " + txtGet(1661, 1));
    c.aeGridCheck->setValue(0);
    EXPECT_FALSE(c.GridSlider->isEnabled());
    answers_.Add(FontOfSize(15));
    c.ArFontButt->setValue(true);
    EXPECT_TRUE(c.ArLab[2]->Caption().contains("15"));
    ui::test::saveGallery(form, "OptionsForm", "areaeditor");
  }));
  ShowOptions(2);
  EXPECT_EQ(Settings().MeasureInInches, 1);
  EXPECT_DOUBLE_EQ(Settings().LayoutGridStep, 360);
  EXPECT_FALSE(Settings().LayoutGridShown);
  EXPECT_EQ(Settings().LayoutDefaultFont.size, 15);
  ProgramSettings read;
  ASSERT_TRUE(ReadOptions(GetOptionsIniPath(), read));
  EXPECT_EQ(FormatOptions(read), FormatOptions(Settings()));

  // Cancel after changing everything (the close box too) leaves the settings as they were.
  for (bool closeBox : {false, true}) {
    const std::string before = FormatOptions(Settings());
    answers_.Add(Answer::Modal(QDialog::Rejected, [this, closeBox, before](QDialog& dialog) {
      OptionsControls& c = static_cast<OptionsForm&>(dialog).controls();
      c.arCombo->setListIndex(0);
      c.GridSlider->setValue(17);
      c.aeGridCheck->setValue(1);
      answers_.Add(FontOfSize(21));
      c.ArFontButt->setValue(true);
      EXPECT_NE(FormatOptions(Settings()), before);
      if (closeBox)
        dialog.close();
      else
        c.CancelButt->setValue(true);
    }));
    ShowOptions(2);
    EXPECT_EQ(FormatOptions(Settings()), before) << closeBox;
  }
}

}  // namespace
}  // namespace qen::test
