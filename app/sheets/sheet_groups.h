// Filling a table-sheet grid with a list of records, grouped by up to 11 fields of the
// sheet ("ts_group_id0" ..). Each record row holds only its id until it becomes visible;
// with grouping every record is read once here to find its groups and the group
// calculations ("ts_grcalc<k>f<i>" field, "o<i>" operation, "t<i>" label; seven slots per
// level), whose results the group footer rows show as text in the field's number format.
//
// Groups keep the order in which their first record comes in the list, and records keep
// their list order inside a group, so a list sorted by the grouping fields gives groups in
// that order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qen {

namespace ui {
class RecordGrid;
}

// Operation codes of a group calculation, in the order of their captions (language
// text 880).
enum class GroupCalcOp : int32_t { Sum = 0, Count = 1, Average = 2, Minimum = 3, Maximum = 4 };

constexpr int kMaxGroupLevels = 11;
constexpr int kGroupCalcSlots = 7;

// Shows the records; with `order` starting with anything but -1, row d shows
// ids[order[d]]. Only the first `count` entries are used. fillNow fills the rows that are
// visible afterwards.
void tsFillGrid(ui::RecordGrid& grid, const std::vector<int32_t>& ids, int32_t count, const std::vector<int32_t>& order,
                bool fillNow);
void tsFillGridInOrder(ui::RecordGrid& grid, const std::vector<int32_t>& ids, int32_t count, bool fillNow);
// The road of the windows that show records (the main window's record grid and results
// lists, related-records grids): the sheet on the grid, the records in the sheet's sort
// order ("ts_sort"), grouped when the sheet says so, the visible rows filled.
void tsShowRecords(ui::RecordGrid& grid, const std::string& sheet, const std::vector<int32_t>& ids);
// Collapses (only the outermost group rows show) or expands every group of the grid.
void tsCollapseGroups(ui::RecordGrid& grid, bool collapsed);
// The result of one calculation over the values of a group (empty texts are not values;
// Count counts the group's records); "" when there is nothing to compute.
std::string tsGroupCalcText(int32_t op, const std::vector<double>& values, int64_t recordCount);
// The same as a footer shows it: every result but a count laid out by the number format
// of the calculated field (a "main" or "math" display format; empty for none), so that a
// footer shows the column's decimals.
std::string tsGroupCalcShown(int32_t op, const std::vector<double>& values, int64_t recordCount,
                             const std::string& format);

}  // namespace qen
