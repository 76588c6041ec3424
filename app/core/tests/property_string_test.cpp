#include "app/core/property_string.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

#include "platform/dialogs/dialogs.h"

namespace qen {
namespace property_string_test {

std::string P(std::initializer_list<const char*> parts) {
  std::string out;
  bool first = true;
  for (const char* p : parts) {
    if (!first) out += kPropSep;
    out += p;
    first = false;
  }
  return out;
}

TEST(PropertyStringTest, SetAppendsAndReplaces) {
  std::string t;
  ParSet(t, "a", "1");
  EXPECT_EQ(t, P({"a", "1"}));
  ParSet(t, "b", "2");
  EXPECT_EQ(t, P({"a", "1", "b", "2"}));
  ParSet(t, "a", "x");
  EXPECT_EQ(t, P({"a", "x", "b", "2"}));
  ParSet(t, "b", "");
  EXPECT_EQ(t, P({"a", "x", "b", ""}));
}

// The text after a set is exactly its pairs, separated once: a value replaced in its place,
// a new pair added at the end (after a last part that has no value too), whatever the
// lengths on the way, as a text built pair by pair grows past the room it had.
TEST(PropertyStringTest, SetWritesExactlyTheTextOfItsPairs) {
  const std::string longValue(300, 'v');
  const struct {
    std::string before;
    const char* name;
    std::string value;
    std::string after;
  } cases[] = {
      {"", "a", "1", P({"a", "1"})},
      {"", "a", "", P({"a", ""})},
      {P({"a", "1"}), "b", "", P({"a", "1", "b", ""})},
      {P({"a", "1", "b", ""}), "b", longValue, P({"a", "1", "b", longValue.c_str()})},
      {P({"a", "1", "b", longValue.c_str()}), "b", "2", P({"a", "1", "b", "2"})},
      {P({"a", "1", "b", "2"}), "a", "", P({"a", "", "b", "2"})},
      {"odd", "a", "1", P({"odd", "a", "1"})},
      {P({"a", "1", "odd"}), "odd", "2", P({"a", "1", "odd", "odd", "2"})},
      {P({"a", "b", "b", "c"}), "b", "x", P({"a", "b", "b", "x"})},
      {P({"ä", "ö"}), "東京", "✓ Zoë", P({"ä", "ö", "東京", "✓ Zoë"})},
      {std::string(15, 'n'), "a", "", std::string(15, 'n') + kPropSep + "a" + kPropSep},
  };
  for (const auto& c : cases) {
    std::string t = c.before;
    EXPECT_TRUE(ParSet(t, c.name, c.value));
    EXPECT_EQ(t, c.after) << c.name;
  }
  // Pairs of every length up to far past the text's first room, appended one by one to one
  // text, and to a text that was given a large room first.
  std::mt19937 rng(7);
  for (size_t room : {size_t{0}, size_t{4000}}) {
    std::string t, expected;
    t.reserve(room);
    for (int i = 0; i < 400; ++i) {
      const std::string name = "el" + std::to_string(i);
      const std::string value(rng() % 90, static_cast<char>('A' + i % 26));
      ASSERT_TRUE(ParSet(t, name, value));
      expected += (i == 0 ? "" : std::string(1, kPropSep)) + name + kPropSep + value;
      ASSERT_EQ(t, expected) << i;
    }
  }
}

TEST(PropertyStringTest, GetMatchesOnlyNamePositions) {
  const struct {
    std::string text;
    const char* name;
    const char* value;
    bool found;
  } cases[] = {
      {P({"a", "b", "b", "c"}), "b", "c", true},
      {P({"a", "1"}), "z", "", false},
      {P({"A", "1"}), "a", "", false},
      {P({"a", "1", "b", ""}), "b", "", true},
      {P({"a", "1", "b", "last"}), "b", "last", true},
      {P({"a", "1", "odd"}), "odd", "", false},
      {"", "a", "", false},
      {P({"a", "1"}), "", "", false},
      {P({"", "v"}), "", "", false},
      {P({"ab", "1", "b", "2"}), "b", "2", true},
  };
  for (const auto& c : cases) {
    ParResetCache();
    EXPECT_EQ(ParGet(c.text, c.name), c.value) << c.name;
    EXPECT_EQ(ParFound, c.found) << c.name;
    // The cached answer is the same, found flag included.
    EXPECT_EQ(ParGet(c.text, c.name), c.value) << c.name;
    EXPECT_EQ(ParFound, c.found) << c.name;
  }
}

TEST(PropertyStringTest, CacheFollowsTextChanges) {
  std::string t = P({"a", "1"});
  EXPECT_EQ(ParGet(t, "a"), "1");
  ParSet(t, "a", "2");
  EXPECT_EQ(ParGet(t, "a"), "2");
}

// The answers follow the text itself, not where it lies: a text changed in place (same
// memory, same length), one freed and another made where it was, and two texts asked in
// turn under the same name each give their own value. A cache keyed on the text's place, or
// one that kept an answer across texts, answers here for the text before.
TEST(PropertyStringTest, AnswersFollowTheTextThroughChangesInPlaceAndTextsInTurn) {
  std::string t = P({"a", "1", "b", "2"});
  const char* const where = t.data();
  EXPECT_EQ(ParGet(t, "b"), "2");
  t[t.size() - 1] = '3';  // the same memory, the same length
  ASSERT_EQ(t.data(), where);
  EXPECT_EQ(ParGet(t, "b"), "3");
  t.replace(0, 1, "c");  // the name gone from its place: not found, though asked just before
  EXPECT_EQ(ParGet(t, "a"), "");
  EXPECT_FALSE(ParFound);
  EXPECT_EQ(ParGet(std::string_view(t.data(), 5), "c"), "1");
  EXPECT_TRUE(ParFound);
  // A text let go and another of the same length made: often in the very same memory.
  for (int i = 0; i < 20; ++i) {
    auto held = std::make_unique<std::string>(P({"n", i % 2 ? "odd" : "even"}));
    EXPECT_EQ(ParGet(*held, "n"), i % 2 ? "odd" : "even") << i;
  }
  // A record's defaults: two texts asked in turn, the same names and names of their own.
  const std::string element = P({"ttype", "3", "initdatetime", "0"});
  const std::string values = P({"el1", "QQ==", "ttype", "9"});
  const struct {
    const std::string* text;
    const char* name;
    const char* value;
    bool found;
  } turns[] = {{&element, "ttype", "3", true},  {&values, "ttype", "9", true},   {&element, "ttype", "3", true},
               {&values, "el1", "QQ==", true},  {&element, "el1", "", false},    {&values, "initdatetime", "", false},
               {&element, "initdatetime", "0", true}, {&element, "initdatetime", "0", true}, {&values, "el1", "QQ==", true}};
  for (const auto& turn : turns) {
    EXPECT_EQ(ParGet(*turn.text, turn.name), turn.value) << turn.name;
    EXPECT_EQ(ParFound, turn.found) << turn.name;
  }
}

TEST(PropertyStringTest, GetNumReadsAnySeparatorAndRoundsHalfEven) {
  std::string t = P({"p", "2,5", "q", "3.5", "r", "abc", "s", "1e10", "t", "-7"});
  EXPECT_EQ(ParGetNum(t, "p"), 2);
  EXPECT_EQ(ParGetNum(t, "q"), 4);
  EXPECT_EQ(ParGetNum(t, "r"), 0);
  EXPECT_EQ(ParGetNum(t, "missing"), 0);
  EXPECT_EQ(ParGetNum(P({"s", "99999999999"}), "s"), 0);
  EXPECT_EQ(ParGetNum(t, "t"), -7);
}

TEST(PropertyStringTest, SeparatorInNameOrValueIsRefusedWithMessage) {
  platform::dialogs::ScriptedAnswers script;
  script.Add(platform::dialogs::Answer::Press(1)).Add(platform::dialogs::Answer::Press(1));
  std::string t = P({"a", "1"});
  EXPECT_FALSE(ParSet(t, "b", "x\x07y"));
  EXPECT_FALSE(ParSet(t, "b\x07", "v"));
  EXPECT_EQ(t, P({"a", "1"}));
  ASSERT_EQ(script.Log().size(), 2u);
  EXPECT_EQ(script.Log()[0].text, QStringLiteral("12ParSet error - chr(7) in string: b x\ay"));
}

TEST(PropertyStringTest, RoundTripOfManyKeys) {
  std::mt19937 rng(3);
  std::map<std::string, std::string> model;
  std::string t;
  for (int i = 0; i < 3000; ++i) {
    std::string name = "k" + std::to_string(rng() % 400);
    // Values that look like names must never be taken for them.
    std::string value = rng() % 5 == 0 ? "" : (rng() % 2 ? "k" : "v") + std::to_string(rng() % 400);
    ASSERT_TRUE(ParSet(t, name, value));
    model[name] = value;
  }
  for (const auto& [name, value] : model) {
    EXPECT_EQ(ParGet(t, name), value);
    EXPECT_TRUE(ParFound);
  }
  EXPECT_EQ(ParGet(t, "k400"), "");
  EXPECT_FALSE(ParFound);
}

}  // namespace
}  // namespace qen
