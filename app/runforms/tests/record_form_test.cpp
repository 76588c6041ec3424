// The record window on the fixture database: stepping through records with their edits
// saved, records of two forms, a record being created (OK, Cancel, the form's confirm
// action, a nested new record), the user's close and a save that fails.
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

#include "app/commands/commands_hosts.h"
#include "app/commands/commands_window_hosts.h"
#include "app/commands/record_windows.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/record_operations.h"
#include "app/runforms/part_tabs.h"
#include "app/runforms/record_form.h"
#include "app/runforms/tests/form_fixture.h"
#include "app/commands/new_record_vars.h"
#include "app/scripts/script_hosts.h"
#include "app/scripts/variables.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/units.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using platform::dialogs::ScriptedAnswers;
using runforms::RecordForm;

class RecordFormTest : public FormFixture {
 protected:
  void SetUp() override {
    FormFixture::SetUp();
    ResetRecordWindows();
    CHosts() = CommandsHosts{};
    RegisterCommandsWindowHosts();
    savedHosts_ = Hosts();
    runforms::RegisterRecordWindowHosts();
  }
  void TearDown() override {
    ResetRecordWindows();
    CHosts() = CommandsHosts{};
    SHosts() = ScriptHosts{};
    Hosts() = savedHosts_;
    FormFixture::TearDown();
  }
  static QPushButton* Button(QWidget& w, const QString& name) {
    auto* b = w.findChild<QPushButton*>(name);
    EXPECT_NE(b, nullptr) << name.toStdString();
    return b;
  }
  static ui::TextBox* NameBox(RecordForm& w) { return dynamic_cast<ui::TextBox*>(w.Host().ElementControl(kName)); }
  // A second form ("Rooms") with one text field.
  int32_t AddRoomsForm() {
    Engine& e = Eng();
    const int slot = ++e.HeadData.formCount;
    UserForm& f = e.FormTable[static_cast<size_t>(slot)];
    f = UserForm{};
    f.id = 77;
    f.name = "Rooms";
    f.width = 4000;
    f.height = 1500;
    FormElement el;
    el.id = 5;
    el.kind = kElText;
    el.name = "Room";
    el.left = 200;
    el.top = 200;
    el.width = 2000;
    el.height = 300;
    f.elements = {el};
    f.elementCount = 1;
    f.mainFieldId = 5;
    return f.id;
  }
  EngineHosts savedHosts_;
  ScriptedAnswers script_;
};

TEST_F(RecordFormTest, SteppingShowsEachRecordAndSavesTheEditsOfTheOneLeft) {
  std::vector<int32_t> ids;
  for (const char* name : {"Anna", "Bert", "Carl", "Dora", "Emil", "Fay", "Gus"})
    ids.push_back(MakePerson(name, "1990-01-02", "30", "Kiel", false, "Go"));
  RecordForm w;
  ASSERT_TRUE(w.InitRecsEdit(ids, ids[0]));
  auto* label = w.findChild<QLabel*>("RecLab");
  EXPECT_EQ(label->text(), "1/7");
  EXPECT_TRUE(w.findChild<QWidget*>("NavPic")->isVisibleTo(&w));
  EXPECT_FALSE(Button(w, "NavButt(0)")->isEnabled());
  EXPECT_FALSE(Button(w, "NavButt(1)")->isEnabled());
  EXPECT_TRUE(Button(w, "NavButt(2)")->isEnabled());
  EXPECT_TRUE(Button(w, "NavButt(3)")->isEnabled());
  EXPECT_EQ(w.windowTitle(), "People: Anna");
  EXPECT_EQ(NameBox(w)->text(), "Anna");
  EXPECT_FALSE(w.findChild<QWidget*>("CancelButt")->isVisibleTo(&w));

  // A click on a label takes the focus to the form surface.
  w.show();
  w.activateWindow();
  QApplication::setActiveWindow(&w);
  NameBox(w)->setFocus();
  QTest::mouseClick(w.Host().ElementControl(kLabel), Qt::LeftButton);
  EXPECT_EQ(QApplication::focusWidget(), w.Host().Surface());
  // A typed change is stored when the user steps on, without leaving the field first.
  NameBox(w)->setText("Anna-Lena");
  Button(w, "NavButt(2)")->click();
  EXPECT_EQ(w.RecordPos(), 1);
  EXPECT_EQ(label->text(), "2/7");
  EXPECT_EQ(NameBox(w)->text(), "Bert");
  EXPECT_EQ(GetRecordField(Record(ids[0]), kName), "Anna-Lena");
  Button(w, "NavButt(3)")->click();
  EXPECT_EQ(label->text(), "7/7");
  EXPECT_FALSE(Button(w, "NavButt(2)")->isEnabled());
  w.frNavRecords(2);  // beyond the end: a beep, nothing else
  EXPECT_EQ(w.RecordPos(), 6);
  w.frNavRecords(0);
  EXPECT_EQ(NameBox(w)->text(), "Anna-Lena");
  // The form is laid out once for the whole list.
  EXPECT_EQ(w.Host().layoutCount(), 1);

  // A first id not in the list starts at the first record; one record has no bar.
  ASSERT_TRUE(w.InitRecsEdit(ids, 999999));
  EXPECT_EQ(w.RecordPos(), 0);
  ASSERT_TRUE(w.InitRecsEdit({ids[3]}, ids[3]));
  EXPECT_FALSE(w.findChild<QWidget*>("NavPic")->isVisibleTo(&w));
  EXPECT_EQ(NameBox(w)->text(), "Dora");
  // Nothing to show: refused.
  EXPECT_FALSE(w.InitRecsEdit({}, 0));
  EXPECT_FALSE(w.InitRecsEdit({3}, 3));
}

TEST_F(RecordFormTest, TheTitleShowsTheRecordsTextInTheDatabasesCodePage) {
  // Stored texts are single bytes of the database's code page: "\xEA" is an e with a
  // circumflex and "\x80" the euro sign, neither of which is UTF-8 on its own.
  const int32_t id = MakePerson("Imp Thr\xEA" "e \x80", "1990-01-02", "30", "Kiel", false, "Go");
  RecordForm w;
  ASSERT_TRUE(w.InitRecsEdit({id}, id));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("People: Imp Thr\u00EAe \u20AC"));
  EXPECT_FALSE(w.windowTitle().contains(QChar::ReplacementCharacter));
}

// The name is the form's main field: typed anew, it renews the title of a record of the
// list; a record being created keeps the caption its caller gave.
TEST_F(RecordFormTest, TheTitleFollowsTheNameAsItIsTyped) {
  const int32_t anna = MakePerson("Anna", "1990-01-02", "30", "Kiel", false, "Go");
  RecordForm w;
  ASSERT_TRUE(w.InitRecsEdit({anna}, anna));
  w.show();
  w.activateWindow();
  QApplication::setActiveWindow(&w);
  NameBox(w)->setFocus();
  QTest::keyClicks(NameBox(w), "Anna-Lena");
  QTest::keyClick(NameBox(w), Qt::Key_Tab);  // the typed name is taken as the field is left
  ASSERT_NE(QApplication::focusWidget(), NameBox(w));
  EXPECT_EQ(w.windowTitle(), "People: Anna-Lena");

  DbRecord buffer;
  SetNewRecordDefaults(buffer, formId_, "", -1);
  buffer.id = kCreatingRecordId;
  w.InitNewRec("New person", buffer);
  NameBox(w)->setFocus();
  QTest::keyClicks(NameBox(w), "Zoe");
  QTest::keyClick(NameBox(w), Qt::Key_Tab);
  EXPECT_EQ(w.windowTitle(), "New person");
  EXPECT_EQ(GetRecordField(*w.EditedRecord(), kName), "Zoe");
  Button(w, "CancelButt")->click();
}

TEST_F(RecordFormTest, TheWindowIsSizedFromTheFormAndOkSitsBesideCancel) {
  const int32_t anna = MakePerson("Anna", "1990-04-12", "34", "Kiel", true, "Chess\r\nTennis");
  const int32_t bert = MakePerson("Bert", "1985-11-30", "39", "Ulm", false, "Go");
  RecordForm w;
  ASSERT_TRUE(w.InitRecsEdit({anna, bert}, bert));
  EXPECT_EQ(w.size(), QSize(ui::twipsToPixelsX(9000 + 2000), ui::twipsToPixelsY(6000 + 2000)));
  QPushButton* ok = Button(w, "OkButt");
  QWidget* cancel = Button(w, "CancelButt");
  // Without Cancel, OK takes its place at the right.
  EXPECT_EQ(ok->x(), w.width() - cancel->width() - ui::twipsToPixelsX(100));
  EXPECT_EQ(ok->text(), "OK");
  SaveGallery(w, "RecordForm");

  DbRecord buffer;
  SetNewRecordDefaults(buffer, formId_, "", -1);
  buffer.id = kCreatingRecordId;
  w.InitNewRec("New person", buffer);
  EXPECT_EQ(w.size().width(), ui::twipsToPixelsX(9000 + 1200));
  EXPECT_EQ(w.windowTitle(), "New person");
  EXPECT_FALSE(w.findChild<QWidget*>("NavPic")->isVisibleTo(&w));
  EXPECT_TRUE(cancel->isVisibleTo(&w));
  EXPECT_EQ(ok->x() + ok->width() + ui::twipsToPixelsX(100), cancel->x());
  SaveGallery(w, "RecordForm_new");
}

TEST_F(RecordFormTest, TheFormIsBuiltOncePerWindowUntilTheFormsMayHaveChanged) {
  const int32_t anna = MakePerson("Anna", "", "", "Kiel", false, "");
  const int32_t room = [&] {
    const int32_t rooms = AddRoomsForm();
    DbRecord r = NewRecordElement(rooms);
    StoreFieldValue(r, 5, "Blue room");
    EXPECT_TRUE(Eng().neWriteRecord(r));
    return r.id;
  }();
  std::vector<RecordForm*> shown;
  auto look = [&shown](QDialog& d) { shown.push_back(static_cast<RecordForm*>(&d)); };
  for (int i = 0; i < 3; ++i) script_.Add(Answer::Modal(1, look));
  QWidget caller;
  runforms::FormHost main(true);
  DbRecord shownInMain = Record(anna);
  main.ShowRecord(&shownInMain);
  ASSERT_EQ(ActiveFormHost(), static_cast<FormHostWindow*>(&main));
  OpenRecordWindow(&caller, DbRecord{}, {anna}, anna);
  // Afterwards field changes reach the window that opened the record window again.
  EXPECT_EQ(ActiveFormHost(), static_cast<FormHostWindow*>(&main));
  OpenRecordWindow(&caller, DbRecord{}, {anna}, anna);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], shown[1]);
  EXPECT_EQ(shown[0]->Host().layoutCount(), 1);
  // A visit to the designer: the next opening lays the form out anew.
  Eng().RecordWindowsReset = true;
  OpenRecordWindow(&caller, DbRecord{}, {anna}, anna);
  EXPECT_EQ(shown[2]->Host().layoutCount(), 2);
  // A list of two forms: stepping to the record of the other form shows that form.
  ScriptedAnswers inner;
  inner.Add(Answer::Modal(1, [&](QDialog& d) {
    auto& w = static_cast<RecordForm&>(d);
    w.frNavRecords(2);
    EXPECT_EQ(w.windowTitle(), "Rooms: Blue room");
    EXPECT_EQ(dynamic_cast<ui::TextBox*>(w.Host().ElementControl(5))->text(), "Blue room");
  }));
  OpenRecordWindow(&caller, DbRecord{}, {anna, room}, anna);
  EXPECT_EQ(inner.Remaining(), 0);
  EXPECT_EQ(script_.Remaining(), 0);
}

TEST_F(RecordFormTest, ANewRecordIsCreatedOnlyThroughOk) {
  const int32_t folder = MakeFolder(kTopFolderId, "Guests");
  const size_t before = Folder(folder).recordIds.size();
  // Cancel, and the user's close of the window, create nothing.
  script_.Add(Answer::Modal(1, [](QDialog& d) {
    NameBox(static_cast<RecordForm&>(d))->setText("Never");
    Button(d, "CancelButt")->click();
  }));
  script_.Add(Answer::Modal(1, [](QDialog& d) {
    QCloseEvent close;
    QApplication::sendEvent(&d, &close);
    EXPECT_FALSE(close.isAccepted());
  }));
  EXPECT_EQ(CreateRecord(folder, formId_, -1, true, false, "", true).id, 0);
  EXPECT_EQ(CreateRecord(folder, formId_, -1, true, false, "", true).id, 0);
  EXPECT_EQ(Folder(folder).recordIds.size(), before);

  script_.Add(Answer::Modal(1, [](QDialog& d) {
    NameBox(static_cast<RecordForm&>(d))->setText("Zoe");
    Button(d, "OkButt")->click();
  }));
  const DbRecord made = CreateRecord(folder, formId_, -1, true, false, "", true);
  ASSERT_GT(made.id, 0) << Texts(script_);
  EXPECT_EQ(GetRecordField(Record(made.id), kName), "Zoe");
  EXPECT_EQ(Folder(folder).recordIds.size(), before + 1);
}

TEST_F(RecordFormTest, TheConfirmActionCanKeepTheNewRecordOpen) {
  ParSet(Eng().FormTable[1].props, "onconfirm_use", "1");
  ParSet(Eng().FormTable[1].props, "onconfirm", "\x08" "ACTcheck");
  std::string refusal = "x";
  runforms::FormHosts().runActionWithVariables =
      [&refusal](const std::string&, DbRecord& record, runforms::FormHost*,
                 std::vector<std::pair<std::string, std::string>>& variables) {
        for (auto& [name, value] : variables)
          if (name == "cancel") value = GetRecordField(record, kName).empty() ? refusal : "";
        return std::string();
      };
  DbRecord buffer;
  SetNewRecordDefaults(buffer, formId_, "", -1);
  buffer.id = kCreatingRecordId;
  script_.Add(Answer::Modal(1, [](QDialog& d) {
    d.show();
    Button(d, "OkButt")->click();
    EXPECT_TRUE(d.isVisible());  // refused: the name is empty
    NameBox(static_cast<RecordForm&>(d))->setText("Ida");
    Button(d, "OkButt")->click();
    EXPECT_FALSE(d.isVisible());
  }));
  EXPECT_TRUE(EditNewRecord(buffer, "New"));
  EXPECT_EQ(GetRecordField(buffer, kName), "Ida");
}

TEST_F(RecordFormTest, ANestedNewRecordOfTheSameFormLeavesTheOuterOneAlone) {
  DbRecord outer;
  SetNewRecordDefaults(outer, formId_, "", -1);
  outer.id = kCreatingRecordId;
  RecordForm* outerWindow = nullptr;
  script_.Add(Answer::Modal(1, [&](QDialog& d) {
    outerWindow = static_cast<RecordForm*>(&d);
    NameBox(*outerWindow)->setText("Outer");
    // A button of the outer window creates another record of the same form.
    DbRecord inner;
    SetNewRecordDefaults(inner, formId_, "", -1);
    inner.id = kCreatingRecordId;
    ScriptedAnswers nested;
    nested.Add(Answer::Modal(1, [&](QDialog& n) {
      EXPECT_NE(&n, outerWindow);  // a window of its own
      NameBox(static_cast<RecordForm&>(n))->setText("Inner");
      Button(n, "OkButt")->click();
    }));
    EXPECT_TRUE(EditNewRecord(inner, ""));
    EXPECT_EQ(GetRecordField(inner, kName), "Inner");
    EXPECT_EQ(NameBox(*outerWindow)->text(), "Outer");
    Button(d, "OkButt")->click();
  }));
  EXPECT_TRUE(EditNewRecord(outer, ""));
  EXPECT_EQ(GetRecordField(outer, kName), "Outer");
}

TEST_F(RecordFormTest, AListWindowClosedByTheUserSavesLikeOkAndAFailedSaveKeepsItOpen) {
  const int32_t anna = MakePerson("Anna", "", "", "Kiel", false, "");
  script_.Add(Answer::Modal(1, [](QDialog& d) {
    NameBox(static_cast<RecordForm&>(d))->setText("Anne");
    QCloseEvent close;
    QApplication::sendEvent(&d, &close);
  }));
  QWidget caller;
  OpenRecordWindow(&caller, DbRecord{}, {anna}, anna);
  EXPECT_EQ(GetRecordField(Record(anna), kName), "Anne");

  // The file may not grow: the grown record cannot be written.
  script_.Add(Answer::Modal(1, [this](QDialog& d) {
    d.show();
    NameBox(static_cast<RecordForm&>(d))->setText(QString(4000, 'n'));
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previous = signal(SIGXFSZ, SIG_IGN);
    rlimit full = old;
    full.rlim_cur = static_cast<rlim_t>(std::filesystem::file_size(path_));
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    {
      ScriptedAnswers message;
      message.Add(Answer::Press(1));
      Button(d, "OkButt")->click();
      EXPECT_EQ(message.Remaining(), 0);
    }
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    signal(SIGXFSZ, previous);
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(static_cast<RecordForm&>(d).EditedRecord()->changed);
    d.hide();
  }));
  OpenRecordWindow(&caller, DbRecord{}, {anna}, anna);
  // The file keeps the value written before.
  EXPECT_EQ(GetRecordField(Record(anna), kName), "Anne");
}

TEST_F(RecordFormTest, AFormOfSeveralPartsShowsItsTabs) {
  UserForm& form = Eng().FormTable[1];
  form.sheets = {FormSheet{1, "Person", ""}, FormSheet{2, "Notes", ""}};
  form.sheetCount = 2;
  for (FormElement& el : form.elements)
    if (el.id == kMemo) el.sheetId = 2;
  const int32_t anna = MakePerson("Anna", "1990-04-12", "34", "Kiel", true, "Chess");
  RecordForm w;
  ASSERT_TRUE(w.InitRecsEdit({anna}, anna));
  ui::PictureBox& tabs = w.PartTabs();
  ASSERT_FALSE(tabs.isHidden());
  EXPECT_EQ(w.Host().y(), 25);
  EXPECT_FALSE(w.Host().ElementControl(kMemo)->isVisibleTo(&w.Host()));
  // A press on the second tab shows the second part.
  const int x = runforms::FormTabLeft(w.Host().FormFormIndex(), 1) + runforms::FormTabWidth(w.Host().FormFormIndex(), 1) / 2;
  ASSERT_GT(runforms::FormTabWidth(w.Host().FormFormIndex(), 1), 0);
  QTest::mouseClick(&tabs, Qt::LeftButton, {}, QPoint(x, 12));
  EXPECT_EQ(w.Host().FormFormPart(), 1);
  EXPECT_TRUE(w.Host().ElementControl(kMemo)->isVisibleTo(&w.Host()));
  SaveGallery(w, "RecordForm_parts");
}

TEST_F(RecordFormTest, AFormShownOverScriptVariablesWritesThemBackOnOkOnly) {
  const int32_t carl = MakePerson("Carl", "", "", "Ulm", false, "");
  const int32_t anna = MakePerson("Anna", "", "", "Kiel", false, "");
  const int32_t bert = MakePerson("Bert", "", "", "Bonn", false, "");
  const size_t before = Folder(kTopFolderId).recordIds.size();
  VarStore vars;
  SetVarValue(vars, "p_Name", "Ida", false);
  SetVarValue(vars, "p_Age", "41", false);
  SetVarValue(vars, "p_Name:", "label", false);  // a label: preset, never written back
  SetVarValue(vars, "p_Friends", std::to_string(carl) + " " + std::to_string(anna), false);
  SetVarValue(vars, "p_Friends_sel", std::to_string(anna), false);
  // Cancel: the prefix says so and nothing else changes.
  script_.Add(Answer::Modal(1, [](QDialog& d) {
    NameBox(static_cast<RecordForm&>(d))->setText("Never");
    Button(d, "CancelButt")->click();
  }));
  SetVarValue(vars, "p_", "old", false);
  NewRecordFromVars(formId_, "p_", vars, "Who?");
  EXPECT_EQ(GetVarValue(vars, "p_", false, false, true), "");
  EXPECT_EQ(GetVarValue(vars, "p_Name", false, false, true), "Ida");

  script_.Add(Answer::Modal(1, [&](QDialog& d) {
    auto& w = static_cast<RecordForm&>(d);
    EXPECT_EQ(w.windowTitle(), "Who?");
    EXPECT_EQ(NameBox(w)->text(), "Ida");
    auto* grid = dynamic_cast<ui::RecordGrid*>(w.Host().ElementControl(kGrid));
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->rowCount(), 2);
    for (int r = 0; r < 2; ++r) EXPECT_EQ(grid->isRowSelected(r), grid->rowRecordId(r) == anna) << r;
    NameBox(w)->setText("Ida Maria");
    // Carl is selected as well; an id without a row is passed over.
    w.SelectRelatedRows(kGrid, {carl, anna, bert});
    Button(d, "OkButt")->click();
  }));
  NewRecordFromVars(formId_, "p_", vars, "Who?");
  EXPECT_EQ(GetVarValue(vars, "p_", false, false, true), "1");
  EXPECT_EQ(GetVarValue(vars, "p_Name", false, false, true), "Ida Maria");
  EXPECT_EQ(GetVarValue(vars, "p_Age", false, false, true), "41");
  EXPECT_EQ(GetVarValue(vars, "p_Name:", false, false, true), "label");
  // The related records in the grid's order (no sort: as linked), the selected ones apart.
  EXPECT_EQ(GetVarValue(vars, "p_Friends", false, false, true), std::to_string(carl) + " " + std::to_string(anna));
  EXPECT_EQ(GetVarValue(vars, "p_Friends_sel", false, false, true), std::to_string(carl) + " " + std::to_string(anna));
  // No record was made.
  EXPECT_EQ(Folder(kTopFolderId).recordIds.size(), before);

  // No such form: a cancel, with no window.
  NewRecordFromVars(424242, "p_", vars, "");
  EXPECT_EQ(GetVarValue(vars, "p_", false, false, true), "");
}

}  // namespace
}  // namespace qen::test
