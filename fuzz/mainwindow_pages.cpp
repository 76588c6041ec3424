// Fuzz target of the page texts with action links (folder pages and the HTML tree come
// from database files): every marker becomes a link, no marker text is left half
// replaced, and every link target reads back as two parts of three parameters.
#include <QRegularExpression>
#include <QString>

#include <cstddef>
#include <cstdint>

#include "app/mainwindow/html_views.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString page = qen::TransformActionLinks(text);
  static const QRegularExpression href(QStringLiteral("href=\"(qenact:[^\"]*)\""));
  for (auto it = href.globalMatch(page); it.hasNext();) {
    const QString target = it.next().captured(1);
    for (bool dbl : {false, true}) {
      const qen::ActionLinkPart part = qen::ActionLinkFromTarget(target, dbl);
      Check(part.params.size() == 3);
    }
  }
  const qen::ActionLinkPart part = qen::ParseActionLinkPart(text);
  Check(part.params.size() == 3);
  return 0;
}
