// A new database (head, one form, top folder, recycle bin) for the record and folder
// operations, with helpers that make folders, records and stored files in it.
#pragma once

#include <QFile>

#include <string>
#include <vector>

#include "app/core/property_string.h"
#include "app/engine/field_changes.h"
#include "app/engine/record_operations.h"
#include "app/engine/tests/engine_fixture.h"
#include "platform/dialogs/dialogs.h"

namespace qen::test {

class OperationsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Engine& e = Eng();
    ASSERT_TRUE(e.neCreateNewDatabase());
    e.HeadData.filePath = path_;
    e.CurrentUserIndex = -1;
    e.RootNow = RootRecord{};
    e.RootNow.id = -1;
    e.RecordNow = DbRecord{};
    e.RecordNow.id = -1;
    ActionAccessDenied = false;
    // Plenty of room unless a test says otherwise.
    TheDiskProbes() = DiskProbes{};
    TheDiskProbes().freeSpace = [] { return 1e12; };
  }
  void TearDown() override {
    TheDiskProbes() = DiskProbes{};
    EngineTest::TearDown();
  }

  static RootRecord Folder(int32_t id) {
    RootRecord f;
    EXPECT_TRUE(Eng().neReadRoot(id, f)) << id;
    f.id = id;
    return f;
  }
  // A new folder under the parent, made with the engine's own folder creation.
  static int32_t MakeFolder(int32_t parent, const std::string& name) {
    std::string n = name;
    const int32_t id = CreateFolder(parent, -1, 0, n);
    EXPECT_GT(id, 0) << name;
    return id;
  }
  // A record in the folder with the values, filed at the end of the folder's list.
  static int32_t MakeRecord(int32_t folderId, const std::vector<std::pair<int32_t, std::string>>& values) {
    Engine& e = Eng();
    DbRecord r = NewRecordElement(e.FormTable[1].id);
    EXPECT_GT(r.id, 0);
    r.folderId = folderId;
    for (const auto& [field, value] : values) StoreFieldValue(r, field, value);
    EXPECT_TRUE(e.neWriteRecord(r));
    RootRecord f = Folder(folderId);
    f.recordIds.push_back(r.id);
    EXPECT_TRUE(e.neWriteRoot(folderId, f));
    e.RootCacheIndex.Set(folderId, -1);
    return r.id;
  }
  static DbRecord Record(int32_t id) {
    DbRecord r;
    Eng().neLoadYqRec(id, r, true);
    return r;
  }
  // A stored file element holding the bytes.
  int32_t MakeStoredFile(const std::string& bytes) {
    static int counter = 0;
    const std::string path = Path("file" + std::to_string(counter++) + ".bin");
    QFile f(QString::fromStdString(path));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    f.close();
    int32_t id = 0;
    EXPECT_TRUE(Eng().neFileElementOp(1, path, id));
    return id;
  }
  static std::string Texts(const platform::dialogs::ScriptedAnswers& script) {
    std::string all;
    for (const auto& shown : script.Log()) all += shown.text.toStdString() + "|";
    return all;
  }
};

}  // namespace qen::test
