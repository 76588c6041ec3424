#include "platform/ui/rich_text.h"

#include <QFile>
#include <algorithm>
#include <QFileInfo>
#include <QMouseEvent>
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

namespace {

// The most of a page file shown: a larger one is not read at all.
constexpr qint64 kMaxPageBytes = 32 << 20;

bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-'); }

// The tag that starts at `at` ("<" and up to its ">", quotes heeded) copied to out without
// its event handlers (on...= and their values); the position after it. A "<" whose tag never
// closes is no tag: the rest goes out as it is.
qsizetype CopyTagWithoutHandlers(QStringView html, qsizetype at, QString& out) {
  const qsizetype n = html.size();
  QString tag;
  qsizetype i = at;
  QChar quote;
  while (i < n) {
    const QChar c = html[i];
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      quote = c;
    } else if (c == QLatin1Char('>')) {
      break;
    } else if (c.isSpace() && i + 3 < n && html.mid(i + 1, 2).compare(u"on", Qt::CaseInsensitive) == 0 &&
               html[i + 3].isLetter()) {
      // An attribute on...: its name, an "=", its value; dropped whole when there is a value.
      qsizetype j = i + 3;
      while (j < n && html[j].isLetter()) ++j;
      qsizetype k = j;
      while (k < n && html[k].isSpace()) ++k;
      if (k < n && html[k] == QLatin1Char('=')) {
        ++k;
        while (k < n && html[k].isSpace()) ++k;
        if (k < n && (html[k] == QLatin1Char('"') || html[k] == QLatin1Char('\''))) {
          const qsizetype close = html.indexOf(html[k], k + 1);
          k = close < 0 ? n : close + 1;
        } else {
          while (k < n && !html[k].isSpace() && html[k] != QLatin1Char('>')) ++k;
        }
        i = k;
        continue;
      }
    }
    tag += c;
    ++i;
  }
  if (i >= n) {
    out += html.mid(at);
    return n;
  }
  out += tag;
  out += QLatin1Char('>');
  return i + 1;
}

}  // namespace

// One pass over the page, each character looked at a bounded number of times whatever
// the page holds (unclosed scripts, quotes or comments cost no second look): scripts and
// event handlers are taken out, comments, raw sections and the rest are kept as they are.
QString HtmlView::withoutScripts(const QString& html) {
  const QStringView page(html);
  const qsizetype n = page.size();
  QString out;
  out.reserve(n);
  qsizetype i = 0;
  while (i < n) {
    const qsizetype lt = page.indexOf(QLatin1Char('<'), i);
    if (lt < 0) {
      out += page.mid(i);
      break;
    }
    out += page.mid(i, lt - i);
    i = lt;
    // A comment or a raw section is kept whole: what it hides is no tag.
    if (page.mid(i, 4) == u"<!--" || page.mid(i, 9) == u"<![CDATA[") {
      const bool comment = page[i + 2] == QLatin1Char('-');
      const qsizetype close = page.indexOf(comment ? QStringView(u"-->") : QStringView(u"]]>"), i + (comment ? 4 : 9));
      const qsizetype after = close < 0 ? n : close + 3;
      out += page.mid(i, after - i);
      i = after;
      continue;
    }
    if (page.mid(i + 1, 6).compare(u"script", Qt::CaseInsensitive) == 0 && (i + 7 >= n || !IsNameChar(page[i + 7]))) {
      QString opening;
      const qsizetype afterTag = CopyTagWithoutHandlers(page, i, opening);
      if (afterTag >= n) break;  // an opening that never ends shows nothing
      if (opening.size() >= 2 && opening[opening.size() - 2] == QLatin1Char('/')) {
        i = afterTag;  // <script ... />
        continue;
      }
      const qsizetype close = page.indexOf(u"</script", afterTag, Qt::CaseInsensitive);
      const qsizetype closeEnd = close < 0 ? -1 : page.indexOf(QLatin1Char('>'), close);
      if (closeEnd < 0) break;  // a script that never ends takes the rest with it
      i = closeEnd + 1;
      continue;
    }
    i = CopyTagWithoutHandlers(page, i, out);
  }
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
  if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxPageBytes) return false;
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
