// The chart pages of the wizard window: the chart type of a new chart element, and the data
// of a chart (the category field, up to four value series and the order of the categories).
// The keys are written into a copy of the element's property text as each choice is made;
// the layout editor takes the copy back only when the wizard is finished.
//
// Editing the data of an existing chart starts from the type the element holds, so that a
// pie stays a pie. A stored sort that names no option selects none and stays stored until
// the user picks one.
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "app/commands/launchers.h"
#include "app/commands/object_list_controls.h"
#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"
#include "app/sheets/sheet_dialog_support.h"
#include "app/wizards/wizard_form.h"
#include "app/wizards/wizard_widgets.h"
#include "platform/ui/form_controls.h"

namespace qen {

// The sample of a chart type, painted: upright bars, lying bars, a line or a pie.
class ChartSample : public QWidget {
 public:
  explicit ChartSample(QWidget* parent) : QWidget(parent) {}
  void SetType(int type) {
    type_ = type;
    update();
  }
  int Type() const { return type_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    p.setPen(QColor(180, 184, 196));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const QRectF area = QRectF(rect()).adjusted(16, 16, -16, -16);
    static const double kValues[5] = {0.45, 0.8, 0.6, 0.95, 0.3};
    static const QColor kColours[5] = {QColor(58, 110, 180), QColor(220, 120, 50), QColor(90, 160, 90),
                                       QColor(200, 70, 80), QColor(140, 110, 180)};
    if (type_ == 3) {
      const double side = std::min(area.width(), area.height());
      const QRectF pie(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
      double total = 0;
      for (double v : kValues) total += v;
      int start = 90 * 16;
      for (int i = 0; i < 5; ++i) {
        const int span = static_cast<int>(std::lround(kValues[i] / total * 360 * 16));
        p.setPen(Qt::white);
        p.setBrush(kColours[i]);
        p.drawPie(pie, start, i == 4 ? 90 * 16 + 360 * 16 - start : span);
        start += span;
      }
      return;
    }
    p.setPen(QColor(90, 90, 100));
    p.drawLine(area.bottomLeft(), area.topLeft());
    p.drawLine(area.bottomLeft(), area.bottomRight());
    const QRectF inner = area.adjusted(6, 6, -6, -2);
    if (type_ == 2) {
      QPainterPath path;
      for (int i = 0; i < 5; ++i) {
        const QPointF at(inner.left() + inner.width() * i / 4.0, inner.bottom() - inner.height() * kValues[i]);
        if (i == 0) path.moveTo(at);
        else path.lineTo(at);
      }
      p.setPen(QPen(kColours[0], 3));
      p.setBrush(Qt::NoBrush);
      p.drawPath(path);
      return;
    }
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 5; ++i) {
      p.setBrush(kColours[i]);
      if (type_ == 1) {
        const double h = inner.height() / 5.0;
        p.drawRect(QRectF(area.left() + 1, inner.top() + i * h + h * 0.15, inner.width() * kValues[i], h * 0.7));
      } else {
        const double w = inner.width() / 5.0;
        const double h = inner.height() * kValues[i];
        p.drawRect(QRectF(inner.left() + i * w + w * 0.15, area.bottom() - 1 - h, w * 0.7, h));
      }
    }
  }

 private:
  int type_ = 0;
};

namespace wizard_chart_page_detail {

using wizard_widgets::AddLabel;

constexpr int32_t kRecordCount = 777;

std::string ValKey(int series) { return "chart_val" + std::to_string(series); }

}  // namespace wizard_chart_page_detail

void WizardForm::BuildChartPages() {
  using namespace wizard_chart_page_detail;
  ChartFrame[0] = NewPage("ChartFrame0");
  ChartFrame[1] = NewPage("ChartFrame1");

  // The type page.
  for (int k = 0; k < 4; ++k) {
    auto* option = new ui::OptionButton(txtGet(1873, k), ChartFrame[1]);
    SetTwipsGeometry(option, 240, 600 + 480 * k, 2175, 315);
    option->onClick = [this, k] { ChartTypeClick(k); };
    ChartTypeOpt[static_cast<size_t>(k)] = option;
  }
  auto* sample = new ChartSample(ChartFrame[1]);
  sample->setObjectName(QStringLiteral("ChartPic"));
  SetTwipsGeometry(sample, 2520, 600, 2535, 2775);
  ChartPic = sample;

  // The data page.
  QWidget* page = ChartFrame[0];
  chartLab[4] = AddLabel(page, txtGet(1872, 0), 240, 510, 1215, 255);
  chartFormCombo = new ui::ComboBox(page);
  chartFormCombo->setObjectName(QStringLiteral("chartFormCombo"));
  SetTwipsGeometry(chartFormCombo, 1560, 480, 2295, 315);
  chartFormCombo->onClick = [this] {
    if (!chartLoading_) ChartFormClick();
  };
  chartLab[0] = AddLabel(page, txtGet(1875, 0), 240, 990, 1215, 255);
  chartArgCombo = new ui::ComboBox(page);
  chartArgCombo->setObjectName(QStringLiteral("chartArgCombo"));
  SetTwipsGeometry(chartArgCombo, 1560, 960, 2295, 315);
  chartArgCombo->onClick = [this] {
    if (!chartLoading_) ChartArgClick();
  };
  chartLab[3] = AddLabel(page, txtGet(1872, 1), 3960, 510, 1095, 255);
  chartLab[1] = AddLabel(page, txtGet(1875, 1), 240, 1440, 3615, 255);
  for (int j = 0; j < 5; ++j) {
    auto* option = new ui::OptionButton(QString(), page);
    SetTwipsGeometry(option, 3960, j == 0 ? 960 : 1740 + 420 * (j - 1), 1095, 315);
    // A click on the chosen option turns the order round, so the click itself counts.
    QObject::connect(option, &QAbstractButton::clicked, this, [this, j] { SelectChartSort(j); });
    ChartSortOpt[static_cast<size_t>(j)] = option;
  }
  for (int i = 0; i < 4; ++i) {
    auto* list = new ui::ComboBox(page);
    SetTwipsGeometry(list, 240, 1740 + 420 * i, 3615, 315);
    list->onClick = [this, i] {
      if (!chartLoading_) ChartValClick(i);
    };
    ChartValCombo[static_cast<size_t>(i)] = list;
  }
}

void WizardForm::PrepareChart() {
  using namespace wizard_chart_page_detail;
  ChartProps = Kind == 11 ? WizardChartProps() : std::string();
  const int32_t formId = static_cast<int32_t>(ccTextToNumber(WizardChartFormId()));
  // The window is kept between runs: nothing of an earlier run's sort may act on this one.
  for (ui::OptionButton* option : ChartSortOpt) {
    option->setAutoExclusive(false);
    option->setChecked(false);
    option->setAutoExclusive(true);
    option->setText(QString());
  }
  chartLoading_ = true;
  FillFormCombo(*chartFormCombo, formId, false);
  if (chartFormCombo->ListIndex() < 0 && chartFormCombo->ListCount() > 0) chartFormCombo->setListIndex(0);
  chartLoading_ = false;
  ChartFormClick();

  // The sort option the stored key names, with its direction; none when the key names no
  // option (left stored until a choice is made).
  const std::string sortText = ParGet(ChartProps, "chart_sort");
  const double sort = ccTextToNumber(sortText);
  const int chosen = std::isfinite(sort) && sort >= -1 && sort <= 3 && sort == std::floor(sort) ? static_cast<int>(sort) + 1 : -1;
  for (int j = 0; j < 5; ++j) {
    ui::OptionButton* option = ChartSortOpt[static_cast<size_t>(j)];
    option->setAutoExclusive(false);
    option->setChecked(j == chosen);
    option->setAutoExclusive(true);
    option->setText(j == chosen ? QString::fromLatin1(ParGet(ChartProps, "chart_sort_za") == "1" ? "Z-A" : "A-Z") : QString());
  }

  // A new chart starts as bars; the data of an existing one keep its type.
  int type = 0;
  if (Kind == 11) {
    const std::string stored = ParGet(ChartProps, "chart_type");
    if (stored == "pie") type = 3;
    else if (stored == "line") type = 2;
    else if (stored == "bar" && ParGet(ChartProps, "chart_bar_orient") == "1") type = 1;
  }
  if (ChartTypeOpt[static_cast<size_t>(type)]->isChecked()) ChartTypeClick(type);
  else ChartTypeOpt[static_cast<size_t>(type)]->setValue(true);
}

void WizardForm::ChartFormClick() {
  using namespace wizard_chart_page_detail;
  const int32_t formId = chartFormCombo->ListIndex() < 0 ? 0 : chartFormCombo->ItemData(chartFormCombo->ListIndex());
  chartLoading_ = true;
  FillFieldCombo(*chartArgCombo, formId, true, false, static_cast<int32_t>(ParGetNum(ChartProps, "chart_arg")), false);
  if (chartArgCombo->ListIndex() < 0 && chartArgCombo->ListCount() > 0) chartArgCombo->setListIndex(0);
  for (int i = 0; i < 4; ++i) {
    ui::ComboBox* list = ChartValCombo[static_cast<size_t>(i)];
    const int32_t stored = static_cast<int32_t>(ParGetNum(ChartProps, ValKey(i)));
    list->Clear();
    FillFieldCombo(*list, formId, true, false, stored, true);
    list->InsertItem(0, txtGet(1875, 2), kRecordCount);
    if (stored == kRecordCount) list->setListIndex(0);
    if (i > 0) list->AddItem(QString(), 0);
    if (list->ListIndex() < 0) list->setListIndex(list->ListCount() - 1);
  }
  chartLoading_ = false;
  ChartArgClick();
  for (int i = 0; i < 4; ++i) ChartValClick(i);
}

void WizardForm::ChartArgClick() {
  if (chartArgCombo->ListIndex() < 0) return;
  ParSet(ChartProps, "chart_arg", std::to_string(chartArgCombo->ItemData(chartArgCombo->ListIndex())));
}

void WizardForm::ChartValClick(int series) {
  ui::ComboBox* list = ChartValCombo[static_cast<size_t>(series)];
  if (list->ListIndex() < 0) return;
  const int32_t code = list->ItemData(list->ListIndex());
  ParSet(ChartProps, wizard_chart_page_detail::ValKey(series), std::to_string(code));
  ui::OptionButton* sort = ChartSortOpt[static_cast<size_t>(series) + 1];
  sort->setVisible(code > 0);
  // The categories are no longer ordered by a series that was emptied.
  if (!sort->text().isEmpty() && code == 0) SelectChartSort(0);
}

void WizardForm::ChartTypeClick(int type) {
  static_cast<ChartSample*>(ChartPic)->SetType(type);
  for (int i = 1; i < 4; ++i) ChartValCombo[static_cast<size_t>(i)]->setVisible(type != 3);
  ParSet(ChartProps, "chart_bar_orient", type == 1 ? "1" : "0");
  static const char* const kTypes[4] = {"bar", "bar", "line", "pie"};
  ParSet(ChartProps, "chart_type", kTypes[std::clamp(type, 0, 3)]);
}

void WizardForm::SelectChartSort(int index) {
  for (int j = 0; j < 5; ++j) {
    ui::OptionButton* option = ChartSortOpt[static_cast<size_t>(j)];
    if (j != index) {
      option->setText(QString());
      continue;
    }
    const bool descending = option->text() == QLatin1String("A-Z");
    option->setText(QString::fromLatin1(descending ? "Z-A" : "A-Z"));
    option->setChecked(true);
    ParSet(ChartProps, "chart_sort_za", descending ? "1" : "0");
    ParSet(ChartProps, "chart_sort", std::to_string(index - 1));
  }
}

bool WizardForm::FinishChart() {
  WizardChartProps() = ChartProps;
  return true;
}

// Kind 11: the data page alone; kind 12: the type, then the data.
void WizardForm::ShowChartPage() {
  if (Kind == 11) {
    ChartFrame[0]->show();
    GetHelpButt->show();
    return;
  }
  WizardStepCount = 2;
  ChartFrame[WizardStep == 0 ? 1 : 0]->show();
}

}  // namespace qen
