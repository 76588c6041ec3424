// The folder pages (the current folder's name, look, content and bar; the database's
// folder-tree view) and the access rights page of the object properties dialog.
#include <QHeaderView>
#include <algorithm>
#include <QScopedValueRollback>
#include <QTableWidget>

#include "app/commands/action_editor.h"
#include "app/commands/commands_hosts.h"
#include "app/commands/pickers.h"
#include "app/commands/value_dialogs.h"
#include "app/core/control_helpers.h"
#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/mainwindow/folder_tree_view.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"
#include "app/mainwindow/button_bar_data.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/properties/options_build.h"
#include "app/properties/options_controls.h"
#include "app/properties/options_form.h"
#include "app/properties/properties_text.h"
#include "app/scripts/action_text.h"
#include "app/scripts/script_hosts.h"
#include "app/scripts/script_text.h"
#include "app/scripts/variables.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/picture_box.h"

namespace qen {

namespace options_folder_detail {

using properties_text::B;
using properties_text::Q;


// Writes a key only when its value differs from what is stored, so that confirming an
// unchanged page leaves the property string as it was (a missing key reads as empty).
void SetChanged(std::string& props, const char* key, const std::string& value) {
  if (ParGet(props, key) != value) ParSet(props, key, value);
}

// A number or flag: a missing key already reads as 0, so an unchanged 0 adds nothing.
void SetNumberChanged(std::string& props, const char* key, const std::string& value) {
  // With the key missing, "0" ends here and adds no key. With "1" stored, the same "0" goes on to
  // SetChanged and is written, because turning a flag off has to replace the old value.
  if (value == "0" && ParGet(props, key).empty()) return;
  SetChanged(props, key, value);
}

// An id of 0 or less counts as no query, without asking the engine. A folder without a query gives
// just that, since its empty tag reads as 0.
bool QueryExists(int32_t id) { return id > 0 && Eng().neQueryIdExists(id); }

// An unknown id gives an empty name. The index is signed, so the negative case has to be ruled out
// before the cast to size_t, which would turn -1 into a huge number.
std::string QueryName(int32_t id) {
  const int16_t index = FindQueryIndex(id, false);
  if (index < 0 || static_cast<size_t>(index) >= Eng().HeadData.queries.size()) return std::string();
  return Eng().HeadData.queries[static_cast<size_t>(index)].name;
}

}  // namespace options_folder_detail

using options_folder_detail::B;
using options_build::Make;
using options_build::PageFrame;
using options_folder_detail::Q;
using options_folder_detail::QueryExists;
using options_folder_detail::QueryName;
using options_folder_detail::SetChanged;
using options_folder_detail::SetNumberChanged;

// The constructor calls this for every mode, so the controls exist before InitFolder or
// InitTreeView fills them. Values that have no text box of their own live in tags: the colour in
// RootCol, the icon in RootIco, the bar in RootToolbarButt, the content type in RootContOpt[0],
// and the script action, query id and no-records text in RootHTMLButt[1], [2] and [3]. The click
// handlers change these tags, and ApplyFolder reads them back.
void OptionsForm::BuildFolderPages() {
  OptionsControls& c = *c_;
  c.RootFrame1 = PageFrame(this, "RootFrame1");
  c.RootFrame3 = PageFrame(this, "RootFrame3");
  c.VAFrame = PageFrame(this, "VAFrame");
  QWidget* p = c.RootFrame1;
  for (int i : {0, 1, 3}) {
    // Label 3 takes the third place here, 180 + 2 * 720 = 1620, and gets its final position once
    // the info box has been made. Label 2 belongs to the content page and is made there.
    c.RootLab[i] = Make<ui::Label>(p, QStringLiteral("RootLab(%1)").arg(i), 120, 180 + (i == 3 ? 2 : i) * 720, 3000, 255);
    c.RootLab[i]->setCaption(txtGet(i == 3 ? 245 : 251, i == 1 ? 1 : 0));
  }
  c.RootNamText = Make<ui::TextBox>(p, QStringLiteral("RootNamText"), 120, 450, 4200, 315);
  c.RootCol = Make<ui::PictureBox>(p, QStringLiteral("RootCol"), 120, 1170, 855, 315);
  c.RootIco = Make<ui::CommandButton>(p, QStringLiteral("RootIco"), 1095, 1125, 480, 405);
  c.RootIco->setAutoDefault(false);
  auto* infLab = Make<ui::Label>(p, QStringLiteral("RootLab(4)"), 120, 1710, 3000, 255);
  infLab->setCaption(txtGet(251, 3));
  c.RootInfText = Make<ui::TextBox>(p, QStringLiteral("RootInfText"), 120, 1980, 6300, 315);
  c.RootLab[3]->move(c.RootLab[3]->x(), c.RootInfText->geometry().bottom() + 20);
  SetTwipsGeometry(c.RootLab[3], 120, 2520, 3000, 255);
  c.RootToolbarCombo = Make<ui::ComboBox>(p, QStringLiteral("RootToolbarCombo"), 120, 2790, 3300, 315);
  // The position in this list is the number stored under root_toolbar_show, so the order of the
  // three entries must stay as it is.
  for (int i = 0; i < 3; ++i) c.RootToolbarCombo->AddItem(txtGet(247, i));
  c.RootToolbarButt = Make<ui::CommandButton>(p, QStringLiteral("RootToolbarButt"), 3540, 2760, 2100, 375);
  c.RootToolbarButt->setCaption(txtGet(248));
  c.RootToolbarButt->setAutoDefault(false);

  p = c.RootFrame3;
  auto* contLab = Make<ui::Label>(p, QStringLiteral("RootContPic"), 120, 120, 6300, 255);
  contLab->setCaption(txtGet(250, 3));
  // The options stand at 420, 1800 and 3180; the gap of 1380 leaves room for the controls that
  // belong to each one.
  for (int i = 0; i < 3; ++i) {
    c.RootContOpt[i] = Make<ui::OptionButton>(p, QStringLiteral("RootContOpt(%1)").arg(i), 120, 420 + i * 1380, 5000, 285);
    // Option 2 gets its text from UpdateRootQueryCaption, because it also names the chosen query.
    if (i < 2) c.RootContOpt[i]->setText(txtGet(270, i));
    // Only an option that is now on acts. The index is captured by value, since the loop variable
    // is gone by the time of the click.
    c.RootContOpt[i]->onClick = [this, i] {
      if (c_->RootContOpt[i]->Value()) RootContClick(i);
    };
  }
  // Option 0: the records, with the text shown while the folder holds none.
  c.RootLab[2] = Make<ui::Label>(p, QStringLiteral("RootLab(2)"), 420, 720, 4200, 495);
  c.RootLab[2]->setCaption(txtGet(252));
  c.RootLab[2]->setWordWrap(true);
  c.RootHTMLButt[3] = Make<ui::CommandButton>(p, QStringLiteral("RootHTMLButt(3)"), 4740, 720, 1680, 375);
  // Option 1: an HTML page.
  c.RootHTMLText = Make<ui::TextBox>(p, QStringLiteral("RootHTMLText"), 420, 2100, 4200, 315);
  c.RootHTMLButt[0] = Make<ui::CommandButton>(p, QStringLiteral("RootHTMLButt(0)"), 4740, 2070, 1680, 375);
  // Option 2: the results of a query.
  c.RootHTMLButt[2] = Make<ui::CommandButton>(p, QStringLiteral("RootHTMLButt(2)"), 4740, 3180, 1680, 375);
  c.RootScriptCheck = Make<ui::CheckBox>(p, QStringLiteral("RootScriptCheck"), 120, 3900, 4500, 285);
  c.RootScriptCheck->setText(txtGet(2395));
  c.RootHTMLButt[1] = Make<ui::CommandButton>(p, QStringLiteral("RootHTMLButt(1)"), 4740, 3855, 1680, 375);
  // The buttons were made in screen order (3, 0, 2, 1), but their index is also the case number in
  // RootHTMLButtClick and the sub-number of the caption text. The loop has to come after all four
  // exist.
  for (int i = 0; i < 4; ++i) {
    c.RootHTMLButt[i]->setAutoDefault(false);
    c.RootHTMLButt[i]->setCaption(txtGet(2870, i));
    c.RootHTMLButt[i]->onClick = [this, i] { RootHTMLButtClick(i); };
  }
  // Unticking the box greys the button but leaves its tag alone, so the script action is still
  // saved and is there again when the box is ticked.
  c.RootScriptCheck->onClick = [this] { c_->RootHTMLButt[1]->setEnabled(c_->RootScriptCheck->Value() == 1); };
  // Entry 1 is the choice that uses the folder's own bar, so the bar can be edited just for that
  // one. The bar kept in the tag survives a change to another entry.
  c.RootToolbarCombo->onClick = [this] { c_->RootToolbarButt->setEnabled(c_->RootToolbarCombo->ListIndex() == 1); };
  c.RootToolbarButt->onClick = [this] { RootToolbarButtClick(); };
  connect(c.RootCol, &ui::PictureBox::clicked, this, [this] { RootColClick(); });
  c.RootIco->onClick = [this] { RootIcoClick(); };

  p = c.VAFrame;
  c.VACheck = Make<ui::CheckBox>(p, QStringLiteral("VACheck"), 120, 120, 6300, 285);
  c.VACheck->setText(txtGet(306, 1));
  c.VAText = Make<ui::TextBox>(p, QStringLiteral("VAText"), 120, 540, 4500, 315);
  c.VAButt = Make<ui::CommandButton>(p, QStringLiteral("VAButt"), 4740, 510, 1680, 375);
  c.VAButt->setCaption(txtGet(306, 2));
  c.VAButt->setAutoDefault(false);
  // The edited text goes back into the box and no further; ApplyTreeView is what moves it to the
  // database's properties.
  c.VAButt->onClick = [this] {
    c_->VAText->setText(Q(EditTextFormula(B(c_->VAText->text()), 0, std::string(), std::string())));
  };
}

// Fills both folder pages from the current folder without changing it. The tags have to be set
// before the content option is chosen, because RootContClick reads the query id from its tag and
// opens the query chooser when that query does not exist.
void OptionsForm::InitFolder() {
  OptionsControls& c = *c_;
  const RootRecord& root = Eng().RootNow;
  // Init has already set the plain caption from the mode table; this replaces it with one that
  // names the folder, so it must run after that.
  setWindowTitle(txtGet(250) + QStringLiteral(": ") + Q(root.name));
  rootProps_ = root.props;
  c.RootNamText->setText(Q(root.name));
  SetTag(c.RootCol, QString::number(root.color));
  DrawColorButton(*c.RootCol, root.color, true);
  SetTag(c.RootIco, Q(root.icon));
  ShowIconInPicture(c.RootIco, Q(root.icon));
  c.RootInfText->setText(Q(ParGet(rootProps_, "info")));
  c.RootHTMLText->setText(Q(ParGet(rootProps_, "html_text")));
  SetTag(c.RootToolbarButt, Q(ParGet(rootProps_, "root_toolbar")));
  // A stored choice outside the list selects nothing and stays stored until the user picks.
  const std::string barShown = ParGet(rootProps_, "root_toolbar_show");
  // A missing key reads as 0 and selects the first entry, while a stored "5" gives -1, no
  // selection. ApplyFolder skips the key for -1 and adds nothing for a 0 that was not stored.
  const int bar = static_cast<int>(ccTextToNumber(barShown));
  c.RootToolbarCombo->setListIndex(bar >= 0 && bar < 3 ? bar : -1);
  c.RootToolbarButt->setEnabled(c.RootToolbarCombo->ListIndex() == 1);
  c.RootScriptCheck->setValue(ParGetNum(rootProps_, "root_script_run") != 0 ? 1 : 0);
  c.RootHTMLButt[1]->setEnabled(c.RootScriptCheck->Value() == 1);
  SetTag(c.RootHTMLButt[1], Q(ParGet(rootProps_, "root_script")));
  SetTag(c.RootHTMLButt[2], Q(ParGet(rootProps_, "root_query")));
  SetTag(c.RootHTMLButt[3], Q(ParGet(rootProps_, "root_norecmsg")));
  // A folder without a content type shows its HTML page when it has one; the guess is
  // stored with the rest on OK, so that Cancel leaves the folder untouched.
  rootContentType_ = ParGet(rootProps_, "root_content_type");
  if (rootContentType_.empty()) rootContentType_ = c.RootHTMLText->text().isEmpty() ? "0" : "1";
  // This tag, not the state of the option buttons, is what ApplyFolder saves. A stored type such
  // as "7" therefore selects no option and is still written back as "7" if the user picks nothing.
  SetTag(c.RootContOpt[0], Q(rootContentType_));
  const int type = static_cast<int>(ccTextToNumber(rootContentType_));
  // Qt refuses to uncheck the checked button of an exclusive group. Exclusiveness is therefore
  // switched off for all three, then all are cleared, and only then is it switched on again; doing
  // it button by button would leave the old choice standing.
  for (ui::OptionButton* option : c.RootContOpt) option->setAutoExclusive(false);
  for (ui::OptionButton* option : c.RootContOpt) option->setChecked(false);
  for (ui::OptionButton* option : c.RootContOpt) option->setAutoExclusive(true);
  if (type >= 0 && type < 3) {
    c.RootContOpt[type]->setValue(true);
    RootContClick(type);
  } else {
    // With an unknown type the content buttons 0, 2 and 3 are off. Button 1 belongs to the opening
    // script, not to a content type, and so follows its check box.
    for (int i : {0, 1, 2, 3}) c.RootHTMLButt[i]->setEnabled(i == 1 && c.RootScriptCheck->Value() == 1);
    c.RootHTMLText->setEnabled(false);
  }
  UpdateRootQueryCaption();
}

// Enables the controls of the chosen content type and records the type in the tag of option 0. The
// script button is left out because a script can go with any type. Choosing type 2 without an
// existing query leads to the chooser, which either records "2" or selects option 0 instead.
void OptionsForm::RootContClick(int index) {
  OptionsControls& c = *c_;
  c.RootHTMLButt[0]->setEnabled(index == 1);
  c.RootHTMLText->setEnabled(index == 1);
  c.RootHTMLButt[2]->setEnabled(index == 2);
  c.RootHTMLButt[3]->setEnabled(index == 0);
  if (index == 2 && !QueryExists(static_cast<int32_t>(ccTextToNumber(TagOf(c.RootHTMLButt[2]))))) {
    RootHTMLButtClick(2);
    return;  // the chooser has settled the option
  }
  SetTag(c.RootContOpt[0], QString::number(index));
}

// Has to be called after each change of the query tag. A missing or deleted query leaves the plain
// text, without a colon and name.
void OptionsForm::UpdateRootQueryCaption() {
  const int32_t id = static_cast<int32_t>(ccTextToNumber(TagOf(c_->RootHTMLButt[2])));
  QString caption = txtGet(270, 2);
  if (QueryExists(id)) caption += QStringLiteral(": ") + Q(QueryName(id));
  c_->RootContOpt[2]->setText(caption);
}

// Each case edits one of the texts that the pages hold in a box or tag. The folder itself stays
// unchanged until ApplyFolder, so Cancel drops whatever was edited here.
void OptionsForm::RootHTMLButtClick(int index) {
  OptionsControls& c = *c_;
  switch (index) {
    case 0: {
      // The editor's variable menus offer the global names and, when the folder opens
      // with a script, that script's own names.
      VarNameLists& lists = OptionsVarNameLists();
      // The lists are shared and returned by reference, so names left from an earlier editor would
      // still be offered if they were not cleared first.
      ClearVarNameLists(lists);
      LoadGlobalVarNames(lists.Global);
      const ActionRecord opening = ParseActionString(B(TagOf(c.RootHTMLButt[1])));
      // A script parameter shorter than two characters is taken as no script, and the local list
      // then stays empty.
      if (opening.Name == "script" && opening.Params[0].size() >= 2) {
        std::vector<ScriptLine> lines;
        ParseScriptText(opening.Params[0], lines);
        CollectScriptVarNames(lines, static_cast<int32_t>(lines.size()), lists.Local);
      }
      c.RootHTMLText->setText(Q(EditTextFormula(B(c.RootHTMLText->text()), 0, std::string(), std::string())));
      break;
    }
    case 1: {
      std::string filter;
      const std::string before = B(TagOf(c.RootHTMLButt[1]));
      const std::string edited = EditAction(before, -1, filter, std::string());
      // The separate cancel mark decides whether the result is kept, so the old action stays in
      // the tag after a cancelled edit.
      if (ActionEditCancel() != "1") SetTag(c.RootHTMLButt[1], Q(edited));
      break;
    }
    case 2: {
      const int32_t current = static_cast<int32_t>(ccTextToNumber(TagOf(c.RootHTMLButt[2])));
      const int32_t chosen = PickQuery(current, std::string(), std::string(), -1);
      // A result of 0 or less leaves the earlier query id in place.
      if (chosen > 0) SetTag(c.RootHTMLButt[2], QString::number(chosen));
      UpdateRootQueryCaption();
      // The id is read from the tag again, not from the chooser's result, because the old query
      // may still count. With "7" in the tag and nothing chosen, the query option stays if query 7
      // exists; if 7 has been deleted, the folder goes back to showing its records.
      const bool exists = QueryExists(static_cast<int32_t>(ccTextToNumber(TagOf(c.RootHTMLButt[2]))));
      if (!exists)
        c.RootContOpt[0]->setValue(true);
      else if (c.RootContOpt[2]->Value())
        SetTag(c.RootContOpt[0], QStringLiteral("2"));
      break;
    }
    case 3:
      SetTag(c.RootHTMLButt[3], Q(EditTextFormula(B(TagOf(c.RootHTMLButt[3])), 0, std::string(), std::string())));
      break;
    default: break;
  }
}

void OptionsForm::RootColClick() {
  const int32_t chosen = PickColor(static_cast<int32_t>(ccTextToNumber(TagOf(c_->RootCol))));
  // The tag holds the colour as a decimal number; ApplyFolder turns it back into an integer. The
  // drawn button is just its display, so both have to be set together.
  SetTag(c_->RootCol, QString::number(chosen));
  DrawColorButton(*c_->RootCol, chosen, true);
}

void OptionsForm::RootIcoClick() {
  const std::string chosen = PickIcon(B(TagOf(c_->RootIco)), 0);
  SetTag(c_->RootIco, Q(chosen));
  ShowIconInPicture(c_->RootIco, Q(chosen));
}

void OptionsForm::RootToolbarButtClick() {
  MainForm* main = MainForm::Instance();
  if (main == nullptr) return;
  // The program's bar slot 1 is the editor's working copy; it gets its own contents back.
  const UserButtonBar kept = main->UserButtonBars[1];
  main->UserButtonBars[1] = ParseButtonBar(B(TagOf(c_->RootToolbarButt)));
  // The bar must be written to the tag before the slot is restored in the next step, as the user's
  // changes exist only in the slot. If the editor reports false, the tag keeps the old bar.
  if (main->ShowUserButtonsEditor(1)) SetTag(c_->RootToolbarButt, Q(SerializeButtonBar(main->UserButtonBars[1])));
  main->UserButtonBars[1] = kept;
}

void OptionsForm::ApplyFolder() {
  OptionsControls& c = *c_;
  Engine& e = Eng();
  RootRecord& root = e.RootNow;
  root.name = B(c.RootNamText->text());
  root.color = static_cast<int32_t>(ccTextToNumber(TagOf(c.RootCol)));
  root.icon = B(TagOf(c.RootIco));
  // The changes go into a copy of the folder's present properties, so keys that these pages do not
  // show are carried over as they are.
  std::string props = root.props;
  SetChanged(props, "info", B(c.RootInfText->text()));
  SetChanged(props, "html_text", B(c.RootHTMLText->text()));
  SetNumberChanged(props, "root_script_run", std::to_string(c.RootScriptCheck->Value()));
  SetChanged(props, "root_script", B(TagOf(c.RootHTMLButt[1])));
  SetChanged(props, "root_query", B(TagOf(c.RootHTMLButt[2])));
  SetChanged(props, "root_norecmsg", B(TagOf(c.RootHTMLButt[3])));
  SetChanged(props, "root_content_type", B(TagOf(c.RootContOpt[0])));
  SetChanged(props, "root_toolbar", B(TagOf(c.RootToolbarButt)));
  if (c.RootToolbarCombo->ListIndex() >= 0)
    SetNumberChanged(props, "root_toolbar_show", std::to_string(c.RootToolbarCombo->ListIndex()));
  root.props = props;
  rootProps_ = props;
  // The record is complete before it is saved, and the save comes before the two calls that
  // follow, since they are given nothing but the folder's id.
  e.neSaveRoot(root.id, root);
  RefreshFolderNodeText(root.id);
  AnnounceFolderChange(root.id);
  // The hook may be unset, so it is tested before the call. A record id of -1 skips it too.
  if (e.RecordNow.id != -1 && SHosts().applyEditRights) SHosts().applyEditRights();
}

void OptionsForm::InitTreeView() {
  // These settings belong to the database as a whole and are read from its head data, not from the
  // current folder.
  const std::string& props = Eng().HeadData.props;
  c_->VAText->setText(Q(ParGet(props, "treeview_html")));
  c_->VACheck->setValue(ParGetNum(props, "treeview_wb") != 0 ? 1 : 0);
}

void OptionsForm::ApplyTreeView() {
  // This is a reference, so the changes land in the head data at once and the calls below already
  // see the new text.
  std::string& props = Eng().HeadData.props;
  SetChanged(props, "treeview_html", B(c_->VAText->text()));
  SetNumberChanged(props, "treeview_wb", std::to_string(c_->VACheck->Value()));
  if (MainForm* main = MainForm::Instance()) {
    // The tree's web view need not exist, and then there is no page to fill; the panel is arranged
    // in either case.
    if (main->controls().TreeWB != nullptr)
      main->frSetHtmlWithActions(*main->controls().TreeWB, ParGet(props, "treeview_html"));
    main->frArrangeTreePanel(true);
    // The whole window follows at once, also on Apply while the dialog stays open.
    main->Form_OnSize(false);
  }
}

// ---- Access rights

void OptionsForm::BuildAccessPage() {
  // This page works on the property string AccessText: "!o" holds the owner's user id, "!c" the
  // flag of the check box, and "!g" followed by a group id that group's level. Clicks change the
  // string at once, but it is the dialog's own copy; RunAccessDialog hands it back unless the
  // dialog was cancelled.
  OptionsControls& c = *c_;
  c.AccessFrame = PageFrame(this, "AccessFrame");
  QWidget* p = c.AccessFrame;
  c.aInfoLab[1] = Make<ui::Label>(p, QStringLiteral("aInfoLab(1)"), 120, 165, 1500, 255);
  c.aInfoLab[1]->setCaption(txtGet(2512, 1));
  c.aInfoLab[0] = Make<ui::Label>(p, QStringLiteral("aInfoLab(0)"), 1680, 165, 2700, 255);
  c.aButt[0] = Make<ui::CommandButton>(p, QStringLiteral("aButt(0)"), 4500, 120, 1920, 375);
  c.aButt[0]->setCaption(txtGet(2512));
  c.aButt[0]->setAutoDefault(false);
  c.aButt[0]->onClick = [this] {
    const int32_t owner = ParGetNum(AccessText, "!o");
    const int32_t chosen = PickUser(owner);
    if (chosen > 0) ParSet(AccessText, "!o", std::to_string(chosen));
    UpdateAccess();
  };
  options_build::Heading(p, QStringLiteral("aSepPic"), 600, txtGet(2510));
  c.NoParentAccessCheck = Make<ui::CheckBox>(p, QStringLiteral("NoParentAccessCheck"), 120, 960, 6300, 285);
  c.NoParentAccessCheck->setText(txtGet(2520));
  c.NoParentAccessCheck->onClick = [this] {
    // UpdateAccess sets this check box itself while the flag is up. Without this exit, such a
    // change could be taken for a click and lead back into UpdateAccess.
    if (controlsUpdating_) return;
    // Switching the flag off hides the grid, but the "!g" keys stay in the string and show again
    // when it is switched on.
    ParSet(AccessText, "!c", std::to_string(c_->NoParentAccessCheck->Value()));
    UpdateAccess();
  };
  c.aGrid = Make<QTableWidget>(p, QStringLiteral("aGrid"), 120, 1320, 6300, 2400);
  // Column 0 is read, column 1 is write and column 2 is the group's name; InitAccess and
  // AccessCellClick rely on this order.
  c.aGrid->setColumnCount(3);
  c.aGrid->setHorizontalHeaderLabels({txtGet(2510, 1), txtGet(2510, 2), txtGet(2510, 3)});
  c.aGrid->horizontalHeader()->setStretchLastSection(true);
  c.aGrid->verticalHeader()->hide();
  c.aGrid->setColumnWidth(0, 70);
  c.aGrid->setColumnWidth(1, 70);
  c.aGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  c.aGrid->setSelectionMode(QAbstractItemView::NoSelection);
  connect(c.aGrid, &QTableWidget::cellClicked, this, [this](int row, int column) { AccessCellClick(row, column); });
  c.aInfoLab[3] = Make<ui::Label>(p, QStringLiteral("aInfoLab(3)"), 120, 3810, 6300, 495);
  c.aInfoLab[3]->setCaption(txtGet(2517));
  c.aInfoLab[3]->setWordWrap(true);
}

namespace options_folder_detail {

// The grid takes ownership of the new item and deletes the one it replaces, so a cell can be set
// again without a leak.
void SetCell(QTableWidget& grid, int row, int column, bool on, bool fullRights) {
  auto* item = new QTableWidgetItem();
  // The grid's own click handler toggles the cells; Qt is not to toggle them as well.
  item->setFlags(fullRights ? Qt::NoItemFlags : Qt::ItemIsEnabled);
  item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  grid.setItem(row, column, item);
}

bool CellOn(const QTableWidget& grid, int row, int column) {
  const QTableWidgetItem* item = grid.item(row, column);
  return item != nullptr && item->checkState() == Qt::Checked;
}

}  // namespace options_folder_detail

// Starts mode 16 completely: it takes over the texts, fills the grid and runs Init itself. The
// grid row equals the group's index in the engine, and AccessCellClick depends on that.
void OptionsForm::InitAccess(const std::string& access, const std::string& parentAccess, const QString& caption) {
  OptionsControls& c = *c_;
  AccessText = access;
  ParentAccessText = parentAccess;
  const Engine& e = Eng();
  // The smaller of the two counts is used, and a negative groupCount counts as 0. With 5 group
  // entries and a groupCount of 3, the grid gets 3 rows.
  const size_t groups = std::min(e.Groups.size(), static_cast<size_t>(std::max(e.groupCount, 0)));
  c.aGrid->setRowCount(static_cast<int>(groups));
  for (size_t i = 0; i < groups; ++i) {
    const DbGroup& g = e.Groups[i];
    // The levels build on each other: a missing key is 0 and ticks nothing, 1 ticks read, and 2
    // ticks read and write.
    const int level = static_cast<int>(ccTextToNumber(ParGet(AccessText, "!g" + std::to_string(g.id))));
    const int row = static_cast<int>(i);
    // A full-rights group has every right anyway: its row shows greyed, not to be set.
    const bool full = g.accessLevel >= 3;
    options_folder_detail::SetCell(*c.aGrid, row, 0, level >= 1, full);
    options_folder_detail::SetCell(*c.aGrid, row, 1, level >= 2, full);
    auto* name = new QTableWidgetItem(Q(g.name));
    name->setFlags(full ? Qt::NoItemFlags : Qt::ItemIsEnabled);
    c.aGrid->setItem(row, 2, name);
  }
  UpdateAccess();
  SetMode(QStringLiteral("16"));
  Init();
  // Init sets the general caption of mode 16, so the caller's caption has to come after it.
  setWindowTitle(caption);
  const int16_t group = e.CurrentGroupIndex;
  // The owner can be changed just by a user whose current group has full rights, level 3 or more.
  // The range test comes first because the index may be negative or beyond the groups in use.
  c.aButt[0]->setEnabled(group >= 0 && static_cast<size_t>(group) < groups &&
                         e.Groups[static_cast<size_t>(group)].accessLevel >= 3);
}

void OptionsForm::UpdateAccess() {
  QScopedValueRollback<bool> guard(controlsUpdating_, true);
  OptionsControls& c = *c_;
  const Engine& e = Eng();
  // An owner that names no user (a deleted one) shows as nobody.
  const int16_t user = e.neUserIndexById(ParGetNum(AccessText, "!o"));
  const bool known = user >= 0 && static_cast<size_t>(user) < e.Users.size() && user < e.userCount;
  c.aInfoLab[0]->setCaption(known ? Q(e.Users[static_cast<size_t>(user)].name) : QString());
  c.NoParentAccessCheck->setValue(ParGetNum(AccessText, "!c") == 1 ? 1 : 0);
  // The group rights matter on screen only while the box is ticked, so the grid follows the value
  // that was just set from "!c".
  c.aGrid->setVisible(c.NoParentAccessCheck->Value() == 1);
}

void OptionsForm::AccessCellClick(int row, int column) {
  using options_folder_detail::CellOn;
  OptionsControls& c = *c_;
  const Engine& e = Eng();
  // Column 2 holds the name, so a click there changes nothing. The row is checked against both the
  // grid and the engine's groups before it is used as an index.
  if (column > 1 || row < 0 || row >= c.aGrid->rowCount() || static_cast<size_t>(row) >= e.Groups.size()) return;
  const DbGroup& g = e.Groups[static_cast<size_t>(row)];
  if (g.accessLevel >= 3) return;
  // Write includes read, and the two branches keep it so. From no rights, a click on write ticks
  // both and stores "2"; a click on read then clears both and stores an empty text. From "2", a
  // click on write leaves read alone and stores "1".
  bool read = CellOn(*c.aGrid, row, 0), write = CellOn(*c.aGrid, row, 1);
  if (column == 1) {
    write = !write;
    if (write) read = true;
  } else {
    read = !read;
    if (!read) write = false;
  }
  c.aGrid->item(row, 0)->setCheckState(read ? Qt::Checked : Qt::Unchecked);
  c.aGrid->item(row, 1)->setCheckState(write ? Qt::Checked : Qt::Unchecked);
  ParSet(AccessText, "!g" + std::to_string(g.id), write ? "2" : read ? "1" : "");
}

}  // namespace qen
