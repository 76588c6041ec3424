// Property string, setting texts and number texts.
#include <gtest/gtest.h>

#include <QStringList>

#include "plotvane/chart_props.h"

namespace qen::plotvane {
namespace {

// Checks the text helpers behind the chart's settings. The property string holds keys and values
// as alternating fields: PicParSet edits it in place, and PicParGet looks a key up, remembering
// its last hit. SpecGet reads the star-separated setting texts, and NumVal and NumInt turn loosely
// typed numbers into values without failing on bad input.
const QChar Sep = kChartSep;  // NOLINT
// An odd number of arguments gives a key without a value, and an empty last argument leaves a
// closing separator.
QString Fields(std::initializer_list<const char*> fields) {
  QStringList l;
  for (const char* f : fields) l << QString::fromLatin1(f);
  return l.join(Sep);
}

TEST(ChartPropertyString, SetKeepsOrderAndAppends) {
  QString s;
  PicParSet(s, "type", "line");
  EXPECT_EQ(s, Fields({"type", "line"}));
  PicParSet(s, "axisx_col", "5");
  PicParSet(s, "leg", "1");
  // Setting a key again replaces its value where it stands, so "leg" stays last.
  PicParSet(s, "axisx_col", "7");
  EXPECT_EQ(s, Fields({"type", "line", "axisx_col", "7", "leg", "1"}));
  // An empty value keeps the pair; it does not remove the key.
  PicParSet(s, "type", "");
  EXPECT_EQ(s, Fields({"type", "", "axisx_col", "7", "leg", "1"}));
  EXPECT_EQ(PicParGet(s, "type"), "");
  EXPECT_EQ(PicParGet(s, "leg"), "1");
}

TEST(ChartPropertyString, GetCases) {
  struct Case {
    QString s;
    const char* key;
    const char* want;
  } cases[] = {
      {Fields({"a", "1", "b", "22"}), "b", "22"},
      {Fields({"a", "1", "b", ""}), "b", ""},
      {Fields({"axisx_col", "3"}), "col", ""},           // tail of a longer key
      {Fields({"a", "1", "b"}), "b", ""},                // odd field count: last field is no key
      {Fields({"ser0_text", "leg", "leg", "1"}), "leg", "1"},  // a value equal to a key does not shadow it
      {QString(), "a", ""},
      {Fields({"a", "1"}), "", ""},
      {Fields({"A", "1"}), "a", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PicParGet(c.s, QString::fromLatin1(c.key)), QString::fromLatin1(c.want)) << c.key;
}

TEST(ChartPropertyString, CacheAnswersLikeASearch) {
  const QString s = Fields({"a", "1", "b", "2"});
  EXPECT_EQ(PicParGet(s, "b"), "2");
  EXPECT_EQ(PicParGet(s, "zz"), "");   // absent: cache keeps the last hit
  EXPECT_EQ(PicParGet(s, "b"), "2");
  QString t = s;
  PicParSet(t, "b", "3");
  EXPECT_EQ(PicParGet(t, "b"), "3");  // a changed string is searched again
}

TEST(ChartSpecText, SpecGetAndMid) {
  const QString font = "Name*Arial*Size*20*Bold*false*Italic*false*Charset*204";
  EXPECT_EQ(SpecGet(font, "SIZE"), "20");
  // The key matches in any letter case, and the value comes back in lower case.
  EXPECT_EQ(SpecGet(font, "Name"), "arial");
  EXPECT_EQ(SpecGet(font, "Charset"), "204");
  EXPECT_EQ(SpecGet(font, "missing"), "");
  EXPECT_EQ(StarsToSep("a*b"), QString("a") + Sep + "b");
  // Positions count from 1. A piece running past the end gives nothing, not a shorter text: from
  // 4, three letters would need six.
  EXPECT_EQ(SafeMid("hello", 2, 3), "ell");
  EXPECT_EQ(SafeMid("hello", 4, 3), "");
  EXPECT_EQ(SafeMid("hello", 0, 1), "");
}

TEST(ChartNumberText, NumValTable) {
  // Only a capital E starts an exponent, so "1E3" is 1000 while "1e3" reads as 1.3. Values too
  // large for a double stop at the largest one.
  struct Case {
    const char* text;
    double want;
  } cases[] = {{"auto", 0},   {"-2,5", -2.5}, {"1e3", 1.3},     {"1E3", 1000},   {"1 000,5", 1000.5},
               {"1.2.3", 1.2}, {"", 0},       {"-", 0},         {"12abc", 12},   {"1E-20", 1e-20},
               {".5", 0.5},   {"7E", 7},      {"1E999", 1.7976931348623157e308}, {"-1E999", -1.7976931348623157e308},
               {"1E-999", 0}, {"+5", 0.5}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(NumVal(c.text), c.want) << c.text;
  EXPECT_EQ(NormalizeNumText("1,5 auto"), "1.5 ....");
  // Halves go to the even neighbour, and large values stop at the int maximum.
  EXPECT_EQ(NumInt("2.5"), 2);
  EXPECT_EQ(NumInt("3.5"), 4);
  EXPECT_EQ(NumInt("1E30"), 2147483647);
}

}  // namespace
}  // namespace qen::plotvane
