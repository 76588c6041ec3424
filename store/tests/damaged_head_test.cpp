// A damaged head or layout table makes the elements it no longer names look like free space.
// Such a file is refused, or opened read-only with a message that says what is wrong; no
// change, and no repair of remains, removes a byte of it. Only the changes-open mark and a
// head that agrees with the table let free space be taken for an interrupted change's.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "store_file.h"
#include "store_fixture.h"

namespace {

using storetest::Bytes;
using storetest::Get;
using storetest::Put;

class DamagedHeadTest : public StoreFixture {
 protected:
  // A sound file of 40 elements, closed cleanly; model_ holds what each id reads.
  void MakeSound() {
    for (uint32_t i = 0; i < 40; ++i) {
      auto b = Bytes(200 + 37 * i, 700 + i);
      model_[Put(b)] = b;
    }
    ffClose();
    sound_ = storetest::ReadFile(path_);
  }
  static void SetWord(std::vector<uint8_t>* f, uint32_t word, uint32_t v) {
    vaultrin::StoreU32(f->data() + vaultrin::kInfoOffset + 4 * word, v);
  }
  // Every change a tool or the program makes first; each must be refused.
  static std::vector<std::pair<const char*, std::function<bool()>>> Changes() {
    return {
        {"a new element", [] { return Put(Bytes(50, 1)) != 0; }},
        {"a removal", [] { const int32_t id = 3; return ffDeleteEl(&id) == 1; }},
        {"a rewrite", [] { return storetest::Update(4, Bytes(900, 2)); }},
    };
  }
  std::map<uint32_t, std::vector<uint8_t>> model_;
  std::vector<uint8_t> sound_;
};

// The head itself says nothing can be named: the file is refused, read-write and read-only,
// with a message that says so, and not a byte changes.
TEST_F(DamagedHeadTest, AHeadWithoutATableIsRefusedAndEveryByteStays) {
  MakeSound();
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
  };
  const Case cases[] = {
      {"the slot-count word zeroed",
       [&] {
         auto f = sound_;
         SetWord(&f, 0, 0);
         return f;
       }},
      {"the first page zeroed",
       [&] {
         auto f = sound_;
         std::memset(f.data(), 0, 4096);
         return f;
       }},
      {"the slot-count word zeroed in an interrupted session",
       [&] {
         auto f = sound_;
         SetWord(&f, 0, 0);
         SetWord(&f, vaultrin::kChangesOpenWord, 1);
         return f;
       }},
      {"64 KB of zeros", [] { return std::vector<uint8_t>(65536, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto damaged = c.make();
    storetest::WriteFile(path_, damaged);
    for (const bool read_only : {false, true}) {
      msgs_->boxes.clear();
      EXPECT_EQ(read_only ? ffOpenReadOnly(path_.c_str()) : ffOpen(path_.c_str()), 0);
      char why[1024] = {};
      int32_t capacity = sizeof why;
      ffGetLastError(why, &capacity);
      EXPECT_NE(std::string(why).find("damaged: its head says it has no layout table"), std::string::npos) << why;
      EXPECT_NE(std::string(why).find("Nothing in the file was changed"), std::string::npos) << why;
      for (const auto& [name, change] : Changes()) EXPECT_FALSE(change()) << name;
      ffClose();
      EXPECT_TRUE(storetest::ReadFile(path_) == damaged);
    }
  }
}

// A head or table that names less than the file holds, where the table is checked at opening
// and where it is checked at the first change: opened read-only, told, every change refused,
// every element still named read as saved, every byte kept, and the check reports it. A large
// table of a file closed cleanly is not walked before the first change: its head must agree
// with the file's two ends, and the pages the change reads are checked; a slot emptied in the
// middle is then found by the check alone, and no change takes the bytes it named.
TEST_F(DamagedHeadTest, ATableThatNamesLessThanTheFileIsDamageNotFreeSpace) {
  MakeSound();
  const uint32_t slots = vaultrin::LoadU32(sound_.data() + vaultrin::kInfoOffset);
  const auto zero_slot = [](std::vector<uint8_t>* f, uint32_t id) {
    std::memset(f->data() + vaultrin::kTableOffset + vaultrin::kSlotSize * id, 0, vaultrin::kSlotSize);
  };
  const uint32_t at7 = vaultrin::LoadU32(sound_.data() + vaultrin::kTableOffset + vaultrin::kSlotSize * 7);
  const uint32_t size7 = vaultrin::LoadU32(sound_.data() + vaultrin::kTableOffset + vaultrin::kSlotSize * 7 + 4);
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>*)> damage;
    const char* told;      // walked whole
    const char* toldLazy;  // at the first change of a large table closed cleanly (null: not found)
    bool lost;  // the damaged table no longer names id 7 (it reads empty)
  };
  const Case cases[] = {
      {"the whole table zeroed",
       [&](std::vector<uint8_t>* f) {
         std::memset(f->data() + vaultrin::kTableOffset, 0, size_t{vaultrin::kSlotSize} * slots);
       },
       "names no element", "the piece after its layout table carries id", true},
      {"the whole table zeroed in an interrupted session",
       [&](std::vector<uint8_t>* f) {
         std::memset(f->data() + vaultrin::kTableOffset, 0, size_t{vaultrin::kSlotSize} * slots);
         SetWord(f, vaultrin::kChangesOpenWord, 1);
       },
       "names no element", "names no element", true},
      {"the slot of an element in the middle zeroed", [&](std::vector<uint8_t>* f) { zero_slot(f, 7); },
       "belong to no element that the table names", nullptr, true},
      {"the slot of the last element zeroed",
       [&](std::vector<uint8_t>* f) {
         uint32_t last = 0, at = 0;
         for (const auto& [id, bytes] : model_) {
           const uint32_t a = vaultrin::LoadU32(f->data() + vaultrin::kTableOffset + vaultrin::kSlotSize * id);
           if (a > at) at = a, last = id;
         }
         zero_slot(f, last);
       },
       "belong to no element that the table names", "the piece at its end carries id", false},
      {"the next id outside the table",
       [&](std::vector<uint8_t>* f) {
         zero_slot(f, 7);
         SetWord(f, 2, slots + 1);
       },
       "next element id", "next element id", true},
      {"the slot count made smaller in an interrupted session",
       [&](std::vector<uint8_t>* f) {
         SetWord(f, 0, 8);
         SetWord(f, vaultrin::kChangesOpenWord, 1);
       },
       "next element id", "next element id", false},
  };
  enum class When { kOpening, kFirstChange, kFirstChangeTableNotKept };
  for (const When when : {When::kOpening, When::kFirstChange, When::kFirstChangeTableNotKept}) {
    vaultrin::testing::SetEagerSlots(when == When::kOpening ? 0 : 1);
    const int32_t keepWhole = when == When::kFirstChangeTableNotKept ? 0 : 1;
    ffKeepTableWhole(&keepWhole);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (when == When::kOpening       ? ", checked at opening"
                                          : when == When::kFirstChange ? ", checked at the first change"
                                                                       : ", at the first change, table not kept"));
      auto damaged = sound_;
      c.damage(&damaged);
      storetest::WriteFile(path_, damaged);
      msgs_->boxes.clear();
      ASSERT_EQ(ffOpen(path_.c_str()), 1);
      const char* told = when == When::kOpening ? c.told : c.toldLazy;
      for (const auto& [name, change] : Changes()) EXPECT_EQ(change(), told == nullptr) << name;
      EXPECT_EQ(vaultrin::testing::StoreReadOnly(), told != nullptr);
      if (told != nullptr) {
        EXPECT_TRUE(msgs_->Saw("The database file is damaged")) << told;
        EXPECT_TRUE(msgs_->Saw(told)) << told;
        EXPECT_TRUE(msgs_->Saw("Nothing was removed"));
      }
      EXPECT_FALSE(msgs_->Saw("They are removed now"));
      EXPECT_FALSE(storetest::Problems().empty());
      // What the table still names reads as saved.
      std::vector<uint8_t> back;
      EXPECT_EQ(Get(7, &back), !c.lost);
      if (!c.lost) {
        EXPECT_EQ(back, model_[7]);
      }
      ffClose();
      const auto after = storetest::ReadFile(path_);
      if (told != nullptr) {
        EXPECT_TRUE(after == damaged);
      } else {
        // The changes went ahead around the bytes the damaged slot named.
        ASSERT_GE(after.size(), at7 + size7 + 8u);
        EXPECT_TRUE(std::equal(after.begin() + at7, after.begin() + at7 + size7 + 8, damaged.begin() + at7));
      }
    }
  }
}

}  // namespace
