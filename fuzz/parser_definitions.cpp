// Fuzz target: arbitrary bytes as a parser definition (a property string), run in test
// mode and as a real parse into a record in memory over fixed texts, then through the
// editor's field-list operations. Records are never made (no_records and new_rec are
// forced so) and no action runs. Nothing may crash, loop or read outside a text.
#include <cstdint>
#include <string>

#include "app/core/property_string.h"
#include "app/importexport/parser_engine.h"
#include "app/importexport/parser_form.h"
#include "fuzz/parser_fuzz_db.h"
#include "platform/dialogs/dialogs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::dialogs::ScriptedAnswers quiet;
  qen::DbRecord record = qen::fuzz::ParserDatabase();
  std::string parser(reinterpret_cast<const char*>(data), size);
  qen::ParSet(parser, "act_use", "0");
  qen::ParSet(parser, "new_rec", "0");
  qen::ParSet(parser, "sep", "0");  // split parts would each make a record
  qen::ParSet(parser, "form_id", std::to_string(record.formId));
  static const char* const texts[] = {"Name: Ann\r\nCity: Oslo\r\nx=1;x=2;x=3;", "[BR][N=2][BEGIN]"};
  for (const char* text : texts) qen::ParseText(text, record, parser, true);
  qen::ParseText(texts[0], record, parser, false);
  std::string copy = parser;
  qen::AddParserField(copy, 1, "[BEGIN]", "[END]");
  qen::DeleteParserField(copy, qen::ParGetNum(copy, "field_n") - 1);
  // Moving every entry down costs a scan of the text per key: only for lists of the
  // length editors make.
  if (qen::ParGetNum(copy, "field_n") < 32) qen::DeleteParserField(copy, 0);
  qen::DeleteParserField(copy, 1000);
  for (int i = 0; i < 3; ++i) (void)qen::ParserFieldRowText(copy, i);
  return 0;
}
