// Store queries and sorts over folder and record elements written in their stored layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "platform/codepage/case_tables.h"
#include "platform/os/fault_file.h"
#include "query_text.h"
#include "store_file.h"
#include "store_fixture.h"
#include "store_query.h"
#include "store_records.h"
#include "store_sort.h"

namespace query_test {

const std::string S("\x05\x07\x06", 3);

void Add32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void AddString(std::vector<uint8_t>& b, const std::string& s) {
  Add32(b, static_cast<uint32_t>(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}

// A record element: fields by ascending id.
std::vector<uint8_t> RecordBytes(uint32_t id, int32_t form,
                                 const std::vector<std::pair<int32_t, std::string>>& fields) {
  std::vector<uint8_t> b;
  Add32(b, 0x30000003);
  Add32(b, id);
  Add32(b, static_cast<uint32_t>(form));
  Add32(b, 3);
  b.push_back(static_cast<uint8_t>(fields.size()));
  b.push_back(static_cast<uint8_t>(fields.size() >> 8));
  for (const auto& f : fields) Add32(b, static_cast<uint32_t>(f.first));
  uint32_t end = 0;
  for (const auto& f : fields) Add32(b, end += static_cast<uint32_t>(f.second.size()));
  for (const auto& f : fields) b.insert(b.end(), f.second.begin(), f.second.end());
  return b;
}

std::vector<uint8_t> FolderBytes(uint32_t type, uint32_t id, const std::vector<int32_t>& records,
                                 const std::vector<int32_t>& subs = {},
                                 const std::string& props = "!o=1;x=a long enough property string") {
  std::vector<uint8_t> b;
  Add32(b, type);
  if (type == 0x40000002) AddString(b, props);
  Add32(b, 0xF0F0F0);
  AddString(b, "<ico>root");
  Add32(b, id);
  AddString(b, "Folder");
  Add32(b, 17);
  Add32(b, static_cast<uint32_t>(records.size()));
  Add32(b, static_cast<uint32_t>(subs.size()));
  Add32(b, 3);
  Add32(b, static_cast<uint32_t>(-2));
  for (int32_t s : subs) Add32(b, static_cast<uint32_t>(s));
  for (int32_t r : records) Add32(b, static_cast<uint32_t>(r));
  return b;
}

struct Cond {
  int32_t left_field = 10;
  std::string left_text;
  int32_t left_kind = 4;
  std::string right_text;
  int32_t right_kind = 0;
  int32_t sub_group = 0;
  int32_t op = 3;
  int32_t numeric = 2;
};
struct Group {
  int32_t mode = 0;
  std::vector<Cond> conds;
};

std::string QueryText(const std::string& folder_list, int32_t form, const std::vector<Group>& groups) {
  std::string t = folder_list + S + std::to_string(form) + S + std::to_string(groups.size()) + S;
  for (const Group& g : groups) {
    t += std::to_string(g.mode) + S + std::to_string(g.conds.size()) + S;
    for (const Cond& c : g.conds) {
      for (const std::string& v :
           {std::to_string(c.left_field), c.left_text, std::to_string(c.left_kind), std::string("0"), c.right_text,
            std::to_string(c.right_kind), std::to_string(c.sub_group), std::to_string(c.op), std::to_string(c.numeric)})
        t += v + S;
    }
  }
  return t;
}

class QueryTest : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    // Field 10: a text; field 20: a number text. Folder A (current format) holds five
    // records of form 7 and one of form 8; folder B (the older format, no property
    // string) holds two of form 7.
    const std::vector<std::pair<std::string, std::string>> a = {
        {"apple", "1,5"}, {"Banana", "1.5"}, {"cherry", "2"}, {"Apple", "10"}, {"", "-3"}};
    for (const auto& [text, number] : a) recs_a_.push_back(PutRecord(7, {{10, text}, {20, number}}));
    recs_a_.push_back(PutRecord(8, {{10, "apple"}}));
    recs_b_.push_back(PutRecord(7, {{10, "boxed"}, {20, "7"}}));
    recs_b_.push_back(PutRecord(7, {{10, "plain"}}));  // no field 20
    folder_a_ = storetest::Put(FolderBytes(0x40000002, 0, recs_a_));
    folder_b_ = storetest::Put(FolderBytes(0x40000001, 0, recs_b_));
    ASSERT_NE(folder_a_, 0u);
    ASSERT_NE(folder_b_, 0u);
  }
  int32_t PutRecord(int32_t form, const std::vector<std::pair<int32_t, std::string>>& fields) {
    const uint32_t id = storetest::NextId();
    EXPECT_EQ(storetest::Put(RecordBytes(id, form, fields)), id);
    return static_cast<int32_t>(id);
  }
  std::string Both() const { return std::to_string(folder_a_) + " " + std::to_string(folder_b_) + " "; }

  // ffQuery with arrays of `capacity` places and guard places after them.
  struct Result {
    int32_t rc = 0, count = -1, flags = 0;
    std::vector<int32_t> ids, order;
  };
  Result Query(const std::string& text, int32_t distinct = 0, const char* sort = "0;0;0", int32_t capacity = 100) {
    Result r;
    std::vector<int32_t> ids(static_cast<size_t>(capacity) + 4, -7), order(static_cast<size_t>(capacity) + 4, -7);
    r.rc = ffQuery(text.c_str(), ids.data(), &r.count, &distinct, sort, order.data(), &capacity, &r.flags);
    for (size_t i = static_cast<size_t>(capacity); i < ids.size(); ++i) {
      EXPECT_EQ(ids[i], -7) << "written past the capacity";
      EXPECT_EQ(order[i], -7) << "written past the capacity";
    }
    r.ids.assign(ids.begin(), ids.begin() + std::max(r.count, 0));
    r.order.assign(order.begin(), order.begin() + std::max(r.count, 0));
    return r;
  }
  std::vector<int32_t> A(std::initializer_list<size_t> idx) const {
    std::vector<int32_t> v;
    for (size_t i : idx) v.push_back(recs_a_[i]);
    return v;
  }

  std::vector<int32_t> recs_a_, recs_b_;
  uint32_t folder_a_ = 0, folder_b_ = 0;
};

TEST_F(QueryTest, ConditionsOperatorsAndFolderLists) {
  const std::string a = std::to_string(folder_a_) + " ";
  auto cond = [](int32_t op, std::string right, int32_t numeric = 2, int32_t field = 10) {
    Cond c;
    c.left_field = field;
    c.op = op;
    c.right_text = std::move(right);
    c.numeric = numeric;
    return c;
  };
  struct Case {
    const char* what;
    std::string text;
    std::vector<int32_t> ids;
  };
  const std::vector<int32_t> all_a = A({0, 1, 2, 3, 4});
  std::vector<int32_t> all = all_a;
  all.insert(all.end(), recs_b_.begin(), recs_b_.end());
  const std::vector<Case> cases = {
      {"no groups: every record of the form, both folder formats", QueryText(Both(), 7, {}), all},
      {"an id without a trailing blank is skipped",
       QueryText(std::to_string(folder_a_) + " " + std::to_string(folder_b_), 7, {}), all_a},
      {"only the old-format folder", QueryText(std::to_string(folder_b_) + " ", 7, {}), recs_b_},
      {"another form", QueryText(a, 8, {}), {recs_a_[5]}},
      {"equal ignores case", QueryText(a, 7, {{0, {cond(3, "APPLE")}}}), A({0, 3})},
      {"not contains x, either case",
       QueryText(Both(), 7, {{0, {cond(-4, "X")}}}),
       {recs_a_[0], recs_a_[1], recs_a_[2], recs_a_[3], recs_a_[4], recs_b_[1]}},
      {"contains", QueryText(a, 7, {{0, {cond(4, "AN")}}}), A({1})},
      {"starts with", QueryText(a, 7, {{0, {cond(5, "ap")}}}), A({0, 3})},
      {"ends with", QueryText(a, 7, {{0, {cond(6, "RY")}}}), A({2})},
      {"an empty right text starts, ends and is contained in every text",
       QueryText(a, 7, {{0, {cond(4, ""), cond(5, ""), cond(6, "")}}}), all_a},
      {"greater than as text ignores case", QueryText(a, 7, {{0, {cond(1, "b")}}}), A({1, 2})},
      {"numeric equal reads 1,5 and 1.5 alike", QueryText(a, 7, {{0, {cond(3, "1.5", 1, 20)}}}), A({0, 1})},
      {"numeric with a comma literal", QueryText(a, 7, {{0, {cond(3, "1,5", 1, 20)}}}), A({0, 1})},
      {"numeric greater: 10 > 2 as numbers", QueryText(a, 7, {{0, {cond(1, "1,9", 1, 20)}}}), A({2, 3})},
      {"numeric less than 2", QueryText(a, 7, {{0, {cond(2, "2", 1, 20)}}}), A({0, 1, 4})},
      {"as texts 10 is less than 2", QueryText(a, 7, {{0, {cond(2, "2", 2, 20)}}}), A({0, 1, 3, 4})},
      // Texts compare as they are: the one-by-one road of the engine reads them so too,
      // and both roads must find the same records.
      {"as texts a comma and a point differ", QueryText(a, 7, {{0, {cond(3, "1.5", 2, 20)}}}), A({1})},
      {"a missing field reads as 0",
       QueryText(std::to_string(folder_b_) + " ", 7, {{0, {cond(3, "0", 1, 20)}}}),
       {recs_b_[1]}},
      {"any of a mode-1 group", QueryText(a, 7, {{1, {cond(3, "cherry"), cond(3, "banana")}}}), A({1, 2})},
      {"a sub-group",
       [&] {
         Cond sub;
         sub.sub_group = 1;
         return QueryText(a, 7, {{0, {cond(5, "a"), sub}}, {1, {cond(6, "e"), cond(6, "a")}}});
       }(),
       A({0, 3})},
      // Each group of the chain names the next twice: the last is met 2^59 times over
      // unless each group's result for a record is worked out once.
      {"a chain of sub-groups each named twice",
       [&] {
         std::vector<Group> chain;
         for (int32_t g = 0; g < 59; ++g) {
           Cond sub;
           sub.sub_group = g + 1;
           chain.push_back({g % 2, {sub, sub}});
         }
         chain.push_back({0, {cond(5, "a")}});
         return QueryText(a, 7, chain);
       }(),
       A({0, 3})},
      {"an unknown operator never holds, its negative always", QueryText(a, 7, {{0, {cond(-9, "")}}}), all_a},
      {"an unreadable folder id gives nothing", QueryText("999999 ", 7, {}), {}},
  };
  for (const Case& c : cases) {
    const Result r = Query(c.text);
    EXPECT_EQ(r.rc, 1) << c.what;
    EXPECT_EQ(r.ids, c.ids) << c.what;
  }
}

TEST_F(QueryTest, DistinctKeepsTheFirstOfEachTextAndCaseVariants) {
  const int32_t again = PutRecord(7, {{10, "apple"}});
  const int32_t empty_again = PutRecord(7, {{10, ""}});
  const uint32_t c = storetest::Put(FolderBytes(0x40000002, 0, {again, empty_again}));
  const Result r = Query(QueryText(std::to_string(folder_a_) + " " + std::to_string(c) + " ", 7, {}), 10);
  // "apple" twice: the first only; "Apple" differs in case and stays; the empty text
  // (seen once after two other values) is kept once.
  EXPECT_EQ(r.ids, A({0, 1, 2, 3, 4}));
  EXPECT_EQ(r.flags, 0);
}

TEST_F(QueryTest, DistinctComparesLongTextsInFull) {
  // Texts too long to keep among the seen values are compared by reading their first
  // record again: a difference in the last byte keeps the record, an equal text drops it.
  const std::string long_text(40'000, 'q');
  const int32_t r1 = PutRecord(7, {{10, long_text}});
  const int32_t r2 = PutRecord(7, {{10, long_text.substr(0, 39'999) + "r"}});
  const int32_t r3 = PutRecord(7, {{10, long_text}});
  const int32_t r4 = PutRecord(7, {{10, long_text.substr(0, 39'999) + "r"}});
  const uint32_t f = storetest::Put(FolderBytes(0x40000002, 0, {r1, r2, r3, r4}));
  const Result r = Query(QueryText(std::to_string(f) + " ", 7, {}), 10);
  EXPECT_EQ(r.ids, (std::vector<int32_t>{r1, r2}));
}

TEST_F(QueryTest, MoreMatchesThanPlacesStopAtTheCapacityWithTheTruncatedFlag) {
  for (int32_t cap : {0, 1, 3, 6}) {
    const Result r = Query(QueryText(Both(), 7, {}), 0, "0;0;0", cap);
    ASSERT_EQ(r.count, std::min(cap, 7)) << cap;
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.flags & FF_QUERY_TRUNCATED, FF_QUERY_TRUNCATED) << cap;
    std::vector<int32_t> expected(recs_a_.begin(), recs_a_.begin() + std::min<size_t>(static_cast<size_t>(cap), 5));
    if (cap == 6) expected.push_back(recs_b_[0]);
    EXPECT_EQ(r.ids, expected);
    std::vector<int32_t> identity(static_cast<size_t>(r.count));
    std::iota(identity.begin(), identity.end(), 0);
    EXPECT_EQ(r.order, identity);
  }
  const Result exact = Query(QueryText(Both(), 7, {}), 0, "0;0;0", 7);
  EXPECT_EQ(exact.count, 7);
  EXPECT_EQ(exact.flags, 0);
}

TEST_F(QueryTest, QueryWithSortGivesTheOrderOfTheIds) {
  const Result r = Query(QueryText(std::to_string(folder_a_) + " ", 7, {}), 0, "7;1;20;1;1;");
  ASSERT_EQ(r.count, 5);
  std::vector<int32_t> sorted;
  for (int32_t k : r.order) sorted.push_back(r.ids[static_cast<size_t>(k)]);
  // Field 20 descending as numbers: 10, 2, 1,5 / 1.5 (equal: the later one first), -3.
  EXPECT_EQ(sorted, A({3, 2, 1, 0, 4}));
}

TEST_F(QueryTest, RefusedTextsRunNothingAndSayWhy) {
  auto many_groups = [](int n) {
    std::vector<Group> g(static_cast<size_t>(n));
    return g;
  };
  Cond self;
  self.sub_group = 1;
  Cond missing;
  missing.sub_group = 5;
  Group big;
  big.conds.resize(101);
  struct Case {
    const char* what;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"longer than the work area", QueryText(Both(), 7, {}) + std::string(100'000, ' ')},
      {"101 groups", QueryText(Both(), 7, many_groups(101))},
      {"101 conditions", QueryText(Both(), 7, {big})},
      {"a group that contains itself", QueryText(Both(), 7, {{0, {Cond()}}, {0, {self}}})},
      {"a missing sub-group", QueryText(Both(), 7, {{0, {missing}}})},
  };
  for (const Case& c : cases) {
    const Result r = Query(c.text);
    EXPECT_EQ(r.rc, 0) << c.what;
    EXPECT_EQ(r.count, 0) << c.what;
    EXPECT_EQ(r.flags & FF_QUERY_BAD_TEXT, FF_QUERY_BAD_TEXT) << c.what;
  }
  EXPECT_EQ(Query(QueryText(Both(), 7, many_groups(100))).rc, 1);
}

TEST_F(QueryTest, FolderListsBeyondTheLimitAndDamagedFoldersAreReported) {
  std::string list;
  for (int i = 0; i < 1000; ++i) list += std::to_string(folder_a_) + " ";
  Result r = Query(QueryText(list, 7, {}), 0, "0;0;0", 6000);
  EXPECT_EQ(r.count, 5000);
  EXPECT_EQ(r.flags, 0);
  list += std::to_string(folder_b_) + " ";
  r = Query(QueryText(list, 7, {}), 0, "0;0;0", 6000);
  EXPECT_EQ(r.count, 5000);
  EXPECT_EQ(r.flags, FF_QUERY_FOLDERS_SKIPPED);

  std::vector<uint8_t> cut = FolderBytes(0x40000002, 0, recs_a_);
  cut.resize(cut.size() - 6);  // the last of its six record ids and half the one before are missing
  const uint32_t damaged = storetest::Put(cut);
  r = Query(QueryText(std::to_string(damaged) + " " + std::to_string(recs_a_[0]) + " ", 7, {}));
  EXPECT_EQ(r.ids, A({0, 1, 2, 3}));  // the whole ids only; the record is no folder
  EXPECT_EQ(r.flags, FF_QUERY_FOLDER_UNREADABLE);
}

TEST(FolderWalk, TypesCountsAndDamage) {
  using vaultrin::FolderRecordIds;
  using vaultrin::FolderWalk;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    FolderWalk walk;
    std::vector<int32_t> ids;
  };
  auto with = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    return b;
  };
  const std::vector<uint8_t> cur = FolderBytes(0x40000002, 9, {11, 12}, {40});
  const std::vector<uint8_t> old = FolderBytes(0x40000001, 9, {11, 12}, {40});
  const size_t props = cur.size() - old.size();  // the property string with its length
  const size_t counts = 4 + props + 4 + 13 + 4 + 10 + 4;
  const std::vector<Case> cases = {
      {"current format", cur, FolderWalk::kOk, {11, 12}},
      {"older format without property string", old, FolderWalk::kOk, {11, 12}},
      {"old type word on a new layout reads its string as counts", with(cur, 0, 0x40000001), FolderWalk::kDamaged, {}},
      {"no folder", with(cur, 0, 0x30000003), FolderWalk::kNotFolder, {}},
      {"too short", std::vector<uint8_t>(cur.begin(), cur.begin() + 3), FolderWalk::kNotFolder, {}},
      {"property string past the end", with(cur, 4, 0x7FFFFFFF), FolderWalk::kDamaged, {}},
      {"negative string length", with(cur, 4, 0xFFFFFFFF), FolderWalk::kDamaged, {}},
      {"negative record count", with(cur, counts, 0xFFFFFFFF), FolderWalk::kDamaged, {}},
      {"record count past the limit", with(cur, counts, 1'000'001), FolderWalk::kDamaged, {}},
      {"more record ids claimed than present", with(cur, counts, 5), FolderWalk::kDamaged, {11, 12}},
      // After the counts, the parent and sheet ids and one sub-folder id come the record ids.
      {"an entry marked as removed (high bit set) is no record", with(cur, counts + 20, 11u | 0x80000000u),
       FolderWalk::kOk, {12}},
      {"513 sub-folders", with(cur, counts + 4, 513), FolderWalk::kDamaged, {}},
      {"sub-folder ids past the end", with(cur, counts + 4, 400), FolderWalk::kDamaged, {}},
      {"cut in the fixed fields",
       std::vector<uint8_t>(cur.begin(), cur.begin() + static_cast<long>(counts) + 2),
       FolderWalk::kDamaged,
       {}},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> ids;
    EXPECT_EQ(FolderRecordIds(c.bytes.data(), c.bytes.size(), &ids), c.walk) << c.what;
    EXPECT_EQ(ids, c.ids) << c.what;
    // The head read from a first part only: a part that holds the whole head answers as the
    // whole element does, a shorter one says so (the folder is then read whole).
    size_t at = 0, records = 0;
    const FolderWalk whole = vaultrin::FolderHead(c.bytes.data(), c.bytes.size(), &at, &records);
    for (size_t have = 0; have <= c.bytes.size(); ++have) {
      size_t part_at = 0, part_records = 0;
      const FolderWalk part = vaultrin::FolderHead(c.bytes.data(), have, &part_at, &part_records);
      if (whole == FolderWalk::kOk && have >= at) {
        EXPECT_EQ(part, FolderWalk::kOk) << c.what << " " << have;
        EXPECT_EQ(part_at, at) << c.what;
        EXPECT_EQ(part_records, records) << c.what;
      } else if (part == FolderWalk::kOk) {
        ADD_FAILURE() << c.what << ": a part of " << have << " bytes gives a head the whole does not";
      }
    }
  }
}

TEST(RecordView, FieldTextsAndDamagedTables) {
  using vaultrin::RecordView;
  std::vector<uint8_t> b = RecordBytes(5, 7, {{3, "abc"}, {8, ""}, {9, std::string("x\0y", 3)}, {12, "last"}});
  RecordView r(b.data(), b.size());
  ASSERT_TRUE(r.valid());
  EXPECT_EQ(r.form_id(), 7);
  EXPECT_EQ(r.FieldText(3), "abc");
  EXPECT_EQ(r.FieldText(8), "");
  EXPECT_EQ(r.FieldText(9), "x");  // up to the zero byte
  EXPECT_EQ(r.FieldText(12), "last");
  EXPECT_EQ(r.FieldText(4), "");
  // Field count beyond the element: no field tables at all.
  std::vector<uint8_t> big = b;
  big[16] = 0xFF;
  big[17] = 0xFF;
  EXPECT_FALSE(RecordView(big.data(), big.size()).valid());
  EXPECT_EQ(RecordView(big.data(), big.size()).FieldText(3), "");
  // An end offset past the text area, and one below its predecessor: empty texts.
  std::vector<uint8_t> off = b;
  const size_t ends = 18 + 4 * 4;
  off[ends + 12] = 0xF0;     // field 12 ends far past the element
  off[ends + 4 * 2] = 0x01;  // field 9 ends before field 8
  RecordView d(off.data(), off.size());
  EXPECT_EQ(d.FieldText(12), "");
  EXPECT_EQ(d.FieldText(9), "");
  EXPECT_EQ(d.FieldText(3), "abc");
  EXPECT_FALSE(RecordView(b.data(), 17).valid());
}

TEST(StoreNumbers, LeadingNumbersWithEitherSeparator) {
  struct Case {
    const char* text;
    double value;
  };
  for (Case c : {Case{"12", 12}, Case{" \t-3.25xyz", -3.25}, Case{"+1,5", 1.5}, Case{"1.5", 1.5},
                 Case{"1,234.5", 1.234}, Case{"1e3", 1000}, Case{"0x10", 16}, Case{"-0x1p3", -8}, Case{"abc", 0},
                 Case{"", 0}, Case{",5", 0.5}, Case{"1e-99999", 0}}) {
    EXPECT_DOUBLE_EQ(vaultrin::ReadNumber(c.text), c.value) << c.text;
  }
  EXPECT_TRUE(std::isinf(vaultrin::ReadNumber("9e99999")));
  // Plain decimals take a quick road that must read every text as the general reading does,
  // bit for bit: prices, amounts with either separator, up to 15 digits and past them, with
  // what may follow a number in a text field.
  std::mt19937 rng(5);
  const char* const tails[] = {"", " ", "x", "e2", ".5", ",5", " EUR", "-", "%", "0", "\t"};
  for (int k = 0; k < 20000; ++k) {
    std::string text = (k % 7 == 0) ? " " : "";
    if (k % 5 == 0) text += (k % 2) ? "-" : "+";
    const int whole = static_cast<int>(rng() % 17), decimals = static_cast<int>(rng() % 9) - 1;
    for (int d = 0; d < whole; ++d) text += static_cast<char>('0' + rng() % 10);
    if (decimals >= 0) {
      text += (rng() % 2) ? '.' : ',';
      for (int d = 0; d < decimals; ++d) text += static_cast<char>('0' + rng() % 10);
    }
    text += tails[rng() % (sizeof tails / sizeof tails[0])];
    const double quick = vaultrin::ReadNumber(text), general = vaultrin::ReadNumberGeneral(text);
    EXPECT_EQ(std::memcmp(&quick, &general, sizeof quick), 0) << "'" << text << "' " << quick << " " << general;
  }
  EXPECT_EQ(vaultrin::ReadInteger(" -42abc"), -42);
  EXPECT_EQ(vaultrin::ReadInteger("99999999999"), 2147483647);
  EXPECT_EQ(vaultrin::ReadInteger("x1"), 0);
}

// The array insertion the sort is defined by, as a reference.
std::vector<int32_t> ReferenceInsertion(size_t n, const std::function<int(size_t, size_t)>& compare) {
  std::vector<int32_t> order;
  if (n == 0) return order;
  order.push_back(0);
  for (size_t i = 1; i < n; ++i) {
    size_t lo = 0, hi = i - 1, place = 0;
    for (;;) {
      const size_t mid = (lo + hi) / 2;
      const int c = compare(i, static_cast<size_t>(order[mid]));
      if (lo == hi) {
        place = c > 0 ? mid + 1 : mid;
        break;
      }
      if (c == 0) {
        place = mid;
        break;
      }
      if (c < 0)
        hi = std::max(lo, mid == 0 ? 0 : mid - 1);
      else
        hi = hi, lo = std::min(mid + 1, hi);
    }
    order.insert(order.begin() + static_cast<long>(place), static_cast<int32_t>(i));
  }
  return order;
}

TEST(SortOrder, BinaryInsertionMatchesTheArrayInsertionIncludingTies) {
  EXPECT_EQ(vaultrin::BinaryInsertionOrder(3, [](size_t, size_t) { return 0; }), (std::vector<int32_t>{2, 1, 0}));
  EXPECT_EQ(vaultrin::BinaryInsertionOrder(4, [](size_t, size_t) { return 0; }), (std::vector<int32_t>{2, 3, 1, 0}));
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    const size_t n = static_cast<size_t>(rng() % 300);
    std::vector<int> keys(n);
    for (int& k : keys) k = static_cast<int>(rng() % (round % 2 ? 4 : 1000));  // many ties, or few
    auto compare = [&](size_t a, size_t b) { return keys[a] < keys[b] ? -1 : (keys[a] > keys[b] ? 1 : 0); };
    ASSERT_EQ(vaultrin::BinaryInsertionOrder(n, compare), ReferenceInsertion(n, compare)) << round;
  }
}

TEST_F(QueryTest, SortRecordsByTextNumberAndDirection) {
  const int32_t b = PutRecord(7, {{10, "b"}, {20, "2"}});
  const int32_t a = PutRecord(7, {{10, "A"}, {20, "2"}});
  const int32_t c = PutRecord(7, {{10, "c"}, {20, "1,5"}});
  const std::vector<int32_t> ids = {b, a, c};
  struct Case {
    const char* sort;
    std::vector<int32_t> order;
    int32_t rc;
  };
  const std::vector<Case> cases = {
      {"0;0;0", {0, 1, 2}, 1},
      {"7;1;10;2;0;", {1, 0, 2}, 1},         // A, b, c
      {"7;1;10;2;1;", {2, 0, 1}, 1},         // c, b, A
      {"7;1;20;1;0;", {2, 1, 0}, 1},         // 1,5 then the two 2s (the later first)
      {"7;2;20;1;0;10;2;1;", {2, 0, 1}, 1},  // then b before A (descending text)
      {"7;1;99;2;0;", {2, 1, 0}, 1},         // a field none has: all equal
      {"7;11;", {0, 1, 2}, 0},               // more keys than the table holds
      {"7;1;10;", {0, 1, 2}, 0},             // the text ends inside a key
  };
  for (const Case& cs : cases) {
    std::vector<int32_t> order(3, -1);
    int32_t n = 3, flags = -1;
    EXPECT_EQ(ffSortRecs(cs.sort, ids.data(), &n, order.data(), &flags), cs.rc) << cs.sort;
    EXPECT_EQ(order, cs.order) << cs.sort;
    EXPECT_EQ(flags, cs.rc ? 0 : FF_SORT_NOT_DONE) << cs.sort;
  }
  const std::string long_text = "7;1;10;2;0;" + std::string(500, ';');
  std::vector<int32_t> order(3, -1);
  int32_t n = 3, flags = 0;
  EXPECT_EQ(ffSortRecs(long_text.c_str(), ids.data(), &n, order.data(), &flags), 0);
  EXPECT_EQ(flags, FF_SORT_NOT_DONE);
}

// The order as the sort text describes it, done the plain way: binary insertion into an
// array, moving the entries up.
std::vector<int32_t> PlainInsertionOrder(size_t n, const std::function<int(size_t, size_t)>& compare) {
  std::vector<int32_t> order;
  for (size_t i = 0; i < n; ++i) {
    size_t place = 0;
    if (i > 0) {
      size_t lo = 0, hi = i - 1;
      for (;;) {
        const size_t mid = (lo + hi) / 2;
        const int c = compare(i, static_cast<size_t>(order[mid]));
        if (lo == hi) {
          place = c > 0 ? mid + 1 : mid;
          break;
        }
        if (c == 0) {
          place = mid;
          break;
        }
        if (c < 0)
          hi = mid > lo ? mid - 1 : lo;
        else
          lo = mid + 1 < hi ? mid + 1 : hi;
      }
    }
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(place), static_cast<int32_t>(i));
  }
  return order;
}

// A sort text and the comparison of list places it stands for.
struct SortCase {
  const char* sort;
  std::function<int(size_t, size_t)> compare;
};

// Each sort of the records ids, done by the store, gives the order of the plain insertion.
void ExpectPlainInsertionOrders(const std::vector<int32_t>& ids, const std::vector<SortCase>& cases) {
  for (const SortCase& cs : cases) {
    std::vector<int32_t> order(ids.size(), -1);
    int32_t n = static_cast<int32_t>(ids.size()), flags = -1;
    ASSERT_EQ(ffSortRecs(cs.sort, ids.data(), &n, order.data(), &flags), 1) << cs.sort;
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(order, PlainInsertionOrder(ids.size(), cs.compare)) << cs.sort;
  }
}

TEST(StoreSortOrder, RankedInsertionPlacesEqualKeysAsBinaryInsertionDoes) {
  std::mt19937 rng(5);
  for (size_t n : {1u, 2u, 3u, 7u, 16u, 33u, 200u, 1000u}) {
    for (uint32_t ranks : {1u, 2u, 3u, 10u, 1000u}) {
      std::vector<uint32_t> rank(n);
      for (uint32_t& r : rank) r = static_cast<uint32_t>(rng() % ranks);
      // Ranks must be dense for the sort's use, as the sort gives them; gaps are allowed too.
      auto byRank = [&](size_t a, size_t b) { return rank[a] < rank[b] ? -1 : (rank[a] > rank[b] ? 1 : 0); };
      const std::vector<int32_t> want = PlainInsertionOrder(n, byRank);
      EXPECT_EQ(vaultrin::RankedInsertionOrder(rank), want) << n << " items, " << ranks << " ranks";
      EXPECT_EQ(vaultrin::BinaryInsertionOrder(n, byRank), want) << n << " items, " << ranks << " ranks";
    }
  }
}

TEST_F(QueryTest, SortOfEveryKindOfKeyMatchesThePlainInsertion) {
  // Field 10 a text, field 20 a number text with the number it stands for; "missing" is a
  // record without the field (empty text, number 0). Many ties, in text and in number.
  struct Row {
    const char* text;
    const char* number;
    double value;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Row> rows = {
      {"apple", "1,5", 1.5},  {"Apple", "1.5", 1.5},   {"APPLE", "  1.50", 1.5}, {"banana", "-3", -3},
      {"", "", 0},            {"missing", nullptr, 0}, {"b", "0x10", 16},        {"B", "1e3", 1000},
      {"ba", "abc", 0},       {"a", "inf", inf},       {"z", "-inf", -inf},      {"Zebra", "12 apples", 12},
      {"apple ", "-0", 0},    {"apple", "1,5", 1.5},   {"b", "2", 2},            {"", "2", 2},
      {"apples", "1.4999", 1.4999}, {"B", "0", 0},     {"APPLE", "1.5", 1.5},    {"ß", "3", 3},
      // Texts that agree in their first eight bytes and more, or end on either side of them.
      {"reservation-0002", "5", 5}, {"Reservation-0001", "5", 5}, {"reservations", "4", 4},
      {"reservatio", "4", 4},       {"abcdefgh", "1", 1},         {"abcdefg", "1", 1},
      {"abcdefghi", "2", 2},        {"ABCDEFGH", "2", 2},         {"reservation-0001", "6", 6},
  };
  std::vector<int32_t> ids;
  for (const Row& r : rows) {
    std::vector<std::pair<int32_t, std::string>> fields = {{10, std::string(r.text) == "missing" ? "" : r.text}};
    if (r.number) fields.push_back({20, r.number});
    if (std::string(r.text) == "missing") fields.erase(fields.begin());
    ids.push_back(PutRecord(7, fields));
  }
  auto lower = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  auto text = [&](size_t i) { return std::string(rows[i].text) == "missing" ? std::string() : lower(rows[i].text); };
  auto byText = [&](size_t a, size_t b) { return text(a) < text(b) ? -1 : (text(a) > text(b) ? 1 : 0); };
  auto byNumber = [&](size_t a, size_t b) {
    return rows[a].value > rows[b].value ? 1 : (rows[a].value < rows[b].value ? -1 : 0);
  };
  ExpectPlainInsertionOrders(ids, {
      {"7;1;10;2;0;", byText},
      {"7;1;10;2;1;", [&](size_t a, size_t b) { return -byText(a, b); }},
      {"7;1;20;1;0;", byNumber},
      {"7;1;20;1;1;", [&](size_t a, size_t b) { return -byNumber(a, b); }},
      {"7;2;20;1;0;10;2;1;", [&](size_t a, size_t b) { return byNumber(a, b) ? byNumber(a, b) : -byText(a, b); }},
      {"7;2;10;2;0;20;1;1;", [&](size_t a, size_t b) { return byText(a, b) ? byText(a, b) : -byNumber(a, b); }},
      {"7;1;99;2;0;", [](size_t, size_t) { return 0; }},
  });

  // A number that compares with nothing ("nan") still gives the insertion's own order.
  const std::vector<std::pair<std::string, double>> odd = {
      {"3", 3}, {"nan", NAN}, {"1", 1}, {"2", 2}, {"nan", NAN}, {"1", 1}, {"0", 0}};
  std::vector<int32_t> oddIds;
  for (const auto& [t, v] : odd) oddIds.push_back(PutRecord(7, {{20, t}}));
  auto byOdd = [&](size_t a, size_t b) {
    return odd[a].second > odd[b].second ? 1 : (odd[a].second < odd[b].second ? -1 : 0);
  };
  std::vector<int32_t> order(odd.size(), -1);
  int32_t n = static_cast<int32_t>(odd.size()), flags = -1;
  ASSERT_EQ(ffSortRecs("7;1;20;1;0;", oddIds.data(), &n, order.data(), &flags), 1);
  EXPECT_EQ(order, PlainInsertionOrder(odd.size(), byOdd));
}

// Many records, so that ties come in groups of every size (an empty field most records
// leave empty makes one of hundreds): texts that agree far beyond their first eight bytes,
// letters beyond ASCII in either case, records grown into pieces, and keys after the first.
TEST_F(QueryTest, SortOfManyRecordsWithLongSharedPrefixesAndLettersBeyondAsciiMatchesThePlainInsertion) {
  int32_t page = 1252;
  ffSetQueryCodePage(&page);
  const std::string longer = "reservation-" + std::string(290, 'x');
  // Windows-1252: \xEB e-diaeresis, \xC4/\xE4 A-diaeresis, \xC5/\xE5 A-ring, \xC9/\xE9
  // e-acute, \xD6/\xF6 O-diaeresis.
  const std::vector<std::string> words = {
      "",          "Zo\xEB",            "zo\xEB",           "\xC4ngel",           "\xE4ngel",         "\xC5sa",
      "\xE9mile",  "\xC9MILE",          "\xD6laf",          "zoe",                "ola",              "Zz",
      "abcdefgh",  "ABCDEFGH",          "abcdefg",          "abcdefgh\xE9",       "ABCDEFGH\xC9",     "abcdefghe",
      "reservatio", "reservation-0001", "Reservation-0001", "reservation-00010", "reservation-0002", longer + "a",
      longer + "B", longer,             longer + "b",       "\xE9milie",          "\xC9mile ",        "a"};
  const std::vector<std::string> numbers = {"", "1", "1.0", "-2", "10", "0,5", "1e1", "x"};
  std::mt19937 rng(17);
  constexpr size_t kRecords = 3000;
  std::vector<std::string> text(kRecords), number(kRecords);
  std::vector<int32_t> ids;
  vaultrin::testing::SetGrowthInPieces(true);
  for (size_t k = 0; k < kRecords; ++k) {
    text[k] = rng() % 4 == 0 ? std::string() : words[rng() % words.size()];
    number[k] = numbers[rng() % numbers.size()];
    const int32_t id = PutRecord(7, {{10, text[k].size() > 200 ? "short" : text[k]}, {20, number[k]}});
    if (text[k].size() > 200) {  // written short, then grown into a second piece
      ASSERT_TRUE(storetest::Update(static_cast<uint32_t>(id), RecordBytes(id, 7, {{10, text[k]}, {20, number[k]}})));
      ASSERT_GT(storetest::Slot(static_cast<uint32_t>(id)).next, 0u);
    }
    ids.push_back(id);
  }
  const platform::codepage::CaseTable& cases = platform::codepage::CaseTable::Get(1252);
  std::vector<std::string> folded(kRecords);
  for (size_t k = 0; k < kRecords; ++k)
    for (const char c : text[k]) folded[k] += static_cast<char>(cases.Lower(static_cast<unsigned char>(c)));
  auto byText = [&](size_t a, size_t b) { return folded[a].compare(folded[b]) < 0 ? -1 : (folded[a] == folded[b] ? 0 : 1); };
  auto value = [&](size_t k) { return vaultrin::ReadNumber(number[k]); };
  auto byNumber = [&](size_t a, size_t b) { return value(a) > value(b) ? 1 : (value(a) < value(b) ? -1 : 0); };
  ExpectPlainInsertionOrders(ids, {
      {"7;1;10;2;0;", byText},
      {"7;1;10;2;1;", [&](size_t a, size_t b) { return -byText(a, b); }},
      {"7;2;10;2;0;20;1;1;", [&](size_t a, size_t b) { return byText(a, b) ? byText(a, b) : -byNumber(a, b); }},
      {"7;2;20;1;0;10;2;1;", [&](size_t a, size_t b) { return byNumber(a, b) ? byNumber(a, b) : -byText(a, b); }},
      {"7;3;20;1;1;10;2;0;20;2;0;",
       [&](size_t a, size_t b) {
         if (const int c = -byNumber(a, b)) return c;
         if (const int c = byText(a, b)) return c;
         return number[a] < number[b] ? -1 : (number[a] == number[b] ? 0 : 1);
       }},
  });
}

// Enough records that the key heads are sorted a byte at a time through many levels, with
// runs of thousands of equal heads decided by what follows the eighth byte: texts sharing
// long beginnings and ending at every length around the eighth byte, more text beyond the
// heads than one block of the sort's tails holds (and one text longer than a block), and
// numbers of many values with ties among them, and names that many records share.
TEST_F(QueryTest, ASortOfThousandsOfSharedBeginningsAndLongTextsMatchesThePlainInsertion) {
  std::mt19937 rng(23);
  constexpr size_t kRecords = 12'000;
  const std::vector<std::string> stems = {"", "a", "Ab", "reserva", "RESERVAT", "reservati", "reservation-",
                                          "Reservation-00", "zz"};
  std::vector<std::string> text(kRecords), number(kRecords);
  std::vector<std::vector<uint8_t>> elements;
  for (size_t k = 0; k < kRecords; ++k) {
    std::string t = stems[rng() % stems.size()];
    switch (rng() % 4) {
      case 0: break;                                               // the stem alone: many ties
      case 1: t += std::to_string(rng() % 300); break;             // ends near the eighth byte
      case 2: t += std::string(100 + rng() % 300, "xyXY"[rng() % 4]) + std::to_string(rng() % 50); break;
      default: t += std::to_string(rng() % 100'000); break;
    }
    // Names many records share, alike in every letter but case: runs of one text.
    if (rng() % 8 == 0) t = rng() % 2 ? "Kalomi Anna" : (rng() % 2 ? "KALOMI ANNA" : "zuvotabe Greta");
    if (k == 4321) t = "reservation-" + std::string(size_t{1} << 20, 'q') + "1";  // longer than a block
    text[k] = t;
    number[k] = rng() % 5 == 0 ? std::to_string(rng() % 7)
                               : std::to_string(static_cast<int>(rng() % 2'000'000) - 1'000'000) + (rng() % 2 ? ".5" : "");
    elements.push_back(RecordBytes(0, 7, {{10, t}, {20, number[k]}}));
  }
  const std::vector<uint32_t> made = storetest::PutMany(elements, 4);
  ASSERT_EQ(made.size(), kRecords);
  std::vector<int32_t> ids(made.begin(), made.end());
  std::shuffle(ids.begin(), ids.end(), rng);  // not in file order
  std::vector<size_t> at(kRecords);  // ids[i] is record at[i]
  for (size_t i = 0; i < kRecords; ++i)
    at[i] = static_cast<size_t>(std::find(made.begin(), made.end(), static_cast<uint32_t>(ids[i])) - made.begin());
  std::vector<std::string> folded(kRecords);
  for (size_t i = 0; i < kRecords; ++i)
    for (const char c : text[at[i]]) folded[i] += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto byText = [&](size_t a, size_t b) { return folded[a] < folded[b] ? -1 : (folded[a] == folded[b] ? 0 : 1); };
  auto value = [&](size_t i) { return vaultrin::ReadNumber(number[at[i]]); };
  auto byNumber = [&](size_t a, size_t b) { return value(a) > value(b) ? 1 : (value(a) < value(b) ? -1 : 0); };
  ExpectPlainInsertionOrders(ids, {
      {"7;1;10;2;0;", byText},
      {"7;1;10;2;1;", [&](size_t a, size_t b) { return -byText(a, b); }},
      {"7;1;20;1;0;", byNumber},
      {"7;2;20;1;1;10;2;0;", [&](size_t a, size_t b) { return byNumber(a, b) ? -byNumber(a, b) : byText(a, b); }},
      {"7;2;10;2;1;20;1;0;", [&](size_t a, size_t b) { return byText(a, b) ? -byText(a, b) : byNumber(a, b); }},
  });
}

TEST_F(QueryTest, CaseFoldingFollowsTheCodePage) {
  // 0xC0/0xE0 are A/a with grave in 1252 and Cyrillic A/a in 1251; 0xA8/0xB8 fold only in 1251.
  const int32_t r1 = PutRecord(7, {{10, "\xA8"}});
  const uint32_t f = storetest::Put(FolderBytes(0x40000002, 0, {r1}));
  Cond c;
  c.right_text = "\xB8";
  const std::string text = QueryText(std::to_string(f) + " ", 7, {{0, {c}}});
  int32_t page = 1251;
  ffSetQueryCodePage(&page);
  EXPECT_EQ(Query(text).count, 1);
  page = 1252;
  ffSetQueryCodePage(&page);
  EXPECT_EQ(Query(text).count, 0);
}

TEST_F(QueryTest, RecordsAreReadAheadTogetherOnlyTheMatchesAreCachedAndAnUnreadableOneDoesNotMatch) {
  const uint32_t empty = storetest::Put(FolderBytes(0x40000002, 0, {}));
  qen::os::FaultInjectingFileSystem fs(qen::os::DefaultFileSystem());
  vaultrin::testing::SetFileSystem(&fs);
  Reopen();  // a fresh cache, reads counted from here
  const std::string a = QueryText(std::to_string(folder_a_) + " ", 7, {});
  int64_t before = fs.reads();
  EXPECT_EQ(Query(QueryText(std::to_string(empty) + " ", 7, {})).count, 0);
  const int64_t folder_reads = fs.reads() - before;
  EXPECT_GT(folder_reads, 0);

  // The six records in one read, not one read each; the five matches stay cached (the
  // caller reads them next), the record that does not match does not.
  before = fs.reads();
  EXPECT_EQ(Query(a).ids, A({0, 1, 2, 3, 4}));
  EXPECT_EQ(fs.reads() - before, folder_reads + 1);
  EXPECT_EQ(vaultrin::testing::CachedElements(), 5u);
  before = fs.reads();
  EXPECT_EQ(Query(a).ids, A({0, 1, 2, 3, 4}));
  EXPECT_EQ(fs.reads() - before, folder_reads + 1);  // the folder and the one that did not match

  // A failed read ahead loses nothing: each record is then read alone.
  Reopen();
  fs.FailRead(folder_reads + 1);
  before = fs.reads();
  Result r = Query(a);
  EXPECT_EQ(r.ids, A({0, 1, 2, 3, 4}));
  EXPECT_EQ(fs.reads() - before, folder_reads + 1 + 6);

  // Records that cannot be read do not match and are not reported one by one.
  Reopen();
  fs.FailRead(folder_reads + 1, /*sticky=*/true);
  r = Query(a);
  fs.Clear();
  EXPECT_TRUE(r.ids.empty());
  EXPECT_EQ(r.flags, 0);
}

// The matches are kept for the caller up to a few MB: a query matching more keeps some of
// them, and the others read again give the same types, the same order and the same bytes.
TEST_F(QueryTest, MatchesBeyondWhatTheCacheKeepsForTheCallerReadTheSameAgain) {
  constexpr size_t kRecords = 600;  // 20 KB each: 12 MB, two thirds of them matches
  std::vector<std::vector<uint8_t>> elements;
  for (size_t k = 0; k < kRecords; ++k)
    elements.push_back(RecordBytes(0, 7, {{10, k % 3 ? "hit" + std::to_string(kRecords - k) : "miss"},
                                          {30, std::string(20'000, static_cast<char>('a' + k % 26))}}));
  const std::vector<uint32_t> made = storetest::PutMany(elements, 4);
  ASSERT_EQ(made.size(), kRecords);
  const uint32_t folder = storetest::Put(FolderBytes(0x40000002, 0, std::vector<int32_t>(made.begin(), made.end())));
  std::vector<int32_t> expected;
  for (size_t k = 0; k < kRecords; ++k)
    if (k % 3) expected.push_back(static_cast<int32_t>(made[k]));
  Reopen();  // an empty cache
  Cond hit;
  hit.op = 5;  // begins with
  hit.right_text = "hit";
  const Result r = Query(QueryText(std::to_string(folder) + " ", 7, {{0, {hit}}}), 0, "7;1;10;2;0;",
                         static_cast<int32_t>(kRecords));
  ASSERT_EQ(r.ids, expected);
  // "hit400" down to "hit1" as texts: the order by field 10 is the order of those texts.
  std::vector<int32_t> want(expected.size());
  std::iota(want.begin(), want.end(), 0);
  std::sort(want.begin(), want.end(), [&](int32_t a, int32_t b) {
    return std::to_string(kRecords - static_cast<size_t>(a) / 2 * 3 - 1 - static_cast<size_t>(a) % 2) <
           std::to_string(kRecords - static_cast<size_t>(b) / 2 * 3 - 1 - static_cast<size_t>(b) % 2);
  });
  EXPECT_EQ(r.order, want);
  const size_t kept = vaultrin::testing::CachedElements();
  EXPECT_GT(kept, 0u);
  EXPECT_LE(kept * 20'000, size_t{4} << 20);  // at most 4 MB of the 8 MB matched
  std::vector<int32_t> types(r.ids.size(), -1);
  int32_t n = static_cast<int32_t>(r.ids.size());
  ASSERT_EQ(ffProGetElTypes(r.ids.data(), &n, types.data(), nullptr), 1);
  EXPECT_EQ(types, std::vector<int32_t>(r.ids.size(), 0x30000003));
  for (size_t i = 0; i < r.ids.size(); i += 37) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(storetest::Get(static_cast<uint32_t>(r.ids[i]), &bytes));
    std::vector<uint8_t> stored = elements[i / 2 * 3 + 1 + i % 2];
    std::memcpy(stored.data() + 4, &r.ids[i], 4);  // the id, as the store stamped it
    EXPECT_EQ(bytes, stored) << i;
  }
}

// The query gives the type word of each match from the bytes it read, the one the store
// gives when asked for it afterwards, for a record of one piece, one grown into two pieces
// and a listed element shaped like a record whose type word is another; told that the
// caller reads none of the matches, it keeps no copies of them, and otherwise it does.
TEST_F(QueryTest, TheTypesOfTheMatchesAreTheStoresAndACallerReadingNoneLeavesNoneCached) {
  vaultrin::testing::SetGrowthInPieces(true);
  std::vector<int32_t> list;
  for (int k = 0; k < 6; ++k) list.push_back(PutRecord(7, {{10, k % 2 ? "hit" : "miss"}}));
  const uint32_t grown = static_cast<uint32_t>(list[1]);
  ASSERT_TRUE(storetest::Update(grown, RecordBytes(grown, 7, {{10, "hit" + std::string(400, 'y')}})));
  ASSERT_GT(storetest::Slot(grown).next, 0u);
  std::vector<uint8_t> odd = RecordBytes(storetest::NextId(), 7, {{10, "hit"}});
  odd[0] = 0x77;  // a type word of no record
  const uint32_t other = storetest::Put(odd);
  ASSERT_NE(other, 0u);
  list.push_back(static_cast<int32_t>(other));
  const uint32_t folder = storetest::Put(FolderBytes(0x40000002, 0, list));
  const std::vector<int32_t> expected = {list[1], list[3], list[5], list[6]};
  Cond hit;
  hit.op = 5;  // begins with
  hit.right_text = "hit";
  const std::string text = QueryText(std::to_string(folder) + " ", 7, {{0, {hit}}});
  struct Case {
    const char* what;
    const int32_t* keep;
    bool cached;
  };
  const int32_t no = 0, yes = 1;
  for (const Case& c : {Case{"reads none", &no, false}, Case{"reads them", &yes, true}, Case{"not said", nullptr, true}}) {
    SCOPED_TRACE(c.what);
    Reopen();  // an empty cache
    const size_t before = vaultrin::testing::CachedElements();
    int32_t capacity = 10, count = -1, flags = -1, distinct = 0;
    std::vector<int32_t> ids(12, -7), order(12, -7), types(12, -7);
    ASSERT_EQ(ffQueryTyped(text.c_str(), ids.data(), &count, &distinct, "0;0;0", order.data(), &capacity, &flags,
                           types.data(), c.keep),
              1);
    ASSERT_EQ(count, 4);
    ids.resize(4);
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(types[4], -7) << "written past the matches";
    types.resize(4);
    EXPECT_EQ(types, (std::vector<int32_t>{0x30000003, 0x30000003, 0x30000003, 0x30000077}));
    EXPECT_EQ(vaultrin::testing::CachedElements() > before, c.cached);
    std::vector<int32_t> asked(4, -1);
    int32_t n = 4;
    ASSERT_EQ(ffProGetElTypes(ids.data(), &n, asked.data(), nullptr), 1);
    EXPECT_EQ(asked, types);
  }
}

// Removes the elements made[first], made[first + step], ... and notes them in *gone.
void RemoveEvery(const std::vector<uint32_t>& made, size_t first, size_t step, std::vector<bool>* gone) {
  for (size_t k = first; k < made.size(); k += step) {
    int32_t id = static_cast<int32_t>(made[k]);
    ASSERT_EQ(ffDeleteEl(&id), 1);
    (*gone)[k] = true;
  }
}

// The positions 0 ... n - 1 in an order of their own.
std::vector<size_t> Shuffled(size_t n, unsigned seed) {
  std::vector<size_t> v(n);
  std::iota(v.begin(), v.end(), size_t{0});
  std::mt19937 rng(seed);
  std::shuffle(v.begin(), v.end(), rng);
  return v;
}

// A walk over more records than one read-ahead window holds, in an order unlike the file's,
// with every way a record can be met: cached, of two pieces, listed twice, removed, and
// records of another form. Query and sort must see each as a plain read does.
TEST_F(QueryTest, AWalkOverManyWindowsSeesEveryRecordAsAPlainReadDoes) {
  constexpr size_t kRecords = 20000;
  std::vector<std::vector<uint8_t>> elements;
  std::vector<std::string> numbers(kRecords);
  for (size_t k = 0; k < kRecords; ++k) {
    numbers[k] = std::to_string((k * 7919) % 1000);
    elements.push_back(RecordBytes(0, k % 50 == 7 ? 8 : 7, {{10, "r" + std::to_string(k)}, {20, numbers[k]}}));
  }
  const std::vector<uint32_t> made = storetest::PutMany(elements, 4);
  ASSERT_EQ(made.size(), kRecords);
  auto form = [](size_t k) { return k % 50 == 7 ? 8 : 7; };
  std::vector<bool> gone(kRecords, false);
  vaultrin::testing::SetGrowthInPieces(true);  // chains, as older builds grew elements
  for (size_t k = 0; k < kRecords; k += 997) {  // grown into a second piece, with a new number
    numbers[k] = "5";
    ASSERT_TRUE(storetest::Update(made[k], RecordBytes(made[k], form(k), {{10, std::string(300, 'x')}, {20, "5"}})));
    ASSERT_GT(storetest::Slot(made[k]).next, 0u);
  }
  std::vector<uint8_t> bytes;
  for (size_t k = 3; k < kRecords; k += 101) ASSERT_TRUE(storetest::Get(made[k], &bytes));  // now cached
  ASSERT_NO_FATAL_FAILURE(RemoveEvery(made, 11, 1009, &gone));
  std::vector<size_t> listed = Shuffled(kRecords, 5);
  listed.insert(listed.begin() + 9000, listed[12]);  // listed twice, in different windows
  std::vector<int32_t> ids;
  for (size_t k : listed) ids.push_back(static_cast<int32_t>(made[k]));
  const uint32_t folder = storetest::Put(FolderBytes(0x40000002, 0, ids));
  ASSERT_NE(folder, 0u);

  Cond below;
  below.left_field = 20;
  below.op = 2;
  below.numeric = 1;
  below.right_text = "100";
  std::vector<int32_t> expected;
  for (size_t k : listed)
    if (!gone[k] && form(k) == 7 && std::stoi(numbers[k]) < 100) expected.push_back(static_cast<int32_t>(made[k]));
  ASSERT_GT(expected.size(), 1000u);
  const Result r = Query(QueryText(std::to_string(folder) + " ", 7, {{0, {below}}}), 0, "0;0;0", 30000);
  EXPECT_EQ(r.flags, 0);
  EXPECT_EQ(r.ids, expected);

  // The sort over every listed id: a removed record has no number (0).
  auto value = [&](size_t i) {
    const size_t k = listed[i];
    return gone[k] ? 0.0 : std::stod(numbers[k]);
  };
  auto byValue = [&](size_t a, size_t b) { return value(a) > value(b) ? 1 : (value(a) < value(b) ? -1 : 0); };
  std::vector<int32_t> order(ids.size(), -1);
  int32_t n = static_cast<int32_t>(ids.size()), flags = -1;
  ASSERT_EQ(ffSortRecs("7;1;20;1;0;", ids.data(), &n, order.data(), &flags), 1);
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(order, PlainInsertionOrder(ids.size(), byValue));
}

// A list longer than the walk takes at a time, with entries marked removed on both sides
// of each part's edge: every listed record is met once per entry, in list order, and the
// capacity cuts the walk wherever it falls.
TEST_F(QueryTest, AListLongerThanOnePartOfTheWalkIsMetEntryByEntry) {
  std::vector<int32_t> records;
  // Nine records, so that the last entry of the first part (65,535) lists a match.
  for (int k = 0; k < 9; ++k) records.push_back(PutRecord(7, {{10, k % 3 == 0 ? "hit" : "miss"}}));
  constexpr size_t kEntries = 140'000;  // more than two parts of 65,536
  std::vector<int32_t> list;
  std::vector<int32_t> expected;
  for (size_t i = 0; i < kEntries; ++i) {
    const int32_t id = records[i % records.size()];
    const bool removed = i % 65'536 == 2 || i % 65'536 == 65'532 || i % 1000 == 999;
    list.push_back(removed ? static_cast<int32_t>(static_cast<uint32_t>(id) | 0x80000000u) : id);
    if (!removed && (i % records.size()) % 3 == 0) expected.push_back(id);
  }
  const uint32_t folder = storetest::Put(FolderBytes(0x40000002, 0, list));
  ASSERT_NE(folder, 0u);
  Cond hit;
  hit.right_text = "hit";
  const std::string text = QueryText(std::to_string(folder) + " ", 7, {{0, {hit}}});
  Result r = Query(text, 0, "0;0;0", static_cast<int32_t>(expected.size()));
  EXPECT_EQ(r.flags, 0);
  EXPECT_EQ(r.ids, expected);
  // Cut just past the first part's edge.
  const size_t cut = static_cast<size_t>(std::count_if(list.begin(), list.begin() + 65'540, [&](int32_t id) {
    return id >= 0 && (std::find(records.begin(), records.end(), id) - records.begin()) % 3 == 0;
  }));
  r = Query(text, 0, "0;0;0", static_cast<int32_t>(cut));
  EXPECT_EQ(r.flags, FF_QUERY_TRUNCATED);
  EXPECT_EQ(r.ids, std::vector<int32_t>(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(cut)));
}

// A large file whose layout table is read when needed: a query reads the slots of the
// records it walks without keeping them (the records listed in the order they were made),
// or through the table (a list whose windows span more of it), and finds the same records
// as over a table read whole, with records in two pieces, removed ones (empty slots) and
// entries marked removed among them, and so does a sort of the records. The matches the
// query keeps in the cache then give their types without any part of the table.
TEST_F(QueryTest, AQueryOverATableReadWhenNeededFindsTheSameAndKeepsNoneOfItsSlots) {
  constexpr size_t kRecords = 70'000;  // more slots than a window's ids span when shuffled
  std::vector<std::vector<uint8_t>> elements;
  for (size_t k = 0; k < kRecords; ++k)
    elements.push_back(RecordBytes(0, k % 41 == 3 ? 8 : 7, {{10, k % 3 == 0 ? "hit" : "miss"}}));
  const std::vector<uint32_t> made = storetest::PutMany(elements, 4);
  ASSERT_EQ(made.size(), kRecords);
  vaultrin::testing::SetGrowthInPieces(true);
  for (size_t k = 5; k < kRecords; k += 1999) {  // in two pieces, still a hit
    ASSERT_TRUE(storetest::Update(made[k], RecordBytes(made[k], 7, {{10, "hit" + std::string(300, 'x')}})));
    ASSERT_GT(storetest::Slot(made[k]).next, 0u);
  }
  std::vector<bool> gone(kRecords, false);
  ASSERT_NO_FATAL_FAILURE(RemoveEvery(made, 9, 3001, &gone));
  struct Listing {
    const char* name;
    std::vector<size_t> order;
    size_t most_pages;  // table parts the query may leave in memory
  };
  std::vector<size_t> made_order(kRecords);
  std::iota(made_order.begin(), made_order.end(), size_t{0});
  constexpr size_t kPage = vaultrin::SlotTable::kPageSlots;
  const size_t table_pages = (storetest::SlotCount() + kPage - 1) / kPage;  // the whole table
  const Listing listings[] = {
      // the parts around the second pieces, at the end (18,432 slots)
      {"in the order made", made_order, 18 * 1024 / kPage},
      {"shuffled", Shuffled(kRecords, 11), table_pages},
  };
  Cond hit;
  hit.op = 5;  // begins with
  hit.right_text = "hit";
  for (const Listing& l : listings) {
    SCOPED_TRACE(l.name);
    std::vector<int32_t> list, expected, present;  // present: the records still there, to sort
    for (size_t i = 0; i < l.order.size(); ++i) {
      const size_t k = l.order[i];
      const bool marked = i % 5000 == 17;
      list.push_back(marked ? static_cast<int32_t>(made[k] | 0x80000000u) : static_cast<int32_t>(made[k]));
      if (!gone[k]) present.push_back(static_cast<int32_t>(made[k]));
      const bool grown = k >= 5 && (k - 5) % 1999 == 0;
      if (!marked && !gone[k] && (grown || (k % 41 != 3 && k % 3 == 0)))
        expected.push_back(static_cast<int32_t>(made[k]));
    }
    const uint32_t folder = storetest::Put(FolderBytes(0x40000002, 0, list));
    ASSERT_NE(folder, 0u);
    const std::string text = QueryText(std::to_string(folder) + " ", 7, {{0, {hit}}});
    std::vector<int32_t> sorted;  // the order by field 10, over the table read whole
    for (const uint32_t eager : {0u, 1u}) {
      SCOPED_TRACE(eager ? "table read when needed" : "table read whole");
      vaultrin::testing::SetEagerSlots(eager);
      Reopen();
      const size_t before = vaultrin::testing::SlotPagesLoaded();
      std::vector<int32_t> order(present.size(), -1);
      int32_t n = static_cast<int32_t>(present.size()), flags = -1;
      ASSERT_EQ(ffSortRecs("7;1;10;2;0;", present.data(), &n, order.data(), &flags), 1);
      if (eager == 0) sorted = order;
      EXPECT_EQ(order, sorted);
      const Result r = Query(text, 0, "0;0;0", static_cast<int32_t>(kRecords));
      EXPECT_EQ(r.flags, 0);
      ASSERT_EQ(r.ids, expected);
      if (eager == 0) continue;
      EXPECT_LE(vaultrin::testing::SlotPagesLoaded() - before, l.most_pages);
      const size_t after = vaultrin::testing::SlotPagesLoaded();
      std::vector<int32_t> types(r.ids.size(), -1), results(r.ids.size(), -1);
      n = static_cast<int32_t>(r.ids.size());
      ASSERT_EQ(ffProGetElTypes(r.ids.data(), &n, types.data(), results.data()), 1);
      EXPECT_EQ(types, std::vector<int32_t>(r.ids.size(), 0x30000003));
      EXPECT_EQ(results, std::vector<int32_t>(r.ids.size(), 1));
      EXPECT_EQ(vaultrin::testing::SlotPagesLoaded(), after);
    }
  }
}

// A large folder is read a part of its list at a time, and finds what a folder read whole
// finds: of one piece, of either format, with a head too long for the first part, in two
// pieces, with fewer entries than its count (reported), and with a part of its list that
// cannot be read (the folder reported).
TEST_F(QueryTest, ALargeFolderReadInPartsFindsWhatAWholeReadFinds) {
  std::vector<int32_t> records;
  for (int k = 0; k < 9; ++k) records.push_back(PutRecord(7, {{10, k % 3 == 0 ? "hit" : "miss"}}));
  constexpr size_t kEntries = 140'000;  // 560 KB of list: more than two parts
  std::vector<int32_t> list;
  for (size_t i = 0; i < kEntries; ++i) list.push_back(records[(i * 5) % records.size()]);
  const auto hits = [&](size_t entries) {
    std::vector<int32_t> v;
    for (size_t i = 0; i < entries; ++i)
      if (((i * 5) % records.size()) % 3 == 0) v.push_back(list[i]);
    return v;
  };
  std::vector<uint8_t> cut_short = FolderBytes(0x40000002, 0, list);
  cut_short.resize(cut_short.size() - 4 * 10);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t entries;  // whole entries walked
    int32_t flags;
    bool two_pieces = false;
    int64_t fail_read = 0;  // the nth read of the query fails (0: none)
  };
  std::vector<Case> cases;
  cases.push_back({"one piece", FolderBytes(0x40000002, 0, list), kEntries, 0});
  cases.push_back({"the older format", FolderBytes(0x40000001, 0, list), kEntries, 0});
  cases.push_back({"a head longer than the first part", FolderBytes(0x40000002, 0, list, {3, 4}, std::string(70'000, 'p')),
                   kEntries, 0});
  cases.push_back({"two pieces", FolderBytes(0x40000002, 0, list), kEntries, 0, true});
  cases.push_back({"fewer entries than its count", cut_short, kEntries - 10, FF_QUERY_FOLDER_UNREADABLE});
  // The query's first read takes the folder's head, its second the first part of the list
  // (read whole, the folder would be found whole and its records read one by one).
  cases.push_back({"a part of its list unreadable", FolderBytes(0x40000002, 0, list), 0, FF_QUERY_FOLDER_UNREADABLE,
                   false, 2});
  Cond hit;
  hit.right_text = "hit";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t folder = 0;
    if (c.two_pieces) {
      folder = storetest::Put(FolderBytes(0x40000002, 0, {}));
      vaultrin::testing::SetGrowthInPieces(true);
      ASSERT_TRUE(storetest::Update(folder, c.bytes));
      vaultrin::testing::SetGrowthInPieces(false);
      ASSERT_GT(storetest::Slot(folder).next, 0u);
    } else {
      folder = storetest::Put(c.bytes);
    }
    ASSERT_NE(folder, 0u);
    qen::os::FaultInjectingFileSystem fs(qen::os::DefaultFileSystem());
    vaultrin::testing::SetFileSystem(&fs);
    Reopen();
    if (c.fail_read) fs.FailRead(c.fail_read);
    const Result r = Query(QueryText(std::to_string(folder) + " ", 7, {{0, {hit}}}), 0, "0;0;0", 100'000);
    fs.Clear();
    EXPECT_EQ(r.flags, c.flags);
    EXPECT_EQ(r.ids, hits(c.entries));
    vaultrin::testing::SetFileSystem(nullptr);
    Reopen();
  }
}

TEST_F(QueryTest, TheDiagnosticLogTracesTheLocalQuery) {
  const std::string log = (dir_ / "q.log").string();
  ASSERT_EQ(ffLogCreate(log.c_str()), 1);
  Query(QueryText(std::to_string(folder_a_) + " ", 7, {}));
  ffLogClose();
  const std::vector<uint8_t> bytes = storetest::ReadFile(log);
  const std::string text(bytes.begin(), bytes.end());
  const std::string id = std::to_string(folder_a_);
  for (const std::string& line :
       {std::string("ffQuery - loc\r\n"), std::string("Query\r\n"), "Root i=" + id + "\r\n",
        "Root i=" + id + " -ok\r\n", std::string("Checking Roots...\r\n"), "Checking Root " + id + "\r\n",
        std::string("RecN=6\r\n"), std::string("Found Val=`7` at pos=")})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

// A share client's query that answers more than the caller's places, or a broken order.
vaultrin::QueryOutcome GreedyRemote(std::string_view, int32_t, std::string_view, size_t capacity) {
  vaultrin::QueryOutcome out;
  out.ids.assign(capacity + 50, 4);
  out.order.assign(capacity + 50, 0);
  return out;
}

bool BrokenRemoteSort(std::string_view, const int32_t*, size_t count, std::vector<int32_t>* order) {
  order->assign(count, 1);  // not a permutation
  return true;
}

TEST_F(QueryTest, ARemoteAnswerIsClampedToTheCallersPlaces) {
  vaultrin::RemoteQueryCalls calls;
  calls.query = &GreedyRemote;
  vaultrin::SetRemoteQueryCalls(&calls);
  const Result r = Query(QueryText(Both(), 7, {}), 0, "0;0;0", 10);
  vaultrin::SetRemoteQueryCalls(nullptr);
  EXPECT_EQ(r.count, 10);
  EXPECT_EQ(r.flags & FF_QUERY_TRUNCATED, FF_QUERY_TRUNCATED);
  std::vector<int32_t> identity(10);
  std::iota(identity.begin(), identity.end(), 0);
  EXPECT_EQ(r.order, identity);  // the broken order is replaced

  calls = {};
  calls.sort = &BrokenRemoteSort;
  vaultrin::SetRemoteQueryCalls(&calls);
  const int32_t ids[3] = {5, 6, 7}, n = 3;
  int32_t order[3] = {-1, -1, -1}, flags = 0;
  EXPECT_EQ(ffSortRecs("7;1;10;2;0;", ids, &n, order, &flags), 0);
  vaultrin::SetRemoteQueryCalls(nullptr);
  EXPECT_EQ(std::vector<int32_t>(order, order + 3), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(flags, FF_SORT_NOT_DONE);
}

}  // namespace query_test
