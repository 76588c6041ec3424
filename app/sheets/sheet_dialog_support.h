// Small pieces the table-sheet, query, find and sort dialogs share: the field lists of a
// form and the language texts of captions.
#pragma once

#include <QRect>
#include <QString>

#include <cstdint>
#include <string>

namespace qen {

namespace ui {
class ComboBox;
}

// A language text as the control shows it.
QString Caption(int id, int sub = 0);
// Stored text (bytes in the database's code page) as a control shows it, and back.
QString ShownText(const std::string& bytes);
std::string StoredText(const QString& text);

// Fills a list with the elements of the form (value-holding ones only when asked, number
// and formula fields only when asked), each with its element id as item data, inserted
// at positions 0, 1, ... ahead of entries kept from before; selects the entry of
// `selectedId` when there is one.
void FillFieldCombo(ui::ComboBox& list, int32_t formId, bool valueHoldingOnly, bool keepEntries, int32_t selectedId,
                    bool numbersOnly);

}  // namespace qen
