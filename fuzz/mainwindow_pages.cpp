// Fuzz target of the main window's readers of outside text: page texts with action links
// (folder pages and the HTML tree come from database files; every link target reads back
// as two parts of three parameters) and parser definition files (at most 129 keywords
// and rows, whatever the file holds) and button bar texts of folders and queries. The
// first byte picks the reader: 0 page (also as a view shows it, without scripts), odd parser
// file, 2 button bar.
#include <QRegularExpression>
#include <QString>

#include <cstddef>
#include <cstdint>

#include "app/mainwindow/button_bar_data.h"
#include "app/mainwindow/html_views.h"
#include "app/mainwindow/name_checks.h"
#include "platform/ui/rich_text.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  if (data[0] == 2) {
    // A button bar's text form: at most 129 slots, and what is read writes back and reads
    // the same.
    const qen::UserButtonBar bar = qen::ParseButtonBar(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    Check(bar.count >= 0 && bar.count <= qen::kBarSlots);
    if (size > 1) {
      const qen::UserButtonBar again = qen::ParseButtonBar(qen::SerializeButtonBar(bar));
      Check(again.count == bar.count);
    }
    return 0;
  }
  if (data[0] & 1) {
    qen::ParserFile parser;
    std::string problem;
    if (qen::ReadParserText(std::string(reinterpret_cast<const char*>(data + 1), size - 1), parser, problem)) {
      Check(parser.keywords.size() <= 129 && parser.fieldIds.size() <= 129);
      Check(parser.starts.size() == parser.fieldIds.size() && parser.ends.size() == parser.fieldIds.size());
    }
    return 0;
  }
  ++data;
  --size;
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
  // The page as a view shows it: scripts and handlers taken out in one pass, never longer.
  Check(qen::ui::HtmlView::withoutScripts(page).size() <= page.size());
  return 0;
}
