// The settings a new chart element starts with: the chart defaults of the installation
// (the first line of data/chart.txt, or the chart control's own defaults), the chart type
// and series the chart wizard chose, series captions named after the form's fields, and
// the legend a pie chart needs.
#pragma once

#include <cstdint>
#include <string>

namespace qen {
struct LayoutElement;
namespace layouteditor {

// Fills the chart element from the wizard's element settings (keys chart_type,
// chart_bar_orient, chart_val0..3, chart_arg, ...) for an area of the form.
// Sets every pair of the source property string in the target.
void MergeProps(std::string& target, const std::string& source);
void ApplyNewChartSettings(LayoutElement& element, const std::string& wizardProps, int32_t formId);

}  // namespace layouteditor
}  // namespace qen
