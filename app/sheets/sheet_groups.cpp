/*
 * Gives a sheet's grid its rows, either one per record or grouped with header and footer rows.
 * tsFillGrid reads the sheet from the grid's Tag, so tsSet must have run; it collects the grouping
 * levels, loads the records' values, splits them into a tree of groups and flattens the tree into
 * rows. The tree is kept per grid, so a click on a group or tsCollapseGroups rebuilds the rows
 * without loading records for the grouping again. tsShowRecords does the whole job: sheet, sort
 * and fill.
 */
#include "app/sheets/sheet_groups.h"

#include <QObject>

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "app/core/fonts.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"
#include "app/sheets/sheet_defaults.h"
#include "app/sheets/sheet_grid.h"
#include "app/sheets/sheet_rows.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/units.h"

namespace qen {

namespace sheet_groups_detail {

// One grouping level as read from the sheet. The tree depth is the index into the list of levels,
// so level 0 is the outermost.
struct Level {
  int32_t fieldId = 0;
  int column = -1;
  // Set when the level's column has data type 5; records are then grouped by their unformatted
  // value.
  bool unformatted = false;
  QString caption;
  // Used calculation slots: field, operation, label.
  struct Calc {
    int32_t fieldId;
    int32_t op;
    std::string label;
    std::string format;  // the field's number display format, empty for none
  };
  std::vector<Calc> calcs;
};

// One node of the group tree. The members are complete at each depth, so an outer group also lists
// the records of its children and its footer can be computed from them directly. Children are
// empty at the innermost level.
struct Group {
  QString value;
  std::vector<int32_t> members;  // positions in the ordered id list
  std::vector<Group> children;
  QString footer;
  bool collapsed = false;  // only its header and footer rows show
};

// The groups of a grid, kept so that collapsing and expanding can rebuild its rows.
struct GroupState {
  std::vector<int32_t> ids;  // in shown order
  std::vector<Group> groups;
  int levelCount = 0;
  bool hasFooters = false;
  // The group of each header row as the rows were last built (by position).
  std::unordered_map<int, Group*> headerAt;
};

std::unordered_map<const ui::RecordGrid*, std::shared_ptr<GroupState>>& States() {
  static std::unordered_map<const ui::RecordGrid*, std::shared_ptr<GroupState>> states;
  return states;
}

void Remember(ui::RecordGrid& grid, std::shared_ptr<GroupState> state) {
  auto& states = States();
  // An entry stays in the map even when its state is null, so destroyed is connected just once per
  // grid. Erasing the entry then keeps a later grid at the same address from finding old groups.
  if (!states.count(&grid)) {
    QObject::connect(&grid, &QObject::destroyed, [key = &grid] { States().erase(key); });
  }
  states[&grid] = std::move(state);
}

// The display format of a field when it lays out numbers ("main" patterns and "math"
// layouts, also as the first stage of a chain); dates, yes/no words and text operations
// say nothing about a sum or an average.
std::string NumberFormatOf(int32_t formId, int32_t fieldId) {
  const UserForm* form = FindUserForm(formId);
  const FormElement* el = form ? FindFormElement(*form, fieldId) : nullptr;
  if (!el) return {};
  const std::string format = ParGet(el->props, "tformat");
  const size_t start = format.find_first_not_of(' ');
  if (start == std::string::npos) return {};
  // Only the first four characters after leading spaces decide, and the format is returned whole,
  // spaces included.
  const std::string word = format.substr(start, 4);
  return word == "main" || word == "math" ? format : std::string();
}

std::string Indent(int level) { return std::string(static_cast<size_t>(level) * 3, ' '); }

// Splits members into groups by their value at `level`, in order of first appearance.
void Partition(std::vector<Group>& out, const std::vector<int32_t>& members, int level,
               const std::vector<std::vector<QString>>& values, int levelCount) {
  // Holds indexes rather than pointers, because out may move its elements as it grows. Values A,
  // B, A for members 0, 1, 2 give group A with 0 and 2 and group B with 1, so equal values need
  // not be neighbours.
  std::unordered_map<QString, size_t> at;
  for (const int32_t m : members) {
    const QString& v = values[static_cast<size_t>(m)][static_cast<size_t>(level)];
    auto it = at.find(v);
    if (it == at.end()) {
      it = at.emplace(v, out.size()).first;
      out.push_back(Group{v, {}, {}, {}});
    }
    out[it->second].members.push_back(m);
  }
  // Children are split only after this level is complete, when each group has its full member
  // list.
  if (level + 1 < levelCount)
    for (Group& g : out) Partition(g.children, g.members, level + 1, values, levelCount);
}

void Footers(std::vector<Group>& groups, int level, const std::vector<Level>& levels,
             const std::vector<std::vector<std::vector<QString>>>& calcTexts) {
  for (Group& g : groups) {
    const Level& lv = levels[static_cast<size_t>(level)];
    // Without calculations the footer stays empty, and AddRows then makes no footer row.
    if (!lv.calcs.empty()) {
      // The footer text is built here, not in an expression language: a label may hold
      // any character, quotes included.
      std::string text = Indent(level) + " ";
      for (size_t s = 0; s < lv.calcs.size(); ++s) {
        std::vector<double> numbers;
        for (const int32_t m : g.members) {
          const QString& t = calcTexts[static_cast<size_t>(m)][static_cast<size_t>(level)][s];
          // Records without a value are left out of the numbers but still count as members: texts
          // "4", "" and "6" give an average of 5 and a count of 3.
          if (!t.isEmpty()) numbers.push_back(ccTextToNumber(t));
        }
        const Level::Calc& calc = lv.calcs[s];
        text += " " + calc.label + " " +
                tsGroupCalcShown(calc.op, numbers, static_cast<int64_t>(g.members.size()), calc.format);
      }
      g.footer = platform::codepage::Current().ToQString(text);
    }
    Footers(g.children, level + 1, levels, calcTexts);
  }
}

void SetCollapsed(std::vector<Group>& groups, bool collapsed) {
  for (Group& g : groups) {
    g.collapsed = collapsed;
    // Nested groups follow too, so opening an outer group after collapsing everything shows its
    // inner groups still closed.
    SetCollapsed(g.children, collapsed);
  }
}

void AddRows(std::vector<Group>& groups, int level, GroupState& state, std::vector<int32_t>& ids,
             std::vector<ui::RowType>& types, std::vector<std::pair<size_t, QString>>& texts,
             const std::vector<QString>& captions) {
  for (Group& g : groups) {
    const QString caption = captions[static_cast<size_t>(level)];
    // The current size of ids is the position the next row will get, so header and text positions
    // must be noted before the push. An open group of two records with a footer takes positions 0
    // for the header, 1 and 2 for the records and 3 for the footer.
    state.headerAt[static_cast<int>(ids.size())] = &g;
    texts.emplace_back(ids.size(), QString::fromStdString(Indent(level)) +
                                       (caption.isEmpty() ? g.value : caption + QStringLiteral(": ") + g.value));
    // Headers and footers carry record id 0; ids and types must grow together, since setRows takes
    // them as parallel lists.
    ids.push_back(0);
    types.push_back(ui::RowType::GroupHeader);
    if (!g.collapsed) {
      if (g.children.empty()) {
        for (const int32_t m : g.members) {
          ids.push_back(state.ids[static_cast<size_t>(m)]);
          types.push_back(ui::RowType::Record);
        }
      } else {
        AddRows(g.children, level + 1, state, ids, types, texts, captions);
      }
    }
    // Outside the collapsed test, so a closed group still shows its totals.
    if (!g.footer.isEmpty()) {
      texts.emplace_back(ids.size(), g.footer);
      ids.push_back(0);
      types.push_back(ui::RowType::GroupFooter);
    }
  }
}

void BuildRows(ui::RecordGrid& grid, GroupState& state, const std::vector<QString>& captions) {
  std::vector<int32_t> ids;
  std::vector<ui::RowType> types;
  std::vector<std::pair<size_t, QString>> texts;
  ids.reserve(state.ids.size() + 64);
  types.reserve(state.ids.size() + 64);
  // Positions shift with each rebuild, so the old header map has to go before AddRows fills it
  // again.
  state.headerAt.clear();
  AddRows(state.groups, 0, state, ids, types, texts, captions);
  grid.setRows(ids, types);
  // Texts and marks are addressed by row position and can be set only once the rows exist.
  for (const auto& [position, text] : texts) grid.setRowText(static_cast<int>(position), text);
  for (const auto& [position, group] : state.headerAt)
    grid.setGroupMark(position, group->collapsed ? ui::RecordGrid::GroupMark::Closed : ui::RecordGrid::GroupMark::Open);
}

std::vector<QString>& CaptionsOf(const ui::RecordGrid& grid);

// A click on a group's box: that group alone opens or closes; the rows above it stay
// where they are, so the grid keeps its place.
void ToggleGroup(ui::RecordGrid& grid, int position) {
  auto it = States().find(&grid);
  // A null state means the grid was last filled without groups.
  if (it == States().end() || !it->second) return;
  const std::shared_ptr<GroupState> state = it->second;
  auto at = state->headerAt.find(position);
  if (at == state->headerAt.end()) return;
  // The flag is changed before BuildRows, which clears headerAt and with it the entry found here.
  at->second->collapsed = !at->second->collapsed;
  const int top = grid.firstVisibleRow();
  const bool redraw = grid.Redraw();
  grid.setRedraw(false);
  tsForgetRows(grid);
  BuildRows(grid, *state, CaptionsOf(grid));
  // Closing a group can leave fewer rows than the old top position, so the position is limited to
  // the last row.
  if (top >= 0) grid.setTopRow(std::min(top, grid.rowCount() - 1));
  grid.setRedraw(redraw);
  tsFillVisibleRows(grid, false);
}

void ConnectToggle(ui::RecordGrid& grid) {
  // tsFillGrid calls this on each grouped fill; two connections would toggle a group twice per
  // click and leave it as it was.
  if (grid.property("tsGroupToggle").toBool()) return;
  grid.setProperty("tsGroupToggle", true);
  QObject::connect(&grid, &ui::RecordGrid::groupToggled, &grid, [g = &grid](int position) { ToggleGroup(*g, position); });
}

std::vector<QString>& CaptionsOf(const ui::RecordGrid& grid) {
  static std::unordered_map<const ui::RecordGrid*, std::vector<QString>> captions;
  // Index k holds the caption of level k. tsFillGrid fills the list before BuildRows, because
  // AddRows indexes it by level without a check.
  return captions[&grid];
}

void GroupStyles(ui::RecordGrid& grid, const std::string& sheet) {
  ui::GridRowStyle header;
  ui::GridRowStyle footer;
  // "ts_gr_font0" alone decides: when it is empty, the other group look keys are ignored. Colours
  // are packed as first part + 256 * second + 65536 * third, so the header's 230, 230, 230 comes
  // to 15132390, the value tsSetDefaults gives "ts_header_colb".
  if (ParGet(sheet, "ts_gr_font0").empty()) {
    footer.back = 255 + 256 * 255 + 65536 * 220;
    header.back = 230 + 256 * 230 + 65536 * 230;
    footer.fore = header.fore = 0;
    QFont font = tsFontFromText(ParGet(sheet, "ts_header_font"));
    font.setBold(false);
    footer.font = font;
    font.setBold(true);
    header.font = font;
  } else {
    header.font = tsFontFromText(ParGet(sheet, "ts_gr_font0"));
    footer.font = tsFontFromText(ParGet(sheet, "ts_gr_font1"));
    header.back = tsNum(sheet, "ts_gr_backcol0");
    footer.back = tsNum(sheet, "ts_gr_backcol1");
    header.fore = tsNum(sheet, "ts_gr_forecol0");
    footer.fore = tsNum(sheet, "ts_gr_forecol1");
  }
  grid.setRowStyle(ui::RowType::GroupHeader, header);
  grid.setRowStyle(ui::RowType::GroupFooter, footer);
}

}  // namespace sheet_groups_detail

// Count uses recordCount and ignores the values. For values 2, 4 and 9 the sum is 15, the average
// 5, the minimum 2 and the maximum 9. With no values the sum is 0, while average, minimum and
// maximum give an empty text, as does an unknown operation.
std::string tsGroupCalcText(int32_t op, const std::vector<double>& values, int64_t recordCount) {
  switch (static_cast<GroupCalcOp>(op)) {
    case GroupCalcOp::Count: return NumberText(static_cast<double>(recordCount));
    case GroupCalcOp::Sum: {
      double sum = 0;
      for (const double v : values) sum += v;
      return NumberText(sum);
    }
    case GroupCalcOp::Average: {
      if (values.empty()) return std::string();
      double sum = 0;
      for (const double v : values) sum += v;
      return NumberText(sum / static_cast<double>(values.size()));
    }
    case GroupCalcOp::Minimum:
      return values.empty() ? std::string() : NumberText(*std::min_element(values.begin(), values.end()));
    case GroupCalcOp::Maximum:
      return values.empty() ? std::string() : NumberText(*std::max_element(values.begin(), values.end()));
  }
  return std::string();
}

std::string tsGroupCalcShown(int32_t op, const std::vector<double>& values, int64_t recordCount,
                             const std::string& format) {
  std::string text = tsGroupCalcText(op, values, recordCount);
  // A count is a number of records, not a value of the column.
  if (text.empty() || format.empty() || op == static_cast<int32_t>(GroupCalcOp::Count)) return text;
  // Without the engine's format hook the plain number is shown.
  if (!QHosts().applyTextFormat) return text;
  return QHosts().applyTextFormat(text, format);
}

void tsFillGrid(ui::RecordGrid& grid, const std::vector<int32_t>& ids, int32_t count, const std::vector<int32_t>& order,
                bool fillNow) {
  using namespace sheet_groups_detail;
  Engine& e = Eng();
  const std::string sheet = tsGridSheet(grid);
  const int32_t formId = tsNum(sheet, "ts_form_id");
  const bool redraw = grid.Redraw();
  grid.setRedraw(false);

  // Levels and their columns (a grouping field the sheet does not show gets a hidden
  // column of its own, which later fills find again by its key).
  std::vector<Level> levels;
  for (int k = 0; k < kMaxGroupLevels; ++k) {
    const std::string text = ParGet(sheet, "ts_group_id" + std::to_string(k));
    const double n = ccTextToNumber(text);
    const int32_t fieldId = n > 2147483647.0 || n < -2147483648.0 ? 0 : static_cast<int32_t>(std::nearbyint(n));
    // The first empty, zero or out-of-range id ends the list, so a level stored after a gap is not
    // used.
    if (fieldId == 0) break;
    Level lv;
    lv.fieldId = fieldId;
    lv.column = grid.columnByKey(QString::fromStdString(text));
    if (lv.column < 0) {
      lv.column = grid.addColumn(QString::fromStdString(text),
                                 platform::codepage::Current().ToQString(tsGetColumnTitle(e, sheet, formId, fieldId, false)));
      grid.setColumnHidden(lv.column, true);
    }
    // The caption comes from the grid; where it is empty, AddRows shows the group value alone.
    lv.caption = grid.columnCaption(lv.column);
    for (int i = 0; i < kGroupCalcSlots; ++i) {
      const std::string slot = std::to_string(k) + "f" + std::to_string(i);
      const std::string fieldText = ParGet(sheet, "ts_grcalc" + slot);
      const int32_t calcField = static_cast<int32_t>(ccTextToNumber(fieldText));
      // Only fields with an id above 0 can be calculated. An unused slot is skipped rather than
      // ending the search, so gaps between slots are allowed.
      if (calcField <= 0) continue;
      const int calcColumn = grid.columnByKey(QString::fromStdString(fieldText));
      // Type 5 marks a shown column as one used for calculation.
      if (calcColumn >= 0) grid.setColumnDataType(calcColumn, 5);
      const int32_t op = tsNum(sheet, "ts_grcalc" + std::to_string(k) + "o" + std::to_string(i));
      // An operation outside the list computes nothing; its label still shows.
      lv.calcs.push_back({calcField, op, ParGet(sheet, "ts_grcalc" + std::to_string(k) + "t" + std::to_string(i)),
                          NumberFormatOf(formId, calcField)});
    }
    levels.push_back(std::move(lv));
  }
  // Done after all levels are read, because a calculation of a later level may have just set type
  // 5 on the column of an earlier one.
  for (Level& lv : levels) lv.unformatted = grid.columnDataType(lv.column) == 5;

  count = std::clamp<int32_t>(count, 0, static_cast<int32_t>(ids.size()));
  auto state = std::make_shared<GroupState>();
  state->ids.resize(static_cast<size_t>(count));
  const bool listOrder = order.empty() || order[0] == -1;
  for (int32_t d = 0; d < count; ++d) {
    int32_t at = d;
    // Each entry of order is a position in ids, not a record id: ids 10, 20, 30 with order 2, 0, 1
    // show as 30, 10, 20. Values outside the list are limited to its ends, and rows past the end
    // of order use their own position.
    if (!listOrder && static_cast<size_t>(d) < order.size()) at = std::clamp<int32_t>(order[static_cast<size_t>(d)], 0, count - 1);
    state->ids[static_cast<size_t>(d)] = ids[static_cast<size_t>(at)];
  }
  tsForgetRows(grid);

  if (levels.empty()) {
    // Replaces groups from an earlier fill, so ToggleGroup and tsCollapseGroups find nothing to
    // rebuild.
    Remember(grid, nullptr);
    grid.setRecordRows(state->ids);
  } else {
    // Each record is read once for its group values and calculation values.
    const int levelCount = static_cast<int>(levels.size());
    std::vector<std::vector<QString>> values(static_cast<size_t>(count));
    std::vector<std::vector<std::vector<QString>>> calcTexts(static_cast<size_t>(count));
    const auto& page = platform::codepage::Current();
    for (int32_t d = 0; d < count; ++d) {
      DbRecord record;
      e.neLoadYqRec(state->ids[static_cast<size_t>(d)], record, false);
      auto& v = values[static_cast<size_t>(d)];
      auto& c = calcTexts[static_cast<size_t>(d)];
      v.resize(static_cast<size_t>(levelCount));
      c.resize(static_cast<size_t>(levelCount));
      for (int k = 0; k < levelCount; ++k) {
        const Level& lv = levels[static_cast<size_t>(k)];
        // An element id has its meaning only within the sheet's form, so a record of another form
        // gets an empty value and joins the group of empty values. Negative ids are special fields
        // and are read for any record.
        const bool otherForm = lv.fieldId > 0 && record.formId != formId;
        v[static_cast<size_t>(k)] =
            otherForm ? QString() : page.ToQString(FieldValueText(record, lv.fieldId, false, lv.unformatted, std::string()));
        for (const Level::Calc& calc : lv.calcs) {
          const bool skip = calc.fieldId > 0 && record.formId != formId;
          // Calculation values are read unformatted because Footers turns the text back into a
          // number.
          c[static_cast<size_t>(k)].push_back(
              skip ? QString() : page.ToQString(FieldValueText(record, calc.fieldId, false, true, std::string())));
        }
      }
    }
    // The tree works with positions 0 to count - 1 into state->ids; AddRows turns them back into
    // record ids.
    std::vector<int32_t> all(static_cast<size_t>(count));
    for (int32_t d = 0; d < count; ++d) all[static_cast<size_t>(d)] = d;
    Partition(state->groups, all, 0, values, levelCount);
    Footers(state->groups, 0, levels, calcTexts);
    state->levelCount = levelCount;
    std::vector<QString>& captions = CaptionsOf(grid);
    captions.clear();
    for (const Level& lv : levels) captions.push_back(lv.caption);
    GroupStyles(grid, sheet);
    // This must come before BuildRows, which leaves out the member rows of collapsed groups.
    SetCollapsed(state->groups, tsNum(sheet, "ts_collapse") == 1);
    BuildRows(grid, *state, captions);
    Remember(grid, state);
    ConnectToggle(grid);
    // Room for the group indent, given once per applied sheet.
    if (!grid.property("tsIndentGiven").toBool() && grid.columnCount() > kFirstSheetColumn) {
      grid.setColumnWidthTwips(kFirstSheetColumn,
                               grid.columnWidthTwips(kFirstSheetColumn) + 9 * ui::kTwipsPerPixelX);
      grid.setProperty("tsIndentGiven", true);
    }
  }
  grid.setRedraw(redraw);
  if (fillNow) tsFillVisibleRows(grid, false);
}

void tsFillGridInOrder(ui::RecordGrid& grid, const std::vector<int32_t>& ids, int32_t count, bool fillNow) {
  // A leading -1 tells tsFillGrid to keep the order of ids.
  tsFillGrid(grid, ids, count, {-1, 0}, fillNow);
}

void tsShowRecords(ui::RecordGrid& grid, const std::string& sheet, const std::vector<int32_t>& ids) {
  // Must come before the fill, which takes the sheet from the Tag written here.
  tsSet(grid, sheet);
  std::vector<int32_t> order;
  neSortRecords(ids, ParGet(sheet, "ts_sort"), order, false);
  // When the sort gives no order, the records appear as they were passed in.
  if (order.empty()) order = {-1};
  tsFillGrid(grid, ids, static_cast<int32_t>(ids.size()), order, true);
}

// Does nothing on a grid without groups. Unlike ToggleGroup, it neither restores the top row nor
// fills the visible rows itself.
void tsCollapseGroups(ui::RecordGrid& grid, bool collapsed) {
  using namespace sheet_groups_detail;
  auto it = States().find(&grid);
  if (it == States().end() || !it->second) return;
  const std::shared_ptr<GroupState> state = it->second;
  tsForgetRows(grid);
  SetCollapsed(state->groups, collapsed);
  BuildRows(grid, *state, CaptionsOf(grid));
}

}  // namespace qen
