// The wizard window: one window behind every wizard of the program. A picture column at
// the left, a page area with a painted step caption, and Cancel, Back, Next and Finish.
// ShowWizard hands it a kind and two texts; each kind prepares its pages, chooses the page
// of each step and does its work on Finish. A finish that completes the wizard hides the
// window (the run counts as finished); a finish that fails leaves it shown and enabled.
//
// Kinds built here: 0 the welcome page, 6 connecting to a shared database, 9 sharing the
// open database, 7 an export through a text-output template, 10 one rule of a condition
// list, 14 an import from another database, 15 the footer rows of a table sheet's group,
// 8 a new text-output template (with the shared start and field pages), 4 a new form (blank or
// from a template form), 3 a new print layout template (empty or in a style, with columns of
// chosen fields), 11 and 12 the data and type of a chart element, 13 one field rule of a
// parser. Any other kind shows a plain message that the wizard is not available and ends as
// cancelled.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/commands/launchers.h"
#include "app/engine/engine_types.h"

class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QWidget;

namespace qen {

namespace ui {
class CheckBox;
class ComboBox;
class CommandButton;
class Label;
class OptionButton;
class TextBox;
}  // namespace ui

class WizardPicture;
class StepCaption;

// The remembered server addresses: up to 17, the one used last first.
struct ServerAddressList {
  static constexpr int kSlots = 17;
  std::array<std::string, kSlots> entries;
  int16_t count = 0;
  // Puts the address first, removing its older copy; a full list drops its oldest entry.
  void Remember(const std::string& address);
};
// The program run's list, read from the settings on first use (a stored count beyond what
// the settings hold is clamped).
ServerAddressList& RememberedServers();
// The next use reads the list from the settings again.
void ForgetRememberedServers();
// Writes the list back into the settings (the ten entries they hold).
void StoreRememberedServers();

// The port last connected to at each server address, kept in servers.ini of the per-user
// data folder (the settings file has no place for it): 0 when none is kept.
int32_t RememberedPort(const std::string& address);
void RememberPort(const std::string& address, int32_t port);

// A connection line "network|address|port": the address and the port text (port 0 or
// unreadable gives "6420"); false when the line has fewer than three fields.
bool ParseConnectionLine(const std::string& line, std::string& address, std::string& port);
// A port text read as a number: 1..65535, else 0.
int32_t PortFromText(const std::string& text);

// The parser field wizard's result: the whole parser definition as written on Finish.
std::string& ParserFieldWizardResult();

// Where the column n (from 0) of count columns stands across a page of the width (twips):
// the page less 40 twips shared evenly, every column after the first 100 twips further in
// and 100 twips narrower. Halves round to the even number.
struct ReportColumn {
  int32_t x = 0;
  int32_t width = 0;
};
ReportColumn ReportColumnAt(int32_t pageWidth, int count, int n);

class WizardForm : public WizardWindowBase {
  Q_OBJECT

 public:
  // What a group of pages adds to the frame: the kinds it serves (none: pages that every run
  // shares), and what it does when the window is made, a run starts, a step is shown or
  // moved to, and at Finish or Cancel. The frame runs every kind through these alone and names
  // no page: whoever makes the window hands it the pages (Pages(), wizard_pages.cpp).
  struct PageSet {
    std::vector<int16_t> kinds;
    void (WizardForm::*build)() = nullptr;  // once, with the window: makes the pages
    // A run of one of the kinds starts; for shared pages: every run, before the kind's own.
    void (WizardForm::*prepare)() = nullptr;
    // Shared pages: every run, after the kind's prepare (the frame then shows the page).
    void (WizardForm::*prepared)() = nullptr;
    // Shows the page of WizardStep, WizardStepCount set where there are several (the frame
    // has hidden every page and counted one step); null: `page` is shown.
    void (WizardForm::*show)() = nullptr;
    QWidget* WizardForm::*page = nullptr;
    // WizardStep was counted on (forward) or back: the step the move lands on, after the
    // page's own checks. Null: as counted.
    void (WizardForm::*moved)(bool forward) = nullptr;
    bool (WizardForm::*finish)() = nullptr;  // true: done; null: done at once
    void (WizardForm::*cancel)() = nullptr;  // before the window goes; may be null
  };
  // Every page set of the program's wizards, in the order they are made.
  static const std::vector<PageSet>& Pages();

  explicit WizardForm(const std::vector<PageSet>& pages, QWidget* parent = nullptr);
  ~WizardForm() override;

  int16_t WizardStep = 0;
  int16_t WizardStepCount = 1;
  int16_t Kind = 0;
  bool AutoFinishPending = false;

  void WizardShowPage();
  void WizardUpdateStep();
  void WizardNext();
  void WizardBack();
  void WizardFinish();
  void WizardCancel();
  // The step caption as painted.
  QString StepCaptionText() const;
  // The page shown (null when none).
  QWidget* ShownPage() const;
  // True when the window serves the kind.
  bool KindBuilt(int16_t kind) const;

  void OkClick() override { WizardFinish(); }
  void CancelClick() override { WizardCancel(); }

  // ---- Frame
  WizardPicture* WizPic = nullptr;
  StepCaption* StepPic = nullptr;
  ui::CommandButton* CancelButt = nullptr;
  ui::CommandButton* BackButt = nullptr;
  ui::CommandButton* NextButt = nullptr;
  ui::CommandButton* FinButt = nullptr;
  ui::CommandButton* GetHelpButt = nullptr;

  // ---- Welcome page (kind 0)
  QWidget* WelcomeFrame = nullptr;
  std::array<ui::OptionButton*, 4> WelcomeOpt{};
  ui::Label* WelcomeLab = nullptr;
  QListWidget* WelcomeFiles = nullptr;

  // ---- Connect page (kind 6)
  QWidget* NetCFrame = nullptr;
  std::array<ui::ComboBox*, 2> netCCombo{};   // 0 address, 1 port
  std::array<ui::TextBox*, 2> NetCText{};     // 0 password, 1 user name
  std::array<ui::Label*, 5> netCLab{};
  ui::Label* NetCLogLab = nullptr;
  ui::Label* netSaveButt = nullptr;
  ui::Label* NetCHelpLab = nullptr;
  void FillNetConnectCombo();
  // Puts the port last used with the address shown into the port box (6420 when none is kept).
  void ShowRememberedPort();
  void SaveConnectionFile();

  // ---- Share page (kind 9)
  QWidget* NetSFrame = nullptr;
  ui::ComboBox* netSPort = nullptr;
  ui::CheckBox* netSBackUpCheck = nullptr;
  std::array<ui::Label*, 2> netSIPsLab{};
  ui::Label* netSLab = nullptr;
  ui::Label* netSNoLoginLab = nullptr;
  std::array<ui::Label*, 2> NetSLinkLab{};

  // ---- Rule page (kind 10): one rule, handed over through RuleWizard().
  QWidget* RuleFrame = nullptr;
  std::array<ui::ComboBox*, 3> RuleField{};        // 0 left operand, 1 operator, 2 value kind
  ui::CheckBox* RuleNotCheck = nullptr;
  ui::CommandButton* Rule1FormulaButt = nullptr;   // Tag: the left text
  ui::TextBox* Rule2Text = nullptr;
  ui::CommandButton* Rule2CustomStringButt = nullptr;
  ui::CheckBox* RuleEmptyFlag = nullptr;
  std::array<ui::ComboBox*, 4> Rule2FieldCombo{};  // 3: Tag holds the chosen record's form id
  ui::CommandButton* Rule2RecordButt = nullptr;    // Tag: the chosen record id
  ui::CommandButton* Rule2FormulaButt = nullptr;   // Tag: the formula in Base64
  std::array<ui::Label*, 6> RuleLab{};
  Rule EditedRule;
  int16_t RuleFormIndex = -1;
  bool RuleLoading = false;
  void FillRuleOperators(const Rule& rule);
  void ReadRuleControls();
  void UpdateRuleText();
  void ShowRuleRecord();
  void RuleFieldClick(int index);
  void RuleValueKindClick();
  // The rule's form id (0 when none).
  int32_t RuleFormId() const;

  // ---- Export page (kind 7)
  QWidget* toFrame = nullptr;
  QWidget* toFrameIn = nullptr;
  std::array<ui::ComboBox*, 3> toCombo{};   // 0 scope, 1 form, 2 template (Tag: its form id)
  ui::TextBox* toText = nullptr;            // the output file; Tag: the extension it must carry
  std::array<ui::Label*, 6> toLabel{};
  std::array<ui::CommandButton*, 3> toButton{};  // 0 edit, 1 new template, 2 browse
  std::vector<DbRecord> ScopeRecords, ExportRecords;
  void ExportComboClick(int index);
  void ExportButtonClick(int index);
  int32_t ExportFormId() const;
  FormTextTemplate* ExportTemplate();
  // The extension of the chosen template's file; null when it writes none.
  QString ExportExtension();

  // ---- Shared pages: start empty or from a form's fields; the form and its fields.
  QWidget* UseWizFrame = nullptr;
  std::array<ui::OptionButton*, 2> UseWizOpt{};
  QWidget* IsWizPic = nullptr;
  QWidget* FormFieldsFrame = nullptr;
  std::array<ui::Label*, 2> FFLab{};
  ui::ComboBox* FFCombo = nullptr;
  QListWidget* FFList = nullptr;
  std::array<ui::CommandButton*, 2> FFButt{};
  void UseWizOptClick();
  void FFComboClick();
  // Moves the current field one place (-1 up, 1 down); beeps at either end.
  void MoveField(int step);

  // ---- Text-output template page (kind 8)
  QWidget* newTOFrame = nullptr;
  std::array<ui::Label*, 4> newTOLab{};
  std::array<ui::TextBox*, 2> newTOText{};  // 0 name, 1 title
  ui::ComboBox* NewTOCombo = nullptr;       // the style, or the output kind of a blank one
  ui::ComboBox* toNoWizFormsCombo = nullptr;
  ui::ComboBox* newToMailCombo = nullptr;
  void NewTOComboClick();
  void FillMailCombo();

  // ---- Group row page (kind 15): the sheet text travels in gGroupCalcSheet().
  QWidget* GroupFrame = nullptr;
  std::array<ui::ComboBox*, 6> GroupFieldCombo{};
  std::array<ui::ComboBox*, 6> GroupOpCombo{};
  std::array<ui::TextBox*, 6> GroupTitleText{};

  // ---- New form (kind 4): 0 the choice, 1 the template forms, 2 the name.
  std::array<QWidget*, 3> frFrame{};
  std::array<ui::Label*, 4> frLab{};
  std::array<ui::OptionButton*, 2> frOpt1{};  // 0 blank form, 1 from a template
  QListWidget* frList1 = nullptr;             // item data: key "form<id>"; tag: "name\r\nid\r\n" pairs
  ui::TextBox* frName = nullptr;              // the new form's name
  QPlainTextEdit* frFields = nullptr;         // the chosen template's fields, shown only
  void NewFormItemClick(QListWidgetItem* item);
  // The template database of the new-form wizard.
  static std::string NewFormTemplatesPath();

  // ---- Report style (kind 3): steps 0 and 1 are the shared pages, then the style and the name.
  std::array<QWidget*, 2> tmpFrame{};
  std::array<ui::Label*, 3> tmpLab{};
  ui::ComboBox* tmpSelCombo = nullptr;   // item data: the style's template id
  QWidget* TmpBackPic = nullptr;
  QWidget* tmpViewPic = nullptr;
  ui::TextBox* tmpNamText = nullptr;
  ui::ComboBox* tmpFCombo = nullptr;
  ui::CheckBox* TmpEditCheck = nullptr;
  void ReportStyleClick();
  // The template database the styles come from.
  static std::string ReportTemplatesPath();

  // ---- Chart (kinds 11 data, 12 type then data): the keys travel in WizardChartProps().
  std::array<QWidget*, 2> ChartFrame{};  // 0 the data page, 1 the type page
  std::array<ui::OptionButton*, 4> ChartTypeOpt{};
  QWidget* ChartPic = nullptr;
  ui::ComboBox* chartFormCombo = nullptr;
  ui::ComboBox* chartArgCombo = nullptr;
  std::array<ui::ComboBox*, 4> ChartValCombo{};
  std::array<ui::OptionButton*, 5> ChartSortOpt{};
  std::array<ui::Label*, 5> chartLab{};
  std::string ChartProps;
  void ChartFormClick();
  void ChartArgClick();
  void ChartValClick(int series);
  void ChartTypeClick(int type);
  // The sort option clicked: chosen, its order turned round when it was chosen already.
  void SelectChartSort(int index);

  // ---- Parser field (kind 13): rule WizardArgNumber of the definition in WizardArgText.
  QWidget* psFrame = nullptr;
  std::array<ui::Label*, 5> psLab{};
  std::array<ui::TextBox*, 3> psText{};  // 0 text before, 1 text after, 2 variable
  ui::ComboBox* psFieldsCombo = nullptr;
  ui::CommandButton* psButt = nullptr;

  // ---- Import page (kind 14)
  QWidget* ImportFrame = nullptr;
  ui::TextBox* ImportDBText = nullptr;               // the accepted source; empty: none
  std::array<ui::CommandButton*, 9> ImportButt{};    // 0 browse, 1..8 the items
  void ImportButtClick(int16_t index);
  // Fixes the references of the records imported from the accepted source and shows the
  // current folder again.
  void WizardAfterImport();

 protected:
  void Init() override;  // WizardPrepare
  void changeEvent(QEvent* event) override;

 private:
  void BuildWelcomePage();
  void BuildConnectPage();
  void BuildSharePage();
  void BuildRulePage();
  void BuildImportPage();
  void BuildExportPage();
  void BuildGroupPage();
  void BuildSharedPages();
  void BuildTemplatePage();
  void BuildNewFormPage();
  void BuildReportPages();
  void PrepareReport();
  void ShowReportPage();
  bool FinishReport();
  void BuildChartPages();
  void PrepareChart();
  bool FinishChart();
  bool chartLoading_ = false;
  void BuildParserPage();
  void PrepareParser();
  bool FinishParser();
  void PrepareNewForm();
  bool FinishNewForm();
  void PrepareTemplate();
  void ShowTemplatePage();
  bool FinishTemplate();
  bool preparing_ = false;
  void PrepareGroup();
  bool groupLoading_ = false;
  void PrepareExport();
  bool FinishExport();
  QString exportConfirmed_;  // the output path the user agreed to replace
  void PrepareImport();
  void BrowseImportSource();
  void ImportFurtherList(const std::string& source);
  void PrepareRule();
  void EditRuleFormula(ui::CommandButton* button, bool showSource);
  void PrepareWelcome();
  void PrepareConnect();
  void PrepareShare();
  bool FinishWelcome();
  bool FinishConnect();
  bool FinishShare();
  void WelcomeOptClick();
  // The page set serving the kind; null when none does.
  const PageSet* PagesOf(int16_t kind) const;
  void ShowRulePage();
  bool FinishRule();
  bool FinishImport();
  void ShowNewFormPage();
  void NewFormStepMoved(bool forward);
  void ResetSharedPages();
  void SharedPagesPrepared();
  void TemplateStepMoved(bool forward);
  void ReportStepMoved(bool forward);
  void ShowChartPage();
  QWidget* NewPage(const char* name);
  std::vector<PageSet> page_sets_;
  std::vector<QWidget*> pages_;
  bool finishing_ = false;
};

}  // namespace qen
