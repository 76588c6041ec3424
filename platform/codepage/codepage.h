// Single-byte code pages of stored texts.
//
// Every text a database stores is a std::string of bytes in the database's code page
// (Windows-1252 unless the character-set setting picks another). This is the one place
// that turns such bytes into Unicode and back, and the one case-folding table per page
// that the store and the engine share, so that both fold the same way.
//
// Tables are built once per page (thread-safe) and never change afterwards; a CodePage
// reference stays valid for the whole run.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

class QString;

namespace platform::codepage {

// The code page given to fonts by a character-set id (0 → 1252, 204 → 1251, ...).
// Unknown ids give 1252.
int CodePageForCharset(int charsetId);

// The iconv/MIME name of a page: "WINDOWS-1252" for 1252, "WINDOWS-874" for 874.
// Empty for a page this layer does not know.
std::string GetCodePageCharsetName(int page);

// True for the pages this layer supports: 874 and 1250 … 1258.
bool IsSupportedCodePage(int page);

class CodePage {
 public:
  // The table of a page; an unsupported page gives the table of 1252.
  static const CodePage& Get(int page);

  int Number() const { return number_; }

  // Unicode of one byte. Bytes the page leaves undefined map to the control character of
  // the same value (U+0081 for 0x81 in 1252), so every byte string survives a round trip.
  char32_t ToUnicode(unsigned char byte) const { return to_unicode_[byte]; }
  // The byte of a character, or -1 when the page cannot hold it.
  int FromUnicode(char32_t c) const;

  QString ToQString(std::string_view bytes) const;
  // Characters the page cannot hold become `replacement`.
  std::string FromQString(const QString& text, char replacement = '?') const;
  std::string ToUtf8(std::string_view bytes) const;
  // ToUtf8 added to the end of `out`, without a string of its own (for writers that
  // convert value after value into one buffer).
  void AppendUtf8(std::string_view bytes, std::string& out) const;
  std::string FromUtf8(std::string_view utf8, char replacement = '?') const;
  // The characters of `text` the page cannot hold, each once, in the order they first appear.
  QString NotHeld(const QString& text) const;

  unsigned char Upper(unsigned char b) const { return upper_[b]; }
  unsigned char Lower(unsigned char b) const { return lower_[b]; }
  std::string ToUpper(std::string_view bytes) const;
  std::string ToLower(std::string_view bytes) const;
  // Byte-wise comparison of the lower-cased forms: <0, 0, >0.
  int CompareNoCase(std::string_view a, std::string_view b) const;

  CodePage(int number);  // builds the tables; use Get()

 private:
  int number_;
  std::array<char32_t, 256> to_unicode_{};
  std::array<unsigned char, 256> upper_{};
  std::array<unsigned char, 256> lower_{};
  // The characters of bytes 0x80 … 0xFF sorted by character, for FromUnicode.
  std::array<std::pair<char32_t, unsigned char>, 128> high_{};
};

// The page of the program's stored texts; 1252 until SetCurrentCodePage picks another.
const CodePage& Current();
void SetCurrentCodePage(int page);

// Text a person typed or pasted, on its way into storage in `page`: the bytes FromQString
// makes ('?' for a character the page cannot hold), but when there is such a character the
// notice set below is told of them first, so no letter becomes "?" without a word. Every
// road from what a window takes in to stored bytes comes here (B, the form controls). A
// text typed into is converted at each key: letters just told are not told again while
// texts holding all of them keep coming (within half a minute of the last).
std::string FromTyped(const CodePage& page, const QString& text);
// What tells the person: given the characters lost (each once) and the page. The program's
// windows set it at start; without one (the tools, headless runs) nothing is told.
using NotHeldNotice = std::function<void(const QString& letters, int page)>;
void SetNotHeldNotice(NotHeldNotice notice);

// Text given on a command line or on standard input, in the terminal's character set (the
// user's locale's, UTF-8 where the locale names none), converted to `page`. `lost`, when
// given, counts the characters the page cannot hold (they become '?').
std::string FromTerminal(const CodePage& page, std::string_view bytes, int* lost = nullptr);
// The other way: text for the terminal, in its character set (as above); a character the
// set cannot show becomes '?'.
std::string ToTerminal(const QString& text);
// A stored text (bytes in `page`) for the terminal.
std::string StoredToTerminal(const CodePage& page, std::string_view bytes);

// The one road between a stored text and what a window shows or takes in: bytes in the
// current page to Unicode (Q) and back (B = FromTyped in the current page). Windows use
// these for every database text; QString::fromStdString/toStdString read bytes as UTF-8
// and would damage anything past ASCII, including compiled formulas.
QString Q(std::string_view bytes);
std::string B(const QString& text);

}  // namespace platform::codepage
