// Fuzz target: text formulas (with and without the template keys and check mode), the
// text-output style file, document markup, CSV records and the data formats file. The
// first byte chooses what the rest is. Nothing may crash, hang or leave an expansion
// running.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/importexport/table_external.h"
#include "app/importexport/textout_document.h"
#include "app/importexport/textout_templates.h"
#include "app/scripts/text_formula.h"
#include "app/scripts/variables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0: {
      qen::DbRecord record;
      record.id = -1;
      qen::VarStore vars;
      qen::SetVarValue(vars, "a", "[$b]", false);
      qen::SetVarValue(vars, "b", "x;y]", false);
      qen::TextFormulaOptions o;
      o.checkMode = (data[0] & 8) != 0;
      if (data[0] & 16) {
        qen::ParSet(o.templateProps, "htmlrep", "1");
        qen::ParSet(o.templateProps, "brreturn", "1");
        qen::ParSet(o.templateProps, "brtext", "<BR>");
      }
      (void)qen::ExpandTextFormula(rest, record, o, &vars);
      if (qen::TextFormulaDepth() != 0) std::abort();
      break;
    }
    case 1: {
      qen::TextOutStyleTables tables;
      std::string error;
      if (qen::ParseTextOutStyles(rest, tables, error)) {
        for (const auto& k : tables.kinds)
          if (k.areaNames.size() != static_cast<size_t>(k.areaCount) || k.areaCount > qen::kTextOutMaxAreaNames) std::abort();
        for (const auto& s : tables.styles)
          if (s.kind < 0 || static_cast<size_t>(s.kind) >= tables.kinds.size()) std::abort();
      }
      break;
    }
    case 2: {
      qen::TextDocument doc;
      doc.Write(rest);
      (void)doc.PlainText();
      break;
    }
    case 3: {
      size_t pos = 0;
      std::vector<std::string> fields;
      int guard = 0;
      while (qen::ParseCsvRecord(rest, pos, fields) && ++guard < 100000) {
      }
      if (pos > rest.size()) std::abort();
      break;
    }
    default: {
      std::vector<qen::DataFormat> formats;
      (void)qen::ParseDataFormats(rest, formats);
      if (formats.size() > 8001) std::abort();
      break;
    }
  }
  return 0;
}
