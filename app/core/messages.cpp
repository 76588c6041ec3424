// Message boxes, the log list and trace points.
#include "app/core/messages.h"

#include <QCoreApplication>

#include <cstdio>
#include <utility>

#include "app/core/hosts.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/core/conversions/number_text.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"

namespace qen {

namespace messages_detail {
// A function-local static, built on first use and returned by reference: BeforeMessageBoxes swaps
// its content and ShowMessageBox runs it.
std::function<void()>& BeforeBoxes() {
  static std::function<void()> before;
  return before;
}
}  // namespace messages_detail

// With A alive and B created inside it, B's outer_ holds A's function and B's destructor puts it
// back. This works only when the objects end in reverse order of creation.
BeforeMessageBoxes::BeforeMessageBoxes(std::function<void()> before)
    : outer_(std::exchange(messages_detail::BeforeBoxes(), std::move(before))) {}

BeforeMessageBoxes::~BeforeMessageBoxes() { messages_detail::BeforeBoxes() = std::move(outer_); }

int ShowMessageBox(const QString& text, int style) {
  // The comparison is exact. Style 64 combined with buttons, such as 64 | 4 = 68, still shows a
  // box, because the caller needs the answer.
  if (style == kMbInformation) {
    DatabaseHost* db = GetDatabaseHost();
    if (db && !db->NoDatabaseOpen() && ccTextToNumber(ParGet(db->HeadProps(), "nomessages")) == 1) {
      LogMessage(text, QStringLiteral("msg"));
      return kIdOk;
    }
  }
  // Runs a copy, so a call that replaces the registered function cannot destroy the one being run.
  if (const std::function<void()> before = messages_detail::BeforeBoxes()) before();
  return platform::dialogs::MessageBox(ProgramTitle(), text, style);
}

int ShowMessageBox(std::string_view text, int style) {
  return ShowMessageBox(platform::codepage::Current().ToQString(text), style);
}

void LogMessage(const QString& text, QString& kind) {
  const QString lower = kind.toLower();
  // The drop ignores case, while the tests for "msg" below are exact: "MSG" is added as a line but
  // does not bring the window up.
  if (lower == QLatin1String("debug")) return;
  if (lower == QLatin1String("error")) kind = QStringLiteral("Error");
  LogHost* host = GetLogHost();
  if (!host) {
    // No window to show it in (tools, tests): errors and messages still reach a reader.
    if (kind == QLatin1String("Error") || kind == QLatin1String("msg"))
      std::fprintf(stderr, "[%s] %s\n", kind.toLocal8Bit().constData(), platform::codepage::ToTerminal(text).c_str());
    return;
  }
  try {
    host->AddLine(text, kind);
    if (kind == QLatin1String("Error") || (kind == QLatin1String("msg") && !host->IsShown())) host->Show();
  } catch (...) {
    // The log must never take the caller down; the line is lost.
  }
}

void LogMessage(const QString& text, const QString& kind) {
  // The named copy selects the overload with the changeable kind; passing `kind` itself would call
  // this function again without end.
  QString k = kind;
  LogMessage(text, k);
}

std::function<void(const std::string&)>& BusyTextHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

void ShowBusyText(const std::string& text) {
  if (BusyTextHook()) BusyTextHook()(text);
  else LogMessage(QString::fromStdString(text), QStringLiteral("debug"));
  // Pending events run before this returns, so their handlers may change state that the caller is
  // working on. Without an application object there is nothing to run.
  if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}

void TraceLog(int kind, const QString& text) {
  if (kind != 2) return;
  LogHost* host = GetLogHost();
  if (!host) {
    std::fprintf(stderr, "[Error] %s\n", platform::codepage::ToTerminal(text).c_str());
    return;
  }
  try {
    host->AddLine(text, QStringLiteral("Error"));
    if (!host->IsShown()) host->Show();
  } catch (...) {
  }
}

}  // namespace qen
