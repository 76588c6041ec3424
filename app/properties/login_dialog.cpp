#include "app/properties/login_dialog.h"

#include <QLineEdit>
#include <QPointer>

#include <algorithm>

#include "app/commands/commands_hosts.h"
#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/properties/properties_text.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/units.h"

namespace qen {

namespace login_dialog_detail {

constexpr int kLoginWidth = 4800;
constexpr int kLoginHeight = 2520;

}  // namespace login_dialog_detail

LoginForm::LoginForm(QWidget* parent) : ProtocolDialog(parent) {
  using namespace login_dialog_detail;
  using namespace properties_text;
  setObjectName(QStringLiteral("LoginForm"));
  setWindowTitle(txtGet(2547, 2));
  resize(ui::twipsToPixelsX(kLoginWidth), ui::twipsToPixelsY(kLoginHeight));

  static constexpr int kLabelRects[3][4] = {{240, 840, 1500, 255}, {240, 1260, 1500, 255}, {240, 180, 4320, 540}};
  for (int i = 0; i < 3; ++i) {
    lLab[i] = new ui::Label(QString(), this);
    lLab[i]->setObjectName(QStringLiteral("lLab(%1)").arg(i));
    SetTwipsGeometry(lLab[i], kLabelRects[i][0], kLabelRects[i][1], kLabelRects[i][2], kLabelRects[i][3]);
  }
  lLab[0]->setCaption(txtGet(2547, 0));
  lLab[1]->setCaption(txtGet(2547, 1));
  lLab[2]->setWordWrap(true);
  lLab[2]->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  UserCombo = new ui::ComboBox(this);
  UserCombo->setObjectName(QStringLiteral("UserCombo"));
  UserCombo->setEditable(true);
  UserCombo->setInsertPolicy(QComboBox::NoInsert);
  SetTwipsGeometry(UserCombo, 1800, 800, 2760, 315);
  PassText = new ui::TextBox(this);
  PassText->setObjectName(QStringLiteral("PassText"));
  PassText->setEchoMode(QLineEdit::Password);
  SetTwipsGeometry(PassText, 1800, 1220, 2760, 315);

  OkButt = new ui::CommandButton(txtGet(3), this);
  OkButt->setObjectName(QStringLiteral("OkButt"));
  OkButt->setAutoDefault(false);
  SetTwipsGeometry(OkButt, 1920, 1860, 1215, 375);
  CancelButt = new ui::CommandButton(txtGet(4), this);
  CancelButt->setObjectName(QStringLiteral("CancelButt"));
  CancelButt->setAutoDefault(false);
  SetTwipsGeometry(CancelButt, 3345, 1860, 1215, 375);

  OkButt->onClick = [this] { OkClick(); };
  CancelButt->onClick = [this] { CancelClick(); };
  // Enter in either box confirms as OK does.
  connect(PassText, &QLineEdit::returnPressed, this, [this] { OkClick(); });
  connect(UserCombo->lineEdit(), &QLineEdit::returnPressed, this, [this] { OkClick(); });
}

LoginForm::~LoginForm() = default;

void LoginForm::Init() {
  using namespace login_dialog_detail;
  using namespace properties_text;
  const Engine& e = Eng();
  lLab[2]->setCaption(Q(ParGet(e.HeadData.props, "login_greeting")));
  UserCombo->Clear();
  if (ParGetNum(e.HeadData.props, "login_hide_list") == 0) {
    const size_t n = std::min(e.Users.size(), static_cast<size_t>(std::max(e.userCount, 0)));
    for (size_t i = 0; i < n; ++i)
      if (e.Users[i].active == 1) UserCombo->AddItem(Q(e.Users[i].name));
  }
  UserCombo->setEditText(QString());
  PassText->setText(QString());
  // A showing that ends any other way than through OK counts as cancelled.
  SetCancelMark(QStringLiteral("1"));
}

void LoginForm::OkClick() {
  SetCancelMark(QString());
  Finish(true);
}

bool RunLoginDialog(std::string& name, std::string& password) {
  using namespace login_dialog_detail;
  using namespace properties_text;
  auto* form = new LoginForm(CHosts().mainWindow ? CHosts().mainWindow() : nullptr);
  QPointer<ProtocolDialog> guard(form);
  // Init runs on the start token; the proposed texts go in after it.
  form->SetMode(QString());
  form->Trigger();
  form->UserCombo->setEditText(Q(name));
  form->PassText->setText(Q(password));
  const int result = platform::dialogs::RunModal(*form);
  bool confirmed = false;
  if (guard) {
    form->Dismissed(result);
    if (!form->Cancelled()) {
      confirmed = true;
      name = TrimBlanks(B(form->UserCombo->currentText()));
      password = TrimBlanks(B(form->PassText->text()));
    }
  }
  delete guard.data();
  return confirmed;
}

}  // namespace qen
