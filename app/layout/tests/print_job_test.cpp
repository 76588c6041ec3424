// Collecting, selecting and sorting print records; value texts; group bands and totals;
// chart feeds.
#include <gtest/gtest.h>

#include "app/formula/compiler.h"
#include "app/formula/evaluator.h"
#include "app/layout/print_document.h"
#include "app/layout/sample_template.h"
#include "plotvane/chart_props.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "app/layout/tests/layout_fixture.h"

namespace qen::test {
namespace {

// The tests run the steps of a print job one at a time and read the shared job state after each,
// without making pages.
class PrintJobTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    // Stands in for the window's current folder. The folder is read at each call, so records added
    // after the set-up are found too.
    LHosts().currentFolderRecords = [] {
      RootRecord folder;
      Eng().neReadRoot(kTopFolderId, folder);
      return folder.recordIds;
    };
  }
  // A template whose record area holds the given elements; its index.
  int RecordTemplate() {
    const int t = CreateTemplateForForm(kFruitForm, "fruit");
    return t;
  }
  // Runs the steps in the order they depend on: scope "2" takes the folder's records, the form
  // narrows them, and sorting comes before the totals because groups are found among neighbouring
  // records.
  void Prepare(int t) {
    CollectPrintRecords("2", -1);
    SelectPrintRecordsOfForm(kFruitForm);
    SortPrintRecords(t);
    BuildGroupTotals(false);
  }
};

// Collecting applies the user's rights but mixes forms; selecting then keeps the records of one
// form. That is why the stone, of form 2, is in PrintRecords and missing from PrintRecordIds.
TEST_F(PrintJobTest, ScopesCollectOnlyRecordsTheUserMaySee) {
  const int32_t apple = AddFruit("Apple", "3.5", "A");
  AddFruit("Secret", "1", "A", "", HiddenKeys());
  const int32_t other = AddFruit("Stone", "0", "", "", "", 2);
  LogInViewer();

  // Scope "1" prints the one record given, and -1 gives none.
  CollectPrintRecords("1", -1);
  EXPECT_EQ(Pj().PrintRecordCount, 0);
  CollectPrintRecords("1", apple);
  EXPECT_EQ(Pj().PrintRecordCount, 1);
  CollectPrintRecords("2", -1);
  ASSERT_EQ(Pj().PrintRecordCount, 2);  // the hidden record is left out
  EXPECT_EQ(Pj().PrintRecords[0], apple);
  EXPECT_EQ(Pj().PrintRecords[1], other);
  SelectPrintRecordsOfForm(kFruitForm);
  EXPECT_EQ(Pj().PrintRecordIds, std::vector<int32_t>({apple}));
  // An unknown scope collects nothing, and the records of the call before are dropped.
  CollectPrintRecords("9", -1);
  EXPECT_EQ(Pj().PrintRecordCount, 0);

  // Scope 0 takes the grid's selection, or the query results when the grid has none.
  std::vector<int32_t> grid;
  // Captured by reference, so filling grid further down changes what the hook returns.
  LHosts().selectedGridRecords = [&grid] { return grid; };
  LHosts().resultListRecords = [other](int list, bool) { return list == 1 ? std::vector<int32_t>{other} : std::vector<int32_t>{}; };
  // An empty scope counts as 0. The grid is still empty here, so the result list supplies the
  // stone.
  CollectPrintRecords("", -1);
  EXPECT_EQ(Pj().PrintRecordCount, 1);
  EXPECT_EQ(Pj().PrintRecords[0], other);
  grid = {apple};
  CollectPrintRecords("0", -1);
  EXPECT_EQ(Pj().PrintRecords[0], apple);
}

// Records come in the order Cherry, Apple, Banana. Sorted upwards by name they are numbers 1, 2
// and 0 of that list.
TEST_F(PrintJobTest, SortingFollowsTheTemplateWhenSwitchedOn) {
  AddFruit("Cherry", "10", "B");
  AddFruit("Apple", "3.5", "A");
  AddFruit("Banana", "2", "A");
  const int t = RecordTemplate();
  CollectPrintRecords("2", -1);
  SelectPrintRecordsOfForm(kFruitForm);
  const std::vector<int32_t> collected = Pj().PrintRecordIds;
  // The sort order is stored in the template as text. Having it there is not enough: until sort_on
  // is "1" the collected order stays.
  ParSet(TemplateProps(t), "sort", neFormatSortSpec(SortSpec{kFruitForm, 1, {kFruitName}, {false}}));
  SortPrintRecords(t);
  EXPECT_EQ(Pj().PrintRecordIds, collected);  // sort_on absent
  ParSet(TemplateProps(t), "sort_on", "1");
  SortPrintRecords(t);
  EXPECT_EQ(Pj().PrintRecordIds, std::vector<int32_t>({collected[1], collected[2], collected[0]}));
}

// A value text comes from the record passed in, unless the element names a record of its own.
TEST_F(PrintJobTest, ValueTextsOfFieldsFormulasAndSources) {
  const int32_t apple = AddFruit("Apple", "3.5", "A");
  const int32_t hidden = AddFruit("Secret", "1", "A", "", HiddenKeys());
  const std::string file = StoreFile(PictureBytes(Qt::red), "photo.bmp");
  const int32_t withPhoto = AddFruit("Fig", "1", "A", file);
  LogInViewer();
  DbRecord record;
  Eng().neLoadYqRec(apple, record, false);
  LayoutArea area;
  InitAreaDefaults(area);
  area.formId = kFruitForm;
  // A copy, so that the changes made for the cases below start from a plain field element each
  // time.
  const LayoutElement name = Add(area, kLayoutData, 0, 0, 1, 1, {{"field", "10"}});
  EXPECT_EQ(GetElementValueText(record, name), "Apple");
  struct Case {
    std::string source, id, expected;
  };
  // With rec_source "1" the value comes from the record in rec_source_id. An id that is no record,
  // a record hidden from this user and 0 give the same text, so the output does not tell that a
  // hidden record exists.
  for (const Case& c : {Case{"1", std::to_string(apple), "Apple"}, Case{"1", "3", "Incorrect Record"},
                        Case{"1", std::to_string(hidden), "Incorrect Record"}, Case{"1", "0", "Incorrect Record"}}) {
    LayoutElement el = name;
    ParSet(el.props, "rec_source", c.source);
    ParSet(el.props, "rec_source_id", c.id);
    EXPECT_EQ(GetElementValueText(record, el), c.expected) << c.id;
  }
  LayoutElement photo = Add(area, kLayoutData, 0, 0, 1, 1, {{"field", "13"}});
  DbRecord fig;
  Eng().neLoadYqRec(withPhoto, fig, false);
  // A picture field yields the stored file reference itself, not a text about the picture.
  EXPECT_EQ(GetElementValueText(fig, photo), file);

  LayoutElement formula = Add(area, kLayoutFormula, 0, 0, 1, 1);
  // Results are written as numbers, so the closing zero goes.
  SetFormula(formula, "3.50");
  EXPECT_EQ(GetElementValueText(record, formula), "3.5");
  // f(11) reads the amount of the record passed in: 3.5 * 2 = 7.
  SetFormula(formula, "f(11)*2");
  EXPECT_EQ(GetElementValueText(record, formula), "7");

  LayoutElement special = Add(area, kLayoutSpecial, 0, 0, 1, 1, {{kSpecialKindKey, "14"}, {"specvar", "[name]"}});
  QHosts().expandTextFormula = [](const std::string& text, int32_t id, const FormulaVariables*) { return text + "@" + std::to_string(id); };
  EXPECT_EQ(GetElementValueText(record, special), "[name]@" + std::to_string(apple));
  // The same element under another kind leaves specvar alone and has no text here.
  ParSet(special.props, kSpecialKindKey, "2");
  EXPECT_EQ(GetElementValueText(record, special), "");
}

TEST_F(PrintJobTest, AFailedFormulaPrintsItsErrorTextNotANumber) {
  const int32_t apple = AddFruit("Apple", "3.5", "A");
  DbRecord record;
  Eng().neLoadYqRec(apple, record, false);
  LayoutArea area;
  InitAreaDefaults(area);
  LayoutElement formula = Add(area, kLayoutFormula, 0, 0, 1, 1);
  // A stored formula whose tokens do not reduce (an operator with nothing after it).
  CompiledFormula damaged;
  ASSERT_EQ(ccCompile("1+2", damaged).code, kCompileGood);
  // Cutting the token count from three to two leaves "1 +".
  damaged.count = 2;
  // The stored text is still the good "1+2", so an error can only come from evaluating the stored
  // tokens.
  formula.formula = neMakeFormulaValue("1+2", damaged);
  platform::dialogs::ScriptedAnswers quiet;
  const std::string text = GetElementValueText(record, formula);
  // The error state outlasts the evaluation, so it is cleared once the text has been taken, before
  // later formulas run.
  ccResetFormulaError();
  // A bare 0 on paper would pass for a real result.
  EXPECT_NE(text, "0");
  EXPECT_EQ(text, FormulaErrorText());
}

// Field 12 is the group and field 11 the amount; the 0 in both total formulas asks for the sum.
TEST_F(PrintJobTest, GroupBandsAndGroupTotals) {
  AddFruit("Apple", "3.5", "A");
  AddFruit("Banana", "2", "A");
  AddFruit("Cherry", "10", "B");
  const int t = RecordTemplate();
  LayoutArea& records = AreaOf(t, 0);
  Add(records, kLayoutData, 0, 0, 1000, 300, {{"field", "10"}});
  SetFormula(Add(records, kLayoutFormula, 0, 900, 1000, 300), "grouptotal(11,0)");
  SetFormula(Add(AreaOf(t, kSlotSummary), kLayoutFormula, 0, 0, 1000, 300), "printtotal(11,0)");

  // Without group_by every band is 0, yet the grand total is there: 3.5 + 2 + 10 = 15.5.
  Prepare(t);  // no grouping
  EXPECT_EQ(Pj().RecordGroupBands, std::vector<int32_t>({0, 0, 0}));
  ASSERT_EQ(Pj().RecordValues.size(), 3u);
  EXPECT_EQ(Pj().RecordValues[0][0], "Apple");
  EXPECT_EQ(AreaValueList(kSlotSummary), std::vector<std::string>({"15.5"}));

  // Bit 2 marks the first record of a group and bit 4 its last. Apple opens group A, Banana closes
  // it, and Cherry does both for B: 2 + 4 = 6.
  ParSet(TemplateProps(t), "group_by", "12");
  Prepare(t);
  EXPECT_EQ(Pj().RecordGroupBands, std::vector<int32_t>({2, 4, 6}));
  // The footer of a group's last record totals the whole group.
  EXPECT_EQ(Pj().RecordValues[1][1], "5.5");
  // Group B holds Cherry alone, so A's 5.5 must not run on into it.
  EXPECT_EQ(Pj().RecordValues[2][1], "10");

  // The rows stay, one for each record, but each is empty.
  BuildGroupTotals(true);  // a summary computes no record values
  EXPECT_TRUE(Pj().RecordValues[0].empty());

  // One record: it opens and closes its group.
  CollectPrintRecords("1", Pj().PrintRecordIds[0]);
  SelectPrintRecordsOfForm(kFruitForm);
  SortPrintRecords(t);
  BuildGroupTotals(false);
  EXPECT_EQ(Pj().RecordGroupBands, std::vector<int32_t>({6}));
}

// The list template must bring its own sorting. In the order entered, B A B A C, every record
// would open and close a group of its own.
TEST_F(PrintJobTest, TheListTemplateGroupsUnsortedRecordsAndTotalsEachGroup) {
  // The groups alternate in the folder, as records are usually entered.
  AddFruit("Damson", "4", "B");
  AddFruit("Banana", "2", "A");
  AddFruit("Cherry", "10", "B");
  AddFruit("Apple", "3.5", "A");
  AddFruit("Elder", "1", "C");
  const int t = CreateListTemplate(kFruitForm, "Fruit list", kFruitGroup, kFruitAmount);
  ASSERT_GE(t, 0);
  Prepare(t);
  // Sorted by group, then by name: one band per group, opened and closed once.
  EXPECT_EQ(Pj().RecordGroupBands, std::vector<int32_t>({2, 4, 2, 4, 6}));
  std::vector<std::string> names, totals;
  // Values follow the order of the area's elements: the name is the second and the group total the
  // last.
  for (const std::vector<std::string>& values : Pj().RecordValues) {
    ASSERT_GE(values.size(), 3u);
    names.push_back(values[1]);
    totals.push_back(values.back());  // the group total, printed where a group closes
  }
  EXPECT_EQ(names, std::vector<std::string>({"Apple", "Banana", "Cherry", "Damson", "Elder"}));
  // Totals are checked only in rows that close a group: 3.5 + 2, then 10 + 4, then Elder's 1.
  EXPECT_EQ(totals[1], "5.5");
  EXPECT_EQ(totals[3], "14");
  EXPECT_EQ(totals[4], "1");
  EXPECT_EQ(AreaValueList(kSlotSummary).front(), "20.5");

  // The summary's chart names its series and axes after the fields, in their letters.
  UserForm& fruit = Eng().FormTable[1];
  // Renamed before the next template is made, because the field's name is written into the chart's
  // settings at that time.
  for (FormElement& el : fruit.elements)
    if (el.id == kFruitAmount) el.name = "Montant \xE9t\xE9";  // in the database's code page
  const int named = CreateListTemplate(kFruitForm, "Named", kFruitGroup, kFruitAmount);
  ASSERT_GE(named, 0);
  QString series;
  std::string stored;
  for (const LayoutElement& el : AreaOf(named, kSlotSummary).elements)
    if (el.kind == kLayoutChart) {
      // For a chart element, formula holds the chart's settings. They are bytes in the database's
      // code page and must be decoded before the chart's reader can look up a key.
      stored = el.formula;
      series = plotvane::PicParGet(platform::codepage::Q(el.formula), QStringLiteral("ser0_text"));
    }
  EXPECT_EQ(series, QStringLiteral("Montant \u00e9t\u00e9"));
  EXPECT_NE(stored.find("Montant \xE9t\xE9"), std::string::npos) << "the chart's settings are not in the database's letters";

  // Before the function table is loaded the total formulas do not compile: no template is
  // made, rather than one whose totals print the field's number.
  const FunctionTable kept = FormulaFunctionTable();
  // The empty table is shared by the whole program. The check below does not end the test when it
  // fails, so the kept table is put back either way.
  FormulaFunctionTable() = FunctionTable{};
  const int templates = TemplatesInUse();
  EXPECT_EQ(CreateListTemplate(kFruitForm, "Unloaded", kFruitGroup, kFruitAmount), -1);
  FormulaFunctionTable() = kept;
  // The refused call leaves no half-made template behind.
  EXPECT_EQ(TemplatesInUse(), templates);
}

// Keys name a chart by area id and element index, while the number stored under them counts only
// the charts that are fed. The second chart's argument is no field of the form, so it gets no
// number and the third chart becomes 2.
TEST_F(PrintJobTest, ChartsAreNumberedAndFedWithinTheLimit) {
  AddFruit("Apple", "3.5", "A");
  const int t = RecordTemplate();
  LayoutArea& summary = AreaOf(t, kSlotSummary);
  Add(summary, kLayoutChart, 0, 0, 4000, 3000, {{"chart_arg", "10"}, {"chart_val0", "11"}, {"chart_sort", "3"}});
  Add(summary, kLayoutChart, 0, 0, 4000, 3000, {{"chart_arg", "999"}, {"chart_val0", "11"}});
  // An unset first value does not stop a chart from being fed, as long as a later one names a
  // field.
  Add(summary, kLayoutChart, 0, 0, 4000, 3000,
      {{"chart_arg", "10"}, {"chart_val0", "0"}, {"chart_val1", "11"}, {"chart_val2", "12"}, {"chart_sort", "2"}});
  // With these there are 43 charts, 42 of which could be fed. From element 2 on, number and index
  // agree, so element 33 is the last one within the limit.
  for (int i = 0; i < 40; ++i) Add(summary, kLayoutChart, 0, 0, 100, 100, {{"chart_arg", "10"}, {"chart_val0", "11"}});
  Prepare(t);
  const std::string& props = Pj().ChartDataProps;
  const std::string a = std::to_string(summary.id) + "_";
  EXPECT_EQ(ParGet(props, "ocx_index" + a + "0"), "1");
  EXPECT_EQ(ParGet(props, "ocx_sort" + a + "0"), "-1");  // chart_sort names an unset key
  EXPECT_EQ(ParGet(props, "ocx_index" + a + "1"), "");
  EXPECT_EQ(ParGet(props, "ocx_index" + a + "2"), "2");
  EXPECT_EQ(ParGet(props, "ocx_sort" + a + "2"), "1");
  EXPECT_EQ(ParGet(props, "ocx_index" + a + "33"), "33");
  EXPECT_EQ(ParGet(props, "ocx_index" + a + "34"), "");  // beyond 33 charts: not fed
  EXPECT_EQ(Pj().Charts.size(), 33u);
}

// The first object holds the job until the end of the test. The template "x" exists, so the
// refusal comes from the running job and not from a missing name.
TEST_F(PrintJobTest, OnlyOnePrintJobAtATime) {
  PrintJobBusy first;
  ASSERT_TRUE(first.acquired());
  PrintJobBusy nested;
  EXPECT_FALSE(nested.acquired());
  CreateTemplateForForm(kFruitForm, "x");
  std::string error;
  EXPECT_FALSE(PrintTemplateToPdf("x", kTopFolderId, QString::fromStdString(Path("x.pdf")), error));
  EXPECT_EQ(error, "another print job is running");
}

}  // namespace
}  // namespace qen::test
