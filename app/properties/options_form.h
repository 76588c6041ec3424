// The object properties dialog: one window that edits the settings of many kinds of
// objects. A mode number chooses what it edits (the program's fonts and editor settings,
// a report style, a folder, the folder tree's view, a display format, an image field, a
// rule set, a text-output template, record-input options, a file set, a user function's
// parameters, access rights); each mode shows its pages as tabs of one tab strip and only
// the selected tab's page is visible.
//
// Openers put their inputs into the public fields, start the dialog (ActTextTrigger or a
// mode's own set-up method), and after the modal run read the cancel mark and, when the
// user confirmed, their result. Modes 4 and 14 change the open database themselves.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <string>

#include "app/commands/dialog_protocol.h"
#include "app/core/settings.h"
#include "app/engine/engine_types.h"

namespace qen {

struct OptionsControls;
struct UserFunctionPage;

// One mode's frame: its caption text, its tabs, whether Apply stays enabled and Help
// shows. Pure data, shared by the dialog and its tests.
struct OptionsTab {
  const char* key;
  int text;
  int sub;
};
struct OptionsModeInfo {
  int16_t mode;
  int captionText;
  int captionSub;
  OptionsTab tabs[3];
  int tabCount;
  bool apply;
  bool help;
};
// The mode's frame, or null for a number without pages.
const OptionsModeInfo* OptionsModeFrame(int16_t mode);

// The tab a display format opens on: "form0" to "form5" by the format's type word.
QString FormatTabForText(const std::string& format);
// The file-set line separator's position split: description, kind, value, mask (missing
// fields empty, a missing mask "*"), and the line made of them with a fresh description.
std::string FileSetLine(const std::string& kind, const std::string& value, const std::string& mask);

class OptionsForm : public ProtocolDialog {
  Q_OBJECT

 public:
  explicit OptionsForm(QWidget* parent = nullptr);
  ~OptionsForm() override;

  OptionsControls& controls() { return *c_; }

  int16_t DialogArg = 0;
  std::string EditedProps;
  int16_t DialogMode = -1;
  std::string ResultText;
  std::string InputOptionsText;
  std::string AccessText;
  std::string ParentAccessText;
  // The display format handed in and, after OK, handed back (the format page's Tag).
  std::string FormatTag;

  // Access rights: fills the page from the keys and starts the dialog in mode 16.
  void InitAccess(const std::string& access, const std::string& parentAccess, const QString& caption);
  void UpdateAccess();
  // A click on the access grid's cell (column 0 read, 1 write, 2 name).
  void AccessCellClick(int row, int column);

  // File set: the list from a file-set text and back.
  void FilesSetList(const std::string& text);
  std::string FilesGetFromList() const;
  void FilesAddClick(int index);
  void FilesDelClick();
  void FilesMaskClick();

  // Record-input options.
  void InputRecButtClick(int index);

  // Image field: "<conversion choice>;<resize choice>;<largest side>" in and out.
  void SetImageFieldChoices(const std::string& text);
  std::string ImageFieldChoices() const;

  // User function: the page's name, result and parameters in and out.
  void SetUserFunctionPage(const UserFunctionPage& page);
  void GetUserFunctionPage(UserFunctionPage& page) const;

  // Report style: the opener's filling (caption, controls, EditedProps) and what a
  // confirmed page hands back; lengths are shown in the measuring unit and stored in twips.
  void SetReportStyle(const std::string& name, const std::string& props, int32_t templateId = 0);
  void GetReportStyle(std::string& name, std::string& props) const;

  // Text-output template: blind-copy choice (-1 none) and the test mail.
  void BCCOptionClick(int index);
  void SmtpTestClick();
  // Stores the mail store's folders as typed on the mail page (per user).
  void ApplyMailStoreFolders();

  // Folder page buttons (0 HTML text, 1 opening action, 2 query, 3 no-records text).
  void RootHTMLButtClick(int index);
  void RootColClick();
  void RootIcoClick();
  void RootToolbarButtClick();

  // Display format page.
  void FormatExListClick();
  void FormatExListDblClick();
  void UpdateFormatSample();

  // Writes the page's values to where they belong; always true.
  bool OptionsApply();
  void TabSwitch();
  QString SelectedTabKey() const;
  QStringList TabKeys() const;

  void OkClick() override;
  void CancelClick() override;
  void ApplyClick();
  void HelpClick();

 protected:
  void Init() override;

 private:
  void BuildFontPages();
  void FillFontPages();
  void ApplyFonts();
  void ApplyEditor();
  void BuildEditorPages();
  void InitAreaEditor();
  void SetupAreaEditorPage();
  void GridSliderChange();
  void ApplyAreaEditor();
  void CancelAreaEditor();
  void BuildReportPages();
  void OneRecPageClick();
  void RSSortButtClick();
  void PrinterInfoClick();
  void BuildRulesPage();
  void InitRules();
  void RuleSetFormComboClick();
  void BuildTextOutPages();
  void InitTextOut();
  void BuildFolderPages();
  void BuildAccessPage();
  void BuildFormatPage();
  void BuildInputPages();
  void ApplyTexts();
  void AddModeTabs(const OptionsModeInfo& info);
  void InitFolder();
  void InitTreeView();
  void InitFormat();
  void InitInput();
  void ApplyFolder();
  void ApplyTreeView();
  void ApplyInput();
  void RootContClick(int index);
  void UpdateRootQueryCaption();
  void UpdateInputRecControls();
  void InputRecAllowQueryClick();
  void InputRecComboClick();
  void AddFileLine(const std::string& line);
  void FillFormatList(int n);

  std::unique_ptr<OptionsControls> c_;
  // Working copies of the fonts page (0-4 program fonts, 5 the form font as chosen); the
  // designer's default font.
  FontSpec workFonts_[6];
  FontSpec designerFont_;
  // The rule set the rule page edits (mode 7).
  RuleSet rules_;
  bool initInProgress_ = false;
  bool controlsUpdating_ = false;
  bool formatTabChosen_ = false;
  int savedHeight_ = 0;
  // The folder as it was when mode 4 started; its properties change only on OK.
  std::string rootProps_;
  std::string rootContentType_;
  // The layout editor's default font as the area editor page found it (Cancel restores it).
  FontSpec savedLayoutFont_;
  // The image field's size box was typed into.
  bool imageSizeTyped_ = false;
  // Report style: the lengths as shown at the start (margins 0-3, printed width) and the
  // grouping field shown (-1 no grouping); untouched, their keys stay as stored.
  QString reportLengthsShown_[5];
  int reportGroupShown_ = -1;
};

// Runs a mode that works on a text: 5 display format (kind = format kind), 7 rule set
// (each run on a dialog of its own, so a nested rule set leaves its opener's dialog be),
// 11 record-input options (kind = form-choice flag), 12 file set. On OK the text becomes
// the result; on Cancel it stays as it was. Returns the cancel mark ("1" cancelled).
std::string RunOptionsPage(int16_t mode, std::string& text, int16_t kind);
// Opens a mode that works on the open database or the program (0 fonts, 1 designer,
// 2 layout editor, 4 current folder, 14 folder-tree view).
void ShowOptions(int mode);
// An object-properties dialog is shown on a folder's page (mode 4).
bool OptionsFolderShown();
// A report style (print layout template): its name and property string; true and both
// edited when confirmed. The caller keeps one default style per form.
bool RunReportStyleDialog(std::string& name, std::string& props, int32_t templateId = 0);
// A user function's name, result and parameters; true and the page edited when confirmed.
bool RunUserFunctionDialog(UserFunctionPage& page);
// The text-output template in the template editor's buffer (EditedTextTemplate), which
// the pages change in place; true when confirmed.
bool RunTextTemplateDialog();
// The access rights of an object: true and the edited keys when confirmed.
bool RunAccessDialog(std::string& props, const std::string& parentProps, const std::string& caption);

}  // namespace qen
