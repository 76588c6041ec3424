/*
 * Shows help pages in one reusable window and sorts the links clicked in them. Pages enter through
 * ShowPage, and each change of source renews the window title. Clicks go through Link_Click, which
 * keeps local targets in the browser and hands the rest to OpenLinkOrSay.
 */
#include "app/commands/help_window.h"

#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "app/commands/commands_hosts.h"
#include "app/commands/help_texts.h"

namespace qen {

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent, Qt::Window) {
  setObjectName(QStringLiteral("HelpWindow"));
  setModal(false);
  browser_ = new QTextBrowser(this);
  browser_->setObjectName(QStringLiteral("HelpBrowser"));
  // The browser must not follow links itself; it then only reports the click, and Link_Click
  // decides.
  browser_->setOpenLinks(false);
  connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { Link_Click(url); });
  connect(browser_, &QTextBrowser::sourceChanged, this,
          [this] { setWindowTitle(browser_->documentTitle().isEmpty() ? QStringLiteral("Help") : browser_->documentTitle()); });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  resize(720, 560);
}

void HelpWindow::ShowPage(const QString& path) { browser_->setSource(QUrl::fromLocalFile(path)); }

void HelpWindow::Link_Click(const QUrl& url) {
  if (url.isLocalFile() || url.isRelative()) {
    // Another help page, or a place on this one.
    const QUrl target = browser_->source().resolved(url);
    if (target.isLocalFile()) {
      browser_->setSource(target);
      return;
    }
  }
  OpenLinkOrSay(url.toString());
}

HelpWindow& ShowHelpWindow(const QString& path) {
  // The pointer turns null when the window is destroyed, for instance with its parent, and the
  // next call makes a new one.
  static QPointer<HelpWindow> window;
  if (window.isNull()) window = new HelpWindow(CHosts().mainWindow ? CHosts().mainWindow() : nullptr);
  window->ShowPage(path);
  window->show();
  window->raise();
  window->activateWindow();
  return *window;
}

}  // namespace qen
