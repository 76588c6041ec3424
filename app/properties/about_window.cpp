/*
 * Builds and runs one window with two uses, the splash of the program's start and the about box.
 * The constructor lays out the controls of both uses, and Init then chooses between them by the
 * mode, so the same instance can serve first as one and later as the other. ShowIntroForm sets the
 * mode and triggers the dialog, modeless or through ActTextTrigger; ShowSplash shows mode 5 or
 * hides the window. The shared instance is held by a QPointer, which turns null if the window is
 * destroyed.
 */
#include "app/properties/about_window.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <QUrl>

#include "app/commands/commands_hosts.h"
#include "app/commands/help_texts.h"
#include "app/commands/launchers.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/settings.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/units.h"

namespace qen {

namespace about_window_detail {
// Sizes are in twips; at 15 twips per pixel the window is 460 by 270 pixels.
constexpr int kIntroWidth = 6900;
constexpr int kIntroHeight = 4050;
QPointer<IntroForm> instance;
}  // namespace about_window_detail

IntroForm::IntroForm(QWidget* parent) : ProtocolDialog(parent) {
  using namespace about_window_detail;
  setObjectName(QStringLiteral("IntroForm"));
  resize(ui::twipsToPixelsX(kIntroWidth), ui::twipsToPixelsY(kIntroHeight));
  // The logo of the installation; without it the window shows its texts on plain ground.
  const QString logo = GetProgramFolder() + QStringLiteral("Quenmain/logo.gif");
  // A file that does not load leaves logo_ null, which paintEvent checks for.
  if (QFileInfo(logo).isFile()) logo_.load(logo);

  AboutFrame = new QWidget(this);
  AboutFrame->setObjectName(QStringLiteral("AboutFrame"));
  // The frame ends at 360 + 2970 = 3330 twips, above the bottom row that starts at 3435.
  SetTwipsGeometry(AboutFrame, 360, 360, kIntroWidth - 720, kIntroHeight - 1080);
  auto label = [this](const char* name, int top, int height, int points, bool bold) {
    auto* l = new ui::Label(QString(), AboutFrame);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    QFont f = l->font();
    // 0 points keeps the font size the label already has.
    if (points > 0) f.setPointSize(points);
    f.setBold(bold);
    l->setFont(f);
    SetTwipsGeometry(l, 0, top, kIntroWidth - 720, height);
    return l;
  };
  Label2 = label("Label2", 0, 600, 20, true);
  Label3 = label("Label3", 660, 300, 0, false);
  Label4 = label("Label4", 1020, 600, 0, false);
  Label7 = label("Label7", 1680, 300, 0, false);
  LoadingLab = new ui::Label(QString(), this);
  LoadingLab->setObjectName(QStringLiteral("LoadingLab"));
  // This line reaches to 4360 and so runs under the engine button, which starts at 3045; Init
  // shows only one of them.
  SetTwipsGeometry(LoadingLab, 360, kIntroHeight - 600, 4000, 300);
  OkButt = new ui::CommandButton(txtGet(3), this);
  OkButt->setObjectName(QStringLiteral("OkButt"));
  SetTwipsGeometry(OkButt, kIntroWidth - 1575, kIntroHeight - 615, 1215, 375);
  EngineInfoButt = new ui::CommandButton(QString(), this);
  EngineInfoButt->setObjectName(QStringLiteral("EngineInfoButt"));
  EngineInfoButt->setAutoDefault(false);
  SetTwipsGeometry(EngineInfoButt, kIntroWidth - 3855, kIntroHeight - 615, 2160, 375);
  // The maker's mark, on the loading line's place (which the about use does not show).
  Image1 = new ui::Label(QString(), this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setCursor(Qt::PointingHandCursor);
  // Plain text keeps the caption from being read as markup.
  Image1->setTextFormat(Qt::PlainText);
  QFont linkFont = Image1->font();
  linkFont.setUnderline(true);
  Image1->setFont(linkFont);
  QPalette linkColours = Image1->palette();
  // The label draws its text in the WindowText role, so the palette's link colour is copied there.
  linkColours.setColor(QPalette::WindowText, linkColours.color(QPalette::Link));
  Image1->setPalette(linkColours);
  // The width is 2565 twips, so the mark ends at 2925, 120 short of the engine button.
  SetTwipsGeometry(Image1, 360, kIntroHeight - 570, kIntroWidth - 3855 - 480, 300);
  OkButt->onClick = [this] { OkClick(); };
  EngineInfoButt->onClick = [this] { EngineInfoClick(); };
  Image1->onClick = [this] { LogoClick(); };
}

IntroForm::~IntroForm() = default;

IntroForm& IntroForm::Instance() {
  using about_window_detail::instance;
  // A parent deletes its child windows; if the main window takes this one with it, the next call
  // builds a new one.
  if (instance.isNull()) instance = new IntroForm(CHosts().mainWindow ? CHosts().mainWindow() : nullptr);
  return *instance;
}

// Each control used in only one mode is set visible or hidden explicitly, because the window may
// last have been shown in the other mode.
void IntroForm::Init() {
  splash_ = IntroMode() == 5;
  setWindowTitle(QStringLiteral("About"));
  AboutFrame->show();
  Label2->setCaption(ProgramTitle());
  Label3->setCaption(QStringLiteral("Version ") + BuildNumber());
  Label4->setCaption(QStringLiteral("A desktop database: folders of records with their forms, formulas, scripts, "
                                    "queries, table sheets and print layouts, in one file."));
  Label7->setCaption(txtGet(376));
  EngineInfoButt->setCaption(txtGet(376, 1));
  LoadingLab->setCaption(txtGet(376, 2));
  OkButt->setVisible(!splash_);
  EngineInfoButt->setVisible(!splash_);
  LoadingLab->setVisible(splash_);
  const QString home = MakerHomePage();
  // Only the host name is shown; the tool tip carries the full address.
  Image1->setCaption(QUrl(home).host());
  Image1->setToolTip(home);
  Image1->setVisible(!splash_);
  update();
}

void IntroForm::paintEvent(QPaintEvent* event) {
  if (!logo_.isNull()) {
    // The painter's block ends before the base class paints, as two painters must not be active on
    // one widget. The logo is stretched to the window without keeping its proportions, and child
    // controls paint over it.
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), logo_);
  }
  ProtocolDialog::paintEvent(event);
}

void IntroForm::OkClick() { Finish(true); }

void IntroForm::EngineInfoClick() {
  ShowMessageBox(ProgramTitle() + QStringLiteral(" ") + BuildNumber() + QStringLiteral("\r\nQt ") +
                     QString::fromLatin1(qVersion()),
                 kMbInformation);
}

void IntroForm::LogoClick() { OpenLinkOrSay(MakerHomePage()); }

void IntroForm::Activated() {
  // The test comes before the count goes up: the first activation sees 0 and leaves the position
  // alone, the second sees 1. The count is not reset between showings.
  if (activations_ >= 1) CenterOnMainWindow(this);
  // The splash hides OkButt, so there is nothing to focus.
  if (!splash_) SafeSetFocus(OkButt);
  ++activations_;
}

void IntroForm::ShowLoadingText(const QString& text) {
  LoadingLab->setCaption(text);
  LoadingLab->setVisible(true);
}

void IntroForm::changeEvent(QEvent* event) {
  // Qt sends ActivationChange on losing activation too; isActiveWindow lets only the gain count.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) Activated();
  ProtocolDialog::changeEvent(event);
}

void ShowIntroForm(int16_t mode, bool modeless) {
  IntroForm& form = IntroForm::Instance();
  QPointer<ProtocolDialog> guard(&form);
  if (modeless) {
    // The mode is set before Trigger and the window is shown last, so it does not appear with the
    // texts of its previous use.
    form.SetMode(QString::number(mode));
    form.Trigger();
    form.show();
    form.raise();
    return;
  }
  ActTextTrigger(guard, QString::number(mode));
}

void ShowSplash(bool shown) {
  // Widgets need a QApplication; with a plain QCoreApplication, or none, the call does nothing.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
  if (shown) {
    ShowIntroWindow(5, true);
  } else if (!about_window_detail::instance.isNull()) {
    about_window_detail::instance->hide();
  }
}

}  // namespace qen
