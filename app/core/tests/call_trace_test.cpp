#include "app/core/call_trace.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include "app/core/settings.h"

namespace qen {
namespace call_trace_test {

struct Report {
  QStringList head;   // the lines before the stack
  QString stack;      // the open procedures as the report lists them
  QStringList trace;  // the ring, oldest first
};

// Splits a report into its parts: "Stack: " CR LF, the stack, an empty line, the trace.
Report Split(const QString& text) {
  Report r;
  const QString mark = QStringLiteral("Stack: \r\n");
  const qsizetype at = text.indexOf(mark);
  EXPECT_GE(at, 0) << text.toStdString();
  if (at < 0) return r;
  r.head = text.left(at).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  const QString rest = text.mid(at + mark.size());
  const qsizetype gap = rest.indexOf(QStringLiteral("\r\n\r\n"));
  EXPECT_GE(gap, 0);
  r.stack = rest.left(gap);
  r.trace = rest.mid(gap + 4).split(QStringLiteral("\r\n"));
  return r;
}

// A trace line without its time of day and stamp; checks that they are there.
QString Body(const QString& line) {
  static const QRegularExpression prefix(QStringLiteral(R"(^\d\d:\d\d:\d\d 1\d\d\d )"));
  const auto m = prefix.match(line);
  EXPECT_TRUE(m.hasMatch()) << line.toStdString();
  return m.hasMatch() ? line.mid(m.capturedLength()) : line;
}

TEST(CallTraceRing, ReportListsTheNewestLinesOldestFirstEndingWithTheDetail) {
  // Lines written before the failure. The failure adds its own line and the detail line,
  // which takes a position of the ring too, so at most 1024 lines are listed.
  for (int written : {0, 5, 1021, 1022, 1023, 1024, 1030, 2 * CallTrace::kLines + 3}) {
    SCOPED_TRACE(written);
    CallTrace trace;
    trace.Init();
    QStringList expected;
    for (int k = 1; k <= written; ++k) {
      trace.Enter(QStringLiteral("p%1").arg(k), QStringLiteral("a%1").arg(k));
      trace.Pop(QStringLiteral("p%1").arg(k));
      expected << QStringLiteral("B p%1 (a%1)").arg(k);
    }
    expected << QStringLiteral("X Failing (x=1)") << QStringLiteral("Line: 42, Error #11 -  Division by zero");
    const QString report = trace.RecordFailure("Failing", "x=1", 42, 11, "Division by zero");
    const Report r = Split(report);
    const int listed = std::min<int>(expected.size(), CallTrace::kLines);
    ASSERT_EQ(r.trace.size(), listed);
    expected = expected.mid(expected.size() - listed);
    for (int i = 0; i < listed - 1; ++i) EXPECT_EQ(Body(r.trace[i]), expected[i]) << "line " << i;
    EXPECT_EQ(r.trace.last(), expected.last());
    EXPECT_EQ(trace.CallTraceFull(), written + 2 > CallTrace::kLines);
  }
}

TEST(CallTraceRing, AfterThousandAndThirtyLinesTheOldestListedIsTheNinth) {
  CallTrace trace;
  trace.Init();
  for (int k = 1; k <= 1030; ++k) trace.Exit(QStringLiteral("p%1").arg(k), k);
  const Report r = Split(trace.RecordFailure("F", "", 1, 5, "Bad call"));
  ASSERT_EQ(r.trace.size(), 1024);
  EXPECT_EQ(Body(r.trace.first()), "E p9, ExTime = 9ms.");
  EXPECT_EQ(Body(r.trace[1021]), "E p1030, ExTime = 1030ms.");
  EXPECT_EQ(Body(r.trace[1022]), "X F ()");
  EXPECT_EQ(r.trace[1023], "Line: 1, Error #5 -  Bad call");
  // The spare position after the ring is never written.
  EXPECT_TRUE(trace.Line(CallTrace::kLines).isEmpty());
}

TEST(CallTraceRing, IgnoringKeepsTheDetailLineAndCountsTheErrors) {
  CallTrace trace;
  trace.Init();
  trace.Enter("Main", "");
  trace.RecordFailure("Main", "", 1, 1, "first");
  trace.Ignored();
  trace.Enter("Again", "");
  Report r = Split(trace.RecordFailure("Again", "", 2, 2, "second"));
  EXPECT_EQ(r.head.last(), "Ignored errors: 1");
  trace.Ignored();
  r = Split(trace.RecordFailure("Third", "", 3, 3, "third"));
  EXPECT_EQ(r.head.last(), "Ignored errors: 2");
  ASSERT_EQ(r.trace.size(), 8);
  EXPECT_EQ(r.trace[2], "Line: 1, Error #1 -  first");  // not overwritten by the next entry
  EXPECT_EQ(Body(r.trace[3]), "B Again ()");
  EXPECT_EQ(r.trace[5], "Line: 2, Error #2 -  second");
  EXPECT_EQ(r.trace[7], "Line: 3, Error #3 -  third");
  // A fresh start forgets everything.
  trace.Init();
  r = Split(trace.RecordFailure("F", "", 0, 0, ""));
  EXPECT_EQ(r.head.last(), "Ignored errors: 0");
  EXPECT_EQ(r.trace.size(), 2);
}

TEST(CallTraceStack, OpenProceduresInTheReport) {
  struct Step {
    char op;  // 'B' enter, 'E' exit, 'P' pop
    const char* name;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    const char* failing;     // the procedure that fails (entered last, or not at all)
    const char* reported;    // the stack as listed, lines joined by |
    const char* afterwards;  // the stack text after the report
  };
  const Case cases[] = {
      {"nothing open", {}, "Lone", "", ""},
      {"one open", {{'B', "Main"}}, "Main", "Main", ""},
      {"nested", {{'B', "Main"}, {'B', "LoadDb"}, {'B', "ReadHead"}}, "ReadHead", "Main|LoadDb|ReadHead",
       " Main  LoadDb "},
      {"exit closes", {{'B', "Main"}, {'B', "LoadDb"}, {'E', "LoadDb"}, {'B', "Save"}}, "Save", "Main|Save", " Main "},
      {"recursion pops the first", {{'B', "Walk"}, {'B', "Step"}, {'B', "Walk"}, {'P', "Walk"}}, "Other", "Step|Walk",
       " Step  Walk "},
      {"pop ignores case", {{'B', "LoadINI"}, {'B', "Main"}, {'P', "loadini"}}, "Main", "Main", ""},
      {"unknown pop changes nothing", {{'B', "Main"}, {'P', "Mai"}}, "Main", "Main", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallTrace trace;
    trace.Init();
    for (const Step& s : c.steps) {
      if (s.op == 'B') trace.Enter(s.name, "");
      if (s.op == 'E') trace.Exit(s.name, 3);
      if (s.op == 'P') trace.Pop(s.name);
    }
    const Report r = Split(trace.RecordFailure(c.failing, "", 9, 9, "x"));
    EXPECT_EQ(r.stack, QString::fromLatin1(c.reported).replace('|', QStringLiteral("\r\n")));
    // The stack keeps its own form, so procedures still open can leave it later.
    EXPECT_EQ(trace.CallStackText(), QString::fromLatin1(c.afterwards));
  }
}

TEST(CallTraceReport, HeadLinesAndLineFormats) {
  const QString savedFolder = GetProgramFolder();
  SetProgramFolder("/opt/quen program/");
  CallTrace trace;
  trace.Init();
  EXPECT_TRUE(QRegularExpression(R"(^\d\d:\d\d:\d\d 1\d\d\d$)").match(trace.StartTimeText()).hasMatch())
      << trace.StartTimeText().toStdString();
  trace.Enter("Main", "a, b");
  trace.Exit("Main", 250);
  const QString report = trace.RecordFailure("Open", "\"f.qen\"", 17, 53, "File not found");
  SetProgramFolder(savedFolder);
  const Report r = Split(report);
  ASSERT_EQ(r.head.size(), 3);
  EXPECT_EQ(r.head[0], "Program started: " + trace.StartTimeText());
  EXPECT_EQ(r.head[1], "Path: /opt/quen program");
  EXPECT_EQ(r.head[2], "Ignored errors: 0");
  EXPECT_TRUE(report.startsWith("Program started: "));
  EXPECT_TRUE(report.contains("Ignored errors: 0\r\nStack: \r\n\r\n\r\n"));
  ASSERT_EQ(r.trace.size(), 4);
  EXPECT_EQ(Body(r.trace[0]), "B Main (a, b)");
  EXPECT_EQ(Body(r.trace[1]), "E Main, ExTime = 250ms.");
  EXPECT_EQ(Body(r.trace[2]), "X Open (\"f.qen\")");
  EXPECT_EQ(r.trace[3], "Line: 17, Error #53 -  File not found");
  const int stamp = TraceMillisecondStamp();
  EXPECT_GE(stamp, 1000);
  EXPECT_LE(stamp, 1999);
}

TEST(CallTraceReport, TheProgramWideTraceFollowsTheSameRules) {
  CallTraceInit();
  CallTraceEnter("Main", "");
  CallTraceEnter("Inner", "");
  CallTraceExit("Inner", 1);
  CallTraceNext();
  EXPECT_EQ(GetCallTrace().CallTraceIndex(), 4);
  CallTracePop("MAIN");
  EXPECT_EQ(GetCallTrace().CallStackText(), "");
  CallTraceInit();
  EXPECT_EQ(GetCallTrace().CallTraceIndex(), 0);
  EXPECT_TRUE(GetCallTrace().Line(0).isEmpty());
}

TEST(ReplaceNoCase, Cases) {
  struct Case {
    const char* text;
    const char* find;
    const char* replacement;
    bool onlyFirst;
    const char* expected;
  };
  const Case cases[] = {
      {"aXbxc", "x", "yy", false, "ayybyyc"},
      {"aXbxc", "x", "yy", true, "ayybxc"},
      {"aa", "a", "aa", false, "aaaa"},  // goes on after the inserted text, so it ends
      {"  A    B  ", "  ", "\r\n", false, "\r\nA\r\n\r\nB\r\n"},
      {"abc", "", "z", false, "abc"},
      {"ABC", "abc", "", false, ""},
      {"abc", "d", "z", false, "abc"},
  };
  for (const Case& c : cases) {
    QString text = QString::fromLatin1(c.text);
    ReplaceNoCase(text, c.find, c.replacement, c.onlyFirst);
    EXPECT_EQ(text, QString::fromLatin1(c.expected)) << c.text << " / " << c.find;
  }
}

}  // namespace call_trace_test
}  // namespace qen
