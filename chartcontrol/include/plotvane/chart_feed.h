// ChartFeed: a chart without a window. Keeps one chart property string with every
// setting, collects the categories and values of one chart, sends settings and data to the
// chart engine (plotcore) and draws into a painter the caller supplies. Printing and the
// tools without a display draw charts through it; the chart control adds the window and
// the options dialog.
//
// The engine holds one chart for the whole process: whatever an instance sent last is
// what Render draws, so a caller transfers (WkqDataToDll) right before rendering and does
// not interleave the call sequences of two instances. The scale factors (SetScale) are
// shared by all instances and reset to 1 whenever an instance is created.
//
// Run-time errors of the public methods are thrown as ChartError carrying the
// automation error number (5 invalid call, 6 overflow, 9 subscript out of range); state
// changed before the error stays. Engine result codes are not errors; Render shows them.
// One thread only.
#pragma once

#include <QString>
#include <QVariant>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

class QPainter;

namespace qen::plotvane {

class ChartError : public std::runtime_error {
 public:
  ChartError(int number, const char* what) : std::runtime_error(what), number_(number) {}
  int number() const { return number_; }

 private:
  int number_;
};

class ChartFeed {
 public:
  ChartFeed();
  virtual ~ChartFeed();
  ChartFeed(const ChartFeed&) = delete;
  ChartFeed& operator=(const ChartFeed&) = delete;

  void SetCharset(int16_t CharsetI);
  QString GetProperties() const;
  // An empty PropSS is ignored.
  void SetProperties(const QString& PropSS);
  // Draws what the engine holds; an engine error is written as a text at (x, y).
  void Render(QPainter* hdc, int32_t x, int32_t y, int32_t w, int32_t h);
  // Draws a sample chart of the settings ParSS; the instance's string and data stay.
  void TestRender(const QString& ParSS, QPainter* hdc, int32_t ex, int32_t ey, int32_t ew, int32_t eh,
                  int16_t PicSerN, int16_t PicDataN, int16_t CharsetI);
  QVariant SetScale(double PixelK, double FontK);
  // Rounded axis scale from 0 to a maximum b: Out = {0, max, step}. a is not used.
  // Throws ChartError 5 for a negative b.
  static void GetRightScale(double a, double b, std::array<double, 3>& Out);
  // Sends settings and the collected data to the engine. SortBySerI below 0 keeps the
  // key order, otherwise orders by that series' values.
  void WkqDataToDll(int16_t SortBySerI, bool InvertSort = false);
  void WkqSerSetN(int16_t SerN, int16_t DataN, bool SkipClear = false);
  void WkqValAdd(const QString& XVal, const QString& XValSoft, const std::vector<double>& YVal);

  int16_t CharsetI() const { return charsetI_; }
  static double PixelK();
  static double FontK();

 protected:
  QString props_;
  int16_t serN_ = 0;
  int16_t dataN_ = 0;

 private:
  void AddCategoryPoint(int k, double x, double y, const QString& label, int32_t colour, bool force);
  QString LimitText(const QString& text) const;

  int16_t charsetI_ = 0;
  std::vector<QString> labels_;
  std::vector<QString> keys_;
  std::vector<double> values_;
  int16_t count_ = 0;
  std::array<int32_t, 33> serCounts_{};
  std::array<double, 33> foldedSums_{};
  int32_t dataLimit_ = 0;
};

// The chart's default property string: the 71 keys with their defaults, in table order,
// then the defaults of the data path's keys.
QString DefaultChartProperties();

}  // namespace qen::plotvane
