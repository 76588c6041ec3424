#include "app/core/fonts.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "app/core/settings.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::fonts_test {

class FontsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::test::app();
    ResetFontRecords();
    Settings().CurrentCharset = 0;
  }
  void TearDown() override { SetCurrentCharset(0); }
};

TEST_F(FontsTest, FontSpecSetsTheFontAndGivesTheCharsetOncePerCombination) {
  QLabel label;
  ApplyFontSpec(FontSpec{"DejaVu Serif", 12, true, true}, &label);
  EXPECT_EQ(label.font().family(), "DejaVu Serif");
  EXPECT_EQ(label.font().pointSize(), 12);
  EXPECT_TRUE(label.font().bold());
  EXPECT_TRUE(label.font().italic());
  EXPECT_EQ(ControlCharset(&label), 0);
  EXPECT_EQ(ControlCodePage(&label), 1252);

  // The charset menu moves to Cyrillic: re-applying gives the new set (a new combination).
  Settings().CurrentCharset = 204;
  ApplyFontSpec(FontSpec{"DejaVu Serif", 12, false, false}, &label);
  EXPECT_EQ(ControlCharset(&label), 204);
  EXPECT_EQ(ControlCodePage(&label), 1251);

  // The same combination again does not give the set again, whatever the control holds.
  label.setProperty("qenCharset", 238);
  ApplyFontSpec(FontSpec{"DejaVu Serif", 9, false, false}, &label);
  EXPECT_EQ(ControlCharset(&label), 238);
  EXPECT_EQ(label.font().pointSize(), 9);

  // ApplyCharset always gives it.
  ApplyCharset(&label);
  EXPECT_EQ(ControlCharset(&label), 204);

  QLabel fresh;
  EXPECT_EQ(ControlCharset(&fresh), -1);
  ApplyFontSpec(FontSpec{}, nullptr);  // a control without a font is passed over
  ApplyCharset(nullptr);
}

TEST_F(FontsTest, CachedFontTextAppliesOncePerTextAndKey) {
  ui::PictureBox pic;
  const QString text = "True\rFalse\rDejaVu Sans Mono\r11";
  ApplyFontTextCached(text, &pic, 5);
  EXPECT_EQ(pic.font().family(), "DejaVu Sans Mono");
  EXPECT_EQ(pic.font().pointSize(), 11);
  EXPECT_TRUE(pic.font().bold());
  EXPECT_FALSE(pic.font().italic());

  QFont changed = pic.font();
  changed.setPointSize(20);
  pic.setFont(changed);
  ApplyFontTextCached(text, &pic, 5);  // same text and key: nothing applied
  EXPECT_EQ(pic.font().pointSize(), 20);
  ApplyFontTextCached(text, &pic, 6);  // another key applies
  EXPECT_EQ(pic.font().pointSize(), 11);

  pic.setFont(changed);
  ApplyFontTextCached(text, &pic, -1);
  EXPECT_EQ(pic.font().pointSize(), 11);
  pic.setFont(changed);
  ApplyFontTextCached(text, &pic, -1);  // a negative key applies every time
  EXPECT_EQ(pic.font().pointSize(), 11);

  ApplyFontTextCached("False\r\nTrue\r\nDejaVu Serif\r\n7,5", &pic, 7);
  EXPECT_EQ(pic.font().family(), "DejaVu Serif");
  EXPECT_TRUE(pic.font().italic());
  EXPECT_EQ(pic.font().pointSize(), 8);
}

TEST_F(FontsTest, TheCharsetChoosesTheCodePageOfAControlsTexts) {
  QLabel western, cyrillic, untouched;
  ApplyCharset(&western);
  SetCurrentCharset(204);
  ApplyCharset(&cyrillic);
  EXPECT_EQ(platform::codepage::Current().Number(), 1251);
  const std::string bytes = "\xC0\xE1";  // À á in 1252, А б in 1251
  EXPECT_EQ(ControlText(&western, bytes), QString::fromUtf8("\u00C0\u00E1"));
  EXPECT_EQ(ControlText(&cyrillic, bytes), QString::fromUtf8("\u0410\u0431"));
  EXPECT_EQ(ControlText(&untouched, bytes), QString::fromUtf8("\u0410\u0431"));  // the current page
  EXPECT_EQ(ControlBytes(&cyrillic, QString::fromUtf8("\u0410\u0431")), bytes);
  EXPECT_EQ(ControlBytes(&western, QString::fromUtf8("\u0410")), "?");
  SetCurrentCharset(0);
  EXPECT_EQ(platform::codepage::Current().Number(), 1252);
}

}  // namespace qen::fonts_test
