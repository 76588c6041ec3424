/*
 * Builds a complete list template for a form by filling the areas of a newly made template with
 * elements at fixed positions. CreateListTemplate first gets the total formulas, then creates the
 * template, picks the form's fields for the columns, and fills the areas slot by slot through
 * AreaAt and Add. The column width and the row edges worked out at the start place the records,
 * the column captions and the totals, so a change to one of them moves the others too. Template
 * and areas live in the engine's lists, and what is returned is the template's index there.
 */
#include "app/layout/sample_template.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/layout/layout_tables.h"
#include "app/layout/total_formula.h"
#include "plotvane/chart_feed.h"
#include "platform/codepage/codepage.h"
#include "plotvane/chart_props.h"

namespace qen {

namespace sample_template_detail {

using Keys = std::vector<std::pair<std::string, std::string>>;

const char* const kPlainFont = "False\rFalse\rDejaVu Sans\r9";
const char* const kBoldFont = "True\rFalse\rDejaVu Sans\r9";
const char* const kTitleFont = "True\rFalse\rDejaVu Sans\r16";

// Appends an element behind those in use and raises the count, so later calls go after it. The
// plain font is set before the keys, so a "font" among the keys replaces it. The caller finishes
// with the returned reference before it adds the next element to the same area.
LayoutElement& Add(LayoutArea& area, int16_t kind, int32_t x, int32_t y, int32_t w, int32_t h, const Keys& keys) {
  const int index = ElementsInUse(area);
  AddAreaElement(area, index);
  area.elementCount = static_cast<int16_t>(index + 1);
  LayoutElement& el = area.elements[static_cast<size_t>(index)];
  el.kind = kind;
  el.x = x;
  el.y = y;
  el.width = w;
  el.height = h;
  ParSet(el.props, "font", kPlainFont);
  for (const auto& [k, v] : keys) ParSet(el.props, k, v);
  return el;
}

// A template holds the ids of its areas, not the areas themselves, so the slot leads to an id and
// the id to a place in the engine's list.
LayoutArea& AreaAt(int templateIndex, int slot) {
  Engine& e = Eng();
  const int32_t id = e.LayoutTemplates[static_cast<size_t>(templateIndex)].areaIds[static_cast<size_t>(slot)];
  return e.LayoutAreas[static_cast<size_t>(FindAreaIndex(id).value_or(0))];
}

}  // namespace sample_template_detail

int CreateListTemplate(int32_t formId, const std::string& name, int32_t groupFieldId, int32_t totalFieldId,
                       const std::string& pictureKey) {
  using namespace sample_template_detail;
  std::string groupTotal, printTotal;
  // The formulas come before CreateTemplateForForm, so that a failure here leaves no half-made
  // template behind.
  if (totalFieldId > 0) {
    groupTotal = TotalFormula("grouptotal", formId, totalFieldId);
    printTotal = TotalFormula("printtotal", formId, totalFieldId);
    if (groupTotal.empty() || printTotal.empty()) return -1;
  }
  const UserForm* form = FindUserForm(formId);
  const int t = CreateTemplateForForm(formId, name);
  std::string& props = Eng().LayoutTemplates[static_cast<size_t>(t)].props;
  ParSet(props, "width", "9000");
  ParSet(props, "prn_size", "9");
  std::vector<const FormElement*> columns;
  const FormElement* picture = nullptr;
  if (form) {
    // The stored count is held within the size of the element list, so the loop cannot run past
    // its end.
    const int n = std::clamp(static_cast<int>(form->elementCount), 0, static_cast<int>(form->elements.size()));
    for (int i = 0; i < n; ++i) {
      const FormElement& fe = form->elements[static_cast<size_t>(i)];
      // The first picture field gets a place of its own at the right of the row; further ones are
      // left out. The group field is no column either, as it stands in the group heading. Other
      // value fields are taken in form order until there are four.
      if (fe.kind == kElPicture) {
        if (!picture) picture = &fe;
      } else if (fe.kind != kElLabel && fe.kind != kElActionButton && fe.kind != kElActionText &&
                 fe.kind != kElShape && fe.kind != kElImage && fe.kind != kElRelatedGrid && fe.id != groupFieldId &&
                 columns.size() < 4) {
        columns.push_back(&fe);
      }
    }
  }
  const bool grouping = groupFieldId > 0;
  // With grouping, the heading takes the top of the area: it starts at 50, is 350 high and ends at
  // 400, above the first group line at 450 and the row at 500.
  const int32_t rowTop = grouping ? 500 : 100;
  const int32_t rowBottom = picture ? rowTop + 800 : rowTop + 300;
  // The columns share the width the picture leaves, up to a quarter of the page each.
  const int32_t columnWidth =
      columns.empty() ? 2250 : std::min<int32_t>(2250, (picture ? 7400 : 9000) / static_cast<int32_t>(columns.size()));
  // Totals stand under the column of the totalled field, their captions one column before.
  int32_t totalX = 2 * columnWidth;
  // Starts at the second column, so the caption always has a column to its left. With widths of
  // 2250 and the total in column index 2, the amount stands at 4500 and its caption at 2250. When
  // the total field is the first column or not among the columns, the start value of two widths
  // stays.
  for (size_t c = 1; c < columns.size(); ++c)
    if (columns[c]->id == totalFieldId) totalX = static_cast<int32_t>(c) * columnWidth;

  LayoutArea& records = AreaAt(t, kSlotRecords);
  if (grouping) {
    // Groups are runs of equal values: the records are sorted by the group field first, then
    // by the first column, or every change of value would open a group of its own.
    SortSpec order{formId, 1, {groupFieldId}, {false}};
    if (!columns.empty()) {
      order.fields[1] = columns[0]->id;
      order.keyCount = 2;
    }
    ParSet(props, "sort", neFormatSortSpec(order));
    ParSet(props, "sort_on", "1");
    ParSet(props, "group_by", std::to_string(groupFieldId));
    // The two lines divide the records area into heading, row and group total. Without a picture
    // rowBottom is 800, so they lie at 450 and 850 and the total starts below them at 900.
    ParSet(props, "group_line0", "450");
    ParSet(props, "group_line1", std::to_string(rowBottom + 50));
    Add(records, kLayoutData, 0, 50, 5000, 350, {{"field", std::to_string(groupFieldId)}, {"font", kBoldFont}});
  }
  for (size_t c = 0; c < columns.size(); ++c)
    Add(records, kLayoutData, static_cast<int32_t>(c) * columnWidth, rowTop, columnWidth - 100, 300,
        {{"field", std::to_string(columns[c]->id)}});
  // Four columns beside a picture are 7400 / 4 = 1850 wide, so the last one ends at 3 * 1850 +
  // 1750 = 7300, left of the picture at 7500.
  if (picture)
    Add(records, kLayoutData, 7500, rowTop, 1200, 750, {{"field", std::to_string(picture->id)}});
  if (grouping && totalFieldId > 0) {
    const int32_t y = rowBottom + 100;
    Add(records, kLayoutText, totalX - columnWidth, y, columnWidth - 100, 300,
        {{"text", "Group total:"}, {"font", kBoldFont}});
    Add(records, kLayoutFormula, totalX, y, columnWidth - 100, 300,
        {{"font", kBoldFont}, {"linew", "1"}, {"border_skip_part1", "1"}, {"border_skip_part2", "1"},
         {"border_skip_part3", "1"}})
        .formula = groupTotal;
  }
  // Room for the group total, which ends at rowBottom + 400, is kept whenever there is grouping,
  // even without a total field.
  records.height = rowBottom + (grouping ? 500 : 100);

  LayoutArea& header = AreaAt(t, kSlotPageHeader);
  Add(header, kLayoutText, 0, 0, 6000, 350, {{"text", name}, {"font", kBoldFont}});
  Add(header, kLayoutSpecial, 6000, 0, 3000, 350, {{kSpecialKindKey, "1"}, {"talign", "1"}});
  header.height = 500;

  LayoutArea& columnsHeader = AreaAt(t, kSlotRecordsHeader);
  for (size_t c = 0; c < columns.size(); ++c)
    Add(columnsHeader, kLayoutText, static_cast<int32_t>(c) * columnWidth, 0, columnWidth - 100, 300,
        {{"text", columns[c]->name}, {"font", kBoldFont}, {"linew", "1"}, {"border_skip_part0", "1"},
         {"border_skip_part1", "1"}, {"border_skip_part3", "1"}});
  columnsHeader.height = 400;

  LayoutArea& title = AreaAt(t, kSlotTitle);
  // The title text is narrower when there is a picture, which starts at 6100 and ends at 7720,
  // before the figure at 8000.
  Add(title, kLayoutText, 0, 0, pictureKey.empty() ? 7000 : 5800, 600, {{"text", name}, {"font", kTitleFont}});
  if (!pictureKey.empty()) Add(title, kLayoutImage, 6100, 0, 1620, 900, {{"static_image", pictureKey}});
  Add(title, kLayoutFigure, 8000, 0, 700, 700,
      {{"fig_i", "4"}, {"fig_vertex", "5"}, {"fig_star", "4"}, {"linew", "1"}, {"bordercol", "0"}, {"bkcol", "16724530"}});
  Add(title, kLayoutText, 0, 700, 2000, 300, {{"text", "Records:"}});
  Add(title, kLayoutSpecial, 2000, 700, 1500, 300, {{kSpecialKindKey, "7"}});
  title.height = 1100;

  LayoutArea& footer = AreaAt(t, kSlotPageFooter);
  Add(footer, kLayoutFigure, 0, 0, 9000, 30, {{"fig_i", "2"}, {"fig_line_pos", "2"}, {"linew", "1"}});
  Add(footer, kLayoutSpecial, 0, 100, 4000, 300, {{kSpecialKindKey, "5"}});
  footer.height = 450;

  LayoutArea& summary = AreaAt(t, kSlotSummary);
  if (totalFieldId > 0) {
    Add(summary, kLayoutText, totalX - columnWidth, 200, columnWidth - 100, 300, {{"text", "Total:"}, {"font", kBoldFont}});
    Add(summary, kLayoutFormula, totalX, 200, columnWidth - 100, 300, {{"font", kBoldFont}}).formula =
        printTotal;
    // A chart needs both a group and a total field: the one gives its categories, the other its
    // values.
    if (grouping) {
      // Records of one category are added up: the chart shows each group's total.
      const int32_t category = groupFieldId;
      LayoutElement& chart = Add(summary, kLayoutChart, 0, 700, 9000, 3000,
                                 {{"chart_arg", std::to_string(category)}, {"chart_val0", std::to_string(totalFieldId)}});
      QString settings = plotvane::DefaultChartProperties();
      plotvane::PicParSet(settings, QStringLiteral("type"), QStringLiteral("bar"));
      plotvane::PicParSet(settings, QStringLiteral("data_limit_n"), QStringLiteral("20"));
      // The axes and the series are named after the fields they show.
      if (form)
        for (const FormElement& fe : form->elements) {
          // A field without a name leaves the chart's default captions as they are.
          if (fe.name.empty()) continue;
          const QString fieldName = platform::codepage::Current().ToQString(fe.name);
          if (fe.id == totalFieldId) {
            plotvane::PicParSet(settings, QStringLiteral("ser0_text"), fieldName);
            plotvane::PicParSet(settings, QStringLiteral("axisy_l"), fieldName);
          }
          if (fe.id == groupFieldId) plotvane::PicParSet(settings, QStringLiteral("axisx_l"), fieldName);
        }
      plotvane::PicParSet(settings, QStringLiteral("axisy_autoscale"), QStringLiteral("1"));
      plotvane::PicParSet(settings, QStringLiteral("axisx_autoscale"), QStringLiteral("1"));
      // The formula of a chart element carries its settings text. They are edited as a QString and
      // go back to the bytes of the current code page, as the field names did in the other
      // direction.
      chart.formula = platform::codepage::B(settings);
    }
  }
  summary.height = 3900;
  return t;
}

}  // namespace qen
