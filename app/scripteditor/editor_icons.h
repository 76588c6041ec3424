// The small pictures of the script editor's trees and of the action chooser's element
// rows. A form shows its own icon from the program's icon list; element kinds and the
// trees' nodes have drawn marks, as the installation ships no picture files for them.
#pragma once

#include <string>

#include <QPixmap>

namespace qen {

struct FormElement;
struct UserForm;

// Side of every picture here, in pixels.
constexpr int kEditorIconPixels = 16;

// The form's icon as the main window's trees show it; a drawn form mark when the form has
// no icon or the icon list cannot give it.
QPixmap FormIconPixmap(const UserForm& form);
// The mark of an element's kind (a text field also by its text type).
QPixmap ElementIconPixmap(const FormElement& element);
// The mark of a tree node's icon key: "folder", "script", "timer", "add_sub", "add_variable"; a
// null picture for any other key.
QPixmap EditorNodeIcon(const std::string& key);

}  // namespace qen
