// Run-time decisions without a window: combo entries, links a button may open, typed
// dates and times, picture sizes and file names.
#include <gtest/gtest.h>

#include <QLocale>

#include "app/core/date_time_texts.h"
#include "app/runforms/element_logic.h"

namespace qen::runforms {
namespace {

// Checks the element logic by tables of inputs and expected results, without a database or a form.
// This helper flattens combo entries to plain strings, with "#" marking those that carry item
// data, so that a whole list compares in one step. The date test changes the default locale and
// the date order, which are shared by the process, and puts both back at its end. The other tests
// only pass values in and compare what comes out.
std::vector<std::string> Texts(const std::vector<ComboEntry>& entries) {
  std::vector<std::string> t;
  for (const ComboEntry& e : entries) t.push_back(e.text + (e.itemData ? "#" : ""));
  return t;
}

TEST(ElementLogic, ComboEntriesBySortModeAndSection) {
  const std::string list = "b\r\n::Hotel::\r\nx\r\ny\r\n::Camp::\r\nz\r\na\r\n";
  struct Case {
    int16_t sort;
    std::string base;
    bool edit;
    std::vector<std::string> expected;
  };
  // Sort 2 keeps the list's order, 0 sorts ascending and 1 descending; 7 offers nothing, not even
  // a blank. The edit entry comes last, after sorting. With a base only the lines of that section
  // remain: "Hotel" gives x and y, and an unknown section a single blank.
  const Case cases[] = {
      {2, kNoBaseOnCombo, false, {"b", "::Hotel::", "x", "y", "::Camp::", "z", "a", ""}},
      {0, kNoBaseOnCombo, false, {"", "::Camp::", "::Hotel::", "a", "b", "x", "y", "z"}},
      {1, kNoBaseOnCombo, true, {"z", "y", "x", "b", "a", "::Hotel::", "::Camp::", "", "edit#"}},
      {7, kNoBaseOnCombo, false, {}},
      {2, "Hotel", false, {"x", "y"}},
      {2, "Camp", true, {"z", "a", "", "edit#"}},
      {2, "Nowhere", false, {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(Texts(ComboEntries(list, c.sort, c.base, c.edit, "edit")), c.expected) << c.sort << c.base;
  // A bare marker line ("::", ":::") closes a section like any header and is never offered.
  const std::string marked = "::A::\r\nx\r\n::\r\ny\r\n::A::\r\nz\r\n:::\r\nw";
  // Both sections named A count, so x and z are offered, while y and w follow a bare marker and
  // are left out.
  EXPECT_EQ(Texts(ComboEntries(marked, 2, "A", false, "edit")), (std::vector<std::string>{"x", "z"}));
  // At most 502 entries; the last keeps the rest with its line breaks.
  std::string many;
  for (int i = 0; i < 505; ++i) many += std::to_string(i) + "\r\n";
  const std::vector<std::string> split = SplitListText(many);
  ASSERT_EQ(split.size(), 502u);
  EXPECT_EQ(split[501], "501\r\n502\r\n503\r\n504\r\n");
}

TEST(ElementLogic, ButtonsOpenOnlyWebAndMailLinks) {
  struct Case {
    int doing;
    std::string value;
    QString expected;
  };
  // An empty expected text means that the link is refused. Kinds 1 and 2 take web addresses, 0 a
  // mail address and 3 nothing. In the mail link the attach parameter is dropped while the subject
  // stays.
  const Case cases[] = {
      {1, "https://example.org/a b", "https://example.org/a%20b"},
      {2, "www.example.org", "http://www.example.org"},
      {1, "ftp://files.example.org/x", "ftp://files.example.org/x"},
      {1, "/usr/bin/xterm", ""},
      {1, "file:///home/u/x.desktop", ""},
      {2, "javascript:alert(1)", ""},
      {1, "", ""},
      {0, "ann@example.org", "mailto:ann@example.org"},
      {0, "a@b.org?attach=/home/u/.ssh/id_rsa&subject=Hi", "mailto:a@b.org?subject=Hi"},
      {0, "a b@c.org", "mailto:a%20b@c.org"},
      {0, "../../etc/passwd", ""},
      {3, "https://example.org", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SafeLinkForButton(c.doing, c.value), c.expected) << c.value;
  EXPECT_TRUE(IsOpenableDocumentName("C:\\pics\\holiday.JPG"));
  EXPECT_FALSE(IsOpenableDocumentName("start.desktop"));
  EXPECT_FALSE(IsOpenableDocumentName("run.sh"));
  EXPECT_FALSE(IsOpenableDocumentName("noextension"));
  // Only what follows the last dot counts, and "p-n" is refused because of its hyphen.
  EXPECT_EQ(SafeExtension("a.b/../x.p-n"), "");
  EXPECT_EQ(SafeExtension("photo.jpeg"), "jpeg");
}

TEST(ElementLogic, TypedDatesAndTimes) {
  // Read in the C locale ("d MMM yyyy"), whatever the machine's.
  const QLocale before;
  QLocale::setDefault(QLocale::c());
  SetDateOrder(DateOrderOfLocale(QLocale::c()));
  struct Case {
    std::string typed;
    std::string date;
    std::string time;
  };
  // Each text goes through both readers, so a time must be refused as a date and the other way
  // round. 12/31/1999 is accepted because 31 can be no month, and 04/04/2026 because both orders
  // give the same day.
  const Case cases[] = {
      {"2001-02-03", "2001-02-03", ""},
      {"31.12.1999", "1999-12-31", ""},
      {"12/31/1999", "1999-12-31", ""},
      {"03/04/2026", "", ""},  // day-first and month-first differ: refused
      {"04/04/2026", "2026-04-04", ""},
      {"2001-02-30", "", ""},
      {"17 Dec 2026", "2026-12-17", ""},  // the short form of the C locale
      {"12:30", "", "12:30:00"},
      {"7:05:09", "", "07:05:09"},
      {"25:00", "", ""},
      {"hello", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateEntryText(c.typed), c.date) << c.typed;
    EXPECT_EQ(TimeEntryText(c.typed), c.time) << c.typed;
  }
  // The loop uses EXPECT, which goes on after a mismatch; an ASSERT there would return early and
  // leave later tests with the C locale.
  QLocale::setDefault(before);
  SetDateOrder(DateOrderOfLocale(before));
}

TEST(ElementLogic, PictureSizesAndNames) {
  std::string pre;
  const std::vector<SizeChoice> list = PictureSizeChoices(3000, 2000, &pre);
  // The nine choices run from 5% to 45% in steps of 5. The assertion stops the test before front()
  // and back() could touch an empty list.
  ASSERT_EQ(list.size(), 9u);
  EXPECT_EQ(list.front().text, "150x100 (5%)");
  EXPECT_EQ(list.back().text, "1350x900 (45%)");
  EXPECT_EQ(pre, "rrrr10");
  EXPECT_TRUE(PictureSizeChoices(40, 40).empty());
  EXPECT_EQ(ScaledToLongestSide({1600, 1200}, 800), QSize(800, 600));
  EXPECT_EQ(ScaledToLongestSide({1200, 1600}, 800), QSize(600, 800));
  EXPECT_EQ(ScaledToLongestSide({640, 480}, 800), QSize(640, 480));
  // A limit of 0 means no scaling.
  EXPECT_EQ(ScaledToLongestSide({1600, 1200}, 0), QSize(1600, 1200));
  EXPECT_EQ(JpegTempName("C:\\pics\\holiday.gif"), "choliday.jpg");
  EXPECT_EQ(BmpTempName("C:\\pics\\holiday.gif"), "holiday.bmp");
  // A name without an extension falls back to "image", with the same leading "c".
  EXPECT_EQ(JpegTempName("abc"), "cimage.jpg");
  // Qt::transparent is black with zero alpha, so merely dropping the alpha would give black
  // instead of white.
  QImage transparent(4, 4, QImage::Format_ARGB32);
  transparent.fill(Qt::transparent);
  EXPECT_EQ(PreparePicture(transparent, {2, 2}).pixelColor(0, 0), QColor(Qt::white));
}

}  // namespace
}  // namespace qen::runforms

namespace qen::runforms {
namespace {

TEST(ElementLogic, ScalingCodesPlaceOneAxis) {
  // p 100, s 200, f 2, available 4000 against a design size of 2000.
  struct Case {
    int code;
    double position, size;
  };
  // The window has 4000 - 2000 = 2000 to spare. Code 1 adds that to the size and 5 to the
  // position. Code 2 keeps the start and scales the end: (100 + 200) * 2 - 100 = 500. Code 3
  // scales the start to 200 and moves the end by 2000 to 2300, which leaves 2100. Code 6 scales
  // the centre from 200 to 400, so the start is 300. Unknown codes change nothing.
  const Case cases[] = {{0, 200, 400}, {1, 100, 2200}, {2, 100, 500}, {3, 200, 2100},
                        {4, 100, 200}, {5, 2100, 200}, {6, 300, 200}, {9, 100, 200}, {-1, 100, 200}};
  for (const Case& c : cases) {
    // No case expects -1, so an output left unset shows up as a mismatch.
    double position = -1, size = -1;
    frScaleElPos(position, size, c.code, 2.0, 100, 200, 4000, 2000);
    EXPECT_EQ(position, c.position) << c.code;
    EXPECT_EQ(size, c.size) << c.code;
  }
  double position = 0, size = 0;
  // Without the limit the size would be 200 + (1000 - 2000) = -800.
  frScaleElPos(position, size, 1, 1.0, 100, 200, 1000, 2000);  // a smaller window never gives a negative size
  EXPECT_EQ(size, 0);
}

}  // namespace
}  // namespace qen::runforms
