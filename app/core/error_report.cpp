// The error report window, its choices and the posting of a report.
#include "app/core/error_report.h"

#include <curl/curl.h>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "app/core/call_trace.h"
#include "app/core/hosts.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/settings.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/units.h"

namespace qen {

namespace error_report_detail {

// The server's answer is shown in a message box; more than this is of no use there.
constexpr size_t kAnswerLimit = 64 * 1024;
// Counted in characters after decoding and trimming, whereas kAnswerLimit counts the raw bytes
// kept during the transfer.
constexpr int kShownAnswerChars = 1000;
// A user who keeps refusing to end the program gets the window again; past this many
// rounds (only a script without answers gets there) the error counts as ignored.
constexpr int kMaxRounds = 1000;
// Used only where ShowErrorReport ends the process itself, with no close host to do it.
constexpr int kExitCodeAfterError = 1;

// An empty address is a valid state meaning that none is set. The flag below tells it apart from
// "not looked up yet", so a missing file is not searched for again at each call.
QString g_endpoint;
bool g_endpoint_known = false;


// libcurl takes any return value other than the offered byte count as a write error and aborts, so
// the full count is returned even when part is dropped. With 65,000 bytes held and 16,384
// arriving, 536 are kept and 16,384 reported.
size_t CollectAnswer(char* data, size_t size, size_t count, void* target) {
  auto* answer = static_cast<std::string*>(target);
  const size_t bytes = size * count;
  if (answer->size() < kAnswerLimit) answer->append(data, std::min(bytes, kAnswerLimit - answer->size()));
  return bytes;
}

// Called from the window's thread for the body and from the worker for the transfer; call_once
// makes sure the global set-up runs a single time and is finished before either goes on.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Fills in the first "[*]" only, and returns a text without the marker unchanged. A "[*]" inside
// the value is not expanded.
QString WithValue(QString text, const QString& value) {
  const qsizetype at = text.indexOf(QLatin1String("[*]"));
  if (at >= 0) text.replace(at, 3, value);
  return text;
}

// Owned by Form(), which creates it on demand and resets it to null on deletion.
ErrorReportForm* g_form = nullptr;

// The window is made when first needed and hidden, not destroyed, after each use.
ErrorReportForm& Form() {
  if (!g_form) {
    g_form = new ErrorReportForm();
    // A widget must be destroyed before the QApplication, so the window goes at aboutToQuit and
    // not with the static objects.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
      delete g_form;
      g_form = nullptr;
    });
  }
  return *g_form;
}

}  // namespace error_report_detail

// Reads the file at most once per run; an edit to it afterwards is not seen. A value given through
// SetErrorReportEndpoint beforehand keeps the file from being read at all.
QString ErrorReportEndpoint() {
  using namespace error_report_detail;
  if (!g_endpoint_known) {
    // The address may be given in the user data folder: error_report.ini, a line
    // "endpoint=<address>". Nothing is built in.
    g_endpoint_known = true;
    QFile file(GetUserDataFolder() + QStringLiteral("error_report.ini"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
      // At most 100 reads of limited length, so a wrong or huge file cannot hold up the error
      // window. The loop does not stop at a match: with several endpoint lines the last one
      // counts.
      for (int n = 0; n < 100 && !file.atEnd(); ++n) {
        const QString line = QString::fromUtf8(file.readLine(4096)).trimmed();
        // The 9 is the length of "endpoint=". No blank may stand before the equals sign, but
        // blanks around the address are trimmed.
        if (line.startsWith(QLatin1String("endpoint="), Qt::CaseInsensitive)) g_endpoint = line.mid(9).trimmed();
      }
    }
  }
  return g_endpoint;
}

// Setting the flag makes the given address final, even an empty one, which leaves SendReport with
// nowhere to send.
void SetErrorReportEndpoint(const QString& url) {
  error_report_detail::g_endpoint = url.trimmed();
  error_report_detail::g_endpoint_known = true;
}

bool IsAllowedReportAddress(const QString& url) {
  const QUrl u(url, QUrl::StrictMode);
  if (!u.isValid() || u.host().isEmpty()) return false;
  const QString scheme = u.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  if (scheme != QLatin1String("http")) return false;
  const QString host = u.host().toLower();
  return host == QLatin1String("127.0.0.1") || host == QLatin1String("::1") || host == QLatin1String("localhost");
}

// The report becomes one form field, percent-encoded so that "&", "=" or "+" in it cannot split or
// alter the field: "a&b" is sent as "logtext=a%26b". If libcurl cannot start or escape, the field
// comes back empty.
std::string ErrorReportPostBody(const QString& report) {
  error_report_detail::InitCurlOnce();
  const QByteArray bytes = report.toUtf8();
  std::string body = "logtext=";
  CURL* curl = curl_easy_init();
  if (!curl) return body;
  if (char* escaped = curl_easy_escape(curl, bytes.constData(), static_cast<int>(bytes.size()))) {
    body += escaped;
    curl_free(escaped);
  }
  curl_easy_cleanup(curl);
  return body;
}

// Blocks until the transfer ends and touches no window, so SendReport can run it on a worker
// thread. "sent" means only that an HTTP answer arrived; judging httpStatus is left to the caller.
ReportPostResult PostErrorReport(const std::string& url, const std::string& body, int timeoutSeconds) {
  ReportPostResult result;
  if (!IsAllowedReportAddress(QString::fromStdString(url))) {
    result.error = "the address is not https:// (plain http:// only to this machine)";
    return result;
  }
  error_report_detail::InitCurlOnce();
  CURL* curl = curl_easy_init();
  if (!curl) {
    result.error = "the transfer library could not be started";
    return result;
  }
  // libcurl keeps this pointer and writes to it during the transfer, so the buffer must live as
  // long as the handle. Starting it with zeros lets the code below tell whether a detailed message
  // was written.
  char message[CURL_ERROR_SIZE] = {};
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect could lead to an address IsAllowedReportAddress has not checked, so it is not
  // followed; a 302 reaches the caller as a plain status.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for its time-outs, which does not suit a transfer outside the
  // main thread.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // A report for this machine goes straight to it, even when the environment names a proxy.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  // libcurl does not copy the body; it must stay unchanged until the transfer is over. The size is
  // given separately, so no terminating zero is looked for.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // At least one second, because 0 would mean no limit to libcurl and SendReport would have no
  // bound on its wait. Connecting gets at most 10 of those seconds: 30 gives 10, 5 gives 5.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(std::max(1, timeoutSeconds)));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(std::clamp(timeoutSeconds, 1, 10)));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &error_report_detail::CollectAnswer);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.answer);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
  const CURLcode code = curl_easy_perform(curl);
  if (code == CURLE_OK) {
    result.sent = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.httpStatus);
  } else {
    result.error = message[0] ? message : curl_easy_strerror(code);
  }
  // The header list is used during the transfer and not owned by the handle, so it is freed here,
  // after curl_easy_perform.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return result;
}

// Builds the window at a fixed size with positions in twips. The child widgets have the dialog or
// the frame as parent, so Qt deletes them with it. Texts are left empty until Init.
ErrorReportForm::ErrorReportForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("mErrHandlerForm"));
  setWindowTitle(ProgramTitle());
  setFixedSize(ui::twipsRect(0, 0, 8370, 6120).size());

  auto label = [this](const char* name, const QString& text, QRect where) {
    auto* l = new QLabel(text, this);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(where);
    l->setWordWrap(true);
    return l;
  };
  label("SorryLabel", QStringLiteral("Sorry, there is an error was found in the software:"), ui::twipsRect(120, 120, 8130, 255))
      ->setStyleSheet(QStringLiteral("font-weight: bold"));
  label("ErrorLabel", QStringLiteral("Error:"), ui::twipsRect(120, 480, 1500, 255));
  err_text_ = new QPlainTextEdit(this);
  err_text_->setObjectName(QStringLiteral("ErrText"));
  err_text_->setGeometry(ui::twipsRect(120, 735, 8130, 630));
  err_text_->setReadOnly(true);
  label("ReportLabel", QStringLiteral("Report:"), ui::twipsRect(120, 1485, 1500, 255));
  log_text_ = new QPlainTextEdit(this);
  log_text_->setObjectName(QStringLiteral("LogText"));
  log_text_->setGeometry(ui::twipsRect(120, 1740, 8130, 2880));
  log_text_->setReadOnly(true);
  log_text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  log_text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  label("AdviceLabel",
        QStringLiteral("We are strongly recommending you to send this log file to the software development team, so "
                       "they can find the reason of this issue and fix it."),
        ui::twipsRect(120, 4740, 8130, 570));

  auto button = [this](const char* name, const QString& text, QRect where) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(where);
    // Push buttons in a dialog are auto-default in Qt, so Enter could press one unintentionally;
    // this turns that off.
    b->setAutoDefault(false);
    return b;
  };
  send_ = button("SendButt", QStringLiteral("Send Report"), ui::twipsRect(120, 5445, 1800, 420));
  more_ = button("MoreButt", QStringLiteral("More Information..."), ui::twipsRect(2040, 5445, 2100, 420));
  cancel_ = button("CancelButt", QStringLiteral("Ignore Error"), ui::twipsRect(5010, 5445, 1560, 420));
  ok_ = button("OkButt", QStringLiteral("Close"), ui::twipsRect(6690, 5445, 1560, 420));
  // There is nothing more to show; the button is kept where users expect it, but inactive.
  more_->setEnabled(false);

  submit_frame_ = new QFrame(this);
  submit_frame_->setObjectName(QStringLiteral("SubmitFrame"));
  submit_frame_->setGeometry(ui::twipsRect(2085, 2700, 4200, 900));
  submit_frame_->setFrameStyle(QFrame::Box | QFrame::Plain);
  submit_frame_->setLineWidth(2);
  submit_frame_->setAutoFillBackground(true);
  auto* submitting = new QLabel(QStringLiteral("Submitting log. Please wait..."), submit_frame_);
  submitting->setObjectName(QStringLiteral("SubmitLabel"));
  submitting->setAlignment(Qt::AlignCenter);
  submitting->setGeometry(ui::twipsRect(0, 0, 4200, 900));
  submit_frame_->hide();

  connect(send_, &QPushButton::clicked, this, [this] { SendReport(); });
  connect(cancel_, &QPushButton::clicked, this, [this] {
    // The choice is kept in the Tag property because the dialog's result cannot tell it: Escape
    // ends with Rejected as well. ShowErrorReport asks ChoiceTag, not the result.
    cancel_->setProperty("Tag", QStringLiteral("1"));
    done(QDialog::Rejected);
  });
  connect(ok_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
}

// Must run before each new error is shown, as the window is reused: a Tag left at "1" would make
// the new error count as ignored even when the user chose Close.
void ErrorReportForm::Init(const QString& errorText, const QString& reportText) {
  err_text_->setPlainText(errorText);
  log_text_->setPlainText(reportText);
  report_ = reportText;
  cancel_->setProperty("Tag", QString());
}

QString ErrorReportForm::ChoiceTag() const { return cancel_->property("Tag").toString(); }

void ErrorReportForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  send_->setFocus();
}

// Escape and the title bar's close box leave the window as "Close" does; not while a
// report is on its way.
void ErrorReportForm::reject() {
  // SendReport is then still waiting in its own event loop and will use this window's members when
  // it resumes, so Escape must not end the dialog under it.
  if (sending_) return;
  done(QDialog::Rejected);
}

// Checks the address, runs the transfer on a worker thread while a local event loop keeps the
// window painted, then shows one message for the outcome. The dialog stays open afterwards, so the
// user can send again or choose.
void ErrorReportForm::SendReport() {
  using namespace error_report_detail;
  if (sending_) return;
  const QString url = ErrorReportEndpoint();
  if (url.isEmpty()) {
    ShowMessageBox(txtGet(3920), kMbWarning);
    return;
  }
  if (!IsAllowedReportAddress(url)) {
    // A password in the address is not shown.
    ShowMessageBox(WithValue(txtGet(3920, 1), QUrl(url).toDisplayString(QUrl::RemoveUserInfo)), kMbWarning);
    return;
  }
  // Two guards work together during the wait: the flag stops Escape and a second send, the
  // disabled buttons stop clicks.
  sending_ = true;
  for (QPushButton* b : {send_, cancel_, ok_}) b->setEnabled(false);
  submit_frame_->show();
  submit_frame_->raise();

  // Address and body are prepared on this thread, so the worker needs nothing but plain strings
  // and the result.
  const std::string address = url.toStdString();
  const std::string body = ErrorReportPostBody(report_);
  ReportPostResult result;
  QEventLoop wait;
  QThread* worker = QThread::create([&] { result = PostErrorReport(address, body, kErrorReportTimeoutSeconds); });
  // The queued call to quit waits in this thread's queue. If the worker ends before wait.exec()
  // has begun, quit still arrives once the loop runs; called directly it would be lost and the
  // loop would not end.
  connect(worker, &QThread::finished, &wait, &QEventLoop::quit, Qt::QueuedConnection);
  worker->start();
  // Window events go on meanwhile; the transfer's own time-out bounds the wait.
  wait.exec();
  // The finished signal comes slightly before the thread has really ended. Waiting here is
  // required before deleting it, and before the locals it holds by reference are read or go out of
  // scope.
  worker->wait();
  delete worker;

  submit_frame_->hide();
  for (QPushButton* b : {send_, cancel_, ok_}) b->setEnabled(true);
  sending_ = false;

  if (!result.sent) {
    ShowMessageBox(WithValue(txtGet(3920, 2), QString::fromStdString(result.error)), kMbWarning);
  } else if (result.httpStatus < 200 || result.httpStatus > 299) {
    ShowMessageBox(WithValue(txtGet(3920, 3), QString::number(result.httpStatus)), kMbWarning);
  } else {
    const QString answer = QString::fromUtf8(result.answer).trimmed().left(kShownAnswerChars);
    ShowMessageBox(QStringLiteral("Thank you for submitting report. Server Reply: ") + answer, kMbInformation);
  }
}

// Records the failure, then shows the window until the user ignores the error or the program
// closes. Returns Close only when the host agreed to close; the trace is told of an ignored error
// before each Ignore is returned.
ErrorChoice ShowErrorReport(const QString& name, const QString& arguments, int line, int errorNumber,
                            const QString& errorDescription) {
  using namespace error_report_detail;
  CallTrace& trace = GetCallTrace();
  const QString errorText =
      QStringLiteral("Number: ") + QString::number(errorNumber) + QStringLiteral(", Desc: ") + errorDescription;
  const QString report = trace.RecordFailure(name, arguments, line, errorNumber, errorDescription);
  // The cast gives null for a plain QCoreApplication and also when no application object exists
  // yet, so both cases take the text path.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    // No windows in a command-line tool: the report goes to the error output and nobody
    // is there to choose, so the error is ignored.
    std::fprintf(stderr, "%s\n%s\n", errorText.toLocal8Bit().constData(), report.toLocal8Bit().constData());
    trace.Ignored();
    return ErrorChoice::Ignore;
  }
  // An error while the window is up (during a send, say) gets a window of its own, so the
  // first report and its choice stay as they are.
  std::unique_ptr<ErrorReportForm> nested;
  if (Form().isVisible()) nested = std::make_unique<ErrorReportForm>();
  ErrorReportForm& form = nested ? *nested : Form();
  form.Init(errorText, report);
  for (int round = 0; round < kMaxRounds; ++round) {
    platform::dialogs::RunModal(form);
    form.hide();
    // Leaving by any other way, be it the Close button, Escape or the title bar, keeps the Tag
    // empty and is treated as a wish to end the program.
    if (form.ChoiceTag() == QLatin1String("1")) break;
    if (ProgramCloseHost* host = GetProgramCloseHost()) {
      // When the host declines, for instance because the user cancels, the loop shows the same
      // report again.
      if (host->CloseProgram()) return ErrorChoice::Close;
    } else if (ShowMessageBox(txtGet(3921), kMbQuestion + kMbYesNo) == kIdYes) {
      // No closing road to run: the user agreed to lose what is not saved.
      std::fflush(nullptr);
      std::_Exit(kExitCodeAfterError);
    }
  }
  // Reached through "Ignore Error" or after the last permitted round.
  trace.Ignored();
  return ErrorChoice::Ignore;
}

}  // namespace qen
