// The windows of the dialog road: Qt's message box, input prompt and file dialogs, and
// modal dialogs. They register with the road when the program starts; a program linked
// without this file (a tool on Qt Core alone) shows none.
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "platform/dialogs/dialogs.h"

namespace platform::dialogs {

namespace dialogs_windows_detail {

QPointer<QWidget> g_parent;

bool CanShow() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

QMessageBox::StandardButton QtButton(int button) {
  switch (button) {
    case kCancel: return QMessageBox::Cancel;
    case kAbort: return QMessageBox::Abort;
    case kRetry: return QMessageBox::Retry;
    case kIgnore: return QMessageBox::Ignore;
    case kYes: return QMessageBox::Yes;
    case kNo: return QMessageBox::No;
    default: return QMessageBox::Ok;
  }
}

int ShowMessageBox(const QString& title, const QString& text, int style) {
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
  const std::vector<int> buttons = dialogs_detail::ButtonsOfStyle(style);
  for (int b : buttons) box.addButton(QtButton(b));
  const size_t def = (style & 0x300) >> 8;
  if (def < buttons.size()) box.setDefaultButton(QtButton(buttons[def]));
  box.exec();
  auto* clicked = box.clickedButton();
  for (int b : buttons)
    if (clicked && box.button(QtButton(b)) == clicked) return b;
  return dialogs_detail::DefaultAnswer(style);
}

std::optional<QString> ShowPrompt(const QString& title, const QString& label, const QString& defaultValue) {
  bool ok = false;
  QString value = QInputDialog::getText(DialogParent(), title, label, QLineEdit::Normal, defaultValue, &ok);
  if (!ok) return std::nullopt;
  return value;
}

std::optional<QStringList> ShowOpenFile(const QString& title, const QString& filter, const QString& defaultName,
                                        bool multiSelect) {
  QFileDialog dlg(DialogParent(), title);
  dlg.setNameFilters(ToQtFilters(filter));
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.setFileMode(multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  if (!defaultName.isEmpty()) dlg.selectFile(defaultName);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
  return dlg.selectedFiles();
}

std::optional<QString> ShowSaveFile(const QString& title, const QString& filter, const QString& defaultName) {
  QFileDialog dlg(DialogParent(), title);
  dlg.setNameFilters(ToQtFilters(filter));
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setFileMode(QFileDialog::AnyFile);
  dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (!defaultName.isEmpty()) dlg.selectFile(defaultName);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
  return dlg.selectedFiles().front();
}

const WindowDialogs kWindows{&CanShow, &ShowMessageBox, &ShowPrompt, &ShowOpenFile, &ShowSaveFile};
const bool kRegistered = (SetWindowDialogs(&kWindows), true);

}  // namespace dialogs_windows_detail

void SetDialogParent(QWidget* parent) { dialogs_windows_detail::g_parent = parent; }

QWidget* DialogParent() {
  // The window the user works in: a box over it must not bring the main window up over it.
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* active = QApplication::activeWindow()) return active;
  return dialogs_windows_detail::g_parent;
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
  if (!dialogs_windows_detail::CanShow()) {
    dialogs_detail::ReportHeadless("dialog", dialog.windowTitle(), QString::fromLatin1(dialog.metaObject()->className()));
    return QDialog::Rejected;
  }
  return dialog.exec();
}

}  // namespace platform::dialogs

// Named by the link of every program but a tool on Qt Core alone, so that this file (which
// nothing calls by name) is part of it.
extern "C" void qenplatform_dialogs_windows_linked() {}
