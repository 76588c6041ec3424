// A small SMTP server on 127.0.0.1 for the mail tests. It runs on the test's thread: the
// client's waits let its events run. Replies are scripted per command word; it records
// every command line and the data of each mail.
#pragma once

#include <QTcpServer>
#include <QTcpSocket>

#include <map>
#include <string>
#include <vector>

namespace qen::mail::test {

class SmtpTestServer : public QObject {
 public:
  SmtpTestServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        socket_ = s;
        ++connections;
        QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { OnData(s); });
        if (!greeting.empty()) s->write((greeting + "\r\n").c_str());
        if (closeAfterGreeting) s->disconnectFromHost();
      }
    });
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(server_.serverPort()); }

  // Script.
  std::string greeting = "220 test ESMTP ready";
  std::map<std::string, std::string> replies;  // command word ("MAIL", "RCPT", ...) -> reply
  std::vector<std::string> rcptReplies;        // one per RCPT in order, when given
  std::string afterDataReply = "250 2.0.0 queued";
  std::string closeOnCommand;  // close the connection instead of answering this command
  bool closeAfterGreeting = false;
  bool splitReplies = false;
  bool offerStartTls = false;
  std::string authOffer = "LOGIN";  // the login methods the greeting names; "" none
  std::string authResult = "235 2.7.0 accepted";   // send each reply in two pieces

  // Record.
  std::vector<std::string> commands;
  std::vector<std::string> mails;  // data of each mail, dots as received
  int connections = 0;

 private:
  void Reply(QTcpSocket* s, const std::string& text) {
    const std::string bytes = text + "\r\n";
    if (splitReplies && bytes.size() > 3) {
      s->write(bytes.substr(0, 2).c_str());
      s->flush();
      s->write(bytes.substr(2).c_str());
    } else {
      s->write(bytes.c_str());
    }
  }
  void OnData(QTcpSocket* s) {
    buffer_ += s->readAll().toStdString();
    size_t nl;
    while ((nl = buffer_.find("\r\n")) != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 2);
      if (inData_) {
        if (line == ".") {
          inData_ = false;
          mails.push_back(data_);
          data_.clear();
          if (!afterDataReply.empty()) Reply(s, afterDataReply);
        } else {
          data_ += line + "\r\n";
        }
        continue;
      }
      commands.push_back(line);
      if (authStep_ == 1) {
        authStep_ = 2;
        Reply(s, "334 UGFzc3dvcmQ6");
        continue;
      }
      if (authStep_ == 2) {
        authStep_ = 0;
        Reply(s, authResult);
        continue;
      }
      std::string word = line.substr(0, line.find_first_of(" :"));
      if (word == closeOnCommand) {
        s->disconnectFromHost();
        return;
      }
      auto it = replies.find(word);
      std::string reply;
      if (it != replies.end()) reply = it->second;
      else if (word == "EHLO")
        reply = std::string("250-test\r\n") + (offerStartTls ? "250-STARTTLS\r\n" : "250-SIZE 1000000\r\n") +
                (authOffer.empty() ? "" : "250-AUTH " + authOffer + "\r\n") + "250 8BITMIME";
      else if (word == "STARTTLS") reply = "220 go ahead";
      else if (word == "DATA") reply = "354 go ahead";
      else if (word == "QUIT") reply = "221 bye";
      else if (word == "AUTH") reply = "334 VXNlcm5hbWU6";
      else reply = "250 OK";
      if (word == "RCPT" && rcptIndex_ < rcptReplies.size()) reply = rcptReplies[rcptIndex_++];
      if (word == "AUTH" && reply.rfind("334", 0) == 0) authStep_ = 1;
      if (word == "DATA" && reply.rfind("354", 0) == 0) inData_ = true;
      Reply(s, reply);
      if (word == "QUIT" || (word == "STARTTLS" && reply.rfind("220", 0) == 0)) s->disconnectFromHost();
    }
  }
  QTcpServer server_;
  QTcpSocket* socket_ = nullptr;
  std::string buffer_, data_;
  bool inData_ = false;
  size_t rcptIndex_ = 0;
  int authStep_ = 0;
};

}  // namespace qen::mail::test
