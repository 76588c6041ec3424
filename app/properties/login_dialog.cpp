/*
 * Builds and runs the modal login dialog with its painted side band and padlock. RunLoginDialog
 * creates the form, triggers its start so that Init fills the user list, puts the proposed texts
 * into the emptied boxes and then waits in the modal loop. The outcome travels through the cancel
 * mark: Init sets it, OkClick clears it, and RunLoginDialog takes the typed texts over once it
 * finds the mark cleared. Positions are given in twips and turned into pixels as the controls are
 * placed.
 */
#include "app/properties/login_dialog.h"

#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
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

// The controls right of the band end at 5760 twips, as in 1200 + 1680 + 2880 for the two boxes,
// which leaves a margin of 240. Their positions are absolute, so a new width means moving them
// too.
constexpr int kLoginWidth = 6000;
constexpr int kLoginHeight = 2520;
// Everything beside the picture band stands this far to the right.
constexpr int kBand = 1200;

// The band: a deep blue shading to a lighter one, with faint diagonal lines.
class LoginBand : public QWidget {
 public:
  explicit LoginBand(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0, QColor(34, 66, 124));
    shade.setColorAt(1, QColor(88, 132, 196));
    p.fillRect(rect(), shade);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 28), 6));
    // Each line climbs at 45 degrees from the bottom edge to the top. Starting one height left of
    // the widget lets the lines cover the upper left corner as well.
    for (int x = -height(); x < width(); x += 22) p.drawLine(x, height(), x + height(), 0);
  }
};

// A padlock: the shackle above a rounded body with a keyhole.
class LoginPadlock : public QWidget {
 public:
  explicit LoginPadlock(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    const QRectF body(w * 0.14, h * 0.44, w * 0.72, h * 0.52);
    p.setPen(QPen(QColor(236, 240, 246), w * 0.1, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, so this is the upper half circle. Its ends
    // lie at 0.08 + 0.6 / 2 = 0.38 of the height, where the two straight legs take over; they run
    // to 0.46, below the body's top at 0.44, and the body painted later covers their ends.
    p.drawArc(QRectF(w * 0.28, h * 0.08, w * 0.44, h * 0.6), 0, 180 * 16);
    p.drawLine(QPointF(w * 0.28, h * 0.38), QPointF(w * 0.28, h * 0.46));
    p.drawLine(QPointF(w * 0.72, h * 0.38), QPointF(w * 0.72, h * 0.46));
    QLinearGradient metal(body.topLeft(), body.bottomRight());
    metal.setColorAt(0, QColor(255, 214, 102));
    metal.setColorAt(1, QColor(214, 150, 40));
    p.setPen(QPen(QColor(150, 100, 20), 1.5));
    p.setBrush(metal);
    p.drawRoundedRect(body, w * 0.08, w * 0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 48, 12));
    p.drawEllipse(QPointF(w * 0.5, body.top() + body.height() * 0.4), w * 0.07, w * 0.07);
    p.drawRect(QRectF(w * 0.47, body.top() + body.height() * 0.4, w * 0.06, body.height() * 0.35));
  }
};

}  // namespace login_dialog_detail

LoginForm::LoginForm(QWidget* parent) : ProtocolDialog(parent) {
  using namespace login_dialog_detail;
  using namespace properties_text;
  setObjectName(QStringLiteral("LoginForm"));
  setWindowTitle(txtGet(2547, 2));
  resize(ui::twipsToPixelsX(kLoginWidth), ui::twipsToPixelsY(kLoginHeight));
  LogPic = new LoginBand(this);
  LogPic->setObjectName(QStringLiteral("LogPic"));
  SetTwipsGeometry(LogPic, 0, 0, kBand - 120, kLoginHeight);
  LogIcoPic = new LoginPadlock(LogPic);
  LogIcoPic->setObjectName(QStringLiteral("LogIcoPic"));
  SetTwipsGeometry(LogIcoPic, 210, 240, 660, 660);

  // Left, top, width and height in twips: 0 and 1 stand beside the two input boxes, 2 is the
  // greeting above them.
  static constexpr int kLabelRects[3][4] = {
      {kBand + 120, 840, 1500, 255}, {kBand + 120, 1260, 1500, 255}, {kBand + 120, 180, 4440, 540}};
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
  // Editable, so that a name missing from the list can still be typed. NoInsert keeps Enter from
  // adding the typed text to the list.
  UserCombo->setEditable(true);
  UserCombo->setInsertPolicy(QComboBox::NoInsert);
  SetTwipsGeometry(UserCombo, kBand + 1680, 800, 2880, 315);
  PassText = new ui::TextBox(this);
  PassText->setObjectName(QStringLiteral("PassText"));
  PassText->setEchoMode(QLineEdit::Password);
  SetTwipsGeometry(PassText, kBand + 1680, 1220, 2880, 315);

  OkButt = new ui::CommandButton(txtGet(3), this);
  OkButt->setObjectName(QStringLiteral("OkButt"));
  OkButt->setAutoDefault(false);
  SetTwipsGeometry(OkButt, kBand + 1920, 1860, 1215, 375);
  CancelButt = new ui::CommandButton(txtGet(4), this);
  CancelButt->setObjectName(QStringLiteral("CancelButt"));
  CancelButt->setAutoDefault(false);
  SetTwipsGeometry(CancelButt, kBand + 3345, 1860, 1215, 375);

  OkButt->onClick = [this] { OkClick(); };
  CancelButt->onClick = [this] { CancelClick(); };
  // Enter in either box confirms as OK does.
  connect(PassText, &QLineEdit::returnPressed, this, [this] { OkClick(); });
  // lineEdit() is null for a combo box that is not editable, so setEditable has to come before
  // this.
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
    // A negative count is raised to 0 before the cast, since -1 would become a huge size_t. The
    // smaller number wins: a count of 5 with 3 entries reads 3.
    const size_t n = std::min(e.Users.size(), static_cast<size_t>(std::max(e.userCount, 0)));
    for (size_t i = 0; i < n; ++i)
      if (e.Users[i].active == 1) UserCombo->AddItem(Q(e.Users[i].name));
  }
  // A Qt combo box makes the first item added to an empty list its current one; emptying the text
  // keeps that name from appearing as a proposal.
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
  // The guarded pointer turns null if the form is destroyed during the modal loop. The call then
  // counts as not confirmed, and the delete at the end does nothing.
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
