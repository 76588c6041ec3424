// Small pieces the table-sheet, query, find and sort dialogs share: the field lists of a
// form and the language texts of captions.
#pragma once

#include "app/engine/object_lists.h"

// FillFieldCombo: the field lists of the selection dialogs.
#include "app/commands/object_list_controls.h"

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


struct UserForm;
// Whether a form is offered in form lists, and how many are.
bool IsFormListed(const UserForm& form);
// CountListedForms: app/engine/object_lists.h

}  // namespace qen
