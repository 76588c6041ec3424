// The chart options dialog: working copy, write rule, page switching, preview, pickers
// and the eight pages.
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QStandardPaths>
#include <QTabBar>

#include <vector>

#include "chart_settings.h"
#include "controls/inputdialogs/input_control.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/colour.h"
#include "platform/ui/units.h"
#include "plotvane/chart_control.h"
#include "plotvane/chart_dialogs.h"
#include "plotvane/chart_props.h"

namespace qen::plotvane {

namespace chart_options_form {

const char* const kDataNameItems[] = {"DataName",  "DataName, ValY", "DataName, ValYPerc", "DataName, ValYPercS",
                                      "ValY",      "ValYPerc",       "ValYPercS"};

}  // namespace chart_options_form

// Returns a reference, so assigning to it replaces the sound for the whole process. An empty
// function is allowed: OptSetPar tests the hook before calling it.
std::function<void()>& BeepHook() {
  static std::function<void()> hook = [] { QApplication::beep(); };
  return hook;
}

// A box showing one colour; a click opens the colour picker.
class ColourBox : public QWidget {
 public:
  explicit ColourBox(QWidget* parent) : QWidget(parent) {}
  // The same integer form that InputColor takes and returns and that the property string keeps as
  // decimal text.
  int32_t colour = 0;
  // May stay empty: the centre box of the legend position picker sets no handler and just displays
  // a colour.
  std::function<void()> clicked;
  // Repaints without calling clicked or writing a property, so the load routines can use it
  // freely.
  void setColour(int32_t c) {
    colour = c;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), ui::toQColor(colour));
    p.setPen(Qt::black);
    // A one-pixel outline reaches one pixel beyond the width and height of its rectangle. Without
    // the shrink the right and bottom edges would fall outside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && clicked) clicked();
  }
};

// The sample chart; left and right clicks step the sample series and categories.
class PreviewPic : public QWidget {
 public:
  explicit PreviewPic(OptForm* form, QWidget* parent) : QWidget(parent), form_(form) {}
  // The finished picture, put here by DrawPreview. Painting copies it, so uncovering the window
  // does not run the chart engine again.
  QImage image;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.drawImage(0, 0, image);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) form_->PreviewClicked(true);
    if (e->button() == Qt::RightButton) form_->PreviewClicked(false);
  }

 private:
  OptForm* form_;
};

// The 4 x 4 palette of pie sector colours.
class PiePalette : public QWidget {
 public:
  explicit PiePalette(QWidget* parent) : QWidget(parent) {}
  // Row by row: entry 4 * row + column holds the colour of property pie_sector_col with that
  // number.
  std::array<int32_t, 16> colours{};
  std::function<void(int index, int32_t pixel)> pressed;
  // Both edges come from the same integer division, so neighbouring cells meet without gaps when
  // the width is no multiple of 4. A width of 10 gives columns 0-1, 2-4, 5-6 and 7-9. The -1 is
  // there because QRect's corner points are inclusive.
  QRect Cell(int c, int r) const {
    return QRect(QPoint(c * width() / 4, r * height() / 4), QPoint((c + 1) * width() / 4 - 1, (r + 1) * height() / 4 - 1));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) p.fillRect(Cell(c, r), ui::toQColor(colours[4 * r + c]));
  }
  void mousePressEvent(QMouseEvent* e) override {
    // The inverse of Cell, held to 0..3 for positions outside the widget: at width 160, x = 95
    // gives 380 / 160 = column 2. The lower bound of 1 on the width prevents a division by zero.
    const int col = std::clamp(4 * e->position().toPoint().x() / std::max(width(), 1), 0, 3);
    const int row = std::clamp(4 * e->position().toPoint().y() / std::max(height(), 1), 0, 3);
    // Hands over the stored colour, not one read from the screen, so the picker starts from the
    // exact property value.
    if (pressed) pressed(4 * row + col, colours[4 * row + col]);
  }
};

// The pointers do not own their widgets; Qt deletes those through their parents. The struct is
// complete in this source file alone, which is why OptForm's constructor and destructor are
// defined here too.
struct OptControls {
  QTabBar* tabs = nullptr;
  std::array<QGroupBox*, 8> frames{};  // general, 3d, labels, axis, legend, series, fonts; [7] notice
  PreviewPic* preview = nullptr;
  QPushButton *save = nullptr, *memory = nullptr, *print = nullptr, *ok = nullptr, *cancel = nullptr;
  // General
  std::array<QRadioButton*, 4> typeOpt{};
  QLabel* typeLab = nullptr;
  QCheckBox *extCheck = nullptr, *intCheck = nullptr;
  // The numbers matter: LoadOtherPages fills boxes 5 to 10 in one run from a list of keys in the
  // same order, while LoadAxisPage fills 2, 3, 4 and 11. Renumbering means changing the two click
  // tables in BuildWindow as well.
  std::array<ColourBox*, 12> colPic{};
  QSlider* dataLimitSlider = nullptr;
  QLineEdit* dataLimitText = nullptr;
  // 3D
  std::array<QRadioButton*, 2> flatOpt{};
  QSlider *zSlider = nullptr, *pieSlider = nullptr;
  QLabel* pieLab = nullptr;
  // Labels
  std::array<QCheckBox*, 3> labCheck{};
  QSlider* labAngleSlider = nullptr;
  QComboBox* labCustomCombo = nullptr;
  QCheckBox* labBackCheck = nullptr;
  std::array<QSlider*, 2> borderWSlider{};
  // Axis
  std::array<QCheckBox*, 5> axisCheck{};
  QCheckBox* autoScaleCheck = nullptr;
  std::array<QLineEdit*, 3> axisText{};
  QLabel *minMaxLab = nullptr, *formatLab = nullptr;
  QSlider* axesSlider = nullptr;
  QLineEdit* axisLabText = nullptr;
  QPushButton* axisNFButt = nullptr;
  QComboBox* axisVCSCombo = nullptr;
  // Legend
  std::array<QCheckBox*, 2> legCheck{};
  QCheckBox* legBackCheck = nullptr;
  QComboBox *legSymbCombo = nullptr, *legCustomCombo = nullptr;
  std::array<ColourBox*, 8> legPosPic{};
  ColourBox* legPosPic2 = nullptr;
  // Series
  std::array<QLineEdit*, 4> serNamText{};
  std::array<ColourBox*, 4> serColPic{};
  QLabel* pieColLab = nullptr;
  PiePalette* pieColPic = nullptr;
  // CS Format
  QSlider* textLimitSlider = nullptr;
};

namespace chart_options_form {

// Runs parallel to kTabCaptions, so a tab's index finds its key. The two axis entries also serve
// as property key prefixes: PageSwitch copies them into axisKey_.
const char* const kPageKeys[] = {"general", "3d", "labels", "axisx", "axisy", "legend", "series", "fonts"};
const char* const kTabCaptions[] = {"General", "3D", "Data Labels", "Axis X", "Axis Y", "Legend", "Series", "CS Format"};

// Clearing and refilling an editable combo changes its text, so the text is saved first and put
// back last. The changes on the way fire currentTextChanged, and its handler writes unless
// loading_ is set.
void FillCustomCombo(QComboBox* combo, bool seriesOnly) {
  const QString text = combo->currentText();
  combo->clear();
  if (seriesOnly)
    combo->addItem(QStringLiteral("SerName"));
  else
    for (const char* item : kDataNameItems) combo->addItem(QLatin1String(item));
  combo->setEditText(text);
}

// A slider held within its range without writing (filling never writes).
void SetSlider(QSlider* s, int v) { s->setValue(std::clamp(v, s->minimum(), s->maximum())); }

}  // namespace chart_options_form

OptForm::OptForm(QWidget* parent) : QDialog(parent), c_(std::make_unique<OptControls>()) {
  setObjectName(QStringLiteral("OptForm"));
  setWindowTitle(QStringLiteral("Chart Setup"));
  BuildWindow();
}

OptForm::~OptForm() = default;

// Returned by reference so that a caller can redirect both the saved texts and the fallback PDF.
// The default is worked out at the first call, and the application name is part of that path, so
// it must be set before then.
QString& OptForm::SaveFolder() {
  static QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  return folder;
}

// Runs once, in three steps: create the controls, connect the handlers, then fill the lists and
// show the first page. Positions are in twips, 1440 to the inch, given as left, top, width and
// height. The property string is still empty here; SetPicParSS brings the real values.
void OptForm::BuildWindow() {
  OptControls& c = *c_;
  // The window as drawn is also its smallest: below it the button row would cover the
  // pages; above it the preview takes the room and the buttons keep to the corner.
  setMinimumSize(ui::twipsRect(0, 0, 9555, 5520).size());
  resize(minimumSize());
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());

  c.tabs = new QTabBar(this);
  c.tabs->setObjectName(QStringLiteral("TabStrip1"));
  for (const char* caption : chart_options_form::kTabCaptions) c.tabs->addTab(QLatin1String(caption));
  c.tabs->setGeometry(ui::twipsRect(120, 120, 9315, 360));

  const char* frameCaptions[] = {"General", "3D Options", "Labels", "Axes", "Legend", "Series", "Custom String Fomat", ""};
  const char* frameNames[] = {"GeneralFrame", "D3Frame", "LabelsFrame", "AxesFrame", "LegendFrame", "SeriesFrame", "FontsFrame", "NoticeFrame"};
  // The eight frames lie on the same rectangle and PageSwitch decides which one shows. Frame
  // numbers are not tab numbers: both axis tabs share frame 3, and frame 7 replaces it for a pie.
  for (int i = 0; i < 8; ++i) {
    auto* f = new QGroupBox(QLatin1String(frameCaptions[i]), this);
    f->setObjectName(QLatin1String(frameNames[i]));
    f->setGeometry(ui::twipsRect(240, 480, 3975, 4335));
    c.frames[i] = f;
  }
  auto* notice = new QLabel(QStringLiteral("This options does not available for the selected type of chart."), c.frames[7]);
  notice->setWordWrap(true);
  notice->setGeometry(ui::twipsRect(240, 600, 3500, 1200));

  c.preview = new PreviewPic(this, this);
  c.preview->setObjectName(QStringLiteral("PreviewPic"));
  c.preview->setGeometry(ui::twipsRect(4320, 600, 5015, 4205));

  auto button = [&](const char* name, const char* caption, int left) {
    auto* b = new QPushButton(QLatin1String(caption), this);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(ui::twipsRect(left, 5040, 1200, 375));
    return b;
  };
  c.save = button("SaveButt", "Save to File", 120);
  c.memory = button("MemoryButt", "Test Memory", 4200);
  c.print = button("PrintButt", "Test Print", 5520);
  c.ok = button("OkButt", "Ok", 6960);
  c.cancel = button("CancelButt", "Cancel", 8280);
  c.ok->setDefault(true);
  // These three stay hidden until the handler of the data limit text shows them. Layout places
  // Test Print and Test Memory even while they are hidden.
  c.save->hide();
  c.memory->hide();
  c.print->hide();
  // Clears the flag before accepting, because an earlier run of the same dialog may have ended in
  // reject() and left it set.
  connect(c.ok, &QPushButton::clicked, this, [this] {
    cancelled_ = false;
    accept();
  });
  connect(c.cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(c.save, &QPushButton::clicked, this, [this] { SaveToFile(); });
  connect(c.memory, &QPushButton::clicked, this, [this] { TestMemory(); });
  connect(c.print, &QPushButton::clicked, this, [this] { TestPrint(); });

  auto named = [](QWidget* w, const QString& name) {
    w->setObjectName(name);
    return w;
  };
  auto label = [&](QWidget* parent, const char* text, int l, int t, int w = 2400) {
    auto* lab = new QLabel(QLatin1String(text), parent);
    lab->setGeometry(ui::twipsRect(l, t, w, 255));
    return lab;
  };
  auto check = [&](QWidget* parent, const QString& name, const char* text, int l, int t, int w = 1800) {
    auto* b = new QCheckBox(QLatin1String(text), parent);
    named(b, name)->setGeometry(ui::twipsRect(l, t, w, 285));
    return b;
  };
  auto slider = [&](QWidget* parent, const QString& name, int lo, int hi, int l, int t, int w = 3600) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    named(s, name)->setGeometry(ui::twipsRect(l, t, w, 315));
    s->setRange(lo, hi);
    s->setPageStep(1);
    s->setTickPosition(QSlider::TicksBelow);
    return s;
  };
  auto colour = [&](QWidget* parent, const QString& name, int l, int t) {
    auto* b = new ColourBox(parent);
    named(b, name)->setGeometry(ui::twipsRect(l, t, 495, 255));
    return b;
  };
  auto combo = [&](QWidget* parent, const QString& name, bool editable, int l, int t, int w) {
    auto* cb = new QComboBox(parent);
    cb->setEditable(editable);
    named(cb, name)->setGeometry(ui::twipsRect(l, t, w, 315));
    return cb;
  };
  auto pushButton = [&](QWidget* parent, const QString& name, const char* text, int l, int t, int w = 1560) {
    auto* b = new QPushButton(QLatin1String(text), parent);
    named(b, name)->setGeometry(ui::twipsRect(l, t, w, 345));
    return b;
  };
  // Builds names with an index, such as LabCheck(1), for controls that form a numbered group.
  auto idx = [](const char* base, int i) { return QStringLiteral("%1(%2)").arg(QLatin1String(base)).arg(i); };

  // General
  QWidget* g = c.frames[0];
  c.typeLab = label(g, "Type of chart:", 120, 300);
  c.typeLab->setObjectName(idx("Lab", 0));
  const char* typeCaptions[] = {"Line", "Vertical Bar", "Horizontal Bar", "Pie"};
  for (int i = 0; i < 4; ++i) {
    c.typeOpt[i] = new QRadioButton(QLatin1String(typeCaptions[i]), g);
    named(c.typeOpt[i], idx("TypeOpt", i))->setGeometry(ui::twipsRect(240, 600 + 300 * i, 2400, 285));
  }
  c.extCheck = check(g, QStringLiteral("ExtCheck"), "External color:", 120, 1920);
  c.colPic[1] = colour(g, idx("ColPic", 1), 2040, 1935);
  c.intCheck = check(g, QStringLiteral("IntCheck"), "Internal color:", 120, 2280);
  c.colPic[0] = colour(g, idx("ColPic", 0), 2040, 2295);
  label(g, "Limit number of values by:", 120, 2700, 3600);
  // The slider covers 1 to 51. A stored value outside that range is shown at the nearer end and
  // stays in the string until the user moves the slider.
  c.dataLimitSlider = slider(g, QStringLiteral("DataLimitSlider"), 1, 51, 120, 2980);
  c.dataLimitSlider->setTickInterval(5);
  label(g, "Name all other values as:", 120, 3480, 3600);
  c.dataLimitText = new QLineEdit(g);
  named(c.dataLimitText, QStringLiteral("DataLimitText"))->setGeometry(ui::twipsRect(120, 3780, 3600, 315));

  // 3D
  QWidget* d = c.frames[1];
  c.flatOpt[0] = new QRadioButton(QStringLiteral("Flat"), d);
  named(c.flatOpt[0], idx("FlatOpt", 0))->setGeometry(ui::twipsRect(240, 360, 1500, 285));
  c.flatOpt[1] = new QRadioButton(QStringLiteral("3D"), d);
  named(c.flatOpt[1], idx("FlatOpt", 1))->setGeometry(ui::twipsRect(240, 660, 1500, 285));
  label(d, "Specify value of the third dimension:", 120, 1080, 3700);
  c.zSlider = slider(d, QStringLiteral("ZSlider"), 0, 40, 120, 1380);
  c.pieLab = label(d, "Specify pie angle:", 120, 1860, 3700);
  c.pieSlider = slider(d, QStringLiteral("PieSlider"), 0, 80, 120, 2160);

  // Labels
  QWidget* l = c.frames[2];
  const char* labCaptions[] = {"Draw Labels", "Lines to Labels", "Label's Border"};
  for (int i = 0; i < 3; ++i) c.labCheck[i] = check(l, idx("LabCheck", i), labCaptions[i], 120, 300 + 300 * i, 3000);
  label(l, "Text Angle:", 120, 1260);
  c.labAngleSlider = slider(l, QStringLiteral("LabAngleSlider"), 0, 90, 1320, 1230, 2500);
  label(l, "CS Format:", 120, 1740);
  c.labCustomCombo = combo(l, QStringLiteral("LabCustomCombo"), true, 1320, 1710, 2500);
  c.labBackCheck = check(l, QStringLiteral("LabBackCheck"), "Backcolor:", 120, 2160);
  c.colPic[5] = colour(l, idx("ColPic", 5), 2040, 2175);
  label(l, "Text/Line Color:", 120, 2520);
  c.colPic[6] = colour(l, idx("ColPic", 6), 2040, 2520);
  c.colPic[7] = colour(l, idx("ColPic", 7), 2640, 2520);
  label(l, "Lines Width:", 120, 2940);
  c.borderWSlider[1] = slider(l, idx("BorderWSlider", 1), 1, 10, 1320, 2910, 2500);
  auto* labFont = pushButton(l, idx("FontButt", 4), "Labels Font...", 120, 3480);

  // Axis
  QWidget* a = c.frames[3];
  const char* axisCaptions[] = {"Draw Axis", "Strokes", "Arrow", "Values", "Grid"};
  const int axisPos[][2] = {{120, 300}, {1980, 300}, {120, 600}, {1980, 600}, {120, 900}};
  for (int i = 0; i < 5; ++i) c.axisCheck[i] = check(a, idx("AxisCheck", i), axisCaptions[i], axisPos[i][0], axisPos[i][1]);
  c.autoScaleCheck = check(a, QStringLiteral("AutoScaleCheck"), "Autoscale", 1980, 900);
  c.minMaxLab = label(a, "Min/Max/Step:", 120, 1260, 1500);
  c.minMaxLab->setObjectName(idx("AxisLab", 0));
  for (int i = 0; i < 3; ++i) {
    c.axisText[i] = new QLineEdit(a);
    named(c.axisText[i], idx("AxisText", i))->setGeometry(ui::twipsRect(1620 + 780 * i, 1230, 720, 315));
  }
  label(a, "Value Text Angle:", 120, 1680, 1700);
  c.axesSlider = slider(a, QStringLiteral("AxesSlider"), 0, 90, 1860, 1650, 1980);
  c.axesSlider->setTickInterval(10);
  label(a, "Label/Label Color:", 120, 2100, 1900);
  c.axisLabText = new QLineEdit(a);
  named(c.axisLabText, QStringLiteral("AxisLabText"))->setGeometry(ui::twipsRect(2040, 2070, 1200, 315));
  c.colPic[11] = colour(a, idx("ColPic", 11), 3360, 2100);
  label(a, "Grid/Axis/Value Color:", 120, 2520, 2400);
  c.colPic[2] = colour(a, idx("ColPic", 2), 2280, 2520);
  c.colPic[4] = colour(a, idx("ColPic", 4), 2820, 2520);
  c.colPic[3] = colour(a, idx("ColPic", 3), 3360, 2520);
  c.formatLab = label(a, "Format:", 120, 2940, 1500);
  c.formatLab->setObjectName(idx("AxisLab", 3));
  // The button and the combo below occupy the same place. LoadAxisPage shows the button for a
  // value axis and the combo otherwise.
  c.axisNFButt = pushButton(a, QStringLiteral("AxisNFButt"), "Change...", 1620, 2900, 1200);
  c.axisVCSCombo = combo(a, QStringLiteral("AxisVCSCombo"), true, 1620, 2910, 2200);
  auto* valueFont = pushButton(a, idx("FontButt", 0), "Value Font...", 120, 3480);
  auto* labelFont = pushButton(a, idx("FontButt", 2), "Label Font...", 1980, 3480);

  // Legend
  QWidget* lg = c.frames[4];
  c.legCheck[0] = check(lg, idx("LegCheck", 0), "Draw Legend", 120, 300);
  c.legCheck[1] = check(lg, idx("LegCheck", 1), "Border, Width:", 120, 600);
  c.borderWSlider[0] = slider(lg, idx("BorderWSlider", 0), 1, 10, 1980, 570, 1800);
  c.legBackCheck = check(lg, QStringLiteral("LegBackCheck"), "Back Color:", 120, 960);
  c.colPic[8] = colour(lg, idx("ColPic", 8), 1980, 975);
  label(lg, "Text/Line Color:", 120, 1320, 1800);
  c.colPic[9] = colour(lg, idx("ColPic", 9), 1980, 1320);
  c.colPic[10] = colour(lg, idx("ColPic", 10), 2580, 1320);
  label(lg, "Show Symbols:", 120, 1740, 1500);
  c.legSymbCombo = combo(lg, QStringLiteral("LegSymbCombo"), false, 1620, 1710, 2160);
  for (const char* item : {"0 - None", "1 - Circles", "2 - Squares", "3 - Triangles"}) c.legSymbCombo->addItem(QLatin1String(item));
  label(lg, "CS Format:", 120, 2160, 1500);
  c.legCustomCombo = combo(lg, QStringLiteral("LegCustomCombo"), true, 1620, 2130, 2160);
  label(lg, "Legend Position:", 120, 2580, 1500);
  // Cells around a centre box: 0 above, 1 below, 2-4 left and 5-7 right, top to bottom.
  const int cx = 2280, cy = 2760, cell = 330;
  const int cellPos[8][2] = {{cx, cy - cell}, {cx, cy + 3 * cell}, {cx - cell, cy}, {cx - cell, cy + cell},
                             {cx - cell, cy + 2 * cell}, {cx + 2 * cell, cy}, {cx + 2 * cell, cy + cell},
                             {cx + 2 * cell, cy + 2 * cell}};
  for (int i = 0; i < 8; ++i) {
    c.legPosPic[i] = colour(lg, idx("LegPosPic", i), cellPos[i][0], cellPos[i][1]);
    c.legPosPic[i]->setGeometry(ui::twipsRect(cellPos[i][0], cellPos[i][1], cell - 30, cell - 30));
    // The index is both the cell's place in the picker and the value stored in leg_pos. The
    // highlight is then redrawn from the working copy, not from the click.
    c.legPosPic[i]->clicked = [this, i] {
      OptSetPar(QStringLiteral("leg_pos"), QString::number(i));
      ShowLegendPos();
    };
  }
  c.legPosPic2 = colour(lg, QStringLiteral("LegPosPic2"), cx, cy);
  c.legPosPic2->setGeometry(ui::twipsRect(cx, cy, 2 * cell - 30, 3 * cell - 30));
  auto* legFont = pushButton(lg, idx("FontButt", 5), "Legend Font...", 120, 3900);

  // Series
  QWidget* se = c.frames[5];
  label(se, "Name:", 120, 300, 1500);
  label(se, "Color:", 3000, 300, 800);
  for (int i = 0; i < 4; ++i) {
    c.serNamText[i] = new QLineEdit(se);
    named(c.serNamText[i], idx("SerNamText", i))->setGeometry(ui::twipsRect(120, 600 + 360 * i, 2760, 315));
    c.serColPic[i] = colour(se, idx("SerColPic", i), 3000, 630 + 360 * i);
  }
  c.pieColLab = label(se, "Pie diagram's colors:", 120, 1080, 3000);
  c.pieColPic = new PiePalette(se);
  named(c.pieColPic, QStringLiteral("PieColPic"))->setGeometry(ui::twipsRect(120, 1380, 2400, 2400));

  // CS Format
  QWidget* fo = c.frames[6];
  auto* fmtX = pushButton(fo, idx("FormatButt", 0), "Argument Format (\"ValX\")", 120, 360, 3600);
  auto* fmtY = pushButton(fo, idx("FormatButt", 1), "Values Format (\"ValY\")", 120, 840, 3600);
  auto* fmtP = pushButton(fo, idx("FormatButt", 2), "Percent Values Format (\"Perc...\")", 120, 1320, 3600);
  label(fo, "Text size limit (characters):", 120, 1920, 3600);
  c.textLimitSlider = slider(fo, QStringLiteral("TextLimitSlider"), 3, 25, 120, 2220);

  // Handlers. Every write goes through OptSetPar, which does nothing while filling.
  auto flagText = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
  // The key is a function, called when the box changes and not when it is connected, because the
  // axis controls serve both axes. It is captured by copy since the handler outlives BuildWindow.
  auto bindCheck = [&](QCheckBox* b, std::function<QString()> key) {
    connect(b, &QCheckBox::toggled, this, [this, key, flagText](bool on) { OptSetPar(key(), flagText(on)); });
  };
  auto bindSlider = [&](QSlider* s, std::function<QString()> key) {
    connect(s, &QSlider::valueChanged, this, [this, key](int v) { OptSetPar(key(), QString::number(v)); });
  };
  auto fixed = [](const char* k) { return [k] { return QString::fromLatin1(k); }; };
  // Gives axisx_g or axisy_g for the suffix _g, depending on the page open at that moment. The
  // bare pointer is kept in the handler, so pass string literals.
  auto axis = [this](const char* suffix) { return [this, suffix] { return AxisKey(suffix); }; };
  for (int i = 0; i < 4; ++i)
    connect(c.typeOpt[i], &QRadioButton::toggled, this, [this, i](bool on) {
      // Choosing another type toggles two buttons, the old one off and the new one on. Without
      // this test the old type would be written as well.
      if (on) ChooseType(i, true);
    });
  bindCheck(c.extCheck, fixed("externalback"));
  bindCheck(c.intCheck, fixed("internalback"));
  bindSlider(c.dataLimitSlider, fixed("data_limit_n"));
  connect(c.dataLimitText, &QLineEdit::textChanged, this, [this](const QString& t) {
    OptSetPar(QStringLiteral("data_limit_text"), t);
    // Shows the three extra buttons, which stay visible as long as the form lives. The test also
    // runs while a page is being filled, since loading_ holds back OptSetPar alone; a stored text
    // that matches has the same effect.
    if (t == QLatin1String("zorpmix")) {
      c_->save->show();
      c_->memory->show();
      c_->print->show();
    }
  });
  for (int i = 0; i < 2; ++i)
    connect(c.flatOpt[i], &QRadioButton::toggled, this, [this, i](bool on) {
      // Skips the button being switched off. The index itself is the stored value, 0 for flat and
      // 1 for 3D, and the depth slider can be used with 3D alone.
      if (!on) return;
      OptSetPar(QStringLiteral("3d"), QString::number(i));
      c_->zSlider->setEnabled(i == 1);
    });
  bindSlider(c.zSlider, fixed("3d_size"));
  bindSlider(c.pieSlider, fixed("pie_angle"));
  bindCheck(c.labCheck[0], fixed("labd"));
  bindCheck(c.labCheck[1], fixed("labd_line"));
  bindCheck(c.labCheck[2], fixed("labd_border"));
  bindSlider(c.labAngleSlider, fixed("labd_angle"));
  connect(c.labCustomCombo, &QComboBox::currentTextChanged, this,
          [this](const QString& t) { OptSetPar(QStringLiteral("labd_custom"), t); });
  bindCheck(c.labBackCheck, fixed("labd_back"));
  bindSlider(c.borderWSlider[1], fixed("labd_linew"));
  bindCheck(c.axisCheck[0], axis(""));
  bindCheck(c.axisCheck[1], axis("_ex"));
  bindCheck(c.axisCheck[2], axis("_arrow"));
  bindCheck(c.axisCheck[3], axis("_v"));
  bindCheck(c.axisCheck[4], axis("_g"));
  // The page is reloaded after the write so that the limit fields follow the box: they show auto
  // and are locked when it is on, and get the stored numbers back when it is off.
  connect(c.autoScaleCheck, &QCheckBox::toggled, this, [this](bool on) {
    OptSetPar(AxisKey("_autoscale"), on ? QStringLiteral("1") : QStringLiteral("0"));
    PageSwitch();
  });
  const char* limitSuffix[] = {"_min", "_max", "_step"};
  // Uses textEdited, which fires for typing but not for setText, so the word auto put there by
  // LoadAxisPage is not stored. Each keystroke is written: 12,5 is stored as 12.5. With a minimum
  // of 20, typing 100 into the maximum is refused at 1 and 10 and accepted at 100.
  for (int i = 0; i < 3; ++i)
    connect(c.axisText[i], &QLineEdit::textEdited, this, [this, i, suffix = limitSuffix[i]](const QString& t) {
      if (c_->axisText[i]->isEnabled()) OptSetPar(AxisKey(suffix), RealText(NumVal(t)));
    });
  bindSlider(c.axesSlider, axis("_vangle"));
  connect(c.axisLabText, &QLineEdit::textChanged, this, [this](const QString& t) { OptSetPar(AxisKey("_l"), t); });
  connect(c.axisVCSCombo, &QComboBox::currentTextChanged, this,
          [this](const QString& t) { OptSetPar(AxisKey("_vcustom"), t); });
  bindCheck(c.legCheck[0], fixed("leg"));
  bindCheck(c.legCheck[1], fixed("leg_border"));
  bindSlider(c.borderWSlider[0], fixed("leg_linew"));
  // A border needs a background. Clearing the background first unchecks the border, whose own
  // handler then writes leg_border as 0, and after that locks the box.
  connect(c.legBackCheck, &QCheckBox::toggled, this, [this](bool on) {
    OptSetPar(QStringLiteral("leg_back"), on ? QStringLiteral("1") : QStringLiteral("0"));
    if (!on) c_->legCheck[1]->setChecked(false);
    c_->legCheck[1]->setEnabled(on);
  });
  // The index is -1 when a combo has no current item, which is no valid symbol. Otherwise the
  // index equals the number at the start of the item's text.
  connect(c.legSymbCombo, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (i >= 0) OptSetPar(QStringLiteral("leg_symbol"), QString::number(i));
  });
  connect(c.legCustomCombo, &QComboBox::currentTextChanged, this,
          [this](const QString& t) { OptSetPar(QStringLiteral("leg_custom"), t); });
  for (int i = 0; i < 4; ++i) {
    connect(c.serNamText[i], &QLineEdit::textChanged, this,
            [this, i](const QString& t) { OptSetPar(QStringLiteral("ser%1_text").arg(i), t); });
    c.serColPic[i]->clicked = [this, i] { PickColour(c_->serColPic[i], QStringLiteral("ser%1_col").arg(i)); };
  }
  // Starts the picker from the sector's present colour, writes the choice and then refreshes the
  // palette from the working copy, so it shows what was really stored.
  c.pieColPic->pressed = [this](int index, int32_t pixel) {
    entrafold::InputControl input;
    const int32_t chosen = input.InputColor(pixel);
    OptSetPar(QStringLiteral("pie_sector_col%1").arg(index), QString::number(chosen));
    DrawPieColors();
  };
  bindSlider(c.textLimitSlider, fixed("text_limit"));
  // Boxes whose key is the same on every page. The four axis boxes are bound apart because their
  // key depends on axisKey_ at the time of the click.
  const std::pair<int, const char*> colourKeys[] = {{0, "internalcol"}, {1, "externalcol"},  {5, "labd_backcol"},
                                                   {6, "labd_tcol"},   {7, "labd_linecol"}, {8, "leg_backcol"},
                                                   {9, "leg_tcol"},    {10, "leg_linecol"}};
  // The captures are spelled i = i and key = key because C++17 does not let a lambda capture
  // structured bindings by plain name.
  for (auto [i, key] : colourKeys) c.colPic[i]->clicked = [this, i = i, key = key] { PickColour(c_->colPic[i], QLatin1String(key)); };
  const std::pair<int, const char*> axisColours[] = {{2, "_gcol"}, {3, "_vcol"}, {4, "_col"}, {11, "_lcol"}};
  for (auto [i, suffix] : axisColours)
    c.colPic[i]->clicked = [this, i = i, suffix = suffix] { PickColour(c_->colPic[i], AxisKey(suffix)); };
  // When the user cancels, PickFontSpec gives back the text it received, so the same value is
  // written again and no separate cancel path is needed. The number format buttons work the same
  // way.
  auto fontButton = [this](QPushButton* b, std::function<QString()> key) {
    connect(b, &QPushButton::clicked, this, [this, key] { OptSetPar(key(), PickFontSpec(OptGetPar(key()))); });
  };
  fontButton(labFont, fixed("labd_tfont"));
  fontButton(valueFont, axis("_vfont"));
  fontButton(labelFont, axis("_lfont"));
  fontButton(legFont, fixed("leg_tfont"));
  auto formatButton = [this](QPushButton* b, std::function<QString()> key) {
    connect(b, &QPushButton::clicked, this, [this, key] { OptSetPar(key(), EditNumberFormat(OptGetPar(key()))); });
  };
  formatButton(c.axisNFButt, axis("_vformat"));
  formatButton(fmtX, fixed("format_valx"));
  formatButton(fmtY, fixed("format_valy"));
  formatButton(fmtP, fixed("format_perc"));
  connect(c.tabs, &QTabBar::currentChanged, this, [this](int) { PageSwitch(); });

  // Loading: first page, sample sizes, custom lists.
  c.tabs->lower();
  // The axis and label combos offer the same list for all chart types. The legend combo is missing
  // here because its list depends on the type and ChooseType fills it.
  chart_options_form::FillCustomCombo(c.axisVCSCombo, false);
  chart_options_form::FillCustomCombo(c.labCustomCombo, false);
  PageSwitch();
}

// With axisKey_ at axisy, the suffix _min gives axisy_min. An empty suffix gives axisy itself, the
// key of the Draw Axis box.
QString OptForm::AxisKey(const char* suffix) const { return axisKey_ + QLatin1String(suffix); }

// Tells whether the open axis carries numbers or categories. A line chart has numbers on both
// axes, a bar chart on axisy alone, whichever way its bars run. LoadAxisPage picks its controls by
// this.
bool OptForm::ValueAxis() const {
  const QString type = OptGetPar(QStringLiteral("type"));
  return type == QLatin1String("line") || (axisKey_ == QLatin1String("axisy") && type == QLatin1String("bar"));
}

QString OptForm::OptGetPar(const QString& key) const { return PicParGet(working_, key); }

// The one way from the controls into the working copy. The change is tried on a copy first and
// taken over when it passes, so a refused edit leaves the working string and the preview
// untouched. The loading_ test keeps handlers that fire during filling from writing back.
void OptForm::OptSetPar(const QString& key, const QString& value) {
  if (loading_) return;
  QString copy = working_;
  PicParSet(copy, key, value);
  // For a key that contains axis, both ranges are checked, whichever axis the key belongs to. A
  // maximum equal to its minimum is refused too: 0 and 0 fail because 0 > 0 is false.
  if (key.contains(QLatin1String("axis"))) {
    const double xMax = NumVal(PicParGet(copy, QStringLiteral("axisx_max")));
    const double xMin = NumVal(PicParGet(copy, QStringLiteral("axisx_min")));
    const double yMax = NumVal(PicParGet(copy, QStringLiteral("axisy_max")));
    const double yMin = NumVal(PicParGet(copy, QStringLiteral("axisy_min")));
    if (!(xMax > xMin && yMax > yMin)) {
      if (BeepHook()) BeepHook()();
      return;
    }
  }
  working_ = copy;
  DrawPreview(false);
}

// Draws the working copy with the sample sizes, to the preview or to a printer. It does nothing
// while loading_ is set, which spares a redraw per filled control; callers that want a picture
// after filling must clear the flag first, as SetPicParSS does.
void OptForm::DrawPreview(bool print) {
  if (loading_) return;
  if (!print) {
    const QSize size = c_->preview->size();
    // A preview without width or height would give a null image, which a painter cannot draw on,
    // so the image is at least 1 x 1.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      // The inner scope ends the painter before the image is handed to the preview.
      QPainter p(&image);
      RenderSample(working_, &p, 0, 0, size.width(), size.height(), sampleSeries_, sampleCategories_, CharsetI);
    }
    c_->preview->image = image;
    c_->preview->update();
    return;
  }
  QPrinter printer(QPrinter::HighResolution);
  if (printer.outputFormat() != QPrinter::NativeFormat && printer.outputFileName().isEmpty()) {
    // No printer on this system: the printout goes to a PDF in the data folder.
    QDir().mkpath(SaveFolder());
    printer.setOutputFileName(QDir(SaveFolder()).filePath(QStringLiteral("chart_test_print.pdf")));
  }
  // Twips per printer dot. The factor 15 is the twips in a pixel at 96 dots per inch, so the
  // printout keeps the preview's physical size: at 600 dots per inch tppX is 2.4, and 334 pixels
  // become 334 * 15 / 2.4 = 2087 dots.
  const double tppX = 1440.0 / printer.logicalDpiX(), tppY = 1440.0 / printer.logicalDpiY();
  const int w = static_cast<int>(c_->preview->width() * 15 / tppX);
  const int h = static_cast<int>(c_->preview->height() * 15 / tppY);
  QPainter p;
  // If the printer cannot be started, the method returns without printing and without a message.
  if (!p.begin(&printer)) return;
  p.setPen(Qt::black);
  p.drawRect(1000, 1000, w, h);
  RenderSample(working_, &p, 1000, 1000, w, h, sampleSeries_, sampleCategories_, CharsetI);
  p.end();
}

// Series go 1, 2, 3, 4 and back to 1. Categories start at 5, so the first right click gives 1.
// Both numbers belong to the preview and do not enter the property string.
void OptForm::PreviewClicked(bool left) {
  if (left)
    sampleSeries_ = sampleSeries_ % 4 + 1;
  else
    sampleCategories_ = sampleCategories_ % 5 + 1;
  DrawPreview(false);
}

// The work is done by the tab bar's currentChanged signal, which calls PageSwitch. Choosing the
// page that is already open sends no signal and so reloads nothing.
void OptForm::SelectPage(int index) { c_->tabs->setCurrentIndex(index); }

// Fills the controls from the working copy, then shows the frame for the current tab. The General
// page is not refilled here: SetPicParSS loads it, and its controls write their changes
// themselves.
void OptForm::PageSwitch() {
  OptControls& c = *c_;
  const int tab = std::max(c.tabs->currentIndex(), 0);
  const QString page = QLatin1String(chart_options_form::kPageKeys[tab]);
  if (page != QLatin1String("general")) {
    loading_ = true;
    LoadOtherPages();
    loading_ = false;
  }
  loading_ = true;
  const bool pie = OptGetPar(QStringLiteral("type")) == QLatin1String("pie");
  bool axisPage = page == QLatin1String("axisx") || page == QLatin1String("axisy");
  // Must come before axisPage is cleared for a pie. The notice appears when an axis tab is open
  // and the chart is a pie; clearing the flag then hides the axis frame and skips its loading.
  c.frames[7]->setVisible(pie && axisPage);
  if (pie) axisPage = false;
  // Entry 3 is blank because the axis frame answers to two page keys and is decided by axisPage
  // instead.
  const char* frameKeys[] = {"general", "3d", "labels", "", "legend", "series", "fonts"};
  for (int i = 0; i < 7; ++i) c.frames[i]->setVisible(i == 3 ? axisPage : page == QLatin1String(frameKeys[i]));
  // Starts at 1: a pie keeps the first name and colour row, and the palette takes the room of the
  // other three.
  for (int i = 1; i < 4; ++i) {
    c.serNamText[i]->setVisible(!pie);
    c.serColPic[i]->setVisible(!pie);
  }
  c.pieColLab->setVisible(pie);
  c.pieColPic->setVisible(pie);
  if (axisPage) {
    // Has to be set before LoadAxisPage, which builds its keys from it. From here on the handlers
    // of the axis controls write to this axis too.
    axisKey_ = page;
    c.frames[3]->setTitle(QLatin1String(chart_options_form::kTabCaptions[tab]));
    LoadAxisPage();
  }
  loading_ = false;
}

// Works on its own copy of the text, so the caller's string is unaffected until it fetches the
// result. The flag is cleared before DrawPreview, which would otherwise return at once.
void OptForm::SetPicParSS(const QString& props) {
  working_ = props;
  loading_ = true;
  LoadGeneralPage();
  loading_ = false;
  DrawPreview(false);
}

void OptForm::ShowType(bool show) {
  c_->typeLab->setVisible(show);
  for (QRadioButton* b : c_->typeOpt) b->setVisible(show);
}

// The choice is remembered as well as applied, because LoadAxisPage sets the box's visibility anew
// each time an axis page opens.
void OptForm::ShowDrawAxis(bool show) {
  showDrawAxis_ = show;
  c_->axisCheck[0]->setVisible(show);
}

// The index is that of the type buttons. Both bar buttons store the type bar and differ in
// bar_orient: index 2 writes bar and 1. Without write the method just fits the controls to a type
// that was loaded.
void OptForm::ChooseType(int index, bool write) {
  OptControls& c = *c_;
  const char* tags[] = {"line", "bar", "bar", "pie"};
  if (write) {
    OptSetPar(QStringLiteral("type"), QLatin1String(tags[index]));
    if (index == 1) OptSetPar(QStringLiteral("bar_orient"), QStringLiteral("0"));
    if (index == 2) OptSetPar(QStringLiteral("bar_orient"), QStringLiteral("1"));
  }
  // Read before the combo is refilled: during a user's change the refill fires the combo's
  // handler, which overwrites leg_custom with passing texts.
  const QString legend = OptGetPar(QStringLiteral("leg_custom"));
  c.pieSlider->setVisible(index == 3);
  c.pieLab->setVisible(index == 3);
  chart_options_form::FillCustomCombo(c.legCustomCombo, index != 3);
  if (!write) return;
  // A pie's legend lists its sectors: the series name on each would say nothing. The plain
  // default follows the type; a legend text the user chose stays. (The combo writes what it
  // shows.)
  QString follow = legend;
  if (index == 3 && legend == QLatin1String("SerName")) follow = QStringLiteral("DataName");
  if (index != 3 && legend == QLatin1String("DataName")) follow = QStringLiteral("SerName");
  // Going from line to pie turns SerName into DataName, and going back reverses it; a text such as
  // DataName, ValY is left alone. The explicit write after this is needed because a combo that
  // already shows the text sends no signal.
  c.legCustomCombo->setEditText(follow);
  OptSetPar(QStringLiteral("leg_custom"), follow);
}

void OptForm::LoadGeneralPage() {
  OptControls& c = *c_;
  auto num = [this](const char* key) { return NumInt(OptGetPar(QLatin1String(key))); };
  c.colPic[0]->setColour(num("internalcol"));
  c.colPic[1]->setColour(num("externalcol"));
  const QString type = OptGetPar(QStringLiteral("type"));
  // Stays -1 for an unknown type, which leaves the buttons unchecked. For bars, bar_orient 0 gives
  // button 1 and 1 gives button 2; another orientation can run past the buttons, so the range is
  // tested again before ChooseType.
  int option = -1;
  if (type == QLatin1String("bar"))
    option = num("bar_orient") + 1;
  else if (type == QLatin1String("line"))
    option = 0;
  else if (type == QLatin1String("pie"))
    option = 3;
  // Qt does not let the checked button of an exclusive group be unchecked directly. The exclusion
  // is lifted so that each button can be set on its own, including the case where none is on, and
  // is then restored.
  for (QRadioButton* b : c.typeOpt) b->setAutoExclusive(false);
  for (int i = 0; i < 4; ++i) c.typeOpt[i]->setChecked(i == option);
  for (QRadioButton* b : c.typeOpt) b->setAutoExclusive(true);
  if (option >= 0 && option < 4) ChooseType(option, false);
  c.extCheck->setChecked(num("externalback") != 0);
  c.intCheck->setChecked(num("internalback") != 0);
  chart_options_form::SetSlider(c.dataLimitSlider, num("data_limit_n"));
  c.dataLimitText->setText(OptGetPar(QStringLiteral("data_limit_text")));
}

// Fills the pages other than General and the axis page in one go, whichever of them is about to
// open. It expects loading_ to be set, since setting a control fires the same signals as a user's
// change.
void OptForm::LoadOtherPages() {
  using chart_options_form::SetSlider;
  OptControls& c = *c_;
  auto num = [this](const QString& key) { return NumInt(OptGetPar(key)); };
  auto k = [](const char* key) { return QString::fromLatin1(key); };
  const int flat = num(k("3d"));
  // Another stored value leaves the buttons as they are instead of indexing past the array.
  if (flat == 0 || flat == 1) {
    c.flatOpt[flat]->setChecked(true);
    c.zSlider->setEnabled(flat == 1);
  }
  const char* colourKeys[] = {"labd_backcol", "labd_tcol", "labd_linecol", "leg_backcol", "leg_tcol", "leg_linecol"};
  for (int i = 0; i < 6; ++i) c.colPic[5 + i]->setColour(num(k(colourKeys[i])));
  SetSlider(c.zSlider, num(k("3d_size")));
  SetSlider(c.pieSlider, num(k("pie_angle")));
  c.labCheck[0]->setChecked(num(k("labd")) != 0);
  c.labCheck[1]->setChecked(num(k("labd_line")) != 0);
  c.labCheck[2]->setChecked(num(k("labd_border")) != 0);
  SetSlider(c.labAngleSlider, num(k("labd_angle")));
  c.labCustomCombo->setEditText(OptGetPar(k("labd_custom")));
  c.legCheck[0]->setChecked(num(k("leg")) != 0);
  c.legCheck[1]->setChecked(num(k("leg_border")) != 0);
  const int symbol = num(k("leg_symbol"));
  if (symbol >= 0 && symbol < c.legSymbCombo->count()) c.legSymbCombo->setCurrentIndex(symbol);
  SetSlider(c.borderWSlider[0], num(k("leg_linew")));
  SetSlider(c.borderWSlider[1], num(k("labd_linew")));
  SetSlider(c.textLimitSlider, num(k("text_limit")));
  for (int i = 0; i < 4; ++i) {
    c.serColPic[i]->setColour(num(QStringLiteral("ser%1_col").arg(i)));
    c.serNamText[i]->setText(OptGetPar(QStringLiteral("ser%1_text").arg(i)));
  }
  c.legBackCheck->setChecked(num(k("leg_back")) != 0);
  c.legCheck[1]->setEnabled(c.legBackCheck->isChecked());
  c.labBackCheck->setChecked(num(k("labd_back")) != 0);
  c.legCustomCombo->setEditText(OptGetPar(k("leg_custom")));
  ShowLegendPos();
  DrawPieColors();
}

// Reads the keys of the axis in axisKey_ into the one set of controls that both axis tabs share.
void OptForm::LoadAxisPage() {
  OptControls& c = *c_;
  auto num = [this](const char* suffix) { return NumInt(OptGetPar(AxisKey(suffix))); };
  const char* checks[] = {"", "_ex", "_arrow", "_v", "_g"};
  for (int i = 0; i < 5; ++i) c.axisCheck[i]->setChecked(num(checks[i]) != 0);
  const bool autoscale = num("_autoscale") != 0;
  c.autoScaleCheck->setChecked(autoscale);
  const char* limits[] = {"_min", "_max", "_step"};
  for (int i = 0; i < 3; ++i) {
    c.axisText[i]->setEnabled(!autoscale);
    // Under autoscale the fields show auto, but the stored limits stay in the working copy and
    // return when autoscale is switched off.
    c.axisText[i]->setText(autoscale ? QStringLiteral("auto") : OptGetPar(AxisKey(limits[i])));
  }
  // A value axis shows arrow, grid, autoscale, limits and the number format button. A category
  // axis hides these and offers the custom string combo in place of the button.
  const bool value = ValueAxis();
  c.axisCheck[2]->setVisible(value);
  c.axisCheck[4]->setVisible(value);
  c.autoScaleCheck->setVisible(value);
  for (QLineEdit* e : c.axisText) e->setVisible(value);
  c.minMaxLab->setVisible(value);
  c.axisNFButt->setVisible(value);
  c.axisVCSCombo->setVisible(!value);
  c.formatLab->setText(value ? QStringLiteral("Format:") : QStringLiteral("CS Format"));
  c.axisCheck[0]->setVisible(showDrawAxis_);
  chart_options_form::SetSlider(c.axesSlider, num("_vangle"));
  c.axisLabText->setText(OptGetPar(AxisKey("_l")));
  c.colPic[2]->setColour(num("_gcol"));
  c.colPic[3]->setColour(num("_vcol"));
  c.colPic[4]->setColour(num("_col"));
  c.colPic[11]->setColour(num("_lcol"));
  c.axisVCSCombo->setEditText(OptGetPar(AxisKey("_vcustom")));
}

void OptForm::ShowLegendPos() {
  const int pos = NumInt(OptGetPar(QStringLiteral("leg_pos")));
  // The cell whose number equals leg_pos turns yellow and the others white. A position outside 0
  // to 7 marks no cell.
  for (int i = 0; i < 8; ++i) c_->legPosPic[i]->setColour(i == pos ? ui::rgb(255, 255, 0) : ui::rgb(255, 255, 255));
  c_->legPosPic2->setColour(OptGetPar(QStringLiteral("leg_integnal")) == QLatin1String("1")
                                ? ui::rgb(255, 255, 0)
                                : ui::systemColourValue(ui::kSysButtonFace));
}

void OptForm::DrawPieColors() {
  for (int i = 0; i < 16; ++i) c_->pieColPic->colours[i] = NumInt(OptGetPar(QStringLiteral("pie_sector_col%1").arg(i)));
  c_->pieColPic->update();
}

// The box supplies the starting colour and shows the chosen one, which is stored as decimal text
// so that NumInt can read it back. For the axis boxes the key was already resolved for the open
// axis at the click.
void OptForm::PickColour(ColourBox* box, const QString& key) {
  entrafold::InputControl input;
  const int32_t chosen = input.InputColor(box->colour);
  box->setColour(chosen);
  OptSetPar(key, QString::number(chosen));
}

void OptForm::SaveToFile() {
  const auto answer = platform::dialogs::Prompt(windowTitle(), QStringLiteral("Enter File name:"), QStringLiteral("chart777"));
  const QString name = answer.value_or(QString()) + QStringLiteral(".txt");
  const QString path = QDir(SaveFolder()).absoluteFilePath(name);
  // Asked with the absolute path before the folder is made and the file is emptied, so a refusal
  // leaves the disk untouched. The return is silent because the check has already told the user
  // why.
  if (fileWriteCheck_ && !fileWriteCheck_(path)) return;
  QDir().mkpath(SaveFolder());
  QFile file(path);
  const QByteArray bytes = (working_ + QLatin1Char('\n')).toUtf8();
  // The tests run left to right and stop at the first failure. Comparing the written length and
  // flushing brings out errors, such as a full disk, that opening the file would not show.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
    platform::dialogs::MessageBox(windowTitle(), QStringLiteral("Cannot write the file %1.").arg(file.fileName()), 48);
}

void OptForm::TestMemory() {
  // Redraws the preview 501 times with the count, 0 to 500, in the title. Handling events in
  // between lets the window show each step.
  for (int i = 0; i <= 500; ++i) {
    setWindowTitle(QString::number(i));
    DrawPreview(false);
    QCoreApplication::processEvents();
  }
}

void OptForm::TestPrint() {
  QPrinter printer(QPrinter::HighResolution);
  // Twips per dot of screen and printer; their ratio tells how many printer dots match one screen
  // pixel. At 96 and 600 dots per inch it is 15 / 2.4 = 6.25. The printer object here supplies the
  // resolution, while DrawPreview opens its own for the printing.
  const double screenX = 1440.0 / std::max(logicalDpiX(), 1), screenY = 1440.0 / std::max(logicalDpiY(), 1);
  const double printerX = 1440.0 / printer.logicalDpiX(), printerY = 1440.0 / printer.logicalDpiY();
  ModulePixelK() = screenX / printerX;
  ModuleFontK() = screenY / printerY;
  DrawPreview(true);
  // The factors are shared by all charts in the process, so they go back to 1 or the next preview
  // would be drawn at printer scale.
  ModulePixelK() = 1;
  ModuleFontK() = 1;
}

void OptForm::Layout() {
  OptControls& c = *c_;
  const int W = width(), H = height();
  const int okH = c.ok->height();
  // Skips a negative size, which would arise if the window were smaller than the margins.
  auto apply = [](QWidget* w, int width, int height) {
    if (width >= 0 && height >= 0) w->resize(width, height);
  };
  apply(c.preview, W - c.preview->x() - 220 / 15, H - c.preview->y() - okH - 340 / 15);
  apply(c.tabs, W - c.tabs->x() - 120 / 15, c.tabs->height());
  // The button row is built from the right, with margins given in twips and divided by 15. At a
  // width of 637 and buttons 80 wide, Cancel goes to 637 - 80 - 8 = 549 and Ok to 549 - 8 - 80 =
  // 461.
  c.cancel->move(W - c.cancel->width() - 120 / 15, H - c.cancel->height() - 80 / 15);
  QPushButton* previous = c.cancel;
  for (QPushButton* b : {c.ok, c.print, c.memory}) {
    b->move(previous->x() - 120 / 15 - b->width(), c.cancel->y());
    previous = b;
  }
  // The old picture has the old size, so it is drawn again for the resized preview.
  DrawPreview(false);
}

void OptForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Layout();
}

void OptForm::reject() {
  cancelled_ = true;
  QDialog::reject();
}

// The close event is turned down and handled as a cancel, so the flag is set and reject() ends the
// dialog.
void OptForm::closeEvent(QCloseEvent* event) {
  event->ignore();
  reject();
}

// Runs the dialog on a copy of the property string. The form is a local object, so the result must
// be taken before the method returns. The engine is not told of the new string here; the next
// WkqDataToDll sends it.
void Xq_ChartCtl::ShowSetup(int16_t Modal, bool bShowType, bool bShowDrawAxis, int16_t CharsetI) {
  OptForm form(QApplication::activeWindow());
  form.SetPicParSS(props_);
  form.ShowType(bShowType);
  form.ShowDrawAxis(bShowDrawAxis);
  if (CharsetI >= 0) form.CharsetI = CharsetI;
  form.SetFileWriteCheck(fileWriteCheck_);
  // Shown modeless the dialog would be gone before anyone could use it: nothing changes.
  if (Modal == 0) return;
  platform::dialogs::RunModal(form);
  // Both tests are needed: the cancel flag starts as false, so by itself it would also accept a
  // dialog that ended without Ok.
  if (!form.IsCancel() && form.result() == QDialog::Accepted) props_ = form.GetPicParSS();
}

// A click with any button opens the dialog without the type choice and the Draw Axis box.
// Exceptions are caught here because Qt does not support them passing through its event loop.
void Xq_ChartCtl::mouseReleaseEvent(QMouseEvent*) {
  try {
    ShowSetup(1, false, false, -1);
  } catch (const std::exception& e) {
    qWarning("Chart setup failed: %s", e.what());
  }
}

}  // namespace qen::plotvane
