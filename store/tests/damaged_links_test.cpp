// Damaged links between the pieces of an element, in a file that was closed cleanly: opening
// it removes nothing (every byte stays), leaves the store read-only, the check reports the
// damage, and a defragmented copy holds the element whole again. Tools that only look at a
// file never write to it, not even the remains of an interrupted change.
#include <algorithm>
#include <functional>
#include <string>

#include "store_file.h"
#include "store_fixture.h"

namespace {

using storetest::Bytes;
using storetest::Get;
using storetest::Put;
using storetest::Update;

enum Field : uint32_t { kNext = 12, kPrevious = 16 };

class DamagedLinksTest : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    for (uint32_t i = 1; i <= 30; ++i) Put(Bytes(20 + i, i));
    vaultrin::testing::SetGrowthInPieces(true);  // chains, as older builds grew elements
    vaultrin::testing::SetCutSmallPieces(true);  // and cut them for holes
    // Element 5 of several pieces: each longer rewrite adds one.
    for (uint32_t k = 1; k <= 5; ++k) ASSERT_TRUE(Update(5, Bytes(1000 * k + 300, 500 + k)));
    value_ = Bytes(5300, 505);
    big_ = Put(Bytes(150000, 99));
    ASSERT_TRUE(Update(big_, Bytes(151000, 98)));
    chain_.clear();
    for (uint32_t cur = 5; cur != 0; cur = storetest::Slot(cur).next) chain_.push_back(cur);
    ASSERT_GE(chain_.size(), 3u);
    ffClose();
  }
  void SetLink(uint32_t id, Field f, uint32_t v) {
    auto bytes = storetest::ReadFile(path_);
    vaultrin::StoreU32(bytes.data() + vaultrin::kTableOffset + vaultrin::kSlotSize * id + f, v);
    storetest::WriteFile(path_, bytes);
  }
  std::vector<uint8_t> value_;
  std::vector<uint32_t> chain_;
  uint32_t big_ = 0;
};

TEST_F(DamagedLinksTest, OpeningKeepsEveryByteAndTheCheckAndACopyFindTheElement) {
  struct Case {
    const char* name;
    size_t piece;  // in chain_
    Field field;
    uint32_t value;
    // The copy: the element whole, or (cut) its first pieces up to the damaged one, and the
    // rest as an element of its own under the id of the next piece.
    bool cut;
  };
  const Case cases[] = {
      {"first piece names a previous piece that does not exist", 0, kPrevious, 9999, false},
      {"first piece names another element as its previous", 0, kPrevious, 3, false},
      {"first piece's next is lost", 0, kNext, 0, true},
      {"a middle piece's next is lost", 1, kNext, 0, true},
      {"a continuation names the wrong previous piece", 1, kPrevious, 2, false},
  };
  const auto clean = storetest::ReadFile(path_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    storetest::WriteFile(path_, clean);
    SetLink(chain_[c.piece], c.field, c.value);
    const auto damaged = storetest::ReadFile(path_);

    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    EXPECT_TRUE(vaultrin::testing::StoreReadOnly());
    const auto problems = storetest::Problems();
    EXPECT_FALSE(problems.empty() || problems[0].empty());
    int32_t one = 1;
    EXPECT_EQ(ffDeleteEl(&one), 0);  // changes are refused
    std::vector<uint8_t> b;
    ASSERT_TRUE(Get(big_, &b));
    EXPECT_EQ(b, Bytes(151000, 98));
    const std::string copy = (dir_ / "copy.qen").string();
    int32_t result = -1;
    ffProDefragment2(copy.c_str(), nullptr, &result);
    EXPECT_EQ(result, 0);
    ffClose();
    EXPECT_EQ(storetest::ReadFile(path_), damaged) << "opening changed the file";

    ASSERT_EQ(ffOpen(copy.c_str()), 1);
    EXPECT_EQ(storetest::Problems(), std::vector<std::string>{});
    ASSERT_TRUE(Get(5, &b));
    if (c.cut) {
      // The rest reads as an element of its own (its bytes unscrambled from its own start).
      std::vector<uint8_t> rest;
      ASSERT_TRUE(Get(chain_[c.piece + 1], &rest));
      ASSERT_LT(b.size(), value_.size());
      EXPECT_EQ(b.size() + rest.size(), value_.size());
      EXPECT_TRUE(std::equal(b.begin(), b.end(), value_.begin()));
    } else {
      EXPECT_EQ(b, value_);
    }
    ASSERT_TRUE(Get(3, &b));
    EXPECT_EQ(b, Bytes(23, 3));
    ffClose();
  }
  EXPECT_GE(msgs_->Count("pieces belong to no element"), 1u);
}

// A file both interrupted (the changes-open mark set, an unreferenced tail left by a stopped
// program) and damaged: a piece cut off by a link that no change can have written is data,
// not remains. Every piece a change gives up is first marked as no element's, so a piece cut
// off by a lost "next" or a wrong "previous" inside the table is told apart from them.
// Opening removes nothing then, the check reports the damage and a copy holds the element
// (whole, or its cut-off rest as an element of its own). A damaged link that the remaining
// chain still shows the way round is mended with the remains.
TEST_F(DamagedLinksTest, AFileInterruptedAndDamagedAtOnceLosesNoData) {
  const auto clean = storetest::ReadFile(path_);
  std::vector<uint32_t> bigChain;
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  for (uint32_t cur = big_; cur != 0; cur = storetest::Slot(cur).next) bigChain.push_back(cur);
  ffClose();
  ASSERT_GE(bigChain.size(), 2u);
  struct Case {
    const char* name;
    uint32_t piece;
    Field field;
    uint32_t value;
    bool mended;  // opening removes the remains and mends the link
    size_t cut = 0;  // element 5 is cut after this many pieces in the copy (0: whole)
  };
  const Case cases[] = {
      {"the large element's first piece names a previous piece past the table", bigChain[0], kPrevious, 70000, false},
      {"a chained element's first piece names a previous piece past the table", chain_[0], kPrevious, 9999, false},
      {"a one-piece element names a previous piece past the table", 3, kPrevious, 0x7FFFFFFF, false},
      {"a continuation names a previous piece past the table", chain_[1], kPrevious, 9999, true},
      {"the large element's first piece names another element as its previous", bigChain[0], kPrevious, 3, false},
      {"a chained element's first piece names another element as its previous", chain_[0], kPrevious, 3, false},
      {"a chained element's first piece lost its next", chain_[0], kNext, 0, false, 1},
      {"a middle piece lost its next", chain_[1], kNext, 0, false, 2},
  };
  const std::vector<uint8_t> bigValue = Bytes(151000, 98);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = clean;
    vaultrin::StoreU32(bytes.data() + vaultrin::kInfoOffset + 4 * vaultrin::kChangesOpenWord, 1);
    vaultrin::StoreU32(bytes.data() + vaultrin::kTableOffset + vaultrin::kSlotSize * c.piece + c.field, c.value);
    bytes.resize(bytes.size() + 300, 0x5A);
    storetest::WriteFile(path_, bytes);

    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    EXPECT_EQ(vaultrin::testing::StoreReadOnly(), !c.mended);
    const auto problems = storetest::Problems();
    EXPECT_EQ(problems.empty(), c.mended) << (problems.empty() ? "" : problems[0]);
    // The elements the damage does not touch read whole.
    std::vector<uint8_t> b;
    if (c.piece != bigChain[0]) {
      ASSERT_TRUE(Get(big_, &b));
      EXPECT_EQ(b, bigValue);
    }
    if (c.piece != 3) {
      ASSERT_TRUE(Get(3, &b));
      EXPECT_EQ(b, Bytes(23, 3));
    }
    if (c.mended) {
      ASSERT_TRUE(Get(5, &b));
      EXPECT_EQ(b, value_);
      ffClose();
      EXPECT_LT(storetest::ReadFile(path_).size(), bytes.size());
      continue;
    }
    const std::string copy = (dir_ / "copy.qen").string();
    int32_t result = -1;
    ffProDefragment2(copy.c_str(), nullptr, &result);
    EXPECT_EQ(result, 0);
    ffClose();
    EXPECT_EQ(storetest::ReadFile(path_), bytes) << "opening changed the file";

    ASSERT_EQ(ffOpen(copy.c_str()), 1);
    EXPECT_EQ(storetest::Problems(), std::vector<std::string>{});
    ASSERT_TRUE(Get(5, &b));
    if (c.cut != 0) {
      std::vector<uint8_t> rest;
      ASSERT_TRUE(Get(chain_[c.cut], &rest));
      ASSERT_LT(b.size(), value_.size());
      EXPECT_EQ(b.size() + rest.size(), value_.size());
      EXPECT_TRUE(std::equal(b.begin(), b.end(), value_.begin()));
    } else {
      EXPECT_EQ(b, value_);
    }
    ASSERT_TRUE(Get(big_, &b));
    EXPECT_EQ(b, bigValue);
    ASSERT_TRUE(Get(3, &b));
    EXPECT_EQ(b, Bytes(23, 3));
    ffClose();
  }
}

TEST_F(DamagedLinksTest, LookingAtAFileNeverWritesIt) {
  // The remains of an interrupted change (an unreferenced tail, the changes-open mark set),
  // as a stopped program leaves them.
  auto bytes = storetest::ReadFile(path_);
  vaultrin::StoreU32(bytes.data() + vaultrin::kInfoOffset + 4 * vaultrin::kChangesOpenWord, 1);
  bytes.resize(bytes.size() + 300, 0x5A);
  storetest::WriteFile(path_, bytes);

  ASSERT_EQ(ffOpenReadOnly(path_.c_str()), 1);
  std::vector<uint8_t> b;
  ASSERT_TRUE(Get(5, &b));
  EXPECT_EQ(b, value_);
  const auto problems = storetest::Problems();
  ASSERT_FALSE(problems.empty());
  EXPECT_NE(problems[0].find("interrupted change"), std::string::npos) << problems[0];
  EXPECT_EQ(storetest::Put(Bytes(10, 1)), 0u);
  ffClose();
  EXPECT_EQ(storetest::ReadFile(path_), bytes);

  // Opened for changes, the remains go and the file is clean.
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  EXPECT_EQ(storetest::Problems(), std::vector<std::string>{});
  ffClose();
  EXPECT_LT(storetest::ReadFile(path_).size(), bytes.size());
}


// In a file whose table spans several pages, with what the check must find on a page that
// opening did not read. A file not closed cleanly is walked whole before the first change,
// and each verdict is the one a table read and checked at opening gives: remains of an
// interrupted change go, damage leaves the file as it is (read-only where a piece would be
// lost), and a clean file is left alone. A large table of a file closed cleanly is checked a
// page at a time as pages are read once a change may build on them: kept whole, every page
// is read at the first change and any damage leaves the file read-only; not kept, only the
// pages the change reads (here a new element, whose slot lies on the late page: damage there
// is refused before the change builds on it), and the check finds the rest.
TEST_F(DamagedLinksTest, TheFirstChangeFindsOnEveryPageWhatOpeningFinds) {
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  std::vector<uint32_t> many;
  for (uint32_t i = 0; i < 3000; ++i) many.push_back(Put(Bytes(12, i)));
  ffClose();
  const uint32_t late = many[2900];
  ASSERT_GE(late / vaultrin::SlotTable::kPageSlots, 2u);
  const auto clean = storetest::ReadFile(path_);
  const auto slotWord = [](std::vector<uint8_t>& b, uint32_t id, uint32_t field, uint32_t v) {
    vaultrin::StoreU32(b.data() + vaultrin::kTableOffset + vaultrin::kSlotSize * id + field, v);
  };
  constexpr uint32_t kAddress = 0, kSize = 4;
  const uint32_t bigNext = vaultrin::LoadU32(clean.data() + vaultrin::kTableOffset + vaultrin::kSlotSize * big_ + kNext);
  ASSERT_NE(bigNext, 0u);
  struct Case {
    const char* name;
    bool interrupted;  // the changes-open mark set, as a stopped program leaves it
    std::function<void(std::vector<uint8_t>&)> damage;
    bool readOnly, remainsNoted, checkClean;  // as checked at opening
    bool lateReads;  // the element on the late page reads afterwards
    bool unreached;  // the damage leaves pieces that no element reaches
    bool onLatePage;  // the damage lies on the late page (else on the first)
  };
  const Case cases[] = {
      {"a clean file", false, [](std::vector<uint8_t>&) {}, false, false, true, true, false, false},
      {"an element given up by an interrupted removal", true,
       [&](std::vector<uint8_t>& b) { slotWord(b, late, kPrevious, late); }, false, true, true, false, false, true},
      {"an element given up in a file closed cleanly", false,
       [&](std::vector<uint8_t>& b) { slotWord(b, late, kPrevious, late); }, true, false, false, false, true, true},
      {"a one-piece element placed past the end of the file", true,
       [&](std::vector<uint8_t>& b) { slotWord(b, late, kAddress, static_cast<uint32_t>(b.size() + 100)); }, false,
       false, false, false, false, true},
      {"a chain's last piece names a one-piece element as its next", true,
       [&](std::vector<uint8_t>& b) { slotWord(b, chain_.back(), kNext, late); }, false, false, false, true, false, false},
      {"a middle piece of a chain lost its next in a file closed cleanly", false,
       [&](std::vector<uint8_t>& b) { slotWord(b, chain_[1], kNext, 0); }, true, false, false, true, true, false},
      // Pieces that lie outside the file's pieces, or that two chains (or one twice) reach:
      // damage of another kind, which no change may build on and no repair may remove.
      {"a one-piece element placed inside the layout table", false,
       [&](std::vector<uint8_t>& b) { slotWord(b, late, kAddress, vaultrin::kTableOffset + 40); }, false, false, false,
       false, false, true},
      {"a one-piece element running past the end of the file", false,
       [&](std::vector<uint8_t>& b) { slotWord(b, late, kSize, static_cast<uint32_t>(b.size())); }, false, false, false,
       false, false, true},
      {"a one-piece element beside a chain's first piece placed past the end of the file", true,
       [&](std::vector<uint8_t>& b) { slotWord(b, 6, kAddress, static_cast<uint32_t>(b.size() + 100)); }, false, false,
       false, true, false, false},
      {"a chain's last piece names a piece of another chain as its next", false,
       [&](std::vector<uint8_t>& b) { slotWord(b, chain_.back(), kNext, bigNext); }, false, false, false, true, true, false},
      {"a chain's last piece names one of its own middle pieces as its next", true,
       [&](std::vector<uint8_t>& b) { slotWord(b, chain_.back(), kNext, chain_[1]); }, false, false, false, true, false, false},
      {"a chain's last piece names its own first piece as its next", false,
       [&](std::vector<uint8_t>& b) { slotWord(b, chain_.back(), kNext, chain_[0]); }, false, false, false, true, true, false},
  };
  // The check at the first change keeps the table whole, or (a process whose readers all
  // hold the lock) reads the pages nothing needed without keeping them.
  enum class When { kOpening, kFirstChange, kFirstChangeTableNotKept };
  for (const Case& c : cases) {
    for (const When when : {When::kOpening, When::kFirstChange, When::kFirstChangeTableNotKept}) {
      const bool atOpening = when == When::kOpening;
      SCOPED_TRACE(std::string(c.name) + (atOpening                         ? ", checked at opening"
                                          : when == When::kFirstChange ? ", checked at the first change"
                                                                       : ", checked at the first change, table not kept"));
      auto bytes = clean;
      c.damage(bytes);
      if (c.interrupted) vaultrin::StoreU32(bytes.data() + vaultrin::kInfoOffset + 4 * vaultrin::kChangesOpenWord, 1);
      storetest::WriteFile(path_, bytes);
      vaultrin::testing::SetEagerSlots(atOpening ? 0 : 1);
      const int32_t keepWhole = when == When::kFirstChangeTableNotKept ? 0 : 1;
      ffKeepTableWhole(&keepWhole);
      msgs_->boxes.clear();
      ASSERT_EQ(ffOpen(path_.c_str()), 1);
      if (!atOpening) {
        EXPECT_TRUE(msgs_->boxes.empty()) << "opening read the whole table";
      }
      // A file closed cleanly: damage is found on the pages read, all of them when the table
      // is kept whole, none of the damaged ones when it is not.
      const bool damaged = !c.checkClean;
      const bool readOnly =
          atOpening || c.interrupted ? c.readOnly : damaged && (when == When::kFirstChange || c.onLatePage);
      const uint32_t made = Put(Bytes(30, 7));
      EXPECT_EQ(made == 0, readOnly);
      if (made != 0) {
        EXPECT_EQ(made / vaultrin::SlotTable::kPageSlots, late / vaultrin::SlotTable::kPageSlots);
      }
      EXPECT_EQ(vaultrin::testing::StoreReadOnly(), readOnly);
      EXPECT_EQ(msgs_->Count("remains of a change that was interrupted"), c.remainsNoted ? 1u : 0u);
      EXPECT_EQ(msgs_->Count("pieces belong to no element"), readOnly && (atOpening || c.interrupted || c.unreached) ? 1u : 0u);
      EXPECT_EQ(storetest::Problems().empty(), c.checkClean);
      std::vector<uint8_t> b;
      EXPECT_EQ(Get(late, &b) && b == Bytes(12, 2900), c.lateReads);
      EXPECT_TRUE(Get(3, &b));
      ffClose();
      if (readOnly) {
        EXPECT_TRUE(storetest::ReadFile(path_) == bytes) << "a damaged file was written";
      }
    }
  }
}

}  // namespace

namespace {

// A page the program read before the first change (a record shown, a list looked through) is
// checked when the first change begins, as one read afterwards is when it is read: damage on
// it is refused before the change builds on anything, the file stays as it was opened, and a
// page nobody read is left to the check.
TEST_F(DamagedLinksTest, APageReadBeforeTheFirstChangeIsCheckedWhenItBegins) {
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  std::vector<uint32_t> many;
  for (uint32_t i = 0; i < 3000; ++i) many.push_back(Put(Bytes(12, i)));
  ffClose();
  const uint32_t middle = many[1500];
  const uint32_t page = middle / vaultrin::SlotTable::kPageSlots;
  ASSERT_GE(page, 2u);
  ASSERT_LT(page + 2, many.back() / vaultrin::SlotTable::kPageSlots);
  const auto clean = storetest::ReadFile(path_);
  const auto slotWord = [](std::vector<uint8_t>& b, uint32_t id, uint32_t field, uint32_t v) {
    vaultrin::StoreU32(b.data() + vaultrin::kTableOffset + vaultrin::kSlotSize * id + field, v);
  };
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* told;
  };
  const Case cases[] = {
      {"a piece placed inside the layout table",
       [&](std::vector<uint8_t>& b) { slotWord(b, middle, 0, vaultrin::kTableOffset + 40); },
       "places its piece outside the pieces of the file"},
      {"a piece running past the end of the file",
       [&](std::vector<uint8_t>& b) { slotWord(b, middle, 4, static_cast<uint32_t>(b.size())); },
       "places its piece outside the pieces of the file"},
      {"a piece given up", [&](std::vector<uint8_t>& b) { slotWord(b, middle, kPrevious, middle); },
       "pieces belong to no element"},
      {"a link to a slot outside the table", [&](std::vector<uint8_t>& b) { slotWord(b, middle, kNext, 1u << 30); },
       "links to a slot outside its layout table"},
  };
  vaultrin::testing::SetEagerSlots(1);
  const int32_t notKept = 0;
  ffKeepTableWhole(&notKept);
  for (const Case& c : cases) {
    for (const bool readFirst : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (readFirst ? ", its page read first" : ", its page not read"));
      auto bytes = clean;
      c.damage(bytes);
      storetest::WriteFile(path_, bytes);
      msgs_->boxes.clear();
      ASSERT_EQ(ffOpen(path_.c_str()), 1);
      std::vector<uint8_t> b;
      if (readFirst) {
        ASSERT_TRUE(Get(many[1501], &b));  // a neighbour on the same page: read as saved
        EXPECT_EQ(b, Bytes(12, 1501));
      }
      EXPECT_EQ(Put(Bytes(30, 7)) == 0, readFirst);
      EXPECT_EQ(vaultrin::testing::StoreReadOnly(), readFirst);
      EXPECT_EQ(msgs_->Saw(c.told), readFirst) << c.told;
      EXPECT_FALSE(storetest::Problems().empty());
      ffClose();
      if (readFirst) {
        EXPECT_TRUE(storetest::ReadFile(path_) == bytes) << "a damaged file was written";
      }
    }
  }
}

}  // namespace

namespace {

// The program's records begin with their type word and their own id. A piece that a damaged
// link cut off from its element is taken in by the defragmented copy as an element of its
// own, under its own id; when it was a removed record's place, filled from the tail of the
// file's last element, its bytes can begin as a record's do (they lie a whole number of
// scramble periods, 416 bytes, into that element, which can hold any bytes: an attached
// file) and name some other record. The copy's types then say that no element starts there:
// asked alone, many at once, with the bytes, from the file and from the cache. A record's
// own first piece cut off by a damaged previous link names its own id and stays a record.
class StrayRecordTest : public StoreFixture {
 protected:
  static constexpr uint32_t kRecord = 0x30000003;
  static std::vector<uint8_t> RecordBytes(uint32_t id, const std::string& value) {
    std::vector<uint8_t> b(26);
    vaultrin::StoreU32(b.data(), kRecord);
    vaultrin::StoreU32(b.data() + 4, id);
    vaultrin::StoreU32(b.data() + 8, 7);   // form
    vaultrin::StoreU32(b.data() + 12, 3);  // folder
    b[16] = 1;                             // one field: 10, its text ending at its length
    vaultrin::StoreU32(b.data() + 18, 10);
    vaultrin::StoreU32(b.data() + 22, static_cast<uint32_t>(value.size()));
    b.insert(b.end(), value.begin(), value.end());
    return b;
  }
  static int32_t TypeAlone(uint32_t id) {
    int32_t i = static_cast<int32_t>(id), type = -1;
    ffProGetElType(&i, &type);
    return type;
  }
  static std::vector<int32_t> TypesAtOnce(const std::vector<int32_t>& ids) {
    std::vector<int32_t> types(ids.size(), -1);
    const int32_t n = static_cast<int32_t>(ids.size());
    EXPECT_EQ(ffProGetElTypes(ids.data(), &n, types.data(), nullptr), 1);
    return types;
  }
  static std::vector<int32_t> TypesWithBytes(const std::vector<int32_t>& ids) {
    std::vector<int32_t> types(ids.size(), -1), lengths(ids.size(), 0);
    std::vector<uint8_t> bytes(1 << 20);
    const int32_t n = static_cast<int32_t>(ids.size()), capacity = static_cast<int32_t>(bytes.size());
    int32_t done = 0;
    EXPECT_EQ(ffReadElsToArr(ids.data(), &n, bytes.data(), &capacity, lengths.data(), types.data(), &done), 1);
    EXPECT_EQ(done, n);
    return types;
  }
};

TEST_F(StrayRecordTest, ACutOffPieceNamingAnotherIdIsNoRecordInTheCopyAndARecordsOwnPieceIs) {
  const uint32_t other = storetest::PutMany({RecordBytes(0, "another record")}, 4)[0];
  // A removed record: larger than the room the piece before a hole takes in.
  const uint32_t removed = storetest::PutMany({RecordBytes(0, std::string(5000, 'n'))}, 4)[0];
  const uint32_t own = storetest::PutMany({RecordBytes(0, "its own")}, 4)[0];
  ASSERT_TRUE(other && removed && own);
  const uint32_t s = storetest::Slot(removed).size;
  // The last element: where its last s bytes begin, a record naming `other`.
  const size_t at = 416 * 80;
  std::vector<uint8_t> last(at + s, 'x');
  vaultrin::StoreU32(last.data(), 0x50000001);
  const std::vector<uint8_t> fake = RecordBytes(other, "not the removed one");
  std::copy(fake.begin(), fake.end(), last.begin() + at);
  const uint32_t file = storetest::Put(last);
  ASSERT_EQ(storetest::Slot(file).size, last.size());
  int32_t gone = static_cast<int32_t>(removed);
  ASSERT_EQ(ffDeleteEl(&gone), 1);
  ASSERT_EQ(storetest::Slot(removed).previous, file) << "the removed id is a piece of the last element";
  EXPECT_EQ(TypeAlone(removed), 0);
  ffClose();
  const auto clean = storetest::ReadFile(path_);

  struct Case {
    const char* name;
    uint32_t piece;
    Field field;
    uint32_t value;
    uint32_t stray;       // the id the copy takes the cut-off piece in under
    int32_t strayType;    // its type in the copy
  };
  const Case cases[] = {
      {"the last element's link to the removed record's place is lost", file, kNext, 0, removed, 0},
      {"a record's own piece names a previous piece that does not exist", own, kPrevious, 9999, own,
       static_cast<int32_t>(kRecord)},
      {"a record's own piece names another element as its previous", own, kPrevious, other, own,
       static_cast<int32_t>(kRecord)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = clean;
    vaultrin::StoreU32(bytes.data() + vaultrin::kTableOffset + vaultrin::kSlotSize * c.piece + c.field, c.value);
    storetest::WriteFile(path_, bytes);
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    const std::string copy = (dir_ / "copy.qen").string();
    int32_t result = -1;
    ffProDefragment2(copy.c_str(), nullptr, &result);
    EXPECT_EQ(result, 0);
    ffClose();

    ASSERT_EQ(ffOpen(copy.c_str()), 1);
    EXPECT_EQ(storetest::Problems(), std::vector<std::string>{});
    const std::vector<int32_t> ids = {static_cast<int32_t>(other), static_cast<int32_t>(c.stray)};
    const std::vector<int32_t> want = {static_cast<int32_t>(kRecord), c.strayType};
    for (const char* from : {"the file", "the cache"}) {
      SCOPED_TRACE(from);
      EXPECT_EQ(TypeAlone(other), want[0]);
      EXPECT_EQ(TypeAlone(c.stray), want[1]);
      EXPECT_EQ(TypesAtOnce(ids), want);
      EXPECT_EQ(TypesWithBytes(ids), want);
      std::vector<uint8_t> b;
      ASSERT_TRUE(Get(c.stray, &b)) << "the piece's bytes stay in the copy";  // and are cached now
      ASSERT_TRUE(Get(other, &b));
    }
    std::vector<uint8_t> b;
    ASSERT_TRUE(Get(own, &b));
    EXPECT_EQ(b, RecordBytes(own, "its own"));
    ffClose();
  }
}

}  // namespace
