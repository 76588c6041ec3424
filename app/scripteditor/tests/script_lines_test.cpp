// What the editor shows and checks of script lines: the structure check, the line texts
// with folding and indentation, the depths, and the exported page read back.
#include <QRegularExpression>
#include <QXmlStreamReader>

#include "app/core/language_texts.h"
#include "app/scripteditor/script_lines.h"
#include "app/scripteditor/tests/scripteditor_fixture.h"

namespace qen::test {
namespace {

using ScriptLinesTest = ScriptEditorTest;

// Builds a script from bare line types. Actions get a real command, labels and gotos share the
// text "start" so that a jump finds its target, and other types stay empty.
std::vector<ScriptLine> Lines(const std::vector<int16_t>& tips) {
  std::vector<ScriptLine> out;
  for (int16_t t : tips) out.push_back(Line(t, t == kLineAction ? Act("show", {"hi"}) : (t == kLineLabel || t == kLineGoto ? "start" : "")));
  return out;
}

TEST_F(ScriptLinesTest, TheCheckRefusesEveryUnbalancedBlockAndNamesItsLine) {
  struct Case {
    const char* name;
    std::vector<int16_t> tips;
    // The two text numbers are ignored for sound scripts, since the loop below moves on before
    // reading them.
    int line, id, sub;  // line -1: sound
  };
  // The nested case is a refusal: the inner block closes at index 3, so the else at index 4
  // belongs to the outer if, which already had one at index 1.
  const std::vector<Case> cases = {
      {"empty script", {}, -1, 0, 0},
      {"if else end", {kLineIf, kLineAction, kLineElse, kLineAction, kLineEndIf}, -1, 0, 0},
      {"nested blocks with elses", {kLineIf, kLineElse, kLineIf, kLineEndIf, kLineElse, kLineEndIf}, 4, 1785, 2},
      {"second else", {kLineIf, kLineElse, kLineElse, kLineEndIf}, 2, 1785, 2},
      {"else if after else", {kLineIf, kLineElse, kLineElseIf, kLineEndIf}, 2, 1781, 5},
      {"else outside a block", {kLineAction, kLineElse}, 1, 1785, 3},
      {"else inside a loop", {kLineLoop, kLineElse, kLineLoopEnd}, 1, 1785, 3},
      {"loop closed by end if", {kLineLoop, kLineAction, kLineEndIf}, 0, 1781, 6},
      {"if closed by loop end", {kLineIf, kLineLoopEnd}, 0, 1781, 7},
      {"lone end if", {kLineEndIf}, 0, 1781, 2},
      {"lone loop end", {kLineAction, kLineLoopEnd}, 1, 1781, 2},
      {"lone if", {kLineIf}, 0, 1781, 1},
      {"question opens a block", {kLineQuestion, kLineElse, kLineEndIf}, -1, 0, 0},
      {"inner block left open", {kLineIf, kLineLoop, kLineEndIf}, 1, 1781, 6},
      {"loops nest", {kLineLoop, kLineLoop, kLineLoopEnd, kLineLoopEnd}, -1, 0, 0},
  };
  for (const Case& c : cases) {
    const std::vector<ScriptLine> lines = Lines(c.tips);
    const auto fault = CheckScriptLines(lines, static_cast<int32_t>(lines.size()));
    if (c.line < 0) {
      EXPECT_FALSE(fault.has_value()) << c.name;
      continue;
    }
    // Must be an ASSERT, because the checks below dereference the optional.
    ASSERT_TRUE(fault.has_value()) << c.name;
    EXPECT_EQ(fault->line, c.line) << c.name;
    EXPECT_EQ(fault->textId, c.id) << c.name;
    EXPECT_EQ(fault->textSub, c.sub) << c.name;
    EXPECT_FALSE(fault->message.empty()) << c.name;
  }
}

TEST_F(ScriptLinesTest, JumpsNeedALabelWhateverItsCase) {
  std::vector<ScriptLine> lines = {Line(kLineGoto, "Start"), Line(kLineLabel, "start")};
  EXPECT_FALSE(CheckScriptLines(lines, 2).has_value());
  // Case is ignored when matching, but a trailing space still makes it a different label.
  lines[1].Text = "start ";
  const auto fault = CheckScriptLines(lines, 2);
  ASSERT_TRUE(fault.has_value());
  EXPECT_EQ(fault->line, 0);
  // The message quotes the jump target as the goto spells it, with the capital S.
  EXPECT_NE(fault->message.find("Start"), std::string::npos) << fault->message;
}

// The second end if, at index 7, closes nothing, so both calculations must also agree on an
// unbalanced script. They are compared with each other, not with fixed depths.
TEST_F(ScriptLinesTest, DepthsInOnePassMatchTheLineByLineDepth) {
  const std::vector<ScriptLine> lines =
      Lines({kLineIf, kLineAction, kLineLoop, kLineAction, kLineLoopEnd, kLineElse, kLineEndIf, kLineEndIf, kLineAction});
  const auto depths = ScriptDepths(lines, static_cast<int32_t>(lines.size()));
  for (int32_t i = 0; i < static_cast<int32_t>(lines.size()); ++i)
    EXPECT_EQ(depths[static_cast<size_t>(i)], ScriptLineDepth(lines, static_cast<int32_t>(lines.size()), i)) << i;
}

TEST_F(ScriptLinesTest, LineTextsFoldingAndIndentation) {
  // The checks below address these lines by index: 0 to 5 are a folded block, 6 to 10 an open one,
  // and 11 is a label without a name. Inserting a line shifts them all.
  std::vector<ScriptLine> lines = {
      Line(kLineIf, "", Prop("hidden", "0")),
      Line(kLineAction, Act("show", {"hi"}), Prop("hidden", "1")),
      Line(kLineComment, "note", Prop("hidden", "1")),
      Line(kLineAction, Act("show", {"hi"}), Prop("hidden", "1")),
      Line(kLineAction, Act("show", {"hi"}), Prop("hidden", "1")),
      Line(kLineEndIf, "", Prop("hidden", "1")),
      Line(kLineIf),
      Line(kLineComment, "first\r\nsecond"),
      Line(kLineElse),
      Line(kLineAction, Act("var_math", {"v"}), [] { std::string p = Prop("varname", "r"); ParSet(p, "break", "1"); return p; }()),
      Line(kLineEndIf),
      Line(kLineLabel, ""),
  };
  const int32_t n = static_cast<int32_t>(lines.size());
  const auto depths = ScriptDepths(lines, n);
  const LineView folded = DescribeScriptLine(lines, n, 0, depths);
  // Taken from the described line itself, so the expected fold summary does not depend on how an
  // action is worded.
  const std::string beep = DescribeScriptLine(lines, n, 1, depths).text;
  EXPECT_TRUE(folded.folded);
  EXPECT_EQ(folded.fore, kLineBlue);
  const std::string tail = " {" + beep + "; " + beep + "...}";
  // Without this guard a shorter text would wrap the unsigned subtraction below and make substr
  // throw.
  ASSERT_GE(folded.text.size(), tail.size());
  EXPECT_EQ(folded.text.substr(folded.text.size() - tail.size()), tail);
  EXPECT_TRUE(DescribeScriptLine(lines, n, 1, depths).hidden);

  const LineView comment = DescribeScriptLine(lines, n, 7, depths);
  // At depth 1 both halves of the two-line comment get two spaces, and the line break is kept.
  EXPECT_EQ(IndentedLineText(comment), "  first\r\n  second");
  EXPECT_EQ(comment.back, kCommentBack);
  EXPECT_EQ(comment.fore, kCommentText);

  const LineView elseLine = DescribeScriptLine(lines, n, 8, depths);
  EXPECT_EQ(elseLine.depth, 0) << "an else stands at the depth of its if";
  EXPECT_EQ(elseLine.text, txtGetBytes(1798, 5) + " ");

  const LineView variable = DescribeScriptLine(lines, n, 9, depths);
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(variable.text.rfind("[$r]", 0), std::string::npos) << "a variable action has no result prefix";
  EXPECT_TRUE(variable.icon.empty());
  EXPECT_TRUE(variable.breakpoint);
  EXPECT_EQ(LineNumberText(4, true), "5B");

  EXPECT_EQ(DescribeScriptLine(lines, n, 11, depths).text, ":");
  // A folded block whose first hidden line is another condition.
  std::vector<ScriptLine> nested = {Line(kLineIf), Line(kLineIf, "", Prop("hidden", "1")), Line(kLineEndIf, "", Prop("hidden", "1"))};
  const std::string t = DescribeScriptLine(nested, 3, 0, ScriptDepths(nested, 3)).text;
  // Six is the length of the expected ending; no action is named before the dots.
  EXPECT_EQ(t.substr(t.size() - 6), " {...}");
}

TEST_F(ScriptLinesTest, FoldingHidesTheBlockAndUnfoldingRestoresExactlyIt) {
  std::vector<ScriptLine> lines = {Line(kLineIf), Line(kLineAction, Act("show", {"hi"})), Line(kLineEndIf),
                                   Line(kLineAction, Act("show", {"hi"})), Line(kLineAction, Act("show", {"hi"}), Prop("hidden", "1"))};
  ToggleResult r = ToggleScriptBlock(lines, 5, 2, false);
  EXPECT_TRUE(r.done);
  // Folding from the end if hides that line, so the current line moves up to the if.
  EXPECT_EQ(r.current, 0);
  EXPECT_EQ(ParGet(lines[1].Props, "hidden"), "1");
  EXPECT_EQ(ParGet(lines[2].Props, "hidden"), "1");
  r = ToggleScriptBlock(lines, 5, 0, true);
  EXPECT_TRUE(r.done);
  EXPECT_EQ(ParGet(lines[1].Props, "hidden"), "0");
  EXPECT_EQ(ParGet(lines[2].Props, "hidden"), "0");
  EXPECT_EQ(ParGet(lines[4].Props, "hidden"), "1") << "a later hidden run is not unfolded";
  // From the if line with the move flag the end if is found and folded.
  r = ToggleScriptBlock(lines, 5, 0, true);
  EXPECT_TRUE(r.done);
  EXPECT_EQ(r.current, 0);
  // A lone end if: nothing opens it.
  std::vector<ScriptLine> lone = {Line(kLineAction, Act("show", {"hi"})), Line(kLineEndIf)};
  r = ToggleScriptBlock(lone, 2, 1, false);
  EXPECT_EQ(r.messageId, 1785);
  EXPECT_EQ(r.messageSub, 4);
  // A plain action neither opens nor closes a block, so there is nothing to toggle.
  EXPECT_FALSE(ToggleScriptBlock(lone, 2, 0, false).done);
}

TEST_F(ScriptLinesTest, TheExportedPageReadsBackWithEveryTextEscaped) {
  const std::vector<HtmlRow> rows = {
      {"    If <b> & \"x\" then", kLineBlue},
      {"  first\r\n  second", kCommentText},
      {"plain", kLineBlack},
  };
  const std::string page = BuildScriptHtml(rows);
  // A permissive reading of the page: the rows, their colour, margin and text.
  const QString html = QString::fromStdString(page);
  // The groups are number, colour, margin and text. Text is read up to a carriage return, so a raw
  // line break left in it would cut the capture short.
  const QRegularExpression row(
      QStringLiteral("<tr><td valign=top width=30><b>(\\d+)</b><td><p style='color:#([0-9A-F]{6}) ;margin-top:2; "
                     "margin-bottom:2; margin-left:(\\d+)'>([^\\r]*)"));
  struct Read {
    int number, margin;
    QString colour, text;
  };
  std::vector<Read> read;
  auto it = row.globalMatch(html);
  while (it.hasNext()) {
    const auto m = it.next();
    read.push_back({m.captured(1).toInt(), m.captured(3).toInt(), m.captured(2), m.captured(4)});
  }
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].colour, "0000F0");
  // Leading spaces turn into margin: four give 50 here, and none gives 10 in the third row.
  EXPECT_EQ(read[0].margin, 50);
  EXPECT_EQ(read[0].text, "If &lt;b&gt; &amp; &quot;x&quot; then");
  // Only the first line's indentation moves into the margin; the continuation keeps its two spaces
  // after the break tag.
  EXPECT_EQ(read[1].text, "first<BR>  second");
  EXPECT_EQ(read[1].colour, "008C00");
  EXPECT_EQ(read[2].number, 3);
  EXPECT_EQ(read[2].margin, 10);
  // One bold tag per row number makes three; an unescaped tag from the first text would make four.
  EXPECT_EQ(html.count(QStringLiteral("<b>")), 3) << "no raw tag of a line text reaches the page";
  EXPECT_TRUE(html.startsWith(QStringLiteral("<HTML><HEAD><TITLE>")));
  EXPECT_TRUE(html.endsWith(QStringLiteral("</table></HTML>")));
  // Without rows the table is still written, just empty.
  const std::string empty = BuildScriptHtml({});
  EXPECT_EQ(empty.find("<tr>"), std::string::npos);
  EXPECT_NE(empty.find("<table"), std::string::npos);
}

}  // namespace
}  // namespace qen::test
