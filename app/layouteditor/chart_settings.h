// The settings a new chart element starts with: the chart defaults of the installation
// (the first line of data/chart.txt, or the chart control's own defaults), the chart type
// and series the chart wizard chose, series captions named after the form's fields, and
// the legend a pie chart needs.
#pragma once

#include <cstdint>
#include <string>

class QString;

namespace qen {
struct LayoutElement;
namespace layouteditor {

// Fills the chart element from the wizard's element settings (keys chart_type,
// chart_bar_orient, chart_val0..3, chart_arg, ...) for an area of the form.
// Sets every pair of the source property string in the target.
void MergeProps(std::string& target, const std::string& source);
void ApplyNewChartSettings(LayoutElement& element, const std::string& wizardProps, int32_t formId);
// The captions of the four series in the chart settings: the names of the fields the
// element's keys chart_val0..3 name, or the missing-field text.
void SetSeriesCaptions(QString& settings, const std::string& props, int32_t formId);
// New data settings from the wizard for an existing chart: the keys, and the series
// captions that follow them.
void ApplyChartData(LayoutElement& element, const std::string& wizardProps, int32_t formId);

}  // namespace layouteditor
}  // namespace qen
