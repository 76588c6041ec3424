// Applying a sheet to a grid, lazy filling of visible rows and the exact refreshes.
#include <QHeaderView>

#include "app/core/language_texts.h"
#include "app/formula/evaluator.h"
#include "app/sheets/tests/sheet_fixture.h"
#include "platform/ui/units.h"

namespace qen::test {
namespace {

// Drives a sheet from text to cells on a live grid. The tests build a sheet text, tsSet turns it
// into columns and look, and tsFillGridInOrder lists record ids as rows, filling cells at once or
// leaving them until tsFillVisibleRows runs. Changed records are then saved and refreshed, and
// FillCounters differences show how many cells, rows or error boxes a call cost. A sheet has to be
// applied before records are listed, and message boxes are announced through ExpectBoxes before
// the call that raises them.
class SheetRowsTest : public SheetTest {};

TEST_F(SheetRowsTest, DefaultSheetGivesHiddenColumnsIconAndStretchedTitle) {
  std::string sheet;
  std::string name = "Plain";
  tsSetDefaults(sheet, kTestForm, 0, 1, name);
  ui::RecordGrid grid;
  tsSet(grid, sheet);
  ASSERT_EQ(grid.columnCount(), 5);
  const QStringList keys = {"-1", "-100", "-200", "-3", "-2"};
  for (int c = 0; c < 5; ++c) {
    EXPECT_EQ(grid.columnKey(c), keys[c]);
    // The three fixed columns come first and stay hidden, so the sheet's own columns start at
    // index 3 in every grid here.
    EXPECT_EQ(grid.isColumnHidden(c), c < 3);
  }
  // A pixel is 15 twips, so widths round to whole pixels: 500 / 15 gives 33, and 33 * 15 reads
  // back as 495.
  EXPECT_EQ(grid.columnWidthTwips(3), 495);  // 500 twips is 33 pixels
  EXPECT_EQ(grid.columnCaption(3), "");
  EXPECT_EQ(grid.columnCaption(4), txtGet(855, 0));
  EXPECT_TRUE(grid.horizontalHeader()->stretchLastSection());
  EXPECT_EQ(grid.rowCount(), 0);
  // The grid hands back the sheet text exactly as it was applied, without normalising it.
  EXPECT_EQ(tsGridSheet(grid), sheet);
}

TEST_F(SheetRowsTest, LookKeys) {
  struct Case {
    std::string key, value;
    double rowHeight;  // twips
    int lines;
    int headings;
    bool stretch;
  };
  // Each case changes one key of the same base sheet; the other expectations stay at the defaults
  // of 300 twips, line style 1, one heading row and a stretched last column. The height grows by
  // 150 twips per step: 0 gives 300, 1 gives 450, 2 gives 600.
  const std::vector<Case> cases = {
      {"ts_row_height", "0", 300, 1, 1, true},
      {"ts_row_height", "1", 450, 1, 1, true},
      {"ts_row_height", "2", 600, 1, 1, true},
      {"ts_grid3d", "1", 300, 2, 1, true},
      {"ts_grid", "0", 300, 0, 1, true},
      {"ts_header", "0", 300, 1, 0, true},
      {"ts_nofitlastcol", "1", 300, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + "=" + c.value);
    std::string sheet = SheetWith({-3, kName, kAmount});
    ParSet(sheet, c.key, c.value);
    if (c.key == "ts_grid") ParSet(sheet, "ts_grid3d", "1");  // no lines whatever 3-D says
    ui::RecordGrid grid;
    tsSet(grid, sheet);
    EXPECT_EQ(grid.defaultRowHeightTwips(), c.rowHeight);
    EXPECT_EQ(grid.gridLineStyle(), c.lines);
    EXPECT_EQ(grid.headingRows(), c.headings);
    EXPECT_EQ(grid.horizontalHeader()->stretchLastSection(), c.stretch);
  }
}

TEST_F(SheetRowsTest, RepeatedColumnIsShownOnceAndReportedOncePerSheet) {
  const std::string sheet = SheetWith({kName, -3, kAmount, kName});
  ExpectBoxes(1);
  ui::RecordGrid grid;
  tsSet(grid, sheet);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "Error: Same: 4-6");
  // Three fixed columns plus three distinct ones; the second kName adds no column.
  EXPECT_EQ(grid.columnCount(), 6);
  // A related-records grid applies its sheet for every record shown: no further box.
  ui::RecordGrid again;
  tsSet(again, sheet);
  tsSet(grid, sheet);
  // The second grid is a separate object and stays silent too, so the memory of having reported
  // the repeat is not held by the grid.
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(again.columnCount(), 6);
}

TEST_F(SheetRowsTest, SheetOfADeletedFormKeepsOnlySpecialColumns) {
  std::string sheet = SheetWith({-3, kName, -5, kAmount});
  ParSet(sheet, "ts_form_id", "77");
  ExpectBoxes(1);
  ui::RecordGrid grid;
  tsSet(grid, sheet);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "ERROR: tsSet, Incorrect Form ID");
  // Form 77 does not exist, so kName and kAmount cannot be resolved and are left out. The special
  // columns need no form and keep their order: 3 fixed + 2 = 5.
  ASSERT_EQ(grid.columnCount(), 5);
  EXPECT_EQ(grid.columnKey(3), "-3");
  EXPECT_EQ(grid.columnKey(4), "-5");
}

TEST_F(SheetRowsTest, CellsOfEveryValueKind) {
  // The picture field has to exist before the sheet is applied, because tsSet gives the column its
  // data type.
  AddElement(19, kElPicture, "Photo", {});
  // Column -2 takes its text from this hook, which is why it matches the kName cell in the checks
  // below.
  QHosts().recordTitle = [](int32_t id) {
    DbRecord r;
    Eng().neLoadYqRec(id, r, false);
    return GetRecordField(r, kName);
  };
  const DbRecord target = MakeRecord({{kName, "Target"}});
  auto records = Records(3, [&](int i) {
    // Amounts are 5, 15 and 25, so the formula on field 11 gives 10, 30 and 50. Only the middle
    // record is ticked, and no record has a value for picture field 19.
    return std::vector<std::pair<int32_t, std::string>>{
        {kName, "Item " + std::to_string(i)}, {kAmount, std::to_string(i * 10 + 5)}, {kDay, "2024-03-0" + std::to_string(i + 1)},
        {kClock, "08:30:00"},  {kCalc, Formula("f(11)*2")},            {kLink, std::to_string(target.id)},
        {kDone, i == 1 ? "1" : ""}};
  });
  const std::vector<int32_t> columns = {-3, -2, kName, kAmount, kDay, kClock, kCalc, kLink, kDone, 19, -5, -7};
  ui::RecordGrid grid;
  Size(grid);
  tsSet(grid, SheetWith(columns));
  EXPECT_EQ(grid.columnDataType(Column(grid, 19)), 65);
  tsFillGridInOrder(grid, Ids(records), 3, true);
  ASSERT_EQ(grid.rowCount(), 3);
  RootRecord top;
  Eng().neLoadRoot(kTopFolderId, top, false, false);
  for (int p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    EXPECT_TRUE(grid.isRowFilled(p));
    EXPECT_EQ(grid.cell(p, kRecordIdColumn).toInt(), records[static_cast<size_t>(p)].id);
    EXPECT_EQ(grid.cell(p, kFillStateColumn).toInt(), 1);
    EXPECT_EQ(Cell(grid, p, -2).toStdString(), "Item " + std::to_string(p));
    EXPECT_EQ(Cell(grid, p, kName).toStdString(), "Item " + std::to_string(p));
    EXPECT_EQ(Cell(grid, p, kAmount).toStdString(), std::to_string(p * 10 + 5));
    EXPECT_EQ(Cell(grid, p, kCalc).toStdString(), std::to_string((p * 10 + 5) * 2));
    EXPECT_EQ(Cell(grid, p, kLink), "Target");
    // The expected text comes from FieldValueText, so the clock and day checks do not depend on
    // how times and dates are formatted.
    EXPECT_EQ(Cell(grid, p, kClock).toStdString(),
              FieldValueText(records[static_cast<size_t>(p)], kClock, false, false, ""));
    EXPECT_EQ(Cell(grid, p, kDay).toStdString(),
              FieldValueText(records[static_cast<size_t>(p)], kDay, false, false, ""));
    EXPECT_EQ(Cell(grid, p, kDone), p == 1 ? "1" : "");
    EXPECT_EQ(grid.cell(p, Column(grid, -3)).toInt(), 1);  // the form has no icon
    EXPECT_TRUE(grid.cell(p, Column(grid, 19)).toByteArray().isEmpty());
    EXPECT_EQ(Cell(grid, p, -5).toStdString(), top.name);
    EXPECT_EQ(Cell(grid, p, -7).toInt(), records[static_cast<size_t>(p)].id);
  }
  // The record's own field read for the formula and the other record read for the link.
  const std::string deps = grid.cell(0, kDependencyColumn).toString().toStdString();
  // An entry names the source first and the column computed from it second: field 11 feeds column
  // 14, and below, the target record feeds link column 15.
  EXPECT_NE(deps.find("&11:14&"), std::string::npos) << deps;
  EXPECT_NE(deps.find("*" + std::to_string(target.id) + ":15*"), std::string::npos) << deps;
  // A pasted picture of a later version would show the same way: the column is a picture column.
  ui::test::saveGallery(grid, "RecordGrid", "value_kinds");
}

TEST_F(SheetRowsTest, FieldColumnsStayEmptyForRecordsOfAnotherForm) {
  QHosts().recordTitle = [](int32_t) { return std::string("Title"); };
  auto records = Records(2, [](int) { return std::vector<std::pair<int32_t, std::string>>{{kName, "Mine"}}; });
  // This record does hold a kName value, so its empty cell shows that the form decides, not a
  // missing value.
  DbRecord other = MakeRecord({{kName, "Other"}}, 8);
  ui::RecordGrid grid;
  Size(grid);
  tsSet(grid, SheetWith({-2, kName}));
  tsFillGridInOrder(grid, {records[0].id, other.id}, 2, true);
  EXPECT_EQ(Cell(grid, 0, kName), "Mine");
  EXPECT_EQ(Cell(grid, 1, kName), "");
  EXPECT_EQ(Cell(grid, 1, -2), "Title");
}

TEST_F(SheetRowsTest, RefreshesTouchExactlyTheCellsComputedFromTheChange) {
  const DbRecord shared = MakeRecord({{kName, "Shared"}, {kAmount, "7"}});
  auto records = Records(4, [&](int i) {
    // Rows 0 and 2 read the shared record in their formula; rows 1 and 3 do not.
    const std::string formula = i % 2 == 0 ? "f(11)+recordfield(" + std::to_string(shared.id) + ",11)" : "f(11)+1";
    return std::vector<std::pair<int32_t, std::string>>{{kName, "R" + std::to_string(i)}, {kAmount, "1"},
                                                        {kCalc, Formula(formula)}};
  });
  ui::RecordGrid grid;
  Size(grid);
  tsSet(grid, SheetWith({kName, kAmount, kCalc, kOther}));
  tsFillGridInOrder(grid, Ids(records), 4, true);
  // Row 0 is its own 1 plus the shared 7; row 1 is 1 + 1.
  EXPECT_EQ(Cell(grid, 0, kCalc), "8");
  EXPECT_EQ(Cell(grid, 1, kCalc), "2");

  // A changed field shown by a column: that column and the formula that reads it.
  DbRecord& r1 = records[1];
  r1.values[1] = "5";  // kAmount (fields are sorted: 10, 11, 14)
  Save(r1);
  int64_t cells = FillCounters().cellsFilled;
  tsRefreshRecordRow(grid, r1, kAmount);
  // The amount cell and the formula cell, now 5 + 1 = 6; the name and kOther cells are not
  // refilled.
  EXPECT_EQ(FillCounters().cellsFilled - cells, 2);
  EXPECT_EQ(Cell(grid, 1, kAmount), "5");
  EXPECT_EQ(Cell(grid, 1, kCalc), "6");
  // A field no column shows refreshes nothing.
  cells = FillCounters().cellsFilled;
  tsRefreshRecordRow(grid, r1, kDay);
  EXPECT_EQ(FillCounters().cellsFilled - cells, 0);
  // The whole row.
  cells = FillCounters().cellsFilled;
  tsRefreshRecordRow(grid, r1, -1);
  // With -1 in place of a field, all four sheet columns are filled again.
  EXPECT_EQ(FillCounters().cellsFilled - cells, 4);

  // A changed record: only the formula cells of the rows that read it.
  DbRecord s = shared;
  s.values[1] = "100";
  Save(s);
  // Cached formula values that came from the shared record must go before the refresh, or the rows
  // could be recomputed with the old 7.
  ForgetCachedFormulaValues(shared.id);
  cells = FillCounters().cellsFilled;
  tsRefreshRecordRows(grid, shared.id);
  // One formula cell each in rows 0 and 2, now 1 + 100 = 101. Row 3 reads only its own amount and
  // keeps 2.
  EXPECT_EQ(FillCounters().cellsFilled - cells, 2);
  EXPECT_EQ(Cell(grid, 0, kCalc), "101");
  EXPECT_EQ(Cell(grid, 2, kCalc), "101");
  EXPECT_EQ(Cell(grid, 3, kCalc), "2");
}

TEST_F(SheetRowsTest, RowsFarDownAMillionRowListFill) {
  auto records = Records(5, [](int i) { return std::vector<std::pair<int32_t, std::string>>{{kName, "N" + std::to_string(i)}}; });
  std::vector<int32_t> ids(1000000);
  // Five records repeat through the million rows, so the row number modulo 5 names the record:
  // 750003 % 5 = 3, hence "N3".
  for (size_t i = 0; i < ids.size(); ++i) ids[i] = records[i % 5].id;
  ui::RecordGrid grid;
  Size(grid, 10);
  tsSet(grid, SheetWith({-3, kName}));
  tsFillGridInOrder(grid, ids, static_cast<int32_t>(ids.size()), false);
  EXPECT_EQ(FillCounters().rowsFilled, 0);  // nothing until shown
  grid.setTopRow(750003);
  tsFillVisibleRows(grid, true);
  EXPECT_TRUE(grid.isRowFilled(750003));
  EXPECT_EQ(Cell(grid, 750003, kName), "N3");
  // The cost must follow the size of the window, not the distance scrolled: the rows passed over
  // on the way down stay unfilled.
  EXPECT_LE(FillCounters().rowsFilled, 40);
  EXPECT_FALSE(grid.isRowFilled(500000));
}

TEST_F(SheetRowsTest, AFailingColumnBringsOneBoxPerFillBatch) {
  QHosts().recordTitle = [](int32_t) -> std::string { throw std::runtime_error("title broken"); };
  auto records = Records(40, [](int i) { return std::vector<std::pair<int32_t, std::string>>{{kName, std::to_string(i)}}; });
  ui::RecordGrid grid;
  Size(grid, 10);
  tsSet(grid, SheetWith({-2, kName}));
  // One box for the first fill and one for the fill after scrolling, although the title throws for
  // every row in both batches.
  ExpectBoxes(2);
  tsFillGridInOrder(grid, Ids(records), 40, true);
  EXPECT_EQ(FillCounters().errorBoxes, 1);
  // An error in one column does not stop the batch; the remaining rows are still filled.
  EXPECT_GE(FillCounters().rowsFilled, 5);
  EXPECT_EQ(Cell(grid, 0, kName), "0");  // the other cells are filled all the same
  grid.setTopRow(25);
  tsFillVisibleRows(grid, false);
  EXPECT_EQ(FillCounters().errorBoxes, 2);
  EXPECT_EQ(Boxes().size(), 2u);
}

TEST_F(SheetRowsTest, RecordsTheUserMayNotSeeLeaveNoTrace) {
  Engine& e = Eng();
  DbGroup group;
  group.id = 7;
  group.accessLevel = 1;
  e.Groups = {group};
  e.groupCount = 1;
  DbUser user;
  user.id = 5;
  user.groupId = 7;
  user.name = "u";
  e.Users = {user};
  e.userCount = 1;
  e.CurrentUserIndex = 0;
  const std::string mine = std::string("!o") + kPropSep + "5";
  const std::string closed = std::string("!c") + kPropSep + "1";
  // Records 1 and 5 are closed to the current user, while the other six name user 5.
  auto records = Records(8, [&](int i) {
    return std::vector<std::pair<int32_t, std::string>>{{kAccessFieldId, i == 1 || i == 5 ? closed : mine},
                                                        {kName, std::to_string(i)}};
  });
  ui::RecordGrid grid;
  Size(grid, 10);
  tsSet(grid, SheetWith({kName}));
  tsFillGridInOrder(grid, Ids(records), 8, true);
  // A refused record keeps its row at height 0 instead of being taken out, so later rows hold
  // their positions and row 4 still shows "4".
  EXPECT_EQ(grid.rowHeight(1), 0);
  EXPECT_TRUE(grid.isRowHidden(5));
  EXPECT_FALSE(grid.isRowHidden(4));
  EXPECT_EQ(Cell(grid, 4, kName), "4");
  EXPECT_EQ(tsGetAllRecordIds(grid, true).size(), 6u);
  // The engine outlives this block's user setup, so the current user is cleared again. The checks
  // above are EXPECTs, which do not leave the test on failure, so this line is still reached.
  e.CurrentUserIndex = -1;
}

TEST_F(SheetRowsTest, FindingAndRemovingRecordRows) {
  auto records = Records(6, [](int i) { return std::vector<std::pair<int32_t, std::string>>{{kName, std::to_string(i)}}; });
  ui::RecordGrid grid;
  tsSet(grid, SheetWith({kName}));
  // Record 2 is listed twice: the first from the top is found.
  std::vector<int32_t> ids = Ids(records);
  ids.push_back(records[2].id);
  tsFillGridInOrder(grid, ids, static_cast<int32_t>(ids.size()), false);
  // Zero means not found, both for id 0 and for an unknown id. A hit is a row index, which
  // positionOfRowIndex has to translate before it can be used as a position.
  EXPECT_EQ(tsFindRecordRow(grid, 0), 0);
  EXPECT_EQ(tsFindRecordRow(grid, 999999), 0);
  EXPECT_EQ(grid.positionOfRowIndex(tsFindRecordRow(grid, records[2].id)), 2);
  EXPECT_EQ(grid.positionOfRowIndex(tsFindRecordRow(grid, records[3].id)), 3);  // the neighbour
  // Searching again after the neighbour must still give the upper copy at 2, not the lower one at
  // 6, so an earlier find does not shift the result.
  EXPECT_EQ(grid.positionOfRowIndex(tsFindRecordRow(grid, records[2].id)), 2);
  // Only the first copy goes: seven rows become six, record 3 moves up to position 2 and the
  // second copy of record 2 from 6 to 5.
  tsRemoveRecordRow(grid, records[2].id);
  EXPECT_EQ(grid.rowCount(), 6);
  EXPECT_EQ(tsGetRowRecordId(grid, 2), records[3].id);
  EXPECT_EQ(grid.positionOfRowIndex(tsFindRecordRow(grid, records[2].id)), 5);
  // Appended at the end and left unfilled, even though the record is already listed at position 0.
  tsAddRecordRow(grid, records[0].id);
  EXPECT_EQ(tsGetRowRecordId(grid, 6), records[0].id);
  EXPECT_FALSE(grid.isRowFilled(6));
  EXPECT_TRUE(tsHasColumn(grid, "10"));
  EXPECT_FALSE(tsHasColumn(grid, "11"));
  ui::RecordGrid empty;
  // A grid without rows answers 0 instead of failing on the position.
  EXPECT_EQ(tsGetRowRecordId(empty, 0), 0);
}

}  // namespace
}  // namespace qen::test
