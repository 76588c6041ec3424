// The call trace ring, the open-procedure stack and the report text built from them.
#include "app/core/call_trace.h"

#include <QTime>

#include "app/core/settings.h"

namespace qen {

namespace call_trace_detail {

const QString kCrLf = QStringLiteral("\r\n");

// Time of day and stamp from one reading of the clock, so they agree.
struct Moment {
  QString time;
  int stamp;
};

// A reading with 7 ms in the current second gives the stamp 1007, one with 999 ms gives 1999.
Moment Now() {
  const QTime t = QTime::currentTime();
  return {t.toString(QStringLiteral("HH:mm:ss")), t.msec() + 1000};
}

}  // namespace call_trace_detail

// TraceTimeText and TraceMillisecondStamp read the clock separately, so a pair fetched one after
// the other can straddle a second; the trace's own lines take both from one Now().
QString TraceTimeText() { return call_trace_detail::Now().time; }
int TraceMillisecondStamp() { return call_trace_detail::Now().stamp; }

void ReplaceNoCase(QString& text, const QString& find, const QString& replacement, bool onlyFirst) {
  if (find.isEmpty()) return;
  qsizetype from = 0;
  while (from <= text.size()) {
    const qsizetype at = text.indexOf(find, from, Qt::CaseInsensitive);
    if (at < 0) break;
    text.replace(at, find.size(), replacement);
    if (onlyFirst) break;
    // Going on behind the inserted text keeps a replacement that itself contains find from being
    // replaced again without end.
    from = at + replacement.size();
  }
}

QString CallTrace::EntryLine(const QString& time, int stamp, const QString& name, const QString& arguments) {
  // Name and arguments are filled in by one arg call, so a "%1" inside either stays as text
  // instead of being taken for a place marker.
  return QStringLiteral("%1 %2 B %3 (%4)").arg(time).arg(stamp).arg(name, arguments);
}

QString CallTrace::ExitLine(const QString& time, int stamp, const QString& name, int elapsedMs) {
  return QStringLiteral("%1 %2 E %3, ExTime = %4ms.").arg(time).arg(stamp).arg(name).arg(elapsedMs);
}

QString CallTrace::FailureLine(const QString& time, int stamp, const QString& name, const QString& arguments) {
  return QStringLiteral("%1 %2 X %3 (%4)").arg(time).arg(stamp).arg(name, arguments);
}

QString CallTrace::DetailLine(int line, int errorNumber, const QString& errorDescription) {
  // The description goes in last, so percent signs in it are not taken for place markers.
  return QStringLiteral("Line: %1, Error #%2 -  %3").arg(line).arg(errorNumber).arg(errorDescription);
}

void CallTrace::Init() {
  for (QString& l : lines_) l.clear();
  index_ = 0;
  full_ = false;
  stack_.clear();
  ignored_ = 0;
  const auto now = call_trace_detail::Now();
  start_ = now.time + QLatin1Char(' ') + QString::number(now.stamp);
}

void CallTrace::Next() {
  // After position 1023 the next one is 0; full_ then stays true until Init.
  if (++index_ > kLines - 1) {
    index_ = 0;
    full_ = true;
  }
}

void CallTrace::Enter(const QString& name, const QString& arguments) {
  // Both blanks belong to the entry: opening A and then B gives " A  B ", the form that Pop and
  // ReportText rely on.
  stack_ += QLatin1Char(' ') + name + QLatin1Char(' ');
  const auto now = call_trace_detail::Now();
  Write(EntryLine(now.time, now.stamp, name, arguments));
  Next();
}

void CallTrace::Pop(const QString& name) {
  // The blanks are searched for as well, so closing "Load" leaves " LoadAll " alone. A name that
  // is not open changes nothing.
  ReplaceNoCase(stack_, QLatin1Char(' ') + name + QLatin1Char(' '), QString(), true);
}

void CallTrace::Exit(const QString& name, int elapsedMs) {
  Pop(name);
  const auto now = call_trace_detail::Now();
  Write(ExitLine(now.time, now.stamp, name, elapsedMs));
  Next();
}

QString CallTrace::RecordFailure(const QString& name, const QString& arguments, int line, int errorNumber,
                                 const QString& errorDescription) {
  const auto now = call_trace_detail::Now();
  Write(FailureLine(now.time, now.stamp, name, arguments));
  Next();
  Write(DetailLine(line, errorNumber, errorDescription));
  // ReportText reads up to and including index_, so the detail line just written ends the report.
  // The name must leave the stack only afterwards, or the failed procedure would be absent from
  // the report's stack.
  QString report = ReportText();
  Pop(name);
  return report;
}

void CallTrace::Ignored() {
  ++ignored_;
  // Without this step the next entry would overwrite the detail line that RecordFailure left at
  // the present position.
  Next();
}

QString CallTrace::ReportText() const {
  using call_trace_detail::kCrLf;
  // Trailing slashes are cut for display, but one character is kept so that a bare root does not
  // become empty.
  QString folder = GetProgramFolder();
  while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))) folder.chop(1);
  QString report = QStringLiteral("Program started: ") + start_ + kCrLf + QStringLiteral("Path: ") + folder + kCrLf +
                   QStringLiteral("Ignored errors: ") + QString::number(ignored_) + kCrLf;
  // The stack is laid out one procedure a line on a copy: the stack itself must keep its
  // " name " form, or later pops would no longer find the names.
  QString stack = stack_;
  // The double blank between neighbours becomes the line break: " A  B " turns into A and B on two
  // lines, and trimmed() takes the outer blanks.
  ReplaceNoCase(stack, QStringLiteral("  "), kCrLf, false);
  report += QStringLiteral("Stack: ") + kCrLf + stack.trimmed() + kCrLf;
  if (full_)
    for (int p = index_ + 1; p <= kLines - 1; ++p) report += kCrLf + lines_[p];
  for (int p = 0; p <= index_; ++p) report += kCrLf + lines_[p];
  return report;
}

namespace call_trace_detail {
CallTrace g_trace;
}  // namespace call_trace_detail

CallTrace& GetCallTrace() { return call_trace_detail::g_trace; }
void CallTraceInit() { GetCallTrace().Init(); }
void CallTraceEnter(const QString& name, const QString& arguments) { GetCallTrace().Enter(name, arguments); }
void CallTraceExit(const QString& name, int elapsedMs) { GetCallTrace().Exit(name, elapsedMs); }
void CallTracePop(const QString& name) { GetCallTrace().Pop(name); }
void CallTraceNext() { GetCallTrace().Next(); }

}  // namespace qen
