/*
 * Checks the built-in functions along the path a formula takes: a short text is compiled, then
 * evaluated as if it were field 20 of record 8. Records, folders, queries, variables and the
 * answers to questions come from an in-memory host that the tests fill first. The table of change
 * links and its suspend flag are global, so the test that uses them empties the table and resets
 * the flag.
 */
#include "app/formula/builtin_functions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/core/language_texts.h"
#include "app/formula/evaluator.h"
#include "app/formula/function_table.h"
#include "memory_host.h"

namespace qen::formula_test {
namespace builtin_functions_test {

class BuiltinsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadFormulaData();
    // Field 10 holds a decimal comma and reads as 12.5; field 12 is no number and reads as 0.
    host.records[8] = {3, 5, {{10, "12,5"}, {11, "hello"}, {12, "abc"}}, {}};
    host.records[9] = {3, 5, {{10, "4"}}, {}};
    host.folders[3] = {"Invoices", {8, 9}};
  }
  // Evaluates in a fresh context; a nonzero result code fails the test even when the number
  // happens to match. The date mark is copied to lastIsDate because the context ends with the
  // call.
  double Value(const std::string& text) {
    EvalContext context;
    context.record = rec8;
    context.fieldId = 20;
    const double v = ccEvalCode(context, MustCompile(text));
    EXPECT_EQ(context.result.code, 0) << text;
    lastIsDate = context.resultIsDate;
    return v;
  }
  MemoryHost host;
  const FormulaRecord rec8{8, 3, 5, nullptr};
  bool lastIsDate = false;
};

// Dates are checked by subtracting the expected date, so 0 means equal. A month after January 31
// 2024 stops at February 29, while date(2024,2,30) runs on to March 1. Month differences count
// calendar months: March 1 minus January 31 is 2, though only 30 days lie between. Halves round
// upwards, so -2.5 gives -2, and power(10,400) is cut to 1e100.
TEST_F(BuiltinsTest, StatedCases) {
  const struct {
    const char* text;
    double value;
    double tolerance;
  } cases[] = {
      {"sin(30)", 0.5, 1e-9},
      {"cos(60)", 0.5, 1e-9},
      {"compare(0.1+0.2,0,0.3)", 0, 0},
      {"compare(2,1,1)", 1, 0},
      {"compare(1,2,2)", 1, 0},
      {"compare(2,3,2)", 1, 0},
      {"compare(3,4,2)", 0, 0},
      {"compare(1,9,1)", 0, 0},
      {"datepart(date(2024,3,15),0)", 15, 0},
      {"datepart(date(2024,3,15),1)", 3, 0},
      {"datepart(date(2024,3,15),2)", 2024, 0},
      {"datepart(date(2024,3,15),3)", 0, 0},
      {"datediff(date(2024,3,1),date(2024,1,31),1)", 2, 0},
      {"datediff(date(2024,3,1),date(2024,1,31),0)", 30, 0},
      {"datediff(date(2026,1,1),date(2024,12,31),2)", 2, 0},
      {"datediff(date(2026,1,1),date(2024,12,31),5)", 0, 0},
      {"dateadd(date(2024,1,31),1,1)-date(2024,2,29)", 0, 0},
      {"dateadd(date(2024,2,29),1,2)-date(2025,2,28)", 0, 0},
      {"dateadd(date(2024,3,1),0-1,0)-date(2024,2,29)", 0, 0},
      {"dateadd(date(2024,3,1),1.5,0)-date(2024,3,3)", 0, 0},
      {"dateadd(date(2024,3,1),1,9)", 0, 0},
      {"dateadd(date(2024,3,1),100000,2)", 0, 0},
      {"date(2024,2,30)-date(2024,3,1)", 0, 0},
      {"date(10000,1,1)", 0, 0},
      {"int(0-1.5)", -2, 0},
      {"int(2.7)", 2, 0},
      {"round(2.375,2)", 2.38, 1e-12},
      {"round(0-2.5,0)", -2, 0},
      {"round(1.23456,15)", 1.23456, 1e-12},
      {"round(7.6,0.4)", 7.6, 1e-12},
      {"round(7.65,0.4)", 7.7, 1e-12},
      {"sqrt(0-4)", 0, 0},
      {"sqrt(16)", 4, 0},
      {"ln(0)", 0, 0},
      {"ln(exp(2))", 2, 1e-12},
      {"exp(1000)", 1e100, 0},
      {"power(2,10)", 1024, 0},
      {"power(0-8,0.5)", 0, 0},
      {"power(10,400)", 1e100, 0},
      {"abs(0-3)", 3, 0},
      {"sign(0-2)", -1, 0},
      {"sign(0)", 0, 0},
      {"sign(0.1)", 1, 0},
      {"random(8)", 2, 0},
      {"folderid()", 3, 0},
      {"f(10)", 12.5, 0},
      {"f(12)", 0, 0},
      {"f(99)", 0, 0},
      {"length(11)", 5, 0},
      {"foldercount(3)", 2, 0},
      {"foldercount(4)", 0, 0},
      {"recordfield(9,10)", 4, 0},
      {"recordfield(77,10)", 0, 0},
      {"recordfield(99999999999,10)", 0, 0},
  };
  for (const auto& c : cases) EXPECT_NEAR(Value(c.text), c.value, c.tolerance) << c.text;
}

// The mark follows the call that finishes last: in datepart(today(),0) the inner today() sets it
// and datepart clears it again.
TEST_F(BuiltinsTest, DateResultsAreMarkedByTheLastCall) {
  Value("today()+1");
  EXPECT_TRUE(lastIsDate);
  Value("datepart(today(),0)");
  EXPECT_FALSE(lastIsDate);
  Value("dateadd(today(),1,0)");
  EXPECT_TRUE(lastIsDate);
}

TEST_F(BuiltinsTest, FunctionWithoutComputationGivesZero) {
  EvalContext context;
  double args[kMaxCallArguments] = {4, 5};
  EXPECT_EQ(ccCallFunction(context, kTokFirstFunction + 5, args, 2), 0);
  EXPECT_EQ(ccCallFunction(context, kTokFirstFunction + 201, args, 2), 0);
  // Omitted optional arguments are 0 (querycount takes up to three).
  host.queries[7] = {8};
  EXPECT_EQ(Value("querycount(7)"), 1);
  EXPECT_EQ(host.queryParams, (std::vector<std::string>{"0", "0"}));
}

TEST_F(BuiltinsTest, VariablesAreReadByTheirKey) {
  host.SetVariable("Total", "12,5");
  // The key is made from "total" while the variable was stored as "Total", so letter case plays no
  // part in the lookup.
  EXPECT_EQ(Value("V(" + ccHashText13("total") + ")"), 12.5);
  EXPECT_EQ(Value("V(1234567890123)"), 0);
}

TEST_F(BuiltinsTest, AfterACancelledQuestionNoMoreAreAsked) {
  // Calls run right to left: the question of ask(7, …) comes first.
  host.answers = {std::nullopt};
  // 70 is 7*10 + 0: the cancelled question yields its first argument, and the ask(5,0) that is no
  // longer put yields 0.
  EXPECT_EQ(Value("ask(5,0)+ask(7,0)*10"), 70);
  ASSERT_EQ(host.questions.size(), 1u);
  EXPECT_EQ(host.questions[0], txtGetBytes(1358, 0));
  // A new evaluation asks again; the prompt comes from a variable.
  host.SetVariable("prompt", "How many nights?");
  host.answers = {std::string("3"), std::string("4")};
  // ask(1,0) stands on the right and so is put first: it gets 3, the other gets 4, and the product
  // is 12.
  EXPECT_EQ(ccEvalForRecordNoContext(rec8, -1, MustCompile("ask(5," + ccHashText13("prompt") + ")*ask(1,0)")), "12");
  EXPECT_EQ(host.questions[1], txtGetBytes(1358, 0));
  EXPECT_EQ(host.questions[2], "How many nights?");
}

TEST_F(BuiltinsTest, DependenciesAreRegisteredForTheRecordOnScreen) {
  ChangeLinkTable.clear();
  // Calls run right to left, so length(10) makes the first entry; the later reads of field 10 add
  // no second one.
  Value("f(10)+f(10)+f(11)+length(10)");
  ASSERT_EQ(ChangeLinkTable.size(), 2u);
  EXPECT_EQ(ChangeLinkTable[0].referencedId, 10);
  EXPECT_EQ(ChangeLinkTable[0].fieldIds, std::vector<int32_t>{20});
  // Another record's evaluation registers nothing once the table has entries.
  host.onScreen = 9;
  Value("f(12)");
  EXPECT_EQ(ChangeLinkTable.size(), 2u);
  host.onScreen = -1;
  ChangeLinkSuspend = true;
  Value("f(12)");
  EXPECT_EQ(ChangeLinkTable.size(), 2u);
  ChangeLinkSuspend = false;
  // The table stops growing at its bound.
  EvalContext context;
  for (int i = 0; i < 600; ++i) ccRegisterDependency(context, 1000 + i);
  EXPECT_EQ(ChangeLinkTable.size(), static_cast<size_t>(kMaxChangeLinks));
  ChangeLinkTable.clear();
}

// Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4. The range is tested before rounding,
// so 2147483647.4 gives 0 although it would round to a valid id.
TEST(ArgumentConversions, IdsAndSmallIntegers) {
  EXPECT_EQ(ArgumentId(2.5), 2);
  EXPECT_EQ(ArgumentId(3.5), 4);
  EXPECT_EQ(ArgumentId(2147483647), 2147483647);
  EXPECT_EQ(ArgumentId(2147483646.5), 2147483646);
  EXPECT_EQ(ArgumentId(2147483647.4), 0);
  EXPECT_EQ(ArgumentId(2147483647.6), 0);
  EXPECT_EQ(ArgumentId(-3e10), 0);
  EXPECT_EQ(ArgumentId(std::nan("")), 0);
  EXPECT_EQ(RoundToDecimals(2.375, 2), 2.38);
}

}  // namespace builtin_functions_test
}  // namespace qen::formula_test
