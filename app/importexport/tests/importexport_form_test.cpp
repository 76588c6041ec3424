// The import/export dialog on a real CSV file: loading the table, the error state, a
// preset applied and saved, the run; pictures of its states.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QFileInfo>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include "app/commands/list_picker.h"
#include "app/engine/database_file_bytes.h"
#include "app/importexport/importexport_form.h"
#include "app/importexport/table_external.h"
#include "app/importexport/tests/textout_fixture.h"
#include "app/scripts/action_catalog.h"
#include "app/scripts/action_text.h"
#include "app/scripts/script_text.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/tree_view.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

class ImFormTest : public TextOutTest {
 protected:
  void SetUp() override {
    TextOutTest::SetUp();
    LoadDataFormats();
    Eng().FormTable[1].id = 1;
    Eng().HeadData.formCount = 1;
    csv_ = WriteCsv("people.csv", "Name,Amount,Remark\r\nAnna,3,x\r\nBo,4,y\r\n");
  }
  // A file of the test's own in the output folder, holding `bytes`; its path.
  std::string WriteCsv(const std::string& name, const char* bytes) {
    const std::string path = out_ + name;
    QFile f(QString::fromStdString(path));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path;
    f.write(bytes);
    return path;
  }
  static void Picture(QWidget& w, const QString& state) {
    EXPECT_TRUE(qen::ui::test::saveGallery(w, "ImForm", state));
  }
  // The only preset of the database: import `id` of the file's table into the folder, its
  // first columns taken into `fields` in order; `more` adds keys of its own.
  static void SetImportPreset(int id, const std::string& file, const std::string& table, int32_t folder,
                              const std::vector<int32_t>& fields,
                              const std::vector<std::pair<std::string, std::string>>& more = {}) {
    SetPreset(true, id, file, table, folder, fields, more);
  }
  // The same for an export of the folder's records into the file's table, `fields` giving
  // its first columns in order.
  static void SetExportPreset(int id, const std::string& file, const std::string& table, int32_t folder,
                              const std::vector<int32_t>& fields,
                              const std::vector<std::pair<std::string, std::string>>& more = {}) {
    SetPreset(false, id, file, table, folder, fields, more);
  }
  static void SetPreset(bool import, int id, const std::string& file, const std::string& table, int32_t folder,
                        const std::vector<int32_t>& fields,
                        const std::vector<std::pair<std::string, std::string>>& more) {
    std::string p;
    ParSet(p, "isimport", import ? "True" : "False");
    ParSet(p, "id", std::to_string(id));
    for (const auto& [key, value] : more) ParSet(p, key, value);
    ParSet(p, "file", file);
    ParSet(p, "table", table);
    ParSet(p, "root", std::to_string(folder));
    ParSet(p, "form", "1");
    ParSet(p, "from_to_idn", std::to_string(fields.size()));
    for (size_t i = 0; i < fields.size(); ++i) ParSet(p, "from_to_id" + std::to_string(i), std::to_string(fields[i]));
    Eng().HeadData.presets[0] = p;
    Eng().HeadData.presetCount = 1;
  }
  std::string csv_;
};

TEST_F(ImFormTest, WithoutAFileTheDialogIsInItsErrorState) {
  ImForm form;
  form.ImportMode = true;
  form.Init("", 0);
  EXPECT_TRUE(form.ErrorState());
  EXPECT_EQ(form.findChild<QLabel*>("ErrLab")->text(), txtGet(341, 5));
  EXPECT_FALSE(form.findChild<QWidget*>("ImExButt")->isEnabled());
  Picture(form, "no_file");
}

TEST_F(ImFormTest, ATableLoadsItsColumnsAndAPresetMapsAndRunsThem) {
  const int32_t folder = MakeFolder(kTopFolderId, "target");
  SetImportPreset(7, csv_, "people.csv", folder, {kFName, kFAmount}, {{"name", "people"}, {"clear", "0"}});
  ImForm form;
  form.ImportMode = true;
  form.Init(csv_, 7);
  ASSERT_FALSE(form.ErrorState());
  EXPECT_EQ(form.FieldMap(), (std::vector<int32_t>{kFName, kFAmount, 0}));
  EXPECT_EQ(form.WhereValue(), std::to_string(folder));
  auto* list = form.findChild<QTreeWidget*>("ImList");
  ASSERT_EQ(list->topLevelItemCount(), 3);
  EXPECT_EQ(list->topLevelItem(0)->text(0), "Name  <->  Name");
  EXPECT_EQ(list->topLevelItem(2)->text(0), "Remark  <->  none");
  Picture(form, "");

  platform::dialogs::ScriptedAnswers script;
  script.Add(Answer::Press(platform::dialogs::kOk));
  form.ImEx();
  EXPECT_EQ(form.ImportedCount, 2);
  RootRecord f = Folder(folder);
  ASSERT_EQ(f.recordIds.size(), 2u);
  EXPECT_EQ(GetRecordField(Record(f.recordIds[1]), kFName), "Bo");

  // Saving writes the settings in their order under a new id.
  script.Add(Answer::Modal(1, [](QDialog& d) {
    qen::ui::DialogDriver::setField(d, "Text1", "again");
    qen::ui::DialogDriver::clickButton(d, "OkButt");
  }));
  script.Add(Answer::Press(platform::dialogs::kOk));
  Eng().HeadData.nextPresetId = 7;
  form.mnupSave_Click();
  ASSERT_EQ(Eng().HeadData.presetCount, 2);
  const std::string saved = Eng().HeadData.presets[1];
  EXPECT_EQ(ParGet(saved, "id"), "8");
  EXPECT_EQ(ParGet(saved, "name"), "again");
  EXPECT_EQ(ParGet(saved, "from_to_idn"), "3");
  EXPECT_EQ(ParGet(saved, "from_to_id1"), std::to_string(kFAmount));
  EXPECT_EQ(saved.rfind("isimport\x07True\x07id\x07" "8\x07name", 0), 0u);
  EXPECT_EQ(script.Remaining(), 0);
}

// The presets belong to the database: a user without full rights loads them, but the
// presets menu offers neither saving nor deleting; a user with full rights gets both.
TEST_F(ImFormTest, OnlyAUserWithFullRightsSavesOrDeletesPresets) {
  Engine& e = Eng();
  e.Groups.clear();
  e.Groups.push_back(DbGroup{"", 20, 2, "Clerks", ""});
  e.Groups.push_back(DbGroup{"", 21, 3, "Owners", ""});
  e.Users.clear();
  e.Users.push_back(DbUser{1, "", 20, 30, "clerk", "", "", false});
  e.Users.push_back(DbUser{1, "", 21, 31, "owner", "", "", false});
  e.groupCount = e.userCount = 2;
  struct Case {
    int16_t user;
    bool saves;
  };
  for (const Case& c : {Case{0, false}, Case{1, true}, Case{0, false}}) {
    e.CurrentUserIndex = c.user;
    ImForm form;
    form.ImportMode = true;
    form.Init(csv_, 0);
    auto* menu = form.findChild<QPushButton*>("psetButt")->menu();
    ASSERT_NE(menu, nullptr);
    auto entry = [menu](const char* name) { return menu->findChild<QAction*>(QString::fromLatin1(name)); };
    ASSERT_NE(entry("mnupSave"), nullptr);
    EXPECT_EQ(entry("mnupSave")->isEnabled(), c.saves) << "user " << c.user;
    EXPECT_EQ(entry("mnuPDel")->isEnabled(), c.saves) << "user " << c.user;
    EXPECT_TRUE(entry("mnupLoad")->isEnabled());
  }
  e.CurrentUserIndex = -1;
}

// An import onto a disk with no room left: the failure is the last word, no "Done." after it.
TEST_F(ImFormTest, AnImportThatCouldNotBeWrittenEndsOnItsFailure) {
  const int32_t folder = MakeFolder(kTopFolderId, "target");
  SetImportPreset(7, csv_, "people.csv", folder, {kFName, kFAmount}, {{"name", "people"}, {"clear", "0"}});
  ImForm form;
  form.ImportMode = true;
  form.Init(csv_, 7);
  ASSERT_FALSE(form.ErrorState());
  platform::dialogs::ScriptedAnswers script;
  for (int i = 0; i < 6; ++i) script.Add(Answer::Press(platform::dialogs::kOk));
  // Files may grow no more: every write past their ends fails (the signal is ignored).
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit full = old;
  full.rlim_cur = static_cast<rlim_t>(QFileInfo(QString::fromStdString(path_)).size());
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
  form.ImEx();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(form.ImportedCount, 0);
  ASSERT_FALSE(script.Log().empty());
  for (const auto& shown : script.Log())
    EXPECT_FALSE(shown.text.startsWith(txtGet(342, 1))) << "Done. after nothing was imported";
  EXPECT_TRUE(script.Log().back().text.startsWith(txtGet(351, 1))) << script.Log().back().text.toStdString();
}

TEST_F(ImFormTest, ExportModeWritesTheRecordsOfTheScope) {
  const int32_t folder = MakeFolder(kTopFolderId, "source");
  MakeRecord(folder, {{kFName, "Cy"}, {kFAmount, "5"}});
  ImForm form;
  form.ImportMode = false;
  form.Init(csv_, 0);
  ASSERT_FALSE(form.ErrorState());
  EXPECT_EQ(form.WhereValue(), "rg0");
  SetExportPreset(9, csv_, "people.csv", folder, {kFName});
  form.ApplyImExPreset(0, true);
  Picture(form, "export");
  platform::dialogs::ScriptedAnswers script;
  script.Add(Answer::Press(platform::dialogs::kOk));
  form.ImEx();
  EXPECT_EQ(form.ExportedCount, 1);
  EXPECT_EQ(ReadFile(csv_), "Name,Amount,Remark\r\nAnna,3,x\r\nBo,4,y\r\nCy,,\r\n");
}

// The open database file reached under a table's ending (here a second name of the same
// file): the export window never takes it for the file the rows are written to, Yes to
// replacing it included; the user is told why and the database stays as it was.
TEST_F(ImFormTest, AnExportNeverGoesIntoTheOpenDatabaseFile) {
  ASSERT_EQ(ffWriteBack(), 1);
  const std::string named = out_ + "guests.csv";
  ASSERT_EQ(::link(path_.c_str(), named.c_str()), 0);
  const std::string database = ReadFile(path_);
  ImForm form;
  form.ImportMode = false;
  form.Init("", 0);
  platform::dialogs::ScriptedAnswers script;
  // The file, Yes to replacing it, Ok to what is said.
  script.Add(Answer::Text(QString::fromStdString(named)))
      .Add(Answer::Press(platform::dialogs::kYes))
      .Add(Answer::Press(platform::dialogs::kOk));
  form.DBButt_Click();
  EXPECT_TRUE(ReadFile(path_) == database);
  EXPECT_TRUE(ReadFile(named) == database) << "the name still leads to the database";
  ASSERT_FALSE(script.Log().empty());
  EXPECT_EQ(script.Log().back().text.toStdString(), OpenDatabaseTargetMessage(named));
  EXPECT_EQ(script.Unanswered(), 0);
}

// The same by a script's export, with no window shown, to a file a preset names: no row goes
// into the open database file; the user is told why.
TEST_F(ImFormTest, AScriptExportNeverWritesIntoTheOpenDatabaseFile) {
  const int32_t folder = MakeFolder(kTopFolderId, "source");
  MakeRecord(folder, {{kFName, "Cy"}, {kFAmount, "5"}});
  ASSERT_EQ(ffWriteBack(), 1);
  const std::string named = out_ + "guests.csv";
  ASSERT_EQ(::link(path_.c_str(), named.c_str()), 0);
  SetExportPreset(9, named, "guests.csv", folder, {kFName});
  ASSERT_EQ(ffWriteBack(), 1);
  const std::string database = ReadFile(path_);
  platform::dialogs::ScriptedAnswers script;
  script.Add(Answer::Press(platform::dialogs::kOk)).Add(Answer::Press(platform::dialogs::kOk));
  EXPECT_EQ(ExportToExternalDb(named, 9, false), 0);
  EXPECT_TRUE(ReadFile(path_) == database) << "no row went into the database file";
  ASSERT_FALSE(script.Log().empty());
  EXPECT_EQ(script.Log().front().text.toStdString(), OpenDatabaseTargetMessage(named));
}

// An export that runs a script (the preset's "use script") edits the file row by row with
// "export_op": a field number written as a fraction is taken to the nearest field, as
// every number of an action is, not cut down to the field before it.
TEST_F(ImFormTest, AScriptsFieldNumberIsTakenToTheNearestField) {
  ASSERT_TRUE(LoadActionCatalog(SourceRoot(), "none"));
  const int32_t folder = MakeFolder(kTopFolderId, "source");
  MakeRecord(folder, {{kFName, "Cy"}});
  const auto op = [](std::vector<std::string> params) {
    return ScriptLine{kLineAction, BuildActionString("export_op", params), ""};
  };
  const std::vector<ScriptLine> lines = {op({"fst"}), op({"edt"}), op({"set", "0.6", "", "first"}), op({"upd"})};
  SetExportPreset(9, csv_, "people.csv", folder, {kFName},
                  {{"use_script", "1"},
                   {"script", BuildActionString("script", {BuildScriptText(static_cast<int32_t>(lines.size()), lines)})}});
  platform::dialogs::ScriptedAnswers script;
  script.Add(Answer::Modal(QDialog::Rejected, [](QDialog& d) {
    ASSERT_TRUE(d.findChild<QCheckBox*>("ScriptCheck")->isChecked());
    Picture(d, "script_export");
    QTest::mouseClick(d.findChild<QPushButton*>("ImExButt"), Qt::LeftButton);
    QTest::mouseClick(d.findChild<QPushButton*>("CancelButt"), Qt::LeftButton);
  }));
  script.Add(Answer::Press(platform::dialogs::kOk));  // done
  ExportToExternalDb(csv_, 9, true);
  EXPECT_EQ(script.Remaining(), 0);
  ASSERT_EQ(script.Log().size(), 2u);
  EXPECT_EQ(script.Log()[1].text, txtGet(342, 1));
  EXPECT_EQ(ReadFile(csv_), "Name,Amount,Remark\r\nAnna,first,x\r\nBo,4,y\r\n");
}

// While an export runs the close box is refused and the window stays; afterwards the close
// box lets the file go and the window goes.
TEST_F(ImFormTest, TheCloseBoxIsRefusedWhileARunGoesOn) {
  const int32_t folder = MakeFolder(kTopFolderId, "source");
  MakeRecord(folder, {{kFName, "Cy"}, {kFAmount, "5"}});
  ImForm form;
  form.ImportMode = false;
  form.Init(csv_, 0);
  SetExportPreset(9, csv_, "people.csv", folder, {kFName});
  form.ApplyImExPreset(0, true);
  form.show();
  bool tried = false, shownDuring = false;
  const auto progress = Hosts().setProgress;
  Hosts().setProgress = [&](int32_t value, const std::string&) {
    if (value == 200 || tried) return;
    tried = true;
    form.close();
    shownDuring = form.isVisible();
  };
  platform::dialogs::ScriptedAnswers script;
  script.Add(Answer::Press(platform::dialogs::kOk));
  form.ImEx();
  Hosts().setProgress = progress;
  EXPECT_TRUE(tried);
  EXPECT_TRUE(shownDuring) << "closed in the middle of the run";
  EXPECT_EQ(form.ExportedCount, 1);
  ASSERT_TRUE(form.isVisible());
  form.close();
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(form.findChild<QLineEdit*>("DBText")->text().isEmpty()) << "the file is let go";
}

// The window opens again on the last file it had open. A preset that brought its own file
// is that file: the next opening shows it, not the one browsed to before the preset.
TEST_F(ImFormTest, TheNextOpeningShowsTheFileALoadedPresetBrought) {
  const std::string db = out_ + "guests.db";
  MakeSqlite(db, "CREATE TABLE guests (Name TEXT); INSERT INTO guests VALUES ('Di');");
  const int32_t folder = MakeFolder(kTopFolderId, "target");
  SetImportPreset(7, db, "guests", folder, {kFName}, {{"name", "guests"}});
  const auto shownFile = [](QDialog& d) { return d.findChild<QLineEdit*>("DBText")->text(); };
  platform::dialogs::ScriptedAnswers script;
  QString afterLoad;
  script.Add(Answer::Modal(1, [&](QDialog& d) {
    QTest::mouseClick(d.findChild<QPushButton*>("DBButt"), Qt::LeftButton);
    d.findChild<QPushButton*>("psetButt")->menu()->findChild<QAction*>("mnupLoad")->trigger();
    afterLoad = shownFile(d);
    QTest::mouseClick(d.findChild<QPushButton*>("CancelButt"), Qt::LeftButton);
  }));
  script.Add(Answer::Files({QString::fromStdString(csv_)}));
  script.Add(Answer::Modal(1, [](QDialog& d) {
    ui::ListView* presets = static_cast<SelectFieldForm&>(d).lv1;
    ASSERT_EQ(presets->topLevelItemCount(), 1);
    presets->setCurrentItem(presets->topLevelItem(0));
    qen::ui::DialogDriver::clickButton(d, "OkButt");
  }));
  QString reopened;
  script.Add(Answer::Modal(1, [&](QDialog& d) {
    reopened = shownFile(d);
    QTest::mouseClick(d.findChild<QPushButton*>("CancelButt"), Qt::LeftButton);
  }));
  ImportFromExternalDb("", 0, true);
  EXPECT_EQ(afterLoad.toStdString(), "guests.db");
  ImportFromExternalDb("", 0, true);
  EXPECT_EQ(reopened.toStdString(), "guests.db");
  EXPECT_EQ(script.Remaining(), 0);
}

// "Clear first" is a choice for one run: a box ticked to empty the external table before an
// export is not still ticked when the window next opens to import, where it would delete
// the target folder's records for good.
TEST_F(ImFormTest, ClearFirstTickedForAnExportIsNotTickedAtTheNextImport) {
  const int32_t folder = MakeFolder(kTopFolderId, "target");
  const int32_t kept = MakeRecord(folder, {{kFName, "Kept"}});
  Eng().neLoadRoot(folder, Eng().RootNow, false, true);
  const auto clearBox = [](QDialog& d) { return d.findChild<QCheckBox*>("ClearCheck"); };
  platform::dialogs::ScriptedAnswers script;
  script.Add(Answer::Modal(1, [&](QDialog& d) {
    d.findChild<QTabBar*>("MainTab")->setCurrentIndex(1);
    clearBox(d)->click();
    ASSERT_TRUE(clearBox(d)->isChecked());
    QTest::mouseClick(d.findChild<QPushButton*>("CancelButt"), Qt::LeftButton);
  }));
  bool tickedAtImport = true;
  script.Add(Answer::Modal(1, [&](QDialog& d) {
    QTest::mouseClick(d.findChild<QPushButton*>("DBButt"), Qt::LeftButton);
    tickedAtImport = clearBox(d)->isChecked();
    QTest::mouseClick(d.findChild<QPushButton*>("ImExButt"), Qt::LeftButton);
    QTest::mouseClick(d.findChild<QPushButton*>("CancelButt"), Qt::LeftButton);
  }));
  script.Add(Answer::Files({QString::fromStdString(csv_)}));
  script.Add(Answer::Press(platform::dialogs::kOk));
  ExportToExternalDb("", 0, true);
  ImportFromExternalDb("", 0, true);
  EXPECT_FALSE(tickedAtImport);
  const std::vector<int32_t> ids = Folder(folder).recordIds;
  EXPECT_NE(std::find(ids.begin(), ids.end(), kept), ids.end()) << "the folder's record was deleted";
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_EQ(script.Remaining(), 0);
}

// The user's choice of form stays when another table of the file is chosen; only opening
// the file starts again from a form.
TEST_F(ImFormTest, ChoosingAnotherTableKeepsTheChosenForm) {
  UserForm& guests = Eng().FormTable[2];
  guests.id = 2;
  guests.name = "Guests";
  Eng().HeadData.formCount = 2;
  const std::string file = out_ + "two.db";
  MakeSqlite(file, "CREATE TABLE rooms (Name TEXT); INSERT INTO rooms VALUES ('a');"
                   "CREATE TABLE stays (Name TEXT, Night TEXT); INSERT INTO stays VALUES ('b', '1');");
  ImForm form;
  form.ImportMode = true;
  form.Init(file, 0);
  auto* forms = form.findChild<QComboBox*>("FormsCombo");
  auto* tables = form.findChild<QComboBox*>("TablesCombo");
  const int guestsAt = forms->findData(2);
  ASSERT_GE(guestsAt, 0);
  forms->setCurrentIndex(guestsAt);
  emit forms->activated(guestsAt);
  const int staysAt = tables->findText("stays");
  ASSERT_GE(staysAt, 0);
  tables->setCurrentIndex(staysAt);
  emit tables->activated(staysAt);
  ASSERT_FALSE(form.ErrorState());
  EXPECT_EQ(forms->currentData().toInt(), 2);
  EXPECT_EQ(form.findChild<QTreeWidget*>("ImList")->topLevelItemCount(), 2);
}

// The window maps each column to the field of its name; a double click on the column and
// "None", the last entry of the list, leaves the column out of the import. A cancelled
// list keeps the field the column had.
TEST_F(ImFormTest, AColumnMatchedByItsNameIsLeftOutByChoosingNone) {
  const int32_t folder = MakeFolder(kTopFolderId, "target");
  Eng().neLoadRoot(folder, Eng().RootNow, false, true);
  const auto doubleClick = [](QTreeWidget* list, int row) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    list->scrollToItem(item);
    const QPoint at = list->visualItemRect(item).center();
    ui::test::doubleClick(list->viewport(), at);
  };
  platform::dialogs::ScriptedAnswers script;
  QStringList nodes;
  script.Add(Answer::Modal(1, [&](QDialog& d) {
    QTest::mouseClick(d.findChild<QPushButton*>("DBButt"), Qt::LeftButton);
    auto* list = d.findChild<QTreeWidget*>("ImList");
    ASSERT_EQ(list->topLevelItemCount(), 3);
    ASSERT_EQ(list->topLevelItem(0)->text(0), "Name  <->  Name");
    doubleClick(list, 0);  // None
    doubleClick(list, 1);  // cancelled
    for (int i = 0; i < list->topLevelItemCount(); ++i) nodes << list->topLevelItem(i)->text(0);
    Picture(d, "column_left_out");
    QTest::mouseClick(d.findChild<QPushButton*>("ImExButt"), Qt::LeftButton);
    QTest::mouseClick(d.findChild<QPushButton*>("CancelButt"), Qt::LeftButton);
  }));
  script.Add(Answer::Files({QString::fromStdString(csv_)}));
  script.Add(Answer::Modal(1, [](QDialog& d) {
    ui::ListView* fields = static_cast<SelectFieldForm&>(d).lv1;
    ASSERT_GE(fields->topLevelItemCount(), 2);
    // The column's field is the one offered; "None" closes the list.
    EXPECT_EQ(fields->currentItem()->text(0), "Name");
    EXPECT_EQ(fields->topLevelItem(fields->topLevelItemCount() - 1)->text(0), "None");
    fields->setSelectedKey("ffff0");
    EXPECT_TRUE(qen::ui::test::saveGallery(d, "SelectFieldForm", "column_none"));
    qen::ui::DialogDriver::clickButton(d, "OkButt");
  }));
  script.Add(Answer::Modal(0, [](QDialog& d) { qen::ui::DialogDriver::clickButton(d, "CancelButt"); }));
  script.Add(Answer::Press(platform::dialogs::kOk));
  EXPECT_EQ(ImportFromExternalDb("", 0, true), 2);
  EXPECT_EQ(nodes.join(" | ").toStdString(), "Name  <->  none | Amount  <->  Amount | Remark  <->  none");
  const RootRecord target = Folder(folder);
  ASSERT_EQ(target.recordIds.size(), 2u);
  for (int32_t id : target.recordIds) {
    EXPECT_EQ(GetRecordField(Record(id), kFName), "");
    EXPECT_NE(GetRecordField(Record(id), kFAmount), "");
  }
  EXPECT_EQ(script.Remaining(), 0);
}

// A file whose dates nothing decides: the dialog's import asks the user, and the records
// hold the days the user chose.
TEST_F(ImFormTest, TheImportAsksForTheOrderOfDatesNothingDecides) {
  const std::string file = WriteCsv("stays.csv", "Name,Day\r\nAnna,12.02.2018\r\nBo,03.04.2019\r\n");
  const int32_t folder = MakeFolder(kTopFolderId, "stays");
  SetImportPreset(3, file, "stays.csv", folder, {kFName, kFDay});
  ImForm form;
  form.ImportMode = true;
  form.Init(file, 3);
  ASSERT_FALSE(form.ErrorState());
  platform::dialogs::ScriptedAnswers script;
  script.Add(Answer::Press(platform::dialogs::kNo));
  script.Add(Answer::Press(platform::dialogs::kOk));
  form.ImEx();
  ASSERT_GE(script.Log().size(), 1u);
  EXPECT_TRUE(script.Log()[0].text.contains("can be read day first or month first")) << script.Log()[0].text.toStdString();
  RootRecord stays = Folder(folder);
  ASSERT_EQ(stays.recordIds.size(), 2u);
  EXPECT_EQ(GetRecordField(Record(stays.recordIds[0]), kFDay), "2018-12-02");
  EXPECT_EQ(GetRecordField(Record(stays.recordIds[1]), kFDay), "2019-03-04");
}

// A comma inside an unquoted value gives its row more values than the header has columns:
// the values past the last column have no field, and the user is told which rows lost
// what. A separator closing a line holds nothing and is no loss.
TEST_F(ImFormTest, ValuesBeyondTheLastColumnAreToldNotDroppedUnsaid) {
  const std::string file = WriteCsv("guests.csv", "Name,Amount,Remark\r\nSmith, John,3,late,extra\r\nBo,4,y,\r\nCy,5,z\r\n");
  const int32_t folder = MakeFolder(kTopFolderId, "guests");
  SetImportPreset(4, file, "guests.csv", folder, {kFName, kFAmount});
  ImForm form;
  form.ImportMode = true;
  form.Init(file, 4);
  ASSERT_FALSE(form.ErrorState());
  platform::dialogs::ScriptedAnswers script;
  script.Add(Answer::Press(platform::dialogs::kOk));
  script.Add(Answer::Press(platform::dialogs::kOk));
  form.ImEx();
  EXPECT_EQ(form.ImportedCount, 3);
  QString told;
  for (const auto& box : script.Log()) told += box.text + "\n";
  EXPECT_TRUE(told.contains("beyond the last column (\"Remark\"): 2 values not taken (no column of the file names them: "
                            "\"late\"), row 1\r\n"))
      << told.toStdString();
  EXPECT_FALSE(told.contains("row 2")) << told.toStdString();
}

}  // namespace
}  // namespace qen::test
