// StringForm: shows a string formula (literal text with bracketed element references
// "[id#text#format]") as a row of blocks, and lets the user add text and element blocks,
// edit a text block, move or delete a block. Every change is written back into the
// formula text, which FormulaText() returns.
#pragma once

#include <QDialog>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qen {

class FormulaEditorServices;

struct StringFormulaBlock {
  int x = 0, y = 0, width = 0, height = 0;  // on the block picture, pixels
  std::string text;                          // a text block's literal text
  std::string format;                        // an element reference's format
  int32_t elementId = 0;                     // 0 for a text block
};

class StringFormulaPicture;

class StringForm : public QDialog {
  Q_OBJECT

 public:
  explicit StringForm(QWidget* parent = nullptr);
  ~StringForm() override;

  // The form whose elements the formula may name (form table index as decimal text) and
  // the formula; then shows it.
  void Init(const std::string& formIndexText, const std::string& formulaText);
  // Reads the formula text into blocks and draws them.
  void sfTextUpdated();
  // The services whose field picker AddFButt uses; the caller keeps ownership.
  void SetServices(FormulaEditorServices* services) { services_ = services; }

  const std::string& FormulaText() const { return formula_; }
  const std::vector<StringFormulaBlock>& Blocks() const { return blocks_; }
  int SelectedBlock() const { return selected_; }
  std::string DisplayText(size_t block) const;

  // The button actions.
  void AddText();
  void AddField();
  void EditBlock();
  void MoveBlock(int direction);  // -1 left, +1 right
  void DeleteBlock();
  // Selects the block under a point of the block picture; a point on no block (or on a
  // block's edge) changes nothing.
  void SelectAt(int x, int y);

 private:
  friend class StringFormulaPicture;
  void ReadText();
  void Arrange();
  void WriteBack();

  FormulaEditorServices* services_ = nullptr;
  std::string formIndexText_;
  std::string formula_;
  std::vector<StringFormulaBlock> blocks_;
  int selected_ = 0;
  StringFormulaPicture* sfPic_ = nullptr;
  QLineEdit* preview_ = nullptr;
};

// Opens the builder modally on a string formula of the form at formIndex: the edited
// formula after OK, nothing after Cancel. The services pick the fields (null: the
// window's own).
std::optional<std::string> EditStringFormula(int formIndex, const std::string& formulaText,
                                             FormulaEditorServices* services = nullptr, QWidget* parent = nullptr);

}  // namespace qen
