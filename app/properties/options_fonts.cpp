// The program's own settings in the object properties dialog: the five program fonts with
// the font of the current form's elements, and the form designer's default font and grid.
#include <algorithm>

#include "app/commands/commands_hosts.h"
#include "app/commands/help_texts.h"
#include "app/commands/value_dialogs.h"
#include "app/core/language_texts.h"
#include "app/core/settings.h"
#include "app/engine/engine.h"
#include "app/core/conversions/number_text.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/properties/options_build.h"
#include "app/properties/options_controls.h"
#include "app/properties/options_form.h"
#include "app/properties/properties_text.h"
#include "platform/ui/form_controls.h"

namespace qen {

namespace options_fonts_detail {

using properties_text::Q;

// The language text of the page labels (fonts 0-5, editor 0-3).
constexpr int kFontLabels = 2880, kEditorLabels = 2881;

FontSpec* ProgramFont(int i) {
  ProgramSettings& s = Settings();
  FontSpec* fonts[5] = {&s.MainFont, &s.ButtonBarFont, &s.SheetFont, &s.BarCaptionFont, &s.FormWindowFont};
  return i >= 0 && i < 5 ? fonts[i] : nullptr;
}

// The current form's slot in the form table (which holds the forms from slot 1 on), or -1
// (no database, no form, no elements).
int CurrentFormWithElements() {
  const Engine& e = Eng();
  if (e.NoDatabaseOpen || !CHosts().currentFormIndex) return -1;
  const int32_t index = CHosts().currentFormIndex();
  if (index < 0 || index >= std::min<int32_t>(e.HeadData.formCount, kMaxForms)) return -1;
  const size_t slot = static_cast<size_t>(index) + 1;
  return e.FormTable[slot].elements.empty() ? -1 : static_cast<int>(slot);
}

QString Caption(const FontSpec& font) { return Q(FontSpecCaption(font, 0)); }

}  // namespace options_fonts_detail

using options_fonts_detail::Caption;
using options_build::Make;
using options_build::PageFrame;

void OptionsForm::BuildFontPages() {
  OptionsControls& c = *c_;
  c.FontsFrame = PageFrame(this, "FontsFrame");
  for (int i = 0; i < 6; ++i) {
    const QString suffix = i < 5 ? QString::number(i + 1) : QStringLiteral("X");
    const int top = 120 + i * 495 + (i == 5 ? 240 : 0);
    c.FontLab[i] = Make<ui::Label>(c.FontsFrame, QStringLiteral("FontLab") + suffix, 120, top + 60, 2700, 255);
    c.FontLab[i]->setCaption(txtGet(options_fonts_detail::kFontLabels, i));
    c.FontButt[i] = Make<ui::CommandButton>(c.FontsFrame, QStringLiteral("FontButt") + suffix, 2880, top, 3540, 375);
    c.FontButt[i]->setAutoDefault(false);
    c.FontButt[i]->onClick = [this, i] {
      workFonts_[i] = PickFont(workFonts_[i]);
      c_->FontButt[i]->setCaption(Caption(workFonts_[i]));
    };
  }

  c.feFrame = PageFrame(this, "feFrame");
  QWidget* p = c.feFrame;
  for (int i = 0; i < 3; ++i) {
    c.feLab[i] = Make<ui::Label>(p, QStringLiteral("feLab(%1)").arg(i), 120, 180 + i * 435, 2700, 255);
    c.feLab[i]->setCaption(txtGet(options_fonts_detail::kEditorLabels, i));
  }
  c.GridXT = Make<ui::TextBox>(p, QStringLiteral("GridXT"), 2880, 555, 1200, 315);
  c.GridYT = Make<ui::TextBox>(p, QStringLiteral("GridYT"), 2880, 990, 1200, 315);
  c.ShowGrid = Make<ui::CheckBox>(p, QStringLiteral("ShowGrid"), 120, 1500, 6300, 285);
  c.ShowGrid->setText(txtGet(options_fonts_detail::kEditorLabels, 3));
  // The steps and their labels go grey while the grid is off.
  c.ShowGrid->onClick = [this] {
    const bool on = c_->ShowGrid->Value() == 1;
    for (QWidget* w : {static_cast<QWidget*>(c_->GridXT), static_cast<QWidget*>(c_->GridYT),
                       static_cast<QWidget*>(c_->feLab[1]), static_cast<QWidget*>(c_->feLab[2])})
      w->setEnabled(on);
  };
  c.FontButt[6] = Make<ui::CommandButton>(p, QStringLiteral("FontButt"), 2880, 120, 3540, 375);
  c.FontButt[6]->setAutoDefault(false);
  c.FontButt[6]->onClick = [this] {
    designerFont_ = PickFont(designerFont_);
    c_->FontButt[6]->setCaption(Caption(designerFont_));
  };
}

void OptionsForm::FillFontPages() {
  OptionsControls& c = *c_;
  const ProgramSettings& s = Settings();
  for (int i = 0; i < 5; ++i) workFonts_[i] = *options_fonts_detail::ProgramFont(i);
  // The form font is that of the current form's first element; without one it is not
  // offered and nothing is applied to any form.
  const int form = options_fonts_detail::CurrentFormWithElements();
  workFonts_[5] = form >= 0 ? Eng().FormTable[static_cast<size_t>(form)].elements.front().font : s.DefaultElementFont;
  c.FontButt[5]->setVisible(form >= 0);
  c.FontLab[5]->setVisible(form >= 0);
  for (int i = 0; i < 6; ++i) c.FontButt[i]->setCaption(Caption(workFonts_[i]));
  designerFont_ = s.DefaultElementFont;
  c.FontButt[6]->setCaption(Caption(designerFont_));
  c.GridXT->setText(QString::number(s.DesignGridX));
  c.GridYT->setText(QString::number(s.DesignGridY));
  c.ShowGrid->setValue(s.DesignGridShown ? 1 : 0);
  c.ShowGrid->onClick();
}

void OptionsForm::ApplyFonts() {
  ProgramSettings& s = Settings();
  Engine& e = Eng();
  for (int i = 0; i < 5; ++i) *options_fonts_detail::ProgramFont(i) = workFonts_[i];
  MainForm* main = MainForm::Instance();
  if (main && !e.NoDatabaseOpen && e.RootNow.id > 0) main->frSetRoot(e.RootNow.id, e.RecordNow.id, false);
  // Every element of the current form gets the form font, chosen anew or not: confirming
  // the page makes the form's elements alike. They are saved with the other form changes
  // when the database is closed.
  const int form = options_fonts_detail::CurrentFormWithElements();
  if (form >= 0 && !c_->FontButt[5]->isHidden()) {
    for (FormElement& element : e.FormTable[static_cast<size_t>(form)].elements) element.font = workFonts_[5];
  }
  (void)s;
  SaveINI();
  if (main) {
    main->ApplyMainWindowLook(true);
    main->RedrawButtonBars();
    // The form is shown again at once, in its new fonts.
    main->frShowFormAgain();
  }
}

void OptionsForm::ApplyEditor() {
  ProgramSettings& s = Settings();
  auto step = [](const QString& text) {
    const double value = ccTextToNumber(text);
    return value < 20 || value > 1e6 ? 120 : static_cast<int32_t>(value);
  };
  s.DesignGridX = step(c_->GridXT->text());
  s.DesignGridY = step(c_->GridYT->text());
  s.DesignGridShown = c_->ShowGrid->Value() == 1;
  s.DefaultElementFont = designerFont_;
  SaveINI();
  if (MainForm* main = MainForm::Instance()) main->ApplyMainWindowLook(true);
  if (WindowHosts().designerSettingsApplied) WindowHosts().designerSettingsApplied();
}

}  // namespace qen
