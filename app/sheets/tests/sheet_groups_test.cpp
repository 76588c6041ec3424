// Grouped filling: group rows, footers with calculations (checked against totals computed
// here from the test's own data), collapse state, grouping columns and the fill order.
#include <QApplication>
#include <QTest>

#include <map>

#include "app/core/conversions/number_text.h"
#include "app/scripts/text_formula.h"
#include "app/sheets/tests/sheet_fixture.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::test {
namespace {

class SheetGroupsTest : public SheetTest {
 protected:
  struct Row {
    std::string category, sub, done, amount;
  };

  // 36 records in an order that is not sorted by any grouping field; some amounts empty.
  void MakeData() {
    const char* categories[] = {"Veg", "Fruit", "Grain"};
    for (int i = 0; i < 36; ++i) {
      Row r;
      r.category = categories[(i * 5) % 3];
      r.sub = (i / 3) % 2 ? "B" : "A";
      r.done = i % 4 == 0 ? "1" : "";
      r.amount = i % 11 == 0 ? "" : NumberTextPoint(((i * 7) % 23) + (i % 2 ? 0.5 : 0));
      data.push_back(r);
    }
    records = Records(36, [&](int i) {
      const Row& r = data[static_cast<size_t>(i)];
      return std::vector<std::pair<int32_t, std::string>>{
          {kName, r.sub}, {kOther, r.category}, {kDone, r.done}, {kAmount, r.amount}};
    });
  }

  std::string GroupedSheet(int levels) {
    std::string sheet = SheetWith({-3, kName, kAmount, kOther});
    const int32_t fields[] = {kOther, kName, kDone};
    const char* labels[] = {"S", "N", "A", "Lo", "Hi"};
    for (int k = 0; k < levels; ++k) {
      ParSet(sheet, "ts_group_id" + std::to_string(k), std::to_string(fields[k]));
      for (int i = 0; i < 5; ++i) {
        const std::string slot = std::to_string(k) + "%" + std::to_string(i);
        auto key = [&](char c) {
          std::string s = slot;
          s[s.find('%')] = c;
          return "ts_grcalc" + s;
        };
        ParSet(sheet, key('f'), std::to_string(kAmount));
        ParSet(sheet, key('o'), std::to_string(i));
        ParSet(sheet, key('t'), labels[i]);
      }
    }
    return sheet;
  }

  std::vector<std::string> PathOf(const Row& r, int levels) const {
    std::vector<std::string> p = {r.category, r.sub, r.done};
    p.resize(static_cast<size_t>(levels));
    return p;
  }

  // The footer expected for the records whose path starts with `prefix`.
  std::string ExpectedFooter(const std::vector<std::string>& prefix, int levels) const {
    double sum = 0, lo = 1e300, hi = -1e300;
    int records = 0, values = 0;
    for (const Row& r : data) {
      std::vector<std::string> p = PathOf(r, levels);
      p.resize(prefix.size());
      if (p != prefix) continue;
      ++records;
      if (r.amount.empty()) continue;
      const double v = std::stod(r.amount);
      ++values;
      sum += v;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    const std::string indent(3 * (prefix.size() - 1), ' ');
    return indent + "  S " + NumberText(sum) + " N " + std::to_string(records) + " A " + NumberText(sum / values) +
           " Lo " + NumberText(lo) + " Hi " + NumberText(hi);
  }

  static int LevelOf(const QString& text) {
    int n = 0;
    while (n < text.size() && text[n] == ' ') ++n;
    return n / 3;
  }

  // Walks the grid: every record sits under the headers of its own groups, every footer
  // matches the totals computed from the data, every record is shown once.
  void CheckGrid(const ui::RecordGrid& grid, int levels) {
    std::map<int32_t, size_t> indexOf;
    for (size_t i = 0; i < records.size(); ++i) indexOf[records[i].id] = i;
    std::vector<std::string> path;
    int recordRows = 0, footers = 0;
    std::map<std::vector<std::string>, int> headersSeen;
    for (int p = 0; p < grid.rowCount(); ++p) {
      SCOPED_TRACE(p);
      const QString text = grid.rowText(p);
      switch (grid.rowType(p)) {
        case ui::RowType::GroupHeader: {
          const int level = LevelOf(text);
          ASSERT_LT(level, levels);
          path.resize(static_cast<size_t>(level));
          path.push_back(text.mid(text.indexOf(": ") + 2).toStdString());
          EXPECT_EQ(++headersSeen[path], 1) << "a group shown twice";
          break;
        }
        case ui::RowType::Record: {
          ASSERT_EQ(static_cast<int>(path.size()), levels);
          const Row& r = data[indexOf.at(grid.rowRecordId(p))];
          EXPECT_EQ(PathOf(r, levels), path);
          ++recordRows;
          break;
        }
        case ui::RowType::GroupFooter: {
          const int level = LevelOf(text.mid(1)) ;
          std::vector<std::string> prefix(path.begin(), path.begin() + level + 1);
          EXPECT_EQ(text.toStdString(), ExpectedFooter(prefix, levels));
          ++footers;
          break;
        }
      }
    }
    EXPECT_EQ(recordRows, 36);
    std::set<std::vector<std::string>> groups;
    for (const Row& r : data) {
      std::vector<std::string> p = PathOf(r, levels);
      for (int k = 1; k <= levels; ++k) groups.insert(std::vector<std::string>(p.begin(), p.begin() + k));
    }
    EXPECT_EQ(footers, static_cast<int>(groups.size()));
  }

  std::vector<Row> data;
  std::vector<DbRecord> records;
};

TEST_F(SheetGroupsTest, OneTwoAndThreeLevelsWithCalculations) {
  MakeData();
  for (int levels = 1; levels <= 3; ++levels) {
    SCOPED_TRACE(levels);
    ui::RecordGrid grid;
    Size(grid, 20);
    tsSet(grid, GroupedSheet(levels));
    tsFillGridInOrder(grid, Ids(records), 36, true);
    CheckGrid(grid, levels);
    // Groups come in the order of their first record: "Veg", "Grain", "Fruit".
    EXPECT_EQ(grid.rowText(0), "Other: Veg");
    EXPECT_EQ(grid.columnDataType(Column(grid, kAmount)), 5);  // calculated columns hold plain numbers
    if (levels == 2) ui::test::saveGallery(grid, "RecordGrid", "grouped");
  }
}

TEST_F(SheetGroupsTest, CollapsedGroupsShowTheOutermostRowsAndExpandAgain) {
  MakeData();
  std::string sheet = GroupedSheet(2);
  ParSet(sheet, "ts_collapse", "1");
  ui::RecordGrid grid;
  Size(grid, 20);
  tsSet(grid, sheet);
  tsFillGridInOrder(grid, Ids(records), 36, true);
  ASSERT_EQ(grid.rowCount(), 6);  // three categories, header and footer each
  for (int p = 0; p < 6; ++p) EXPECT_EQ(grid.rowType(p), p % 2 ? ui::RowType::GroupFooter : ui::RowType::GroupHeader);
  EXPECT_EQ(grid.rowText(1).toStdString(), ExpectedFooter({"Veg"}, 2));
  tsCollapseGroups(grid, false);
  CheckGrid(grid, 2);
}

// One group opens and closes by a click on its box (or a double-click on its row); the
// other groups and their rows stay as they were, and the grid keeps its place.
TEST_F(SheetGroupsTest, AClickOnAGroupsBoxClosesAndOpensThatGroupAlone) {
  MakeData();
  ui::RecordGrid grid;
  Size(grid, 60);
  tsSet(grid, GroupedSheet(2));
  tsFillGridInOrder(grid, Ids(records), 36, true);
  QApplication::processEvents();
  auto headerRow = [&](const QString& text) {
    for (int p = 0; p < grid.rowCount(); ++p)
      if (grid.rowType(p) == ui::RowType::GroupHeader && grid.rowText(p) == text) return p;
    return -1;
  };
  // The rows a group shows between its header and its footer.
  auto inside = [&](int header) {
    const int level = LevelOf(grid.rowText(header));
    int p = header + 1;
    while (p < grid.rowCount() && !(grid.rowType(p) == ui::RowType::GroupFooter && LevelOf(grid.rowText(p).mid(1)) == level)) ++p;
    return p - header - 1;
  };
  auto boxPoint = [&](int position) {
    const QRect cell = grid.visualRect(grid.model()->index(position, Column(grid, -3)));
    return QPoint(cell.left() + 3 + 4, cell.center().y());
  };
  const int all = grid.rowCount();
  const int fruit = headerRow("Other: Fruit");
  ASSERT_GE(fruit, 0);
  EXPECT_EQ(grid.groupMark(fruit), ui::RecordGrid::GroupMark::Open);
  const int fruitRows = inside(fruit);
  ASSERT_GT(fruitRows, 2);
  const QString before = grid.rowText(fruit - 1);

  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, boxPoint(fruit));
  EXPECT_EQ(grid.rowCount(), all - fruitRows);
  EXPECT_EQ(grid.rowText(fruit), "Other: Fruit");
  EXPECT_EQ(grid.groupMark(fruit), ui::RecordGrid::GroupMark::Closed);
  EXPECT_EQ(inside(fruit), 0);
  EXPECT_EQ(grid.rowType(fruit + 1), ui::RowType::GroupFooter);  // its totals still show
  EXPECT_EQ(grid.rowText(fruit - 1), before);                    // the rows above it stay

  // An inner group closes alone; a click beside the box only selects.
  const int vegA = headerRow("   Name: A");
  ASSERT_GE(vegA, 0);
  ASSERT_LT(vegA, fruit);
  const int vegARows = inside(vegA);
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, boxPoint(vegA) + QPoint(200, 0));
  EXPECT_EQ(grid.rowCount(), all - fruitRows);
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, boxPoint(vegA));
  EXPECT_EQ(grid.rowCount(), all - fruitRows - vegARows);
  EXPECT_EQ(grid.groupMark(headerRow("Other: Fruit")), ui::RecordGrid::GroupMark::Closed);
  ui::test::saveGallery(grid, "RecordGrid", "groupclosed");

  // A double-click on the row's text opens it again; with both open the grid is whole.
  ui::test::doubleClick(grid.viewport(), boxPoint(headerRow("Other: Fruit")) + QPoint(150, 0));
  EXPECT_TRUE(grid.toggleGroup(headerRow("   Name: A")));
  EXPECT_FALSE(grid.toggleGroup(headerRow("   Name: A") + 1));  // a record row has no box
  EXPECT_EQ(grid.rowCount(), all);
  CheckGrid(grid, 2);

  // Groups that start closed open one at a time, their inner groups still closed.
  std::string sheet = GroupedSheet(2);
  ParSet(sheet, "ts_collapse", "1");
  tsSet(grid, sheet);
  tsFillGridInOrder(grid, Ids(records), 36, true);
  ASSERT_EQ(grid.rowCount(), 6);
  EXPECT_TRUE(grid.toggleGroup(0));
  EXPECT_EQ(grid.rowText(1), "   Name: A");
  EXPECT_EQ(grid.groupMark(1), ui::RecordGrid::GroupMark::Closed);
  EXPECT_EQ(grid.rowType(2), ui::RowType::GroupFooter);
}

TEST_F(SheetGroupsTest, ElevenLevelsAtMostAndGroupingColumnsOfTheirOwn) {
  auto recs = Records(3, [](int i) {
    return std::vector<std::pair<int32_t, std::string>>{{kName, "N"}, {kDay, i ? "2024-01-02" : "2024-01-01"}};
  });
  std::string sheet = SheetWith({-3, kName});
  const int32_t fields[] = {kDay, kName, kAmount, kClock, kCalc, kLink, kDone, kOther, kLinkCalc, -5, -41, -51};
  for (int k = 0; k < 12; ++k) ParSet(sheet, "ts_group_id" + std::to_string(k), std::to_string(fields[k]));
  ui::RecordGrid grid;
  Size(grid, 40);
  tsSet(grid, sheet);
  const double firstWidth = grid.columnWidthTwips(kFirstSheetColumn);
  tsFillGridInOrder(grid, Ids(recs), 3, true);
  // The day is no column of the sheet: a hidden column of its own, named after the field.
  const int dayColumn = Column(grid, kDay);
  ASSERT_GE(dayColumn, 0);
  EXPECT_TRUE(grid.isColumnHidden(dayColumn));
  EXPECT_EQ(grid.columnCaption(dayColumn), "Day");
  EXPECT_LT(Column(grid, -51), 0);  // the twelfth level is not used
  int deepest = 0;
  for (int p = 0; p < grid.rowCount(); ++p)
    if (grid.rowType(p) == ui::RowType::GroupHeader) deepest = std::max(deepest, LevelOf(grid.rowText(p)));
  EXPECT_EQ(deepest, 10);
  // The room for the indent is given once per applied sheet, however often it is filled.
  const double widened = grid.columnWidthTwips(kFirstSheetColumn);
  EXPECT_EQ(widened, firstWidth + 9 * 15);
  const int columns = grid.columnCount();
  tsFillGridInOrder(grid, Ids(recs), 3, true);
  tsFillGridInOrder(grid, Ids(recs), 3, true);
  EXPECT_EQ(grid.columnWidthTwips(kFirstSheetColumn), widened);
  EXPECT_EQ(grid.columnCount(), columns);
  // No grouping: no group rows, list order.
  tsSet(grid, SheetWith({-3, kName}));
  tsFillGridInOrder(grid, Ids(recs), 3, true);
  EXPECT_EQ(grid.rowCount(), 3);
  EXPECT_EQ(grid.columnWidthTwips(kFirstSheetColumn), firstWidth);
}

TEST_F(SheetGroupsTest, FootersShowLabelsAsTheyStandAndSkipUnusedSlots) {
  auto recs = Records(4, [](int i) {
    return std::vector<std::pair<int32_t, std::string>>{{kOther, "G"}, {kAmount, std::to_string(i + 1)}};
  });
  std::string sheet = SheetWith({kOther, kAmount});
  ParSet(sheet, "ts_group_id0", std::to_string(kOther));
  ParSet(sheet, "ts_grcalc0f0", "0");  // unused
  ParSet(sheet, "ts_grcalc0f1", std::to_string(kAmount));
  ParSet(sheet, "ts_grcalc0o1", "0");
  ParSet(sheet, "ts_grcalc0t1", "it's' & GroupCalc(9) & '");
  ParSet(sheet, "ts_grcalc0f2", "abc");  // not a number: unused
  ParSet(sheet, "ts_grcalc0f3", std::to_string(kAmount));
  ParSet(sheet, "ts_grcalc0o3", "9");  // no such operation: the label stays, no value
  ParSet(sheet, "ts_grcalc0t3", "odd");
  ui::RecordGrid grid;
  Size(grid);
  tsSet(grid, sheet);
  tsFillGridInOrder(grid, Ids(recs), 4, true);
  ASSERT_EQ(grid.rowCount(), 6);
  EXPECT_EQ(grid.rowText(5), "  it's' & GroupCalc(9) & ' 10 odd ");
  // A grouped sheet without calculations has no footers.
  ParSet(sheet, "ts_grcalc0f1", "");
  ParSet(sheet, "ts_grcalc0f3", "");
  tsSet(grid, sheet);
  tsFillGridInOrder(grid, Ids(recs), 4, true);
  EXPECT_EQ(grid.rowCount(), 5);
  // Nothing to show: no rows at all.
  tsFillGridInOrder(grid, {}, 0, true);
  EXPECT_EQ(grid.rowCount(), 0);
}

// A footer lays its results out as the calculated column shows its numbers; a count stays
// a count and a format that lays out no numbers leaves the results plain.
TEST_F(SheetGroupsTest, FooterResultsTakeTheNumberFormatOfTheirField) {
  QHosts().applyTextFormat = [](const std::string& text, const std::string& format) {
    return ApplyTextFormat(text, format);
  };
  const struct {
    const char* format;
    std::vector<const char*> amounts;
    const char* footer;
  } cases[] = {
      {"", {"10", "12.5", "16"}, "  S 38.5 N 3 A 12.8333333333333 Lo 10 Hi 16"},
      {"main 0.00", {"10", "12.5", "16"}, "  S 38.50 N 3 A 12.83 Lo 10.00 Hi 16.00"},
      {"  main 0.00", {"10", "", "16"}, "  S 26.00 N 3 A 13.00 Lo 10.00 Hi 16.00"},
      {"main #,##0.0", {"1000", "2500.5", "3000"}, "  S 6,500.5 N 3 A 2,166.8 Lo 1,000.0 Hi 3,000.0"},
      {"date", {"10", "12.5", "16"}, "  S 38.5 N 3 A 12.8333333333333 Lo 10 Hi 16"},
      {"bool yes/no", {"10", "12.5", "16"}, "  S 38.5 N 3 A 12.8333333333333 Lo 10 Hi 16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    ParSet(Element(kAmount).props, "tformat", c.format);
    std::vector<DbRecord> recs = Records(static_cast<int>(c.amounts.size()), [&](int i) {
      return std::vector<std::pair<int32_t, std::string>>{{kOther, "G"},
                                                          {kAmount, c.amounts[static_cast<size_t>(i)]}};
    });
    std::string sheet = SheetWith({kOther, kAmount});
    ParSet(sheet, "ts_group_id0", std::to_string(kOther));
    const char* labels[] = {"S", "N", "A", "Lo", "Hi"};
    for (int i = 0; i < 5; ++i) {
      ParSet(sheet, "ts_grcalc0f" + std::to_string(i), std::to_string(kAmount));
      ParSet(sheet, "ts_grcalc0o" + std::to_string(i), std::to_string(i));
      ParSet(sheet, "ts_grcalc0t" + std::to_string(i), labels[i]);
    }
    ui::RecordGrid grid;
    Size(grid);
    tsSet(grid, sheet);
    tsFillGridInOrder(grid, Ids(recs), static_cast<int32_t>(recs.size()), true);
    ASSERT_EQ(grid.rowCount(), 5);
    EXPECT_EQ(grid.rowText(4).toStdString(), c.footer);
    if (std::string(c.format) == "main 0.00") ui::test::saveGallery(grid, "RecordGrid", "group_totals_formatted");
  }
}

TEST_F(SheetGroupsTest, OrderListPicksTheRecordOfEachRow) {
  auto recs = Records(3, [](int i) { return std::vector<std::pair<int32_t, std::string>>{{kName, std::to_string(i)}}; });
  ui::RecordGrid grid;
  tsSet(grid, SheetWith({kName}));
  tsFillGrid(grid, Ids(recs), 3, {2, 0, 1}, false);
  EXPECT_EQ(tsGetRowRecordId(grid, 0), recs[2].id);
  EXPECT_EQ(tsGetRowRecordId(grid, 1), recs[0].id);
  EXPECT_EQ(tsGetRowRecordId(grid, 2), recs[1].id);
  tsFillGrid(grid, Ids(recs), 2, {-1}, false);
  ASSERT_EQ(grid.rowCount(), 2);
  EXPECT_EQ(tsGetRowRecordId(grid, 0), recs[0].id);
}

TEST_F(SheetGroupsTest, ShownRecordsFollowTheSheetsSortOrder) {
  auto recs = Records(4, [](int i) {
    return std::vector<std::pair<int32_t, std::string>>{{kName, std::to_string(i)}, {kAmount, std::to_string((i * 7) % 4)}};
  });
  std::string sheet = SheetWith({kName, kAmount});
  ParSet(sheet, "ts_sort", std::to_string(kTestForm) + ";" + std::to_string(kAmount) + "z");
  ui::RecordGrid grid;
  Size(grid);
  tsShowRecords(grid, sheet, Ids(recs));
  ASSERT_EQ(grid.rowCount(), 4);
  // Amounts 0, 3, 2, 1: descending gives records 1, 2, 3, 0.
  EXPECT_EQ(tsGetRowRecordId(grid, 0), recs[1].id);
  EXPECT_EQ(tsGetRowRecordId(grid, 1), recs[2].id);
  EXPECT_EQ(tsGetRowRecordId(grid, 2), recs[3].id);
  EXPECT_EQ(tsGetRowRecordId(grid, 3), recs[0].id);
  EXPECT_TRUE(grid.isRowFilled(0));
  ParSet(sheet, "ts_sort", "");
  tsShowRecords(grid, sheet, Ids(recs));
  EXPECT_EQ(tsGetRowRecordId(grid, 0), recs[0].id);
}

}  // namespace
}  // namespace qen::test
