#include "platform/ui/rich_text.h"

#include <QFile>
#include <algorithm>
#include <QFileInfo>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTextCursor>
#include <QUrl>
#include "platform/ui/colour.h"

namespace qen::ui {

// ---- RichText

RichText::RichText(QWidget* parent) : QTextEdit(parent) {
  setAcceptRichText(true);
  connect(this, &QTextEdit::textChanged, this, [this] {
    if (onChange) onChange();
  });
}

int RichText::SelStart() const { return textCursor().selectionStart(); }
void RichText::setSelStart(int pos) {
  QTextCursor c = textCursor();
  c.setPosition(std::clamp(pos, 0, static_cast<int>(toPlainText().size())));
  setTextCursor(c);
}
int RichText::SelLength() const { return textCursor().selectionEnd() - textCursor().selectionStart(); }
void RichText::setSelLength(int length) {
  QTextCursor c = textCursor();
  const int start = c.selectionStart();
  c.setPosition(start);
  c.setPosition(std::clamp(start + length, 0, static_cast<int>(toPlainText().size())), QTextCursor::KeepAnchor);
  setTextCursor(c);
}
QString RichText::SelText() const { return textCursor().selectedText(); }
void RichText::setSelBold(bool on) {
  QTextCharFormat f;
  f.setFontWeight(on ? QFont::Bold : QFont::Normal);
  textCursor().mergeCharFormat(f);
}
void RichText::setSelColour(int32_t colour) {
  QTextCharFormat f;
  f.setForeground(toQColor(colour));
  textCursor().mergeCharFormat(f);
}

// ---- HtmlView

HtmlView::HtmlView(QWidget* parent) : QTextBrowser(parent) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    if (!endingDoubleClick_ && onLinkClicked) onLinkClicked(url.toString());
  });
}

QString HtmlView::withoutScripts(const QString& html) {
  // A script needs a tag and a handler the letters "on": a page with neither (an empty one
  // above all) has nothing to take out, and the expressions are not made for it.
  if (!html.contains(QLatin1Char('<')) && !html.contains(QLatin1String("on"), Qt::CaseInsensitive)) return html;
  static const QRegularExpression script(QStringLiteral("<script\\b[^>]*>.*?</script\\s*>|<script\\b[^>]*/>"),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression handler(QStringLiteral("\\son[a-z]+\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^\\s>]+)"),
                                          QRegularExpression::CaseInsensitiveOption);
  QString out = html;
  out.remove(script);
  out.remove(handler);
  return out;
}

bool HtmlView::Navigate(const QString& location) {
  if (location == QLatin1String("about:blank")) {
    location_ = location;
    setHtml(QString());
    if (onDocumentComplete) onDocumentComplete();
    return true;
  }
  QFile f(location);
  if (!f.open(QIODevice::ReadOnly)) return false;
  location_ = location;
  setSearchPaths({QFileInfo(location).absolutePath()});
  setHtml(withoutScripts(QString::fromUtf8(f.readAll())));
  if (onDocumentComplete) onDocumentComplete();
  return true;
}

void HtmlView::setBodyHtml(const QString& html) { setHtml(withoutScripts(html)); }

void HtmlView::mouseDoubleClickEvent(QMouseEvent* event) {
  QTextBrowser::mouseDoubleClickEvent(event);
  if (event->button() != Qt::LeftButton) return;
  endingDoubleClick_ = true;
  const QString href = anchorAt(event->position().toPoint());
  if (!href.isEmpty() && onLinkDoubleClicked) onLinkDoubleClicked(href);
}

void HtmlView::mouseReleaseEvent(QMouseEvent* event) {
  QTextBrowser::mouseReleaseEvent(event);
  endingDoubleClick_ = false;
}

}  // namespace qen::ui
