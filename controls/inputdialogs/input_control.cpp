/*
 * Gives the host its blocking calls for a date, a colour or a spelling decision. The date and
 * colour calls fetch a shared dialog, created on first use, place it at the cursor, run it and
 * copy its cancel mark into the shared state, where GetCancel reads it. The spelling call builds a
 * new form each time and carries only its position over to the next. The shared state has no
 * locking.
 */
#include "controls/inputdialogs/input_control.h"

#include <QCoreApplication>
#include <QPainter>

#include <memory>

#include "controls/inputdialogs/color_form.h"
#include "controls/inputdialogs/date_form.h"
#include "controls/inputdialogs/placement.h"
#include "platform/ui/colour.h"
#include "platform/ui/units.h"
#if QEN_INPUT_HAS_SPELL
#include "controls/inputdialogs/spell_form.h"
#endif

namespace qen::QEN_INPUT_NS {

namespace input_control {

// State shared by every instance of the control in the program.
struct Shared {
  DateForm* date = nullptr;
  ColorForm* colour = nullptr;
  // A copy of the dialog's mark, because the dialog itself may be deleted by the time the host
  // asks.
  bool cancel = false;
  QPoint spellPosition;  // twips
};

Shared& shared() {
  static Shared s;
  return s;
}

// Clearing the pointers lets this run again, as when ResetShared is followed by the exit routine,
// and makes the next call build new dialogs.
void destroyDialogs() {
  Shared& s = shared();
  delete s.date;
  delete s.colour;
  s.date = nullptr;
  s.colour = nullptr;
}

// The dialogs outlive every host window; they go before the application object does.
void registerCleanup() {
  // Without this flag a build that recreates its dialogs on every call would add another exit
  // routine each time.
  static bool registered = false;
  if (!registered) {
    registered = true;
    qAddPostRoutine(&destroyDialogs);
  }
}

DateForm& dateDialog() {
  Shared& s = shared();
  if (!s.date) {
    registerCleanup();
    s.date = new DateForm;
  }
  return *s.date;
}

ColorForm& colourDialog() {
  Shared& s = shared();
  if (!s.colour) {
    registerCleanup();
    s.colour = new ColorForm;
  }
  return *s.colour;
}

// The older build starts every call from a fresh dialog.
void endOfCall(bool date) {
#ifdef QEN_ENTRAFOLD
  Shared& s = shared();
  if (date) {
    delete s.date;
    s.date = nullptr;
  } else {
    delete s.colour;
    s.colour = nullptr;
  }
#else
  (void)date;
#endif
}

}  // namespace input_control

InputControl::InputControl(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("mInput"));
  resize(ui::twipsToPixelsX(2235), ui::twipsToPixelsY(990));
}

void InputControl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ui::toQColor(0x0080FFFF));
  p.setPen(ui::toQColor(0x000000FF));
  const QRect label(ui::twipsToPixelsX(120), ui::twipsToPixelsY(120), ui::twipsToPixelsX(1695), ui::twipsToPixelsY(255));
  p.drawText(label, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("mInput Control"));
}

DateForm* InputControl::dateForm() { return input_control::shared().date; }
ColorForm* InputControl::colorForm() { return input_control::shared().colour; }
QPoint InputControl::rememberedSpellPosition() { return input_control::shared().spellPosition; }

void InputControl::ResetShared() {
  input_control::destroyDialogs();
  input_control::shared().cancel = false;
  input_control::shared().spellPosition = QPoint();
}

bool InputControl::GetCancel() const { return input_control::shared().cancel; }

QDate InputControl::InputDate(const QVariant& dd, const QVariant& mm, const QVariant& yy) {
  DateForm& form = input_control::dateDialog();
  moveToTwips(form, cursorPlacement(cursorTwips(), windowTwips(form), screenTwips(), false));
  // The destructor runs on return and on a throw alike, after the cancel mark has been read. It
  // may delete the dialog, so form must not be used beyond that point.
  struct EndOfCall {
    ~EndOfCall() { input_control::endOfCall(true); }
  } end;
  try {
    const QDate date = form.Run(dd, mm, yy);
    input_control::shared().cancel = form.cancelMark();
    return date;
  } catch (...) {
    // An exception can leave the dialog on screen, so it is hidden before the host gets the error.
    if (form.isVisible()) form.hide();
    input_control::shared().cancel = form.cancelMark();
    throw;
  }
}

int32_t InputControl::InputColor(int32_t DefCol) {
  ColorForm& form = input_control::colourDialog();
  moveToTwips(form, cursorPlacement(cursorTwips(), windowTwips(form), screenTwips(), true));
  const int32_t colour = form.Run(DefCol);
  // Read the mark before endOfCall, which may delete the form.
  input_control::shared().cancel = form.cancelMark();
  input_control::endOfCall(false);
  return colour;
}

#if QEN_INPUT_HAS_SPELL
// Creates the two shared dialogs if needed, as their captions are set at once. The spelling
// captions wait in this instance until InputSpell builds a form.
QString InputControl::InitTexts(const QString& DateFormSS, const QString& ColFormSS, const QString& SpellFormSS) {
  dateTexts_ = DateFormSS;
  colourTexts_ = ColFormSS;
  spellTexts_ = SpellFormSS;
  input_control::colourDialog().Init(ColFormSS);
  input_control::dateDialog().Init(DateFormSS);
  return QString();
}

QString InputControl::InputSpell(const QString& WordSS, const QString& Suggestions) {
  auto form = std::make_unique<SpellForm>();
  // Splitting an empty text still yields one empty line, which Init would put into the first
  // label; the check keeps the built-in captions.
  if (!spellTexts_.isEmpty()) form->Init(spellTexts_);
  form->Fill(WordSS, Suggestions);
  const QPoint remembered = input_control::shared().spellPosition;
  // A 0 in either coordinate means no remembered position, and the dialog is centred.
  if (remembered.x() != 0 && remembered.y() != 0)
    moveToTwips(*form, remembered);
  else
    moveToTwips(*form, centredPlacement(windowTwips(*form), screenTwips()));
  const QString result = form->Run();
  // Must come before the form goes out of scope at the end of this call.
  input_control::shared().spellPosition = windowPositionTwips(*form);
  return result;
}
#endif

}  // namespace qen::QEN_INPUT_NS
