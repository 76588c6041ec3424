#include "app/sheets/report_form.h"

#include <QCloseEvent>
#include <QMenu>
#include <QToolButton>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/scripts/action_describe.h"
#include "app/scripts/action_text.h"
#include "app/core/conversions/number_text.h"
#include "app/sheets/rules_grid.h"
#include "app/sheets/sheet_defaults.h"
#include "app/sheets/sheet_dialog_support.h"
#include "app/sheets/sheet_grid.h"
#include "app/sheets/sheet_groups.h"
#include "app/sheets/sort_form.h"
#include "app/sheets/ts_form.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/tab_strip.h"
#include "platform/ui/tree_view.h"
#include "platform/ui/units.h"

namespace qen {

namespace report_form_detail {


// The readable text of a folder setting: the folder's path, or the variable it names.
std::string DescribeFolder(const std::string& folder) {
  if (folder.rfind("vari", 0) == 0) return "[$" + folder.substr(4) + "]";
  return FolderPathShown(static_cast<int32_t>(ccTextToNumber(folder)));
}

}  // namespace report_form_detail


struct ReportForm::Controls {
  QWidget* BorderPic = nullptr;
  ui::CommandButton* qButt[3]{};
  ui::TreeView* RepList = nullptr;
  ui::TextBox* NameText = nullptr;
  ui::TabStrip* TabStrip1 = nullptr;
  QWidget* RepFrame = nullptr;
  QWidget* AddFrame = nullptr;
  QWidget* Add2Frame = nullptr;
  ui::CommandButton* TestButt = nullptr;
  ui::CommandButton* HelpButt = nullptr;
  ui::CommandButton* OkButt = nullptr;
  ui::CommandButton* CancelButt = nullptr;
  // general
  ui::CommandButton* FolderButt = nullptr;
  ui::CheckBox* SubCheck = nullptr;
  RulesEditor* Rules = nullptr;
  ui::CommandButton* SortButt = nullptr;
  ui::CheckBox* DistinctCheck = nullptr;
  ui::ComboBox* DistinctCombo = nullptr;
  // add
  ui::CheckBox* ReportAddOp[4]{};
  ui::CheckBox* PrintCheck = nullptr;
  ui::CommandButton* ActionButt = nullptr;
  ui::Label* ActionLab = nullptr;
  // add2
  ui::CommandButton* tsButt = nullptr;
  ui::CheckBox* WndCheck = nullptr;
  ui::ComboBox* WndCombo = nullptr;
  ui::CheckBox* ToolbarCheck = nullptr;
  ui::CommandButton* ToolBarButt = nullptr;
  ui::CheckBox* NoMenuCheck = nullptr;
  ui::CheckBox* NoRecWarnCheck = nullptr;
  ui::CheckBox* LimitCheck = nullptr;
  ui::TextBox* LimitText = nullptr;
};

ReportForm::ReportForm(QWidget* parent) : QDialog(parent), c_(std::make_unique<Controls>()) {
  Controls& c = *c_;
  setObjectName(QStringLiteral("ReportForm"));
  setWindowTitle(Caption(1201, 0));
  setFixedSize(ui::twipsRect(0, 0, 10320, 5985).size());
  auto place = [](QWidget* w, const QString& name, QRect r) {
    w->setObjectName(name);
    w->setGeometry(r);
    return w;
  };
  auto label = [&](QWidget* p, const QString& name, const QString& caption, QRect r) {
    return static_cast<ui::Label*>(place(new ui::Label(caption, p), name, r));
  };
  auto button = [&](QWidget* p, const QString& name, const QString& caption, QRect r) {
    auto* b = new ui::CommandButton(caption, p);
    b->setAutoDefault(false);
    return static_cast<ui::CommandButton*>(place(b, name, r));
  };
  auto check = [&](QWidget* p, const QString& name, const QString& caption, QRect r) {
    return static_cast<ui::CheckBox*>(place(new ui::CheckBox(caption, p), name, r));
  };
  auto heading = [&](QWidget* p, const QString& name, const QString& caption, QRect r) {
    ui::Label* l = label(p, name, caption, r);
    l->setStyleSheet(QStringLiteral("font-weight: bold; border-bottom: 1px solid #a0a0c0;"));
    return l;
  };
  c.BorderPic = place(new QWidget(this), "BorderPic", ui::twipsRect(0, 0, 3135, 5985));
  c.BorderPic->setAutoFillBackground(true);
  c.qButt[0] = button(c.BorderPic, "qButt(0)", Caption(1205, 1), ui::twipsRect(120, 120, 1215, 615));
  c.qButt[1] = button(c.BorderPic, "qButt(1)", QStringLiteral("\u25BE"), ui::twipsRect(1320, 120, 255, 615));
  c.qButt[2] = button(c.BorderPic, "qButt(2)", Caption(1205, 2), ui::twipsRect(1680, 120, 1335, 615));
  heading(c.BorderPic, "qSepPic(1)", Caption(1203, 2), ui::twipsRect(120, 840, 2895, 255));
  c.RepList = static_cast<ui::TreeView*>(place(new ui::TreeView(c.BorderPic), "RepList", ui::twipsRect(120, 1080, 2895, 4815)));
  label(this, "Label1", Caption(1203, 0), ui::twipsRect(3240, 150, 2295, 255));
  c.NameText = static_cast<ui::TextBox*>(place(new ui::TextBox(this), "NameText", ui::twipsRect(5640, 120, 4575, 285)));
  c.TabStrip1 = static_cast<ui::TabStrip*>(place(new ui::TabStrip(this), "TabStrip1", ui::twipsRect(3240, 480, 6975, 360)));
  c.TabStrip1->AddTab(QStringLiteral("general"), Caption(1202, 0));
  c.TabStrip1->AddTab(QStringLiteral("add"), Caption(1202, 1));
  c.TabStrip1->AddTab(QStringLiteral("add2"), Caption(1202, 2));
  const QRect page = ui::twipsRect(3240 + 30, 480 + 330, 6975 - 90, 4935 - 395);
  c.RepFrame = place(new QWidget(this), "RepFrame", page);
  c.AddFrame = place(new QWidget(this), "AddFrame", page);
  c.Add2Frame = place(new QWidget(this), "Add2Frame", page);
  c.TestButt = button(this, "TestButt", Caption(1204, 0), ui::twipsRect(3240, 5520, 1935, 375));
  c.HelpButt = button(this, "HelpButt", Caption(5, 0), ui::twipsRect(5280, 5520, 1095, 375));
  c.OkButt = button(this, "OkButt", Caption(3, 0), ui::twipsRect(7440, 5520, 1335, 375));
  c.CancelButt = button(this, "CancelButt", Caption(8, 0), ui::twipsRect(8880, 5520, 1335, 375));

  // general: folder, conditions, sort, distinct.
  QWidget* g = c.RepFrame;
  heading(g, "qSepPic(0)", Caption(1203, 1), ui::twipsRect(0, 60, 6735, 255));
  label(g, "Label2", Caption(1206, 0), ui::twipsRect(120, 420, 1935, 255));
  c.FolderButt = button(g, "FolderButt", QString(), ui::twipsRect(2160, 390, 4575, 300));
  c.SubCheck = check(g, "SubCheck", Caption(1206, 1), ui::twipsRect(2160, 750, 3135, 255));
  label(g, "Label4", Caption(1206, 3), ui::twipsRect(120, 1080, 1935, 255));
  c.Rules = static_cast<RulesEditor*>(place(new RulesEditor(g), "RulesEditor", ui::twipsRect(120, 1080 + 270, 6615, 2025)));
  label(g, "Label5", Caption(1214, 0), ui::twipsRect(120, 3480, 1935, 255));
  c.SortButt = button(g, "SortButt", QString(), ui::twipsRect(2160, 3450, 4575, 300));
  c.DistinctCheck = check(g, "DistinctCheck", Caption(1208, 0), ui::twipsRect(120, 3870, 1935, 255));
  c.DistinctCombo = static_cast<ui::ComboBox*>(place(new ui::ComboBox(g), "DistinctCombo", ui::twipsRect(2160, 3840, 4575, 315)));

  // add: follow-up operations.
  QWidget* a = c.AddFrame;
  heading(a, "qSepPic(2)", Caption(1202, 1), ui::twipsRect(0, 60, 6735, 255));
  c.ReportAddOp[2] = check(a, "ReportAddOp(2)", Caption(1221, 2), ui::twipsRect(240, 480, 6300, 375));
  c.ReportAddOp[1] = check(a, "ReportAddOp(1)", Caption(1221, 1), ui::twipsRect(240, 960, 6300, 375));
  c.PrintCheck = check(a, "PrintCheck", Caption(1220, 0), ui::twipsRect(240, 1440, 6300, 375));
  c.ReportAddOp[0] = check(a, "ReportAddOp(0)", Caption(1221, 0), ui::twipsRect(240, 1920, 6300, 375));
  c.ReportAddOp[3] = check(a, "ReportAddOp(3)", Caption(1351, 0), ui::twipsRect(240, 2520, 4500, 255));
  c.ActionButt = button(a, "ActionButt", Caption(1350, 2), ui::twipsRect(4800, 2460, 1935, 375));
  c.ActionLab = label(a, "ActionLab", QString(), ui::twipsRect(600, 2940, 6015, 975));
  c.ActionLab->setWordWrap(true);
  c.ActionLab->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  // add2: results window, table style, query bar, menu, message, limit.
  QWidget* b = c.Add2Frame;
  heading(b, "qSepPic(3)", Caption(1202, 2), ui::twipsRect(0, 60, 6735, 255));
  label(b, "Label6", Caption(1214, 1), ui::twipsRect(240, 480, 3255, 255));
  c.tsButt = button(b, "tsButt", Caption(1214, 2), ui::twipsRect(3600, 450, 3135, 300));
  c.WndCheck = check(b, "WndCheck", Caption(1223, 1), ui::twipsRect(240, 960, 3255, 255));
  c.WndCombo = static_cast<ui::ComboBox*>(place(new ui::ComboBox(b), "WndCombo", ui::twipsRect(3600, 930, 3135, 315)));
  c.WndCombo->AddItem(Caption(1224, 0), 0);
  c.WndCombo->AddItem(Caption(1224, 1), 1);
  c.ToolbarCheck = check(b, "ToolbarCheck", Caption(1216, 0), ui::twipsRect(240, 1440, 3255, 255));
  c.ToolBarButt = button(b, "ToolBarButt", Caption(1216, 1), ui::twipsRect(3600, 1410, 3135, 300));
  c.NoMenuCheck = check(b, "NoMenuCheck", Caption(1223, 0), ui::twipsRect(240, 1920, 6300, 255));
  c.NoRecWarnCheck = check(b, "NoRecWarnCheck", Caption(1223, 2), ui::twipsRect(240, 2400, 6300, 255));
  c.LimitCheck = check(b, "LimitCheck", Caption(1227, 0), ui::twipsRect(240, 2880, 4800, 255));
  c.LimitText = static_cast<ui::TextBox*>(place(new ui::TextBox(b), "LimitText", ui::twipsRect(5280, 2850, 1455, 285)));

  // Wiring.
  c.qButt[0]->onClick = [this] { NewQueryInDialog(false); };
  c.qButt[1]->onClick = [this] {
    QMenu menu;
    QAction* fresh = menu.addAction(Caption(1205, 1));
    fresh->setObjectName(QStringLiteral("qButtMenu(1)"));
    QAction* copy = menu.addAction(Caption(1205, 4));
    copy->setObjectName(QStringLiteral("qButtMenu(2)"));
    QAction* chosen = menu.exec(c_->qButt[1]->mapToGlobal(QPoint(0, c_->qButt[1]->height())));
    if (chosen) NewQueryInDialog(chosen == copy);
  };
  c.qButt[2]->onClick = [this] { DeleteQuery(); };
  c.RepList->onNodeClick = [this](const QString&) { LoadQueryIntoDialog(); };
  c.NameText->onChange = [this] {
    if (loading_ || !Query()) return;
    Query()->name = StoredText(c_->NameText->Text());
    if (QTreeWidgetItem* node = c_->RepList->Node(QStringLiteral("repr%1").arg(currentQuery_)))
      node->setText(0, c_->NameText->Text());
  };
  c.TabStrip1->onClick = [this] { TabStrip1_Click(); };
  c.TestButt->onClick = [this] { TestButt_Click(); };
  c.HelpButt->onClick = [] {
    if (Hosts().showHelpTopic) Hosts().showHelpTopic("reports.htm");
  };
  c.OkButt->onClick = [this] { OkButt_Click(); };
  c.CancelButt->onClick = [this] { CancelButt_Click(); };
  c.FolderButt->onClick = [this] { FolderButt_Click(); };
  c.SubCheck->onClick = [this] {
    if (loading_ || !Query()) return;
    Query()->flag = c_->SubCheck->Value() >= 1;
  };
  c.SortButt->onClick = [this] { SortButt_Click(); };
  c.DistinctCheck->onClick = [this] {
    c_->DistinctCombo->setEnabled(c_->DistinctCheck->Value() == 1);
    if (c_->DistinctCombo->onClick) c_->DistinctCombo->onClick();
  };
  c.DistinctCombo->onClick = [this] {
    if (loading_ || !Query()) return;
    const int i = c_->DistinctCombo->ListIndex();
    const int32_t field = i >= 0 ? c_->DistinctCombo->ItemData(i) : 0;
    SetKey("distinct", std::to_string(c_->DistinctCheck->Value() == 1 ? field : 0));
  };
  for (int i = 0; i < 4; ++i) c.ReportAddOp[i]->onClick = [this, i] { ReportAddOp_Click(i); };
  c.PrintCheck->onClick = [this] { SetKey("auto_print", std::to_string(c_->PrintCheck->Value())); };
  c.ActionButt->onClick = [this] { ActionButt_Click(); };
  c.tsButt->onClick = [this] { tsButt_Click(); };
  c.WndCheck->onClick = [this] { SetKey("nownd", std::to_string(1 - c_->WndCheck->Value())); };
  c.WndCombo->onClick = [this] {
    SetKey("wndtype", std::to_string(std::max(0, c_->WndCombo->ListIndex())));
    ApplyEnabling();
  };
  c.ToolbarCheck->onClick = [this] {
    SetKey("rep_toolbar_show", std::to_string(c_->ToolbarCheck->Value()));
    ApplyEnabling();
  };
  c.ToolBarButt->onClick = [this] { ToolBarButt_Click(); };
  c.NoMenuCheck->onClick = [this] { SetKey("nomenu", std::to_string(c_->NoMenuCheck->Value())); };
  c.NoRecWarnCheck->onClick = [this] { SetKey("norecwarn", std::to_string(c_->NoRecWarnCheck->Value())); };
  c.LimitCheck->onClick = [this] {
    SetKey("limitrec", std::to_string(c_->LimitCheck->Value()));
    ApplyEnabling();
  };
  c.LimitText->onChange = [this] {
    const double n = ClampValue(StoredText(c_->LimitText->Text()), 1, 1000000);
    SetKey("limitrecn", NumberTextPoint(n));
  };
}

ReportForm::~ReportForm() = default;

RulesEditor& ReportForm::Rules() const { return *c_->Rules; }

QString ReportForm::CancelTag() const { return c_->CancelButt->property("Tag").toString(); }

QueryDef* ReportForm::Query() const {
  DatabaseHead& h = Eng().HeadData;
  if (currentQuery_ < 0 || currentQuery_ >= h.queryCount) return nullptr;
  return &h.queries[static_cast<size_t>(currentQuery_)];
}

void ReportForm::SetKey(const std::string& key, const std::string& value) {
  if (loading_ || !Query()) return;
  ParSet(Query()->props, key, value);
}

void ReportForm::Start(bool chooseMode, const QString& caption) {
  Controls& c = *c_;
  c.OkButt->setVisible(chooseMode);
  c.TestButt->setVisible(!chooseMode);
  setWindowTitle(chooseMode && !caption.isEmpty() ? caption : Caption(1201, 0));
  c.CancelButt->setProperty("Tag", QStringLiteral("1"));
  FillQueryList();
  const int16_t slot = FindQueryIndex(SelectedQueryId, true);
  const QString key = QStringLiteral("repr%1").arg(slot);
  if (slot >= 0 && c.RepList->Exists(key)) {
    c.RepList->setSelectedKey(key);
    LoadQueryIntoDialog();
  } else {
    SelectFirstQuery();
  }
  c.TabStrip1->setSelectedIndex(0);
  TabStrip1_Click();
}

void ReportForm::FillQueryList() {
  ui::TreeView& tree = *c_->RepList;
  tree.ClearNodes();
  const Engine& e = Eng();
  for (int16_t slot = 0; slot < e.HeadData.queryCount; ++slot) {
    const QueryDef& q = e.HeadData.queries[static_cast<size_t>(slot)];
    const QString formKey = QStringLiteral("form%1").arg(q.formId);
    if (!tree.Exists(formKey)) {
      const UserForm* form = FindUserForm(q.formId);
      tree.AddNode(QString(), formKey, Caption(1601, 0) + QLatin1Char(' ') + ShownText(form ? form->name : std::string()));
    }
    tree.AddNode(formKey, QStringLiteral("repr%1").arg(slot), ShownText(q.name), QStringLiteral("query"));
  }
  tree.expandAll();
}

void ReportForm::SelectFirstQuery() {
  ui::TreeView& tree = *c_->RepList;
  for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
    const QString key = tree.KeyOf(*it);
    if (key.startsWith(QLatin1String("repr"))) {
      tree.setSelectedKey(key);
      LoadQueryIntoDialog();
      return;
    }
  }
}

void ReportForm::ApplyEnabling() {
  Controls& c = *c_;
  c.LimitText->setEnabled(c.LimitCheck->Value() == 1);
  c.DistinctCombo->setEnabled(c.DistinctCheck->Value() == 1);
  const bool second = c.WndCombo->ListIndex() == 1;
  c.ToolbarCheck->setEnabled(second);
  c.ToolBarButt->setEnabled(second && c.ToolbarCheck->Value() == 1);
  const bool action = c.ReportAddOp[3]->Value() == 1;
  c.ActionButt->setEnabled(action);
  c.ActionLab->setEnabled(action);
  c.PrintCheck->setEnabled(!action);
  c.ReportAddOp[0]->setEnabled(!action);
}

void ReportForm::LoadQueryIntoDialog() {
  Controls& c = *c_;
  const QString key = c.RepList->SelectedKey();
  if (!key.startsWith(QLatin1String("repr"))) return;
  currentQuery_ = static_cast<int16_t>(NumberAfterPrefix(StoredText(key)));
  ValidateQuery(currentQuery_);
  QueryDef* q = Query();
  if (!q) return;
  const std::string& p = q->props;
  loading_ = true;
  c.NameText->setTextValue(ShownText(q->name));
  c.FolderButt->setCaption(ShownText(report_form_detail::DescribeFolder(ParGet(p, "folder"))));
  c.SubCheck->setValue(q->flag ? 1 : 0);
  c.SortButt->setCaption(ShownText(DescribeActionParam(130, ParGet(p, "sort"))));
  c.PrintCheck->setValue(ParGetNum(p, "auto_print") > 0 ? 1 : 0);
  for (int i = 0; i < 3; ++i) c.ReportAddOp[i]->setValue(ParGetNum(p, "add_op" + std::to_string(i)) != 0 ? 1 : 0);
  c.ReportAddOp[3]->setValue(ParGetNum(p, "action") != 0 ? 1 : 0);
  c.WndCheck->setValue(ParGetNum(p, "nownd") != 0 ? 0 : 1);
  c.NoMenuCheck->setValue(ParGetNum(p, "nomenu") != 0 ? 1 : 0);
  c.WndCombo->setListIndex(std::clamp(ParGetNum(p, "wndtype"), 0, 1));
  c.ToolbarCheck->setValue(ParGetNum(p, "rep_toolbar_show") != 0 ? 1 : 0);
  c.NoRecWarnCheck->setValue(ParGetNum(p, "norecwarn") != 0 ? 1 : 0);
  c.LimitCheck->setValue(ParGetNum(p, "limitrec") != 0 ? 1 : 0);
  c.LimitText->setTextValue(QString::number(ParGetNum(p, "limitrecn")));
  c.DistinctCombo->Clear();
  FillFieldCombo(*c.DistinctCombo, q->formId, true, false, ParGetNum(p, "distinct"), false);
  if (c.DistinctCombo->ListIndex() >= 0) {
    c.DistinctCheck->setValue(1);
  } else {
    // A form without value fields leaves the list empty and "distinct" off.
    if (c.DistinctCombo->ListCount() > 0) c.DistinctCombo->setListIndex(0);
    c.DistinctCheck->setValue(0);
  }
  loading_ = false;
  ReportAddOp_Click(3);
  ApplyEnabling();
  currentRuleSet_ = FindRuleSetIndex(q->ruleSetId);
  if (currentRuleSet_ < 0) {
    ShowMessageBox("ERROR: No ruleset for query", kMbOk);
    c.Rules->setRuleSet(nullptr);
  } else {
    c.Rules->setRuleSet(&Eng().RuleSets[static_cast<size_t>(currentRuleSet_)]);
  }
}

void ReportForm::TabStrip1_Click() {
  const QString key = c_->TabStrip1->TabKey(c_->TabStrip1->SelectedIndex());
  c_->RepFrame->setVisible(key == QLatin1String("general"));
  c_->AddFrame->setVisible(key == QLatin1String("add"));
  c_->Add2Frame->setVisible(key == QLatin1String("add2"));
}

void ReportForm::ReportAddOp_Click(int index) {
  Controls& c = *c_;
  if (index < 3) {
    SetKey("add_op" + std::to_string(index), std::to_string(c.ReportAddOp[index]->Value()));
    return;
  }
  const bool on = c.ReportAddOp[3]->Value() == 1;
  SetKey("action", on ? "1" : "0");
  const std::string action = Query() ? ParGet(Query()->props, "actionss") : std::string();
  const std::string readable = SheetHostTable().describeAction ? SheetHostTable().describeAction(action) : std::string();
  c.ActionLab->setCaption(Caption(1352, 0) + QStringLiteral(": ") + ShownText(readable));
  ApplyEnabling();
  if (on && !loading_) {
    // A custom action replaces the print question and the export.
    c.PrintCheck->setValue(0);
    c.ReportAddOp[0]->setValue(0);
  }
}

void ReportForm::FolderButt_Click() {
  if (!Query() || !SheetHostTable().pickFolderOrVar) return;
  SetKey("folder", SheetHostTable().pickFolderOrVar(ParGet(Query()->props, "folder")));
  LoadQueryIntoDialog();
}

void ReportForm::SortButt_Click() {
  if (!Query()) return;
  bool cancelled = false;
  SetKey("sort", ShowSortDialog(ParGet(Query()->props, "sort"), Query()->formId, cancelled));
  c_->SortButt->setCaption(ShownText(DescribeActionParam(130, ParGet(Query()->props, "sort"))));
}

void ReportForm::ActionButt_Click() {
  if (!Query() || !SheetHostTable().runAction) return;
  const std::string edited = SheetHostTable().runAction(ParGet(Query()->props, "actionss"), Query()->formId);
  // A query's action may not run a query ("report"); the action it had stays.
  if (LowerText(ParseActionString(edited).Name) == "report") {
    ShowMessageBox(txtGetBytes(1222, 1), kMbInformation);
    return;
  }
  SetKey("actionss", edited);
  ReportAddOp_Click(3);
}

void ReportForm::ToolBarButt_Click() {
  if (!Query() || !SheetHostTable().editButtonBar) return;
  SetKey("rep_toolbar", SheetHostTable().editButtonBar(ParGet(Query()->props, "rep_toolbar")));
}

void ReportForm::tsButt_Click() {
  QueryDef* q = Query();
  if (!q) return;
  if (Eng().neCurrentUserIsFullRights(false)) {
    bool cancelled = false;
    q->props = ShowTableSheetDialog(q->props, false, true, false, cancelled);
  } else if (SheetHostTable().pickColumns) {
    SheetHostTable().pickColumns(q->props);
    tsRemoveMissingColumns(Eng(), q->props);
  }
}

void ReportForm::NewQueryInDialog(bool copy) {
  Engine& e = Eng();
  DatabaseHead& h = e.HeadData;
  if (h.queryCount >= kQuerySlots - 1) {
    ShowMessageBox(txtGetBytes(1212, 0), kMbWarning);
    return;
  }
  const QueryDef* shown = Query();
  int32_t formId = 0;
  if (copy) {
    if (!shown) return;
    formId = shown->formId;
  } else {
    formId = SheetHostTable().pickForm ? SheetHostTable().pickForm(-1) : (h.formCount > 0 ? e.FormTable[1].id : -1);
    if (formId == -1) return;
  }
  const QString suggestion = copy ? ShownText(shown->name) + Caption(13, 0) : Caption(12, 3);
  const std::optional<QString> name = platform::dialogs::Prompt(ProgramTitle(), Caption(1212, 1), suggestion);
  if (!name) return;
  const int16_t slot = h.queryCount;
  neAddFormQuery(h, slot, formId);
  QueryDef& fresh = h.queries[static_cast<size_t>(slot)];
  if (copy) {
    const int32_t id = fresh.id;
    const int32_t ruleSetId = fresh.ruleSetId;
    fresh = *shown;
    fresh.id = id;
    fresh.ruleSetId = ruleSetId;
    const int16_t from = FindRuleSetIndex(shown->ruleSetId);
    const int16_t to = FindRuleSetIndex(ruleSetId);
    if (from >= 0 && to >= 0) {
      RuleSet copied = e.RuleSets[static_cast<size_t>(from)];
      copied.id = ruleSetId;
      e.RuleSets[static_cast<size_t>(to)] = copied;
    }
  }
  fresh.name = StoredText(*name);
  ++h.queryCount;
  FillQueryList();
  c_->RepList->setSelectedKey(QStringLiteral("repr%1").arg(slot));
  LoadQueryIntoDialog();
}

void ReportForm::DeleteQuery() {
  const QueryDef* q = Query();
  if (!q) return;
  if (c_->RepList->NodeCount() == 2) {
    ShowMessageBox(txtGetBytes(1212, 2), kMbWarning);
    return;
  }
  if (ShowMessageBox(FillPlaceholder(txtGetBytes(1212, 3), q->name), kMbQuestion + kMbYesNo) != kIdYes) return;
  DeleteQueryAt(currentQuery_);
  currentQuery_ = -1;
  FillQueryList();
  SelectFirstQuery();
}

void ReportForm::TestButt_Click() {
  if (const QueryDef* q = Query()) RunQueryDefault(q->id, Eng().RecordNow.id);
}

void ReportForm::OkButt_Click() {
  c_->CancelButt->setProperty("Tag", QString());
  if (const QueryDef* q = Query()) SelectedQueryId = q->id;
  done(QDialog::Accepted);
}

void ReportForm::CancelButt_Click() {
  Eng().neSaveHead();
  if (SheetHostTable().queryMenuChanged) SheetHostTable().queryMenuChanged();
  done(QDialog::Rejected);
}

void ReportForm::reject() { CancelButt_Click(); }

void ReportForm::closeEvent(QCloseEvent* event) {
  if (!Eng().NoDatabaseOpen) {
    event->ignore();
    CancelButt_Click();
    return;
  }
  QDialog::closeEvent(event);
}

int32_t ShowQueryDialog(int32_t queryId, bool chooseMode, const QString& caption, bool& cancelled) {
  cancelled = true;
  if (!Eng().neCurrentUserIsFullRights(true)) return queryId;
  ReportForm form;
  form.SelectedQueryId = queryId;
  form.Start(chooseMode, caption);
  platform::dialogs::RunModal(form);
  cancelled = form.CancelTag() == QLatin1String("1");
  return form.SelectedQueryId;
}

std::string QueryResultsCaption(const QueryDef& query, size_t count) {
  return query.name + " (" + std::to_string(count) + ")";
}

void tsShowQueryResults(ui::RecordGrid& list, const QueryDef& query, const std::vector<int32_t>& ids) {
  tsSet(list, query.props);
  tsFillGridInOrder(list, ids, static_cast<int32_t>(ids.size()), true);
}

}  // namespace qen
