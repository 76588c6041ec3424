// Parsers: definitions that turn an incoming text (a dropped text or file, a received
// mail, a web page, a test text typed in the parser editor) into field values of a record
// and into variables, and may then run an action. A database keeps its parsers as
// property strings in the head's parser table; this file holds the parse engine, the
// field-list operations of the editor and the parser commands of the program.
//
// Keys of a parser definition (numbers as decimal texts): "id", "name", "form_id",
// "sep" / "sep_text" (split the text into parts), "kw_good" / "kw_bad" (keyword lines),
// "new_rec" (make a new record), "no_records" (variables only), "text" (kept test text),
// "act_use" / "act_value" (the action run afterwards), "delete" (set by the editor),
// "field_n" and per entry i "field_id"i, "field_bl"i, "field_br"i, "field_var"i.
// Boundary tokens: "[BR]" (CR LF, any letter case), "[BEGIN]", "[END]", "[N=n]".
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qen {

struct DbRecord;

constexpr int kMaxParsers = 257;

// The report of the last test run: "Test Result:" and one line per finding. Only test
// runs write it, so parsing mail and drops never makes it grow.
std::string& ParserTestLog();
// "1" when the last use of the parser editor was cancelled.
std::string& ParserDialogResult();

std::string BrTokensToNewLines(const std::string& text);

// Parses the text with one parser into the record (or into new records, see "new_rec").
// True when the form check and the keyword checks passed.
bool ParseText(const std::string& text, DbRecord& record, const std::string& parser, bool test);
// Fills the record and the variables from one part of the text and runs the action.
void ApplyParserFields(const std::string& part, DbRecord& record, const std::string& parser, bool test);
// Tries the database's parsers in order; true (and a beep) on the first that takes it.
bool ParseWithAnyParser(const std::string& text, DbRecord& record);

void AddParserField(std::string& parser, int32_t fieldId, const std::string& left, const std::string& right);
void DeleteParserField(std::string& parser, int32_t index);

// ---- Commands on the parser table
void SetParserDefaults(std::string& parser, int32_t formId);
// Appends a parser for the form; false (with a message) when the table is full.
bool AddParser(int32_t formId);
int32_t FindParserIndex(int32_t id);
// The chosen parser's id; 0 when the table is empty.
int32_t ChooseParser(int32_t currentId, const std::string& label);
// Opens the editor; the edited text, or the text passed in when cancelled or refused.
std::string EditParser(const std::string& parser, const std::string& testText, bool deleteAllowed);
// The designer's parser command: pick, edit, delete.
void EditParsers();
// The one road of incoming texts into a record: true when a parser took the text. When
// none does, the user may make a parser for it, and the text is tried again.
bool ParseTextIntoRecord(const std::string& text, DbRecord& record);
std::string StripHtmlTags(const std::string& text);

// The parser editor as the commands open it: (definition, test text, delete allowed) ->
// the edited definition and the cancel mark. The editor window registers itself here;
// tests put their own answer in.
struct ParserEditorAnswer {
  std::string parser;
  std::string cancelMark;
};
using ParserEditorFn = std::function<ParserEditorAnswer(const std::string&, const std::string&, bool)>;
ParserEditorFn& ParserEditorHook();

}  // namespace qen
