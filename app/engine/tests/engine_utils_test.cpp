// File, reference and text helpers, and the first values of new objects.
#include <filesystem>
#include <fstream>

#include "app/core/property_string.h"
#include "app/engine/engine_utils.h"
#include "app/engine/tests/engine_fixture.h"
#include "platform/dialogs/dialogs.h"

namespace qen::test {
namespace {

using platform::dialogs::ScriptedAnswers;

// Feeds small files and texts to the engine's helpers at the edges of their rules, then checks the
// first values given to new forms, elements, sheets and buttons. File writes in binary mode, so
// line ends and control bytes reach the disk exactly as given. Form numbers passed to the engine
// count from 0 while FormTable is read one higher, so neInitForm(0) fills FormTable[1]. Ids come
// from counters such as nextFormId, which move on by one with each object made.
class EngineUtilsTest : public EngineTest {
 protected:
  std::string File(const std::string& name, const std::string& content) {
    const std::string p = Path(name);
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
};

TEST_F(EngineUtilsTest, TextFileThresholds) {
  struct Case {
    const char* what;
    std::string content;
    bool text;
  };
  std::string controls50(10000, 'a'), controls51(10000, 'a');
  // Puts control bytes at 1, 101 and so on up to 4901, which is 50 in 10,000 or 0.5 percent.
  for (int i = 0; i < 50; ++i) controls50[i * 100 + 1] = 1;
  // A text of this length needs a blank to count as text. Position 5000 holds none of the control
  // bytes, so their number stays 50.
  controls50[5000] = ' ';
  controls51 = controls50;
  // The 51st control byte, in the very last place, takes the share to 0.51 percent, so the whole
  // content has to be counted.
  controls51[9999] = 2;
  const Case cases[] = {
      {"100 bytes without blanks", std::string(100, 'x'), true},
      {"101 bytes without blanks", std::string(101, 'x'), false},
      {"101 bytes with a blank", std::string(100, 'x') + " ", true},
      {"1 byte", "x", false},
      {"100,001 bytes", std::string(100001, ' '), false},
      {"0.5 percent control bytes", controls50, true},
      {"51 control bytes in 10,000", controls51, false},
  };
  for (const Case& c : cases) EXPECT_EQ(neIsTextFile(File("t.txt", c.content)), c.text) << c.what;
  EXPECT_FALSE(neIsTextFile(Path("missing.txt")));
}

TEST_F(EngineUtilsTest, ReadTextFileDropsLeadingEmptyLinesAndTheLastBreak) {
  // The two empty lines at the start go, the one between second and third stays, and the final LF
  // leaves no break behind.
  EXPECT_EQ(neReadTextFile(File("a.txt", "\r\n\nfirst\r\nsecond\n\nthird\n")), "first\r\nsecond\r\n\r\nthird");
  EXPECT_EQ(neReadTextFile(Path("nope.txt")), "");
}

// A text file's lines come back joined by CR LF whatever ended them: a file of an older
// system ends its lines with a lone CR and must not read as one long line.
TEST_F(EngineUtilsTest, ReadTextFileBreaksLinesAtEveryKindOfLineEnd) {
  // All four contents hold the same four lines, the third one empty. In the mixed one LF ends
  // street and the CR LF after it is the empty line; it has no final break, which makes no
  // difference to the result.
  const struct {
    const char* what;
    std::string content;
  } cases[] = {
      {"LF", "name\nstreet\n\ntown\n"},
      {"CR LF", "name\r\nstreet\r\n\r\ntown\r\n"},
      {"lone CR", "name\rstreet\r\rtown\r"},
      {"mixed", "name\rstreet\n\r\ntown"},
  };
  for (const auto& c : cases) EXPECT_EQ(neReadTextFile(File("e.txt", c.content)), "name\r\nstreet\r\n\r\ntown") << c.what;
}

TEST_F(EngineUtilsTest, CheckFileWarnsUnlessQuiet) {
  ScriptedAnswers script;
  // The first flag is the quiet one: with true the missing file is reported only by the result,
  // with false one message is logged too.
  EXPECT_FALSE(neCheckFile(Path("gone.qen"), true, true, true));
  EXPECT_TRUE(script.Log().empty());
  EXPECT_FALSE(neCheckFile(Path("gone.qen"), false, true, true));
  ASSERT_EQ(script.Log().size(), 1u);
  EXPECT_EQ(script.Log()[0].style, 48);
  EXPECT_TRUE(script.Log()[0].text.contains("gone.qen"));
  EXPECT_TRUE(neCheckFile(File("here.qen", "x"), false, true, true));
  // An empty name gives the test's own temporary folder, which exists, whereas an empty path is no
  // folder.
  EXPECT_TRUE(neFolderExists(Path("")));
  EXPECT_FALSE(neFolderExists(""));
}

TEST_F(EngineUtilsTest, TextIsTrue) {
  struct Case {
    const char* text;
    bool value;
  };
  // Blanks alone are false but " 0" is true, so the text is not trimmed before it is compared with
  // "0". The word false counts in either case shown, while "no" is true like other text.
  for (const Case c : {Case{"0", false}, Case{" 0", true}, Case{"-", false}, Case{"   ", false}, Case{"", false},
                       Case{"FALSE", false}, Case{"false", false}, Case{"1", true}, Case{"no", true}}) {
    EXPECT_EQ(neTextIsTrue(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST_F(EngineUtilsTest, SortPropertyIsWrittenOnlyWhenEmpty) {
  std::string props;
  // The two numbers are joined by a semicolon and a set flag adds z, so 7, 3 and "1" give "7;3z";
  // with "0" the z is left out.
  neSetSortPropIfEmpty(props, "ts_sort", 7, 3, std::string("1"));
  EXPECT_EQ(ParGet(props, "ts_sort"), "7;3z");
  // Other numbers and a cleared flag, yet the stored value stays because the property is no longer
  // empty.
  neSetSortPropIfEmpty(props, "ts_sort", 1, 1, false);
  EXPECT_EQ(ParGet(props, "ts_sort"), "7;3z");
  std::string other;
  neSetSortPropIfEmpty(other, "k", 2, 9, std::string("0"));
  EXPECT_EQ(ParGet(other, "k"), "2;9");
}

TEST_F(EngineUtilsTest, FormItemReferences) {
  Engine& e = Eng();
  e.HeadData.formCount = 1;
  e.neInitForm(0);
  UserForm& f = e.FormTable[1];
  f.textTemplateCount = 2;
  f.textTemplates.assign(3, FormTextTemplate{});
  f.textTemplates[0].id = 4;
  f.textTemplates[1].id = 9;
  const std::string ref = neMakeFormItemRef(f.id, 9);
  EXPECT_EQ(ref, std::to_string(f.id) + "*9");
  int32_t formId = 0;
  int16_t index = 0;
  // The reference carries the template's id, but the index returned is its place counted from 0:
  // id 9 is the second template, so 1.
  e.neParseFormItemRef(ref, formId, index);
  EXPECT_EQ(formId, f.id);
  EXPECT_EQ(index, 1);
  EXPECT_TRUE(e.neIsValidTemplateRef(ref));
  EXPECT_EQ(e.neFormIndexOfRef(ref), 0);
  // Template id 4 exists in the first form but not under form 12. The form id is still handed
  // back, and only the index says that nothing was found.
  e.neParseFormItemRef("12*4", formId, index);
  EXPECT_EQ(formId, 12);
  EXPECT_EQ(index, -1);
  e.neParseFormItemRef("*4", formId, index);
  EXPECT_EQ(formId, -1);
  // Without a star neither part can be read, so both results are set to -1 and the 12 and 4 of
  // earlier calls do not linger.
  e.neParseFormItemRef("none", formId, index);
  EXPECT_EQ(formId, -1);
  EXPECT_EQ(index, -1);
  EXPECT_TRUE(e.neFormExists(f.id));
  EXPECT_TRUE(e.neFormHasElement(f.id, 1));
  EXPECT_FALSE(e.neFormHasElement(f.id, 2));
  e.HeadData.queryCount = 1;
  e.HeadData.queries[0].id = 1001;
  EXPECT_TRUE(e.neQueryIdExists(1001));
  EXPECT_FALSE(e.neQueryIdExists(1002));
}

TEST_F(EngineUtilsTest, WhichElementsHoldValues) {
  FormElement el;
  struct Case {
    int16_t kind;
    bool lenient, strict;
  };
  // Kind 9 is the one listed here on which the two modes differ: it holds a value in the lenient
  // mode and none in the strict one.
  for (const Case c : {Case{0, true, true}, Case{1, false, false}, Case{2, true, true}, Case{3, true, true},
                       Case{8, false, false}, Case{9, true, false}, Case{10, false, false}, Case{12, false, false}}) {
    el.kind = c.kind;
    EXPECT_EQ(neElementHoldsValue(el, false), c.lenient) << c.kind;
    EXPECT_EQ(neElementHoldsValue(el, true), c.strict) << c.kind;
  }
  el.kind = 3;
  // Kind 3 passed the strict test above, so this property alone turns the answer to false.
  ParSet(el.props, "doing", "4");
  EXPECT_FALSE(neElementHoldsValue(el, true));
}

TEST_F(EngineUtilsTest, FirstFormOfAnEmptyDatabase) {
  Engine& e = Eng();
  // The form must take 5 as its id and leave 6 for the next one. Its captions below end in 0, so
  // they are not built from the id.
  e.HeadData.nextFormId = 5;
  e.neInitForm(0);
  const UserForm& f = e.FormTable[1];
  EXPECT_EQ(f.id, 5);
  EXPECT_EQ(e.HeadData.nextFormId, 6);
  EXPECT_EQ(f.formCaption, "Form 0");
  EXPECT_EQ(f.tableCaption, "Table 0");
  ASSERT_EQ(f.elementCount, 1);
  EXPECT_EQ(f.elements[0].kind, kElText);
  EXPECT_EQ(f.elements[0].id, 1);
  EXPECT_EQ(f.elements[0].name, EngineText(14, 1));
  EXPECT_TRUE(f.elements[0].tableColumn);
  EXPECT_EQ(f.nextElementId, 2);
  ASSERT_EQ(f.sheetCount, 1);
  EXPECT_EQ(f.sheets[0].name, "Sheet A");
  EXPECT_EQ(f.sheets[0].id, 1);
  EXPECT_EQ(f.nextSheetId, 2);
  EXPECT_EQ(ParGet(f.props, "just_created"), "1");
  EXPECT_EQ(f.reportFont.name, "Arial Black");
  EXPECT_TRUE(f.reportFont.italic);
  EXPECT_EQ(f.headerFont, f.reportFont);
}

TEST_F(EngineUtilsTest, ElementDefaultsByKindAndPosition) {
  Engine& e = Eng();
  e.neInitForm(0);
  // The same kind is set up at places 3 and 0, so the difference in tableColumn comes from the
  // place alone.
  e.neInitFormElement(0, 3, kElButton);
  EXPECT_FALSE(e.FormTable[1].elements[3].tableColumn);
  e.neInitFormElement(0, 0, kElButton);
  const FormElement& b = e.FormTable[1].elements[0];
  EXPECT_TRUE(b.tableColumn);
  EXPECT_EQ(b.foreColor, Rgb(0, 0, 200));
  EXPECT_EQ(b.backColor, e.FormTable[1].backColor);
  EXPECT_TRUE(b.font.bold);
  e.neInitFormElement(0, 1, kElShape);
  const FormElement& s = e.FormTable[1].elements[1];
  EXPECT_EQ(s.name, "shape" + std::to_string(s.id));
  EXPECT_EQ(ParGet(s.props, "gr_shape"), "4");
  e.neInitFormElement(0, 2, 40);  // unknown kinds keep the common values only
  EXPECT_EQ(e.FormTable[1].elements[2].borderStyle, 2);
  EXPECT_EQ(e.FormTable[1].elements[2].width, 0);

  UserForm& f = e.FormTable[1];
  // The new sheet takes 7 for both its id and its name and moves the counter to 8; the place 1
  // passed below does not affect either.
  f.nextSheetId = 7;
  e.neAddFormSheet(f, 1);
  EXPECT_EQ(f.sheets[1].name, "Sheet 7");
  EXPECT_EQ(f.sheets[1].id, 7);
  EXPECT_EQ(f.nextSheetId, 8);

  UserButton button;
  e.neInitDefaultUserButton(button);
  EXPECT_EQ(button.caption, "Show Message");
  // Message and title fill the first two slots, and the two closing \x08 stand for the empty third
  // and fourth.
  EXPECT_EQ(button.action,
            "\x08" "ACTshow\x08This is a simple button. You can create your own buttons with single actions or scripts."
            "\x08Message Box\x08\x08");  // the writer writes all four parameter slots
}

}  // namespace
}  // namespace qen::test
