/*
 * Colours bracketed references in a text box while the user edits. Key and mouse events go to the
 * host's signals first and then to the inner box. A text change comes back through the document's
 * contentsChange signal into contentsChanged, which finds the range to recolour, hands it to mark
 * and then emits Change. remembered_ holds the text last handled, which tells text changes from
 * mere format changes, and marking_ shuts out the signals that mark itself causes.
 */
#include "controls/formulaedit/text_formula_edit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

#include "controls/formulaedit/reference_spans.h"
#include "platform/ui/keys.h"
#include "platform/ui/mouse.h"
#include "platform/ui/units.h"

namespace qen::quillet {

namespace text_formula_edit {

// Qt's selectedText separates paragraphs with U+2029, so both separators become "\n" first. The
// input must not hold CR LF already: "\r\n" would come out as "\r\r\n".
QString toCrLf(QString text) {
  text.replace(QChar::ParagraphSeparator, u'\n');
  text.replace(QChar::LineSeparator, u'\n');
  return text.replace(u'\n', QStringLiteral("\r\n"));
}

// The pairs go first; replacing single CRs first would turn one CR LF into two line breaks.
// "a\r\nb\rc" gives "a\nb\nc".
QString fromCrLf(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text.replace(u'\r', u'\n');
}

// Sets the reference property to false rather than leaving it out, because merging a format does
// not remove a property that the new format lacks.
QTextCharFormat plainFormat() {
  QTextCharFormat f;
  f.setForeground(QColor(0, 0, 0));
  f.setProperty(TextFormulaEdit::kReferenceProperty, false);
  return f;
}

QTextCharFormat referenceFormat(const QColor& colour) {
  QTextCharFormat f;
  f.setForeground(colour);
  f.setProperty(TextFormulaEdit::kReferenceProperty, true);
  return f;
}

enum MouseKind { kDown, kUp, kMove };

}  // namespace text_formula_edit

// RT: the rich text box all editing happens in. It hands its key and mouse events to the
// control first and takes only plain text from the clipboard and from drops.
class FormulaRichText : public QTextEdit {
 public:
  explicit FormulaRichText(TextFormulaEdit* owner) : QTextEdit(owner), owner_(owner) { setAcceptRichText(false); }

 protected:
  bool canInsertFromMimeData(const QMimeData* source) const override { return source->hasText(); }
  // Inserting at the cursor replaces the selection, and the inserted text reaches contentsChanged
  // like typed text.
  void insertFromMimeData(const QMimeData* source) override {
    if (source->hasText()) textCursor().insertText(source->text());
  }
  // Keys without text, such as the arrows, and Ctrl or Alt combinations skip KeyPress and go
  // straight to the box. For the others the host may alter the code: 'a' (97) changed to 65 enters
  // "A", and 0 drops the key.
  void keyPressEvent(QKeyEvent* e) override {
    const QString text = e->text();
    if (text.isEmpty() || (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) return QTextEdit::keyPressEvent(e);
    int keyAscii = text.at(0).unicode();
    const int typed = keyAscii;
    emit owner_->KeyPress(keyAscii);
    if (keyAscii == 0) return;
    if (keyAscii == typed) return QTextEdit::keyPressEvent(e);
    // The replacement event keeps the key, modifiers and repeat flag; only its text differs.
    QKeyEvent changed(e->type(), e->key(), e->modifiers(), QString(QChar(keyAscii)), e->isAutoRepeat());
    QTextEdit::keyPressEvent(&changed);
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    int keyCode = ui::virtualKeyFromEvent(*e);
    int shift = ui::shiftMask(e->modifiers());
    emit owner_->KeyUp(keyCode, shift);
    QTextEdit::keyReleaseEvent(e);
  }
  // The host hears of the press before QTextEdit moves the caret, so a directly connected handler
  // still reads the old SelStart.
  void mousePressEvent(QMouseEvent* e) override {
    forward(text_formula_edit::kDown, *e);
    QTextEdit::mousePressEvent(e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    forward(text_formula_edit::kUp, *e);
    QTextEdit::mouseReleaseEvent(e);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    forward(text_formula_edit::kMove, *e);
    QTextEdit::mouseMoveEvent(e);
  }

 private:
  void forward(int kind, const QMouseEvent& e) {
    const ui::MouseArgs args = ui::mouseArgs(e);
    int button = args.button;
    int shift = args.shift;
    float x = static_cast<float>(args.x);
    float y = static_cast<float>(args.y);
    if (kind == text_formula_edit::kDown) emit owner_->MouseDown(button, shift, x, y);
    else if (kind == text_formula_edit::kUp) emit owner_->MouseUp(button, shift, x, y);
    else emit owner_->MouseMove(button, shift, x, y);
  }
  TextFormulaEdit* owner_;
};

// The plain box is created first so that the rich text box is stacked above it. The signal is
// connected before the initial text is set, so that text already passes through contentsChanged
// and fills remembered_.
TextFormulaEdit::TextFormulaEdit(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TextFormulaEdit"));
  t_ = new QLineEdit(this);
  t_->setObjectName(QStringLiteral("T"));
  t_->setReadOnly(true);
  t_->setFocusPolicy(Qt::NoFocus);
  rt_ = new FormulaRichText(this);
  rt_->setObjectName(QStringLiteral("RT"));
  rt_->setFrameShape(QFrame::NoFrame);
  setFocusProxy(rt_);
  connect(rt_->document(), &QTextDocument::contentsChange, this,
          [this](int position, int removed, int added) { contentsChanged(position, removed, added); });
  rt_->setPlainText(QStringLiteral("RichTextBox1"));
}

QTextEdit* TextFormulaEdit::richText() const { return rt_; }

void TextFormulaEdit::resizeEvent(QResizeEvent*) {
  t_->setGeometry(0, 0, width(), height());
  // The rich text box lies 2 pixels inside, so the plain box's edge frames it.
  rt_->setGeometry(2, 2, std::max(0, width() - 4), std::max(0, height() - 4));
}

void TextFormulaEdit::contentsChanged(int position, int /*removed*/, int added) {
  if (marking_) return;
  const QString text = rt_->document()->toPlainText();
  // Format changes from elsewhere come through here as well; only text changes count.
  if (text == remembered_) return;
  // The edit is given as a range of the new text: one character typed at 5 gives 5 to 6, a
  // deletion at 5 gives 5 to 5. remembered_ must be updated before mark, which searches it, and
  // Change comes last so that the host finds the colours in place.
  const auto [first, last] = affectedRange(text, position, position + added);
  remembered_ = text;
  mark(first, last);
  emit Change();
}

void TextFormulaEdit::mark(int first, int last) {
  const int length = static_cast<int>(remembered_.size());
  first = std::clamp(first, 0, length);
  last = std::clamp(last, first, length);
  // The merges below raise contentsChange again; the flag keeps contentsChanged from starting
  // another marking inside this one.
  marking_ = true;
  QTextCursor c(rt_->document());
  // Joined to the edit that caused it, so one undo takes back the typing and its colours.
  c.joinPreviousEditBlock();
  // The range is reset to plain before the references are coloured, so a bracket that has lost its
  // partner turns black again.
  if (last > first) {
    c.setPosition(first);
    c.setPosition(last, QTextCursor::KeepAnchor);
    c.mergeCharFormat(text_formula_edit::plainFormat());
  }
  for (const ReferenceSpan& span : findReferences(remembered_, first, last)) {
    // A negative caret means the reference has no format part. "[ab]" at 0 is blue from 0 to 4;
    // "[ab^c]" has its caret at 3 and close at 5, so 0 to 3 is blue and 3 to 6, with the closing
    // bracket, is black.
    const int nameEnd = span.caret >= 0 ? span.caret : span.close + 1;
    c.setPosition(span.open);
    c.setPosition(nameEnd, QTextCursor::KeepAnchor);
    c.mergeCharFormat(text_formula_edit::referenceFormat(QColor(0, 0, 255)));
    if (span.caret >= 0) {
      c.setPosition(span.caret);
      c.setPosition(span.close + 1, QTextCursor::KeepAnchor);
      c.mergeCharFormat(text_formula_edit::referenceFormat(QColor(0, 0, 0)));
    }
  }
  c.endEditBlock();
  marking_ = false;
  // What the user types next is plain text.
  QTextCharFormat next = rt_->currentCharFormat();
  next.merge(text_formula_edit::plainFormat());
  rt_->setCurrentCharFormat(next);
}

// Refreshes remembered_ first because mark takes both its limits and its text from there. Change
// is not emitted, as the text stays the same.
void TextFormulaEdit::RTHighLight() {
  remembered_ = rt_->document()->toPlainText();
  mark(0, static_cast<int>(remembered_.size()));
}

QString TextFormulaEdit::Text() const { return text_formula_edit::toCrLf(rt_->toPlainText()); }

// The new text is marked through contentsChanged, so a Change it causes comes before
// propertyChanged. The property notice is sent even if the text was the same.
void TextFormulaEdit::setText(const QString& text) {
  rt_->setPlainText(text_formula_edit::fromCrLf(text));
  emit propertyChanged(QStringLiteral("Text"));
}

// Can be longer than SelLength: a selection of "a", a line break and "b" has SelLength 3 but gives
// 4 characters here.
QString TextFormulaEdit::SelText() const { return text_formula_edit::toCrLf(rt_->textCursor().selectedText()); }

// textCursor() returns a copy, but it edits the same document, so the cursor need not be set back.
// Without a selection the text goes in at the caret.
void TextFormulaEdit::setSelText(const QString& text) {
  rt_->textCursor().insertText(text_formula_edit::fromCrLf(text));
  emit propertyChanged(QStringLiteral("SelText"));
}

int TextFormulaEdit::SelStart() const { return rt_->textCursor().selectionStart(); }

// Drops the selection, so a host sets SelStart before SelLength. characterCount includes the final
// paragraph mark, hence the 1 taken off: "abc" counts 4 and its last position is 3.
void TextFormulaEdit::setSelStart(int start) {
  QTextCursor c = rt_->textCursor();
  c.setPosition(std::clamp(start, 0, static_cast<int>(rt_->document()->characterCount()) - 1));
  rt_->setTextCursor(c);
  emit propertyChanged(QStringLiteral("SelStart"));
}

int TextFormulaEdit::SelLength() const {
  const QTextCursor c = rt_->textCursor();
  return c.selectionEnd() - c.selectionStart();
}

// Keeps the start and moves the end, with a negative length taken as 0. In "abcdef" with start 4,
// a length of 10 ends at 6 and selects 2 characters.
void TextFormulaEdit::setSelLength(int length) {
  QTextCursor c = rt_->textCursor();
  const int start = c.selectionStart();
  const int end = std::clamp(start + std::max(0, length), 0, static_cast<int>(rt_->document()->characterCount()) - 1);
  c.setPosition(start);
  c.setPosition(end, QTextCursor::KeepAnchor);
  rt_->setTextCursor(c);
  emit propertyChanged(QStringLiteral("SelLength"));
}

// Reads the inner box, which Qt also reports as disabled while a parent widget is.
bool TextFormulaEdit::Enabled() const { return rt_->isEnabled(); }

void TextFormulaEdit::setEnabled(bool enabled) {
  rt_->setEnabled(enabled);
  QWidget::setEnabled(enabled);
  emit propertyChanged(QStringLiteral("Enabled"));
}

}  // namespace qen::quillet
