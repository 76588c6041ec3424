/*
 * Checks how formula text becomes a compiled record: which result code and message a mistake
 * gives, when the caller's record is overwritten, and which tokens and value slots come out. It
 * also packs records into text and bytes and reads them back, both intact and damaged. In a
 * record, tokens are counted from 1 and enclosed in an outer pair of brackets; a token of 0 or
 * more is an index into the value slots, the others stand for operators, brackets, separators and
 * functions.
 */
#include "app/formula/compiler.h"

#include <gtest/gtest.h>

#include "app/core/language_texts.h"
#include "app/formula/compiled_formula.h"
#include "app/core/conversions/number_text.h"
#include "app/formula/function_table.h"
#include "memory_host.h"

namespace qen::formula_test {
namespace compiler_test {

class CompilerTest : public ::testing::Test {
 protected:
  void SetUp() override { LoadFormulaData(); }
};

// Code -1 means success and is the one code without a message. Equal numbers of brackets are not
// enough: "1)+(2" closes before it opens and gives 2, while "(1" gives 11. Code 0 comes from the
// argument counts, as with round(1).
TEST_F(CompilerTest, ResultCodesOfTheChecks) {
  const struct {
    const char* text;
    int code;
  } cases[] = {
      {"", -1},
      {"1+2", -1},
      {"1 + 2\r\n* 3", -1},
      {"sin (30)", -1},
      {"SIN(30)+Round(1.5,0)", -1},
      {"today()", -1},
      {"round(1,-2)", -1},
      {"12345678901234567890123456789012345", -1},  // 35 characters
      {"1\xE9", 1},
      {"1;2", 1},
      {"1%", 1},
      {"sin()", 1},
      {"round(1,,2)", 1},
      {"round(,2)", 1},
      {"round(1,+2)", 1},
      {"123456789012345678901234567890123456", 1},  // 36 characters
      {"1)+(2", 2},
      {"abc", 3},
      {"sin 1", 3},
      {"3(4)", 4},
      {"1.(2)", 4},
      {"+1", 5},
      {"*1", 5},
      {"1+", 5},
      {"1+*2", 5},
      {"(1+)", 6},
      {"(*2)", 6},
      {"(1)2", 7},
      {"(1)sin(2)", 7},
      {"()", 8},
      {"(1)(2)", 8},
      {".5", 9},
      {"5.", 9},
      {"1.2.3", 10},
      {"(1", 11},
      {"foo(1)", 12},
      {"round(1)", 0},
      {"(1,2)", 0},
      {"round(1,2,3,4,5,6,7,8,9,10)", 0},
  };
  for (const auto& c : cases) {
    CompiledFormula f;
    const CompileResult r = ccCompile(c.text, f);
    EXPECT_EQ(r.code, c.code) << c.text << ": " << r.message;
    EXPECT_EQ(r.message.empty(), c.code == -1) << c.text;
  }
}

TEST_F(CompilerTest, MessagesNameWhatIsWrong) {
  CompiledFormula f;
  EXPECT_EQ(ccCompile("1;2", f).message, txtGetBytes(1155, 1) + ";");
  EXPECT_EQ(ccCompile("abc", f).message, txtGetBytes(1155, 2));
  EXPECT_EQ(ccCompile("foo(1)", f).message, txtGetBytes(1155, 0) + "foo");
  EXPECT_EQ(ccCompile("sin()", f).message, txtGetBytes(1155, 4) + "sin");
  EXPECT_EQ(ccCompile("round(1)", f).message, txtGetBytes(1155, 4) + "round");
  // Plain brackets have no function name to quote, so the message ends in a number.
  EXPECT_EQ(ccCompile("(1,2)", f).message, txtGetBytes(1155, 3) + "-32761");
  EXPECT_EQ(ccCompile("(1,2,3,4,5,6,7,8,9,10)", f).message, txtGetBytes(1155, 3) + "-32761");
  EXPECT_EQ(ccCompile("round(1,2,3,4,5,6,7,8,9,10)", f).message, txtGetBytes(1155, 4) + "round");
  EXPECT_EQ(ccCompile("round(1,,2)", f).message, FillPlaceholder(txtGetBytes(1156, 0), "round(1,,2"));
  const std::string longNumber(36, '7');
  EXPECT_EQ(ccCompile(longNumber, f).message, FillPlaceholder(txtGetBytes(1156, 1), longNumber));
}

TEST_F(CompilerTest, RecordIsWrittenOnlyAfterTheCharacterAndOrderChecks) {
  CompiledFormula kept = MustCompile("1+2");
  CompiledFormula f = kept;
  ccCompile("1;2", f);
  EXPECT_EQ(f, kept);
  ccCompile("(1", f);
  EXPECT_EQ(f, kept);
  // An unknown name still writes the record.
  ccCompile("foo(1)", f);
  EXPECT_FALSE(f == kept);
  // The six are the outer bracket, foo, "(", the 1, ")" and the closing outer bracket. Callers
  // must go by the result code, since a failed compilation can leave a record behind.
  EXPECT_EQ(f.count, 6);
  // An empty argument writes an all-zero record.
  ccCompile("round(1,,2)", f);
  EXPECT_EQ(f, CompiledFormula{});
}

TEST_F(CompilerTest, TokensOfSmallFormulas) {
  // A blank formula compiles to a single 0 inside the outer brackets and so has the value 0.
  CompiledFormula f = MustCompile("  ");
  EXPECT_EQ(f.count, 3);
  EXPECT_EQ(f.tokens[1], kTokOpen);
  EXPECT_EQ(f.tokens[2], 0);
  EXPECT_EQ(f.tokens[3], kTokClose);
  EXPECT_EQ(f.slotsUsed, 1);
  EXPECT_EQ(f.Slot(0), 0);

  // The text becomes 0-5: a leading minus gets a zero before it so that it has a left operand.
  f = MustCompile("-5");
  ASSERT_EQ(f.count, 5);
  EXPECT_EQ(f.tokens[3], kTokMinus);
  EXPECT_EQ(f.Slot(0), 0);
  EXPECT_EQ(f.Slot(1), 5);
  EXPECT_EQ(ccConstText(f, "-5"), "-5");
  // A lone number or a difference of two numbers is worked out; for 1+2 below the second argument
  // comes back instead, so an "x" here would mean that nothing was worked out.
  EXPECT_EQ(ccConstText(MustCompile("7.5-2"), "x"), "5.5");
  SetDisplayDecimalSeparator(',');
  EXPECT_EQ(ccConstText(MustCompile("0.25"), "x"), "0.25");  // stored texts keep the point
  SetDisplayDecimalSeparator('.');
  EXPECT_EQ(ccConstText(MustCompile("1+2"), "1+2"), "1+2");

  // Every minus after "(" or "," gets its zero, the last one too.
  f = MustCompile("(-1)*(-2)*(-3)*(-4)");
  int zeros = 0;
  for (int i = 1; i <= f.count; ++i) {
    // Zero literals would be counted too, but the formula has none, so the four found are those
    // put before the minus signs.
    if (f.tokens[static_cast<size_t>(i)] >= 0 && f.Slot(f.tokens[static_cast<size_t>(i)]) == 0) ++zeros;
  }
  EXPECT_EQ(zeros, 4);

  f = MustCompile("Round(1,-2)");
  EXPECT_EQ(f.tokens[2], kTokFirstFunction + 29);
  EXPECT_EQ(MustCompile("sin (30)"), MustCompile("sin(30)"));
  EXPECT_EQ(MustCompile("1 +\r\n2"), MustCompile("1+2"));
}

TEST_F(CompilerTest, FormulasTooLongForTheRecordAreRefused) {
  std::string text = "1";
  for (int i = 0; i < 127; ++i) text += "+1";  // 255 tokens with the brackets
  CompiledFormula f;
  EXPECT_EQ(ccCompile(text, f).code, -1);
  // 128 ones, 127 plus signs and the two outer brackets make 257 tokens, the most a record takes;
  // one more "+1" would make 259.
  EXPECT_EQ(f.count, 257);
  text += "+1";
  const CompileResult r = ccCompile(text, f);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.message, txtGetBytes(1156, 2));
  // Many values inside function calls fill the value slots before the tokens.
  std::string calls = "today()";
  for (int i = 0; i < 300; ++i) calls += "+today()";
  EXPECT_EQ(ccCompile(calls, f).code, 1);
}

TEST_F(CompilerTest, PackedTextRoundTrip) {
  const CompiledFormula five = MustCompile("5");
  const std::string packed = ccCodeToText(five);
  // Two counts of 2 bytes, three tokens of 2 bytes and one value of 8 bytes: 4 + 6 + 8 = 18.
  EXPECT_EQ(packed.size(), 18u);
  EXPECT_EQ(ccTextToCode(packed), five);

  // Bytes 0, 7, 8 and high bytes survive.
  const CompiledFormula f = MustCompile("round(-1.0000000000000002*7,2)/(3.5-0.125)");
  const std::string p = ccCodeToText(f);
  EXPECT_EQ(p.size(), 4 + 2u * static_cast<size_t>(f.count) + 8u * static_cast<size_t>(f.slotsUsed));
  // 1.0000000000000002 is the next double after 1, so even one lost low bit in a value would show
  // here.
  EXPECT_EQ(ccTextToCode(p), f);
  EXPECT_EQ(ccCodeToText(ccTextToCode(p)), p);

  std::string bytes = FormulaRecordBytes(f);
  EXPECT_EQ(bytes.size(), kCompiledFormulaBytes);
  CompiledFormula back;
  ASSERT_TRUE(FormulaRecordFromBytes(bytes, back));
  EXPECT_EQ(back, f);
  EXPECT_FALSE(FormulaRecordFromBytes(bytes.substr(1), back));
}

TEST_F(CompilerTest, DamagedPackedTextsStayInsideTheRecord) {
  const std::string good = ccCodeToText(MustCompile("1+2*3"));
  // Missing bytes read as zero.
  const CompiledFormula shortened = ccTextToCode(good.substr(0, good.size() - 5));
  EXPECT_EQ(shortened.count, 7);
  // The last slot held 3. Of its eight bytes only the three lowest remain, and these are 0, so the
  // value reads as 0.
  EXPECT_EQ(shortened.Slot(2), 0);
  // Counts beyond the record or below zero give an empty record.
  for (const std::string& head : {std::string("\x02\x01\x01\x00", 4), std::string("\x03\x00\x02\x01", 4),
                                 std::string("\xFF\xFF\x01\x00", 4), std::string("\x03\x00\xFF\xFF", 4)}) {
    // The head replaces the two counts, low byte first: bytes 02 01 mean 258, one token more than
    // fits, and FF FF means -1.
    EXPECT_EQ(ccTextToCode(head + good.substr(4)), CompiledFormula{});
  }
  EXPECT_EQ(ccTextToCode(""), CompiledFormula{});
  EXPECT_TRUE(ccCheckFormulaRecord(ccTextToCode(good)));

  // The record check refuses tokens the evaluator could not use.
  CompiledFormula f = MustCompile("1+2");
  f.tokens[2] = 5;  // slot beyond slots used
  EXPECT_FALSE(ccCheckFormulaRecord(f));
  f = MustCompile("1+2");
  f.tokens[3] = -32000;  // no token code
  EXPECT_FALSE(ccCheckFormulaRecord(f));
  f = MustCompile("1+2");
  f.count = 300;
  EXPECT_FALSE(ccCheckFormulaRecord(f));
  f = MustCompile("1+2");
  f.slotsUsed = -1;
  EXPECT_FALSE(ccCheckFormulaRecord(f));
}

// Function tokens run from -32701 to -32500 and small indexes from 0 to 1000, both ends included.
// A blank passes as a name character, but a tab does not count as a blank.
TEST(TokenTests, TokenAndCharacterClasses) {
  EXPECT_TRUE(ccIsFunctionToken(-32701));
  EXPECT_TRUE(ccIsFunctionToken(-32500));
  EXPECT_FALSE(ccIsFunctionToken(-32499));
  EXPECT_FALSE(ccIsFunctionToken(-32702));
  EXPECT_TRUE(ccIsOperatorToken(kTokPlus));
  EXPECT_TRUE(ccIsOperatorToken(kTokDivide));
  EXPECT_FALSE(ccIsOperatorToken(kTokOpen));
  EXPECT_TRUE(ccIsSmallIndex(1000));
  EXPECT_FALSE(ccIsSmallIndex(1001));
  EXPECT_FALSE(ccIsSmallIndex(-1));
  for (const char* c : {",", "-", "+", "/", "*", "(", ")"}) EXPECT_TRUE(ccIsDelimiterChar(c)) << c;
  EXPECT_FALSE(ccIsDelimiterChar("."));
  EXPECT_FALSE(ccIsOperatorChar("("));
  EXPECT_TRUE(ccIsNameChar("a"));
  EXPECT_TRUE(ccIsNameChar(" "));
  EXPECT_FALSE(ccIsNameChar(""));
  EXPECT_FALSE(ccIsNameChar("7"));
  EXPECT_FALSE(ccIsNameChar("."));
  EXPECT_TRUE(ccIsBlankChar("\n"));
  EXPECT_FALSE(ccIsBlankChar("\t"));
}

}  // namespace compiler_test
}  // namespace qen::formula_test
