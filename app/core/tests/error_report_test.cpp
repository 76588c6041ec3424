#include "app/core/error_report.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

#include "app/core/call_trace.h"
#include "app/core/hosts.h"
#include "app/core/language_texts.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen {
namespace error_report_test {

using platform::dialogs::Answer;
using platform::dialogs::Kind;
using platform::dialogs::ScriptedAnswers;

const QString kRepo = QStringLiteral(QEN_SOURCE_DIR);

void Click(QDialog& form, const char* name) {
  auto* button = form.findChild<QPushButton*>(QString::fromLatin1(name));
  ASSERT_NE(button, nullptr) << name;
  ASSERT_TRUE(button->isEnabled()) << name;
  QTest::mouseClick(button, Qt::LeftButton);
}

// Shows the window as the user would meet it, until it is closed again.
Answer Press(std::vector<const char*> buttons) {
  return Answer::Modal(0, [buttons](QDialog& form) {
    form.show();
    for (const char* b : buttons) Click(form, b);
  });
}

class CloseRoad : public ProgramCloseHost {
 public:
  explicit CloseRoad(std::vector<bool> answers) : answers_(std::move(answers)) { SetProgramCloseHost(this); }
  ~CloseRoad() override { SetProgramCloseHost(nullptr); }
  bool CloseProgram() override { return answers_.at(calls++); }
  int calls = 0;

 private:
  std::vector<bool> answers_;
};

class ErrorReport : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::test::app();
    ASSERT_TRUE(txtLoad(kRepo + "/Texts/main_eng.txt", false));
    SetErrorReportEndpoint(QString());
    CallTraceInit();
  }
  void TearDown() override { SetErrorReportEndpoint(QString()); }

  static ErrorChoice Fail() {
    CallTraceEnter("TestErrHSFunc", "");
    return ShowErrorReport("TestErrHSFunc", "", 3, 11, "Division by zero");
  }
  static int Modals(const ScriptedAnswers& script) {
    int n = 0;
    for (const auto& s : script.Log()) n += s.kind == Kind::Modal;
    return n;
  }
};

TEST_F(ErrorReport, IgnoreGoesOnAndCounts) {
  ScriptedAnswers script;
  QDialog* shown = nullptr;
  script.Add(Answer::Modal(0, [&](QDialog& form) {
    shown = &form;
    form.show();
    EXPECT_EQ(form.objectName(), "mErrHandlerForm");
    EXPECT_EQ(form.findChild<QPlainTextEdit*>("ErrText")->toPlainText(), "Number: 11, Desc: Division by zero");
    const QString log = form.findChild<QPlainTextEdit*>("LogText")->toPlainText();
    EXPECT_TRUE(log.contains("Stack: \nTestErrHSFunc\n")) << log.toStdString();
    EXPECT_TRUE(log.endsWith("Line: 3, Error #11 -  Division by zero")) << log.toStdString();
    Click(form, "CancelButt");
  }));
  EXPECT_EQ(Fail(), ErrorChoice::Ignore);
  EXPECT_EQ(GetCallTrace().IgnoredErrorCount(), 1);
  EXPECT_EQ(GetCallTrace().CallStackText(), "");
  ASSERT_NE(shown, nullptr);
  EXPECT_FALSE(shown->isVisible());
  EXPECT_EQ(script.Unanswered(), 0);

  // The window is made once and cleared for each report.
  script.Add(Answer::Modal(0, [&](QDialog& form) {
    EXPECT_EQ(&form, shown);
    EXPECT_TRUE(form.findChild<QPlainTextEdit*>("LogText")->toPlainText().contains("Ignored errors: 1"));
    EXPECT_EQ(static_cast<ErrorReportForm&>(form).ChoiceTag(), "");
    Click(form, "CancelButt");
  }));
  EXPECT_EQ(Fail(), ErrorChoice::Ignore);
  EXPECT_EQ(GetCallTrace().IgnoredErrorCount(), 2);
}

TEST_F(ErrorReport, CloseRunsTheClosingRoadAndComesBackWhenItIsCancelled) {
  struct Case {
    const char* what;
    std::vector<Answer> presses;
    std::vector<bool> roadGoesAhead;
    ErrorChoice choice;
  };
  auto titleBar = Answer::Modal(0, [](QDialog& form) {
    form.show();
    form.close();
  });
  auto escape = Answer::Modal(0, [](QDialog& form) {
    form.show();
    QTest::keyClick(&form, Qt::Key_Escape);
  });
  const Case cases[] = {
      {"Close", {Press({"OkButt"})}, {true}, ErrorChoice::Close},
      {"title bar", {titleBar}, {true}, ErrorChoice::Close},
      {"Escape", {escape}, {true}, ErrorChoice::Close},
      {"cancelled, then ignored", {Press({"OkButt"}), Press({"CancelButt"})}, {false}, ErrorChoice::Ignore},
      {"cancelled twice", {Press({"OkButt"}), Press({"OkButt"}), Press({"OkButt"})}, {false, false, true},
       ErrorChoice::Close},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallTraceInit();
    CloseRoad road(c.roadGoesAhead);
    ScriptedAnswers script;
    for (const Answer& a : c.presses) script.Add(a);
    EXPECT_EQ(Fail(), c.choice);
    EXPECT_EQ(road.calls, static_cast<int>(c.roadGoesAhead.size()));
    EXPECT_EQ(Modals(script), static_cast<int>(c.presses.size()));
    EXPECT_EQ(script.Log().size(), c.presses.size()) << "no question is asked when the closing road runs";
    EXPECT_EQ(GetCallTrace().IgnoredErrorCount(), c.choice == ErrorChoice::Ignore ? 1 : 0);
  }
}

TEST_F(ErrorReport, AnErrorWhileTheWindowIsUpGetsAWindowOfItsOwn) {
  ScriptedAnswers script;
  QDialog* first = nullptr;
  QDialog* second = nullptr;
  script.Add(Answer::Modal(0, [&](QDialog& form) {
    first = &form;
    form.show();
    CallTraceEnter("Inner", "");
    EXPECT_EQ(ShowErrorReport("Inner", "", 7, 6, "Overflow"), ErrorChoice::Ignore);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.findChild<QPlainTextEdit*>("ErrText")->toPlainText(), "Number: 11, Desc: Division by zero");
    Click(form, "CancelButt");
  }));
  script.Add(Answer::Modal(0, [&](QDialog& form) {
    second = &form;
    form.show();
    EXPECT_EQ(form.findChild<QPlainTextEdit*>("ErrText")->toPlainText(), "Number: 6, Desc: Overflow");
    Click(form, "CancelButt");
  }));
  EXPECT_EQ(Fail(), ErrorChoice::Ignore);
  EXPECT_NE(first, second);
  EXPECT_EQ(GetCallTrace().IgnoredErrorCount(), 2);
  EXPECT_EQ(script.Unanswered(), 0);
}

// The window run for real (no script): its buttons end the modal run.
TEST_F(ErrorReport, RealModalRunEndsOnEachButton) {
  for (const char* button : {"CancelButt", "OkButt"}) {
    SCOPED_TRACE(button);
    CloseRoad road({true});
    ui::DialogDriver::onNextDialog([button](QDialog& form) {
      EXPECT_EQ(form.objectName(), "mErrHandlerForm");
      Click(form, button);
    });
    const ErrorChoice choice = Fail();
    EXPECT_TRUE(ui::DialogDriver::takeFailures().isEmpty());
    EXPECT_EQ(choice, std::string(button) == "OkButt" ? ErrorChoice::Close : ErrorChoice::Ignore);
    EXPECT_EQ(road.calls, std::string(button) == "OkButt" ? 1 : 0);
  }
}

TEST_F(ErrorReport, CloseWithoutAClosingRoadAsksFirst) {
  ScriptedAnswers script;
  script.Add(Press({"OkButt"})).Add(Answer::Press(platform::dialogs::kNo)).Add(Press({"CancelButt"}));
  EXPECT_EQ(Fail(), ErrorChoice::Ignore);
  ASSERT_EQ(script.Log().size(), 3u);
  EXPECT_EQ(script.Log()[1].kind, Kind::MessageBox);
  EXPECT_EQ(script.Log()[1].style, 36);
  EXPECT_EQ(script.Log()[1].text, txtGet(3921));
  EXPECT_TRUE(script.Log()[1].text.contains("not saved"));
}

TEST_F(ErrorReport, CloseWithoutAClosingRoadEndsTheProgramWhenTheUserAgrees) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ScriptedAnswers script;
        script.Add(Press({"OkButt"})).Add(Answer::Press(platform::dialogs::kYes));
        Fail();
      },
      ::testing::ExitedWithCode(1), "");
}

// A command-line tool has no windows: the report goes to the error output and the error
// counts as ignored. Run in a fresh process, where no application object exists.
TEST(ErrorReportWithoutWindows, WritesTheReportAndGoesOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (QCoreApplication::instance()) std::_Exit(2);
        CallTraceInit();
        CallTraceEnter("Convert", "");
        const ErrorChoice choice = ShowErrorReport("Convert", "", 8, 4, "No window");
        std::_Exit(choice == ErrorChoice::Ignore && GetCallTrace().IgnoredErrorCount() == 1 ? 7 : 3);
      },
      ::testing::ExitedWithCode(7), "Number: 4, Desc: No window\n(.|\n)*Stack: \r?\nConvert");
}

TEST_F(ErrorReport, WindowLaysOutItsControlsInsideWithoutOverlap) {
  ErrorReportForm form;
  form.Init("Number: 5, Desc: Invalid procedure call", "Program started: 09:00:00 1234\r\nPath: /opt/q");
  const QRect inside = form.rect();
  struct Control {
    const char* name;
    const char* caption;
  };
  const Control controls[] = {
      {"SorryLabel", "Sorry, there is an error was found in the software:"},
      {"ErrorLabel", "Error:"},
      {"ErrText", nullptr},
      {"ReportLabel", "Report:"},
      {"LogText", nullptr},
      {"AdviceLabel",
       "We are strongly recommending you to send this log file to the software development team, so they can find "
       "the reason of this issue and fix it."},
      {"SendButt", "Send Report"},
      {"MoreButt", "More Information..."},
      {"CancelButt", "Ignore Error"},
      {"OkButt", "Close"},
  };
  std::vector<QRect> placed;
  for (const Control& c : controls) {
    SCOPED_TRACE(c.name);
    auto* w = form.findChild<QWidget*>(c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(inside.contains(w->geometry())) << w->geometry().x() << "," << w->geometry().y();
    for (const QRect& other : placed) EXPECT_FALSE(other.intersects(w->geometry()));
    placed.push_back(w->geometry());
    if (!c.caption) continue;
    if (auto* b = qobject_cast<QPushButton*>(w)) {
      EXPECT_EQ(b->text(), c.caption);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
      EXPECT_EQ(l->text(), c.caption);
    } else {
      ADD_FAILURE() << "a caption on a control that shows none";
    }
  }
  EXPECT_EQ(form.findChild<QPlainTextEdit*>("LogText")->toPlainText(),
            "Program started: 09:00:00 1234\nPath: /opt/q");
  auto* frame = form.findChild<QFrame*>("SubmitFrame");
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->isHidden());
  EXPECT_EQ(frame->findChild<QLabel*>()->text(), "Submitting log. Please wait...");
  EXPECT_FALSE(form.findChild<QPushButton*>("MoreButt")->isEnabled());

  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.activateWindow();
  EXPECT_EQ(form.focusWidget(), form.findChild<QPushButton*>("SendButt"));
}

TEST(ErrorReportBody, LogTextIsUrlEncoded) {
  struct Case {
    const char* report;
    const char* body;
  };
  const Case cases[] = {
      {"", "logtext="},
      {"plain", "logtext=plain"},
      {"a&logtext=b", "logtext=a%26logtext%3Db"},
      {"1+1 = 2%", "logtext=1%2B1%20%3D%202%25"},
      {"Path: /opt/q\r\nStack: ", "logtext=Path%3A%20%2Fopt%2Fq%0D%0AStack%3A%20"},
      {"Caf\xc3\xa9", "logtext=Caf%C3%A9"},
  };
  for (const Case& c : cases) {
    const QString report = QString::fromUtf8(c.report);
    const std::string body = ErrorReportPostBody(report);
    EXPECT_EQ(body, c.body);
    EXPECT_EQ(QUrl::fromPercentEncoding(QByteArray::fromStdString(body.substr(8))), report);
  }
}

TEST(ErrorReportAddress, OnlySecureOrThisMachine) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://reports.example.org/wkq_error.php", true},
      {"HTTPS://reports.example.org/", true},
      {"http://127.0.0.1:8080/wkq_error.php", true},
      {"http://localhost/x", true},
      {"http://[::1]:99/x", true},
      {"http://reports.example.org/wkq_error.php", false},
      {"http://127.0.0.1.example.org/", false},
      {"ftp://reports.example.org/", false},
      {"file:///etc/passwd", false},
      {"reports.example.org", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsAllowedReportAddress(c.url), c.allowed) << c.url;
}

// A one-request HTTP server on 127.0.0.1 that answers with a fixed status and body; it
// runs on the program's thread, so it is only served while window events go on.
class Listener : public QObject {
 public:
  Listener(int status, QByteArray answer) : status_(status), answer_(std::move(answer)) {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
      QTcpSocket* socket = server_.nextPendingConnection();
      QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(*socket); });
    });
  }
  QString Url() const { return QStringLiteral("http://127.0.0.1:%1/wkq_error.php").arg(server_.serverPort()); }

  QByteArray head;
  QByteArray body;
  bool complete = false;
  std::function<void()> whileServing;

 private:
  void Read(QTcpSocket& socket) {
    received_ += socket.readAll();
    const qsizetype end = received_.indexOf("\r\n\r\n");
    if (end < 0 || complete) return;
    head = received_.left(end);
    qsizetype length = 0;
    for (const QByteArray& line : head.split('\n'))
      if (line.trimmed().toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
    if (received_.size() - end - 4 < length) return;
    body = received_.mid(end + 4, length);
    complete = true;
    if (whileServing) whileServing();
    socket.write(QByteArray("HTTP/1.1 ") + QByteArray::number(status_) + " X\r\nContent-Length: " +
                 QByteArray::number(answer_.size()) + "\r\nConnection: close\r\n\r\n" + answer_);
    socket.disconnectFromHost();
  }

  QTcpServer server_;
  QByteArray received_;
  int status_;
  QByteArray answer_;
};

TEST_F(ErrorReport, SendPostsTheReportAsLogtextAndShowsTheAnswer) {
  Listener listener(200, "  received #1 \r\n");
  SetErrorReportEndpoint(listener.Url());
  bool frameShownWhileSending = false;
  bool buttonsOffWhileSending = false;
  QString report;
  ScriptedAnswers script;
  script.Add(Answer::Modal(0, [&](QDialog& form) {
    form.show();
    report = form.findChild<QPlainTextEdit*>("LogText")->toPlainText();
    listener.whileServing = [&] {
      frameShownWhileSending = form.findChild<QFrame*>("SubmitFrame")->isVisible();
      buttonsOffWhileSending = !form.findChild<QPushButton*>("CancelButt")->isEnabled();
    };
    Click(form, "SendButt");
    EXPECT_TRUE(form.isVisible()) << "the window stays for the user's choice";
    EXPECT_FALSE(form.findChild<QFrame*>("SubmitFrame")->isVisible());
    Click(form, "CancelButt");
  }));
  script.Add(Answer::Press(platform::dialogs::kOk));
  CallTraceEnter("Main", "db=\"a&b.qen\"");
  EXPECT_EQ(Fail(), ErrorChoice::Ignore);

  ASSERT_TRUE(listener.complete);
  EXPECT_TRUE(frameShownWhileSending);
  EXPECT_TRUE(buttonsOffWhileSending);
  EXPECT_TRUE(listener.head.startsWith("POST /wkq_error.php HTTP/1.1\r\n")) << listener.head.toStdString();
  EXPECT_TRUE(listener.head.toLower().contains("content-type: application/x-www-form-urlencoded"));
  ASSERT_TRUE(listener.body.startsWith("logtext=")) << listener.body.toStdString();
  EXPECT_FALSE(listener.body.mid(8).contains('&'));
  EXPECT_FALSE(listener.body.mid(8).contains('='));
  // The server gets the report as the window shows it, lines ending in CR LF.
  EXPECT_TRUE(report.contains('\n'));
  EXPECT_EQ(QUrl::fromPercentEncoding(listener.body.mid(8)), QString(report).replace("\n", "\r\n"));
  EXPECT_TRUE(report.contains("B Main (db=\"a&b.qen\")"));

  ASSERT_EQ(script.Log().size(), 2u);
  EXPECT_EQ(script.Log()[1].style, 64);
  EXPECT_EQ(script.Log()[1].text, "Thank you for submitting report. Server Reply: received #1");
}

TEST_F(ErrorReport, SendThatCannotBeDoneSaysWhy) {
  struct Case {
    const char* what;
    int status;        // of a local listener; 0: no listener, -1: a port nobody listens on
    const char* url;   // used when there is no listener
    QString expected;  // start of the message
  };
  const Case cases[] = {
      {"no address set", 0, "", txtGet(3920)},
      {"remote plain http", 0, "http://reports.example.org/wkq_error.php",
       txtGet(3920, 1).replace("[*]", "http://reports.example.org/wkq_error.php")},
      {"password in the address is not shown", 0, "ftp://ann:secret@reports.example.org/r",
       txtGet(3920, 1).replace("[*]", "ftp://reports.example.org/r")},
      {"server refuses", 500, nullptr, txtGet(3920, 3).replace("[*]", "500")},
      {"nobody listening", -1, nullptr, txtGet(3920, 2).replace("[*]", "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Listener> listener;
    if (c.status > 0) {
      listener = std::make_unique<Listener>(c.status, "no");
      SetErrorReportEndpoint(listener->Url());
    } else if (c.status < 0) {
      QTcpServer closed;
      ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
      const quint16 port = closed.serverPort();
      closed.close();
      SetErrorReportEndpoint(QStringLiteral("http://127.0.0.1:%1/wkq_error.php").arg(port));
    } else {
      SetErrorReportEndpoint(c.url);
    }
    ScriptedAnswers script;
    script.Add(Press({"SendButt", "CancelButt"})).Add(Answer::Press(platform::dialogs::kOk));
    EXPECT_EQ(Fail(), ErrorChoice::Ignore);
    ASSERT_EQ(script.Log().size(), 2u);
    EXPECT_EQ(script.Log()[1].style, 48);
    EXPECT_FALSE(c.expected.isEmpty());
    EXPECT_TRUE(script.Log()[1].text.startsWith(c.expected)) << script.Log()[1].text.toStdString();
    if (listener) {
      EXPECT_TRUE(listener->complete);
    }
  }
}

TEST_F(ErrorReport, PictureOfTheWindow) {
  CallTraceEnter("Main", "");
  CallTraceEnter("neLoadDB", "\"/home/ann/Databases/Contacts.qen\"");
  CallTraceExit("neLoadDB", 412);
  CallTraceEnter("TestErrHSFunc", "");
  const QString report = GetCallTrace().RecordFailure("TestErrHSFunc", "", 3, 11, "Division by zero");
  ErrorReportForm form;
  form.Init("Number: 11, Desc: Division by zero", report);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const QString dir = ui::test::outputFolder();
  EXPECT_TRUE(form.grab().save(dir + "/error_report.png"));
  form.findChild<QFrame*>("SubmitFrame")->show();
  EXPECT_TRUE(form.grab().save(dir + "/error_report_sending.png"));
}

}  // namespace error_report_test
}  // namespace qen
