// Dialog road with scripted answers for tests. The windows themselves live in
// dialogs_windows.cpp and register here: a program linked without them (a tool on Qt Core
// alone) answers every call as a program without a display does.
#include "platform/dialogs/dialogs.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

#include "platform/codepage/codepage.h"

namespace platform::dialogs {

namespace dialogs_detail {

ScriptedAnswers* g_active = nullptr;
const WindowDialogs* g_windows = nullptr;

bool CanShow() { return g_windows != nullptr && g_windows->canShow(); }

void ReportHeadless(const char* what, const QString& title, const QString& text) {
  // In the terminal's character set, as the tools print every text.
  std::fprintf(stderr, "[%s] %s: %s\n", what, platform::codepage::ToTerminal(title).c_str(),
               platform::codepage::ToTerminal(text).c_str());
}

std::vector<int> ButtonsOfStyle(int style) {
  switch (style & 0xF) {
    case 1: return {kOk, kCancel};
    case 2: return {kAbort, kRetry, kIgnore};
    case 3: return {kYes, kNo, kCancel};
    case 4: return {kYes, kNo};
    case 5: return {kRetry, kCancel};
    default: return {kOk};
  }
}

// The answer of a box that could not be shown: cancel when the box offers it, else the
// "no"-like button, else the only button.
int DefaultAnswer(int style) {
  const std::vector<int> buttons = ButtonsOfStyle(style);
  for (int b : buttons)
    if (b == kCancel) return kCancel;
  for (int b : buttons)
    if (b == kNo || b == kAbort) return b;
  return buttons.front();
}

}  // namespace dialogs_detail

void SetWindowDialogs(const WindowDialogs* windows) { dialogs_detail::g_windows = windows; }

Answer Answer::Press(int button) {
  Answer a;
  a.button = button;
  return a;
}
Answer Answer::PressLooking(int button, std::function<void()> look) {
  Answer a = Press(button);
  a.look = std::move(look);
  return a;
}
Answer Answer::Text(const QString& text) {
  Answer a;
  a.text = text;
  return a;
}
Answer Answer::Files(const QStringList& files) {
  Answer a;
  a.files = files;
  if (!files.isEmpty()) a.text = files.front();
  return a;
}
Answer Answer::Cancel() {
  Answer a;
  a.cancel = true;
  a.button = kCancel;
  return a;
}
Answer Answer::Modal(int result, std::function<void(QDialog&)> apply) {
  Answer a;
  a.button = result;
  a.apply = std::move(apply);
  return a;
}

ScriptedAnswers::ScriptedAnswers() : previous_(dialogs_detail::g_active) { dialogs_detail::g_active = this; }
ScriptedAnswers::~ScriptedAnswers() { dialogs_detail::g_active = previous_; }

ScriptedAnswers& ScriptedAnswers::Add(Answer answer) {
  answers_.push_back(std::move(answer));
  return *this;
}

int ScriptedAnswers::Unanswered() const {
  int n = 0;
  for (const auto& s : log_)
    if (!s.answered) ++n;
  return n;
}

ScriptedAnswers* ScriptedAnswers::Active() { return dialogs_detail::g_active; }

std::optional<Answer> ScriptedAnswers::Take(Shown shown) {
  shown.answered = next_ < answers_.size();
  QCoreApplication* app = QCoreApplication::instance();
  shown.onProgramThread = app == nullptr || QThread::currentThread() == app->thread();
  log_.push_back(shown);
  if (!shown.answered) return std::nullopt;
  return answers_[next_++];
}

int MessageBox(const QString& title, const QString& text, int style) {
  // The store's network threads ask too (its warnings, the lock question). Boxes, and the
  // test script, live on the program's thread: the asking thread waits there for the answer.
  QCoreApplication* app = QCoreApplication::instance();
  if (app != nullptr && QThread::currentThread() != app->thread()) {
    int answer = dialogs_detail::DefaultAnswer(style);
    QMetaObject::invokeMethod(
        app, [&] { answer = MessageBox(title, text, style); }, Qt::BlockingQueuedConnection);
    return answer;
  }
  if (auto* script = ScriptedAnswers::Active()) {
    auto a = script->Take({Kind::MessageBox, title, text, style, {}, true});
    if (a && a->look) a->look();
    return a ? a->button : dialogs_detail::DefaultAnswer(style);
  }
  if (!dialogs_detail::CanShow()) {
    dialogs_detail::ReportHeadless("message", title, text);
    return dialogs_detail::DefaultAnswer(style);
  }
  return dialogs_detail::g_windows->messageBox(title, text, style);
}

std::optional<QString> Prompt(const QString& title, const QString& label, const QString& defaultValue) {
  if (auto* script = ScriptedAnswers::Active()) {
    auto a = script->Take({Kind::Prompt, title, label, 0, defaultValue, true});
    if (!a || a->cancel) return std::nullopt;
    return a->text;
  }
  if (!dialogs_detail::CanShow()) {
    dialogs_detail::ReportHeadless("prompt", title, label);
    return std::nullopt;
  }
  return dialogs_detail::g_windows->prompt(title, label, defaultValue);
}

QStringList ToQtFilters(const QString& filter) {
  QStringList parts = filter.split(QLatin1Char('|'));
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    patterns = patterns.simplified();
    // Captions written for other systems often name their patterns already ("Database
    // Files (*.qen)"); naming them twice reads as a fault, so such a caption loses its own.
    QString caption = parts[i];
    for (const QString& named : {QStringLiteral("(%1)").arg(parts[i + 1]), QStringLiteral("(%1)").arg(patterns)})
      caption.remove(named);
    out << QStringLiteral("%1 (%2)").arg(caption.simplified(), patterns);
  }
  return out;
}

std::optional<QStringList> OpenFile(const QString& title, const QString& filter, const QString& defaultName,
                                    bool multiSelect) {
  if (auto* script = ScriptedAnswers::Active()) {
    auto a = script->Take({Kind::OpenFile, title, filter, multiSelect ? 1 : 0, defaultName, true});
    if (!a || a->cancel) return std::nullopt;
    return a->files.isEmpty() ? QStringList{a->text} : a->files;
  }
  if (!dialogs_detail::CanShow()) {
    dialogs_detail::ReportHeadless("open file", title, filter);
    return std::nullopt;
  }
  return dialogs_detail::g_windows->openFile(title, filter, defaultName, multiSelect);
}

std::optional<QString> SaveFile(const QString& title, const QString& filter, const QString& defaultName) {
  if (auto* script = ScriptedAnswers::Active()) {
    auto a = script->Take({Kind::SaveFile, title, filter, 0, defaultName, true});
    if (!a || a->cancel) return std::nullopt;
    return a->text;
  }
  if (!dialogs_detail::CanShow()) {
    dialogs_detail::ReportHeadless("save file", title, filter);
    return std::nullopt;
  }
  return dialogs_detail::g_windows->saveFile(title, filter, defaultName);
}

}  // namespace platform::dialogs
