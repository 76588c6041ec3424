// Element types, stored files and the icon and picture libraries.
#include <filesystem>
#include <fstream>

#include "app/engine/record_operations.h"
#include "app/engine/tests/engine_fixture.h"
#include "platform/dialogs/dialogs.h"
#include "store/include/vaultrin.h"

namespace qen::test {
namespace {

using platform::dialogs::ScriptedAnswers;

class ElementTypesTest : public EngineTest {
 protected:
  std::string WriteFile(const std::string& name, const std::string& content) {
    const std::string p = Path(name);
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  // A raw element that begins as every record the program writes does: the record type word,
  // then the id it is stored under (written by the store as it gives it), then `rest`.
  static int32_t CreateOwnRecord(const std::vector<uint8_t>& rest = {}) {
    std::vector<uint8_t> body = Bytes().I32(kRecordTypeWord).I32(0).data();
    body.insert(body.end(), rest.begin(), rest.end());
    ffCreateElBegin();
    int32_t n = static_cast<int32_t>(body.size());
    ffOutArr(body.data(), &n);
    int32_t id = 0;
    const int32_t at = 4;
    EXPECT_EQ(ffCreateElEndStamped(&id, &at), 1);
    return id;
  }
};

TEST_F(ElementTypesTest, TypesComeFromTheStoreOnceAndBothFolderFormatsAreFolders) {
  Engine& e = Eng();
  const int32_t oldFolder = CreateRaw(Bytes().I32(kOldFolderTypeWord).data());
  const int32_t folder = CreateRaw(Bytes().I32(kFolderTypeWord).data());
  const int32_t record = CreateOwnRecord();
  EXPECT_TRUE(e.neIsRootElement(oldFolder));
  EXPECT_TRUE(e.neIsRootElement(folder));
  EXPECT_FALSE(e.neIsRootElement(record));
  EXPECT_TRUE(e.neIsRecordElement(record));
  EXPECT_FALSE(e.neIsElementOfType(folder, kOldFolderTypeWord));
  EXPECT_EQ(e.neGetElementType(0), 0);
  EXPECT_EQ(e.neGetElementType(9999), 0);

  // The answer is cached: a change behind the engine's back is not seen until the
  // engine itself drops the entry.
  ASSERT_TRUE(UpdateRaw(record, Bytes().I32(kFileTypeWord).data()));
  EXPECT_TRUE(e.neIsRecordElement(record));
  e.neAfterFileElementChange(record, "");
  EXPECT_TRUE(e.neIsFileElement(record));

  e.NoDatabaseOpen = true;
  EXPECT_EQ(e.neGetElementType(folder), 0);
  e.PreparingWorkMode = true;
  EXPECT_EQ(e.neGetElementType(folder), kFolderTypeWord);
  e.PreparingWorkMode = false;
}

// The types of a whole list in one question: what asking for each id alone gives, the
// type map's answers included, and without filling the type map.
TEST_F(ElementTypesTest, ManyTypesAtOnceAreWhatEachAskedAloneGives) {
  Engine& e = Eng();
  const int32_t folder = CreateRaw(Bytes().I32(kFolderTypeWord).data());
  const int32_t record = CreateOwnRecord(Bytes().I32(7).data());
  // Begins as a record does but names another id: a piece of some other element.
  const int32_t foreign = CreateRaw(Bytes().I32(kRecordTypeWord).I32(7).data());
  const int32_t big = CreateRaw(Bytes().I32(kFileTypeWord).Raw(std::vector<uint8_t>(200000, 3)).data());
  // An element of two pieces: the place of a removed one below it takes its end (a large
  // value gives its tail to a hole larger than a few kilobytes; a record never does).
  const int32_t filler = CreateOwnRecord(std::vector<uint8_t>(6000, 2));
  const int32_t grown = CreateOwnRecord(std::vector<uint8_t>(40000, 1));
  ASSERT_EQ(ffDeleteEl(&filler), 1);
  int32_t size = 0, slack = 0, previous = 0, later = 0, address = 0;
  ASSERT_EQ(ffProGetLayoutEl(&grown, &size, &slack, &previous, &later, &address), 1);
  ASSERT_GT(later, 0);  // the second piece of grown
  const int32_t removed = CreateRaw(Bytes().I32(kRecordTypeWord).data());
  ASSERT_EQ(ffDeleteEl(&removed), 1);
  const int32_t noted = CreateRaw(Bytes().I32(kRecordTypeWord).data());
  e.ElementTypeCache.Set(noted, kFolderTypeWord);  // the type map's answer wins, as alone
  const std::vector<int32_t> ids = {record, folder, big, grown,  later, removed, noted,
                                    0,      -4,     1,   9999,  record, folder, foreign};
  for (const bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "cached" : "read from the file");
    if (cached) {
      for (int32_t id : {record, big, grown, foreign}) ReadRaw(id);
    } else {
      ffClose();
      ASSERT_EQ(ffOpen(path_.c_str()), 1);
    }
    std::vector<int32_t> alone;
    for (int32_t id : ids) alone.push_back(neGetElementTypeUnnoted(id));
    EXPECT_EQ(neGetElementTypesUnnoted(ids), alone);
    for (int32_t id : {record, folder, big, grown, removed}) EXPECT_EQ(e.ElementTypeCache.Get(id), -1) << id;
  }
  EXPECT_EQ(neGetElementTypesUnnoted({record, folder, big, grown, later, removed, noted, foreign}),
            std::vector<int32_t>(
                {kRecordTypeWord, kFolderTypeWord, kFileTypeWord, kRecordTypeWord, 0, 0, kFolderTypeWord, 0}));
  e.NoDatabaseOpen = true;
  EXPECT_EQ(neGetElementTypesUnnoted({record, folder}), std::vector<int32_t>({0, 0}));
  e.NoDatabaseOpen = false;
  // Without an open store each one is asked as alone: no element.
  ffClose();
  EXPECT_EQ(neGetElementTypesUnnoted({record, noted}), std::vector<int32_t>({0, kFolderTypeWord}));
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
}

TEST_F(ElementTypesTest, StoredFilesAreAddedReplacedReadAndDeleted) {
  Engine& e = Eng();
  int32_t id = 0;
  ASSERT_TRUE(e.neFileElementOp(1, WriteFile("a.txt", "first content"), id));
  ASSERT_GT(id, 0);
  EXPECT_TRUE(e.neIsFileElement(id));
  const std::string props = "file_id\x07" + std::to_string(id);
  std::vector<uint8_t> bytes = e.neReadFileValueBytes(props);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "first content");

  ASSERT_TRUE(e.neFileElementOp(2, WriteFile("b.txt", "second"), id));
  bytes = e.neReadFileValueBytes(props);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "second");

  ASSERT_TRUE(e.neFileElementOp(3, "", id));
  EXPECT_FALSE(e.neIsFileElement(id));
  EXPECT_TRUE(e.neReadFileValueBytes(props).empty());
  EXPECT_TRUE(e.neReadFileValueBytes("other\x07" "1").empty());
}

TEST_F(ElementTypesTest, ClientWithoutANetworkModuleStoresNothing) {
  Engine& e = Eng();
  e.NetMode = 2;
  int32_t id = 0;
  EXPECT_FALSE(e.neFileElementOp(1, WriteFile("c.txt", "x"), id));
  int calls = 0;
  std::vector<int32_t> progress;
  Hosts().netFileOperation = [&](int16_t, const std::string&, int32_t) { return ++calls < 3 ? -40 * calls : 77; };
  Hosts().setProgress = [&](int32_t value, const std::string&) { progress.push_back(value); };
  EXPECT_TRUE(e.neFileElementOp(1, WriteFile("c.txt", "x"), id));
  EXPECT_EQ(id, 77);
  EXPECT_EQ(progress, (std::vector<int32_t>{40, 80, 200}));
  e.NetMode = 0;
}

TEST_F(ElementTypesTest, IconLibraryAddsDeletesAndNamesIcons) {
  MakeHeadAndFormsElements();
  Engine& e = Eng();
  const std::string file = WriteFile("ico.bmp", "BMfake");
  e.neAddIcon(file, "<ico>a");
  e.neAddIcon(file, "<ico>b");
  e.neAddIcon(file, "x");  // too short: a name is made
  DatabaseHead& h = e.HeadData;
  ASSERT_EQ(h.iconCount, 3);
  EXPECT_EQ(h.iconNames[2].rfind("<ico>", 0), 0u);
  EXPECT_EQ(h.iconNames[2].size() > 22, true);
  const int32_t bId = h.iconIds[1];
  const int32_t cId = h.iconIds[2];
  EXPECT_EQ(e.IconIdByName("<ico>b"), bId);
  EXPECT_EQ(e.IconIdByName("<ICO>B"), -1);
  EXPECT_TRUE(e.IconNameExists("<ico>a"));

  e.neDeleteIcon(1);
  ASSERT_EQ(h.iconCount, 2);
  EXPECT_EQ(h.iconIds[1], cId);
  EXPECT_FALSE(e.neIsFileElement(bId));
  e.neDeleteIcon(300);  // outside the library: nothing
  EXPECT_EQ(h.iconCount, 2);

  // The head was written each time.
  e.ResetTables();
  ASSERT_TRUE(e.neLoadHead());
  EXPECT_EQ(e.HeadData.iconCount, 2);
  EXPECT_EQ(e.HeadData.iconNames[0], "<ico>a");
}

TEST_F(ElementTypesTest, FullIconLibraryRefusesWithTheMessage) {
  MakeHeadAndFormsElements();
  Engine& e = Eng();
  e.HeadData.iconCount = kMaxIcons;
  ScriptedAnswers script;
  e.neAddIcon(WriteFile("i.bmp", "BM"), "<ico>z");
  EXPECT_EQ(e.HeadData.iconCount, kMaxIcons);
  ASSERT_EQ(script.Log().size(), 1u);
  EXPECT_EQ(script.Log()[0].text.toStdString(), EngineText(1011, 1));
  EXPECT_EQ(script.Log()[0].style, 16);
}

TEST_F(ElementTypesTest, PictureLookups) {
  Engine& e = Eng();
  DatabaseHead& h = e.HeadData;
  h.pictureCount = 2;
  h.pictureIds[0] = 40;
  h.pictureKeys[0] = "k1";
  h.pictureNames[0] = "One";
  h.pictureIds[1] = 41;
  h.pictureKeys[1] = "k2";
  h.pictureNames[1] = "Two";
  EXPECT_EQ(e.neGetPictureIdByName("k2"), 41);
  EXPECT_EQ(e.neGetPictureIdByName("K2"), 0);
  EXPECT_EQ(e.neGetPictureIdByName("none"), 0);  // no picture rather than another one
  EXPECT_EQ(e.PictureIndexByName("Two"), 1);
  EXPECT_EQ(e.PictureIndexByName("two"), -1);
  EXPECT_TRUE(e.PictureNameExists("One"));
}

TEST_F(ElementTypesTest, ElementDataSizeFollowsThePieces) {
  const int32_t id = CreateRaw(Bytes().I32(kFileTypeWord).Raw(std::vector<uint8_t>(70000, 7)).data());
  EXPECT_EQ(Eng().GetElementDataSize(id), 70004);
}

TEST_F(ElementTypesTest, DefragmentationProgressIsThrottledAndCanBeStopped) {
  Engine& e = Eng();
  os::ManualClock clock;
  e.DefragClock = &clock;
  clock.Advance(std::chrono::seconds(10));
  e.LastDefragRedraw = {};
  std::vector<std::string> labels;
  int32_t stop = 0;
  Hosts().showDefragProgress = [&](int32_t, const std::string& label) { labels.push_back(label); };
  Hosts().defragStopRequest = [&] { return stop; };
  int32_t cancel = 9, percent = 10;
  neDefragProgress(&cancel, &percent);
  EXPECT_EQ(cancel, 0);
  clock.Advance(std::chrono::milliseconds(50));
  percent = 20;
  neDefragProgress(&cancel, &percent);
  clock.Advance(std::chrono::milliseconds(60));
  percent = 30;
  neDefragProgress(&cancel, &percent);
  EXPECT_EQ(labels, (std::vector<std::string>{EngineText(431, 1) + "10%", EngineText(431, 1) + "30%"}));

  // Handed to the store's defragmentation, a stop request ends it.
  for (int i = 0; i < 20; ++i) CreateRaw(Bytes().I32(kRecordTypeWord).Str(std::string(3000, 'd')).data());
  stop = 1;
  int32_t result = -1;
  ffProDefragment2(Path("defragmented.qen").c_str(), &neDefragProgress, &result);
  EXPECT_EQ(result, 2);
  e.DefragClock = os::SystemClock();
}

}  // namespace
}  // namespace qen::test
