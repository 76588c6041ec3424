/*
 * Runs modal dialogs that are set up by a text change in a hidden box, and reduces their endings
 * to one mark on the cancel button. ActTextTrigger stores the mode, changes the text so that Init
 * runs, shows the dialog, and lets Dismissed supply the OK or cancel code if no button ran it. The
 * flag finishedByButton_ keeps that code from running twice. The remaining functions place
 * windows, mostly in twips, and move the focus.
 */
#include "app/commands/dialog_protocol.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QScreen>
#include <QVariant>

#include "app/commands/commands_hosts.h"
#include "app/commands/dialog_state.h"
#include "app/core/messages.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/units.h"

namespace qen {

QString TagOf(const QObject* object) {
  return object == nullptr ? QString() : object->property("Tag").toString();
}

void SetTag(QObject* object, const QString& tag) {
  if (object != nullptr) object->setProperty("Tag", tag);
}

void SetTwipsGeometry(QWidget* widget, int left, int top, int width, int height) {
  if (widget == nullptr) return;
  widget->setGeometry(ui::twipsRect(left, top, std::max(width, 0), std::max(height, 0)));
}

QRect TwipsGeometry(const QWidget* widget) {
  const QRect r = widget->geometry();
  return {ui::pixelsToTwipsX(r.x()), ui::pixelsToTwipsY(r.y()), ui::pixelsToTwipsX(r.width()),
          ui::pixelsToTwipsY(r.height())};
}

QSize ClientTwips(const QWidget* widget) {
  return {ui::pixelsToTwipsX(widget->width()), ui::pixelsToTwipsY(widget->height())};
}

ProtocolDialog::ProtocolDialog(QWidget* parent) : QDialog(parent), actText_(new ui::TextBox(this)) {
  actText_->setObjectName(QStringLiteral("actText"));
  actText_->hide();
  // Only the box's text and its change count, never its look: a box that shows nothing lays
  // out no glyphs for each fresh token (a token's layout cost as much as the dialog's set-up).
  actText_->setEchoMode(QLineEdit::NoEcho);
  // The flag is cleared before Init runs, so a dialog used a second time starts unanswered, while
  // a Finish called from within Init still counts.
  actText_->onChange = [this] {
    finishedByButton_ = false;
    Init();
  };
}

ProtocolDialog::~ProtocolDialog() = default;

QString ProtocolDialog::Mode() const { return TagOf(actText_); }
void ProtocolDialog::SetMode(const QString& mode) { SetTag(actText_, mode); }

QString ProtocolDialog::CancelMark() const { return TagOf(findChild<QObject*>(QStringLiteral("CancelButt"))); }

// The mark lives on the child itself, so a dialog needs a CancelButt child for ActTextTrigger to
// report a cancel.
void ProtocolDialog::SetCancelMark(const QString& mark) {
  if (QObject* button = findChild<QObject*>(QStringLiteral("CancelButt"))) SetTag(button, mark);
}

void ProtocolDialog::Trigger() { actText_->setText(MakeStartToken(actText_->text())); }

void ProtocolDialog::Dismissed(int result) {
  if (finishedByButton_) return;
  if (result == QDialog::Accepted)
    OkClick();
  else
    CancelClick();
  // Set here too, in case an overriding OkClick or CancelClick returned without calling Finish.
  finishedByButton_ = true;
}

void ProtocolDialog::CancelClick() {
  SetCancelMark(QStringLiteral("1"));
  Finish(false);
}

// The flag is set before done() ends the modal loop, so the Dismissed call that follows finds the
// answer already handled. A dialog that is not on screen only has its result stored.
void ProtocolDialog::Finish(bool accepted) {
  finishedByButton_ = true;
  setResult(accepted ? QDialog::Accepted : QDialog::Rejected);
  if (isVisible()) done(result());
}

// A close asked for while the dialog is up (the close box) is refused and counts as
// Cancel; the program closes a dialog by deleting it.
void ProtocolDialog::closeEvent(QCloseEvent* event) {
  if (!closing_) {
    event->ignore();
    CancelClick();
    return;
  }
  QDialog::closeEvent(event);
}

// Replaces QDialog's own reject, which would hide the dialog without setting the cancel mark.
// Finish ends the show through done(), so this does not call itself again.
void ProtocolDialog::reject() { CancelClick(); }

// The time is read once, so a repeated pass differs only by its random part. At 10:00:05.000 with
// a random 0.5 the token is "36005" + "0.5" + "5", that is "360050.55".
QString MakeStartToken(const QString& previous) {
  const QTime now = QTime::currentTime();
  const double seconds = now.msecsSinceStartOfDay() / 1000.0;
  QString token;
  do {
    token = QString::number(static_cast<float>(seconds)) +
            QString::number(static_cast<float>(QRandomGenerator::global()->generateDouble())) +
            QString::number(now.second());
  } while (token == previous);
  return token;
}

int ActTextTrigger(QPointer<ProtocolDialog> dialog, const QString& mode) {
  if (dialog.isNull()) return QDialog::Rejected;
  // The mode goes in first because Init, run by the trigger, reads it from the Tag.
  dialog->SetMode(mode);
  dialog->Trigger();
  // Init and the modal loop can both lead to the dialog's deletion, so the pointer is tested again
  // after each.
  if (dialog.isNull()) return QDialog::Rejected;
  const int result = platform::dialogs::RunModal(*dialog);
  if (dialog.isNull()) return QDialog::Rejected;
  dialog->Dismissed(result);
  // The answer comes from the cancel mark, not from RunModal's result, because the OK or cancel
  // code has the last word.
  return dialog->Cancelled() ? QDialog::Rejected : QDialog::Accepted;
}

bool ShowFormModal(QPointer<ProtocolDialog> dialog, int16_t mode) {
  if (dialog.isNull()) return false;
  // Asked before the set-up: setting up a dialog that is on screen would rebuild the page
  // under the user and hand the outer caller a half-changed dialog.
  if (dialog->isVisible()) {
    QApplication::beep();
    ShowMessageBox(QStringLiteral("12 Options form already showed."), kMbWarning);
    return false;
  }
  // The answer is dropped: true means only that the dialog was not already on screen, and a caller
  // reads the cancel mark to learn how it ended.
  ActTextTrigger(dialog, QString::number(mode));
  return true;
}

// Beside the editor, a window too tall for the space below lines up its bottom edge with the
// editor's. With the editor at (1000, 5000) sized 5000 x 2000, a 4000 x 4000 window and a 15000 x
// 7500 screen, y = 5000 would end at 9000, so y becomes 3000 and x stays 6000. A window too wide
// moves left and may cover the editor.
QPoint PlaceDialogPosition(bool editorShown, const QRect& editor, const QSize& window, const QSize& screen) {
  if (!editorShown) return {(screen.width() - window.width()) / 2, (screen.height() - window.height()) / 2};
  int x = editor.x() + editor.width();
  int y = editor.y();
  if (y + window.height() > screen.height()) y = editor.y() + editor.height() - window.height();
  if (x + window.width() > screen.width()) x = screen.width() - window.width();
  return {x, y};
}

QSize ScreenTwips() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect r = screen != nullptr ? screen->geometry() : QRect(0, 0, 1280, 1024);
  return {ui::pixelsToTwipsX(r.width()), ui::pixelsToTwipsY(r.height())};
}

QWidget* FindShownWindow(const char* name) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
  const QString wanted = QString::fromLatin1(name);
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible()) continue;
    // Drops the namespace: "qen::CodeForm" becomes "CodeForm". Without a colon lastIndexOf gives
    // -1 and the whole name stays.
    QString cls = QString::fromLatin1(w->metaObject()->className());
    cls = cls.mid(cls.lastIndexOf(QLatin1Char(':')) + 1);
    if (w->objectName() == wanted || cls == wanted) return w;
  }
  return nullptr;
}

// Measures the outer frame with title bar and borders, unlike TwipsGeometry, since windows are
// placed by their frames.
static QRect FrameTwips(const QWidget* w) {
  const QRect r = w->frameGeometry();
  return {ui::pixelsToTwipsX(r.x()), ui::pixelsToTwipsY(r.y()), ui::pixelsToTwipsX(r.width()),
          ui::pixelsToTwipsY(r.height())};
}

void PlaceDialog(QWidget* window) {
  if (window == nullptr) return;
  const QWidget* editor = FindShownWindow("CodeForm");
  const QRect own = FrameTwips(window);
  const QPoint at = PlaceDialogPosition(editor != nullptr, editor ? FrameTwips(editor) : QRect(), own.size(), ScreenTwips());
  window->move(ui::twipsToPixelsX(at.x()), ui::twipsToPixelsY(at.y()));
}

// Works in pixels throughout, as both frames and move() use them. Without a main window the
// position stays as it is.
void CenterOnMainWindow(QWidget* window) {
  QWidget* main = CHosts().mainWindow ? CHosts().mainWindow() : nullptr;
  if (window == nullptr || main == nullptr) return;
  const QRect m = main->frameGeometry();
  const QRect w = window->frameGeometry();
  window->move(m.x() + (m.width() - w.width()) / 2, m.y() + (m.height() - w.height()) / 2);
}

void SafeSetFocus(QWidget* control) {
  if (Dialogs().gSuppressFocus || control == nullptr) return;
  if (control->isVisible() && control->isEnabled()) control->setFocus();
}

}  // namespace qen
