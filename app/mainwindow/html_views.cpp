#include "app/mainwindow/html_views.h"

#include <QByteArray>

namespace qen {

namespace html_views_detail {

const QString kScheme = QStringLiteral("qenact");
constexpr QChar kSep = QChar(0x1f);
constexpr auto kB64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// A link target holds both parts as one Base64 text: nothing in the parameters can
// close the attribute or the tag.
QString Target(const ActionLinkPart& click, const ActionLinkPart& dbl) {
  QStringList fields{click.name};
  fields << click.params.mid(0, 3) << dbl.name << dbl.params.mid(0, 3);
  return kScheme + QLatin1Char(':') + QString::fromLatin1(fields.join(kSep).toUtf8().toBase64(kB64));
}

}  // namespace html_views_detail

ActionLinkPart ParseActionLinkPart(const QString& partText) {
  ActionLinkPart part;
  const QString text = partText.trimmed();
  const qsizetype brace = text.indexOf(QLatin1Char('{'));
  if (brace < 0) {
    part.name = text;
  } else {
    part.name = text.left(brace).trimmed();
    QString rest = text.mid(brace + 1);
    rest.replace(QStringLiteral("} "), QStringLiteral("}"), Qt::CaseInsensitive);
    rest.replace(QStringLiteral(" {"), QStringLiteral("{"), Qt::CaseInsensitive);
    QStringList pieces = rest.split(QStringLiteral("},{"));
    if (!pieces.isEmpty() && !pieces.last().isEmpty()) pieces.last().chop(1);
    part.params = pieces.mid(0, 3);
  }
  while (part.params.size() < 3) part.params << QString();
  return part;
}

// One pass: each mark is turned into its link where it stands, and the search goes on
// after it, so a page of many marks costs no more than one look at each character.
QString TransformActionLinks(const QString& input) {
  using namespace html_views_detail;
  QString text;
  text.reserve(input.size());
  qsizetype from = 0;
  for (;;) {
    const qsizetype s = input.indexOf(QStringLiteral("<!"), from);
    if (s < 0) break;
    const qsizetype e = input.indexOf(QStringLiteral("!>"), s + 2);
    if (e < 0) break;
    const QString inner = input.mid(s + 2, e - s - 2);
    const qsizetype slash = inner.indexOf(QLatin1Char('/'));
    ActionLinkPart click = ParseActionLinkPart(slash < 0 ? inner : inner.left(slash));
    ActionLinkPart dbl = slash < 0 ? ActionLinkPart{QString(), {QString(), QString(), QString()}}
                                   : ParseActionLinkPart(inner.mid(slash + 1));
    text += QStringView(input).mid(from, s - from);
    text += QStringLiteral("<a href=\"%1\">").arg(Target(click, dbl));
    from = e + 2;
  }
  text += QStringView(input).mid(from);
  return text;
}

ActionLinkPart ActionLinkFromTarget(const QString& target, bool dbl) {
  using namespace html_views_detail;
  ActionLinkPart part{QString(), {QString(), QString(), QString()}};
  if (!target.startsWith(kScheme + QLatin1Char(':'))) return part;
  const QByteArray bytes = QByteArray::fromBase64(target.mid(kScheme.size() + 1).toLatin1(), kB64);
  const QStringList fields = QString::fromUtf8(bytes).split(kSep);
  if (fields.size() != 8) return part;
  const int at = dbl ? 4 : 0;
  part.name = fields[at];
  for (int k = 0; k < 3; ++k) part.params[k] = fields[at + 1 + k];
  return part;
}

QString HtmlEscapeValue(const QString& value) { return value.toHtmlEscaped(); }

}  // namespace qen
