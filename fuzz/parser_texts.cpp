// Fuzz target: arbitrary bytes as the incoming text of a mail, web page or drop, parsed
// by a set of parsers with every kind of boundary (into a record in memory, no records
// made, no action run), stripped of tags, and cut into boundaries as the editor's "new
// field from the selection" does. Nothing may crash, loop or read outside the text.
#include <cstdint>
#include <string>

#include "app/core/property_string.h"
#include "app/importexport/parser_engine.h"
#include "app/importexport/parser_form.h"
#include "fuzz/parser_fuzz_db.h"
#include "platform/dialogs/dialogs.h"

namespace {

std::string Parser(int32_t form, const char* left, const char* right, const char* good, const char* bad) {
  std::string p;
  qen::ParSet(p, "form_id", std::to_string(form));
  qen::ParSet(p, "kw_good", good);
  qen::ParSet(p, "kw_bad", bad);
  qen::AddParserField(p, 1, left, right);
  qen::AddParserField(p, 2, "[N=3]a", "[BR]");
  qen::AddParserField(p, 1, "[BEGIN]", "[END]");
  qen::ParSet(p, "field_var0", "v");
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::dialogs::ScriptedAnswers quiet;
  qen::DbRecord record = qen::fuzz::ParserDatabase();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string parsers[] = {Parser(record.formId, "Name: ", "[BR]", "", ""),
                                 Parser(record.formId, "[N=99999999999]x", "", "a\r\n b", "zz"),
                                 Parser(record.formId, "", "[END]", "", "")};
  for (const std::string& p : parsers) {
    qen::ParseText(text, record, p, true);
    qen::ParseText(text, record, p, false);
  }
  (void)qen::StripHtmlTags(text);
  (void)qen::NormalizeKeywordList(text);
  std::string left, right;
  const int n = static_cast<int>(size);
  qen::SelectionBoundaries(text, n / 3, n / 4, left, right);
  qen::SelectionBoundaries(text, -5, n * 2, left, right);
  return 0;
}
