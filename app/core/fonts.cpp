/*
 * Sets a control's font and marks the control with the character set whose code page its stored
 * bytes use. A font text is parsed into a FontSpec and applied to the widget, and the current set
 * is written to a property on the widget, which the conversions between bytes and shown text read
 * back. The last font text and the record of controls already given a set share one structure that
 * lasts until it is reset. A control without the property falls back to the current code page.
 */
#include "app/core/fonts.h"

#include <cmath>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include "app/core/settings.h"
#include "app/core/conversions/number_text.h"
#include "platform/codepage/codepage.h"

namespace qen {

namespace fonts_detail {

constexpr const char* kCharsetProperty = "qenCharset";

struct Records {
  QSet<QString> given;  // "control|font name|charset" combinations given the set this run
  QString cachedText;
  int32_t cachedKey = -1;
  FontSpec cachedSpec;
  bool hasCache = false;
};

Records& records() {
  static Records r;
  return r;
}

void giveCharset(QWidget* control) {
  control->setProperty(kCharsetProperty, static_cast<int>(Settings().CurrentCharset));
}

// The one reader of a font text. What the text holds and nothing else: a missing part, or
// a size that is no number, leaves that field empty, so a stored font reads back exactly as
// it was written. Lines broken by CR LF and a size with a decimal comma read as well.
FontSpec ReadFontText(QString text) {
  // Folding CR LF into CR first keeps a line feed from sticking to the next part, where "\nTrue"
  // would not count as True.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
  const QStringList parts = text.split(QLatin1Char('\r'));
  FontSpec font;
  font.name.clear();
  font.size = 0;
  font.bold = !parts.isEmpty() && parts[0] == QLatin1String("True");
  font.italic = parts.size() > 1 && parts[1] == QLatin1String("True");
  if (parts.size() > 2) font.name = parts[2];
  if (parts.size() > 3) {
    double size = 0;
    // Halves round away from zero: "9,5" is read as 9.5 and gives 10. Text that is no number
    // leaves the 0 set above, which ApplyFontSpec takes as no size.
    if (ccReadNumber(NormalizeDecimalPoint(parts[3]).toLatin1().toStdString(), size) && std::fabs(size) < 32768)
      font.size = static_cast<int16_t>(std::lround(size));
  }
  return font;
}

}  // namespace fonts_detail

std::string FontSpecToText(const FontSpec& font) {
  return std::string(font.bold ? "True" : "False") + "\r" + (font.italic ? "True" : "False") + "\r" +
         platform::codepage::Current().FromQString(font.name) + "\r" + std::to_string(font.size);
}

FontSpec FontSpecFromText(std::string_view text) {
  return fonts_detail::ReadFontText(platform::codepage::Current().ToQString(text));
}

void ApplyFontSpec(const FontSpec& fontSpec, QWidget* control) {
  if (!control) return;
  QFont f = control->font();
  f.setFamily(fontSpec.name);
  f.setBold(fontSpec.bold);
  f.setItalic(fontSpec.italic);
  // Qt takes only point sizes above zero, so a font without a size keeps the one the control has.
  if (fontSpec.size > 0) f.setPointSize(fontSpec.size);
  control->setFont(f);
  const QString key = QStringLiteral("%1|%2|%3")
                          .arg(reinterpret_cast<quintptr>(control))
                          .arg(fontSpec.name)
                          .arg(Settings().CurrentCharset);
  auto& given = fonts_detail::records().given;
  if (!given.contains(key)) {
    fonts_detail::giveCharset(control);
    given.insert(key);
  }
}

void ApplyCharset(QWidget* control) {
  if (control) fonts_detail::giveCharset(control);
}

void ApplyFontTextCached(const QString& fontText, QWidget* control, int32_t key) {
  auto& r = fonts_detail::records();
  // The control itself is not compared, so a key of 0 or more has to stand for one control.
  if (r.hasCache && fontText == r.cachedText && key == r.cachedKey && key >= 0) return;
  r.cachedText = fontText;
  r.cachedSpec = fonts_detail::ReadFontText(fontText);
  r.hasCache = true;
  ApplyFontSpec(r.cachedSpec, control);
  r.cachedKey = key;
}

int ControlCharset(const QWidget* control) {
  if (!control) return -1;
  const QVariant v = control->property(fonts_detail::kCharsetProperty);
  return v.isValid() ? v.toInt() : -1;
}

int ControlCodePage(const QWidget* control) {
  const int charset = ControlCharset(control);
  return charset < 0 ? platform::codepage::Current().Number() : platform::codepage::CodePageForCharset(charset);
}

// The setting and the code page change together; controls already marked keep their set until they
// are given one again.
void SetCurrentCharset(int16_t charset) {
  Settings().CurrentCharset = charset;
  platform::codepage::SetCurrentCodePage(platform::codepage::CodePageForCharset(charset));
}

QString ControlText(const QWidget* control, std::string_view bytes) {
  return platform::codepage::CodePage::Get(ControlCodePage(control)).ToQString(bytes);
}

std::string ControlBytes(const QWidget* control, const QString& text) {
  return platform::codepage::FromTyped(platform::codepage::CodePage::Get(ControlCodePage(control)), text);
}

// The marks on the controls themselves stay; only the records are replaced.
void ResetFontRecords() { fonts_detail::records() = fonts_detail::Records{}; }

}  // namespace qen
