/*
 * Runs a modal date picker with a month list, an editable year list and a painted month grid. Run
 * turns the caller's three values into DNow, MNow and YNow, which the controls then change.
 * Changes pass through ReDraw, which recomputes the month, pulls the day into it and repaints. The
 * grid surface reads the form's fields and hands clicks and keys back to it. pressOk copies the
 * numbers into the result texts, and Run builds the date from those texts after exec returns, so a
 * cancel leaves the caller's own values in them.
 */
#include "controls/inputdialogs/date_form.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <cmath>

#include "controls/control_error.h"
#include "controls/inputdialogs/date_rules.h"
#include "platform/ui/colour.h"
#include "platform/ui/units.h"

namespace qen::QEN_INPUT_NS {

namespace date_form {

int px(double twips) { return ui::twipsToPixelsX(twips); }
int py(double twips) { return ui::twipsToPixelsY(twips); }

// A start value: the number at the start of its text, rounded half to even.
int startValue(const QString& text) {
  // Rounding comes before the 16-bit range check: 32767.4 becomes 32767 and passes, while 32767.5
  // becomes 32768 and throws.
  const double v = roundHalfEven(leadingNumber(text));
  if (v < -32768 || v > 32767) throw controls::ControlError("Overflow");
  return static_cast<int>(v);
}

QString variantText(const QVariant& v) {
  // A missing value becomes an empty text, which wholeNumber refuses unless pressOk has replaced
  // it by then.
  if (!v.isValid() || v.isNull()) return QString();
  return v.toString();
}

// A result text read as a whole number; an empty or non-numeric text is an error.
long long wholeNumber(const QString& text) {
  // The flag tells a text without a number from one that really says 0.
  bool found = false;
  const double v = leadingNumber(text, &found);
  if (!found || text.trimmed().isEmpty()) throw controls::ControlError("Type mismatch");
  return static_cast<long long>(roundHalfEven(v));
}

// Weekday number of a date counted from the locale's first day of the week (1 = that day).
int weekdayNumber(const QDate& date, Qt::DayOfWeek first) {
  // Qt counts Monday as 1 to Sunday as 7, and adding 7 keeps the remainder from going negative.
  // With Sunday first, a Wednesday gives (3 - 7 + 7) % 7 + 1 = 4.
  return (date.dayOfWeek() - static_cast<int>(first) + 7) % 7 + 1;
}

}  // namespace date_form

CalendarSurface::CalendarSurface(DateForm* form) : QWidget(form), form_(form) {
  // The grid needs the keyboard focus, by Tab or by click, for the arrow keys and the focus frame
  // to work.
  setFocusPolicy(Qt::StrongFocus);
  // Qt no longer clears the background with this attribute, so paintEvent has to cover the whole
  // surface; its first fill does that.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CalendarSurface::paintEvent(QPaintEvent*) {
  using date_form::px;
  using date_form::py;
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  const double cw = form_->cellWidth();
  const double ch = form_->cellHeight();
  const int n = form_->monthLength_;
  const int f = form_->firstWeekday_;
  const QLocale locale;
  const QDate today = QDate::currentDate();
  const QColor text = ui::toQColor(ui::systemColourValue(ui::kSysWindowText));
  const QFontMetrics fm(font());
  // q numbers the cells below the heading row from 1. d stays 0 until q reaches the weekday number
  // of the 1st, then counts the days and stops at n + 1, which leaves the remaining cells blank.
  int q = 0;
  int d = 0;
  for (int r = 0; r <= 6; ++r) {
    for (int c = 0; c <= 6; ++c) {
      // A QRect made from two points includes both, so neighbouring cells share their border
      // pixels.
      const QRect cell(QPoint(px(c * cw), py(r * ch)), QPoint(px((c + 1) * cw), py((r + 1) * ch)));
      if (r > 0) {
        ++q;
        if (q == f) d = 1;
      }
      if (r == 0) {
        p.fillRect(cell, QColor(225, 225, 255));
        // Column c names weekday c + 1 counted from the locale's first day of the week.
        const int qtDay = (static_cast<int>(locale.firstDayOfWeek()) - 1 + c) % 7 + 1;
        p.setPen(QColor(200, 200, 200));
        p.drawRect(cell);
        p.setPen(text);
        p.drawText(QPointF(px(c * cw + 40), py(r * ch + 50) + fm.ascent()), locale.dayName(qtDay, QLocale::ShortFormat));
        continue;
      }
      QColor colour(255, 255, 215);
      // The chosen day's red wins over today's yellow. ReDraw keeps DNow within a month that has
      // days, so the blank cells, where d is 0 or n + 1, do not match it.
      if (d == form_->DNow) {
        colour = QColor(255, 100, 100);
      } else {
        if (d < 1 || d > n) colour = Qt::white;
        if (d == today.day() && form_->MNow == today.month() && form_->YNow == today.year()) colour = QColor(255, 255, 0);
      }
      p.fillRect(cell, colour);
      p.setPen(QColor(200, 200, 200));
      p.drawRect(cell);
      if (d >= 1 && d <= n) {
        p.setPen(text);
        p.drawText(QPointF(px(c * cw + 20), py(r * ch + 50) + fm.ascent()), QStringLiteral(" %1").arg(d));
        ++d;
      }
    }
  }
  if (form_->focusFrame_) {
    p.setPen(Qt::black);
    // The 20 twips taken off are the same as in cellWidth and cellHeight, so the frame ends where
    // the last column and row end.
    p.drawRect(QRect(QPoint(0, 0), QPoint(px(width() * 15.0 - 20), py(height() * 15.0 - 20))));
  }
}


void CalendarSurface::mousePressEvent(QMouseEvent* event) {
  const QPointF pos = event->position();
  // The form works in twips, as its cell sizes do, so the pixel position is converted first. No
  // button is checked: a press of any button picks a day.
  form_->calendarClicked(ui::pixelsToTwipsX(static_cast<int>(std::floor(pos.x()))),
                         ui::pixelsToTwipsY(static_cast<int>(std::floor(pos.y()))));
}
// Qt delivers the first press before the double click, so the day under the pointer is already
// chosen when this accepts it.
void CalendarSurface::mouseDoubleClickEvent(QMouseEvent*) { form_->pressOk(); }
void CalendarSurface::keyReleaseEvent(QKeyEvent* event) { form_->calendarKeyReleased(event->key()); }
void CalendarSurface::focusInEvent(QFocusEvent*) { form_->ReDraw(true); }
void CalendarSurface::focusOutEvent(QFocusEvent*) { form_->ReDraw(false); }

DateForm::DateForm(QWidget* parent) : CancelOnCloseDialog(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("DateForm"));
  setFixedSize(ui::twipsToPixelsX(3945), ui::twipsToPixelsY(3030));

  MCombo = new QComboBox(this);
  MCombo->setObjectName(QStringLiteral("MCombo"));
  MCombo->setGeometry(ui::twipsRect(120, 120, 2415, 315));
  const QLocale locale;
  for (int m = 1; m <= 12; ++m) MCombo->addItem(locale.monthName(m, QLocale::LongFormat));

  YCombo = new QComboBox(this);
  YCombo->setObjectName(QStringLiteral("YCombo"));
  YCombo->setEditable(true);
  // A typed year is used but not added to the list.
  YCombo->setInsertPolicy(QComboBox::NoInsert);
  YCombo->setGeometry(ui::twipsRect(2640, 120, 1230, 315));
#ifdef QEN_ENTRAFOLD
  for (int y = 1980; y <= 2020; ++y) YCombo->addItem(QString::number(y));
#else
  const int last = QDate::currentDate().year() + 20;
  // The list only offers years; yearTextChanged also accepts typed ones from 0 to 3000.
  for (int y = 1900; y <= last; ++y) YCombo->addItem(QString::number(y));
#endif

  DatePic = new CalendarSurface(this);
  DatePic->setObjectName(QStringLiteral("DatePic"));
  DatePic->setGeometry(ui::twipsRect(120, 480, 3735, 2055));

  OkButt = new QPushButton(this);
  OkButt->setObjectName(QStringLiteral("OkButt"));
  OkButt->setGeometry(ui::twipsRect(1320, 2640, 1215, 300));
  // A push button in a dialog is auto-default unless told otherwise, and Enter could then click
  // it. Here eventFilter decides what Enter does.
  OkButt->setAutoDefault(false);
  CancelButt = new QPushButton(this);
  CancelButt->setObjectName(QStringLiteral("CancelButt"));
  CancelButt->setGeometry(ui::twipsRect(2640, 2640, 1215, 300));
  CancelButt->setAutoDefault(false);
  // Readable captions until the host hands over its language's (Init).
  OkButt->setText(QStringLiteral("Ok"));
  CancelButt->setText(QStringLiteral("Cancel"));
  setWindowTitle(QStringLiteral("Select a date"));
  setTabOrder(MCombo, YCombo);
  setTabOrder(YCombo, DatePic);
  setTabOrder(DatePic, OkButt);
  setTabOrder(OkButt, CancelButt);

  // Connected only after the lists are filled and DatePic exists. A combo box makes its first item
  // current by itself, which would otherwise call ReDraw while DatePic is still null.
  QObject::connect(MCombo, &QComboBox::currentIndexChanged, this, [this](int index) { monthChosen(index); });
  QObject::connect(YCombo, &QComboBox::editTextChanged, this, [this](const QString& t) { yearTextChanged(t); });
  QObject::connect(OkButt, &QPushButton::clicked, this, [this] { pressOk(); });
  QObject::connect(CancelButt, &QPushButton::clicked, this, [this] { pressCancel(); });
  MCombo->installEventFilter(this);
  YCombo->installEventFilter(this);
  // In an editable combo box the keys go to the inner line edit, so it needs the filter too.
  if (YCombo->lineEdit()) YCombo->lineEdit()->installEventFilter(this);
  DatePic->installEventFilter(this);
}

void DateForm::Init(const QString& TextSS) {
  const QStringList lines = TextSS.split(QStringLiteral("\r\n"));
  // Lines are taken by position: OK, Cancel, title. A missing line keeps the present caption, and
  // further lines are ignored.
  if (lines.size() > 0) OkButt->setText(lines[0]);
  if (lines.size() > 1) CancelButt->setText(lines[1]);
  if (lines.size() > 2) setWindowTitle(lines[2]);
}

// In twips: at 15 to a pixel the 3735 wide surface gives (3735 - 20) / 7, about 530.7 for each
// column.
double DateForm::cellWidth() const { return (ui::pixelsToTwipsX(DatePic->width()) - 20) / 7.0; }
double DateForm::cellHeight() const { return (ui::pixelsToTwipsY(DatePic->height()) - 20) / 7.0; }

void DateForm::computeMonth() {
  // Day 12 exists in every month, so this fails only when the year and month themselves give no
  // date. The length is then 0, which leaves the grid without days and makes dayAt return 0.
  const auto start = buildDate(YNow, MNow, 12);
  if (!start) {
    monthLength_ = 0;
    firstWeekday_ = 1;
    return;
  }
  // Day 0 of the following month stands for the last day of this one, and December asks for month
  // 13; both rely on buildDate carrying such values over. For February 2024 it gives the 29th.
  const auto last = buildDate(start->year(), start->month() + 1, 0);
  monthLength_ = last ? last->day() : start->daysInMonth();
  const auto first = buildDate(YNow, MNow, 1);
  firstWeekday_ = first ? date_form::weekdayNumber(*first, QLocale().firstDayOfWeek()) : 1;
}

void DateForm::ReDraw(bool Focus) {
  // The length must be known before the day is limited to it. Going from 31 January to February
  // makes DNow 28 or 29, and the 31 is not restored on the way back.
  computeMonth();
  if (DNow < 1) DNow = 1;
  if (monthLength_ > 0 && DNow > monthLength_) DNow = monthLength_;
  focusFrame_ = Focus;
  DatePic->update();
}

int DateForm::dayAt(double x, double y) const {
  const int column = static_cast<int>(std::floor(x / cellWidth()));
  const int row = static_cast<int>(std::floor(y / cellHeight()));
  // Reverses the painting order. If the 1st has weekday number 4, it lies in row 1, column 3: 7 +
  // 3 - 5 - 4 = 1. In the heading row the result is at most 6 - 5 - 1 = 0, so a click there picks
  // nothing.
  const int day = 7 * row + column - 5 - firstWeekday_;
  return (day > 0 && day <= monthLength_) ? day : 0;
}

void DateForm::calendarClicked(double x, double y) {
  const int day = dayAt(x, y);
  if (day == 0) return;
  DNow = day;
  ReDraw(false);
}

void DateForm::calendarKeyReleased(int key) {
  switch (key) {
    case Qt::Key_Left: DNow -= 1; break;
    case Qt::Key_Up: DNow -= 7; break;
    case Qt::Key_Right: DNow += 1; break;
    case Qt::Key_Down: DNow += 7; break;
    default: break;
  }
  // ReDraw limits the moved day, so the arrows stay within the month: Down from the 30th of a
  // 31-day month stops at the 31st, and Up from the 3rd at the 1st.
  ReDraw(true);
}

void DateForm::monthChosen(int index) {
  // Index -1 means that no month is selected, as when Run starts with month 0.
  if (index < 0) return;
  MNow = index + 1;
  ReDraw(false);
}

void DateForm::yearTextChanged(const QString& text) {
  if (settingYear_) return;
  const double number = std::trunc(leadingNumber(text));
  // Limited while still a double, so that a huge typed number cannot overflow the int.
  const int year = static_cast<int>(std::clamp(number, 0.0, 3000.0));
  YNow = year;
  // The field is rewritten only if its number changed: 5000 becomes 3000 and 1999.5 becomes 1999.
  // The flag stops the signal from setEditText from entering this method again.
  if (leadingNumber(text) != year) {
    settingYear_ = true;
    YCombo->setEditText(QString::number(year));
    settingYear_ = false;
  }
  ReDraw(false);
}

void DateForm::pressOk() {
  dayText_ = QString::number(DNow);
  monthText_ = QString::number(MNow);
  yearText_ = QString::number(YNow);
  cancelMark_ = false;
  hide();
}

void DateForm::pressCancel() {
  // The result texts stay as they were, so Run builds its date from the values it was given.
  cancelMark_ = true;
  hide();
}

void DateForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  MCombo->setFocus();
}

bool DateForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Return is the main key and Enter the one on the number pad. Returning true consumes the key,
    // so the control itself does not see it.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
        (watched == MCombo || watched == YCombo || watched == YCombo->lineEdit() || watched == DatePic)) {
      pressOk();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

QDate DateForm::Run(const QVariant& dd, const QVariant& mm, const QVariant& yy) {
  dayText_ = date_form::variantText(dd);
  monthText_ = date_form::variantText(mm);
  yearText_ = date_form::variantText(yy);
  DNow = date_form::startValue(dayText_);
  MNow = date_form::startValue(monthText_);
  YNow = date_form::startValue(yearText_);

  if (MNow >= 0 && MNow <= 12) {
    const int month = MNow;
    YCombo->setEditText(QString::number(YNow));
    // Called directly because setEditText sends no signal when the text is unchanged, and the year
    // must still be limited and the month recomputed.
    yearTextChanged(YCombo->currentText());
    MCombo->setCurrentIndex(month - 1);
    // For month 0 the index is -1, which monthChosen ignores, and an unchanged index sends no
    // signal, so MNow is set here in either case.
    MNow = month;
  } else {
    // No month of the list matches: start at today.
    const QDate today = QDate::currentDate();
    // Only the shown date moves to today; the result texts keep the caller's values until OK is
    // pressed.
    DNow = today.day();
    MNow = today.month();
    YNow = today.year();
    MCombo->setCurrentIndex(MNow - 1);
    YCombo->setEditText(QString::number(YNow));
    yearTextChanged(YCombo->currentText());
  }
  cancelMark_ = false;
  ReDraw(false);
  // Blocks until pressOk or pressCancel hides the dialog, which ends its event loop.
  exec();

  // After a cancel these texts are the caller's own, so an empty or non-numeric one throws here.
  const auto date = buildDate(date_form::wholeNumber(yearText_), date_form::wholeNumber(monthText_),
                              date_form::wholeNumber(dayText_));
  if (!date) throw controls::ControlError("Invalid procedure call or argument");
  return *date;
}

}  // namespace qen::QEN_INPUT_NS
