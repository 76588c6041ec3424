// The field actions of the scripts on the main window's form ("clearfield" on a picture
// empties it and gives its stored file back, as the picture menu's Delete does), and the
// record link added through the record picker.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTextEdit>
#include <QTest>

#include <algorithm>
#include <functional>
#include <set>

#include "app/commands/commands_hosts.h"
#include "app/commands/folder_picker.h"
#include "app/commands/input_form.h"
#include "app/commands/launchers.h"
#include "app/core/hosts.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/form_lookups.h"
#include "app/engine/field_changes.h"
#include "app/engine/queries.h"
#include "app/core/text_helpers.h"
#include "platform/codepage/codepage.h"
#include "app/engine/record_operations.h"
#include "app/engine/relations.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "app/runforms/form_host.h"
#include "app/runforms/form_widgets.h"
#include "controls/formulaedit/text_formula_edit.h"
#include "controls/image/glimmet.h"
#include "app/runforms/scanner.h"
#include "app/core/text_helpers.h"
#include "app/sheets/sort_form.h"
#include "app/scripts/action_runner.h"
#include "app/scripts/action_text.h"
#include "app/scripts/variables.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/tree_view.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/form_controls.h"

namespace qen::test {
namespace {

// Adds an element of the kind at the end of the form in slot formIndex + 1 of the form
// table, named and placed (in twips); the reference holds until the form's next element.
FormElement& AddNamedElement(int formIndex, int16_t kind, const std::string& name, int32_t left, int32_t top,
                             int32_t width, int32_t height) {
  Engine& e = Eng();
  UserForm& form = e.FormTable[static_cast<size_t>(formIndex) + 1];
  e.neInitFormElement(formIndex, static_cast<int>(form.elements.size()), kind);
  form.elementCount = static_cast<int16_t>(form.elements.size());
  FormElement& el = form.elements.back();
  el.name = name;
  el.left = left;
  el.top = top;
  el.width = width;
  el.height = height;
  return el;
}

TEST_F(MainWindowTest, ClearingAPictureFieldEmptiesItAndDropsItsFile) {
  StartWithSample();
  Engine& e = Eng();
  const int formIndex = e.FindFormIndex(e.RecordNow.formId);
  ASSERT_GE(formIndex, 0);
  // The guests' form gets a picture field.
  UserForm& form = e.FormTable[static_cast<size_t>(formIndex) + 1];
  const int elementIndex = static_cast<int>(form.elements.size());
  e.neInitFormElement(formIndex, elementIndex, kElPicture);
  form.elementCount = static_cast<int16_t>(form.elements.size());
  FormElement& photo = form.elements.back();
  photo.name = "Photo";
  photo.left = 300;
  photo.top = 2200;
  photo.width = 1200;
  photo.height = 900;
  ParSet(photo.props, "imresize", "1");
  ParSet(photo.props, "imjpeg", "1");
  const int32_t photoId = photo.id;
  runforms::FormHost& area = *c().FormArea;
  area.frSet(formIndex);
  window_->frSetRecord(e.RecordNow.id);
  ASSERT_NE(area.ElementControl(photoId), nullptr);

  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  const QString file = dir_.filePath("photo.bmp");
  ASSERT_TRUE(image.save(file, "BMP"));
  ASSERT_TRUE(area.StoreImageElFile(photoId, file, true));
  DbRecord& shown = *area.Record();
  const std::string stored = GetRecordField(shown, photoId);
  ASSERT_FALSE(stored.empty());
  const int32_t fileId = StoredFileIdOf(stored);
  ASSERT_GT(fileId, 0);

  // The script clears the field whatever the element's own edit rule says, as it clears
  // any other field (the rule holds back the user's menu, not the database's scripts).
  ParSet(form.elements[static_cast<size_t>(elementIndex)].props, "edit_i", "1");
  const std::string clear = BuildActionString("clearfield", {std::to_string(photoId) + " " + std::to_string(form.id)});
  RunActionString(clear, shown, static_cast<runforms::FormHost*>(&area));
  EXPECT_EQ(GetRecordField(shown, photoId), "");
  EXPECT_FALSE(e.neIsFileElement(fileId));
}

// A field set by a script action runs the field's change action as often as the action
// says: once when a record link is set (or asked to be unset) on a button or picked in the
// editor the action opens, never when a number is stored in a text field. The user clicks
// a button of the form that runs the action.
TEST_F(MainWindowTest, FieldActionsRunTheFieldsChangeActionOnce) {
  StartWithSample();
  Engine& e = Eng();
  const int formIndex = e.FindFormIndex(e.RecordNow.formId);
  ASSERT_GE(formIndex, 0);
  UserForm& form = e.FormTable[static_cast<size_t>(formIndex) + 1];
  AddGlobalVarName("hits");
  AddGlobalVarName("pick");
  const std::string countRun = BuildActionString("var_strn", {"hits", "[$hits]x"});
  const auto addElement = [&](int16_t kind, const std::string& name, int32_t top) -> FormElement& {
    return AddNamedElement(formIndex, kind, name, 4700, top, 1400, 375);
  };
  FormElement& link = addElement(kElButton, "Booked by", 300);
  ParSet(link.props, "doing", "3");
  ParSet(link.props, "rel_rectype", std::to_string(form.id));
  ParSet(link.props, "rel_recfield", std::to_string(form.mainFieldId));
  ParSet(link.props, "onchange_use", "1");
  ParSet(link.props, "onchange", countRun);
  const int32_t linkId = link.id;
  FormElement& rate = addElement(kElText, "Rate", 800);
  ParSet(rate.props, "onchange_use", "1");
  ParSet(rate.props, "onchange", countRun);
  const int32_t rateId = rate.id;
  const int32_t runId = addElement(kElActionButton, "Run", 1300).id;
  const std::string ref = std::to_string(linkId) + " " + std::to_string(form.id);
  const std::string rateRef = std::to_string(rateId) + " " + std::to_string(form.id);
  runforms::FormHost& area = *c().FormArea;
  area.frSet(formIndex);
  window_->frSetRecord(e.RecordNow.id);
  QApplication::processEvents();
  const int32_t guest = c().MainGrid->rowRecordId(3);
  const int32_t other = c().MainGrid->rowRecordId(4);
  ASSERT_TRUE(guest > 0 && other > 0 && guest != other);

  struct Case {
    const char* what;
    std::string action, pick, before;
    int32_t field;
    std::string after, hits;
    int32_t picked = 0;  // the record chosen in the record picker the action opens
  } cases[] = {
      {"link set", BuildActionString("make_mmr", {ref, "pick", ""}), std::to_string(guest), "", linkId,
       std::to_string(guest), "x"},
      {"unlink of another record", BuildActionString("make_mmr", {ref, "pick", "del"}), std::to_string(other),
       std::to_string(guest), linkId, std::to_string(guest), "x"},
      {"number stored", BuildActionString("formula", {rateRef, "49:50:46:53"}), "", "", rateId, "12.5", ""},
      {"record picked", BuildActionString("openchangeel", {ref}), "", "", linkId, std::to_string(other), "x", other},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetFieldValue(*area.Record(), k.field, k.before);
    SetVarValue(GlobalVarStore(), "pick", k.pick, true);
    SetVarValue(GlobalVarStore(), "hits", "", true);
    ParSet(e.FormTable[static_cast<size_t>(formIndex) + 1].elements.back().props, "action", k.action);
    if (k.picked > 0) {
      answers_.Add(platform::dialogs::Answer::Modal(1, [&k](QDialog& d) {
        auto* picker = qobject_cast<SelectRootForm*>(&d);
        ASSERT_NE(picker, nullptr) << "another window than the record picker: " << d.metaObject()->className();
        picker->RecordList->setCurrentRow(picker->RecordList->findRecordRow(k.picked));
        d.show();
        EXPECT_TRUE(ui::test::saveGallery(d, "SelectRootForm", "OpenEditorAction"));
        picker->OkButt->click();
      }));
    }
    auto* run = qobject_cast<QAbstractButton*>(area.ElementControl(runId));
    ASSERT_NE(run, nullptr);
    QTest::mouseClick(run, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(GetRecordField(*area.Record(), k.field), k.after);
    EXPECT_EQ(GetVarValue(GlobalVarStore(), "hits", false, false, true), k.hits) << "runs of the change action";
    EXPECT_EQ(answers_.Remaining(), 0) << "the record picker did not open";
  }
  auto* rateBox = qobject_cast<QLineEdit*>(area.ElementControl(rateId));
  ASSERT_NE(rateBox, nullptr);
  EXPECT_EQ(rateBox->text(), "12.5") << "the form shows what the action stored";
  DbRecord picked;
  e.neLoadYqRec(other, picked, false);
  auto* linkButton = dynamic_cast<runforms::ButtonElement*>(area.ElementControl(linkId));
  ASSERT_NE(linkButton, nullptr);
  EXPECT_EQ(linkButton->Caption().toStdString(), GetRecordField(picked, form.mainFieldId));
  EXPECT_TRUE(ui::test::saveGallery(*window_, "MainForm", "FieldActions"));
}

// "Add a link to a record" asks with the record picker and adds the chosen record to the
// shown record's links; a cancel adds nothing.
TEST_F(MainWindowTest, AddingALinkAsksWithTheRecordPicker) {
  StartWithSample();
  Engine& e = Eng();
  ui::RecordGrid& grid = *c().MainGrid;
  const int32_t shown = e.RecordNow.id;
  const int32_t other = grid.rowRecordId(3);
  ASSERT_NE(shown, other);
  answers_.Add(platform::dialogs::Answer::Modal(1, [other](QDialog& d) {
    auto& picker = static_cast<SelectRootForm&>(d);
    picker.RecordList->setCurrentRow(picker.RecordList->findRecordRow(other));
    picker.OkButt->click();
  }));
  EXPECT_TRUE(window_->AddLinkToRecord());
  EXPECT_EQ(GetRecordField(e.RecordNow, -20), std::to_string(other));
  answers_.Add(platform::dialogs::Answer::Modal(1, [](QDialog& d) { static_cast<SelectRootForm&>(d).CancelButt->click(); }));
  EXPECT_FALSE(window_->AddLinkToRecord());
  EXPECT_EQ(GetRecordField(e.RecordNow, -20), std::to_string(other));
}

// The record picker opens on the list sheet of no folder in particular without reading a
// folder that does not exist: no error line, no log window popping up over the picker.
TEST_F(MainWindowTest, TheRecordPickerOpensWithoutAnErrorInTheLog) {
  StartWithSample();
  struct Log : LogHost {
    void AddLine(const QString& text, const QString& kind) override { lines << kind + ": " + text; }
    bool IsShown() const override { return shown; }
    void Show() override { shown = true; }
    QStringList lines;
    bool shown = false;
  } log;
  LogHost* before = GetLogHost();
  SetLogHost(&log);
  int columns = 0;
  answers_.Add(platform::dialogs::Answer::Modal(1, [&columns](QDialog& d) {
    auto& picker = static_cast<SelectRootForm&>(d);
    columns = picker.RecordList->columnCount();
    picker.CancelButt->click();
  }));
  window_->MenuCommand("mnuAddLink", -1);
  SetLogHost(before);
  EXPECT_EQ(answers_.Log().size(), 1u);
  EXPECT_GT(columns, 0);
  EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join(" | ").toStdString();
  EXPECT_FALSE(log.shown);
}

// The folder menu's icon and properties entries: without their windows they say so; with
// them, the chosen icon is stored with the folder and the properties open on the folder.
TEST_F(MainWindowTest, FolderEntriesOfWindowsStillToComeSaySo) {
  StartWithSample();
  const auto picker = CHosts().iconPicker;
  const auto options = WindowHosts().showOptions;
  CHosts().iconPicker = nullptr;
  WindowHosts().showOptions = nullptr;
  for (const QString& entry : {QStringLiteral("mnuRootAct(2)"), QStringLiteral("mnuRootAct(3)")}) {
    SCOPED_TRACE(entry.toStdString());
    answers_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
    auto* action = window_->findChild<QAction*>(entry);
    ASSERT_NE(action, nullptr);
    const size_t shown = answers_.Log().size();
    action->trigger();
    // The properties open once the menu has closed, on the pop-up timer.
    EXPECT_TRUE(ui::test::waitUntil([&] { return answers_.Log().size() != shown; }));
    ASSERT_FALSE(answers_.Log().empty());
    EXPECT_EQ(answers_.Log().back().text, QStringLiteral("This window is not available yet."));
  }

  Engine& e = Eng();
  CHosts().iconPicker = [](const std::string& key, int16_t flag, bool pictures) {
    EXPECT_FALSE(pictures);
    EXPECT_EQ(flag, 0);
    return key + "x";
  };
  const std::string before = e.RootNow.icon;
  window_->findChild<QAction*>(QStringLiteral("mnuRootAct(2)"))->trigger();
  RootRecord stored;
  ASSERT_TRUE(e.neReadRoot(e.RootNow.id, stored));
  EXPECT_EQ(stored.icon, before + "x");
  int opened = -1;
  WindowHosts().showOptions = [&opened](int mode) { opened = mode; };
  window_->findChild<QAction*>(QStringLiteral("mnuRootAct(3)"))->trigger();
  EXPECT_TRUE(ui::test::waitUntil([&] { return opened >= 0; }));
  EXPECT_EQ(opened, 4);
  // The View menu's folder-tree settings.
  opened = -1;
  window_->findChild<QAction*>(QStringLiteral("mnuView2(7)"))->trigger();
  EXPECT_EQ(opened, 14);
  CHosts().iconPicker = picker;
  WindowHosts().showOptions = options;
}

// A file too small to be a database is a pointer file when its first line says
// "network": opening it leads to the connect wizard (here: the word that the wizards are
// still to come). Any other small file opens nothing and says it is no database.
TEST_F(MainWindowTest, APointerFileLeadsToTheConnectWizard) {
  StartWithSample();
  const auto wizards = CHosts().createWizardWindow;
  CHosts().createWizardWindow = nullptr;
  const QString pointer = dir_.filePath("office.qen");
  const QString other = dir_.filePath("scrap.qen");
  for (const auto& [path, text] : {std::pair{pointer, QByteArray("network\r\n192.168.1.20:7000\r\n")},
                                   std::pair{other, QByteArray("just a note\r\n")}}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  answers_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  window_->OpenDatabase(pointer.toStdString());
  ASSERT_EQ(answers_.Log().size(), 1u);
  EXPECT_EQ(answers_.Log().back().text, QStringLiteral("This window is not available yet."));
  answers_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  window_->OpenDatabase(other.toStdString());
  ASSERT_EQ(answers_.Log().size(), 2u);
  EXPECT_TRUE(answers_.Log().back().text.contains("cannot be opened as a database")) << answers_.Log().back().text.toStdString();
  CHosts().createWizardWindow = wizards;
}

// A change of the shown record's main field redraws the record bar with the new title.
TEST_F(MainWindowTest, TheRecordBarFollowsTheMainField) {
  StartWithSample();
  Engine& e = Eng();
  const UserForm* form = FindUserForm(e.RecordNow.formId);
  ASSERT_NE(form, nullptr);
  ASSERT_GT(form->mainFieldId, 0);
  ASSERT_TRUE(SetFieldValue(e.RecordNow, form->mainFieldId, "Zora Quist"));
  EXPECT_EQ(c().RecordBarPic->Tag, QStringLiteral("Zora Quist"));
}

// "Use as defaults of new records": the shown record's own fields become its form's list of
// new-record values (reserved fields and stored files stay out).
TEST_F(MainWindowTest, TheShownRecordBecomesTheDefaultsOfNewRecords) {
  StartWithSample();
  Engine& e = Eng();
  const DbRecord shown = e.RecordNow;
  ASSERT_TRUE(window_->UseRecordAsNewRecordDefaults());
  const UserForm* form = FindUserForm(shown.formId);
  ASSERT_NE(form, nullptr);
  std::vector<int32_t> expected;
  for (int32_t id : shown.fieldIds)
    if (id >= 0) expected.push_back(id);
  ASSERT_EQ(form->formulaCount, static_cast<int16_t>(expected.size()));
  EXPECT_EQ(std::vector<int32_t>(form->formulaIds.begin(), form->formulaIds.begin() + form->formulaCount), expected);
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(form->formulaTexts[i], GetRecordField(shown, expected[i]));
}

// The defaults of new records belong to the form, which every user's new records take: a
// user without full rights, or a copy sharing the database with others, is told so when
// choosing the entry, and the form keeps its defaults.
TEST_F(MainWindowTest, OnlyFullRightsOnAnUnsharedDatabaseSetTheDefaultsOfNewRecords) {
  StartWithSample();
  Engine& e = Eng();
  const UserForm* form = FindUserForm(e.RecordNow.formId);
  ASSERT_NE(form, nullptr);
  const auto defaults = [form] {
    return std::vector<int32_t>(form->formulaIds.begin(), form->formulaIds.begin() + form->formulaCount);
  };
  const std::vector<int32_t> before = defaults();
  const int32_t full = e.CurrentUserIndex;
  struct Case {
    const char* who;
    bool editor;
    int16_t netMode;
  };
  for (const Case& which : {Case{"a user who may edit records only", true, 0}, Case{"a shared database", false, 1}}) {
    SCOPED_TRACE(which.who);
    if (which.editor) {
      ASSERT_TRUE(LogInFirstUserWithLevel(60, 2, "Editors"));
    }
    e.NetMode = which.netMode;
    answers_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
    c().array("mnuRecOp")->item(4)->click();
    EXPECT_EQ(answers_.Remaining(), 0) << "the user was not told";
    EXPECT_EQ(defaults(), before);
    e.NetMode = 0;
    e.CurrentUserIndex = full;
  }
}

// "Access levels..." gives the first selected record's edited keys to every selected one;
// a cancel changes nothing, a user without full rights over each is refused, and without
// the options dialog's access page the entry says that its window is still to come.
TEST_F(MainWindowTest, AccessLevelsOfTheSelectedRecords) {
  StartWithSample();
  Engine& e = Eng();
  ui::RecordGrid& grid = *c().MainGrid;
  const int32_t a = grid.rowRecordId(1), b = grid.rowRecordId(2);
  const auto saved = CHosts().accessDialog;
  bool confirm = true;
  int asked = 0;
  CHosts().accessDialog = [&](std::string& props, const std::string&, const std::string&) {
    ++asked;
    ParSet(props, "!c", "1");
    ParSet(props, "!g9", "1");
    return confirm;
  };
  auto keysOf = [&e](int32_t id) {
    DbRecord r;
    e.neLoadYqRec(id, r, false);
    return ParGet(GetRecordField(r, kAccessFieldId), "!g9");
  };
  grid.selectRange(1, 2);
  confirm = false;
  EXPECT_FALSE(window_->EditSelectedRecordsAccess());
  EXPECT_EQ(keysOf(a), "");
  EXPECT_EQ(keysOf(b), "");
  grid.selectRange(1, 2);
  confirm = true;
  EXPECT_TRUE(window_->EditSelectedRecordsAccess());
  EXPECT_EQ(keysOf(a), "1");
  EXPECT_EQ(keysOf(b), "1");
  EXPECT_EQ(asked, 2);

  LogInAsNewUser(8, 2, "Editors", 88, "editor");
  grid.selectRange(1, 2);
  answers_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  EXPECT_FALSE(window_->EditSelectedRecordsAccess());
  EXPECT_EQ(asked, 2);
  // The refusal says what the user lacks, on the first record it is lacking for.
  EXPECT_EQ(answers_.Log().back().text,
            platform::codepage::Q(FillPlaceholder(txtGetBytes(2535, 0), RecordTitleById(a))));
  e.CurrentUserIndex = -1;

  CHosts().accessDialog = nullptr;
  grid.selectRange(1, 2);
  answers_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  EXPECT_FALSE(window_->EditSelectedRecordsAccess());
  EXPECT_EQ(answers_.Log().back().text, QStringLiteral("This window is not available yet."));
  CHosts().accessDialog = saved;
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

// A right click on a picture field of the shown record, with nothing on the clipboard,
// brings the picture's menu at the pointer (paste offered only with a picture to paste).
TEST_F(MainWindowTest, APictureFieldsMenuComesWithAnEmptyClipboard) {
  const size_t slot = ShowSampleOnScreen();
  ASSERT_GT(slot, 0u);
  Engine& e = Eng();
  const int formIndex = static_cast<int>(slot) - 1;
  UserForm& form = e.FormTable[slot];
  const int elementIndex = static_cast<int>(form.elements.size());
  e.neInitFormElement(formIndex, elementIndex, kElPicture);
  form.elementCount = static_cast<int16_t>(form.elements.size());
  FormElement& photo = form.elements.back();
  photo.name = "Photo";
  photo.left = 300;
  photo.top = 300;
  photo.width = 1200;
  photo.height = 900;
  const int32_t photoId = photo.id;
  runforms::FormHost& area = *c().FormArea;
  area.frSet(formIndex);
  window_->frSetRecord(e.RecordNow.id);
  QWidget* picture = area.ElementControl(photoId);
  ASSERT_NE(picture, nullptr);
  QApplication::processEvents();
  ASSERT_TRUE(picture->isVisible());
  QGuiApplication::clipboard()->clear();
  QPoint at;
  QString name;
  bool pasteOffered = true;
  ui::DialogDriver::onNextPopup([&](QMenu& menu) {
    at = menu.pos();
    name = menu.objectName();
    for (QAction* a : menu.actions())
      if (a->objectName() == QLatin1String("clip")) pasteOffered = a->isEnabled();
    ui::DialogDriver::dismiss(menu);
  });
  const QPoint inside(picture->width() / 2, picture->height() / 2);
  QTest::mouseClick(window_->windowHandle(), Qt::RightButton, Qt::NoModifier, picture->mapTo(window_.get(), inside));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !name.isEmpty(); })) << "no context menu came";
  EXPECT_EQ(name, QStringLiteral("mnPic"));
  EXPECT_EQ(at, picture->mapToGlobal(inside));
  EXPECT_FALSE(pasteOffered);
  EXPECT_TRUE(ui::DialogDriver::takeFailures().isEmpty());
}


// The picture's menu names each command by its own text and puts its lines between the
// commands that bring a picture in, those on the stored picture, and viewing or deleting;
// where the picture may not change only the saving, copying and viewing stay, with their
// line, and a field without a picture offers none of them.
TEST_F(MainWindowTest, ThePicturesMenuNamesEachCommandAndSeparatesItsGroups) {
  const size_t slot = ShowSampleOnScreen();
  ASSERT_GT(slot, 0u);
  Engine& e = Eng();
  const int formIndex = static_cast<int>(slot) - 1;
  UserForm& form = e.FormTable[slot];
  e.neInitFormElement(formIndex, static_cast<int>(form.elements.size()), kElPicture);
  form.elementCount = static_cast<int16_t>(form.elements.size());
  const size_t photoIndex = form.elements.size() - 1;
  {
    FormElement& photo = form.elements[photoIndex];
    photo.left = 300;
    photo.top = 300;
    photo.width = 1200;
    photo.height = 900;
    ParSet(photo.props, "imresize", "1");
    ParSet(photo.props, "imjpeg", "1");
  }
  const int32_t photoId = form.elements[photoIndex].id;
  runforms::FormHost& area = *c().FormArea;
  area.frSet(formIndex);
  window_->frSetRecord(e.RecordNow.id);
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  const QString file = dir_.filePath("photo.bmp");
  ASSERT_TRUE(image.save(file, "BMP"));
  ASSERT_TRUE(area.StoreImageElFile(photoId, file, true));
  QGuiApplication::clipboard()->setImage(image);

  // What the menu holds: each entry's text ("-" for a line), "(off)" after a disabled one.
  const auto menuOf = [&] {
    QApplication::processEvents();
    QWidget* picture = area.ElementControl(photoId);
    std::vector<std::string> entries;
    bool came = false;
    ui::DialogDriver::onNextPopup([&](QMenu& menu) {
      came = true;
      for (QAction* a : menu.actions())
        entries.push_back(a->isSeparator() ? "-" : (a->text() + (a->isEnabled() ? "" : " (off)")).toStdString());
      ui::DialogDriver::dismiss(menu);
    });
    const QPoint inside(picture->width() / 2, picture->height() / 2);
    QTest::mouseClick(window_->windowHandle(), Qt::RightButton, Qt::NoModifier, picture->mapTo(window_.get(), inside));
    for (int k = 0; k < 100 && !came; ++k) QTest::qWait(20);
    return entries;
  };
  const auto t = [](int number, int sub, bool on = true) {
    return (txtGet(number, sub) + (on ? "" : " (off)")).toStdString();
  };
  // No scanner: the scanner library reads an empty configuration of this test's own.
  QDir().mkpath(dir_.filePath("sane"));
  QFile(dir_.filePath("sane/dll.conf")).open(QIODevice::WriteOnly);
  qputenv("SANE_CONFIG_DIR", dir_.filePath("sane").toLocal8Bit());
  runforms::ResetScannerProbe();
  const bool scanner = false;
  // A stored BMP picture that may change.
  EXPECT_EQ(menuOf(), (std::vector<std::string>{t(180, 1), t(181, 2), t(181, 1, scanner), "-", t(180, 4), t(180, 3),
                                             t(181, 3), "-", t(180, 2), t(181, 0)}));
  // Its element may not be edited.
  ParSet(form.elements[photoIndex].props, "edit_i", "1");
  window_->frSetRecord(e.RecordNow.id);
  EXPECT_EQ(menuOf(), (std::vector<std::string>{t(180, 3), t(181, 3), "-", t(180, 2)}));
  // Nor is there a picture.
  ASSERT_TRUE(SetFieldValue(e.RecordNow, photoId, std::string()));
  window_->frSetRecord(e.RecordNow.id);
  EXPECT_EQ(menuOf(), (std::vector<std::string>{t(180, 3, false), t(181, 3, false), "-", t(180, 2, false)}));
  EXPECT_TRUE(ui::DialogDriver::takeFailures().isEmpty());
  qunsetenv("SANE_CONFIG_DIR");
  runforms::ResetScannerProbe();
}

// A picture whose own edit rule keeps the user from changing it from its menu is still
// changed by the form's action that opens its editor: the user picks a file in the
// open-file dialog and the field holds the stored picture, shown at once. The rule limits
// the menu, not the database's own actions; the record's rights still hold.
TEST_F(MainWindowTest, AnOpenEditorActionChangesAPictureItsRuleKeepsFromTheMenu) {
  StartWithSample();
  Engine& e = Eng();
  const int formIndex = e.FindFormIndex(e.RecordNow.formId);
  ASSERT_GE(formIndex, 0);
  UserForm& form = e.FormTable[static_cast<size_t>(formIndex) + 1];
  int32_t photoId = 0;
  {
    FormElement& photo = AddNamedElement(formIndex, kElPicture, "Photo", 4700, 800, 1200, 900);
    ParSet(photo.props, "imresize", "1");
    ParSet(photo.props, "imjpeg", "1");
    ParSet(photo.props, "edit_i", "1");
    photoId = photo.id;
  }
  int32_t runId = 0;
  {
    FormElement& run = AddNamedElement(formIndex, kElActionButton, "Change photo", 4700, 300, 1400, 375);
    ParSet(run.props, "action",
           BuildActionString("openchangeel", {std::to_string(photoId) + " " + std::to_string(form.id)}));
    runId = run.id;
  }
  runforms::FormHost& area = *c().FormArea;
  area.frSet(formIndex);
  window_->frSetRecord(e.RecordNow.id);
  QApplication::processEvents();
  ASSERT_EQ(GetRecordField(*area.Record(), photoId), "");

  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  const QString file = dir_.filePath("portrait.bmp");
  ASSERT_TRUE(image.save(file, "BMP"));
  answers_.Add(platform::dialogs::Answer::Files({file}));
  auto* run = qobject_cast<QAbstractButton*>(area.ElementControl(runId));
  ASSERT_NE(run, nullptr);
  QTest::mouseClick(run, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(answers_.Remaining(), 0) << "the open-file dialog did not open";
  EXPECT_GT(StoredFileIdOf(GetRecordField(*area.Record(), photoId)), 0) << "no picture was stored";
  auto* shown = qobject_cast<glimmet::Glimmet*>(area.ElementControl(photoId));
  ASSERT_NE(shown, nullptr);
  EXPECT_FALSE(shown->Picture().isNull()) << "the form does not show the picture";
  EXPECT_EQ(shown->Picture().size(), QSize(40, 30));
  EXPECT_TRUE(ui::test::saveGallery(*window_, "MainForm", "OpenEditorPicture"));
}

// Changing a button's value, from the button's own menu (a right click on the button is
// the button's, never the record's), starts from the value it holds: the related record's
// picker opens on the record the button names, a cancel there changes nothing, and a web
// address or document may be a file, which the prompt's browse button picks.
TEST_F(MainWindowTest, ChangingAButtonsValueStartsFromTheValueItHolds) {
  const size_t slot = ShowSampleOnScreen();
  ASSERT_GT(slot, 0u);
  Engine& e = Eng();
  const int formIndex = static_cast<int>(slot) - 1;
  UserForm& form = e.FormTable[slot];
  e.neInitFormElement(formIndex, static_cast<int>(form.elements.size()), kElButton);
  form.elementCount = static_cast<int16_t>(form.elements.size());
  const size_t buttonIndex = form.elements.size() - 1;
  {
    FormElement& button = form.elements[buttonIndex];
    button.name = "Partner";
    button.left = 300;
    button.top = 300;
    button.width = 1500;
    button.height = 300;
    ParSet(button.props, "doing", "3");
    ParSet(button.props, "rel_rectype", std::to_string(form.id));
    ParSet(button.props, "rel_root", std::to_string(e.RootNow.id));
    ParSet(button.props, "rel_recfield", std::to_string(form.mainFieldId));
  }
  const int32_t buttonId = form.elements[buttonIndex].id;
  runforms::FormHost& area = *c().FormArea;
  area.frSet(formIndex);
  window_->frSetRecord(e.RecordNow.id);
  ui::RecordGrid& grid = *c().MainGrid;
  ASSERT_GE(grid.rowCount(), 4);
  const int32_t named = grid.rowRecordId(3), chosen = grid.rowRecordId(2);
  ASSERT_TRUE(SetFieldValue(e.RecordNow, buttonId, std::to_string(named)));
  const auto change = [&] {
    QApplication::processEvents();
    QWidget* button = area.ElementControl(buttonId);
    bool chose = false;
    ASSERT_TRUE(button->isVisible());
    ui::DialogDriver::onNextPopup([&chose](QMenu& menu) {
      chose = ui::DialogDriver::chooseEntry(menu, "mnuButt(3)");
      if (!chose) ui::DialogDriver::dismiss(menu);
    });
    QTest::mouseClick(window_->windowHandle(), Qt::RightButton, Qt::NoModifier, button->mapTo(window_.get(), QPoint(6, 6)));
    for (int k = 0; k < 100 && answers_.Remaining() > 0; ++k) QTest::qWait(20);
    EXPECT_TRUE(chose);
  };

  int32_t startedOn = 0;
  answers_.Add(platform::dialogs::Answer::Modal(1, [&](QDialog& d) {
    auto& picker = static_cast<SelectRootForm&>(d);
    startedOn = picker.RecordList->rowRecordId(picker.RecordList->currentRow());
    picker.CancelButt->click();
  }));
  change();
  EXPECT_EQ(startedOn, named);
  EXPECT_EQ(GetRecordField(e.RecordNow, buttonId), std::to_string(named));
  answers_.Add(platform::dialogs::Answer::Modal(1, [&](QDialog& d) {
    auto& picker = static_cast<SelectRootForm&>(d);
    picker.RecordList->setCurrentRow(picker.RecordList->findRecordRow(chosen));
    picker.OkButt->click();
  }));
  change();
  EXPECT_EQ(GetRecordField(e.RecordNow, buttonId), std::to_string(chosen));

  ParSet(form.elements[buttonIndex].props, "doing", "1");
  ASSERT_TRUE(SetFieldValue(e.RecordNow, buttonId, "https://example.org"));
  bool browse = false;
  answers_.Add(platform::dialogs::Answer::Modal(1, [&](QDialog& d) {
    auto& prompt = static_cast<InputForm&>(d);
    browse = !prompt.BrowseButt->isHidden();
    prompt.Text1->setText(QStringLiteral("https://example.org/rooms"));
    prompt.OkButt->click();
  }));
  change();
  EXPECT_TRUE(browse);
  EXPECT_EQ(GetRecordField(e.RecordNow, buttonId), "https://example.org/rooms");
  EXPECT_TRUE(ui::DialogDriver::takeFailures().isEmpty());
}

// Insert on a related-records grid opens the record picker with its button that makes a
// new record of the grid's form; the record picked there is linked.
TEST_F(MainWindowTest, AddingToARelatedGridOffersToMakeANewRecord) {
  const size_t slot = ShowSampleOnScreen();
  ASSERT_GT(slot, 0u);
  Engine& e = Eng();
  const int formIndex = static_cast<int>(slot) - 1;
  UserForm& form = e.FormTable[slot];
  e.neInitFormElement(formIndex, static_cast<int>(form.elements.size()), kElRelatedGrid);
  form.elementCount = static_cast<int16_t>(form.elements.size());
  const size_t gridIndex = form.elements.size() - 1;
  {
    FormElement& grid = form.elements[gridIndex];
    grid.name = "Friends";
    grid.left = 300;
    grid.top = 300;
    grid.width = 4000;
    grid.height = 1500;
    ParSet(grid.props, "link_id", "0");
    ParSet(grid.props, "rel_rectype", std::to_string(form.id));
    ParSet(grid.props, "rel_root", std::to_string(e.RootNow.id));
    ParSet(grid.props, "ts_col_n", "1");
    ParSet(grid.props, "ts_col_id0", std::to_string(form.mainFieldId));
  }
  const int32_t gridId = form.elements[gridIndex].id;
  runforms::FormHost& area = *c().FormArea;
  area.frSet(formIndex);
  window_->frSetRecord(e.RecordNow.id);
  const int32_t other = c().MainGrid->rowRecordId(3);
  ASSERT_NE(other, e.RecordNow.id);
  QWidget* grid = area.ElementControl(gridId);
  ASSERT_NE(grid, nullptr);
  QApplication::processEvents();
  ASSERT_TRUE(grid->isVisible());
  bool offered = false;
  answers_.Add(platform::dialogs::Answer::Modal(1, [&](QDialog& d) {
    auto& picker = static_cast<SelectRootForm&>(d);
    offered = !picker.NewRecButt->isHidden();
    picker.RecordList->setCurrentRow(picker.RecordList->findRecordRow(other));
    picker.OkButt->click();
  }));
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Insert);
  EXPECT_EQ(answers_.Remaining(), 0);
  EXPECT_TRUE(offered);
  EXPECT_EQ(neGetRelatedIds(e.RecordNow, -1, 0, false), std::vector<int32_t>{other});
}

// A formula field opens the formula editor, which can also store its formula into the
// form: only a user with full rights gets it; anyone else is told and the value stays.
TEST_F(MainWindowTest, OnlyFullRightsOpenTheFormulaEditorOfAFormulaField) {
  const size_t slot = ShowSampleOnScreen();
  ASSERT_GT(slot, 0u);
  Engine& e = Eng();
  const int formIndex = static_cast<int>(slot) - 1;
  UserForm& form = e.FormTable[slot];
  auto text = std::find_if(form.elements.begin(), form.elements.end(),
                           [](const FormElement& el) { return el.kind == kElText; });
  ASSERT_NE(text, form.elements.end());
  ParSet(text->props, "ttype", "2");
  const int32_t fieldId = text->id;
  runforms::FormHost& area = *c().FormArea;
  area.frSet(formIndex);
  window_->frSetRecord(e.RecordNow.id);
  QWidget* box = area.ElementControl(fieldId);
  ASSERT_NE(box, nullptr);
  const std::string before = GetRecordField(e.RecordNow, fieldId);

  int editors = 0;
  auto pressEnter = [&] {
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    QApplication::processEvents();
  };
  LogInAsNewUser(8, 2, "Editors", 88, "editor");
  answers_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  pressEnter();
  ASSERT_EQ(answers_.Log().size(), 1);
  EXPECT_EQ(answers_.Log().back().kind, platform::dialogs::Kind::MessageBox)
      << "an editor without full rights got " << answers_.Log().back().text.toStdString();
  EXPECT_EQ(GetRecordField(e.RecordNow, fieldId), before);

  e.CurrentUserIndex = 0;
  answers_.Add(platform::dialogs::Answer::Modal(0, [&](QDialog& d) {
    ++editors;
    d.reject();
  }));
  pressEnter();
  EXPECT_EQ(editors, 1) << "full rights open the formula editor";
  EXPECT_TRUE(ui::DialogDriver::takeFailures().isEmpty());
}

// The sample on screen with the first text field of the shown form made a formula field;
// Enter in its box opens the formula editor on it.
class FormulaFieldTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    const size_t slot = ShowSampleOnScreen();
    ASSERT_GT(slot, 0u);
    Engine& e = Eng();
    formId_ = e.FormTable[slot].id;
    UserForm& form = e.FormTable[slot];
    auto text = std::find_if(form.elements.begin(), form.elements.end(),
                             [](const FormElement& el) { return el.kind == kElText; });
    ASSERT_NE(text, form.elements.end());
    ParSet(text->props, "ttype", "2");
    fieldId_ = text->id;
    runforms::FormHost& area = *c().FormArea;
    area.frSet(static_cast<int>(slot) - 1);
    window_->frSetRecord(e.RecordNow.id);
    box_ = area.ElementControl(fieldId_);
    ASSERT_NE(box_, nullptr);
  }
  // The editor shown, its text emptied with the keyboard; its text box.
  static QTextEdit* ShowEmptied(QDialog& editor) {
    editor.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&editor));
    auto* edit = editor.findChild<quillet::TextFormulaEdit*>(QStringLiteral("CodeText"));
    if (edit == nullptr) return nullptr;
    edit->richText()->setFocus();
    QTest::keyClick(edit->richText(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit->richText(), Qt::Key_Delete);
    return edit->richText();
  }
  // Clicks the entry of a menu that has popped up.
  static void ClickEntry(QMenu& menu, QAction& entry) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(&entry).center());
  }
  void PressEnterInTheField() {
    box_->setFocus();
    QTest::keyClick(box_, Qt::Key_Return);
    QApplication::processEvents();
  }
  int32_t formId_ = 0;
  int32_t fieldId_ = 0;
  QWidget* box_ = nullptr;
};

// Save > "Save as the field's formula": the form keeps the formula for its new records, in
// the file too, and the editor stays open.
TEST_F(FormulaFieldTest, TheFormulaEditorSavesTheFormulaAsTheFieldsFormula) {
  Engine& e = Eng();
  const std::string path = e.HeadData.filePath;
  const std::string before = GetRecordField(e.RecordNow, fieldId_);

  bool stayedOpen = false;
  answers_.Add(platform::dialogs::Answer::Modal(0, [&](QDialog& d) {
    QTextEdit* text = ShowEmptied(d);
    ASSERT_NE(text, nullptr);
    QTest::keyClicks(text, QStringLiteral("2*3"));
    QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("OkButt")), Qt::LeftButton);
    auto* menu = d.findChild<QMenu*>(QStringLiteral("mnuSave2"));
    ASSERT_NE(menu, nullptr);
    QAction* entry = menu->actions().value(0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), txtGet(1140, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    ASSERT_TRUE(d.grab().save(ui::test::outputFolder() + "/CodeForm_record_value.png"));
    ASSERT_TRUE(menu->grab().save(ui::test::outputFolder() + "/CodeForm_save_menu.png"));
    ClickEntry(*menu, *entry);
    QApplication::processEvents();
    stayedOpen = d.isVisible();
    QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("CancelButt")), Qt::LeftButton);
  }));
  PressEnterInTheField();
  EXPECT_EQ(answers_.Remaining(), 0);
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(GetRecordField(e.RecordNow, fieldId_), before) << "a cancelled editor leaves the record's value";
  const UserForm* edited = FindUserForm(formId_);
  ASSERT_NE(edited, nullptr);
  EXPECT_EQ(neGetFormulaSource(runforms::frGetElFormula(*edited, fieldId_)), "2*3");

  // Opened again from its file, the form still has it.
  window_->OpenDatabase(path);
  ASSERT_FALSE(e.NoDatabaseOpen);
  const UserForm* reopened = FindUserForm(formId_);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(neGetFormulaSource(runforms::frGetElFormula(*reopened, fieldId_)), "2*3");
  EXPECT_TRUE(ui::DialogDriver::takeFailures().isEmpty());
}

// A function with a folder, a record or a variable argument, chosen from the Data menu, asks
// for it in the program's own pickers (the folder and record picker, the name prompt with
// its variables menu) and writes the chosen id or name; OK gives the field the formula's
// value.
TEST_F(FormulaFieldTest, FolderRecordAndVariableArgumentsAreChosenInTheProgramsPickers) {
  Engine& e = Eng();
  const int32_t rooms = FolderNamed("Rooms");
  RootRecord folder;
  e.neLoadRoot(rooms, folder, false, true);
  ASSERT_GT(folder.recordIds.size(), 0u);
  const std::string count = std::to_string(folder.recordIds.size());

  // Inserts the Data menu's function `name` into the emptied editor and clicks OK; the text
  // it left lands in `written`.
  auto insert = [&](const char* name, const char* state, std::string& written) {
    answers_.Add(platform::dialogs::Answer::Modal(0, [&written, name, state](QDialog& d) {
      QTextEdit* text = ShowEmptied(d);
      ASSERT_NE(text, nullptr);
      QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("F2Butt")), Qt::LeftButton);
      auto* menu = d.findChild<QMenu*>(QStringLiteral("mnuFunc2"));
      ASSERT_NE(menu, nullptr);
      QAction* entry = menu->findChild<QAction*>(QString::fromLatin1(name));
      ASSERT_NE(entry, nullptr) << name;
      ClickEntry(*menu, *entry);
      // The call goes in at the next tick of the editor's timer, its pickers with it.
      QTest::qWait(100);
      written = text->toPlainText().toStdString();
      ASSERT_TRUE(d.grab().save(ui::test::outputFolder() + "/CodeForm_" + state + ".png"));
      QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("RealOkButt")), Qt::LeftButton);
    }));
  };

  // A folder: its id, and the field shows how many records it holds.
  std::string folderCall;
  insert("foldercount", "folder_argument", folderCall);
  answers_.Add(platform::dialogs::Answer::Modal(1, [&](QDialog& d) {
    auto* picker = dynamic_cast<SelectRootForm*>(&d);
    ASSERT_NE(picker, nullptr) << "the folder argument was not asked with the folder picker";
    picker->RootList->setSelectedKey("root" + QString::number(rooms));
    picker->OkButt->click();
  }));
  PressEnterInTheField();
  EXPECT_EQ(answers_.Remaining(), 0);
  EXPECT_EQ(folderCall, "foldercount(" + std::to_string(rooms) + ")");
  EXPECT_EQ(FieldValueText(e.RecordNow, fieldId_, false, false, std::string()), count);

  // A record: its id, then the field of its form in the list of its fields.
  int32_t chosen = 0;
  std::string recordCall;
  insert("recordfield", "record_argument", recordCall);
  answers_.Add(platform::dialogs::Answer::Modal(1, [&](QDialog& d) {
    auto* picker = dynamic_cast<SelectRootForm*>(&d);
    ASSERT_NE(picker, nullptr) << "the record argument was not asked with the record picker";
    const std::vector<int32_t> listed = picker->ListedRecords();
    ASSERT_FALSE(listed.empty());
    chosen = listed.back();
    picker->RecordList->setCurrentRow(picker->RecordList->findRecordRow(chosen));
    picker->OkButt->click();
  }));
  std::string field;
  answers_.Add(platform::dialogs::Answer::Modal(1, [&](QDialog& d) {
    auto* list = d.findChild<QListWidget*>(QStringLiteral("PickList"));
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->count(), 0);
    list->setCurrentRow(0);
    field = list->item(0)->text().toStdString();
    d.accept();
  }));
  PressEnterInTheField();
  EXPECT_EQ(answers_.Remaining(), 0);
  ASSERT_GT(chosen, 0);
  EXPECT_EQ(recordCall, "recordfield(" + std::to_string(chosen) + ",|" + field + "|)");

  // A variable: any name may be typed, also one that no global variable has yet.
  std::string variableCall;
  insert("V", "variable_argument", variableCall);
  answers_.Add(platform::dialogs::Answer::Modal(1, [&](QDialog& d) {
    auto* prompt = dynamic_cast<InputForm*>(&d);
    ASSERT_NE(prompt, nullptr) << "the variable argument was not asked with the variable prompt";
    EXPECT_FALSE(prompt->VarButt->isHidden());
    prompt->Text1->setFocus();
    QTest::keyClicks(prompt->Text1, QStringLiteral("nightly rate"));
    prompt->show();
    EXPECT_TRUE(prompt->grab().save(ui::test::outputFolder() + "/InputForm_formula_variable.png"));
    prompt->OkButt->click();
  }));
  PressEnterInTheField();
  EXPECT_EQ(answers_.Remaining(), 0);
  EXPECT_EQ(variableCall, "V(|nightly rate|)");
  EXPECT_TRUE(ui::DialogDriver::takeFailures().isEmpty());
}

// A formula made to read its own field is reported once, whichever road opened the editor
// (Enter, a double click, an action button that opens the field's editor): the one warning
// box, then the red strip stays. A formula that reads no cycle, typed with the strip up,
// lifts the strip and the field shows its value.
TEST_F(FormulaFieldTest, AFormulaThatReadsItsOwnFieldIsReportedOnce) {
  Engine& e = Eng();
  const int formIndex = e.FindFormIndex(formId_);
  ASSERT_GE(formIndex, 0);
  const FormElement* field = FindFormElement(*FindUserForm(formId_), fieldId_);
  ASSERT_NE(field, nullptr);
  const QString selfReading = QStringLiteral("[%1]+1").arg(QString::fromStdString(field->name));
  int32_t runId = 0;
  {
    FormElement& run = AddNamedElement(formIndex, kElActionButton, "Edit formula", 4700, 300, 1400, 375);
    ParSet(run.props, "action", BuildActionString("openchangeel", {std::to_string(fieldId_) + " " + std::to_string(formId_)}));
    runId = run.id;
  }
  runforms::FormHost& area = *c().FormArea;
  area.frSet(formIndex);
  window_->frSetRecord(e.RecordNow.id);
  QApplication::processEvents();

  struct Road {
    const char* name;
    std::function<void()> open;
  };
  const Road roads[] = {
      {"Enter", [&] { PressEnterInTheField(); }},
      {"double click",
       [&] {
         QWidget* box = area.ElementControl(fieldId_);
         ASSERT_NE(box, nullptr);
         QTest::mouseDClick(box, Qt::LeftButton);
         QApplication::processEvents();
       }},
      {"action button",
       [&] {
         auto* run = qobject_cast<QAbstractButton*>(area.ElementControl(runId));
         ASSERT_NE(run, nullptr);
         QTest::mouseClick(run, Qt::LeftButton);
         QApplication::processEvents();
       }},
  };
  const QString cycle = txtGet(1160, 0);
  auto cycleWarnings = [&] {
    return std::count_if(answers_.Log().begin(), answers_.Log().end(),
                         [&](const platform::dialogs::Shown& s) { return s.text.startsWith(cycle); });
  };
  // Types the formula into the editor the road opens and clicks OK.
  auto answerEditor = [&](QString formula) {
    answers_.Add(platform::dialogs::Answer::Modal(0, [formula](QDialog& d) {
      QTextEdit* text = ShowEmptied(d);
      ASSERT_NE(text, nullptr);
      QTest::keyClicks(text, formula);
      QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("RealOkButt")), Qt::LeftButton);
    }));
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    this->box_ = area.ElementControl(fieldId_);
    const auto before = cycleWarnings();
    answerEditor(selfReading);
    answers_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
    road.open();
    EXPECT_EQ(answers_.Remaining(), 0);
    EXPECT_EQ(cycleWarnings() - before, 1) << "the cycle is to be reported once";
    EXPECT_EQ(answers_.Unanswered(), 0);
    EXPECT_FALSE(c().ccErrPic->isHidden()) << "the strip tells formulas are off";
    if (&road == &roads[0]) {
      EXPECT_TRUE(ui::test::saveGallery(*window_, "MainForm", "formula_cycle"));
    }

    this->box_ = area.ElementControl(fieldId_);
    answerEditor(QStringLiteral("2*3"));
    road.open();
    EXPECT_EQ(answers_.Remaining(), 0);
    EXPECT_EQ(cycleWarnings() - before, 1);
    EXPECT_TRUE(c().ccErrPic->isHidden()) << "a formula without a cycle lifts the strip";
    EXPECT_EQ(FieldValueText(e.RecordNow, fieldId_, false, false, std::string()), "6");
  }
  EXPECT_TRUE(ui::DialogDriver::takeFailures().isEmpty());
}

// A record a script adds to the folder shown gets its row in the record grid and is shown
// on it; one added to another folder leaves the grid as it was.
TEST_F(MainWindowTest, ARecordAScriptAddsToTheShownFolderGetsItsRow) {
  StartWithSample();
  Engine& e = Eng();
  ui::RecordGrid& grid = *c().MainGrid;
  const int before = grid.rowCount();
  DbRecord context = e.RecordNow;
  const std::string form = std::to_string(e.RecordNow.formId);
  RunActionString(BuildActionString("addrec", {form, std::to_string(e.RootNow.id)}), context, nullptr);
  ASSERT_EQ(grid.rowCount(), before + 1);
  EXPECT_EQ(grid.rowRecordId(grid.rowCount() - 1), e.RecordNow.id);
  EXPECT_EQ(grid.rowRecordId(grid.currentRow()), e.RecordNow.id) << "the new record's row is the current one";
  EXPECT_EQ(static_cast<int>(e.RootNow.recordIds.size()), grid.rowCount());

  const int32_t shown = e.RootNow.id;
  RunActionString(BuildActionString("addrec", {form, std::to_string(FolderNamed("Regulars")), "", "nop"}), context,
                  nullptr);
  EXPECT_EQ(e.RootNow.id, shown);
  EXPECT_EQ(grid.rowCount(), before + 1);
}

// A form's button that sorts the folder's records without naming an order lets the user
// choose one in the sort window, as Folder > Sort... does (cancelled, the order stays); a
// button that names the order sorts at once, in the order the window gives for the same
// choice.
TEST_F(MainWindowTest, ASortButtonWithoutAnOrderAsksForOne) {
  const size_t slot = ShowSampleOnScreen();
  ASSERT_GT(slot, 0u);
  Engine& e = Eng();
  ui::RecordGrid& grid = *c().MainGrid;
  const auto rows = [&grid] {
    std::vector<int32_t> ids;
    for (int row = 0; row < grid.rowCount(); ++row) ids.push_back(grid.rowRecordId(row));
    return ids;
  };
  const std::vector<int32_t> original = rows();
  ASSERT_GE(original.size(), 3u);
  const int formIndex = static_cast<int>(slot) - 1;
  UserForm& form = e.FormTable[slot];
  // A text field whose values tell every listed record apart.
  int32_t field = 0;
  for (const FormElement& el : form.elements) {
    if (el.kind != kElText) continue;
    std::set<std::string> values;
    bool apart = true;
    for (const int32_t id : original) {
      DbRecord r;
      e.neLoadYqRec(id, r, true);
      const std::string v = LowerText(GetRecordField(r, el.id));
      apart = apart && r.formId == form.id && !v.empty() && values.insert(v).second;
    }
    if (apart) {
      field = el.id;
      break;
    }
  }
  ASSERT_GT(field, 0) << "the sample's folder has no field that tells its records apart";
  const auto addButton = [&](const std::string& name, const std::string& order, int32_t left) {
    FormElement& b = AddNamedElement(formIndex, kElActionButton, name, left, 300, 1200, 375);
    ParSet(b.props, "action", BuildActionString("sort", {order}));
    return b.id;
  };
  const int32_t choose = addButton("Sort...", "", 300);
  const int32_t named = addButton("Z-A", std::to_string(form.id) + ";" + std::to_string(field) + "z", 1700);
  runforms::FormHost& area = *c().FormArea;
  area.frSet(formIndex);
  window_->frSetRecord(e.RecordNow.id);
  QApplication::processEvents();
  const auto click = [&area](int32_t button) {
    auto* b = qobject_cast<QAbstractButton*>(area.ElementControl(button));
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isVisible());
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
  };

  enum Answer { kCancel, kAToZ, kZToA };
  const auto chooseInTheSortWindow = [&](Answer answer) {
    bool asked = false;
    answers_.Add(platform::dialogs::Answer::Modal(answer == kCancel ? 0 : 1, [&asked, answer, field](QDialog& d) {
      auto* sort = qobject_cast<SortForm*>(&d);
      ASSERT_NE(sort, nullptr) << "another window than the sort window: " << d.metaObject()->className();
      asked = true;
      if (answer == kCancel) {
        EXPECT_TRUE(ui::DialogDriver::clickButton(d, QStringLiteral("CancelButt")));
        return;
      }
      auto* level = d.findChild<ui::ComboBox*>(QStringLiteral("SortFieldCombo(0)"));
      auto* descending = d.findChild<ui::CheckBox*>(QStringLiteral("SortOrderCheck(0)"));
      ASSERT_TRUE(level != nullptr && descending != nullptr);
      level->setListIndex(level->findData(field));
      descending->setValue(answer == kZToA ? 1 : 0);
      if (answer == kZToA) {
        d.show();
        EXPECT_TRUE(ui::test::saveGallery(d, "SortForm", "SortButtonZtoA"));
      }
      EXPECT_TRUE(ui::DialogDriver::clickButton(d, QStringLiteral("SortButt")));
    }));
    click(choose);
    EXPECT_TRUE(asked) << "the button sorted without asking for the order";
    EXPECT_EQ(answers_.Remaining(), 0);
  };

  chooseInTheSortWindow(kCancel);
  EXPECT_EQ(rows(), original) << "a cancelled sort changed the order";
  chooseInTheSortWindow(kZToA);
  const std::vector<int32_t> zToA = rows();
  EXPECT_NE(zToA, original);
  chooseInTheSortWindow(kAToZ);
  EXPECT_EQ(rows(), std::vector<int32_t>(zToA.rbegin(), zToA.rend()));
  click(named);
  EXPECT_EQ(rows(), zToA) << "the named order and the same order chosen in the window differ";
}

}  // namespace
}  // namespace qen::test
