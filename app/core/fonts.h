// Giving fonts to controls. A FontSpec sets the family, size, bold and italic of a
// control's font. The character-set setting (CurrentCharset) does not change how text is
// drawn (display fonts are Unicode); it names the code page in which the control's stored
// texts are read and written, which the control carries from the moment it is given the
// set. ApplyFontSpec gives the set once per control, font name and set in a run, as the
// program always did; ApplyCharset gives it every time.
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

class QWidget;

namespace qen {

struct FontSpec;

void ApplyFontSpec(const FontSpec& font, QWidget* control);
// The text form of a font kept in settings texts: bold flag and italic flag ("True" or
// "False"), name and size, joined by CR; and back (missing parts keep the defaults).
std::string FontSpecToText(const FontSpec& font);
FontSpec FontSpecFromText(std::string_view text);
void ApplyCharset(QWidget* control);
// Applies a font text (bold, CR, italic, CR, name, CR, size; the flags "True"/"False")
// unless the same text was applied last with the same key; a negative key always applies.
void ApplyFontTextCached(const QString& fontText, QWidget* control, int32_t key);

// The character-set id a control was given (-1 when none) and the code page its texts
// are converted with (the current page when it was given none).
int ControlCharset(const QWidget* control);
int ControlCodePage(const QWidget* control);

// Chooses the character set (the charset menu): the setting, and the code page in which
// stored texts are converted from now on.
void SetCurrentCharset(int16_t charset);

// A control's stored text: bytes in the control's code page to what it shows, and back
// (characters its page cannot hold become '?', told first as codepage::FromTyped tells them).
QString ControlText(const QWidget* control, std::string_view bytes);
std::string ControlBytes(const QWidget* control, const QString& text);

// Forgets which controls were given which set and the cached font text (a new run).
void ResetFontRecords();

}  // namespace qen
