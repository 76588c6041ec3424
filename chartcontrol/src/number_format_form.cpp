// The number format dialog and the font picker.
#include <QApplication>
#include <QCloseEvent>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStringList>

#include "plotvane/chart_dialogs.h"
#include "plotvane/chart_props.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/units.h"

namespace qen::plotvane {

namespace number_format_form {

// Lines up the middle of the widget with the middle of the screen area left free by task bars. It
// reads the widget's current size, so the size must be fixed before the call; without a primary
// screen the widget stays where it is.
void CentreOnScreen(QWidget* w) {
  if (QScreen* s = QGuiApplication::primaryScreen()) w->move(s->availableGeometry().center() - w->rect().center());
}

}  // namespace number_format_form

// Builds the whole form by hand in twips, 15 to the pixel, so 5070 by 2730 becomes 338 by 182
// pixels. Init must follow to load a format.
NFForm::NFForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("NFForm"));
  setWindowTitle(QStringLiteral("Number Format"));
  setFixedSize(5070 / 15, 2730 / 15);
  auto label = [&](const char* text, int top) {
    auto* l = new QLabel(QString::fromLatin1(text), this);
    // The caption sits 30 twips below the row's top, so one `top` value serves a whole row.
    l->setGeometry(ui::twipsRect(120, top + 30, 2280, 255));
  };
  // Each slider shows its value beside it: a position alone does not say how many digits.
  auto slider = [&](const char* name, const char* valueName, int top) {
    auto* s = new QSlider(Qt::Horizontal, this);
    s->setObjectName(QLatin1String(name));
    // QSlider clamps to this range: a stored length of 9 shows as 6, and Accept then writes 6.
    s->setRange(0, 6);
    s->setTickPosition(QSlider::TicksBelow);
    s->setPageStep(1);
    s->setGeometry(ui::twipsRect(2400, top, 1260, 315));
    auto* value = new QLabel(this);
    value->setObjectName(QLatin1String(valueName));
    value->setAlignment(Qt::AlignCenter);
    value->setGeometry(ui::twipsRect(3660, top, 360, 315));
    connect(s, &QSlider::valueChanged, value, [value](int v) { value->setNum(v); });
    // valueChanged fires only on a change, so the starting 0 has to be written here.
    value->setNum(s->value());
    return s;
  };
  auto field = [&](const char* name, int left, int top, int width) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(ui::twipsRect(left, top, width, 315));
    return e;
  };
  label("Group Len/Separator:", 120);
  gLen_ = slider("GLenSlider", "GLenValue", 120);
  gSep_ = field("GSepText", 4080, 120, 840);
  label("Decimal Len/Separator:", 540);
  dLen_ = slider("DLenSlider", "DLenValue", 540);
  dSep_ = field("DSepText", 4080, 540, 840);
  label("Text before number:", 960);
  start_ = field("StartText", 2400, 960, 2520);
  label("Text after number:", 1380);
  end_ = field("EndText", 2400, 1380, 2520);
  // Set after the sliders are connected, so the value labels follow. These lengths remain when the
  // format given to Init does not name them.
  gLen_->setValue(1);
  dLen_->setValue(5);
  auto* ok = new QPushButton(QStringLiteral("Ok"), this);
  ok->setObjectName(QStringLiteral("OkButt"));
  ok->setGeometry(ui::twipsRect(2400, 2160, 1200, 375));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("CancelButt"));
  cancel->setGeometry(ui::twipsRect(3720, 2160, 1200, 375));
  connect(ok, &QPushButton::clicked, this, [this] { Accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });  // Escape rejects too
  number_format_form::CentreOnScreen(this);
}

// Spreads a format over the widgets, taking names in any letter case. "Start*$*DecLen*2" fills the
// prefix and moves the decimal slider to 2; unknown names are passed over, and a repeated name
// takes its last value.
void NFForm::Init(const QString& format) {
  const QStringList fields = format.split(QLatin1Char('*'));
  // Pairs of name and value; a last name without a value is skipped.
  for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
    const QString name = fields[i].toLower();
    const QString& value = fields[i + 1];
    if (name == QLatin1String("start"))
      start_->setText(value);
    else if (name == QLatin1String("end"))
      end_->setText(value);
    else if (name == QLatin1String("groupsymb"))
      gSep_->setText(value);
    else if (name == QLatin1String("decsymb"))
      dSep_->setText(value);
    else if (name == QLatin1String("grouplen"))
      gLen_->setValue(NumInt(value));
    else if (name == QLatin1String("declen"))
      dLen_->setValue(NumInt(value));
  }
  // Held until Accept replaces it, so cancelling leaves the caller's text exactly as it came.
  result_ = format;
}

void NFForm::Accept() {
  // '*' separates the fields and has no escape: typed stars would break the pairing.
  auto clean = [](QString t) { return t.remove(QLatin1Char('*')).remove(kChartSep); };
  // All six pairs are written, even empty ones, with the exact letter case the engine matches.
  // kChartSep is stripped too, because the format is stored as one value inside the property
  // string that it divides.
  result_ = QStringLiteral("Start*") + clean(start_->text()) + QStringLiteral("*End*") + clean(end_->text()) +
            QStringLiteral("*GroupLen*") + QString::number(gLen_->value()) + QStringLiteral("*GroupSymb*") +
            clean(gSep_->text()) + QStringLiteral("*DecLen*") + QString::number(dLen_->value()) +
            QStringLiteral("*DecSymb*") + clean(dSep_->text());
  accept();
}

// Closing the window takes the same path as Cancel: the event is ignored and reject() ends the
// dialog, leaving result_ untouched.
void NFForm::closeEvent(QCloseEvent* event) {
  event->ignore();
  reject();
}

// The outcome of RunModal needs no check, since the form's result changes only through Accept.
QString EditNumberFormat(const QString& format) {
  NFForm form(QApplication::activeWindow());
  form.Init(format);
  platform::dialogs::RunModal(form);
  return form.GetFS();
}

// Cancelling returns the incoming spec unchanged; accepting writes a new one with Charset 204,
// which ScaledFont replaces when its CharsetI is 0 or more.
QString PickFontSpec(const QString& settingText) {
  QFont font;
  const QString face = SpecGet(settingText, QStringLiteral("name"));
  if (!face.isEmpty()) font.setFamily(face);
  // Unusable values leave the dialog's defaults in place.
  bool ok = false;
  const float size = SpecGet(settingText, QStringLiteral("size")).toFloat(&ok);
  if (ok && size > 0) font.setPointSizeF(size);
  // Reads a word or a number, where non-zero means true. For other text, such as an empty field,
  // `known` turns false and the caller leaves the font's own setting alone.
  auto flag = [](const QString& t, bool* known) {
    *known = true;
    if (t == QLatin1String("true")) return true;
    if (t == QLatin1String("false")) return false;
    bool num = false;
    const double v = t.toDouble(&num);
    *known = num;
    return num && v != 0;
  };
  bool known = false;
  const bool bold = flag(SpecGet(settingText, QStringLiteral("bold")), &known);
  if (known) font.setBold(bold);
  const bool italic = flag(SpecGet(settingText, QStringLiteral("italic")), &known);
  if (known) font.setItalic(italic);
  QFontDialog dialog(font, QApplication::activeWindow());
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  if (platform::dialogs::RunModal(dialog) != QDialog::Accepted) return settingText;
  const QFont chosen = dialog.selectedFont();
  // Printed with a decimal point in any locale, as toFloat above expects: 10.5 gives "10.5" and 12
  // gives "12".
  const QString sizeText = QString::number(static_cast<float>(chosen.pointSizeF()));
  return QStringLiteral("Name*") + chosen.family() + QStringLiteral("*Size*") + sizeText + QStringLiteral("*Bold*") +
         (chosen.bold() ? QStringLiteral("True") : QStringLiteral("False")) + QStringLiteral("*Italic*") +
         (chosen.italic() ? QStringLiteral("True") : QStringLiteral("False")) + QStringLiteral("*Charset*204");
}

}  // namespace qen::plotvane
