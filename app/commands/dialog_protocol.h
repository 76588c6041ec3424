// How dialogs are started and answered. A caller writes the inputs into the dialog's Tags
// and fields, then ActTextTrigger writes the mode into the Tag of the hidden start box
// `actText` and a fresh start token into its text; the box's change handler runs the
// dialog's Init before the dialog is shown modally. When the dialog has hidden itself the
// caller reads the answers back through the dialog's readers and then deletes it.
//
// Cancel mark: the Tag of `CancelButt` is "1" after a cancel (button, Esc or the close
// box); anything else means confirmed. A dialog dismissed in any other way (a scripted
// answer without a button, no window system) counts as cancelled unless the answer was
// OK, in which case its OK code runs.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <string>

class QCloseEvent;
class QObject;
class QWidget;

namespace qen::ui {
class TextBox;
}

namespace qen {

// The Tag text property of any control or window.
QString TagOf(const QObject* object);
void SetTag(QObject* object, const QString& tag);

// Places a control at a rectangle given in twips, converting its edges (so neighbours that
// touch in twips touch in pixels).
void SetTwipsGeometry(QWidget* widget, int left, int top, int width, int height);
// A widget's rectangle in twips (left, top, width, height).
QRect TwipsGeometry(const QWidget* widget);
// The client width and height of a window in twips.
QSize ClientTwips(const QWidget* widget);

class ProtocolDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ProtocolDialog(QWidget* parent = nullptr);
  ~ProtocolDialog() override;

  ui::TextBox* actText() const { return actText_; }
  QString Mode() const;
  void SetMode(const QString& mode);
  // The cancel mark: the Tag of the child named CancelButt ("" when it has none).
  QString CancelMark() const;
  void SetCancelMark(const QString& mark);
  bool Cancelled() const { return CancelMark() == QLatin1String("1"); }

  // Writes a fresh start token into actText, which runs Init.
  void Trigger();
  // After a modal show that no button ended: OK's code for an accepting answer, else
  // the cancel path.
  void Dismissed(int result);

  // OK and Cancel as the buttons run them (tests and scripted answers click the buttons).
  virtual void OkClick() = 0;
  virtual void CancelClick();

 protected:
  // The dialog's set-up for the mode in actText's Tag.
  virtual void Init() = 0;
  // Ends the modal show; `byButton` records that OK or Cancel ended it.
  void Finish(bool accepted);
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  ui::TextBox* actText_;
  bool finishedByButton_ = false;
  bool closing_ = false;
};

// The standard start token: timer seconds, a random number and the second of the time.
// Only its freshness matters; it always differs from `previous`.
QString MakeStartToken(const QString& previous);

// Writes the mode and a start token (running the dialog's Init), then shows the dialog
// modally through the program's one dialog door. The dialog may be deleted while it runs
// (its parent died); the result is then QDialog::Rejected and the dialog pointer is null.
int ActTextTrigger(QPointer<ProtocolDialog> dialog, const QString& mode);

// ActTextTrigger for a shared dialog that may be on screen already. A dialog that is
// visible is neither set up again nor shown a second time: the user hears a beep and sees
// "12 Options form already showed.". Returns false then.
bool ShowFormModal(QPointer<ProtocolDialog> dialog, int16_t mode);

// Where a picker stands (twips): beside the formula editor when that is shown, otherwise
// centred on the screen. Pure, for the placement rule's table.
QPoint PlaceDialogPosition(bool editorShown, const QRect& editor, const QSize& window, const QSize& screen);
void PlaceDialog(QWidget* window);
// Centres a window over the main window (outer frame; no clamping to the screen).
void CenterOnMainWindow(QWidget* window);
// Gives a control the focus unless background actions run; never fails.
void SafeSetFocus(QWidget* control);
// The screen size in twips.
QSize ScreenTwips();

// A visible top-level window whose objectName (or class name without namespace) is the
// name; null when none shows.
QWidget* FindShownWindow(const char* name);

}  // namespace qen
