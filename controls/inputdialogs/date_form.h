// DateForm: the month-calendar dialog behind InputDate. A month list, a year field and
// a 7 × 7 calendar (weekday names in the top row). The window is kept between calls, so
// its year list and last state carry over; every way of closing it except OK sets the
// cancel mark.
#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <QVariant>

#include "controls/inputdialogs/cancel_on_close_dialog.h"
#include "controls/inputdialogs/input_namespace.h"

class QComboBox;
class QPushButton;

namespace qen::QEN_INPUT_NS {

class DateForm;

// The calendar surface: draws the shown month from the dialog's state in twips.
class CalendarSurface : public QWidget {
 public:
  explicit CalendarSurface(DateForm* form);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  DateForm* form_;
};

class DateForm : public CancelOnCloseDialog {
 public:
  explicit DateForm(QWidget* parent = nullptr);

  // Applies the date caption list: line 0 OK, line 1 Cancel, line 2 the window title.
  // Lines beyond those are ignored; a missing line keeps the caption shown now.
  void Init(const QString& TextSS);

  // Runs the dialog for a start day, month and year (numbers or numeric text) and
  // returns the picked date, or the start date on cancel. Throws ControlError for start
  // values beyond the 16-bit range (before anything is shown) and for a result that is
  // no date of the years 100 to 9999.
  QDate Run(const QVariant& dd, const QVariant& mm, const QVariant& yy);

  void ReDraw(bool Focus);
  bool cancelMark() const { return cancelMark_; }

  // Dialog state: selected day, shown month and year.
  int DNow = 1;
  int MNow = 1;
  int YNow = 2000;

  // Shown month: its length and the weekday number of its first day (1 = the locale's
  // first day of the week). Worked out by every redraw.
  int monthLength() const { return monthLength_; }
  int firstWeekday() const { return firstWeekday_; }

  // The day a calendar point (twips of the calendar) selects: 0 when none.
  int dayAt(double x, double y) const;
  // The calendar's cell size in twips.
  double cellWidth() const;
  double cellHeight() const;

  void pressOk();
  void pressCancel();
  void calendarClicked(double x, double y);
  void calendarKeyReleased(int key);

  QComboBox* MCombo = nullptr;
  QComboBox* YCombo = nullptr;
  CalendarSurface* DatePic = nullptr;
  QPushButton* OkButt = nullptr;
  QPushButton* CancelButt = nullptr;

 protected:
  // The close box cancels; the window stays for the next call.
  void CancelPressed() override { pressCancel(); }
  void ClosingDown() override { cancelMark_ = true; }
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void monthChosen(int index);
  void yearTextChanged(const QString& text);
  void computeMonth();

  QString dayText_, monthText_, yearText_;
  bool cancelMark_ = false;
  bool settingYear_ = false;
  bool focusFrame_ = false;
  int monthLength_ = 31;
  int firstWeekday_ = 1;
  friend class CalendarSurface;
};

}  // namespace qen::QEN_INPUT_NS
