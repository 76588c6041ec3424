// The query dialog: the tree, new/copy/delete, the settings written straight into the
// query, a query without rule set, and a query saved, read back and run into a list.
#include <QPushButton>
#include <QTest>

#include "app/core/language_texts.h"
#include "app/scripts/action_catalog.h"
#include "app/scripts/action_describe.h"
#include "app/scripts/action_text.h"
#include "app/scripts/script_text.h"
#include "app/sheets/report_form.h"
#include "app/sheets/rules_grid.h"
#include "app/sheets/tests/sheet_fixture.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/tab_strip.h"
#include "platform/ui/tree_view.h"

namespace qen::test {
namespace {

// Gives each test five queries in the engine's head. Controls are looked up by object name, so
// renaming one in the dialog makes Find return null here.
class ReportFormTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    DatabaseHead& h = Eng().HeadData;
    // Five queries of the test form, named Q0 .. Q4.
    h.queryCount = 0;
    // The slot is filled first and counted afterwards, so queryCount equals i while query i is
    // being added.
    for (int16_t i = 0; i < 5; ++i) {
      neAddFormQuery(h, i, kTestForm);
      h.queries[static_cast<size_t>(i)].name = "Q" + std::to_string(i);
      ++h.queryCount;
    }
    // Q3 carries the "nomenu" switch, so that the tree test can show that such a query is still
    // listed.
    ParSet(h.queries[3].props, "nomenu", "1");
  }
  template <class T>
  static T* Find(QWidget& form, const char* name) {
    return form.findChild<T*>(QString::fromLatin1(name));
  }
  // Addresses a query by table slot, not by id: after a deletion the same slot number can mean
  // another query.
  static QueryDef& Q(int slot) { return Eng().HeadData.queries[static_cast<size_t>(slot)]; }
};

TEST_F(ReportFormTest, OpensOnTheQueryAskedForAndListsEveryQueryUnderItsForm) {
  ReportForm form;
  form.SelectedQueryId = Q(3).id;
  form.Start(false, QString());
  EXPECT_EQ(form.CurrentQueryIndex(), 3);
  EXPECT_EQ(Find<ui::TextBox>(form, "NameText")->Text(), "Q3");
  auto* tree = Find<ui::TreeView>(form, "RepList");
  EXPECT_EQ(tree->NodeCount(), 6);  // the form and its five queries, "nomenu" included
  EXPECT_EQ(tree->Node("repr3")->parent(), tree->Node(QStringLiteral("form%1").arg(kTestForm)));
  EXPECT_TRUE(Find<QWidget>(form, "OkButt")->isHidden());
  // An id that no query has falls back to slot 0. The first argument of Start switches the
  // buttons: false hides OkButt above, true hides TestButt here.
  ReportForm other;
  other.SelectedQueryId = 999999;
  other.Start(true, QStringLiteral("Choose"));
  EXPECT_EQ(other.CurrentQueryIndex(), 0);
  EXPECT_EQ(other.windowTitle(), "Choose");
  EXPECT_TRUE(Find<QWidget>(other, "TestButt")->isHidden());
}

TEST_F(ReportFormTest, SettingsGoStraightIntoTheQuery) {
  ReportForm form;
  form.SelectedQueryId = Q(1).id;
  form.Start(false, QString());
  // A reference, not a copy: the checks below read what the dialog has just written into the
  // query, with no save step between.
  const std::string& p = Q(1).props;
  Find<ui::TextBox>(form, "NameText")->setTextValue("Renamed");
  EXPECT_EQ(Q(1).name, "Renamed");
  EXPECT_EQ(Find<ui::TreeView>(form, "RepList")->Node("repr1")->text(0), "Renamed");
  // The limit is kept within 1 to 1000000: text that is no number and 0 both become 1, 5000000 is
  // cut to 1000000, and 250 passes unchanged.
  for (const auto& [typed, stored] : std::vector<std::pair<QString, std::string>>{
           {"abc", "1"}, {"0", "1"}, {"5000000", "1000000"}, {"250", "250"}}) {
    Find<ui::TextBox>(form, "LimitText")->setTextValue(typed);
    EXPECT_EQ(ParGet(p, "limitrecn"), stored) << typed.toStdString();
  }
  auto* wnd = Find<ui::ComboBox>(form, "WndCombo");
  auto* toolbar = Find<ui::CheckBox>(form, "ToolbarCheck");
  // Two conditions are stepped through: the toolbar box is enabled at window choice 1 but not at
  // 0, and the toolbar button also needs that box checked.
  wnd->setListIndex(0);
  EXPECT_FALSE(toolbar->isEnabled());
  EXPECT_FALSE(Find<QWidget>(form, "ToolBarButt")->isEnabled());
  wnd->setListIndex(1);
  EXPECT_TRUE(toolbar->isEnabled());
  EXPECT_FALSE(Find<QWidget>(form, "ToolBarButt")->isEnabled());
  toolbar->setValue(1);
  EXPECT_TRUE(Find<QWidget>(form, "ToolBarButt")->isEnabled());
  EXPECT_EQ(ParGet(p, "wndtype"), "1");
  // The custom action excludes the print question and the export.
  Find<ui::CheckBox>(form, "PrintCheck")->setValue(1);
  // The order matters: printing and the first extra operation are switched on before the custom
  // action, so the zeros below show that switching on the action cleared them.
  Find<ui::CheckBox>(form, "ReportAddOp(0)")->setValue(1);
  Find<ui::CheckBox>(form, "ReportAddOp(3)")->setValue(1);
  EXPECT_EQ(ParGet(p, "action"), "1");
  EXPECT_EQ(ParGet(p, "auto_print"), "0");
  EXPECT_EQ(ParGet(p, "add_op0"), "0");
  EXPECT_FALSE(Find<QWidget>(form, "PrintCheck")->isEnabled());
  // Distinct field.
  Find<ui::CheckBox>(form, "DistinctCheck")->setValue(1);
  auto* distinct = Find<ui::ComboBox>(form, "DistinctCombo");
  // The entry is picked by field id, not by position, so the order of the list does not matter.
  // Unchecking the box afterwards must store "0" in place of that id.
  distinct->setListIndex(distinct->findData(kOther));
  EXPECT_EQ(ParGet(p, "distinct"), std::to_string(kOther));
  Find<ui::CheckBox>(form, "DistinctCheck")->setValue(0);
  EXPECT_EQ(ParGet(p, "distinct"), "0");
  EXPECT_TRUE(ui::test::saveGallery(form, "ReportForm"));
}

// The custom action is edited in the action editor (here its answer): an action that
// runs a query ("report", whatever its case) is refused with a message and the action
// the query had stays; any other action, a script among them, is stored and named.
TEST_F(ReportFormTest, TheCustomActionIsNeverAReport) {
  ASSERT_TRUE(LoadActionCatalog(SourceRoot(), "eng"));
  const std::string before = BuildActionString("selrec", {"7"});
  struct Case {
    std::string edited;
    bool stored;
  };
  // The last case is a script whose only line runs a report. It is accepted, so the refusal looks
  // at the outer action alone and not inside scripts.
  const Case cases[] = {
      {BuildActionString("report", {"5"}), false},
      {BuildActionString("REPORT", {}), false},
      {BuildActionString("nextrec", {}), true},
      {BuildActionString("script", {BuildScriptText(1, {{kLineAction, BuildActionString("report", {"5"}), ""}})}), true},
  };
  // The action line names the action as the program's hosts do.
  SheetHostTable().describeAction = [](const std::string& action) { return DescribeAction(action, false); };
  for (const Case& k : cases) {
    // Accepted cases overwrite the action, so each round puts the starting one back and opens a
    // new dialog on it.
    ParSet(Q(2).props, "actionss", before);
    ReportForm form;
    form.SelectedQueryId = Q(2).id;
    form.Start(false, QString());
    form.show();
    auto* tabs = Find<ui::TabStrip>(form, "TabStrip1");
    tabs->setSelectedIndex(1);
    Find<ui::CheckBox>(form, "ReportAddOp(3)")->setValue(1);
    std::string offered;
    // Stands in for the action editor: it notes the action it was offered and hands back the
    // edited one of the case.
    SheetHostTable().runAction = [&](const std::string& action, int32_t formId) {
      offered = action;
      EXPECT_EQ(formId, kTestForm);
      return k.edited;
    };
    if (!k.stored) ExpectBoxes(1);
    // Counted before the click, so the check below measures only the boxes this click adds,
    // whatever earlier rounds left behind.
    const size_t boxes = Boxes().size();
    QTest::mouseClick(Find<QPushButton>(form, "ActionButt"), Qt::LeftButton);
    EXPECT_EQ(offered, before);
    EXPECT_EQ(ParGet(Q(2).props, "actionss"), k.stored ? k.edited : before) << k.edited;
    ASSERT_EQ(Boxes().size(), boxes + (k.stored ? 0 : 1)) << k.edited;
    if (!k.stored) EXPECT_EQ(Boxes().back(), txtGet(1222, 1));
    // Built from what the query holds now, so one check covers both outcomes: the label must name
    // the new action when it was stored and the old one when it was refused. Only the first line
    // of the description is compared.
    const QString named = QString::fromStdString(DescribeAction(ParGet(Q(2).props, "actionss"), false)).trimmed();
    ASSERT_FALSE(named.isEmpty());
    EXPECT_TRUE(Find<ui::Label>(form, "ActionLab")->text().contains(named.section(QLatin1Char('\n'), 0, 0).trimmed()))
        << k.edited;
    if (k.edited == cases[0].edited) EXPECT_TRUE(ui::test::saveGallery(form, "ReportForm", "action_refused"));
  }
}

TEST_F(ReportFormTest, NewCopyAndDelete) {
  ReportForm form;
  form.SelectedQueryId = Q(2).id;
  form.Start(false, QString());
  // A copy: a new id, its own rule set equal to the source's.
  RuleSet& source = RuleSetOf(Q(2).ruleSetId);
  // Leaves exactly one entry at index 0, so the new rule lands at index 1 and the count of 2
  // matches the vector.
  source.rules.resize(1);
  source.rules.push_back(MakeRule(kName, 3, "0a"));
  source.ruleCount = 2;
  // The answer is queued first, because NewQueryInDialog asks for the name while it runs.
  script_.Add(platform::dialogs::Answer::Text("Copied"));
  form.NewQueryInDialog(true);
  ASSERT_EQ(Eng().HeadData.queryCount, 6);
  EXPECT_EQ(form.CurrentQueryIndex(), 5);
  EXPECT_EQ(Q(5).name, "Copied");
  EXPECT_NE(Q(5).id, Q(2).id);
  EXPECT_NE(Q(5).ruleSetId, Q(2).ruleSetId);
  RuleSet& copy = RuleSetOf(Q(5).ruleSetId);
  EXPECT_EQ(copy.ruleCount, 2);
  // Changing the copy must leave the source's operand at "0a"; a rule set shared by both queries
  // would fail here.
  copy.rules[1].operand = "0changed";
  EXPECT_EQ(RuleSetOf(Q(2).ruleSetId).rules[1].operand, "0a");

  // Deleting slot 2 moves the later queries down, ids unchanged.
  const int32_t idOf3 = Q(3).id;
  // The dialog stands on the copy in slot 5, so it is started again on slot 2 before deleting. Six
  // queries become five, the former slot 3 moves into slot 2, and the dialog goes to slot 0.
  form.SelectedQueryId = Q(2).id;
  form.Start(false, QString());
  script_.Add(platform::dialogs::Answer::Press(platform::dialogs::kYes));
  form.DeleteQuery();
  EXPECT_EQ(Eng().HeadData.queryCount, 5);
  EXPECT_EQ(Q(2).id, idOf3);
  EXPECT_EQ(form.CurrentQueryIndex(), 0);

  // A full table refuses new queries; the only query cannot be deleted.
  Eng().HeadData.queryCount = 512;
  ExpectBoxes(1);
  form.NewQueryInDialog(false);
  EXPECT_EQ(Eng().HeadData.queryCount, 512);
  Eng().HeadData.queryCount = 1;
  // Started again so that the dialog works from the reduced count before the deletion is tried.
  form.Start(false, QString());
  ExpectBoxes(1);
  form.DeleteQuery();
  EXPECT_EQ(Eng().HeadData.queryCount, 1);
  EXPECT_EQ(Boxes().back(), txtGet(1212, 2));
}

TEST_F(ReportFormTest, AQueryWithoutRuleSetLeavesTheDialogUsable) {
  // An id that no rule set has. The message comes from Start itself, so the box is announced
  // before that call.
  Q(4).ruleSetId = 987654;
  ReportForm form;
  form.SelectedQueryId = Q(4).id;
  ExpectBoxes(1);
  form.Start(false, QString());
  EXPECT_EQ(Boxes().back(), "ERROR: No ruleset for query");
  EXPECT_FALSE(form.Rules().isEnabled());
  form.Rules().tsRulesAction(0);  // nothing to act on, nothing happens
  Find<ui::TextBox>(form, "NameText")->setTextValue("Still fine");
  EXPECT_EQ(Q(4).name, "Still fine");
}

TEST_F(ReportFormTest, AQuerySavedReadBackAndRun) {
  // Amounts fall as i rises, from 10 for record 0 to 3 for record 7, so sorting by amount reverses
  // the order of creation and an unsorted result would be noticed.
  auto records = Records(8, [](int i) {
    return std::vector<std::pair<int32_t, std::string>>{{kName, i % 2 ? "odd" : "even"}, {kAmount, std::to_string(10 - i)}};
  });
  Eng().neSaveHead();
  ReportForm form;
  form.SelectedQueryId = Q(0).id;
  form.Start(false, QString());
  RuleSet& rs = RuleSetOf(Q(0).ruleSetId);
  // Trims the vector to the counted rules first; with spare entries behind them the new rule would
  // land beyond ruleCount.
  rs.rules.resize(static_cast<size_t>(rs.ruleCount));
  rs.rules.push_back(MakeRule(kName, 3, "0odd"));
  ++rs.ruleCount;
  // Queued before the click that opens the sort dialog. The inner SortButt is searched in that
  // dialog, not in the query dialog, which has a button of the same name.
  script_.Add(platform::dialogs::Answer::Modal(QDialog::Accepted, [](QDialog& d) {
    auto* combo = d.findChild<ui::ComboBox*>("SortFieldCombo(0)");
    combo->setListIndex(combo->findData(kAmount));
    d.findChild<ui::CommandButton*>("SortButt")->setValue(true);
  }));
  Find<ui::CommandButton>(form, "SortButt")->setValue(true);
  Find<ui::CheckBox>(form, "LimitCheck")->setValue(1);
  Find<ui::TextBox>(form, "LimitText")->setTextValue("3");
  form.CancelButt_Click();  // closing saves the head

  Engine& e = Eng();
  const int32_t id = Q(0).id;
  // Wipes the query in memory, so that the values checked after neLoadHead can only come from the
  // saved head.
  e.HeadData.queries[0] = QueryDef{};
  ASSERT_TRUE(e.neLoadHead());
  ASSERT_EQ(Q(0).id, id);
  // Form 1, then field 11 without a "z", because the "Z-A" box was left unchecked.
  EXPECT_EQ(ParGet(Q(0).props, "sort"), "1;11");
  EXPECT_EQ(ParGet(Q(0).props, "limitrecn"), "3");

  ui::RecordGrid list;
  Size(list);
  // Routes the results into the local list, so the rows can be checked without a results window.
  QHosts().showQueryResults = [&](const QueryDef& q, const std::vector<int32_t>& ids, int32_t, bool) {
    tsShowQueryResults(list, q, ids);
  };
  // Four records are "odd"; the limit of 3 cuts the result.
  EXPECT_EQ(RunQueryDefault(id, -1), 3);
  // The odd records sorted by amount (9-i: 3, 5, 7, ...), the first three.
  ASSERT_EQ(list.rowCount(), 3);
  // Records 7, 5, 3 and 1 have the amounts 3, 5, 7 and 9. Sorting comes before the limit, so
  // record 1 is the one dropped; limiting first could have kept it.
  EXPECT_EQ(tsGetRowRecordId(list, 0), records[7].id);
  EXPECT_EQ(tsGetRowRecordId(list, 1), records[5].id);
  EXPECT_EQ(tsGetRowRecordId(list, 2), records[3].id);
  EXPECT_EQ(QueryResultsCaption(Q(0), 3), Q(0).name + " (3)");
}

}  // namespace
}  // namespace qen::test
