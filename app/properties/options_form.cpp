// The object properties dialog's frame: the modes and their tabs, the start routine's
// common head and tail, the buttons, and the openers that the program's hosts call.
#include "app/properties/options_form.h"

#include <QApplication>
#include <QPointer>
#include <QScopedValueRollback>

#include "app/commands/commands_hosts.h"
#include "app/commands/help_texts.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"
#include "app/mainwindow/main_form.h"
#include "app/properties/options_controls.h"
#include "app/properties/properties_text.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/tab_strip.h"
#include "platform/ui/units.h"

namespace qen {

namespace options_form_detail {

// Sizes are in twips and are converted for the screen. The buttons begin at 8520 - 1215 - 100 =
// 7205, to the right of the tab strip, which ends at 120 + 6840 = 6960.
constexpr int kClientWidth = 8520;
constexpr int kClientHeight = 5160;
constexpr int kButtonWidth = 1215, kButtonHeight = 375;

// Mode 3's caption names the style; its opener sets it.
constexpr OptionsModeInfo kModes[] = {
    {0, 325, 0, {{"fonts", 240, 0}, {}, {}}, 1, true, false},
    {1, 300, 2, {{"editor", 240, 0}, {}, {}}, 1, true, false},
    {2, 1653, 0, {{"areaeditor", 240, 0}, {}, {}}, 1, false, false},
    {3, 0, 0, {{"rs_gen", 1550, 2}, {"rs_lay", 1550, 4}, {"rs_prn", 1563, 1}}, 3, false, false},
    {4, 250, 0, {{"rootp", 240, 0}, {"rootp3", 250, 2}, {}}, 2, false, true},
    {5, 1590, 0, {}, 0, false, true},
    {6, 152, 0, {{"imf_props", 152, 1}, {}, {}}, 1, false, false},
    {7, 1280, 0, {}, 0, false, true},
    {10, 1759, 0, {{"to_props", 1759, 1}, {}, {}}, 1, false, false},
    {11, 193, 2, {{"inputrec", 193, 3}, {}, {}}, 1, true, true},
    {12, 2240, 0, {{"fileset", 2240, 1}, {}, {}}, 1, true, false},
    {13, 2210, 0, {{"ufprops", 2210, 1}, {}, {}}, 1, false, false},
    {14, 305, 1, {{"va", 306, 0}, {}, {}}, 1, true, false},
    {16, 2500, 0, {{"access", 2500, 0}, {}, {}}, 1, false, false},
};

// How many dialogs run on a folder's page now (nested runs count each).
int& FolderRuns() {
  static int runs = 0;
  return runs;
}

}  // namespace options_form_detail

using options_form_detail::kButtonHeight;
using options_form_detail::kButtonWidth;
using options_form_detail::kClientHeight;
using options_form_detail::kClientWidth;

// A row holds the mode, its caption text and sub-number, up to three tabs (key, text, sub-number),
// the number of tabs used, and whether Apply is enabled and Help shown. Mode 4, for instance, has
// two tabs, no Apply, and Help. The pointer leads into a constant table and stays valid; a mode
// without a row, such as 8, gives null.
const OptionsModeInfo* OptionsModeFrame(int16_t mode) {
  for (const OptionsModeInfo& info : options_form_detail::kModes)
    if (info.mode == mode) return &info;
  return nullptr;
}

// Builds the pages of all modes, whichever one will run; Init later picks what is shown. The
// control structure has to exist before the first Build call, since each of them stores its
// widgets there. The widgets made here are children of the dialog, so Qt deletes them with it.
OptionsForm::OptionsForm(QWidget* parent) : ProtocolDialog(parent), c_(std::make_unique<OptionsControls>()) {
  setObjectName(QStringLiteral("OptionsForm"));
  resize(ui::twipsToPixelsX(kClientWidth), ui::twipsToPixelsY(kClientHeight));
  OptionsControls& c = *c_;
  c.MainTab = new ui::TabStrip(this);
  c.MainTab->setObjectName(QStringLiteral("MainTab"));
  c.MainTab->setDrawBase(true);
  c.MainTab->setExpanding(false);
  SetTwipsGeometry(c.MainTab, 120, 120, 6840, 330);
  c.MainTab->onClick = [this] { TabSwitch(); };

  auto button = [this](const char* name, int top) {
    auto* b = new ui::CommandButton(QString(), this);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a Qt dialog are auto-default, so Enter would press the one that has the
    // focus. With that off, Enter goes to OK, the default button.
    b->setAutoDefault(false);
    SetTwipsGeometry(b, kClientWidth - kButtonWidth - 100, top, kButtonWidth, kButtonHeight);
    return b;
  };
  c.OkButt = button("OkButt", 120);
  c.CancelButt = button("CancelButt", 555);
  c.ApplyButt = button("ApplyButt", 990);
  c.HelpButt = button("HelpButt", 1425);
  c.OkButt->setDefault(true);
  c.OkButt->onClick = [this] { OkClick(); };
  c.CancelButt->onClick = [this] { CancelClick(); };
  c.ApplyButt->onClick = [this] { ApplyClick(); };
  c.HelpButt->onClick = [this] { HelpClick(); };

  BuildFontPages();
  BuildFolderPages();
  BuildAccessPage();
  BuildFormatPage();
  BuildInputPages();
  BuildTextOutPages();
  BuildRulesPage();
  BuildEditorPages();
  BuildReportPages();
  ApplyTexts();
}

// Defined here because the unique_ptr needs the complete OptionsControls type to delete it.
OptionsForm::~OptionsForm() = default;

void OptionsForm::ApplyTexts() {
  OptionsControls& c = *c_;
  c.OkButt->setCaption(txtGet(3));
  c.CancelButt->setCaption(txtGet(4));
  c.HelpButt->setCaption(txtGet(5));
  c.ApplyButt->setCaption(txtGet(9));
}

// Without a selected tab the key is empty; it matches no page, so TabSwitch would then hide them
// all.
QString OptionsForm::SelectedTabKey() const {
  const int index = c_->MainTab->SelectedIndex();
  return index < 0 ? QString() : c_->MainTab->TabKey(index);
}

QStringList OptionsForm::TabKeys() const {
  QStringList keys;
  for (int i = 0; i < c_->MainTab->count(); ++i) keys << c_->MainTab->TabKey(i);
  return keys;
}

// The tab count sets the limit, because the unused places in a row have no key.
void OptionsForm::AddModeTabs(const OptionsModeInfo& info) {
  for (int i = 0; i < info.tabCount; ++i)
    c_->MainTab->AddTab(QString::fromLatin1(info.tabs[i].key), txtGet(info.tabs[i].text, info.tabs[i].sub));
}

// Prepares the dialog for the mode held in its mode text, which must be set before. It can run
// again on the same dialog, so it first undoes what an earlier run left: the cancel mark, the
// tabs, the button states and the height. Then it fills the mode's pages and shows the first one.
void OptionsForm::Init() {
  OptionsControls& c = *c_;
  SetCancelMark(QString());
  c.HelpButt->hide();
  c.ApplyButt->setEnabled(true);
  {
    // Removing tabs moves the selection; no page is to be shown for those moves.
    QScopedValueRollback<bool> guard(initInProgress_, true);
    while (c.MainTab->count() > 0) c.MainTab->removeTab(0);
  }
  DialogMode = static_cast<int16_t>(ccTextToNumber(Mode()));
  // The height is remembered on the first run alone, so a later run starts from the original
  // height and not from one that a page has set since.
  if (savedHeight_ == 0) savedHeight_ = height();
  resize(width(), savedHeight_);
  c.MainTab->show();
  // The rules page has no tab, so TabSwitch does not know it and it is shown or hidden here.
  c.RuleSetFrame->setVisible(DialogMode == 7);
  formatTabChosen_ = false;
  // Adding the first tab to an empty strip selects it. The flag keeps TabSwitch from showing a
  // page before its values are filled in.
  QScopedValueRollback<bool> guard(initInProgress_, true);

  const OptionsModeInfo* info = OptionsModeFrame(DialogMode);
  if (info == nullptr) {
    ShowMessageBox("Error: Options", kMbOk);
  } else {
    // A caption number of 0, as in mode 3, leaves the title that the opener has set.
    if (info->captionText > 0) setWindowTitle(txtGet(info->captionText, info->captionSub));
    AddModeTabs(*info);
    c.ApplyButt->setEnabled(info->apply);
    c.HelpButt->setVisible(info->help);
    // The mode's own routine runs after the general caption and tabs are in place, so it can
    // replace them, as InitFolder does with the title. Modes 0 and 1 get their values from
    // FillFontPages below; others without a case get theirs from the functions that open them.
    switch (DialogMode) {
      case 2: InitAreaEditor(); break;
      case 4: InitFolder(); break;
      case 5: InitFormat(); break;
      case 7: InitRules(); break;
      case 10: InitTextOut(); break;
      case 11: InitInput(); break;
      case 14: InitTreeView(); break;
      default: break;
    }
  }

  // Tail: the program's fonts and designer settings, whatever the mode; then the first
  // tab unless the format page chose its own.
  FillFontPages();
  // The flag is lowered for this one step, so that the page really is shown. If tab 0 is already
  // selected, selecting it again would report no change, so TabSwitch is called directly.
  if (!formatTabChosen_ && c.MainTab->count() > 0) {
    initInProgress_ = false;
    if (c.MainTab->SelectedIndex() != 0)
      c.MainTab->setSelectedIndex(0);
    else
      TabSwitch();
    initInProgress_ = true;
  } else if (c.MainTab->count() == 0) {
    // Without tabs, as in mode 7, TabSwitch does not run to hide the pages, so it is done here.
    // The rules page is left out of the list because its visibility was set above.
    for (QWidget* frame : {c.FontsFrame, c.feFrame, c.RootFrame1, c.RootFrame3, c.VAFrame, c.AccessFrame, c.FormatFrame, c.RecInputFrame,
                           c.FilesFrame, c.toPropFrame, c.toMailFrame, c.toMailAdvFrame, c.arFrame, c.RSFrame1, c.RSFrame2,
                           c.RSFrame3, c.ImageFieldFrame, c.UFFrame})
      frame->hide();
  }
  // The buttons are aligned to the dialog's actual right edge, keeping their height and vertical
  // place. At a width of 8520 they begin at 7205, as built.
  const int left = ClientTwips(this).width() - kButtonWidth - 100;
  for (ui::CommandButton* b : {c.OkButt, c.CancelButt, c.ApplyButt, c.HelpButt}) {
    const QRect r = TwipsGeometry(b);
    SetTwipsGeometry(b, left, r.y(), r.width(), r.height());
  }
}

// Shows the page that belongs to the selected tab and hides the rest. All tabs whose key starts
// with "form" share one frame, and the digits after it choose the list: "form2" calls
// FillFormatList(2).
void OptionsForm::TabSwitch() {
  if (initInProgress_) return;
  OptionsControls& c = *c_;
  const QString key = SelectedTabKey();
  struct Page {
    QWidget* frame;
    bool shown;
  };
  const Page pages[] = {
      {c.FontsFrame, key == QLatin1String("fonts")},     {c.feFrame, key == QLatin1String("editor")},
      {c.RootFrame1, key == QLatin1String("rootp")},     {c.RootFrame3, key == QLatin1String("rootp3")},
      {c.VAFrame, key == QLatin1String("va")},           {c.AccessFrame, key == QLatin1String("access")},
      {c.FormatFrame, key.startsWith(QLatin1String("form"))},
      {c.RecInputFrame, key == QLatin1String("inputrec")}, {c.FilesFrame, key == QLatin1String("fileset")},
      {c.toPropFrame, key == QLatin1String("to_props")},   {c.toMailFrame, key == QLatin1String("to_mail")},
      {c.toMailAdvFrame, key == QLatin1String("to_maila")}, {c.arFrame, key == QLatin1String("areaeditor")},
      {c.RSFrame1, key == QLatin1String("rs_gen")},        {c.RSFrame3, key == QLatin1String("rs_lay")},
      {c.RSFrame2, key == QLatin1String("rs_prn")},        {c.ImageFieldFrame, key == QLatin1String("imf_props")},
      {c.UFFrame, key == QLatin1String("ufprops")},
  };
  for (const Page& p : pages) p.frame->setVisible(p.shown);
  if (key.startsWith(QLatin1String("form"))) FillFormatList(key.mid(4).toInt());
}

// Writes the current mode's pages to where they belong: settings, folder and database directly, or
// a text field of the dialog that the opener reads. Modes without a case, such as 3, 6, 13 and 16,
// need nothing here, because their openers fetch the result from the dialog after it closes.
bool OptionsForm::OptionsApply() {
  switch (DialogMode) {
    case 0: ApplyFonts(); break;
    case 1: ApplyEditor(); break;
    case 2: ApplyAreaEditor(); break;
    case 4: ApplyFolder(); break;
    case 5: FormatTag = properties_text::B(c_->FormatText->text()); break;
    case 7: ResultText = RuleSetToText(rules_); break;
    case 10: ApplyMailStoreFolders(); break;
    case 11: ApplyInput(); break;
    case 14: ApplyTreeView(); break;
    default: break;
  }
  return true;
}

void OptionsForm::OkClick() {
  if (!OptionsApply()) return;
  Finish(true);
}

void OptionsForm::CancelClick() {
  // The layout editor's settings change while its page is open; Cancel (and the close box,
  // which comes here too) puts them back.
  if (DialogMode == 2 && !Cancelled()) CancelAreaEditor();
  // The mark has to be set before the dialog finishes, since the openers decide by it whether to
  // take over the result.
  SetCancelMark(QStringLiteral("1"));
  Finish(false);
}

// Does the same as OK but leaves the dialog open. A later Cancel does not take back program
// settings or tree-view changes written this way.
void OptionsForm::ApplyClick() { OptionsApply(); }

void OptionsForm::HelpClick() {
  switch (DialogMode) {
    case 4: ShowHelpTopic("folderprops.htm"); break;
    case 7: ShowHelpTopic("rule.htm"); break;
    case 11: ShowHelpTopic("record_sel.htm"); break;
    // The help text follows the selected tab: with "form3" it is sub-number 3 of text 1593.
    case 5: ShowMessageBox(txtGet(1593, SelectedTabKey().mid(4).toInt()), kMbInformation); break;
    default: break;
  }
}

namespace options_form_detail {

// Over the window the user opened it from (the layout editor, a report style's caller),
// not always the main window.
QWidget* Owner() { return platform::dialogs::DialogParent(); }

// Runs a mode on the open database or the program's settings; the cancel mark.
std::string RunProgramMode(int mode) {
  // The dialog can be destroyed while it runs, for example together with its owner. The QPointer
  // then becomes null, and the run counts as cancelled instead of touching a deleted object.
  QPointer<OptionsForm> dialog = new OptionsForm(Owner());
  {
    // While it runs on a folder, the editors it opens offer its variable lists.
    QScopedValueRollback<int> folder(FolderRuns(), FolderRuns() + (mode == 4));
    ActTextTrigger(dialog.data(), QString::number(mode));
  }
  if (dialog.isNull()) return "1";
  const std::string mark = dialog->CancelMark().toStdString();
  delete dialog.data();
  if (mode == 14) {
    if (MainForm* main = MainForm::Instance()) main->frArrangeTreePanel(true);
  }
  return mark;
}

}  // namespace options_form_detail

// Opens the page of a mode and returns its cancel mark, "1" when it was cancelled. The text is
// both input and result for the modes that edit one; the program modes 0, 1, 2, 4 and 14 ignore
// it. The kind is used by modes 5 and 11.
std::string RunOptionsPage(int16_t mode, std::string& text, int16_t kind) {
  switch (mode) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 14: return options_form_detail::RunProgramMode(mode);
    case 10: return RunTextTemplateDialog() ? "" : "1";
    case 16: return RunAccessDialog(text, std::string(), std::string()) ? "" : "1";
    case 5:
    case 6:
    case 7:
    case 11:
    case 12: break;
    default:
      // A report style and a user function are objects, not texts: they have openers of
      // their own. Any other number has no page.
      ShowMessageBox("Error: Options", kMbOk);
      return "1";
  }
  QPointer<OptionsForm> dialog = new OptionsForm(options_form_detail::Owner());
  // The mark starts as cancelled, so that a dialog destroyed during its run returns "1" and leaves
  // the text alone.
  std::string mark = "1";
  // Mode 12 is started and run in separate steps, because its list is filled between the two. The
  // other modes must have their input before the start, where Init calls the routines that show
  // it.
  if (mode == 12) {
    dialog->SetMode(QStringLiteral("12"));
    dialog->Trigger();
    dialog->FilesSetList(text);
    platform::dialogs::RunModal(*dialog);
    if (dialog.isNull()) return mark;
    if (!dialog->Cancelled()) text = dialog->FilesGetFromList();
  } else {
    if (mode == 5) {
      dialog->FormatTag = text;
      dialog->DialogArg = kind;
    } else if (mode == 6) {
      dialog->SetImageFieldChoices(text);
    } else if (mode == 7) {
      dialog->ResultText = text;
    } else {
      dialog->InputOptionsText = text;
      // The kind travels to the input page in the tag of its record list.
      SetTag(dialog->controls().InputRecCombo, QString::number(kind));
    }
    ActTextTrigger(dialog.data(), QString::number(mode));
    if (dialog.isNull()) return mark;
    // A cancelled run hands back the text as it was, also after Apply or a preview.
    if (!dialog->Cancelled()) {
      switch (mode) {
        case 5: text = dialog->FormatTag; break;
        case 6: text = dialog->ImageFieldChoices(); break;
        case 7: text = dialog->ResultText; break;
        default: text = dialog->InputOptionsText; break;
      }
    }
  }
  mark = dialog->CancelMark().toStdString();
  delete dialog.data();
  return mark;
}

void ShowOptions(int mode) {
  // These are the modes that need no text from the caller; any other one is refused here.
  if (mode != 0 && mode != 1 && mode != 2 && mode != 4 && mode != 14) {
    ShowMessageBox("Error: Options", kMbOk);
    return;
  }
  options_form_detail::RunProgramMode(mode);
}

// Name and properties are input and result in one; they keep their old values if the dialog is
// cancelled or destroyed.
bool RunReportStyleDialog(std::string& name, std::string& props, int32_t templateId) {
  QPointer<OptionsForm> dialog = new OptionsForm(options_form_detail::Owner());
  dialog->SetReportStyle(name, props, templateId);
  ActTextTrigger(dialog.data(), QStringLiteral("3"));
  if (dialog.isNull()) return false;
  const bool confirmed = !dialog->Cancelled();
  if (confirmed) dialog->GetReportStyle(name, props);
  delete dialog.data();
  return confirmed;
}

bool RunUserFunctionDialog(UserFunctionPage& page) {
  QPointer<OptionsForm> dialog = new OptionsForm(options_form_detail::Owner());
  dialog->SetMode(QStringLiteral("13"));
  dialog->SetUserFunctionPage(page);
  dialog->Trigger();
  platform::dialogs::RunModal(*dialog);
  if (dialog.isNull()) return false;
  const bool confirmed = !dialog->Cancelled();
  if (confirmed) dialog->GetUserFunctionPage(page);
  delete dialog.data();
  return confirmed;
}

bool OptionsFolderShown() {
  // The counter also covers the time when the dialog is still starting and not yet visible, in
  // which InitFolder can already open the query chooser. The search through the windows finds
  // folder dialogs that were not started by RunProgramMode.
  if (options_form_detail::FolderRuns() > 0) return true;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    const auto* dialog = qobject_cast<const OptionsForm*>(w);
    if (dialog != nullptr && dialog->isVisible() && dialog->DialogMode == 4) return true;
  }
  return false;
}

bool RunAccessDialog(std::string& props, const std::string& parentProps, const std::string& caption) {
  QPointer<OptionsForm> dialog = new OptionsForm(options_form_detail::Owner());
  dialog->SetMode(QStringLiteral("16"));
  // InitAccess runs Init itself, so no Trigger call follows before the dialog is shown.
  dialog->InitAccess(props, parentProps, platform::codepage::Current().ToQString(caption));
  platform::dialogs::RunModal(*dialog);
  if (dialog.isNull()) return false;
  const bool confirmed = !dialog->Cancelled();
  if (confirmed) props = dialog->AccessText;
  delete dialog.data();
  return confirmed;
}

}  // namespace qen
