// The store file head: signature, format versions, the consent question and the safety
// copy before an upgrade.
#include <filesystem>
#include <fstream>

#include "app/engine/tests/engine_fixture.h"
#include "platform/dialogs/dialogs.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using platform::dialogs::ScriptedAnswers;

// Writes a chosen head into a store, runs neCheckFileHead on it, and checks the result, the boxes
// asked, the head left behind and the safety copy. A result of 1 accepts the file, 0 refuses it,
// and -1 means an upgrade was declined or could not be made, with the store closed.
// ScriptedAnswers has to be filled before the check runs, since it answers the boxes in order and
// logs them.
class StoreFileHeadTest : public EngineTest {
 protected:
  void SetHead(int32_t a, int32_t b, int32_t c, int32_t version) {
    ASSERT_EQ(ffWriteHeadBytes(&a, &b, &c, &version), 1);
    // Some content, so that the copy has a size worth comparing.
    CreateRaw(Bytes().I32(kRecordTypeWord).Str(std::string(5000, 'q')).data());
  }
  // The zeros matter: if the read fails, this gives 0, which matches no version the tests expect.
  int32_t Version() {
    int32_t a = 0, b = 0, c = 0, v = 0;
    ffReadHeadBytes(&a, &b, &c, &v);
    return v;
  }
  std::string CopyPath() const { return Path("test" + std::to_string(Index()) + "-prev_ver.qen"); }
  // Taken from path_, so the copy's name follows the current store: a stem of "test12" gives 12
  // and "test12-prev_ver.qen".
  int Index() const {
    const std::string name = std::filesystem::path(path_).stem().string();
    return std::stoi(name.substr(4));
  }
};

TEST_F(StoreFileHeadTest, CurrentVersionIsAcceptedWithoutQuestions) {
  SetHead(200, 100, 7, 118);
  ScriptedAnswers script;
  EXPECT_EQ(Eng().neCheckFileHead(false, path_), 1);
  EXPECT_TRUE(script.Log().empty());
}

TEST_F(StoreFileHeadTest, VersionBeforeCurrentIsUpgradedAfterConsentAndACopy) {
  SetHead(200, 100, 7, 117);
  ScriptedAnswers script;
  script.Add(Answer::Press(6));
  Engine& e = Eng();
  EXPECT_EQ(e.neCheckFileHead(false, path_), 1);
  EXPECT_EQ(Version(), 118);
  EXPECT_FALSE(e.Format6UpgradePending);
  ASSERT_TRUE(std::filesystem::exists(CopyPath()));
  EXPECT_EQ(script.Log().size(), 1u);
  EXPECT_EQ(script.Log()[0].style, 36);
  // The copy is the old file: it still says 117, and keeps the reserved value.
  e.CloseStoreFile();
  // The ff calls take no file handle and work on the open store, so the engine's store is closed
  // before the copy is opened.
  ASSERT_EQ(ffOpen(CopyPath().c_str()), 1);
  int32_t a = 0, b = 0, c = 0, v = 0;
  ffReadHeadBytes(&a, &b, &c, &v);
  EXPECT_EQ(c, 7);
  EXPECT_EQ(v, 117);
  ffClose();
}

TEST_F(StoreFileHeadTest, OlderVersionsWaitForTheRecordConversion) {
  // From 117 the check itself moves the head to 118; from 116 it only sets the pending flag, and
  // the head keeps 116.
  SetHead(200, 100, 0, 116);
  ScriptedAnswers script;
  script.Add(Answer::Press(6));
  EXPECT_EQ(Eng().neCheckFileHead(false, path_), 1);
  EXPECT_TRUE(Eng().Format6UpgradePending);
  EXPECT_EQ(Version(), 116);
  EXPECT_TRUE(std::filesystem::exists(CopyPath()));
}

TEST_F(StoreFileHeadTest, DecliningClosesTheFileAndChangesNothing) {
  SetHead(200, 100, 0, 110);
  ScriptedAnswers script;
  script.Add(Answer::Press(7));
  EXPECT_EQ(Eng().neCheckFileHead(false, path_), -1);
  EXPECT_FALSE(Eng().StoreOpen);
  EXPECT_FALSE(std::filesystem::exists(CopyPath()));
}

TEST_F(StoreFileHeadTest, NoUpgradeWithoutASafetyCopy) {
  struct Case {
    const char* what;
    int replaceAnswer;  // answer to "replace the existing copy?"
    bool copyIsFolder;
  };
  for (const Case c : {Case{"the copy cannot be written", 6, true}, Case{"an old copy is kept", 7, false}}) {
    // Run by hand for each case, on top of the framework's own SetUp and TearDown around the whole
    // test.
    SetUp();
    SetHead(200, 100, 0, 117);
    if (c.copyIsFolder) {
      // A folder under the copy's name makes writing a file there fail, even after the user agrees
      // to replace it.
      std::filesystem::create_directory(CopyPath());
    } else {
      std::ofstream(CopyPath()) << "a stale copy of some other size";
    }
    ScriptedAnswers script;
    // Three boxes in order: consent to the upgrade, replacing the copy, then the error that ends
    // both cases.
    script.Add(Answer::Press(6)).Add(Answer::Press(c.replaceAnswer)).Add(Answer::Press(1));
    EXPECT_EQ(Eng().neCheckFileHead(false, path_), -1) << c.what;
    EXPECT_FALSE(Eng().StoreOpen) << c.what;
    ASSERT_EQ(script.Log().size(), 3u) << c.what;
    EXPECT_EQ(script.Log()[2].style, 16) << c.what;
    EXPECT_TRUE(script.Log()[2].text.contains("-prev_ver")) << c.what;
    // The failed check closed the store, so it is reopened for Version() to read.
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    EXPECT_EQ(Version(), 117) << c.what;
    ffClose();
    TearDown();
  }
}

TEST_F(StoreFileHeadTest, SignaturesAndUnknownVersions) {
  struct Case {
    int32_t a, b, version;
    bool checkOnly;
    int16_t code;
    int messages;
    // Set only by the check-only run on 117; the unknown versions 119 and 100 give a warning
    // instead and leave it 0.
    int16_t mismatch;
  };
  const Case cases[] = {
      {199, 100, 118, false, 0, 0, 0},  // not a database: no message of its own
      {200, 99, 118, false, 0, 0, 0},
      {200, 100, 119, false, 0, 1, 0},  // warning 1068/2
      {200, 100, 100, false, 0, 1, 0},
      {200, 100, 117, true, 0, 0, 1},  // check only: nothing asked
      {200, 100, 118, true, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    SetHead(c.a, c.b, 0, c.version);
    ScriptedAnswers script;
    EXPECT_EQ(Eng().neCheckFileHead(c.checkOnly, path_), c.code) << c.version;
    EXPECT_EQ(static_cast<int>(script.Log().size()), c.messages) << c.version;
    EXPECT_EQ(Eng().HeadVersionMismatch, c.mismatch) << c.version;
    if (c.messages == 1) {
      EXPECT_EQ(script.Log()[0].text.toStdString(), EngineText(1068, 2));
    }
    // Read without reopening: unlike -1, a result of 0 leaves the store open, with its version
    // untouched.
    EXPECT_EQ(Version(), c.version);
    TearDown();
  }
}

TEST_F(StoreFileHeadTest, RewriteKeepsTheReservedValue) {
  // Every value but the third is wrong on purpose, so the rewrite must replace 1, 2 and 101 yet
  // carry 123456 over from the old head.
  SetHead(1, 2, 123456, 101);
  Eng().neWriteFileHead();
  int32_t a = 0, b = 0, c = 0, v = 0;
  ffReadHeadBytes(&a, &b, &c, &v);
  EXPECT_EQ(a, 200);
  EXPECT_EQ(b, 100);
  EXPECT_EQ(c, 123456);
  EXPECT_EQ(v, 118);
}

}  // namespace
}  // namespace qen::test
