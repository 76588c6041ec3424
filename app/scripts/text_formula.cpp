/*
 * Expands texts with bracketed references such as "[Name^date]" into plain text for one record,
 * and applies the small format language behind the "^". Expand and CompiledTextFormula both find
 * references with NextReference, and FillReference parses each one, gets its value, formats it and
 * puts it in place. Expand serves a text once, while the compiled class parses it ahead for many
 * records of one form. Inner references are expanded first, and a shared depth counter and two
 * shared change counters tell each level how to treat the values from below. FindFormatSpot and
 * ApplyFormatAt edit the format part of a reference at a caret position.
 */
#include "app/scripts/text_formula.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <map>
#include <vector>

#include "app/core/date_time_texts.h"
#include "app/core/id_lists.h"
#include "app/core/path_text.h"
#include "app/core/paths.h"
#include "app/core/text_helpers.h"
#include "app/core/text_lookup.h"
#include "app/engine/engine.h"
#include "app/engine/engine_utils.h"
#include "app/engine/queries.h"
#include "app/formula/compiler.h"
#include "app/formula/evaluator.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/engine/attachments.h"
#include "app/scripts/variables.h"
#include "app/core/language_texts.h"
#include "platform/codepage/codepage.h"

#include <QTime>
#include <cctype>
#include <filesystem>

namespace qen {

namespace text_formula_detail {

// Either angle bracket flips the state, and text is kept only outside: "a<b>c" gives "ac". An
// unpaired bracket therefore drops everything up to the next one or the end.
std::string StripTags(const std::string& text) {
  std::string out;
  bool inside = false;
  for (char c : text) {
    if (c == '<' || c == '>') {
      inside = !inside;
      continue;
    }
    if (!inside) out += c;
  }
  return out;
}


// A count or position from a format text, held to 32 bits: texts come from databases and
// users, and a number too large for any text means "beyond the end", never a failure.
int32_t WholeClamped(double n) {
  // Only NaN differs from itself. It becomes 0, because none of the range tests below would catch
  // it.
  if (!(n == n)) return 0;
  // The limits are tested before rounding, so RoundToInt32 is only given numbers between them.
  if (n >= 2147483647.0) return 2147483647;
  if (n <= -2147483648.0) return -2147483647 - 1;
  return RoundToInt32(n);
}

// Pieces count from 0. A negative position or one past the end gives an empty text, and thanks to
// the clamping so does a number too large for 32 bits.
std::string PieceAt(const std::vector<std::string>& pieces, double n) {
  const int32_t i = WholeClamped(n);
  if (i < 0 || i >= static_cast<int32_t>(pieces.size())) return {};
  return pieces[static_cast<size_t>(i)];
}

// Runs one step of a "text" format on the value. The operation is known by its first letters,
// without regard to case or blanks, and an unknown one returns the value unchanged. Numbers are
// read from the blank-free upper-case key, text arguments from the operation as typed.
std::string TextOperation(std::string value, const std::string& op) {
  static const char* const kNames[] = {"LCASE", "UCASE", "LEFT", "RIGHT", "TRIM", "FLDR",  "LINE", "WORD", "SYMB",
                                       "REPO",  "REPM",  "NOTAGS", "FROM", "UPTO", "CODE", "LZRO", "LSPC", "FSPC"};
  std::string key;
  for (char c : op)
    if (c != ' ') key += c;
  key = UpperText(key);
  // The caller has already split the operations at ";", so escaped separators can turn back into
  // real characters here without cutting an operation in two.
  EscapeFormatText(key, false);
  std::string text = op;
  EscapeFormatText(text, false);
  std::string name;
  for (const char* candidate : kNames) {
    if (key.rfind(candidate, 0) == 0) {
      name = candidate;
      break;
    }
  }
  if (name.empty()) return value;
  const double n = ccTextToNumber(key.substr(name.size()));
  const std::string trimmedText = text.substr(std::min(text.find_first_not_of(' '), text.size()));
  // The text argument starts right after the fourth character and keeps its case and blanks: "REPO
  // x->y" searches for " x" with the blank, "REPOx->y" for "x".
  const std::string a = trimmedText.size() > 4 ? trimmedText.substr(4) : std::string();
  const int32_t length = static_cast<int32_t>(value.size());
  if (name == "LCASE") return LowerText(value);
  if (name == "UCASE") return UpperText(value);
  if (name == "TRIM") return TrimBlanks(value);
  if (name == "FLDR") {
    const size_t slash = value.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : value.substr(0, slash + 1);
  }
  // A positive number keeps that many characters, while zero or a negative one drops characters
  // from the named side. For "abcdef", LEFT 2 gives "ab", and LEFT -2 keeps 6 - 2 = 4 from the
  // right, "cdef".
  if (name == "LEFT" || name == "RIGHT") {
    const int32_t k = WholeClamped(n);
    const bool left = name == "LEFT";
    if (k > 0) return left ? SafeLeft(value, k) : SafeRight(value, k);
    const int32_t keep = length + k;
    // Dropping as many characters as there are, or more, leaves nothing.
    if (keep <= 0) return {};
    return left ? SafeRight(value, keep) : SafeLeft(value, keep);
  }
  if (name == "NOTAGS") return StripTags(value);
  if (name == "LINE") return PieceAt(SplitText(value, "\r\n"), n);
  // Punctuation is turned into blanks first so that it doesn't stick to words: in "one, two", WORD
  // 1 is "two", since counting starts at 0.
  if (name == "WORD") {
    std::string copy = value;
    for (char c : std::string(",.!:;"))
      for (char& ch : copy)
        if (ch == c) ch = ' ';
    ReplaceText(copy, "  ", " ", false);
    return PieceAt(SplitText(copy, " "), n);
  }
  if (name == "SYMB") {
    const int32_t i = WholeClamped(n);
    if (i < 0 || i >= length) return {};
    return value.substr(static_cast<size_t>(i), 1);
  }
  if (name == "REPO" || name == "REPM") {
    // The first "->" parts the search text from the replacement and a second one ends the
    // replacement, so "REPOx->y->z" puts "y" for "x" and ignores "z". Without an arrow the value
    // stays as it is.
    const size_t arrow = a.find("->");
    if (arrow == std::string::npos) return value;
    const std::string find = a.substr(0, arrow);
    const size_t next = a.find("->", arrow + 2);
    const std::string replacement = a.substr(arrow + 2, next == std::string::npos ? std::string::npos : next - arrow - 2);
    // An empty search text is skipped and leaves the value unchanged.
    if (!find.empty()) ReplaceText(value, find, replacement, name == "REPO");
    return value;
  }
  // FROM returns what follows the first match and UPTO what precedes it; the match itself is in
  // neither. If the text isn't found both are empty, but with no argument FROM keeps the whole
  // value and UPTO gives nothing.
  if (name == "FROM") {
    if (a.empty()) return value;
    const size_t at = value.find(a);
    return at == std::string::npos ? std::string() : value.substr(at + a.size());
  }
  if (name == "UPTO") {
    if (a.empty()) return {};
    const size_t at = value.find(a);
    return at == std::string::npos ? std::string() : value.substr(0, at);
  }
  if (name == "CODE") {
    // The key is reduced to at most 254, so 300 becomes 45. In C++ the remainder keeps the sign,
    // hence the test for negative keys below.
    const int32_t k = WholeClamped(ccTextToNumber(a)) % 255;
    if (k < 0) return value;  // codes would leave the code page
    return XorText(value, static_cast<int16_t>(k));
  }
  // For the padding operations the number is the wanted total length, not the count to add: LZRO 5
  // on "42" has a difference of 3 and gives "00042". The subtraction is done in double, so a huge
  // number can't overflow it.
  const double diff = n - length;
  const int32_t d = WholeClamped(diff);
  // A value that is long enough already, or that would need 100000 or more fill characters, falls
  // through and is returned unpadded.
  if (diff > 0 && d > 0 && d < 100000) {
    if (name == "LZRO") return std::string(static_cast<size_t>(d), '0') + value;
    if (name == "LSPC") return std::string(static_cast<size_t>(d), ' ') + value;
    if (name == "FSPC") return value + std::string(static_cast<size_t>(d), ' ');
  }
  return value;
}

// Lists fields of the records whose ids are in the value. The argument reads as text, field, text,
// field, text: even parts are written as they stand and odd parts name fields. With the parts "",
// "Name" and ", " two records give "Ann, Bob".
std::string RecordSetText(const std::string& value, std::string argument) {
  // The marker contains two "|" of its own, so it has to go before the argument is split and its
  // parts are counted.
  ReplaceText(argument, "|NO_LAST|", "", false);
  if (argument.find('|') == std::string::npos) return {};
  const std::vector<std::string> parts = SplitText(argument, "|");
  const size_t m = parts.size() - 1;
  // An odd last index means that the argument ends with a field name and has no text after it, so
  // the parts can't be paired.
  if (m % 2 == 1) return "Error in format string. Incorrect number of |";
  const size_t k = m / 2;
  std::vector<int32_t> ids;
  try {
    IdListSplit(value, ids);
  } catch (...) {
    // An id list that can't be split counts as an empty result and doesn't stop the expansion
    // around it.
    return {};
  }
  Engine& e = Eng();
  // Field ids per form: a list of records of several forms shows each form's own fields.
  std::map<int32_t, std::vector<int32_t>> fieldsByForm;
  std::string out;
  for (int32_t id : ids) {
    if (!e.RecordVisible(id)) continue;  // records the user may not see are left out
    DbRecord record;
    e.neLoadYqRec(id, record, false);
    // Field names are looked up once per form and reused for its later records. In this list -7
    // stands for the record's own id ("_id") and -1 for a name that couldn't be resolved because
    // the form wasn't found.
    auto it = fieldsByForm.find(record.formId);
    if (it == fieldsByForm.end()) {
      std::vector<int32_t> fields;
      const UserForm* form = FindUserForm(record.formId);
      for (size_t i = 1; i <= k; ++i) {
        const std::string& fieldName = parts[2 * i - 1];
        if (LowerText(TrimBlanks(fieldName)) == "_id") fields.push_back(-7);
        else fields.push_back(form ? neFieldIdByName(*form, fieldName) : -1);
      }
      it = fieldsByForm.emplace(record.formId, std::move(fields)).first;
    }
    out += parts[0];
    for (size_t i = 1; i <= k; ++i) {
      const int32_t field = it->second[i - 1];
      out += field == -7 ? std::to_string(record.id) : FieldValueText(record, field, false, false, std::string());
      out += parts[2 * i];
    }
  }
  // The text after the last field acts as a separator, so it is taken off the final record. The
  // smaller size covers the case where no record was written and there is nothing to cut.
  const size_t cut = std::min(parts[2 * k].size(), out.size());
  out.erase(out.size() - cut);
  return out;
}

std::string MathText(const std::string& value, std::string a) {
  const double x = ccTextToNumber(value);
  const double ax = std::fabs(x);
  // Decimals as typed: the digits after the last non-digit, unless that is "-" or a blank.
  std::string typed;
  {
    // Taken from the text and not from the number, so trailing zeros survive: "12.50" yields "50".
    // A text made only of digits has no decimals and leaves this empty.
    size_t i = value.size();
    while (i > 0 && value[i - 1] >= '0' && value[i - 1] <= '9') --i;
    if (i > 0 && value[i - 1] != '-' && value[i - 1] != ' ') typed = value.substr(i);
  }
  const std::string sign = x < 0 ? "-" : "";
  if (a.find("[$") != std::string::npos) {
    // Variables in the pattern are filled in from a fresh store and the engine's current record;
    // the variables of the expansion around it are not passed on.
    VarStore own;
    a = ExpandTextFormula(a, Eng().RecordNow, &own);
  }
  // With this marker a zero is shown as nothing. For other numbers the marker is removed before
  // the positions in the pattern are measured, as it would shift them and leave its text in the
  // result.
  if (CountOccurrences(a, "|NO_ZERO|") > 0) {
    if (x == 0) return {};
    ReplaceText(a, "|NO_ZERO|", "", false);
  }
  // Where the parts of the pattern are.
  const size_t h1 = a.find('#');
  size_t e = std::string::npos, h2 = std::string::npos;
  size_t g = 0;
  if (h1 != std::string::npos) {
    e = h1;
    while (e + 1 < a.size() && a[e + 1] == '#') ++e;
    // The length of the first run of "#" is the number of digits in a group.
    g = e - h1 + 1;
    h2 = a.find('#', e + 1);
  }
  const size_t z1 = a.find('0');
  size_t z2 = std::string::npos, star = std::string::npos, run = 0;
  if (z1 != std::string::npos) {
    z2 = a.find('0', z1 + 1);
    if (z2 != std::string::npos) {
      while (z2 + run < a.size() && a[z2 + run] == '0') ++run;
    } else {
      star = a.find('*', z1 + 1);
    }
  }
  // The value rounded to the decimals shown, the carry going into the integer part.
  double whole = std::floor(ax);
  std::string decimals;
  const bool roundedDecimals = z1 != std::string::npos && z2 != std::string::npos;
  if (roundedDecimals) {
    // Fifteen digits at most, which a double still holds exactly as a whole number and which fit a
    // long long.
    const size_t d = std::min<size_t>(run, 15);
    const double scale = std::pow(10.0, static_cast<double>(d));
    double scaled = std::floor((ax - whole) * scale + 0.5);
    // Rounding can fill up the decimals: 1.999 with two decimals gives 100 of 100, so the integer
    // part becomes 2 and the decimals "00".
    if (scaled >= scale) {
      whole += 1;
      scaled -= scale;
    }
    decimals = std::to_string(static_cast<long long>(scaled));
    // Leading zeros are lost in the number and put back here: 1.05 with two decimals gives 5,
    // which must read "05".
    if (decimals.size() < d) decimals.insert(0, d - decimals.size(), '0');
  } else if (z1 != std::string::npos && star == std::string::npos && ax - whole >= 0.5) {
    whole += 1;  // a pattern without decimals shows the nearest whole number
  }
  std::string prefix, suffix, integer, separator;
  bool prefixSet = false, suffixSet = false;
  if (h1 != std::string::npos) {
    // If the pattern has only "#", the decimals appear as typed after a point and nothing is
    // rounded: "12.50" with "#" stays "12.50".
    if (!roundedDecimals) decimals = typed;
    prefix = a.substr(0, h1);
    prefixSet = true;
    if (h2 != std::string::npos) {
      const std::string groupSep = a.substr(e + 1, h2 - e - 1);
      const double base = std::pow(10.0, static_cast<double>(g));
      double r = whole;
      // Groups are taken off from the right and put in front of the text. Since r is already
      // reduced when the padding is decided, only groups with higher digits before them are filled
      // up: 1005 in groups of three gives "005", then "1", so "1,005".
      while (r >= 1) {
        const double group = std::fmod(r, base);
        r = std::floor(r / base);
        if (!integer.empty()) integer.insert(0, groupSep);
        // A zero group is written in full. It can't be the leading one, because the loop runs only
        // while something is left of the number.
        if (group == 0) {
          integer.insert(0, std::string(g, '0'));
        } else {
          std::string digits = std::to_string(static_cast<long long>(group));
          if (digits.size() < g && r >= 1) digits.insert(0, g - digits.size(), '0');
          integer.insert(0, digits);
        }
      }
      // What follows the two "#" runs is the suffix, the second run being counted as long as the
      // first. "###,### pcs" has 11 characters, less 6 for the runs and 1 for the separator, which
      // leaves " pcs".
      const long keep = static_cast<long>(a.size()) - static_cast<long>(prefix.size()) - 2 * static_cast<long>(g) -
                        static_cast<long>(groupSep.size());
      suffix = keep > 0 ? a.substr(a.size() - static_cast<size_t>(keep)) : std::string();
    } else {
      // Below 1e18 the number fits a long long and prints digit by digit; larger ones are left to
      // NumberTextPoint.
      integer = whole < 1e18 ? std::to_string(static_cast<long long>(whole)) : NumberTextPoint(whole);
      suffix = a.substr(e + 1);
    }
    suffixSet = true;
  }
  // The grouping loop writes nothing for zero, so the digit is supplied here.
  if (whole == 0) integer = "0";
  if (z1 != std::string::npos) {
    if (!prefixSet) {
      prefix = a.substr(0, z1);
      prefixSet = true;
    }
    // The units place shows the integer part, also without "#".
    if (h1 == std::string::npos) integer = whole < 1e18 ? std::to_string(static_cast<long long>(whole)) : NumberTextPoint(whole);
    // A "0" in the pattern overrides the suffix found by way of "#". Decimals come from the
    // rounding above, or with "*" from the typed digits: "0,*" turns "12.50" into "12,50". A
    // single "0" shows none.
    if (z2 != std::string::npos) {
      separator = a.substr(z1 + 1, z2 - z1 - 1);
      suffix = a.substr(z2 + run);
    } else if (star != std::string::npos) {
      decimals = typed;
      separator = a.substr(z1 + 1, star - z1 - 1);
      suffix = a.substr(star + 1);
    } else {
      decimals.clear();
      separator = ".";
      suffix = a.substr(z1 + 1);
    }
    suffixSet = true;
  } else {
    separator = ".";
  }
  if (!suffixSet) suffix.clear();
  std::string out = prefix + sign + integer;
  // Without decimals the separator is dropped too, so a whole number doesn't end in a bare point.
  if (!decimals.empty()) out += separator + decimals;
  return out + suffix;
}

}  // namespace text_formula_detail

// Swaps the characters that structure references and formats for colon marks, or back. An escaped
// value can stand inside another format text without being cut there. Each mark is longer than
// what it replaces, so a change in size shows that something was escaped, which FillReference
// relies on.
void EscapeFormatText(std::string& text, bool escape) {
  static const char* const kPairs[][2] = {{";", ":':"}, {"[", ":{:"}, {"]", ":}:"}, {"->", ":>:"}};
  for (const auto& pair : kPairs) {
    if (escape) ReplaceText(text, pair[0], pair[1], false);
    else ReplaceText(text, pair[1], pair[0], false);
  }
}

// Applies a format whose first four letters, in lower case, choose the kind. The argument starts
// at the sixth character, after one separating character. An empty format or an unknown kind
// returns the value unchanged.
std::string ApplyTextFormat(const std::string& value, const std::string& formatIn) {
  using namespace text_formula_detail;
  std::string format = formatIn.substr(std::min(formatIn.find_first_not_of(' '), formatIn.size()));
  if (format.empty()) return value;
  if (format.find('^') != std::string::npos) {
    std::string v = value;
    // Stages run from left to right, each on the result of the one before. A stage holds no "^"
    // any more, so the call goes only one level deeper.
    for (const std::string& stage : SplitText(format, "^")) v = ApplyTextFormat(v, stage);
    return v;
  }
  const std::string word = format.substr(0, 4);
  ReplaceText(format, "[BR]", "\r\n", false);
  const std::string argument = format.size() > 5 ? format.substr(5) : std::string();
  if (word == "main" || word == "time") return NulToComma(FormatByPattern(value, argument));
  if (word == "date") {
    const std::string arg = TrimBlanks(argument);
    // Without a pattern the date is normalized and shown in the short form of the locale; a text
    // that isn't a date gives an empty result.
    if (arg.empty()) {
      std::string normal;
      NormalizeDateText(value, normal);
      int y = 0, m = 0, d = 0;
      if (normal.empty() || !ParseDateText(normal, y, m, d)) return {};
      return platform::codepage::B(QLocale().toString(QDate(y, m, d), QLocale::ShortFormat));
    }
    // Gives the date as its serial number in text form. Here the value is parsed without being
    // normalized first, and one that can't be parsed gives "0".
    if (arg == "numb") {
      int y = 0, m = 0, d = 0;
      if (!ParseDateText(value, y, m, d)) return "0";
      return std::to_string(static_cast<long long>(ccDateSerial(y, m, d)));
    }
    return NulToComma(FormatByPattern(value, argument));
  }
  if (word == "text") {
    // An empty value stays empty whatever the operations are, so padding such as LZRO 5 doesn't
    // turn it into "00000".
    if (value.empty()) return {};
    std::string v = value;
    for (const std::string& op : SplitText(TrimBlanks(argument), ";")) v = TextOperation(v, op);
    return v;
  }
  if (word == "rset") return RecordSetText(value, argument);
  if (word == "bool") {
    // The first slash parts the texts for true and false: "bool yes/no" shows "yes" or "no".
    // Without a slash the argument appears only when the value is true.
    const size_t slash = argument.find('/');
    const bool yes = neTextIsTrue(value);
    if (slash == std::string::npos) return yes ? argument : std::string();
    return yes ? argument.substr(0, slash) : argument.substr(slash + 1);
  }
  if (word == "math") return MathText(value, argument);
  if (word == "spfr") return {};  // the edition's hook answers every key with ""
  return value;
}

namespace text_formula_detail {

// Limits expansions running inside one another. The one that would exceed it returns an error
// text, which ends a text that leads back to itself.
constexpr int16_t kMaxTextFormulaDepth = 64;

// The number of Expand and AppendTo calls now running. FillReference treats 1 as the outermost
// level, whose values go straight into the finished text.
int16_t g_depth = 0;
// Grows whenever an expansion below the outermost one escapes a value for format strings;
// the outermost expansion restores escapes only in the values whose computation raised it.
uint64_t g_escapes = 0;
// Grows whenever a reference takes its value from a record field; a nested reference whose
// content came from record data is not evaluated as a formula.
uint64_t g_fieldReads = 0;

// Keeps the counter balanced on every way out of a scope, early returns and exceptions included.
struct DepthGuard {
  DepthGuard() { ++g_depth; }
  ~DepthGuard() { --g_depth; }
};

std::string Trimmed(const std::string& s) { return TrimBlanks(s); }

std::string LeftTrimmed(const std::string& s) {
  const size_t i = s.find_first_not_of(' ');
  return i == std::string::npos ? std::string() : s.substr(i);
}

bool StartsNoCase(const std::string& text, size_t at, const char* word) {
  for (size_t k = 0; word[k]; ++k) {
    if (at + k >= text.size()) return false;
    // The casts are needed because tolower is undefined for negative char values, which letters
    // beyond ASCII can have.
    if (std::tolower(static_cast<unsigned char>(text[at + k])) != std::tolower(static_cast<unsigned char>(word[k])))
      return false;
  }
  return true;
}

// "[BR]" in any case becomes CR LF.
void ReplaceLineBreakTokens(std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    // This has to happen before references are looked for, or "[BR]" would be taken for a field of
    // that name.
    if (text[i] == '[' && StartsNoCase(text, i, "[BR]")) {
      out += "\r\n";
      i += 4;
    } else {
      out += text[i++];
    }
  }
  text.swap(out);
}

struct Reference {
  // Either the value kind of a field, or one of the kinds set by the reference's syntax:
  // kValueFormula, 150 and 155 for variables, 199 for a text lookup.
  int16_t kind = kValueNone;
  // -1 means no field, -7 the id of the record itself.
  int32_t field = -1;
  std::string name;    // variable name, formula text
  std::string format;  // trimmed
  int32_t textId = 0, textSub = 0;
};

// Reads two spellings into one structure: "V#total#math 0.00" and "$total^math 0.00" both give the
// variable "total" with the format "math 0.00". The form is needed to resolve field names and
// kinds; without it a named field stays at -1.
Reference ParseReference(const std::string& content, const UserForm* form) {
  Reference r;
  const size_t hash = content.find('#');
  const size_t caret = content.find('^');
  // A "#" after the "^" belongs to a number pattern, as in "Price^math ###0.00", and must not be
  // taken for the other spelling.
  const bool hashForm = hash != std::string::npos && (caret == std::string::npos || caret > hash);
  if (hashForm) {
    const std::string head = Trimmed(content.substr(0, hash));
    std::string rest = content.substr(hash + 1);
    const size_t second = rest.find('#');
    if (second != std::string::npos) {
      r.format = Trimmed(rest.substr(second + 1));
      rest.erase(second);
    }
    r.name = rest;
    const std::string upper = UpperText(head);
    if (upper == "F") {
      r.kind = kValueFormula;
    } else if (upper == "V") {
      r.kind = 150;
    } else if (upper == "S") {
      r.kind = 155;
      r.name = "_" + LowerText(rest);
    } else {
      // Any other head is read as a field number, so "12#" refers to field 12.
      r.field = WholeClamped(ccTextToNumber(head));
    }
  } else {
    std::string body = content;
    if (caret != std::string::npos) {
      // Only the first "^" is cut here. Later ones stay in the format, where ApplyTextFormat takes
      // them as further stages.
      r.format = Trimmed(LeftTrimmed(content.substr(caret + 1)));
      body = content.substr(0, caret);
    }
    body = Trimmed(body);
    if (!body.empty() && body[0] == '$') {
      r.kind = 150;
      r.name = Trimmed(body.substr(1));
    } else if (!body.empty() && body[0] == '%') {
      r.kind = kValueFormula;
      r.name = Trimmed(body.substr(1));
    } else if (!body.empty() && body[0] == '&') {
      r.kind = 199;
      const std::string idText = body.substr(1);
      const size_t point = idText.find('.');
      const double n = ccTextToNumber(idText.substr(0, point));
      // "&12.3" becomes text -12 with sub-number 3. A number of 2e9 or more in size is replaced by
      // 0 to keep the conversion to 32 bits in range.
      r.textId = -static_cast<int32_t>(std::trunc(std::fabs(n) < 2e9 ? n : 0));
      r.textSub = point == std::string::npos ? 0 : WholeClamped(ccTextToNumber(idText.substr(point + 1)));
    } else {
      r.field = form ? neFieldIdByName(*form, body) : -1;
    }
  }
  if (r.kind == kValueNone && r.field != -1 && form) {
    r.kind = r.field == -7 ? static_cast<int16_t>(kValueNumber) : GetFieldValueKind(*form, r.field, true);
    // Left as a formula, it would make ReferenceValue evaluate r.name, which is empty for a field.
    if (r.kind == kValueFormula) r.kind = kValueNumber;  // a formula field shows its value
  } else if (r.kind == kValueNone && r.field == -7) {
    r.kind = kValueNumber;
  }
  return r;
}

std::string FieldText(const DbRecord& record, int32_t field, bool raw) {
  if (field == -7) return std::to_string(record.id);
  return FieldValueText(record, field, false, raw, std::string());
}

// Compiles and evaluates a formula for the record with the store of the expansion. A formula that
// doesn't compile puts its error message into the text and doesn't stop the rest.
std::string FormulaValue(const std::string& source, const DbRecord& record, VarStore& store) {
  CompiledFormula formula;
  std::string text = source;
  // Values filled in by inner references arrive escaped, and the compiler must see the real
  // characters.
  EscapeFormatText(text, false);
  const CompileResult result = ccCompile(text, formula);
  if (result.code != kCompileGood) return "Formula Incorrect (" + result.message + ")";
  FormulaRecord fr{record.id, record.folderId, record.formId, &record};
  return ccEvalForRecord(fr, -1, formula, &store);
}

// Gives an empty text unless the field names an existing file element. Without copyFiles a
// "<FILE=...>" marker holding the stored properties is written; with it the file is saved to the
// copy folder and the result is a link to the saved name.
std::string FileValue(const DbRecord& record, int32_t field, const TextFormulaOptions& o) {
  const std::string stored = GetRecordField(record, field);
  if (stored.empty()) return {};
  const int32_t fileId = ParGetNum(stored, "file_id");
  if (fileId < 1 || !Eng().neIsFileElement(fileId)) return {};
  if (!o.copyFiles) return "<FILE=" + stored + ">";
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(o.copyFolder), ec);
  const std::string written = neSaveFileElementToDisk(fileId, ParGet(stored, "file_addedfrom"), o.copyFolder, std::string());
  return o.copyLink + "/" + PathAsText(GetFileNamePart(written));
}

std::string SampleValue(const Reference& r, const DbRecord& record, const UserForm* form) {
  switch (r.kind) {
    case kValueText: return "Test Text";
    case kValueDate: return platform::codepage::B(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    case kValueTime: return platform::codepage::B(QLocale().toString(QTime::currentTime(), QLocale::ShortFormat));
    case kValueNumber: return std::to_string(record.id);
    case kValueFormula: {
      CompiledFormula formula;
      std::string text = r.name;
      EscapeFormatText(text, false);
      const CompileResult result = ccCompile(text, formula);
      return result.code == kCompileGood ? std::string("Formula OK") : "Formula Incorrect (" + result.message + ")";
    }
    case 150: return r.name;
    case 155: return "Test";
    default: break;
  }
  (void)form;
  return {};
}

std::string ElementName(const UserForm* form, int32_t field) {
  if (!form) return {};
  const FormElement* el = FindFormElement(*form, field);
  return el ? el->name : std::string();
}

// Declared ahead because Expand and FillReference call each other for nested references.
std::string Expand(const std::string& textIn, const DbRecord& record, const TextFormulaOptions& o, VarStore& store);

std::string ReferenceValue(const Reference& r, const DbRecord& record, const TextFormulaOptions& o,
                           VarStore& store) {
  // An id of -1 means there is no record. Ordinary fields are then empty, while formulas,
  // variables and text lookups still give values.
  const bool noRecord = record.id == -1;
  switch (r.kind) {
    case kValueImage:
      if (o.filesAsText || noRecord) return ApplyTextFormat(FieldText(record, r.field, true), r.format);
      return FileValue(record, r.field, o);
    case kValueFormula: {
      const std::string v = FormulaValue(r.name, record, store);
      return r.format.empty() ? v : ApplyTextFormat(v, r.format);
    }
    case 150:
    case 155: {
      const std::string v = GetVarValue(store, r.name, false, false, false);
      return r.format.empty() ? v : ApplyTextFormat(v, r.format);
    }
    case 199: return txtGetBytes(r.textId, r.textSub);
    default: break;
  }
  if (noRecord) return {};
  ++g_fieldReads;
  // A format works on the raw field text; only a reference without a format gets the display text.
  if (!r.format.empty()) return ApplyTextFormat(FieldText(record, r.field, true), r.format);
  return FieldText(record, r.field, false);
}

// The template keys that change every value of an expansion.
struct ValueSettings {
  // Read once per expansion, or once for a compiled text, and not again for each reference. The
  // text in brtext replaces line breaks only when brreturn is "1".
  std::string brreturn, brtext;
  bool htmlrep = false;
  explicit ValueSettings(const TextFormulaOptions& o)
      : brreturn(ParGet(o.templateProps, "brreturn")),
        brtext(ParGet(o.templateProps, "brtext")),
        htmlrep(ParGet(o.templateProps, "htmlrep") == "1") {}
};

// The value written in place of one bracketed reference. A reference without inner
// references may come parsed already (parsed), as a compiled text holds it.
std::string FillReference(const std::string& given, bool nested, const Reference* parsed, const DbRecord& record,
                          const UserForm* form, const TextFormulaOptions& o, const ValueSettings& s,
                          VarStore& store) {
  // Remembered so that the end of this call can tell whether its own inner references escaped
  // anything.
  const uint64_t escapesBefore = g_escapes;
  bool fromRecordData = false;
  std::string content;
  if (nested) {
    content = given;
    // The inner references are filled in first; only this reference's own text changes.
    const uint64_t readsBefore = g_fieldReads;
    content = Expand(content, record, o, store);
    // The counter also grows in deeper levels, so one field read anywhere below marks the whole
    // content as record data.
    fromRecordData = g_fieldReads != readsBefore;
  }
  Reference own;
  // A nested reference can be parsed only now, since its content depends on the record; a parsed
  // form passed along with it is ignored.
  if (!parsed || nested) {
    own = ParseReference(nested ? content : given, form);
    parsed = &own;
  }
  const Reference& r = *parsed;
  std::string value;
  if (fromRecordData && (r.kind == kValueFormula || r.kind == 199)) {
    // Record data never becomes a formula or a text lookup of its own.
    TraceLog(2, QStringLiteral("A text formula reference built from record data was not evaluated"));
    value.clear();
  } else if (o.checkMode) {
    value = SampleValue(r, record, form);
    if (!value.empty()) value = ApplyTextFormat(value, r.format);
    else value = ElementName(form, r.field);
  } else {
    value = ReferenceValue(r, record, o, store);
    // Escaping comes before the line breaks are replaced, so markup in brtext reaches the output
    // as markup.
    if (s.htmlrep) HtmlEscape(value);
    if (s.brreturn == "1") ReplaceText(value, "\r\n", s.brtext, false);
  }
  // A value on its way into an outer reference is escaped, so that a ";" or "]" in it can't end an
  // operation or a reference there: "a;b" travels as "a:':b".
  if (g_depth > 1) {
    const size_t before = value.size();
    EscapeFormatText(value, true);
    if (value.size() != before) ++g_escapes;
  } else if (g_escapes != escapesBefore) {
    // Runs only if something was escaped below, so a value that merely happens to contain such a
    // mark keeps it.
    EscapeFormatText(value, false);  // escapes made below this level, inside this value only
  }
  return value;
}

// Where the next reference of a text starts and ends; false when no complete one follows.
bool NextReference(const std::string& text, size_t pos, size_t& open, size_t& close, bool& nested) {
  // Brackets are counted, so the close found belongs to the first open one, and any bracket in
  // between sets nested. If the first bracket is never closed the search ends there and the rest
  // of the text stays as it is.
  open = text.find('[', pos);
  if (open == std::string::npos) return false;
  close = std::string::npos;
  nested = false;
  int level = 1;
  for (size_t k = open + 1; k < text.size(); ++k) {
    if (text[k] == '[') {
      ++level;
      nested = true;
    } else if (text[k] == ']' && --level == 0) {
      close = k;
      break;
    }
  }
  return close != std::string::npos;
}

std::string Expand(const std::string& textIn, const DbRecord& record, const TextFormulaOptions& o, VarStore& store) {
  DepthGuard depth;
  if (g_depth > kMaxTextFormulaDepth) return "Formula Incorrect (depth)";
  const ValueSettings settings(o);
  std::string text = textIn;
  ReplaceLineBreakTokens(text);
  const UserForm* form = FindUserForm(record.formId);
  size_t pos = 0, open = 0, close = 0;
  bool nested = false;
  while (NextReference(text, pos, open, close, nested)) {
    const std::string value =
        FillReference(text.substr(open + 1, close - open - 1), nested, nullptr, record, form, o, settings, store);
    text.replace(open, close - open + 1, value);
    // Continues behind the inserted value, so brackets inside a value are not expanded in turn.
    pos = open + value.size();
  }
  return text;
}

// True when the reference's field shows its stored text as it is: a text field that is
// no date, a combo box, list, multi-line text or check box, without a display format.
bool PlainFieldReference(const Reference& r, const UserForm& form) {
  // Field numbers below 1 cover both the missing field and the record id, neither of which is a
  // stored value.
  if (r.field < 1 || !r.format.empty()) return false;
  if (r.kind == kValueImage || r.kind == kValueFormula || r.kind == 150 || r.kind == 155 || r.kind == 199)
    return false;
  const FormElement* el = FindFormElement(form, r.field);
  if (!el || !ParGet(el->props, "tformat").empty()) return false;
  if (el->kind == kElText) return ccTextToNumber(ParGet(el->props, "ttype")) != 3;
  return el->kind == kElCombo || el->kind == kElMultiLine || el->kind == kElList || el->kind == kElCheck;
}

// A stored value added as FillReference would write it at the top level.
void AppendFieldValue(std::string& out, const std::string& value, const ValueSettings& s) {
  // Same order as in FillReference, escaping first and line breaks second. The value is copied
  // only if it has line breaks to replace.
  if (s.brreturn == "1" && value.find("\r\n") != std::string::npos) {
    std::string text = value;
    if (s.htmlrep) HtmlEscape(text);
    ReplaceText(text, "\r\n", s.brtext, false);
    out += text;
  } else if (s.htmlrep) {
    AppendHtmlEscaped(out, value);
  } else {
    out += value;
  }
}

}  // namespace text_formula_detail

int16_t TextFormulaDepth() { return text_formula_detail::g_depth; }

void HtmlEscape(std::string& text) {
  if (text.find_first_of("&<>\"'") == std::string::npos) return;
  // The kind -1 makes sure that the text is only escaped and never wrapped in an image tag.
  text = HtmlEscapeText(text, -1, false);
}

// Appends the text with its five special characters as entities. Unchanged stretches are copied in
// one go, with from marking the first character not yet written. The text must not point into out,
// since appending can move that memory.
void AppendHtmlEscaped(std::string& out, std::string_view text) {
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char* entity = nullptr;
    switch (text[i]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      case '\'': entity = "&#39;"; break;
      default: continue;
    }
    out.append(text.substr(from, i - from));
    out += entity;
    from = i + 1;
  }
  out.append(text.substr(from));
}

std::string HtmlEscapeText(const std::string& text, int16_t elementKind, bool notHtml) {
  std::string out;
  out.reserve(text.size());
  AppendHtmlEscaped(out, text);
  // Kind 0 turns the text into the source of an image, unless notHtml is set. Apostrophes are
  // already escaped, so they can't end the quoted attribute.
  if (elementKind == 0 && !notHtml) return "<img src='" + out + "'>";
  return out;
}

std::string ExpandTextFormula(const std::string& text, const DbRecord& record, const TextFormulaOptions& options,
                              VarStore* variables) {
  // Without a store from the caller, the references of this one call share a temporary one.
  VarStore empty;
  return text_formula_detail::Expand(text, record, options, variables ? *variables : empty);
}

// The text cut into pieces, each a literal followed by a reference; the last piece holds only the
// literal tail. Settings and options are kept along with it, so AppendTo needs nothing but the
// record and the variables.
struct CompiledTextFormula::Data {
  struct Piece {
    std::string literal;  // written as it stands (before the reference, if any)
    bool isReference = false;
    bool nested = false;
    std::string content;
    text_formula_detail::Reference parsed;
    // A field whose display text is its stored text (no format, no date, picture, link
    // or table behind it): filled in from the record without the display-text path.
    bool plain = false;
  };
  std::vector<Piece> pieces;
  std::string text;  // the text as given, for records of another form
  int32_t formId = 0;
  TextFormulaOptions options;
  text_formula_detail::ValueSettings settings;
  explicit Data(const TextFormulaOptions& o) : options(o), settings(o) {}
};

CompiledTextFormula::CompiledTextFormula(const std::string& text, int32_t formId, const TextFormulaOptions& options)
{
  using namespace text_formula_detail;
  auto data = std::make_shared<Data>(options);
  Data& d = *data;
  d.text = text;
  d.formId = formId;
  std::string t = text;
  ReplaceLineBreakTokens(t);
  const UserForm* form = FindUserForm(formId);
  size_t pos = 0, open = 0, close = 0;
  bool nested = false;
  while (NextReference(t, pos, open, close, nested)) {
    Data::Piece p;
    p.literal = t.substr(pos, open - pos);
    p.isReference = true;
    p.nested = nested;
    p.content = t.substr(open + 1, close - open - 1);
    // Only references without inner ones can be parsed ahead. The content of a nested one isn't
    // known until there is a record.
    if (!nested) {
      p.parsed = ParseReference(p.content, form);
      p.plain = !options.checkMode && form && PlainFieldReference(p.parsed, *form);
    }
    d.pieces.push_back(std::move(p));
    pos = close + 1;
  }
  Data::Piece tail;
  tail.literal = t.substr(pos);
  d.pieces.push_back(std::move(tail));
  data_ = std::move(data);
}

void CompiledTextFormula::AppendTo(std::string& out, const DbRecord& record, VarStore* variables) const {
  using namespace text_formula_detail;
  const Data& d = *data_;
  // Field numbers and kinds were resolved for one form, so a record of another form is expanded
  // from the original text.
  if (record.formId != d.formId) {
    out += ExpandTextFormula(d.text, record, d.options, variables);
    return;
  }
  VarStore empty;
  VarStore& store = variables ? *variables : empty;
  DepthGuard depth;
  if (g_depth > kMaxTextFormulaDepth) {
    out += "Formula Incorrect (depth)";
    return;
  }
  const UserForm* form = FindUserForm(d.formId);
  for (const Data::Piece& p : d.pieces) {
    out += p.literal;
    if (!p.isReference) continue;
    // The short way is open only at the outermost level, because deeper values need escaping, and
    // only with a real record. A stored formula value also takes the full way through
    // FillReference.
    if (p.plain && record.id != -1 && g_depth == 1) {
      const int16_t at = FindFieldIndex(record, p.parsed.field);
      const std::string* value = at < 0 ? nullptr : &record.values[static_cast<size_t>(at)];
      if (!value || !neIsFormulaValue(*value)) {
        NoteFieldRead(record, p.parsed.field);
        // Keeps the counter in step with ReferenceValue, which this branch bypasses. A field the
        // record doesn't hold counts as read and adds nothing.
        ++g_fieldReads;
        if (value) AppendFieldValue(out, *value, d.settings);
        continue;
      }
    }
    out += FillReference(p.content, p.nested, &p.parsed, record, form, d.options, d.settings, store);
  }
}

std::string CompiledTextFormula::Expand(const DbRecord& record, VarStore* variables) const {
  std::string out;
  AppendTo(out, record, variables);
  return out;
}

std::string ExpandTextFormula(const std::string& text, const DbRecord& record, VarStore* variables) {
  TextFormulaOptions options;
  // With this short form picture and file fields give their stored text and no files are copied.
  options.filesAsText = true;
  return ExpandTextFormula(text, record, options, variables);
}

std::string ParGetExpanded(const std::string& props, const std::string& name, const DbRecord& record,
                           VarStore* variables) {
  const std::string value = ParGet(props, name);
  if (value.empty()) return value;
  return ExpandTextFormula(value, record, variables);
}

// Finds the reference around a caret: the nearest "[" to its left, then the next "]". In "ab
// [Name^text] c" a caret at 6 gives first 3, last 13 and formatStart 9. Without a "^" before the
// close, formatStart keeps its default.
FormatSpot FindFormatSpot(const std::string& text, int caret) {
  FormatSpot spot;
  const int n = static_cast<int>(text.size());
  if (caret <= 0) return spot;
  const int p = std::min(caret, n);
  int open = -1;
  for (int i = p - 1; i >= 0; --i) {
    if (text[static_cast<size_t>(i)] == '[') {
      open = i;
      break;
    }
  }
  if (open < 0) return spot;
  int close = -1;
  // Starting one position before the caret means that a caret right behind the "]" still belongs
  // to the reference.
  for (int j = p - 1; j < n; ++j) {
    if (text[static_cast<size_t>(j)] == ']') {
      close = j;
      break;
    }
  }
  if (close < 0) return spot;
  spot.found = true;
  spot.first = open;
  spot.last = close;
  const size_t hat = text.find('^', static_cast<size_t>(open));
  if (hat != std::string::npos && static_cast<int>(hat) < close) spot.formatStart = static_cast<int>(hat) + 1;
  return spot;
}

// Replaces the format of the spot, or adds one before the "]": "[Name]" with "date" becomes
// "[Name^date]". The spot must come from this same text, as its positions are used unchecked.
std::string ApplyFormatAt(const std::string& text, const FormatSpot& spot, const std::string& format) {
  if (!spot.found) return text;
  std::string out = text;
  if (spot.formatStart >= 0)
    out.replace(static_cast<size_t>(spot.formatStart), static_cast<size_t>(spot.last - spot.formatStart), format);
  else
    out.insert(static_cast<size_t>(spot.last), "^" + format);
  return out;
}

}  // namespace qen
