// Rich text box and the HTML view.
#pragma once

#include <QTextBrowser>
#include <QTextEdit>
#include <cstdint>
#include <functional>

namespace qen::ui {

// Rich text box; a change of the text, from code too, runs onChange.
class RichText : public QTextEdit {
  Q_OBJECT

 public:
  explicit RichText(QWidget* parent = nullptr);
  QString Text() const { return toPlainText(); }
  void setTextValue(const QString& text) { setPlainText(text); }
  int SelStart() const;
  void setSelStart(int pos);
  int SelLength() const;
  void setSelLength(int length);
  QString SelText() const;
  void setSelBold(bool on);
  void setSelColour(int32_t colour);
  std::function<void()> onChange;
};

// The HTML view: shows local pages or HTML text; no page script ever runs (scripts are
// removed before showing). A click on a link does not navigate: it runs onLinkClicked
// with the link's target, a double click onLinkDoubleClicked, and the window decides.
class HtmlView : public QTextBrowser {
  Q_OBJECT

 public:
  explicit HtmlView(QWidget* parent = nullptr);
  // A local file path or "about:blank"; false when the file cannot be read.
  bool Navigate(const QString& location);
  void setBodyHtml(const QString& html);
  QString LocationURL() const { return location_; }
  std::function<void(const QString& href)> onLinkClicked;
  // A double click on a link: its first click has run onLinkClicked already.
  std::function<void(const QString& href)> onLinkDoubleClicked;
  std::function<void()> onDocumentComplete;

  static QString withoutScripts(const QString& html);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString location_;
  // Between a double click and its release: that release is no click of its own.
  bool endingDoubleClick_ = false;
};

}  // namespace qen::ui
