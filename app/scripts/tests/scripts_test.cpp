// Action strings, the catalogue, variables, script texts, the interpreter, the
// dispatcher's frame, format strings and the action families, run against a real
// database made by the engine, with scripted dialog answers.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <fstream>
#include <tuple>

#include "app/core/date_time_texts.h"
#include "app/core/hosts.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/core/text_lookup.h"
#include "app/engine/button_bar_text.h"
#include "app/engine/field_changes.h"
#include "platform/codepage/codepage.h"
#include "app/engine/object_lists.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/engine/tests/engine_fixture.h"
#include "app/network/ftp_transfer.h"
#include "app/network/mail_mime.h"
#include "app/scripts/action_catalog.h"
#include "app/scripts/action_describe.h"
#include "app/scripts/param_values.h"
#include "app/scripts/action_families.h"
#include "app/scripts/action_runner.h"
#include "app/scripts/script_hosts.h"
#include "app/scripts/script_wide.h"
#include "app/scripts/sound_host.h"
#include "app/scripts/text_formula.h"
#include "app/scripts/web_transfer.h"
#include "platform/dialogs/dialogs.h"
#include "platform/sound/sound.h"
#include "platform/sound/tests/wav_fixture.h"
#include "app/scripts/tests/scripts_fixture.h"

namespace qen::test {
namespace {

// ---- Action strings
TEST(ActionStrings, ParseAndBuildTable) {
  // The literals are cut after \x08 because a hex escape takes every hex digit that follows, and
  // the A and C of ACT would be read into it. The builder writes four byte-8 separators after the
  // name even when no parameter is set, so "exit" without parameters ends in four of them.
  const std::string exit = std::string("\x08" "ACT" "exit") + std::string(4, '\x08');
  EXPECT_EQ(ParseActionString(exit).Name, "exit");
  EXPECT_EQ(BuildActionString(ParseActionString(exit)), exit);
  const ActionRecord show = ParseActionString("\x08" "ACTshow\x08hello");
  EXPECT_EQ(show.Name, "show");
  EXPECT_EQ(show.Params[0], "hello");
  // One parameter given, four places written: the separator before "hello" and three more behind
  // it. Parsing and building therefore bring a shortened action string to its full form.
  EXPECT_EQ(BuildActionString(show), "\x08" "ACTshow\x08hello\x08\x08\x08");
  // Without the leading byte 8, or with the marker in lower case, the parser gives back an empty
  // name and does not treat the text as an action called "show".
  EXPECT_EQ(ParseActionString("ACTshow").Name, "");
  EXPECT_EQ(ParseActionString("\x08" "actshow\x08").Name, "");
  // The marker alone is not enough for this test of a text: with separators behind it the text
  // counts as an action, while "ACTx" behind byte 8, with no separator at all, does not.
  EXPECT_TRUE(neIsActionText("\x08" "ACT\x08\x08"));
  EXPECT_FALSE(neIsActionText("\x08" "ACTx"));
  struct Case {
    std::string name, scope, expected;
  } moves[] = {{"moverec", "cur", "1"}, {"moverec", "sel", "3"}, {"moverec", "", "3"}, {"moverec", "2", "2"}, {"Moverec", "cur", "cur"}};
  // While parsing, the second parameter of "moverec" is turned from a word into a scope code:
  // "cur" gives 1, "sel" and an empty text give 3, and a code such as "2" stays as it is. The name
  // must match in lower case, so "Moverec" keeps "cur" untouched.
  for (const Case& c : moves) EXPECT_EQ(ParseActionString(Act(c.name, {"5", c.scope})).Params[1], c.expected) << c.name << c.scope;
  // A parameter holding byte 8 shifts the later ones; a sixth piece is dropped.
  const ActionRecord shifted = ParseActionString(Act("show", {"a\x08" "b", "c"}));
  EXPECT_EQ(shifted.Params[1], "b");
  EXPECT_EQ(shifted.Params[2], "c");
  const ActionRecord many = ParseActionString("\x08" "ACTx\x08" "1\x08" "2\x08" "3\x08" "4\x08" "5\x08" "6\x08" "7");
  EXPECT_EQ(many.Params[4], "5");
  // Reading and writing differ by one place: the parser fills five parameters, the builder writes
  // the first four. A value in Params[4] is gone after one round trip, so an action must not keep
  // anything there that has to be stored.
  ActionRecord five;
  five.Name = "x";
  five.Params[4] = "lost";
  EXPECT_EQ(ParseActionString(BuildActionString(five)).Params[4], "");
}

// ---- Catalogue
TEST(ActionCatalogFile, LoaderRulesAndLookups) {
  // Text up to the line of three stars is skipped by the loader. In an entry's first line the last
  // number is the count of parameter lines that follow, a star before the caption means the action
  // returns a value and the next line describes it, and a minus sign hides the entry. Caption and
  // result text come out without the sign and the outer blanks.
  const std::string head = "free text\n***\n";
  const std::string entries =
      "0,\"show\",\"*COM: Show\",1\n  the button  \n200,\"Buttons\",\"OK\",\"ok : OK*okc: OK, Cancel\"\n\n"
      "1,\"hidden\",\"-FLD: Hidden\",1\n1,\"Text\",\"(empty)\"\n\n"
      "0,\"exit\",\"COM: Exit\",0";
  ASSERT_TRUE(LoadActionCatalogText(head + entries));
  ASSERT_EQ(ActionCatalog().count, 3);
  const ActionCatalogEntry& show = CatalogEntryAt(0);
  EXPECT_EQ(show.Caption, "COM: Show");
  EXPECT_EQ(show.ReturnsValue, 1);
  EXPECT_EQ(show.ResultText, "the button");
  EXPECT_EQ(show.ParamChoices[0], "ok : OK*okc: OK, Cancel");
  EXPECT_TRUE(CatalogEntryAt(1).Hidden);
  EXPECT_EQ(CatalogEntryAt(1).ParamLabels[0], "Text");
  // An unknown name gives 0 here, which is also the index of the first entry, so the answer alone
  // does not show that the name was missing. The lookup that ignores case gives -1 instead and is
  // the one to use for asking whether an entry exists.
  EXPECT_EQ(FindActionCatalogEntry("nope"), 0);
  EXPECT_EQ(FindActionCatalogEntryNoCase("SHOW"), 0);
  EXPECT_EQ(FindActionCatalogEntryNoCase("nope"), -1);
  EXPECT_EQ(ActionTypeIconKey("FLD: x"), "execute");
  EXPECT_EQ(ActionTypeIconKey("fld: x"), "");
  // A trailing empty line is tolerated; damaged files fail as a whole and say why.
  EXPECT_TRUE(LoadActionCatalogText(head + entries + "\n\n"));
  EXPECT_EQ(ActionCatalog().count, 3);
  // Without the line of stars nothing is accepted. The count falls from 3 to 0, so a failed load
  // also drops the catalogue that was loaded before it; nobody goes on working with the old
  // entries.
  EXPECT_FALSE(LoadActionCatalogText(entries));
  EXPECT_EQ(ActionCatalog().count, 0);
  EXPECT_FALSE(ActionCatalog().loadError.empty());
  // Six parameters are declared and none follow; the next text declares two and has one. In both
  // cases the whole load is refused, not just the entry concerned.
  EXPECT_FALSE(LoadActionCatalogText(head + "0,\"x\",\"COM: x\",6\n"));
  EXPECT_FALSE(LoadActionCatalogText(head + "0,\"x\",\"COM: x\",2\n1,\"a\",\"b\"\n"));
  std::string tooMany = head;
  // The catalogue has a limit on its entries, and 130 are past it. As this is a plain test without
  // the fixture, the shared catalogue stays as the failed load left it; the SetUp of ScriptsTest
  // loads the shipped file again before its own tests.
  for (int i = 0; i < 130; ++i) tooMany += "0,\"a" + std::to_string(i) + "\",\"COM: a\",0\n\n";
  EXPECT_FALSE(LoadActionCatalogText(tooMany));
}

TEST(ActionCatalogFile, ShippedFileCoversTheDispatcher) {
  ASSERT_TRUE(LoadActionCatalog(SourceRoot(), "none")) << ActionCatalog().loadError;
  const char* names[] = {"writefile", "readfile", "readfilea", "namefile", "dircreate", "dirdelete", "deletefiles",
                         "copyfiles", "listfiles", "ftp_up", "ftp_del", "share", "ufunction", "op_on_recs", "attach",
                         "attach_create", "attach_del", "var_date", "var_openfile", "var_form", "var_math",
                         "var_mathn", "var_str", "var_strn", "var_user", "var_list", "var_input_rset",
                         "var_rset_filter", "var_rset_input", "var_rset_standart", "var_query", "import_outlook",
                         "import_web", "show", "sound", "exit", "execute", "addrec", "moverec", "backup", "find",
                         "showrec", "selrec", "selroot", "opendb", "editor", "clonerec", "delrec", "delroot",
                         "addroot", "selall", "moveroot", "sort", "print", "summary", "export", "export_op", "import",
                         "editbar", "editrep", "editto", "edittoar", "report", "reporte", "firstrec", "prevrec",
                         "nextrec", "lastrec", "help", "topmost", "nameroot", "exportto", "special", "tabnext",
                         "tabprev", "historyf", "historyb", "dial", "textformula", "formula", "fieldaction",
                         "openchangeel", "clearfield", "make_mmr", "var_mmr", "var_root", "spellcheck", "fieldimage",
                         "for_int", "for_list", "for_recs"};
  // The parameter types that the listed actions may use. A type newly used in the shipped
  // catalogue by one of these actions fails the test until it is added here, which is the moment
  // to look at the code that describes and chooses parameters by type.
  const std::set<int> types = {1,   95,  101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115,
                               117, 119, 120, 121, 122, 123, 130, 132, 133, 140, 150, 152, 160, 161, 170, 200};
  for (const char* n : names) {
    // The lookup that ignores case is used because it answers -1 for a missing name, where the
    // other would answer 0 and pass for the first entry. The name is then compared exactly, so an
    // entry that differs in case alone fails as well.
    const int16_t i = FindActionCatalogEntryNoCase(n);
    ASSERT_GE(i, 0) << n;
    EXPECT_EQ(CatalogEntryAt(i).Name, n);
    for (int k = 0; k < CatalogEntryAt(i).ParamCount; ++k) EXPECT_TRUE(types.count(CatalogEntryAt(i).ParamTypes[static_cast<size_t>(k)])) << n;
  }
}

// ---- Script text
TEST(ScriptTexts, CodecAndBlocks) {
  // One line is written as a leading number, the line's kind and its text in Base64, each closed
  // by byte 5. Base64 keeps the separators 5 and 8 and line breaks of the text out of the result,
  // which is why a whole script can be passed as one parameter of a "script" action and scripts
  // can be nested.
  const std::string one = Script({L(kLineAction, Act("exit"))});
  EXPECT_EQ(one, "2\x05" "1\x05" + Base64Encode(Act("exit")) + "\x05");
  std::vector<ScriptLine> lines;
  ASSERT_TRUE(ParseScriptText(one, lines));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Text, Act("exit"));
  ASSERT_TRUE(ParseScriptText("1\x05" "6\x05" + Base64Encode("note"), lines));
  EXPECT_EQ(lines[0].Tip, kLineComment);
  EXPECT_EQ(lines[0].Text, "note");
  lines.clear();
  EXPECT_FALSE(ParseScriptText("2", lines));
  // Damaged texts never read past the last field.
  ASSERT_TRUE(ParseScriptText("7\x05" "1\x05" "QQ==\x05", lines));
  // The leading number promises seven lines while the fields hold one, and one is what comes out:
  // the reader goes by the fields that are there. The next text breaks off inside its second line,
  // and that unfinished line is left out.
  EXPECT_EQ(lines.size(), 1u);
  ASSERT_TRUE(ParseScriptText("2\x05" "1\x05" "QQ==\x05\x05" "1", lines));
  EXPECT_EQ(lines.size(), 1u);
  // A line kind beyond 16 bits is damage, reported as such, not a crash.
  EXPECT_FALSE(ParseScriptText("1\x05" "99999999999\x05" "QQ==", lines));
  EXPECT_TRUE(lines.empty());
  // The same check at the lower end: -40000 is below -32768, the smallest 16-bit value.
  EXPECT_FALSE(ParseScriptText("1\x05" "-40000\x05" "QQ==", lines));
  // The first and last line of a block have the depth of the code around it, while the else line
  // counts as inside, with the depth of the bodies on both sides of it. The expected depths below
  // follow from that: 0 for the question, 1 up to the last body line, 0 for the end.
  const std::vector<ScriptLine> block = {L(kLineIf), L(kLineAction), L(kLineElse), L(kLineAction), L(kLineEndIf)};
  const int16_t depths[] = {0, 1, 1, 1, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ScriptLineDepth(block, 5, i), depths[i]) << i;
  // The last argument chooses where a search from the block's start may stop. With true it stops
  // at the else on index 2, the place to go on when the condition fails; with false it passes the
  // else and finds the end on index 4, the place to go on once a branch has run.
  EXPECT_EQ(FindBlockBranch(block, 5, 0, true), 2);
  EXPECT_EQ(FindBlockBranch(block, 5, 0, false), 4);
  EXPECT_EQ(FindBlockBranch(block, 5, 2, false), 4);
  // An end-if that closes nothing takes the depth below zero for the lines after it. The negative
  // number is what tells an unbalanced script from a balanced one.
  EXPECT_EQ(ScriptLineDepth({L(kLineEndIf), L(kLineAction)}, 2, 1), -1);
}

// ---- Variables
TEST_F(ScriptsTest, VariablesLookupOrderAndGlobals) {
  // The database's list of global names decides where a value is stored. "Total" matches "total"
  // in this list, so the value goes to the global store although the local store was passed in.
  Eng().HeadData.variables = "total\r\ncount";
  SetVarValue(vars_, "Total", "5", false);
  EXPECT_EQ(GlobalVarStore().Count, 1);
  EXPECT_EQ(GetVarValue(vars_, "total ", false, false, true), "5");
  // This store is empty, yet the lookup finds 5: a name the local store does not answer is sought
  // among the global ones, again without regard to case.
  VarStore other;
  EXPECT_EQ(GetVarValue(other, "TOTAL", false, false, true), "5");
  SetVarValue(vars_, "Name", "a", false);
  SetVarValue(vars_, "name ", "b", false);
  // "Name" and "name " are one variable, as names are compared without case and outer blanks. The
  // second assignment replaces the value and adds no entry.
  EXPECT_EQ(vars_.Count, 1);
  EXPECT_EQ(Var("name"), "b");
  SetVarValue(vars_, "_date", "local", false);
  // The built-in names are answered before the stores are searched, so a script that assigns to
  // "_date" cannot hide the current date from itself or from others.
  EXPECT_NE(GetVarValue(vars_, "_Date ", false, false, true), "local");
  EXPECT_EQ(GetVarValue(vars_, "_time", false, false, true).size(), 8u);
  {
    // The seconds since midnight read back as the same number: one decimal separator of
    // the locale and no thousands separator (past 00:16:40 the seconds have four digits).
    const QLocale before;
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany)}) {
      QLocale::setDefault(locale);
      const std::string timer = GetVarValue(vars_, "_timer", false, false, true);
      // Counts the characters that are no digits. A text such as "48,000.5" has two of them and
      // would fail, because the comma might be read back as a decimal sign; "48000.5" and the
      // German "48000,5" have one.
      const size_t marks = static_cast<size_t>(std::count_if(timer.begin(), timer.end(), [](char c) { return c < '0' || c > '9'; }));
      EXPECT_LE(marks, 1u) << timer;
      const double seconds = ccTextToNumber(timer);
      EXPECT_TRUE(seconds >= 0 && seconds < 86400) << timer;
    }
    // The default locale belongs to the whole process, so it is put back before the following
    // checks depend on it.
    QLocale::setDefault(before);
  }
  SetVarValue(vars_, "d", "2024-07-05", false);
  SetVarValue(vars_, "n", "12", false);
  // The fourth argument asks for a number where the value is a date: 2024-07-05 becomes 45478, its
  // count of days with 1899-12-30 as day 0. A value that is no date, like 12, comes back
  // unchanged.
  EXPECT_EQ(GetVarValue(vars_, "d", false, true, true), "45478");
  EXPECT_EQ(GetVarValue(vars_, "n", false, true, true), "12");
  // The first local entry is "name", since "Total" went to the global store. With the third
  // argument true the lookup takes one of the entry's two keys in place of its name, and both keys
  // must lead to the same value.
  const VarEntry& entry = vars_.Entries[0];
  EXPECT_EQ(GetVarValue(vars_, entry.Key13, true, false, true), "b");
  EXPECT_EQ(GetVarValue(vars_, entry.BlockKey, true, false, true), "b");
  // The name "cancel" and an empty name are refused. An accepted name is put in lower case at the
  // end of the database's list, behind a line break, as the last check here shows.
  EXPECT_FALSE(AddGlobalVarName("cancel"));
  EXPECT_FALSE(AddGlobalVarName(""));
  EXPECT_TRUE(AddGlobalVarName("New One"));
  EXPECT_EQ(Eng().HeadData.variables, "total\r\ncount\r\nnew one");
}

// ---- Interpreter
TEST_F(ScriptsTest, InterpreterRunsBlocksLoopsAndJumps) {
  // Appends to a trace: [$log] is replaced by the variable's present value, empty at first, and
  // the new text follows it. The final value thus holds the lines that ran, in the order they ran,
  // and can be compared in one go.
  auto log = [](const std::string& what) { return Act("var_strn", {"log", "[$log]" + what}); };
  // A rule set of the database's form is false for a record of no form.
  RuleSet rs;
  InitRuleSet(rs, Eng().FormTable[1].id, 0);
  const std::string falseRule = RuleSetToText(rs);
  // In the table, answer 6 takes the yes branch of a question and 7 the no branch. A step of "0"
  // in for_int counts up by one, giving 123. Near the 32-bit end, 2147483646 plus 5 no longer
  // fits; the loop ends after one pass and the counter does not wrap round to start again.
  struct Case {
    const char* name;
    std::vector<ScriptLine> lines;
    std::vector<int> answers;
    // What the jump cases rest on: a stop line ends the current pass, so "ab." has both items and
    // the line after the loop but no "!". Labels are compared without case and the first match
    // wins, so "L1" finds "l1" and gives 12. From a loop body a label outside is not found, and
    // the body goes on with its next line.
    std::string expected;
  } cases[] = {
      {"question yes", {L(kLineQuestion, "q"), L(kLineAction, log("A")), L(kLineElse), L(kLineAction, log("B")), L(kLineEndIf)}, {6}, "A"},
      {"question no", {L(kLineQuestion, "q"), L(kLineAction, log("A")), L(kLineElse), L(kLineAction, log("B")), L(kLineEndIf)}, {7}, "B"},
      {"else if chain",
       {L(kLineQuestion, "q"), L(kLineAction, log("A")), L(kLineElseIf, falseRule), L(kLineAction, log("B")), L(kLineElse),
        L(kLineAction, log("C")), L(kLineEndIf)},
       {7},
       "C"},
      {"nested block skipped", {L(kLineQuestion, "q"), L(kLineQuestion, "r"), L(kLineAction, log("X")), L(kLineElse), L(kLineAction, log("Y")), L(kLineEndIf), L(kLineElse), L(kLineAction, log("Z")), L(kLineEndIf)}, {7}, "Z"},
      {"for_int up", {L(kLineLoop, Act("for_int", {"n", "1", "3", "0"})), L(kLineAction, log("[$n]")), L(kLineLoopEnd)}, {}, "123"},
      {"for_int down", {L(kLineLoop, Act("for_int", {"n", "3", "1", "-1"})), L(kLineAction, log("[$n]")), L(kLineLoopEnd)}, {}, "321"},
      {"for_int none", {L(kLineLoop, Act("for_int", {"n", "5", "1", "1"})), L(kLineAction, log("[$n]")), L(kLineLoopEnd)}, {}, ""},
      {"for_int near the 32-bit end", {L(kLineLoop, Act("for_int", {"n", "2147483646", "2147483647", "5"})), L(kLineAction, log("+")), L(kLineLoopEnd)}, {}, "+"},
      {"for_list", {L(kLineLoop, Act("for_list", {"it", "a\r\nb"})), L(kLineAction, log("[$it]")), L(kLineLoopEnd)}, {}, "ab"},
      {"stop ends one pass", {L(kLineLoop, Act("for_list", {"it", "a\r\nb"})), L(kLineAction, log("[$it]")), L(kLineStop), L(kLineAction, log("!")), L(kLineLoopEnd), L(kLineAction, log("."))}, {}, "ab."},
      {"loop without end runs once", {L(kLineLoop, Act("for_list", {"it", "a\r\nb"})), L(kLineAction, log("x"))}, {}, "x"},
      {"goto first label", {L(kLineGoto, "L1"), L(kLineAction, log("skipped")), L(kLineLabel, "l1"), L(kLineAction, log("1")), L(kLineLabel, "L1"), L(kLineAction, log("2"))}, {}, "12"},
      {"goto out of a body does not jump", {L(kLineLoop, Act("for_list", {"it", "a"})), L(kLineGoto, "out"), L(kLineAction, log("in")), L(kLineLoopEnd), L(kLineLabel, "out")}, {}, "in"},
  };
  for (Case& c : cases) {
    // The trace is built by appending, so a value left by the case before would appear in front of
    // this one's result.
    ClearVarStore(vars_);
    dlg::ScriptedAnswers script;
    for (int a : c.answers) script.Add(dlg::Answer::Press(a));
    Run(Act("script", {Script(c.lines)}));
    EXPECT_EQ(Var("log"), c.expected) << c.name;
    // Both counters must be back at zero after a run, whichever way the script ended. They are
    // shared by all runs, and a level that is not given back would bring later scripts closer to
    // the depth limit.
    EXPECT_EQ(ScriptRun().ActionDepth, 0) << c.name;
    EXPECT_EQ(ScriptRun().ScriptDepth, 0) << c.name;
  }
}

TEST_F(ScriptsTest, InterpreterJumpQuestionVarnameAndMalformedBlocks) {
  // A label before its go-to loops: 101 jumps run, the 102nd asks; No ends the list.
  const std::vector<ScriptLine> loop = {L(kLineLabel, "top"), L(kLineAction, Act("var_strn", {"k", "[$k]x"})), L(kLineGoto, "top")};
  dlg::ScriptedAnswers script;
  script.Add(dlg::Answer::Press(dlg::kNo));
  Run(Act("script", {Script(loop)}));
  EXPECT_EQ(script.Log().size(), 1u);
  // One x comes from the first pass, before any jump, and one from each of the 101 jumps that ran:
  // 102 in all. The answer No to the question at the next jump ends the script without another x.
  EXPECT_EQ(Var("k").size(), 102u);
  // varname stores the action's result; a global name goes to the global store.
  Eng().HeadData.variables = "g";
  Run(Act("script", {Script({L(kLineAction, Act("show", {"hi"}), Props("varname", "g"))})}));
  EXPECT_EQ(GetVarValue(GlobalVarStore(), "g", false, false, true), "ok");
  // Unbalanced scripts end with a message instead of reading outside their tables.
  std::vector<ScriptLine> deep;
  // 140 loops opened and none closed, deeper than the nesting the interpreter has room for. The
  // same is done further down with question blocks, since loops and conditions nest in their own
  // ways.
  for (int i = 0; i < 140; ++i) deep.push_back(L(kLineLoop, Act("for_list", {"x", "a"})));
  dlg::ScriptedAnswers boxes;
  for (int i = 0; i < 4; ++i) boxes.Add(dlg::Answer::Press(dlg::kOk));
  // The end-if comes first and has no block to close. The script stops right there, so the action
  // behind it does not run and "after" stays unset.
  Run(Act("script", {Script({L(kLineEndIf), L(kLineAction, Act("var_strn", {"after", "1"}))})}));
  EXPECT_EQ(Var("after"), "");
  Run(Act("script", {Script(deep)}));
  std::vector<ScriptLine> deepIf;
  for (int i = 0; i < 140; ++i) deepIf.push_back(L(kLineQuestion, "q"));
  Run(Act("script", {Script(deepIf)}));
  EXPECT_EQ(ScriptRun().ActionDepth, 0);
}

TEST_F(ScriptsTest, BreakpointsAndTheDebuggerHook) {
  // The mark for a breakpoint is a property of the script line, not of its action. It sits on the
  // first line here, so a debugging run stops before anything has been assigned.
  const std::string script = Act("script", {Script({L(kLineAction, Act("var_strn", {"a", "1"}), Props("break", "1")),
                                                    L(kLineAction, Act("var_strn", {"b", "1"})),
                                                    L(kLineAction, Act("var_strn", {"c", "1"}))})});
  // Debugging off: the breakpoint's action still runs.
  Run(script);
  EXPECT_EQ(Var("a"), "1");
  // Debugging is switched on in the database's own properties, so breakpoints have an effect for
  // scripts run against this database.
  ParSet(Eng().HeadData.props, "script_debug_mode", "1");
  // The numbers are what the debugger window returns: 1 runs on, 2 runs this line and stops at the
  // next, 3 passes over this line, 5 ends the script. With 2, 3, 1 the first line runs, the second
  // is passed over and the third runs, which gives "ac".
  struct Case {
    std::vector<int> answers;
    std::string ran;
  } cases[] = {{{1}, "abc"}, {{2, 1}, "abc"}, {{3, 1}, "bc"}, {{5}, ""}, {{2, 3, 1}, "ac"}};
  for (const Case& c : cases) {
    ClearVarStore(vars_);
    size_t next = 0;
    // Stands in for the debugger window and hands out the case's answers in turn. When they are
    // used up it returns 1, so a stop that was not expected lets the script go on to its end and
    // shows in the result instead of hanging the test.
    SHosts().runDebugger = [&](VarStore&) { return next < c.answers.size() ? c.answers[next++] : 1; };
    Run(script);
    std::string ran;
    for (const char* v : {"a", "b", "c"}) {
      if (Var(v) == "1") ran += v;
    }
    EXPECT_EQ(ran, c.ran);
    // Step mode and the request to stop are shared state. If the 5 of one run left its request
    // behind, the next script would end before its first line.
    EXPECT_FALSE(ScriptRun().ScriptStepMode);
    EXPECT_FALSE(ScriptRun().StopAllScripts);
  }
}

// ---- Dispatcher frame
TEST_F(ScriptsTest, DispatcherDepthCatalogueAndRecordRequirement) {
  // The depth limit tried from both sides: at 50 an action still runs and gives its level back, at
  // 51 it is refused with a message box, an empty answer and no assignment. The limit is what ends
  // a script that calls itself.
  ScriptRun().ActionDepth = 50;
  EXPECT_EQ(Run(Act("var_strn", {"x", "1"})), "0");
  EXPECT_EQ(ScriptRun().ActionDepth, 50);
  ScriptRun().ActionDepth = 51;
  dlg::ScriptedAnswers script;
  script.Add(dlg::Answer::Press(dlg::kOk));
  EXPECT_EQ(Run(Act("var_strn", {"y", "1"})), "");
  EXPECT_EQ(Var("y"), "");
  ScriptRun().ActionDepth = 0;
  // An unknown name is answered with "0" and no error. The dispatcher compares names in exact
  // case, so "VAR_STRN" is as unknown as "nope", although the catalogue has a lookup that ignores
  // case.
  EXPECT_EQ(Run(Act("nope")), "0");
  EXPECT_EQ(Run(Act("VAR_STRN", {"z", "1"})), "0");
  EXPECT_EQ(Var("z"), "");
  // Record-requiring actions: refused without a record, run for one being created.
  record_.id = 0;
  Run(Act("var_root", {"v", "1 1"}));
  EXPECT_EQ(ScriptRun().ActionDepth, 0);
  // An error inside an action leaves the depth where it was.
  SetVarValue(vars_, "ids", "99999999999", false);
  // The id in the list does not fit into 32 bits, so the action fails while it reads the number.
  // The dispatcher turns the failure into the answer "0" and still lowers the depth it had raised.
  EXPECT_EQ(Run(Act("showrec", {"ids", ""})), "0");
  EXPECT_EQ(ScriptRun().ActionDepth, 0);
}

// ---- Format strings
TEST(FormatStrings, TableOfPatterns) {
  // Stages of a "text" format are parted by a semicolon and applied from left to right: LCASE then
  // LEFT3 makes "abc" of "ABCDEF". A negative count drops characters, so LEFT -2 leaves "cdef".
  // LINE, WORD and SYMB count from zero. REPM ignores case and takes the blank behind it as part
  // of the text to find, which makes "ab" of "a a". A caret joins whole formats.
  struct Case {
    // In "math" patterns the blanks group digits from the right, 1234567.891 giving "1 234
    // 567.89", and a star keeps the decimals the number has. NO_ZERO empties a zero but not 0.5.
    // Rounding comes before the digits are split: 0.999 becomes 1.00, not 0.00. An unknown format
    // word hands the value back as it came.
    std::string format, value, expected;
  } cases[] = {
      {"text LCASE;LEFT3", "ABCDEF", "abc"},
      {"text left -2", "abcdef", "cdef"},
      {"text RIGHT-2", "abcdef", "abcd"},
      {"text LINE1", "a\r\nb", "b"},
      {"text LINE2", "a\r\nb", ""},
      // Counts beyond 32 bits are "beyond the end", not a failure.
      {"text LINE99999999999", "a\r\nb", ""},
      {"text LEFT99999999999", "abc", "abc"},
      {"text RIGHT-99999999999", "abc", ""},
      {"text SYMB-99999999999", "abc", ""},
      {"text WORD1", "one, two;three", "two"},
      {"text SYMB0", "xyz", "x"},
      {"text SYMB3", "xyz", ""},
      {"text REPM a->b", "a a", "ab"},
      {"text REPMa->b", "aAx", "bbx"},
      {"text FROM-", "12-34", "34"},
      {"text UPTO-", "12-34", "12"},
      {"text FROMx", "12-34", ""},
      {"text LZRO5", "42", "00042"},
      {"text FSPC4", "ab", "ab  "},
      {"text LZRO2", "1234", "1234"},
      {"text UPTO:':", "a;b", "a"},
      {"text UCASE^text LEFT2", "abc", "AB"},
      {"text UCASE", "", ""},
      {"xxxx 12", "v", "v"},
      {"rset |Name", "1", "Error in format string. Incorrect number of |"},
      {"bool Yes/No", "1", "Yes"},
      {"bool Yes/No", "false", "No"},
      {"bool OK", "0", ""},
      {"math # ###0.00", "1234567.891", "1 2 3 4 5 6 7.89"},
      {"math ### ###0.00", "1234567.891", "1 234 567.89"},
      {"math ### ###0.00", "1005", "1 005.00"},
      {"math #0.00 EUR", "-3.5", "-3.50 EUR"},
      {"math $#0.00", "-3.5", "$-3.50"},
      {"math #0,*", "12.345", "12,345"},
      {"math #0.00|NO_ZERO|", "0", ""},
      {"math #0.00|NO_ZERO|", "0.5", "0.50"},
      // Rounding carries into the integer part, which is always written.
      {"math ### ###0.00", "0.999", "1.00"},
      {"math #0.00", "9.999", "10.00"},
      {"math 0.00", "12.375", "12.38"},
      {"math #0", "12.9", "13"},
      {"spfr x", "v", ""},
      {"main 0.00", "3.14159", "3.14"},
      {"main #,##0", "1234567", "1,234,567"},
      {"main yyyy-mm-dd", "2024-07-05", "2024-07-05"},
      {"main dd.mm.yy", "2024-07-05", "05.07.24"},
      {"main hh:nn", "13:07:09", "13:07"},
      {"main mmmm d, yyyy", "2024-07-05", "July 5, 2024"},
      {"main >@@@", "abc", "ABC"},
      {"date numb", "1899-12-31", "1"},
      {"date numb", "nodate", "0"},
      {"date ", "nodate", ""},
  };
  // Month names and separators in the "main" results depend on the locale, such as "July 5, 2024"
  // and "1,234,567". A plain test has no fixture to set it, so it is fixed here.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  for (const Case& c : cases) EXPECT_EQ(ApplyTextFormat(c.value, c.format), c.expected) << c.format << " on " << c.value;
  // Semicolon and square brackets have a meaning of their own in a format string, so a text placed
  // into one must not contain them. Escaping writes them in another way, as the table's UPTO:':
  // does for a semicolon, and the second call must restore the text exactly, its "->" included.
  std::string t = "a;b[c]d->e";
  EscapeFormatText(t, true);
  EXPECT_EQ(t.find_first_of(";[]"), std::string::npos);
  EscapeFormatText(t, false);
  EXPECT_EQ(t, "a;b[c]d->e");
}

// The dates the program writes (today's date, the "short date" and "long date" formats)
// are read back by the date stages in the locale that wrote them, month names included.
TEST(FormatStrings, TheProgramsOwnDatesAreReadBackInEveryLocale) {
  const QLocale before;
  for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::French, QLocale::France),
                                QLocale(QLocale::Hungarian, QLocale::Hungary)}) {
    QLocale::setDefault(locale);
    // The order of day, month and year is kept apart from the default locale and has to follow it.
    // With the order of the locale before, a short date with numbers alone could be taken apart
    // wrongly.
    SetDateOrder(DateOrderOfLocale(locale));
    for (const QLocale::FormatType type : {QLocale::ShortFormat, QLocale::LongFormat}) {
      const std::string text = locale.toString(QDate(2026, 12, 17), type).toLatin1().toStdString();
      const std::string where = locale.name().toStdString() + ": " + text;
      // 46373 is the count of days up to 2026-12-17 with 1899-12-30 as day 0. The number must be
      // the same whether the text was the short or the long form of the locale.
      EXPECT_EQ(ApplyTextFormat(text, "date numb"), "46373") << where;
      EXPECT_EQ(ApplyTextFormat(text, "main yyyy-mm-dd"), "2026-12-17") << where;
      EXPECT_EQ(ApplyTextFormat(text + " 13:05", "main yyyy-mm-dd hh:nn"), "2026-12-17 13:05") << where;
      // The bare "date " format writes the short form, so a date given in the long form does not
      // come back as it was but in the locale's short one.
      EXPECT_EQ(ApplyTextFormat(text, "date "), locale.toString(QDate(2026, 12, 17), QLocale::ShortFormat).toLatin1().toStdString()) << where;
    }
  }
  // Locale and date order are both process-wide; restoring one without the other would leave them
  // at odds for the tests that follow.
  QLocale::setDefault(before);
  SetDateOrder(DateOrderOfLocale(before));
}

// Names of months and days and the currency sign that a format writes are texts of the
// database (code page 1252 here: "ä" is one byte, 0xE4, and "€" is 0x80).
TEST(FormatStrings, NamesAndSignsAreWrittenInTheDatabasesLetters) {
  const QLocale before;
  const QLocale german(QLocale::German, QLocale::Germany), french(QLocale::French, QLocale::France),
      spanish(QLocale::Spanish, QLocale::Spain);
  const struct {
    QLocale locale;
    const char* format;
    const char* value;
    // Expected texts are bytes of code page 1252. "d\xe9" is closed before "cembre" because c is a
    // hex digit and would be drawn into the escape; "M\xe4rz" needs no cut, as r is none.
    std::string expected;
  } cases[] = {
      {german, "main mmmm", "2024-03-05", "M\xe4rz"},
      {german, "main d. mmmm yyyy", "2024-03-05", "5. M\xe4rz 2024"},
      {french, "main mmmm yyyy", "2024-12-05", "d\xe9" "cembre 2024"},
      {french, "main mmm", "2024-02-05", "f\xe9vr."},
      {spanish, "main dddd", "2024-07-03", "mi\xe9rcoles"},
  };
  for (const auto& c : cases) {
    QLocale::setDefault(c.locale);
    SetDateOrder(DateOrderOfLocale(c.locale));
    const std::string where = c.locale.name().toStdString() + " " + c.format;
    const std::string written = ApplyTextFormat(c.value, c.format);
    EXPECT_EQ(written, c.expected) << where;
  }
  QLocale::setDefault(german);
  const std::string money = ApplyTextFormat("1234.5", "main currency");
  // The three bytes are the euro sign in UTF-8, which must not get into a text of the database.
  // The German form puts the sign behind the amount, so the last byte has to be 0x80, its single
  // byte in code page 1252.
  EXPECT_EQ(money.find("\xe2\x82\xac"), std::string::npos) << money;
  EXPECT_EQ(money.back(), '\x80') << money;
  QLocale::setDefault(before);
  SetDateOrder(DateOrderOfLocale(before));
}

TEST_F(ScriptsTest, RecordListFormatUsesEachFormsFields) {
  Engine& e = Eng();
  AddTextField(e.FormTable[1], 50, "Zed");
  const int32_t a = NewRecord({{50, "A"}});
  const int32_t b = NewRecord({{50, "B"}});
  DbRecord ra;
  e.neLoadYqRec(a, ra, true);
  EXPECT_TRUE(e.neIsRecordElement(a));
  EXPECT_EQ(ra.formId, e.FormTable[1].id);
  EXPECT_EQ(FieldValueText(ra, 50, false, false, ""), "A");
  // The value is a list of record ids parted by blanks. The name between the bars picks a field of
  // the record's form, and what follows the second bar is written between the values, here a comma
  // and a blank.
  EXPECT_EQ(ApplyTextFormat(std::to_string(a) + " " + std::to_string(b), "rset |Zed|, "), "A, B");
}

TEST_F(ScriptsTest, VariableAndRecordActions) {
  Engine& e = Eng();
  const int32_t a = NewRecord(), b = NewRecord();
  SetVarValue(vars_, "src", std::to_string(a) + " 3 " + std::to_string(b), false);
  // With an empty rule set the list is passed on as it stands, including the 3 between the two
  // record ids; nothing is dropped or put in another order.
  Run(Act("var_rset_filter", {"dst", "src", ""}));
  EXPECT_EQ(Var("dst"), Var("src"));
  Run(Act("var_date", {"d", "nodate"}));
  EXPECT_EQ(Var("d"), "");  // no dialog could answer: cancelled
  // The percent sign in the brackets asks for a calculation, so [%2+3] is replaced by 5, where
  // [$name] would be replaced by a variable's value.
  Run(Act("var_strn", {"s", "[%2+3]"}));
  EXPECT_EQ(Var("s"), "5");
  Run(Act("var_mathn", {"m", "50:43:50"}));  // "2+2" as character codes
  EXPECT_EQ(Var("m"), "4");
  Run(Act("var_math", {"m2", std::to_string(e.FormTable[1].id + 77), "50:43:50"}));
  EXPECT_EQ(Var("m2"), "4");  // no form has the id: evaluated
  // var_list through the list picker.
  SHosts().runPickList = [](const std::vector<std::string>& keys, const std::vector<std::string>& texts,
                            const std::string&, const std::string&) {
    EXPECT_EQ(texts[0], "Apple");
    return keys[0];
  };
  // In a line like "a->Apple" the picker shows what is right of the arrow and the variable
  // receives what is left of it. The host above returns the first key, so "a" is stored although
  // "Apple" was on display.
  Run(Act("var_list", {"fruit", "Pick", "a->Apple\r\nb"}));
  EXPECT_EQ(Var("fruit"), "a");
  // New records, folders and moves go to the engine.
  std::string name = "Source", name2 = "Target";
  const int32_t source = CreateFolder(kTopFolderId, -1, 0, name);
  const int32_t folder = CreateFolder(kTopFolderId, -1, 0, name2);
  ASSERT_GT(folder, 0);
  // The new record is put into the Source folder, not the top one, so that the move below takes
  // its records from two different folders. The action's answer is the new record's id.
  const std::string id = Run(Act("addrec", {std::to_string(e.FormTable[1].id), std::to_string(source), "", "nop"}));
  EXPECT_GT(std::stoi(id), 0);
  SetVarValue(vars_, "both", std::to_string(a) + " " + id, false);
  DbRecord ra;
  e.neLoadYqRec(a, ra, true);
  // The first record becomes the script's own record. After the move its copy in memory must name
  // the new folder as well; otherwise a later save of that copy would write the old folder back.
  record_ = ra;
  // Scope 5 takes the ids from the variable named behind the dash. The list holds one record from
  // the top folder and one from Source, and both must arrive in Target.
  EXPECT_EQ(Run(Act("moverec", {std::to_string(folder), "5 - both"})), "1");
  EXPECT_EQ(record_.folderId, folder);
  RootRecord target;
  e.neReadRoot(folder, target);
  EXPECT_EQ(target.recordIds.size(), 2u);
  // Each record left its own folder.
  RootRecord top, from;
  e.neReadRoot(kTopFolderId, top);
  e.neReadRoot(source, from);
  EXPECT_EQ(std::count(top.recordIds.begin(), top.recordIds.end(), a), 0);
  EXPECT_TRUE(from.recordIds.empty());
  dlg::ScriptedAnswers cancel;
  cancel.Add(dlg::Answer::Cancel());
  // With no name given the action asks for one. Cancelling the prompt makes no folder and answers
  // "0"; with the name "Named" the next call needs no prompt and answers the new folder's id.
  EXPECT_EQ(Run(Act("addroot", {"3", "", "3"})), "0");
  EXPECT_GT(std::stoi(Run(Act("addroot", {"3", "Named", "3"}))), 0);
  // A name typed at the prompt is stored in the database's code page, as every name is.
  dlg::ScriptedAnswers typed;
  typed.Add(dlg::Answer::Text(QStringLiteral("Stammgäste")));
  const int32_t made = std::stoi(Run(Act("addroot", {"3", "", "3"})));
  ASSERT_GT(made, 0);
  RootRecord named;
  e.neReadRoot(made, named);
  EXPECT_EQ(named.name, platform::codepage::Current().FromQString(QStringLiteral("Stammgäste")));
}

TEST_F(ScriptsTest, UserFunctionsBindArgumentsAndClamp) {
  Engine& e = Eng();
  UserFunctionEntry f;
  f.id = 13;
  f.name = "calc";
  ParSet(f.props, "parn", "6");  // more parameters than the action has places
  for (int i = 0; i < 6; ++i) ParSet(f.props, "parname" + std::to_string(i), "p" + std::to_string(i));
  // Shows three kinds of parameter in one result: two that are given and the sixth, for which the
  // action has no place and which must read as empty.
  f.body = Act("var_strn", {"result", "[$p0]-[$p1]-[$p5]"});
  e.UserFunctionTable = {f};
  e.userFunctionCount = 1;
  // The number is rounded, so 12.6 calls function 13, while 14 below belongs to no function and
  // gives "0". The answer of the action is the value the body left in "result": x, y and nothing
  // for p5.
  EXPECT_EQ(Run(Act("ufunction", {"12.6", "x", "y"})), "x-y-");
  EXPECT_EQ(Run(Act("ufunction", {"14"})), "0");
  // The description starts at the second argument, as the 1 in the call says, because the first
  // place holds the function's id in an action. Parameters without an argument are written as
  // empty quotes, up to the declared six.
  ActionParams args{"", "a", "b"};
  EXPECT_EQ(DescribeUserFunction(0, 1, args), "calc (\"a\", \"b\", \"\", \"\", \"\", \"\")");
  EXPECT_EQ(DescribeUserFunction(-1, 1, args), "Unknown User Function");
  SetVarValue(vars_, "none", "", false);
  // A list without records is no failure: the function runs for none of them and the action
  // answers "1".
  EXPECT_EQ(Run(Act("op_on_recs", {"none", "13"})), "1");
}

TEST_F(ScriptsTest, SpecialCommands) {
  // The same number applied twice gives the text back, so one command serves both directions. With
  // 0 the text comes out unchanged.
  EXPECT_EQ(Run(Act("special", {"txtxt", "Hello", "77"})), XorText("Hello", 77));
  EXPECT_EQ(Run(Act("special", {"txtxt", XorText("Hello", 77), "77"})), "Hello");
  EXPECT_EQ(Run(Act("special", {"txtxt", "abc", "0"})), "abc");
  std::vector<int32_t> progress;
  Hosts().setProgress = [&](int32_t v, const std::string&) { progress.push_back(v); };
  int sleeps = 0;
  // Counts the waits instead of waiting, so the test takes no time. The pause of 1000 is cut into
  // three of them, with a step of the progress display at each, and 200 closes the display.
  SHosts().sleep = [&](int) { ++sleeps; };
  Run(Act("special", {"pause", "1000"}));
  EXPECT_EQ(sleeps, 3);
  EXPECT_EQ(progress, (std::vector<int32_t>{1, 10, 52, 95, 200}));
  sleeps = 0;
  Run(Act("special", {"pause", "0"}));
  // A pause of zero still waits once, so the host gets its turn even then.
  EXPECT_EQ(sleeps, 1);
  std::string hook;
  Hosts().editionCommand = [&](const std::string& c, const std::string&) { hook = c; };
  // Commands are compared in exact case. "Pause" is not the built-in "pause", and a command that
  // is not built in is handed to the edition's hook by its name.
  Run(Act("special", {"Pause", "10"}));
  EXPECT_EQ(hook, "Pause");
  // A relation-change cancel lasts for one change.
  std::vector<std::pair<std::string, std::string>> v = {{"SYS:rel_op_cancel", "0"}};
  actions::RunActionWithVariables(Act("special", {"rel_op_cancel"}), -1, v);
  EXPECT_EQ(v[0].second, "1");
  // Set back by hand to stand for the next change. An action that does not cancel must leave the 0
  // alone; a cancel kept in shared state would turn it into 1 again.
  v[0].second = "0";
  actions::RunActionWithVariables(Act("var_strn", {"x", "1"}), -1, v);
  EXPECT_EQ(v[0].second, "0");
}

// What a script asks for is shown and taken in the database's code page: a prompt "Gäste?"
// with the value "Zoë" shows as such, and the answer "Müller" is stored as the database's
// letters, in a variable as in an action's parameter.
TEST_F(ScriptsTest, AskedTextsKeepTheDatabasesLettersBeyondAscii) {
  dlg::ScriptedAnswers script;
  script.Add(dlg::Answer::Text(QStringLiteral("Müller"))).Add(dlg::Answer::Text(QStringLiteral("Grüße")));
  std::vector<std::pair<std::string, std::string>> v = {{"guest", ""}};
  actions::RunActionWithVariables(Act("var_user", {"guest", "G\xE4ste?", "Zo\xEB", ""}), -1, v);
  EXPECT_EQ(v[0].second, "M\xFCller");
  ASSERT_EQ(script.Log().size(), 1u);
  EXPECT_EQ(script.Log()[0].text, QStringLiteral("Gäste?"));
  EXPECT_EQ(script.Log()[0].value, QStringLiteral("Zoë"));
  // A parameter of type 1 is free text: it is asked for in a prompt that starts with the present
  // value, and the answer replaces that value.
  EXPECT_EQ(ChooseActionParamValue(1, "Zo\xEB", "", ""), "Gr\xFC\xDF" "e");
  ASSERT_EQ(script.Log().size(), 2u);
  EXPECT_EQ(script.Log()[1].value, QStringLiteral("Zoë"));
  // The open-file dialog's title and filter; the chosen path is kept in the database's
  // letters, as every value of a variable (an action taking it as a path names it to the
  // file system again).
  script.Add(dlg::Answer::Files({QStringLiteral("/tmp/Grüße.txt")}));
  std::vector<std::pair<std::string, std::string>> file = {{"f", ""}};
  actions::RunActionWithVariables(Act("var_openfile", {"f", "Datei \xF6" "ffnen", "Texte|*.txt"}), -1, file);
  ASSERT_EQ(script.Log().size(), 3u);
  // The title comes out as "Datei öffnen". In the parameter the literal is cut behind \xF6, as the
  // following f is a hex digit.
  EXPECT_EQ(script.Log()[2].title, QStringLiteral("Datei öffnen"));
  EXPECT_EQ(script.Log()[2].text, QStringLiteral("Texte|*.txt"));
  EXPECT_EQ(file[0].second, "/tmp/Gr\xFC\xDF" "e.txt");
}

// The text of a text template's area is the database's, in its code page: the prompt shows
// it as such, and the answer is kept in the code page, not as UTF-8 bytes.
TEST_F(ScriptsTest, AnAreaOfATextTemplateEditedByAScriptKeepsItsLetters) {
  Engine& e = Eng();
  FormTextTemplate t;
  t.id = 5;
  t.areas[2] = "Zo\xEB";
  e.FormTable[1].textTemplates = {t};
  e.FormTable[1].textTemplateCount = 1;
  dlg::ScriptedAnswers script;
  script.Add(dlg::Answer::Text(QStringLiteral("Müller")));
  // The first parameter names the form and the template's id, parted by a star; the second is the
  // index of the area, so "2" is areas[2]. The old text of the area is the prompt's starting
  // value, and the answer is written into the form table directly.
  Run(Act("edittoar", {std::to_string(e.FormTable[1].id) + "*5", "2", "Gr\xFC\xDF" "e"}));
  ASSERT_EQ(script.Log().size(), 1u);
  EXPECT_EQ(script.Log()[0].text, QStringLiteral("Grüße"));
  EXPECT_EQ(script.Log()[0].value, QStringLiteral("Zoë"));
  EXPECT_EQ(e.FormTable[1].textTemplates[0].areas[2], "M\xFCller");
}

TEST_F(ScriptsTest, ShowAndNavigation) {
  dlg::ScriptedAnswers script;
  script.Add(dlg::Answer::Press(dlg::kOk)).Add(dlg::Answer::Press(dlg::kNo)).Add(dlg::Answer::Press(dlg::kOk));
  // Button codes are known in lower case. "OKC" is not "okc", so the box gets the same style 0 as
  // a plain "ok" and not the style of another set of buttons.
  EXPECT_EQ(Run(Act("show", {"t", "T", "OKC"})), "ok");
  EXPECT_EQ(script.Log()[0].style, 0);
  EXPECT_EQ(Run(Act("show", {"t", "T", "ync"})), "no");
  EXPECT_EQ(script.Log()[1].style, 35);
  // The texts are the database's, in its code page: "Zoë" and "Café" show as such.
  EXPECT_EQ(Run(Act("show", {"Zo\xEB", "Caf\xE9", "ok"})), "ok");
  EXPECT_EQ(script.Log()[2].style, 0);
  EXPECT_EQ(script.Log()[2].text, QStringLiteral("Zoë"));
  EXPECT_EQ(script.Log()[2].title, QStringLiteral("Café"));
  script.Add(dlg::Answer::Press(dlg::kOk));
  EXPECT_EQ(Run(Act("show", {"Cr\xE8me br\xFBl\xE9" "e \x80 5", "Caf\xE9", "ok"})), "ok");
  EXPECT_EQ(script.Log()[3].text, QStringLiteral("Cr\u00E8me br\u00FBl\u00E9e \u20AC 5"));
  EXPECT_EQ(script.Log()[3].title, QStringLiteral("Caf\u00E9"));
  // History steps and beeps; record windows do nothing.
  int window = 0;
  std::vector<int32_t> history(64, 0);
  history[0] = 11;
  history[1] = 12;
  int32_t pos = 0, shown = 0, beeps = 0;
  SHosts().mainWindow = [&] { return static_cast<void*>(&window); };
  SHosts().historyEntry = [&](int32_t p) { return history[static_cast<size_t>(p)]; };
  SHosts().historyPosition = [&] { return pos; };
  SHosts().setHistoryPosition = [&](int32_t p) { pos = p; };
  SHosts().setRecord = [&](int32_t id) { shown = id; };
  SHosts().beep = [&] { ++beeps; };
  bool stop = false;
  // The history actions work when the window passed in is the main window. At position 0 there is
  // nothing earlier to show, which is answered with a beep. The step forward then shows record 12
  // and moves the position to 1.
  RunActionStringFor(Act("historyb"), record_, &window, vars_, stop);
  EXPECT_EQ(beeps, 1);
  RunActionStringFor(Act("historyf"), record_, &window, vars_, stop);
  EXPECT_EQ(shown, 12);
  EXPECT_EQ(pos, 1);
  // Run with no window in place of the main one, the same action neither moves nor beeps: both
  // numbers stay as they were.
  RunActionStringFor(Act("historyb"), record_, nullptr, vars_, stop);
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(beeps, 1);
}

// The log lines the communications window would have received.
class LogLines : public LogHost {
 public:
  // The kind is put in front of the text, so a test can tell an error from a plain message by
  // searching for one piece of text such as "Error: Sound:".
  void AddLine(const QString& text, const QString& kind) override { lines.push_back(kind + ": " + text); }
  bool IsShown() const override { return true; }
  void Show() override {}
  int Count(const QString& part) const {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(part); }));
  }
  std::vector<QString> lines;
};

// "sound" hands the expanded file and play words to the program's player, through the host
// the program registers, without waiting for the end, and answers "0" whatever happens to
// the file; "sto" stops, other codes do nothing, and a file that cannot be played is logged.
TEST_F(ScriptsTest, SoundGoesToTheProgramsPlayer) {
  namespace snd = platform::sound;
  // The player and the event loop need an application object, and a test program may not have made
  // one. argc and argv are static because Qt keeps using them as long as the object lives, and the
  // object is left in place for the rest of the process.
  if (QCoreApplication::instance() == nullptr) {
    static int argc = 1;
    static char name[] = "scripts_tests";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
  }
  RegisterSoundHost();
  // Without a sound output, registering leaves the host empty, so the action keeps its plain log
  // line. There is no player to check in that case, and the test ends here.
  if (!snd::SoundOutputAvailable()) {
    EXPECT_FALSE(SHosts().playSound);  // the plain log line stays
    return;
  }
  ASSERT_TRUE(SHosts().playSound);
  LogLines log;
  SetLogHost(&log);
  // Cleans up on every way out, also when an ASSERT leaves the test early. It is declared after
  // the log and therefore destroyed before it, so the log host is taken away while the log still
  // exists.
  struct Unset {
    ~Unset() {
      SetLogHost(nullptr);
      platform::sound::StopSound();
      platform::sound::SetSoundErrorSink({});
    }
  } unset;
  // Waits until the player has taken a position on the file, whether it plays or has failed.
  // Events are processed in between because the player reports through them; sleeping alone would
  // never see the state change. After the time limit it gives up with false.
  auto settled = [](int ms = 60000) {
    QDeadlineTimer deadline(ms);
    for (;;) {
      const snd::SoundState s = snd::CurrentSound().state;
      if (s != snd::SoundState::kLoading && s != snd::SoundState::kEmpty) return true;
      if (deadline.hasExpired()) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(5);
    }
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString tone = dir.filePath("tone5.wav");
  ASSERT_TRUE(snd::test::WriteToneWav(tone));
  const std::string folder = dir.path().toStdString();

  // Parameters 1 and 3 are expanded; the code is compared in lower case.
  EXPECT_EQ(Run(Act("sound", {folder + "/tone[%2+3].wav", "ASY", "from [%10*3] repeat"})), "0");
  EXPECT_EQ(snd::CurrentSound().source, QFileInfo(tone).absoluteFilePath());
  EXPECT_NE(snd::CurrentSound().state, snd::SoundState::kEnded) << "the action waited for the end";
  EXPECT_EQ(snd::CurrentSound().from, 30);
  EXPECT_TRUE(snd::CurrentSound().repeating);
  ASSERT_TRUE(settled()) << "the player never read the file";
  EXPECT_NE(snd::CurrentSound().state, snd::SoundState::kFailed) << snd::CurrentSound().error.toStdString();
  // When the player runs without being heard it says so in one log line; otherwise the log has
  // none for this file. The count is tied to the state because the machine running the test
  // decides which of the two applies.
  EXPECT_EQ(log.Count("Sound: " + dir.path()), snd::CurrentSound().silent ? 1 : 0);
  EXPECT_EQ(log.Count("msg: Sound:"), 0) << "the plain line is for a program without sound output";

  // The empty code plays too; "sto" stops it; another code leaves the player alone.
  EXPECT_EQ(Run(Act("sound", {tone.toStdString(), "", ""})), "0");
  EXPECT_EQ(snd::CurrentSound().from, 0);
  EXPECT_EQ(Run(Act("sound", {tone.toStdString(), "sto", ""})), "0");
  EXPECT_NE(snd::CurrentSound().state, snd::SoundState::kPlaying);
  const QString other = dir.filePath("other.wav");
  ASSERT_TRUE(snd::test::WriteToneWav(other));
  // A second, valid file is used so that the check means something: the player's source must still
  // be the first tone, which it would not be if the unknown code had played or loaded the new one.
  EXPECT_EQ(Run(Act("sound", {other.toStdString(), "xyz", ""})), "0");
  EXPECT_EQ(snd::CurrentSound().source, QFileInfo(tone).absoluteFilePath());

  // A missing file: answered "0", logged as an error, never handed over.
  log.lines.clear();
  EXPECT_EQ(Run(Act("sound", {folder + "/missing.wav", "asy", ""})), "0");
  // The source is unchanged, which shows the missing file was turned away before the player heard
  // of it.
  EXPECT_EQ(snd::CurrentSound().source, QFileInfo(tone).absoluteFilePath());
  EXPECT_EQ(log.Count("Error: Sound: " + dir.filePath("missing.wav") + ": the file does not exist"), 1);

  // A file the player cannot read: handed over, then logged as an error.
  const QString junk = dir.filePath("junk.wav");
  {
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2000, 'j'));
  }
  log.lines.clear();
  EXPECT_EQ(Run(Act("sound", {junk.toStdString(), "", ""})), "0");
  ASSERT_TRUE(settled());
  EXPECT_EQ(snd::CurrentSound().state, snd::SoundState::kFailed);
  // Which words appear depends on who turns the file down, the check of its content or the player
  // itself. The sum asks for exactly one error line, whichever it is.
  EXPECT_EQ(log.Count("Error: Sound: " + junk + ": not a sound file") + log.Count("Error: Sound: " + junk + ": the player"),
            1);
}

// Record scopes: each code gathers its records; "4" follows the list the last query filled,
// "0" falls back to it when no grid row is selected, and ids of no visible record drop out.
TEST_F(ScriptsTest, RecordScopesGatherTheirRecords) {
  const int32_t a = NewRecord(), b = NewRecord(), c = NewRecord(), d = NewRecord();
  // Scope 2 takes the records of the folder held in memory, and the fixture starts with an empty
  // one. It is loaded after the four records were made, so that its list has them.
  Eng().neReadRoot(kTopFolderId, Eng().RootNow);
  // The second id belongs to no record. It must drop out in the scopes that use the grid's
  // selection, without an error and without an empty record in its place.
  std::vector<int32_t> selected = {b, 999999};
  const std::vector<int32_t> reportList = {c}, secondList = {d, a};
  SHosts().selectedRecordIds = [&] { return selected; };
  SHosts().resultListIds = [&](int list) { return list == 1 ? secondList : reportList; };
  SHosts().resultListRowCount = [&](int list) { return static_cast<int32_t>((list == 1 ? secondList : reportList).size()); };
  SetVarValue(vars_, "picked", std::to_string(c) + " " + std::to_string(a) + " 0", false);
  DbRecord current;
  Eng().neLoadYqRec(b, current, false);
  auto ids = [&](const std::string& scope) {
    std::vector<int32_t> out;
    for (const DbRecord& r : CollectScopeRecords(scope, vars_, current)) out.push_back(r.id);
    return out;
  };
  using Ids = std::vector<int32_t>;
  // The window type matters for scopes that follow the last query: under "4", type 0 takes the
  // report list and type 1 the second list. "6" and "7" name a list outright and ignore the type.
  // The order of the ids is kept, so "picked" gives c before a and loses its 0.
  struct Case {
    std::string scope;
    int32_t lastWindowType;
    Ids expected;
  };
  const Case cases[] = {
      {"0", 0, {b}},
      {"3", 0, {b}},
      {"1", 0, {b}},
      {"2", 0, Eng().RootNow.recordIds},
      {"4", 0, {c}},
      {"4", 1, {d, a}},
      {"5 - picked", 0, {c, a}},
      {"6", 1, {c}},
      {"7", 0, {d, a}},
      {"8", 0, {}},
      {"-1", 0, {}},
  };
  for (const Case& k : cases) {
    LastQueryWndType() = k.lastWindowType;
    EXPECT_EQ(ids(k.scope), k.expected) << "scope " << k.scope << ", window type " << k.lastWindowType;
  }
  // With the selection empty, scopes 0 and 3 part ways: "0" falls back to the last query's list,
  // here d and a, while "3" means the selection alone and stays empty.
  selected.clear();
  LastQueryWndType() = 1;
  EXPECT_EQ(ids("0"), (Ids{d, a})) << "no selected row: the list the last query filled";
  EXPECT_EQ(ids("3"), Ids{});
  LastQueryWndType() = 0;
}

TEST_F(ScriptsTest, ScriptWideListsAndGlobals) {
  Engine& e = Eng();
  UserFunctionEntry f;
  f.id = 1;
  f.name = "fn";
  f.body = Act("script", {Script({L(kLineAction, Act("var_strn", {"FromScript", "1"}))})});
  e.UserFunctionTable = {f};
  e.userFunctionCount = 1;
  ScriptRun().ScriptOpText.clear();
  ProcessAllScripts("generate_list", "");
  // An entry of the list is the key of one script, closed by byte 5. For a user function the key
  // ends in its name and its id.
  EXPECT_NE(ScriptRun().ScriptOpText.find("::fn::1\x05"), std::string::npos);
  // Goes through the scripts and adds the names they assign to the global ones. The name sits in
  // an action inside a script inside a function's body, so it is found when the nested text is
  // unpacked.
  ProcessAllScripts("vars_to_global", "");
  EXPECT_TRUE(IsGlobalVarName("fromscript"));
}

// ---- Network transfers through the script hosts (the transfers themselves: web_transfer_test.cpp)

// The FTP actions reach the network side's transfers through the script hosts: the server,
// the login split at its first colon (both halves expanded and trimmed) and the files of the
// file set go to them, and the upload's count is the answer. A program that serves no FTP
// says so in the log instead of doing nothing.
TEST_F(ScriptsTest, FtpActionsGoThroughTheHostsAndSayWhenThereAreNone) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* name : {"a.txt", "b.txt", "c.dat"}) std::ofstream(dir.filePath(name).toStdString()) << name;
  // An entry of a file set has four parts, a leading sign, the kind, the folder and the name
  // pattern, parted by 90 blanks and a ">". The sign is empty here. The pattern leaves c.dat out
  // of the three files made above.
  const std::string fileSet = std::string(90, ' ') + ">file" + std::string(90, ' ') + ">" + dir.path().toStdString() +
                              std::string(90, ' ') + ">*.txt";
  struct Call {
    std::string address, user, password, what;
    std::vector<std::string> files;
  };
  std::vector<Call> calls;
  SHosts().ftpUpload = [&](const std::string& address, const std::string& user, const std::string& password,
                           const std::vector<std::string>& files) {
    calls.push_back({address, user, password, "", files});
    return static_cast<int>(files.size());
  };
  SHosts().ftpDelete = [&](const std::string& address, const std::string& user, const std::string& password,
                           const std::string& pattern) {
    calls.push_back({address, user, password, pattern, {}});
    return true;
  };
  SetVarValue(vars_, "who", "anna", false);
  // The login is " [$who] : p:w ": cut at its first colon it gives " [$who] " and " p:w ", then
  // "anna" and "p:w". A password may therefore hold a colon, a user name may not.
  EXPECT_EQ(Run(Act("ftp_up", {" ftp://127.0.0.1/up ", " [$who] : p:w ", fileSet})), "2");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].address, "ftp://127.0.0.1/up");
  EXPECT_EQ(calls[0].user, "anna");
  EXPECT_EQ(calls[0].password, "p:w");
  std::vector<std::string> names;
  for (const auto& f : calls[0].files) names.push_back(QFileInfo(QString::fromStdString(f)).fileName().toStdString());
  // A folder is read in no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt"}));
  Run(Act("ftp_del", {"127.0.0.1", "u:pw", "*.txt|c.dat"}));
  ASSERT_EQ(calls.size(), 2u);
  // The patterns go to the host in one piece, the bar included; taking them apart is left to the
  // transfer.
  EXPECT_EQ(calls[1].what, "*.txt|c.dat");
  EXPECT_EQ(calls[1].user, "u");

  LogLines log;
  SetLogHost(&log);
  struct Unset {
    ~Unset() { SetLogHost(nullptr); }
  } unset;
  // Empty hosts stand for a program without FTP. The upload must then answer "0", the count of
  // files sent, and both actions must leave a line in the log.
  SHosts().ftpUpload = nullptr;
  SHosts().ftpDelete = nullptr;
  EXPECT_EQ(Run(Act("ftp_up", {"127.0.0.1", "u:pw", fileSet})), "0");
  Run(Act("ftp_del", {"127.0.0.1", "u:pw", "*"}));
  EXPECT_EQ(log.Count("FTP upload: FTP transfers are not available"), 1);
  EXPECT_EQ(log.Count("FTP delete: FTP transfers are not available"), 1);
  EXPECT_EQ(calls.size(), 2u);
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

TEST_F(ScriptsTest, DescriptionsOfActionsAndParameters) {
  Engine& e = Eng();
  const std::string form = std::to_string(e.FormTable[1].id);
  AddTextField(e.FormTable[1], 970, "Price");
  struct Case {
    int type;
    std::string value, expected;
  } cases[] = {
      {101, "varifolder", "[$folder]"},
      {101, "999999", ""},
      {103, form, e.FormTable[1].name},
      {104, "424242", "???"},
      {108, "970 " + form, e.FormTable[1].name + ": Price"},
      {108, "970", ""},
      {120, "5 - picked", txtGetBytes(473, 0) + ": picked"},
      {120, "2", txtGetBytes(472, 2)},
      {120, "99999999999", ""},
      {120, "-3", ""},
      {122, "abc", "Custom..."},
      {130, form + " 999", txtGetBytes(1312, 0)},
      // A field the form lacks is left out; a special field (a sort by a list column) is named.
      {130, form + ";999;970z;-2", "Price desc, " + txtGetBytes(855, 0)},
      {150, "total", "[$total]"},
      {152, "12", "???"},
      {170, "Inbox\r\nid", "Inbox"},
      {95, "3:Style", "Style"},
      {116, "12   [Name]", "[Name]"},
      {200, "okc: OK, Cancel", "OK, Cancel"},
      {999, "x", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DescribeActionParam(c.type, c.value), c.expected) << c.type << " " << c.value;
  const std::string sep = std::string(90, ' ') + ">";
  // Two entries of a file set, parted by a line break, are joined with a semicolon in the
  // description. The pattern "*" of the first is not mentioned, as it leaves nothing out; "*.doc"
  // of the second is.
  EXPECT_EQ(DescribeActionParam(160, "-" + sep + "current_rec" + sep + "" + sep + "*\r\n-" + sep + "file" + sep + "/tmp/a" + sep + "*.doc"),
            "Current Record; Mask '*.doc', /tmp/a");
  // 17 is also the length of the whole action string: four characters of marker, six of "script",
  // a separator with "abc", and three more separators.
  EXPECT_EQ(DescribeAction(Act("script", {"abc"}), true), FillPlaceholder(txtGetBytes(1793, 1), 17.0));
  EXPECT_EQ(DescribeAction(Act("var_strn", {"x", ""}), true), "[$x] = (empty)");
  EXPECT_EQ(DescribeAction(Act("textformula", {"970 " + form, "7"}), true), e.FormTable[1].name + ": [Price] = \"7\"");
  EXPECT_EQ(DescribeAction(Act("textformula", {"99999 99999", "7"}), true), "??? = \"7\"");
  // With false the description takes several lines, a label and value per parameter in the
  // catalogue's order. Three parameters are described for this action, so the fourth value, "d",
  // does not appear.
  const std::string multi = DescribeAction(Act("copyfiles", {"a", "b", "c", "d"}), false);
  EXPECT_EQ(multi, "Copy files\r\nSource folder or file: a\r\nTarget folder or file: b\r\nName patterns: c");
  // A damaged stored action may hold an id beyond 32 bits: it names nothing, as an unknown id does.
  EXPECT_NO_THROW(DescribeAction(Act("var_math", {"x", "99999999999", "", "1"}), true));
  EXPECT_NO_THROW(DescribeAction(Act("ufunction", {"99999999999"}), true));
  EXPECT_EQ(DescribeActionParam(160, "-" + sep + "rec_by_id" + sep + "99999999999" + sep + "*"), "Attachments of ''");
}

TEST_F(ScriptsTest, ExecuteRunsProgramsWithoutAShell) {
  QTemporaryDir dir;
  // File and program actions need a permission kept in the database for each computer. It is given
  // here beforehand, so that no question holds up the action.
  ParSet(Eng().HeadData.props, "filesystem_act_allow" + std::to_string(ComputerNumber()), "1");
  // The file's name is a shell command in form. A shell would run it and make a file "b"; passed
  // on as plain text it becomes the name itself. The quotes in the parameter keep the name
  // together, as it contains a blank.
  const std::string literal = dir.filePath("$(echo b)").toStdString();
  Run(Act("execute", {"/usr/bin/touch", "\"" + literal + "\""}));
  // The program runs on its own; a loaded machine may take seconds to start it.
  QDeadlineTimer started(60000);
  while (!QFile::exists(QString::fromStdString(literal)) && !started.hasExpired()) QThread::msleep(20);
  EXPECT_TRUE(QFile::exists(QString::fromStdString(literal)));
  EXPECT_FALSE(QFile::exists(dir.filePath("b")));
}

TEST_F(ScriptsTest, TabsWrapAndRecordChangesRespectHolds) {
  Engine& e = Eng();
  // Three parts have the indexes 0 to 2 and the test starts on the last. The next one after 2 is
  // 0, and the one before 0 is 2 again.
  e.FormTable[1].sheetCount = 3;
  record_.formId = e.FormTable[1].id;
  int part = 2;
  SHosts().formPart = [&](void*) { return part; };
  SHosts().setFormPart = [&](void*, DbRecord&, int p) { part = p; };
  Run(Act("tabnext"));
  EXPECT_EQ(part, 0);
  Run(Act("tabprev"));
  EXPECT_EQ(part, 2);
  e.FormTable[1].sheetCount = 0;  // no parts: nothing to step through
  Run(Act("tabnext"));
  EXPECT_EQ(part, 2);
  // A serving copy refuses a record that a client holds, and announces what it takes.
  const int32_t id = NewRecord();
  e.NetMode = 1;
  std::vector<std::string> notices;
  Hosts().netToAllClients = [&](int32_t, const std::string& code, const std::string& data) { notices.push_back(code + data); };
  e.HeldRecordIds.clear();
  e.RecordLocks.clear();
  // Another client, 4242, takes the record first. The change must then be refused with a message,
  // and no notice may go out, as the other clients would otherwise prepare for a change that does
  // not come.
  ASSERT_TRUE(e.neAddRecordLock(4242, id));
  dlg::ScriptedAnswers script;
  script.Add(dlg::Answer::Press(dlg::kOk));
  EXPECT_FALSE(BeginRecordChange(std::to_string(id)));
  EXPECT_TRUE(notices.empty());
  e.neRemoveRecordLock(id);
  EXPECT_TRUE(BeginRecordChange(std::to_string(id)));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], "DBCHrec_change_begin\x08" + std::to_string(id));
  EXPECT_TRUE(BeginRecordChange("-88"));
  e.NetMode = 0;
}

// A variable that does not exist is named in the log (in the lower case its names are kept
// in) with the database's letters ("\xfc" is "ü" in code page 1252).
TEST_F(ScriptsTest, AMissingVariableIsNamedInTheLogInTheDatabasesLetters) {
  // Takes the log's place for the length of this test. The lookup below passes false as its last
  // argument, where the fixture's Var passes true.
  CapturedLog log;
  EXPECT_EQ(GetVarValue(vars_, "M\xfcller", false, false, false), "");
  ASSERT_FALSE(log.lines.isEmpty());
  EXPECT_EQ(log.lines.back(), QStringLiteral("The variable \"müller\" does not exist."));
}

TEST_F(ScriptsTest, ImportWebFillsTheRecordOverHttpOnly) {
  QTemporaryDir root;
  std::ofstream(root.filePath("p.html").toStdString()) << "<p>Name: Ada</p>";
  QProcess server;
  // The server asks for port 0, so the system picks a free one, and it prints the number once it
  // listens. Tests running side by side cannot take each other's port, and no request is made too
  // early.
  const std::string port = StartPythonServer(server,
                                             "import http.server,functools,sys\n"
                                             "h=functools.partial(http.server.SimpleHTTPRequestHandler,directory=sys.argv[1])\n"
                                             "s=http.server.HTTPServer(('127.0.0.1',0),h)\n"
                                             "print('ready',s.server_address[1],flush=True)\n"
                                             "s.serve_forever()\n",
                                             root.path());
  ASSERT_FALSE(port.empty());
  Eng().neLoadYqRec(NewRecord(), record_, true);
  std::vector<std::string> parsed;
  // Keeps the text that would have been read into the record, so the test sees what the import
  // made of the page and not what the form's rules made of it.
  SHosts().parseTextIntoRecord = [&](const std::string& text, DbRecord&) { parsed.push_back(text); };
  SetVarValue(vars_, "port", port, false);
  Run(Act("import_web", {"http://127.0.0.1:[$port]/p.html", "txt"}));
  Run(Act("import_web", {"http://127.0.0.1:[$port]/p.html", ""}));
  Run(Act("import_web", {"file://" + root.filePath("p.html").toStdString(), "txt"}));
  // Three imports ran and two arrived: the one with the file scheme was refused before its text
  // was handed on. "txt" takes the tags out, an empty mode passes the page as it is.
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[0], "Name: Ada");
  EXPECT_EQ(parsed[1], "<p>Name: Ada</p>");
  // "wb1": the page loads while the progress display runs with the address, and the
  // display ends afterwards; another scheme is still refused.
  std::vector<std::pair<int32_t, std::string>> progress;
  Hosts().setProgress = [&](int32_t value, const std::string& text) { progress.emplace_back(value, text); };
  Run(Act("import_web", {"http://127.0.0.1:[$port]/p.html", "txt", "wb1"}));
  Run(Act("import_web", {"file://" + root.filePath("p.html").toStdString(), "txt", "wb1"}));
  // The hook writes into a vector of this test, so it is taken away as soon as the imports are
  // done.
  Hosts().setProgress = nullptr;
  ASSERT_EQ(parsed.size(), 3u);
  EXPECT_EQ(parsed[2], "Name: Ada");
  ASSERT_FALSE(progress.empty());
  // 200 with no text closes the display. The other check wants a value below 99 with the address
  // and three dots, that is, a display shown while the page was still loading.
  EXPECT_EQ(progress.back(), std::make_pair(200, std::string()));
  const std::string shown = "http://127.0.0.1:" + port + "/p.html...";
  EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [&](const auto& p) { return p.second == shown && p.first < 99; }))
      << "no progress with the address was shown while the page loaded";
  // The server runs until it is stopped; waiting afterwards keeps the process from outliving its
  // QProcess object.
  server.kill();
  server.waitForFinished(3000);
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

TEST_F(ScriptsTest, ParameterChoosersByType) {
  ParamChoosers& c = SHosts().choosers;
  std::string filter;
  c.contextFormId = [] { return 7; };
  // The result is made from its inputs, so the test can see which form was passed: 7 times 100
  // plus 3 is 703. The value "3 1" names form 1, but the form the chooser works in, 7, takes its
  // place.
  c.pickElement = [&](int32_t form, int32_t current, const std::string& f) -> std::optional<int32_t> {
    filter = f;
    return form * 100 + current;
  };
  c.pickFromList = [](const std::vector<std::string>& items, int32_t) -> std::optional<int32_t> {
    EXPECT_EQ(items.size(), 8u);
    return 5;
  };
  c.askTextWithVars = [](const std::string&, const std::string&) -> std::optional<std::string> { return "mine"; };
  c.editTextFormula = [](const std::string& text, int32_t form) -> std::optional<std::string> {
    return text + "@" + std::to_string(form);
  };
  c.pickForm = [](int32_t, const std::string&) -> std::optional<int32_t> { return std::nullopt; };
  c.pickCodedItem = [](const std::string&, const std::string&) -> std::optional<std::string> { return std::nullopt; };
  EXPECT_EQ(ChooseActionParamValue(108, "3 1", "", ""), "703 7");
  EXPECT_EQ(filter, "simple");
  EXPECT_EQ(ChooseActionParamValue(133, "3 1", "", ""), "703 7");
  EXPECT_EQ(filter, "image");
  // The list answers 5, the scope that needs a variable, so the name is asked for next and both
  // are joined to "5 - mine".
  EXPECT_EQ(ChooseActionParamValue(120, "2", "", ""), "5 - mine");
  // The form id fills five characters with blanks and the formula follows: "12   " before and "7
  // " after. The formula editor was given the context form 7, as its "@7" shows.
  EXPECT_EQ(ChooseActionParamValue(116, "12   [A]", "", ""), "7    [A]@7");
  EXPECT_EQ(ChooseActionParamValue(130, "1 5", "", ""), "");  // the form list was cancelled
  // A cancelled choice keeps the present value. An unknown type is different: it gives an empty
  // text, so "keep" is lost.
  EXPECT_EQ(ChooseActionParamValue(200, "okc: OK", "ok : OK*okc: OK", ""), "okc: OK");
  EXPECT_EQ(ChooseActionParamValue(999, "keep", "", ""), "");
  dlg::ScriptedAnswers script;
  script.Add(dlg::Answer::Cancel()).Add(dlg::Answer::Text("new"));
  EXPECT_EQ(ChooseActionParamValue(1, "old", "", ""), "old");
  EXPECT_EQ(ChooseActionParamValue(1, "old", "", ""), "new");
  // Without the chooser's form, a cancelled form list keeps the value.
  c.contextFormId = [] { return 0; };
  EXPECT_EQ(ChooseActionParamValue(121, "3 1", "", ""), "3 1");
}

TEST_F(ScriptsTest, EditingOneScriptLeavesTheOthers) {
  Engine& e = Eng();
  FormElement el;
  el.id = 980;
  el.kind = kElButton;
  el.name = "Both";
  const std::string click = Act("script", {Script({L(kLineComment, "click")})});
  const std::string change = Act("script", {Script({L(kLineComment, "change")})});
  ParSet(el.props, "action", click);
  ParSet(el.props, "onchange", change);
  e.FormTable[1].elements.push_back(el);
  e.FormTable[1].elementCount = static_cast<int16_t>(e.FormTable[1].elements.size());
  // Two functions with the same name and the same body can be told apart by their ids alone, so
  // their keys in the list must carry them.
  for (const char* name : {"Same", "Same"}) {
    UserFunctionEntry f;
    f.id = static_cast<int32_t>(e.UserFunctionTable.size()) + 1;
    f.name = name;
    f.body = click;
    e.UserFunctionTable.push_back(f);
  }
  e.userFunctionCount = static_cast<int16_t>(e.UserFunctionTable.size());
  ScriptRun().ScriptOpText.clear();
  ProcessAllScripts("generate_list", "");
  std::vector<std::string> keys;
  const std::string list = ScriptRun().ScriptOpText;
  // Takes the list apart at byte 5, which closes a key. A key given twice would make it unclear
  // which script an edit is meant for, hence the check that the set has as many members as the
  // vector.
  for (size_t start = 0, end; (end = list.find('\x05', start)) != std::string::npos; start = end + 1)
    keys.push_back(list.substr(start, end - start));
  std::set<std::string> unique(keys.begin(), keys.end());
  EXPECT_EQ(unique.size(), keys.size());
  std::string changeKey, fnKey;
  for (const std::string& k : keys) {
    if (k.find("(change)") != std::string::npos) changeKey = k;
    if (k.find("Same") != std::string::npos && fnKey.empty()) fnKey = k;
  }
  ASSERT_FALSE(changeKey.empty());
  const std::string edited = Act("script", {Script({L(kLineComment, "edited")})});
  // The shared text is input and output in turn: "generate_list" and "get_script" leave their
  // result in it, "set_script" takes the new script from it. It is therefore filled anew before
  // each store.
  ScriptRun().ScriptOpText = edited;
  ProcessAllScripts("set_script", changeKey);
  ScriptRun().ScriptOpText = edited;
  ProcessAllScripts("set_script", fnKey);
  const FormElement& back = e.FormTable[1].elements.back();
  // The button's click script was stored under another key and must be untouched, though it
  // belongs to the same element as the edited change script.
  EXPECT_EQ(ParGet(back.props, "action"), click);
  EXPECT_EQ(ParGet(back.props, "onchange"), edited);
  // Two functions of one name: only the one of the key changes.
  const size_t n = e.UserFunctionTable.size();
  // The key was taken from the first match in the list, which is the first of the two added
  // functions. They are counted from the end of the table, so functions already there do not
  // matter.
  EXPECT_EQ(e.UserFunctionTable[n - 2].body, edited);
  EXPECT_EQ(e.UserFunctionTable[n - 1].body, click);
}

// The scripts behind the buttons of a folder's own bar are in the script-wide list: the
// script editor's browse tree opens them and stores an edit into the folder. A bar the
// folder does not show, and the top folder's bar, are not visited.
TEST_F(ScriptsTest, FolderButtonScriptsAreListedFetchedAndStored) {
  Engine& e = Eng();
  const std::string script = Act("script", {Script({L(kLineComment, "bar")})});
  // Makes a folder with a bar of two buttons, one with a plain action and one with a script. The
  // value "1" of root_toolbar_show makes the bar count as shown, "2" does not. The folder is
  // loaded, changed and saved, so the scripts are found in the file and not in a leftover copy.
  auto makeFolder = [&](std::string name, const char* shown) {
    const int32_t id = CreateFolder(kTopFolderId, -1, 0, name);
    RootRecord folder;
    e.neLoadRoot(id, folder, false, true);
    UserButtonBar bar;
    bar.count = 2;
    bar.buttons[0].caption = "Plain";
    bar.buttons[0].action = Act("first", {});
    bar.buttons[1].caption = "Run";
    bar.buttons[1].action = script;
    ParSet(folder.props, "root_toolbar", SerializeButtonBar(bar));
    ParSet(folder.props, "root_toolbar_show", shown);
    EXPECT_TRUE(e.neSaveRoot(id, folder));
    return id;
  };
  const int32_t shown = makeFolder("Shown", "1");
  makeFolder("Hidden", "2");
  RootRecord top;
  e.neLoadRoot(kTopFolderId, top, false, true);
  UserButtonBar topBar;
  topBar.count = 1;
  topBar.buttons[0].caption = "Top";
  topBar.buttons[0].action = script;
  ParSet(top.props, "root_toolbar", SerializeButtonBar(topBar));
  ParSet(top.props, "root_toolbar_show", "1");
  e.neSaveRoot(kTopFolderId, top);

  ScriptRun().ScriptOpText.clear();
  ProcessAllScripts("generate_list", "");
  // The key holds the kind of place, the folder's name, the button's index from zero with its
  // caption, and the folder's id. "1 - Run" is thus the second button.
  const std::string key = txtGetBytes(1799, 6) + "::Shown: 1 - Run::" + std::to_string(shown);
  const std::string list = ScriptRun().ScriptOpText;
  EXPECT_NE(list.find(key + '\x05'), std::string::npos) << list;
  EXPECT_EQ(list.find("Hidden"), std::string::npos);
  EXPECT_EQ(list.find("Top"), std::string::npos);
  EXPECT_EQ(list.find("Plain"), std::string::npos) << "a button without a script is not listed";

  ScriptRun().ScriptOpText.clear();
  ProcessAllScripts("get_script", key);
  EXPECT_EQ(ScriptRun().ScriptOpText, script);
  const std::string edited = Act("script", {Script({L(kLineComment, "edited")})});
  // The main window shows the folder: the folder it holds in memory gets the edit too.
  e.neLoadRoot(shown, e.RootNow, false, true);
  ScriptRun().ScriptOpText = edited;
  ProcessAllScripts("set_script", key);
  EXPECT_EQ(ParseButtonBar(ParGet(e.RootNow.props, "root_toolbar")).buttons[1].action, edited);
  RootRecord back;
  e.neLoadRoot(shown, back, false, true);
  const UserButtonBar stored = ParseButtonBar(ParGet(back.props, "root_toolbar"));
  ASSERT_EQ(stored.count, 2);
  EXPECT_EQ(stored.buttons[1].action, edited);
  // Storing an edit writes the whole bar again, so the neighbouring button is checked too: its
  // action must come through unchanged.
  EXPECT_EQ(stored.buttons[0].action, Act("first", {}));
}

TEST_F(ScriptsTest, ErrorsNeverLeaveTheDepthRaised) {
  ParSet(Eng().HeadData.props, "script_debug_mode", "1");
  // The debugger hook throws in the middle of an action, after the depth has been raised, which is
  // the moment a forgotten level would show.
  SHosts().runDebugger = [](VarStore&) -> int { throw std::runtime_error("debugger window failed"); };
  const std::string script = Act("script", {Script({L(kLineAction, Act("var_strn", {"a", "1"}), Props("break", "1"))})});
  EXPECT_EQ(Run(script), "0");  // the script's own error is caught and logged
  EXPECT_EQ(ScriptRun().ActionDepth, 0);
  bool stop = true;
  // Here the action runs on its own, without a script around it to catch the error, and with the
  // stop flag set it goes to the debugger. The exception reaches the caller, yet the depth must
  // have been given back on the way.
  EXPECT_THROW(RunActionStringFor(Act("var_strn", {"a", "1"}), record_, nullptr, vars_, stop), std::runtime_error);
  EXPECT_EQ(ScriptRun().ActionDepth, 0);
  // Unguarded inputs answer "0" and log.
  EXPECT_EQ(Run(Act("export_op", {"get", "3"})), "0");
}

TEST_F(ScriptsTest, RecordListsOfSeveralForms) {
  Engine& e = Eng();
  e.FormTable[2] = e.FormTable[1];
  // The second form is a copy with its own id and name, and the count is raised to 2 so that the
  // engine looks at it. Both forms then get a field "Zed" with different ids, so a field id found
  // for the first record cannot serve for the second.
  e.FormTable[2].id = e.FormTable[1].id + 50;
  e.FormTable[2].name = "Other";
  e.HeadData.formCount = 2;
  AddTextField(e.FormTable[1], 991, "Zed");
  AddTextField(e.FormTable[2], 992, "Zed");
  const int32_t a = NewRecord({{991, "A"}});
  DbRecord b = NewRecordElement(e.FormTable[2].id);
  b.fieldIds = {992};
  b.values = {"B"};
  ASSERT_TRUE(e.neWriteRecord(b));
  EXPECT_EQ(ApplyTextFormat(std::to_string(a) + " " + std::to_string(b.id), "rset |Zed|; "), "A; B");
}

TEST(ActionCatalogFile, AFailedLoadAtStartUpIsShown) {
  dlg::ScriptedAnswers script;
  // The message about the failed load waits for a button, and this answer closes it.
  script.Add(dlg::Answer::Press(dlg::kOk));
  QTemporaryDir empty;
  EXPECT_FALSE(LoadActionCatalogAtStartUp(empty.path().toStdString() + "/", "eng"));
  ASSERT_EQ(script.Log().size(), 1u);
  EXPECT_EQ(script.Log()[0].style, 16);
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

TEST(QendbRun, RunsActionsAndScriptsHeadless) {
  QTemporaryDir dir;
  const QString db = dir.filePath("run.qen");
  const QString program = QStringLiteral(QENDB_EXE);
  // Starts the program as a process of its own and returns both output streams as one text, so a
  // check finds a line wherever it was written. Nothing is kept between two calls except what is
  // in the database file.
  auto run = [&](QStringList args) {
    QProcess p;
    p.start(program, QStringList{"--program-folder", QString::fromStdString(SourceRoot())} + args);
    EXPECT_TRUE(p.waitForFinished(30000));
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).toStdString();
  };
  run({"create", db});
  // The command line writes an action with bars between name and parameters. [%1+2] is calculated
  // before the value is stored, which gives "hi 3". An argument after the action, such as the 6
  // further down, answers the first question asked.
  std::string out = run({"run", db, "var_strn|x|hi [%1+2]"});
  EXPECT_NE(out.find("result: 0"), std::string::npos) << out;
  EXPECT_NE(out.find("variable: x=hi 3"), std::string::npos) << out;
  out = run({"run", db, "show|Hello|T|ync", "6"});
  EXPECT_NE(out.find("asked: Hello"), std::string::npos) << out;
  EXPECT_NE(out.find("result: yes"), std::string::npos) << out;
  // File actions: refused without an answer; once granted, the grant stays in the file.
  const QString file = dir.filePath("w.txt");
  const std::string script = BuildScriptText(1, {L(kLineAction, Act("writefile", {file.toStdString(), "a"}), Props("varname", "done"))});
  out = run({"run", db, QString::fromStdString(script)});
  EXPECT_NE(out.find("(refused)"), std::string::npos) << out;
  EXPECT_FALSE(QFile::exists(file));
  out = run({"run", db, QString::fromStdString(script), "6"});
  EXPECT_NE(out.find("variable: done=1"), std::string::npos) << out;
  // The file is removed so that its return proves the last run wrote it. That run gets no answer,
  // so it can succeed by the permission stored in the database alone.
  QFile::remove(file);
  out = run({"run", db, QString::fromStdString(script)});
  EXPECT_EQ(out.find("asked:"), std::string::npos) << out;
  EXPECT_TRUE(QFile::exists(file));
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

TEST_F(ScriptsTest, LoopsOverRecordsSaveEachAndShowProgressWhenSlow) {
  Engine& e = Eng();
  AddTextField(e.FormTable[1], 990, "Mark");
  const int32_t a = NewRecord(), b = NewRecord();
  std::string name = "F";
  const int32_t folder = CreateFolder(kTopFolderId, -1, 0, name);
  SetVarValue(vars_, "ids", std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(folder), false);
  const std::string ref = "990 " + std::to_string(e.FormTable[1].id);
  // A clock that moves 1.5 s each time it is read: the display appears after 2 s.
  double now = 0;
  // The clock's function captures nothing, so it reaches the test's own time through a static
  // pointer. Read at 1.5, 3.0 and 4.5, the time is 3 seconds past the first reading at the third
  // one, beyond the 2 at which the display appears.
  static double* clockValue = nullptr;
  clockValue = &now;
  ScriptRun().clock = [] { return *clockValue += 1.5; };
  std::vector<int32_t> progress;
  Hosts().setProgress = [&](int32_t v, const std::string&) { progress.push_back(v); };
  Run(Act("script", {Script({L(kLineLoop, Act("for_recs", {"ids"})),
                             L(kLineAction, Act("textformula", {ref, "seen [$_cur folder id]"})),
                             L(kLineAction, Act("var_strn", {"n", "[$n]x"})), L(kLineLoopEnd)})}));
  // Takes the clock away before "now" goes out of scope, since the static pointer would still lead
  // to it.
  ScriptRun().clock = nullptr;
  EXPECT_EQ(Var("n"), "xx");  // the folder id is passed over
  for (int32_t id : {a, b}) {
    DbRecord r;
    e.neLoadYqRec(id, r, true);
    // A search backwards from position 0 can match at the start alone, so this asks whether the
    // value begins with "seen". The record is read from the file: the loop has to save what it
    // changed.
    EXPECT_EQ(GetRecordField(r, 990).rfind("seen", 0), 0u) << id;
  }
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 200);
  // While a script works on a record its id is on this list, which holds back saves of it. An id
  // left behind would keep the record from being saved later.
  EXPECT_TRUE(e.SkipSaveRecordIds.empty());
}

// A script that works over a list of records holding its own record (a record window's
// button over the records it names) changes its own record, not a copy loaded from the file:
// a copy would miss what was typed into the record, and its change would be dropped, as the
// save of a record a script works on waits for the script's own record.
TEST_F(ScriptsTest, WorkOverAListKeepsWhatItDoesToTheScriptsOwnRecord) {
  Engine& e = Eng();
  AddTextField(e.FormTable[1], 990, "Mark");
  AddTextField(e.FormTable[1], 991, "Typed");
  const std::string mark = "990 " + std::to_string(e.FormTable[1].id);
  UserFunctionEntry f;
  f.id = 7;
  f.name = "mark";
  f.body = Act("textformula", {mark, "marked"});
  e.UserFunctionTable = {f};
  e.userFunctionCount = 1;
  const struct {
    const char* road;
    std::string action;
  } roads[] = {
      {"op_on_recs", Act("op_on_recs", {"ids", "7"})},
      {"op_on_recs in a script", Act("script", {Script({L(kLineAction, Act("op_on_recs", {"ids", "7"}))})})},
      {"for_recs", Act("script", {Script({L(kLineLoop, Act("for_recs", {"ids"})), L(kLineAction, Act("textformula", {mark, "marked"})),
                                          L(kLineLoopEnd)})})},
  };
  for (const auto& road : roads) {
    // New records for each road, so that a mark left by the one before cannot pass for this one's
    // work.
    const int32_t own = NewRecord(), other = NewRecord();
    e.neLoadYqRec(own, record_, false);
    ASSERT_TRUE(SetFieldValue(record_, 991, "typed"));  // typed, not saved yet
    SetVarValue(vars_, "ids", std::to_string(own) + " " + std::to_string(other), false);
    Run(road.action);
    // The mark must be in the copy in memory, next to the typed text that has not been saved. If
    // the loop had worked on a fresh copy from the file, one of the two values would be missing
    // here.
    EXPECT_EQ(GetRecordField(record_, 990), "marked") << road.road;
    EXPECT_EQ(GetRecordField(record_, 991), "typed") << road.road;
    // The window saves its record: both changes are in the file, as is the other record's.
    ASSERT_TRUE(e.neSaveYqRec(nullptr, record_, record_));
    for (const auto& [id, field, value] : {std::tuple{own, 990, "marked"}, std::tuple{own, 991, "typed"},
                                           std::tuple{other, 990, "marked"}}) {
      DbRecord stored;
      e.neLoadYqRec(id, stored, true);
      EXPECT_EQ(GetRecordField(stored, field), value) << road.road << " record " << id << " field " << field;
    }
    EXPECT_TRUE(e.SkipSaveRecordIds.empty()) << road.road;
  }
}

// Every road that reads records for the logged-in user goes by the user's rights over
// each record: a record loop, the record-list text format, a filter (which would confirm
// guessed values) and a copy. One record, given each level in turn by its own settings.
TEST_F(ScriptsTest, RecordRoadsFollowTheUsersRights) {
  Engine& e = Eng();
  AddTextField(e.FormTable[1], 50, "Zed");
  const int32_t user = 1;  // "User 1", of the limited group 2
  ASSERT_EQ(e.UserGroupLevel(user), 2);
  std::string copiesName = "Copies";
  const int32_t copiesFolder = CreateFolder(kTopFolderId, -1, 0, copiesName);
  ASSERT_GT(copiesFolder, 0);
  struct Case {
    const char* level;  // of group 2 over the record; "owner": the user owns it
    bool seen;
  } cases[] = {{"0", false}, {"1", true}, {"2", true}, {"owner", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    // The access settings are a property text in a field of the record itself. "!g2" gives the
    // level of group 2, "!o" names the owner by the user's id; level 0 hides the record, while 1,
    // 2 and ownership let it be seen.
    std::string access;
    ParSet(access, "!c", "1");
    if (std::string(c.level) == "owner") ParSet(access, "!o", std::to_string(e.Users[user].id));
    else ParSet(access, "!g2", c.level);
    // The record is made with no user logged in, so that the rights under test do not get in the
    // way of creating it. The user is set straight afterwards, before the record is read.
    e.CurrentUserIndex = -1;
    const int32_t id = NewRecord({{50, "SECRET-H"}, {kAccessFieldId, access}});
    e.CurrentUserIndex = user;
    const std::string ids = std::to_string(id);
    // A record loop.
    SetVarValue(vars_, "ids", ids, false);
    SetVarValue(vars_, "n", "", false);
    SetVarValue(vars_, "got", "", false);
    Run(Act("script", {Script({L(kLineLoop, Act("for_recs", {"ids"})), L(kLineAction, Act("var_strn", {"n", "[$n]x"})),
                               L(kLineLoopEnd)})}));
    EXPECT_EQ(Var("n"), c.seen ? "x" : "");
    // The record-list text format.
    EXPECT_EQ(ApplyTextFormat(ids, "rset |Zed|; "), c.seen ? "SECRET-H" : "");
    // A filter by the hidden value.
    RuleSet rs;
    rs.formId = e.FormTable[1].id;
    // The count includes the rule at index 0, which is left at its defaults; the comparison with
    // field 50 is the rule at index 1. The operand has a 0 in front of the text that is sought.
    rs.ruleCount = 2;
    rs.rules.resize(2);
    rs.rules[1].fieldId = 50;
    rs.rules[1].op = 3;
    rs.rules[1].operand = "0SECRET-H";
    SetVarValue(vars_, "found", "", false);
    Run(Act("var_rset_filter", {"found", "ids", RuleSetToText(rs)}));
    EXPECT_EQ(Var("found"), c.seen ? ids : "");
    // A copy.
    ActionAccessDenied = false;
    std::vector<int32_t> copies;
    dlg::ScriptedAnswers quiet;
    EXPECT_EQ(CloneRecords({id}, copiesFolder, -1, true, &copies), c.seen);
    EXPECT_EQ(ActionAccessDenied, !c.seen);
    EXPECT_EQ(copies.size(), c.seen ? 1u : 0u);
    // The copy may put up messages, and these must not give the hidden value away either, so each
    // text that was shown is searched for it.
    for (const auto& line : quiet.Log()) EXPECT_FALSE(line.text.contains("SECRET-H")) << line.text.toStdString();
  }
  e.CurrentUserIndex = -1;
}

TEST_F(ScriptsTest, TheDebuggerSeesTheStoppedLine) {
  ParSet(Eng().HeadData.props, "script_debug_mode", "1");
  int32_t line = -1;
  std::string seen;
  SHosts().runDebugger = [&](VarStore&) {
    // Read inside the hook, since the values describe the script while it is stopped. Lines count
    // from zero and a comment line counts too, so the breakpoint on the third line gives 2. The
    // first action has run by then, and its variable is in the debugger's store.
    line = ScriptRun().DebugCurrentLine;
    seen = GetVarValue(ScriptRun().DebugVarStore, "a", false, false, true);
    return 1;
  };
  Run(Act("script", {Script({L(kLineAction, Act("var_strn", {"a", "1"})), L(kLineComment, "x"),
                             L(kLineAction, Act("var_strn", {"b", "1"}), Props("break", "1"))})}));
  EXPECT_EQ(line, 2);
  EXPECT_EQ(seen, "1");
  EXPECT_EQ(ScriptRun().DebugLineCount, 3);
}

}  // namespace
}  // namespace qen::test
