// The tip of the day window: which tip it shows, Next's wrap and the start-up switch.
#include "app/core/language_texts.h"
#include "app/core/settings.h"
#include "app/properties/tests/properties_fixture.h"
#include "app/properties/tip_window.h"
#include "platform/ui/form_controls.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

class TipWindowTest : public PropertiesTest {
 protected:
  void SetUp() override {
    PropertiesTest::SetUp();
    // The tips table is shared by the whole program, so it is put back in TearDown. Five known
    // tips make 0 .. 4 the indexes that show a text.
    saved_ = TipsTable().Tips;
    TipsTable().Tips = {"tip zero", "tip one", "tip two", "tip three", "tip four"};
  }
  void TearDown() override {
    TipsTable().Tips = saved_;
    PropertiesTest::TearDown();
  }
  std::vector<QString> saved_;
};

TEST_F(TipWindowTest, NextWrapsAndOkStoresTheSwitch) {
  // Starting from 0 shows that the 1 found afterwards was stored by OK, from a box that Init ticks
  // itself.
  Settings().ShowTipsAtStart = 0;
  // The answer has to be queued before ShowTipWindow, which deletes its form before it returns;
  // the form can only be checked inside this callback.
  answers_.Add(Answer::Modal(QDialog::Rejected, [](QDialog& dialog) {
    auto& form = dynamic_cast<TipForm&>(dialog);
    EXPECT_EQ(form.TipLab->Caption(), "tip four");
    EXPECT_EQ(form.ShowTipsButt->Value(), 1) << "ticked whatever the switch holds";
    ui::test::saveGallery(form, "TipForm");
    // 4 + 1 reaches the count of 5, so the index goes back to 0.
    form.NextClick();
    EXPECT_EQ(form.TipLab->Caption(), "tip zero");
    form.OkButt->click();
  }));
  ShowTipWindow(4);
  EXPECT_EQ(Settings().ShowTipsAtStart, 1);
  EXPECT_EQ(Settings().NextTipIndex, 0);

  answers_.Add(Answer::Modal(QDialog::Rejected, [](QDialog& dialog) {
    auto& form = dynamic_cast<TipForm&>(dialog);
    form.ShowTipsButt->setValue(0);
    form.OkButt->click();
  }));
  ShowTipWindow(1);
  EXPECT_EQ(Settings().ShowTipsAtStart, 0);
}

TEST_F(TipWindowTest, AnIndexOutOfRangeIsBroughtIn) {
  struct Case {
    int32_t index, count, used;
  };
  // Indexes 0 .. 64 pass unchanged even when there are fewer tips, as with 7 of 5. Others go to
  // the nearest end: 99 of 5 becomes 4, 65 of 65 becomes 64, and an empty list gives 0.
  const Case cases[] = {{99, 5, 4}, {-3, 5, 0}, {30000, 0, 0}, {7, 5, 7}, {64, 65, 64}, {65, 65, 64}};
  for (const Case& k : cases) EXPECT_EQ(ClampTipIndex(k.index, k.count), k.used) << k.index << "/" << k.count;
  // A stored index past the tips of a shorter file shows an empty tip until Next wraps.
  answers_.Add(Answer::Modal(QDialog::Rejected, [](QDialog& dialog) {
    auto& form = dynamic_cast<TipForm&>(dialog);
    EXPECT_TRUE(form.TipLab->Caption().isEmpty());
    // The index goes from 7 to 8, which is past the count of 5, and so to 0.
    form.NextClick();
    EXPECT_EQ(form.TipLab->Caption(), "tip zero");
  }));
  ShowTipWindow(7);
  TipsTable().Tips.clear();
  answers_.Add(Answer::Modal(QDialog::Rejected, [](QDialog& dialog) {
    auto& form = dynamic_cast<TipForm&>(dialog);
    form.NextClick();
    EXPECT_TRUE(form.TipLab->Caption().isEmpty());
  }));
  // With no tips, -5 becomes 0, and Next returns to 0 each time because 1 is already past the
  // count.
  ShowTipWindow(-5);
  EXPECT_EQ(Settings().NextTipIndex, 0);
}

}  // namespace
}  // namespace qen::test
