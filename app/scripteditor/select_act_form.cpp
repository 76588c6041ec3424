/*
 * Lets the user pick one catalogue action and fill in its parameters, in a dialog of five prebuilt
 * rows that are shown, hidden and refilled but not rebuilt. RunActionChooser parses the action
 * text into CurrentActionRecord, Init copies that record into WorkAction, and the handlers change
 * only WorkAction and then call ShowParams to redraw from it. OkClick writes the copy back, after
 * which the text is built again. One shared window serves all openings, so the Loading flag, the
 * Confirmed flag and the cancel tag have to be set afresh for each run.
 */
#include "app/scripteditor/select_act_form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QPointer>
#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>

#include "app/commands/action_editor.h"
#include "app/commands/dialog_protocol.h"
#include "app/commands/element_picker.h"
#include "app/commands/list_picker.h"
#include "app/commands/help_texts.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/form_lookups.h"
#include "app/core/conversions/number_text.h"
#include "app/scripteditor/editor_icons.h"
#include "app/scripteditor/script_editor_state.h"
#include "app/scripteditor/script_form.h"
#include "app/scripteditor/tf_form.h"
#include "app/scripts/action_catalog.h"
#include "app/scripts/action_describe.h"
#include "app/scripts/action_families.h"
#include "app/scripts/param_values.h"
#include "app/scripts/variables.h"
#include "controls/formulaedit/text_formula_edit.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/units.h"

namespace qen {

using platform::codepage::B;
using platform::codepage::Q;

namespace select_act_form_detail {

// Measures in twips. The third row ends at 720 + 3 * 750 = 2970, just above the bottom frame at
// 3000, so the designed height holds three rows.
constexpr int kFormWidth = 7200;
constexpr int kRowTop = 720;
constexpr int kRowStep = 750;
constexpr int kBottomTop = 3000;
constexpr int kFormHeight = 3700;
constexpr int kButtonHeight = 375;

bool Starts(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Cuts the last n bytes and trims the blanks, which recovers the action name from the end of a
// combo item: for an item ending in "show" and n = 40 the cut holds 36 blanks and "show". A name
// longer than n would lose its beginning.
std::string LastChars(const std::string& text, size_t n) {
  return TrimBlanks(text.size() > n ? text.substr(text.size() - n) : text);
}

}  // namespace select_act_form_detail

std::string GetBeutyActType(const std::string& code) {
  static const std::pair<const char*, const char*> names[] = {
      {"FLD", "Field"},  {"FOR", "ForEach"}, {"FOL", "Folder"},   {"COM", "Operation"},
      {"REC", "Record"}, {"DES", "Design"},  {"NAV", "Browse"},   {"FST", "Files"},
      {"DBS", "Database"}, {"VAR", "Variable"}, {"SCR", "Script"}, {"ATT", "Attachments"}};
  for (const auto& [c, n] : names)
    if (code == c) return n;
  return std::string();
}

// The order of the tests matters. Hidden entries drop out first, then loop actions ("for_") and
// the others are kept strictly apart, whatever the filter says. Only after that does
// "only_onsomerec" lift the split between "var_" actions and the rest. Without that filter an
// edited "var_str" is offered "var_" entries but not "show", and an edited "show" the other way
// round.
bool ChooserOffers(const std::string& entryName, bool hidden, const std::string& editedName, const std::string& filter) {
  using select_act_form_detail::Starts;
  if (hidden) return false;
  const bool forMode = Starts(editedName, "for_");
  const bool varMode = Starts(editedName, "var_");
  if (forMode) return Starts(entryName, "for_");
  if (Starts(entryName, "for_")) return false;
  return filter == "only_onsomerec" || Starts(entryName, "var_") == varMode;
}

// Three rows fit the designed height, so growth starts with the fourth, and the form and the
// bottom frame grow by the same amount. Five parameters with a result row turn 3700 and 3000 into
// 3700 + 2 * 750 + 500 = 5700 and 3000 + 1500 + 500 = 5000.
ChooserHeight ComputeChooserHeight(int paramCount, bool resultRow, int baseHeight, int baseBottomTop) {
  ChooserHeight h{baseHeight, baseBottomTop};
  if (paramCount >= 4) {
    h.formHeight += (paramCount - 3) * select_act_form_detail::kRowStep;
    h.bottomTop += (paramCount - 3) * select_act_form_detail::kRowStep;
  }
  if (resultRow) {
    h.formHeight += 500;
    h.bottomTop += 500;
  }
  return h;
}

SelectActForm::SelectActForm(QWidget* parent) : QDialog(parent) {
  using namespace select_act_form_detail;
  setObjectName(QStringLiteral("SelectActForm"));
  BaseFormHeight = kFormHeight;
  BaseBottomTop = kBottomTop;
  resize(ui::twipsToPixelsX(kFormWidth), ui::twipsToPixelsY(kFormHeight));
  ActionCombo = new ui::ComboBox(this);
  ActionCombo->setObjectName(QStringLiteral("ActionCombo"));
  ActionCombo->setMaxVisibleItems(25);
  SetTwipsGeometry(ActionCombo, 120, 150, 5500, 330);
  ActionCombo->onClick = [this] { ActionCombo_Click(); };
  ShowActList = new ui::CommandButton(txtGet(1350, 2), this);
  ShowActList->setObjectName(QStringLiteral("ShowActList"));
  SetTwipsGeometry(ShowActList, 5700, 135, 1380, 360);
  ShowActList->onClick = [this] { ShowActList_Click(); };
  for (int k = 0; k < 5; ++k) {
    const size_t i = static_cast<size_t>(k);
    const int top = kRowTop + k * kRowStep;
    auto* pic = new QWidget(this);
    pic->setObjectName(QStringLiteral("ParPic(%1)").arg(k));
    SetTwipsGeometry(pic, 0, top, kFormWidth, kRowStep);
    // The row's labels and buttons are siblings of this panel, not its children, so it goes to the
    // bottom of the stack where it can't cover them.
    pic->lower();
    ParPic[i] = pic;
    ParCaption[i] = new ui::Label(QString(), this);
    ParCaption[i]->setObjectName(QStringLiteral("ParCaption(%1)").arg(k));
    QFont bold = ParCaption[i]->font();
    bold.setBold(true);
    ParCaption[i]->setFont(bold);
    SetTwipsGeometry(ParCaption[i], 120, top, 6900, 255);
    ParLab[i] = new ui::Label(QString(), this);
    ParLab[i]->setObjectName(QStringLiteral("ParLab(%1)").arg(k));
    ParLab[i]->setStyleSheet(QStringLiteral("background: white; border: 1px solid rgb(180,180,255); border-bottom-color: rgb(140,140,255); border-right-color: rgb(140,140,255); padding-left: 3px;"));
    SetTwipsGeometry(ParLab[i], 320, top + 285, 5150, 330);
    ParLab[i]->onClick = [this, k] { parButt_Click(k); };
    ParLab2[i] = new ui::Label(QString(), this);
    ParLab2[i]->setObjectName(QStringLiteral("ParLab2(%1)").arg(k));
    ParLab2[i]->setStyleSheet(ParLab[i]->styleSheet());
    ParLab2[i]->onClick = [this, k] { ParLab2_Click(k); };
    ParLab2[i]->hide();
    for (auto* icons : {&ParIco, &ParIco2}) {
      QLabel* icon = new QLabel(this);
      icon->setObjectName(QStringLiteral("%1(%2)").arg(icons == &ParIco ? "ParIco" : "ParIco2").arg(k));
      icon->setFixedSize(kEditorIconPixels, kEditorIconPixels);
      // A click on an icon has to reach the label beneath it, whose onClick opens the choice.
      icon->setAttribute(Qt::WA_TransparentForMouseEvents);
      icon->hide();
      (*icons)[i] = icon;
    }
    ParText[i] = new ui::TextBox(this);
    ParText[i]->setObjectName(QStringLiteral("ParText(%1)").arg(k));
    SetTwipsGeometry(ParText[i], 320, top + 240, 5150, 375);
    ParText[i]->onChange = [this, k] {
      // ShowParams fills the text boxes too. Without the Loading test that filling would count as
      // typing and write back into WorkAction while the rows are being redrawn.
      if (!Loading) WorkAction.Params[static_cast<size_t>(k)] = B(ParText[static_cast<size_t>(k)]->Text());
    };
    ParTextM[i] = new quillet::TextFormulaEdit(this);
    ParTextM[i]->setObjectName(QStringLiteral("ParTextM(%1)").arg(k));
    SetTwipsGeometry(ParTextM[i], 320, top + 240, 5150, 420);
    connect(ParTextM[i], &quillet::TextFormulaEdit::Change, this, [this, k] {
      if (!Loading) WorkAction.Params[static_cast<size_t>(k)] = B(ParTextM[static_cast<size_t>(k)]->Text());
    });
    parButt[i] = new ui::CommandButton(QStringLiteral("..."), this);
    parButt[i]->setObjectName(QStringLiteral("parButt(%1)").arg(k));
    SetTwipsGeometry(parButt[i], 5700, top + 270, 600, 360);
    parButt[i]->onClick = [this, k] { parButt_Click(k); };
    parButtX[i] = new ui::CommandButton(QStringLiteral("x"), this);
    parButtX[i]->setObjectName(QStringLiteral("parButtX(%1)").arg(k));
    parButtX[i]->setToolTip(txtGet(1356, 1));
    SetTwipsGeometry(parButtX[i], 6360, top + 270, 360, 360);
    parButtX[i]->onClick = [this, k] { parButtX_Click(k); };
  }
  NoParLab = new ui::Label(txtGet(1356, 0), this);
  NoParLab->setObjectName(QStringLiteral("NoParLab"));
  SetTwipsGeometry(NoParLab, 320, kRowTop + 200, 6400, 300);
  VarPic = new QWidget(this);
  VarPic->setObjectName(QStringLiteral("VarPic"));
  VarLab = new ui::Label(txtGet(2276, 0), VarPic);
  VarLab->setObjectName(QStringLiteral("VarLab"));
  SetTwipsGeometry(VarLab, 120, 60, 2300, 300);
  VarText = new ui::TextBox(VarPic);
  VarText->setObjectName(QStringLiteral("VarText"));
  SetTwipsGeometry(VarText, 2460, 30, 3200, 330);
  VarButt = new ui::CommandButton(QStringLiteral("..."), VarPic);
  VarButt->setObjectName(QStringLiteral("VarButt"));
  SetTwipsGeometry(VarButt, 5700, 15, 600, 360);
  VarButt->onClick = [this] { VarButt_Click(); };
  VarButtD = new ui::CommandButton(QStringLiteral("x"), VarPic);
  VarButtD->setObjectName(QStringLiteral("VarButtD"));
  SetTwipsGeometry(VarButtD, 6360, 15, 360, 360);
  VarButtD->onClick = [this] { VarText->setText(QString()); };
  auto* sep = new QFrame(VarPic);
  sep->setObjectName(QStringLiteral("VarPic2"));
  sep->setFrameShape(QFrame::HLine);
  SetTwipsGeometry(sep, 120, 0, 6840, 15);
  DownFramePic = new QWidget(this);
  DownFramePic->setObjectName(QStringLiteral("DownFramePic"));
  auto* down = new QFrame(DownFramePic);
  down->setObjectName(QStringLiteral("DownPic"));
  down->setFrameShape(QFrame::HLine);
  SetTwipsGeometry(down, 120, 0, 6840, 15);
  OkButt = new ui::CommandButton(txtGet(3), DownFramePic);
  OkButt->setObjectName(QStringLiteral("OkButt"));
  CancelButt = new ui::CommandButton(txtGet(4), DownFramePic);
  CancelButt->setObjectName(QStringLiteral("CancelButt"));
  HelpButt = new ui::CommandButton(txtGet(5), DownFramePic);
  HelpButt->setObjectName(QStringLiteral("HelpButt"));
  SetTwipsGeometry(HelpButt, 120, 150, 1400, kButtonHeight);
  SetTwipsGeometry(OkButt, 4100, 150, 1400, kButtonHeight);
  SetTwipsGeometry(CancelButt, 5640, 150, 1400, kButtonHeight);
  OkButt->onClick = [this] { OkClick(); };
  CancelButt->onClick = [this] { CancelClick(); };
  HelpButt->onClick = [] { ShowHelpTopic("actions.htm"); };
  OkButt->setDefault(true);
  // The close box only hides the window; the program's own end closes it.
  if (QCoreApplication::instance() != nullptr)
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { allowClose_ = true; });
}

SelectActForm::~SelectActForm() = default;

// The cancel state lives in the Cancel button's tag: "1" means cancelled, empty means not. Init
// and OkClick clear it; CancelClick and RunActionChooser set it.
bool SelectActForm::Cancelled() const { return TagOf(CancelButt) == QLatin1String("1"); }

// Expects CurrentActionRecord to hold the action to edit already, since the modes, the offered
// entries and the working copy are all taken from it.
void SelectActForm::Init(std::string& filter) {
  using namespace select_act_form_detail;
  SetTag(CancelButt, QString());
  {
    // The scope of this guard ends before the fallback at the bottom, because ActionCombo_Click
    // returns at once while Loading is set.
    QScopedValueRollback<bool> loading(Loading, true);
    ActionRecord& current = CurrentActionRecord();
    OnlyOnSomeRec = filter == "only_onsomerec";
    VarMode = Starts(current.Name, "var_");
    ForMode = Starts(current.Name, "for_");
    PickFilter = filter;
    setWindowTitle(txtGet(1350, VarMode ? 4 : 0));
    // These two names are brought to the form without the final "n", whose value sits one slot
    // later: var_strn with {"x", "1"} becomes var_str with {"x", "", "1"}. It has to happen before
    // the list is filled and before the copy is taken, so that the search for the name below sees
    // the shorter one.
    if (current.Name == "var_mathn" || current.Name == "var_strn") {
      current.Name.pop_back();
      current.Params[2] = current.Params[1];
      current.Params[1].clear();
    }
    ActionCombo->Clear();
    const ActionCatalogTable& table = ActionCatalog();
    // The smaller of the two counts keeps the loop inside the vector even when the table's own
    // count is larger.
    const int n = std::min<int>(table.count, static_cast<int>(table.entries.size()));
    for (int i = 0; i < n; ++i) {
      const ActionCatalogEntry& e = table.entries[static_cast<size_t>(i)];
      if (!ChooserOffers(e.Name, e.Hidden, current.Name, filter)) continue;
      // The caption starts with a three-letter group code, and its text begins at the sixth
      // character. A caption of five characters or fewer has no text.
      const std::string caption = e.Caption.size() > 5 ? e.Caption.substr(5) : std::string();
      // The action's name rides at the end of the item behind 100 blanks. LastChars reads it back
      // from there, so the blanks must stay more numerous than the characters it cuts, or parts of
      // the caption would end up in the name.
      const std::string item = GetBeutyActType(e.Caption.substr(0, 3)) + " :: " + caption + std::string(100, ' ') + e.Name;
      ActionCombo->AddItem(Q(item));
    }
    WorkAction = current;
    // An empty action opens as "show" instead of leaving the combo without a selection to look
    // for.
    if (WorkAction.Name.empty()) WorkAction.Name = "show";
    int selected = -1;
    for (int i = 0; i < ActionCombo->ListCount(); ++i)
      if (LastChars(B(ActionCombo->List(i)), 40) == WorkAction.Name) selected = i;
    ActionCombo->setListIndex(selected);
    ShowParams();
  }
  // The edited name is not among the offered entries, so the first one is taken. Calling the
  // handler puts its name into WorkAction and clears the parameters, which belonged to the other
  // action.
  if (ActionCombo->ListIndex() < 0 && ActionCombo->ListCount() > 0) {
    ActionCombo->setListIndex(0);
    ActionCombo_Click();
  }
}

void SelectActForm::ActionCombo_Click() {
  if (Loading) return;
  // In variable mode slot 0 is kept, so a change from one "var_" action to another still works on
  // the same variable; everything after it belongs to the old action and is cleared. The other
  // modes clear all slots.
  for (size_t k = VarMode ? 1 : 0; k < WorkAction.Params.size(); ++k) WorkAction.Params[k].clear();
  WorkAction.Name = select_act_form_detail::LastChars(B(ActionCombo->currentText()), 40);
  ShowParams();
}

void SelectActForm::ShowActList_Click() {
  const std::string name = select_act_form_detail::LastChars(B(ActionCombo->currentText()), 30);
  const std::string chosen = PickAction(name, PickFilter);
  // A cancelled list hands the current name back; choosing it again would empty the rows
  // the user has filled in.
  if (chosen.empty() || ListPickerCancel() == "1") return;
  // A chosen name that the combo doesn't hold leaves the action and its rows untouched.
  for (int i = 0; i < ActionCombo->ListCount(); ++i) {
    if (select_act_form_detail::LastChars(B(ActionCombo->List(i)), 30) == chosen) {
      ActionCombo->setListIndex(i);
      ActionCombo_Click();
      return;
    }
  }
}

// Redraws all five rows, the height and the bottom frame from WorkAction. It runs under Loading,
// so the texts it sets don't come back as edits.
void SelectActForm::ShowParams() {
  using namespace select_act_form_detail;
  QScopedValueRollback<bool> loading(Loading, true);
  CatalogIndex = FindActionCatalogEntry(WorkAction.Name);
  // A copy, because the user-function branch below rewrites labels, types and counts for this one
  // display and must not change the catalogue.
  ActionCatalogEntry entry = CatalogEntryAt(CatalogIndex);
  // The number of fixed rows before the user function's own arguments. The last fixed row holds
  // the function's id: Params[0] for "ufunction", Params[1] for "op_on_recs".
  const int b = WorkAction.Name == "ufunction" ? 1 : (WorkAction.Name == "op_on_recs" ? 2 : 0);
  if (b > 0) {
    const int32_t id = static_cast<int32_t>(std::lround(ccTextToNumber(WorkAction.Params[static_cast<size_t>(b - 1)])));
    const int32_t index = FindUserFunction(id);
    // No such function: only the fixed rows show, so that another one can be picked. Argument
    // values stay in WorkAction although their rows are hidden.
    if (index < 0) {
      entry.ParamCount = static_cast<int16_t>(b);
    } else {
      const UserFunctionEntry& f = Eng().UserFunctionTable[static_cast<size_t>(index)];
      const int p = static_cast<int>(std::lround(ccTextToNumber(ParGet(f.props, "parn"))));
      // Five rows at most: a function with more parameters shows the first ones.
      const int shown = std::clamp(p, 0, 5 - b);
      entry.ParamCount = static_cast<int16_t>(b + shown);
      for (int q = 0; q < shown; ++q) {
        const size_t slot = static_cast<size_t>(b + q);
        // With parname0 "a" and pardesc0 "first" the row is headed "a: first".
        entry.ParamLabels[slot] = ParGet(f.props, "parname" + std::to_string(q)) + ": " + ParGet(f.props, "pardesc" + std::to_string(q));
        entry.ParamEmptyTexts[slot].clear();
        // The same type is set again in parButt_Click, which reads the catalogue entry and not
        // this copy. The two places have to agree, or the button would open a different choice
        // from the one the row shows.
        entry.ParamTypes[slot] = 117;
      }
      entry.ReturnsValue = static_cast<int16_t>(std::lround(ccTextToNumber(ParGet(f.props, "retval"))));
      entry.ResultText = ParGet(f.props, "retdesc");
    }
  }
  const int n = std::clamp<int>(entry.ParamCount, 0, 5);
  ShownParamCount = static_cast<int16_t>(n);
  for (int k = 0; k < 5; ++k) {
    const size_t i = static_cast<size_t>(k);
    const int t = entry.ParamTypes[i];
    const std::string& v = WorkAction.Params[i];
    const bool shown = k < n;
    ParPic[i]->setVisible(shown);
    ParCaption[i]->setVisible(shown);
    ParCaption[i]->setCaption(Q(entry.ParamLabels[i]));
    ParLab[i]->setVisible(shown);
    parButt[i]->setVisible(shown);
    parButtX[i]->setVisible(shown);
    // The type decides what the user sees over the label: 150 gets the plain text box, 1, 115 and
    // 117 the formula editor. With other types the label itself stays visible and carries the
    // description of the value.
    ParText[i]->setVisible(shown && t == 150);
    ParTextM[i]->setVisible(shown && (t == 1 || t == 115 || t == 117));
    ParLab2[i]->hide();
    ParIco[i]->hide();
    ParIco2[i]->hide();
    // An element row further down narrows ParLab and indents it for an icon. Indent and geometry
    // are put back first, since the same label may show another type of value this time.
    ParLab[i]->setIndent(-1);
    const int top = kRowTop + k * kRowStep + 285;
    SetTwipsGeometry(ParLab[i], 320, top, 5150, 330);
    std::string caption;
    if (TrimBlanks(v).empty()) {
      caption = entry.ParamEmptyTexts[i];
    } else if (IsElementParamType(t)) {
      // An element reference is stored as "element form": "12 3" is element 12 of form 3.
      // ParLab2_Click writes it in the same order.
      const int32_t elementId = PairFirstNumber(v);
      const int32_t formId = PairSecondNumber(v);
      const Engine& e = Eng();
      if (!e.neFormHasElement(formId, elementId)) {
        caption = "?";
      } else {
        const int32_t fi = e.FindFormIndex(formId);
        const UserForm& form = e.FormTable[static_cast<size_t>(fi) + 1];  // slot 0 is no form
        caption = form.name + "      ";
        // The lookup can answer a negative index. The name is then empty and the element's icon
        // stays hidden, which is why the range is tested here and again before the icon is set.
        const int16_t ei = runforms::frFindEl(elementId, form);
        const std::string elementName =
            ei >= 0 && static_cast<size_t>(ei) < form.elements.size() ? form.elements[static_cast<size_t>(ei)].name : std::string();
        const int formWidth = ParLab[i]->fontMetrics().horizontalAdvance(Q(form.name + ":")) + 21;
        ParLab[i]->resize(formWidth, ParLab[i]->height());
        ParLab2[i]->setCaption(Q(elementName + "      "));
        const int left = ParLab[i]->x() + ParLab[i]->width() + 4;
        // The second label takes what is left between the first one and the button. A long form
        // name can use up all of that space, and the width then stops at 0 instead of turning
        // negative.
        ParLab2[i]->setGeometry(left, ParLab[i]->y(), std::max(parButt[i]->x() - 7 - left, 0), ParLab[i]->height());
        ParLab2[i]->show();
        // Each part shows its icon at its left, the caption after it.
        const int iconTop = ParLab[i]->y() + std::max((ParLab[i]->height() - kEditorIconPixels) / 2, 0);
        ParLab[i]->setIndent(kEditorIconPixels);
        ParLab2[i]->setIndent(kEditorIconPixels);
        ParIco[i]->setPixmap(FormIconPixmap(form));
        ParIco[i]->move(ParLab[i]->x() + 2, iconTop);
        ParIco[i]->show();
        ParIco[i]->raise();
        if (ei >= 0 && static_cast<size_t>(ei) < form.elements.size()) {
          ParIco2[i]->setPixmap(ElementIconPixmap(form.elements[static_cast<size_t>(ei)]));
          ParIco2[i]->move(ParLab2[i]->x() + 2, iconTop);
          ParIco2[i]->show();
          ParIco2[i]->raise();
        }
      }
    } else {
      caption = DescribeActionParam(t, v);
    }
    ParLab[i]->setCaption(Q(caption));
    ParText[i]->setText(Q(v));
    ParTextM[i]->setText(Q(v));
  }
  const bool resultRow = entry.ReturnsValue >= 1;
  const ChooserHeight h = ComputeChooserHeight(n, resultRow, BaseFormHeight, BaseBottomTop);
  resize(width(), ui::twipsToPixelsY(h.formHeight));
  SetTwipsGeometry(DownFramePic, 0, h.bottomTop, select_act_form_detail::kFormWidth, 700);
  if (resultRow) {
    VarPic->show();
    // Uses the 500 twips that ComputeChooserHeight added for this row. With one parameter the
    // bottom frame is at 3500 and the row at 3000.
    SetTwipsGeometry(VarPic, 0, h.bottomTop - 500 - 100 + 100, select_act_form_detail::kFormWidth, 420);
    VarText->setToolTip(Q(entry.ResultText));
    VarLab->setToolTip(Q(entry.ResultText));
    VarPic->lower();
  } else {
    VarPic->hide();
    VarText->setText(QString());
  }
  NoParLab->setVisible(n == 0);
}

// Opens the choice that fits the row's type, stores the answer in WorkAction and redraws.
void SelectActForm::parButt_Click(int k) {
  const size_t i = static_cast<size_t>(k);
  const ActionCatalogEntry& stored = CatalogEntryAt(CatalogIndex);
  int type = stored.ParamTypes[i];
  // The rows of a user function's arguments are unknown to the stored catalogue entry, so their
  // type is set by hand. The first such row is 1 or 2, the same split as b in ShowParams.
  const bool ufRow = (WorkAction.Name == "ufunction" && k >= 1) || (WorkAction.Name == "op_on_recs" && k >= 2);
  if (ufRow) type = 117;
  // The choice gets the value of the row above as its context, since one parameter may depend on
  // the one before it. The first row has none.
  std::string context = k > 0 ? WorkAction.Params[i - 1] : std::string();
  const std::string before = WorkAction.Params[i];
  // Here the context is not the row above but the form named in the first row, resolved to its id,
  // or "0" when the reference leads to no form.
  if (WorkAction.Name == "exportto" && k == 2) {
    const int32_t fi = Eng().neFormIndexOfRef(WorkAction.Params[0]);
    context = fi >= 0 ? std::to_string(Eng().FormTable[static_cast<size_t>(fi) + 1].id) : std::string("0");
  }
  if (type != 150) {
    WorkAction.Params[i] = ChooseActionParamValue(type, WorkAction.Params[i], stored.ParamChoices[i], context);
  } else {
    TFForm& tf = SharedTFForm();
    tf.Init(std::string(), -1, std::string());
    // The shared text-formula window writes into the row's text box, not into WorkAction, so the
    // value is read back from the box once the popup returns.
    tf.SetTextOutObj(ParText[i], true);
    tf.PopupVars();
    WorkAction.Params[i] = B(ParText[i]->Text());
  }
  // Another template clears the style chosen from the old one's styles; a cancelled
  // choice (the same template) keeps it.
  if (type == 105 && WorkAction.Params[i] != before && k + 1 < 5 && k + 1 < ShownParamCount &&
      stored.ParamTypes[i + 1] == 95)
    WorkAction.Params[i + 1].clear();
  // All rows are redrawn, not just this one, because one value can change the others: a new
  // function id in "ufunction" brings different argument rows.
  ShowParams();
}

void SelectActForm::parButtX_Click(int k) {
  WorkAction.Params[static_cast<size_t>(k)].clear();
  ShowParams();
}

// Changes only the element and keeps the form: picking element 15 in a row that holds "12 3" gives
// "15 3". A cancelled choice or the answer 0 keeps the old value.
void SelectActForm::ParLab2_Click(int k) {
  const size_t i = static_cast<size_t>(k);
  const std::string& v = WorkAction.Params[i];
  const int32_t formId = PairSecondNumber(v);
  const int type = CatalogEntryAt(CatalogIndex).ParamTypes[i];
  const int32_t chosen = PickFormElement(formId, PairFirstNumber(v), std::string(), std::string(), std::string(), static_cast<int16_t>(type));
  if (ListPickerCancel() != "1" && chosen != 0) WorkAction.Params[i] = std::to_string(chosen) + " " + std::to_string(formId);
  ShowParams();
}

void SelectActForm::VarButt_Click() {
  TFForm& tf = SharedTFForm();
  tf.Init(std::string(), -1, std::string());
  tf.SetTextOutObj(VarText, true);
  tf.PopupVars();
}

void SelectActForm::OkClick() {
  Confirmed = true;
  CurrentActionRecord() = WorkAction;
  SetTag(CancelButt, QString());
  // RunActionChooser also calls this after the modal run has ended, when the window is hidden and
  // there is no run left to finish.
  if (isVisible()) done(QDialog::Accepted);
}

void SelectActForm::CancelClick() {
  SetTag(CancelButt, QStringLiteral("1"));
  if (isVisible()) done(QDialog::Rejected);
}

// The window is shared and used again, so the close box is turned into Cancel, which ends the
// modal run. Only once the application is about to quit is the close let through.
void SelectActForm::closeEvent(QCloseEvent* event) {
  if (allowClose_) {
    event->accept();
    return;
  }
  event->ignore();
  CancelClick();
}

int SelectActForm::RunModal() {
  // Marks the run for its whole length, so SharedSelectActFormShown answers true even at moments
  // when the window isn't visible.
  QScopedValueRollback<bool> running(modalRunning_, true);
  QPointer<SelectActForm> alive(this);
  const int result = platform::dialogs::RunModal(*this);
  return alive ? result : QDialog::Rejected;
}

namespace select_act_form_detail {
// A QPointer turns null when the form is deleted, and SharedSelectActForm then makes a new one
// instead of handing out a dangling reference.
QPointer<SelectActForm>& Shared() {
  static QPointer<SelectActForm> form;
  return form;
}
}  // namespace select_act_form_detail

SelectActForm& SharedSelectActForm() {
  auto& f = select_act_form_detail::Shared();
  if (!f) f = new SelectActForm();
  return *f;
}

// Asks without creating: before the first use there is no window and the answer is false.
bool SharedSelectActFormShown() {
  const auto& f = select_act_form_detail::Shared();
  return f && (f->isVisible() || f->ModalRunning());
}

// Answers "1" for a cancelled run and an empty string for a confirmed one. A second call while the
// chooser shows is refused, because Init would overwrite the WorkAction being edited in the same
// window.
std::string RunActionChooser(int32_t formId, std::string& filter, std::string& edited) {
  if (SharedSelectActFormShown()) {
    ShowMessageBox(txtGet(612, 0), kMbInformation);
    return "1";
  }
  SelectActForm& form = SharedSelectActForm();
  form.ContextFormId = formId;
  // Must come before Init, which reads the record.
  CurrentActionRecord() = ParseActionString(edited);
  form.Init(filter);
  if (SharedScriptFormShown()) CenterOnMainWindow(&form);
  // Init doesn't reset this flag, so a confirmation from the opening before would otherwise count
  // for this run.
  form.Confirmed = false;
  const int result = form.RunModal();
  // A modal show that no button ended (a scripted answer) is a cancel unless it accepted.
  if (!form.Confirmed && result == QDialog::Accepted && !form.Cancelled()) form.OkClick();
  // Escape ends a QDialog through reject(), which doesn't pass through CancelClick and sets no
  // tag. Whatever ended the run without OkClick is marked as cancelled here.
  if (!form.Confirmed) SetTag(form.CancelButt, QStringLiteral("1"));
  if (form.Cancelled()) return "1";
  // Reached only after a confirmation; on every cancel `edited` keeps the caller's text.
  edited = BuildActionString(CurrentActionRecord());
  return std::string();
}

}  // namespace qen
