// Record operations on table-sheet grids: the records behind selections (acted on by the
// record commands, checked in the file), saving the column layout, the current row and
// type-ahead.
#include <QMimeData>
#include <QTest>

#include "app/core/language_texts.h"
#include "app/engine/record_operations.h"
#include "app/sheets/tests/sheet_fixture.h"

namespace qen::test {
namespace {

class SheetRecordsTest : public SheetTest {
 protected:
  // Six records in two groups ("A": 0, 2, 4; "B": 1, 3, 5): rows
  // 0 header A, 1..3 records, 4 footer, 5 header B, 6..8 records, 9 footer.
  void GroupedGrid(ui::RecordGrid& grid) {
    records = Records(6, [](int i) {
      return std::vector<std::pair<int32_t, std::string>>{{kName, "R" + std::to_string(i)}, {kOther, i % 2 ? "B" : "A"},
                                                          {kAmount, "1"}};
    });
    std::string sheet = SheetWith({kName, kOther});
    ParSet(sheet, "ts_group_id0", std::to_string(kOther));
    ParSet(sheet, "ts_grcalc0f0", std::to_string(kAmount));
    ParSet(sheet, "ts_grcalc0o0", "0");
    Size(grid);
    tsSet(grid, sheet);
    tsFillGridInOrder(grid, Ids(records), 6, true);
    ASSERT_EQ(grid.rowCount(), 10);
  }
  std::vector<DbRecord> records;
};

TEST_F(SheetRecordsTest, SelectedRecordsEachOnceWithoutGroupRows) {
  ui::RecordGrid grid;
  GroupedGrid(grid);
  grid.selectRange(0, 2);        // header A, R0, R2
  grid.selectRange(2, 6, true);  // R2 again, R4, footer, header B, R1
  const std::vector<int32_t> ids = tsGetSelectedRecordIds(grid, false);
  EXPECT_EQ(ids, (std::vector<int32_t>{records[0].id, records[2].id, records[4].id, records[1].id}));
  EXPECT_EQ(tsGetSelectedRowCount(grid), 7);  // group rows count as rows
  EXPECT_EQ(tsGetAllRecordIds(grid, false).size(), 6u);

  // The access check drops records the user may not view.
  Engine& e = Eng();
  DbGroup group;
  group.id = 7;
  group.accessLevel = 1;
  e.Groups = {group};
  e.groupCount = 1;
  DbUser user;
  user.id = 5;
  user.groupId = 7;
  e.Users = {user};
  e.userCount = 1;
  e.CurrentUserIndex = 0;
  DbRecord hidden = records[2];
  hidden.fieldIds.insert(hidden.fieldIds.begin(), kAccessFieldId);
  hidden.values.insert(hidden.values.begin(), std::string("!c") + kPropSep + "1");
  Save(hidden);
  e.neRefreshCachedRecord(hidden.id);
  EXPECT_EQ(tsGetSelectedRecordIds(grid, true), (std::vector<int32_t>{records[0].id, records[4].id, records[1].id}));
  e.CurrentUserIndex = -1;
}

TEST_F(SheetRecordsTest, RecordCommandsActOnTheSelectionOnce) {
  ui::RecordGrid grid;
  GroupedGrid(grid);
  Engine& e = Eng();
  // Delete: two overlapping ranges over R0 and R2; each record is deleted once.
  grid.selectRange(1, 2);
  grid.selectRange(2, 2, true);
  const std::vector<int32_t> doomed = tsGetSelectedRecordIds(grid, true);
  ASSERT_EQ(doomed.size(), 2u);
  RootRecord top;
  e.neLoadRoot(kTopFolderId, top, false, true);
  for (const int32_t id : doomed) {
    ASSERT_TRUE(DeleteRecordPermanently(top, id));
    tsRemoveRecordRow(grid, id);
  }
  ASSERT_TRUE(e.neSaveRoot(kTopFolderId, top));
  for (const int32_t id : doomed) EXPECT_FALSE(e.neIsRecordElement(id));
  RootRecord stored;
  ASSERT_TRUE(e.neReadRoot(kTopFolderId, stored));
  EXPECT_EQ(stored.recordIds.size(), 4u);
  EXPECT_EQ(tsGetAllRecordIds(grid, false).size(), 4u);

  // Move the B group's records into a new folder; copy R4 there.
  std::string name = "Target";
  const int32_t target = CreateFolder(kTopFolderId, -1, 0, name);
  ASSERT_GT(target, 0);
  int firstB = -1;
  for (int p = 0; p < grid.rowCount(); ++p)
    if (grid.rowType(p) == ui::RowType::GroupHeader && grid.rowText(p).endsWith("B")) firstB = p;
  ASSERT_GE(firstB, 0);
  grid.selectRange(firstB, firstB + 4);  // header, three records, footer
  const std::vector<int32_t> moving = tsGetSelectedRecordIds(grid, true);
  ASSERT_EQ(moving, (std::vector<int32_t>{records[1].id, records[3].id, records[5].id}));
  ASSERT_TRUE(MoveRecords(moving, kTopFolderId, target, -1));
  ASSERT_TRUE(CloneRecords({records[4].id}, target, -1, true));
  RootRecord moved;
  ASSERT_TRUE(e.neReadRoot(target, moved));
  EXPECT_EQ(moved.recordIds.size(), 4u);
  for (const int32_t id : moving)
    EXPECT_NE(std::find(moved.recordIds.begin(), moved.recordIds.end(), id), moved.recordIds.end());
  ASSERT_TRUE(e.neReadRoot(kTopFolderId, stored));
  EXPECT_EQ(stored.recordIds, (std::vector<int32_t>{records[4].id}));

  // A drag of the selection carries the records' drag text for the drop target.
  std::unique_ptr<QMimeData> drag(grid.makeDragData());
  EXPECT_EQ(drag->text(), "wkq_records");
}

TEST_F(SheetRecordsTest, SavedColumnsFollowTheShownOrderAndSkipHiddenColumns) {
  ui::RecordGrid grid;
  GroupedGrid(grid);  // kOther groups; shown columns Name, Other
  std::string sheet = SheetWith({kName, kAmount});
  ParSet(sheet, "ts_group_id0", std::to_string(kDay));  // grouped by a field that is no column
  tsSet(grid, sheet);
  tsFillGridInOrder(grid, Ids(records), 6, true);
  ASSERT_TRUE(grid.isColumnHidden(Column(grid, kDay)));
  grid.moveColumn(Column(grid, kAmount), 0);  // before the hidden columns
  grid.setColumnWidthTwips(Column(grid, kAmount), 80);
  tsSaveColumnsFromGrid(grid, sheet);
  EXPECT_EQ(ParGet(sheet, "ts_col_n"), "2");
  EXPECT_EQ(ParGet(sheet, "ts_col_id0"), std::to_string(kAmount));
  EXPECT_EQ(ParGet(sheet, "ts_col_id1"), std::to_string(kName));
  EXPECT_EQ(ParGet(sheet, "ts_col_width11"), "120");
  EXPECT_EQ(ParGet(sheet, "ts_col_id2"), "");
  ui::RecordGrid bare;  // only the three fixed columns
  for (const char* key : {"-1", "-100", "-200"}) bare.setColumnHidden(bare.addColumn(key), true);
  std::string none;
  tsSaveColumnsFromGrid(bare, none);
  EXPECT_EQ(ParGet(none, "ts_col_n"), "0");
}

TEST_F(SheetRecordsTest, CurrentRowAndItsChange) {
  ui::RecordGrid grid;
  GroupedGrid(grid);
  std::vector<int32_t> shown;
  SheetHostTable().showRecord = [&](int32_t id, bool, bool, bool) { shown.push_back(id); };
  grid.setCurrentRow(0);
  EXPECT_EQ(tsGetRecordNowId(grid), 0);  // a group header
  bool refused = false;
  tsOnRowChange(grid, refused, true, false);
  EXPECT_TRUE(refused);
  grid.setCurrentRow(2);
  EXPECT_EQ(tsGetRecordNowId(grid), records[2].id);
  refused = false;
  tsOnRowChange(grid, refused, true, false);
  EXPECT_FALSE(refused);
  bool flagA = false;
  tsOnRowChange(grid, flagA, false, false);
  EXPECT_EQ(shown, (std::vector<int32_t>{records[2].id}));
  grid.clearRowSelection();
  EXPECT_EQ(tsGetRecordNowId(grid), 0);  // current but not selected

  // The record of the current row was deleted meanwhile: the user is told, the row goes.
  RootRecord top;
  Eng().neLoadRoot(kTopFolderId, top, false, true);
  ASSERT_TRUE(DeleteRecordPermanently(top, records[4].id));
  grid.setCurrentRow(3);
  ASSERT_EQ(tsGetRecordNowId(grid), records[4].id);
  ExpectBoxes(1);
  tsOnRowChange(grid, flagA, false, false);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], txtGet(555, 1));
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(grid.findRecordRow(records[4].id), -1);
}

TEST_F(SheetRecordsTest, TypeAheadIsALiteralCaseBlindStartsWith) {
  const std::vector<std::string> names = {"Apple", ".dot", "apricot", "[x]", "Banana"};
  auto recs = Records(5, [&](int i) { return std::vector<std::pair<int32_t, std::string>>{{kName, names[static_cast<size_t>(i)]}}; });
  ui::RecordGrid grid;
  tsSet(grid, SheetWith({-3, kName}));
  tsFillGridInOrder(grid, Ids(recs), 5, false);  // nothing filled: type-ahead reads the records
  EXPECT_FALSE(grid.isRowFilled(4));
  grid.setCurrentRow(0);
  struct Step {
    char32_t typed;
    int current;
  };
  for (const Step& s : {Step{U'a', 2}, Step{U'A', 0}, Step{U'.', 1}, Step{U'[', 3}, Step{U'/', 3}, Step{U'z', 3},
                        Step{U'b', 4}, Step{U'b', 4}}) {
    tsFindRowByKey(grid, s.typed);
    EXPECT_EQ(grid.currentRow(), s.current) << static_cast<char>(s.typed);
  }
  EXPECT_FALSE(grid.isRowFilled(3));
  // Typing into the grid does the same.
  grid.setCurrentRow(0);
  QTest::keyClick(&grid, Qt::Key_B);
  EXPECT_EQ(grid.currentRow(), 4);
}

}  // namespace
}  // namespace qen::test
