#include "app/commands/engine_commands.h"

#include <QApplication>
#include <QDesktopServices>
#include <QInputDialog>
#include <QLineEdit>
#include <QUrl>

#include "app/core/settings.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/scripts/action_text.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"

namespace qen {

std::optional<std::string> AskText(const std::string& prompt, const std::string& defaultText, bool password) {
  const platform::codepage::CodePage& page = platform::codepage::Current();
  const QString label = page.ToQString(prompt);
  const QString value = page.ToQString(defaultText);
  std::optional<QString> entry;
  if (platform::dialogs::ScriptedAnswers::Active() != nullptr || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    entry = platform::dialogs::Prompt(QString(), label, value);
  } else {
    bool ok = false;
    const QString text = QInputDialog::getText(nullptr, QString(), label,
                                               password ? QLineEdit::Password : QLineEdit::Normal, value, &ok);
    if (ok) entry = text;
  }
  if (!entry) return std::nullopt;
  return page.FromQString(*entry);
}

std::string MakeSimpleActionText(const std::string& action) { return BuildActionString(action, {"", "", ""}); }

void ShowNoDbView() {
  Eng().NoDatabaseOpen = true;
  Eng().CurrentUserIndex = -1;
}

void RegisterCommandsEngineHosts() {
  EngineHosts& hosts = Hosts();
  hosts.askPassword = [](const std::string& prompt) { return AskText(prompt, std::string(), true); };
  hosts.showNoDbView = &ShowNoDbView;
  hosts.makeSimpleActionText = &MakeSimpleActionText;
  hosts.showHelpTopic = [](const std::string& page) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(GetProgramFolder() + "help/" + QString::fromStdString(page)));
  };
}

}  // namespace qen
