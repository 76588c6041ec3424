// Fuzz target: action strings, script texts, the interpreter, format patterns and the
// action catalogue reader. The first byte chooses what the rest is. The catalogue in
// force offers only actions that touch nothing outside the variables, and no dialog can
// be answered, so a run stays inside the process. Nothing may crash, read outside a
// table or leave the action depth raised.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/engine/engine.h"
#include "app/scripts/action_catalog.h"
#include "app/scripts/action_runner.h"
#include "app/scripts/script_hosts.h"
#include "app/scripts/text_formula.h"

namespace {

const char kCatalog[] =
    "***\n"
    "0,\"var_strn\",\"VAR: Text\",2\n150,\"Variable\",\"\"\n117,\"Text\",\"\"\n\n"
    "0,\"show\",\"*COM: Show\",3\nthe button\n115,\"Text\",\"\"\n1,\"Title\",\"\"\n1,\"Buttons\",\"\"\n\n"
    "0,\"for_int\",\"FOR: n\",4\n150,\"v\",\"\"\n115,\"a\",\"\"\n115,\"b\",\"\"\n115,\"c\",\"\"";

void UseSafeCatalog() {
  static const bool done = [] {
    qen::SHosts().sleep = [](int) {};
    return true;
  }();
  (void)done;
  qen::LoadActionCatalogText(kCatalog);
}

void RunScript(const std::string& text) {
  std::vector<qen::ScriptLine> lines;
  if (!qen::ParseScriptText(text, lines)) return;
  // Loops could run for as long as their bounds say; their bodies are checked without
  // them.
  for (qen::ScriptLine& line : lines)
    if (line.Tip == qen::kLineLoop) line.Tip = qen::kLineComment;
  for (int32_t i = 0; i < static_cast<int32_t>(lines.size()) && i < 64; ++i) {
    (void)qen::ScriptLineDepth(lines, static_cast<int32_t>(lines.size()), i);
    (void)qen::FindBlockBranch(lines, static_cast<int32_t>(lines.size()), i, (i & 1) != 0);
  }
  UseSafeCatalog();
  qen::DbRecord record;
  record.id = -1;
  qen::VarStore vars;
  qen::RunScriptLines(lines, record, nullptr, vars, -1);
  if (qen::ScriptRun().ActionDepth != 0 || qen::ScriptRun().ScriptDepth != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: {
      const qen::ActionRecord a = qen::ParseActionString(rest);
      const std::string back = qen::BuildActionString(a);
      if (qen::neIsActionText(rest) && qen::ParseActionString(back).Name != a.Name) std::abort();
      break;
    }
    case 1: RunScript(rest); break;
    case 2: {
      const size_t cut = rest.find('\0');
      const std::string value = cut == std::string::npos ? rest : rest.substr(0, cut);
      const std::string format = cut == std::string::npos ? std::string("math #0.00") : rest.substr(cut + 1);
      (void)qen::ApplyTextFormat(value, format);
      (void)qen::FormatByPattern(value, format);
      break;
    }
    default: qen::LoadActionCatalogText(rest); break;
  }
  return 0;
}
