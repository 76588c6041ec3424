// The group row page: the footer rows of one group level read from and written into the
// sheet text the table-sheet window hands over.
#include "app/core/property_string.h"
#include "app/sheets/sheet_grid.h"
#include "app/wizards/tests/wizards_fixture.h"
#include "platform/ui/form_controls.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

class GroupWizardTest : public WizardsTest {};

TEST_F(GroupWizardTest, ReadsTheLevelsRowsAndWritesEveryChangeIntoTheSheetText) {
  StartWithSample();
  Engine& e = Eng();
  const UserForm* guest = nullptr;
  for (int i = 1; i <= e.HeadData.formCount; ++i)
    if (e.FormTable[static_cast<size_t>(i)].name == "Guest") guest = &e.FormTable[static_cast<size_t>(i)];
  ASSERT_NE(guest, nullptr);
  int32_t nights = 0, city = 0;
  for (const FormElement& el : guest->elements) {
    if (el.kind == kElLabel) continue;
    if (el.name == "Nights") nights = el.id;
    if (el.name == "City") city = el.id;
  }
  std::string sheet;
  ParSet(sheet, "ts_form_id", std::to_string(guest->id));
  ParSet(sheet, "ts_grcalc1f0", std::to_string(nights));
  ParSet(sheet, "ts_grcalc1o0", "2");
  ParSet(sheet, "ts_grcalc1t0", "Average stay");
  ParSet(sheet, "ts_grcalc1o1", "9");  // not an operation of the list
  ParSet(sheet, "ts_grcalc0f0", std::to_string(city));
  gGroupCalcSheet() = sheet;
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    EXPECT_EQ(w.GroupFieldCombo[0]->currentText(), "Nights");
    EXPECT_EQ(w.GroupFieldCombo[0]->List(0), "");
    EXPECT_EQ(w.GroupOpCombo[0]->ListIndex(), 2);
    EXPECT_EQ(w.GroupTitleText[0]->text(), "Average stay");
    EXPECT_EQ(w.GroupOpCombo[1]->ListIndex(), -1);
    EXPECT_EQ(w.GroupFieldCombo[2]->ListIndex(), -1);
    EXPECT_TRUE(ui::test::saveGallery(w, "WizardForm", "15_GroupFrame"));
    for (int k = 0; k < w.GroupFieldCombo[2]->ListCount(); ++k)
      if (w.GroupFieldCombo[2]->ItemData(k) == city) w.GroupFieldCombo[2]->setListIndex(k);
    w.GroupTitleText[2]->setText("Cities");
    w.GroupFieldCombo[0]->setListIndex(0);  // the empty entry takes the row out
    w.FinButt->click();
  }));
  EXPECT_TRUE(ShowWizard(15, "1", ""));
  const std::string& out = gGroupCalcSheet();
  EXPECT_EQ(ParGet(out, "ts_grcalc1f0"), "0");
  EXPECT_EQ(ParGet(out, "ts_grcalc1t0"), "Average stay");
  EXPECT_EQ(ParGet(out, "ts_grcalc1o1"), "9");
  EXPECT_EQ(ParGet(out, "ts_grcalc1o2"), "0");
  EXPECT_EQ(ParGet(out, "ts_grcalc1f2"), std::to_string(city));
  EXPECT_EQ(ParGet(out, "ts_grcalc1t2"), "Cities");
  EXPECT_EQ(ParGet(out, "ts_grcalc0f0"), std::to_string(city));  // the other level untouched
  // Cancel reports it; the caller drops the copy.
  answers_.Add(Answer::Modal(QDialog::Rejected, [](QDialog& d) { dynamic_cast<WizardForm&>(d).CancelButt->click(); }));
  EXPECT_FALSE(ShowWizard(15, "0", ""));
}

}  // namespace
}  // namespace qen::test
