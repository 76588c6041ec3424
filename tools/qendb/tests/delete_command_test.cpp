// qendb delete, run in this process on databases made for it at the program's default sync
// setting: the records and the folder lists they leave reach the file as one unit (one flush
// of the redo log), and each list in the file names the records that stay in the order they
// had, the entries of those that went marked in place.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/core/language_texts.h"
#include "app/core/settings.h"
#include "app/engine/engine.h"
#include "app/engine/record_operations.h"
#include "store/include/vaultrin.h"
#include "store/src/testing.h"
#include "tools/qendb/generate.h"
#include "tools/qendb/plain_commands.h"
#include "tools/qendb/tests/command_test_setup.h"

namespace {

class DeleteCommandTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { qendb::testing::SetUpCommandTests(); }
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    qputenv("QEN_STORE_SYNC", "full");
  }
  void TearDown() override { qunsetenv("QEN_STORE_SYNC"); }
  std::string Path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }

  // Each folder's record list as the file holds it, and how many entries of it are marked
  // as removed.
  struct Lists {
    std::vector<std::vector<int32_t>> records;
    std::vector<int32_t> marked;
  };
  static Lists Read(const std::string& path, const std::vector<int32_t>& folders) {
    Lists out;
    qen::Engine& e = qen::Eng();
    e.OpenForReading = true;
    EXPECT_TRUE(qendb::OpenDatabase(path, true));
    for (int32_t id : folders) {
      qen::RootRecord f;
      EXPECT_TRUE(e.neReadRoot(id, f));
      out.records.emplace_back(f.recordIds.begin(), f.recordIds.end());
      out.marked.push_back(e.RootMarkCount(id));
    }
    qendb::Close(0);
    return out;
  }

  QTemporaryDir dir_;
};

TEST_F(DeleteCommandTest, RecordsAndTheirListsReachTheFileAsOneUnit) {
  const std::string base = Path("base.qen");
  qendb::GenerateOptions options;
  options.records = 1200;
  options.folders = 2;
  qendb::GenerateResult made;
  ASSERT_TRUE(qendb::GenerateDatabase(base, options, &made));
  ASSERT_EQ(made.folderIds.size(), 2u);
  const Lists before = Read(base, made.folderIds);
  const std::vector<int32_t>& a = before.records[0];
  const std::vector<int32_t>& b = before.records[1];
  ASSERT_EQ(a.size() + b.size(), 1200u);
  struct Case {
    const char* name;
    std::vector<int32_t> ids;
    int code;
  };
  // Fewer than an eighth of a list each: few enough that a removal alone marks its entries.
  const Case cases[] = {
      {"spread over one folder", {a[3], a[100], a[599], a[250], a[0]}, 0},
      {"two folders interleaved", {b[7], a[9], b[590], a[420], b[0]}, 0},
      {"a folder's id among the records", {a[11], made.folderIds[1], a[12]}, 1},
  };
  // As the program holds the layout table, and as the tool does: read when needed, checked
  // before the first change without being kept.
  for (const bool tool : {false, true})
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (tool ? ", table read as the tool reads it" : ""));
    const int32_t keepWhole = tool ? 0 : 1;
    ffKeepTableWhole(&keepWhole);
    vaultrin::testing::SetEagerSlots(tool ? 1 : 0);
    const std::string path = Path("case.qen");
    std::filesystem::remove(path);
    std::filesystem::copy_file(base, path);
    const uint64_t units = vaultrin::testing::RedoCommits();
    EXPECT_EQ(qendb::DeleteRecords(path, c.ids), c.code);
    EXPECT_EQ(vaultrin::testing::RedoCommits() - units, 1u);
    EXPECT_FALSE(std::filesystem::exists(path + "-redo"));

    const std::set<int32_t> gone(c.ids.begin(), c.ids.end());
    const Lists after = Read(path, made.folderIds);
    for (size_t f = 0; f < before.records.size(); ++f) {
      std::vector<int32_t> expected;
      for (int32_t id : before.records[f])
        if (gone.count(id) == 0) expected.push_back(id);
      EXPECT_EQ(after.records[f], expected) << "folder " << made.folderIds[f];
      // Marked, not written whole: one mark for each record that left.
      EXPECT_EQ(after.marked[f], static_cast<int32_t>(before.records[f].size() - expected.size()))
          << "folder " << made.folderIds[f];
    }
    qen::Engine& e = qen::Eng();
    e.OpenForReading = true;
    ASSERT_TRUE(qendb::OpenDatabase(path, true));
    for (int32_t id : c.ids) {
      if (id != made.folderIds[1]) {
        EXPECT_FALSE(e.neIsRecordElement(id)) << id;
      }
    }
    EXPECT_TRUE(e.neIsRecordElement(a[1]));
    EXPECT_TRUE(e.neIsRecordElement(b[1]));
    qendb::Close(0);
  }
  const int32_t keepWhole = 1;
  ffKeepTableWhole(&keepWhole);
  vaultrin::testing::SetEagerSlots(0);
}

// A folder of many records: its list is read only around the records that go, not whole,
// where it lies in the order its records were made; a list in another order is read whole.
// Either way each record that went is off the list, marked where it lay, and the others keep
// their order.
TEST_F(DeleteCommandTest, ALongFolderListIsReadOnlyAroundTheRecordsThatGo) {
  const std::string base = Path("long.qen");
  qendb::GenerateOptions options;
  options.records = 80000;
  options.folders = 2;
  qendb::GenerateResult made;
  ASSERT_TRUE(qendb::GenerateDatabase(base, options, &made));
  // The first records of the second folder moved to the first one and back: they stand at
  // the end of its list again, below the ids before them.
  const std::vector<int32_t> second = Read(base, made.folderIds).records[1];
  const std::vector<int32_t> movedBack(second.begin(), second.begin() + 40);
  {
    qen::Engine& e = qen::Eng();
    e.neLoadDB(base, true);
    ASSERT_FALSE(e.NoDatabaseOpen);
    ASSERT_TRUE(qen::MoveRecords(movedBack, made.folderIds[1], made.folderIds[0], -1));
    ASSERT_TRUE(qen::MoveRecords(movedBack, made.folderIds[0], made.folderIds[1], -1));
    ASSERT_TRUE(e.neCloseDB());
  }
  const Lists before = Read(base, made.folderIds);
  const std::vector<int32_t>& a = before.records[0];
  const std::vector<int32_t>& b = before.records[1];
  ASSERT_EQ(a.size(), 40000u);
  ASSERT_EQ(b.size(), 40000u);
  ASSERT_EQ(std::vector<int32_t>(b.end() - 40, b.end()), movedBack);
  const auto pick = [](const std::vector<int32_t>& list, size_t from, size_t step, size_t n) {
    std::vector<int32_t> ids;
    for (size_t k = 0; k < n; ++k) ids.push_back(list[from + k * step]);
    return ids;
  };
  struct Case {
    const char* name;
    std::vector<int32_t> ids;
    bool around;  // read around them only
  };
  const Case cases[] = {
      {"neighbours", pick(a, 7000, 1, 300), true},
      {"spread over the whole list", pick(a, 3, 797, 50), true},
      {"the first and the last, given in reverse", {a.back(), a[12000], a.front()}, true},
      {"records of a list that no longer rises", {b[30], b[39990], b[5000]}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path("case.qen");
    std::filesystem::remove(path);
    std::filesystem::copy_file(base, path);
    const uint64_t units = vaultrin::testing::RedoCommits();
    const uint64_t read = vaultrin::testing::ElementBytesRead();
    EXPECT_EQ(qendb::DeleteRecords(path, c.ids), 0);
    const uint64_t bytes = vaultrin::testing::ElementBytesRead() - read;
    EXPECT_EQ(vaultrin::testing::RedoCommits() - units, 1u);
    // Less than the list alone holds (160,000 bytes), the records that go read besides.
    if (c.around) {
      EXPECT_LT(bytes, 4 * a.size());
    }

    const std::set<int32_t> gone(c.ids.begin(), c.ids.end());
    const Lists after = Read(path, made.folderIds);
    for (size_t f = 0; f < before.records.size(); ++f) {
      std::vector<int32_t> expected;
      for (int32_t id : before.records[f])
        if (gone.count(id) == 0) expected.push_back(id);
      EXPECT_EQ(after.records[f], expected) << "folder " << made.folderIds[f];
      // (The moves left marks of their own.)
      EXPECT_EQ(after.marked[f],
                before.marked[f] + static_cast<int32_t>(before.records[f].size() - expected.size()))
          << "folder " << made.folderIds[f];
    }
    qen::Engine& e = qen::Eng();
    e.OpenForReading = true;
    ASSERT_TRUE(qendb::OpenDatabase(path, true));
    for (int32_t id : c.ids) EXPECT_FALSE(e.neIsRecordElement(id)) << id;
    qendb::Close(0);
  }
}

}  // namespace
