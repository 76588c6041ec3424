// Text and number helpers.
#include "app/core/text_helpers.h"

#include <QString>

#include <cmath>

#include "app/core/conversions/number_text.h"
#include "platform/codepage/codepage.h"

namespace qen {

namespace text_helpers_detail {

constexpr std::string_view kPlaceholder = "[*]";

// Builds the result from the pieces between markers in one pass. The marker must not be empty:
// find would then hit at pos itself and pos would stop advancing.
template <class S>
S FillAll(const S& text, const S& marker, const S& value) {
  S out;
  size_t pos = 0;
  for (;;) {
    size_t hit = text.find(marker, pos);
    if (hit == S::npos) break;
    out += text.substr(pos, hit - pos);
    out += value;
    pos = hit + marker.size();
  }
  out += text.substr(pos);
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Up to two digits at s[i]; false when there is none.
bool ReadSmallNumber(std::string_view s, size_t& i, int& value) {
  // i moves past the digits read even when the result is false. "7:" gives 7, whereas "123" reads
  // 12 and fails on the third digit.
  size_t start = i;
  value = 0;
  while (i < s.size() && IsDigit(s[i]) && i - start < 2) value = value * 10 + (s[i++] - '0');
  return i > start && !(i < s.size() && IsDigit(s[i]));
}

}  // namespace text_helpers_detail

std::string FillPlaceholder(std::string_view text, std::string_view value) {
  return text_helpers_detail::FillAll(std::string(text), std::string(text_helpers_detail::kPlaceholder), std::string(value));
}
std::string FillPlaceholder(std::string_view text, double value) { return FillPlaceholder(text, NumberText(value)); }
// A string literal converts to string_view and to QString alike; the const char* overloads settle
// the choice. Both pointers must be non-null.
std::string FillPlaceholder(const char* text, const char* value) {
  return FillPlaceholder(std::string_view(text), std::string_view(value));
}
std::string FillPlaceholder(const char* text, double value) { return FillPlaceholder(std::string_view(text), value); }

QString FillPlaceholder(const QString& text, const QString& value) {
  QString out;
  qsizetype pos = 0;
  for (;;) {
    qsizetype hit = text.indexOf(QLatin1String("[*]"), pos);
    if (hit < 0) break;
    out += text.mid(pos, hit - pos);
    out += value;
    // 3 is the length of the marker and must change with it.
    pos = hit + 3;
  }
  out += text.mid(pos);
  return out;
}
QString FillPlaceholder(const QString& text, double value) { return FillPlaceholder(text, NumberQText(value)); }

std::string LowerText(std::string_view text) { return platform::codepage::Current().ToLower(text); }
std::string UpperText(std::string_view text) { return platform::codepage::Current().ToUpper(text); }

std::string TrimBlanks(std::string_view text) {
  // Tabs and line ends stay, since just the space character is looked for. A text of blanks alone
  // must return early, because substr would throw on npos.
  size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  size_t e = text.find_last_not_of(' ');
  return std::string(text.substr(b, e - b + 1));
}

std::string CrLfLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      // Takes the LF of a pair along so that CR LF gives one line end; LF CR still gives two.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

void ReplaceText(std::string& text, std::string_view find, std::string_view replacement, bool onlyFirst) {
  // An empty search text would match at each position and the loop would not end.
  if (find.empty()) return;
  const std::string lowFind = LowerText(find);
  size_t p = 0;
  // Lower-casing keeps lengths in a single-byte page, so positions carry over.
  std::string lowText = LowerText(text);
  while (p <= text.size()) {
    size_t q = lowText.find(lowFind, p);
    if (q == std::string::npos) return;
    text.replace(q, find.size(), replacement);
    // Both strings get the same edit, so a position found in lowText stays valid in text.
    lowText.replace(q, find.size(), LowerText(replacement));
    if (onlyFirst) return;
    p = q + replacement.size();
  }
}

int32_t CountOccurrences(std::string_view text, std::string_view find) {
  if (find.empty()) return 0;
  const std::string lowText = LowerText(text), lowFind = LowerText(find);
  int32_t n = 0;
  // Advancing by the whole length keeps hits apart: "aa" is counted twice in "aaaa".
  for (size_t p = lowText.find(lowFind); p != std::string::npos; p = lowText.find(lowFind, p + lowFind.size())) ++n;
  return n;
}

std::string SafeLeft(std::string_view text, int32_t count) {
  // Tested before the cast, where a negative count would become a huge length.
  if (count < 1) return {};
  return std::string(text.substr(0, static_cast<size_t>(count)));
}

std::string SafeRight(std::string_view text, int32_t count) {
  if (count < 1) return {};
  // Keeps the subtraction below from wrapping: a count of 5 on 3 bytes returns the whole text.
  if (static_cast<size_t>(count) >= text.size()) return std::string(text);
  return std::string(text.substr(text.size() - static_cast<size_t>(count)));
}

int32_t NumberAfterPrefix(std::string_view text) {
  // A text that is no longer than the tag counts as 0. The tag's own characters are not checked.
  if (text.size() <= 4) return 0;
  return RoundToInt32(ccTextToNumber(text.substr(4)));
}

double ClampNonNegative(double value) { return value < 0 ? 0 : value; }

double ClampValue(std::string_view value, double min, double max) {
  double x = ccTextToNumber(value);
  // The order shows when min is above max: limits 10 and 0 turn 5 into 10 but 12 into 0.
  if (x < min) return min;
  if (x > max) return max;
  return x;
}

// The number goes through its text form, so the result has the precision that NumberText writes.
double ClampValue(double value, double min, double max) { return ClampValue(NumberText(value), min, max); }

std::string NulToComma(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\0') c = ',';
  return out;
}

bool ParseTimeText(std::string_view raw, int& hour, int& minute, int& second) {
  std::string s = TrimBlanks(raw);
  int half = 0;  // 1 AM, 2 PM
  if (s.size() >= 2) {
    // The suffix is cut off before any digits are read: "5:30 pm" leaves "5:30", and the reading
    // must then end exactly at the end of the text.
    std::string tail = UpperText(s.substr(s.size() - 2));
    if (tail == "AM" || tail == "PM") {
      half = tail == "AM" ? 1 : 2;
      s = TrimBlanks(s.substr(0, s.size() - 2));
    }
  }
  size_t i = 0;
  int h = 0, m = 0, sec = 0;
  if (!text_helpers_detail::ReadSmallNumber(s, i, h)) return false;
  bool colon = false;
  if (i < s.size() && s[i] == ':') {
    colon = true;
    ++i;
    if (!text_helpers_detail::ReadSmallNumber(s, i, m)) return false;
    if (i < s.size() && s[i] == ':') {
      ++i;
      if (!text_helpers_detail::ReadSmallNumber(s, i, sec)) return false;
    }
  }
  // Rejects leftovers such as "5:30x", and a bare "7", which is no time without a colon or a half
  // of the day.
  if (i != s.size() || (!colon && half == 0)) return false;
  if (m > 59 || sec > 59) return false;
  if (half != 0) {
    // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13. Hour 0 is accepted here too: "0 PM"
    // gives 12.
    if (h > 12) return false;
    if (half == 1 && h == 12) h = 0;
    if (half == 2 && h < 12) h += 12;
  } else if (h > 23) {
    return false;
  }
  // The outputs are written after the last check, so a failed parse leaves the caller's values
  // untouched.
  hour = h;
  minute = m;
  second = sec;
  return true;
}

bool IsTimeText(std::string_view text) {
  int h, m, s;
  return ParseTimeText(text, h, m, s);
}

// The weights of methods 1 and 2 are part of every stored database password checksum:
// they never change.
int32_t TextChecksum(std::string_view text, int method) {
  uint64_t sum = 0;
  uint64_t i = 0;
  // unsigned char makes bytes from 128 up count as positive values. For "ab" method 1 gives (97 *
  // 1 + 3) + (98 * 4 + 3) = 495, and method 2 gives (679 + 11) + (1372 + 11) = 2073.
  for (unsigned char c : text) {
    ++i;
    switch (method) {
      case 1: sum += c * i * i + 3; break;
      case 2: sum += c * (7 * i) + 11; break;
      default: sum += c; break;
    }
  }
  // Keeps the low 32 bits, so a large sum can come out negative.
  return static_cast<int32_t>(static_cast<uint32_t>(sum));
}

std::string CharCodesToText(const std::string& codes) {
  std::string result;
  size_t start = 0;
  while (start < codes.size()) {
    size_t colon = codes.find(':', start);
    // The last code has no colon behind it and runs to the end of the text.
    if (colon == std::string::npos) colon = codes.size();
    const double code = std::round(ccTextToNumber(codes.substr(start, colon - start)));
    // An empty part adds nothing, so "97::98" gives "ab". Rounding comes before the range test:
    // 255.4 still counts as 255.
    if (colon > start && code >= 0 && code <= 255) result += static_cast<char>(static_cast<int>(code));
    start = colon + 1;
  }
  return result;
}

std::vector<std::string> SplitText(const std::string& text, char separator) {
  // The view points at the parameter, which lives until the call returns; the parts are copies.
  return SplitText(text, std::string_view(&separator, 1));
}

std::vector<std::string> SplitText(const std::string& text, std::string_view separator) {
  if (separator.empty()) return {text};
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    // Empty parts are kept, so n separators give n + 1 parts: "a,,b" yields "a", "" and "b", and a
    // trailing separator yields a final empty part.
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + separator.size();
  }
  return parts;
}

}  // namespace qen
