// The chart pages: a new chart's type and data, and the data of the chart element of the
// sample database's print template, edited through the hand-over the layout editor uses and
// read back from the stored head.
#include "app/core/property_string.h"
#include "app/layout/layout_tables.h"
#include "app/wizards/tests/wizards_fixture.h"
#include "platform/ui/form_controls.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

// Each test hands a chart's property text to the wizard through WizardChartProps, queues a lambda
// that plays the user, and calls ShowWizard: step 12 for a new chart, step 11 for the data of an
// existing one. The results are then read from the same text.
class ChartWizardTest : public WizardsTest {
 protected:
  void SetUp() override {
    WizardsTest::SetUp();
    // A fatal assertion in the base SetUp leaves only that function, so without this check the
    // code below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    StartWithSample();
    Engine& e = Eng();
    // Forms are counted from 1 up to and including formCount. The match is copied into guest_, so
    // the tests keep their own form even when the head is loaded again.
    for (int i = 1; i <= e.HeadData.formCount; ++i)
      if (e.FormTable[static_cast<size_t>(i)].name == "Guest") guest_ = e.FormTable[static_cast<size_t>(i)];
    ASSERT_GT(guest_.id, 0);
    for (const FormElement& el : guest_.elements) {
      // A label may carry the same name as a value field; skipping labels keeps its id from being
      // taken for the field's.
      if (el.kind == kElLabel) continue;
      if (el.name == "Name") name_ = el.id;
      if (el.name == "Room type") roomType_ = el.id;
      if (el.name == "Nights") nights_ = el.id;
    }
    WizardChartFormId() = std::to_string(guest_.id);
  }
  // The sample template's chart element (in its summary area).
  static LayoutElement* SampleChart() {
    // The pointer returned leads into the engine's own layout tables, so writing through it
    // changes the live element. Look it up again after the head is reloaded. It is null when no
    // area in use holds a chart.
    Engine& e = Eng();
    for (int a = 0; a < AreasInUse(); ++a) {
      LayoutArea& area = e.LayoutAreas[static_cast<size_t>(a)];
      for (int i = 0; i < ElementsInUse(area); ++i)
        if (area.elements[static_cast<size_t>(i)].kind == kLayoutChart) return &area.elements[static_cast<size_t>(i)];
    }
    return nullptr;
  }
  // The index of the checked sort option, or -1 for none. Option 0 sorts by the categories and
  // options 1 to 4 by series 0 to 3, so the index is the stored chart_sort plus one.
  static int Chosen(const WizardForm& w) {
    for (int j = 0; j < 5; ++j)
      if (w.ChartSortOpt[static_cast<size_t>(j)]->isChecked()) return j;
    return -1;
  }
  UserForm guest_;
  int32_t name_ = 0, roomType_ = 0, nights_ = 0;
};

TEST_F(ChartWizardTest, ANewChartChoosesItsTypeThenItsDataAndSetsNoSortUntilOneIsClicked) {
  WizardChartProps() = "left over from another chart";
  // The answer must be queued before ShowWizard, which returns only once the dialog has closed.
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    EXPECT_EQ(w.ShownPage(), w.ChartFrame[1]);
    EXPECT_TRUE(w.ChartTypeOpt[0]->isChecked());
    EXPECT_EQ(w.StepCaptionText(), "Step 1 of 2");
    EXPECT_TRUE(ui::test::saveGallery(w, "WizardForm", "12_ChartFrame1"));
    w.ChartTypeOpt[3]->click();
    w.NextButt->click();
    EXPECT_EQ(w.ShownPage(), w.ChartFrame[0]);
    // The categories: the first value field; series 0: the last number field after the
    // record count; the pie has one series only.
    EXPECT_EQ(w.chartArgCombo->ItemData(w.chartArgCombo->ListIndex()), name_);
    EXPECT_EQ(w.ChartValCombo[0]->ItemData(0), 777);
    EXPECT_EQ(w.ChartValCombo[0]->ItemData(w.ChartValCombo[0]->ListIndex()), nights_);
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(w.ChartValCombo[static_cast<size_t>(i)]->isHidden()) << i;
    // Series 0 is preselected although no sort is stored; since nobody clicks it, Finish must
    // write no sort key.
    EXPECT_EQ(Chosen(w), 1);
    EXPECT_EQ(w.ChartSortOpt[1]->text(), "A-Z");
    EXPECT_TRUE(ui::test::saveGallery(w, "WizardForm", "12_ChartFrame0"));
    w.FinButt->click();
  }));
  ASSERT_TRUE(ShowWizard(12, "", ""));
  // This is a reference to the shared text, not a copy. The comparison after Cancel therefore
  // needs the separate copy made below, or it would compare the text with itself.
  const std::string& props = WizardChartProps();
  EXPECT_EQ(ParGet(props, "chart_type"), "pie");
  EXPECT_EQ(ParGet(props, "chart_bar_orient"), "0");
  EXPECT_EQ(ParGet(props, "chart_arg"), std::to_string(name_));
  EXPECT_EQ(ParGet(props, "chart_val0"), std::to_string(nights_));
  EXPECT_EQ(ParGet(props, "chart_val1"), "0");
  // The search text is also the beginning of "chart_sort_za", so one search covers both keys.
  EXPECT_EQ(props.find("chart_sort"), std::string::npos);  // neither key
  // Cancel leaves the hand-over as it was.
  const std::string kept = props;
  answers_.Add(Answer::Modal(QDialog::Rejected, [](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    // Another type is picked first, so that a Cancel which wrote anything would show against the
    // stored pie.
    w.ChartTypeOpt[1]->click();
    w.CancelButt->click();
  }));
  EXPECT_FALSE(ShowWizard(12, "", ""));
  EXPECT_EQ(WizardChartProps(), kept);
}

TEST_F(ChartWizardTest, TheDataOfTheSampleChartKeepItsTypeAndTheSortClicksTurnTheOrder) {
  LayoutElement* chart = SampleChart();
  ASSERT_NE(chart, nullptr);
  ParSet(chart->props, "chart_type", "pie");
  ParSet(chart->props, "chart_sort", "1");
  ParSet(chart->props, "chart_sort_za", "1");
  ParSet(chart->props, "chart_val1", std::to_string(nights_));
  // Kept by value, to recognise the element after the head has been loaded again.
  const int32_t chartId = chart->id;
  WizardChartProps() = chart->props;
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    EXPECT_EQ(w.ShownPage(), w.ChartFrame[0]);
    EXPECT_FALSE(w.GetHelpButt->isHidden());
    EXPECT_TRUE(w.ChartTypeOpt[3]->isChecked());
    EXPECT_EQ(w.chartArgCombo->ItemData(w.chartArgCombo->ListIndex()), roomType_);
    // Stored sort 1 gives option 2, and chart_sort_za 1 gives its "Z-A" caption.
    EXPECT_EQ(Chosen(w), 2);
    EXPECT_EQ(w.ChartSortOpt[2]->text(), "Z-A");
    EXPECT_EQ(w.ChartSortOpt[1]->text(), "");
    EXPECT_TRUE(ui::test::saveGallery(w, "WizardForm", "11_ChartFrame0"));
    // A first click sorts upwards, the next one turns the order round.
    w.ChartSortOpt[1]->click();
    EXPECT_EQ(w.ChartSortOpt[1]->text(), "A-Z");
    EXPECT_EQ(w.ChartSortOpt[2]->text(), "");
    w.ChartSortOpt[1]->click();
    EXPECT_EQ(w.ChartSortOpt[1]->text(), "Z-A");
    w.FinButt->click();
  }));
  ASSERT_TRUE(ShowWizard(11, "", ""));
  chart = SampleChart();
  ASSERT_NE(chart, nullptr);
  // The wizard edits only the handed-over text; the caller has to put it back into the element
  // before saving.
  chart->props = WizardChartProps();
  ASSERT_TRUE(Eng().neSaveHead());
  ASSERT_TRUE(Eng().neLoadHead());
  chart = SampleChart();
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->id, chartId);
  EXPECT_EQ(ParGet(chart->props, "chart_type"), "pie");
  // Option 1 was clicked last, so 1 - 1 = 0 is stored; its second click set chart_sort_za to 1.
  EXPECT_EQ(ParGet(chart->props, "chart_sort"), "0");
  EXPECT_EQ(ParGet(chart->props, "chart_sort_za"), "1");
  // Series the pie does not show keep their fields.
  EXPECT_EQ(ParGet(chart->props, "chart_val1"), std::to_string(nights_));
  EXPECT_EQ(ParGet(chart->props, "chart_arg"), std::to_string(roomType_));
}

TEST_F(ChartWizardTest, StoredSortsAreReadSafelyAndEmptyingTheSortingSeriesStopsTheSort) {
  struct Case {
    const char* sort;
    int chosen;  // -1: no option
  };
  // "-1" gives option 0 and "3" gives option 4, the last one. A missing key falls back to option
  // 1. "9" and "-7" would land outside the five options and "1.5" is no whole number, so none is
  // checked.
  for (const Case& c : {Case{"-1", 0}, Case{"3", 4}, Case{"", 1}, Case{"9", -1}, Case{"-7", -1}, Case{"1.5", -1}}) {
    std::string props;
    ParSet(props, "chart_type", "bar");
    // For the empty case the key is left out altogether, not stored with an empty value.
    if (*c.sort) ParSet(props, "chart_sort", c.sort);
    WizardChartProps() = props;
    answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
      auto& w = dynamic_cast<WizardForm&>(d);
      EXPECT_EQ(Chosen(w), c.chosen) << "stored sort \"" << c.sort << "\"";
      w.FinButt->click();
    }));
    ASSERT_TRUE(ShowWizard(11, "", ""));
    // A sort that names no option stays as stored until one is chosen.
    if (*c.sort) {
      EXPECT_EQ(ParGet(WizardChartProps(), "chart_sort"), c.sort);
    }
  }

  std::string props;
  ParSet(props, "chart_type", "line");
  ParSet(props, "chart_val0", std::to_string(nights_));
  ParSet(props, "chart_val2", std::to_string(nights_));
  // Sort 2 means series 2, hence option 3 in the dialog.
  ParSet(props, "chart_sort", "2");
  WizardChartProps() = props;
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    EXPECT_TRUE(w.ChartTypeOpt[2]->isChecked());
    EXPECT_EQ(Chosen(w), 3);
    EXPECT_FALSE(w.ChartSortOpt[3]->isHidden());
    EXPECT_TRUE(w.ChartSortOpt[2]->isHidden());  // series 1 is empty
    ui::ComboBox* series = w.ChartValCombo[2];
    series->setListIndex(series->ListCount() - 1);  // the empty entry
    EXPECT_TRUE(w.ChartSortOpt[3]->isHidden());
    // With its series gone the sort falls back to the categories, ascending, which Finish stores
    // as -1 and 0.
    EXPECT_EQ(Chosen(w), 0);
    EXPECT_EQ(w.ChartSortOpt[0]->text(), "A-Z");
    w.FinButt->click();
  }));
  ASSERT_TRUE(ShowWizard(11, "", ""));
  EXPECT_EQ(ParGet(WizardChartProps(), "chart_val2"), "0");
  EXPECT_EQ(ParGet(WizardChartProps(), "chart_sort"), "-1");
  EXPECT_EQ(ParGet(WizardChartProps(), "chart_sort_za"), "0");
  EXPECT_EQ(ParGet(WizardChartProps(), "chart_type"), "line");
}

}  // namespace
}  // namespace qen::test
