// Texts that many windows share: the caption and stored text of a font, the position of
// a word in a ";" list, texts as character codes, and the help pages.
#pragma once

#include <cstdint>
#include <string>

#include "app/core/settings.h"  // FontSpec

namespace qen {

// "[T210.0 ]name, size[ bold][ italic]"; names over 18 characters are cut to 16 + "... ".
std::string FontSpecCaption(const FontSpec& font, int16_t mode);
// Bold, CR, italic, CR, name, CR, size ("True"/"False"; no trailing CR). Bytes in the
// current code page.
std::string FontSpecToText(const FontSpec& font);
// Never fails: a missing part or a size that is no number leaves that field empty.
FontSpec FontSpecFromText(const std::string& text);
// Position from 0 of the item in a ";" list, compared without regard to case; -1.
int16_t ListItemIndex(const std::string& list, const std::string& item);
// "abc" <-> "97:98:99" (codes of the current single-byte code page).
std::string CharCodesText(const std::string& text);
std::string CharCodesToText(const std::string& codes);

// The help folder: the program folder's "Quenmain/help/".
std::string HelpFolder();
// Opens a help page (HTML) in the desktop's browser; an empty topic opens the contents
// page. A page that is not there is a plain message. Topic names are plain file names.
void ShowHelpTopic(const std::string& topic);

}  // namespace qen
