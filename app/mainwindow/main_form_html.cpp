// MainForm's pages with action links: writing them, the clicks, and the link timer that
// runs the clicked user function on its next tick (never inside the view's own event).
#include <QContextMenuEvent>

#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/mainwindow/html_views.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/mainwindow/main_window_hosts.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/rich_text.h"
#include "platform/ui/timer.h"
#include "platform/ui/window_hooks.h"

namespace qen {

void MainForm::frSetHtmlWithActions(ui::HtmlView& view, const std::string& text) {
  const Engine& e = Eng();
  // Record values go into the page escaped (the expander's contract); the author's own
  // markup stays as it is.
  const std::string expanded =
      WindowHosts().expandTextFormula ? WindowHosts().expandTextFormula(text, e.RecordNow.id) : text;
  view.setBodyHtml(TransformActionLinks(platform::codepage::Current().ToQString(expanded)));
}

void MainForm::frShowRootHtml() {
  frSetHtmlWithActions(*c_->RootWB, ParGet(Eng().RootNow.props, "html_text"));
}

void MainForm::frShowTreeHtml() {
  frSetHtmlWithActions(*c_->TreeWB, ParGet(Eng().HeadData.props, "treeview_html"));
}

void MainForm::QueueActionLink(const QString& target, bool dbl) {
  const ActionLinkPart part = ActionLinkFromTarget(target, dbl);
  if (part.name.trimmed().isEmpty()) return;
  PendingLinkName = part.name;
  PendingLinkParams = part.params;
  // The poll runs only while a link waits.
  c_->RootHTMLTimer->setEnabled(true);
}

int MainForm::RootHTMLTimer_Timer() {
  Engine& e = Eng();
  if (e.NoDatabaseOpen || e.ImportSourceOpen) return 0;
  const QString name = PendingLinkName.trimmed().toLower();
  if (name.isEmpty()) return 0;
  // The parameters go to the function in the database's own characters, as the page had them.
  const platform::codepage::CodePage& page = platform::codepage::Current();
  const std::vector<std::string> params = {page.FromQString(PendingLinkParams.value(0)),
                                           page.FromQString(PendingLinkParams.value(1)),
                                           page.FromQString(PendingLinkParams.value(2))};
  // Taken before running, so that a tick inside the function does not run it again.
  PendingLinkName.clear();
  int ran = 0;
  for (int i = 0; i < e.userFunctionCount && i < static_cast<int>(e.UserFunctionTable.size()); ++i) {
    const UserFunctionEntry& f = e.UserFunctionTable[static_cast<size_t>(i)];
    if (platform::codepage::Current().ToQString(f.name).trimmed().toLower() != name) continue;
    ++ran;
    if (WindowHosts().runUserFunction) WindowHosts().runUserFunction(f.id, params);
  }
  return ran;
}

void MainForm::WireHtmlViews() {
  MainFormControls& c = *c_;
  const auto wire = [this](ui::HtmlView* view) {
    view->onLinkClicked = [this](const QString& href) { QueueActionLink(href, false); };
    view->onLinkDoubleClicked = [this](const QString& href) { QueueActionLink(href, true); };
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right click on a link runs its double-click action; no menu is shown.
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& pos) {
      const QString href = view->anchorAt(pos);
      if (!href.isEmpty()) QueueActionLink(href, true);
    });
  };
  c.RootWB.whenBuilt(wire);
  c.TreeWB.whenBuilt(wire);
  // Once the user is in them, the pages run no timers and no browser commands of their own:
  // what they show is only what the program put there.
  auto* hooks = new ui::BrowserHooks(this);
  c.RootWB.whenBuilt([hooks](ui::HtmlView* view) { hooks->Watch(0, view); });
  c.TreeWB.whenBuilt([hooks](ui::HtmlView* view) { hooks->Watch(1, view); });
  c.RootHTMLTimer->onTimer = [this] {
    RootHTMLTimer_Timer();
    if (PendingLinkName.isEmpty()) c_->RootHTMLTimer->setEnabled(false);
  };
}

}  // namespace qen
