#include "controls/inputdialogs/color_form.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <functional>

#include "controls/inputdialogs/date_rules.h"
#include "platform/ui/colour.h"
#include "platform/ui/text_fit.h"
#include "platform/ui/units.h"

namespace qen::QEN_INPUT_NS {

namespace color_form {

// The layout widths are those of the whole window; its client area is the frame
// narrower, so that in the narrow layout the sliders lie just beyond the right edge.
constexpr int kFrameTwips = 90;

// Cell colours as red-green-blue, row by row, columns left to right.
constexpr uint32_t kPalette[8][16] = {
    {0xFFFFFF, 0xFFF1EF, 0xFFF8ED, 0xFEFEED, 0xF9FFED, 0xF1FFED, 0xEDFFF0, 0xEDFFF7, 0xEDFFFE, 0xEDFAFF, 0xEDF1FF, 0xEFEDFF, 0xF6EDFF, 0xFDEDFF, 0xFFEDFA, 0xFFEDF1},
    {0xF5F5F5, 0xFECBC2, 0xFFE4BE, 0xFDFDBE, 0xE7FFBE, 0xC9FFBE, 0xBEFFC6, 0xBEFFE2, 0xBEFEFA, 0xBEECFF, 0xBECCFF, 0xC5BEFF, 0xDFBEFF, 0xF9BEFF, 0xFFBEED, 0xFFBECB},
    {0xD0D0D0, 0xFB9787, 0xFFCB80, 0xFBFA80, 0xD0FF80, 0x97FF80, 0x80FF91, 0x80FFC6, 0x80FEF6, 0x80DAFF, 0x809CFF, 0x8E80FF, 0xC280FF, 0xF380FE, 0xFF80DB, 0xFF809A},
    {0xA0A0A0, 0xF75B42, 0xFFAF3A, 0xF9F83A, 0xB6FF3A, 0x5DFF3A, 0x3AFF54, 0x3AFFA6, 0x3AFDF1, 0x3AC5FF, 0x3A66FF, 0x503AFF, 0xA03AFF, 0xED3AFE, 0xFF3AC8, 0xFF3A63},
    {0x6C6C6C, 0xE22A0C, 0xED8E03, 0xE6E403, 0x97ED03, 0x2DED03, 0x03ED22, 0x03ED84, 0x03EBDC, 0x03A9ED, 0x0337ED, 0x1D03ED, 0x7C03ED, 0xD803EC, 0xED03AC, 0xED0334},
    {0x3A3A3A, 0xA01B05, 0xAA6400, 0xA4A300, 0x6BAA00, 0x1EAA00, 0x00AA17, 0x00AA5D, 0x00A89D, 0x0078AA, 0x0026AA, 0x1300AA, 0x5800AA, 0x9A00A9, 0xAA007A, 0xAA0023},
    {0x121212, 0x630F01, 0x6B3F00, 0x676700, 0x436B00, 0x136B00, 0x006B0E, 0x006B3B, 0x006A63, 0x004C6B, 0x00186B, 0x0C006B, 0x37006B, 0x61006A, 0x6B004D, 0x6B0016},
    {0x000000, 0x350700, 0x3A2200, 0x383800, 0x253A00, 0x0A3A00, 0x003A08, 0x003A20, 0x003936, 0x00293A, 0x000D3A, 0x06003A, 0x1E003A, 0x35003A, 0x3A002A, 0x3A000C},
};

}  // namespace color_form

const QImage& paletteImage() {
  static const QImage image = [] {
    QImage img(193, 97, QImage::Format_RGB32);
    img.fill(Qt::black);
    for (int row = 0; row < 8; ++row) {
      for (int col = 0; col < 16; ++col) {
        const QRgb rgb = 0xFF000000u | color_form::kPalette[row][col];
        for (int y = row * 12 + 1; y < row * 12 + 12; ++y)
          for (int x = col * 12 + 1; x < col * 12 + 12; ++x) img.setPixel(x, y, rgb);
      }
    }
    return img;
  }();
  return image;
}

int32_t ColourSwatch::displayed() const { return ui::resolveColour(colour_); }

void ColourSwatch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ui::toQColor(colour_));
}

PaletteSurface::PaletteSurface(ColorForm* form) : QWidget(form), form_(form) {}

void PaletteSurface::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  p.drawImage(0, 0, paletteImage());
}
void PaletteSurface::mousePressEvent(QMouseEvent* event) { form_->paletteTouched(event->position().x(), event->position().y()); }
void PaletteSurface::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) form_->paletteTouched(event->position().x(), event->position().y());
}
void PaletteSurface::mouseDoubleClickEvent(QMouseEvent*) { form_->pressOk(); }

ColorForm::ColorForm(QWidget* parent) : CancelOnCloseDialog(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("ColorForm"));
  setFixedSize(ui::twipsToPixelsX(4785), ui::twipsToPixelsY(2445));

  OldPic = new ColourSwatch(this, [this] { SetCurCol(OldPic->colour()); }, [this] { pressOk(); });
  OldPic->setObjectName(QStringLiteral("OldPic"));
  OldPic->setGeometry(ui::twipsRect(120, 120, 975, 255));
  TestPic = new ColourSwatch(this, {}, [this] { pressOk(); });
  TestPic->setObjectName(QStringLiteral("TestPic"));
  TestPic->setGeometry(ui::twipsRect(1200, 120, 1815, 255));
  ColorPic = new PaletteSurface(this);
  ColorPic->setObjectName(QStringLiteral("ColorPic"));
  ColorPic->setGeometry(ui::twipsRect(120, 480, 2895, 1455));

  OkButt = new QPushButton(this);
  OkButt->setObjectName(QStringLiteral("OkButt"));
  OkButt->setGeometry(ui::twipsRect(120, 1995, 1215, 375));
  CancelButt = new QPushButton(this);
  CancelButt->setObjectName(QStringLiteral("CancelButt"));
  CancelButt->setGeometry(ui::twipsRect(1440, 1995, 1215, 375));
  MoreButt = new QPushButton(QStringLiteral(">"), this);
  MoreButt->setObjectName(QStringLiteral("MoreButt"));
  MoreButt->setGeometry(ui::twipsRect(2760, 1995, 255, 375));
  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  // Ends at the wide layout's right edge, so its caption is fitted to what shows.
  Label1->setGeometry(ui::twipsRect(3240, 120, 4770 - color_form::kFrameTwips - 3240, 375));
  const int sliderTops[3] = {600, 1080, 1560};
  for (int i = 0; i < 3; ++i) {
    SliderRGB[i] = new QSlider(Qt::Horizontal, this);
    SliderRGB[i]->setObjectName(QStringLiteral("SliderRGB%1").arg(i));
    SliderRGB[i]->setRange(0, 255);
    // The sliders end a margin inside the wide layout's client edge: at their designed
    // width they ran past it, since the client is the frame narrower than the window.
    SliderRGB[i]->setGeometry(ui::twipsRect(3120, sliderTops[i], 4770 - color_form::kFrameTwips - 3120 - 60, 375));
    QObject::connect(SliderRGB[i], &QSlider::valueChanged, this, [this] { slidersMoved(); });
  }
  for (QPushButton* b : {OkButt, CancelButt, MoreButt}) b->setAutoDefault(false);
  // Readable captions until the host hands over its language's (Init).
  OkButt->setText(QStringLiteral("Ok"));
  CancelButt->setText(QStringLiteral("Cancel"));
  setWindowTitle(QStringLiteral("Select a color"));
  ui::SetFittedText(Label1, QStringLiteral("Red, Green, Blue"));
  OldPic->setToolTip(QStringLiteral("Old Color"));
  TestPic->setToolTip(QStringLiteral("New Color"));
  MoreButt->setToolTip(QStringLiteral("Additional Options..."));
  setTabOrder(OkButt, CancelButt);
  setTabOrder(CancelButt, MoreButt);
  QObject::connect(OkButt, &QPushButton::clicked, this, [this] { pressOk(); });
  QObject::connect(CancelButt, &QPushButton::clicked, this, [this] { pressCancel(); });
  QObject::connect(MoreButt, &QPushButton::clicked, this, [this] { toggleMore(); });
  // Twice from ">" leaves the narrow layout with the button showing ">".
  toggleMore();
  toggleMore();
}

void ColorForm::Init(const QString& TextSS) {
  const QStringList lines = TextSS.split(QStringLiteral("\r\n"));
  const auto line = [&](int i, const std::function<void(const QString&)>& apply) {
    if (i < lines.size()) apply(lines[i]);
  };
  line(0, [this](const QString& s) { OkButt->setText(s); });
  line(1, [this](const QString& s) { CancelButt->setText(s); });
  line(2, [this](const QString& s) {
    setWindowTitle(s);
    FitWidth();
  });
  line(3, [this](const QString& s) { ui::SetFittedText(Label1, s); });
  line(4, [this](const QString& s) { OldPic->setToolTip(s); });
  line(5, [this](const QString& s) { TestPic->setToolTip(s); });
  line(6, [this](const QString& s) { MoreButt->setToolTip(s); });
}

int32_t ColorForm::newColour() const { return TestPic->colour(); }
int32_t ColorForm::oldColour() const { return OldPic->colour(); }
bool ColorForm::wide() const { return MoreButt->text() == QStringLiteral("<"); }

// The layout widths are those of the whole window; its client area is the frame
// narrower, so that in the narrow layout the sliders lie just beyond the right edge.


void ColorForm::toggleMore() {
  if (MoreButt->text() == QStringLiteral(">")) {
    MoreButt->setText(QStringLiteral("<"));
    MoreButt->resize(121, MoreButt->height());
  } else {
    MoreButt->setText(QStringLiteral(">"));
    MoreButt->resize(17, MoreButt->height());
  }
  FitWidth();
}

void ColorForm::FitWidth() {
  const bool wideLayout = wide();
  // Never so narrow that the window manager cuts the title; what lies beyond the narrow
  // layout's edge is hidden then, not half shown.
  Label1->setVisible(wideLayout);
  for (QSlider* slider : SliderRGB) slider->setVisible(wideLayout);
  const int layout = ui::twipsToPixelsX((wideLayout ? 4770 : 3210) - color_form::kFrameTwips);
  setFixedSize(std::max(layout, ui::TitleLeastWidth(*this)), ui::twipsToPixelsY(2445));
}

void ColorForm::SetCurCol(int32_t colour) {
  if (colour == -1) return;
  TestPic->setColour(colour);
  const int32_t rgb = TestPic->displayed();
  TestPic->setColour(rgb);
  settingSliders_ = true;
  SliderRGB[0]->setValue(rgb & 0xFF);
  SliderRGB[1]->setValue((rgb >> 8) & 0xFF);
  SliderRGB[2]->setValue((rgb >> 16) & 0xFF);
  settingSliders_ = false;
}

void ColorForm::slidersMoved() {
  if (settingSliders_) return;
  TestPic->setColour(ui::rgb(SliderRGB[0]->value(), SliderRGB[1]->value(), SliderRGB[2]->value()));
}

void ColorForm::paletteTouched(double x, double y) {
  const int px = static_cast<int>(roundHalfEven(x));
  const int py = static_cast<int>(roundHalfEven(y));
  if (px <= 0 || py <= 0 || px % 12 == 0 || py % 12 == 0) return;
  const QImage& img = paletteImage();
  // Beyond the picture the surface shows its own background, which is no palette colour.
  if (px >= img.width() || py >= img.height()) return;
  const QRgb c = img.pixel(px, py);
  SetCurCol(ui::rgb(qRed(c), qGreen(c), qBlue(c)));
}

void ColorForm::pressOk() {
  resultText_ = QString::number(TestPic->displayed());
  hide();
}

void ColorForm::pressCancel() {
  cancelMark_ = true;
  hide();
}

int32_t ColorForm::Run(int32_t DefCol) {
  resultText_ = QString::number(DefCol);
  cancelMark_ = false;
  SetCurCol(DefCol);
  OldPic->setColour(TestPic->colour());
  exec();
  const double v = roundHalfEven(leadingNumber(resultText_));
  if (v < -2147483648.0 || v > 2147483647.0) return DefCol;
  return static_cast<int32_t>(v);
}

}  // namespace qen::QEN_INPUT_NS
