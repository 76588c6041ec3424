// The button bars' text form, the folder bar chain and hot-key names.
#include <QFile>
#include <QTemporaryDir>

#include "app/core/property_string.h"
#include "app/core/text_lookup.h"
#include "app/engine/record_operations.h"
#include "app/mainwindow/button_bar_data.h"
#include "app/mainwindow/tests/main_window_fixture.h"

namespace qen::test {
namespace {

const std::string kSep(1, '\x05');

std::string Fields(std::initializer_list<std::string> fields) {
  std::string out;
  for (const std::string& f : fields) out += f + kSep;
  return out;
}

TEST(ButtonBarText, TheExampleBarByteForByte) {
  UserButtonBar bar;
  bar.count = 1;
  bar.buttons[0].caption = "Print";
  bar.buttons[0].iconKey = "print";
  bar.buttons[0].hotKey = 2048 + 113;
  bar.buttons[0].action = "\x08" "ACTprint";
  EXPECT_EQ(SerializeButtonBar(bar), Fields({"2", "1", Base64Encode("\x08" "ACTprint"), "Print", "2161", "print", "", "0", ""}));
  UserButtonBar empty;
  EXPECT_EQ(SerializeButtonBar(empty), Fields({"2", "0"}));
  EXPECT_EQ(ParseButtonBar(Fields({"2", "0"})).count, 0);
}

TEST(ButtonBarText, RoundTripsVersionOneAndOutsideText) {
  UserButtonBar bar;
  bar.count = 3;
  bar.buttons[0] = {"Open", "tip", "ico", 256 + 65, 0, std::string("\x08" "ACT\x05x\x07y"), std::string("groups\x07" "1 2")};
  bar.buttons[1] = {"", "", "", 0, 2, "", ""};
  bar.buttons[2] = {"Entry", "", "", 0, 1, "\x08" "ACTz", ""};
  const UserButtonBar back = ParseButtonBar(SerializeButtonBar(bar));
  ASSERT_EQ(back.count, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(back.buttons[i], bar.buttons[i]) << i;
  EXPECT_FALSE(back.shown);

  // Version 1: six fields a slot, no properties; written again as version 2.
  const UserButtonBar v1 = ParseButtonBar(Fields({"1", "1", Base64Encode("act"), "Cap", "5", "ic", "t", "0"}));
  ASSERT_EQ(v1.count, 1);
  EXPECT_EQ(v1.buttons[0].action, "act");
  EXPECT_EQ(v1.buttons[0].tip, "t");
  EXPECT_EQ(v1.buttons[0].props, "");
  EXPECT_EQ(SerializeButtonBar(v1).substr(0, 2), "2" + kSep);

  // Outside text: a count beyond the fields or beyond 129 reads only what is there.
  EXPECT_EQ(ParseButtonBar(Fields({"2", "500", "", "A", "0", "", "", "0", ""})).count, 1);
  EXPECT_EQ(ParseButtonBar(Fields({"2", "-3"})).count, 0);
  EXPECT_EQ(ParseButtonBar(Fields({"9", "1", "", "A", "0", "", "", "0", ""})).count, 0);
  std::string big = Fields({"2", "200"});
  for (int i = 0; i < 200; ++i) big += Fields({"", "B", "0", "", "", "0", ""});
  EXPECT_EQ(ParseButtonBar(big).count, kBarSlots);
}

TEST_F(MainWindowTest, FolderBarsAndHotKeyNames) {
  StartWithSample();
  // An empty text is the default bar of one button.
  const UserButtonBar def = ParseButtonBar("");
  ASSERT_EQ(def.count, 1);
  EXPECT_EQ(def.buttons[0].caption, "Show Message");

  // A chain 2 -> 2 -> 1 shows the grandparent's bar; a 0 up the chain gives none.
  Engine& e = Eng();
  std::string a = "Guests", b = "Inner", c2 = "Innermost";
  RootRecord top;
  const int32_t guests = [&] {
    e.neLoadRoot(kTopFolderId, top, false, true);
    for (int32_t id : top.subFolderIds) {
      RootRecord f;
      e.neLoadRoot(id, f, false, true);
      if (f.name == a) return id;
    }
    return 0;
  }();
  const int32_t inner = CreateFolder(guests, -1, 0, b);
  const int32_t innermost = CreateFolder(inner, -1, 0, c2);
  auto setShow = [&](int32_t id, const char* show, const std::string& barText) {
    RootRecord f;
    e.neLoadRoot(id, f, false, true);
    ParSet(f.props, "root_toolbar_show", show);
    ParSet(f.props, "root_toolbar", barText);
    ASSERT_TRUE(e.neSaveRoot(id, f));
  };
  UserButtonBar own;
  own.count = 1;
  own.buttons[0].caption = "Check in";
  setShow(guests, "1", SerializeButtonBar(own));
  setShow(inner, "2", "");
  setShow(innermost, "2", "");
  RootRecord f;
  e.neLoadRoot(innermost, f, false, true);
  UserButtonBar bar;
  ASSERT_TRUE(frGetRootToolbar(f, bar));
  EXPECT_EQ(bar.buttons[0].caption, "Check in");
  setShow(guests, "0", "");
  e.neLoadRoot(innermost, f, false, true);
  EXPECT_FALSE(frGetRootToolbar(f, bar));

  ASSERT_GT(LoadKeyNames(QStringLiteral(QEN_SOURCE_DIR "/data/keys.dat")), 40);
  EXPECT_EQ(HotKeyText(256 + 2048 + 113), "Shift+Ctrl+F2");
  EXPECT_EQ(HotKeyText(2048 + 255), "Ctrl+");
}

// The key names file: "code, name" a line, the name in quotes or not, CR LF or LF, the last
// line with or without its break; lines without a code from 0 to 256 are passed over.
TEST(KeyNames, LinesOfTheFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile file(dir.filePath("keys.dat"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("112, F1\r\n  113 , \"F2\" \r\nno code here\n300, Beyond\n-1, Below\n, Nameless\n\n65,A");
  file.close();
  EXPECT_EQ(LoadKeyNames(file.fileName()), 3);
  const struct {
    int key;
    const char* text;
  } cases[] = {{112, "F1"}, {113, "F2"}, {65, "A"}, {2048 + 65, "Ctrl+A"}, {66, ""}};
  for (const auto& k : cases) EXPECT_EQ(HotKeyText(k.key), k.text) << k.key;
  EXPECT_EQ(LoadKeyNames(dir.filePath("missing.dat")), 0);
  EXPECT_EQ(HotKeyText(112), "") << "a missing file leaves no names";
}

}  // namespace
}  // namespace qen::test
