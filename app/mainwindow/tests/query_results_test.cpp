// Queries run from the main window: the Reports menu runs the query runner, the found
// records land in the results list the query names, laid out by the query's table sheet
// (grouped, with totals), the query bar gets the query, and the lists' rows show their
// records. The expected records and totals are computed here from the records themselves.
#include <QTimer>
#include <QApplication>
#include <QMenu>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <map>
#include <set>

#include "app/commands/list_picker.h"
#include "app/core/id_lists.h"
#include "app/core/property_string.h"
#include "app/core/text_lookup.h"
#include "app/engine/field_changes.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/core/conversions/number_text.h"
#include "app/formula/compiler.h"
#include "app/mainwindow/folder_tree_view.h"
#include "app/mainwindow/main_form_geometry.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "app/runforms/form_host.h"
#include "app/scripts/action_describe.h"
#include "app/scripts/action_runner.h"
#include "app/scripts/action_text.h"
#include "app/scripts/script_hosts.h"
#include "app/sheets/report_form.h"
#include "app/sheets/sheet_defaults.h"
#include "app/sheets/sheet_grid.h"
#include "app/sheets/sheet_records.h"
#include "app/sheets/sheet_rows.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/keys.h"
#include "platform/ui/menus.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/tab_strip.h"
#include "platform/ui/tree_view.h"

namespace qen::test {
namespace {

class QueryResultsTest : public MainWindowTest {
 protected:
  const UserForm& Guest() const {
    const Engine& e = Eng();
    for (int i = 1; i <= e.HeadData.formCount; ++i)
      if (e.FormTable[static_cast<size_t>(i)].name == "Guest") return e.FormTable[static_cast<size_t>(i)];
    ADD_FAILURE() << "the sample has a Guest form";
    return e.FormTable[1];
  }
  int32_t Field(const char* name) const {
    for (const FormElement& el : Guest().elements)
      if (el.name == name && el.kind != kElLabel) return el.id;
    ADD_FAILURE() << name;
    return 0;
  }

  // A query of guests in the folder (and its sub-folders) staying more than `nights`,
  // shown by name, room type and nights, grouped by room type with the nights summed and
  // the guests counted.
  int32_t AddLongStayQuery(int32_t folder, int nights, int windowType) {
    Engine& e = Eng();
    DatabaseHead& h = e.HeadData;
    const int16_t slot = h.queryCount;
    neAddFormQuery(h, slot, Guest().id);
    ++h.queryCount;
    QueryDef& q = h.queries[static_cast<size_t>(slot)];
    q.name = "Long stays";
    ParSet(q.props, "folder", std::to_string(folder));
    ParSet(q.props, "wndtype", std::to_string(windowType));
    const int32_t name = Field("Name"), room = Field("Room type"), stay = Field("Nights");
    const std::vector<int32_t> columns{name, room, stay};
    for (size_t i = 0; i < columns.size(); ++i) {
      ParSet(q.props, "ts_col_id" + std::to_string(i), std::to_string(columns[i]));
      tsSetColumnDefaults(q.props, columns[i]);
    }
    ParSet(q.props, "ts_col_n", "3");
    ParSet(q.props, "ts_group_id0", std::to_string(room));
    ParSet(q.props, "ts_grcalc0f0", std::to_string(stay));
    ParSet(q.props, "ts_grcalc0o0", "0");  // sum
    ParSet(q.props, "ts_grcalc0t0", "Nights");
    ParSet(q.props, "ts_grcalc0f1", std::to_string(stay));
    ParSet(q.props, "ts_grcalc0o1", "1");  // count
    ParSet(q.props, "ts_grcalc0t1", "Guests");
    RuleSet& rs = e.RuleSets[static_cast<size_t>(FindRuleSetIndex(q.ruleSetId))];
    Rule greater;
    greater.fieldId = stay;
    greater.op = 1;
    greater.operand = "0" + std::to_string(nights);
    rs.rules = {Rule{}, greater};
    rs.ruleCount = 2;
    return q.id;
  }

  // What the query must find, read from the records: per room type the ids, the nights.
  struct Expected {
    std::set<int32_t> ids;
    std::map<std::string, std::pair<double, int>> groups;  // room type: nights, guests
  };
  Expected LongStays(int32_t folder, int nights) const {
    Expected out;
    std::vector<int32_t> todo{folder};
    while (!todo.empty()) {
      RootRecord f;
      Eng().neLoadRoot(todo.back(), f, false, true);
      todo.pop_back();
      todo.insert(todo.end(), f.subFolderIds.begin(), f.subFolderIds.end());
      for (const int32_t id : f.recordIds) {
        DbRecord r;
        Eng().neLoadYqRec(id, r, false);
        if (r.formId != Guest().id) continue;
        const int n = std::stoi("0" + GetRecordField(r, Field("Nights")));
        if (n <= nights) continue;
        out.ids.insert(id);
        auto& g = out.groups[GetRecordField(r, Field("Room type"))];
        g.first += n;
        ++g.second;
      }
    }
    return out;
  }

  int MenuIndexOf(int32_t queryId) {
    window_->frSetQueryMenu();
    ui::MenuArray& entries = *c().array("mnuRep2");
    for (int i = 0; i <= entries.UBound(); ++i)
      if (entries.item(i) != nullptr && entries.item(i)->Tag == QString::number(queryId)) return i;
    ADD_FAILURE() << "the query has no entry in the Reports menu";
    return -1;
  }

  void Save(const char* state) {
    window_->show();
    QApplication::processEvents();
    EXPECT_TRUE(window_->grab().save(ui::test::outputFolder() + QStringLiteral("/MainForm_%1.png").arg(state)));
  }
};

TEST_F(QueryResultsTest, AReportsMenuQueryListsExactlyTheFoundRecordsGroupedWithTotals) {
  StartWithSample();
  const int32_t guests = FolderNamed("Guests");
  const int32_t id = AddLongStayQuery(guests, 9, 0);
  const Expected expected = LongStays(guests, 9);
  ASSERT_GT(expected.ids.size(), 10u);
  ASSERT_GE(expected.groups.size(), 2u);
  const int32_t shownFolder = Eng().RootNow.id;
  window_->TreeSplitHeight = 3000;  // room for the list in the picture

  window_->MenuCommand(QStringLiteral("mnuRep2"), MenuIndexOf(id));

  ui::RecordGrid& list = *c().ReportList;
  EXPECT_TRUE(Eng().QueryResultsShown);
  window_->show();
  EXPECT_TRUE(list.isVisible());
  EXPECT_FALSE(c().MReportList->isVisible());
  EXPECT_EQ(Eng().RootNow.id, shownFolder) << "the first list leaves the folder view alone";
  EXPECT_EQ(window_->ResultsCaption, QStringLiteral("Long stays (%1)").arg(expected.ids.size()));
  EXPECT_EQ(c().ubPic[2]->Tag, QString::number(id)) << "the query bar knows its query";
  EXPECT_TRUE(c().array("mnuRepM")->item(2)->Enabled()) << "printing the results needs results";

  const std::vector<int32_t> listed = tsGetAllRecordIds(list, false);
  EXPECT_EQ(std::set<int32_t>(listed.begin(), listed.end()), expected.ids);
  EXPECT_EQ(listed.size(), expected.ids.size()) << "each record once";

  // The sheet's columns, and each group's footer totals what its rows hold.
  const int nameColumn = list.columnByKey(QString::number(Field("Name")));
  const int nightsColumn = list.columnByKey(QString::number(Field("Nights")));
  ASSERT_GE(nameColumn, 0);
  ASSERT_GE(nightsColumn, 0);
  ASSERT_GE(list.columnByKey(QString::number(Field("Room type"))), 0);
  tsFillRowRange(list, 0, list.rowCount() - 1);
  std::string group;
  int footers = 0;
  for (int p = 0; p < list.rowCount(); ++p) {
    switch (list.rowType(p)) {
      case ui::RowType::GroupHeader:
        group = list.rowText(p).section(QStringLiteral(": "), 1).toStdString();
        break;
      case ui::RowType::Record: {
        DbRecord r;
        Eng().neLoadYqRec(list.rowRecordId(p), r, false);
        EXPECT_EQ(GetRecordField(r, Field("Room type")), group) << "a record under another group";
        EXPECT_EQ(list.cell(p, nameColumn).toString().toStdString(), GetRecordField(r, Field("Name")));
        EXPECT_EQ(list.cell(p, nightsColumn).toString().toStdString(), GetRecordField(r, Field("Nights")));
        break;
      }
      case ui::RowType::GroupFooter: {
        ++footers;
        const auto it = expected.groups.find(group);
        ASSERT_NE(it, expected.groups.end()) << group;
        const QString text = list.rowText(p);
        EXPECT_TRUE(text.contains(QString::fromStdString("Nights " + NumberText(it->second.first)))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Guests %1").arg(it->second.second))) << text.toStdString();
        break;
      }
    }
  }
  EXPECT_EQ(footers, static_cast<int>(expected.groups.size()));
  Save("query_results");

  // A record of another folder chosen with Enter opens its folder with it.
  const int32_t regulars = FolderNamed("Regulars");
  int at = -1;
  for (int p = 0; p < list.rowCount() && at < 0; ++p) {
    if (list.rowRecordId(p) <= 0) continue;
    DbRecord r;
    Eng().neLoadYqRec(list.rowRecordId(p), r, false);
    if (r.folderId == regulars) at = p;
  }
  ASSERT_GE(at, 0) << "the sample puts some long stays among the regulars";
  list.setCurrentRow(at);
  list.selectRange(at, at);
  QTest::keyClick(&list, Qt::Key_Return);
  EXPECT_EQ(Eng().RecordNow.id, list.rowRecordId(at));
  EXPECT_EQ(Eng().RootNow.id, regulars);
  EXPECT_EQ(list.rowCount(), static_cast<int>(expected.ids.size() + 2 * expected.groups.size()))
      << "opening the folder keeps the results";

  // A name typed into the shown record reaches its row in the list.
  auto* nameBox = dynamic_cast<QLineEdit*>(c().FormArea->ElementControl(Field("Name")));
  ASSERT_NE(nameBox, nullptr);
  nameBox->setText(QStringLiteral("Renamed Guest"));
  window_->CommitFormEdits();
  list.fillVisibleRowsNow();
  tsFillRowRange(list, at, at);
  EXPECT_EQ(list.cell(at, nameColumn).toString(), QStringLiteral("Renamed Guest"));

  // The Reports menu's result-window entry hides and shows the list.
  window_->MenuCommand(QStringLiteral("mnuRepM"), 1);
  EXPECT_FALSE(Eng().QueryResultsShown);
  EXPECT_FALSE(list.isVisible());
  EXPECT_FALSE(c().array("mnuView2")->item(2)->Checked());
  window_->MenuCommand(QStringLiteral("mnuRepM"), 1);
  EXPECT_TRUE(list.isVisible());

  // Closing the database leaves no row of its records behind.
  ASSERT_TRUE(window_->CloseDatabase());
  EXPECT_EQ(list.rowCount(), 0);
  EXPECT_EQ(c().MReportList->rowCount(), 0);
  EXPECT_TRUE(c().ubPic[2]->Tag.isEmpty());
}

// A reader whose rights hide some guests runs a query that keeps one guest per room type:
// every room type of the guests the reader may see is in the list, through a guest the
// reader may see, however many of that type's guests are hidden.
TEST_F(QueryResultsTest, OneGuestPerRoomTypeListsEveryRoomTypeTheReaderMaySee) {
  StartWithSample();
  Engine& e = Eng();
  const int32_t guests = FolderNamed("Guests");
  const int32_t id = AddLongStayQuery(guests, 0, 0);
  const int32_t room = Field("Room type");
  QueryDef& q = e.HeadData.queries[static_cast<size_t>(FindQueryIndex(id, true))];
  ParSet(q.props, "distinct", std::to_string(room));
  ParSet(q.props, "ts_group_id0", "");
  const Expected all = LongStays(guests, 0);
  ASSERT_GT(all.ids.size(), 10u);

  // Per room type, in the order the folders list the guests, only the second guest stays in
  // the reader's sight (a type of one guest keeps it).
  const int32_t readers = 31;
  std::map<std::string, std::vector<int32_t>> byType;
  for (const int32_t rid : all.ids) {
    DbRecord r;
    e.neLoadYqRec(rid, r, false);
    byType[GetRecordField(r, room)].push_back(rid);
  }
  std::set<int32_t> seen;
  bool crowded = false;
  for (auto& [type, ids] : byType) {
    std::sort(ids.begin(), ids.end());
    crowded = crowded || ids.size() >= 3;
    seen.insert(ids.size() >= 2 ? ids[1] : ids[0]);
  }
  // The window shows a guest the reader may see, so that no shown copy of a hidden one is
  // written back over its rights.
  DbRecord shown;
  e.neLoadYqRec(*seen.begin(), shown, false);
  window_->frSetRoot(shown.folderId, shown.id, false);
  ASSERT_EQ(e.RecordNow.id, shown.id);
  for (auto& [type, ids] : byType) {
    for (const int32_t rid : ids) {
      if (seen.count(rid) != 0) continue;
      DbRecord record;
      e.neLoadYqRec(rid, record, true);
      std::string access;
      ParSet(access, "!c", "1");
      ParSet(access, "!g" + std::to_string(readers), "0");
      StoreFieldValue(record, kAccessFieldId, access);
      ASSERT_TRUE(e.neWriteRecord(record));
    }
  }
  ASSERT_TRUE(crowded) << "a room type of at least three guests hides its first and its last";
  e.neResetState();
  ASSERT_TRUE(LogInFirstUserWithLevel(readers, 1, "Readers"));
  window_->TreeSplitHeight = 3000;

  window_->MenuCommand(QStringLiteral("mnuRep2"), MenuIndexOf(id));

  ui::RecordGrid& list = *c().ReportList;
  const std::vector<int32_t> listed = tsGetAllRecordIds(list, false);
  EXPECT_EQ(std::set<int32_t>(listed.begin(), listed.end()), seen);
  EXPECT_EQ(window_->ResultsCaption, QStringLiteral("Long stays (%1)").arg(byType.size()));
  Save("query_results_one_per_room_type");
}

// A query whose condition counts what the query itself finds cannot run: the count asks for
// the query again while it runs. The user is told once, and no results are shown.
TEST_F(QueryResultsTest, AQueryThatAsksForItselfIsRefusedOnceAndShowsNothing) {
  StartWithSample();
  Engine& e = Eng();
  const int32_t guests = FolderNamed("Guests");
  const int32_t id = AddLongStayQuery(guests, 0, 0);
  ASSERT_GT(LongStays(guests, 0).ids.size(), 10u);
  const QueryDef& q = e.HeadData.queries[static_cast<size_t>(FindQueryIndex(id, true))];
  RuleSet& rs = e.RuleSets[static_cast<size_t>(FindRuleSetIndex(q.ruleSetId))];
  const std::string source = "querycount(" + std::to_string(id) + ")";
  CompiledFormula compiled;
  ASSERT_EQ(ccCompile(source, compiled).code, kCompileGood);
  Rule counted;
  counted.fieldId = -101;
  counted.secondText = Base64Encode(neMakeFormulaValue(source, compiled));
  counted.op = 1;
  counted.operand = "0-1";
  rs.rules.push_back(counted);
  rs.ruleCount = static_cast<int16_t>(rs.rules.size());
  window_->TreeSplitHeight = 3000;

  const size_t before = answers_.Log().size();
  answers_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  window_->MenuCommand(QStringLiteral("mnuRep2"), MenuIndexOf(id));

  ASSERT_EQ(answers_.Log().size(), before + 1) << "one message, not one per guest";
  EXPECT_TRUE(answers_.Log().back().text.contains(QString::fromStdString(rs.name)));
  EXPECT_EQ(c().ReportList->rowCount(), 0);
  EXPECT_FALSE(window_->ResultsCaption.startsWith(QStringLiteral("Long stays")));
  Save("query_refused_itself");
}

// A script working on the records of a results list (scopes 6 and 7 name the lists, 4 the
// one the last query filled) first takes out the rows of records deleted since the list was
// filled: it works on the records that are left, and the list shows just them.
TEST_F(QueryResultsTest, AScriptOnAResultsListTakesTheRowsOfDeletedRecordsOut) {
  StartWithSample();
  const int32_t guests = FolderNamed("Guests");
  window_->MenuCommand(QStringLiteral("mnuRep2"), MenuIndexOf(AddLongStayQuery(guests, 0, 0)));
  RunQueryDefault(AddLongStayQuery(guests, 0, 1), Eng().RecordNow.id);  // the second list, filled last
  const struct Case {
    const char* scope;
    ui::RecordGrid* list;
  } cases[] = {{"6", c().ReportList.get()}, {"7", c().MReportList.get()}, {"4", c().MReportList.get()}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.scope);
    const std::vector<int32_t> listed = tsGetAllRecordIds(*k.list, false);
    // The last record listed that is still there is deleted behind the list's back (as by
    // another user of a shared database).
    const auto there = std::find_if(listed.rbegin(), listed.rend(), [](int32_t id) { return Eng().neIsRecordElement(id); });
    ASSERT_NE(there, listed.rend());
    const int32_t gone = *there;
    DbRecord record;
    Eng().neLoadYqRec(gone, record, false);
    RootRecord folder;
    Eng().neLoadRoot(record.folderId, folder, false, true);
    ASSERT_TRUE(DeleteRecordPermanently(folder, gone));
    ASSERT_TRUE(Eng().neSaveRoot(record.folderId, folder));
    ASSERT_NE(tsFindRecordRow(*k.list, gone), 0) << "the list still shows the deleted record";
    std::vector<int32_t> left;
    for (int32_t id : listed)
      if (Eng().neIsRecordElement(id)) left.push_back(id);
    ASSERT_FALSE(left.empty());

    DbRecord current = Eng().RecordNow;
    VarStore vars;
    bool stop = false;
    const std::string action = BuildActionString("var_rset_standart", {"found", std::to_string(Guest().id), k.scope});
    RunActionStringFor(action, current, SHosts().mainWindow(), vars, stop);
    EXPECT_EQ(IdListOrEmpty(GetVarValue(vars, "found", false, false, false)), left);
    EXPECT_EQ(tsGetAllRecordIds(*k.list, false), left) << "the rows of deleted records left the list";
  }
}

// "Fill the selected records" of the first list: the chosen field of the shown record is
// written into the selected records only, after the question; a No writes nothing.
TEST_F(QueryResultsTest, TheShownRecordsFieldFillsTheSelectedResults) {
  StartWithSample();
  const int32_t guests = FolderNamed("Guests");
  const int32_t id = AddLongStayQuery(guests, 11, 0);
  window_->MenuCommand(QStringLiteral("mnuRep2"), MenuIndexOf(id));
  ui::RecordGrid& list = *c().ReportList;
  ASSERT_GE(list.rowCount(), 6);
  ASSERT_EQ(list.rowType(0), ui::RowType::GroupHeader);
  for (int p = 1; p <= 4; ++p) ASSERT_EQ(list.rowType(p), ui::RowType::Record) << "a first group of four or more";
  list.setCurrentRow(1);
  list.selectRange(1, 1);
  QTest::keyClick(&list, Qt::Key_Return);
  const int32_t shown = list.rowRecordId(1);
  ASSERT_EQ(Eng().RecordNow.id, shown);
  list.selectRange(1, 3);
  const int32_t phone = Field("Phone");
  const std::string value = GetRecordField(Eng().RecordNow, phone);
  auto phoneOf = [&](int position) {
    DbRecord r;
    Eng().neLoadYqRec(list.rowRecordId(position), r, false);
    return GetRecordField(r, phone);
  };
  const std::string outside = phoneOf(4);
  ASSERT_NE(outside, value) << "every guest has a phone number of their own";
  auto pickPhone = [phone](QDialog& d) {
    auto& picker = static_cast<SelectFieldForm&>(d);
    for (int i = 0; i < picker.lv1->topLevelItemCount(); ++i)
      if (picker.lv1->topLevelItem(i)->data(0, Qt::UserRole).toString() == QStringLiteral("ffff%1").arg(phone))
        picker.lv1->setCurrentItem(picker.lv1->topLevelItem(i));
    picker.OkButt->click();
  };

  answers_.Add(platform::dialogs::Answer::Modal(1, pickPhone));
  answers_.Add(platform::dialogs::Answer::Press(platform::dialogs::kNo));
  EXPECT_FALSE(window_->FillFieldOfSelectedRecords(true));
  EXPECT_NE(phoneOf(2), value) << "No writes nothing";
  const QString asked = answers_.Log().back().text;
  EXPECT_TRUE(asked.contains(QString::fromStdString(value)) && asked.contains(QStringLiteral("Phone"))) << asked.toStdString();

  answers_.Add(platform::dialogs::Answer::Modal(1, pickPhone));
  answers_.Add(platform::dialogs::Answer::Press(platform::dialogs::kYes));
  window_->MenuCommand(QStringLiteral("mnuQueryOp2"), 0);
  for (int p = 1; p <= 3; ++p) EXPECT_EQ(phoneOf(p), value) << p;
  EXPECT_EQ(phoneOf(4), outside) << "a record outside the selection keeps its value";
}

TEST_F(QueryResultsTest, TheSecondListTakesTheRecordViewsPlaceWithItsBarAndFirstRecord) {
  StartWithSample();
  const int32_t guests = FolderNamed("Guests");
  const int32_t regulars = FolderNamed("Regulars");
  const int32_t id = AddLongStayQuery(regulars, 5, 1);
  UserButtonBar bar;
  bar.count = 1;
  bar.buttons[0].caption = "Call the guest";
  QueryDef& q = Eng().HeadData.queries[static_cast<size_t>(FindQueryIndex(id, true))];
  ParSet(q.props, "rep_toolbar_show", "1");
  ParSet(q.props, "rep_toolbar", SerializeButtonBar(bar));
  const Expected expected = LongStays(regulars, 5);
  ASSERT_FALSE(expected.ids.empty());
  window_->frSetRoot(guests, 0, false);

  EXPECT_EQ(RunQueryDefault(id, Eng().RecordNow.id), static_cast<int32_t>(expected.ids.size()));
  window_->show();
  QApplication::processEvents();
  ui::RecordGrid& second = *c().MReportList;
  EXPECT_TRUE(window_->SecondListShown);
  EXPECT_TRUE(second.isVisible());
  EXPECT_FALSE(c().MainGrid->isVisible());
  EXPECT_TRUE(c().MReportPic->isVisible());
  EXPECT_EQ(window_->SecondResultsCaption, QStringLiteral("Long stays (%1)").arg(expected.ids.size()));
  const std::vector<int32_t> listed = tsGetAllRecordIds(second, false);
  EXPECT_EQ(std::set<int32_t>(listed.begin(), listed.end()), expected.ids);
  // The second list always makes its first record current, shown in place.
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(Eng().RecordNow.id, listed.front());
  EXPECT_EQ(tsGetRecordNowId(second), listed.front());
  EXPECT_EQ(Eng().RootNow.id, guests) << "the second list shows records without opening their folder";
  EXPECT_TRUE(window_->UserButtonBars[2].shown);
  EXPECT_EQ(window_->UserButtonBars[2].buttons[0].caption, "Call the guest");
  EXPECT_EQ(window_->ShownQueryId(), id);
  EXPECT_TRUE(window_->CurrentLayoutInput().bar2Shown);
  Save("second_query_results");

  // The right button edits the query's sheet (here: no grid lines) and runs it again.
  answers_.Add(platform::dialogs::Answer::Modal(QDialog::Accepted, [](QDialog& d) {
    d.findChild<ui::CheckBox*>("ts_GridCheck")->setValue(0);
    d.findChild<ui::CommandButton*>("OkButt")->setValue(true);
  }));
  const QRect row = second.visualRect(second.model()->index(1, second.columnByKey(QString::number(Field("Name")))));
  QTest::mouseClick(second.viewport(), Qt::RightButton, {}, row.center());
  EXPECT_EQ(ParGet(Eng().HeadData.queries[static_cast<size_t>(FindQueryIndex(id, true))].props, "ts_grid"), "0");
  EXPECT_EQ(second.gridLineStyle(), 0) << "the list shows the query run again with its new sheet";
  EXPECT_EQ(tsGetAllRecordIds(second, false).size(), expected.ids.size());

  // Showing a folder brings the record grid back and puts the query bar away.
  window_->frSetRoot(guests, 0, false);
  QApplication::processEvents();
  EXPECT_FALSE(window_->SecondListShown);
  EXPECT_FALSE(second.isVisible());
  EXPECT_TRUE(c().MainGrid->isVisible());
  EXPECT_FALSE(window_->UserButtonBars[2].shown);

  // Without "rep_toolbar_show" the bar stays hidden; "nownd" fills the list unseen.
  ParSet(Eng().HeadData.queries[static_cast<size_t>(FindQueryIndex(id, true))].props, "rep_toolbar_show", "0");
  ParSet(Eng().HeadData.queries[static_cast<size_t>(FindQueryIndex(id, true))].props, "wndtype", "0");
  ParSet(Eng().HeadData.queries[static_cast<size_t>(FindQueryIndex(id, true))].props, "nownd", "1");
  EXPECT_EQ(RunQueryDefault(id, Eng().RecordNow.id), static_cast<int32_t>(expected.ids.size()));
  EXPECT_FALSE(window_->UserButtonBars[2].shown);
  EXPECT_FALSE(Eng().QueryResultsShown);
  EXPECT_FALSE(c().ReportList->isVisible());
  EXPECT_EQ(c().ReportList->rowCount(), static_cast<int>(expected.ids.size() + 2 * expected.groups.size()));
}

// A query that finds nothing says so and leaves the results on screen as they were: the
// bar above them stays the bar of the query they came from, and so does the query that the
// list's commands (its sheet, its buttons) act on, whether the empty query has a bar or not.
TEST_F(QueryResultsTest, AQueryThatFindsNothingLeavesTheShownResultsWithTheirBar) {
  StartWithSample();
  const int32_t guests = FolderNamed("Guests");
  const int32_t regulars = FolderNamed("Regulars");
  const auto withBar = [](int32_t id, const char* caption) {
    UserButtonBar bar;
    bar.count = 1;
    bar.buttons[0].caption = caption;
    QueryDef& q = Eng().HeadData.queries[static_cast<size_t>(FindQueryIndex(id, true))];
    ParSet(q.props, "rep_toolbar_show", "1");
    ParSet(q.props, "rep_toolbar", SerializeButtonBar(bar));
  };
  const int32_t found = AddLongStayQuery(regulars, 5, 1);
  withBar(found, "Call the guest");
  const int32_t emptyWithBar = AddLongStayQuery(regulars, 100000, 1);
  withBar(emptyWithBar, "Nobody to call");
  const int32_t emptyWithout = AddLongStayQuery(regulars, 100000, 1);
  ASSERT_FALSE(LongStays(regulars, 5).ids.empty());
  ASSERT_TRUE(LongStays(regulars, 100000).ids.empty());
  window_->frSetRoot(guests, 0, false);
  window_->show();
  window_->MenuCommand(QStringLiteral("mnuRep2"), MenuIndexOf(found));
  QApplication::processEvents();
  const std::vector<int32_t> shown = tsGetAllRecordIds(*c().MReportList, false);
  ASSERT_FALSE(shown.empty());
  ASSERT_EQ(window_->ShownQueryId(), found);

  for (const int32_t empty : {emptyWithBar, emptyWithout}) {
    SCOPED_TRACE(empty == emptyWithBar ? "the empty query has a bar" : "the empty query has none");
    answers_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
    window_->MenuCommand(QStringLiteral("mnuRep2"), MenuIndexOf(empty));
    QApplication::processEvents();
    EXPECT_EQ(answers_.Log().back().text, txtGet(1220, 1));
    EXPECT_TRUE(window_->SecondListShown);
    EXPECT_EQ(tsGetAllRecordIds(*c().MReportList, false), shown);
    EXPECT_TRUE(window_->UserButtonBars[2].shown);
    EXPECT_EQ(window_->UserButtonBars[2].buttons[0].caption, "Call the guest");
    EXPECT_TRUE(window_->CurrentLayoutInput().bar2Shown);
    EXPECT_EQ(window_->ShownQueryId(), found) << "the list's commands would act on the query that found nothing";
  }
  Save("second_query_results_kept");
}

// A record shown from a results list without opening its folder is remembered for its own
// folder; the folder shown meanwhile keeps the record it showed last.
TEST_F(QueryResultsTest, AResultShownInPlaceIsRememberedForItsOwnFolder) {
  StartWithSample();
  const int32_t guests = FolderNamed("Guests");
  const int32_t regulars = FolderNamed("Regulars");
  const int32_t id = AddLongStayQuery(regulars, 5, 1);
  window_->frSetRoot(guests, 0, false);
  ui::RecordGrid& grid = *c().MainGrid;
  ASSERT_GE(grid.rowCount(), 3);
  const int32_t before = grid.rowRecordId(2);
  window_->frSetRecord(before);
  ASSERT_EQ(Eng().RecordNow.id, before);

  ASSERT_GT(RunQueryDefault(id, Eng().RecordNow.id), 0);
  const std::vector<int32_t> listed = tsGetAllRecordIds(*c().MReportList, false);
  ASSERT_GE(listed.size(), 2u);
  // The last of the results, which is not the first record of its folder either.
  const int32_t result = listed.back();
  window_->show();
  QApplication::processEvents();
  ui::RecordGrid& second = *c().MReportList;
  const QRect row = second.visualRect(
      second.model()->index(second.findRecordRow(result), second.columnByKey(QString::number(Field("Name")))));
  QTest::mouseClick(second.viewport(), Qt::LeftButton, {}, row.center());
  ASSERT_EQ(Eng().RecordNow.id, result);
  ASSERT_EQ(Eng().RootNow.id, guests);
  DbRecord shown;
  Eng().neLoadYqRec(result, shown, false);
  RootRecord own;
  Eng().neLoadRoot(shown.folderId, own, false, true);
  ASSERT_NE(own.recordIds.front(), result);

  window_->frSetRoot(guests, 0, false);
  EXPECT_EQ(Eng().RecordNow.id, before);
  window_->frSetRoot(shown.folderId, 0, false);
  EXPECT_EQ(Eng().RecordNow.id, result);
}

// Switching the first list on gives it at least 2000 twips of the left column and its
// default caption; switching it off keeps the caption and hides list and header.
TEST_F(QueryResultsTest, TheFirstListTakesItsRoomAndKeepsItsCaption) {
  StartWithSample();
  window_->show();
  window_->frSetReport(false, false);
  window_->PanelHeight = 6000;
  window_->TreeSplitHeight = 22000;
  window_->frSetReport(true, true);
  EXPECT_EQ(window_->TreeSplitHeight, 4000);
  EXPECT_EQ(window_->ResultsCaption, txtGet(1215, 1));
  EXPECT_EQ(window_->ResultsIconKey, QStringLiteral("rep"));
  EXPECT_TRUE(c().array("mnuRepM")->item(1)->Checked());
  EXPECT_TRUE(c().array("mnuView2")->item(2)->Checked());
  window_->TreeSplitHeight = 3000;
  window_->frSetReport(true, true);
  EXPECT_EQ(window_->TreeSplitHeight, 3000) << "room enough already";
  window_->frSetPanelCaption(0, QStringLiteral("Found (3)"), QStringLiteral("rep"));
  window_->mnuView2_Click(2);
  EXPECT_FALSE(Eng().QueryResultsShown);
  EXPECT_FALSE(c().ReportList->isVisible());
  EXPECT_FALSE(c().ReportPic->isVisible());
  EXPECT_FALSE(c().array("mnuRepM")->item(1)->Checked());
  EXPECT_EQ(window_->ResultsCaption, QStringLiteral("Found (3)"));
  // The second list switched to the state it has already does nothing.
  window_->frShowSecondReportList(false);
  EXPECT_FALSE(window_->SecondListShown);
}

// A click on the header of the first results list opens the Reports menu, whose entries
// work from there; while that menu is hidden the click opens nothing.
TEST_F(QueryResultsTest, AClickOnTheResultsHeaderOpensTheReportsMenu) {
  StartWithSample();
  window_->show();
  window_->frSetReport(true, true);
  QApplication::processEvents();
  ui::PictureBox& header = *c().ReportPic;
  ASSERT_TRUE(header.isVisible());
  ui::Menu& reports = *c().menu("mnuREp");
  const struct {
    const char* what;
    bool menuShown;
  } cases[] = {{"menu hidden", false}, {"menu shown", true}};
  for (const auto& mc : cases) {
    SCOPED_TRACE(mc.what);
    reports.setVisible(mc.menuShown);
    QString popped;
    if (mc.menuShown) {
      // "Report result window" chosen in the menu that opened: it hides the list.
      ui::DialogDriver::onNextPopup([&popped](QMenu& menu) {
        popped = menu.title();
        QAction* entry = menu.findChild<QAction*>(QStringLiteral("mnuRepM(1)"));
        ASSERT_NE(entry, nullptr);
        menu.setActiveAction(entry);
        QTest::keyClick(&menu, Qt::Key_Return);
      });
    } else {
      QTimer::singleShot(0, [&popped] {
        if (QWidget* open = QApplication::activePopupWidget()) {
          popped = open->windowTitle();
          open->close();
        }
      });
    }
    QTest::mouseClick(&header, Qt::LeftButton, {}, QPoint(20, header.height() / 2));
    QApplication::processEvents();
    EXPECT_EQ(popped, mc.menuShown ? reports.qmenu()->title() : QString());
    EXPECT_EQ(Eng().QueryResultsShown, !mc.menuShown);
  }
  reports.setVisible(true);
}

TEST_F(QueryResultsTest, AFolderOfQueryContentShowsItsQueryInPlaceOfRecords) {
  StartWithSample();
  const int32_t guests = FolderNamed("Guests");
  const int32_t notes = FolderNamed("Notes");
  const int32_t id = AddLongStayQuery(guests, 12, 0);
  RootRecord f;
  Eng().neLoadRoot(notes, f, false, true);
  ParSet(f.props, "root_content_type", "2");
  ParSet(f.props, "root_query", std::to_string(id));
  Eng().neSaveRoot(notes, f);

  window_->frSetRoot(notes, 0, false);
  window_->show();
  QApplication::processEvents();
  const Expected expected = LongStays(guests, 12);
  EXPECT_TRUE(window_->SecondListShown);
  EXPECT_TRUE(c().MReportList->isVisible());
  EXPECT_FALSE(c().RootsPic->isVisible());
  const std::vector<int32_t> listed = tsGetAllRecordIds(*c().MReportList, false);
  EXPECT_EQ(std::set<int32_t>(listed.begin(), listed.end()), expected.ids);
  // An id that names no query says so and shows nothing.
  Eng().neLoadRoot(notes, f, false, true);
  ParSet(f.props, "root_query", "999999");
  Eng().neSaveRoot(notes, f);
  answers_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  window_->frSetRoot(guests, 0, false);
  window_->frSetRoot(notes, 0, false);
  EXPECT_FALSE(window_->SecondListShown);
  ASSERT_FALSE(answers_.Log().empty());
  EXPECT_EQ(answers_.Log().back().text, txtGet(556));
}

// A click on the node of a folder that shows its query's results leaves the results as the
// user left them: the folder is not shown again and its query not run again.
TEST_F(QueryResultsTest, AClickOnTheShownQueryFoldersNodeKeepsItsResults) {
  StartWithSample();
  const int32_t guests = FolderNamed("Guests");
  const int32_t notes = FolderNamed("Notes");
  const int32_t id = AddLongStayQuery(guests, 2, 0);
  RootRecord f;
  Eng().neLoadRoot(notes, f, false, true);
  ParSet(f.props, "root_content_type", "2");
  ParSet(f.props, "root_query", std::to_string(id));
  Eng().neSaveRoot(notes, f);
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  window_->frSetRoot(notes, 0, false);
  QApplication::processEvents();
  ui::RecordGrid& list = *c().MReportList;
  ASSERT_TRUE(window_->SecondListShown);
  ASSERT_GT(list.rowCount(), 2);
  // The user opens the third record of the results.
  const QModelIndex cell = list.model()->index(2, list.columnCount() - 1);
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(cell).center());
  QApplication::processEvents();
  const int32_t picked = list.rowRecordId(2);
  ASSERT_EQ(Eng().RecordNow.id, picked);
  ui::TreeView& tree = *c().MainList;
  QTreeWidgetItem* node = tree.Node(FolderNodeKey(notes));
  ASSERT_NE(node, nullptr);
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(node).center());
  for (int tick = 0; tick < 10; ++tick) window_->animTimer_Timer();  // a delayed open would come by now
  QApplication::processEvents();
  EXPECT_TRUE(window_->SecondListShown);
  EXPECT_EQ(Eng().RecordNow.id, picked) << "the folder was shown anew";
  EXPECT_EQ(list.rowRecordId(2), picked);
}

// While the second list shows a query's results, a press on the shown folder's node with
// either button shows the folder again with its records; the right one then offers the
// folder menu about it.
TEST_F(QueryResultsTest, APressOnTheShownFoldersNodeBringsItsRecordsBackInPlaceOfTheResults) {
  StartWithSample();
  const int32_t guests = FolderNamed("Guests");
  const int32_t id = AddLongStayQuery(guests, 2, 1);
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  ui::TreeView& tree = *c().MainList;
  for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
    SCOPED_TRACE(button == Qt::LeftButton ? "left" : "right");
    window_->frSetRoot(guests, 0, false);
    ASSERT_GT(RunQueryDefault(id, Eng().RecordNow.id), 0);
    QApplication::processEvents();
    ASSERT_TRUE(window_->SecondListShown);
    bool popped = false;
    if (button == Qt::RightButton) {
      ui::DialogDriver::onNextPopup([&popped](QMenu& menu) {
        popped = true;
        ui::DialogDriver::dismiss(menu);
      });
    }
    QTreeWidgetItem* node = tree.Node(FolderNodeKey(guests));
    ASSERT_NE(node, nullptr);
    QTest::mouseClick(tree.viewport(), button, {}, tree.visualItemRect(node).center());
    for (int tick = 0; tick < 10; ++tick) window_->animTimer_Timer();
    QApplication::processEvents();
    EXPECT_FALSE(window_->SecondListShown) << "the results stayed in place of the folder's records";
    EXPECT_TRUE(c().MainGrid->isVisible());
    EXPECT_EQ(Eng().RootNow.id, guests);
    EXPECT_EQ(popped, button == Qt::RightButton);
  }
}

// The query dialog's action line names the action and its parameters in words, never the
// stored action text.
TEST_F(QueryResultsTest, TheQueryDialogShowsTheActionInWords) {
  StartWithSample();
  const int32_t id = AddLongStayQuery(FolderNamed("Guests"), 2, 0);
  QueryDef& q = Eng().HeadData.queries[static_cast<size_t>(FindQueryIndex(id, true))];
  ASSERT_GT(Eng().RecordNow.id, 0);
  const std::string action = BuildActionString("selrec", {std::to_string(Eng().RecordNow.id)});
  ParSet(q.props, "action", "1");
  ParSet(q.props, "actionss", action);
  ReportForm form;
  form.SelectedQueryId = id;
  form.Start(false, QString());
  auto* line = form.findChild<ui::Label*>(QStringLiteral("ActionLab"));
  ASSERT_NE(line, nullptr);
  const QString shown = line->text();
  const QString words = QString::fromStdString(DescribeAction(action, false)).trimmed();
  ASSERT_FALSE(words.isEmpty());
  EXPECT_TRUE(shown.contains(words.section(QLatin1Char('\n'), 0, 0).trimmed())) << shown.toStdString();
  EXPECT_FALSE(shown.contains(QString::fromStdString(action))) << shown.toStdString();
  EXPECT_TRUE(line->isEnabled());
  auto* tabs = form.findChild<ui::TabStrip*>(QStringLiteral("TabStrip1"));
  ASSERT_NE(tabs, nullptr);
  tabs->setSelectedIndex(1);
  EXPECT_TRUE(line->isVisibleTo(&form));
  ui::test::saveGallery(form, "ReportForm", "action_line");
}

}  // namespace
}  // namespace qen::test
