#include "app/formula/call_analysis.h"

#include <gtest/gtest.h>

#include "app/core/id_lists.h"
#include "app/core/language_texts.h"
#include "app/core/text_helpers.h"
#include "memory_host.h"

namespace qen::formula_test {
namespace call_analysis_test {

// Form 5 "Booking" (editor's form, index 0) with Price 12, Nights 20 and the grid Guests
// 30 that lists records of form 6 "Guest" (Age 40); form 7 "Imported" also has a Price 12.
class ConverterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadFormulaData();
    host.formNames = {{5, "Booking"}, {6, "Guest"}, {7, "Imported"}};
    host.elements = {{{5, 12}, "Price"}, {{5, 20}, "Nights"}, {{5, 30}, "Guests"},
                     {{6, 40}, "Age"},   {{7, 12}, "Price"}};
    host.grids[{5, 30}] = {1, 6};
    host.folders[3] = {"Rooms", {}};
    host.folders[4] = {"Imported rooms", {}};
    host.queryNames[9] = "Busy rooms";
    host.records[501] = {3, 6, {}, {}};
    conv.formIndex = 0;
    conv.showMessage = [this](const std::string& m, int) { shown.push_back(m); };
  }
  std::string Convert(const std::string& display, const char* mode = "") {
    conv.text = display;
    conv.caret = 0;
    return conv.DisplayToCode(mode);
  }
  MemoryHost host;
  FormulaTextConverter conv;
  std::vector<std::string> shown;
};

TEST_F(ConverterTest, CallAroundTheCaret) {
  conv.text = "";
  conv.AnalyseCallAtCaret(1, true);
  EXPECT_EQ(conv.call.functionCode, kNoCall);
  EXPECT_EQ(Convert(""), "");

  conv.text = "f(g(x), y";
  conv.AnalyseCallAtCaret(static_cast<int32_t>(conv.text.size()) + 1, true);
  EXPECT_EQ(conv.call.functionName, "f");
  EXPECT_EQ(conv.call.functionCode, kTokFirstFunction + 15);
  ASSERT_EQ(conv.call.argumentTexts.size(), 2u);
  EXPECT_EQ(conv.call.argumentTexts[0], "g(x)");
  EXPECT_EQ(conv.call.argumentTexts[1], "y");
  EXPECT_EQ(conv.call.currentArgument, 1);
  EXPECT_EQ(conv.call.argumentCount, 1);  // no more than the entry's smallest count
  EXPECT_EQ(conv.call.argumentStarts[1], 8);

  // Inside the inner call, the inner call is found; an unknown name is code −1.
  conv.AnalyseCallAtCaret(5, true);
  EXPECT_EQ(conv.call.functionName, "g");
  EXPECT_EQ(conv.call.functionCode, kCallUnknownFunction);
  // Seven arguments of an unknown function: six are shown.
  conv.text = "zz(1,2,3,4,5,6,7)";
  conv.AnalyseCallAtCaret(5, true);
  EXPECT_EQ(conv.call.argumentTexts.size(), 7u);
  EXPECT_EQ(conv.call.argumentCount, 6);
  // A position outside every call.
  conv.text = "1 + 2";
  conv.AnalyseCallAtCaret(3, true);
  EXPECT_EQ(conv.call.functionCode, kNoCall);
}

TEST_F(ConverterTest, ArgumentsAreDescribedByTheirKinds) {
  conv.text = "date(2024, 3, 1) + datediff(today(), 0, |Months|) + foldertotal(3, |booking|, |Price|, |maximum|)";
  const struct {
    int32_t position;  // inside the call
    int k;
    const char* description;
    bool acceptable;
  } cases[] = {
      {6, 1, "Mar", true},      {6, 0, "", true},          {29, 2, "Months", true},
      {66, 0, "Rooms", true},   {66, 1, "Booking", true},  {66, 2, "Price", true},
      {66, 3, "maximum", true},
  };
  for (const auto& c : cases) {
    conv.AnalyseCallAtCaret(c.position, true);
    const auto [description, acceptable] = conv.DescribeArgument(c.k);
    EXPECT_EQ(description, c.description) << c.position << "/" << c.k;
    EXPECT_EQ(acceptable, c.acceptable) << c.position << "/" << c.k;
  }
  conv.text = "foldertotal(77, |nobody|, 99, 1+1)";
  conv.AnalyseCallAtCaret(13, true);
  EXPECT_EQ(conv.DescribeArgument(0), std::make_pair(std::string("? 77"), false));
  EXPECT_EQ(conv.DescribeArgument(1), std::make_pair(std::string("? |nobody|"), false));
  EXPECT_EQ(conv.DescribeArgument(3).second, false);  // an expression where a choice is wanted
}

TEST_F(ConverterTest, DisplayTextBecomesCodeText) {
  const struct {
    const char* display;
    const char* code;
  } cases[] = {
      {"[Price]*2", "f(12)*2"},
      {"[ price ] + [Nights]", "f(12) + f(20)"},
      {"[$Total]+1", "V(4952271109320)+1"},
      {"foldertotal(3, |Booking|, |Price|, |average|)", "foldertotal(3, 5, 12, 2)"},
      {"querycount(|busy rooms|, 1)", "querycount(9, 1)"},
      {"relatedtotal(|Guests|, |Age|, |maximum|)", "relatedtotal(30, 40, 5)"},
      {"recordfield(501, |Age|)", "recordfield(501, 40)"},
      {"foo(1) + |stray|", "foo(1) + "},
      {"round(1, 2) + sin(30)", "round(1, 2) + sin(30)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Convert(c.display), c.code) << c.display << ": " << conv.convertError;
    EXPECT_EQ(conv.text, c.display);  // the text box keeps what the user wrote
  }
  EXPECT_TRUE(shown.empty());
  // The result compiles.
  CompiledFormula f;
  EXPECT_EQ(ccCompile(Convert("[Price]*2 + foldertotal(3, |Booking|, |Price|, |sum|)"), f).code, kCompileGood);
}

TEST_F(ConverterTest, ConversionFailures) {
  const struct {
    const char* display;
    int formIndex;
    std::string error;
  } cases[] = {
      {"[Price", 0, txtGetBytes(1158, 0)},
      {"[_id]", 0, txtGetBytes(1150, 0) + " [_id]"},
      {"[Price]", -1, txtGetBytes(1150, 2)},
      {"f(12)", -1, FillPlaceholder(txtGetBytes(1150, 3), "f")},
      {"foldertotal(3, |Nope|, 12, |sum|)", 0, FillPlaceholder(txtGetBytes(1150, 1), "foldertotal N2")},
      {"round(1,2) + foldertotal(3, 5, 12, |none|)", 0, FillPlaceholder(txtGetBytes(1150, 1), "foldertotal N4")},
      {"round(1, |x)", 0, txtGetBytes(1158, 1)},
      // An empty month or folder argument names no month or folder.
      {"date(2024, , 1)", 0, FillPlaceholder(txtGetBytes(1150, 1), "date N2")},
      {"foldertotal( , |Booking|, |Price|, |sum|)", 0, FillPlaceholder(txtGetBytes(1150, 1), "foldertotal N1")},
      // Bars inside an expression argument would come back for ever.
      {"round(|x|, 2)", 0, FillPlaceholder(txtGetBytes(1150, 1), "round N1")},
  };
  for (const auto& c : cases) {
    shown.clear();
    conv.formIndex = c.formIndex;
    EXPECT_EQ(Convert(c.display), "@") << c.display;
    EXPECT_EQ(conv.convertError, c.error) << c.display;
    EXPECT_EQ(conv.text, c.display);
    EXPECT_EQ(shown, std::vector<std::string>{c.error}) << c.display;
  }
  // The failing call is named, wherever the caret stands.
  conv.text = "sin(1) + round(|x|, 2)";
  conv.caret = 3;
  EXPECT_EQ(conv.DisplayToCode(""), "@");
  EXPECT_EQ(conv.convertError, FillPlaceholder(txtGetBytes(1150, 1), "round N1"));
  // Headless (a mode word) shows nothing.
  shown.clear();
  conv.formIndex = 0;
  EXPECT_EQ(Convert("[Nope]", "wkq_import"), "@");
  EXPECT_TRUE(shown.empty());
}

TEST_F(ConverterTest, ImportMapsEachIdOnce) {
  IdMap forms, folders;
  forms.Set(5, 7);
  forms.Set(7, 9);  // a mapped id that is itself a source id
  folders.Set(3, 4);
  conv.importFormIdMap = &forms;
  conv.importFolderIdMap = &folders;
  EXPECT_EQ(Convert("foldertotal(3,5,|Price|,|sum|) + foldertotal(3, 5, 12, |maximum|)", "wkq_import"),
            "foldertotal(4,7,12,0) + foldertotal(4,7, 12, 5)")  // the raw text goes, blank and all
      << conv.convertError;
}

TEST(ListItems, IndexOfAChoice) {
  EXPECT_EQ(ListHasItem("sum;average;count", "Average"), 1);
  EXPECT_EQ(ListHasItem("sum;average;count", "max"), -1);
  EXPECT_EQ(ListHasItem("", ""), 0);
  EXPECT_EQ(CallPositions("f(a, b) + g(c)"), (std::vector<int32_t>{2, 4, 12}));
  EXPECT_TRUE(CallPositions("1+2").empty());
}

}  // namespace call_analysis_test
}  // namespace qen::formula_test
