// The error report window and the road from a failing procedure to it.
//
// ShowErrorReport records the failure in the call trace and shows the report window
// (mErrHandlerForm) modally. The user ignores the error and goes on, closes the program,
// or sends the report. "Close" never ends the program on the spot: it runs the main
// window's closing road (ProgramCloseHost) or, with none registered, asks first; when the
// closing does not go ahead the window comes back. Send posts the report as the form
// field logtext to the address set by SetErrorReportEndpoint (none by default: nothing is
// sent then), over HTTPS, or plain HTTP to this machine only.
#pragma once

#include <QDialog>
#include <QString>

#include <string>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace qen {

enum class ErrorChoice { Ignore, Close };

// Called from a failing procedure's error handler. Ignore: the caller goes on after its
// handler. Close: the closing road has started (the caller returns without further work);
// with no closing road registered and the user agreeing, the program has ended instead.
ErrorChoice ShowErrorReport(const QString& name, const QString& arguments, int line, int errorNumber,
                            const QString& errorDescription);

// The address reports are posted to; empty means none is set.
QString ErrorReportEndpoint();
void SetErrorReportEndpoint(const QString& url);
// Longest wait for the server, in seconds.
constexpr int kErrorReportTimeoutSeconds = 30;

// The result of posting a report.
struct ReportPostResult {
  bool sent = false;       // a whole answer came back
  long httpStatus = 0;     // the server's status code when sent
  std::string answer;      // the body of the server's answer (bounded)
  std::string error;       // why nothing came back
};

// The body that is posted: logtext= and the report, UTF-8 and URL-encoded.
std::string ErrorReportPostBody(const QString& report);
// Posts the body (blocking; run it off the user-interface thread). Only https:// and
// http:// to a loopback address are allowed.
ReportPostResult PostErrorReport(const std::string& url, const std::string& body, int timeoutSeconds);
// True for an address reports may go to: https://, or http:// to 127.0.0.1, ::1 or localhost.
bool IsAllowedReportAddress(const QString& url);

class ErrorReportForm : public QDialog {
  Q_OBJECT
 public:
  explicit ErrorReportForm(QWidget* parent = nullptr);

  // Fills the error and report boxes and clears the choice.
  void Init(const QString& errorText, const QString& reportText);
  // Posts the report text and shows the server's answer; the window stays open.
  void SendReport();
  // "1" after "Ignore Error", empty otherwise (the window's result, held on CancelButt).
  QString ChoiceTag() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;

 private:
  QPlainTextEdit* err_text_;
  QPlainTextEdit* log_text_;
  QPushButton* send_;
  QPushButton* more_;
  QPushButton* cancel_;
  QPushButton* ok_;
  QFrame* submit_frame_;
  QString report_;  // as built, with its CR LF line ends; the text box shows it with LF
  bool sending_ = false;
};

}  // namespace qen
