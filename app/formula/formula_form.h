// CodeForm: the modal window in which a user writes one formula. It shows the formula's
// readable text, tells which built-in function the caret is in and what its arguments
// name, inserts calls, fields and variables, converts the text into the compiler's code
// text and answers with a new formula value. In the record-value and designer modes it
// can also recalculate the target field over many records.
//
// What the window needs of the open database (field lists, the pickers, record updates)
// comes through FormulaEditorServices, so the window works with any database layer and
// headless imports can convert formulas through Convert without showing it.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/formula/call_analysis.h"

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QWidget;

namespace qen::quillet {
class TextFormulaEdit;
}

namespace qen {

struct CompiledFormula;

// What the formula for an opening is used for.
enum FormulaEditorMode : int16_t {
  kFormulaRecordValue = 0,
  kFormulaLayoutElement = 1,
  kFormulaDesignerElement = 2,
  kFormulaActionParameter = 3,
  kFormulaConditionOperand = 4,
  kFormulaTextOutput = 5,
};

class FormulaEditorServices {
 public:
  virtual ~FormulaEditorServices() = default;

  // Elements of the form at a 0-based form table index that hold a value, in element
  // order (id, name).
  virtual std::vector<std::pair<int32_t, std::string>> ValueFields(int formIndex);
  // All elements of a form (by id) that a field picker offers; filter "mr" keeps only
  // related-records grids. The default offers ValueFields of the form's index.
  virtual std::vector<std::pair<int32_t, std::string>> PickableFields(int32_t formId, const std::string& filter);
  // Names of the variables that the variable menu and picker offer.
  virtual std::vector<std::string> VariableNames();

  // The pickers; nullopt when the user cancels. The defaults ask with a list or a
  // prompt through platform/dialogs.
  virtual std::optional<std::string> PickForm(int32_t currentFormId);
  virtual std::optional<std::string> PickFormElement(int32_t formId, int32_t currentElementId, const std::string& filter);
  virtual std::optional<int32_t> PickFolder(int32_t currentFolderId);
  virtual std::optional<int32_t> PickRecord(int32_t currentRecordId);
  virtual std::optional<std::string> PickFromList(const std::vector<std::string>& items, const std::string& current,
                                                  const QString& title);
  virtual std::optional<std::string> PickQuery(int32_t currentQueryId);
  virtual std::optional<std::string> PickVariable();

  // Recalculation over records. Ids of the selected rows of the main window's record
  // grid (existing records only); ids of every record of the top folder and its
  // sub-folders that the user may see.
  virtual std::vector<int32_t> SelectedRecordIds();
  virtual std::vector<int32_t> AllVisibleRecordIds();
  // Stores a formula value as the formula of a form element.
  virtual void SetElementFormula(int32_t formId, int32_t elementId, const std::string& value);
  // Sets the field of a record to the formula value and saves the record.
  virtual void SetFieldAndSave(int32_t recordId, int32_t fieldId, const std::string& value);
};

// Formula values: the character 8, "*math:", the readable source, "*opt:" and the stored
// compiled formula. A plain number text is a formula value too.
std::string MakeFormulaValue(const std::string& source, const CompiledFormula& compiled);
std::string FormulaValueSource(const std::string& value);

class CodeForm : public QDialog {
  Q_OBJECT

 public:
  explicit CodeForm(QWidget* parent = nullptr);
  ~CodeForm() override;

  // The services; the window keeps its own default ones until replaced. The caller keeps
  // ownership of a replacement.
  void SetServices(FormulaEditorServices* services);

  // Opens the window modally for one formula and answers with the new value: a formula
  // that is a single number (or a difference of two numbers) as that number's text,
  // anything else as a formula value. After a cancel the value comes back as it was and
  // Cancelled() is true.
  std::string Edit(const std::string& value, int32_t targetFieldId, int formIndex, int mode);
  // Converts without showing the window (imports pass the mode word "wkq_import").
  // Returns the same as Edit; ConvertResult tells whether it worked.
  std::string Convert(const std::string& value, int formIndex, int mode, const std::string& modeWord);

  // The opening set-up on its own (Edit and Convert run it): fills the text box from
  // the value and the menus for the form and mode.
  void Prepare(const std::string& value, int32_t targetFieldId, int formIndex, int mode);
  // Runs the conversion and compilation of the current text with a mode word.
  void ConvertCode(const std::string& modeWord);

  bool Cancelled() const { return cancelled_; }
  const std::string& Value() const { return value_; }
  int32_t TargetFieldId = -1;
  std::string ConvertedCode;
  std::string ConvertResult;
  const std::string& ConvertError() const { return converter_.convertError; }
  const CallAnalysis& Call() const { return converter_.call; }
  int CurrentArgumentKind() const { return currentKind_; }

  // The text box (for the openers that tie menus to it, and for tests).
  quillet::TextFormulaEdit* CodeText() const { return codeText_; }
  // Menus by their names: mnuFunc0, mnuFunc1, mnuFunc2, mnuE2, mnuPrn2, mnuSave2.
  QMenu* Menu(const QString& name) const;

  // Insertion commands, as the menus run them.
  void InsertCodeText(const std::string& text);
  void InsertFunctionCall(int16_t code);
  // Opens the picker of the current argument; false when it was cancelled or there is
  // nothing to pick.
  bool EditCurrentArgument(bool quiet);
  // Saves the formula into records: scope 0 the element formula of the target field,
  // 1 and 2 the selected records of the record grid, 3 every record of the database.
  void ApplyFormulaToRecords(int scope);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void reject() override;

 private:
  void BuildControls();
  void BuildMenus();
  void Relayout();
  void ShowCallInfo();
  void Analyse();
  void SyncFromBox();
  void OkClicked();
  void SaveClicked();
  bool ConvertAndCompile(CompiledFormula& compiled);
  std::string SelectCurrentArgument();
  void ReplaceCurrentArgument(const std::string& text);
  void PopupBeside(QMenu* menu, QWidget* button);
  void ArgListClicked(int row);
  void InsertVariable();
  std::string BoxText() const;

  FormulaEditorServices defaultServices_;
  FormulaEditorServices* services_ = &defaultServices_;
  FormulaTextConverter converter_;
  std::string value_;
  bool cancelled_ = false;
  int formIndex_ = -1;
  int mode_ = 0;
  std::string workingCode_;
  std::string pendingFunction_;
  std::string rememberedArgument_;
  int currentKind_ = 0;
  bool busy_ = false;
  bool recalculating_ = false;

  quillet::TextFormulaEdit* codeText_ = nullptr;
  QWidget* panelPic_ = nullptr;
  QLabel* label1_ = nullptr;
  QWidget* funcFrame_ = nullptr;
  QLabel* funcHeader_ = nullptr;
  QLabel* label2_ = nullptr;
  QLabel* label3_ = nullptr;
  QPlainTextEdit* tipText_ = nullptr;
  QListWidget* argList_ = nullptr;
  QPushButton* f0Butt_ = nullptr;
  QPushButton* f1Butt_ = nullptr;
  QPushButton* f2Butt_ = nullptr;
  QPushButton* eButt_ = nullptr;
  QPushButton* vButt_ = nullptr;
  QPushButton* insMisc_ = nullptr;
  QPushButton* specButt_ = nullptr;
  QPushButton* realOkButt_ = nullptr;
  QPushButton* okButt_ = nullptr;
  QPushButton* cancelButt_ = nullptr;
  QPushButton* helpButt_ = nullptr;
  QWidget* updatingPic_ = nullptr;
  std::array<QLabel*, 2> updatingLab_{};
  QTimer* popupTimer_ = nullptr;
  QMenu* mnuFunc0_ = nullptr;
  QMenu* mnuFunc1_ = nullptr;
  QMenu* mnuFunc2_ = nullptr;
  QMenu* mnuE2_ = nullptr;
  QMenu* mnuPrn2_ = nullptr;
  QMenu* mnuSave2_ = nullptr;
  QMenu* mnuVars_ = nullptr;
};

}  // namespace qen
