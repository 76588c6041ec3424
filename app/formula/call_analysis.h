// The logic between the formula editor's readable text and the compiler's code text:
// finding the function call around a text position and describing its arguments by the
// kinds the function table declares, and converting the display text ("[Field]",
// "[$Variable]", names between bars) into code text of plain numbers. The editor window
// owns one FormulaTextConverter and keeps its text and caret in step with its text box;
// nothing here needs a window, so imports convert formulas headless.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qen {

class IdMap;

constexpr int kMaxAnalysedArguments = 33;
constexpr int kMaxShownArguments = 6;
constexpr int16_t kCallUnknownFunction = -1;
constexpr int16_t kNoCall = -2;

struct CallAnalysis {
  int16_t functionCode = kNoCall;
  std::string functionName;
  int16_t argumentCount = 0;
  int16_t currentArgument = 0;
  // Slot k (0-based here) of argument k: its text without line breaks, trimmed; its first
  // character's 1-based position in the text; the length of its raw text.
  std::vector<std::string> argumentTexts;
  std::vector<int32_t> argumentStarts;
  std::vector<int32_t> argumentLengths;
};

class FormulaTextConverter {
 public:
  // The text box's text, the caret (0-based, as a text box reports it) and the form
  // index of the formula (−1 when it belongs to no form).
  std::string text;
  int32_t caret = 0;
  int formIndex = -1;
  CallAnalysis call;
  std::string convertError;
  // Id maps of a whole-database import, read in "wkq_import" mode.
  const IdMap* importFormIdMap = nullptr;
  const IdMap* importFolderIdMap = nullptr;
  const IdMap* importRecordIdMap = nullptr;
  // After a "wkq_import" conversion: the display text with the imported ids mapped.
  std::string importMappedText;
  // Shows a message (text, message-box style); ShowMessageBox unless replaced.
  std::function<void(const std::string&, int)> showMessage;

  // Fills `call` for the call around a position of the padded text "+" + text + " ".
  void AnalyseCallAtCaret(int32_t position, bool quiet);
  std::pair<std::string, bool> DescribeArgument(int k);
  std::string ArgumentValueText(int32_t argumentStart, bool quiet);
  int32_t ResolveFormArg(std::string_view argument);
  int32_t ResolveQueryArg(std::string_view argument);
  int32_t ResolveArgForm(int16_t code, int k, std::string_view previousArgument, bool quiet);
  static std::string StripBars(std::string_view text);

  // The code text, or "@" when the conversion fails (convertError then holds why; with
  // an empty mode word the message is shown too). The mode word "wkq_import" first maps
  // imported form, folder and record ids through the import id maps.
  std::string DisplayToCode(std::string_view modeWord);

 private:
  void Message(const std::string& message, int style);
  int32_t EditorFormId();
  int ArgumentKind(int k) const;
  bool Fail(const std::string& message, bool interactive);
  void RemapImportedIds();
};

// The index of an item in a list of items separated by ";" (case ignored), −1 when absent.
int ListHasItem(std::string_view list, std::string_view item);

// Positions (1-based) where the call check and the import look for calls: the first "(",
// then each next "(" or ",".
std::vector<int32_t> CallPositions(std::string_view text);

}  // namespace qen
