// The progress display on the main window: the please-wait panel (picture, bar, caption)
// over the status line, and the window's input switched off while an operation runs.
// progress.cpp decides when each step happens; this file only shows it.
#include "app/commands/commands_window_hosts.h"

#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include "app/commands/commands_hosts.h"
#include "app/commands/main_window_states.h"
#include "platform/codepage/codepage.h"

namespace qen {

void ShowProgressStep(ProgressView step, double percent, const std::string& caption) {
  QWidget* m = CHosts().mainWindow ? CHosts().mainWindow() : nullptr;
  switch (step) {
    case ProgressView::kBusy:
      EnableMainList(false);
      EnableMainMenus(false);
      break;
    case ProgressView::kPanel:
      SetNamedVisible(m, QStringLiteral("PleaseWaitPic"), true);
      SetNamedVisible(m, QStringLiteral("PleaseWaitBar"), true);
      SetNamedVisible(m, QStringLiteral("PleaseWaitText"), true);
      if (auto* pic = qobject_cast<QWidget*>(FindNamed(m, QStringLiteral("PleaseWaitPic")))) pic->raise();
      SetNamedVisible(m, QStringLiteral("MainStatus"), false);
      if (m != nullptr) m->repaint();
      break;
    case ProgressView::kUpdate:
      if (auto* bar = qobject_cast<QProgressBar*>(FindNamed(m, QStringLiteral("PleaseWaitBar"))))
        bar->setValue(static_cast<int>(percent));
      if (auto* label = qobject_cast<QLabel*>(FindNamed(m, QStringLiteral("PleaseWaitText"))))
        label->setText(platform::codepage::Current().ToQString(caption));
      break;
    case ProgressView::kEnd:
      SetNamedVisible(m, QStringLiteral("PleaseWaitPic"), false);
      SetNamedVisible(m, QStringLiteral("PleaseWaitText"), false);
      SetNamedVisible(m, QStringLiteral("MainStatus"), true);
      EnableMainList(true);
      EnableMainMenus(true);
      break;
  }
}

}  // namespace qen
