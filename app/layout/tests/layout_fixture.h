// A small database for the layout tests: one form of fruit records (name, amount, group,
// photo), records in the top folder, a picture library entry, and helpers that build
// templates and areas.
#pragma once

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <string>
#include <utility>
#include <vector>

#include "app/core/property_string.h"
#include "app/engine/queries.h"
#include "app/engine/tests/engine_fixture.h"
#include "app/formula/compiler.h"
#include "app/formula/function_table.h"
#include "app/layout/layout_tables.h"
#include "app/layout/print_job.h"
#include "app/layout/printer_setup.h"
#include "app/layout/render_state.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::test {

// Builds a new database with one fruit form for each layout test and supplies the helpers that
// fill it with records, stored files, pictures, users, templates and area elements. SetUp resets
// the global engine, host and render states, and the helpers then write into those same globals,
// so they count on SetUp having run. Records and files go through the engine's own write calls,
// while users, library entries and elements are set straight in memory. The field ids tie the form
// to its records and to the field property of data elements, where tests also write them as plain
// numbers such as 10 or 13.
enum FruitField : int32_t { kFruitName = 10, kFruitAmount = 11, kFruitGroup = 12, kFruitPhoto = 13 };
constexpr int32_t kFruitForm = 1;

class LayoutTest : public EngineTest {
 protected:
  void SetUp() override {
    ui::test::app();
    EngineTest::SetUp();
    // The static runs the load once, in the first test of the process; a failed load therefore
    // fails the SetUp of every later test as well.
    static const bool functionsLoaded = ccLoadFunctionTableFrom(QString::fromStdString(SourceRoot()), "eng").ok;
    ASSERT_TRUE(functionsLoaded);
    RegisterEngineFormulaHost();
    Engine& e = Eng();
    ASSERT_TRUE(e.neCreateNewDatabase());
    e.CurrentUserIndex = -1;
    // Hosts, print variables and render state are globals that outlive a test, so without these
    // resets a test would start with what the one before it left.
    QHosts() = QueryHosts{};
    LHosts() = LayoutHosts{};
    Pj().PrintVarStore = nullptr;
    Rs() = RenderState{};
    // The form is entry 1 of the table, yet the layout calls that take a form index are given 0
    // for it.
    UserForm& f = e.FormTable[1];
    f.id = kFruitForm;
    f.name = "Fruit";
    f.width = 8000;
    f.height = 3000;
    f.mainFieldId = kFruitName;
    f.elements.clear();
    // Tests index the form's elements directly, with 0 for the name and 1 for the amount, so this
    // order must stay.
    AddField(kFruitName, kElText, "Name", {{"ttype", "0"}});
    AddField(kFruitAmount, kElText, "Amount", {{"ttype", "5"}});
    AddField(kFruitGroup, kElText, "Group", {{"ttype", "0"}});
    AddField(kFruitPhoto, kElPicture, "Photo", {});
    e.HeadData.formCount = 1;
    InitLayoutTables(e);
  }

  void TearDown() override {
    LHosts() = LayoutHosts{};
    QHosts() = QueryHosts{};
    SetPdfOutput(QString());
    EngineTest::TearDown();
  }

  static void AddField(int32_t id, int16_t kind, const std::string& name,
                       const std::vector<std::pair<std::string, std::string>>& props) {
    FormElement& el = AddFormElement(id, kind, name, props);
    el.width = 1000;
    el.height = 300;
  }

  // A record of the fruit form listed in the top folder (in the order made).
  int32_t AddFruit(const std::string& name, const std::string& amount, const std::string& group,
                   const std::string& photo = std::string(), const std::string& accessKeys = std::string(),
                   int32_t formId = kFruitForm) {
    DbRecord r;
    r.formId = formId;
    r.folderId = kTopFolderId;
    std::vector<std::pair<int32_t, std::string>> fields;
    // An empty access key or photo leaves its field out of the record altogether instead of
    // storing an empty value.
    if (!accessKeys.empty()) fields.emplace_back(kAccessFieldId, accessKeys);
    fields.insert(fields.end(), {{kFruitName, name}, {kFruitAmount, amount}, {kFruitGroup, group}});
    if (!photo.empty()) fields.emplace_back(kFruitPhoto, photo);
    for (auto& [id, v] : fields) {
      // Ids and values are parallel lists: entry i of one belongs to entry i of the other.
      r.fieldIds.push_back(id);
      r.values.push_back(v);
    }
    int32_t id = 0;
    Eng().neCreateElement(id, kRecordTypeWord);
    r.id = id;
    EXPECT_TRUE(Eng().neWriteRecord(r));
    RootRecord folder;
    EXPECT_TRUE(Eng().neReadRoot(kTopFolderId, folder));
    // Writing the record does not list it; the folder's own list is read, extended and written
    // back.
    folder.recordIds.push_back(id);
    EXPECT_TRUE(Eng().neWriteRoot(kTopFolderId, folder));
    // The cached folders and their index are dropped together, so that the next read meets the new
    // list.
    Eng().RootCache.clear();
    Eng().RootCacheIndex.Clear();
    return id;
  }

  // A logged-in user of a group with view rights only; records whose access keys name
  // the group with level 0 are hidden from the user.
  static std::string HiddenKeys() {
    std::string keys;
    ParSet(keys, "!c", "1");
    // The 5 is the id of the group made in LogInViewer; change both together.
    ParSet(keys, "!g5", "0");
    return keys;
  }
  static void LogInViewer() {
    Engine& e = Eng();
    e.Groups.assign(2, DbGroup{});
    e.Groups[0].id = 5;
    e.Groups[0].accessLevel = 1;
    e.Groups[0].name = "viewers";
    e.groupCount = 1;
    // Two entries with a count of 1: only entry 0 is in use. Its groupId 5 leads to the group
    // above, and CurrentUserIndex is a position in this list, not the user's id 9.
    e.Users.assign(2, DbUser{});
    e.Users[0].id = 9;
    e.Users[0].groupId = 5;
    e.Users[0].name = "viewer";
    e.userCount = 1;
    e.CurrentUserIndex = 0;
  }

  // A stored file of the bytes; the value text a picture field holds for it.
  std::string StoreFile(const QByteArray& bytes, const std::string& name) {
    const std::string path = Path(name);
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing writes out the buffered bytes before the engine is given the path.
    file.close();
    int32_t id = 0;
    EXPECT_TRUE(Eng().neFileElementOp(1, path, id));
    std::string value;
    ParSet(value, "file_addedfrom", path);
    ParSet(value, "file_id", std::to_string(id));
    return value;
  }
  static QByteArray PictureBytes(QColor colour, int w = 40, int h = 20, const char* format = "BMP") {
    // The default BMP keeps colours exactly, so tests can compare pixels for equality; a lossy
    // format could shift them.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
  }
  // A picture of the database's library under the key.
  void AddLibraryPicture(const std::string& key, QColor colour) {
    const std::string value = StoreFile(PictureBytes(colour), key + ".bmp");
    DatabaseHead& h = Eng().HeadData;
    // The three arrays share this slot; with a count of 2 the new picture takes slot 2 and the
    // count becomes 3.
    const int slot = h.pictureCount++;
    h.pictureIds[static_cast<size_t>(slot)] = ParGetNum(value, "file_id");
    h.pictureNames[static_cast<size_t>(slot)] = key;
    h.pictureKeys[static_cast<size_t>(slot)] = key;
  }

  // An element appended to the area.
  static LayoutElement& Add(LayoutArea& area, int16_t kind, int32_t x, int32_t y, int32_t w, int32_t h,
                            const std::vector<std::pair<std::string, std::string>>& props = {}) {
    const int index = ElementsInUse(area);
    // The new element starts with the defaults of AddAreaElement, such as the text "Hello", and
    // keeps those that props does not set. The returned reference points into the area's array, so
    // do not hold it across an Add that makes the array grow.
    AddAreaElement(area, index);
    area.elementCount = static_cast<int16_t>(index + 1);
    LayoutElement& el = area.elements[static_cast<size_t>(index)];
    el.kind = kind;
    el.x = x;
    el.y = y;
    el.width = w;
    el.height = h;
    // Set before the caller's properties, so a test can still replace the font.
    ParSet(el.props, "font", "False\rFalse\rDejaVu Sans\r10");
    for (const auto& [k, v] : props) ParSet(el.props, k, v);
    return el;
  }
  static void SetFormula(LayoutElement& el, const std::string& source) {
    CompiledFormula compiled;
    ccCompile(source, compiled);
    el.formula = neMakeFormulaValue(source, compiled);
  }
  static LayoutArea& AreaOf(int templateIndex, int slot) {
    const int32_t id = Eng().LayoutTemplates[static_cast<size_t>(templateIndex)].areaIds[static_cast<size_t>(slot)];
    // The slot must name an existing area: the lookup result is used unchecked, so an emptied slot
    // (-1) must not be asked for. templateIndex is a position in the table, not a template id.
    return Eng().LayoutAreas[static_cast<size_t>(*FindAreaIndex(id))];
  }
  static std::string& TemplateProps(int templateIndex) {
    return Eng().LayoutTemplates[static_cast<size_t>(templateIndex)].props;
  }

  // A program of poppler's by its absolute path. scripts/install-deps.sh installs them, so
  // a missing one fails the test that wanted it (its checks would otherwise go unseen).
  static QString Tool(const char* name) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/"}) {
      const QString path = QString::fromLatin1(dir) + QLatin1String(name);
      if (QFileInfo::exists(path)) return path;
    }
    // Records the failure and carries on, since the fatal gtest macros cannot be used in a
    // function that returns a value.
    ADD_FAILURE() << name << " is not installed (scripts/install-deps.sh installs poppler-utils)";
    return QString();
  }
  static QString RunTool(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(tool, args);
    // Waits at most 20 seconds. The exit code is not looked at, so a program that cannot start
    // shows up as empty text in the caller's checks.
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
  }
};

}  // namespace qen::test
