// Texts that many windows share: the caption and stored text of a font, the position of
// a word in a ";" list, texts as character codes, and the help pages.
#pragma once

#include <cstdint>
#include <string>

#include <QString>

#include "app/core/fonts.h"
#include "app/core/settings.h"  // FontSpec

namespace qen {

// "[T210.0 ]name, size[ bold][ italic]"; names over 18 characters are cut to 16 + "... ".
std::string FontSpecCaption(const FontSpec& font, int16_t mode);
// FontSpecToText and FontSpecFromText: app/core/fonts.h
// Position from 0 of the item in a ";" list, compared without regard to case; -1.
int16_t ListItemIndex(const std::string& list, const std::string& item);
// "abc" <-> "97:98:99" (codes of the current single-byte code page); the reading is the
// scripts' own.
std::string CharCodesText(const std::string& text);
// CharCodesToText, the other way: app/core/text_helpers.h

// The help folder: the program folder's "Quenmain/help/".
std::string HelpFolder();
// Shows a help page (HTML) in the program's help window (the desktop's browser where the
// program has no windows); an empty topic shows the contents page. A page that is not
// there is a plain message. Topic names are plain file names.
void ShowHelpTopic(const std::string& topic);
// Opens a web address or mail address in the desktop's program for it; where none is found
// a plain message names the address, so the user can reach it another way. True when a
// program took it.
bool OpenLinkOrSay(const QString& url);
// The maker's web page: the help menu's home page entry and the about window's logo open it.
QString MakerHomePage();

}  // namespace qen
