// Chart elements: a sample chart in the design view; in record output the chart control
// that the print job fed for this element renders into the target, scaled for paper.
#include <QPainter>

#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/core/conversions/number_text.h"
#include "app/layout/draw_target.h"
#include "app/layout/element_drawing.h"
#include "app/layout/layout_tables.h"
#include "app/layout/print_job.h"
#include "app/layout/render_state.h"
#include "app/layout/text_drawing.h"
#include "platform/codepage/codepage.h"
#include "plotvane/chart_feed.h"
#include "platform/ui/colour.h"

namespace qen {

namespace element_chart_detail {

// The chart control's scale goes back to 1, 1 however the rendering ends.
class ScaleReset {
 public:
  explicit ScaleReset(plotvane::ChartFeed& chart) : chart_(chart) {}
  // Runs on a normal return and when an exception leaves the scope, so a printer scale never
  // carries over to the next use of this chart.
  ~ScaleReset() { chart_.SetScale(1, 1); }
  ScaleReset(const ScaleReset&) = delete;
  ScaleReset& operator=(const ScaleReset&) = delete;

 private:
  plotvane::ChartFeed& chart_;
};

plotvane::ChartFeed& DesignChart() {
  PrintJobState& j = Pj();
  // The sample uses the first chart of the print job's own list and adds one only when the list is
  // empty.
  if (j.Charts.empty()) j.Charts.push_back(std::make_unique<plotvane::ChartFeed>());
  return *j.Charts[0];
}

}  // namespace element_chart_detail

using namespace element_chart_detail;

void DrawChartElement(DrawTarget& target, const LayoutArea& area, int index, int32_t x, int32_t Y, int32_t w,
                      int32_t H, bool design) {
  // A target that only measures gets nothing from a chart.
  if (!target.painter()) return;
  const LayoutElement& el = area.elements[static_cast<size_t>(index)];
  const int px = target.devX(x), py = target.devY(Y);
  const int pw = target.devX(w), ph = target.devY(H);
  if (design) {
    // Counts the value slots that hold a number above 0: 3, 0, 5 and 0 give two series.
    int series = 0;
    for (int v = 0; v < 4; ++v)
      if (ccTextToNumber(ParGet(el.props, "chart_val" + std::to_string(v))) > 0) ++series;
    // If the control refuses the sample, the caption below is still drawn.
    try {
      DesignChart().TestRender(ChartElementSettings(el), target.painter(), px, py, pw, ph,
                               static_cast<int16_t>(series), 5, Settings().CurrentCharset);
    } catch (const plotvane::ChartError&) {
    }
    target.setFont(LayoutFont(LayoutFontText(Settings().DefaultElementFont)));
    const QString caption = txtGet(1870, 0);
    // The light copy goes first, 15 twips to the right and down, so the second caption lies over
    // it like text over its shadow.
    PrintTextAt(target, x + 15, Y + 15, caption, "", ui::rgb(200, 200, 200), 0);
    PrintTextAt(target, x, Y, caption, "", Rs().LayoutMutedDraw ? ui::rgb(150, 150, 150) : 0, 0);
    return;
  }
  PrintJobState& j = Pj();
  const std::string suffix = std::to_string(area.id) + "_" + std::to_string(index);
  // Feed entries are keyed by area and element, so element 2 of area 7 reads "ocx_index7_2". The
  // stored index counts from 1; a 0 becomes -1 and the element draws nothing.
  const int i = RoundEven(ccTextToNumber(ParGet(j.ChartDataProps, "ocx_index" + suffix))) - 1;
  if (i < 0 || i >= static_cast<int>(j.Charts.size())) return;
  plotvane::ChartFeed& chart = *j.Charts[static_cast<size_t>(i)];
  ScaleReset reset(chart);
  // The scale is relative to 15 twips per pixel: a 600 dpi printer has 2.4, which gives 15 / 2.4 =
  // 6.25.
  if (target.isPrinter())
    chart.SetScale(15.0 / target.twipsPerPixelX(), 15.0 / target.twipsPerPixelY());
  const int16_t sort = static_cast<int16_t>(RoundEven(ccTextToNumber(ParGet(j.ChartDataProps, "ocx_sort" + suffix))));
  // A chart the control refuses draws nothing; the rest of the page is printed.
  try {
    // The character set and the sorted data have to reach the control before Render draws them.
    chart.SetCharset(Settings().CurrentCharset);
    chart.WkqDataToDll(sort, ParGet(el.props, "chart_sort_za") == "1");
    // The white corner points are set before the chart, so whatever the chart paints there covers
    // them.
    for (const auto& [cx, cy] : {std::pair<double, double>{x, Y}, {x + w, Y}, {x + w, Y + H}, {x, Y + H}})
      target.pset(cx, cy, ui::rgb(255, 255, 255));
    chart.Render(target.painter(), px, py, pw, ph);
  } catch (const plotvane::ChartError&) {
  }
}

}  // namespace qen
