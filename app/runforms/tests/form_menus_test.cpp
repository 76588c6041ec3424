// The element pop-up menu of buttons and grids, button commands, and the faults around
// them: damaged elements, held records, refused transfers, passwords on the clipboard.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QTest>

#include <optional>

#include "app/commands/progress.h"
#include "app/core/control_helpers.h"
#include "app/core/language_texts.h"
#include "app/core/text_helpers.h"
#include "app/engine/database_file_bytes.h"
#include "app/engine/record_operations.h"
#include "app/runforms/form_widgets.h"
#include "app/runforms/tests/form_fixture.h"
#include "controls/image/glimmet.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/menus.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using platform::dialogs::ScriptedAnswers;
using runforms::FormHost;

class FormMenusTest : public FormFixture {
 protected:
  // The button element of the fixture (index 6) set to the doing and value.
  void SetButton(int doing, const std::string& value, DbRecord& record) {
    FormElement& link = Eng().FormTable[1].elements[6];
    ASSERT_EQ(link.id, kLink);
    ParSet(link.props, "doing", std::to_string(doing));
    ParSet(link.props, "rel_recfield", std::to_string(kName));
    StoreFieldValue(record, kLink, value);
  }
  // The form host on screen at the size of a form window, showing the record.
  static void ShowOnScreen(FormHost& host, DbRecord& record) {
    host.resize(640, 440);
    host.show();
    host.ShowRecord(&record);
  }
  static std::string States(FormHost& host) {
    std::string s;
    for (int k : {0, 1, 3, 4}) {
      QAction* a = nullptr;
      for (QAction* x : host.ElementMenu()->qmenu()->actions())
        if (x->objectName() == QStringLiteral("mnuButt(%1)").arg(k)) a = x;
      s += !a || !a->isVisible() ? '-' : a->isEnabled() ? 'E' : 'd';
    }
    return s;
  }
};

TEST_F(FormMenusTest, ButtonMenuStatesFollowTheDoingTheValueAndTheRights) {
  const int32_t anna = MakePerson("Anna", "", "", "Kiel", true, "");
  const int32_t gone = MakePerson("Gone", "", "", "Kiel", true, "");
  RootRecord top = Folder(kTopFolderId);
  ASSERT_TRUE(DeleteRecordPermanently(top, gone));
  struct Case {
    int doing;
    std::string value;
    int level;      // -1: nobody logged in (full rights)
    std::string states;  // use, copy, change, clear: E enabled, d disabled, - hidden
  };
  const Case cases[] = {
      {1, "https://example.org", -1, "EEEE"},
      {1, "", -1, "ddEd"},  // no value: copy needs a value behind the shown text
      {0, "ann@example.org", -1, "EEEE"},
      {3, std::to_string(anna), -1, "EEEE"},
      {3, std::to_string(gone), -1, "ddEE"},  // a deleted record: change or clear
      {4, "", -1, "-ddd"},
      {5, "7", -1, "-EEE"},
      {6, std::to_string(kTopFolderId), -1, "EEEE"},
      {1, "https://example.org", 1, "EE--"},  // read-only: change and clear hidden
  };
  for (const Case& c : cases) {
    Eng().CurrentUserIndex = -1;
    if (c.level >= 0) LoginAtLevel(c.level);
    FormHost host(true);
    DbRecord record = Record(anna);
    SetButton(c.doing, c.value, record);
    host.ShowRecord(&record);
    host.RunRelRecordsMenu(6, QStringLiteral("butt"), true);
    EXPECT_EQ(States(host), c.states) << c.doing << " " << c.value << " " << c.level;
  }
}

TEST_F(FormMenusTest, TheClearCommandFromTheMenuEmptiesTheFieldAndRunsOnChange) {
  const int32_t anna = MakePerson("Anna", "", "", "Kiel", true, "");
  FormHost host(true);
  DbRecord record = Record(anna);
  ShowOnScreen(host, record);
  std::vector<int32_t> changed;
  runforms::FormHosts().runElementOnChange = [&changed](FormHost&, DbRecord&, int32_t el) { changed.push_back(el); };
  ui::DialogDriver::onNextPopup([](QMenu& menu) { EXPECT_TRUE(ui::DialogDriver::chooseEntry(menu, "mnuButt(4)")); });
  QTest::mouseClick(host.ElementControl(kLink), Qt::RightButton);
  EXPECT_EQ(GetRecordField(record, kLink), "");
  EXPECT_EQ(changed, std::vector<int32_t>({kLink}));
  EXPECT_TRUE(ui::DialogDriver::takeFailures().isEmpty());
  // Copy puts the shown text on the clipboard.
  SetButton(1, "https://example.org/x", record);
  host.frShowElValue(kLink, false);
  host.RunButtElCommand(1, 6);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://example.org/x");
}

// Each mouse button runs its own element event: the left one event 1, the right one event
// 2; the middle one runs none and goes straight to the button's menu. An event that takes
// the click leaves the button alone.
TEST_F(FormMenusTest, EachMouseButtonRunsOnlyItsOwnEventBeforeTheButtonMenu) {
  const int32_t anna = MakePerson("Anna", "", "", "Kiel", true, "");
  FormHost host(true);
  DbRecord record = Record(anna);
  SetButton(1, "https://example.org", record);
  ShowOnScreen(host, record);
  std::vector<int> events;
  // Event 1 takes the click; event 2 is not set.
  runforms::FormHosts().runElementOnEvent = [&events](FormHost&, DbRecord&, int32_t el, int event) {
    EXPECT_EQ(el, kLink);
    events.push_back(event);
    return event == 1;
  };
  struct Case {
    const char* what;
    Qt::MouseButton button;
    std::vector<int> events;
    bool menu;
  } cases[] = {
      {"left", Qt::LeftButton, {1}, false},
      {"right", Qt::RightButton, {2}, true},
      {"middle", Qt::MiddleButton, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    events.clear();
    bool menuShown = false;
    if (c.menu) {
      ui::DialogDriver::onNextPopup([&menuShown](QMenu& menu) {
        menuShown = true;
        ui::DialogDriver::dismiss(menu);
      });
    }
    QTest::mouseClick(host.ElementControl(kLink), c.button);
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(menuShown, c.menu);
    EXPECT_EQ(ui::DialogDriver::armedCount(), 0);
    EXPECT_TRUE(ui::DialogDriver::finishTest().isEmpty());
  }
  EXPECT_EQ(GetRecordField(record, kLink), "https://example.org");
}

// Enter on a web-address button opens the address, but not while the please-wait bar is
// up or after the database has gone.
TEST_F(FormMenusTest, KeysOnAButtonWaitForThePleaseWaitBarAndAnOpenDatabase) {
  const int32_t anna = MakePerson("Anna", "", "", "Kiel", true, "");
  FormHost host(true);
  DbRecord record = Record(anna);
  SetButton(1, "https://example.org", record);
  ShowOnScreen(host, record);
  std::vector<QString> opened;
  runforms::FormHosts().openLink = [&opened](const QString& link) {
    opened.push_back(link);
    return true;
  };
  struct Case {
    const char* what;
    bool busy;
    bool closed;
    bool opens;
  } cases[] = {
      {"busy", true, false, false},
      {"no database", false, true, false},
      {"ready", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    opened.clear();
    Progress().ProgressShown = c.busy;
    Eng().NoDatabaseOpen = c.closed;
    QWidget* button = host.ElementControl(kLink);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
    Progress().ProgressShown = false;
    Eng().NoDatabaseOpen = false;
    EXPECT_EQ(opened.size(), c.opens ? 1u : 0u);
  }
}

TEST_F(FormMenusTest, GridMenuOffersTheOtherGridsOfTheRecordFormAndRespectsTheEditRule) {
  const int32_t anna = MakePerson("Anna", "", "", "Kiel", true, "");
  UserForm& form = Eng().FormTable[1];
  FormElement second = form.elements[12];
  second.id = 40;
  second.name = "Colleagues";
  ParSet(second.props, "link_id", "3");
  form.elements.push_back(second);
  form.elementCount = static_cast<int16_t>(form.elements.size());
  FormHost host(true);
  DbRecord record = Record(anna);
  host.ShowRecord(&record);
  host.RunRelRecordsMenu(0, QStringLiteral("mr"), true);
  ui::Menu* menu = host.ElementMenu();
  QMenu* move = nullptr;
  for (QAction* a : menu->qmenu()->actions())
    if (a->menu() && a->menu()->objectName() == "mnuMrMove") move = a->menu();
  ASSERT_NE(move, nullptr);
  EXPECT_TRUE(move->menuAction()->isVisible());
  ASSERT_FALSE(move->actions().isEmpty());
  EXPECT_EQ(move->actions().first()->text(), "Colleagues");
  QAction* add = nullptr;
  for (QAction* a : menu->qmenu()->actions())
    if (a->objectName() == "mnuCombo(2)") add = a;
  ASSERT_NE(add, nullptr);
  EXPECT_TRUE(add->isEnabled());
  // An edit rule of "never" makes the grid read-only.
  ParSet(form.elements[12].props, "edit_i", "1");
  host.RunRelRecordsMenu(0, QStringLiteral("mr"), true);
  EXPECT_FALSE(add->isEnabled());
  EXPECT_FALSE(move->menuAction()->isEnabled());
}

TEST_F(FormMenusTest, DamagedElementsAreSkippedAndABadRelationSetIsRefused) {
  const int32_t anna = MakePerson("Anna", "", "", "Kiel", true, "");
  const int32_t bert = MakePerson("Bert", "", "", "Ulm", false, "");
  UserForm& form = Eng().FormTable[1];
  FormElement damaged = form.elements[2];
  damaged.id = 50;
  damaged.kind = 13;  // no such kind
  form.elements.push_back(damaged);
  FormElement bad = form.elements[12];
  bad.id = 41;
  ParSet(bad.props, "link_id", "12");  // would write field -42
  form.elements.push_back(bad);
  form.elementCount = static_cast<int16_t>(form.elements.size());
  FormHost host(true);
  DbRecord record = Record(anna);
  host.ShowRecord(&record);
  EXPECT_EQ(host.ElementControl(50), nullptr);
  EXPECT_EQ(host.KindControlCount(kElText), 4);
  ASSERT_TRUE(host.AddRelatedRecords(0, {bert}));
  auto* grid = static_cast<ui::RecordGrid*>(host.ElementControl(kGrid));
  grid->selectRange(0, 0);
  ScriptedAnswers script;
  script.Add(Answer::Press(platform::dialogs::kOk));
  // The move to the bad set is refused before anything is removed.
  EXPECT_FALSE(host.TransferRelatedRecords(0, 1));
  EXPECT_EQ(script.Remaining(), 0);
  EXPECT_EQ(grid->rowCount(), 1);
  EXPECT_EQ(GetRecordField(Record(anna), -30), "*" + std::to_string(bert) + "-" + std::to_string(formId_) + "*");
  EXPECT_EQ(FindFieldIndex(Record(anna), -42), -1);
}

TEST_F(FormMenusTest, AHeldRecordGetsNoNewPictureAndAPasswordGoesToTheClipboardAsASecret) {
  const int32_t anna = MakePerson("Anna", "", "", "Kiel", true, "");
  LoginAtLevel(3);
  ASSERT_TRUE(Eng().neAddRecordLock(2, anna));
  LoginAtLevel(2);
  FormHost host(true);
  DbRecord record = Record(anna);
  host.ShowRecord(&record);
  int32_t before = 0;
  ffProGetElN(&before);
  ScriptedAnswers script;
  script.Add(Answer::Press(platform::dialogs::kOk));
  EXPECT_FALSE(host.StoreImageElFile(kPicture, MakePictureFile("p.png", Qt::red, {10, 10}, "PNG"), true));
  int32_t after = 0;
  ffProGetElN(&after);
  EXPECT_EQ(after, before);  // nothing written to the store
  EXPECT_EQ(GetRecordField(record, kPicture), "");

  // A password field: a double click copies the value, marked as secret.
  Eng().CurrentUserIndex = -1;
  ASSERT_TRUE(Eng().neRemoveRecordLock(anna));
  ParSet(Eng().FormTable[1].elements[2].props, "ttype", "1");
  FormHost other(true);
  DbRecord again = Record(anna);
  other.ShowRecord(&again);
  auto* name = static_cast<ui::TextBox*>(other.ElementControl(kName));
  EXPECT_EQ(name->echoMode(), QLineEdit::Password);
  other.EditTextElValue(0, false);
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text(), "Anna");
  EXPECT_EQ(data->data("x-kde-passwordManagerHint"), "secret");
}

// Saving the picture where no file can be made says that the file could not be written and
// names it with its own letters, a folder beyond ASCII included.
TEST_F(FormMenusTest, APictureThatCannotBeSavedIsToldWithTheFileAsNamed) {
  const int32_t anna = MakePerson("Anna", "", "", "Kiel", true, "");
  FormHost host(true);
  DbRecord record = Record(anna);
  host.ShowRecord(&record);
  ASSERT_TRUE(host.ImageCommand(kPicture, "change", MakePictureFile("photo.bmp", Qt::darkCyan, {40, 30}, "BMP")));
  const QString target = QString::fromStdString(Path("Fotos \xC3\xA9t\xC3\xA9/fehlt/x.bmp"));
  ScriptedAnswers ask;
  ask.Add(Answer::Text(target)).Add(Answer::Press(platform::dialogs::kOk));
  EXPECT_FALSE(host.ImageCommand(kPicture, "edit"));
  ASSERT_EQ(ask.Log().size(), 2u);
  EXPECT_EQ(ask.Log()[1].text, FillPlaceholder(txtGet(3775, 0), target));
}

TEST_F(FormMenusTest, ImageCommandsSaveCopyConvertAndShowOnlyPictures) {
  const int32_t anna = MakePerson("Anna", "", "", "Kiel", true, "");
  FormHost host(true);
  DbRecord record = Record(anna);
  host.ShowRecord(&record);
  std::vector<QString> opened;
  runforms::FormHosts().openLink = [&opened](const QString& link) {
    opened.push_back(link);
    return true;
  };
  ASSERT_TRUE(host.ImageCommand(kPicture, "change", MakePictureFile("photo.bmp", Qt::darkCyan, {40, 30}, "BMP")));
  // Save as: the stored bytes, whole.
  const QString saved = QString::fromStdString(Path("saved.bmp"));
  ASSERT_TRUE(host.ImageCommand(kPicture, "edit", saved));
  EXPECT_EQ(QImage(saved).size(), QSize(40, 30));
  // Saved to a file chosen in the dialog: one that is there already is asked about first;
  // a cancel leaves it as it was, yes replaces it.
  {
    const QString other = QString::fromStdString(Path("other.bin"));
    const auto write = [&other] {
      QFile f(other);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("keep");
    };
    write();
    const auto content = [&other] {
      QFile f(other);
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    ScriptedAnswers ask;
    ask.Add(Answer::Text(other)).Add(Answer::Press(platform::dialogs::kCancel));
    EXPECT_FALSE(host.ImageCommand(kPicture, "edit"));
    ASSERT_EQ(ask.Log().size(), 2u);
    EXPECT_EQ(ask.Log()[0].kind, platform::dialogs::Kind::SaveFile);
    EXPECT_NE(ask.Log()[0].title, txtGet(605)) << "the save dialog is no picture chooser";
    EXPECT_EQ(ask.Log()[1].kind, platform::dialogs::Kind::MessageBox);
    EXPECT_EQ(content(), "keep");
    ask.Add(Answer::Text(other)).Add(Answer::Press(platform::dialogs::kYes));
    EXPECT_TRUE(host.ImageCommand(kPicture, "edit"));
    EXPECT_EQ(QImage(other).size(), QSize(40, 30));
  }
  // A target that cannot be written is reported, never taken for done.
  ScriptedAnswers script;
  script.Add(Answer::Press(platform::dialogs::kOk));
  EXPECT_FALSE(host.ImageCommand(kPicture, "edit", QString::fromStdString(Path("no/such/folder/x.bmp"))));
  EXPECT_EQ(script.Remaining(), 0);
  // Nor is the copy written over the open database file, even when the user confirms the
  // replacement in the dialog: the store's file stays as it was, and the user is told why.
  {
    Eng().HeadData.filePath = path_;
    const auto bytes = [this] {
      QFile f(QString::fromStdString(path_));
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = bytes();
    ASSERT_FALSE(before.isEmpty());
    ScriptedAnswers ask;
    ask.Add(Answer::Text(QString::fromStdString(path_)))
        .Add(Answer::Press(platform::dialogs::kYes))
        .Add(Answer::Press(platform::dialogs::kOk));
    EXPECT_FALSE(host.ImageCommand(kPicture, "edit"));
    ASSERT_EQ(ask.Log().size(), 3u);
    EXPECT_EQ(ask.Log()[2].text.toStdString(), OpenDatabaseTargetMessage(path_));
    EXPECT_TRUE(bytes() == before) << "the database file was written over";
  }
  // Copy to the clipboard; show full size opens a copy of a picture.
  ASSERT_TRUE(host.ImageCommand(kPicture, "clip_to"));
  EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(40, 30));
  ASSERT_TRUE(host.ImageCommand(kPicture, "show"));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0].startsWith("file://"));
  EXPECT_TRUE(opened[0].endsWith(".bmp"));
  // Converted to JPEG: the stored file keeps its id and the name ends in .jpg.
  const int32_t fileId = StoredFileIdOf(GetRecordField(record, kPicture));
  ASSERT_TRUE(host.ImageCommand(kPicture, "jpg"));
  EXPECT_EQ(StoredFileIdOf(GetRecordField(record, kPicture)), fileId);
  EXPECT_TRUE(ParGet(GetRecordField(record, kPicture), "file_addedfrom").ends_with("cphoto.jpg"));
  // A stored file whose name says it is a program is never opened.
  std::string value = GetRecordField(record, kPicture);
  ParSet(value, "file_addedfrom", "/tmp/start.desktop");
  StoreFieldValue(record, kPicture, value);
  ScriptedAnswers refused;
  refused.Add(Answer::Press(platform::dialogs::kOk));
  EXPECT_FALSE(host.ImageCommand(kPicture, "show"));
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(FormMenusTest, AValueSetFromCodeIsStoredUnlessEventsAreMuted) {
  const int32_t anna = MakePerson("Anna", "", "", "Kiel", true, "");
  FormHost host(true);
  DbRecord record = Record(anna);
  host.ShowRecord(&record);
  auto* flag = static_cast<ui::CheckBox*>(host.ElementControl(kFlag));
  {
    QScopedValueRollback<bool> muted(SuppressChangeEvents(), true);
    flag->setValue(0);
  }
  EXPECT_EQ(GetRecordField(record, kFlag), "1");
  flag->setValue(1);
  flag->setValue(0);
  EXPECT_EQ(GetRecordField(record, kFlag), "");
}

TEST_F(FormMenusTest, ChangingAButtonValueAndAddingAComboEntryAsk) {
  const int32_t anna = MakePerson("Anna", "", "", "Kiel", true, "");
  ParSet(Eng().FormTable[1].elements[7].props, "canedit", "1");
  FormHost host(true);
  DbRecord record = Record(anna);
  host.ShowRecord(&record);
  std::vector<int32_t> changed;
  runforms::FormHosts().runElementOnChange = [&changed](FormHost&, DbRecord&, int32_t el) { changed.push_back(el); };
  ScriptedAnswers script;
  script.Add(Answer::Text("https://example.org/new")).Add(Answer::Cancel());
  host.RunButtElCommand(3, 6);
  EXPECT_EQ(GetRecordField(record, kLink), "https://example.org/new");
  host.RunButtElCommand(3, 6);  // cancelled: nothing changes, no on-change
  EXPECT_EQ(GetRecordField(record, kLink), "https://example.org/new");
  EXPECT_EQ(changed, std::vector<int32_t>({kLink}));

  // A new combo entry joins the form's list and becomes the value; one already listed
  // changes nothing.
  auto* combo = static_cast<ui::ComboBox*>(host.ElementControl(kCombo));
  script.Add(Answer::Text("Rome")).Add(Answer::Text("Ulm"));
  host.NewComboValue(0);
  EXPECT_EQ(GetRecordField(record, kCombo), "Rome");
  EXPECT_EQ(combo->currentText(), "Rome");
  EXPECT_EQ(ParGet(Eng().FormTable[1].elements[7].props, "liststr"), "Bonn\r\nKiel\r\nUlm\r\nRome");
  host.NewComboValue(0);
  EXPECT_EQ(GetRecordField(record, kCombo), "Rome");
  EXPECT_EQ(script.Remaining(), 0);
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

// A right click in a text box of a user form brings no toolkit Cut/Copy/Paste menu, in a
// text field, a memo and an action text alike; the form's own pop-ups still come.
TEST_F(FormMenusTest, TextBoxesOfAFormShowNoToolkitMenuButTheFormsOwnMenusStay) {
  const int32_t anna = MakePerson("Anna", "", "", "Kiel", true, "");
  FormHost host(true);
  host.resize(640, 440);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  DbRecord record = Record(anna);
  SetButton(1, "https://example.org", record);
  host.ShowRecord(&record);
  for (int32_t id : {kName, kMemo, kActionText}) {
    QWidget* box = host.ElementControl(id);
    ASSERT_NE(box, nullptr) << id;
    // Through the window system, which turns the click into the box's menu request.
    QTest::mouseClick(host.windowHandle(), Qt::RightButton, Qt::NoModifier, box->mapTo(&host, QPoint(6, 6)));
    QApplication::processEvents();
    QWidget* popup = QApplication::activePopupWidget();
    EXPECT_EQ(popup, nullptr) << "a menu came up in the box of element " << id;
    if (popup) popup->close();
  }
  ui::test::saveGallery(host, "FormHost", "right_click_in_text");
  // The button element's own menu.
  bool came = false;
  ui::DialogDriver::onNextPopup([&came](QMenu& menu) {
    came = menu.objectName() == QLatin1String("mnuElPopup") || !menu.actions().isEmpty();
    ui::DialogDriver::dismiss(menu);
  });
  QWidget* link = host.ElementControl(kLink);
  QTest::mouseClick(host.windowHandle(), Qt::RightButton, Qt::NoModifier, link->mapTo(&host, QPoint(6, 6)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return came; })) << "no context menu came";
  EXPECT_TRUE(ui::DialogDriver::takeFailures().isEmpty());
}

// A picture's menu opens where the user asked for it: a right click brings it at the
// pointer, Enter at the picture's corner, five pixels in; a double click on a picture with
// no double-click action does what a right click does.
TEST_F(FormMenusTest, APicturesMenuOpensWhereItWasAskedFor) {
  const int32_t anna = MakePerson("Anna", "", "", "Kiel", true, "");
  // A reader: the menu offers no scanning, whose probe would start the machine's scanner
  // library inside the test program.
  LoginAtLevel(1);
  FormHost host(true);
  host.resize(640, 440);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  DbRecord record = Record(anna);
  host.ShowRecord(&record);
  QWidget* picture = host.ElementControl(kPicture);
  ASSERT_NE(picture, nullptr);
  const QPoint inside(picture->width() / 2, picture->height() / 3);
  QWidget* surface = picture->childAt(inside);  // the picture area inside the frame
  ASSERT_NE(surface, nullptr);
  enum class Way { RightClick, Enter, DoubleClick };
  const struct {
    Way way;
    const char* name;
    std::optional<QPoint> expected;  // none: wherever the pointer is
  } cases[] = {
      {Way::RightClick, "right click", picture->mapToGlobal(inside)},
      {Way::Enter, "Enter", picture->mapToGlobal(QPoint(5, 5))},
      {Way::DoubleClick, "double click", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QPoint at;
    QString name;
    ui::DialogDriver::onNextPopup([&](QMenu& menu) {
      at = menu.pos();
      name = menu.objectName();
      ui::DialogDriver::dismiss(menu);
    });
    switch (c.way) {
      case Way::RightClick:
        QTest::mouseClick(host.windowHandle(), Qt::RightButton, Qt::NoModifier, picture->mapTo(&host, inside));
        break;
      case Way::Enter:
        surface->setFocus();
        QTest::keyClick(surface, Qt::Key_Return);
        break;
      case Way::DoubleClick:
        ui::test::doubleClick(surface, surface->mapFrom(picture, inside));
        break;
    }
    for (int k = 0; k < 100 && name.isEmpty(); ++k) QTest::qWait(20);
    ASSERT_EQ(name, QStringLiteral("mnPic"));
    if (c.expected) {
      EXPECT_EQ(at, *c.expected);
    }
  }
  EXPECT_TRUE(ui::DialogDriver::takeFailures().isEmpty());
  Eng().CurrentUserIndex = -1;
}

}  // namespace
}  // namespace qen::test
