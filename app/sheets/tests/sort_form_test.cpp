// The sort order dialog, driven by its buttons and through scripted answers.
#include <QCloseEvent>

#include "app/sheets/sort_form.h"
#include "app/sheets/tests/sheet_fixture.h"
#include "platform/ui/form_controls.h"

namespace qen::test {
namespace {

class SortFormTest : public SheetTest {
 protected:
  static ui::ComboBox* Combo(QWidget& form, int i) {
    return form.findChild<ui::ComboBox*>(QStringLiteral("SortFieldCombo(%1)").arg(i));
  }
  static ui::CheckBox* Check(QWidget& form, int i) {
    return form.findChild<ui::CheckBox*>(QStringLiteral("SortOrderCheck(%1)").arg(i));
  }
  static void Choose(QWidget& form, int level, int32_t field) {
    ui::ComboBox* c = Combo(form, level);
    c->setListIndex(c->findData(field));
  }
};

TEST_F(SortFormTest, LevelsFromTheSortTextAndBack) {
  struct Case {
    std::string given;
    std::function<void(SortForm&)> edit;
    std::string result;
  };
  const std::vector<Case> cases = {
      // A form id alone: the main field, ascending.
      {"1", nullptr, "1;10"},
      {"1;11z;12", nullptr, "1;11z;12"},
      // Level 1 emptied: levels 0 and 2 close up; a tick without a field does nothing.
      {"1;10;11;12z", [](SortForm& f) { Choose(f, 1, 0); Check(f, 1)->setValue(1); }, "1;10;12z"},
      // The same field twice gives two keys.
      {"1;10", [](SortForm& f) { Choose(f, 1, kName); Check(f, 1)->setValue(1); }, "1;10;10z"},
      // Six keys: four levels are shown, the fifth and sixth are dropped on confirming.
      {"1;10;11z;12;13;14;16", nullptr, "1;10;11z;12;13"},
      // A special field is no entry of the lists: its key is dropped.
      {"1;-2;11", nullptr, "1;11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    SortForm form;
    form.Init(c.given, -1);
    EXPECT_EQ(form.CancelTag(), "1");
    EXPECT_EQ(Combo(form, 0)->ListCount(), 9);  // the nine value fields
    EXPECT_EQ(Combo(form, 1)->ListCount(), 10);  // and an empty entry
    if (c.edit) c.edit(form);
    form.SortButt_Click();
    EXPECT_EQ(form.SortText, c.result);
    EXPECT_EQ(form.CancelTag(), "0");
  }
}

TEST_F(SortFormTest, CancelAndCloseBoxKeepTheGivenText) {
  SortForm form;
  form.Init("1;12z", -1);
  Choose(form, 0, kAmount);
  form.CancelButt_Click();
  EXPECT_EQ(form.SortText, "1;12z");
  EXPECT_EQ(form.CancelTag(), "1");
  form.Init("1;12z", -1);
  QCloseEvent close;
  QCoreApplication::sendEvent(&form, &close);
  EXPECT_EQ(form.SortText, "1;12z");
  EXPECT_EQ(form.CancelTag(), "1");
  EXPECT_FALSE(close.isAccepted());
}

TEST_F(SortFormTest, ThroughTheSortPicker) {
  script_.Add(platform::dialogs::Answer::Modal(QDialog::Accepted, [](QDialog& d) {
    Choose(d, 0, kDay);
    Check(d, 0)->setValue(1);
    Choose(d, 1, kName);
    d.findChild<ui::CommandButton*>("SortButt")->setValue(true);
  }));
  bool cancelled = true;
  EXPECT_EQ(ShowSortDialog("", kTestForm, cancelled), "1;12z;10");
  EXPECT_FALSE(cancelled);
  script_.Add(platform::dialogs::Answer::Modal(QDialog::Rejected, [](QDialog& d) { Choose(d, 0, kDay); }));
  EXPECT_EQ(ShowSortDialog("1;11", kTestForm, cancelled), "1;11");
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(script_.Log().back().text, "qen::SortForm");

  SortForm form;
  form.Init("1;12z;10", -1);
  EXPECT_TRUE(ui::test::saveGallery(form, "SortForm"));
  // The "Then by" lists stand in one column under the first.
  const QRect first = form.findChild<QWidget*>("SortFieldCombo(0)")->geometry();
  for (int i = 1; i < 4; ++i) {
    const QRect level = form.findChild<QWidget*>(QStringLiteral("SortFieldCombo(%1)").arg(i))->geometry();
    EXPECT_EQ(level.left(), first.left()) << i;
    EXPECT_EQ(level.width(), first.width()) << i;
  }
}

}  // namespace
}  // namespace qen::test
