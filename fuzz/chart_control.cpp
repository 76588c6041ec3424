// Fuzz target: arbitrary bytes as a chart control's property string. The string is read
// key by key, its font and number specs are read and rewritten for the engine, the number
// format dialog parses it, and a small chart is transferred and drawn. Whatever the text
// says, this must end without crashing or reading outside its buffers.
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdlib>

#include "plotvane/chart_control.h"
#include "plotvane/chart_dialogs.h"
#include "plotvane/chart_props.h"

namespace chart_control_fuzz {

void EnsureApp() {
  static int argc = 1;
  static char name[] = "chart_control";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QApplication(argc, argv);
  }
}

}  // namespace chart_control_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qen::plotvane;
  chart_control_fuzz::EnsureApp();
  const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  static Xq_ChartCtl* ctl = new Xq_ChartCtl;
  ctl->SetProperties(text);
  const QString props = ctl->GetProperties();
  for (const char* key : {"type", "axisx_vfont", "axisy_step", "text_limit", "data_limit_n", "ser0_text"}) {
    const QString v = PicParGet(props, QLatin1String(key));
    SpecGet(v, QStringLiteral("size"));
    NumVal(v);
  }
  QString copy = props;
  PicParSet(copy, QStringLiteral("leg"), QStringLiteral("0"));
  NFForm form;
  form.Init(text);
  NumVal(text);
  SafeMid(text, 2, 5);
  try {
    ctl->WkqSerSetN(2, 4);
    for (int i = 0; i < 4; ++i) ctl->WkqValAdd(text.left(8), QString::number(i % 3), {double(i), double(3 - i)});
    ctl->WkqDataToDll(static_cast<int16_t>(size % 3) - 1, size % 2 == 0);
  } catch (const ChartError&) {
  }
  QImage image(120, 90, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  ctl->Render(&painter, 0, 0, 120, 90);
  ctl->TestRender(text, &painter, 0, 0, 120, 90, 2, 3, 0);
  return 0;
}
