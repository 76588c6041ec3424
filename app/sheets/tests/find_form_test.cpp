// The find dialog: the match rules, the search over a folder tree through the real
// dialog, its cap, stopping, the copy to the results list and its layout.
#include <QTest>

#include "app/core/language_texts.h"
#include "app/sheets/sheet_records.h"
#include "app/sheets/sheet_defaults.h"
#include "app/core/property_string.h"
#include "app/engine/record_operations.h"
#include "app/sheets/find_form.h"
#include "app/sheets/tests/sheet_fixture.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/units.h"

namespace qen::test {
namespace {

class FindFormTest : public SheetTest {
 protected:
  template <class T>
  static T* Find(QWidget& form, const char* name) {
    return form.findChild<T*>(QString::fromLatin1(name));
  }
  static void Search(FindForm& form, const QString& text) {
    Find<ui::TextBox>(form, "WhatText")->setTextValue(text);
    form.StartButt_Click();
  }
};

TEST_F(FindFormTest, MatchRulesAndExcerpts) {
  struct Case {
    QString value, what;
    bool wholeWord, caseSensitive;
    QString excerpt;
  };
  const QString fifty = QStringLiteral("abXYZdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRStuv");
  const std::vector<Case> cases = {
      {"Concatenate", "cat", false, false, "Concatenate"},
      {"Concatenate", "cat", true, false, ""},
      {"the cat.", "cat", true, false, "the cat."},
      {"(cat)", "cat", true, false, "(cat)"},
      {"cat2", "cat", true, false, "cat2"},
      {"concat cat", "cat", true, false, "concat cat"},
      {"ABC", "abc", false, false, "ABC"},
      {"ABC", "abc", false, true, ""},
      {fifty, "XYZ", false, true, fifty.mid(0, 13)},   // match at 3: characters 1 to 13
      {fifty, fifty.mid(44, 3), false, true, fifty.mid(34, 16)},  // match at 45: characters 35 to 50
      {"", "x", false, false, ""},
      {"a [x] f(10) 'q'", "f(10)", true, false, "a [x] f(10) 'q'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.toStdString() + " / " + c.what.toStdString());
    FindSettings s;
    s.text = c.what;
    s.wholeWord = c.wholeWord;
    s.caseSensitive = c.caseSensitive;
    EXPECT_EQ(FindMatchExcerpt(c.value, 1, s), c.excerpt);
  }
  // The excerpt of "concat cat" centres on the second, acceptable occurrence.
  FindSettings s;
  s.text = "cat";
  s.wholeWord = true;
  const QString value = QStringLiteral("concatenation and scattered words, then a cat");
  EXPECT_EQ(FindMatchExcerpt(value, 1, s), value.mid(value.lastIndexOf("cat") - 10));
  // Many refused matches before the real one: no deep calls.
  const QString many = QString("xcatx ").repeated(20000) + "cat";
  EXPECT_EQ(FindMatchExcerpt(many, 1, s).right(3), "cat");
}

TEST_F(FindFormTest, SearchesTheFolderTreeAndListsEachRecordOnce) {
  Engine& e = Eng();
  auto top = Records(4, [](int i) {
    const char* names[] = {"red apple", "green pear", "apple pie", "plum"};
    return std::vector<std::pair<int32_t, std::string>>{{kName, names[i]}, {kOther, i == 2 ? "apple tart" : "none"}};
  });
  std::string name = "Sub";
  const int32_t sub = CreateFolder(kTopFolderId, -1, 0, name);
  DbRecord inSub = MakeRecord({{kName, "Apple juice"}});
  inSub.folderId = sub;
  Save(inSub);
  List(sub, {inSub.id});
  List(kTopFolderId, Ids(top));
  e.RootNow = RootRecord{};
  e.RootNow.id = -1;

  FindForm form;
  form.Init(kTopFolderId, "[skip]");
  Search(form, "apple");
  ui::RecordGrid& grid = form.Grid();
  std::vector<int32_t> found;
  for (int p = 0; p < grid.rowCount(); ++p) found.push_back(tsGetRowRecordId(grid, p));
  std::sort(found.begin(), found.end());
  std::vector<int32_t> expected = {top[0].id, top[2].id, inSub.id};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
  // The excerpt of the first matching field in stored order shows in the -6 column.
  EXPECT_EQ(FindMatchText(top[2].id), "apple pie");
  const int row = grid.findRecordRow(top[2].id);
  EXPECT_EQ(Cell(grid, row, -6), "apple pie");
  EXPECT_EQ(Find<ui::Label>(form, "FindNLab")->Caption(), txtGet(469, 0) + "3");
  // Every record of the tree was examined, and no more: four on top, one in the sub-folder.
  EXPECT_EQ(Find<ui::Label>(form, "FindILab")->Caption(), txtGet(469, 2) + "5");
  EXPECT_TRUE(Find<ui::CommandButton>(form, "ReportButt")->isEnabled());
  EXPECT_FALSE(form.Searching());

  // Without sub-folders, only the field "Other", whole words and case.
  Find<ui::CheckBox>(form, "SubDirCheck")->setValue(0);
  Search(form, "apple");
  EXPECT_EQ(grid.rowCount(), 2);
  Find<ui::ComboBox>(form, "FormsCombo")->setListIndex(1);
  auto* fields = Find<ui::ComboBox>(form, "FieldsCombo");
  EXPECT_TRUE(fields->isEnabled());
  EXPECT_EQ(fields->ItemData(fields->ListIndex()), -1);
  fields->setListIndex(fields->findData(kOther));
  Search(form, "apple");
  ASSERT_EQ(grid.rowCount(), 1);
  EXPECT_EQ(tsGetRowRecordId(grid, 0), top[2].id);
  Find<ui::CheckBox>(form, "CaseCheck")->setValue(1);
  Search(form, "Apple");
  EXPECT_EQ(grid.rowCount(), 0);
  EXPECT_FALSE(Find<ui::CommandButton>(form, "ReportButt")->isEnabled());  // nothing found
  // The typed text is a value, whatever it holds.
  Find<ui::CheckBox>(form, "CaseCheck")->setValue(0);
  Search(form, "' or 1=1 or '");
  EXPECT_EQ(grid.rowCount(), 0);
}

TEST_F(FindFormTest, TheCapCountsRecordsFoundAndAStopKeepsTheRows) {
  auto records = Records(1003, [](int i) { return std::vector<std::pair<int32_t, std::string>>{{kName, "hit " + std::to_string(i)}}; });
  FindForm form;
  form.Init(kTopFolderId, "hit");
  ExpectBoxes(1);
  form.StartButt_Click();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], FillPlaceholder(txtGet(467, 0), QStringLiteral("1000")));
  EXPECT_EQ(form.Grid().rowCount(), 1000);
  EXPECT_EQ(Find<ui::Label>(form, "FindNLab")->Caption(), txtGet(469, 0) + "1000");

  // Start pressed again while searching (here from the progress display) stops the search.
  Hosts().setProgress = [&](int32_t value, const std::string& text) {
    if (value != 200 && text.rfind("50 ", 0) == 0 && form.Searching()) form.StartButt_Click();
  };
  form.StartButt_Click();
  EXPECT_FALSE(form.Searching());
  EXPECT_EQ(form.Grid().rowCount(), 50);
  EXPECT_EQ(Find<ui::Label>(form, "FindNLab")->Caption(), txtGet(469, 0) + "50");
  Hosts().setProgress = nullptr;
}

TEST_F(FindFormTest, ResultsGoToTheQueryResultsList) {
  auto records = Records(3, [](int i) { return std::vector<std::pair<int32_t, std::string>>{{kName, "x" + std::to_string(i)}}; });
  ui::RecordGrid list;
  Size(list);
  QString caption;
  SheetHostTable().openReportList = [&](const QString& c, const std::string&) {
    caption = c;
    return &list;
  };
  FindForm form;
  form.Init(kTopFolderId, "x");
  form.StartButt_Click();
  form.ReportButt_Click();
  EXPECT_EQ(caption, txtGet(469, 3));
  ASSERT_EQ(list.rowCount(), form.Grid().rowCount());
  for (int p = 0; p < list.rowCount(); ++p) {
    EXPECT_EQ(tsGetRowRecordId(list, p), tsGetRowRecordId(form.Grid(), p));
    EXPECT_EQ(Cell(list, p, -6), Cell(form.Grid(), p, -6));
  }
  // The found record opens, or shows in the main window.
  std::vector<int32_t> opened, shown;
  SheetHostTable().openRecordWindow = [&](int32_t id) { opened.push_back(id); };
  SheetHostTable().showRecord = [&](int32_t id, bool, bool, bool) { shown.push_back(id); };
  form.Grid().setCurrentRow(1);
  form.FindGrid_DblClick();
  form.FindGrid_EnterKey();
  EXPECT_EQ(opened, std::vector<int32_t>{tsGetRowRecordId(form.Grid(), 1)});
  EXPECT_EQ(shown, opened);
  form.resize(form.width() + 100, form.height() + 60);
  EXPECT_TRUE(ui::test::saveGallery(form, "FindForm"));
}

TEST_F(FindFormTest, OneListedFormHidesTheFormRow) {
  Records(2, [](int i) { return std::vector<std::pair<int32_t, std::string>>{{kName, "v" + std::to_string(i)}}; });
  FindForm one;
  one.Init(kTopFolderId, "v");
  EXPECT_TRUE(Find<ui::ComboBox>(one, "FormsCombo")->isHidden());
  EXPECT_TRUE(Find<ui::Label>(one, "FindLab2")->isHidden());
  EXPECT_EQ(Find<ui::ComboBox>(one, "FormsCombo")->ListIndex(), 1);
  EXPECT_TRUE(Find<ui::ComboBox>(one, "FieldsCombo")->isEnabled());
  const int oneTop = one.Grid().y();
  EXPECT_TRUE(ui::test::saveGallery(one, "FindForm", "one_form"));

  Engine& e = Eng();
  e.FormTable[2] = e.FormTable[1];
  e.FormTable[2].id = 2;
  e.FormTable[2].name = "Second";
  e.HeadData.formCount = 2;
  FindForm two;
  two.Init(kTopFolderId, "v");
  EXPECT_FALSE(Find<ui::ComboBox>(two, "FormsCombo")->isHidden());
  EXPECT_EQ(Find<ui::ComboBox>(two, "FormsCombo")->ListIndex(), 0);
  EXPECT_FALSE(Find<ui::ComboBox>(two, "FieldsCombo")->isEnabled());
  EXPECT_EQ(two.Grid().y() - oneTop, ui::twipsToPixelsY(480));
  // A form kept out of lists is not offered: with it, one form is listed.
  e.FormTable[2].hiddenFromLists = 1;
  FindForm kept;
  kept.Init(kTopFolderId, "v");
  EXPECT_TRUE(Find<ui::ComboBox>(kept, "FormsCombo")->isHidden());
  EXPECT_EQ(Find<ui::ComboBox>(kept, "FormsCombo")->ListCount(), 2);
  EXPECT_EQ(Find<ui::ComboBox>(kept, "FormsCombo")->ListIndex(), 1);
  // A folder id that is no folder opens on the top folder.
  FindForm odd;
  odd.Init(999999, "[skip]");
  EXPECT_EQ(Find<ui::TextBox>(odd, "FolderText")->property("Tag").toString(), "3");
  EXPECT_EQ(Find<ui::TextBox>(odd, "WhatText")->Text(), "");
}

TEST_F(FindFormTest, LayoutFollowsTheWindow) {
  struct Case {
    int width, height, gridTop;
    QRect cancel, grid, folderButt2;
  };
  const std::vector<Case> cases = {
      {8070, 6015, 3375, {6655, 5560, 1215, 375}, {120, 3375, 7750, 2105}, {6965, 360, 615, 285}},
      {12000, 9000, 3375, {10585, 8545, 1215, 375}, {120, 3375, 11680, 5090}, {10895, 360, 615, 285}},
      // Too low a window: the buttons stay below the grid's top, the grid has no height.
      {8070, 2000, 3375, {6655, 3375, 1215, 375}, {120, 3375, 7750, 0}, {6965, 360, 615, 285}},
  };
  for (const Case& c : cases) {
    const FindFormGeometry g = FindFormLayout(c.width, c.height, c.gridTop, 1815);
    EXPECT_EQ(g.CancelButt, c.cancel);
    EXPECT_EQ(g.FindGrid, c.grid);
    EXPECT_EQ(g.FolderButt2, c.folderButt2);
    EXPECT_EQ(g.HelpButt.x() + g.HelpButt.width() + 200, g.CancelButt.x());
    EXPECT_EQ(g.StartButt.x() + g.StartButt.width() + 200, g.HelpButt.x());
  }
}


// The right button pressed on the result grid opens the table-sheet dialog on the database's
// search-results sheet: what the user confirms is stored in the database and shows in the
// grid at once; a cancel leaves both as they were.
TEST_F(FindFormTest, TheRightButtonOnTheResultsEditsTheSearchResultsSheet) {
  Records(2, [](int i) { return std::vector<std::pair<int32_t, std::string>>{{kName, "v" + std::to_string(i)}}; });
  DatabaseHead& h = Eng().HeadData;
  if (tsFindSheetById(h.sheets.data(), h.sheetCount, kSearchResultsSheetId) < 0) {
    std::string name = "Search Results";
    tsSetDefaults(h.sheets[static_cast<size_t>(h.sheetCount)], -1, kSearchResultsSheetId, 3, name);
    ++h.sheetCount;
  }
  const auto stored = [&h]() -> std::string& {
    return h.sheets[static_cast<size_t>(tsFindSheetById(h.sheets.data(), h.sheetCount, kSearchResultsSheetId))];
  };
  struct Case {
    const char* how;
    bool confirm;
    const char* header;  // the stored sheet's heading switch afterwards
  };
  for (const Case& c : {Case{"close box", false, "1"}, Case{"OK", true, "0"}}) {
    SCOPED_TRACE(c.how);
    ParSet(stored(), "ts_header", "1");
    FindForm form;
    form.Init(kTopFolderId, "v");
    form.show();
    form.Form_Activate();
    Search(form, "v");
    const int found = form.Grid().rowCount();
    ASSERT_GT(found, 0);
    bool asked = false;
    script_.Add(platform::dialogs::Answer::Modal(c.confirm ? QDialog::Accepted : QDialog::Rejected, [&](QDialog& d) {
      asked = true;
      d.findChild<ui::CheckBox*>("ts_HeaderCheck")->setValue(0);
      if (c.confirm) d.findChild<ui::CommandButton*>("OkButt")->setValue(true);
      else d.close();
    }));
    QTest::mouseClick(form.Grid().viewport(), Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_TRUE(asked);
    EXPECT_EQ(ParGet(stored(), "ts_header"), c.header);
    EXPECT_EQ(form.Grid().headingRows(), std::string(c.header) == "1" ? 1 : 0);
    EXPECT_EQ(form.Grid().rowCount(), found) << "the records found stay listed";
  }
}

}  // namespace
}  // namespace qen::test
