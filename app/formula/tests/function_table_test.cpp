/*
 * Feeds small hand-written tables to the parser, the file loader and the compiler, and checks
 * which table slot each line ends in. A slot is the code plus 32701, so -32700 fills slot 1 and
 * -32680 slot 21. The parser fills a local table, while the loader and the compiler work on the
 * shared one behind FormulaFunctionTable(). Tests that change the shared table copy it first and
 * put it back last, as other tests in the process compile with it.
 */
#include "app/formula/function_table.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/core/language_texts.h"
#include "memory_host.h"

namespace qen::formula_test {
namespace function_table_test {

TEST(FunctionTableFile, EntriesNamesAndBadLines) {
  // The header ends at the line that is exactly three stars, so "*** not the end" still belongs to
  // it. Code -32400 would give slot 301, which is out of range.
  const std::string file =
      "Header text, with commas and \"quotes\"\r\n"
      "*** not the end\r\n"
      "***\r\n"
      "sum,-32700,1,2,1,0,0,0,0,0,0,\"Sum, of two\",\"Adds, really\",\"a;b\"\r\n"
      "*fld,-32686,1,1,3,6,0,0,0,0,0,Field,Reads a field,\r\n"
      "x*y,-32685,0,0,3,0,0,0,0,0,0,Odd,Star inside,\r\n"
      "twice,-32684,0,0,1,0,0,0,0,0,0,First,,\r\n"
      "twice,-32683,0,0,1,0,0,0,0,0,0,Second,,\r\n"
      "later,-32684,0,1,1,0,0,0,0,0,0,Later,,\r\n"
      "outside,-32400,0,0,1,0,0,0,0,0,0,Out of range,,\r\n"
      "badkind,-32682,0,0,1,0,256,0,0,0,0,Kind too big,,\r\n"
      ",-32681,0,0,1,0,0,0,0,0,0,No name,,\r\n"
      "last,-32680,0,0,1,0,0,0,0,0,0,Last,,\"\"\r\n";
  FunctionTable table;
  const FunctionTableLoad load = ParseFunctionTable(file, table);
  EXPECT_EQ(load.skipped, 2);
  // Skipped lines do not stop the reading: ok is false, yet the good entries before and after them
  // are in the table.
  EXPECT_FALSE(load.ok);
  EXPECT_EQ(table[1].name, "sum");
  EXPECT_EQ(table[1].caption, "Sum, of two");
  EXPECT_EQ(table[1].tipText, "Adds, really");
  EXPECT_EQ(table[1].choiceList, "a;b");
  EXPECT_EQ(table[1].maxArgs, 2);
  EXPECT_EQ(table[15].name, "fld");
  // A star in the name sets needsForm, even when it is not the first character, as "x*y" shows
  // below.
  EXPECT_TRUE(table[15].needsForm);
  EXPECT_EQ(table[15].argKinds[0], 6);
  EXPECT_EQ(table[16].name, "*y");  // the first character goes, whatever it is
  EXPECT_TRUE(table[16].needsForm);
  EXPECT_EQ(table[17].name, "later");  // a later entry with the same code wins
  EXPECT_EQ(table[18].name, "twice");
  EXPECT_EQ(table[19].name, "");     // the bad kind
  EXPECT_EQ(table[20].name, "");     // no name
  EXPECT_EQ(table[21].name, "last");
  EXPECT_FALSE(table[15].name.empty());
}

TEST(FunctionTableFile, DamagedFilesKeepWhatWasRead) {
  LoadFormulaData();
  FunctionTable table;
  FunctionTableLoad load = ParseFunctionTable("no header line\nsum,-32700,1,1,1,0,0,0,0,0,0,a,b,c\n", table);
  EXPECT_FALSE(load.ok);
  EXPECT_EQ(load.entries, 0);
  EXPECT_EQ(load.problem, txtGetBytes(1157, 1));
  // The last line breaks off after four columns. The entry before it stays and is counted, and the
  // problem text differs from that of a missing header end.
  load = ParseFunctionTable("***\nsum,-32700,1,1,1,0,0,0,0,0,0,a,b,c\nhalf,-32699,1,1", table);
  EXPECT_FALSE(load.ok);
  EXPECT_EQ(load.problem, txtGetBytes(1157, 2));
  EXPECT_EQ(load.entries, 1);
  EXPECT_EQ(table[1].name, "sum");
  load = ParseFunctionTable("", table);
  EXPECT_FALSE(load.ok);
}

TEST(FunctionTableFile, CompilerTakesTheLowerCodeOfTwoEqualNames) {
  LoadFormulaData();
  const FunctionTable saved = FormulaFunctionTable();
  FunctionTable table;
  // The higher code stands first in the text, so the expected -32690 (slot 11 before slot 21)
  // shows that code order decides and not file order. The names differ in case only, and the call
  // is in capitals to match both.
  ParseFunctionTable("***\nTwice,-32680,1,1,1,0,0,0,0,0,0,,,\ntwice,-32690,1,1,1,0,0,0,0,0,0,,,\n", table);
  FormulaFunctionTable() = table;
  CompiledFormula f;
  EXPECT_EQ(ccCompile("TWICE(1)", f).code, -1);
  EXPECT_EQ(f.tokens[2], -32690);
  FormulaFunctionTable() = saved;
}

TEST(FunctionTableFile, LanguageFileComesFirst) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QDir(dir.path()).mkdir("data");
  auto write = [&](const QString& name, const char* text) {
    QFile f(dir.path() + "/data/" + name);
    // A failed ASSERT leaves only this lambda, not the test. The file is closed when f goes out of
    // scope, so its text is on disk before the loader reads it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  };
  write("math.dat", "***\ngeneral,-32700,1,1,1,0,0,0,0,0,0,,,\n");
  write("math_deu.dat", "***\nsinus,-32700,1,1,1,0,0,0,0,0,0,,,\n");
  const FunctionTable saved = FormulaFunctionTable();
  EXPECT_TRUE(ccLoadFunctionTableFrom(dir.path(), "deu").ok);
  EXPECT_EQ(FormulaFunctionTable()[1].name, "sinus");
  // There is no math_fra.dat, so the loader falls back to math.dat.
  EXPECT_TRUE(ccLoadFunctionTableFrom(dir.path(), "fra").ok);
  EXPECT_EQ(FormulaFunctionTable()[1].name, "general");
  // No file at all: an empty table, and the program goes on.
  EXPECT_FALSE(ccLoadFunctionTableFrom(dir.path() + "/none", "fra").ok);
  // The slot held "general" from the load before, so an empty name shows that a failed load clears
  // the old entries.
  EXPECT_EQ(FormulaFunctionTable()[1].name, "");
  FormulaFunctionTable() = saved;
}

TEST(FunctionTableFile, InstalledTableNamesTheFieldAndVariableFunctions) {
  LoadFormulaData();
  const FunctionTable& t = FormulaFunctionTable();
  EXPECT_EQ(t[15].name, "f");
  EXPECT_EQ(t[15].argKinds[0], 6);
  EXPECT_EQ(t[39].name, "V");
  EXPECT_EQ(t[39].argKinds[0], 11);
  // Every computed function is named and its range covers the arguments it reads.
  const struct {
    int number;
    int maxArgs;
  } reads[] = {{1, 1},  {2, 1},  {3, 3},  {8, 2},  {9, 0},  {10, 3}, {11, 3}, {12, 3}, {14, 1}, {15, 1},
               {16, 2}, {17, 1}, {18, 2}, {19, 0}, {20, 3}, {21, 0}, {22, 4}, {23, 6}, {24, 2}, {25, 3},
               {26, 1}, {29, 2}, {30, 1}, {31, 1}, {32, 1}, {33, 1}, {34, 2}, {35, 1}, {36, 1}, {37, 0},
               {38, 2}, {39, 1}, {40, 0}, {41, 2}, {102, 1}, {103, 4}, {104, 1}};
  for (const auto& r : reads) {
    EXPECT_FALSE(t[static_cast<size_t>(r.number)].name.empty()) << r.number;
    // The table may allow more arguments than the function reads, but not fewer.
    EXPECT_GE(t[static_cast<size_t>(r.number)].maxArgs, r.maxArgs) << r.number;
  }
}

}  // namespace function_table_test
}  // namespace qen::formula_test
