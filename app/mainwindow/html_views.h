// Pages with action links: the folder page and the HTML folder tree. A marker
// "<! name {p1},{p2},{p3} / name2 {...} !>" in the page text becomes a link; a click
// runs the user function of the first part with its parameters, a double click or a
// right click that of the second (the double-click action). No page script ever runs:
// the link carries the function and parameters in its target, percent-encoded, and the
// main window's link timer runs them.
#pragma once

#include <QString>
#include <QStringList>

namespace qen {

struct ActionLinkPart {
  QString name;
  QStringList params;  // always three
};

// One part of a marker: the name before the first "{", the parameters after it.
ActionLinkPart ParseActionLinkPart(const QString& part);
// The page text with every marker replaced by its link's opening tag.
QString TransformActionLinks(const QString& text);
// The click (double == false) or double-click part a link target carries; an empty name
// when the target is not an action link.
ActionLinkPart ActionLinkFromTarget(const QString& target, bool dbl);
// Text put into a page as text: the characters that would make markup are escaped.
QString HtmlEscapeValue(const QString& value);

}  // namespace qen
