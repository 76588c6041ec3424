#include "app/scripts/text_formula.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <map>
#include <vector>

#include "app/core/date_time_texts.h"
#include "app/core/id_lists.h"
#include "app/core/paths.h"
#include "app/core/text_helpers.h"
#include "app/core/text_lookup.h"
#include "app/engine/engine.h"
#include "app/engine/engine_utils.h"
#include "app/engine/queries.h"
#include "app/formula/compiler.h"
#include "app/formula/evaluator.h"
#include "app/scripts/variables.h"

namespace qen {

namespace text_formula_detail {

int32_t FieldIdOnForm(const UserForm& form, const std::string& name) {
  std::vector<FieldNameCandidate> candidates;
  candidates.reserve(form.elements.size());
  for (const FormElement& el : form.elements)
    candidates.push_back({el.id, el.name, el.kind != kElLabel && el.kind != kElActionButton && el.kind < 10});
  return GetFieldIdByName(name, candidates);
}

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

std::vector<std::string> Split(const std::string& text, const std::string& sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(sep, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + sep.size();
  }
  return parts;
}

// A count or position from a format text, held to 32 bits: texts come from databases and
// users, and a number too large for any text means "beyond the end", never a failure.
int32_t WholeClamped(double n) {
  if (!(n == n)) return 0;
  if (n >= 2147483647.0) return 2147483647;
  if (n <= -2147483648.0) return -2147483647 - 1;
  return RoundToInt32(n);
}

std::string PieceAt(const std::vector<std::string>& pieces, double n) {
  const int32_t i = WholeClamped(n);
  if (i < 0 || i >= static_cast<int32_t>(pieces.size())) return {};
  return pieces[static_cast<size_t>(i)];
}

std::string TextOperation(std::string value, const std::string& op) {
  static const char* const kNames[] = {"LCASE", "UCASE", "LEFT", "RIGHT", "TRIM", "FLDR",  "LINE", "WORD", "SYMB",
                                       "REPO",  "REPM",  "NOTAGS", "FROM", "UPTO", "CODE", "LZRO", "LSPC", "FSPC"};
  std::string key;
  for (char c : op)
    if (c != ' ') key += c;
  key = UpperText(key);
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
  const std::string a = trimmedText.size() > 4 ? trimmedText.substr(4) : std::string();
  const int32_t length = static_cast<int32_t>(value.size());
  if (name == "LCASE") return LowerText(value);
  if (name == "UCASE") return UpperText(value);
  if (name == "TRIM") return TrimBlanks(value);
  if (name == "FLDR") {
    const size_t slash = value.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : value.substr(0, slash + 1);
  }
  if (name == "LEFT" || name == "RIGHT") {
    const int32_t k = WholeClamped(n);
    const bool left = name == "LEFT";
    if (k > 0) return left ? SafeLeft(value, k) : SafeRight(value, k);
    const int32_t keep = length + k;
    if (keep <= 0) return {};
    return left ? SafeRight(value, keep) : SafeLeft(value, keep);
  }
  if (name == "NOTAGS") return StripTags(value);
  if (name == "LINE") return PieceAt(Split(value, "\r\n"), n);
  if (name == "WORD") {
    std::string copy = value;
    for (char c : std::string(",.!:;"))
      for (char& ch : copy)
        if (ch == c) ch = ' ';
    ReplaceText(copy, "  ", " ", false);
    return PieceAt(Split(copy, " "), n);
  }
  if (name == "SYMB") {
    const int32_t i = WholeClamped(n);
    if (i < 0 || i >= length) return {};
    return value.substr(static_cast<size_t>(i), 1);
  }
  if (name == "REPO" || name == "REPM") {
    const size_t arrow = a.find("->");
    if (arrow == std::string::npos) return value;
    const std::string find = a.substr(0, arrow);
    const size_t next = a.find("->", arrow + 2);
    const std::string replacement = a.substr(arrow + 2, next == std::string::npos ? std::string::npos : next - arrow - 2);
    if (!find.empty()) ReplaceText(value, find, replacement, name == "REPO");
    return value;
  }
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
    const int32_t k = WholeClamped(ccTextToNumber(a)) % 255;
    if (k < 0) return value;  // codes would leave the code page
    return XorText(value, static_cast<int16_t>(k));
  }
  const double diff = n - length;
  const int32_t d = WholeClamped(diff);
  if (diff > 0 && d > 0 && d < 100000) {
    if (name == "LZRO") return std::string(static_cast<size_t>(d), '0') + value;
    if (name == "LSPC") return std::string(static_cast<size_t>(d), ' ') + value;
    if (name == "FSPC") return value + std::string(static_cast<size_t>(d), ' ');
  }
  return value;
}

std::string RecordSetText(const std::string& value, std::string argument) {
  ReplaceText(argument, "|NO_LAST|", "", false);
  if (argument.find('|') == std::string::npos) return {};
  const std::vector<std::string> parts = Split(argument, "|");
  const size_t m = parts.size() - 1;
  if (m % 2 == 1) return "Error in format string. Incorrect number of |";
  const size_t k = m / 2;
  std::vector<int32_t> ids;
  try {
    IdListSplit(value, ids);
  } catch (...) {
    return {};
  }
  Engine& e = Eng();
  // Field ids per form: a list of records of several forms shows each form's own fields.
  std::map<int32_t, std::vector<int32_t>> fieldsByForm;
  std::string out;
  for (int32_t id : ids) {
    if (id < 1 || !e.neIsRecordElement(id)) continue;
    DbRecord record;
    e.neLoadYqRec(id, record, false);
    auto it = fieldsByForm.find(record.formId);
    if (it == fieldsByForm.end()) {
      std::vector<int32_t> fields;
      const UserForm* form = FindUserForm(record.formId);
      for (size_t i = 1; i <= k; ++i) {
        const std::string& fieldName = parts[2 * i - 1];
        if (LowerText(TrimBlanks(fieldName)) == "_id") fields.push_back(-7);
        else fields.push_back(form ? FieldIdOnForm(*form, fieldName) : -1);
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
    size_t i = value.size();
    while (i > 0 && value[i - 1] >= '0' && value[i - 1] <= '9') --i;
    if (i > 0 && value[i - 1] != '-' && value[i - 1] != ' ') typed = value.substr(i);
  }
  const std::string sign = x < 0 ? "-" : "";
  if (a.find("[$") != std::string::npos) {
    VarStore own;
    a = ExpandTextFormula(a, Eng().RecordNow, &own);
  }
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
    const size_t d = std::min<size_t>(run, 15);
    const double scale = std::pow(10.0, static_cast<double>(d));
    double scaled = std::floor((ax - whole) * scale + 0.5);
    if (scaled >= scale) {
      whole += 1;
      scaled -= scale;
    }
    decimals = std::to_string(static_cast<long long>(scaled));
    if (decimals.size() < d) decimals.insert(0, d - decimals.size(), '0');
  } else if (z1 != std::string::npos && star == std::string::npos && ax - whole >= 0.5) {
    whole += 1;  // a pattern without decimals shows the nearest whole number
  }
  std::string prefix, suffix, integer, separator;
  bool prefixSet = false, suffixSet = false;
  if (h1 != std::string::npos) {
    if (!roundedDecimals) decimals = typed;
    prefix = a.substr(0, h1);
    prefixSet = true;
    if (h2 != std::string::npos) {
      const std::string groupSep = a.substr(e + 1, h2 - e - 1);
      const double base = std::pow(10.0, static_cast<double>(g));
      double r = whole;
      while (r >= 1) {
        const double group = std::fmod(r, base);
        r = std::floor(r / base);
        if (!integer.empty()) integer.insert(0, groupSep);
        if (group == 0) {
          integer.insert(0, std::string(g, '0'));
        } else {
          std::string digits = std::to_string(static_cast<long long>(group));
          if (digits.size() < g && r >= 1) digits.insert(0, g - digits.size(), '0');
          integer.insert(0, digits);
        }
      }
      const long keep = static_cast<long>(a.size()) - static_cast<long>(prefix.size()) - 2 * static_cast<long>(g) -
                        static_cast<long>(groupSep.size());
      suffix = keep > 0 ? a.substr(a.size() - static_cast<size_t>(keep)) : std::string();
    } else {
      integer = whole < 1e18 ? std::to_string(static_cast<long long>(whole)) : NumberTextPoint(whole);
      suffix = a.substr(e + 1);
    }
    suffixSet = true;
  }
  if (whole == 0) integer = "0";
  if (z1 != std::string::npos) {
    if (!prefixSet) {
      prefix = a.substr(0, z1);
      prefixSet = true;
    }
    // The units place shows the integer part, also without "#".
    if (h1 == std::string::npos) integer = whole < 1e18 ? std::to_string(static_cast<long long>(whole)) : NumberTextPoint(whole);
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
  if (!decimals.empty()) out += separator + decimals;
  return out + suffix;
}

}  // namespace text_formula_detail

void EscapeFormatText(std::string& text, bool escape) {
  static const char* const kPairs[][2] = {{";", ":':"}, {"[", ":{:"}, {"]", ":}:"}, {"->", ":>:"}};
  for (const auto& pair : kPairs) {
    if (escape) ReplaceText(text, pair[0], pair[1], false);
    else ReplaceText(text, pair[1], pair[0], false);
  }
}

std::string ApplyTextFormat(const std::string& value, const std::string& formatIn) {
  using namespace text_formula_detail;
  std::string format = formatIn.substr(std::min(formatIn.find_first_not_of(' '), formatIn.size()));
  if (format.empty()) return value;
  if (format.find('^') != std::string::npos) {
    std::string v = value;
    for (const std::string& stage : Split(format, "^")) v = ApplyTextFormat(v, stage);
    return v;
  }
  const std::string word = format.substr(0, 4);
  ReplaceText(format, "[BR]", "\r\n", false);
  const std::string argument = format.size() > 5 ? format.substr(5) : std::string();
  if (word == "main" || word == "time") return NulToComma(FormatByPattern(value, argument));
  if (word == "date") {
    const std::string arg = TrimBlanks(argument);
    if (arg.empty()) {
      std::string normal;
      NormalizeDateText(value, normal);
      int y = 0, m = 0, d = 0;
      if (normal.empty() || !ParseDateText(normal, y, m, d)) return {};
      return QLocale().toString(QDate(y, m, d), QLocale::ShortFormat).toStdString();
    }
    if (arg == "numb") {
      int y = 0, m = 0, d = 0;
      if (!ParseDateText(value, y, m, d)) return "0";
      return std::to_string(static_cast<long long>(ccDateSerial(y, m, d)));
    }
    return NulToComma(FormatByPattern(value, argument));
  }
  if (word == "text") {
    if (value.empty()) return {};
    std::string v = value;
    for (const std::string& op : Split(TrimBlanks(argument), ";")) v = TextOperation(v, op);
    return v;
  }
  if (word == "rset") return RecordSetText(value, argument);
  if (word == "bool") {
    const size_t slash = argument.find('/');
    const bool yes = neTextIsTrue(value);
    if (slash == std::string::npos) return yes ? argument : std::string();
    return yes ? argument.substr(0, slash) : argument.substr(slash + 1);
  }
  if (word == "math") return MathText(value, argument);
  if (word == "spfr") return {};  // the edition's hook answers every key with ""
  return value;
}

std::string ExpandTextFormula(const std::string& text, const DbRecord& record, VarStore* variables) {
  using namespace text_formula_detail;
  std::string out;
  size_t pos = 0;
  VarStore empty;
  VarStore& store = variables ? *variables : empty;
  while (pos < text.size()) {
    const size_t open = text.find('[', pos);
    if (open == std::string::npos) break;
    const size_t close = text.find(']', open + 1);
    if (close == std::string::npos) break;
    out.append(text, pos, open - pos);
    std::string inner = text.substr(open + 1, close - open - 1);
    std::string format;
    const size_t caret = inner.find('^');
    if (caret != std::string::npos) {
      format = inner.substr(caret + 1);
      inner.erase(caret);
    }
    std::string value;
    bool known = true;
    if (!inner.empty() && inner[0] == '$') {
      value = GetVarValue(store, inner.substr(1), false, false, false);
    } else if (!inner.empty() && inner[0] == '%') {
      CompiledFormula formula;
      std::string source = inner.substr(1);
      EscapeFormatText(source, false);
      const CompileResult result = ccCompile(source, formula);
      if (result.code == kCompileGood) {
        FormulaRecord fr{record.id, record.folderId, record.formId, &record};
        value = ccEvalForRecord(fr, -1, formula, &store);
      } else {
        value = FormulaErrorText();
      }
    } else {
      const UserForm* form = FindUserForm(record.formId);
      const int32_t field = form ? FieldIdOnForm(*form, inner) : -1;
      if (field == -1) {
        known = false;
      } else {
        value = field == -7 ? std::to_string(record.id) : FieldValueText(record, field, false, false, std::string());
      }
    }
    if (!known) {
      out.append(text, open, close - open + 1);
    } else {
      out += format.empty() ? value : ApplyTextFormat(value, format);
    }
    pos = close + 1;
  }
  out.append(text, std::min(pos, text.size()), std::string::npos);
  return out;
}

}  // namespace qen
