#include "app/formula/aggregates.h"

#include <gtest/gtest.h>

#include "app/formula/builtin_functions.h"
#include "memory_host.h"

namespace qen::formula_test {
namespace aggregates_test {

// Form 5 records 101 … 104 in folder 1 with field 20; record 201 belongs to form 6.
class AggregatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadFormulaData();
    host.records[101] = {1, 5, {{20, "2"}}, {}};
    host.records[102] = {1, 5, {{20, "4"}}, {}};
    host.records[103] = {1, 5, {{20, "abc"}}, {}};
    host.records[201] = {1, 6, {{20, "50"}}, {}};
    host.records[301] = {2, 5, {{20, "5"}}, {}};
    host.records[302] = {2, 5, {{20, "5"}}, {}};
    host.folders[1] = {"Rooms", {101, 102, 103, 201}};
    host.folders[2] = {"Twins", {301, 302}};
    host.folders[9] = {"Empty", {}};
    host.formNames[5] = "Booking";
    host.elements[{5, 20}] = "Nights";
    host.elements[{5, 30}] = "Guests";
  }
  double Value(const std::string& text, const FormulaRecord& rec = {101, 1, 5, nullptr}, int32_t field = 21) {
    EvalContext context;
    context.record = rec;
    context.fieldId = field;
    const double v = ccEvalCode(context, MustCompile(text));
    EXPECT_EQ(context.result.code, 0) << text;
    return v;
  }
  MemoryHost host;
};

TEST_F(AggregatesTest, FolderOperations) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"foldertotal(1,5,20,0)", 6},      // sum: the text counts 0, form 6 is left out
      {"foldertotal(1,5,20,1)", 20},     // sum of squares
      {"foldertotal(1,5,20,2)", 2},      // average over three records
      {"foldertotal(1,5,20,3)", 3},      // count
      {"foldertotal(1,5,20,4)", 0},      // minimum: the text reads 0
      {"foldertotal(1,5,20,5)", 4},      // maximum
      {"foldertotal(1,5,20,6)", 2},      // first record
      {"foldertotal(1,5,20,7)", 50},     // last record, although of form 6
      {"foldertotal(1,5,20,8)", 0},      // no such operation
      {"foldertotal(9,5,20,4)", 0},      // minimum of an empty set
      {"foldertotal(2,5,20,5)", 5},      // maximum of 5, 5
      {"foldertotal(77,5,20,0)", 0},     // no folder
      {"foldertotal(1,7,20,3)", 0},      // no record of the form
  };
  for (const auto& c : cases) EXPECT_EQ(Value(c.text, {999, 1, 5, nullptr}), c.value) << c.text;
}

TEST_F(AggregatesTest, FolderAggregateLeavesOutTheValueBeingComputed) {
  // Field 20 of record 101 as a formula over its own folder.
  host.records[101].formulas[20] = MustCompile("foldertotal(1,5,20,0)");
  EXPECT_EQ(host.FieldValueText({101, 1, 5, nullptr}, 20, false), "4");
  EXPECT_FALSE(FormulaErrorFlag);
  // From record 102, record 101's formula value (4) is taken and 102's own value left out.
  EXPECT_EQ(Value("foldertotal(1,5,20,0)", {102, 1, 5, nullptr}, 20), 4);
}

TEST_F(AggregatesTest, RelatedRecordsAreAllTakenAndRegistered) {
  host.grids[{5, 30}] = {2, 5};
  host.related[101] = {101, 102};
  ChangeLinkTable.clear();
  EXPECT_EQ(Value("relatedtotal(30,20,0)", {101, 1, 5, nullptr}, 20), 6);  // own record included
  EXPECT_EQ(Value("relatedcount(30)", {101, 1, 5, nullptr}, 20), 2);
  ASSERT_EQ(ChangeLinkTable.size(), 1u);
  EXPECT_EQ(ChangeLinkTable[0].referencedId, 30);
  EXPECT_EQ(Value("relatedcount(20)"), 0);  // an element that is no grid
  EXPECT_EQ(Value("relatedcount(31)"), 0);  // no such element
  ChangeLinkTable.clear();
}

TEST_F(AggregatesTest, PrintJobGroupAndTextOutput) {
  host.printIds = {301, 302, 101, 102, 103, 101, 102, 103, 101, 102, 101, 102, 103};
  host.printForm = 5;
  host.groupFirst = 10;
  host.groupLast = 12;
  EXPECT_EQ(Value("printcount()"), 13);
  EXPECT_EQ(Value("printtotal(20,3)"), 13);
  EXPECT_EQ(Value("groupcount()"), 3);
  EXPECT_EQ(Value("grouptotal(20,0)"), 6);  // indexes 10, 11 and 12
  EXPECT_EQ(Value("grouptotal(20,6)"), 2);
  host.groupLast = 40;  // a range beyond the job
  EXPECT_EQ(Value("grouptotal(20,0)"), 0);
  host.textOutIds = {301, 302, 102};
  host.textOutForm = 5;
  EXPECT_EQ(Value("textoutcount()"), 3);
  EXPECT_EQ(Value("textouttotal(20,0)"), 14);
}

TEST_F(AggregatesTest, QueriesAndIdLists) {
  host.queries[4] = {101, 102, 201};
  EXPECT_EQ(Value("querycount(4,3,4.5)"), 3);
  EXPECT_EQ(host.queryParams, (std::vector<std::string>{"3", "4.5"}));
  EXPECT_EQ(Value("querytotal(4,5,20,0)"), 6);
  EXPECT_EQ(Value("querytotal(5,5,20,0)"), 0);
  host.SetVariable("picked", "101 102 301");
  const std::string key = ccHashText13("picked");
  EXPECT_EQ(Value("listcount(" + key + ")"), 3);
  EXPECT_EQ(Value("listtotal(" + key + ",5,20,0)"), 11);
  host.SetVariable("picked", "101 99999999999");
  EXPECT_EQ(Value("listcount(" + key + ")"), 0);
}

TEST_F(AggregatesTest, RangesOutsideTheSetGiveZero) {
  EvalContext context;
  const int32_t ids[] = {101, 102};
  EXPECT_EQ(ccAggregate(context, 2, ids, 2, 5, 20, kAggSum, false, 0), 6);
  EXPECT_EQ(ccAggregate(context, 2, ids, 2, 5, 20, kAggSum, false, 1), 0);
  EXPECT_EQ(ccAggregate(context, 1, ids, 2, 5, 20, kAggLast, false, 2), 0);
  EXPECT_EQ(ccAggregate(context, 1, ids, 2, 5, 20, kAggFirst, false, -1), 0);
  EXPECT_EQ(ccAggregate(context, 0, ids, 2, 5, 20, kAggCount, false, 0), 0);
}

}  // namespace aggregates_test
}  // namespace qen::formula_test
