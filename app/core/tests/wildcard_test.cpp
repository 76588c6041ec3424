/*
 * Checks that a mask must cover the whole text: ? stands for exactly one character, * for none or
 * more, and case counts. Beyond these rules it fixes two limits, the length one star may cover and
 * the number of segments in a mask; exceeding either gives a plain false.
 */
#include "app/core/wildcard.h"

#include <gtest/gtest.h>

#include <string>

namespace qen {
namespace wildcard_test {

TEST(WildcardTest, Masks) {
  const struct {
    const char* text;
    const char* pattern;
    bool match;
  } cases[] = {
      {"notes.txt", "*.txt", true},  {"a.txt", "*.txt", true},     {".txt", "*.txt", true},
      {"notes.txt2", "*.txt", false}, {"notes.doc", "*.txt", false}, {"x", "?", true},
      {"xy", "?", false},            {"", "?", false},             {"", "*", true},
      {"anything", "*", true},       {"a", "a*", true},            {"abc", "a*", true},
      {"ba", "a*", false},           {"README", "readme", false},  {"a*b", "a*b", true},
      {"a?", "a?", true},            {"abc", "", false},           {"", "", true},
      {"abcabc", "*bc", true},       {"abXbc", "a??bc", true},     {"abbc", "a??bc", false},
      {"aXbYc", "a*b*c", true},      {"aXbY", "a*b*c", false},     {"abab", "*ab", true},
      {"ab", "a?*", true},           {"a", "a?*", false},          {"", "?*", false},
      {"report-2024.qen", "report-????.qen", true},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchWildcard(c.text, c.pattern), c.match) << c.text << " ~ " << c.pattern;
}

TEST(WildcardTest, StarRunIsBounded) {
  // Exactly 32000 characters lie between a and b, the most one star may cover; the inserted x
  // makes 32001.
  std::string text = "a" + std::string(32000, 'x') + "b";
  EXPECT_TRUE(MatchWildcard(text, "a*b"));
  text.insert(1, "x");
  EXPECT_FALSE(MatchWildcard(text, "a*b"));
  EXPECT_TRUE(MatchWildcard(std::string(32000, 'x'), "*"));
  EXPECT_FALSE(MatchWildcard(std::string(32001, 'x'), "*"));
}

TEST(WildcardTest, SegmentTableNeverOverflows) {
  std::string pattern;
  // Each round adds a literal and a star, so 64 rounds give 128 segments.
  for (int i = 0; i < 64; ++i) pattern += "a*";
  pattern += "a";  // 129 segments
  std::string text(200, 'a');
  EXPECT_TRUE(MatchWildcard(text, pattern));
  EXPECT_FALSE(MatchWildcard(text, pattern + "*"));  // 130 segments: refused, not overrun
  // Many stars over a long text that almost matches must still end quickly.
  // (Tried naively, these masks take exponential time.)
  std::string hard;
  for (int i = 0; i < 40; ++i) hard += "*a";
  // The two texts differ in their last character alone: b makes every way of sharing out the a's
  // fail, while c lets the final segment match.
  EXPECT_FALSE(MatchWildcard(std::string(400, 'a') + "b", hard + "*c"));
  EXPECT_TRUE(MatchWildcard(std::string(400, 'a') + "c", hard + "*c"));
}

}  // namespace
}  // namespace qen
