// Fuzz target: text formulas (with and without the template keys and check mode), the
// text-output style file, document markup, CSV records and the data formats file (first
// byte below 0x80); values of outside tables, document XML read back and whole CSV files
// (0x80, 0x81, 0x82). The first byte chooses what the rest is. Nothing may crash, hang,
// leave an expansion running or grow past the bounds of outside input.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/core/conversions/number_text.h"
#include "app/importexport/outside_values.h"
#include "app/importexport/table_external.h"
#include "app/importexport/textout_document.h"
#include "app/importexport/textout_templates.h"
#include "app/scripts/text_formula.h"
#include "app/scripts/variables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const int pick = data[0] < 0x80 ? data[0] % 5 : 5 + (data[0] - 0x80) % 3;
  switch (pick) {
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
      // The package is written and read back: no markup may break either side.
      static const std::string path = "/tmp/importexport_texts_" + std::to_string(getpid()) + ".odt";
      std::string error;
      if (doc.Save(path, error)) (void)qen::ReadWordDocumentText(path);
      std::remove(path.c_str());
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
    case 5: {
      qen::OutsideNotation n;
      if (data[0] & 1) {
        n.decimal = ',';
        n.thousands = '.';
        n.dateOrder = qen::DateOrder::DayFirst;
      }
      double v = 0;
      std::string out;
      bool flag = false;
      if (qen::ReadOutsideNumber(rest, n, v) && !std::isfinite(v)) std::abort();
      // A number kept is kept exactly: its stored text reads back as the same double.
      if (qen::ExactOutsideNumber(rest, n, out) && (!qen::ReadOutsideNumber(rest, n, v) || qen::ccTextToNumber(out) != v))
        std::abort();
      qen::OutsidePartLost lost = qen::OutsidePartLost::kNone;
      if (qen::ReadOutsideDate(rest, n, out, &lost) && out.size() != 10) std::abort();
      if (qen::ReadOutsideTime(rest, out, &lost) && out.size() != 8) std::abort();
      (void)qen::ReadOutsideFlag(rest, flag);
      // What a whole column shows: one value of it at most one kind of each.
      qen::ColumnNotation column;
      column.SeeDate(rest);
      column.SeeNumber(rest);
      if (column.dayFirst + column.monthFirst + column.eitherOrder > 1) std::abort();
      if (column.pointDecimal + column.commaDecimal > 1) std::abort();
      if (qen::SignificantDigits(rest) > static_cast<int>(rest.size())) std::abort();
      (void)qen::ReadsAsAnotherNumber(rest, n);
      break;
    }
    case 6: {
      const std::string text = qen::DocumentXmlText(rest, true);
      // A space element stands for a bounded number of blanks.
      if (text.size() > 10000 * (rest.size() + 1)) std::abort();
      (void)qen::DocumentXmlText(rest, false);
      break;
    }
    case 7: {
      // A whole CSV file: the separator from its first line, its encoding, its records.
      const std::string path = "/tmp/qen_fuzz_" + std::to_string(getpid()) + ".csv";
      if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(rest.data(), 1, rest.size(), f);
        std::fclose(f);
      }
      std::string error;
      if (auto db = qen::OpenExternalDatabase(path, false, error)) {
        db->SetValueLimit(64);
        const std::string table = db->Tables().at(0);
        const size_t columns = db->Columns(table).size();
        int64_t rows = 0;
        db->ReadRows(table, [&](const std::vector<qen::ExternalValue>& values) {
          if (values.size() != columns) std::abort();
          for (const auto& v : values)
            if (v && v->size() > 64) std::abort();
          ++rows;
          return true;
        }, error);
        // The count (progress, the folder's room) never falls short of the rows read; only
        // a table of one column takes blank lines as rows.
        if (columns > 1 && db->RowCount(table) < rows) std::abort();
      }
      std::remove(path.c_str());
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
