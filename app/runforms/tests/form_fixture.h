// A database made by our own code with one form that holds every element kind with
// typical properties, and records with values of every value kind.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <string>
#include <vector>

#include "app/core/property_string.h"
#include "app/engine/field_changes.h"
#include "app/engine/queries.h"
#include "app/engine/relations.h"
#include "app/engine/tests/operations_fixture.h"
#include "app/runforms/form_host.h"
#include "app/runforms/runform_hosts.h"
#include "platform/ui/tests/ui_test_support.h"
#include "app/formula/builtin_functions.h"

namespace qen::test {

// Element ids of the fixture form.
enum FixtureEl : int32_t {
  // These ids also stand as plain text elsewhere: the grid's columns in SetUp use "5", and
  // formulas in the tests read f(23). Renumbering one means changing those too.
  kName = 5,
  kPicture = 20,
  kLabel = 21,
  kDate = 22,
  kNumber = 23,
  kLink = 24,
  kCombo = 25,
  kFlag = 26,
  kMemo = 27,
  kList = 28,
  kAction = 29,
  kGrid = 30,
  kActionText = 31,
  kShape = 32,
  kStatic = 33,
  kTotal = 34,
};

// SetUp builds the form in slot 1 of the form table, on top of the database of OperationsTest, and
// fills in groups and users. A test then makes records with MakePerson, picks a user with
// LoginAtLevel if rights matter, and shows the records in a host. The engine and the host entries
// are shared by the process, so they are reset around each test.
class FormFixture : public OperationsTest {
 protected:
  void SetUp() override {
    // The application object must exist before any widget is made.
    ui::test::app();
    OperationsTest::SetUp();
    // Entries set by an earlier test may capture that test's local variables by reference, so none
    // may survive into the next one.
    runforms::FormHosts() = runforms::RunFormHosts{};
    ChangeLinkTable.clear();
    FieldChangeBatch() = 0;
    Eng().RecordLocks.clear();
    Eng().HeldRecordIds.clear();
    UserForm& form = Eng().FormTable[1];
    formId_ = form.id;
    form.name = "People";
    form.width = 9000;
    form.height = 6000;
    form.backColor = Rgb(236, 240, 248);
    form.mainFieldId = kName;
    form.backgroundMode = 2;  // frame and inner line
    form.pictureMode = 1;     // drop shadow
    // Adds an element with common defaults; places and sizes are in twips, 15 to a pixel. The
    // order of the calls matters because tests address elements by index: 5 is the total, 12 the
    // grid, 14 the photo and 15 the logo. New elements therefore belong at the end.
    auto add = [&form](int32_t id, int16_t kind, const std::string& name, int32_t l, int32_t t, int32_t w, int32_t h,
                       std::vector<std::pair<std::string, std::string>> props) {
      FormElement el;
      el.id = id;
      el.kind = kind;
      el.name = name;
      el.left = l;
      el.top = t;
      el.width = w;
      el.height = h;
      el.borderStyle = 1;
      el.backColor = Rgb(255, 255, 255);
      el.foreColor = Rgb(0, 0, 0);
      el.font.size = 9;
      for (const auto& [k, v] : props) ParSet(el.props, k, v);
      form.elements.push_back(el);
    };
    form.elements.clear();
    add(kShape, kElShape, "Frame", 120, 120, 8760, 5760,
        {{"gr_shape", "4"}, {"gr_borderstyle", "1"}, {"gr_borderwidth", "1"}});
    // back() is the element just added, so such overrides must directly follow its add call.
    form.elements.back().backColor = Rgb(250, 250, 235);
    form.elements.back().foreColor = Rgb(70, 90, 160);
    add(kLabel, kElLabel, "Name:", 300, 300, 1300, 300, {{"mlinetext", ""}});
    form.elements.back().borderStyle = 0;
    form.elements.back().transparent = true;
    // The tip holds its umlaut as the single byte FC and has a blank at each end; a test expects
    // it decoded and trimmed.
    add(kName, kElText, "Name", 1700, 300, 3000, 300, {{"tip", " The person's name (as \"M\xfcller\") "}});
    add(kDate, kElText, "Born", 1700, 700, 1500, 300, {{"ttype", "3"}});
    add(kNumber, kElText, "Age", 3300, 700, 1400, 300, {{"ttype", "5"}, {"onchange_updateother", "1"}});
    add(kTotal, kElText, "Total", 3300, 1100, 1400, 300, {});
    add(kLink, kElButton, "Home page", 1700, 1100, 1500, 300, {{"doing", "1"}});
    add(kCombo, kElCombo, "City", 1700, 1500, 2000, 300, {{"liststr", "Bonn\r\nKiel\r\nUlm"}, {"combo_sort", "2"}});
    add(kFlag, kElCheck, "Member", 3800, 1500, 1300, 300, {{"fstyle", "1"}});
    form.elements.back().borderStyle = 0;
    form.elements.back().backColor = form.backColor;  // as the designer gives a check box
    add(kMemo, kElMultiLine, "Notes", 1700, 1900, 3000, 900, {});
    add(kList, kElList, "Hobbies", 4900, 1900, 1800, 900, {{"liststr", "Chess\r\nGo\r\nTennis\r\nSwim"}});
    // The literal is split because A and C are hex digits and would otherwise be read as part of
    // the \x08 escape.
    add(kAction, kElActionButton, "Greet", 300, 2000, 1300, 400, {{"action", "\x08" "ACTgreet"}});
    // The grid relates records of this same form and shows one column, the name.
    add(kGrid, kElRelatedGrid, "Friends", 1700, 3000, 5000, 1500,
        {{"link_id", "0"}, {"rel_rectype", std::to_string(formId_)}, {"ts_col_n", "1"}, {"ts_col_id0", "5"},
         {"ts_col_width5", "3000"}});
    add(kActionText, kElActionText, "Search", 1700, 4700, 2000, 300, {{"action", "\x08" "ACTfind"}});
    add(kPicture, kElPicture, "Photo", 5200, 300, 1500, 1400, {{"imjpeg", "1"}, {"imresize", "1"}});
    add(kStatic, kElImage, "Logo", 7000, 300, 1600, 1000, {});
    // The count must match the list, so a test that adds or removes elements sets it again.
    form.elementCount = static_cast<int16_t>(form.elements.size());
    // Group levels 0..3 for the rights tests.
    Engine& e = Eng();
    e.groupCount = 4;
    e.Groups.assign(4, DbGroup{});
    for (int g = 0; g < 4; ++g) {
      e.Groups[static_cast<size_t>(g)].id = g + 1;
      e.Groups[static_cast<size_t>(g)].accessLevel = static_cast<int16_t>(g);
      e.Groups[static_cast<size_t>(g)].name = "G" + std::to_string(g);
    }
    e.userCount = 5;
    e.Users.assign(5, DbUser{});
    // User 0 (id 1) owns the top folder; users 1..4 are in the groups of levels 0..3.
    for (int u = 0; u < 5; ++u) {
      e.Users[static_cast<size_t>(u)].id = u + 1;
      // Group ids start at 1, so user u belongs to Groups[u - 1], while user 0 shares the highest
      // group, id 4.
      e.Users[static_cast<size_t>(u)].groupId = u == 0 ? 4 : u;
      e.Users[static_cast<size_t>(u)].name = "U" + std::to_string(u);
    }
    // No user is current until a test calls LoginAtLevel.
    e.CurrentUserIndex = -1;
  }
  void TearDown() override {
    // The test's hosts are local objects and already destroyed here, so the pointer to the active
    // one must not be kept.
    ActiveFormHost() = nullptr;
    runforms::FormHosts() = runforms::RunFormHosts{};
    OperationsTest::TearDown();
  }
  // Logs in as the user of the group level (0..3): records of the top folder give the
  // group's level.
  static void LoginAtLevel(int level) {
    Engine& e = Eng();
    // The index is one higher than the level because user 0 is the folder's owner: level 2 is user
    // 3, whose group id 3 is Groups[2].
    e.CurrentUserIndex = level + 1;
    e.CurrentGroupIndex = level;
  }
  // A picture of the database's picture library under the key.
  void AddLibraryPicture(const std::string& key, QColor colour) {
    const QString path = MakePictureFile(QString::fromStdString(key) + ".png", colour, {96, 60}, "PNG");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    // The picture is stored as the bytes of the PNG file, not as pixels.
    const QByteArray bytes = f.readAll();
    DatabaseHead& h = Eng().HeadData;
    const int n = h.pictureCount;
    h.pictureKeys[static_cast<size_t>(n)] = key;
    h.pictureIds[static_cast<size_t>(n)] = MakeStoredFile(bytes.toStdString());
    h.pictureCount = n + 1;
  }
  int32_t MakePerson(const std::string& name, const std::string& date, const std::string& number,
                     const std::string& city, bool member, const std::string& hobbies) {
    // A false member flag is stored as empty text, not "0". The photo and the total get no value
    // here; tests that need them store their own.
    return MakeRecord(kTopFolderId, {{kName, name},
                                     {kDate, date},
                                     {kNumber, number},
                                     {kLink, "https://example.org/" + name},
                                     {kCombo, city},
                                     {kFlag, member ? "1" : ""},
                                     {kMemo, "Met " + name + " in " + city + ".\nLikes " + hobbies + "."},
                                     {kList, hobbies}});
  }
  // A picture file in the test folder.
  QString MakePictureFile(const QString& name, QColor colour, QSize size, const char* format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setPen(Qt::white);
    // The ellipse fills only the middle half of the picture, so pixels near the corners keep the
    // plain colour that tests compare.
    p.drawEllipse(QRect(QPoint(size.width() / 4, size.height() / 4), size / 2));
    // The painter must be finished before the image is saved.
    p.end();
    const QString path = QString::fromStdString(Path(name.toStdString()));
    // The format given decides the encoding, whatever the name's extension says.
    EXPECT_TRUE(image.save(path, format));
    return path;
  }
  static void SaveGallery(QWidget& w, const QString& name) {
    // Showing the widget and handling its events lets layout and painting settle before the grab.
    w.show();
    QApplication::processEvents();
    const QString file = QDir(ui::test::outputFolder()).filePath(name + ".png");
    EXPECT_TRUE(w.grab().save(file)) << file.toStdString();
  }
  int32_t formId_ = 0;
};

}  // namespace qen::test
