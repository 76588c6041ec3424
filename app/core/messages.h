// Messages to the user and the program's log.
//
// ShowMessageBox shows a box with the program's title (through platform/dialogs, so tests
// script the answers). An information box (style 64) is only logged while the open
// database asks for quiet (head property "nomessages" = 1). LogMessage writes into the
// communications window's log list (LogHost); TraceLog is the trace point, of which only
// error lines (kind 2) reach the user.
#pragma once

#include <QString>

#include <functional>
#include <string>

namespace qen {

// Message-box styles and results.
enum MessageStyle : int {
  kMbOk = 0, kMbOkCancel = 1, kMbYesNoCancel = 3, kMbYesNo = 4,
  kMbCritical = 16, kMbQuestion = 32, kMbWarning = 48, kMbInformation = 64,
  kMbDefaultButton2 = 256,  // the second button answers Enter
};
enum MessageResult : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

int ShowMessageBox(const QString& text, int style = 0);
// While one lives, `before` runs ahead of every message box shown (nested ones restore the
// outer on their end): a window covered for a long run uncovers what a box speaks of.
class BeforeMessageBoxes {
 public:
  explicit BeforeMessageBoxes(std::function<void()> before);
  ~BeforeMessageBoxes();
  BeforeMessageBoxes(const BeforeMessageBoxes&) = delete;
  BeforeMessageBoxes& operator=(const BeforeMessageBoxes&) = delete;

 private:
  std::function<void()> outer_;
};
// A text in the current code page (stored data, engine messages).
int ShowMessageBox(std::string_view text, int style = 0);
inline int ShowMessageBox(const char* text, int style = 0) { return ShowMessageBox(std::string_view(text), style); }

// Adds a log line. "debug" lines are dropped; "error" becomes "Error" (also in the
// caller's variable). The window comes up for "Error", and for "msg" when it is hidden.
void LogMessage(const QString& text, QString& kind);
void LogMessage(const QString& text, const QString& kind);

// Kind 2 adds an "Error" line and shows the window; other kinds leave no trace.
void TraceLog(int kind, const QString& text);

// A busy text (database text) while a long job runs, with the pending window events run.
void ShowBusyText(const std::string& text);
// Where busy texts go: the main window registers its caption and the start window's
// loading line; tests collect them. Empty: they go to the debug log.
std::function<void(const std::string&)>& BusyTextHook();

}  // namespace qen
