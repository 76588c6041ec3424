// Code-page tables built from iconv, one per page, on first use.
#include "platform/codepage/codepage.h"

#include <QChar>
#include <QList>
#include <QString>

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>

namespace platform::codepage {

namespace codepage_detail {

struct PageOfCharset {
  int charset;
  int page;
};
// Character-set ids of fonts and the single-byte pages they stand for.
constexpr PageOfCharset kCharsetPages[] = {
    {0, 1252},   {1, 1252},   {238, 1250}, {204, 1251}, {161, 1253}, {162, 1254},
    {177, 1255}, {178, 1256}, {186, 1257}, {163, 1258}, {222, 874},
};

// Unicode of one byte through iconv; 0xFFFFFFFF when the page does not define it.
char32_t DecodeByte(iconv_t cd, unsigned char byte) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[1] = {static_cast<char>(byte)};
  char32_t out[4] = {};
  char* inp = in;
  size_t inLeft = 1;
  char* outp = reinterpret_cast<char*>(out);
  size_t outLeft = sizeof out;
  if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1)) return 0xFFFFFFFF;
  // Flush what a page with combining sequences (1258) holds back.
  iconv(cd, nullptr, nullptr, &outp, &outLeft);
  size_t produced = (sizeof out - outLeft) / sizeof(char32_t);
  if (produced != 1) return 0xFFFFFFFF;
  return out[0];
}

// Bytes 0x80 ... 0x9F of page 1252, the page of nearly every database, as iconv decodes
// them (an undefined byte keeps its value, as below); its other bytes are their own code
// points. Built in, every process that reads a text is spared loading iconv's two
// conversion modules. A test compares it with iconv for every byte.
constexpr char32_t k1252From80[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

std::mutex g_mutex;
std::map<int, std::unique_ptr<CodePage>> g_pages;
const CodePage* g_current = nullptr;
NotHeldNotice g_notice;
// The letters last told and when a text last held them: a text typed into is converted at
// every key, and what was told is not told again while the typing goes on (texts that still
// hold every letter told come within half a minute of each other).
struct LastTold {
  QString letters;
  int page = 0;
  std::chrono::steady_clock::time_point at;
} g_lastTold;
constexpr std::chrono::seconds kTypingGoesOn{30};

// The terminal's text as Unicode: bytes in the character set of the user's locale (read
// without changing the process's own locale), UTF-8 when that set is plain ASCII or
// unknown to iconv, or when the bytes are not text of that set.
// The character set of the user's locale; empty when the terminal is taken as UTF-8.
std::string TerminalCharset() {
  std::string set;
  if (locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
    set = nl_langinfo_l(CODESET, loc);
    freelocale(loc);
  }
  if (set == "UTF-8" || set == "utf8" || set == "ANSI_X3.4-1968" || set == "ASCII") set.clear();
  return set;
}

QString DecodeTerminal(std::string_view bytes) {
  const auto utf8 = [bytes] { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); };
  const std::string set = TerminalCharset();
  if (set.empty()) return utf8();
  iconv_t cd = iconv_open("UTF-8", set.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return utf8();
  std::string out(bytes.size() * 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* outp = out.data();
  size_t outLeft = out.size();
  const bool ok = iconv(cd, &in, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
  iconv_close(cd);
  if (!ok) return utf8();
  out.resize(out.size() - outLeft);
  return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

}  // namespace codepage_detail

int CodePageForCharset(int charsetId) {
  for (const auto& p : codepage_detail::kCharsetPages)
    if (p.charset == charsetId) return p.page;
  return 1252;
}

bool IsSupportedCodePage(int page) { return page == 874 || (page >= 1250 && page <= 1258); }

std::string GetCodePageCharsetName(int page) {
  if (!IsSupportedCodePage(page)) return {};
  return "WINDOWS-" + std::to_string(page);
}

CodePage::CodePage(int number) : number_(number) {
  if (number == 1252) {
    for (int b = 0; b < 256; ++b)
      to_unicode_[b] = b >= 0x80 && b < 0xA0 ? codepage_detail::k1252From80[b - 0x80] : static_cast<char32_t>(b);
  } else {
    iconv_t cd = iconv_open("UTF-32LE", GetCodePageCharsetName(number).c_str());
    for (int b = 0; b < 256; ++b) {
      char32_t u = b < 0x80 || cd == reinterpret_cast<iconv_t>(-1)
                       ? static_cast<char32_t>(b)
                       : codepage_detail::DecodeByte(cd, static_cast<unsigned char>(b));
      // Undefined bytes keep their value as a control character so they survive a round trip.
      to_unicode_[b] = u == 0xFFFFFFFF ? static_cast<char32_t>(b) : u;
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
  for (int b = 0x80; b < 256; ++b) high_[static_cast<size_t>(b - 0x80)] = {to_unicode_[b], static_cast<unsigned char>(b)};
  std::sort(high_.begin(), high_.end());
  for (int b = 0; b < 256; ++b) {
    upper_[b] = lower_[b] = static_cast<unsigned char>(b);
    char32_t u = to_unicode_[b];
    int up = FromUnicode(QChar::toUpper(u));
    int lo = FromUnicode(QChar::toLower(u));
    if (up >= 0) upper_[b] = static_cast<unsigned char>(up);
    if (lo >= 0) lower_[b] = static_cast<unsigned char>(lo);
  }
}

int CodePage::FromUnicode(char32_t c) const {
  if (c < 0x80) return static_cast<int>(c);
  auto it = std::lower_bound(high_.begin(), high_.end(), std::make_pair(c, static_cast<unsigned char>(0)));
  return it != high_.end() && it->first == c ? it->second : -1;
}

const CodePage& CodePage::Get(int page) {
  if (!IsSupportedCodePage(page)) page = 1252;
  std::lock_guard<std::mutex> lock(codepage_detail::g_mutex);
  auto& slot = codepage_detail::g_pages[page];
  if (!slot) slot = std::make_unique<CodePage>(page);
  return *slot;
}

QString CodePage::ToQString(std::string_view bytes) const {
  // One UTF-16 unit a byte, written in place: every text the program shows or stores passes
  // here. A character beyond the BMP takes two units; from the first such, the rest is
  // appended unit by unit.
  QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  QChar* units = out.data();
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char32_t u = to_unicode_[static_cast<unsigned char>(bytes[i])];
    if (u > 0xFFFF) {
      out.truncate(static_cast<qsizetype>(i));
      for (size_t k = i; k < bytes.size(); ++k) {
        const char32_t c = to_unicode_[static_cast<unsigned char>(bytes[k])];
        if (c <= 0xFFFF) {
          out += QChar(static_cast<char16_t>(c));
        } else {
          out += QChar(QChar::highSurrogate(c));
          out += QChar(QChar::lowSurrogate(c));
        }
      }
      return out;
    }
    units[i] = QChar(static_cast<char16_t>(u));
  }
  return out;
}

std::string CodePage::FromQString(const QString& text, char replacement) const {
  std::string out;
  out.reserve(static_cast<size_t>(text.size()));
  for (char32_t u : text.toUcs4()) {
    int b = FromUnicode(u);
    out += b >= 0 ? static_cast<char>(b) : replacement;
  }
  return out;
}

std::string CodePage::ToUtf8(std::string_view bytes) const {
  std::string out;
  AppendUtf8(bytes, out);
  return out;
}

void CodePage::AppendUtf8(std::string_view bytes, std::string& out) const {
  size_t i = 0;
  while (i < bytes.size()) {
    // Runs of ASCII bytes are their own UTF-8.
    size_t run = i;
    while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
    out.append(bytes.data() + i, run - i);
    if (run == bytes.size()) break;
    const char32_t u = to_unicode_[static_cast<unsigned char>(bytes[run])];
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (u >> 18));
      out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
    i = run + 1;
  }
}

std::string CodePage::FromUtf8(std::string_view utf8, char replacement) const {
  // Well-formed UTF-8 is decoded here, without a QString on the way; anything else (a bad
  // or overlong sequence, a surrogate, a byte-order mark) goes through Qt's decoder, whose
  // replacement of what it cannot read stays the rule.
  const auto slow = [&] { return FromQString(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())), replacement); };
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  std::string out;
  out.reserve(n);
  size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    size_t len = 0;
    char32_t u = 0, least = 0;
    if ((c & 0xE0) == 0xC0) {
      len = 2, u = c & 0x1F, least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, u = c & 0x0F, least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, u = c & 0x07, least = 0x10000;
    } else {
      return slow();
    }
    if (n - i < len) return slow();
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return slow();
      u = (u << 6) | (p[i + k] & 0x3F);
    }
    if (u < least || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF) || u == 0xFEFF) return slow();
    const int b = FromUnicode(u);
    out += b >= 0 ? static_cast<char>(b) : replacement;
    i += len;
  }
  return out;
}

QString CodePage::NotHeld(const QString& text) const {
  QString lost;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i].unicode() < 0x80) continue;
    char32_t u = text[i].unicode();
    qsizetype units = 1;
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      u = QChar::surrogateToUcs4(text[i], text[i + 1]);
      units = 2;
    }
    const QString c = text.mid(i, units);
    if (FromUnicode(u) < 0 && !lost.contains(c)) lost += c;
    i += units - 1;
  }
  return lost;
}

std::string CodePage::ToUpper(std::string_view bytes) const {
  std::string out(bytes);
  for (char& c : out) c = static_cast<char>(upper_[static_cast<unsigned char>(c)]);
  return out;
}

std::string CodePage::ToLower(std::string_view bytes) const {
  std::string out(bytes);
  for (char& c : out) c = static_cast<char>(lower_[static_cast<unsigned char>(c)]);
  return out;
}

int CodePage::CompareNoCase(std::string_view a, std::string_view b) const {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    int x = lower_[static_cast<unsigned char>(a[i])], y = lower_[static_cast<unsigned char>(b[i])];
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

const CodePage& Current() {
  {
    std::lock_guard<std::mutex> lock(codepage_detail::g_mutex);
    if (codepage_detail::g_current) return *codepage_detail::g_current;
  }
  const CodePage& page = CodePage::Get(1252);
  std::lock_guard<std::mutex> lock(codepage_detail::g_mutex);
  if (!codepage_detail::g_current) codepage_detail::g_current = &page;
  return *codepage_detail::g_current;
}

void SetCurrentCodePage(int page) {
  const CodePage& p = CodePage::Get(page);
  std::lock_guard<std::mutex> lock(codepage_detail::g_mutex);
  codepage_detail::g_current = &p;
}

std::string FromTyped(const CodePage& page, const QString& text) {
  const QString lost = page.NotHeld(text);
  if (!lost.isEmpty()) {
    NotHeldNotice notice;
    QString fresh;  // the letters not yet told while this typing goes on
    {
      std::lock_guard<std::mutex> lock(codepage_detail::g_mutex);
      codepage_detail::LastTold& last = codepage_detail::g_lastTold;
      const auto now = std::chrono::steady_clock::now();
      // Another text, or the same after a pause: what was told is told again.
      const bool sameTyping = last.page == page.Number() && now - last.at < codepage_detail::kTypingGoesOn &&
                              std::all_of(last.letters.begin(), last.letters.end(), [&text](QChar c) { return text.contains(c); });
      if (!sameTyping) last = {QString(), page.Number(), now};
      last.at = now;
      const QList<uint> letters = lost.toUcs4();
      for (uint u : letters) {
        const QString letter = QString::fromUcs4(reinterpret_cast<const char32_t*>(&u), 1);
        if (!last.letters.contains(letter)) fresh += letter;
      }
      last.letters += fresh;
      if (!fresh.isEmpty()) notice = codepage_detail::g_notice;
    }
    if (notice) notice(fresh, page.Number());
  }
  return page.FromQString(text);
}

void SetNotHeldNotice(NotHeldNotice notice) {
  std::lock_guard<std::mutex> lock(codepage_detail::g_mutex);
  codepage_detail::g_notice = std::move(notice);
  codepage_detail::g_lastTold = {};
}

std::string FromTerminal(const CodePage& page, std::string_view bytes, int* lost) {
  if (lost) *lost = 0;
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return std::string(bytes);
  }
  const QString text = codepage_detail::DecodeTerminal(bytes);
  if (lost) {
    for (char32_t u : text.toUcs4()) *lost += page.FromUnicode(u) < 0 ? 1 : 0;
  }
  return page.FromQString(text);
}

std::string ToTerminal(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  const std::string set = codepage_detail::TerminalCharset();
  if (set.empty()) return utf8.toStdString();
  iconv_t cd = iconv_open(set.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return utf8.toStdString();
  // Character by character, so that one the set lacks becomes '?' and the rest goes on.
  std::string out;
  char buffer[16];
  for (const char32_t u : text.toUcs4()) {
    const QByteArray one = QString::fromUcs4(&u, 1).toUtf8();
    char* in = const_cast<char*>(one.data());
    size_t inLeft = static_cast<size_t>(one.size());
    char* outp = buffer;
    size_t outLeft = sizeof buffer;
    if (iconv(cd, &in, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) {
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      out += '?';
    } else {
      out.append(buffer, sizeof buffer - outLeft);
    }
  }
  iconv_close(cd);
  return out;
}

std::string StoredToTerminal(const CodePage& page, std::string_view bytes) {
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return std::string(bytes);
  }
  return ToTerminal(page.ToQString(bytes));
}

QString Q(std::string_view bytes) { return Current().ToQString(bytes); }
std::string B(const QString& text) { return FromTyped(Current(), text); }

}  // namespace platform::codepage
