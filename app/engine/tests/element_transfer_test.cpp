// The primitive encodings and the element/caches bookkeeping of the transfer layer.
#include <QString>

#include "app/engine/tests/engine_fixture.h"
#include "platform/dialogs/dialogs.h"

namespace qen::test {
namespace {

using platform::dialogs::ScriptedAnswers;

// Writes elements through the transfer object or as raw bytes, then compares the stored bytes, the
// values read back and the damage flag. Eng().Transfer serves both ways:
// SetTransferDirection(false) makes the Transfer calls write their arguments, and true makes them
// fill them. Writing happens between ffCreateElBegin and ffCreateElEnd with the type word first,
// while a read started by BeginRead is ended by the test with ffReadElEnd. The last tests cover
// the type and index caches, closing the store and the table of open attachments.
class ElementTransferTest : public EngineTest {
 protected:
  // Reads element `id` (type word first) and returns the transfer object ready to read.
  ElementTransfer& BeginRead(int32_t id) {
    int32_t ok = 0;
    ffReadElBegin(&id, &ok);
    EXPECT_EQ(ok, 1);
    ElementTransfer& t = Eng().Transfer;
    t.SetTransferDirection(true);
    t.BeginRead();
    int32_t type = 0;
    // Takes the type word off the front, so the caller's first Transfer call starts at the
    // element's own data.
    ffIn4(&type);
    return t;
  }
};

TEST_F(ElementTransferTest, EmptyStringIsFourZeroBytesAndReadsBackEmpty) {
  ffCreateElBegin();
  int32_t type = kRecordTypeWord;
  ffOut4(&type);
  ElementTransfer& t = Eng().Transfer;
  t.SetTransferDirection(false);
  std::string empty;
  t.TransferString(empty);
  bool flag = true;
  t.TransferBool(flag);
  int32_t id = 0;
  ffCreateElEnd(&id);
  ASSERT_GT(id, 0);
  // The four zeros are the string's length with no text after it, and true is stored as the 16-bit
  // value -1, which gives FF FF.
  EXPECT_EQ(ReadRaw(id), (std::vector<uint8_t>{0, 0, 0, 0, 0xFF, 0xFF}));

  ElementTransfer& r = BeginRead(id);
  // Both targets start with the opposite of what was stored, so a read that leaves them untouched
  // fails the test.
  std::string text = "x";
  bool back = false;
  r.TransferString(text);
  r.TransferBool(back);
  ffReadElEnd();
  EXPECT_EQ(text, "");
  EXPECT_TRUE(back);
  EXPECT_FALSE(r.Damaged());
}

TEST_F(ElementTransferTest, AnyNonZeroBooleanReadsTrue) {
  const int32_t id = CreateRaw(Bytes().I32(kRecordTypeWord).I16(1).I16(0).I16(-2).data());
  ElementTransfer& t = BeginRead(id);
  // b starts true and the other two false, so each value has to change to pass.
  bool a = false, b = true, c = false;
  t.TransferBool(a);
  t.TransferBool(b);
  t.TransferBool(c);
  ffReadElEnd();
  EXPECT_TRUE(a);
  EXPECT_FALSE(b);
  EXPECT_TRUE(c);
}

TEST_F(ElementTransferTest, StringCountsOutsideTheLimitAreRefusedWithTheMessage) {
  struct Case {
    int32_t count;
  };
  for (const Case c : {Case{64000001}, Case{-1}, Case{INT32_MAX}}) {
    // Made anew for each count and before the read, so the log holds the message of this one
    // refusal only.
    ScriptedAnswers script;
    const int32_t id = CreateRaw(Bytes().I32(kRecordTypeWord).I32(c.count).Str("tail").data());
    ElementTransfer& t = BeginRead(id);
    std::string text = "old";
    t.TransferString(text);
    ffReadElEnd();
    EXPECT_EQ(text, "") << c.count;
    EXPECT_TRUE(t.Damaged()) << c.count;
    ASSERT_EQ(script.Log().size(), 1u) << c.count;
    EXPECT_TRUE(script.Log()[0].text.startsWith(QString("Too large string: %1 bytes").arg(c.count))) << c.count;
    EXPECT_EQ(script.Log()[0].style, 48);
  }
}

TEST_F(ElementTransferTest, StringOfExactlyTheLimitIsAccepted) {
  std::string big(kMaxStoredString, 'a');
  // A different last character shows that the end of the text was stored and read, which the
  // length alone would not prove.
  big.back() = 'z';
  ffCreateElBegin();
  int32_t type = kRecordTypeWord;
  ffOut4(&type);
  ElementTransfer& w = Eng().Transfer;
  w.SetTransferDirection(false);
  w.TransferString(big);
  int32_t id = 0;
  ffCreateElEnd(&id);
  ASSERT_GT(id, 0);
  big.clear();
  // Gives the large buffer back before the read builds a second string of the same size.
  big.shrink_to_fit();

  ScriptedAnswers script;
  ElementTransfer& t = BeginRead(id);
  std::string text;
  t.TransferString(text);
  ffReadElEnd();
  EXPECT_EQ(text.size(), static_cast<size_t>(kMaxStoredString));
  EXPECT_EQ(text.back(), 'z');
  EXPECT_FALSE(t.Damaged());
  EXPECT_TRUE(script.Log().empty());
}

TEST_F(ElementTransferTest, CountLongerThanTheElementIsDamageWithoutReadingPastIt) {
  // 1,000 claimed bytes, 4 present.
  const int32_t id = CreateRaw(Bytes().I32(kRecordTypeWord).I32(1000).I32(0x41414141).data());
  ElementTransfer& t = BeginRead(id);
  std::string text;
  t.TransferString(text);
  // Eight bytes follow the type word: the count 1000 and 0x41414141. Once the count is read, at
  // most four are left for this integer, so the next one has nothing to read.
  int32_t after = 7;
  t.TransferInt32(after);
  // Starts at 7 so that the expected 0 must come from the failed read.
  int32_t past = 7;
  t.TransferInt32(past);  // beyond the end: zero and damage
  ffReadElEnd();
  EXPECT_EQ(text, "");
  EXPECT_TRUE(t.Damaged());
  EXPECT_EQ(past, 0);
}

TEST_F(ElementTransferTest, FontTravelsAsBoldItalicNameSize) {
  FontSpec font;
  font.bold = true;
  font.italic = false;
  font.name = QString::fromUtf8("Caf\xC3\xA9");  // é is one byte in the code page
  font.size = 12;
  ffCreateElBegin();
  int32_t type = kRecordTypeWord;
  ffOut4(&type);
  Eng().Transfer.SetTransferDirection(false);
  Eng().Transfer.TransferFont(font);
  int32_t id = 0;
  ffCreateElEnd(&id);
  // In order: bold as FF FF, italic as 00 00, the name's length 4, its four bytes, and the size 12
  // in two bytes.
  EXPECT_EQ(ReadRaw(id), (std::vector<uint8_t>{0xFF, 0xFF, 0, 0, 4, 0, 0, 0, 'C', 'a', 'f', 0xE9, 12, 0}));
  ElementTransfer& t = BeginRead(id);
  FontSpec back;
  t.TransferFont(back);
  ffReadElEnd();
  EXPECT_EQ(back, font);
}

TEST_F(ElementTransferTest, NewElementHoldsTypeWordAndThirtyTwoBlanksAndForgetsStaleCacheEntries) {
  Engine& e = Eng();
  int32_t id = 0;
  e.neCreateElement(id, kFolderTypeWord);
  ASSERT_GT(id, 0);
  // The blanks are stored as a string, so their count 32 comes first as a little-endian 32-bit
  // number.
  std::vector<uint8_t> expected{32, 0, 0, 0};
  expected.insert(expected.end(), 32, ' ');
  EXPECT_EQ(ReadRaw(id), expected);
  EXPECT_TRUE(e.neIsRootElement(id));
  EXPECT_EQ(e.ElementTypeCache.Get(id), kFolderTypeWord);
  // Planted by hand so that the deletion has an entry to clear; -1 below means that no entry is
  // left.
  e.CacheIndex.Set(id, 5);

  e.DeleteStoreElement(id);
  EXPECT_EQ(e.ElementTypeCache.Get(id), -1);
  EXPECT_EQ(e.CacheIndex.Get(id), -1);
  EXPECT_EQ(e.neGetElementType(id), 0);
}

// The fixture's TearDown closes the store as well, so a test that has closed it already depends on
// a second close being accepted.
TEST_F(ElementTransferTest, CloseStoreFileTwiceIsHarmless) {
  Engine& e = Eng();
  e.CloseStoreFile();
  EXPECT_FALSE(e.StoreOpen);
  e.CloseStoreFile();
  EXPECT_FALSE(e.StoreOpen);
}

TEST_F(ElementTransferTest, RemoveOpenAttachmentKeepsTheOrderOfTheOthers) {
  Engine& e = Eng();
  e.OpenAttachmentTable = {{1, "a"}, {2, "b"}, {3, "c"}};
  e.RemoveOpenAttachment(1);
  ASSERT_EQ(e.OpenAttachmentTable.size(), 2u);
  EXPECT_EQ(e.OpenAttachmentTable[0].elementId, 2);
  // The argument is an element id and not a position: 3 is found although only two entries are
  // left, and 9 matches none and changes nothing.
  e.RemoveOpenAttachment(3);
  ASSERT_EQ(e.OpenAttachmentTable.size(), 1u);
  e.RemoveOpenAttachment(9);
  EXPECT_EQ(e.OpenAttachmentTable.size(), 1u);
}

}  // namespace
}  // namespace qen::test
