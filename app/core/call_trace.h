// The call trace: which procedures ran lately and which are open now, for the error
// report.
//
// A procedure that takes part calls CallTraceEnter at its start, CallTraceExit at its
// normal end and ShowErrorReport (error_report.h) from its error handler. The trace is a
// ring of kLines lines; once it has wrapped, every write overwrites the oldest line.
// CallStackText holds the open procedures, each as " name " appended in turn, so two
// neighbours are separated by two blanks. Used on the user-interface thread only.
#pragma once

#include <QString>

#include <array>

namespace qen {

class CallTrace {
 public:
  static constexpr int kLines = 1024;

  // Empties the ring and the stack, resets the ignored-error count and notes the start time.
  void Init();
  // Opens a procedure: its name joins the stack and an entry line is written.
  void Enter(const QString& name, const QString& arguments);
  // Closes a procedure normally: its name leaves the stack and an exit line is written.
  void Exit(const QString& name, int elapsedMs);
  // Removes the first " name " from the stack, without regard to case.
  void Pop(const QString& name);
  // Advances the write position; wraps to 0 after the last line and marks the ring full.
  void Next();

  // Records a failure of the procedure `name` and gives the report text: the failure line
  // is written and the position advanced, then the detail line is written at the position
  // without advancing (ignoring the error advances past it later, see Ignored). Removes the
  // name from the stack after the report has been built.
  QString RecordFailure(const QString& name, const QString& arguments, int line, int errorNumber,
                        const QString& errorDescription);
  // The user ignored the error: counted, and the detail line stays in the ring.
  void Ignored();

  // The report of the present state: start time, program folder, ignored errors, the
  // open procedures one a line and the ring oldest line first, lines joined by CR LF.
  QString ReportText() const;

  int CallTraceIndex() const { return index_; }
  bool CallTraceFull() const { return full_; }
  const QString& Line(int position) const { return lines_.at(position); }
  const QString& CallStackText() const { return stack_; }
  const QString& StartTimeText() const { return start_; }
  int IgnoredErrorCount() const { return ignored_; }

  // Line texts, for the given time of day and millisecond stamp.
  static QString EntryLine(const QString& time, int stamp, const QString& name, const QString& arguments);
  static QString ExitLine(const QString& time, int stamp, const QString& name, int elapsedMs);
  static QString FailureLine(const QString& time, int stamp, const QString& name, const QString& arguments);
  static QString DetailLine(int line, int errorNumber, const QString& errorDescription);

 private:
  void Write(const QString& text) { lines_[index_] = text; }

  // One spare position after the ring that is never written.
  std::array<QString, kLines + 1> lines_;
  int index_ = 0;
  bool full_ = false;
  QString stack_;
  QString start_;
  int ignored_ = 0;
};

// The program's call trace and the procedures on it.
CallTrace& GetCallTrace();
void CallTraceInit();
void CallTraceEnter(const QString& name, const QString& arguments);
void CallTraceExit(const QString& name, int elapsedMs);
void CallTracePop(const QString& name);
void CallTraceNext();

// The time of day as trace lines write it, and the millisecond stamp: the milliseconds of
// the current second plus 1000, so that it always has four digits.
QString TraceTimeText();
int TraceMillisecondStamp();

// Replaces find in text without regard to case, every occurrence or only the first; the
// search goes on after each inserted replacement. An empty find changes nothing.
void ReplaceNoCase(QString& text, const QString& find, const QString& replacement, bool onlyFirst);

}  // namespace qen
