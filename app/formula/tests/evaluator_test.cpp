/*
 * Checks what compiled formulas evaluate to, and that cycles, deep nesting and damaged records end
 * in an error. Random formulas from a generator are worked out twice, by ccEvalCode and by a small
 * recursive parser, and the results compared. The record tests go through an in-memory host whose
 * fields may hold formulas, so one evaluation can start others. An error sets global state that
 * makes later evaluations return the error text until ccResetFormulaError is called.
 */
#include "app/formula/evaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "app/core/language_texts.h"
#include "app/core/conversions/number_text.h"
#include "memory_host.h"

namespace qen::formula_test {
namespace evaluator_test {

double Eval(const std::string& text) {
  const CompiledFormula f = MustCompile(text);
  EvalContext context;
  const double v = ccEvalCode(context, f);
  EXPECT_EQ(context.result.code, 0) << text << ": " << context.result.message;
  return v;
}

// The same arithmetic written the usual way: precedence by recursive descent, operators
// left-associative, a quotient by zero 0, every result clamped to ±1e100.
class Reference {
 public:
  explicit Reference(const std::string& text) : s_(text) {}
  double Value() { return Expr(); }

 private:
  // Skips blanks and looks at the next character without taking it. At the end it gives '\0',
  // which matches no operator and so ends the loops in Expr and Term.
  char Peek() {
    while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
    return pos_ < s_.size() ? s_[pos_] : '\0';
  }
  // A leading minus applies to the whole first term: -2*3+1 is (0 - 2*3) + 1 = -5, matching the
  // zero the compiler puts before it. Later terms are added from left to right, so 1-2-3 is -4.
  double Expr() {
    double v = 0;
    if (Peek() == '-') {
      ++pos_;
      v = ccAdd(0, -Term());
    } else {
      v = Term();
    }
    for (char c = Peek(); c == '+' || c == '-'; c = Peek()) {
      ++pos_;
      const double t = Term();
      v = ccAdd(v, c == '+' ? t : -t);
    }
    return v;
  }
  // Works from left to right, so 10/4*2 is 5 and not 1.25.
  double Term() {
    double v = Factor();
    for (char c = Peek(); c == '*' || c == '/'; c = Peek()) {
      ++pos_;
      const double f = Factor();
      v = c == '*' ? ccMul(v, f) : (f == 0 ? 0 : ccDiv(v, f));
    }
    return v;
  }
  // Takes a bracketed expression, a call or a number, relying on text as Generator writes it: "("
  // directly after a name, and no names but abs, int and sign.
  double Factor() {
    const char c = Peek();
    if (c == '(') {
      ++pos_;
      const double v = Expr();
      Peek();
      ++pos_;  // ")"
      return v;
    }
    if (c >= 'a' && c <= 'z') {
      const size_t start = pos_;
      while (s_[pos_] >= 'a' && s_[pos_] <= 'z') ++pos_;
      const std::string name = s_.substr(start, pos_ - start);
      ++pos_;  // "("
      const double a = Expr();
      Peek();
      ++pos_;  // ")"
      if (name == "abs") return std::fabs(a);
      if (name == "int") return std::floor(a);
      return a > 0 ? 1 : (a < 0 ? -1 : 0);  // sign
    }
    const size_t start = pos_;
    while (pos_ < s_.size() && ((s_[pos_] >= '0' && s_[pos_] <= '9') || s_[pos_] == '.')) ++pos_;
    return std::stod(s_.substr(start, pos_ - start));
  }
  std::string s_;
  size_t pos_ = 0;
};

class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}
  // A bracket or call goes on with depth - 1, and at depth 0 Operand returns only numbers, so the
  // recursion ends.
  std::string Expr(int depth) {
    std::string out;
    if (Pick(4) == 0) out += "-";
    const int terms = 1 + Pick(depth > 0 ? 4 : 2);
    for (int i = 0; i < terms; ++i) {
      if (i > 0) out += Blank() + "+-*/"[Pick(4)] + Blank();
      out += Operand(depth);
    }
    return out;
  }

 private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  std::string Blank() { return Pick(3) == 0 ? " " : ""; }
  std::string Operand(int depth) {
    // Four of six draws give a number, one a bracket and one a function. The three functions are
    // equally likely: a third of the draws is abs and the rest is split in half.
    const int kind = depth > 0 ? Pick(6) : 0;
    if (kind == 4) return "(" + Expr(depth - 1) + ")";
    if (kind == 5) return std::string(Pick(3) == 0 ? "abs" : (Pick(2) ? "int" : "sign")) + "(" + Expr(depth - 1) + ")";
    static const char* numbers[] = {"0", "1", "2", "3", "7", "10", "0.5", "2.25", "12.125", "1000", "99999"};
    // The 11 must match the length of the list. Its 0 lets divisions by zero turn up.
    return numbers[Pick(11)];
  }
  std::mt19937 rng_;
};

// round(2.5*,0) shows that an operator without a right operand before a comma counts for nothing:
// 2.5 rounds to 3.
TEST(Evaluator, PrecedenceAndArithmetic) {
  LoadFormulaData();
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"1+2*3", 7},        {"2*3+1", 7},         {"8/2/2", 2},        {"1-2-3", -4},
      {"2-3*4", -10},      {"1+4/0", 1},         {"2*(3+4)", 14},     {"-5", -5},
      {"-(2+3)", -5},      {"10/4*2", 5},        {"10-4/2*3", 4},     {"2*3-8/4*2+1", 3},
      {"((((1))))", 1},    {"", 0},              {"0.1+0.2", 0.1 + 0.2},
      {"1-2*3-4", -9},     {"abs(-3)*2", 6},     {"round(2.5*,0)", 3},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(Eval(c.text), c.value) << c.text;
  }
}

// The limit is 1e100 either way: 1e60 * 1e60 = 1e120 is cut to it. NaN has no order, and
// ccClampBig turns it into the lower limit.
TEST(Evaluator, ResultsStayWithinTheClamp) {
  LoadFormulaData();
  EXPECT_EQ(Eval("power(10,60)*power(10,60)"), 1e100);
  EXPECT_EQ(Eval("0-power(10,60)*power(10,60)"), -1e100);
  EXPECT_EQ(Eval("power(10,99)/0.000001"), 1e100);
  EXPECT_EQ(Eval("power(10,99)*100+power(10,99)*100"), 1e100);
  EXPECT_EQ(ccClampBig(std::nan("")), -1e100);
  EXPECT_EQ(ccDiv(1, 0), 0);
}

TEST(Evaluator, RoundTripOfGeneratedExpressions) {
  LoadFormulaData();
  Generator gen(20261214);
  for (int i = 0; i < 400; ++i) {
    const std::string text = gen.Expr(3);
    CompiledFormula f;
    const CompileResult r = ccCompile(text, f);
    ASSERT_EQ(r.code, kCompileGood) << text << ": " << r.message;
    EvalContext context;
    const double got = ccEvalCode(context, f);
    const double want = Reference(text).Value();
    // The two ways may round differently, so the tolerance grows with the result: 2,000,000 allows
    // 0.002, and anything up to 1 allows 1e-9.
    EXPECT_NEAR(got, want, 1e-9 * std::max(1.0, std::fabs(want))) << text;
    // The caller's record is never changed by an evaluation.
    CompiledFormula again;
    ccCompile(text, again);
    EXPECT_EQ(f, again);
  }
}

TEST(Evaluator, ForRecordGivesNumberOrDateTexts) {
  LoadFormulaData();
  MemoryHost host;
  const FormulaRecord rec{1, 1, 1, nullptr};
  EXPECT_EQ(ccEvalForRecordNoContext(rec, -1, MustCompile("1/4")), "0.25");
  // The host's day is March 1 2024, so the sum is a day later; the today() call makes the result
  // come out as a date text.
  EXPECT_EQ(ccEvalForRecordNoContext(rec, -1, MustCompile("today()+1")), "2024-03-02");
  EXPECT_TRUE(FormulaResultIsDate);
  EXPECT_EQ(ccEvalForRecordNoContext(rec, -1, MustCompile("datepart(today(),0)")), "1");
  EXPECT_FALSE(FormulaResultIsDate);
  SetDisplayDecimalSeparator(',');
  EXPECT_EQ(ccEvalForRecordNoContext(rec, -1, MustCompile("1/4")), "0,25");
  SetDisplayDecimalSeparator('.');
  // A record of a failed compilation (all zeros) evaluates to 0.
  EXPECT_EQ(ccEvalForRecordNoContext(rec, -1, CompiledFormula{}), "0");
}

class RecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadFormulaData();
    // Record 8 is second in the folder's list, which is where "Record Number: 2" in the error text
    // comes from.
    host.folders[3] = {"Invoices", {7, 8}};
    host.formNames[5] = "Invoice";
    host.elements[{5, 10}] = "Total";
    host.records[8] = {3, 5, {}, {}};
  }
  MemoryHost host;
  const FormulaRecord rec8{8, 3, 5, nullptr};
};

TEST_F(RecordsTest, CycleIsReportedOnceAndLocksOutEvaluationUntilReset) {
  host.records[8].formulas[10] = MustCompile("f(10)+1");
  EXPECT_EQ(host.FieldValueText(rec8, 10, false), FormulaErrorText());
  ASSERT_EQ(host.shownErrors.size(), 1u);
  const std::string expected = txtGetBytes(1160, 0) + " \r\n\r\nInvoices, Record Number: 2\r\nForm: Invoice, Field: Total";
  EXPECT_EQ(host.shownErrors[0], expected);
  EXPECT_EQ(host.indicatorText, expected);
  EXPECT_TRUE(FormulaErrorFlag);
  EXPECT_EQ(FormulaErrorRecordId, 8);
  // The count must be back at 0 after an error too, or entries left behind could look like running
  // evaluations to later formulas.
  EXPECT_EQ(FormulaCycleCount, 0);
  // Every further evaluation returns the error text at once.
  EXPECT_EQ(ccEvalForRecordNoContext(rec8, -1, MustCompile("1+1")), FormulaErrorText());
  EXPECT_EQ(host.shownErrors.size(), 1u);
  ccResetFormulaError();
  EXPECT_FALSE(host.indicator);
  EXPECT_EQ(ccEvalForRecordNoContext(rec8, -1, MustCompile("1+1")), "2");
}

// Field 99 reads itself through a formula that belongs to no field (field id −1).
class NestingHost : public MemoryHost {
 public:
  std::string FieldValueText(const FormulaRecord& record, int32_t fieldId, bool display) override {
    // depth counts only reads of field 99; after three nested formulas the base class answers and
    // ends the chain.
    if (fieldId == 99 && depth++ < 3) return ccEvalForRecordNoContext(record, -1, MustCompile("f(99)+1"));
    return MemoryHost::FieldValueText(record, fieldId, display);
  }
  int depth = 0;
};

TEST(Evaluator, FormulasOfNoFieldAreNeverACycle) {
  LoadFormulaData();
  NestingHost host;
  // Three nested formulas each add 1 to the innermost value, 0.
  EXPECT_EQ(ccEvalForRecordNoContext({8, 3, 5, nullptr}, -1, MustCompile("f(99)")), "3");
  EXPECT_FALSE(FormulaErrorFlag);
  EXPECT_TRUE(host.shownErrors.empty());
}

TEST_F(RecordsTest, ValuesOfNestedFormulasAreCachedWithinABatch) {
  host.records[8].formulas[10] = MustCompile("3+4");
  host.records[8].formulas[11] = MustCompile("f(10)*2");
  host.records[8].formulas[12] = MustCompile("f(10)+f(11)");
  EXPECT_EQ(host.FieldValueText(rec8, 12, false), "21");
  EXPECT_EQ(host.evaluations[10], 1);  // read twice, evaluated once
  EXPECT_TRUE(FormulaValueCache.empty());  // no batch: emptied at the end

  host.evaluations.clear();
  // With the flag set, cached values outlive a single evaluation: field 11 below reuses the 7 that
  // was worked out for field 10 while evaluating field 12.
  FormulaBatchFlag = true;
  EXPECT_EQ(ccEvalForRecordNoContext(rec8, 12, host.records[8].formulas[12]), "21");
  EXPECT_EQ(ccEvalForRecordNoContext(rec8, 11, host.records[8].formulas[11]), "14");
  EXPECT_EQ(host.evaluations[10], 1);
  EXPECT_EQ(host.evaluations[11], 1);
  // A changed field drops the record's cached values.
  ForgetCachedFormulaValues(8);
  host.records[8].formulas[10] = MustCompile("5");
  // With the old 7 still cached this would give 14 instead of 5*2 = 10.
  EXPECT_EQ(ccEvalForRecordNoContext(rec8, 11, host.records[8].formulas[11]), "10");
  ccEndBatch();
  EXPECT_FALSE(FormulaBatchFlag);
  EXPECT_TRUE(FormulaValueCache.empty());
}

TEST_F(RecordsTest, NestingDeeperThanTheCycleStackIsAnErrorNotACrash) {
  // Record i's field 10 reads record i + 1's field 10.
  const int chain = 700;
  for (int i = 100; i < 100 + chain; ++i) {
    host.records[i] = {3, 5, {}, {}};
    host.records[i].formulas[10] = MustCompile("recordfield(" + std::to_string(i + 1) + ",10)+1");
  }
  host.records[100 + chain] = {3, 5, {{10, "0"}}, {}};
  // Starts at record 400, so 400 formulas nest and each adds 1 to the 0 in record 800. From record
  // 100 it is 700, too deep for the stack.
  EXPECT_EQ(host.FieldValueText({100 + chain - 400, 3, 5, nullptr}, 10, false), "400");
  EXPECT_FALSE(FormulaErrorFlag);
  EXPECT_EQ(host.FieldValueText({100, 3, 5, nullptr}, 10, false), FormulaErrorText());
  ASSERT_EQ(host.shownErrors.size(), 1u);
  EXPECT_EQ(host.shownErrors[0], txtGetBytes(1160, 2));
  EXPECT_EQ(FormulaCycleCount, 0);
}

TEST_F(RecordsTest, DamagedRecordsEndWithAnError) {
  // Twelve tokens: the outer brackets are 1 and 12, round is 2 and its brackets are 3 and 9.
  // Intact, the value is 3*3 = 9.
  const CompiledFormula good = MustCompile("round(1+2,1)*3");
  std::vector<CompiledFormula> damaged;
  CompiledFormula f = good;
  f.tokens[static_cast<size_t>(f.count)] = kTokOpen;  // no closing bracket
  damaged.push_back(f);
  f = good;
  f.tokens[1] = 0;  // a value where the outer "(" was
  damaged.push_back(f);
  f = good;
  f.tokens[4] = kTokClose;
  damaged.push_back(f);
  f = good;
  f.tokens[3] = 77;  // beyond slots used
  damaged.push_back(f);
  f = good;
  f.count = 2;
  damaged.push_back(f);
  f = good;
  std::swap(f.tokens[2], f.tokens[3]);  // "(" before the function code
  damaged.push_back(f);
  // The compiler refuses a call of ten arguments but writes its record.
  ASSERT_EQ(ccCompile("round(1,2,3,4,5,6,7,8,9,10)", f).code, 0);
  damaged.push_back(f);
  for (const CompiledFormula& d : damaged) {
    // Without the reset, the error of the previous record would answer for this one and its own
    // damage would go untested.
    ccResetFormulaError();
    host.shownErrors.clear();
    EXPECT_EQ(ccEvalForRecordNoContext(rec8, -1, d), FormulaErrorText());
    EXPECT_EQ(host.shownErrors.size(), 1u);
  }
  ccResetFormulaError();
  EXPECT_EQ(ccEvalForRecordNoContext(rec8, -1, good), "9");
}

TEST_F(RecordsTest, ArgumentStartingWithAnOperatorEndsTheEvaluation) {
  // The compiler lets "*" after a separator through.
  const CompiledFormula f = MustCompile("round(1,*2)");
  EXPECT_EQ(ccEvalForRecordNoContext(rec8, -1, f), FormulaErrorText());
  ASSERT_EQ(host.shownErrors.size(), 1u);
  EXPECT_EQ(host.shownErrors[0], "Error: ccDo");
}

// No value is expected here; the test passes if the evaluations end and leave the count at 0. The
// tokens are valid one by one, with slots 0 to 3 in use, so the disorder lies in their sequence.
TEST_F(RecordsTest, RandomTokenRecordsNeverRunAway) {
  std::mt19937 rng(7);
  const int16_t pool[] = {kTokPlus, kTokMinus, kTokTimes, kTokDivide, kTokOpen, kTokClose, kTokSeparator,
                          kTokFirstFunction + 29, kTokFirstFunction + 9, kTokFirstFunction + 34, 0, 1, 2, 3};
  for (int n = 0; n < 3000; ++n) {
    CompiledFormula f;
    f.count = static_cast<int16_t>(1 + rng() % 40);
    f.slotsUsed = 4;
    for (int i = 1; i <= f.count; ++i) f.tokens[static_cast<size_t>(i)] = pool[rng() % std::size(pool)];
    for (int k = 0; k < 4; ++k) f.Slot(k) = k + 1;
    ccResetFormulaError();
    ccEvalForRecordNoContext(rec8, -1, f);
    EXPECT_EQ(FormulaCycleCount, 0);
    CompileResult check;
    ccCheckEvaluation(f, check);
  }
}

}  // namespace evaluator_test
}  // namespace qen::formula_test
