#include "valuestream/include/cordash.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string SaveText() {
  int32_t size = 0, result = -1;
  GetStreamSize(&size);
  std::string text(static_cast<size_t>(2 * size), '\0');
  SaveStreamToSS(text.data(), &result);
  EXPECT_EQ(result, 0);
  return text;
}

void Load(const std::string& text) {
  int32_t n = static_cast<int32_t>(text.size()), result = -1;
  LoadStreamFromSS(text.data(), &n, &result);
  EXPECT_EQ(result, 0);
}

const char kDefault[] = "QWmT7kXbRz3Hc9Vp";

// Texts saved by earlier runs must keep decoding: the built-in alphabet never changes.
// (Defined first, before any test replaces the alphabet.)
TEST(ValueStreamAlphabet, BuiltInAlphabetIsPinned) {
  SaveStreamBegin();
  for (int16_t v = 0; v < 16; ++v) {
    int8_t byte = static_cast<int8_t>(v);
    int32_t one = 1;
    OutStreamS(&byte, &one);
  }
  std::string text = SaveText(), symbols;
  for (size_t i = 0; i < 16; ++i) symbols += text[i * 10 + 8];  // low half of each string's byte
  EXPECT_EQ(symbols, kDefault);
}

class ValueStream : public ::testing::Test {
 protected:
  void SetUp() override { SetStreamCode(kDefault); SaveStreamBegin(); }
  void TearDown() override { SetStreamCode(kDefault); }
};

TEST_F(ValueStream, FourByteOneIsEightSymbolsLowHalfFirst) {
  int32_t one = 1;
  OutStream4(&one);
  std::string text = SaveText();
  ASSERT_EQ(text.size(), 8u);
  // Byte 1 = low half 1 then high half 0; the three zero bytes follow.
  std::string expected = {kDefault[1], kDefault[0], kDefault[0], kDefault[0],
                          kDefault[0], kDefault[0], kDefault[0], kDefault[0]};
  EXPECT_EQ(text, expected);
}

TEST_F(ValueStream, DecodingSkipsBlanksAndLineBreaks) {
  int32_t v = 0x1234ABCD;
  OutStream4(&v);
  std::string text = SaveText(), spaced;
  for (char c : text) { spaced += c; spaced += " \r\n"; }
  Load(spaced);
  int32_t size = 0, back = 0;
  GetStreamSize(&size);
  EXPECT_EQ(size, 4);
  InStream4(&back);
  EXPECT_EQ(back, v);
}

TEST_F(ValueStream, MixedValuesRoundTripThroughTextAndFile) {
  int16_t a = -2;
  int32_t b = -100000;
  const char s[] = "abc";
  int32_t n = 3;
  OutStream2(&a);
  OutStream4(&b);
  EXPECT_EQ(OutStreamS(s, &n), 3);
  int32_t size = 0;
  GetStreamSize(&size);
  EXPECT_EQ(size, 2 + 4 + 7);  // a counted string adds its 4-byte count

  auto path = std::filesystem::temp_directory_path() / "cordash_roundtrip.txt";
  int32_t result = -1;
  SaveStreamToFile(path.c_str(), &result);
  EXPECT_EQ(result, 0);
  SaveStreamBegin();
  LoadStreamFromFile(path.c_str(), &result);
  EXPECT_EQ(result, 0);
  std::filesystem::remove(path);

  int16_t a2 = 0;
  int32_t b2 = 0, len = 0;
  char buf[8] = {};
  InStream2(&a2);
  InStream4(&b2);
  InStreamS(buf, &len);
  EXPECT_EQ(a2, a);
  EXPECT_EQ(b2, b);
  EXPECT_EQ(len, 3);
  EXPECT_EQ(std::string(buf, 3), "abc");
}

TEST_F(ValueStream, ReadsPastTheEndGiveZerosAndStayInBounds) {
  int32_t big = 1000000;  // a count far past the stream's end
  OutStream4(&big);
  Load(SaveText());
  char buf[4] = {'x', 'x', 'x', 'x'};
  int32_t len = -1, cap = 4;
  InStreamSN(buf, &cap, &len);
  EXPECT_EQ(len, 0);
  int32_t v = 7;
  InStream4(&v);
  EXPECT_EQ(v, 0);
}

TEST_F(ValueStream, AlphabetChangeAndEdgeTexts) {
  int32_t v = 0x01020304;
  OutStream4(&v);
  std::string oldText = SaveText();
  SetStreamCode("ABCDEFGHIJKLMNOP");
  Load(oldText);
  int32_t size = -1;
  GetStreamSize(&size);
  EXPECT_NE(size, 4);  // the old symbols are no longer (all) symbols

  Load("");
  GetStreamSize(&size);
  EXPECT_EQ(size, 0);
  Load("ABC");  // a last symbol without its partner is dropped
  GetStreamSize(&size);
  EXPECT_EQ(size, 1);
  int16_t b = 0;
  InStream2(&b);
  EXPECT_EQ(b, 0x10);  // low half A=0, high half B=1; the missing second byte reads 0

  // A character given twice takes its later position.
  SetStreamCode("AACDEFGHIJKLMNOP");
  Load("AA");
  int16_t twice = 0;
  InStream2(&twice);
  EXPECT_EQ(twice, 0x11);
}

TEST_F(ValueStream, FileErrorsAreReported) {
  int32_t result = 0;
  LoadStreamFromFile("/nonexistent-folder/x.txt", &result);
  EXPECT_EQ(result, 1);
  SaveStreamToFile("/nonexistent-folder/x.txt", &result);
  EXPECT_EQ(result, 1);
}

}  // namespace
