// Message boxes, input prompts, open/save file dialogs and modal dialogs.
//
// Every window that asks the user something goes through these functions. With a
// ScriptedAnswers object alive (tests), nothing is shown: each call takes the next
// scripted answer, in order, and is written to the script's log. Without one, the real
// Qt dialog runs. With no QApplication (command-line tools) nothing can be shown: the
// call is written to stderr and answers as if cancelled (OK for a box with one button).
//
// Only the user-interface thread may call these.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QDialog;
class QWidget;

namespace platform::dialogs {

// Button results of MessageBox, as the program's message-box styles use them.
enum Button { kOk = 1, kCancel = 2, kAbort = 3, kRetry = 4, kIgnore = 5, kYes = 6, kNo = 7 };

enum class Kind { MessageBox, Prompt, OpenFile, SaveFile, Modal };

// One box, prompt or dialog that was asked for while a script was installed.
struct Shown {
  Kind kind;
  QString title;
  QString text;      // message text, prompt label, file filter, or the dialog's class name
  int style = 0;     // message-box style; for file dialogs 1 when several files may be chosen
  QString value;     // default value or file name offered
  bool answered = true;  // false when the script had no answer left
  bool onProgramThread = true;  // false when it was asked for on another thread
};

// One scripted answer. A message box takes `button`; a prompt and a file dialog take
// `text` (several files of a multi-select open dialog as `files`) unless `cancel`; a modal
// dialog gets `apply` called on it (to fill its fields) and returns `button` as its result.
struct Answer {
  int button = kOk;
  QString text;
  QStringList files;
  bool cancel = false;
  std::function<void(QDialog&)> apply;

  static Answer Press(int button);
  static Answer Text(const QString& text);
  static Answer Files(const QStringList& files);
  static Answer Cancel();
  static Answer Modal(int result, std::function<void(QDialog&)> apply = {});
};

// Installs itself for its lifetime (one at a time; a second one nests and restores the
// first when it ends). Not copyable.
class ScriptedAnswers {
 public:
  ScriptedAnswers();
  ~ScriptedAnswers();
  ScriptedAnswers(const ScriptedAnswers&) = delete;
  ScriptedAnswers& operator=(const ScriptedAnswers&) = delete;

  ScriptedAnswers& Add(Answer answer);
  const std::vector<Shown>& Log() const { return log_; }
  int Remaining() const { return static_cast<int>(answers_.size() - next_); }
  // Number of calls that found no scripted answer.
  int Unanswered() const;

  // Used by the dialog functions.
  static ScriptedAnswers* Active();
  std::optional<Answer> Take(Shown shown);

 private:
  std::vector<Answer> answers_;
  size_t next_ = 0;
  std::vector<Shown> log_;
  ScriptedAnswers* previous_ = nullptr;
};

// A message box with the program's style number: 0 OK, 1 OK/Cancel, 2 Abort/Retry/Ignore,
// 3 Yes/No/Cancel, 4 Yes/No, 5 Retry/Cancel; plus 16 critical, 32 question, 48 warning,
// 64 information; plus 256/512 for the second/third button as default. Returns a Button.
int MessageBox(const QString& title, const QString& text, int style);

// A one-line input prompt; nullopt when cancelled.
std::optional<QString> Prompt(const QString& title, const QString& label, const QString& defaultValue);

// File filters use the program's form "Description|pattern;pattern|Description|pattern".
// Open: the chosen files (one unless multiSelect); nullopt when cancelled.
std::optional<QStringList> OpenFile(const QString& title, const QString& filter,
                                    const QString& defaultName, bool multiSelect);
// Save: the chosen file; the dialog asks no overwrite question of its own (callers ask).
std::optional<QString> SaveFile(const QString& title, const QString& filter, const QString& defaultName);

// Runs a modal dialog (QDialog::exec) and returns its result. A dialog of no parent
// window is held above the window it was opened from (the dialog running when it was
// asked for, else the window the user works in) for as long as it runs: window managers
// keep such a window over its parent, and it no longer falls behind once a box it showed
// has closed.
int RunModal(QDialog& dialog);

// Qt's name-filter list for a filter of the program's form.
QStringList ToQtFilters(const QString& filter);

// The windows of the dialogs (dialogs_windows.cpp), which register themselves: a program
// linked without them shows no dialog, as one without a display.
struct WindowDialogs {
  bool (*canShow)();
  int (*messageBox)(const QString& title, const QString& text, int style);
  std::optional<QString> (*prompt)(const QString& title, const QString& label, const QString& defaultValue);
  std::optional<QStringList> (*openFile)(const QString& title, const QString& filter, const QString& defaultName,
                                         bool multiSelect);
  std::optional<QString> (*saveFile)(const QString& title, const QString& filter, const QString& defaultName);
};
void SetWindowDialogs(const WindowDialogs* windows);

namespace dialogs_detail {
// The buttons of a message-box style, in order, and the answer of a box not shown.
std::vector<int> ButtonsOfStyle(int style);
int DefaultAnswer(int style);
void ReportHeadless(const char* what, const QString& title, const QString& text);
}  // namespace dialogs_detail

// Parent for real dialogs (the main window registers itself); may be null.
void SetDialogParent(QWidget* parent);
// The parent of the next box or file dialog: the modal window the user works in, else the
// active window, else the one set above.
QWidget* DialogParent();

}  // namespace platform::dialogs
