/*
 * Lets the user edit a UserFunctionPage through a modal dialog. RunUserFunctionPage creates the
 * form, copies the page into the controls with Load and runs the dialog. The two buttons record
 * the outcome in Confirmed, and only when that is set does Store copy the controls back. Until
 * then the caller's page is untouched, so cancelling needs no undo.
 */
#include "app/scripteditor/user_function_page.h"

#include <QPointer>

#include "app/commands/dialog_protocol.h"
#include "app/commands/user_functions.h"
#include "app/core/language_texts.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/units.h"

namespace qen {

using platform::codepage::B;
using platform::codepage::Q;

UserFunctionPageForm::UserFunctionPageForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("UserFunctionPageForm"));
  setWindowTitle(txtGet(2201, 0));
  resize(ui::twipsToPixelsX(7200), ui::twipsToPixelsY(3900));
  auto label = [this](const QString& caption, int l, int t, int w) {
    auto* lab = new ui::Label(caption, this);
    SetTwipsGeometry(lab, l, t, w, 285);
  };
  auto box = [this](const QString& name, int l, int t, int w) {
    auto* b = new ui::TextBox(this);
    b->setObjectName(name);
    SetTwipsGeometry(b, l, t, w, 330);
    return b;
  };
  label(txtGet(2201, 1), 120, 150, 1800);
  NameText = box(QStringLiteral("NameText"), 1980, 120, 5100);
  RetCheck = new ui::CheckBox(txtGet(2201, 2), this);
  RetCheck->setObjectName(QStringLiteral("RetCheck"));
  SetTwipsGeometry(RetCheck, 120, 600, 1800, 300);
  RetDescText = box(QStringLiteral("RetDescText"), 1980, 585, 5100);
  label(txtGet(2201, 3), 120, 1080, 1800);
  label(txtGet(2201, 4), 1980, 1080, 5100);
  // Three rows, 420 twips apart, at 1380, 1800 and 2220. Load and Store loop over the same three,
  // so a change in their number must be made in all of these places and in the arrays.
  for (int i = 0; i < 3; ++i) {
    ParName[static_cast<size_t>(i)] = box(QStringLiteral("ParName(%1)").arg(i), 120, 1380 + i * 420, 1800);
    ParDesc[static_cast<size_t>(i)] = box(QStringLiteral("ParDesc(%1)").arg(i), 1980, 1380 + i * 420, 5100);
  }
  OkButt = new ui::CommandButton(txtGet(3), this);
  OkButt->setObjectName(QStringLiteral("OkButt"));
  CancelButt = new ui::CommandButton(txtGet(4), this);
  CancelButt->setObjectName(QStringLiteral("CancelButt"));
  SetTwipsGeometry(OkButt, 4020, 3120, 1450, 375);
  SetTwipsGeometry(CancelButt, 5620, 3120, 1450, 375);
  // The flag is set first and does not depend on the window being shown; accept is called only for
  // a visible dialog.
  OkButt->onClick = [this] {
    Confirmed = true;
    if (isVisible()) accept();
  };
  CancelButt->onClick = [this] {
    Confirmed = false;
    if (isVisible()) reject();
  };
}

// Any retval other than 0 ticks the box. Store writes back 0 or 1, so a 5 returns as 1 after a
// confirmed edit.
void UserFunctionPageForm::Load(const UserFunctionPage& page) {
  NameText->setText(Q(page.name));
  RetCheck->setValue(page.retval != 0 ? 1 : 0);
  RetDescText->setText(Q(page.retdesc));
  for (size_t i = 0; i < 3; ++i) {
    ParName[i]->setText(Q(page.rows[i].name));
    ParDesc[i]->setText(Q(page.rows[i].description));
  }
}

// Copies without looking at Confirmed; the caller decides whether to call it. The result's
// description is kept even when RetCheck is clear.
void UserFunctionPageForm::Store(UserFunctionPage& page) const {
  page.name = B(NameText->Text());
  page.retval = RetCheck->Value() == 1 ? 1 : 0;
  page.retdesc = B(RetDescText->Text());
  for (size_t i = 0; i < 3; ++i) {
    page.rows[i].name = B(ParName[i]->Text());
    page.rows[i].description = B(ParDesc[i]->Text());
  }
}

bool RunUserFunctionPage(UserFunctionPage& page) {
  auto* form = new UserFunctionPageForm();
  form->Load(page);
  QPointer<UserFunctionPageForm> alive(form);
  platform::dialogs::RunModal(*form);
  // The form may have been destroyed while the dialog ran. Its controls can then no longer be
  // read, so this counts as not confirmed.
  if (!alive) return false;
  // The OK button is what confirms, whatever closed the window.
  const bool confirmed = form->Confirmed;
  if (confirmed) form->Store(page);
  delete form;
  return confirmed;
}

}  // namespace qen
