// Three small pages of the object properties dialog: the layout editor's settings (unit,
// grid and default font, which the editor sees while the page is open), an image field's
// picture handling, and a user function's name, result and parameters.
#include <QScopedValueRollback>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

#include "app/commands/dialog_protocol.h"
#include "app/commands/help_texts.h"
#include "app/commands/user_functions.h"
#include "app/commands/value_dialogs.h"
#include "app/core/colour_units.h"
#include "app/core/control_helpers.h"
#include "app/core/language_texts.h"
#include "app/core/settings.h"
#include "app/core/conversions/number_text.h"
#include "app/mainwindow/main_form.h"
#include "app/properties/options_build.h"
#include "app/properties/options_controls.h"
#include "app/properties/options_form.h"
#include "app/properties/properties_text.h"
#include "platform/ui/form_controls.h"

namespace qen {

namespace options_editors_detail {

using properties_text::Q;

// Texts of the pages.
constexpr int kAreaLabels = 1660, kUnitNames = 1662, kGridTexts = 310, kUnitFontStrip = 320;
constexpr int kImageTexts = 152, kImageChoices = 153;
constexpr int kFunctionLabels = 2201, kFunctionTexts = 2203;

// The grid step as a position of the slider: twentieths of the unit, rounded down, 1 to 20.
int GridPosition(double stepTwips, int16_t unit) {
  // With 1440 twips to the unit, a step of 144 gives 144 * 20 / 1440 = 2, a step of 100 gives 1.39
  // and so 1, and a step of 30 gives 0, which is raised to 1.
  const double position = std::floor(stepTwips * 20.0 / TwipsPerUnit(unit));
  // A damaged settings file may hold no number at all: the nearest end, as for any other.
  if (!(position >= 1.0)) return 1;
  // The upper bound is tested on the double, because converting a value too large for an int is
  // undefined.
  return position > 20.0 ? 20 : static_cast<int>(position);
}

// Splits "a;b;c" into its three parts; missing parts are empty.
void SplitThree(const std::string& text, std::string (&parts)[3]) {
  // start is where the next part begins. The value size + 1 means that no separator was left,
  // which keeps "a;b" (no third part) apart from "a;b;" (an empty third part, start equal to the
  // size).
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    // The third part is not searched for a separator and takes the whole rest: "a;b;c;d" ends with
    // "c;d".
    const size_t at = i < 2 ? text.find(';', start) : std::string::npos;
    // substr throws when its start lies past the end, so missing parts are cleared here instead.
    if (start > text.size()) {
      parts[i].clear();
      continue;
    }
    parts[i] = text.substr(start, at == std::string::npos ? std::string::npos : at - start);
    start = at == std::string::npos ? text.size() + 1 : at + 1;
  }
}

}  // namespace options_editors_detail

using options_build::Make;
using options_build::PageFrame;
using options_editors_detail::Q;

// Creates the controls of the three pages and hooks up their handlers; the values come later from
// the setup methods. Handlers that would write settings or mark input as typed check
// controlsUpdating_, which the setup methods raise while they fill the controls.
void OptionsForm::BuildEditorPages() {
  namespace d = options_editors_detail;
  OptionsControls& c = *c_;

  // Layout editor settings.
  c.arFrame = PageFrame(this, "arFrame");
  QWidget* p = c.arFrame;
  auto* unitStrip = Make<ui::Frame>(p, QStringLiteral("aeSep(0)"), 120, 60, 6540, 2040);
  unitStrip->setCaption(txtGet(d::kUnitFontStrip));
  auto* gridStrip = Make<ui::Frame>(p, QStringLiteral("aeSep(1)"), 120, 2220, 6540, 1500);
  gridStrip->setCaption(txtGet(d::kGridTexts));
  c.ArLab[1] = Make<ui::Label>(unitStrip, QStringLiteral("ArLab(1)"), 150, 420, 2400, 255);
  c.ArLab[1]->setCaption(txtGet(d::kAreaLabels, 1));
  c.arCombo = Make<ui::ComboBox>(unitStrip, QStringLiteral("arCombo"), 2640, 360, 2400, 315);
  c.arCombo->AddItem(txtGet(d::kUnitNames, 0));
  c.arCombo->AddItem(txtGet(d::kUnitNames, 1));
  c.arCombo->onClick = [this] {
    // SetupAreaEditorPage sets this list's index itself, so without the flag check it could call
    // itself again through this handler. A negative index means that nothing is selected.
    if (controlsUpdating_ || c_->arCombo->ListIndex() < 0) return;
    Settings().MeasureInInches = static_cast<int16_t>(c_->arCombo->ListIndex());
    // The step is kept in twips, so a new unit needs a new slider position and a new label.
    SetupAreaEditorPage();
  };
  auto* fontLabel = Make<ui::Label>(unitStrip, QStringLiteral("ArFontLab"), 150, 960, 6200, 255);
  fontLabel->setCaption(txtGet(d::kAreaLabels, 2));
  c.ArLab[2] = Make<ui::Label>(unitStrip, QStringLiteral("ArLab(2)"), 150, 1380, 4300, 255);
  c.ArFontButt = Make<ui::CommandButton>(unitStrip, QStringLiteral("ArFontButt"), 4560, 1320, 1800, 375);
  c.ArFontButt->setCaption(txtGet(d::kAreaLabels, 3));
  c.ArFontButt->setAutoDefault(false);
  c.ArFontButt->onClick = [this] {
    // A reference into the settings: the chosen font is in force at once, and CancelAreaEditor
    // brings back the copy made by InitAreaEditor.
    FontSpec& font = Settings().LayoutDefaultFont;
    font = PickFont(font);
    c_->ArLab[2]->setCaption(Q(FontSpecCaption(font, 0)));
  };
  c.aeGridCheck = Make<ui::CheckBox>(gridStrip, QStringLiteral("aeGridCheck"), 150, 360, 6200, 285);
  c.aeGridCheck->setText(txtGet(d::kGridTexts, 3));
  c.aeGridCheck->onClick = [this] {
    // The box just enables or disables the grid controls here. Its state reaches the settings in
    // ApplyAreaEditor, which is why Cancel has nothing to restore for it.
    const bool on = c_->aeGridCheck->Value() == 1;
    for (QWidget* w : std::initializer_list<QWidget*>{c_->GridSlider, c_->ArLab[0], c_->GridLab}) w->setEnabled(on);
  };
  c.ArLab[0] = Make<ui::Label>(gridStrip, QStringLiteral("ArLab(0)"), 150, 900, 2400, 255);
  c.ArLab[0]->setCaption(txtGet(d::kAreaLabels, 0));
  c.GridSlider = Make<QSpinBox>(gridStrip, QStringLiteral("GridSlider"), 2640, 840, 900, 315);
  // The same limits as GridPosition: from a twentieth of the unit to one whole unit.
  c.GridSlider->setRange(1, 20);
  c.GridLab = Make<ui::Label>(gridStrip, QStringLiteral("GridLab"), 3660, 900, 2700, 255);
  // valueChanged is also emitted when the program sets a new value, hence the flag check;
  // SetupAreaEditorPage makes the call itself once the flag is down.
  connect(c.GridSlider, &QSpinBox::valueChanged, this, [this](int) {
    if (!controlsUpdating_) GridSliderChange();
  });

  // Image field.
  c.ImageFieldFrame = PageFrame(this, "ImageFieldFrame");
  p = c.ImageFieldFrame;
  for (int g = 0; g < 2; ++g) {
    // The second frame starts at 60 + 1620 = 1680 and is 420 taller than the first, to make room
    // for the size row under its options.
    c.ImPic[g] = Make<ui::Frame>(p, QStringLiteral("ImPic(%1)").arg(g), 120, 60 + g * 1620, 6540, 1500 + g * 420);
    c.ImPic[g]->setCaption(txtGet(d::kImageTexts, 2 + g));
    ui::OptionButton** options = g == 0 ? c.JPEGOption : c.SizeOption;
    const QString name = g == 0 ? QStringLiteral("JPEGOption(%1)") : QStringLiteral("SizeOption(%1)");
    for (int i = 0; i < 3; ++i) {
      options[i] = Make<ui::OptionButton>(c.ImPic[g], name.arg(i), 240, 330 + i * 360, 4200, 285);
      options[i]->setText(txtGet(d::kImageChoices, i));
    }
  }
  for (int i = 0; i < 3; ++i) {
    c.JPEGOption[i]->onClick = [this, i] {
      // An option being switched off must not write its number, so the value is checked first. The
      // tag of the frame is what ImageFieldChoices reads back.
      if (c_->JPEGOption[i]->Value()) SetTag(c_->ImPic[0], QString::number(i));
    };
    c.SizeOption[i]->onClick = [this, i] {
      if (!c_->SizeOption[i]->Value()) return;
      SetTag(c_->ImPic[1], QString::number(i));
      c_->ImSizeText->setEnabled(i == 2);
      // The focus moves to the size box when the user picks this option, not while a stored choice
      // is being loaded.
      if (i == 2 && !controlsUpdating_) SafeSetFocus(c_->ImSizeText);
    };
  }
  c.ImLabel = Make<ui::Label>(c.ImPic[1], QStringLiteral("ImLabel(0)"), 240, 1470, 4200, 255);
  c.ImLabel->setCaption(txtGet(d::kImageTexts, 4));
  c.ImSizeText = Make<ui::TextBox>(c.ImPic[1], QStringLiteral("ImSizeText"), 4560, 1410, 1200, 315);
  c.ImSizeText->onChange = [this] {
    // While typing the box holds any whole number up to the limit; the lower limit is
    // applied when the page hands the size back, so "500" can be typed digit by digit.
    if (controlsUpdating_ || SuppressChangeEvents()) return;
    // Tells ImageFieldChoices that the size was edited and that the lower limit now applies to it.
    imageSizeTyped_ = true;
    FilterNumericKey(*c_->ImSizeText, true, 0, 2000);
  };

  // User function.
  c.UFFrame = PageFrame(this, "UFFrame");
  p = c.UFFrame;
  c.ufLab[0] = Make<ui::Label>(p, QStringLiteral("ufLab(0)"), 120, 240, 1800, 255);
  c.ufLab[0]->setCaption(txtGet(d::kFunctionLabels, 1));
  c.ufNameText = Make<ui::TextBox>(p, QStringLiteral("ufNameText"), 2040, 180, 4620, 315);
  c.ufRetCheck = Make<ui::CheckBox>(p, QStringLiteral("ufRetCheck"), 120, 690, 1860, 285);
  c.ufRetCheck->setText(txtGet(d::kFunctionTexts, 1));
  c.ufRetText = Make<ui::TextBox>(p, QStringLiteral("ufRetText"), 2040, 660, 4620, 315);
  c.ufRetText->setToolTip(txtGet(d::kFunctionTexts, 2));
  c.ufLab[1] = Make<ui::Label>(p, QStringLiteral("ufLab(1)"), 120, 1260, 1800, 255);
  c.ufLab[1]->setCaption(txtGet(d::kFunctionLabels, 3));
  c.ufLab[2] = Make<ui::Label>(p, QStringLiteral("ufLab(2)"), 2040, 1260, 4620, 255);
  c.ufLab[2]->setCaption(txtGet(d::kFunctionTexts, 0));
  for (int i = 0; i < 3; ++i) {
    c.ufParText[i] = Make<ui::TextBox>(p, QStringLiteral("ufParText(%1)").arg(i), 120, 1560 + i * 420, 1800, 315);
    c.ufParDescText[i] = Make<ui::TextBox>(p, QStringLiteral("ufParDescText(%1)").arg(i), 2040, 1560 + i * 420, 4620, 315);
  }
}

// Must run before CancelAreaEditor can be used, because it stores the values that Cancel reads.
// The tags are written before the page is set up, since the setup already rounds the step in the
// settings.
void OptionsForm::InitAreaEditor() {
  OptionsControls& c = *c_;
  const ProgramSettings& s = Settings();
  // What Cancel puts back: the unit, the step and the font, which change while the page is open.
  SetTag(c.arCombo, QString::number(s.MeasureInInches));
  // Seventeen significant digits are enough to tell one double from its neighbours, so the step is
  // not rounded by passing through text.
  SetTag(c.GridSlider, QString::number(s.LayoutGridStep, 'g', 17));
  savedLayoutFont_ = s.LayoutDefaultFont;
  SetupAreaEditorPage();
}

// Shows the current settings on the page, both at opening and after a change of unit. The controls
// are filled under the flag; the dependent states are then worked out by explicit calls outside
// that block, because a control set to the value it already holds may report no change.
void OptionsForm::SetupAreaEditorPage() {
  OptionsControls& c = *c_;
  const ProgramSettings& s = Settings();
  {
    QScopedValueRollback<bool> guard(controlsUpdating_, true);
    c.aeGridCheck->setValue(s.LayoutGridShown ? 1 : 0);
    // Any unit setting other than 0 counts as 1, here as in GridSliderChange.
    c.arCombo->setListIndex(s.MeasureInInches != 0 ? 1 : 0);
    c.GridSlider->setValue(options_editors_detail::GridPosition(s.LayoutGridStep, s.MeasureInInches != 0 ? 1 : 0));
  }
  c.aeGridCheck->onClick();
  // The step is stored again in whole twentieths of the unit.
  GridSliderChange();
  c.ArLab[2]->setCaption(Q(FontSpecCaption(s.LayoutDefaultFont, 0)));
}

// Stores the slider position as a step in twips and shows it in the unit. With 1440 twips to the
// unit, position 5 stores 1440 * 5 / 20 = 360 and shows 0.25. A stored step of 100 has position 1
// and so becomes 72.
void OptionsForm::GridSliderChange() {
  ProgramSettings& s = Settings();
  const int16_t unit = s.MeasureInInches != 0 ? 1 : 0;
  const int value = c_->GridSlider->value();
  s.LayoutGridStep = TwipsPerUnit(unit) * value / 20.0;
  c_->GridLab->setCaption(QString::number(value / 20.0) + QLatin1Char(' ') + txtGet(1661, unit));
}

void OptionsForm::ApplyAreaEditor() {
  // Unit, step and font are already in the settings, changed while the page was open; the grid
  // switch is the one value still to be taken from the page before saving.
  Settings().LayoutGridShown = c_->aeGridCheck->Value() == 1;
  SaveINI();
  if (MainForm* main = MainForm::Instance()) main->ApplyMainWindowLook(true);
}

// Undoes the changes in the settings held in memory. The settings are not saved here, as the
// page's own handlers did not save them either.
void OptionsForm::CancelAreaEditor() {
  ProgramSettings& s = Settings();
  s.MeasureInInches = static_cast<int16_t>(ccTextToNumber(TagOf(c_->arCombo)));
  s.LayoutGridStep = ccTextToNumber(TagOf(c_->GridSlider));
  s.LayoutDefaultFont = savedLayoutFont_;
}

// Takes the two choices and the largest side as one text: "0;2;800" selects the first option of
// the first group, the third of the second group, and puts 800 in the size box.
void OptionsForm::SetImageFieldChoices(const std::string& text) {
  OptionsControls& c = *c_;
  std::string parts[3];
  options_editors_detail::SplitThree(text, parts);
  QScopedValueRollback<bool> guard(controlsUpdating_, true);
  for (int g = 0; g < 2; ++g) {
    ui::OptionButton** options = g == 0 ? c.JPEGOption : c.SizeOption;
    // A stored choice outside 0..2 selects nothing and is handed back as it came.
    for (int i = 0; i < 3; ++i) {
      // Qt refuses to uncheck the checked button of an exclusive group. Exclusiveness is therefore
      // lifted for the moment, or the choice of the previous text would remain when the new one
      // selects nothing.
      options[i]->setAutoExclusive(false);
      options[i]->setValue(false);
      options[i]->setAutoExclusive(true);
    }
    SetTag(c.ImPic[g], QString::fromStdString(parts[g]));
    const std::string& choice = parts[g];
    // Exactly one digit from 0 to 2 counts. An empty part, "7" or "12" leaves the group
    // unselected, while the tag keeps the text for ImageFieldChoices.
    if (choice.size() == 1 && choice[0] >= '0' && choice[0] <= '2') options[choice[0] - '0']->setValue(true);
  }
  // Set here as well as in the option handler, which changes the box only when an option of this
  // group becomes selected.
  c.ImSizeText->setEnabled(c.SizeOption[2]->Value());
  c.ImSizeText->setText(Q(parts[2]));
  imageSizeTyped_ = false;
}

// The counterpart of SetImageFieldChoices, joining the parts in the same order. The choices come
// from the tags, not from the buttons, so values without a button survive. A typed size of 5 comes
// back as 10, a stored 5 that nobody touched as 5.
std::string OptionsForm::ImageFieldChoices() const {
  const OptionsControls& c = *c_;
  std::string size = properties_text::B(c.ImSizeText->text());
  // A typed size below the lower limit is raised to it; an untouched one goes back as it came.
  if (imageSizeTyped_ && ccTextToNumber(QString::fromStdString(size)) < 10) size = "10";
  return TagOf(c.ImPic[0]).toStdString() + ";" + TagOf(c.ImPic[1]).toStdString() + ";" + size;
}

void OptionsForm::SetUserFunctionPage(const UserFunctionPage& page) {
  OptionsControls& c = *c_;
  QScopedValueRollback<bool> guard(controlsUpdating_, true);
  c.ufNameText->setText(Q(page.name));
  c.ufRetCheck->setValue(page.retval != 0 ? 1 : 0);
  c.ufRetText->setText(Q(page.retdesc));
  for (int i = 0; i < 3; ++i) {
    // The rows are indexed from 0 to 2 without a check, so the page must hold at least three of
    // them.
    c.ufParText[i]->setText(Q(page.rows[static_cast<size_t>(i)].name));
    c.ufParDescText[i]->setText(Q(page.rows[static_cast<size_t>(i)].description));
  }
}

// Writes the fields shown on the page into the caller's structure and leaves anything else in it
// alone. The result's description is handed over even when the check box is off, and the texts are
// not checked here.
void OptionsForm::GetUserFunctionPage(UserFunctionPage& page) const {
  using properties_text::B;
  const OptionsControls& c = *c_;
  page.name = B(c.ufNameText->text());
  page.retval = c.ufRetCheck->Value() == 1 ? 1 : 0;
  page.retdesc = B(c.ufRetText->text());
  for (int i = 0; i < 3; ++i) {
    page.rows[static_cast<size_t>(i)].name = B(c.ufParText[i]->text());
    page.rows[static_cast<size_t>(i)].description = B(c.ufParDescText[i]->text());
  }
}

}  // namespace qen
