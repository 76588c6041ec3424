// Dialog road with scripted answers for tests.
#include "platform/dialogs/dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>

#include <cstdio>

namespace platform::dialogs {

namespace dialogs_detail {

ScriptedAnswers* g_active = nullptr;
QPointer<QWidget> g_parent;

bool CanShow() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

void ReportHeadless(const char* what, const QString& title, const QString& text) {
  std::fprintf(stderr, "[%s] %s: %s\n", what, title.toLocal8Bit().constData(), text.toLocal8Bit().constData());
}

struct ButtonSpec {
  QMessageBox::StandardButton qt;
  int result;
};

std::vector<ButtonSpec> ButtonsOfStyle(int style) {
  switch (style & 0xF) {
    case 1: return {{QMessageBox::Ok, kOk}, {QMessageBox::Cancel, kCancel}};
    case 2: return {{QMessageBox::Abort, kAbort}, {QMessageBox::Retry, kRetry}, {QMessageBox::Ignore, kIgnore}};
    case 3: return {{QMessageBox::Yes, kYes}, {QMessageBox::No, kNo}, {QMessageBox::Cancel, kCancel}};
    case 4: return {{QMessageBox::Yes, kYes}, {QMessageBox::No, kNo}};
    case 5: return {{QMessageBox::Retry, kRetry}, {QMessageBox::Cancel, kCancel}};
    default: return {{QMessageBox::Ok, kOk}};
  }
}

// The answer of a box that could not be shown: cancel when the box offers it, else the
// "no"-like button, else the only button.
int DefaultAnswer(int style) {
  auto buttons = ButtonsOfStyle(style);
  for (const auto& b : buttons)
    if (b.result == kCancel) return kCancel;
  for (const auto& b : buttons)
    if (b.result == kNo || b.result == kAbort) return b.result;
  return buttons.front().result;
}

}  // namespace dialogs_detail

Answer Answer::Press(int button) {
  Answer a;
  a.button = button;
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

void SetDialogParent(QWidget* parent) { dialogs_detail::g_parent = parent; }

QWidget* DialogParent() {
  // The window the user works in: a box over it must not bring the main window up over it.
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* active = QApplication::activeWindow()) return active;
  return dialogs_detail::g_parent;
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
    return a ? a->button : dialogs_detail::DefaultAnswer(style);
  }
  if (!dialogs_detail::CanShow()) {
    dialogs_detail::ReportHeadless("message", title, text);
    return dialogs_detail::DefaultAnswer(style);
  }
  QMessageBox box(DialogParent());
  box.setWindowTitle(title);
  box.setText(text);
  switch (style & 0x70) {
    case 16: box.setIcon(QMessageBox::Critical); break;
    case 32: box.setIcon(QMessageBox::Question); break;
    case 48: box.setIcon(QMessageBox::Warning); break;
    case 64: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
  }
  auto buttons = dialogs_detail::ButtonsOfStyle(style);
  for (const auto& b : buttons) box.addButton(b.qt);
  size_t def = (style & 0x300) >> 8;
  if (def < buttons.size()) box.setDefaultButton(buttons[def].qt);
  box.exec();
  auto* clicked = box.clickedButton();
  for (const auto& b : buttons)
    if (clicked && box.button(b.qt) == clicked) return b.result;
  return dialogs_detail::DefaultAnswer(style);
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
  bool ok = false;
  QString value = QInputDialog::getText(DialogParent(), title, label, QLineEdit::Normal, defaultValue, &ok);
  if (!ok) return std::nullopt;
  return value;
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
  QFileDialog dlg(DialogParent(), title);
  dlg.setNameFilters(ToQtFilters(filter));
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.setFileMode(multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  if (!defaultName.isEmpty()) dlg.selectFile(defaultName);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
  return dlg.selectedFiles();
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
  QFileDialog dlg(DialogParent(), title);
  dlg.setNameFilters(ToQtFilters(filter));
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setFileMode(QFileDialog::AnyFile);
  dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (!defaultName.isEmpty()) dlg.selectFile(defaultName);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
  return dlg.selectedFiles().front();
}

int RunModal(QDialog& dialog) {
  if (auto* script = ScriptedAnswers::Active()) {
    auto a = script->Take({Kind::Modal, dialog.windowTitle(), QString::fromLatin1(dialog.metaObject()->className()),
                           0, {}, true});
    if (!a) return QDialog::Rejected;
    // The answer may end the dialog's owner, and the dialog with it, as a real parent
    // can die while exec runs.
    QPointer<QDialog> alive(&dialog);
    if (a->apply) a->apply(dialog);
    if (alive) dialog.setResult(a->button);
    return alive ? a->button : static_cast<int>(QDialog::Rejected);
  }
  if (!dialogs_detail::CanShow()) {
    dialogs_detail::ReportHeadless("dialog", dialog.windowTitle(), QString::fromLatin1(dialog.metaObject()->className()));
    return QDialog::Rejected;
  }
  return dialog.exec();
}

}  // namespace platform::dialogs
