#include "app/layouteditor/chart_settings.h"

#include <QFile>

#include <cmath>

#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/engine/engine.h"
#include "app/engine/engine_utils.h"
#include "app/layout/print_job.h"
#include "app/core/conversions/number_text.h"
#include "app/layouteditor/editor_texts.h"
#include "platform/codepage/codepage.h"
#include "plotvane/chart_control.h"
#include "plotvane/chart_props.h"

namespace qen::layouteditor {

namespace chart_settings_detail {

// The installation's chart defaults; a missing or empty file gives the control's own.
QString DefaultSettings() {
  QFile file(GetProgramFolder() + QStringLiteral("data/chart.txt"));
  if (file.open(QIODevice::ReadOnly)) {
    const QString first = QString::fromUtf8(file.readLine()).trimmed();
    if (!first.isEmpty()) return first;
  }
  return plotvane::DefaultChartProperties();
}

// The caption of a field of the form; the missing-field text when the form has none.
QString FieldCaption(int32_t formId, double fieldId) {
  const Engine& e = Eng();
  for (int f = 1; f <= std::min<int>(e.HeadData.formCount, kMaxForms); ++f) {
    const UserForm& form = e.FormTable[static_cast<size_t>(f)];
    if (form.id != formId) continue;
    for (const FormElement& el : ElementsInUse(form))
      if (el.id == std::lround(fieldId)) return platform::codepage::Q(el.name);
  }
  return T(1875, 3);
}

}  // namespace chart_settings_detail

void MergeProps(std::string& target, const std::string& source) {
  size_t at = 0;
  while (at < source.size()) {
    const size_t nameEnd = source.find(kPropSep, at);
    if (nameEnd == std::string::npos) break;
    size_t valueEnd = source.find(kPropSep, nameEnd + 1);
    if (valueEnd == std::string::npos) valueEnd = source.size();
    ParSet(target, source.substr(at, nameEnd - at), source.substr(nameEnd + 1, valueEnd - nameEnd - 1));
    at = valueEnd + 1;
  }
}

void SetSeriesCaptions(QString& settings, const std::string& props, int32_t formId) {
  for (int i = 0; i < 4; ++i) {
    const double field = ccTextToNumber(ParGet(props, "chart_val" + std::to_string(i)));
    plotvane::PicParSet(settings, QStringLiteral("ser%1_text").arg(i), chart_settings_detail::FieldCaption(formId, field));
  }
}

void ApplyChartData(LayoutElement& element, const std::string& wizardProps, int32_t formId) {
  MergeProps(element.props, wizardProps);
  // The settings are a text of the database, in its letters; a chart kept without any
  // starts from the defaults it is drawn with, so that the captions join whole settings.
  QString settings = ChartElementSettings(element);
  SetSeriesCaptions(settings, element.props, formId);
  element.formula = platform::codepage::B(settings);
}

void ApplyNewChartSettings(LayoutElement& element, const std::string& wizardProps, int32_t formId) {
  using namespace chart_settings_detail;
  QString s = DefaultSettings();
  plotvane::PicParSet(s, QStringLiteral("type"), QString::fromStdString(ParGet(wizardProps, "chart_type")));
  plotvane::PicParSet(s, QStringLiteral("bar_orient"), QString::fromStdString(ParGet(wizardProps, "chart_bar_orient")));
  SetSeriesCaptions(s, wizardProps, formId);
  if (plotvane::PicParGet(s, QStringLiteral("type")) == QStringLiteral("pie")) {
    // A pie names its sectors on the sectors themselves: each label the sector's category
    // (labels of the X value would print the sectors' running numbers, 0.00, 1.00, ...).
    // The legend starts hidden, ready to list every category with its share when the user
    // turns it on.
    plotvane::PicParSet(s, QStringLiteral("leg_custom"), QStringLiteral("DataName, ValYPercS"));
    plotvane::PicParSet(s, QStringLiteral("leg"), QStringLiteral("0"));
    plotvane::PicParSet(s, QStringLiteral("labd"), QStringLiteral("1"));
    plotvane::PicParSet(s, QStringLiteral("labd_custom"), QStringLiteral("DataName"));
    plotvane::PicParSet(s, QStringLiteral("internalback"), QStringLiteral("0"));
  } else {
    plotvane::PicParSet(s, QStringLiteral("leg_custom"), QStringLiteral("SerName"));
  }
  element.formula = platform::codepage::B(s);
  MergeProps(element.props, wizardProps);
  element.width = 6000;
  element.height = 4000;
}

}  // namespace qen::layouteditor
