// The folder info strip: the shown folder as a caption bar with its description, and the
// small folder editor behind a double click on its icon, name, coloured band or text.
#include <optional>
#include <string>

#include "app/commands/commands_hosts.h"
#include "app/commands/dialog_state.h"
#include "app/commands/folder_picker.h"
#include "app/commands/input_form.h"
#include "app/commands/value_dialogs.h"
#include "app/core/colour_units.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/folder_names.h"
#include "app/mainwindow/folder_tree_view.h"
#include "app/core/conversions/number_text.h"
#include "app/mainwindow/caption_bars.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_form_controls.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/controls.h"
#include "platform/ui/colour.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/units.h"
#include "app/core/language_texts.h"

namespace qen {

namespace info_strip_detail {

QString Text(const std::string& bytes) { return platform::codepage::Current().ToQString(bytes); }

bool BlankOnly(const QString& text) { return text.trimmed().isEmpty(); }

}  // namespace info_strip_detail

QString InfoStripZone(double xPixels, double yPixels, double nameWidthPixels) {
  if (yPixels < 20) {
    if (xPixels < 20) return QStringLiteral("ico");
    if (xPixels < 25 + nameWidthPixels) return QStringLiteral("name");
    return QStringLiteral("col");
  }
  return QStringLiteral("info");
}

void MainForm::frDrawInfoStrip() {
  using namespace info_strip_detail;
  MainFormControls& c = *c_;
  const Engine& e = Eng();
  ui::PictureBox& strip = *c.RootInfPic;
  if (strip.width() <= 0 || e.RootNow.id <= 0) return;
  int32_t colour = e.RootNow.color;
  if (colour <= 0) colour = Rgb(226, 232, 244);
  const QString name = Text(e.RootNow.name);
  const QString icon = Text(e.RootNow.icon.empty() ? std::string("xxxxxx") : e.RootNow.icon);
  EnsureFolderIcon(icon);
  frDrawBar(strip, ui::pixelsToTwipsY(strip.height()), ui::pixelsToTwipsX(strip.width()), colour, name, icon, 0,
            QString(), -1);
  // The mark goes with a bar that shows: not with a folder that inherits a bar nobody has.
  const bool barShown = FolderBarShow() > 0;
  if (barShown) frDrawBevel(strip, colour);
  QFont font = strip.font();
  font.setBold(false);
  strip.setFont(font);
  const QString info = Text(ParGet(e.RootNow.props, "info"));
  const int32_t ink = ContrastColor(colour);
  // The folder's own bar lies on the description's line, 22 pixels in: the description
  // then starts after the bar's buttons instead of running under them.
  int infoLeft = 6;
  if (barShown) {
    const int used = FolderBarUsedWidth();
    if (used > 0) infoLeft = 22 + used + 8;
  }
  // Lengths in pixels are drawn through the strip's twips scale.
  strip.PrintTextAt(infoLeft * ui::kTwipsPerPixelX, 23 * ui::kTwipsPerPixelY,
                    BlankOnly(info) ? QStringLiteral("Comments:") : info, ink);
  QPalette palette = c.RecNLab->palette();
  palette.setColor(QPalette::WindowText, ui::toQColor(ink));
  c.RecNLab->setPalette(palette);
  QFont bold = strip.font();
  bold.setBold(true);
  InfoStripNameWidth = QFontMetrics(bold).horizontalAdvance(name) * ui::kTwipsPerPixelX;
  strip.update();
}

void MainForm::RootInfPic_MouseUp(int button, double xPixels, double yPixels) {
  c_->RootInfPic->Tag = InfoStripZone(xPixels, yPixels, InfoStripNameWidth / ui::kTwipsPerPixelX);
  if (button == 2) PopUpMnuFolder();
}

void MainForm::RootInfPic_DblClick() {
  const QString zone = c_->RootInfPic->Tag;
  if (zone == QLatin1String("ico")) {
    ChangeFolderIcon();
  } else if (zone == QLatin1String("name")) {
    RenameCurrentFolder();
  } else if (zone == QLatin1String("col")) {
    ChangeFolderColor();
  } else if (zone == QLatin1String("info")) {
    EditFolderInfo();
  }
}

// Each command needs level 2 on the folder (the access check tells the user otherwise);
// a cancelled dialog changes nothing and writes nothing.
bool MainForm::ChangeFolderColor() {
  Engine& e = Eng();
  if (e.RootNow.id <= 0 || e.GetFolderAccess(e.RootNow, -1, 2) < 2) return false;
  const int32_t colour = PickColor(e.RootNow.color);
  if (Dialogs().gInputCtlCancel) return false;
  e.RootNow.color = colour;
  frDrawInfoStrip();
  e.neSaveRoot(e.RootNow.id, e.RootNow);
  AnnounceFolderChange(e.RootNow.id);
  frArrangeFolderBars(false, false);
  return true;
}

bool MainForm::RenameCurrentFolder() {
  Engine& e = Eng();
  // A user who may not edit the folder is told so before typing a name in vain.
  if (e.NoDatabaseOpen || e.RootNow.id <= 0 || e.GetFolderAccess(e.RootNow, -1, 2) < 2) return false;
  // A name no folder may carry is said so and asked again, as for a new folder; a cancel
  // keeps the old name.
  for (;;) {
    const std::string typed = AskText(txtGetBytes(499, 1), e.RootNow.name);
    if (Dialogs().gInputCancel == "1") return false;
    const std::optional<std::string> name = UsableFolderName(info_strip_detail::Text(typed));
    if (name) return RenameFolder(e.RootNow.id, *name);
  }
}

bool MainForm::EditFolderInfo() {
  Engine& e = Eng();
  if (e.RootNow.id <= 0 || e.GetFolderAccess(e.RootNow, -1, 2) < 2) return false;
  // A connected copy hands a folder's name, colour and icon to the serving copy, not its
  // description: typed here it would stay in this copy only and be lost. The user is told.
  if (e.NetMode == 2) {
    ShowMessageBox(txtGet(1850, 2), kMbWarning);
    return false;
  }
  const std::string info = AskText("Enter description for the folder:", ParGet(e.RootNow.props, "info"), false,
                                   std::string(), true);
  if (Dialogs().gInputCancel == "1") return false;
  ParSet(e.RootNow.props, "info", info);
  RefreshFolderNodeText(e.RootNow.id);
  frDrawInfoStrip();
  e.neSaveRoot(e.RootNow.id, e.RootNow);
  return true;
}

bool MainForm::ChangeFolderIcon() {
  Engine& e = Eng();
  if (e.RootNow.id <= 0 || e.GetFolderAccess(e.RootNow, -1, 2) < 2) return false;
  if (!CHosts().iconPicker) {
    ShowMessageBox(QStringLiteral("This window is not available yet."), kMbInformation);
    return false;
  }
  const std::string icon = PickIcon(e.RootNow.icon, 0);
  if (icon.empty() || icon == e.RootNow.icon) return false;
  e.RootNow.icon = icon;
  RefreshFolderNodeText(e.RootNow.id);
  frDrawInfoStrip();
  e.neSaveRoot(e.RootNow.id, e.RootNow);
  AnnounceFolderChange(e.RootNow.id);
  return true;
}

}  // namespace qen
