// The pattern formatter of the "main", "time" and "date" format stages: date and time
// patterns, number patterns with up to three sections, text patterns and the named
// formats. Weeks start on Sunday and week 1 holds 1 January. Unknown characters are
// written as they stand.
#include <QDate>
#include <QLocale>
#include <QTime>

#include <cmath>
#include <vector>

#include "app/core/date_time_texts.h"
#include "app/core/text_helpers.h"
#include "app/scripts/text_formula.h"
#include "platform/codepage/codepage.h"

namespace qen {

namespace pattern_format_detail {

// Returns true if a date or a time was found. The flags tell which; a part whose flag is false
// must not be used, because date and time are left as they came in.
bool ReadDateTime(const std::string& value, QDate& date, QTime& time, bool& hasDate, bool& hasTime) {
  const std::string v = TrimBlanks(value);
  hasDate = hasTime = false;
  int y = 0, m = 0, d = 0;
  const size_t blank = v.find(' ');
  std::string timePart = blank == std::string::npos ? std::string() : TrimBlanks(v.substr(blank + 1));
  // The date alone, then the date before a time: at the first blank as most dates are
  // written, or at the last one when the date itself holds blanks ("17 Dec 2026 13:05").
  bool found = ParseDateText(v, y, m, d);
  if (found) {
    // The blank found above lies inside the date here, so what follows it is no time.
    timePart.clear();
  } else {
    for (const size_t at : {blank, v.rfind(' ')}) {
      if (at == std::string::npos || !ParseDateText(v.substr(0, at), y, m, d)) continue;
      timePart = TrimBlanks(v.substr(at + 1));
      found = true;
      break;
    }
  }
  if (found) {
    date = QDate(y, m, d);
    hasDate = true;
  } else if (timePart.empty()) {
    // Text with no blank and no date, such as "13:05", is tried as a time in full.
    timePart = v;
  }
  int hh = 0, mm = 0, ss = 0;
  if (!timePart.empty() && ParseTimeText(timePart, hh, mm, ss)) {
    time = QTime(hh, mm, ss);
    hasTime = true;
  }
  // A day number counted from 30 December 1899, the fraction the time of day; a number
  // beyond the year 9999 is no date.
  constexpr double kLastDay = 2958465.0;  // 31 December 9999
  if (!hasDate && !hasTime && ccIsNumberText(v, false) && std::fabs(ccTextToNumber(v)) <= kLastDay) {
    const double n = ccTextToNumber(v);
    int64_t yy = 0;
    int mo = 0, dd = 0;
    // Rounding down keeps the fraction positive for negative numbers too. 2.5 is noon on 1 January
    // 1900, and -1.25 is day -2 plus 0.75, so 18:00 on 28 December 1899.
    CivilFromDays(static_cast<int64_t>(std::floor(n)) + DaysFromCivil(1899, 12, 30), yy, mo, dd);
    date = QDate(static_cast<int>(yy), mo, dd);
    // A fraction just below 1 can round up to 86400 seconds; the remainder turns that into
    // midnight, so the time stays valid.
    const int secs = static_cast<int>(std::lround((n - std::floor(n)) * 86400.0)) % 86400;
    time = QTime(0, 0).addSecs(secs);
    hasDate = true;
    // A whole number counts as a date alone, so "general date" shows no time for it.
    hasTime = secs != 0;
  }
  return hasDate || hasTime;
}

// One such letter in either case is enough. FormatByPattern therefore asks this after the text and
// number patterns have had their turn.
bool IsDatePattern(const std::string& p) {
  for (char c : p) {
    const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (l == 'd' || l == 'm' || l == 'y' || l == 'h' || l == 'n' || l == 's' || l == 'w' || l == 'q' || l == 't')
      return true;
  }
  return false;
}

std::string TwoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// Walks the pattern from left to right. Quoted text, escapes and the AM/PM marks are taken first;
// then a run of one letter is one field, and its length picks the form, such as "d" for 7 and "dd"
// for 07.
std::string FormatDate(const QDate& date, const QTime& time, const std::string& p) {
  const QLocale locale;
  std::string out;
  size_t i = 0;
  bool lastWasHour = false;
  // Counts from the current position and ignores case, so "Dd" is a run of two. The letter passed
  // in must be lower case.
  auto runOf = [&](char c) {
    size_t n = 0;
    while (i + n < p.size() && std::tolower(static_cast<unsigned char>(p[i + n])) == c) ++n;
    return n;
  };
  while (i < p.size()) {
    const char c = p[i];
    const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c == '"') {
      // Without a closing quote the rest of the pattern is written as text.
      const size_t close = p.find('"', i + 1);
      out += p.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
      i = close == std::string::npos ? p.size() : close + 1;
      continue;
    }
    // The character after a backslash is written even if it is a pattern letter. A backslash at
    // the very end is written itself.
    if (c == '\\' && i + 1 < p.size()) {
      out += p[i + 1];
      i += 2;
      continue;
    }
    // Must come before the letter runs, or the "M" in the mark would be read as a month. The
    // mark's own case decides the case of the output.
    if (p.compare(i, 5, "AM/PM") == 0 || p.compare(i, 5, "am/pm") == 0) {
      const bool pm = time.hour() >= 12;
      out += c == 'A' ? (pm ? "PM" : "AM") : (pm ? "pm" : "am");
      i += 5;
      continue;
    }
    if (p.compare(i, 3, "A/P") == 0 || p.compare(i, 3, "a/p") == 0) {
      const bool pm = time.hour() >= 12;
      out += c == 'A' ? (pm ? "P" : "A") : (pm ? "p" : "a");
      i += 3;
      continue;
    }
    const size_t n = l == 'd' || l == 'm' || l == 'y' || l == 'h' || l == 'n' || l == 's' || l == 'w' || l == 't' ||
                             l == 'q'
                         ? runOf(l)
                         : 0;
    if (n == 0) {
      out += c;
      ++i;
      continue;
    }
    bool hourNow = false;
    switch (l) {
      case 'd':
        if (n == 1) out += std::to_string(date.day());
        else if (n == 2) out += TwoDigits(date.day());
        else if (n == 3) out += platform::codepage::B(locale.dayName(date.dayOfWeek(), QLocale::ShortFormat));
        else if (n == 4) out += platform::codepage::B(locale.dayName(date.dayOfWeek(), QLocale::LongFormat));
        else if (n == 5) out += platform::codepage::B(locale.toString(date, QLocale::ShortFormat));
        else out += platform::codepage::B(locale.toString(date, QLocale::LongFormat));
        break;
      case 'm':
        // In "hh:mm" the "mm" means minutes, in "yyyy-mm" the month. Separators leave lastWasHour
        // alone because they skip the end of the loop. Three or more letters are a month name even
        // after an hour.
        if (lastWasHour && n <= 2) {  // minutes after an hour
          out += n == 1 ? std::to_string(time.minute()) : TwoDigits(time.minute());
        } else if (n == 1) out += std::to_string(date.month());
        else if (n == 2) out += TwoDigits(date.month());
        else if (n == 3) out += platform::codepage::B(locale.monthName(date.month(), QLocale::ShortFormat));
        else out += platform::codepage::B(locale.monthName(date.month(), QLocale::LongFormat));
        break;
      case 'y':
        // One "y" is the day of the year, and three add the two-digit year: 1 February 2026 gives
        // "32" and "3226".
        if (n == 1 || n == 3) out += std::to_string(date.dayOfYear()) + (n == 3 ? TwoDigits(date.year() % 100) : "");
        else if (n == 2) out += TwoDigits(date.year() % 100);
        else out += std::to_string(date.year());
        break;
      case 'h':
        out += n == 1 ? std::to_string(time.hour()) : TwoDigits(time.hour());
        hourNow = true;
        break;
      case 'n': out += n == 1 ? std::to_string(time.minute()) : TwoDigits(time.minute()); break;
      case 's': out += n == 1 ? std::to_string(time.second()) : TwoDigits(time.second()); break;
      case 'w':
        if (n == 1) {
          // Qt counts Monday as 1 and Sunday as 7; the remainder moves Sunday to 1, Monday to 2
          // and Saturday to 7.
          out += std::to_string(date.dayOfWeek() % 7 + 1);  // Sunday = 1
        } else {
          const QDate first(date.year(), 1, 1);
          // 1 January 2026 is a Thursday, so the offset is 4. Saturday the 3rd gives (2 + 4) / 7 +
          // 1 = 1, and Sunday the 4th gives (3 + 4) / 7 + 1 = 2.
          const int offset = first.dayOfWeek() % 7;  // days of week 1 before 1 January
          out += std::to_string((date.dayOfYear() - 1 + offset) / 7 + 1);
        }
        break;
      // Whole-number division groups the months by three: May gives (5 - 1) / 3 + 1 = 2.
      case 'q': out += std::to_string((date.month() - 1) / 3 + 1); break;
      case 't':
        if (n >= 5) out += platform::codepage::B(locale.toString(time, QLocale::ShortFormat));
        else out += std::string(n, c);
        break;
      default: break;
    }
    // An "m" keeps the flag it found, an "h" sets it, and any other field clears it through the
    // next line. So the "m" in "h:s:m" is a month again.
    lastWasHour = hourNow || (lastWasHour && (l == 'm'));
    if (l != 'h' && l != 'm') lastWasHour = hourNow;
    i += n;
  }
  return out;
}

// A comma goes wherever the digits still to come are a multiple of three: "1234567" becomes
// "1,234,567". The text must be digits alone, as a sign or point would be counted too.
std::string GroupDigits(const std::string& digits) {
  std::string out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Picks the section for the number's sign, cuts it into prefix, digit places and suffix, and
// builds the digits from the rounded magnitude. With "0.00;(0.00);-" the number -5 gives "(5.00)"
// and 0 gives "-".
std::string FormatNumber(double x, std::string p) {
  // Sections: positive; negative; zero.
  std::vector<std::string> sections;
  size_t start = 0;
  while (true) {
    const size_t semi = p.find(';', start);
    sections.push_back(p.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  bool ownSign = false;
  // The negative section brings its own sign, so no minus is added later. If it is empty, the
  // first section is used with a minus in front.
  if (x < 0 && sections.size() >= 2 && !sections[1].empty()) {
    p = sections[1];
    ownSign = true;
  } else if (x == 0 && sections.size() >= 3 && !sections[2].empty()) {
    p = sections[2];
  } else {
    p = sections[0];
  }
  size_t first = p.find_first_of("0#");
  // A section without digit places is plain text and is returned as it is, without the number.
  if (first == std::string::npos) return p;
  size_t last = p.find_last_of("0#");
  const size_t point = p.find('.', first);
  if (point != std::string::npos && point > last) last = point;
  const std::string prefix = p.substr(0, first);
  const std::string core = p.substr(first, last - first + 1);
  const std::string suffix = p.substr(last + 1);
  double v = std::fabs(x);
  // The percent sign itself stays in the prefix or suffix; only the value changes, so 0.25 with
  // "0.00%" gives "25.00%".
  if (p.find('%') != std::string::npos) v *= 100;
  const size_t dot = core.find('.');
  const std::string intPart = dot == std::string::npos ? core : core.substr(0, dot);
  const std::string fracPart = dot == std::string::npos ? std::string() : core.substr(dot + 1);
  // Each "0" before the point demands a digit, a "#" does not: 0.5 gives "0.50" with "0.00" but
  // ".50" with "#.00".
  int minInt = 0;
  for (char c : intPart)
    if (c == '0') ++minInt;
  // One comma anywhere before the point turns grouping on; its exact place does not matter.
  const bool group = intPart.find(',') != std::string::npos;
  int zeros = 0, hashes = 0;
  for (char c : fracPart) {
    if (c == '0') ++zeros;
    else if (c == '#') ++hashes;
  }
  const int decimals = std::min(zeros + hashes, 15);
  const double scale = std::pow(10.0, decimals);
  // Rounds the magnitude with halves going up, so -2.5 with "0" becomes "-3".
  const double rounded = std::floor(v * scale + 0.5) / scale;
  // Taken from the rounded value so that a carry reaches the whole part: 9.996 with "0.00" gives
  // "10.00".
  double whole = std::floor(rounded);
  // Beyond this size the cast to long long could overflow, so larger values are written by
  // NumberTextPoint.
  std::string digits = whole < 1e18 ? std::to_string(static_cast<long long>(whole)) : NumberTextPoint(whole);
  if (digits == "0" && minInt == 0) digits.clear();
  while (static_cast<int>(digits.size()) < minInt) digits.insert(0, "0");
  // Comes after the filling with zeros, so these are grouped as well: 5 with "0,000" gives
  // "0,005".
  if (group) digits = GroupDigits(digits);
  std::string frac;
  if (decimals > 0) {
    // The difference is seldom exact in binary, so it is rounded to the nearest whole number and
    // not cut. Zeros are then put in front, since 1.05 yields 5 and needs "05"; zeros at the end
    // go as far as "#" allows, so 1.5 with "0.0##" keeps one decimal.
    const long long f = std::llround((rounded - whole) * scale);
    frac = std::to_string(f);
    while (static_cast<int>(frac.size()) < decimals) frac.insert(0, "0");
    while (static_cast<int>(frac.size()) > zeros && !frac.empty() && frac.back() == '0') frac.pop_back();
  }
  std::string out = prefix + (x < 0 && !ownSign ? "-" : "") + digits;
  // The point is left out when no decimals remain: 3 with "0.##" gives "3".
  if (dot != std::string::npos && (!frac.empty() || zeros > 0)) out += "." + frac;
  return out + suffix;
}

std::string FormatText(const std::string& value, const std::string& p) {
  std::string v = value;
  if (p.find('<') != std::string::npos) v = LowerText(v);
  // If the pattern holds both "<" and ">", upper case wins because it is applied last.
  if (p.find('>') != std::string::npos) v = UpperText(v);
  size_t placeholders = 0;
  for (char c : p)
    if (c == '@' || c == '&') ++placeholders;
  // A pattern such as ">" changes the case alone, and the whole value is returned.
  if (placeholders == 0) return v;
  const bool leftToRight = p.find('!') != std::string::npos;
  std::string out;
  // Placeholders fill from the right unless "!" asks for left to right.
  std::string chars = v;
  // The filler marks places for which the value has no character. "@" turns it into a blank and
  // "&" into nothing, so "12" gives " 12" with "@@@" and "12" with "&&&".
  if (chars.size() < placeholders && !leftToRight) chars.insert(0, placeholders - chars.size(), '\x01');
  size_t next = 0;
  for (char c : p) {
    if (c == '<' || c == '>' || c == '!') continue;
    if (c == '@' || c == '&') {
      if (next < chars.size() && chars[next] != '\x01') out += chars[next];
      else if (next < chars.size() && c == '@') out += ' ';
      else if (next >= chars.size() && c == '@') out += ' ';
      ++next;
    } else {
      out += c;
    }
  }
  // Characters beyond the last placeholder are added at the end and not lost: "12345" with "@@-@"
  // gives "12-345".
  if (next < chars.size()) out += chars.substr(next);
  return out;
}

}  // namespace pattern_format_detail

// Tries the named formats first, then text, number and date patterns. A value that does not fit
// its pattern comes back unchanged, so unreadable input stays visible.
std::string FormatByPattern(const std::string& value, const std::string& pattern) {
  using namespace pattern_format_detail;
  // Names are compared without regard to case or outer blanks; the pattern functions get the
  // original text, whose literal characters must survive.
  const std::string named = LowerText(TrimBlanks(pattern));
  const bool number = ccIsNumberText(TrimBlanks(value), false);
  const double x = number ? ccTextToNumber(value) : 0;
  QDate date;
  QTime time;
  bool hasDate = false, hasTime = false;
  if (named == "general number") return number ? NumberTextPoint(x) : value;
  if (named == "fixed") return number ? FormatNumber(x, "0.00") : value;
  if (named == "standard") return number ? FormatNumber(x, "#,##0.00") : value;
  if (named == "percent") return number ? FormatNumber(x, "0.00%") : value;
  if (named == "currency") {
    return number ? platform::codepage::B(QLocale().toCurrencyString(x)) : value;
  }
  if (named == "yes/no") return number ? (x != 0 ? "Yes" : "No") : value;
  if (named == "true/false") return number ? (x != 0 ? "True" : "False") : value;
  if (named == "on/off") return number ? (x != 0 ? "On" : "Off") : value;
  if (named == "short date" || named == "long date" || named == "medium date" || named == "general date" ||
      named == "short time" || named == "long time" || named == "medium time") {
    if (!ReadDateTime(value, date, time, hasDate, hasTime)) return value;
    const QLocale l;
    if (named == "short date") return platform::codepage::B(l.toString(date, QLocale::ShortFormat));
    if (named == "long date") return platform::codepage::B(l.toString(date, QLocale::LongFormat));
    if (named == "medium date") return FormatDate(date, time, "dd-mmm-yy");
    if (named == "short time") return FormatDate(date, time, "hh:nn");
    if (named == "medium time") return FormatDate(date, time, "hh:nn AM/PM");
    if (named == "long time") return FormatDate(date, time, "h:nn:ss AM/PM");
    // Writes the parts that were found, so a value with a time alone gives no date and no leading
    // blank.
    std::string out = hasDate ? platform::codepage::B(l.toString(date, QLocale::ShortFormat)) : std::string();
    if (hasTime) out += (out.empty() ? "" : " ") + FormatDate(date, time, "h:nn:ss AM/PM");
    return out;
  }
  if (pattern.empty()) return value;
  // A digit place rules the text path out, so a pattern such as "<0" is left to the number
  // formatter.
  if (pattern.find_first_of("@&<>!") != std::string::npos && pattern.find_first_of("0#") == std::string::npos)
    return FormatText(value, pattern);
  // Comes before the date test so that "0 days" formats 3 as "3 days", although the pattern
  // contains date letters.
  if (number && pattern.find_first_of("0#") != std::string::npos) return FormatNumber(x, pattern);
  // A missing date becomes 30 December 1899, day 0 of the day numbers, and a missing time
  // midnight, so FormatDate does not get the empty part.
  if (IsDatePattern(pattern) && ReadDateTime(value, date, time, hasDate, hasTime))
    return FormatDate(hasDate ? date : QDate(1899, 12, 30), hasTime ? time : QTime(0, 0), pattern);
  return value;
}

}  // namespace qen
