// One value of a kind through the dialog that edits it: a date, a colour, a font, an icon
// or picture of the database's libraries, a table-sheet layout, a text formula, a formula
// value. Each tells of a cancel through its own flag in Dialogs(): gInputCtlCancel (date,
// colour), gFontDialogCancel (font), gSheetDialogCancel (table sheet), gInputCancel (text
// formula).
#pragma once

#include <cstdint>
#include <string>

#include "app/core/settings.h"  // FontSpec

namespace qen {

// The order of the parts is year, day, month.
struct DateParts {
  int16_t year = 0;
  int16_t day = 0;
  int16_t month = 0;
  bool operator==(const DateParts&) const = default;
};

// Start values are numbers or numeric text. A dialog that cannot run (start values out
// of range) counts as cancelled and gives the start date back.
// Hands the date, colour and spelling dialogs their captions from the language texts
// (done when the input control is made; again after a change of language).
void ApplyInputDialogTexts();
DateParts AskDate(const std::string& day, const std::string& month, const std::string& year);
// "YYYY-MM-DD"; a cancel gives the text back exactly as it was passed.
std::string AskDateText(const std::string& text);
int32_t PickColor(int32_t colour);
FontSpec PickFont(const FontSpec& font);
std::string PickIcon(const std::string& key, int16_t flag);
std::string PickPicture(const std::string& key);
std::string ShowTableSheetDialog(const std::string& sheet, const std::string& a, const std::string& b,
                                 const std::string& c);
// The text-formula editor on a text; its field menu lists the fields of the form with that id
// (0 or -1: none) and the options text is shown above the text as a comment.
std::string EditTextFormula(const std::string& text, int32_t formId, const std::string& ignored, const std::string& options);
// The formula text itself: no window.
std::string EditFormulaText(const std::string& formula);
// A formula value of a value text: the number the text begins with (either decimal
// separator), compiled.
std::string EditValueFormula(const std::string& value);

}  // namespace qen
