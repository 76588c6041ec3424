// The program's own help window: the pages of the help folder shown in a text browser, so
// that help shows on a computer without a web browser. Links between help pages stay in
// the window; web and mail addresses go to the desktop's program for them (or a message
// names them).
#pragma once

#include <QDialog>

class QTextBrowser;

namespace qen {

class HelpWindow : public QDialog {
 public:
  explicit HelpWindow(QWidget* parent);
  void ShowPage(const QString& path);
  QTextBrowser* Browser() const { return browser_; }

 private:
  void Link_Click(const QUrl& url);
  QTextBrowser* browser_ = nullptr;
};

// The one help window of the run (made on first use, parented to the main window), showing
// the page; it is brought to the front.
HelpWindow& ShowHelpWindow(const QString& path);

}  // namespace qen
