// The table-sheet settings dialog: tabs by the opener's flags, the rows and grouping
// settings, cancel, and the columns tab with its live preview.
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <functional>

#include "app/core/fonts.h"
#include "app/sheets/ts_form.h"
#include "app/sheets/tests/sheet_fixture.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/tab_strip.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::test {
namespace {

class TsFormTest : public SheetTest {
 protected:
  template <class T>
  static T* Find(QWidget& form, const QString& name) {
    return form.findChild<T*>(name);
  }
  static std::vector<int32_t> Columns(const std::string& sheet) {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < tsNum(sheet, "ts_col_n"); ++i) ids.push_back(tsNum(sheet, "ts_col_id" + std::to_string(i)));
    return ids;
  }
  static std::vector<int32_t> ListIds(tsForm& form) {
    auto* list = Find<ui::ListBox>(form, "TS_ColList");
    std::vector<int32_t> ids;
    for (int i = 0; i < list->ListCount(); ++i) ids.push_back(list->ItemData(i));
    return ids;
  }
  static std::vector<int32_t> PreviewIds(tsForm& form) {
    std::map<int, int32_t> byPosition;
    ui::RecordGrid& g = form.Preview();
    for (int c = kFirstSheetColumn; c < g.columnCount(); ++c)
      if (!g.isColumnHidden(c)) byPosition[g.columnPosition(c)] = g.columnKey(c).toInt();
    std::vector<int32_t> ids;
    for (const auto& [p, id] : byPosition) ids.push_back(id);
    return ids;
  }
  void Open(tsForm& form, const std::string& sheet, bool sort, bool grouping, bool print) {
    form.Sheet = sheet;
    form.Init(sort, grouping, print);
    form.Form_Activate();
  }
};

TEST_F(TsFormTest, TabsAndPanelsFollowTheOpenersFlags) {
  struct Case {
    bool sort, grouping, print;
    int tabs;
  };
  for (const Case& c : {Case{false, false, false, 2}, Case{false, true, false, 3}, Case{true, false, true, 3},
                        Case{true, true, false, 3}}) {
    tsForm form;
    Open(form, SheetWith({-3, kName}), c.sort, c.grouping, c.print);
    EXPECT_EQ(Find<ui::TabStrip>(form, "MainTab")->count(), c.tabs);
    EXPECT_EQ(Find<QWidget>(form, "tsPanel(3)")->isHidden(), !c.print);
    EXPECT_EQ(Find<QWidget>(form, "tsPanel(2)")->isHidden(), c.print);
    EXPECT_EQ(Find<QWidget>(form, "tsGrid3DCheck")->isHidden(), c.print);
    EXPECT_EQ(Find<QWidget>(form, "SortButt")->isHidden(), !c.sort);
    EXPECT_EQ(Find<QWidget>(form, "ts_Lab(8)")->isEnabled(), c.sort);
    EXPECT_EQ(Find<QWidget>(form, "ts_GrCombo(0)")->isEnabled(), c.grouping);
  }
}

TEST_F(TsFormTest, GroupingSettingsAndGroupRowDefaults) {
  std::string sheet = SheetWith({-3, kName, kAmount});
  ParSet(sheet, "ts_group_id0", "0");
  ParSet(sheet, "ts_group_id1", "12");
  tsForm form;
  Open(form, sheet, false, true, false);
  // A second level without a first is dropped.
  EXPECT_FALSE(Find<ui::ComboBox>(form, "ts_GrCombo(1)")->isEnabled());
  EXPECT_EQ(ParGet(form.Sheet, "ts_group_id1"), "0");
  // The group rows get their look from the heading font at once.
  EXPECT_EQ(ParGet(form.Sheet, "ts_gr_font0"), ParGet(sheet, "ts_header_font"));
  EXPECT_EQ(ParGet(form.Sheet, "ts_gr_backcol0"), "15132390");
  EXPECT_EQ(ParGet(form.Sheet, "ts_gr_backcol1"), "14483455");
  auto* first = Find<ui::ComboBox>(form, "ts_GrCombo(0)");
  first->setListIndex(first->findData(kOther));
  EXPECT_EQ(ParGet(form.Sheet, "ts_group_id0"), std::to_string(kOther));
  auto* second = Find<ui::ComboBox>(form, "ts_GrCombo(1)");
  EXPECT_TRUE(second->isEnabled());
  second->setListIndex(second->findData(kDay));
  EXPECT_EQ(ParGet(form.Sheet, "ts_group_id1"), std::to_string(kDay));
  first->setListIndex(first->findData(0));
  EXPECT_EQ(ParGet(form.Sheet, "ts_group_id0"), "0");
  EXPECT_EQ(ParGet(form.Sheet, "ts_group_id1"), "0");
  EXPECT_FALSE(second->isEnabled());
  // Group calculations come from the wizard only when it was finished.
  SheetHostTable().showWizard = [](int32_t kind, const std::string& level, const std::string&) {
    EXPECT_EQ(kind, 15);
    ParSet(gGroupCalcSheet(), "ts_grcalc" + level + "f0", "11");
    return level == "1";
  };
  Find<ui::CommandButton>(form, "ts_grSumButt(0)")->setValue(true);
  EXPECT_EQ(ParGet(form.Sheet, "ts_grcalc0f0"), "");
  Find<ui::CommandButton>(form, "ts_grSumButt(1)")->setValue(true);
  EXPECT_EQ(ParGet(form.Sheet, "ts_grcalc1f0"), "11");
  Find<ui::TabStrip>(form, "MainTab")->setSelectedIndex(2);
  form.MainTab_Click();
  EXPECT_TRUE(ui::test::saveGallery(form, "tsForm", "sort"));
}

TEST_F(TsFormTest, CancelKeepsTheSheetAndACancelledColourChangesNothing) {
  const std::string sheet = SheetWith({-3, kName});
  std::optional<int32_t> answer;
  SheetHostTable().pickColor = [&](int32_t) { return answer; };
  script_.Add(platform::dialogs::Answer::Modal(QDialog::Accepted, [&](QDialog& d) {
    auto* box = d.findChild<QPushButton*>("TS_ColCol(7)");
    answer = std::nullopt;
    box->click();
    EXPECT_EQ(ParGet(static_cast<tsForm&>(d).Sheet, "ts_grid_col"), "14474460");
    answer = 255;
    box->click();
    d.findChild<ui::CommandButton*>("OkButt")->setValue(true);
  }));
  bool cancelled = true;
  const std::string edited = ShowTableSheetDialog(sheet, false, false, false, cancelled);
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(ParGet(edited, "ts_grid_col"), "255");
  EXPECT_EQ(ParGet(edited, "ts_gr_backcol0"), "15132390");  // the defaults come back with OK
  // The close box is Cancel: the sheet given comes back.
  script_.Add(platform::dialogs::Answer::Modal(QDialog::Rejected, [](QDialog& d) {
    d.findChild<ui::CheckBox*>("ts_GridCheck")->setValue(0);
    d.close();
  }));
  EXPECT_EQ(ShowTableSheetDialog(sheet, false, false, false, cancelled), sheet);
  EXPECT_TRUE(cancelled);
}

// With the heading off, its font button, colour boxes and labels stop answering and look it:
// the colour boxes show a grey in place of their colours, and get them back when it is on.
TEST_F(TsFormTest, TheHeadingsColourBoxesAreGreyedWithTheHeadingOff) {
  std::string sheet = SheetWith({-3, kName});
  ParSet(sheet, "ts_header", "1");
  ParSet(sheet, "ts_header_colb", "255");      // red
  ParSet(sheet, "ts_header_colf", "16711680");  // blue
  auto centre = [](QWidget* box) {
    const QImage image = box->grab().toImage();
    return QColor(image.pixel(image.width() / 4, image.height() / 2));
  };
  script_.Add(platform::dialogs::Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    Find<ui::TabStrip>(d, "MainTab")->setSelectedIndex(1);
    static_cast<tsForm&>(d).MainTab_Click();
    auto* check = Find<ui::CheckBox>(d, "ts_HeaderCheck");
    QWidget* back = Find<QPushButton>(d, "TS_ColCol(3)");
    QWidget* fore = Find<QPushButton>(d, "TS_ColCol(2)");
    EXPECT_EQ(centre(back), QColor(255, 0, 0));
    EXPECT_EQ(centre(fore), QColor(0, 0, 255));
    check->click();
    EXPECT_EQ(ParGet(static_cast<tsForm&>(d).Sheet, "ts_header"), "0");
    EXPECT_TRUE(ui::test::saveGallery(static_cast<QWidget&>(d), "tsForm", "heading_off"));
    for (QWidget* box : {back, fore}) {
      EXPECT_FALSE(box->isEnabled());
      const QColor shown = centre(box);
      EXPECT_TRUE(shown.red() == shown.green() && shown.green() == shown.blue()) << shown.name().toStdString();
    }
    check->click();
    EXPECT_EQ(centre(back), QColor(255, 0, 0));
    d.close();
  }));
  bool cancelled = false;
  ShowTableSheetDialog(sheet, false, false, false, cancelled);
  EXPECT_TRUE(cancelled);
}

TEST_F(TsFormTest, ColumnsTabAndPreviewAgree) {
  AddElement(19, kElPicture, "Photo", {});
  tsForm form;
  form.resize(form.size());
  Open(form, SheetWith({-3, kName, kAmount, kDay, 19}), false, false, false);
  EXPECT_EQ(form.CurrentColumn(), -3);
  EXPECT_EQ(PreviewIds(form), (std::vector<int32_t>{-3, kName, kAmount, kDay, 19}));
  ui::RecordGrid& preview = form.Preview();
  EXPECT_EQ(preview.cell(0, Column(preview, kName)).toString(), "Test");
  EXPECT_EQ(preview.cell(1, Column(preview, kName)).toString(), "Test Sel");
  EXPECT_TRUE(preview.isRowSelected(1));
  EXPECT_FALSE(preview.cell(0, Column(preview, 19)).isValid());  // no sample text in a picture column
  EXPECT_FALSE(Find<QWidget>(form, "TS_Butt(0)")->isEnabled());  // the icon column has no font

  // Dragging the third sheet column before the first.
  bool cancel = false;
  form.TS_Grid_ColumnMoved(Column(preview, kAmount), kFirstSheetColumn, &cancel);
  EXPECT_TRUE(cancel);
  const std::vector<int32_t> moved = {kAmount, -3, kName, kDay, 19};
  EXPECT_EQ(PreviewIds(form), moved);
  EXPECT_EQ(ListIds(form), moved);
  EXPECT_EQ(Columns(form.Sheet), moved);

  // A heading click picks the column; a title shows in the preview heading, not the list.
  form.TS_Grid_HeaderClick(Column(preview, kName));
  EXPECT_EQ(form.CurrentColumn(), kName);
  EXPECT_TRUE(Find<QWidget>(form, "TS_Butt(0)")->isEnabled());
  Find<ui::TextBox>(form, "ts_ColText")->setTextValue("Guest");
  EXPECT_EQ(form.Preview().columnCaption(Column(form.Preview(), kName)), "Guest");
  EXPECT_EQ(Find<ui::ListBox>(form, "TS_ColList")->List(2), "Name");

  // Move left and right; the first sheet column does not move further left.
  Find<ui::CommandButton>(form, "tsMoveButt(0)")->setValue(true);
  EXPECT_EQ(Columns(form.Sheet), (std::vector<int32_t>{kAmount, kName, -3, kDay, 19}));
  Find<ui::CommandButton>(form, "tsMoveButt(0)")->setValue(true);
  Find<ui::CommandButton>(form, "tsMoveButt(0)")->setValue(true);
  EXPECT_EQ(Columns(form.Sheet), (std::vector<int32_t>{kName, kAmount, -3, kDay, 19}));
  EXPECT_EQ(form.CurrentColumn(), kName);

  // Apply to all: colours, font and alignment, not titles or widths.
  SheetHostTable().pickColor = [](int32_t) { return std::optional<int32_t>(4242); };
  Find<QPushButton>(form, "TS_ColCol(0)")->click();
  Find<ui::ComboBox>(form, "AlignCombo")->setListIndex(2);
  Find<ui::CommandButton>(form, "TS_Butt(1)")->setValue(true);
  for (const int32_t id : std::vector<int32_t>{kAmount, kDay, -3}) {
    EXPECT_EQ(ParGet(form.Sheet, "ts_col_colb" + std::to_string(id)), "4242");
    EXPECT_EQ(ParGet(form.Sheet, "ts_col_align" + std::to_string(id)), "2");
    EXPECT_EQ(ParGet(form.Sheet, "ts_col_title" + std::to_string(id)), "");
  }

  // A tall column font picks the smallest row height that holds it.
  SheetHostTable().pickFont = [](const FontSpec& f) {
    FontSpec big = f;
    big.size = 30;
    return std::optional<FontSpec>(big);
  };
  Find<ui::CommandButton>(form, "TS_Butt(0)")->setValue(true);
  EXPECT_GE(tsNum(form.Sheet, "ts_row_height"), 2);
  EXPECT_GE(form.Preview().defaultRowHeightTwips(),
            QFontMetrics(tsFontFromText(ParGet(form.Sheet, "ts_col_font10"))).height() * 15 - 15);

  // A width changed in the preview is stored (at least 120 twips) on OK.
  form.Preview().setColumnWidthTwips(Column(form.Preview(), kDay), 2400);
  form.OkButt_Click();
  EXPECT_EQ(ParGet(form.Sheet, "ts_col_width12"), "2400");
  EXPECT_EQ(form.CancelTag(), "");
  EXPECT_TRUE(ui::test::saveGallery(form, "tsForm"));
  Find<ui::TabStrip>(form, "MainTab")->setSelectedIndex(1);
  form.MainTab_Click();
  EXPECT_TRUE(ui::test::saveGallery(form, "tsForm", "rows"));
}


// The column chooser opens from the list of columns by a double click and by the right
// button released over it, as from its own button; what it hands back becomes the list.
TEST_F(TsFormTest, TheListOfColumnsOpensTheColumnChooser) {
  struct Case {
    const char* how;
    std::function<void(QWidget& list, QPoint at)> act;
  };
  const Case cases[] = {
      {"double click", [](QWidget& list, QPoint at) { ui::test::doubleClick(&list, at); }},
      {"right button", [](QWidget& list, QPoint at) { QTest::mouseClick(&list, Qt::RightButton, {}, at); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    tsForm form;
    Open(form, SheetWith({-3, kName}), false, false, false);
    form.show();
    int asked = 0;
    SheetHostTable().pickColumns = [&asked](std::string& sheet) {
      ++asked;
      ParSet(sheet, "ts_col_n", "3");
      ParSet(sheet, "ts_col_id2", std::to_string(kAmount));
      return true;
    };
    auto* list = Find<ui::ListBox>(form, "TS_ColList");
    c.act(*list->viewport(), list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ListIds(form), (std::vector<int32_t>{-3, kName, kAmount}));
    EXPECT_EQ(form.CurrentColumn(), -3);
    SheetHostTable().pickColumns = nullptr;
  }
}

}  // namespace
}  // namespace qen::test
