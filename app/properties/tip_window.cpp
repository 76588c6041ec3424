/*
 * Runs the tip of the day window on top of the program settings. ShowTipWindow must store the
 * index in NextTipIndex before the form runs, because Init shows the tip through ShowTip, which
 * reads it from there. NextClick moves the same setting on, so the position outlives the window
 * however it is closed. The start-up switch is written only by OkClick.
 */
#include "app/properties/tip_window.h"

#include <QEvent>
#include <QFileInfo>
#include <QPixmap>
#include <QPointer>

#include <algorithm>

#include "app/commands/commands_hosts.h"
#include "app/core/language_texts.h"
#include "app/core/settings.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/units.h"

namespace qen {

namespace tip_window_detail {
// In twips, 1/1440 inch, like the positions below. The content is 6480 wide with a margin of 120
// on both sides, which makes 6720.
constexpr int kTipWidth = 6720;
constexpr int kTipHeight = 3120;
constexpr int kMaxTips = 65;
}  // namespace tip_window_detail

int16_t ClampTipIndex(int32_t index, int32_t tipCount) {
  if (index >= 0 && index < tip_window_detail::kMaxTips) return static_cast<int16_t>(index);
  // With no tips this gives 0 and not -1, since std::clamp needs a lower bound that is not above
  // the upper one.
  const int32_t last = std::clamp(tipCount - 1, 0, tip_window_detail::kMaxTips - 1);
  return static_cast<int16_t>(std::clamp(index, 0, last));
}

TipForm::TipForm(QWidget* parent) : ProtocolDialog(parent) {
  using namespace tip_window_detail;
  setObjectName(QStringLiteral("TipForm"));
  resize(ui::twipsToPixelsX(kTipWidth), ui::twipsToPixelsY(kTipHeight));
  TipPic = new ui::Label(QString(), this);
  TipPic->setObjectName(QStringLiteral("TipPic"));
  TipPic->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  SetTwipsGeometry(TipPic, 120, 120, 960, 960);
  // The window opens also without its picture.
  const QString picture = GetProgramFolder() + QStringLiteral("icons/tod.gif");
  if (QFileInfo(picture).isFile()) TipPic->setPixmap(QPixmap(picture));
  TipLab = new ui::Label(QString(), this);
  TipLab->setObjectName(QStringLiteral("TipLab"));
  TipLab->setWordWrap(true);
  TipLab->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  TipLab->setFrameShape(QFrame::StyledPanel);
  TipLab->setMargin(ui::twipsToPixelsX(120));
  // A label does not paint its Window colour by itself; without this the white set below would not
  // show.
  TipLab->setAutoFillBackground(true);
  QPalette white = TipLab->palette();
  white.setColor(QPalette::Window, Qt::white);
  TipLab->setPalette(white);
  SetTwipsGeometry(TipLab, 1200, 120, 5400, 2280);
  // Without its picture the tip takes the whole width.
  if (TipPic->pixmap().isNull()) {
    // A file that exists but cannot be decoded also gives a null pixmap and ends here. Both
    // layouts end at 6600: 1200 + 5400 and 120 + 6480.
    TipPic->hide();
    SetTwipsGeometry(TipLab, 120, 120, 6480, 2280);
  }
  ShowTipsButt = new ui::CheckBox(txtGet(1720, 1), this);
  ShowTipsButt->setObjectName(QStringLiteral("ShowTipsButt"));
  SetTwipsGeometry(ShowTipsButt, 120, 2610, 2880, 285);
  NextButt = new ui::CommandButton(txtGet(1720, 2), this);
  NextButt->setObjectName(QStringLiteral("NextButt"));
  // Keeps Enter from pressing Next, since push buttons in a QDialog are auto-default unless told
  // otherwise.
  NextButt->setAutoDefault(false);
  SetTwipsGeometry(NextButt, 3120, 2580, 1740, 375);
  OkButt = new ui::CommandButton(txtGet(3), this);
  OkButt->setObjectName(QStringLiteral("OkButt"));
  SetTwipsGeometry(OkButt, 4980, 2580, 1620, 375);
  NextButt->onClick = [this] { NextClick(); };
  OkButt->onClick = [this] { OkClick(); };
}

TipForm::~TipForm() = default;

void TipForm::ShowTip() {
  const std::vector<QString>& tips = TipsTable().Tips;
  const int16_t i = Settings().NextTipIndex;
  // ClampTipIndex lets an index past the list through, so the bounds are checked here. The sign is
  // tested first because a negative index would turn into a huge size_t.
  TipLab->setCaption(i >= 0 && static_cast<size_t>(i) < tips.size() ? tips[static_cast<size_t>(i)] : QString());
}

void TipForm::Init() {
  OkButt->show();
  NextButt->show();
  ShowTip();
  // Ticked whatever is stored, so a plain OK turns the tips at start on.
  ShowTipsButt->setValue(1);
  setWindowTitle(txtGet(1720, 0));
}

void TipForm::NextClick() {
  ProgramSettings& s = Settings();
  const int count = static_cast<int>(TipsTable().Tips.size());
  s.NextTipIndex = static_cast<int16_t>(s.NextTipIndex + 1);
  // Covers an index already past the end and an empty list, where the count is 0.
  if (s.NextTipIndex >= count) s.NextTipIndex = 0;
  ShowTip();
}

void TipForm::OkClick() {
  Settings().ShowTipsAtStart = ShowTipsButt->Value() != 0 ? 1 : 0;
  Finish(true);
}

void TipForm::changeEvent(QEvent* event) {
  // The event also comes when the window loses activation; only gaining it centres the window, and
  // it does so each time.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) CenterOnMainWindow(this);
  ProtocolDialog::changeEvent(event);
}

void ShowTipWindow(int32_t tipIndex) {
  Settings().NextTipIndex = ClampTipIndex(tipIndex, static_cast<int32_t>(TipsTable().Tips.size()));
  auto* form = new TipForm(CHosts().mainWindow ? CHosts().mainWindow() : nullptr);
  // The pointer turns null if the form is destroyed while it runs, and the delete below then does
  // nothing instead of freeing it twice.
  QPointer<ProtocolDialog> guard(form);
  ActTextTrigger(guard, QString());
  delete guard.data();
}

}  // namespace qen
