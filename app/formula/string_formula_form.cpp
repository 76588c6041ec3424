/*
 * Lets the user build a text formula out of a row of blocks, each either fixed text or a reference
 * to a form element. The string formula_ is the master copy: ReadText cuts it into blocks_, and
 * Arrange gives the blocks their places for the picture widget to paint and for SelectAt to
 * hit-test. Additions append to the string directly, while edits, moves and deletions change
 * blocks_ and call WriteBack, which rebuilds the string. Both ways end in sfTextUpdated, so blocks
 * and preview follow the string. EditStringFormula runs the dialog and returns the string if it
 * was accepted.
 */
#include "app/formula/string_formula_form.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>

#include "app/core/language_texts.h"
#include "app/core/text_helpers.h"
#include "app/core/conversions/number_text.h"
#include "app/formula/formula_form.h"
#include "app/formula/formula_host.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"

namespace qen {

namespace string_formula_form {

// Texts of the database are bytes in its code page.
QString Text(const std::string& text) { return platform::codepage::Current().ToQString(text); }
std::string Bytes(const QString& text) { return platform::codepage::B(text); }

// Strips spaces only, not tabs; a text of nothing but spaces gives an empty one.
std::string TrimBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A separator line with a caption, as the program's panels head their sections.
QLabel* SeparatorLabel(const QString& caption, QWidget* parent, int x, int y, int w) {
  auto* label = new QLabel(caption, parent);
  label->setGeometry(x, y, w, 18);
  label->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; border-bottom: 1px solid #6a7fa8; }"));
  return label;
}

}  // namespace string_formula_form


// Paints the owner's blocks and passes clicks back to it. It keeps no block data of its own, so
// the owner has to call update after a change of blocks or selection.
class StringFormulaPicture : public QWidget {
 public:
  StringFormulaPicture(StringForm* owner, QWidget* parent) : QWidget(parent), owner_(owner) {
    setObjectName(QStringLiteral("sfPic"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(236, 236, 236));
    setPalette(colours);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const auto& blocks = owner_->blocks_;
    for (size_t i = 0; i < blocks.size(); ++i) {
      const StringFormulaBlock& b = blocks[i];
      const QRect box(b.x, b.y, b.width, b.height);
      painter.fillRect(box, b.elementId == 0 ? QColor(255, 255, 255) : QColor(200, 200, 255));
      painter.setPen(Qt::black);
      // drawRect with a one-pixel pen reaches one pixel beyond the given width and height, hence
      // the −1 to stay inside the block.
      painter.drawRect(box.adjusted(0, 0, -1, -1));
      if (static_cast<int>(i) == owner_->selected_) {
        painter.setPen(QColor(0, 0, 255));
        painter.drawRect(box.adjusted(1, 1, -2, -2));
      }
      painter.setPen(palette().color(QPalette::WindowText));
      painter.drawText(box.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, string_formula_form::Text(owner_->DisplayText(i)));
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    owner_->SelectAt(event->position().toPoint().x(), event->position().toPoint().y());
  }

 private:
  StringForm* owner_;
};

StringForm::StringForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("StringForm"));
  setWindowTitle(txtGet(2100, 0));
  resize(480, 300);
  auto button = [this](const char* name, const QString& caption, int x, int y, int w) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(x, y, w, 25);
    // Buttons in a QDialog are auto-default unless told otherwise; with this off, Enter in the
    // dialog does not press one of them.
    b->setAutoDefault(false);
    return b;
  };
  string_formula_form::SeparatorLabel(txtGet(2101, 0), this, 8, 8, 464)->setObjectName(QStringLiteral("SepPic0"));
  sfPic_ = new StringFormulaPicture(this, this);
  sfPic_->setGeometry(8, 30, 464, 120);
  auto* addT = button("AddTButt", txtGet(2102, 0), 8, 156, 84);
  auto* addF = button("AddFButt", txtGet(2102, 1), 96, 156, 84);
  auto* edit = button("EditButt", txtGet(2102, 2), 184, 156, 70);
  auto* left = button("MoveButt0", txtGet(2102, 3), 258, 156, 70);
  auto* right = button("MoveButt1", txtGet(2102, 4), 332, 156, 70);
  auto* del = button("DelButt", txtGet(2102, 5), 406, 156, 66);
  string_formula_form::SeparatorLabel(txtGet(2101, 1), this, 8, 190, 464)->setObjectName(QStringLiteral("SepPic1"));
  preview_ = new QLineEdit(this);
  preview_->setObjectName(QStringLiteral("PreviewText"));
  preview_->setReadOnly(true);
  preview_->setGeometry(8, 212, 464, 24);
  auto* help = button("HelpButt", txtGet(5, 0), 8, 266, 84);
  auto* ok = button("OkButt", txtGet(3, 0), 300, 266, 84);
  auto* cancel = button("CancelButt", txtGet(4, 0), 388, 266, 84);
  help->setEnabled(false);  // no help page describes this window
  connect(addT, &QPushButton::clicked, this, &StringForm::AddText);
  connect(addF, &QPushButton::clicked, this, &StringForm::AddField);
  connect(edit, &QPushButton::clicked, this, &StringForm::EditBlock);
  connect(left, &QPushButton::clicked, this, [this] { MoveBlock(-1); });
  connect(right, &QPushButton::clicked, this, [this] { MoveBlock(1); });
  connect(del, &QPushButton::clicked, this, &StringForm::DeleteBlock);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

StringForm::~StringForm() = default;

// Must run before the dialog is shown, as the constructor leaves it without blocks. The form index
// is kept as text and converted where it is needed.
void StringForm::Init(const std::string& formIndexText, const std::string& formulaText) {
  formIndexText_ = formIndexText;
  formula_ = formulaText;
  selected_ = 0;
  sfTextUpdated();
}

// The order matters: ReadText creates fresh blocks without positions, and Arrange then measures
// and places them.
void StringForm::sfTextUpdated() {
  ReadText();
  Arrange();
}

// Rebuilds blocks_ from formula_. For example, a[5#Price#0.0]b is cut into a text block "a", a
// block for element 5 with format "0.0", and a text block "b". The name between the # marks is not
// stored, since DisplayText asks the host for it.
void StringForm::ReadText() {
  // "[" opens a bracketed piece, "]" ends one; the marks 8 and 7 stand for them while
  // the text is cut.
  std::string copy;
  for (const char c : formula_) {
    if (c == '[') copy += "\x08\x07";
    else if (c == ']') copy += '\x08';
    else copy += c;
  }
  blocks_.clear();
  for (const std::string& piece : SplitText(copy, '\x08')) {
    // Neighbouring brackets, as in "][", leave an empty piece between them, which is no block. An
    // empty pair "[]" still gives one, because its piece holds the mark 7.
    if (piece.empty()) continue;
    StringFormulaBlock block;
    if (piece[0] == '\x07') {
      const std::string rest = piece.substr(1);
      if (rest.find('#') != std::string::npos) {
        const auto parts = SplitText(rest, '#');
        block.elementId = static_cast<int32_t>(std::lround(ccTextToNumber(string_formula_form::TrimBlanks(parts[0]))));
        if (parts.size() >= 3) block.format = string_formula_form::TrimBlanks(parts[2]);
      } else {
        block.text = rest;
      }
    } else {
      block.text = piece;
    }
    blocks_.push_back(block);
  }
  // Keeps the selection on a block after the list shrinks: with index 2 and two blocks left it
  // becomes 1. With no blocks it is 0, so users of selected_ must still check the size.
  if (selected_ >= static_cast<int>(blocks_.size())) selected_ = std::max(0, static_cast<int>(blocks_.size()) - 1);
  preview_->setText(string_formula_form::Text(formula_));
  preview_->setCursorPosition(0);
}

// A block without an element shows its own text; otherwise the name is looked up now, going from
// form index to form id to element name. An index beyond blocks_ throws, because of at().
std::string StringForm::DisplayText(size_t block) const {
  const StringFormulaBlock& b = blocks_.at(block);
  if (b.elementId < 1) return b.text;
  FormulaHost& host = GetFormulaHost();
  const int index = static_cast<int>(ccTextToNumber(formIndexText_));
  return host.ElementName(host.FormIdAt(index), b.elementId);
}

// Places the blocks from left to right and wraps like words in a paragraph. The picture is 464
// wide, so the limit is 444: a block of width 50 due at x 400 would end at 450 and moves to x 10
// on the next row. A block already at the row start is never wrapped, so one that is too wide
// keeps its row.
void StringForm::Arrange() {
  const QFontMetrics metrics(sfPic_->font());
  const int startX = 10, startY = 10;
  int x = startX, y = startY;
  for (size_t i = 0; i < blocks_.size(); ++i) {
    StringFormulaBlock& b = blocks_[i];
    b.height = std::max(15, metrics.height() + 2);
    // Must measure the same text that paintEvent draws; the 6 extra pixels leave room around it.
    b.width = metrics.horizontalAdvance(string_formula_form::Text(DisplayText(i))) + 6;
    if (x != startX && x + b.width > sfPic_->width() - 2 * startX) {
      x = startX;
      y += b.height + 4;
    }
    b.x = x;
    b.y = y;
    x += b.width + 3;
  }
  sfPic_->update();
}

// Makes changes in blocks_ permanent by rewriting formula_. A text "a" followed by element 5 named
// Price with format "0.0" becomes [a][5#Price#0.0]. The reread at the end replaces the contents of
// blocks_, so references to a block must not be used after this call.
void StringForm::WriteBack() {
  // Every block is written between brackets so that neighbouring text blocks stay apart.
  std::string text;
  for (const StringFormulaBlock& b : blocks_) {
    if (b.elementId > 0)
      text += "[" + std::to_string(b.elementId) + "#" + DisplayText(static_cast<size_t>(&b - blocks_.data())) + "#" +
              b.format + "]";
    else
      text += "[" + b.text + "]";
  }
  formula_ = text;
  sfTextUpdated();
}

// The new block goes to the end of the formula, wherever the selection is; cancelling changes
// nothing.
void StringForm::AddText() {
  const auto answer = platform::dialogs::Prompt(txtGet(2100, 0), txtGet(2103, 0), QStringLiteral("text"));
  if (!answer) return;
  formula_ += "[" + string_formula_form::Bytes(*answer) + "]";
  sfTextUpdated();
}

// The picker returns only a name, but the formula needs the id, so the pickable fields are
// searched for that name and the first match wins. Without services, a choice or a match, the
// formula stays as it was.
void StringForm::AddField() {
  if (!services_) return;
  FormulaHost& host = GetFormulaHost();
  const int32_t formId = host.FormIdAt(static_cast<int>(ccTextToNumber(formIndexText_)));
  const auto name = services_->PickFormElement(formId, -1, "");
  if (!name) return;
  for (const auto& [id, fieldName] : services_->PickableFields(formId, "")) {
    if (fieldName == *name) {
      formula_ += "[" + std::to_string(id) + "#" + fieldName + "#]";
      sfTextUpdated();
      return;
    }
  }
}

void StringForm::EditBlock() {
  if (selected_ < 0 || selected_ >= static_cast<int>(blocks_.size())) return;
  StringFormulaBlock& b = blocks_[static_cast<size_t>(selected_)];
  if (b.elementId == 0) {
    const auto answer = platform::dialogs::Prompt(txtGet(2100, 0), txtGet(2103, 0), string_formula_form::Text(b.text));
    if (answer) b.text = string_formula_form::Bytes(*answer);
  }
  // Runs for element blocks and after a cancelled prompt as well; it then refreshes element names
  // and puts the formula into the bracketed form.
  WriteBack();
}

// Swaps the selected block with its neighbour and lets the selection follow it. Testing the target
// also covers an empty list, where both 1 and −1 are out of range and only a beep follows.
void StringForm::MoveBlock(int direction) {
  const int target = selected_ + direction;
  if (target < 0 || target >= static_cast<int>(blocks_.size())) {
    QApplication::beep();
    return;
  }
  std::swap(blocks_[static_cast<size_t>(selected_)], blocks_[static_cast<size_t>(target)]);
  selected_ = target;
  WriteBack();
}

void StringForm::DeleteBlock() {
  if (selected_ < 0 || selected_ >= static_cast<int>(blocks_.size())) return;
  // The index stays the same, so the block after the deleted one becomes selected; ReadText
  // corrects it if the last block was removed.
  blocks_.erase(blocks_.begin() + selected_);
  WriteBack();
}

// Takes coordinates relative to the picture, as Arrange assigns them. A click on empty space
// leaves the selection unchanged.
void StringForm::SelectAt(int x, int y) {
  for (size_t i = 0; i < blocks_.size(); ++i) {
    const StringFormulaBlock& b = blocks_[i];
    if (x > b.x && x < b.x + b.width && y > b.y && y < b.y + b.height) {
      selected_ = static_cast<int>(i);
      sfPic_->update();
      return;
    }
  }
}

// An empty optional means the dialog was not accepted, which differs from an accepted empty
// formula. The services pointer is handed to the form, so it must stay valid while the dialog
// runs.
std::optional<std::string> EditStringFormula(int formIndex, const std::string& formulaText,
                                             FormulaEditorServices* services, QWidget* parent) {
  StringForm form(parent != nullptr ? parent : QApplication::activeWindow());
  if (services != nullptr) form.SetServices(services);
  form.Init(std::to_string(formIndex), formulaText);
  if (platform::dialogs::RunModal(form) != QDialog::Accepted) return std::nullopt;
  return form.FormulaText();
}

}  // namespace qen
