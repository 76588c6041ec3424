/*
 * Loads the texts and function table shared by the formula tests, and compiles formulas for them.
 */
#include <gtest/gtest.h>

#include <QString>

#include "app/core/language_texts.h"
#include "app/formula/function_table.h"
#include "memory_host.h"

namespace qen::formula_test {

void LoadFormulaData() {
  // The static runs the loading once per process. Texts come first, because the table's problem
  // messages are taken from them.
  static bool loaded = [] {
    txtLoad(QStringLiteral(QEN_REPO_DIR "/Texts/main_eng.txt"), false);
    const FunctionTableLoad load = ccLoadFunctionTableFrom(QStringLiteral(QEN_REPO_DIR), QStringLiteral("eng"));
    EXPECT_TRUE(load.ok) << load.problem;
    return true;
  }();
  (void)loaded;
}

CompiledFormula MustCompile(const std::string& text) {
  LoadFormulaData();
  CompiledFormula f;
  const CompileResult r = ccCompile(text, f);
  EXPECT_EQ(r.code, kCompileGood) << text << ": " << r.message;
  return f;
}

}  // namespace qen::formula_test
