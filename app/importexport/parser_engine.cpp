/*
 * Cuts values out of an incoming text by left and right boundary texts and puts them into record
 * fields and script variables, as a parser definition (a property string) says. An incoming text
 * goes from ParseTextIntoRecord through ParseWithAnyParser to ParseText, which checks form and
 * keywords, splits the text if asked and hands each part to ApplyParserFields. The rest edits
 * definitions and the parser table in the database head, where parserCount marks the used slots
 * and their order is the order of trial. Test runs share the path but write only the static test
 * log.
 */
#include "app/importexport/parser_engine.h"

#include <chrono>
#include <vector>

#include "app/commands/commands_hosts.h"
#include "app/commands/pick_lists.h"
#include "app/commands/progress.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/field_changes.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/core/conversions/number_text.h"
#include "app/scripts/action_runner.h"
#include "app/scripts/script_hosts.h"
#include "app/scripts/variables.h"
#include "platform/codepage/codepage.h"

namespace qen {

namespace parser_engine_detail {

const char* const kCrLf = "\r\n";
// Entries beyond this are ignored: no editor makes so many, and each costs a scan.
constexpr int32_t kMaxParserFields = 256;

// Rounds half away from zero: 2.5 gives 3 and -2.5 gives -3. The range test is written as a
// negation so that a NaN fails it too and gives 0; it must stay before the cast, which is
// undefined for a double outside the int32_t range.
int32_t Num(const std::string& parser, const std::string& key) {
  const double v = ccTextToNumber(ParGet(parser, key));
  if (!(v > -2147483648.0 && v < 2147483647.0)) return 0;
  return static_cast<int32_t>(v < 0 ? v - 0.5 : v + 0.5);
}


// 1-based search from position `start`, as the boundaries count: 0 when not found. An
// empty find text is found at the start as long as the start lies inside the text.
size_t FindFrom(const std::string& text, const std::string& find, size_t start) {
  if (start < 1) start = 1;
  if (start > text.size()) return 0;
  if (find.empty()) return start;
  const size_t hit = text.find(find, start - 1);
  return hit == std::string::npos ? 0 : hit + 1;
}

// The n-th occurrence as the repeated search finds it: each search goes on behind the
// last hit, a failed one starts again at the beginning. The searches cycle through the
// k occurrences and one miss, so the answer comes without running n searches.
size_t NthOccurrence(const std::string& text, const std::string& find, int64_t n) {
  // Positions are 1-based, so 0 is free to mean "not found". A count below 1 finds nothing.
  if (n < 1) return 0;
  // A text of 3 characters gives a cycle of 4: n = 1, 2, 3 give positions 1, 2, 3, n = 4 gives 0
  // and n = 5 gives 1 again. The added 1 also keeps the divisor from being zero for an empty text.
  if (find.empty()) {
    // Found at every position of the text in turn.
    const auto step = static_cast<size_t>((n - 1) % static_cast<int64_t>(text.size() + 1));
    return step < text.size() ? step + 1 : 0;
  }
  std::vector<size_t> hits;
  // The next search starts one character after the start of the hit, not after its end, so
  // overlapping occurrences count: "aa" is found in "aaa" at 1 and 2.
  for (size_t p = FindFrom(text, find, 1); p > 0; p = FindFrom(text, find, p + 1)) hits.push_back(p);
  if (hits.empty()) return 0;
  // With two hits, n = 1 and 2 give them, n = 3 falls on the miss and gives 0, and n = 4 gives the
  // first hit again.
  const size_t step = static_cast<size_t>((n - 1) % static_cast<int64_t>(hits.size() + 1));
  return step < hits.size() ? hits[step] : 0;
}

std::string ElementName(const UserForm* form, int32_t fieldId) {
  if (form == nullptr) return {};
  const FormElement* el = FindFormElement(*form, fieldId);
  return el != nullptr ? el->name : std::string();
}

// Does nothing outside a test run, so callers may log without asking for the mode. Each entry
// brings its line break in front, which relies on ParseText having put the heading into the log
// first.
void Log(bool test, const std::string& line) {
  if (test) ParserTestLog() += std::string(kCrLf) + line;
}

std::string NumText(int32_t v) { return std::to_string(v); }

// The parser's fields go into a record the parse made; it is written at once.
DbRecord NewParsedRecord(int32_t formId) {
  Engine& e = Eng();
  return CreateRecord(e.RootNow.id, formId, e.CurrentUserIndex, false, false, std::string());
}

}  // namespace parser_engine_detail

std::string& ParserTestLog() {
  static std::string log;
  return log;
}

std::string& ParserDialogResult() {
  static std::string result;
  return result;
}

ParserEditorFn& ParserEditorHook() {
  static ParserEditorFn hook;
  return hook;
}

std::string BrTokensToNewLines(const std::string& text) {
  std::string out = text;
  ReplaceText(out, "[BR]", "\r\n", false);
  return out;
}

// Works through the entries in order, each with its own search from the start of the part. The
// variables live for one call, so nothing set in one part of a split text reaches the next, while
// the action at the end sees those of all entries of this part.
void ApplyParserFields(const std::string& part, DbRecord& record, const std::string& p, bool test) {
  using namespace parser_engine_detail;
  const int32_t formId = Num(p, "form_id");
  const UserForm* form = FindUserForm(formId);
  VarStore variables;
  const int32_t n = Num(p, "field_n");
  // Field ids of the entries already handled, whether they were found or not; a repeated id makes
  // a later value join the earlier one.
  std::vector<int32_t> done;
  for (int32_t i = 0; i < n && i < kMaxParserFields; ++i) {
    const std::string idx = NumText(i);
    std::string left = BrTokensToNewLines(ParGet(p, "field_bl" + idx));
    std::string right = BrTokensToNewLines(ParGet(p, "field_br" + idx));
    const int32_t f = Num(p, "field_id" + idx);
    const std::string var = ParGet(p, "field_var" + idx);
    const bool noRecords = Num(p, "no_records") != 0;

    int64_t occurrence = 1;
    const size_t a = left.find("[N=");
    // "[N=3]Total" looks for the third "Total". The token has to leave the boundary before the
    // search, since it is not part of the text. A missing "]" takes the rest of the boundary as
    // the number, a number below 1 gives occurrence 0, which is never found, and the cap at 1e15
    // keeps the cast in range.
    if (a != std::string::npos) {
      const size_t b = left.find(']', a);
      const std::string digits = b == std::string::npos ? left.substr(a + 3) : left.substr(a + 3, b - a - 3);
      const double v = ccTextToNumber(digits);
      occurrence = v >= 1 && v < 1e15 ? static_cast<int64_t>(v) : (v >= 1e15 ? 1000000000000000LL : 0);
      ReplaceText(left, "[N=" + std::to_string(occurrence) + "]", "", false);
    }
    size_t pos = NthOccurrence(part, left, occurrence);
    // Overrides whatever the search gave. The boundary is emptied so that its length adds nothing
    // to the start and the value begins with the first character.
    if (left.find("[BEGIN]") != std::string::npos) {
      pos = 1;
      left.clear();
    }
    size_t end = right.empty() ? pos + 1 : FindFrom(part, right, pos + 1);
    // One past the last character, because the end position is exclusive; the value then runs to
    // the end of the part.
    if (right.find("[END]") != std::string::npos) end = part.size() + 1;

    std::string value;
    const size_t from = pos + left.size();
    // For the part "Name: Bob" plus CR LF, with "Name: " on the left and CR LF on the right, pos
    // is 1, from is 7 and end is 10, so substr(6, 3) gives "Bob". The checks keep substr inside
    // the text and the unsigned length from wrapping when the right boundary starts before the
    // left one ends.
    if (pos >= 1 && end > from && from <= part.size() && end <= part.size() + 1)
      value = part.substr(from - 1, end - from);
    // Shortened for the report only. Line breaks become blanks because ParseText later counts the
    // log by its lines.
    if (test) {
      if (value.size() > 80) value = value.substr(0, 80) + "...";
      ReplaceText(value, kCrLf, " ", false);
    }
    // Only the boundaries count here: two boundaries with nothing between them are found, with an
    // empty value.
    const bool found = pos > 0 && end > 0;
    if (found) {
      // The variable takes the text as it was cut out; NormalizeFieldValue changes the value only
      // afterwards, for the field.
      if (!test) SetVarValue(variables, var, value, false);
      else if (!var.empty()) Log(test, " Var [$" + var + "] -> " + value);
    }
    // Entries whose field has value kind 4 neither fill nor empty it, but their variable is still
    // set. Without a known form the kind cannot be asked, and the entry counts as a record field.
    const bool recordField = form != nullptr ? GetFieldValueKind(*form, f, false) != 4 : true;
    if (found && recordField && !noRecords) {
      if (form != nullptr) NormalizeFieldValue(*form, f, value);
      bool earlier = false;
      for (int32_t k : done) earlier = earlier || k == f;
      // The first entry for a field replaces what the record held, and later ones append to it.
      // With entries "Ann" and "Lee" for one field, the field ends as "AnnLee".
      if (!test && earlier) {
        SetFieldValue(record, f, GetRecordField(record, f) + value);
      } else if (test) {
        Log(test, " Field [" + ElementName(form, f) + "] -> " + value);
      } else {
        SetFieldValue(record, f, value);
      }
    } else if (recordField && !noRecords) {
      if (!test) {
        // An incoming text that does not match empties the field of the record the user
        // may have open: say so, so that a wiped value can be found again.
        if (!GetRecordField(record, f).empty())
          LogMessage(platform::codepage::Q("Parser \"" + ParGet(p, "name") + "\" emptied field " + NumText(f) +
                                            " of record " + NumText(record.id) + " (boundaries not found)"),
                     QStringLiteral("info"));
        SetFieldValue(record, f, std::string());
      }
      Log(test, " Field [" + ElementName(form, f) + "] -> Empty");
    }
    done.push_back(f);
  }
  // Runs once per part, after all its entries. For a record the parse made, this is before
  // ParseText writes it, so the action works on the record in memory.
  if (!test && Num(p, "act_use") == 1) {
    // The action runs for the main window, whichever way the text came in.
    bool stop = false;
    void* window = SHosts().mainWindow ? SHosts().mainWindow() : nullptr;
    RunActionStringFor(ParGet(p, "act_value"), record, window, variables, stop);
  }
}

// The result tells whether the parser accepts the text, not whether any boundary was found: after
// the checks it is true even if every field came out empty. The checks look at the whole text,
// before it is split.
bool ParseText(const std::string& text, DbRecord& record, const std::string& p, bool test) {
  using namespace parser_engine_detail;
  Engine& e = Eng();
  if (test) ParserTestLog() = "Test Result:";
  const int32_t formId = Num(p, "form_id");
  const bool newRec = Num(p, "new_rec") == 1;
  const bool recordsOn = Num(p, "no_records") == 0;
  if (recordsOn) {
    // A parser that makes records needs only its form to exist; one that fills the given record
    // needs that record to be of its form. With "no_records" neither matters.
    if (newRec ? !e.neFormExists(formId) : record.formId != formId) return false;
  }
  for (const std::string& line : SplitText(ParGet(p, "kw_good"), kCrLf)) {
    const std::string k = BrTokensToNewLines(TrimBlanks(line));
    // Every wanted keyword must occur, with the same letter case. Blank lines are passed over, so
    // an empty list accepts any text.
    if (!k.empty() && text.find(k) == std::string::npos) {
      Log(test, "Keyword '" + k + "' was not found");
      return false;
    }
  }
  for (const std::string& line : SplitText(ParGet(p, "kw_bad"), kCrLf)) {
    const std::string k = BrTokensToNewLines(TrimBlanks(line));
    // One hit is enough to refuse the text.
    if (!k.empty() && text.find(k) != std::string::npos) {
      Log(test, "Disabled keyword '" + k + "' was found");
      return false;
    }
  }
  const std::string sep = BrTokensToNewLines(ParGet(p, "sep_text"));
  // A text without the separator is treated as unsplit, which matters below: it then fills the
  // given record unless "new_rec" is set.
  const bool split = ccTextToNumber(ParGet(p, "sep")) > 0 && !sep.empty() && text.find(sep) != std::string::npos;
  if (Num(p, "field_n") == 0) Log(test, txtGetBytes(2061, 1));

  auto applyTo = [&](const std::string& piece, bool makeNew) {
    if (makeNew) {
      // The record is created first so that the fields and the action have a real one to work on,
      // and written only once they are done. An id of 0 means none was created, and the piece is
      // skipped.
      DbRecord created = NewParsedRecord(formId);
      if (created.id == 0) return;
      ApplyParserFields(piece, created, p, test);
      e.neWriteRecord(created);
    } else {
      ApplyParserFields(piece, record, p, test);
    }
  };
  if (!split) {
    applyTo(text, !test && newRec && recordsOn);
  } else {
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> parts = SplitText(" " + text, sep);
    bool progressShown = false;
    for (size_t i = 0; i < parts.size(); ++i) {
      Log(test, "");
      // Each part gets a record of its own here, whatever "new_rec" says, since several parts
      // cannot share the given one. Test runs and "no_records" pass the given record along and
      // create none.
      applyTo(parts[i], !test && recordsOn);
      if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(500)) {
        // Stays below 95 while parts remain: part index 4 of 10 gives 38. It is reported only
        // after half a second, so short runs show no progress.
        double percent = static_cast<double>(i) * 95.0 / static_cast<double>(parts.size());
        SetProgress(percent, txtGetBytes(2082, 0), false);
        progressShown = true;
      }
    }
    if (progressShown) SetProgress("200", std::string(), false);
  }
  if (test) {
    std::vector<std::string> lines = SplitText(ParserTestLog(), kCrLf);
    // The heading counts as one of the 21 lines kept; a longer report ends with "...".
    if (lines.size() > 21) {
      std::string kept;
      for (size_t i = 0; i < 21; ++i) kept += (i == 0 ? "" : kCrLf) + lines[i];
      ParserTestLog() = kept + kCrLf + "...";
    }
  }
  return true;
}

// The first parser whose checks pass ends the search, so a parser with few conditions hides those
// after it in the table.
bool ParseWithAnyParser(const std::string& text, DbRecord& record) {
  DatabaseHead& h = Eng().HeadData;
  for (int i = 0; i < h.parserCount && i < kParserSlots; ++i) {
    // A copy, so that the definition in use stays the same even if the table changes while the
    // parse or its action runs.
    const std::string parser = h.parsers[static_cast<size_t>(i)];
    if (ParseText(text, record, parser, false)) {
      if (SHosts().beep) SHosts().beep();
      return true;
    }
  }
  return false;
}

// The old count is the index of the new entry, and the count is raised last.
void AddParserField(std::string& parser, int32_t fieldId, const std::string& left, const std::string& right) {
  using namespace parser_engine_detail;
  const int32_t n = std::max(0, Num(parser, "field_n"));
  const std::string idx = NumText(n);
  ParSet(parser, "field_id" + idx, NumText(fieldId));
  ParSet(parser, "field_bl" + idx, left);
  ParSet(parser, "field_br" + idx, right);
  // Written although empty: DeleteParserField leaves the keys of the last entry behind, and an old
  // variable name would otherwise come back with the new entry.
  ParSet(parser, "field_var" + idx, "");
  ParSet(parser, "field_n", NumText(n + 1));
}

void DeleteParserField(std::string& parser, int32_t index) {
  using namespace parser_engine_detail;
  const int32_t n = Num(parser, "field_n");
  if (index < 0 || index >= n) return;
  // Entries beyond the ones a parse reads are not moved (the parse ignores them).
  for (int32_t k = index; k <= std::min(n, parser_engine_detail::kMaxParserFields) - 2; ++k) {
    for (const char* stem : {"field_id", "field_bl", "field_br", "field_var"})
      ParSet(parser, stem + NumText(k), ParGet(parser, stem + NumText(k + 1)));
  }
  ParSet(parser, "field_n", NumText(n - 1));
}

// ---- Commands

void SetParserDefaults(std::string& parser, int32_t formId) {
  // Drops everything, "id" included, so AddParser sets the id after this call.
  parser.clear();
  ParSet(parser, "form_id", std::to_string(formId));
  ParSet(parser, "sep_text", "[BR]");
  ParSet(parser, "name", txtGetBytes(12, 0));
}

bool AddParser(int32_t formId) {
  DatabaseHead& h = Eng().HeadData;
  if (h.parserCount >= kMaxParsers || h.parserCount < 0) {
    // The table holds 257 parsers; the 258th is refused here rather than written past it.
    ShowMessageBox(FillPlaceholder(txtGetBytes(2065, 3), static_cast<double>(kMaxParsers)), kMbWarning);
    return false;
  }
  // The id counter only goes up here and is separate from the slot index, so an id stays with its
  // parser when deletions move the slots.
  ++h.nextParserId;
  std::string& slot = h.parsers[static_cast<size_t>(h.parserCount)];
  SetParserDefaults(slot, formId);
  ParSet(slot, "id", std::to_string(h.nextParserId));
  // The count is also the index of the first free slot, so it is raised after the slot is filled.
  // Callers find the new parser at parserCount - 1.
  ++h.parserCount;
  return true;
}

int32_t FindParserIndex(int32_t id) {
  const DatabaseHead& h = Eng().HeadData;
  for (int i = 0; i < h.parserCount && i < kParserSlots; ++i)
    if (parser_engine_detail::Num(h.parsers[static_cast<size_t>(i)], "id") == id) return i;
  return -1;
}

int32_t ChooseParser(int32_t currentId, const std::string& label) {
  Engine& e = Eng();
  const DatabaseHead& h = e.HeadData;
  PickList list;
  PickListResize(list, h.parserCount, false);
  for (int i = 0; i < h.parserCount && i < kParserSlots; ++i) {
    const std::string& p = h.parsers[static_cast<size_t>(i)];
    // The key carries the parser's id behind a prefix of four characters, which the return
    // statement cuts off again: "ffff17" gives 17.
    list.keys[static_cast<size_t>(i)] = "ffff" + std::to_string(parser_engine_detail::Num(p, "id"));
    list.texts[static_cast<size_t>(i)] = ParGet(p, "name");
    const UserForm* form = FindUserForm(parser_engine_detail::Num(p, "form_id"));
    list.icons[static_cast<size_t>(i)] = form != nullptr ? form->icon : std::string();
  }
  if (h.parserCount <= 0) {
    ShowMessageBox(txtGet(1841, 3), kMbWarning);
    return 0;
  }
  const std::string key = RunPickList(list, h.parserCount, false, "ffff" + std::to_string(currentId),
                                      txtGetBytes(2072, 0), label);
  return static_cast<int32_t>(ccTextToNumber(key.size() > 4 ? key.substr(4) : std::string()));
}

std::string EditParser(const std::string& parser, const std::string& testText, bool deleteAllowed) {
  if (!Eng().neCurrentUserIsFullRights(true)) return parser;
  // Starts out as cancelled, so that without a registered editor the definition comes back
  // unchanged. A user without full rights returns earlier still, and ParserDialogResult then keeps
  // its previous value.
  ParserEditorAnswer answer{parser, "1"};
  if (ParserEditorHook()) {
    answer = ParserEditorHook()(parser, testText, deleteAllowed);
  } else {
    NoWindowFor("The parser editor");
  }
  ParserDialogResult() = answer.cancelMark;
  return answer.cancelMark != "1" ? answer.parser : parser;
}

void EditParsers() {
  DatabaseHead& h = Eng().HeadData;
  if (h.parserCount <= 0) {
    ShowMessageBox(txtGetBytes(2065, 1) + "\r\n\r\n" + txtGetBytes(2065, 2), kMbInformation);
    return;
  }
  const int32_t id = ChooseParser(0, txtGetBytes(2072, 1));
  if (id <= 0) return;
  const int32_t i = FindParserIndex(id);
  if (i < 0) return;
  std::string& slot = h.parsers[static_cast<size_t>(i)];
  slot = EditParser(slot, std::string(), true);
  if (parser_engine_detail::Num(slot, "delete") == 1) {
    // Closes the gap and keeps the order of the others, which decides who tries a text first. The
    // last slot keeps its old text beyond the count until AddParser clears it.
    for (int k = i + 1; k < h.parserCount; ++k) h.parsers[static_cast<size_t>(k - 1)] = h.parsers[static_cast<size_t>(k)];
    --h.parserCount;
    ShowMessageBox(txtGet(2067, 3), kMbInformation);
  }
}

// Every Yes appends another parser, and a saved one stays in the table even if it does not take
// the text. Each new round tries the whole table again from the first slot.
bool ParseTextIntoRecord(const std::string& incoming, DbRecord& record) {
  // Texts come with their writer's line ends (a dropped text, a web page: LF alone), while
  // the parsers' boundaries and separators, and the editor's test of them, are CR LF.
  const std::string text = CrLfLineEnds(incoming);
  // The retry after a new parser is a loop: the user is asked again as long as the parser
  // does not take the text and the user keeps answering Yes.
  for (;;) {
    if (text.empty()) return false;
    if (ParseWithAnyParser(text, record)) return true;
    if (ShowMessageBox(txtGet(2065, 0), kMbYesNoCancel + kMbQuestion) != kIdYes) return false;
    Engine& e = Eng();
    if (!e.neCurrentUserIsFullRights(true)) return false;
    const UserForm* form = FindUserForm(record.formId);
    DatabaseHead& h = e.HeadData;
    const int16_t countBefore = h.parserCount;
    // Made for the record's own form, so that the form check in ParseText passes for this record.
    if (!AddParser(form != nullptr ? form->id : record.formId)) return false;
    std::string& slot = h.parsers[static_cast<size_t>(h.parserCount - 1)];
    slot = EditParser(slot, text, false);
    if (ParserDialogResult() == "1") {
      // Takes back the parser just appended by restoring the count; the id it used is not given
      // out again.
      h.parserCount = countBefore;
      return false;
    }
  }
}

std::string StripHtmlTags(const std::string& text) {
  std::string t = text;
  // With both marks made equal, the pieces between them alternate between text and tag, starting
  // with text, so the even ones are kept. "a<b>c</b>d" splits into " a", "b", "c", "/b", "d " and
  // gives " acd ". This relies on each "<" having its ">". The blanks added at both ends stay in
  // the result, while a text without marks comes back unchanged.
  for (char& c : t)
    if (c == '>') c = '<';
  if (t.find('<') == std::string::npos) return t;
  const std::vector<std::string> pieces = SplitText(" " + t + " ", "<");
  std::string out;
  for (size_t i = 0; i < pieces.size(); i += 2) out += pieces[i];
  return out;
}

}  // namespace qen
