// Fuzz target: the formula compiler, the evaluator and the display-text conversion. The
// first byte chooses what the rest is: a formula text to compile and evaluate, a packed
// compiled formula from a file, a whole stored record, or a display text to convert.
// Nothing may crash, read outside the record or loop for ever; evaluations must leave the
// cycle stack empty.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <QString>

#include "app/formula/call_analysis.h"
#include "app/formula/compiled_formula.h"
#include "app/formula/compiler.h"
#include "app/formula/evaluator.h"
#include "app/formula/function_table.h"

namespace {

class QuietHost : public qen::FormulaHost {
 public:
  void ShowFormulaError(const std::string&) override {}
  bool ErrorIndicatorVisible() override { return true; }
  void SetErrorIndicator(bool, const std::string&) override {}
  bool AskText(const std::string&, const std::string&, std::string& answer) override {
    answer = "3";
    return true;
  }
  std::string FieldValueText(const qen::FormulaRecord&, int32_t fieldId, bool) override {
    return std::to_string(fieldId % 100);
  }
  int FormCount() override { return 1; }
  int32_t FormIdAt(int) override { return 5; }
  bool FormExists(int32_t id) override { return id == 5; }
  std::string FormName(int32_t) override { return "Form"; }
  int32_t FieldIdByName(int, std::string_view name) override { return static_cast<int32_t>(name.size()); }
};

void Setup() {
  static bool done = [] {
    qen::ccLoadFunctionTableFrom(QStringLiteral(QEN_SOURCE_DIR), QStringLiteral("eng"));
    static QuietHost host;
    qen::SetFormulaHost(&host);
    return true;
  }();
  (void)done;
}

void Evaluate(const qen::CompiledFormula& f) {
  qen::FormulaErrorFlag = false;
  const qen::FormulaRecord record{1, 2, 5, nullptr};
  qen::ccEvalForRecordNoContext(record, 7, f);
  if (qen::FormulaCycleCount != 0) std::abort();
  qen::CompileResult check;
  qen::ccCheckEvaluation(f, check);
  (void)qen::ccConstText(f, "x");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: {
      qen::CompiledFormula f;
      const qen::CompileResult r = qen::ccCompile(rest, f);
      if (r.code == qen::kCompileGood && !qen::ccCheckFormulaRecord(f)) std::abort();
      Evaluate(f);
      const qen::CompiledFormula back = qen::ccTextToCode(qen::ccCodeToText(f));
      if (r.code == qen::kCompileGood && !(back == f)) std::abort();
      break;
    }
    case 1: {
      const qen::CompiledFormula f = qen::ccTextToCode(rest);
      Evaluate(f);
      break;
    }
    case 2: {
      qen::CompiledFormula f;
      if (qen::FormulaRecordFromBytes(rest.substr(0, std::min<size_t>(rest.size(), qen::kCompiledFormulaBytes)), f)) {
        Evaluate(f);
      }
      break;
    }
    default: {
      qen::FormulaTextConverter conv;
      conv.showMessage = [](const std::string&, int) {};
      conv.formIndex = 0;
      conv.text = std::string(rest);
      conv.caret = static_cast<int32_t>(rest.size());
      conv.AnalyseCallAtCaret(conv.caret + 1, true);
      for (int k = 0; k < conv.call.argumentCount; ++k) conv.DescribeArgument(k);
      const std::string code = conv.DisplayToCode("");
      qen::CompiledFormula f;
      qen::ccCompile(code, f);
      break;
    }
  }
  return 0;
}
