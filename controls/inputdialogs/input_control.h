// The input dialogs control: one object on a host window that asks the user for a date
// (month calendar at the mouse cursor), a colour (palette and sliders) and, in entrafix,
// what to do with a misspelt word. The dialogs are modal: a call returns when its dialog
// has closed. Right after InputDate or InputColor the host calls GetCancel to learn
// whether the user cancelled.
//
// Shared by every instance in the program: one date dialog and one colour dialog (kept
// between calls in entrafix, rebuilt for every call in entrafold), the cancel flag and
// the remembered position of the spelling dialog. Each instance keeps its own captions.
//
// Failures reach the host as a thrown qen::controls::ControlError. Call only on the
// user-interface thread.
#pragma once

#include <QDate>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <cstdint>

#include "controls/inputdialogs/input_namespace.h"

namespace qen::QEN_INPUT_NS {

class DateForm;
class ColorForm;

class InputControl : public QWidget {
 public:
  explicit InputControl(QWidget* parent = nullptr);

  // The picked date; on cancel the start date. The start values are numbers or numeric
  // text; they are read, never written. Throws for start values beyond the 16-bit range
  // and for a result outside the years 100 to 9999.
  QDate InputDate(const QVariant& dd, const QVariant& mm, const QVariant& yy);
  // The picked colour (always plain RGB); on cancel DefCol. -1 for no default.
  int32_t InputColor(int32_t DefCol);
  // True when the last date or colour dialog was cancelled (button, Escape, close box).
  bool GetCancel() const;

#if QEN_INPUT_HAS_SPELL
  // The SpellDialogResult for a misspelt word and its suggestions (CR LF between them).
  QString InputSpell(const QString& WordSS, const QString& Suggestions);
  // Takes the three caption lists (lines separated by CR LF) and applies the colour and
  // date lists at once; the spelling list is applied to each spelling dialog. Returns "".
  QString InitTexts(const QString& DateFormSS, const QString& ColFormSS, const QString& SpellFormSS);
#endif

  // The shared dialogs while they exist (for the host's tests); null before first use.
  static DateForm* dateForm();
  static ColorForm* colorForm();
  // Drops the shared dialogs and forgets the cancel flag and the spelling position, as at
  // program start. Hosts may call it at shutdown; tests call it between cases.
  static void ResetShared();
  // Where the spelling dialog opens next (twips; 0, 0 until it has been closed once).
  static QPoint rememberedSpellPosition();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString dateTexts_, colourTexts_, spellTexts_;
};

#ifdef QEN_ENTRAFOLD
using mInput = InputControl;
#else
using mInput2008 = InputControl;
#endif

}  // namespace qen::QEN_INPUT_NS
