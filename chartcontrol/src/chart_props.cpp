// Readers and writers of the chart's property string and its setting texts.
#include "plotvane/chart_props.h"

#include <QStringList>

#include <cfloat>
#include <cmath>
#include <charconv>
#include <system_error>
#include <string>

namespace qen::plotvane {

namespace chart_props {

// One entry per thread: a repeated read of one key from an unchanged string is answered
// without a search. Not changed by a read whose key is absent.
struct LookupCache {
  QString text;
  QString key;
  QString value;
  bool valid = false;
};

thread_local LookupCache cache;

}  // namespace chart_props

QString PicParGet(const QString& s, const QString& key) {
  using chart_props::cache;
  if (cache.valid && cache.key == key && cache.text == s) return cache.value;
  QString value;
  if (!key.isEmpty()) {
    const QStringList fields = s.split(kChartSep);
    bool found = false;
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
      if (fields[i] == key) {
        value = fields[i + 1];
        found = true;
        break;
      }
    }
    if (!found) return QString();
  }
  cache.text = s;
  cache.key = key;
  cache.value = value;
  cache.valid = true;
  return value;
}

void PicParSet(QString& s, const QString& key, const QString& value) {
  QStringList fields;
  if (!s.isEmpty()) fields = s.split(kChartSep);
  for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
    if (fields[i] == key) {
      fields[i + 1] = value;
      s = fields.join(kChartSep);
      return;
    }
  }
  if (s.isEmpty())
    s = key + kChartSep + value;
  else
    s += kChartSep + key + kChartSep + value;
}

QString StarsToSep(const QString& t) {
  QString out = t;
  out.replace(QLatin1Char('*'), kChartSep);
  return out;
}

QString SpecGet(const QString& settingText, const QString& name) {
  return PicParGet(StarsToSep(settingText.toLower()), name.toLower());
}

QString SafeMid(const QString& t, int start, int length) {
  if (start < 1 || length < 1) return QString();
  if (static_cast<qint64>(start) + length - 1 > t.size()) return QString();
  return t.mid(start - 1, length);
}

QString NormalizeNumText(const QString& t) {
  QString out = t;
  for (QChar& c : out) {
    const char16_t u = c.unicode();
    if (!((u >= u'0' && u <= u'9') || u == u'E' || u == u'-' || u == u' ')) c = QLatin1Char('.');
  }
  return out;
}

double NumVal(const QString& t) {
  const QString n = NormalizeNumText(t);
  std::string s;
  s.reserve(n.size());
  for (QChar c : n)
    if (c != QLatin1Char(' ')) s.push_back(static_cast<char>(c.unicode()));
  // The longest prefix of the form -?digits(.digits)?(E-?digits)?
  size_t i = 0;
  auto digits = [&](size_t from) {
    size_t j = from;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    return j;
  };
  if (i < s.size() && s[i] == '-') ++i;
  size_t end = digits(i);
  bool any = end > i;
  if (end < s.size() && s[end] == '.') {
    const size_t frac = digits(end + 1);
    if (frac > end + 1) {
      end = frac;
      any = true;
    }
  }
  if (!any) return 0;
  if (end < s.size() && s[end] == 'E') {
    size_t e = end + 1;
    if (e < s.size() && s[e] == '-') ++e;
    const size_t expEnd = digits(e);
    if (expEnd > e) end = expEnd;
  }
  // from_chars ignores the C locale, which a Qt application sets from the environment.
  double v = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + end, v);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: the exponent's sign tells which.
    const size_t e = s.find('E');
    const bool tiny = e != std::string::npos && e < end && e + 1 < end && s[e + 1] == '-';
    if (tiny) return 0;
    return s[0] == '-' ? -DBL_MAX : DBL_MAX;
  }
  return v;
}

int NumInt(const QString& t) {
  const double v = std::nearbyint(NumVal(t));  // default rounding: halves to even
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

QString RealText(double v) { return QString::number(v, 'G', 15); }

}  // namespace qen::plotvane
