// The communication window: the program's log, the mails SMTP did not deliver (sent
// again from here) and the copies connected to this one while it shares its database.
// One for the whole run, created hidden on first use; closing it from its title bar
// only hides it. It is the program's log host; the lines logged before it is made wait
// for it, with the time they were logged.
#pragma once

#include <QTime>
#include <QWidget>

#include <memory>

#include "core/hosts.h"
#include "network/net_module.h"  // StopNetworkSide, which ends what StartNetworkSide began

namespace qen::net {

struct NetFormControls;

class NetForm : public QWidget, public LogHost {
 public:
  // netMode: the network mode its tabs are for (a connected copy has no tab of connected
  // copies); -1 for the engine's mode now.
  explicit NetForm(QWidget* parent = nullptr, int netMode = -1);
  ~NetForm() override;

  // LogHost
  void AddLine(const QString& text, const QString& kind) override;
  // A line logged at `at`.
  void AddLineAt(const QTime& at, const QString& text, const QString& kind);
  bool IsShown() const override { return isVisible(); }
  void Show() override;

  void UpdateClientsList(bool keep);
  void UpdateMailButts();
  void ResendEmails(bool all);
  // Fills the failed-mail rows from the failed-mail list.
  void RefillMails();

  // Handlers of the window's controls.
  void CopyButt_Click();
  void RemoveButt_Click();
  void TabStrip1_Click();
  // The text CopyButt puts on the clipboard for the selected rows.
  QString SelectedLogText() const;

  // Lets the program close the window for good (at its end).
  void CloseForGood();
  NetFormControls& Controls() { return *c_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Escape closes the window, as it closes a dialog.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::unique_ptr<NetFormControls> c_;
  bool closing_ = false;
  bool resending_ = false;
};

// The window of the program (created hidden on first use).
NetForm& TheNetForm();
// Start-up of the network side: the store's network events, the engine's network calls,
// the window's log as the log host and the window's refreshes. Call once the main window
// exists. The window itself is made when first shown or used (it is not on the first
// frame), owned by the main window and with the tabs of the network mode of this moment.
void StartNetworkSide(QWidget* mainWindow);

}  // namespace qen::net
