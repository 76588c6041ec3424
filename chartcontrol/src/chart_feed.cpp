// A chart without a window: property string, collected data and the transfer to the engine.
#include "plotvane/chart_feed.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "chart_settings.h"
#include "plotcore.h"
#include "plotvane/chart_props.h"
#include "platform/codepage/codepage.h"

namespace qen::plotvane {

namespace chart_control {

[[noreturn]] void Overflow() { throw ChartError(6, "Overflow"); }
[[noreturn]] void Subscript() { throw ChartError(9, "Subscript out of range"); }

// A negative charset falls back to charset 204. The caller has to keep the returned string in a
// local while the engine reads its c_str(), because the bytes die with the string.
std::string EngineText(const QString& text, int16_t CharsetI) {
  const int page = platform::codepage::CodePageForCharset(CharsetI >= 0 ? CharsetI : 204);
  return platform::codepage::CodePage::Get(page).FromQString(text);
}

}  // namespace chart_control

// PicParSet appends unknown keys, so the string takes the order of the table. A data path key that
// the table already holds would keep its place and take the later value.
QString DefaultChartProperties() {
  QString s;
  int n = 0;
  const ChartKey* keys = ChartKeys(&n);
  for (int i = 0; i < n; ++i) PicParSet(s, QLatin1String(keys[i].key), keys[i].def);
  for (const auto& [key, value] : DataPathDefaults()) PicParSet(s, key, value);
  return s;
}

// Creating an instance touches shared state: it resets both scale factors and sends default
// settings to the engine. Do it before another instance's WkqDataToDll, not between that call and
// its Render.
ChartFeed::ChartFeed() {
  ModulePixelK() = 1;
  ModuleFontK() = 1;
  props_ = DefaultChartProperties();
  SendChartSettings(props_, false, -1);
}

ChartFeed::~ChartFeed() = default;

double ChartFeed::PixelK() { return ModulePixelK(); }
double ChartFeed::FontK() { return ModuleFontK(); }

void ChartFeed::SetCharset(int16_t CharsetI) { charsetI_ = CharsetI; }

QString ChartFeed::GetProperties() const { return props_; }

// The string is replaced as a whole, not merged with the defaults, so a key absent from PropSS
// reads as empty text, or as 0 through NumInt.
void ChartFeed::SetProperties(const QString& PropSS) {
  if (!PropSS.isEmpty()) props_ = PropSS;
}

void ChartFeed::Render(QPainter* hdc, int32_t x, int32_t y, int32_t w, int32_t h) {
  RenderChart(hdc, x, y, w, h);
}

void ChartFeed::TestRender(const QString& ParSS, QPainter* hdc, int32_t ex, int32_t ey, int32_t ew, int32_t eh,
                             int16_t PicSerN, int16_t PicDataN, int16_t CharsetI) {
  RenderSample(ParSS, hdc, ex, ey, ew, eh, PicSerN, PicDataN, CharsetI);
}

QVariant ChartFeed::SetScale(double PixelK, double FontK) {
  ModulePixelK() = PixelK;
  ModuleFontK() = FontK;
  return QVariant();
}

void ChartFeed::GetRightScale(double /*a*/, double b, std::array<double, 3>& Out) {
  if (b < 0) throw ChartError(5, "Invalid procedure call or argument");
  Out[0] = 0;
  Out[1] = 0;
  if (b == 0) {
    Out[1] = 1;
  } else {
    // Starts from the power of ten above b and halves it while it is more than 2.1 times b. For b
    // = 30 that is 100, then 50, so the step is 5. For b = 10 it is 100, 50, 25, 12.5, with a step
    // of 1.25.
    Out[1] = std::pow(10.0, std::floor(std::log10(b) + 1));
    // Bounded: each halving brings the ratio (at most 10 at the start) nearer to 1.
    for (int i = 0; i < 64 && Out[1] / (b - Out[0]) > 2.1; ++i) Out[1] /= 2;
  }
  Out[2] = Out[1] / 10;
}

void ChartFeed::WkqSerSetN(int16_t SerN, int16_t DataN, bool SkipClear) {
  // The product is formed in 32 bits and then held to the 16-bit range: 4 series of 9000
  // categories give 36000 and error 6. Both checks come before the assignments, so a refused call
  // leaves the old sizes in force.
  const int32_t cells = static_cast<int32_t>(SerN) * DataN;
  if (cells > 32767 || cells < -32768) chart_control::Overflow();
  if (SerN < 0 || DataN < 0) chart_control::Subscript();
  serN_ = SerN;
  dataN_ = DataN;
  if (SkipClear) return;
  count_ = 0;
  labels_.assign(static_cast<size_t>(DataN) + 1, QString());
  keys_.assign(static_cast<size_t>(DataN) + 1, QString());
  values_.assign(static_cast<size_t>(cells) + 1, 0.0);
}

// Needs WkqSerSetN first: with dataN_ still 0 the count check refuses the first category. The
// checks precede the writes, so a refused category leaves the collected data as it was. Values in
// YVal beyond serN_ are ignored.
void ChartFeed::WkqValAdd(const QString& XVal, const QString& XValSoft, const std::vector<double>& YVal) {
  if (dataN_ >= 32718) chart_control::Overflow();
  // Grows the two text arrays once, well past the reserved size: with dataN_ 10 they go from 11 to
  // 111 entries, and later calls skip this. The two limits keep dataN_ + 50 and dataN_ + 100
  // within 32767.
  if (static_cast<int>(labels_.size()) - 1 < dataN_ + 50) {
    if (dataN_ >= 32668) chart_control::Overflow();
    labels_.resize(static_cast<size_t>(dataN_) + 101);
    keys_.resize(static_cast<size_t>(dataN_) + 101);
  }
  // A category beyond the reserved ones would overwrite the next series' values.
  if (count_ >= dataN_) chart_control::Subscript();
  if (static_cast<int>(YVal.size()) < serN_) chart_control::Subscript();
  // WkqSerSetN with SkipClear can raise the sizes without enlarging values_, so the room is
  // checked here again.
  if (values_.size() < static_cast<size_t>(serN_) * dataN_ + 1) chart_control::Subscript();
  labels_[count_] = LimitText(XVal);
  keys_[count_] = XValSoft;
  // Values lie series by series: with dataN_ 5, category 2 of series 1 is at 1 * 5 + 2 = 7.
  for (int s = 0; s < serN_; ++s) values_[static_cast<size_t>(s) * dataN_ + count_] = YVal[s];
  ++count_;
}

QString ChartFeed::LimitText(const QString& text) const { return qen::plotvane::LimitText(props_, text); }

void ChartFeed::AddCategoryPoint(int k, double x, double y, const QString& label, int32_t colour, bool force) {
  if (k < 0 || k > 32) chart_control::Subscript();
  // Folded points are counted too, so serCounts_ minus dataLimit_ later tells how many went into
  // the rest point. That rest point comes back here with force set, which lets it past the limit.
  serCounts_[k] += 1;
  if (serCounts_[k] <= dataLimit_ || force) {
    const int16_t sid = static_cast<int16_t>(k);
    const std::string l = chart_control::EngineText(label, charsetI_);
    XqgDataAdd(&sid, &x, &y, l.c_str(), &colour);
  } else {
    foldedSums_[k] += y;
  }
}

void ChartFeed::WkqDataToDll(int16_t SortBySerI, bool InvertSort) {
  SendChartSettings(props_, false, charsetI_);
  serCounts_.fill(0);
  foldedSums_.fill(0);
  // A missing or unreadable limit reads as 0, which folds all points of a series into its rest
  // point.
  dataLimit_ = NumInt(PicParGet(props_, QStringLiteral("data_limit_n")));
  const int dataN = dataN_, serN = serN_;
  if (serN > 33) chart_control::Subscript();
  if (SortBySerI >= serN) chart_control::Subscript();
  auto keyOf = [&](int j) -> const QString& { return keys_[j]; };
  auto value = [&](int j, int s) { return values_[static_cast<size_t>(s) * dataN + j]; };

  // Groups: categories with equal keys (case-sensitive, by character code), kept in
  // ascending key order; each shows the label of its first category and the sums of all.
  std::vector<int> order;
  std::vector<double> sums(static_cast<size_t>(std::max(dataN, 1)) * std::max(serN, 1) + 1, 0.0);
  auto sum = [&](int j, int s) -> double& { return sums[static_cast<size_t>(j) + static_cast<size_t>(s) * dataN]; };
  // order holds the first category of each distinct key, and sums is indexed by that category, not
  // by group number. Keys b, a, b with values 1, 2, 3 give order 1, 0 and sums of 2 for a and 4
  // for b.
  for (int j = 0; j < dataN; ++j) {
    auto pos = std::lower_bound(order.begin(), order.end(), j,
                                [&](int a, int b) { return keyOf(a) < keyOf(b); });
    if (pos != order.end() && keyOf(*pos) == keyOf(j)) {
      for (int s = 0; s < serN; ++s) sum(*pos, s) += value(j, s);
    } else {
      order.insert(pos, j);
      for (int s = 0; s < serN; ++s) sum(j, s) = value(j, s);
    }
  }
  const int G = static_cast<int>(order.size());

  for (int i = 0; i < serN; ++i) {
    const std::string name = chart_control::EngineText(LimitText(PicParGet(props_, QStringLiteral("ser%1_text").arg(i))), charsetI_);
    const int32_t colour = NumInt(PicParGet(props_, QStringLiteral("ser%1_col").arg(i)));
    XqgSerAdd(name.c_str(), &colour);
  }

  std::vector<int> output;
  if (SortBySerI < 0) {
    for (int c = 0; c < G; ++c) output.push_back(order[InvertSort ? G - 1 - c : c]);
  } else {
    // Largest signed value first, ties in key order; a stable sort gives the order of
    // repeated picks of the best unused group without their quadratic cost.
    const double sign = InvertSort ? 1 : -1;
    // Holds group positions rather than category numbers, so that ties stay in key order. Sums 3,
    // 9, 5 come out as 9, 5, 3 with InvertSort and as 3, 5, 9 without it.
    std::vector<int> pos;
    for (int i = 0; i < G; ++i) {
      const double v = sign * sum(order[i], SortBySerI);
      if (v > -1E98) pos.push_back(i);  // also drops NaN
    }
    std::stable_sort(pos.begin(), pos.end(), [&](int a, int b) {
      return sign * sum(order[a], SortBySerI) > sign * sum(order[b], SortBySerI);
    });
    for (int i : pos) output.push_back(order[i]);
  }
  // The x value and the point colour follow the place in the output, not the category. The data
  // limit therefore folds the tail of the sorted list.
  for (size_t n = 0; n < output.size(); ++n) {
    const int g = output[n];
    for (int k = 0; k < serN; ++k)
      AddCategoryPoint(k, static_cast<double>(n), sum(g, k), labels_[g], PointColour(props_, k, static_cast<int>(n)), false);
  }
  const QString restText = PicParGet(props_, QStringLiteral("data_limit_text"));
  for (int j = 0; j < serN; ++j) {
    // With a limit of 5 and 8 points, the rest point's label ends in (3). It must be built before
    // AddCategoryPoint runs, which raises the count once more.
    if (serCounts_[j] > dataLimit_)
      AddCategoryPoint(j, G, foldedSums_[j],
                       restText + QStringLiteral(" (%1)").arg(serCounts_[j] - dataLimit_), PointColour(props_, j, G),
                       true);
  }

  // Autoscale writes the limits into the property string for good. A failed value-axis
  // scale (a negative maximum) still lets the rest of the transfer finish; the error is
  // reported afterwards.
  int error = 0;
  if (PicParGet(props_, QStringLiteral("axisy_autoscale")) == QLatin1String("1")) {
    double mn = 1E99, mx = -1E99;
    for (int g : order)
      for (int s = 0; s < serN; ++s) {
        mn = std::min(mn, sum(g, s));
        mx = std::max(mx, sum(g, s));
      }
    // A folded sum can exceed every single group, so it has to take part in the maximum or the
    // rest point would leave the scale.
    for (int s = 0; s < serN; ++s)
      if (serCounts_[s] > dataLimit_) {
        mn = std::min(mn, foldedSums_[s]);
        mx = std::max(mx, foldedSums_[s]);
      }
    std::array<double, 3> out{};
    try {
      GetRightScale(mn, mx, out);
      PicParSet(props_, QStringLiteral("axisy_min"), RealText(out[0]));
      PicParSet(props_, QStringLiteral("axisy_max"), RealText(out[1]));
      PicParSet(props_, QStringLiteral("axisy_step"), RealText(out[2]));
    } catch (const ChartError& e) {
      error = e.number();
    }
  }
  if (PicParGet(props_, QStringLiteral("axisx_autoscale")) == QLatin1String("1")) {
    // Past the limit the axis needs room for the shown points and the rest point: 10 groups with a
    // limit of 5 give n = 6 and a maximum of 10.
    const int n = G >= dataLimit_ ? dataLimit_ + 1 : G;
    std::array<double, 3> out{};
    try {
      GetRightScale(0, n, out);
      PicParSet(props_, QStringLiteral("axisx_min"), RealText(out[0]));
      PicParSet(props_, QStringLiteral("axisx_max"), RealText(out[1]));
      PicParSet(props_, QStringLiteral("axisx_step"), RealText(out[2]));
    } catch (const ChartError& e) {
      error = e.number();
    }
  }
  // Sent a second time because autoscale may have changed the axis limits since the first send.
  SendChartSettings(props_, true, charsetI_);
  if (error) throw ChartError(error, "Invalid procedure call or argument");
}

}  // namespace qen::plotvane
