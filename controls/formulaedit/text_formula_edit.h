// TextFormulaEdit: a one-box editor for texts with bracketed references ("[name]",
// "[name^format]"). While the user types it keeps every complete innermost reference
// marked: the bracket and name blue, a "^" and the format after it black, both with the
// reference attribute (kReferenceProperty) on; all other text is black with it off.
// Only pictures and rich content never enter the box: pasted or dropped content arrives
// as plain text.
//
// Hosts use it like a text box: Text, SelText, SelStart, SelLength, Enabled, and the
// events of the inner box. Line breaks in Text and SelText are CR LF; positions count a
// line break as one character. Event arguments are passed by reference, so a host that
// changes one changes it for the box (KeyAscii 0 keeps a character out).
#pragma once

#include <QString>
#include <QTextFormat>
#include <QWidget>

class QLineEdit;
class QTextEdit;

namespace qen::quillet {

class FormulaRichText;

class TextFormulaEdit : public QWidget {
  Q_OBJECT

 public:
  // The Boolean character property that marks reference text.
  static constexpr int kReferenceProperty = QTextFormat::UserProperty + 24;

  explicit TextFormulaEdit(QWidget* parent = nullptr);

  QString Text() const;
  void setText(const QString& text);
  QString SelText() const;
  void setSelText(const QString& text);
  int SelStart() const;
  void setSelStart(int start);
  int SelLength() const;
  void setSelLength(int length);
  // Enables or disables the box and the control; hides QWidget::setEnabled so that a
  // host setting it through this class gets the property notice.
  bool Enabled() const;
  void setEnabled(bool enabled);

  // Marks the whole text again (references and plain text), keeping the selection.
  void RTHighLight();

  // The inner rich text box (for hosts that print or measure it, and for tests).
  QTextEdit* richText() const;

 signals:
  void Change();
  void KeyUp(int& KeyCode, int& Shift);
  void MouseDown(int& Button, int& Shift, float& x, float& y);
  void MouseUp(int& Button, int& Shift, float& x, float& y);
  void MouseMove(int& Button, int& Shift, float& x, float& y);
  void DblClick();  // declared for hosts that bind it; the box raises none
  void KeyPress(int& KeyAscii);
  void propertyChanged(const QString& name);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class FormulaRichText;
  void contentsChanged(int position, int removed, int added);
  void mark(int first, int last);

  QLineEdit* t_ = nullptr;
  FormulaRichText* rt_ = nullptr;
  QString remembered_;
  bool marking_ = false;
};

}  // namespace qen::quillet
