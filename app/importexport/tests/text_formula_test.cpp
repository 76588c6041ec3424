// Text formulas: the reference syntax, values by kind, the template keys, check mode,
// file fields, and the mended faults (depth, escapes, record data as formulas).
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "app/importexport/tests/textout_fixture.h"

namespace qen::test {
namespace {

class TextFormulaTest : public TextOutTest {};

TEST_F(TextFormulaTest, ReferencesOfEveryFormExpandForARecord) {
  DbRecord r = Rec({{kFName, "Anna"}, {kFNote, "a<b\r\nc"}, {kFAmount, "12"}});
  VarStore vars;
  SetVarValue(vars, "city", "Oslo", false);
  SetVarValue(vars, "_city", "Bergen", false);
  SetVarValue(vars, "fieldname", "Name", false);
  struct Case {
    const char* text;
    std::string expected;
  } cases[] = {
      {"a[br]b[BR]c", "a\r\nb\r\nc"},
      {"<[Name]> <[ name ]>", "<Anna> <Anna>"},
      {"[Name^text UCASE]", "ANNA"},
      {"[10#Label#text LCASE^text LEFT2]", "an"},
      {"[ 10 #whatever]", "Anna"},
      {"[$city]/[V#city]/[S#City]", "Oslo/Oslo/Bergen"},
      {"[%2*3]", "6"},
      {"[F#2+3]", "5"},
      {"[[$fieldname]]", "Anna"},
      {"x [unclosed", "x [unclosed"},
      {"[Nobody] end", " end"},
      {"[_id]", std::to_string(r.id)},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandTextFormula(c.text, r, TextFormulaOptions{}, &vars), c.expected) << c.text;
  const std::string bad = ExpandTextFormula("[%2*(3]", r, TextFormulaOptions{}, &vars);
  EXPECT_EQ(bad.rfind("Formula Incorrect (", 0), 0u) << bad;
  EXPECT_EQ(ExpandTextFormula("[&12.3]", r, &vars), txtGetBytes(-12, 3));
  EXPECT_EQ(ExpandTextFormula("[&12]", r, &vars), txtGetBytes(-12, 0));
}

TEST_F(TextFormulaTest, TemplateKeysEscapeAndBreakOnlyInsertedValues) {
  DbRecord r = Rec({{kFNote, "a<b & \"c\" 'd'\r\nnext"}});
  TextFormulaOptions o;
  ParSet(o.templateProps, "htmlrep", "1");
  ParSet(o.templateProps, "brreturn", "1");
  ParSet(o.templateProps, "brtext", "<BR>");
  EXPECT_EQ(ExpandTextFormula("<p>[Note]</p>\r\n", r, o, nullptr),
            "<p>a&lt;b &amp; &quot;c&quot; &#39;d&#39;<BR>next</p>\r\n");
  // In check mode neither key applies.
  o.checkMode = true;
  EXPECT_EQ(ExpandTextFormula("[Note]", r, o, nullptr), "Test Text");
}

TEST_F(TextFormulaTest, CheckModeGivesSamplesAndElementNames) {
  DbRecord r = Rec({{kFName, "Anna"}});
  VarStore vars;
  TextFormulaOptions o;
  o.checkMode = true;
  const std::string s = ExpandTextFormula("[Name]|[Amount]|[$city]|[S#x]|[%1+1]|[Done]", r, o, &vars);
  EXPECT_EQ(s, "Test Text|" + std::to_string(r.id) + "|city|Test|Formula OK|Done");
}

TEST_F(TextFormulaTest, FileFieldsCopyTagOrShowText) {
  int32_t fileId = 0;
  DbRecord r = Rec({{kFPicture, StoredPicture("JPEGDATA", "C:\\pic\\a.jpg", &fileId)}});
  TextFormulaOptions o;
  o.copyFiles = true;
  o.copyLink = "report.files";
  o.copyFolder = out_ + "report.files";
  EXPECT_EQ(ExpandTextFormula("[Picture]", r, o, nullptr), "report.files/f" + std::to_string(fileId) + ".jpg");
  EXPECT_EQ(ReadFile(out_ + "report.files/f" + std::to_string(fileId) + ".jpg"), "JPEGDATA");
  o.copyFiles = false;
  EXPECT_EQ(ExpandTextFormula("[Picture]", r, o, nullptr), "<FILE=" + GetRecordField(r, kFPicture) + ">");
  // A value naming no stored file gives nothing.
  DbRecord gone = Rec({{kFPicture, "file_id\x07" "99999"}});
  EXPECT_EQ(ExpandTextFormula("[Picture]", gone, o, nullptr), "");
}

TEST_F(TextFormulaTest, DeepNestingIsBoundedAndEscapesStayInTheirSpans) {
  DbRecord r = Rec({{kFName, "x:{:y"}, {kFNote, "%2*3"}});
  std::string deep;
  for (int i = 0; i < 100; ++i) deep += "[";
  deep += "$v";
  for (int i = 0; i < 100; ++i) deep += "]";
  // Past 64 levels the innermost expansion gives up; the whole text still comes back.
  EXPECT_EQ(ExpandTextFormula(deep, r, TextFormulaOptions{}, nullptr), "");
  EXPECT_EQ(ExpandTextFormula(deep.substr(36, deep.size() - 72), r, TextFormulaOptions{}, nullptr), "");
  EXPECT_EQ(TextFormulaDepth(), 0);
  // Record data that looks like an escape, and literal text that does, are kept.
  EXPECT_EQ(ExpandTextFormula("lit :}: [Name]", r, TextFormulaOptions{}, nullptr), "lit :}: x:{:y");
  // An inner value is put into its own reference only, never into text before it.
  VarStore vars;
  SetVarValue(vars, "n", "Name", false);
  EXPECT_EQ(ExpandTextFormula("$n [[$n]] $n", r, TextFormulaOptions{}, &vars), "$n x:{:y $n");
  // Record data never becomes a formula of its own.
  EXPECT_EQ(ExpandTextFormula("[[Note]]", r, TextFormulaOptions{}, nullptr), "");
}

TEST_F(TextFormulaTest, ParGetExpandedAndHtmlEscapeText) {
  DbRecord r = Rec({{kFName, "Anna"}});
  std::string props;
  ParSet(props, "smtp_from", "[Name]@example.org");
  EXPECT_EQ(ParGetExpanded(props, "smtp_from", r, nullptr), "Anna@example.org");
  EXPECT_EQ(ParGetExpanded(props, "absent", r, nullptr), "");
  EXPECT_EQ(HtmlEscapeText("a'b.png", 0, false), "<img src='a&#39;b.png'>");
  EXPECT_EQ(HtmlEscapeText("a'b.png", 0, true), "a&#39;b.png");
  EXPECT_EQ(HtmlEscapeText("<x>", 2, false), "&lt;x&gt;");
}

}  // namespace
}  // namespace qen::test
