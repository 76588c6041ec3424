// The parser editor: a modal window over a working copy of one parser definition
// (ParserProps). Every edit goes into the copy at once; the opener reads it back after
// the window closes, unless the cancel mark is "1".
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

namespace qen {

struct ParserFormControls;

// The lines of a keyword list that are not empty after trimming, each as it stands with
// one blank appended at every line break, joined by CR LF.
std::string NormalizeKeywordList(const std::string& text);
// Boundaries around a selection (start s, length l) of the text: the at most 10
// characters before and after it, cut at a line break and written with [BR].
void SelectionBoundaries(const std::string& text, int s, int l, std::string& left, std::string& right);
// The row text of field i of the definition, as the field list shows it.
std::string ParserFieldRowText(const std::string& parser, int i);

class ParserForm : public QDialog {
  Q_OBJECT

 public:
  explicit ParserForm(QWidget* parent = nullptr);
  ~ParserForm() override;

  void Init(const std::string& definition, const std::string& incoming, bool deleteAllowed);

  std::string ParserProps;
  // "1" after Cancel, No in the close question or the close box; empty after OK.
  std::string CancelMark;

  // The parser-field wizard: edits field `index` of the definition; true when finished.
  // Empty: a new field keeps its whole-text boundaries and Edit picks the target field.
  static std::function<bool(std::string& parser, int index)>& FieldWizard();

  // Commands, as the window's controls run them.
  void FillFieldList();
  void Behaviour_Click();
  void SepCheck_Click();
  void TestButt_Click();
  void OkButt_Click();
  void CancelButt_Click();
  void DelParser_Click();
  void fieldAdd_Click();
  void fieldEdit_Click();
  void fieldDel_Click();
  void ActButt_Click();
  // The entries of the test text's popup menu: 0, 1, 2 of the field group (left and right
  // boundary, new field), 0, 1, 2 of the keyword group (allowed, disallowed, separator).
  void mnuFieldB_Click(int index);
  void mnuKw_Click(int index);
  std::string GetTestSelection(bool trim, bool keepBreaks);
  void SelectTab(int index);
  int CurrentTab() const;

  ParserFormControls& Controls() { return *c_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ApplyTexts();
  void Build();
  void Write(const std::string& key, const std::string& value);
  void SelectionChanged();
  void ShowTestMenu(const QPoint& at);
  std::unique_ptr<ParserFormControls> c_;
  int formSlot_ = 0;
  bool incomingEmpty_ = true;
};

// Registers the window as the editor the parser commands open.
void RegisterParserEditor();

}  // namespace qen
