// The windows of the dialog road: Qt's message box, input prompt and file dialogs, and
// modal dialogs. They register with the road when the program starts; a program linked
// without this file (a tool on Qt Core alone) shows none.
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QTreeView>
#include <QWindow>

#include <algorithm>
#include <vector>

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

// The title's width in a title bar's (larger, often bold) font, and the room of the bar's
// icon and buttons.
int MessageBoxLeastWidth(const QFontMetrics& metrics, const QString& title) {
  return metrics.horizontalAdvance(title) * 5 / 4 + 160;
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
  // As wide as the title needs beside the buttons of a title bar at least: the window
  // manager cuts the title of a box about a short text ("Done.") otherwise.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(MessageBoxLeastWidth(box.fontMetrics(), title), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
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

// Large enough for the columns' captions and long names, and for the title beside a title
// bar's buttons; never larger than the screen it opens on.
void FitFileDialog(QFileDialog& dialog) {
  QSize size(std::max(820, MessageBoxLeastWidth(dialog.fontMetrics(), dialog.windowTitle())), 500);
  if (const QScreen* screen = dialog.screen()) size = size.boundedTo(screen->availableSize());
  dialog.resize(size.expandedTo(dialog.size()));
  // The name column takes what the others leave, so a long name shows whole.
  if (auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
    QHeaderView* header = tree->header();
    header->setStretchLastSection(false);
    for (int i = 1; i < header->count(); ++i) header->setSectionResizeMode(i, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
  }
}

std::optional<QStringList> ShowOpenFile(const QString& title, const QString& filter, const QString& defaultName,
                                        bool multiSelect) {
  QFileDialog dlg(DialogParent(), title);
  dlg.setNameFilters(ToQtFilters(filter));
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.setFileMode(multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  if (!defaultName.isEmpty()) dlg.selectFile(defaultName);
  FitFileDialog(dlg);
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
  FitFileDialog(dlg);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
  return dlg.selectedFiles().front();
}

// The dialogs inside RunModal now, the last one on top.
std::vector<QPointer<QDialog>>& Running() {
  static std::vector<QPointer<QDialog>> running;
  return running;
}

// While a dialog of no parent window runs, its window is transient for the window it was
// opened from; afterwards it is as before (a shared dialog is opened from other windows
// another time, and two windows must never be each other's parent).
class KeptAbove {
 public:
  explicit KeptAbove(QDialog& dialog) : dialog_(&dialog) {
    QWidget* opener = nullptr;
    for (auto it = Running().rbegin(); it != Running().rend() && !opener; ++it)
      if (*it && it->data() != &dialog) opener = it->data();
    if (!opener) opener = DialogParent();
    Running().emplace_back(&dialog);
    if (dialog.parentWidget() || !opener || opener->window() == &dialog) return;
    QWindow* above = opener->window()->windowHandle();
    if (!above) return;
    dialog.winId();  // the dialog's own window, made now when it was never shown
    QWindow* own = dialog.windowHandle();
    if (!own) return;
    for (QWindow* w = above; w; w = w->transientParent())
      if (w == own) return;
    before_ = own->transientParent();
    own->setTransientParent(above);
    set_ = above;
  }
  ~KeptAbove() {
    // This run's own entry (the last of the dialog's), and those of dialogs gone since.
    auto& running = Running();
    for (auto it = running.end(); it != running.begin();) {
      --it;
      if (*it && it->data() == dialog_.data()) {
        running.erase(it);
        break;
      }
    }
    running.erase(std::remove_if(running.begin(), running.end(), [](const QPointer<QDialog>& d) { return d.isNull(); }),
                  running.end());
    if (dialog_ && set_ && dialog_->windowHandle() && dialog_->windowHandle()->transientParent() == set_)
      dialog_->windowHandle()->setTransientParent(before_);
  }
  KeptAbove(const KeptAbove&) = delete;
  KeptAbove& operator=(const KeptAbove&) = delete;

 private:
  QPointer<QDialog> dialog_;
  QPointer<QWindow> set_, before_;
};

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
  const dialogs_windows_detail::KeptAbove above(dialog);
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
